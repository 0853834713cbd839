// "DnStat": the connection and download indicator of the pre-game scene and
// the game view. A 16 x 16 picture shows the quality of the round-trip time;
// a second icon shows while content downloads and for three seconds after
// the last progress. Its tooltip lists frame statistics, the round-trip
// times, the game server's address and the amount downloaded.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "engine/frame/frame.h"

#include <cstdint>

int32_t DnStatProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The display switch: off, the download icon never shows and tracking ends.
void DnStatSetEnabled(bool enabled);

// Round-trip times from which the picture turns worse (ms).
const uint32_t DNSTAT_PING_FAIR_MS = 250;
const uint32_t DNSTAT_PING_POOR_MS = 750;
const unsigned DNSTAT_PICTURE_NONE = 3;
// How long the download icon stays after the last progress (seconds).
const float DNSTAT_LINGER_SECONDS = 3.0f;

// Tooltip texts.
const uint32_t DNSTAT_TEXT_FRAMES = 47357;
const uint32_t DNSTAT_TEXT_PING = 47339;
const uint32_t DNSTAT_TEXT_SERVER = 47338;
const uint32_t DNSTAT_TEXT_KILOBYTES = 47336;
const uint32_t DNSTAT_TEXT_MEGABYTES = 47337;

// The picture of a round-trip time (0 good, 1 fair, 2 poor; none when both
// times are 0).
unsigned DnStatPictureFor(uint32_t latest, uint32_t average);
// The coded line of the amount received; null for none.
const char16_t* DnStatFormatReceived(uint32_t bytes);

// What the indicator reads; tests replace it. Null restores the client's.
struct DnStatSources
{
    void (*getLatency)(uint32_t* latest, uint32_t* average);
    bool (*isBusy)();
    uint32_t (*getReceived)();
    void (*trackStart)();
    void (*trackStop)();
    void (*getServerAddress)(ExeAddr* address);
    uint32_t (*getFrameCounter)();
};
void DnStatSetSources(const DnStatSources* sources);

// The indicator's state, for tests.
struct DnStatInfo
{
    unsigned picture;
    bool downloadIcon;
    bool tracking;
    uint32_t received;
    const char16_t* tooltip; // the coded tooltip text, null when none
};
bool DnStatGetInfo(uint32_t frameId, DnStatInfo* info);
