// The bundle HUD ("Bundle", child 11 of the game view): one button that lets
// the controlled character drop the bundle it carries. It fades in when the
// character picks a bundle up and out when it no longer holds one.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charclievent.h"

#include <cstdint>

const uint32_t GM_BUNDLE_CHILD_BUTTON = 0;
const float GM_BUNDLE_FADE_SECONDS = 0.15f;

int32_t BundleProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The item the HUD believes held (0: none).
uint32_t GmBundleGetItem(uint32_t frame);
