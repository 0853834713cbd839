// The collector page: the trophy stacks it follows, the units it gives
// from the smallest stacks, a collector that asks for nothing, the
// collector's words checked before they are shown, and more than 16 stacks
// refused.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/game/vendor/vncollect.h"
#include "game/ui/game/vendor/vncraft.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/game/vendor/vnservicetest.h"

class VnCollectTest : public VnServiceTest
{
  protected:
    static constexpr uint32_t TROPHY = 300;
    static constexpr uint32_t TROPHY_ID = 77;

    uint32_t OpenCollector(uint32_t trophy, const char16_t* words = nullptr)
    {
        VendorServiceOffer offer = {};
        offer.service = CHAR_TRANSACTION_COLLECT;
        offer.collect = {1.0f, 2, m_rewards, words ? words : TextEncodeId(UI_TEXT_EMPTY), trophy};
        return Open(offer);
    }
    void Stack(uint32_t id, uint32_t quantity, uint32_t value = TROPHY_ID)
    {
        Put({id, 0, quantity, 0, {}, 0, 0, 0, value});
    }
    void SetUp() override
    {
        VnServiceTest::SetUp();
        Define({501});
        Define({502});
    }
    static uint32_t Rewards(uint32_t page)
    {
        return CtlViewGetPage(FrameGetChild(page, VN_COLLECT_LIST));
    }
    static bool Shown(uint32_t page, uint32_t child)
    {
        const uint32_t frame = FrameGetChild(page, child);
        return frame && FrameIsShown(frame);
    }
    uint32_t m_rewards[2] = {501, 502};
};

// Stacks of 3, 10 and 5 with 12 wanted give 3, 5 and 4 units, smallest
// stacks first; a choice that would need 17 stacks is not made.
TEST_F(VnCollectTest, UnitsFromTheSmallestStacks)
{
    Stack(401, 3);
    Stack(402, 10);
    Stack(403, 5);
    std::vector<uint32_t> items, quantities;
    ASSERT_TRUE(VnCollectChooseStacks({401, 402, 403}, 12, &items, &quantities));
    EXPECT_EQ(items, (std::vector<uint32_t>{401, 403, 402}));
    EXPECT_EQ(quantities, (std::vector<uint32_t>{3, 5, 4}));
    items.clear();
    quantities.clear();
    EXPECT_FALSE(VnCollectChooseStacks({401, 402, 403}, 19, &items, &quantities));
    std::vector<uint32_t> ones;
    for (uint32_t i = 0; i < 17; ++i) {
        Stack(600 + i, 1);
        ones.push_back(600 + i);
    }
    items.clear();
    quantities.clear();
    EXPECT_FALSE(VnCollectChooseStacks(ones, 17, &items, &quantities));
    items.clear();
    quantities.clear();
    EXPECT_TRUE(VnCollectChooseStacks(ones, 16, &items, &quantities));
}

// The page follows the stacks: Collect needs a reward and enough trophies,
// stays disabled until its answer, and the missing count appears when a
// stack is dropped and goes when a new one arrives.
TEST_F(VnCollectTest, FollowsTheStacksAndWaitsForTheAnswer)
{
    Define({TROPHY, 0, 12, 0, {}, 0, 0, 0, TROPHY_ID});
    Stack(401, 3);
    Stack(402, 10);
    Stack(403, 5);
    Stack(404, 50, TROPHY_ID + 1); // another item
    const uint32_t page = OpenCollector(TROPHY);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameGetChild(page, VN_COLLECT_TROPHY));
    EXPECT_FALSE(Shown(page, VN_COLLECT_TXT_MISSING));
    // The list chose its first reward; without a reward Collect is disabled.
    EXPECT_TRUE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    CtlFrameListClearSelection(Rewards(page));
    EXPECT_FALSE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    CtlFrameListSelect(Rewards(page), 502);
    EXPECT_TRUE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    Click(page, VN_COLLECT_BTN_COLLECT);
    Click(page, VN_COLLECT_BTN_COLLECT);
    // {id, kind, gold given, items given, their quantities, gold received,
    // items received, their quantities}: twelve trophies from the stacks of
    // 3, 5 and 10 for reward 502.
    EXPECT_EQ(Sent(), (Records{Rec(0x4b, CHAR_TRANSACTION_COLLECT, 0, List{401, 403, 402},
                                   List{3, 5, 4}, 0, List{502}, List{1})}));
    EXPECT_FALSE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    Answer(CHAR_TRANSACTION_CRAFT);
    EXPECT_FALSE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    Answer(CHAR_TRANSACTION_COLLECT, 6);
    EXPECT_TRUE(FrameGetChild(page, VN_COLLECT_ERROR));
    EXPECT_TRUE(Enabled(page, VN_COLLECT_BTN_COLLECT));

    ASSERT_TRUE(ItemCliItemTake(INVENTORY, 402));
    EXPECT_TRUE(Shown(page, VN_COLLECT_TXT_MISSING));
    EXPECT_FALSE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    Stack(405, 3);
    EXPECT_TRUE(Shown(page, VN_COLLECT_TXT_MISSING)); // one short
    Stack(406, 1);
    EXPECT_FALSE(Shown(page, VN_COLLECT_TXT_MISSING));
    EXPECT_TRUE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    CtlFrameListClearSelection(Rewards(page));
    EXPECT_FALSE(Enabled(page, VN_COLLECT_BTN_COLLECT));
}

// A collection over 17 stacks is refused with text 976 and nothing is sent.
TEST_F(VnCollectTest, SeventeenStacksRefused)
{
    Define({TROPHY, 0, 17, 0, {}, 0, 0, 0, TROPHY_ID});
    for (uint32_t i = 0; i < 17; ++i)
        Stack(600 + i, 1);
    const uint32_t page = OpenCollector(TROPHY);
    CtlFrameListSelect(Rewards(page), 501);
    ASSERT_TRUE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    Click(page, VN_COLLECT_BTN_COLLECT);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(FrameGetChild(page, VN_COLLECT_ERROR));
}

// Without a trophy: no count, no trophy image, and the reward comes for
// nothing; words that are no valid text are not shown.
TEST_F(VnCollectTest, NothingAskedAndBadWords)
{
    const char16_t bad[] = {0x0001, 0x1234, 0};
    ASSERT_FALSE(TextValidateCoded(bad));
    const uint32_t page = OpenCollector(0, bad);
    ASSERT_TRUE(page);
    EXPECT_GE(Logged("no valid text"), 1u);
    EXPECT_FALSE(FrameGetChild(page, VN_COLLECT_TROPHY));
    EXPECT_FALSE(FrameGetChild(page, VN_COLLECT_TXT_COUNT));
    EXPECT_TRUE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    Click(page, VN_COLLECT_BTN_COLLECT);
    // Nothing given for the first reward.
    EXPECT_EQ(Sent(), (Records{Rec(0x48, CHAR_TRANSACTION_COLLECT, 0, List{}, 0, List{501})}));
}

// The page lays itself out: the chosen reward stands between the list and
// the buttons while the list keeps 90 units; on a short page it folds away
// and the list takes its room. The still-missing line takes room only
// while it shows.
TEST_F(VnCollectTest, TheChosenRewardFoldsAwayWhenSpaceIsShort)
{
    Define({TROPHY, 0, 12, 0, {}, 0, 0, 0, TROPHY_ID});
    Stack(401, 12);
    const uint32_t page = OpenCollector(TROPHY);
    ASSERT_TRUE(page);
    struct Box
    {
        float bottom, top;
    };
    auto box = [&](uint32_t child) {
        FramePoint pos{}, size{};
        FrameGetGeometry(FrameGetChild(page, child), &pos, &size, nullptr, nullptr);
        return Box{pos.y, pos.y + size.y};
    };
    auto resize = [&](float height) {
        FramePoint pos{};
        FrameGetGeometry(page, &pos, nullptr, nullptr, nullptr);
        FrameSetRect(page, pos, FramePoint{420, height});
        Step();
    };
    resize(480);
    ASSERT_TRUE(Shown(page, VN_COLLECT_RECV_ITEM));
    const Box list = box(VN_COLLECT_LIST), recv = box(VN_COLLECT_RECV_ITEM);
    EXPECT_NEAR(list.bottom, recv.top + 8, 0.5f);
    EXPECT_NEAR(recv.top - recv.bottom, 104, 0.5f);
    EXPECT_GE(list.top - list.bottom, 90.0f);
    EXPECT_GT(recv.bottom, box(VN_COLLECT_BTN_COLLECT).top);
    EXPECT_LT(list.top, box(VN_COLLECT_TROPHY).bottom);

    // Dropping the stack shows the missing line above the list.
    ASSERT_TRUE(ItemCliItemTake(INVENTORY, 401));
    Step();
    ASSERT_TRUE(Shown(page, VN_COLLECT_TXT_MISSING));
    const Box missing = box(VN_COLLECT_TXT_MISSING), shorter = box(VN_COLLECT_LIST);
    EXPECT_LT(missing.top, box(VN_COLLECT_TROPHY).bottom + 0.5f);
    EXPECT_LT(shorter.top, missing.bottom);
    EXPECT_NEAR(list.top - shorter.top, 24, 0.5f);

    // Too short for both: the reward folds away, the list reaches down to
    // the buttons, and the chosen reward still counts.
    resize(300);
    EXPECT_FALSE(Shown(page, VN_COLLECT_RECV_ITEM));
    const Box folded = box(VN_COLLECT_LIST);
    EXPECT_NEAR(folded.bottom, box(VN_COLLECT_BTN_COLLECT).top + 10, 0.5f);
    EXPECT_GT(folded.top - folded.bottom, 90.0f);
    Stack(402, 12);
    EXPECT_TRUE(Enabled(page, VN_COLLECT_BTN_COLLECT));
    resize(480);
    EXPECT_TRUE(Shown(page, VN_COLLECT_RECV_ITEM));
}
