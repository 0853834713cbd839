// Small agent dolls standing as the options of a picker: each on a dark
// background, the selected one on a bright background inside its border.
// Their figures fade in over a second, stepped every 1/60 second by a timer
// of the frame that owns them.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const float GM_DOLL_ICON_SIZE = 84;
const uint32_t GM_DOLL_ICON_FADE_TIMER = 1;

struct GmDollIconFade
{
    float elapsed = 1; // seconds into the fade; a whole second once it is over
};

// An agent doll on the dark background (child `code` of `parent`).
uint32_t GmDollIconCreate(uint32_t parent, uint32_t code, uint32_t styles);
// The bright background and the border, or the dark background alone.
void GmDollIconMark(uint32_t doll, bool selected);
// The opacity of a doll's figure, 0 to 1.
void GmDollIconSetOpacity(uint32_t doll, float opacity);
// Starts the fade (the caller clears its figures first).
void GmDollIconFadeStart(GmDollIconFade* fade, uint32_t owner);
// One step of `elapsed` seconds: the opacity reached, or a negative value
// once the fade is over.
float GmDollIconFadeStep(GmDollIconFade* fade, uint32_t owner, float elapsed);
// A timer message of the owner (msg: const FrameTimerRec*): false when it
// is not the fade's, else a step with `opacity` as GmDollIconFadeStep gives.
bool GmDollIconFadeTimer(GmDollIconFade* fade, uint32_t owner, const void* msg, float* opacity);
// A notification to a picker whose icons are children 0 to count - 1 (msg:
// const FrameNotifyRec*): a click on icon n tells the picker's parent
// `picked` with n.
void GmDollIconOnNotify(uint32_t picker, const void* msg, uint32_t count, uint32_t picked);
