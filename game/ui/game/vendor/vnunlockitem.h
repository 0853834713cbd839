// The item unlock page of the vendor window: the player picks an item type,
// the server answers with the unlockable upgrade components of that type,
// the page lists them in groups by profession, shows the selected one with
// its cost in reward points and unlocks it. An unlocked item is replaced in
// place by its unlocked version. Lists are asked for only when the player
// presses a type button.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"

#include <cstdint>
#include <string>

enum : uint32_t
{
    VN_UNLOCK_ITEM_BTN_UNLOCK = 1,
    VN_UNLOCK_ITEM_BTN_DONE = 2,
    VN_UNLOCK_ITEM_ERROR = 3,
    VN_UNLOCK_ITEM_DETAIL = 4,
    VN_UNLOCK_ITEM_GROUPS = 5,
    VN_UNLOCK_ITEM_POINTS = 6,
    VN_UNLOCK_ITEM_COST = 7,
    VN_UNLOCK_ITEM_TXT_INTRO = 8,
    VN_UNLOCK_ITEM_TYPE_FIRST = 9, // to 20
};
const uint32_t VN_UNLOCK_ITEM_TYPE_BUTTONS = 12;
// Group children.
enum : uint32_t
{
    VN_UNLOCK_GROUP_HEADER = 0,
    VN_UNLOCK_GROUP_LIST = 1,
};
// Unlock entry child: the "unlocked" tag.
const uint32_t VN_UNLOCK_ITEM_TAG = 4;
// An item replaced by its unlocked version (0x100000ba): {0xcd, old, new}.
const uint32_t VN_UI_MSG_ITEM_REPLACED = 0x100000ba;
struct VnItemReplacedUi
{
    uint32_t msgId, oldItem, newItem;
};
// The selected item (out uint32_t, 0 none); whether an unlock is out.
const uint32_t VN_UNLOCK_ITEM_MSG_GET_SELECTED = 90;
const uint32_t VN_UNLOCK_ITEM_MSG_IS_PENDING = 91;

// The cost kind the reward-points display shows for an item: 0 and 1 by
// the component's upgrade type, 4 (none) without a cost. False (logged) for
// an item the page cannot list: no component, or an unknown upgrade type.
bool VnUnlockItemRewardKind(uint32_t itemId, uint32_t* kind);
// The item type of a type button's child code (46 for none).
uint32_t VnUnlockItemButtonType(uint32_t code);

// The type buttons' art: 24 pictures of 32 x 32 in a 256 x 128 file, each
// type's picture followed by its pushed picture; a check mark and a
// highlight of 32 x 32 each.
const uint32_t VN_UNLOCK_ITEM_ART_TYPES = 175150;
const uint32_t VN_UNLOCK_ITEM_ART_CHECK = 175151;
const uint32_t VN_UNLOCK_ITEM_ART_HIGHLIGHT = 175152;
const unsigned VN_UNLOCK_ITEM_TYPE_IMAGES = 24;
// A type's picture in the type art (VN_UNLOCK_ITEM_TYPE_IMAGES for a type
// that has none); one further is the pushed picture.
unsigned VnUnlockItemTypeImage(uint32_t type);
// A type button's coded tooltip: the type's kinds of upgrade, one a line.
std::u16string VnUnlockItemTypeTip(uint32_t type);

int32_t VnUnlockItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnUnlockItemEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
