// Post-processing: the world view's models reach the back buffer through
// off-screen targets and full-screen passes: motion blur (the previous frame
// blended over the new one, slightly zoomed), bloom (a quarter-size,
// brightness-weighted and blurred copy added back), colour grading
// (saturation and a luminance-weighted tint) and a screen distortion. The
// effect values come from the post-processing controls each frame; a device
// that cannot post-process, or a debug drawing mode of 2 and up, draws the
// models directly. Render thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"

// Render targets by index: 0 the back buffer (no texture), 1 and 2 a quarter
// of the back buffer each way (bloom and blur ping-pong), 3 the scene at the
// back buffer's size (kept between frames: the previous frame of the motion
// blur), 4 a further back-buffer-sized target.
const unsigned POSTPROC_TARGETS = 5;
const unsigned POSTPROC_TARGET_BACK_BUFFER = 0;

// Target request bits of PostProcStartup: bit n asks for target n.
const uint32_t POSTPROC_TARGET_BLOOM = 0x2;
const uint32_t POSTPROC_TARGET_BLUR = 0x4;
const uint32_t POSTPROC_TARGET_SCENE = 0x8;
const uint32_t POSTPROC_TARGET_EXTRA = 0x10;

// Effect bits of the chain.
const uint32_t POSTPROC_EFFECT_BLOOM = 0x1;
const uint32_t POSTPROC_EFFECT_OVERLAY = 0x2;
const uint32_t POSTPROC_EFFECT_MOTION_BLUR = 0x4;
const uint32_t POSTPROC_EFFECT_GRADING = 0x8;

// Makes the pass geometry, adds the requested targets, clears an earlier
// failure, makes the targets and registers the material constants.
void PostProcStartup(uint32_t targetFlags);
// Releases the pass models, their geometry and every target.
void PostProcReleaseTargets();
// Renders one frame: the models (none for none; the brightness quad may be
// appended to them), then the overlay models (none or empty for none) over
// the result. clearColor false clears depth only.
void PostProcRender(TArray<HGrModel>* models, const TArray<HGrModel>* overlay, bool clearColor,
                    uint32_t color);
// A target's texture (none for the back buffer and for a target not made).
HGrTexture PostProcGetTarget(unsigned index);

// Base values of the map environment and the UI.
void PostProcResetBase();
void PostProcSetBaseBloom(float amount, bool smoothAdd);
// The colour is four bytes in memory order blue, green, red, alpha.
void PostProcSetBaseTint(float strength, const uint8_t color[4], float saturation);
