// The item records: definitions, details and the getters the windows use.
#include "game/item/itemclireset.h"
#include "tests/game/item/itemtest.h"

namespace {

using ItemCliTest = ItemTest;

TEST_F(ItemCliTest, RedefinitionKeepsGoldValueAndPlaceButResetsTheRest)
{
    OwnInventory();
    Define(5, 1, 0, {ItemCodeMake(587, 9)}, 7);
    ItemCliSetGoldValue(5, 1500);
    ItemCliSetKind(5, 2);
    ASSERT_TRUE(ItemCliItemPut(1, 5, 10, 2));
    ASSERT_TRUE(ItemCliSetWeaponSet(1, 1, 5, 0));
    ItemTestUiLog().clear();

    ItemCliDefinition def;
    def.itemId = 5;
    def.fileId = 0x80000077; // bit 31 is not stored
    def.type = 2;
    def.formulaPlusOne = 11;
    def.formulaParam = 4;
    ASSERT_TRUE(ItemCliDefine(def, nullptr, false));
    const ItemCliItem* item = ItemCliFindItem(5);
    EXPECT_EQ(item->data.fileId, 0x77u);
    EXPECT_EQ(item->goldValue, 1500u);
    EXPECT_EQ(item->quantity, 1u);
    EXPECT_EQ(ItemCliGetFormula(5), 10u);
    EXPECT_EQ(ItemCliGetFormulaParam(5), 4u);
    EXPECT_EQ(item->kind, ITEM_KIND_NONE);
    EXPECT_FALSE(item->IsDetailed());
    EXPECT_TRUE(item->modifiers.empty());
    EXPECT_TRUE(ItemCliIsInInventory(5));
    EXPECT_EQ(ItemCliGetSlot(5), 2u);
    EXPECT_EQ(ItemCliGetWeaponSetMask(5), 2u);
    // An existing item's redefinition is announced; a new item's is not.
    EXPECT_EQ(ItemTestUiLog(), (std::vector<ItemTestUi>{{ITEM_UI_MSG_ITEM_CHANGED, {5}}}));
    ItemTestUiLog().clear();
    Define(6, 1);
    EXPECT_TRUE(ItemTestUiLog().empty());

    // The replace form starts from nothing: no gold value, no notice.
    ASSERT_TRUE(ItemCliDefine(def, nullptr, true));
    EXPECT_EQ(ItemCliFindItem(5)->goldValue, 0u);
    EXPECT_TRUE(ItemTestUiLog().empty());
}

TEST_F(ItemCliTest, MalformedDefinitionsAreDroppedWithoutChange)
{
    struct Case
    {
        uint32_t itemId;
        uint32_t fileId;
        uint8_t type;
    };
    for (const Case& c : {Case{7, 0, 1}, Case{7, 0x80000000, 1}, Case{7, 5, ITEM_TYPES},
                          Case{7, 5, 255}, Case{0xFFFFFFF0, 5, 1}, Case{ITEM_ID_LIMIT, 5, 1}}) {
        ItemCliDefinition def;
        def.itemId = c.itemId;
        def.fileId = c.fileId;
        def.type = c.type;
        EXPECT_FALSE(ItemCliDefine(def, nullptr, false)) << c.itemId << " " << c.fileId;
        EXPECT_FALSE(ItemCliValidate(c.itemId));
    }
    EXPECT_TRUE(ItemCliGetContext()->items.empty());
    // Messages naming unknown items change nothing.
    ItemCliDetails details;
    EXPECT_FALSE(ItemCliStoreDetails(0xFFFFFFF0, details));
    ItemCliSetQuantity(3, 5);
    ItemCliSetCustomName(3, u"x");
    ItemCliSetGoldValue(3, 1);
    ItemCliSetKind(3, 1);
    EXPECT_TRUE(ItemCliGetContext()->items.empty());
    // A list longer than the message allows is refused.
    details.modifiers.assign(ITEM_MODIFIERS_MAX + 1, ItemCodeMake(1, 1));
    Define(3, 1);
    EXPECT_FALSE(ItemCliStoreDetails(3, details));
}

TEST_F(ItemCliTest, ModifierGettersAnswerTheirDefaults)
{
    Define(1, 8, 0, {ItemCodeMake(590, 0x12, 0x34), ItemCodeMake(592, 7), ItemCodeMake(603, 37)});
    Define(2, 1, ITEM_FLAG_PVP, {ItemCodeMake(630, 339)});
    Define(3, 1, ITEM_FLAG_PVP, {ItemCodeMake(630, 340)});
    Define(4, 1, 0, {ItemCodeMake(630, 5)});
    uint32_t components = 99;
    EXPECT_EQ(ItemCliGetDye(1, &components), 0x1234u);
    EXPECT_EQ(components, 0x1234u);
    EXPECT_EQ(ItemCliGetDye(2, &components), 14u);
    EXPECT_EQ(components, 0u);
    EXPECT_EQ(ItemCliGetElement(1), 7u);
    EXPECT_EQ(ItemCliGetElement(2), ITEM_ELEMENTS);
    EXPECT_EQ(ItemCliGetUpgradeType(1), 37u);
    EXPECT_EQ(ItemCliGetUpgradeType(2), ITEM_TYPES);
    EXPECT_EQ(ItemCliGetPvpItem(2), 339u);
    EXPECT_EQ(ItemCliGetPvpItem(3), 0u); // beyond the PvP item rows
    EXPECT_EQ(ItemCliGetPvpItem(4), 0u); // not flagged
    EXPECT_EQ(ItemCliGetBookIndex(1), ITEM_BOOKS);
    EXPECT_EQ(ItemCliGetModifier606(1), 10u);
    // A word after the terminator is never read.
    ItemCliFindItem(4)->modifiers = {ITEM_CODE_TERMINATOR, ItemCodeMake(587, 3)};
    EXPECT_EQ(ItemCliGetModifier587(4), 14u);
    // The plain and flagged values follow item flag 0x40.
    Define(5, 1, ITEM_FLAG_FLAGGED_VALUE, {}, 1, 42);
    uint32_t value = 1;
    EXPECT_FALSE(ItemCliGetPlainValue(5, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(ItemCliGetFlaggedValue(5, &value));
    EXPECT_EQ(value, 42u);
    EXPECT_FALSE(ItemCliGetFlaggedValue(77, &value));
}

TEST_F(ItemCliTest, ComponentsFitByTypeOrGroup)
{
    // Type 16 (slot 4) has group bit 1 and compatibility 386 (bits 1, 7, 8).
    Define(1, 16);
    Define(2, 8, 0x10000, {ItemCodeMake(603, 0)});  // group 0 is bit 1
    Define(3, 8, 0x10000, {ItemCodeMake(603, 37)}); // group 37 is bit 5
    Define(4, 8, 0x10000, {ItemCodeMake(603, 16)}); // the type itself
    Define(5, 8, 0x10000 | 0x100000, {ItemCodeMake(603, 16)}); // two kinds
    Define(6, 1, 0x10000, {ItemCodeMake(603, 16)});             // not a component
    EXPECT_TRUE(ItemCliCanApplyComponent(1, 2));
    EXPECT_FALSE(ItemCliCanApplyComponent(1, 3));
    EXPECT_TRUE(ItemCliCanApplyComponent(1, 4));
    EXPECT_FALSE(ItemCliCanApplyComponent(1, 5));
    EXPECT_FALSE(ItemCliCanApplyComponent(1, 6));
    ItemCliSetKind(4, 2); // a kind other than the base's
    EXPECT_FALSE(ItemCliCanApplyComponent(1, 4));
    // Type 35's group bits are 0x2200000: group 37 holds no type of those.
    EXPECT_FALSE(ItemTypeInGroup(37, 35));
    EXPECT_TRUE(ItemTypeInGroup(35, 35));
    EXPECT_EQ(ItemTypeGetEquipMask(ITEM_TYPES), 0u);
    EXPECT_EQ(ItemTypeGetEquipSlot(200), 9u);
}

TEST_F(ItemCliTest, ResetEmptiesItemsAndInventories)
{
    OwnInventory();
    Define(1, 1);
    ASSERT_TRUE(ItemCliItemPut(1, 1, 9, 0));
    ItemCliReset();
    EXPECT_FALSE(ItemCliValidate(1));
    EXPECT_FALSE(ItemCliHasOwnInventory());
    EXPECT_TRUE(ItemCliGetContext()->bags.empty());
}

} // namespace
