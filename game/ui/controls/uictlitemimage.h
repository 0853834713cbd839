// The item image: one item slot of the inventory, merchant, trade, storage
// and reward windows. It draws a background tile, the item's icon from the
// UI's icon caches, a border tile by the slot's state, optional badges, a
// key label and the stack count, and gives the slot the item's tooltip.
// While the icon's content file is not in the archive a loading child shows
// a loading image and polls every 0.1 s; when the file arrives the child
// fades out and the slot redraws with the icon.
//
// The controls sit below the item, composite and preference modules: the
// game installs the client queries (UiCtlItemImageSetEnv) when its UI
// starts, tests and tools install their own.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

#include <cstdint>

// Item types: an item of the item client, a PvP item (constant table row)
// and a PvP unlock; GM_CTL_ITEM_TYPES means none.
enum : uint32_t
{
    GM_CTL_ITEM_TYPE_ITEM = 0,
    GM_CTL_ITEM_TYPE_PVP_ITEM = 1,
    GM_CTL_ITEM_TYPE_PVP_UNLOCK = 2,
    GM_CTL_ITEM_TYPES = 3,
};

// Flags of a slot.
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_NO_BACKGROUND = 0x1;
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_NO_BACKGROUND2 = 0x2;
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_SELECTED = 0x4;  // tiles 3
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_DIMMED = 0x8;    // border 2, icon alpha 192, no tooltip
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_COUNT = 0x20;    // the stack count shown
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_BADGE = 0x40;    // badge piece 4
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_BADGE2 = 0x80;   // badge piece 5 (before 0x40)
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_TIP_SIDE = 0x100; // tooltip placement 10 and 5
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_FIXED_ICON = 0x200;
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_NO_TIP = 0x400;
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_HIGHLIGHT = 0x800; // border 1
const uint32_t UI_CTL_ITEM_IMAGE_FLAG_ALT_BACKGROUND = 0x1000; // background 2

// Pieces of a slot, one quad model each.
enum : unsigned
{
    UI_CTL_ITEM_IMAGE_PIECE_BACKGROUND = 0,
    UI_CTL_ITEM_IMAGE_PIECE_KEY = 1,
    UI_CTL_ITEM_IMAGE_PIECE_ICON = 2,
    UI_CTL_ITEM_IMAGE_PIECE_BORDER = 3,
    UI_CTL_ITEM_IMAGE_PIECE_BADGE = 4,
    UI_CTL_ITEM_IMAGE_PIECE_BADGE2 = 5,
    UI_CTL_ITEM_IMAGE_PIECE_DIGIT = 6, // 6 to 9: the digits from the left
    ITEM_MODELS = 10,
};

// Content layers of the pieces.
enum : unsigned
{
    UI_CTL_ITEM_IMAGE_LAYER_BACKGROUND = 1,
    UI_CTL_ITEM_IMAGE_LAYER_ICON = 2,
    UI_CTL_ITEM_IMAGE_LAYER_BORDER = 4,
    UI_CTL_ITEM_IMAGE_LAYER_BADGE = 5, // badges and the key label; drawn with it in the mask
    UI_CTL_ITEM_IMAGE_LAYER_DIGITS = 6,
};

// Art files.
const uint32_t UI_CTL_ITEM_IMAGE_ART_BACKGROUND = 108152; // 128 x 128: 52 x 64 tiles
const uint32_t UI_CTL_ITEM_IMAGE_ART_KEYS = 143031;       // 128 x 128: 24 x 24 key labels
const uint32_t UI_CTL_ITEM_IMAGE_ART_BORDER = 108154;     // 128 x 128: 52 x 64 tiles
const uint32_t UI_CTL_ITEM_IMAGE_ART_DIGITS = 107278;     // 128 x 64: 20 x 20 digits, badge 11
const uint32_t UI_CTL_ITEM_IMAGE_ART_BADGE2 = 337391;     // 32 x 32
const uint32_t UI_CTL_ITEM_IMAGE_ART_FIXED_ICON = 197730;
const uint32_t UI_CTL_ITEM_IMAGE_ART_LOADING = 257172; // 64 x 64, one 56 x 56 image

// The largest stack count override, and the largest count shown (four
// digits; the server's quantities can be larger).
const uint32_t ITEM_STACK_SIZE_MAX = 250;
const uint32_t UI_CTL_ITEM_IMAGE_COUNT_SHOWN_MAX = 9999;
const uint32_t UI_CTL_ITEM_IMAGE_NO_COUNT = 0xFFFFFFFF;

// Create parameter (optional) of the slot.
struct UiCtlItemImageCreate
{
    uint32_t flags;
    uint32_t iconParam;
    uint32_t itemId;
    uint32_t type;
};

// Message 75's record.
struct UiCtlItemImageItem
{
    uint32_t iconParam; // passed to the PvP item's icon
    uint32_t itemId;
    uint32_t type;
};

enum : uint32_t
{
    UI_CTL_ITEM_IMAGE_MSG_GET_ITEM = 70,  // out: uint32_t item id
    UI_CTL_ITEM_IMAGE_MSG_GET_COUNT = 71, // out: uint32_t count
    UI_CTL_ITEM_IMAGE_MSG_SET_COUNT = 72, // msg: the count (at most 250) or UI_CTL_ITEM_IMAGE_NO_COUNT
    UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS = 73, // msg: the flags
    UI_CTL_ITEM_IMAGE_MSG_SET_KEY = 74,   // msg: the key label value (0 none)
    UI_CTL_ITEM_IMAGE_MSG_SET_ITEM = 75,  // msg: const UiCtlItemImageItem*
    UI_CTL_ITEM_IMAGE_MSG_SET_SIZE = 76,  // msg: const FramePoint* (the desired size)
};

// The loader's notification to the slot: the icon is ready.
const uint32_t UI_CTL_ITEM_IMAGE_NOTIFY_ICON_READY = 6;
// Child code of the loader.
const uint32_t UI_CTL_ITEM_IMAGE_CHILD_LOADER = 0;
// The loader's poll period and fade.
const float UI_CTL_ITEM_IMAGE_LOADER_POLL = 0.1f;
const float UI_CTL_ITEM_IMAGE_LOADER_FADE = 0.75f;

// Create parameter (required) of the loader.
struct UiCtlItemImageLoaderCreate
{
    uint32_t itemId; // non-zero
    uint32_t type;   // below GM_CTL_ITEM_TYPES
    HGrMaterial material;
};

int32_t UiCtlItemImageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlItemImageLoaderProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The item's icon file (0 without one): the item's file word, or the PvP
// item's or unlock's row file; a file that depends on the player's
// composite is mapped through the composite queries.
uint32_t UiCtlItemImageIconFile(uint32_t itemId, uint32_t type);
// True when the icon file is known and present in the archive.
bool UiCtlItemImageIconReady(uint32_t itemId, uint32_t type);

// The key label's cell for a key value, or -1 for a value without a label.
int32_t UiCtlItemImageKeyCell(uint32_t value);
// The digits shown for a stack count, left to right (a single item shows
// none; counts above 9,999 show 9,999); their number.
unsigned UiCtlItemImageCountDigits(uint32_t count, unsigned digits[4]);
// The background colour of a slot with an item by its flags word, while
// the colour preference is on.
uint32_t UiCtlItemImageBackgroundColor(uint32_t itemFlags);

// What the slot reads of the item, composite and preference modules and
// the HUD's tooltips. Null members answer "nothing": no item data, a
// quantity of 0, no mapping, the preference off, no tooltip.
struct UiCtlItemImageEnv
{
    // The item's file word and flags word; false when the item is not live.
    bool (*itemData)(uint32_t itemId, uint32_t* fileId, uint32_t* flags);
    uint32_t (*itemQuantity)(uint32_t itemId);
    // The icon file of a file that depends on the player's composite.
    uint32_t (*compositeItemGeometry)(uint32_t fileId);
    bool (*prefFlag)(unsigned pref);
    // Tooltips: records {item id, name flags} (item, PvP item, unlock) and
    // {item id, count, name flags} (an item shown with another count).
    FrameProc tipItem;
    FrameProc tipItemCount;
    FrameProc tipPvpItem;
    FrameProc tipUnlock;
};
// Null restores the empty queries.
void UiCtlItemImageSetEnv(const UiCtlItemImageEnv* env);
const UiCtlItemImageEnv& UiCtlItemImageGetEnv();

// The preference that colours the background by the item's rarity.
const unsigned UI_CTL_ITEM_IMAGE_PREF_COLORS = 88;
// The name flags the tooltips get: every name part.
const uint32_t UI_CTL_ITEM_IMAGE_NAME_FLAGS = 255;

// The tooltip records.
struct UiCtlItemImageTip
{
    uint32_t itemId;
    uint32_t nameFlags;
};
struct UiCtlItemImageTipCount
{
    uint32_t itemId;
    uint32_t count;
    uint32_t nameFlags;
};
