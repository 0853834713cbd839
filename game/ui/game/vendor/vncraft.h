// The crafter page of the vendor window: the goods a crafter makes, each
// from a formula of gold, skill points and up to four crafting elements.
// The page shows what the chosen quantity costs and which materials the
// player has (from the element cache, kept current from the inventory
// messages), limits the quantity to what the player can pay for, and sends
// the craft with the smallest material stacks that cover it. Craft stays
// disabled while its request is out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

enum : uint32_t
{
    VN_CRAFT_BTN_CRAFT = 0,
    VN_CRAFT_BTN_EXIT = 1,
    VN_CRAFT_LIST = 2,
    VN_CRAFT_GOLD = 3,
    VN_CRAFT_DETAIL = 4,
    VN_CRAFT_TXT_HELP = 5,
    VN_CRAFT_TXT_GOLD = 6,
    VN_CRAFT_ERROR = 7,
};
// Entry children.
enum : uint32_t
{
    VN_CRAFT_ITEM_FORMULA = 4,
    VN_CRAFT_ITEM_GOLD = 5,
    VN_CRAFT_ITEM_QUANTITY = 6,
    VN_CRAFT_ITEM_SKILL_POINT = 7,
};
// Element slot children.
enum : uint32_t
{
    VN_CRAFT_ELEMENT_COUNT = 0,
    VN_CRAFT_ELEMENT_IMAGE = 1,
};
const uint32_t VN_CRAFT_FORMULA_SLOTS = 4;
// Entry messages: the chosen quantity (out uint32_t); an element's amount
// changed (msg: the element, VN_CRAFT_ELEMENT_ANY for any); the limit of
// the entry's item (out uint32_t).
const uint32_t VN_CRAFT_ITEM_MSG_GET_QUANTITY = 77;
const uint32_t VN_CRAFT_ITEM_MSG_ELEMENT = 78;
const uint32_t VN_CRAFT_ITEM_MSG_GET_LIMIT = 79;
const uint32_t VN_CRAFT_ELEMENT_ANY = 41;
// The detail entry's notification: whether one can be crafted (0 or 1).
const uint32_t VN_CRAFT_NOTIFY_CAN_CRAFT = 9;
// Whether the page's request is out (out uint32_t).
const uint32_t VN_CRAFT_MSG_IS_ISSUED = 90;

// Completion sound of the crafter and the collector.
const uint32_t VN_CRAFT_SOUND_DONE = 144760;
// The most item ids one transaction gives.
const unsigned VN_TRANSACT_ITEMS_MAX = 16;
// The refusal of a craft or collection that needs more stacks than that.
const uint32_t VN_CRAFT_TEXT_TOO_MANY_STACKS = 976;

// What limits a craft.
struct VnCraftCosts
{
    uint32_t gold = 0, skillPoints = 0;
    uint32_t elementCount = 0;
    uint32_t elements[VN_CRAFT_FORMULA_SLOTS] = {};
    uint64_t amounts[VN_CRAFT_FORMULA_SLOTS] = {}; // units of one craft (k × amount)
    bool valid = false;                            // false: the item cannot be crafted at all
};
// The costs of one unit of the item from its formula and multiplier; an
// item without a formula, or a formula with an element outside the table or
// an element cost of 0, is invalid (logged once per call site's choice).
VnCraftCosts VnCraftGetCosts(uint32_t itemId, bool log);
// The largest quantity the player can craft: gold, skill points and the
// cached elements, then 1 for items of item flag 2, else the stack limit.
uint32_t VnCraftLimit(uint32_t itemId, const VnCraftCosts& costs, uint32_t gold,
                      uint32_t skillPoints);
// The material stacks that pay for n crafts, smallest first within each
// element, appended to `items`; false when more than the transaction's 16
// are needed.
bool VnCraftChooseStacks(const VnCraftCosts& costs, uint32_t n, std::vector<uint32_t>* items);

// The image of an element in the element image list, -1 for none.
int32_t VnCraftElementImage(uint32_t element);

int32_t VnCraftProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnCraftItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnCraftFormulaProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnCraftElementProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnCraftSkillPointProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Formula display message: {formula costs, n} (msg: const VnCraftShow*).
struct VnCraftShow
{
    const VnCraftCosts* costs;
    uint32_t n;
};
const uint32_t VN_CRAFT_FORMULA_MSG_SHOW = 70;
// Element slot message: {element, needed, available} (msg: const uint64_t[3]).
const uint32_t VN_CRAFT_ELEMENT_MSG_SHOW = 70;
// Skill-point display message: the points (msg: the number).
const uint32_t VN_CRAFT_SKILL_POINT_MSG_SHOW = 70;
