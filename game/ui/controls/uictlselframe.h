// Two small animated controls: the animated selection frame, a textured band
// around its frame whose texture crawls along the band (it marks a selected
// slot), and the shy text, a static text that fades almost out while the
// mouse is over a given sibling frame so that it does not hide what the
// player points at.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

// The band's texture.
const uint32_t UI_CTL_ANIM_SELECTION_ART = 164397;
// Frame style: a slower, thinner band.
const uint32_t UI_CTL_ANIM_SELECTION_STYLE_SLOW = 0x1000;
// Texture widths a second, normal and slow.
const float UI_CTL_ANIM_SELECTION_SPEED = 0.5f;
const float UI_CTL_ANIM_SELECTION_SPEED_SLOW = 0.2f;
// Band thickness in units of the frame's size.
const float UI_CTL_ANIM_SELECTION_THICKNESS = 0.12987013f;
const float UI_CTL_ANIM_SELECTION_THICKNESS_SLOW = 0.051948052f;
// The timer period.
const float UI_CTL_ANIM_SELECTION_PERIOD = 0.01666f;
// The content layer of the band.
const unsigned UI_CTL_ANIM_SELECTION_LAYER = 9;

int32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The band's model, also worn by the chosen card of the card picker: two
// geosets (the two halves of the texture's height, outer edge first), each
// a ring of four quads between the rectangle (left, top, right, bottom in
// the caller's space) and the rectangle moved inwards by the inset, at the
// depth, the texture running once around. The look gives each half's
// layer flags and the material's.
struct UiCtlBandLook
{
    unsigned texOp;
    uint32_t layerFlags[2];
    uint32_t materialFlags;
    unsigned sort;
};
HGrModel UiCtlBuildSelectionBand(const float rect[4], float inset, float depth,
                                 const UiCtlBandLook& look);
// The band's texture offset, in [0, 1) (out: float).
const uint32_t UI_CTL_ANIM_SELECTION_MSG_GET_OFFSET = 70;
float UiCtlAnimSelectionGetOffset(uint32_t frameId);

// Shy text: msg of message 78 is the child code, under the text's parent, of
// the frame it shies away from (-1 none, the start).
const uint32_t UI_CTL_TEXT_SHY_MSG_SET_WATCHED = 78;
// Opacity while the mouse is over the watched frame, and the fades.
const float UI_CTL_TEXT_SHY_OPACITY = 0.2f;
const float UI_CTL_TEXT_SHY_FADE_OUT = 0.2f;
const float UI_CTL_TEXT_SHY_FADE_IN = 0.6f;

// Base: the engine's static text (CtlTextProc).
int32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, void* msg, void* out);
