// The dye window's rules: the mix word, the colour signature, the warning
// that keeps Apply disabled, and one stack filling no more slots than its
// quantity; the preview doll over the player's inventory.
#include "game/ui/game/appearance/gmdye.h"

#include "engine/controls/ctlbutton.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charmsg.h"
#include "game/const/constitem.h"
#include "engine/text/text.h"
#include "tools/content/contentenglish.h"
#include "tests/game/ui/game/inventory/invtest.h"

#include <gtest/gtest.h>

TEST(GmDyeTest, TheWarningSaysWhyAMixCannotBeApplied)
{
    const struct
    {
        const char* name;
        bool item, dyed;
        uint32_t itemColours;
        uint32_t words[ITEM_DYE_MIX_MAX];
        uint32_t warning;
    } cases[] = {
        {"no item", false, false, 0, {3}, 56451},
        {"no dye", true, false, 0, {}, 56450},
        {"single with several", true, false, 0, {3, 0x21}, 56400},
        {"one colour twice", true, false, 0, {3, 0, 3}, 56453},
        {"one colour repeated in one dye", true, false, 0, {0x44}, 56453},
        {"two colours", true, false, 0, {3, 5}, 0},
        {"the item's own colours", true, true, 0x53, {3, 5}, 56452},
        {"the item's colours, undyed", true, false, 0x53, {3, 5}, 0},
        {"eight colours", true, false, 0, {0x4321, 0x8765}, 0},
        {"nine colours", true, false, 0, {0x4321, 0x8765, 0x9}, 56400},
        {"ten colours", true, false, 0, {0x4321, 0x8765, 0x21}, 56453},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DyeGetWarning(c.item, c.dyed, c.itemColours, DyeMixColours(c.words)), c.warning)
            << c.name;
}

TEST(GmDyeTest, TheMixWordStopsAtEightColours)
{
    const uint32_t words[ITEM_DYE_MIX_MAX] = {0x21, 0, 0x4, 0x8765};
    const DyeMix mix = DyeMixColours(words);
    // Each dye's colours from the lowest, slots in order.
    EXPECT_EQ(mix.word, 0x1245678u);
    EXPECT_EQ(mix.colours, 7u);
    const uint32_t many[ITEM_DYE_MIX_MAX] = {0x4321, 0x8765, 0xBA9};
    const DyeMix full = DyeMixColours(many);
    EXPECT_EQ(full.word, 0x12345678u);
    EXPECT_EQ(full.colours, 11u);
}

TEST(GmDyeTest, ColourSignatures)
{
    EXPECT_EQ(DyeCountColours(0), 0u);
    EXPECT_EQ(DyeCountColours(0x3), uint64_t(1) << 6);
    EXPECT_EQ(DyeCountColours(0x33), uint64_t(2) << 6);
    EXPECT_EQ(DyeCountColours(0x333), uint64_t(1) << 8); // the counter carries
    EXPECT_EQ(DyeCountColours(0x35), DyeCountColours(0x53));
    // Colour 15 three times sets the bit above the word.
    EXPECT_EQ(DyeCountColours(0xFFF), uint64_t(1) << 32);
}

TEST(GmDyeTest, AStackFillsNoMoreSlotsThanItsQuantity)
{
    const uint32_t A = 11, B = 12;
    uint32_t dyes[ITEM_DYE_MIX_MAX] = {A, 0, 0, 0};
    EXPECT_EQ(DyePlace(dyes, 2, A, 1), 1u << 0);
    EXPECT_EQ(dyes[0], 0u);
    EXPECT_EQ(dyes[2], A);
    EXPECT_EQ(DyePlace(dyes, 0, A, 2), 0u);
    EXPECT_EQ(DyePlace(dyes, 1, B, 1), 0u);
    // A third placement of a stack of two empties the later slot.
    EXPECT_EQ(DyePlace(dyes, 3, A, 2), 1u << 2);
    EXPECT_EQ((std::vector<uint32_t>(dyes, dyes + ITEM_DYE_MIX_MAX)),
              (std::vector<uint32_t>{A, B, 0, A}));
    // The same dye again changes nothing; emptying a slot empties only it.
    EXPECT_EQ(DyePlace(dyes, 3, A, 1), 0u);
    EXPECT_EQ(DyePlace(dyes, 1, 0, 0), 0u);
    EXPECT_EQ(dyes[1], 0u);
}

namespace {

std::vector<unsigned> DyeTestChannels(const GmDollColor& c)
{
    return {c.r, c.g, c.b, c.a};
}

} // namespace

TEST(GmDyeTest, TheTintAveragesTheFirstFourColours)
{
    EXPECT_EQ(DyeTestChannels(DyeGetMixTint(0)), (std::vector<unsigned>{0x80, 0x80, 0x80, 0xFF}));
    EXPECT_EQ(DyeGetMixTint(0x3).a, 0xFFu);
    EXPECT_NE(DyeTestChannels(DyeGetMixTint(0x3)), DyeTestChannels(DyeGetMixTint(0x5)));
    // The order of the colours does not matter; a fifth one is not taken.
    EXPECT_EQ(DyeTestChannels(DyeGetMixTint(0x35)), DyeTestChannels(DyeGetMixTint(0x53)));
    EXPECT_EQ(DyeTestChannels(DyeGetMixTint(0x53333)), DyeTestChannels(DyeGetMixTint(0x3)));
    EXPECT_NE(DyeTestChannels(DyeGetMixTint(0x5333)), DyeTestChannels(DyeGetMixTint(0x3)));
    // Colour codes without a colour (a server's word) are passed over.
    EXPECT_EQ(DyeTestChannels(DyeGetMixTint(0xE3)), DyeTestChannels(DyeGetMixTint(0x3)));
    EXPECT_EQ(DyeTestChannels(DyeGetMixTint(0xFF)), DyeTestChannels(DyeGetMixTint(0)));
}

class GmDyePreviewTest : public InvTest
{
  protected:
    static constexpr uint32_t DYE = 80;   // colour 3
    static constexpr uint32_t DYE_2 = 81; // colour 5

    void SetUp() override
    {
        InvTest::SetUp();
        if (HasFatalFailure())
            return;
        InvslotDefine(DYE, 10, 0, {ItemCodeMake(590, 3)});
        InvslotDefine(DYE_2, 10, 0, {ItemCodeMake(590, 5)});
        ASSERT_TRUE(ItemCliItemPut(1, DYE, 11, 1));
        ASSERT_TRUE(ItemCliItemPut(1, DYE_2, 11, 2));
    }

    void TearDown() override
    {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        InvTest::TearDown();
    }

    void Open(uint32_t dye, uint32_t item)
    {
        const uint32_t pair[2] = {dye, item};
        m_window = FrameCreate(0, 0, 5, DyeProc, const_cast<uint32_t*>(pair), u"Dye");
        ASSERT_TRUE(m_window);
        FrameSetRect(m_window, FramePoint{200, 100}, FramePoint{400, 500});
        Step();
    }

    uint32_t Preview() const { return FrameGetChild(m_window, DYE_CHILD_PREVIEW); }

    GmDollState Doll() const
    {
        GmDollState state;
        EXPECT_TRUE(GmDollGetState(FrameGetChild(Preview(), 0), &state));
        return state;
    }

    bool ApplyEnabled() const
    {
        return FrameIsEnabled(FrameGetChild(m_window, DYE_CHILD_APPLY));
    }

    uint32_t m_window = 0;
};

TEST_F(GmDyePreviewTest, TheDollWearsTheItemOverTheCharactersEquipment)
{
    const uint32_t swordSlot = ItemTypeGetEquipSlot(2), shieldSlot = ItemTypeGetEquipSlot(24);
    Open(DYE, INVSLOT_T_SWORD);
    GmDollState doll = Doll();
    EXPECT_EQ(doll.items[swordSlot], INVSLOT_T_SWORD);
    EXPECT_EQ(doll.items[shieldSlot], INVSLOT_T_SHIELD);
    // Turned to the weapon hand, once the model stands.
    EXPECT_EQ(doll.modelReady ? doll.viewKind : doll.pendingKind, 7u);
    EXPECT_TRUE(ApplyEnabled());
    // The item leaves the inventory: the character's own weapon hand (empty)
    // shows again, and the window has nothing to dye.
    ASSERT_TRUE(ItemCliItemTake(1, INVSLOT_T_SWORD));
    Step();
    doll = Doll();
    EXPECT_EQ(doll.items[swordSlot], 0u);
    EXPECT_EQ(doll.items[shieldSlot], INVSLOT_T_SHIELD);
    EXPECT_FALSE(ApplyEnabled());
    // So does a dye: its slot empties.
    ASSERT_TRUE(ItemCliItemTake(1, DYE));
    Step();
    const uint32_t dye =
        FrameAsk<uint32_t>(FrameGetChild(m_window, DYE_CHILD_SLOT_FIRST), DYE_MSG_GET_ID, ~0u);
    EXPECT_EQ(dye, 0u);
}

TEST_F(GmDyePreviewTest, TakesOnlyADyeableItemDroppedOnIt)
{
    Open(DYE, 0);
    EXPECT_FALSE(ApplyEnabled());
    DragTo(INV_DRAG_ITEM, DYE_2, Preview()); // a dye is not dyed
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(Doll().items[ItemTypeGetEquipSlot(2)], 0u);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_SWORD, Preview());
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(Doll().items[ItemTypeGetEquipSlot(2)], INVSLOT_T_SWORD);
}

// Dye slots: a dye dragged from the inventory fills the slot it is dropped
// on, an item that is no dye does not; a dye pressed in its slot goes with
// the mouse and leaves that slot empty, filling the slot it is let go over.
TEST_F(GmDyePreviewTest, DyesAreDraggedIntoAndOutOfTheSlots)
{
    Open(DYE, INVSLOT_T_SWORD);
    const auto slot = [&](unsigned n) { return FrameGetChild(m_window, DYE_CHILD_SLOT_FIRST + n); };
    const auto dyeIn = [&](unsigned n) { return FrameAsk<uint32_t>(slot(n), DYE_MSG_GET_ID, ~0u); };
    const auto takeOut = [&](unsigned from, uint32_t over) {
        FrameOnMouseDown(At(slot(from), 1));
        FrameOnMouseMove(At(over, 1));
        FrameOnMouseUp(At(over, 0));
        Step();
    };
    DragTo(INV_DRAG_ITEM, INVSLOT_T_SWORD, slot(1));
    EXPECT_EQ(dyeIn(1), 0u);
    DragTo(INV_DRAG_ITEM, DYE_2, slot(1));
    EXPECT_EQ(dyeIn(1), DYE_2);
    EXPECT_TRUE(ApplyEnabled()) << "colours 3 and 5";
    takeOut(0, slot(2));
    EXPECT_EQ(dyeIn(0), 0u);
    EXPECT_EQ(dyeIn(2), DYE);
    // Let go where no slot takes it: the dye only leaves the mix.
    takeOut(1, Preview());
    EXPECT_EQ(dyeIn(1), 0u);
    EXPECT_EQ(dyeIn(2), DYE);
    takeOut(2, Preview());
    EXPECT_FALSE(ApplyEnabled()) << "no dye left";
}

TEST_F(GmDyePreviewTest, CostumesShowOnlyWhileTheDisplayFlagsShowThem)
{
    uint32_t costumeType = 0;
    while (costumeType < ITEM_TYPES && ItemTypeGetEquipSlot(costumeType) != 7)
        ++costumeType;
    ASSERT_LT(costumeType, ITEM_TYPES);
    const uint32_t costume = 82;
    InvslotDefine(costume, uint8_t(costumeType), 0);
    ASSERT_TRUE(ItemCliItemPut(1, costume, 9, 7));
    const struct
    {
        uint32_t display;
        uint32_t shown;
    } cases[] = {{0xff, costume}, {0xff & ~0x20u, 0}, {0x20, costume}};
    for (const auto& c : cases) {
        const uint32_t rec[3] = {CHAR_MSG_STAT_VISIBLE, c.display, 0xffffffff};
        CharCliOnStatVisible(rec, nullptr);
        uint32_t items[ITEM_EQUIP_SLOTS];
        DyeGetVisibleEquipment(items);
        EXPECT_EQ(items[7], c.shown) << std::hex << c.display;
        EXPECT_EQ(items[ItemTypeGetEquipSlot(24)], INVSLOT_T_SHIELD);
    }
}

// A filled slot's tip names the dye's colours, lowest first, with commas
// between; an empty slot has none. The names say what the colours show.
TEST_F(GmDyePreviewTest, AFilledSlotsTipNamesTheDyesColours)
{
    static constexpr uint32_t DYE_MIXED = 82; // colours 3 and 5
    InvslotDefine(DYE_MIXED, 10, 0, {ItemCodeMake(590, 0x53)});
    ASSERT_TRUE(ItemCliItemPut(1, DYE_MIXED, 11, 3));
    EXPECT_STREQ(ContentEnglishText(ConstItemGetColor(3)), "Green");
    EXPECT_STREQ(ContentEnglishText(ConstItemGetColor(5)), "Red");
    const std::u16string mixed = DyeSlotTipText(DYE_MIXED);
    const std::u16string expected = TextEncodeAppendId(
        TextEncodeAppendId(TextEncodeId(ConstItemGetColor(3)), 9), ConstItemGetColor(5));
    EXPECT_EQ(mixed, expected);
    EXPECT_EQ(DyeSlotTipText(0), nullptr);
    EXPECT_EQ(DyeSlotTipText(INVSLOT_T_SWORD), nullptr);

    Open(DYE, INVSLOT_T_SWORD);
    const auto slot = [&](unsigned n) { return FrameGetChild(m_window, DYE_CHILD_SLOT_FIRST + n); };
    const auto tipped = [&](unsigned n) { return FrameHasTooltip(FrameGetChild(slot(n), 0)); };
    EXPECT_TRUE(tipped(0));
    EXPECT_FALSE(tipped(1));
    DragTo(INV_DRAG_ITEM, DYE_MIXED, slot(1));
    EXPECT_TRUE(tipped(1));
    // Pointing at the slot shows the tip; the slot emptied drops it.
    FrameOnMouseMove(At(slot(1), 0));
    Step();
    EXPECT_NE(FrameGetChild(0, FRAME_CODE_TOOLTIP), 0u);
    FrameSendMessage(slot(1), DYE_SLOT_MSG_CLEAR, nullptr, nullptr);
    EXPECT_FALSE(tipped(1));
    EXPECT_EQ(FrameGetChild(0, FRAME_CODE_TOOLTIP), 0u);
}
