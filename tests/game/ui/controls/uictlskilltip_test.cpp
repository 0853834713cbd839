// The skill tip: which stat icons a skill's row gives, their row right of
// the name (7, 4, 9, 3, 1, 5, 6 from the left, packed to the right edge),
// the description below it, and the tip at least as wide as the
// description at 200 units.
#include "game/ui/uiskillsvc.h"

#include "game/char/charcliattrib.h"
#include "game/ui/controls/uictlskillcard.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictlskilltest.h"

#include <vector>

namespace {

GmSkillRow SkilltipRow(uint32_t adrenaline, uint32_t sacrifice, uint32_t extra, uint32_t recharge,
                       float activation, uint32_t upkeep)
{
    GmSkillRow row = SkillTest::Row(4);
    row.adrenaline = adrenaline;
    row.healthSacrifice = sacrifice;
    row.extraCost = extra;
    row.flags = extra ? GM_SKILL_FLAG_EXTRA_COST : 0;
    row.recharge = recharge;
    row.activation = activation;
    row.upkeep = upkeep;
    return row;
}

// The times the tips asked an agent's attribute rank, which a tip does each
// time it fills its description at the agent's rank.
unsigned s_skilltipRankAsked = 0;

std::vector<uint32_t> SkilltipStats(unsigned skill)
{
    uint32_t stats[SKILL_TIP_STATS_MAX];
    const unsigned count = SkillTipGetStats(skill, stats);
    return std::vector<uint32_t>(stats, stats + count);
}

class UiCtlSkillTipTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        SkillTest::Install();
        auto& rows = SkillTest::Rows();
        rows[200] = SkilltipRow(5, 10, 1, 10, 1.0f, GM_SKILL_UPKEEP_ENERGY);
        rows[201] = SkilltipRow(0, 0, 0, GM_SKILL_RECHARGE_NONE, 0, 0);
        rows[202] = SkilltipRow(0, 0, 0, 20, 0, 0);
        m_owner = Parent();
    }
    void TearDown() override
    {
        FrameDestroy(m_owner);
        Step();
        SkillTest::Reset();
        CtlFixture::TearDown();
    }
    uint32_t Tip(unsigned skill)
    {
        TipSkillMsgCreate rec{skill, 0, TipSkillMsgCreate::POWER_RANGES, 0, 0};
        const uint32_t tip = Make(m_owner, SkillTipProc, 0, 10, 10, 0, 0, 1, &rec);
        Step();
        return tip;
    }
    uint32_t m_owner = 0;
};

} // namespace

TEST_F(UiCtlSkillTipTest, TheRowShowsTheStatsTheSkillHas)
{
    const std::vector<uint32_t> all = {GM_CTL_SKILL_STAT_ADRENALINE, GM_CTL_SKILL_STAT_SACRIFICE,
                                       GM_CTL_SKILL_STAT_EXTRA_COST, GM_CTL_SKILL_STAT_RECHARGE,
                                       GM_CTL_SKILL_STAT_ACTIVATION, GM_CTL_SKILL_STAT_UPKEEP};
    EXPECT_EQ(SkilltipStats(200), all);
    EXPECT_TRUE(SkilltipStats(201).empty()); // no recharge icon for 0x7fffffff
    EXPECT_EQ(SkilltipStats(202), std::vector<uint32_t>{GM_CTL_SKILL_STAT_RECHARGE});
}

TEST_F(UiCtlSkillTipTest, IconsStandRightOfTheNameAndTheDescriptionBelow)
{
    const uint32_t tip = Tip(200);
    const FramePoint size = FrameMeasure(tip, FramePoint{0, 0});
    const FrameRect margins = FrameGetMargins(tip);
    EXPECT_GE(size.x - margins.left - margins.right, 200.0f);
    FrameSetRect(tip, FramePoint{10, 10}, size);
    Step();
    auto rect = [&](uint32_t code) {
        FramePoint pos{0, 0}, extent{0, 0};
        FrameGetGeometry(FrameGetChild(tip, code), &pos, &extent, nullptr, nullptr);
        return FrameRect{pos.x, pos.y, pos.x + extent.x, pos.y + extent.y};
    };
    // Left to right: upkeep, sacrifice, extra cost, adrenaline, activation,
    // recharge; the recharge ends at the right edge.
    const uint32_t order[] = {7, 4, 9, 1, 5, 6};
    for (unsigned i = 1; i < 6; ++i)
        EXPECT_LT(rect(order[i - 1]).left, rect(order[i]).left) << order[i];
    const FrameRect name = rect(SKILL_TIP_CHILD_NAME);
    EXPECT_LE(name.right, rect(7).left);
    EXPECT_NEAR(rect(6).right, size.x - margins.left - margins.right, 1.0f);
    const FrameRect description = rect(SKILL_TIP_CHILD_DESCRIPTION);
    EXPECT_LE(description.top, name.bottom - 5 + 0.01f);
    EXPECT_GE(description.bottom, 0.0f);
}

TEST_F(UiCtlSkillTipTest, AShortTipIsAsWideAsTheDescriptionAt200)
{
    const uint32_t tip = Tip(201);
    EXPECT_FALSE(FrameGetChild(tip, GM_CTL_SKILL_STAT_RECHARGE));
    const FramePoint size = FrameMeasure(tip, FramePoint{0, 0});
    const FrameRect margins = FrameGetMargins(tip);
    const FramePoint description =
        FrameMeasure(FrameGetChild(tip, SKILL_TIP_CHILD_DESCRIPTION), FramePoint{200, 0});
    EXPECT_GE(size.x - margins.left - margins.right, description.x);
}

// The tooltip system sizes a tip as it appears, before its texts arrive:
// the tip grows to them when they do.
TEST_F(UiCtlSkillTipTest, TheTipGrowsWhenItsTextsArrive)
{
    TipSkillMsgCreate rec{200, 0, TipSkillMsgCreate::POWER_RANGES, 0, 0};
    const uint32_t tip = Make(m_owner, SkillTipProc, 0, 10, 10, 4, 4, 1, &rec);
    for (int i = 0; i < 3; ++i)
        Step();
    FramePoint pos{0, 0}, size{0, 0};
    FrameGetGeometry(tip, &pos, &size, nullptr, nullptr);
    EXPECT_GE(size.x, 200.0f);
    EXPECT_GT(size.y, 20.0f);
    EXPECT_EQ(pos.x, 10.0f);
    EXPECT_EQ(pos.y, 10.0f);
}

// The character client's attribute change points at the attribute's entry:
// the tip of an agent's skill fills its description again for that agent's
// change of the skill's attribute, and for no other.
TEST_F(UiCtlSkillTipTest, AnAttributeChangeOfTheTipsAgentRefreshesTheDescription)
{
    GmSkillRow row = SkillTest::Row(4);
    row.attribute = 7;
    SkillTest::Rows()[203] = row;
    UiSkillEnv env = UiSkillGetEnv();
    env.attributeRank = [](uint32_t, unsigned) {
        ++s_skilltipRankAsked;
        return 3u;
    };
    UiSkillSetEnv(&env);
    TipSkillMsgCreate rec{203, 0, TipSkillMsgCreate::POWER_AGENT_RANK, 5, 0};
    Make(m_owner, SkillTipProc, 0, 10, 10, 0, 0, 1, &rec);
    Step();
    CharCliAttrib own{7, 3, 3, 1, 1}, other{8, 3, 3, 1, 1};
    struct Case
    {
        CharCliAttribUiEntry ui;
        bool refreshes;
    };
    const Case cases[] = {{{6, &own}, false}, {{5, &other}, false}, {{5, &own}, true}};
    for (const Case& c : cases) {
        const unsigned before = s_skilltipRankAsked;
        FrameBroadcastMessage(CHAR_UI_MSG_ATTRIB_ENTRY, const_cast<CharCliAttribUiEntry*>(&c.ui),
                              nullptr);
        EXPECT_EQ(s_skilltipRankAsked > before, c.refreshes)
            << c.ui.agent << " " << c.ui.entry->attrib;
    }
}
