// The notification blurb: the one entry of the HUD's "Blurb" queue (child
// 94). It lists the notification lines the server sent (a heading without
// bullet, the other lines with one once there are two), fades in, stays 21
// seconds and fades out; every new line brings it back.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"

#include <cstdint>

// A line's flags.
const uint32_t GM_BLURB_LINE_HEADING = 0x1;
const uint32_t GM_BLURB_LINE_NEW = 0x2; // the shown list is cleared first
const uint32_t GM_BLURB_CHILD_LIST = 0;
enum : uint32_t
{
    GM_BLURB_LINE_CHILD_TEXT = 0,
    GM_BLURB_LINE_CHILD_BULLET = 1,
};
const float GM_BLURB_SHOW_SECONDS = 21;
const float GM_BLURB_MAX_WIDTH = 500;

struct GmBlurbLine
{
    const char16_t* text; // coded
    uint32_t flags;
};

int32_t BlurbEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmBlurbLineProc(const FrameMsgHdr* hdr, void* msg, void* out);
// How often the blurb's sound has played (for tests).
unsigned GmBlurbGetSoundCount();
