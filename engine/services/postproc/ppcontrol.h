// Post-processing controls: the targets that cinematics, the game view, the
// chat window and the graphics options set for the screen effects (a
// brightness change, a pulsing distortion, a two-value tone pass and a
// two-value tint with a colour), moved smoothly towards every frame under
// one master fade, and the full-screen brightness quad. One set of values
// for the program, used from the render thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"

// Bits of the active effects.
const uint32_t POSTPROC_ACTIVE_BRIGHTNESS = 0x1;
const uint32_t POSTPROC_ACTIVE_PULSE = 0x2;
const uint32_t POSTPROC_ACTIVE_TONE = 0x4;
const uint32_t POSTPROC_ACTIVE_TINT = 0x8;

// Values below this count as off.
const float POSTPROC_EPSILON = 1.0f / 512.0f;

// The device test: (metric 19 & mask) == value and metric 25 above the
// video-memory floor.
const uint32_t POSTPROC_CAPS_MASK = 0x84200;
const uint32_t POSTPROC_CAPS_VALUE = 0x84000;
const uint32_t POSTPROC_MIN_VIDEO_MEMORY = 0x1FFFFFF;

// Tests the device; when it can run the chain, prepares the chain's targets
// (scene, bloom and blur). Sets the initialised flag either way.
void PostProcInitialize();
// Releases the chain's targets, resets every value and closes the quad.
void PostProcShutdown();
bool PostProcIsInitialized();

void PostProcFadeIn(float seconds);
// 0 turns the effects off at once.
void PostProcFadeOut(float seconds);

void PostProcSetBrightness(float target);
void PostProcSetPulse(float amplitude, float level, float rate);
void PostProcSetTone(float a, float b);
// The colour is 0xAARRGGBB.
void PostProcSetTint(float a, uint32_t color, float b);

// Once a frame with the elapsed seconds.
void PostProcUpdate(float seconds);

// Appends the brightness quad, coloured for the current brightness.
void PostProcAddBrightnessQuad(TArray<HGrModel>* models);

// The current outputs (for the chain and for diagnostics).
struct PostProcOutputs
{
    uint32_t effectMask;     // POSTPROC_ACTIVE_BRIGHTNESS, _TONE, _TINT
    uint32_t capabilityMask; // all ones when the device can run the chain
    uint32_t activeEffects;
    float master;
    float brightness;
    float tone[2];
    float tint[2];
    float tintColor[3]; // red, green, blue
    bool bloomAddSmooth;
    float pulseAmplitude; // current amplitude times the master value
    float pulseLevel;
    float pulsePhase;
};
void PostProcGetOutputs(PostProcOutputs* out);
// The grey of the brightness quad for a brightness (128 is neutral).
uint32_t PostProcBrightnessGrey(float brightness, bool additiveSmooth);
