// The colour picker of the dye, guild cape and appearance windows: a grid of
// square swatches, one per colour of a list the owner gives, that reports
// the swatch the player clicks. Each swatch is an engine button whose face
// is a tinted copy of one mask image; it eases between a resting scale of
// 0.85 and full size when hovered, focused, pushed or checked, and shows the
// animated selection frame while checked or pushed.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Swatch art: 4 images of 32 x 32 in a 128 x 32 file; 0 the frame at rest,
// 2 the highlighted frame, 3 the colour mask.
const uint32_t UI_CTL_COLOR_PICK_ART = 175123;
const unsigned UI_CTL_COLOR_PICK_IMAGE_FRAME = 0;
const unsigned UI_CTL_COLOR_PICK_IMAGE_FRAME_HOT = 2;
const unsigned UI_CTL_COLOR_PICK_IMAGE_MASK = 3;

// Colour kinds of the create parameter.
const uint32_t UI_CTL_COLOR_PICK_KIND_DYE = 0;
const uint32_t UI_CTL_COLOR_PICK_KIND_GUILD = 1; // any non-zero value

// Create parameter (required) of the picker.
struct UiCtlColorPickCreate
{
    const uint32_t* colors; // colorCount packed colour codes
    uint32_t kind;
    uint32_t firstBlank; // swatch 0 shows only its frame
    uint32_t colorCount;
    uint32_t rowCount; // 0 counts as 1
    int32_t selected;  // -1 none
};

// Message 72's record: new colours for the same number of swatches.
struct UiCtlColorPickColors
{
    const uint32_t* colors;
    int32_t selected;
};

enum : uint32_t
{
    UI_CTL_COLOR_PICK_MSG_GET = 70,        // out: int32_t the selected index (-1 none)
    UI_CTL_COLOR_PICK_MSG_SELECT = 71,     // msg: the index; clicks that swatch
    UI_CTL_COLOR_PICK_MSG_SET_COLORS = 72, // msg: const UiCtlColorPickColors*
};
// Notification to the parent: a swatch was clicked (param: its index).
const uint32_t UI_CTL_COLOR_PICK_NOTIFY_SELECTED = 6;

// The swatch's look (message 81): pointers to the class list and the
// picker's list (either may be null), and the blank flag.
struct UiCtlColorSwatchLook
{
    const HFrameImageList* classList;
    const HFrameImageList* pickerList;
    uint32_t blank;
};
const uint32_t UI_CTL_COLOR_SWATCH_MSG_SET_LOOK = 81;
// Child code of a swatch's selection frame.
const uint32_t UI_CTL_COLOR_SWATCH_CHILD_SELECTION = 0;
// Resting scale, easing time.
const float UI_CTL_COLOR_SWATCH_REST_SCALE = 0.85f;
const float UI_CTL_COLOR_SWATCH_SMOOTH_TIME = 0.075f;

int32_t UiCtlColorPickProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A swatch (create parameter: its image index in the picker's list).
int32_t UiCtlColorSwatchProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlColorSwatchBaseProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The grid of count swatches in rows over a width x height area: the side of
// a cell and the bottom-left corner of swatch index. A row count of 0 is
// taken as 1.
struct UiCtlColorPickCell
{
    float x, y, side;
};
UiCtlColorPickCell UiCtlColorPickGridCell(unsigned index, unsigned count, unsigned rows,
                                          float width, float height);
// The swatch's current scale (for tests and tools).
float UiCtlColorSwatchGetScale(uint32_t swatchId);
