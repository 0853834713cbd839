// The upgrade window: confirms applying an upgrade component to an item and
// shows the item the server names for the operation. Closing it cancels the
// pending upgrade.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The creation record the game view assembles from the pending upgrade and
// the server's answer.
struct InvUpgradeRec
{
    uint32_t target;
    uint32_t kind;
    uint32_t named; // the item the server's answer names
    uint32_t component;
};

// Children.
enum : uint32_t
{
    INV_UPGRADE_CHILD_CANCEL = 0,
    INV_UPGRADE_CHILD_CONFIRM = 1,
    INV_UPGRADE_CHILD_PROMPT = 2,
    INV_UPGRADE_CHILD_DESCRIPTION = 3,
    INV_UPGRADE_CHILD_IMAGE = 4,
    INV_UPGRADE_CHILD_NAME = 5,
};

// The item's coded name for the name flags; the empty text's code for an
// item the item client does not know (a server may name one).
const char16_t* InvItemName(uint32_t item, uint32_t nameFlags);

// The children the upgrade and salvage windows share. A multi-line text
// showing the coded text (an empty or malformed text leaves it empty):
uint32_t InvDialogText(uint32_t parent, uint32_t code, const char16_t* coded);
void InvDialogSetText(uint32_t text, const char16_t* coded);
// A game button with the text of the string id:
void InvDialogButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId);
// The height the child of the code wants at the width (0 without it).
float InvDialogChildHeight(uint32_t parent, uint32_t code, float width);
// The frame both windows lay out in their client size (y from the bottom):
// the prompt across the top, the two buttons at the bottom on either side,
// each half the width less a gap (at least minButtonW) and at least two lines
// high. Returns the room left between them for the window's own children.
struct InvDialogRoom
{
    float gap;    // half a line, kept between the rows
    float bottom; // over the buttons and a gap
    float top;    // under the prompt and a gap
};
InvDialogRoom InvDialogPlaceFrame(uint32_t parent, float width, float height, uint32_t promptCode,
                                  uint32_t leftCode, uint32_t rightCode, float minButtonW);

int32_t InvUpgradeProc(const FrameMsgHdr* hdr, void* msg, void* out);
