// Item functions every game window shares: the agent that carries an
// inventory and back (the player's character or one of its heroes), equip
// mask tests, and the requests that apply, move and split items for the
// controlled character or a hero alike.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictldlg.h"

#include <cstdint>

// The nine equipment positions of an equip mask: bits 0 and 1 the weapons,
// bits 2 to 8 the other equipment.
const uint32_t EQUIP_MASK_ALL = 0x1ff;
const uint32_t EQUIP_MASK_WEAPONS = 0x3;
const uint32_t EQUIP_MASK_EQUIPMENT = 0x1fc;
// Interface sounds of applying and moving an item (archive file ids).
const uint32_t GM_ITEM_SOUND_APPLY = 91608;
const uint32_t GM_ITEM_SOUND_MOVE = 91625;

// The element pictures of every window that lists materials (the material
// storage, the crafter): 41 images of 16 x 16 in a 128 x 128 art.
const uint32_t GM_ITEM_ELEMENT_ART = 143027;
const unsigned GM_ITEM_ELEMENT_IMAGES = 41;
// The image of an element (0 to 40) in those pictures; -1 for any other.
int32_t GmItemElementImage(uint32_t element);
// The art of the pictures' image list.
const UiCtlImageArt GM_ITEM_ELEMENT_IMAGE_ART = {
    2, 7, 18, {16, 16}, {128, 128}, GM_ITEM_ELEMENT_ART, GM_ITEM_ELEMENT_IMAGES};

bool GmItemEquipMaskIsEquipment(uint32_t equipMask);
bool GmItemEquipMaskIsWeapon(uint32_t equipMask);

// The agent carrying the inventory: the controlled agent for the player's
// own inventory, else the hero whose inventory it is; 0 for any other.
uint32_t GmItemGetInventoryAgent(uint32_t inventoryId);
// The inventory the agent carries (the player's own for the controlled
// agent, a hero's for one of the player's heroes); 0 for any other agent.
uint32_t GmItemGetAgentInventory(uint32_t agentId);

// Uses the item on the controlled agent or one of its heroes. An agent that
// is neither (a hero that just left) or an item no longer live is logged and
// nothing is sent: false.
bool GmItemApplyToAgent(uint32_t sourceItemId, uint32_t targetAgentId);
// Moves `quantity` of the item into slot `targetSlot` of the bag in bag slot
// `targetBag` of the player's inventory: a placed empty bag moves as a bag,
// part of a stack is split off, a whole item moves, and an equipped item is
// taken off into the bag by its owner. A placed bag that still holds items
// stays where it is. Always 0.
int GmItemMoveToBag(uint32_t sourceItemId, uint32_t quantity, uint32_t targetBag,
                    uint32_t targetSlot);
// Takes the item in equipment slot `equipSlot` of the agent off into slot
// `targetSlot` of the bag in bag slot `targetBag` (-1: no bag). An agent that
// is neither the controlled agent nor one of its heroes is logged and
// nothing is sent: false.
bool GmItemMove(uint32_t sourceAgentId, uint32_t equipSlot, int targetBag, uint32_t targetSlot);

// The coded text with the item's name (for its quantity) as coded parameter
// 1, as a question about the item asks it; the text alone when the item has
// no name that reads as coded text.
const char16_t* GmItemNamedText(uint32_t textId, uint32_t item);
