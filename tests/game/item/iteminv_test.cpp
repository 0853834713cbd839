// Inventories, bags, equipment and weapon sets.
#include "tests/game/item/itemtest.h"

namespace {

using ItemInvTest = ItemTest;

// Equipping into the equipment bag also writes the item into the active weapon set, here set 0,
// and taking it off clears both again. The test follows one weapon through both directions.
TEST_F(ItemInvTest, EquippingAndUnequippingTheWeaponResynchronisesTheActiveSet)
{
    OwnInventory();
    Define(1, 2); // weapon type, equip slot 0
    ItemTestUiLog().clear();
    ASSERT_TRUE(ItemCliItemPut(1, 1, 9, 0));
    // The values are inventory 1, item 1, equip slot 0 and visible 1; the next test uses the last
    // one to tell a hidden off-hand from a shown one.
    EXPECT_EQ(Ui(ITEM_UI_MSG_ITEM_EQUIPPED),
              (std::vector<ItemTestUi>{{ITEM_UI_MSG_ITEM_EQUIPPED, {1, 1, 0, 1}}}));
    uint32_t pair[2];
    ItemCliGetWeaponSet(0, pair);
    EXPECT_EQ(pair[0], 1u);
    EXPECT_EQ(ItemCliGetWeaponSetMask(1), 1u);
    ItemTestUiLog().clear();
    ASSERT_TRUE(ItemCliItemTake(1, 1));
    // The whole log is compared, so the order is part of the rule: unequipped, left the bag, new
    // set mask 0, then set 0 changed. The equipment bag has no bag slot, hence ITEM_BAG_SLOT_NONE.
    EXPECT_EQ(ItemTestUiLog(), (std::vector<ItemTestUi>{
                                   {ITEM_UI_MSG_ITEM_UNEQUIPPED, {1, 1, 0}},
                                   {ITEM_UI_MSG_ITEM_LEFT, {1, 1, ITEM_BAG_SLOT_NONE, 0}},
                                   {ITEM_UI_MSG_SET_MASK, {1, 1, 0}},
                                   {ITEM_UI_MSG_SET_CHANGED, {1, 0}},
                               }));
    EXPECT_FALSE(ItemCliIsInInventory(1));
    EXPECT_EQ(ItemCliGetWeaponSetMask(1), 0u);
}

TEST_F(ItemInvTest, TwoHandedWeaponHidesTheOffHandAndHeldItemsTakeTheHands)
{
    OwnInventory();
    Define(1, 2, ITEM_FLAG_TWO_HANDED);
    Define(2, 24); // shield, equip slot 1
    Define(3, 6);  // a type-6 item carried in the hands
    // The shield goes on first, so that equipping the two-handed weapon has an off-hand to hide.
    ASSERT_TRUE(ItemCliItemPut(1, 2, 9, 1));
    bool visible = false;
    EXPECT_EQ(ItemCliGetEquipped(1, 1, &visible), 2u);
    EXPECT_TRUE(visible);
    ItemTestUiLog().clear();
    ASSERT_TRUE(ItemCliItemPut(1, 1, 9, 0));
    // The off-hand is announced again, now hidden.
    EXPECT_EQ(Ui(ITEM_UI_MSG_ITEM_EQUIPPED)[1].values, (std::vector<uint32_t>{1, 2, 1, 0}));
    // Hiding does not unequip: the shield is still found in slot 1 and only its visible flag
    // drops. The active set, however, reads 0 for the off-hand while the weapon covers it.
    EXPECT_EQ(ItemCliGetEquipped(1, 1, &visible), 2u);
    EXPECT_FALSE(visible);
    uint32_t pair[2];
    ItemCliGetWeaponSet(0, pair);
    EXPECT_EQ(pair[0], 1u);
    EXPECT_EQ(pair[1], 0u);

    // With the weapon gone, the held item alone must account for the shield being hidden again
    // below.
    ASSERT_TRUE(ItemCliItemTake(1, 1));
    ItemTestUiLog().clear();
    // Item 3 is defined but lies in no bag. It is still announced in hand slot 0, and the shield
    // follows as hidden.
    ASSERT_TRUE(ItemCliSetHeldItem(1, 3));
    EXPECT_EQ(ItemTestUiLog(), (std::vector<ItemTestUi>{
                                   {ITEM_UI_MSG_ITEM_EQUIPPED, {1, 3, 0, 1}},
                                   {ITEM_UI_MSG_ITEM_EQUIPPED, {1, 2, 1, 0}},
                               }));
}

TEST_F(ItemInvTest, HeroWeaponSetsChangeNothing)
{
    ASSERT_TRUE(ItemCliInventoryCreate(2, true));
    Define(1, 2);
    ItemTestUiLog().clear();
    // For a hero's inventory both calls answer true, so the message counts as handled, yet no
    // mask, active set or UI message comes of it.
    EXPECT_TRUE(ItemCliSetWeaponSet(2, 1, 1, 0));
    EXPECT_TRUE(ItemCliSetActiveWeaponSet(2, 3));
    EXPECT_TRUE(ItemTestUiLog().empty());
    EXPECT_EQ(ItemCliGetWeaponSetMask(1), 0u);
    EXPECT_EQ(ItemCliFindInventory(2)->activeSet, 0u);
    EXPECT_FALSE(ItemCliHasOwnInventory());
}

TEST_F(ItemInvTest, ResizeCompactSwapAndStorage)
{
    OwnInventory();
    for (uint32_t id = 1; id <= 3; ++id)
        Define(id, 1);
    ASSERT_TRUE(ItemCliItemPut(1, 1, 10, 0));
    ASSERT_TRUE(ItemCliItemPut(1, 2, 10, 2));
    ASSERT_TRUE(ItemCliItemPut(1, 3, 10, 3));
    // Three slots leave 0 to 2. Items 1 and 2 at slots 0 and 2 stay, while item 3 at slot 3 falls
    // out of the bag.
    ASSERT_TRUE(ItemCliBagResize(1, 10, 3));
    EXPECT_EQ(ItemCliBagGetSlotCount(0), 3u);
    EXPECT_EQ(ItemCliBagGetItemCount(0), 2u);
    EXPECT_TRUE(ItemCliValidate(3)); // the item stays, out of the bag
    EXPECT_FALSE(ItemCliIsInInventory(3));
    ASSERT_TRUE(ItemCliBagCompact(1, 10));
    std::vector<uint32_t> ids;
    ItemCliBagEnumItems(0, &ids);
    // The enumeration gives one entry per slot, with 0 for an empty one. Compacting keeps the
    // order and moves item 2 from slot 2 to slot 1.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_EQ(ItemCliGetSlot(2), 1u);
    // Bag slot 0 is occupied, but its bag still has slot 2 open, so free here means having room
    // for an item.
    EXPECT_EQ(ItemCliFirstFreeBasicBag(), 0u);

    // Swapping basic bag slots into an empty slot empties the first.
    ASSERT_TRUE(ItemCliBagSwapSlots(1, 0, 2));
    EXPECT_EQ(ItemCliBagGetId(0), 0u);
    EXPECT_EQ(ItemCliBagGetId(2), 10u);
    EXPECT_EQ(ItemCliGetBagSlotOf(1), 2u);

    // Two items trade places; one that goes into storage leaves its sets.
    ASSERT_TRUE(ItemCliItemPut(1, 3, 17, 1));
    ASSERT_TRUE(ItemCliSetWeaponSet(1, 2, 1, 0));
    Define(4, 2);
    ASSERT_TRUE(ItemCliItemPut(1, 4, 10, 2));
    ASSERT_TRUE(ItemCliSetWeaponSet(1, 3, 4, 0));
    // Item 4 goes from bag 10 to storage bag 17 at bag slot 7 and loses its place in set 3; item 3
    // comes back the other way. The plain move of item 1 below must clear its set 2 in the same
    // manner.
    ASSERT_TRUE(ItemCliItemSwap(1, 4, 3));
    EXPECT_EQ(ItemCliGetBagSlotOf(4), 7u);
    EXPECT_EQ(ItemCliGetBagSlotOf(3), 2u);
    EXPECT_EQ(ItemCliGetWeaponSetMask(4), 0u);
    ASSERT_TRUE(ItemCliItemMove(1, 1, 17, 0));
    EXPECT_EQ(ItemCliGetWeaponSetMask(1), 0u);
    EXPECT_EQ(ItemCliGetStorageBagCount(), 1u);
    // A removed bag's items leave the inventory and can be placed again.
    ASSERT_TRUE(ItemCliBagRemove(1, 17));
    EXPECT_EQ(ItemCliGetStorageBagCount(), 0u);
    EXPECT_FALSE(ItemCliIsInInventory(1));
    ASSERT_TRUE(ItemCliItemPut(1, 1, 10, 0));
    EXPECT_EQ(ItemCliGetBagSlotOf(1), 2u);
    // Bag 10 now holds item 1 at slot 0, item 2 at slot 1 and item 3 at slot 2; item 4 left with
    // the storage bag.
    EXPECT_EQ(ItemCliBagGetItemCount(2), 3u);

    ASSERT_TRUE(ItemCliAddGold(1, 1500));
    ASSERT_TRUE(ItemCliAddGold(1, -500));
    ASSERT_TRUE(ItemCliAddGoldStorage(1, 70));
    EXPECT_EQ(ItemCliGetGold(), 1000u);
    EXPECT_EQ(ItemCliGetGoldStorage(), 70u);
    // The message carries the new total, 1500 - 500 = 1000, and not the amount of the change.
    EXPECT_EQ(Ui(ITEM_UI_MSG_GOLD).back().values, (std::vector<uint32_t>{1, 1000}));
}

TEST_F(ItemInvTest, EnumerationStopsAtTheCapacity)
{
    OwnInventory();
    ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 1, 11, 5, 0));
    for (uint32_t id = 1; id <= 7; ++id) {
        Define(id, 1);
        // Items 1 to 4 fill slots 0 to 3 of bag 10, and items 5 to 7 fill slots 0 to 2 of bag 11.
        ASSERT_TRUE(ItemCliItemPut(1, id, id <= 4 ? 10 : 11, id <= 4 ? id - 1 : id - 5));
    }
    const uint8_t equipTypes[5] = {2, 24, 7, 19, 16}; // slots 0, 1, 2, 3, 4
    for (uint32_t n = 0; n < 5; ++n) {
        Define(20 + n, equipTypes[n]);
        ASSERT_TRUE(ItemCliItemPut(1, 20 + n, 9, n));
    }
    uint32_t ids[10];
    unsigned count = 0;
    // Twelve items are placed but the array holds ten. Bags come before equipment, so seven bag
    // items and the first three equipped ones fit, and 23 and 24 are left out.
    ItemCliEnumInventoryItems(1, 10, ids, &count);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 20, 21, 22}));
    EXPECT_EQ(ItemCliFindByValue(0, 0), 1u);
    EXPECT_EQ(ItemCliFindByValue(0, 4), 5u);
}

// A new bag id past an inventory's bag count, or past the client's, is
// dropped; a bag created again under its own id is no new bag.
TEST_F(ItemInvTest, BagsStopAtTheInventorysAndTheClientsCount)
{
    OwnInventory(); // three bags
    const uint32_t SLOTLESS = 7;
    uint32_t bagId = 100;
    // Every bag is created with bag slot 0 and none is refused for that, so only the count can end
    // the loop. The bound of 200 keeps a limit that never triggers from looping forever.
    while (bagId < 200 && ItemCliBagCreate(1, SLOTLESS, 0, bagId, 255, 0))
        ++bagId;
    // bagId stops at the first refused id. Three bags existed before, so the number accepted is
    // the maximum less 3.
    EXPECT_EQ(bagId - 100, ITEM_INVENTORY_BAGS_MAX - 3);
    EXPECT_EQ(ItemCliFindBag(ItemCliFindInventory(1), bagId), nullptr);
    EXPECT_TRUE(ItemCliBagCreate(1, SLOTLESS, 0, 100, 8, 0));

    // Inventory 1 is full, so the client's total starts at one inventory's maximum. Further
    // inventories are then filled until the total reaches ITEM_BAGS_MAX.
    unsigned bags = ITEM_INVENTORY_BAGS_MAX;
    uint32_t inventory = 2;
    for (; bags < ITEM_BAGS_MAX; ++inventory) {
        ASSERT_TRUE(ItemCliInventoryCreate(inventory, true));
        for (unsigned i = 0; i < ITEM_INVENTORY_BAGS_MAX && bags < ITEM_BAGS_MAX; ++i, ++bags)
            ASSERT_TRUE(ItemCliBagCreate(inventory, SLOTLESS, 0, ++bagId, 1, 0));
    }
    // A fresh, empty inventory rules out the per-inventory limit, so the refusal that follows can
    // only come from the client's total.
    ASSERT_TRUE(ItemCliInventoryCreate(inventory, true));
    EXPECT_FALSE(ItemCliBagCreate(inventory, SLOTLESS, 0, ++bagId, 1, 0));
    // A bag that goes makes room.
    ASSERT_TRUE(ItemCliInventoryDelete(2));
    EXPECT_TRUE(ItemCliBagCreate(inventory, SLOTLESS, 0, bagId, 1, 0));
}

TEST_F(ItemInvTest, MessagesNamingWhatTheClientLacksAreDropped)
{
    OwnInventory();
    Define(1, 1);
    Define(2, 1);
    ASSERT_TRUE(ItemCliItemPut(1, 1, 10, 0));
    // The log is emptied once and read after all the refused calls, so a notice from any one of
    // them fails the test.
    ItemTestUiLog().clear();
    EXPECT_FALSE(ItemCliItemPut(1, 2, 10, 4));          // slot beyond the bag
    EXPECT_FALSE(ItemCliItemPut(1, 2, 10, 0));          // slot taken
    EXPECT_FALSE(ItemCliItemPut(1, 2, 99, 0));          // unknown bag
    EXPECT_FALSE(ItemCliItemPut(5, 2, 10, 1));          // unknown inventory
    EXPECT_FALSE(ItemCliItemPut(1, 0xFFFFFFF0, 10, 1)); // unknown item
    EXPECT_FALSE(ItemCliItemMove(1, 1, 10, 200));
    EXPECT_FALSE(ItemCliItemSwap(1, 1, 2)); // item 2 is not placed
    EXPECT_FALSE(ItemCliItemTake(1, 2));
    EXPECT_FALSE(ItemCliBagSwapSlots(1, 3, 4)); // no bag at slot 3
    EXPECT_FALSE(ItemCliBagSwapSlots(1, 0, 9)); // not a basic slot
    EXPECT_FALSE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 9, 12, 4, 0));
    EXPECT_FALSE(ItemCliBagCreate(1, ITEM_BAG_EQUIP, 0, 13, 4, 0)); // a second one
    // Weapon sets run from 0 to 3; 4 is the first index beyond them.
    EXPECT_FALSE(ItemCliSetWeaponSet(1, 4, 1, 0));
    EXPECT_FALSE(ItemCliInventoryCreate(1, false));
    EXPECT_FALSE(ItemCliInventoryDelete(7));
    EXPECT_TRUE(ItemTestUiLog().empty());
    // Item 1 must still be the only item in bag 10, at slot 0, whatever the refused moves and
    // swaps asked for.
    EXPECT_EQ(ItemCliBagGetItemCount(0), 1u);
    EXPECT_EQ(ItemCliGetSlot(1), 0u);

    // Deleting the inventory leaves the items, out of any bag; without an
    // inventory the character carries and stores no gold.
    ASSERT_TRUE(ItemCliInventoryDelete(1));
    EXPECT_FALSE(ItemCliHasOwnInventory());
    EXPECT_FALSE(ItemCliIsInInventory(1));
    EXPECT_EQ(ItemCliGetContainer(1), 0u);
    EXPECT_EQ(ItemCliGetGold(), 0u);
    EXPECT_EQ(ItemCliGetGoldStorage(), 0u);
}

} // namespace
