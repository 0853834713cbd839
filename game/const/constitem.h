// Item tables: PvP items and unlocks, attributes, books, colours by
// material, descriptions, elements, crafting formulas and starter items.
#pragma once

#include "game/const/const.h"

const unsigned ITEM_PVP_ITEM_COUNT = 340;
const unsigned ITEM_PVP_UNLOCK_COUNT = 390;
const unsigned ITEM_ATTRIBUTES = 549;
const unsigned ITEM_BOOKS = 33;
const unsigned ITEM_COLORS = 14;
const unsigned ITEM_MATERIALS = 50;
const unsigned ITEM_DESCRIPTIONS = 355;
const unsigned ITEM_ELEMENTS = 41;
const unsigned ITEM_FORMULAS = 1498;
const unsigned ITEM_STARTER_TYPES = 6;

struct ConstItemPvpItem
{
    uint32_t itemKey;
    uint32_t text;
    uint32_t kind;
    uint32_t profession;
    uint32_t value;
    uint32_t value2;
    uint32_t flags;
    uint32_t count;
    const uint32_t* list;
};

struct ConstItemPvpUnlock
{
    uint32_t key;
    uint32_t text;
    uint32_t kind;
    uint32_t value;
    uint32_t flags;
    uint32_t value2;
    uint32_t profession;
    uint32_t unlockId;
    uint32_t count;
    const uint32_t* list;
};

struct ConstItemBook
{
    uint32_t id;
    uint32_t value;
    uint32_t value2;
    uint32_t text;
    uint32_t value3;
    const uint32_t* listStart;
    const uint32_t* listEnd;
};

struct ConstItemElement
{
    uint32_t text;
    uint32_t kind;
    uint32_t value;
};

struct ConstItemFormulaMaterial
{
    uint32_t element;
    uint32_t amount;
};

struct ConstItemFormula
{
    float value;
    uint32_t gold;        // gold cost of one
    uint32_t skillPoints; // skill-point cost of one
    uint32_t materialCount;
    const ConstItemFormulaMaterial* materials;
};

const ConstItemPvpItem* ConstItemPvpGetItem(unsigned index);
const ConstItemPvpUnlock* ConstItemPvpGetUnlock(unsigned unlockIndex);
uint32_t ConstItemGetAttribute(unsigned attribute);
const ConstItemBook* ConstItemGetBook(unsigned book);
// The 5-byte colour record of a colour number in a material.
const uint8_t* ConstItemGetColorMaterial(unsigned color, unsigned material);
uint32_t ConstItemGetColor(unsigned color);
uint32_t ConstItemGetDescription(unsigned description);
const ConstItemElement* ConstItemGetElement(unsigned element);
const ConstItemFormula* ConstItemGetFormula(unsigned formula);
// The first table's item for chapter 1..5, profession and type; the second
// table's into `second` when given.
uint32_t ConstItemGetStarter(unsigned chapter, unsigned profession, unsigned type,
                             uint32_t* second);
