// The dye window: up to four dye items mixed onto one item of the
// controlled character, with a warning that says why a mix cannot be
// applied, and the dye request.
#pragma once

#include "engine/frame/frame.h"
#include "game/item/itemcli.h"
#include "game/ui/game/appearance/gmdoll.h"

#include <cstdint>

// A mix word holds at most eight 4-bit colours.
const unsigned DYE_MIX_MAX_COLOURS = 8;

enum : uint32_t
{
    DYE_CHILD_APPLY = 0,
    DYE_CHILD_CANCEL = 1,
    DYE_CHILD_SLOT_FIRST = 2, // slots 1 to 4 at 2 to 5
    DYE_CHILD_PREVIEW = 6,
    DYE_CHILD_WARNING = 8,
};
// Slot and preview messages: empty the slot; set the slot's dye or the
// preview's item (msg: the id as a value); read it (out: uint32_t).
const uint32_t DYE_SLOT_MSG_CLEAR = 77;
const uint32_t DYE_MSG_SET_ID = 78;
const uint32_t DYE_MSG_GET_ID = 79;
const uint32_t DYE_PREVIEW_MSG_MIX = 84;
// A slot's dye changed (placed or taken out); param: the dye, 0 for none.
const uint32_t DYE_SLOT_NOTIFY_DYE = 6;

// The mix of the slots' colour words (0 for an empty slot), lowest colour
// first within each dye, slots in order.
struct DyeMix
{
    uint32_t word;     // the first eight colours
    unsigned colours;  // how many the dyes hold in all
    bool single;       // some dye has one colour
    bool multiple;     // some dye has several
};
DyeMix DyeMixColours(const uint32_t colourWords[ITEM_DYE_MIX_MAX]);
// The colour signature of a word: per colour c a two-bit counter at bit
// 2c; a counter reaching 3 becomes 0 and sets bit 2c + 2.
uint64_t DyeCountColours(uint32_t word);
// The warning text of a mix (0 none: Apply is enabled).
uint32_t DyeGetWarning(bool hasItem, bool itemDyed, uint32_t itemColours, const DyeMix& mix);
// A dye placed into a slot (0 to 3): the other slots holding the same
// stack beyond its quantity are emptied (the newest placement wins).
// Returns a bit per emptied slot.
uint32_t DyePlace(uint32_t dyes[ITEM_DYE_MIX_MAX], unsigned slot, uint32_t dye, uint32_t quantity);

// Whether an item may be dyed here: not a dye, not locked, and in the
// controlled character's inventory.
bool GmItemIsDyeable(uint32_t itemId);

// The controlled character's look for a preview doll: the player
// composite's appearance word, else its player record's (0 for none).
uint32_t DyeGetPlayerAppearance();
// The controlled character's equipment as others see it, per equipment
// slot (0 for none): the costume slots 7 and 8 only while its display
// flags show them.
void DyeGetVisibleEquipment(uint32_t items[ITEM_EQUIP_SLOTS]);
// The doll view that frames an equipment slot (GM_DOLL_VIEW_NONE for none).
uint32_t DyeGetViewForSlot(uint32_t slot);
// The preview's background tint: the average of the mix's first four
// colours, grey for no colour.
GmDollColor DyeGetMixTint(uint32_t mix);

// A dye's tip: its colours' names, lowest colour first, separated by
// commas (null for no dye or no colour).
const char16_t* DyeSlotTipText(uint32_t dye);

// Create parameter: const uint32_t[2] {dye item id, item id}.
int32_t DyeProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DyeSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DyePreviewProc(const FrameMsgHdr* hdr, void* msg, void* out);
