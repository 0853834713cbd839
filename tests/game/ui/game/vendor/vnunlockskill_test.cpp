// The skill unlock page: no list asked for on creation, the lists the
// server sends, the cost of a normal and an elite skill against the reward
// points, and one unlock at a time.
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnunlockskill.h"
#include "game/ui/uiskillenv.h"
#include "game/ui/uiskillsvc.h"
#include "game/account/accountunlock.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/game/vendor/vnunlocktest.h"

class VnUnlockSkillTest : public VnUnlockPages
{
  protected:
    void SetUp() override
    {
        VnUnlockPages::SetUp();
        UiSkillInstallClientEnv();
        CharCliPlay("send 0x58 7 21 0x00300000 2 0 0 \"Alice\"\nsend 0x5a 7\n");
        Sent();
    }
    void TearDown() override
    {
        VnUnlockPages::TearDown();
        UiSkillSetEnv(nullptr);
    }
    static GmCtlSkillEntry Selection(uint32_t page)
    {
        return FrameAsk<GmCtlSkillEntry>(FrameGetChild(page, VN_UNLOCK_SKILL_LIST),
                                         GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
    }
};

TEST(VnUnlockSkillCostTest, EliteCostsThreeThousand)
{
    uint32_t kind = 0;
    EXPECT_EQ(VnUnlockSkillCost(3, &kind), 3000u); // skill 3 is elite
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(VnUnlockSkillCost(5, &kind), 1000u);
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(VnUnlockSkillButtonProfession(16), 10u);
    EXPECT_EQ(VnUnlockSkillButtonProfession(17), 9u);
}

TEST_F(VnUnlockSkillTest, UnlocksWithRewardPoints)
{
    SetStat(VN_REWARD_POINTS_STAT, 2999);
    const uint32_t page = OpenUnlocks(CHAR_TRANSACTION_UNLOCK_SKILL);
    ASSERT_TRUE(page);
    // The player's profession is checked without asking for its list.
    const uint32_t profession = CharCliPlayerGetRecord(PLAYER)->word[CHAR_CLASS_WORD_PROFESSION];
    for (uint32_t code = VN_UNLOCK_SKILL_PROF_FIRST; code < VN_UNLOCK_SKILL_PROF_FIRST + 10;
         ++code) {
        const uint32_t checked =
            FrameAsk<uint32_t>(FrameGetChild(page, code), CTLBTN_MSG_GET_CHECKED);
        EXPECT_EQ(checked != 0, VnUnlockSkillButtonProfession(code) == profession) << code;
    }
    EXPECT_TRUE(Sent().empty());

    Lists(CHAR_TRANSACTION_UNLOCK_ITEM, {}, {3}); // another service's list
    Select(page, 3);
    EXPECT_EQ(Selection(page).skillId, 0u);
    Lists(CHAR_TRANSACTION_UNLOCK_SKILL, {2}, {3, 5, 6});
    Select(page, 3);
    const uint32_t cost = FrameGetChild(page, VN_UNLOCK_SKILL_COST);
    EXPECT_TRUE(FrameIsShown(cost));
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_SKILL_BTN_UNLOCK)); // one point short of 3,000
    SetStat(VN_REWARD_POINTS_STAT, 3000);
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_SKILL_BTN_UNLOCK));
    SetStat(VN_REWARD_POINTS_STAT, 1000);
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_SKILL_BTN_UNLOCK));
    Select(page, 5); // a normal skill: exactly 1,000
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_SKILL_BTN_UNLOCK));
    Select(page, 2); // unlocked already
    EXPECT_EQ(Selection(page).flags, VN_UNLOCK_SKILL_FLAGS_UNLOCKED);
    EXPECT_FALSE(FrameIsShown(cost));
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_SKILL_BTN_UNLOCK));

    // Unlocked, the skill moves to the unlocked entries.
    Select(page, 5);
    Click(page, VN_UNLOCK_SKILL_BTN_UNLOCK);
    EXPECT_EQ(Sent().size(), 1u);
    const uint32_t unlocked[] = {5, 0};
    FrameBroadcastMessage(ACCOUNT_UI_MSG_SKILL_SET, const_cast<uint32_t*>(unlocked), nullptr);
    Select(page, 5);
    EXPECT_EQ(Selection(page).flags, VN_UNLOCK_SKILL_FLAGS_UNLOCKED);
    Answer(CHAR_TRANSACTION_UNLOCK_SKILL);

    // A refused unlock keeps the selection.
    Select(page, 6);
    Click(page, VN_UNLOCK_SKILL_BTN_UNLOCK);
    Answer(CHAR_TRANSACTION_UNLOCK_SKILL, 18);
    EXPECT_EQ(Selection(page).skillId, 6u);
    Sent();

    // A profession button asks for its list and empties the shown one.
    CtlBtnClick(FrameGetChild(page, VN_UNLOCK_SKILL_PROF_FIRST + 8)); // profession 10
    EXPECT_EQ(Sent(), (Records{Rec(0x39, (10u | 0x1000u) << 16)}));
    EXPECT_EQ(Selection(page).skillId, 0u);
    EXPECT_FALSE(FrameIsShown(cost));
}
