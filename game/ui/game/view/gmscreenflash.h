// The screen flash: a translucent coloured layer over the game view that
// fades out in a quarter second (UI message 0x1000001f {colour, ...}).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const uint32_t GM_SCREEN_FLASH_CHILD = 9;
const float GM_SCREEN_FLASH_OPACITY = 0.5f;
const float GM_SCREEN_FLASH_SECONDS = 0.25f;

struct GmScreenFlashRec
{
    uint32_t color;
};

// The flash's procedure; create parameter: const GmScreenFlashRec*.
int32_t ScreenFlashProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Creates the flash over the view (replacing one still fading) and starts
// its fade; the frame, or 0.
uint32_t GmScreenFlashShow(uint32_t view, const GmScreenFlashRec* rec);
