// Download requests: the game's front of content download. Game modules
// ask here for content by base id with download flags; requests become file
// client tasks, are gathered into batches while the UI asks for it, kept
// when cancelable, and callbacks run when downloading ends. Also the
// downloader's start, set-up and shut-down steps of the start-up sequence.
//
// Everything runs on the client context's thread, except DownloadStartup
// and DownloadShutdown, which run before and after it on a thread without a
// property context.
#pragma once

#include "game/download/dntrack.h"
#include "net/filecli/fcapi.h"

#include <cstdint>

const uint32_t DOWNLOAD_FLAG_CANCELABLE = 0x1;
const uint32_t DOWNLOAD_FLAG_RELEASE_HOLD = 0x2;
const uint32_t DOWNLOAD_FLAG_NO_DEPENDENCIES = 0x4;
const uint32_t DOWNLOAD_FLAG_LOW_PRIORITY = 0x8;
const uint32_t DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10;
const uint32_t DOWNLOAD_FLAG_ALL_FILES = 0x20;
const uint32_t DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000;

// A request that is not issued (count 0, downloading disabled, batched or
// suspended).
const uint32_t DOWNLOAD_NO_SEQUENCE = 0xffffffffu;

// Download modes (DownloadSetMode): 0 immediate; 1 to 4 gather batches.
const unsigned DOWNLOAD_MODES = 5;

// Callbacks of DownloadAddCallback receive their index.
typedef void (*DownloadCallback)(unsigned index);

// Start-up: the single-instance check and the archive; 1 continue, 0 stop.
unsigned DownloadStartup();
// The first event of the client context: starts the file client and runs
// the update driver; 1 continue, 0 stop. Returns 1 at once while
// downloading is disabled.
unsigned DownloadSetup(bool installMode, bool imageMode, bool repairOrUpdate, unsigned writerFlag,
                       unsigned hostOption);
void DownloadShutdown();

void DownloadEnable(bool enable);
bool DownloadIsEnabled();

uint32_t DownloadRequest(unsigned count, const uint32_t* baseIds, uint32_t flags);
uint32_t DownloadSubmit(unsigned count, const uint32_t* baseIds, uint32_t flags);
void DownloadFlush();
void DownloadCancelAll();
void DownloadSetMode(unsigned mode);
void DownloadPrefetchManifests();
void DownloadRequestManifest();
bool DownloadIsActive();
void DownloadSuspend(bool suspend);
// Interactive context only: flushes, then one pass of the file client.
unsigned DownloadPump();
unsigned DownloadStep();
void DownloadAddCallback(DownloadCallback callback, bool complete);
void DownloadRemoveCallback(DownloadCallback callback);

void DownloadTrackBegin(bool hold, bool loadingScreen);
void DownloadTrackEnd();
void DownloadGetSpeedBytes(uint32_t* bytes);
void DownloadGetLoadingProgress(TrackOutput* out);

// The kept requests (tests): count of the cancel list and the extra list.
unsigned DownloadGetKeptCount(bool extra);
// Sequences of the kept requests of a list, in order.
void DownloadGetKeptSequences(bool extra, uint32_t* sequences, unsigned max);

// The file client operations the requests use; tests replace them.
struct DownloadFileCliOps
{
    uint32_t (*request)(const uint32_t* baseIds, unsigned count, uint32_t flags);
    void (*cancel)(uint32_t sequence);
    EFileCliState (*getState)(uint32_t sequence);
    EFileCliState (*getProgress)(FileCliProgress* progress);
    unsigned (*pump)();
    void (*setOptions)(uint32_t options);
};
void DownloadSetFileCliOps(const DownloadFileCliOps* ops); // null: the file client's
// Installs the downloader's own operations into the windows' hooks.
void DownloadInstallHooks();
