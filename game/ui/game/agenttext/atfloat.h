// Texts that rise from an agent and fade (floaters) and 3D numbers and
// texts drawn as models over it, animated by curves.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The record of a floater (UI message 0x1000000d).
struct AtFloatRec
{
    uint32_t agent;
    uint32_t kind;
    const char16_t* text;
    uint32_t color;
    uint32_t textStyle;
    uint32_t fast;
};

// The record of a model number (UI message 0x1000000f).
struct AtModelNumberRec
{
    uint32_t agent;
    uint32_t kind;
    const char16_t* label;
    uint32_t unused0;
    uint32_t labelTextStyle;
    uint32_t unused1;
    uint32_t icon;
    uint32_t iconMode;
    uint32_t related;
    int32_t value;
};

// The record of a model text (UI message 0x10000011).
struct AtModelTextRec
{
    uint32_t agent;
    uint32_t kind;
    const char16_t* text;
    uint32_t color;
    uint32_t textStyle;
    uint32_t unused[3];
    uint32_t related;
};

const unsigned FLOATER_CHARACTERS = 12;
const unsigned FLOATER_SPLINES = 3;
const unsigned AT_MODEL_NUMBER_MAX_GLYPHS = 6;
const unsigned AT_GLYPH_MINUS = 10;
const unsigned AT_GLYPH_PLUS = 11;

int32_t AtFloatProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AtModelNumberProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AtModelTextProc(const FrameMsgHdr* hdr, void* msg, void* out);

struct AtSplinePoint
{
    float time, value;
};
float AtSplineEval(const AtSplinePoint* points, unsigned count, float time, bool cubic);
// The curves of a spline set: 0 scale, 1 alpha, 2 vertical offset.
struct AtSplineSet
{
    const AtSplinePoint* points[3];
    unsigned count[3];
    bool cubic[3];
    float duration;
};
const AtSplineSet& AtSplineGet(unsigned set);

// The glyphs of a number, left to right; their count.
unsigned AtModelNumberDigits(int32_t value, unsigned glyphs[AT_MODEL_NUMBER_MAX_GLYPHS]);
// The digit material of a number (0 to 4): by kind, sign and the relation
// of the related agent (relationValid: the related agent exists and is not
// of relation 3).
unsigned AtModelNumberMaterial(uint32_t kind, int32_t value, bool relatedOther);
// The scale of a model floater before its curve: from the UI text scale,
// the size preference (0..100) and, for a valid agent, the squared distance.
float AtModelFloatBaseScale(float textScale, uint32_t sizePref, bool agentValid,
                            float distanceSquared);
// The alpha of a floater of the row at the rise (vertical offset); -1 once
// it has risen its whole length.
int AtFloatAlpha(unsigned row, float rise);
