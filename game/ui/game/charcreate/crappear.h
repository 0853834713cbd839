// The look of the character being made: the "Doll" page keeps the pre-game
// scene's model dressed like the character on the game server (waiting for
// the items' files to download), the "Appearance" page holds four pickers
// (hair style, hair colour, face, skin colour), and each picker shows up to
// sixteen small dolls, one per choice, loaded one per 1/32 second.
#pragma once

#include "engine/controls/ctlbase.h"
#include "engine/frame/frame.h"

#include <cstdint>

class CrContext;

// Pickers of the appearance page.
enum : uint32_t
{
    CR_PICK_HAIR_STYLE = 0,
    CR_PICK_HAIR_COLOR = 1,
    CR_PICK_FACE = 2,
    CR_PICK_SKIN_COLOR = 3,
    CR_PICKS = 4,
};

// Children of a picker.
const uint32_t CR_PICK_CHILD_BACKGROUND = 0;
const uint32_t CR_PICK_CHILD_LABEL = 1;
const uint32_t CR_PICK_CHILD_SELECTION = 2;
const uint32_t CR_PICK_CHILD_FIRST_CELL = 3;
const unsigned CR_PICK_CELLS = 16;
// The plate under the label, after the cells.
const uint32_t CR_PICK_CHILD_LABEL_PLATE = CR_PICK_CHILD_FIRST_CELL + CR_PICK_CELLS;
const unsigned CR_PICK_COLUMNS = 4;
const float CR_PICK_CELL_PITCH = 73;
const float CR_PICK_WIDTH = 308;
const float CR_PICK_LOAD_PERIOD = 0.03125f;

// Picker messages.
const uint32_t CR_PICK_MSG_OPEN = 70; // msg: the open flag (by value)
// Cell messages (besides the doll's).
const uint32_t CR_CELL_MSG_HIGHLIGHT = 84; // msg: flag (by value)
const uint32_t CR_CELL_MSG_FADE = 85;      // msg: const CrFadeRec*

struct CrFadeRec
{
    float from, to, duration;
};

// The create parameter of a picker.
struct CrPickParam
{
    CrContext* context;
    unsigned property;
    uint32_t dollView;
};

// Grid geometry: the picker's height for a number of choices, and a cell's
// lower-left corner in a picker of that height.
float CrPickHeight(unsigned choices);
FramePoint CrPickCellPos(float pickerHeight, unsigned index);
// The choice a key action (CTL_KEY_DOWN, CTL_KEY_LEFT, CTL_KEY_RIGHT or
// CTL_KEY_UP) moves to from `index` among `choices`.
int32_t CrPickKeyMove(uint32_t action, int32_t index, int32_t choices);
// A column of two pickers on a page `pageHeight` high: the lower edges
// (y grows upwards) of the upper and the lower picker. The upper one stands
// 36 under the page's top and the lower one 40 under it; a page too short
// for both squeezes the gap, then the margin, to what keeps the label plates
// clear, and the lower one never passes the page's bottom.
struct CrPickColumn
{
    float upperY, lowerY;
};
CrPickColumn CrPickColumnLayout(float pageHeight, float upperHeight, float lowerHeight);

// Doll page messages.
const uint32_t CR_DOWNLOAD_MSG_ADD = 70;  // msg: the equipment slot (by value)
const uint32_t CR_DOWNLOAD_MSG_DONE = 71; // msg: the equipment slot (by value)

// Whether an equipment slot's item shows on the model in a state.
bool CrDollSlotShown(unsigned equipSlot, uint32_t state, bool showHead);
// Whether all files of an item are in the archive (requests the missing ones);
// false while the creation frame waits for the play answer. Replaceable for
// tests (null: the archive check).
bool CrDollItemFilesReady(uint32_t item);
void CrDollSetFilesReadyHook(bool (*hook)(uint32_t item));

int32_t CrDollProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrDownloadProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrAppearanceProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrAppearancePickProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrAppearanceCellProc(const FrameMsgHdr* hdr, void* msg, void* out);
