// Item tables.
#include "game/const/constitem.h"

#include "game/const/data/item.inc"

// Gives bounds-checked read access to the item tables, whose rows are pulled in from a data
// include. A getter asserts its index against the row count in the header, then returns either the
// stored number or a pointer into the static table, so the caller has nothing to free. The getters
// are independent of each other and need no set-up call.
const ConstItemPvpItem* ConstItemPvpGetItem(unsigned index)
{
    ASSERT_MSG(index < ITEM_PVP_ITEM_COUNT, "index < ITEM_PVP_ITEM_COUNT");
    return &s_itemPvpItem[index];
}

const ConstItemPvpUnlock* ConstItemPvpGetUnlock(unsigned unlockIndex)
{
    ASSERT_MSG(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    return &s_itemPvpUnlock[unlockIndex];
}

uint32_t ConstItemGetAttribute(unsigned attribute)
{
    ASSERT_MSG(attribute < ITEM_ATTRIBUTES, "attribute < ITEM_ATTRIBUTES");
    return s_itemAttribute[attribute];
}

const ConstItemBook* ConstItemGetBook(unsigned book)
{
    ASSERT_MSG(book < ITEM_BOOKS, "book < ITEM_BOOKS");
    return &s_itemBook[book];
}

uint32_t ConstItemGetColor(unsigned color)
{
    ASSERT_MSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    return s_itemColor[color];
}

uint32_t ConstItemGetDescription(unsigned description)
{
    ASSERT_MSG(description < ITEM_DESCRIPTIONS, "description < ITEM_DESCRIPTIONS");
    return s_itemDescription[description];
}

const ConstItemElement* ConstItemGetElement(unsigned element)
{
    ASSERT_MSG(element < ITEM_ELEMENTS, "element < ITEM_ELEMENTS");
    return &s_itemElement[element];
}

const ConstItemFormula* ConstItemGetFormula(unsigned formula)
{
    ASSERT_MSG(formula < ITEM_FORMULAS, "formula < ITEM_FORMULAS");
    return &s_itemFormula[formula];
}

// Chapters count from 1 but the table from 0, so chapter 0 is asserted out before the subtraction
// could wrap. The table puts type before profession, the reverse of the parameters: chapter 3,
// profession 2, type 4 reads [0][2][4][2].
uint32_t ConstItemGetStarter(unsigned chapter, unsigned profession, unsigned type, uint32_t* second)
{
    ASSERT_MSG(chapter, "chapter");
    ASSERT_MSG(chapter <= MISSION_CHAPTER_COUNT, "chapter <= MISSION_CHAPTER_COUNT");
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERT_MSG(type < ITEM_STARTER_TYPES, "type < ITEM_STARTER_TYPES");
    if (second)
        *second = s_itemStarter[1][chapter - 1][type][profession];
    return s_itemStarter[0][chapter - 1][type][profession];
}
