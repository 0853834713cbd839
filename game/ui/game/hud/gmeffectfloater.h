// The effect floater: a one-shot animation of one image model whose
// position, scale and opacity follow keyed tracks; it tells its parent (6)
// when the longest track has run out and then waits to be destroyed.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

#include <cstdint>

// Interpolation kinds of a key: they rule the segment that ends at the key.
enum : uint32_t
{
    EFFECT_KEY_HOLD = 0,
    EFFECT_KEY_LINEAR = 1,
    EFFECT_KEY_EASE_IN = 2,  // cubic
    EFFECT_KEY_EASE_OUT = 3, // cube root
};

// A key's time is the step from the previous key.
struct EffectKeyScalar
{
    float time;
    uint32_t kind;
    float value;
};
struct EffectKeyPoint
{
    float time;
    uint32_t kind;
    float x, y;
};

// A track owns its keys with cumulative times (the first key at 0).
struct EffectTrackScalar
{
    TArray<EffectKeyScalar> keys;
};
struct EffectTrackPoint
{
    TArray<EffectKeyPoint> keys;
};

// Copies the keys (count >= 1) and returns the track's length in seconds.
float EffectTrackSetKeys(EffectTrackScalar* track, const EffectKeyScalar* keys, unsigned count);
float EffectTrackSetKeys(EffectTrackPoint* track, const EffectKeyPoint* keys, unsigned count);
float EffectTrackEvaluate(const EffectTrackScalar& track, float time);
FramePoint EffectTrackEvaluate(const EffectTrackPoint& track, float time);
// The value between a and b at fraction t of a segment of the kind.
float EffectKeyLerp(uint32_t kind, float a, float b, float t);
FramePoint EffectKeyLerpPoint(uint32_t kind, FramePoint a, FramePoint b, float t);

// The creation parameter; the floater copies everything (and takes a
// reference of its own to the model).
struct EffectFloaterCreateParam
{
    HGrModel model;
    float rect[4]; // left, top, right, bottom of the image in model units
    float size[2]; // width, height at scale 1
    const EffectKeyScalar* opacityKeys;
    unsigned opacityCount;
    const EffectKeyPoint* positionKeys;
    unsigned positionCount;
    const EffectKeyScalar* scaleKeys;
    unsigned scaleCount;
};

// With this frame style, the position and the drawn size are fractions of
// the parent's client area.
const uint32_t EFFECT_FLOATER_STYLE_RELATIVE = 0x1000;
// To the parent, once: the longest track has run out.
const uint32_t EFFECT_FLOATER_NOTIFY_DONE = 6;

int32_t EffectFloaterProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Tests: the floater's state.
struct EffectFloaterState
{
    float elapsed, duration;
    float opacity, scale;
    FramePoint position;
    bool finished;
};
bool EffectFloaterGetState(uint32_t frameId, EffectFloaterState* state);
