// The game's progress and health bars: four looks over the engine progress
// control, which keeps the value, the maximum, the text and the running rate.
// Each look draws only the bar's content layers:
//   action: a textured bar with four skins that cross-fade, a frame and a flash;
//   colour: one fill tinted by a fading colour, a tinted border, a marker layer
//           and rate arrows;
//   flat:   a dark background under a coloured foreground that flashes white;
//   stat:   health and energy bars with ten skins, eight team colours, a
//           lowered-maximum overlay, rate arrows and two indicator borders.
// Set value, maximum and text with the engine's progress messages (ctlprogress.h).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctlprogress.h"

int32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlProgressColorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlProgressFlatProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlProgressStatProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Action bar.
const unsigned UI_CTL_PROGRESS_ACTION_SKINS = 4; // skin 4: no skin
// Its frame, the HUD's shared frame art (32 x 32, nine-sliced), also
// drawn around the mission progress items.
const uint32_t UI_CTL_PROGRESS_HUD_FRAME_ART = 205424;
enum : uint32_t
{
    UI_CTL_PROGRESS_ACTION_MSG_FLASH0 = 80,
    UI_CTL_PROGRESS_ACTION_MSG_FLASH1 = 81,
    UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN = 82, // msg: the skin 0-4
};

// Colour bar.
enum : uint32_t
{
    UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER_COLOR = 80, // msg: const uint32_t*
    UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR = 81,   // msg: const uint32_t*
    UI_CTL_PROGRESS_COLOR_MSG_SET_ARROWS = 82,       // msg: the signed arrow count
};

// Flat bar.
enum : uint32_t
{
    UI_CTL_PROGRESS_FLAT_MSG_FLASH = 80,
    UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR = 81, // msg: const uint32_t*
};

// Stat bar.
const unsigned UI_CTL_PROGRESS_STAT_SKINS = 9;     // skin 9: no fill
const unsigned UI_CTL_PROGRESS_STAT_COLOR_IDS = 8; // team colour id 8: none
const uint32_t UI_CTL_PROGRESS_STAT_STYLE_TEXT_OVERFLOW = 0x8000;
const uint32_t UI_CTL_PROGRESS_STAT_STYLE_LARGE = 0x10000;
const uint32_t UI_CTL_PROGRESS_STAT_STYLE_DIM = 0x20000;
enum : uint32_t
{
    UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR0 = 80, // msg: boolean
    UI_CTL_PROGRESS_STAT_MSG_SET_LOWERED_MAX = 81,
    UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS = 82, // msg: the signed arrow count
    UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR1 = 83,
    UI_CTL_PROGRESS_STAT_MSG_SET_SKIN = 84,  // msg: the skin 0-9
    UI_CTL_PROGRESS_STAT_MSG_SET_COLOR = 85, // msg: the team colour id 0-8
};

// A bar texture: an image whose columns left of edgeA show the filled look,
// those between edgeA and edgeB the edge, and those right of edgeB the empty
// look. (uMin, vMin) is the image's place in its texture page and (uMax, vMax)
// that place plus its size.
struct UiCtlProgressFillSource
{
    HGrMaterial material;
    float uMin, vMin, uMax, vMax;
    uint32_t texW, texH;
    uint32_t edgeA, edgeB;
};

// The colour of a 0.5 s fade with t seconds left: `from` at 0.5, `to` at 0.
uint32_t UiCtlProgressLerpColor(float t, uint32_t from, uint32_t to);
// A window onto the source's image that slides with value / max across the
// rectangle (the edge at the fraction); the caller owns the model.
HGrModel UiCtlProgressBuildFill(const FrameRect& rect, const UiCtlProgressFillSource& source,
                                uint32_t value, uint32_t max);
// The fill of a bar without a texture: magenta filled, purple empty.
HGrModel UiCtlProgressBuildPlaceholderFill(const FrameRect& rect, uint32_t value, uint32_t max);
// |arrows| arrows beside the centred text (textWidth wide, 0 without text),
// pointing and running outwards to the left (arrows < 0) or to the right,
// pushed back inwards when they would not fit; arrows that still fall
// outside the rectangle are left out. The models go into the layer and, with
// a list, are appended to it.
void UiCtlProgressDrawRateArrows(uint32_t frameId, unsigned layer, const FrameRect& rect,
                                 int32_t arrows, float arrowHeight, float textWidth,
                                 TArray<HGrModel>* models);

// The shared bar textures while a bar of the class exists: the action bar's
// four skins, and the stat bar's 18 sources (7 is the lowered-maximum
// overlay, 10 to 17 the team colours 0 to 7).
const UiCtlProgressFillSource& UiCtlProgressGetActionFillSource(unsigned index);
const UiCtlProgressFillSource& UiCtlProgressGetStatFillSource(unsigned index);
