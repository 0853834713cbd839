// The PvP equipment window ("PvpItemCreate"): a character made for PvP play
// creates equipment for itself or a hero from the constant PvP item table,
// with up to three upgrades (account unlocks) and a dye colour. Eight
// category pages each hold an item list and three upgrade lists. UI thread
// only.
#pragma once

#include "engine/frame/frame.h"
#include "game/const/constitem.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Tables

const unsigned PVP_ITEM_PAGES = 8;
const unsigned PVP_ITEM_PAGE_TYPES_MAX = 5;
// The item type of no type (an upgrade list set up for it takes every
// upgrade of its kind).
const uint32_t PVP_ITEM_TYPE_NONE = 46;
const uint32_t PVP_ITEM_PROFESSION_ANY = 11;
const uint32_t PVP_ITEM_SLOT_NONE = 9;
// The kind masks of the item list and the three upgrade lists.
const uint32_t PVP_ITEM_KIND_ITEMS = 0xFFFFFFFF;
const uint32_t PVP_ITEM_KIND_UPGRADE_1 = 0x10000;   // page child 5
const uint32_t PVP_ITEM_KIND_UPGRADE_2 = 0x100000;  // page child 6
const uint32_t PVP_ITEM_KIND_UPGRADE_3 = 0x4000000; // page child 3
// An attribute requirement among a PvP item's modifiers: attribute in bits
// 8 to 17, required value in bits 0 to 7.
const uint32_t PVP_ITEM_MODIFIER_REQUIREMENT = 0x279;

// The equip slot a page's items go to (page below PVP_ITEM_PAGES).
uint32_t PvpItemPageSlot(unsigned page);
// True when the item type is one of the page's.
bool PvpItemPageHasType(unsigned page, uint32_t itemType);
// The item type of an equipment set-up slot that names no item.
uint32_t PvpItemSlotDefaultType(uint32_t slot);
// True when an upgrade of the upgrade type fits an item of the item type.
bool PvpItemUpgradeFits(uint32_t itemType, uint32_t upgradeType);

// The fields of the constant rows the lists read.
inline uint32_t PvpItemRowKindMask(const ConstItemPvpItem& row)
{
    return row.value2;
}
inline uint32_t PvpUnlockRowType(const ConstItemPvpUnlock& row)
{
    return row.kind;
}
inline uint32_t PvpUnlockRowKindMask(const ConstItemPvpUnlock& row)
{
    return row.value2;
}
inline uint32_t PvpUnlockRowSortKey(const ConstItemPvpUnlock& row)
{
    return row.unlockId;
}
const uint32_t PVP_UNLOCK_FLAG_UNLISTED = 0x1;

// The row's attribute requirement; false when it has none.
bool PvpItemRowRequirement(const ConstItemPvpItem& row, uint32_t* attribute, uint32_t* value);

// Whether a row of the tables enters a list: the item list of a page for a
// profession and slot, an upgrade list of a kind for a profession and item
// type.
bool PvpItemRowListed(unsigned index, unsigned page, uint32_t profession, uint32_t slot);
bool PvpUnlockRowListed(unsigned index, uint32_t kindMask, uint32_t profession, uint32_t itemType);

// Indexes from the server (equipment set-ups, equipped items): false,
// with a log line, for one beyond its table. Index 0 (none) is valid.
bool PvpItemIndexValid(uint32_t index, const char* what);
bool PvpUnlockIndexValid(uint32_t index, const char* what);

// Sort rules of the lists (true when a sorts after b). Item list: entry 0
// first, then the entries whose requirement the agent meets, then by row.
// Upgrade list: entry 0 first, then the account's unlocked upgrades, then by
// the row's sort key.
struct PvpItemSortKey
{
    uint32_t row;
    bool requirementMet;
};
bool PvpItemSortAfter(const PvpItemSortKey& a, const PvpItemSortKey& b);
struct PvpUpgradeSortKey
{
    uint32_t row;
    bool unlocked;
    uint32_t sortKey;
};
bool PvpUpgradeSortAfter(const PvpUpgradeSortKey& a, const PvpUpgradeSortKey& b);

// The agent's profession for the lists: the controlled character's, a hero
// agent's from its hero record, PVP_ITEM_PROFESSION_ANY when neither (or
// when the server's value lies beyond the table).
uint32_t PvpItemAgentProfession(uint32_t agent);
// True when the account has unlocked the upgrade.
bool PvpItemUnlocked(uint32_t unlockIndex);
// The item equipped in the agent's slot, 0 when none.
uint32_t PvpItemEquipped(uint32_t agent, uint32_t slot);
// The item data flag that, with ITEM_FLAG_PVP, marks an item the window made.
const uint32_t PVP_ITEM_FLAG_MADE = 0x10;
// True when the item is a PvP item the window made.
bool PvpItemMadeByWindow(uint32_t item);

// ---------------------------------------------------------------------------
// Item and upgrade lists

enum : uint32_t
{
    PVP_LIST_CHILD_TITLE = 0,
    PVP_LIST_CHILD_VIEW = 1,
};
enum : uint32_t
{
    PVP_LIST_MSG_GET_SELECTED = 70, // out: int32_t
    PVP_LIST_MSG_HAS_ENTRIES = 71,  // out: uint32_t
    PVP_LIST_MSG_SELECT = 72,       // msg: the index as a value; no notification
    PVP_LIST_MSG_SETUP = 73,        // msg: const PvpListSetup*
    PVP_LIST_MSG_RESET = 74,
};
const uint32_t PVP_LIST_NOTIFY_SELECTED = 6; // param: the index
struct PvpListSetup
{
    uint32_t agent;
    uint32_t page;
    uint32_t itemType;
    uint32_t profession;
    uint32_t slot;
};
// Create parameter: the kind mask (PVP_ITEM_KIND_ITEMS for the item list).
int32_t PvpItemListProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Entry children and messages.
enum : uint32_t
{
    PVP_ENTRY_CHILD_IMAGE = 0,
    PVP_ENTRY_CHILD_NAME = 1,
    PVP_ENTRY_CHILD_DESCRIPTION = 2,
};
enum : uint32_t
{
    PVP_ENTRY_MSG_GET_ROW = 70, // out: uint32_t
    PVP_ENTRY_MSG_SELECT = 71,  // msg: the flag as a value
    PVP_ENTRY_MSG_RESET = 72,
    PVP_ENTRY_MSG_GET_STATE = 73, // out: PvpEntryState
};
struct PvpEntryState
{
    uint32_t row;
    uint32_t item; // the equipped item entry 0 shows
    bool requirementNotMet;
    bool selected;
    bool unlocked;
};
const uint32_t PVP_ENTRY_NOTIFY_CLICK = 6;
const uint32_t PVP_ENTRY_NOTIFY_DOUBLE_CLICK = 7;
int32_t PvpItemEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---------------------------------------------------------------------------
// The window and its pages

enum : uint32_t
{
    PVP_CREATE_CHILD_AGENT = 0,
    PVP_CREATE_CHILD_CREATE = 1,
    PVP_CREATE_CHILD_EQUIP = 2,
    PVP_CREATE_CHILD_PAGES = 3,
    PVP_CREATE_CHILD_NO_EQUIP = 4,
    PVP_CREATE_CHILD_PROMPT_HELD = 6,
    PVP_CREATE_CHILD_PROMPT_REPLACE = 7,
};
enum : uint32_t
{
    PVP_PAGE_CHILD_DYE = 0,
    PVP_PAGE_CHILD_TEXT = 2,
    PVP_PAGE_CHILD_UPGRADE_3 = 3,
    PVP_PAGE_CHILD_ITEMS = 4,
    PVP_PAGE_CHILD_UPGRADE_1 = 5,
    PVP_PAGE_CHILD_UPGRADE_2 = 6,
};
enum : uint32_t
{
    PVP_PAGE_MSG_REFRESH = 70,
    PVP_PAGE_MSG_GET_REQUEST = 71, // out: PvpItemRequest
    PVP_PAGE_MSG_SET_AGENT = 72,   // msg: the agent as a value
    PVP_PAGE_MSG_SELECT_DYE = 73,  // msg: the swatch index as a value
};
const uint32_t PVP_PAGE_NOTIFY_DYE = 6;     // param: the swatch index
const uint32_t PVP_PAGE_NOTIFY_CHANGED = 7; // an item or upgrade selection changed
const unsigned PVP_ITEM_DYES = 8;
struct PvpItemRequest
{
    uint32_t item; // PvP item row, 0 for none
    uint32_t upgrades[3];
    uint32_t dye; // dye colour id, 0 when the picker is hidden
};
// The dye colour of a swatch (below PVP_ITEM_DYES).
uint32_t PvpItemDyeColor(unsigned swatch);
// Create parameter: the page number as a value.
int32_t PvpItemPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PvpItemCreateProc(const FrameMsgHdr* hdr, void* msg, void* out);

// FRAME_MSG_RECT_CHANGED of the window's bound pieces: the base procedures
// place the frame first, then the object of class T lays its children out
// (T::Layout(width, height)) in a size that is not empty.
template <class T>
int32_t PvpItemRectChanged(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const int32_t result = UiCtlBoundProc<T>(hdr, msg, out);
    const FramePoint size = FrameRectChangedSize(msg);
    if (size.x > 0 && size.y > 0)
        UiCtlInstanceOf<T>(hdr)->Layout(size.x, size.y);
    return result;
}
