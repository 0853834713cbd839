// The equipment panel: what it shows of the own character and of a hero,
// what a drop on its slots asks for, the visibility menus' options and the
// equipment-set options' preference flags.
#include "game/ui/game/inventory/invequip.h"

#include "engine/controls/ctlbutton.h"
#include "game/char/cli/charcliheroint.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/appearance/gmagentdoll.h"
#include "game/ui/game/view/gmmsg.h"
#include "tests/game/ui/game/inventory/invtest.h"
#include "tests/game/ui/game/inventory/invwindowtest.h"

namespace {

// The hero's records, agent and inventory are tied together by these ids: the activation record in
// SetUp names all three, and the inventory is then created under the same id.
const uint32_t INVEQUIP_T_HERO = 4;
const uint32_t INVEQUIP_T_HERO_AGENT = 40;
const uint32_t INVEQUIP_T_HERO_INVENTORY = 33;
const uint32_t INVEQUIP_T_HERO_SWORD = 90;  // type 2: equip slot 0
const uint32_t INVEQUIP_T_HERO_ARMOUR = 91; // type 7: equip slot 2
const uint32_t INVEQUIP_T_ARMOUR = 92;      // type 7, in the own backpack
const uint32_t INVEQUIP_T_SWORD2 = 93;      // type 2, in the own backpack
const uint32_t INVEQUIP_T_ARMOUR2 = 94;     // type 7, put on by the server

} // namespace

// Gives the panel two characters to show: the controlled one with inventory 1, and a hero with an
// inventory and equip bag of its own. Tests switch between them with Select.
class InvEquipTest : public InvTest
{
  protected:
    void SetUp() override
    {
        InvTest::SetUp();
        AddAgents();
        InvwindowtestPlayPlayer();
        ASSERT_EQ(CharCliAgentGetControlled(), AGENT);
        // The first record adds the hero's data, the second makes it active with its agent and
        // inventory. The lookup by agent below confirms that both were taken.
        const uint32_t hero[9] = {0x72, INVEQUIP_T_HERO, 20, 1, 2, 3, 4, 5, 0};
        CharCliOnHeroDataAdd(hero, nullptr);
        const uint32_t active[5] = {0x71, INVEQUIP_T_HERO, INVEQUIP_T_HERO_AGENT,
                                    INVEQUIP_T_HERO_INVENTORY, 1};
        CharCliOnHeroActivate(active, nullptr);
        ASSERT_TRUE(CharCliHeroGetByAgent(INVEQUIP_T_HERO_AGENT));
        InvslotDefine(INVEQUIP_T_HERO_SWORD, 2, 0);
        InvslotDefine(INVEQUIP_T_HERO_ARMOUR, 7, 0);
        InvslotDefine(INVEQUIP_T_ARMOUR, 7, 0);
        InvslotDefine(INVEQUIP_T_SWORD2, 2, 0);
        InvslotDefine(INVEQUIP_T_ARMOUR2, 7, 0);
        ASSERT_TRUE(ItemCliInventoryCreate(INVEQUIP_T_HERO_INVENTORY, true));
        ASSERT_TRUE(ItemCliBagCreate(INVEQUIP_T_HERO_INVENTORY, ITEM_BAG_EQUIP, 0, 39,
                                     ITEM_EQUIP_SLOTS, 0));
        // The position in the equip bag is the equip slot: 0 for the sword, 2 for the armour. The
        // own character's spare pieces go to the backpack, as material for the drops.
        ASSERT_TRUE(ItemCliItemPut(INVEQUIP_T_HERO_INVENTORY, INVEQUIP_T_HERO_SWORD, 39, 0));
        ASSERT_TRUE(ItemCliItemPut(INVEQUIP_T_HERO_INVENTORY, INVEQUIP_T_HERO_ARMOUR, 39, 2));
        ASSERT_TRUE(ItemCliItemPut(1, INVEQUIP_T_ARMOUR, 10, 15));
        ASSERT_TRUE(ItemCliItemPut(1, INVEQUIP_T_SWORD2, 10, 16));
        Listen(GM_MSG_ITEM_ON_AGENT);
        m_panel = FrameCreate(m_parent, 0, 7, InvEquipmentProc, nullptr, u"Equipment");
        FrameSetRect(m_panel, FramePoint{0, 0}, FramePoint{246, 286});
        Step();
    }

    void TearDown() override
    {
        // The panel is not destroyed here, so the base teardown runs while the characters are
        // still known. The reset then clears the hero and player for the next test.
        InvTest::TearDown();
        CharCliReset();
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_panel, code); }
    uint32_t Slot(uint32_t slot) const { return Child(INV_EQUIP_CHILD_FIRST_SLOT + slot); }
    // The agent id travels in the message pointer itself, not behind it, so the receiver must not
    // dereference it.
    void Select(uint32_t agent)
    {
        FrameSendMessage(m_panel, INV_EQUIP_MSG_SELECT_AGENT,
                         reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
        Step();
    }

    uint32_t m_panel = 0;
};

TEST(InvEquipVisibility, OptionsFollowTheMaskedFlags)
{
    struct Case
    {
        unsigned index;
        uint32_t flags;
        uint32_t option;
    };
    // Each menu owns two bits of the flags, 3 << (2 * index): 0x03, 0x0c, 0x30, 0xc0. Bits of
    // other menus must not matter, so 0xfc reads as 0 for menu 0 and gives option 6. The same bit
    // pair can mean different options: both bits set is option 0 in menus 0 and 1 but option 1 in
    // menus 2 and 3.
    const Case cases[] = {
        {0, 0x03, 0}, {0, 0x01, 2}, {0, 0x02, 5}, {0, 0x00, 6}, {0, 0xfc, 6},
        {1, 0x0c, 0}, {1, 0x04, 2}, {1, 0x08, 4}, {1, 0xf3, 3}, {2, 0x30, 1},
        {2, 0x10, 2}, {2, 0x20, 4}, {2, 0x00, 3}, {3, 0xc0, 1}, {3, 0x40, 2},
        {3, 0x80, 4}, {3, 0x3f, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvVisCurrentOption(c.index, c.flags), c.option)
            << "menu " << c.index << " flags " << c.flags;
    const uint32_t texts[] = {812, 89054, 813, 816, 814, 815, 817};
    for (uint32_t option = 0; option < 7; ++option)
        EXPECT_EQ(InvVisOptionText(option), texts[option]);
    EXPECT_EQ(InvVisOptionText(INV_VIS_OPTION_NONE), 0u);
}

// Options of one look share an icon pair: shown always, in towns, outside
// them, hidden; the highlighted icon follows the plain one.
TEST(InvEquipVisibility, EachLookHasItsIconPair)
{
    // Plain images are even and the highlighted one is the next odd number: option 3 uses 6 and 7,
    // as does option 6.
    const int32_t plain[7] = {0, 0, 2, 6, 4, 4, 6};
    for (uint32_t option = 0; option < 7; ++option) {
        EXPECT_EQ(InvVisIconImage(option, false), plain[option]) << "option " << option;
        EXPECT_EQ(InvVisIconImage(option, true), plain[option] + 1) << "option " << option;
    }
    EXPECT_EQ(InvVisIconImage(INV_VIS_OPTION_NONE, false), -1);
}

TEST(InvEquipSlots, DisplayAndBackgroundOfEachSlot)
{
    // Weapons are marked, a hero's armour is locked, a hidden item shows
    // without background.
    EXPECT_EQ(InvEquipSlotDisplay(0, true, true, true), INV_EQUIP_DISPLAY_WEAPON);
    EXPECT_EQ(InvEquipSlotDisplay(1, false, true, false), INV_EQUIP_DISPLAY_WEAPON);
    for (uint32_t slot = 2; slot < ITEM_EQUIP_SLOTS; ++slot) {
        EXPECT_EQ(InvEquipSlotDisplay(slot, true, true, true), INV_EQUIP_DISPLAY_LOCKED);
        EXPECT_EQ(InvEquipSlotDisplay(slot, true, true, false), 0u);
    }
    EXPECT_EQ(InvEquipSlotDisplay(4, true, false, false), INV_EQUIP_DISPLAY_HIDDEN);
    // An empty slot is not marked hidden even when the item flag says so.
    EXPECT_EQ(InvEquipSlotDisplay(4, false, false, false), 0u);
    // Empty slots each have their own background, listed here by equip slot; an occupied one gets
    // the common background whatever its slot.
    const uint32_t empty[ITEM_EQUIP_SLOTS] = {6, 7, 1, 3, 0, 5, 2, 14, 9};
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        EXPECT_EQ(InvEquipSlotBackground(slot, false), empty[slot]);
        EXPECT_EQ(InvEquipSlotBackground(slot, true), INV_EQUIP_BACKGROUND_OCCUPIED);
    }
}

TEST_F(InvEquipTest, AHeroHidesGoldCapeAndCostumesAndLocksItsArmour)
{
    Select(AGENT);
    // Visibility menu 0 is left out of this list: it is checked only for the hero, further down.
    const uint32_t ownOnly[] = {INV_EQUIP_CHILD_CONFIG_SETS,    INV_EQUIP_CHILD_GOLD,
                                INV_EQUIP_CHILD_CAPE,           INV_EQUIP_CHILD_FIRST_SLOT + 7,
                                INV_EQUIP_CHILD_FIRST_SLOT + 8, INV_EQUIP_CHILD_VIS_FIRST + 1,
                                INV_EQUIP_CHILD_VIS_FIRST + 2,  INV_EQUIP_CHILD_VIS_FIRST + 3};
    for (uint32_t code : ownOnly)
        EXPECT_TRUE(FrameIsShown(Child(code))) << code;
    EXPECT_EQ(InvSlotGetItem(Slot(1)), uint32_t(INVSLOT_T_SHIELD));
    EXPECT_EQ(InvEquipGetAgent(m_panel), AGENT);

    Select(INVEQUIP_T_HERO_AGENT);
    for (uint32_t code : ownOnly)
        EXPECT_FALSE(FrameIsShown(Child(code))) << code;
    EXPECT_FALSE(FrameIsShown(Child(INV_EQUIP_CHILD_VIS_FIRST)));
    EXPECT_EQ(InvSlotGetItem(Slot(0)), INVEQUIP_T_HERO_SWORD);
    EXPECT_EQ(InvSlotGetItem(Slot(2)), INVEQUIP_T_HERO_ARMOUR);
    // The own character's shield was shown here a moment ago, so switching to the hero must empty
    // the slots it has nothing for.
    EXPECT_EQ(InvSlotGetItem(Slot(1)), 0u);
    // The message carries a pointer for the answer. The start value 0 would remain if the panel
    // did not reply.
    uint32_t selected = 0;
    FrameBroadcastMessage(0x1000019c, &selected, nullptr);
    EXPECT_EQ(selected, INVEQUIP_T_HERO_AGENT);

    // The locked chest slot refuses armour; the weapon slot takes a sword.
    DragTo(INV_DRAG_ITEM, INVEQUIP_T_ARMOUR, Slot(2));
    EXPECT_EQ(Heard(GM_MSG_ITEM_ON_AGENT), 0u);
    DragTo(INV_DRAG_ITEM, INVEQUIP_T_SWORD2, Slot(0));
    EXPECT_EQ(Heard(GM_MSG_ITEM_ON_AGENT), 1u);
    // Dropping the item a slot already holds asks for nothing.
    DragTo(INV_DRAG_ITEM, INVEQUIP_T_HERO_SWORD, Slot(0));
    EXPECT_EQ(Heard(GM_MSG_ITEM_ON_AGENT), 1u);

    Select(AGENT);
    DragTo(INV_DRAG_ITEM, INVEQUIP_T_ARMOUR, Slot(2));
    EXPECT_EQ(Heard(GM_MSG_ITEM_ON_AGENT), 2u);
}

TEST_F(InvEquipTest, EquipMessagesUpdateTheSlotsAndABadSlotIsDropped)
{
    Select(AGENT);
    // The panel misses the item client's own message of the equip; the
    // server's record of it with an equip slot of 9 or more is logged and
    // dropped, the sound one updates the slot.
    FrameUnregisterMessage(m_panel, ITEM_UI_MSG_ITEM_EQUIPPED);
    ASSERT_TRUE(ItemCliItemPut(1, INVEQUIP_T_ARMOUR2, 9, 2));
    FrameRegisterMessage(m_panel, ITEM_UI_MSG_ITEM_EQUIPPED);
    ASSERT_EQ(InvSlotGetItem(Slot(2)), 0u);
    // 9 is the first slot past the end, and the largest value could wrap round when the first
    // slot's child code is added to it.
    for (uint32_t bad : {9u, 12u, 0xffffffffu}) {
        uint32_t rec[4] = {1, INVEQUIP_T_ARMOUR2, bad, 1};
        FrameBroadcastMessage(ITEM_UI_MSG_ITEM_EQUIPPED, rec, nullptr);
        FrameBroadcastMessage(ITEM_UI_MSG_ITEM_UNEQUIPPED, rec, nullptr);
        EXPECT_EQ(InvSlotGetItem(Slot(2)), 0u);
    }
    uint32_t equipped[4] = {1, INVEQUIP_T_ARMOUR2, 2, 1};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_EQUIPPED, equipped, nullptr);
    EXPECT_EQ(InvSlotGetItem(Slot(2)), INVEQUIP_T_ARMOUR2);
    // Taking it off empties the slot.
    ASSERT_TRUE(ItemCliItemTake(1, INVEQUIP_T_ARMOUR2));
    uint32_t unequipped[3] = {1, INVEQUIP_T_ARMOUR2, 2};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_UNEQUIPPED, unequipped, nullptr);
    EXPECT_EQ(InvSlotGetItem(Slot(2)), 0u);
}

TEST_F(InvEquipTest, ChoosingAVisibilityOptionAsksTheServerUnlessItIsCurrent)
{
    const uint32_t menu = FrameGetChild(Child(INV_EQUIP_CHILD_VIS_FIRST + 1), 0);
    ASSERT_TRUE(menu);
    // Takes away whatever was sent during the setup, so that the next check sees only what the
    // choice causes.
    m_channel.Sent();
    // The flags are 0: the helm menu's current option is 3 (hidden).
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 3, 0);
    EXPECT_TRUE(m_channel.Sent().empty());
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 4, 0);
    // Option 4 of menu 1 is the upper of its two bits: the request carries the new value 0x08 and
    // the mask 0x0c, leaving the other menus' bits alone.
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x55, 0x08, 0x0c}}));
    // The server's answer makes option 0 current.
    uint32_t changed[2] = {0x0c, 0x0c};
    FrameBroadcastMessage(0x1000006b, changed, nullptr);
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 0, 0);
    EXPECT_TRUE(m_channel.Sent().empty());
}

TEST_F(InvEquipTest, EquipSetOptionsKeepTheirPreferenceFlags)
{
    // Opposite start values tell the two boxes apart: child 1 stands for flag 13, child 3 for flag
    // 15. They are set before the window is created, so the boxes must pick them up on opening.
    PrefSetFlag(13, 0);
    PrefSetFlag(15, 1);
    const uint32_t window = FrameCreate(0, 0, 906, InvEquipSetProc, nullptr, u"InvEquipSet");
    Step();
    EXPECT_FALSE(CtlBtnGetChecked(FrameGetChild(window, 1)));
    EXPECT_TRUE(CtlBtnGetChecked(FrameGetChild(window, 3)));
    // Each click turns its flag over, 0 to 1 and 1 to 0, and the flags are read while the window
    // is still open, so the change may not wait for it to close.
    CtlBtnClick(FrameGetChild(window, 1));
    CtlBtnClick(FrameGetChild(window, 3));
    EXPECT_EQ(PrefGetFlag(13), 1);
    EXPECT_EQ(PrefGetFlag(15), 0);
    // The window has no parent and the fixture does not know it, so the test destroys it itself.
    FrameDestroy(window);
}
