// Cinematic effects: child 1 of the game view. It draws what the cinematic
// client asks for: black letterbox bars, a full-screen colour fade, the skip
// button with the count of skip votes, timed subtitles and big labels.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    GM_CINEMATIC_CHILD_SKIP = 0,
    GM_CINEMATIC_CHILD_BAR_BOTTOM = 1,
    GM_CINEMATIC_CHILD_BAR_TOP = 2,
    GM_CINEMATIC_CHILD_FADE = 3,
    GM_CINEMATIC_CHILD_LABEL = 4,
    GM_CINEMATIC_CHILD_SKIP_COUNT = 5,
    GM_CINEMATIC_CHILD_SUBTITLE = 6,
};
// The view's styles of the frame when the map opens with a cinematic.
const uint32_t GM_CINEMATIC_STYLE_OPENING = 0x1000;
// UI messages it handles besides the cinematic client's.
const uint32_t GM_CINEMATIC_UI_LETTERBOX = 0x10000078; // msg: pointer to the flag
// The letterbox toggle of players with extended access.
const uint32_t GM_CINEMATIC_KEY_LETTERBOX = 66;

// The letterbox insets {left, bottom, right, top} of a screen.
FrameRect GmCinematicGetBarInsets(float width, float height);

// The fade overlay's material: the colour drawn with the fade's texture
// operation (a mode past the plain operations blends).
HGrMaterial GmCinematicFadeMaterial(uint32_t colour, uint32_t mode);

int32_t CinematicEffectsProc(const FrameMsgHdr* hdr, void* msg, void* out);
