// The vendor pages' small controls: the bag selector's buttons and
// preference flags, the reward points display's cost and colour, the
// profession button's images.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/pref/pref.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "tests/game/ui/uitest.h"

#include <utility>
#include <vector>

namespace {

// Drives the bag selector and the reward points display as child frames of a recording parent, and
// checks the flag and image tables by direct calls. What a control notifies lands in this list as
// pairs of notification id and parameter, which the tests compare whole and in order. Stat and bag
// changes reach the controls by broadcast. The list is static and outlives a test, so SetUp has to
// empty it.
std::vector<std::pair<uint32_t, uint32_t>>& VnbagselectHeard()
{
    static std::vector<std::pair<uint32_t, uint32_t>> s_heard;
    return s_heard;
}

// Notifications end here with 0 and never reach the base procedure; those below FRAME_NOTIFY_EX
// are dropped unrecorded, so they cannot disturb the exact comparisons. Other messages get the
// base handling.
int32_t VnbagselectParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId >= FRAME_NOTIFY_EX)
            VnbagselectHeard().emplace_back(rec->notifyId, uint32_t(rec->param));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Writes the stat first and broadcasts its index second, so a display that reads the stat on the
// message finds the new value.
void VnbagselectSetPoints(uint32_t points)
{
    CharCliContextGet()->stat[VN_REWARD_POINTS_STAT].published = points;
    uint32_t stat = VN_REWARD_POINTS_STAT;
    FrameBroadcastMessage(0x10000066, &stat, nullptr);
}

} // namespace

// Inventory 1 gets bags in slots 0 and 1 only; the tests rely on slot 2 staying empty.
class VnBagSelectTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        VnbagselectHeard().clear();
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, 10, 4, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 1, 11, 4, 0));
        m_parent = FrameCreate(0, 0, 500, VnbagselectParentProc, nullptr, u"Parent");
    }
    void TearDown() override
    {
        // The frames go first, while the inventory and character data behind them still exist.
        FrameDestroy(m_parent);
        Step();
        ItemCliReset();
        CharCliReset();
        UiTest::TearDown();
    }
    uint32_t m_parent = 0;
};

TEST(VnBagSelectTables, PrefFlagsAndImages)
{
    // Read in parallel with kinds: kind 3 gives 64 but kind 4 gives 79, so the flag is no simple
    // offset from the kind. PREF_FLAGS stands for a kind without a flag.
    const unsigned flags[] = {61, 62, 63, 64, 79, PREF_FLAGS, PREF_FLAGS};
    const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, VN_BAG_KIND_EQUIPPED};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(VnBagSelectGetPrefFlag(kinds[i]), flags[i]) << kinds[i];
    EXPECT_EQ(VnBagButtonImage(VN_BAG_KIND_EQUIPPED, true, false, true), 18u);
    EXPECT_EQ(VnBagButtonImage(4, false, true, true), 1u);
    EXPECT_EQ(VnBagButtonImage(2, true, true, true), 11u);
    EXPECT_EQ(VnProfessionImage(0), 20u);
    EXPECT_EQ(VnProfessionImage(9), 18u);
    EXPECT_EQ(VnProfessionImage(12), 20u); // unknown: logged, no-profession image
}

// Slots with a bag start as their preference flag says; a toggle writes the
// flag (not for the equipped items) and notifies; a bag put in or taken
// out changes the button but leaves the flag.
TEST_F(VnBagSelectTest, ButtonsFollowPreferencesAndBags)
{
    // Set before the selector is created, because its starting state comes from the flags. Both
    // slots hold a bag, so only the flags make them differ.
    PrefSetFlag(61, 1);
    PrefSetFlag(62, 0);
    const uint32_t sel = FrameCreate(m_parent, VN_BAG_SELECT_STYLE_EQUIPPED, 0, VnBagSelectProc,
                                     nullptr, u"BagSelect");
    EXPECT_TRUE(VnBagSelectIsSelected(sel, VN_BAG_KIND_EQUIPPED));
    EXPECT_TRUE(VnBagSelectIsSelected(sel, 0));
    EXPECT_FALSE(VnBagSelectIsSelected(sel, 1));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(sel, 2))); // no bag in slot 2

    CtlBtnClick(FrameGetChild(sel, VN_BAG_KIND_EQUIPPED));
    CtlBtnClick(FrameGetChild(sel, 0));
    EXPECT_EQ(PrefGetFlag(61), 0);
    using Heard = std::vector<std::pair<uint32_t, uint32_t>>;
    // Both buttons were selected, so each click turns one off and sends 7 with its kind. The list
    // also covers the creation of the selector, which therefore notified nothing.
    EXPECT_EQ(VnbagselectHeard(), (Heard{{7, VN_BAG_KIND_EQUIPPED}, {7, 0}}));

    // Slot 1 is unchecked: taking its bag out only disables the button.
    VnbagselectHeard().clear();
    // Inventory, then slot. Only the message is sent; the bag itself stays in the inventory.
    const uint32_t removed[] = {1, 1};
    FrameBroadcastMessage(ITEM_UI_MSG_BAG_REMOVED, const_cast<uint32_t*>(removed), nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(sel, 1)));
    EXPECT_TRUE(VnbagselectHeard().empty());
    const uint32_t attached[] = {1, 1, 0};
    FrameBroadcastMessage(ITEM_UI_MSG_BAG_ATTACHED, const_cast<uint32_t*>(attached), nullptr);
    // The new bag is selected at once and 6 is sent, although flag 62 is still 0.
    EXPECT_TRUE(VnBagSelectIsSelected(sel, 1));
    EXPECT_EQ(PrefGetFlag(62), 0);
    EXPECT_EQ(VnbagselectHeard(), (Heard{{6, 1}}));
    // Another inventory's bags change nothing.
    const uint32_t other[] = {2, 1};
    // Slot 1 is selected at this point, so wrongly acting on inventory 2 would show.
    FrameBroadcastMessage(ITEM_UI_MSG_BAG_REMOVED, const_cast<uint32_t*>(other), nullptr);
    EXPECT_TRUE(VnBagSelectIsSelected(sel, 1));
}

TEST_F(VnBagSelectTest, RewardPointsCostAndColour)
{
    VnbagselectSetPoints(5);
    const uint32_t cost =
        FrameCreate(m_parent, REWARD_POINTS_STYLE_COLOR, 1, VnRewardPointsProc, nullptr, u"Cost");
    // The last argument is the opposite of the expected answer, so a result that merely echoed it
    // would fail.
    uint32_t afford = FrameAsk<uint32_t>(cost, REWARD_POINTS_MSG_CAN_AFFORD, 1);
    EXPECT_EQ(afford, 0u); // kind 4: no cost
    // The number itself travels in the pointer argument, not the address of a variable.
    FrameSendMessage(cost, REWARD_POINTS_MSG_SET_KIND, reinterpret_cast<void*>(uintptr_t(2)),
                     nullptr);
    FrameSendMessage(cost, REWARD_POINTS_MSG_SET_COST, reinterpret_cast<void*>(uintptr_t(5)),
                     nullptr);
    afford = FrameAsk<uint32_t>(cost, REWARD_POINTS_MSG_CAN_AFFORD, afford);
    // Exactly enough counts as affordable: 5 points against a cost of 5.
    EXPECT_EQ(afford, 1u);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(cost, 0)), 0xFFFFEAB8u);
    // One point short, and the colour changes through the broadcast alone.
    VnbagselectSetPoints(4);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(cost, 0)), 0xFFFC423Bu);

    const uint32_t avail = FrameCreate(m_parent, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL, 2,
                                       VnRewardPointsProc, nullptr, u"Avail");
    TArray<char16_t> coded;
    CtlTextGetCoded(FrameGetChild(avail, 0), &coded);
    VnbagselectSetPoints(9);
    TArray<char16_t> after;
    CtlTextGetCoded(FrameGetChild(avail, 0), &after);
    // Built from pointer and count, so the whole coded text is compared, even past a zero unit.
    EXPECT_NE(std::u16string(coded.Ptr(), coded.Count()), std::u16string(after.Ptr(), after.Count()));
}
