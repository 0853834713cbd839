// The equipment panel of the inventory window: the doll and the nine
// equipment slots of one agent (the player's character or one of its
// heroes), the cape slot, the gold on hand, the four visibility menus (cape,
// helm, both costumes), the equipment-template menu and the buttons that open
// the equipment-set options and the PvP equipment window. Also the
// visibility menus and the equipment-set options window.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children of the panel.
enum : uint32_t
{
    INV_EQUIP_CHILD_BACKGROUND = 0,
    INV_EQUIP_CHILD_CONFIG_SETS = 1,
    INV_EQUIP_CHILD_DOLL = 2,
    INV_EQUIP_CHILD_FIRST_SLOT = 3, // equipment slot i has child code i + 3
    INV_EQUIP_CHILD_GOLD = 13,
    INV_EQUIP_CHILD_PVP_ITEM = 14,
    INV_EQUIP_CHILD_CAPE = 15,
    INV_EQUIP_CHILD_SAVE_LOAD = 16,
    INV_EQUIP_CHILD_VIS_FIRST = 17, // 17-20: cape, helm, costume 1, costume 2
};
const unsigned INV_EQUIP_VIS_MENUS = 4;

// Control message 70: msg the agent id as a value; selects the agent.
const uint32_t INV_EQUIP_MSG_SELECT_AGENT = 70;
// Control message 71: out uint32_t*, the selected agent.
const uint32_t INV_EQUIP_MSG_GET_AGENT = 71;
// Notifications to the parent.
const uint32_t INV_EQUIP_NOTIFY_CONFIG_SETS = 6;
const uint32_t INV_EQUIP_NOTIFY_PVP_ITEM = 7;

// Slot display flags of an equipment slot: the item is hidden, the slot is
// a weapon slot, the slot is locked (a hero's armour).
const uint32_t INV_EQUIP_DISPLAY_HIDDEN = 0x8;
const uint32_t INV_EQUIP_DISPLAY_WEAPON = 0x80;
const uint32_t INV_EQUIP_DISPLAY_LOCKED = 0x100;
const uint32_t INV_EQUIP_BACKGROUND_OCCUPIED = 16;
const uint32_t INV_EQUIP_BACKGROUND_CAPE_NONE = 17;
const uint32_t INV_EQUIP_BACKGROUND_CAPE = 18;

// The display flags and the background of equipment slot `slot` (below
// 9) of an agent.
uint32_t InvEquipSlotDisplay(uint32_t slot, bool hasItem, bool visible, bool hero);
uint32_t InvEquipSlotBackground(uint32_t slot, bool hasItem);

// Visibility menus: per menu index (0 cape, 1 helm, 2 costume 1, 3
// costume 2) a mask of the character's equipment visibility flags and four
// options, each an option number and the flag value it stands for.
const uint32_t INV_VIS_OPTION_NONE = 7;
struct InvVisOption
{
    uint32_t option;
    uint32_t value;
};
uint32_t InvVisMask(unsigned index);
const InvVisOption* InvVisOptions(unsigned index); // four options
// The first option whose value, masked, equals the masked flags (7 when
// none does).
uint32_t InvVisCurrentOption(unsigned index, uint32_t flags);
uint32_t InvVisOptionText(uint32_t option);
// The image of an option's icon in the menus' shared icon list: a pair
// (plain, highlighted) per look, always shown (options 0 and 1), in towns
// (2), outside them (4 and 5) and hidden (3 and 6); -1 for no option.
int32_t InvVisIconImage(uint32_t option, bool highlighted);
// The panel's art (archive file ids): the background behind the own
// character and behind a hero, and the visibility menus' button
// backgrounds (64 x 32: at rest, open) and option icons (128 x 64, five
// 24 x 24 a row, each plain then highlighted); their highlight is the one
// every equipment panel menu shows (TemplatesMenuArt).
const uint32_t INV_EQUIP_ART_BACKGROUND_OWN = 0x7b1c0;
const uint32_t INV_EQUIP_ART_BACKGROUND_HERO = 0x7b1c1;
const uint32_t INV_VIS_ART_BACKGROUNDS = 0x7b1c2;
const uint32_t INV_VIS_ART_ICONS = 0x7b1c3;
// The agent the panel shows (0 none, or not a panel).
uint32_t InvEquipGetAgent(uint32_t panelFrame);

int32_t InvEquipmentProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Create parameter: the menu index as a const uint32_t*.
int32_t InvVisibilityStatusProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The equipment-set options: four check boxes bound to preference flags
// 13-16.
enum : uint32_t
{
    INV_EQUIP_SET_CHILD_TEXT = 0,
    INV_EQUIP_SET_CHILD_FIRST_CHECK = 1, // 1-4
};
const unsigned INV_EQUIP_SET_PREF_FLAG_BASE = 12; // + check code
int32_t InvEquipSetProc(const FrameMsgHdr* hdr, void* msg, void* out);
