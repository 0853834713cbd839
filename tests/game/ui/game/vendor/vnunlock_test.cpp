// What the three unlock pages share: the chosen entry's request, sent once
// and naming that entry, the page waiting for its own kind's answer, and a
// refusal shown as an error with the button usable again.
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/uiskillenv.h"
#include "game/ui/uiskillsvc.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/game/vendor/vnunlocktest.h"

#include <functional>

class VnUnlockTest : public VnUnlockPages
{
  public:
    using VnUnlockPages::OpenUnlocks; // for the cases' openers

  protected:
    void SetUp() override
    {
        VnUnlockPages::SetUp();
        UiSkillInstallClientEnv();
        CharCliPlay("send 0x58 7 21 0x00300000 2 0 0 \"Alice\"\nsend 0x5a 7\n");
        SetStat(VN_REWARD_POINTS_STAT, 1000000);
        Sent();
    }
    void TearDown() override
    {
        VnUnlockPages::TearDown();
        UiSkillSetEnv(nullptr);
    }
};

TEST_F(VnUnlockTest, TheChosenEntryIsAskedForOnceAndTheAnswerEndsTheWait)
{
    struct Case
    {
        uint32_t kind, button, pending /* query: 0 when not waiting */, error;
        // Opens the page with its list and chooses an entry between two others.
        std::function<uint32_t(VnUnlockTest*)> choose;
        GmChanTest::Record request;
    };
    const Case cases[] = {
        {CHAR_TRANSACTION_UNLOCK_SKILL, VN_UNLOCK_SKILL_BTN_UNLOCK, VN_UNLOCK_MSG_IS_PENDING,
         VN_UNLOCK_SKILL_ERROR,
         [](VnUnlockTest* t) {
             const uint32_t page = t->OpenUnlocks(CHAR_TRANSACTION_UNLOCK_SKILL);
             Lists(CHAR_TRANSACTION_UNLOCK_SKILL, {}, {3, 5, 6});
             Select(page, 5);
             return page;
         },
         Rec(0x39, 5u | 0x10000000u)},
        {CHAR_TRANSACTION_UNLOCK_ITEM, VN_UNLOCK_ITEM_BTN_UNLOCK, VN_UNLOCK_ITEM_MSG_IS_PENDING,
         VN_UNLOCK_ITEM_ERROR,
         [](VnUnlockTest* t) {
             for (uint32_t id : {700u, 701u, 702u})
                 Component(id, 0, 1000, 1);
             const uint32_t page = t->OpenUnlocks(CHAR_TRANSACTION_UNLOCK_ITEM);
             Components(CHAR_TRANSACTION_UNLOCK_ITEM, {700, 701, 702});
             CtlFrameListSelect(GroupList(page, 1), 701);
             return page;
         },
         // {id, kind, gold given, items given, their quantities, gold
         // received, items received, their quantities}
         Rec(0x4b, CHAR_TRANSACTION_UNLOCK_ITEM, 0, List{}, List{}, 0, List{701}, List{1})},
        {CHAR_TRANSACTION_UNLOCK_HERO, VN_UNLOCK_HERO_BTN_UNLOCK, VN_UNLOCK_HERO_MSG_GET_PENDING,
         VN_UNLOCK_HERO_ERROR,
         [](VnUnlockTest* t) {
             const uint32_t page = t->OpenUnlocks(CHAR_TRANSACTION_UNLOCK_HERO);
             Offer({{1, 2, 0}, {2, 3, 0}, {3, 4, 0}});
             CtlFrameListSelect(Entries(page), 2);
             return page;
         },
         Rec(0x39, 2u | 0x0E000000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const uint32_t page = c.choose(this);
        ASSERT_TRUE(page);
        ASSERT_TRUE(Enabled(page, c.button));
        Click(page, c.button);
        Click(page, c.button); // no second request
        EXPECT_EQ(Sent(), (Records{c.request}));
        EXPECT_NE(Get(page, c.pending), 0u);
        EXPECT_FALSE(Enabled(page, c.button));
        // Another kind's answer is not this page's.
        Answer(c.kind == CHAR_TRANSACTION_UNLOCK_SKILL ? CHAR_TRANSACTION_UNLOCK_ITEM
                                                       : CHAR_TRANSACTION_UNLOCK_SKILL);
        EXPECT_NE(Get(page, c.pending), 0u);
        // Refused: the error, and the entry can be asked for again.
        Answer(c.kind, 18);
        EXPECT_EQ(Get(page, c.pending), 0u);
        EXPECT_TRUE(FrameGetChild(page, c.error));
        EXPECT_TRUE(Enabled(page, c.button));
        Click(page, c.button);
        EXPECT_EQ(Sent(), (Records{c.request}));
        Answer(c.kind);
        EXPECT_EQ(Get(page, c.pending), 0u);
        FrameDestroy(Window());
        Step();
    }
}
