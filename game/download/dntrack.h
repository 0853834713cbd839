// Download progress: turns the file client's progress into a smooth bar
// position (0..4096), a percentage, a transfer rate and a display kind, for
// the update dialogs and the in-game loading screen.
//
// Runs on the client context's thread.
#pragma once

#include "net/filecli/fcapi.h"

#include <cstdint>

enum TrackKind : unsigned
{
    TRACK_KIND_CONNECTING = 0,
    TRACK_KIND_DOWNLOADING = 2,
    TRACK_KIND_DECOMPRESSING = 3,
    TRACK_KIND_LOADING = 4,
    TRACK_KIND_FAILED = 5,
};

const uint32_t TRACK_POSITION_MAX = 4096;

// Starts tracking: holds the archive's pending writes, takes the base
// progress and clears the estimator and the speed samples.
void DownloadTrackStart(bool hold, bool loadingScreen);
void DownloadTrackStop();
void DownloadTrackReleaseHold();
bool ITrackIsLoadingScreenActive();

struct TrackOutput
{
    uint32_t changeValue; // differs whenever anything shown changed
    unsigned percent;
    uint32_t position; // 0..4096
    TrackKind kind;
    uint32_t bytes;     // received since tracking started
    uint32_t rate;      // bytes per second
    int filesRemaining; // -1 while the totals are not final
};

void DownloadTrack(EFileCliState state, const FileCliProgress& progress, TrackOutput* out);
uint32_t DownloadTrackSpeedBytes(EFileCliState state, const FileCliProgress& progress);

// The status texts of a tracker output (the loading page's controls 3 and
// 4), each cut to 64 characters.
const unsigned TRACK_TEXT_CHARS = 65;
void DownloadTrackFormatStatus(const TrackOutput& out, char status[TRACK_TEXT_CHARS],
                               char files[TRACK_TEXT_CHARS]);

// The connecting animation's bar value after elapsedMs: fills ever more
// slowly towards 4096.
uint32_t DownloadTrackConnectingBar(uint32_t elapsedMs);
