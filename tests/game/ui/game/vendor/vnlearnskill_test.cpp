// The skill trainer page: the price by points spent, the Learn button's
// conditions, owned marks, the purchase that ends with the skill's
// arrival or an error, the variant a purchase names, and the window closing
// on a change of the character's professions.
#include "game/char/charcliskill.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/vendor/vnlearnskill.h"
#include "game/ui/uiskillenv.h"
#include "game/ui/uiskillsvc.h"
#include "game/char/charcliprof.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/game/vendor/vnservicetest.h"

#include <string>

class VnLearnSkillTest : public VnServiceTest
{
  protected:
    void SetUp() override
    {
        VnServiceTest::SetUp();
        UiSkillInstallClientEnv();
    }
    void TearDown() override
    {
        VnServiceTest::TearDown();
        UiSkillSetEnv(nullptr);
    }
    uint32_t OpenTrainer()
    {
        VendorServiceOffer offer = {};
        offer.service = CHAR_TRANSACTION_LEARN_SKILL;
        offer.skills = {3, m_skills};
        return Open(offer);
    }
    static void Select(uint32_t page, uint32_t skill)
    {
        FrameSendMessage(FrameGetChild(page, VN_LEARN_LIST), GM_CTL_SKILL_LIST_MSG_SELECT,
                         reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    }
    static GmCtlSkillEntry Selection(uint32_t page)
    {
        return FrameAsk<GmCtlSkillEntry>(FrameGetChild(page, VN_LEARN_LIST),
                                         GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
    }
    static uint32_t Pending(uint32_t page)
    {
        return FrameAsk<uint32_t>(page, VN_LEARN_MSG_GET_PENDING, 99);
    }
    uint32_t m_skills[3][2] = {{2, 1}, {5, 0}, {6, 0}};
};

TEST(VnLearnSkillPrice, ByPointsSpent)
{
    const uint32_t cases[][2] = {{0, 50},    {3, 80},    {5, 100},          {13, 400},
                                 {20, 1000}, {25, 1000}, {UINT32_MAX, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(CharCliGetSkillPrice(c[0]), c[1]) << c[0];
    // Skill 12 is the variant of skill 13: shown as itself, bought as 13.
    EXPECT_EQ(VnLearnRequestSkill(12), 13u);
    EXPECT_EQ(VnLearnRequestSkill(13), 13u);
    EXPECT_EQ(VnLearnShownSkill(12, true), 12u);
    EXPECT_EQ(VnLearnShownSkill(2, true), 2u);
}

// The cost text warns of what the character cannot pay.
TEST_F(VnLearnSkillTest, CostTextWarnsOfShortfalls)
{
    SetGold(100);
    SetStat(13, 1);
    auto build = [](uint32_t gold, uint32_t points, bool* ok) {
        CTextBuffer text;
        *ok = VnBuildCostText(&text, gold, points, true);
        return std::u16string(text.Ptr());
    };
    bool ok = false;
    const std::u16string fine = build(100, 1, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fine.find(u"Warning"), std::u16string::npos);
    const std::u16string poor = build(101, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(poor.find(u"Warning"), std::u16string::npos);
    SetStat(13, 0);
    const std::u16string noPoints = build(100, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(noPoints.find(u"Warning"), std::u16string::npos);
}

TEST_F(VnLearnSkillTest, LearnsOneSkillAtATime)
{
    CharCliPlay("send 0x58 7 21 0x00300000 2 0 0 \"Alice\"\nsend 0x5a 7\n");
    ASSERT_EQ(CharCliAgentGetControlled(), AGENT);
    CharCliPlay("send 0xdb 5 1\n"); // the character owns skill 5
    SetStat(14, 10);
    SetStat(13, 7); // three spent: 80 gold
    SetGold(80);
    const uint32_t page = OpenTrainer();
    ASSERT_TRUE(page);
    Select(page, 5);
    EXPECT_EQ(Selection(page).flags, VN_LEARN_FLAG_OWNED);
    EXPECT_FALSE(Enabled(page, VN_LEARN_BTN_ACCEPT));
    Select(page, 2);
    EXPECT_EQ(Selection(page).flags, VN_LEARN_FLAG_OFFERED);
    EXPECT_TRUE(Enabled(page, VN_LEARN_BTN_ACCEPT));
    SetGold(79);
    EXPECT_FALSE(Enabled(page, VN_LEARN_BTN_ACCEPT));
    SetGold(80);
    EXPECT_TRUE(Enabled(page, VN_LEARN_BTN_ACCEPT));

    Click(page, VN_LEARN_BTN_ACCEPT);
    Click(page, VN_LEARN_BTN_ACCEPT);
    EXPECT_EQ(Pending(page), 2u);
    EXPECT_FALSE(Enabled(page, VN_LEARN_BTN_ACCEPT));
    // An error ends the purchase and shows its text.
    Answer(CHAR_TRANSACTION_LEARN_SKILL, 3);
    EXPECT_EQ(Pending(page), 0u);
    EXPECT_TRUE(FrameGetChild(page, VN_LEARN_ERROR));
    EXPECT_TRUE(Enabled(page, VN_LEARN_BTN_ACCEPT));

    Click(page, VN_LEARN_BTN_ACCEPT);
    const Records sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], Rec(0x39, 2u | 0x0A000000u));
    // Another skill's arrival does not end the purchase; its own does and
    // marks the entry owned.
    CharCliPlay("send 0xdb 6 1\n");
    EXPECT_EQ(Pending(page), 2u);
    CharCliPlay("send 0xdb 2 1\n");
    EXPECT_EQ(Pending(page), 0u);
    Select(page, 2);
    EXPECT_EQ(Selection(page).flags, VN_LEARN_FLAG_OWNED);
    EXPECT_FALSE(Enabled(page, VN_LEARN_BTN_ACCEPT));

    // A change of the controlled character's professions closes the window.
    const uint32_t other[] = {AGENT + 1};
    FrameBroadcastMessage(CHAR_UI_MSG_PROF_CHANGED, const_cast<uint32_t*>(other), nullptr);
    EXPECT_TRUE(Window());
    const uint32_t own[] = {AGENT};
    FrameBroadcastMessage(CHAR_UI_MSG_PROF_CHANGED, const_cast<uint32_t*>(own), nullptr);
    Step();
    EXPECT_FALSE(Window());
}
