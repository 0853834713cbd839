// The character data: the stat arithmetic, the stored records the
// interface reads without a view, and the visible copy of a view.
#include "game/agentview/avchar.h"
#include "game/char/cli/charcliapi.h"
#include "game/agentview/agentview.h"
#include "tests/game/agentview/avchartest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using IAgentView::CCharData;
using IAgentView::CharStat;
using IAgentView::CharStatStep;

namespace {

TEST(AvCharStatTest, ClampedStep)
{
    // Each row gives the old fraction, the requested step, the expected result and the part of the
    // step that took effect. The two differ at the bounds: 0.9 plus 0.3 stops at 1.0, so only 0.1
    // is applied. A value already below 0 may still rise, as in the last row.
    struct
    {
        float old, delta, expect, applied;
    } cases[] = {
        {-0.2f, -0.1f, -0.2f, 0.0f}, // already below 0: never drops further
        {0.05f, -0.1f, 0.0f, -0.05f}, {0.9f, 0.3f, 1.0f, 0.1f},   {0.5f, -0.2f, 0.3f, -0.2f},
        {0.0f, 0.25f, 0.25f, 0.25f},  {-0.2f, 0.1f, -0.1f, 0.1f},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a step that leaves its output unwritten fails, even
        // in the row that applies 0.
        float applied = 7;
        EXPECT_NEAR(CharStatStep(c.old, c.delta, &applied), c.expect, 1e-6) << c.old << c.delta;
        EXPECT_NEAR(applied, c.applied, 1e-6) << c.old << c.delta;
    }
}

TEST(AvCharStatTest, ChangeStepsFromTheCappedValue)
{
    CharStat stat;
    stat.cap = 0.6f;
    stat.value = 0.9f;
    // The value of 0.9 lies above the cap, so the step starts from 0.6 and ends at 0.5. The
    // returned change is measured from the cap too: -0.1, not -0.4.
    EXPECT_NEAR(stat.Change(-0.1f), -0.1f, 1e-6);
    EXPECT_NEAR(stat.value, 0.5f, 1e-6);
    stat.valueRate = 0.1f;
    stat.capRate = -0.2f;
    // One second moves both by their rates: the value from 0.5 to 0.6, the cap from 0.6 to 0.4.
    // The value is not cut down to the falling cap; Fraction() reports the lower of the two.
    stat.Tick(1.0f);
    EXPECT_NEAR(stat.value, 0.6f, 1e-6);
    EXPECT_NEAR(stat.cap, 0.4f, 1e-6);
    EXPECT_NEAR(stat.Fraction(), 0.4f, 1e-6);
}

TEST(AvCharStatTest, SetMaxKeepsTheMissingPoints)
{
    struct
    {
        uint32_t from, to;
        float value, expect;
    } cases[] = {
        {100, 80, 0.5f, 0.375f},                        // 50 points, 50 missing: 30 of 80
        {100, 80, 1.0f, 1.0f},   {80, 100, 0.5f, 0.6f}, // 40 points, 40 missing: 60 of 100
        {80, 100, 1.0f, 1.0f},   {0, 80, 0.5f, 0.5f},   // no old maximum: nothing to rescale
    };
    for (const auto& c : cases) {
        CharStat stat;
        stat.max = c.from;
        stat.value = c.value;
        // A rate is a fraction of the maximum per second, so a new maximum must rescale it: from
        // 100 to 80, 0.1 becomes 0.125, still 10 points per second.
        stat.valueRate = 0.1f;
        stat.SetMax(c.to);
        EXPECT_NEAR(stat.value, c.expect, 1e-6) << c.from << "->" << c.to;
        EXPECT_EQ(stat.max, c.to);
        // Points per second stay the same.
        const float rate = c.from ? 0.1f * float(c.from) / float(c.to) : 0.1f;
        EXPECT_NEAR(stat.valueRate, rate, 1e-6);
    }
    CharStat stat;
    stat.max = 100;
    stat.value = 0.2f;
    stat.cap = 0.5f;
    stat.capRate = 1;
    // A maximum of 0 leaves nothing to scale by, so the value and the cap go back to full and the
    // cap stops moving.
    stat.SetMax(0);
    EXPECT_EQ(stat.max, 0u);
    EXPECT_EQ(stat.value, 1.0f);
    EXPECT_EQ(stat.cap, 1.0f);
    EXPECT_EQ(stat.capRate, 0.0f);
}

using AvCharDataTest = AvCharTest;

TEST_F(AvCharDataTest, WithoutAnyRecordTheDefaultsAnswer)
{
    // Zeroed first, so the fraction of 1 must come from the call.
    AvCharStat stat = {};
    AvCharGetStat(40, &stat);
    EXPECT_EQ(stat.fraction, 1.0f);
    EXPECT_EQ(stat.maximum, 0.0f);
    EXPECT_EQ(AvCharGetLevel(40), AV_LEVEL_NONE);
    EXPECT_EQ(AvCharGetFlags(40), 0u);
    EXPECT_FALSE(AvCharExists(40));
    // An id beyond any table answers the same.
    EXPECT_EQ(AvCharGetLevel(1000000), AV_LEVEL_NONE);
}

TEST_F(AvCharDataTest, StoredWritesWithoutAView)
{
    AvCharSetStatMax(7, AV_CHAR_STAT_HEALTH, 200);
    // The change is a fraction of the maximum, not points: a fresh record starts at 1, and only
    // the first call counts, leaving 0.75.
    AvCharChangeHealth(7, 1, -0.25f, 0, 0);
    AvCharChangeHealth(7, 1, -0.25f, 0, 0x2); // flag 0x2: no change
    AvCharStat stat = {};
    AvCharGetStat(7, &stat);
    EXPECT_NEAR(stat.fraction, 0.75f, 1e-6);
    EXPECT_EQ(stat.maximum, 200.0f);
    EXPECT_FALSE(AvCharExists(7)); // a record without a level is not shown

    AvCharSetLevel(7, 12);
    EXPECT_TRUE(AvCharExists(7));
    EXPECT_EQ(AvCharGetLevel(7), 12);
    EXPECT_EQ(MsgCount(AV_MSG_LEVEL, 7), 1u);

    // A bad stat index or value from the server is dropped.
    AvCharSetStatValue(7, 5, 0.1f);
    // A NaN that got into the stored value would spread through all later arithmetic on it, so it
    // has to be dropped before the step.
    AvCharChangeHealth(7, 1, std::numeric_limits<float>::quiet_NaN(), 0, 0);
    AvCharGetStat(7, &stat);
    EXPECT_NEAR(stat.fraction, 0.75f, 1e-6);
}

TEST_F(AvCharDataTest, DeathZeroesTheBarsOnSetAndOnlyOnTransitionForChange)
{
    // Gives the bars and the health rate nonzero values so that zeroing shows. It leaves the
    // status alone, so an agent that is already dead stays dead when seeded again.
    auto seed = [](uint32_t agent) {
        AvCharSetStatRate(agent, AV_CHAR_STAT_HEALTH, 0.1f);
        AvCharSetStatValue(agent, AV_CHAR_STAT_HEALTH, 0.5f);
        AvCharSetStatValue(agent, AV_CHAR_STAT_ENERGY, 0.5f);
    };
    seed(9);
    AvCharSetStatus(9, CHAR_STATUS_DEAD);
    EXPECT_EQ(AvCharDataFind(9)->stats[AV_CHAR_STAT_HEALTH].value, 0.0f);
    EXPECT_EQ(AvCharDataFind(9)->stats[AV_CHAR_STAT_ENERGY].value, 0.0f);
    EXPECT_EQ(AvCharDataFind(9)->stats[AV_CHAR_STAT_HEALTH].valueRate, 0.0f);
    seed(9);
    AvCharSetStatus(9, CHAR_STATUS_DEAD); // already dead: zeroed again
    EXPECT_EQ(AvCharDataFind(9)->stats[AV_CHAR_STAT_HEALTH].value, 0.0f);

    seed(10);
    // Messages sent so far are discarded, so the counts below cover the status changes alone.
    ClearMsgs();
    AvCharChangeStatus(10, CHAR_STATUS_DEAD);
    EXPECT_EQ(AvCharDataFind(10)->stats[AV_CHAR_STAT_HEALTH].value, 0.0f);
    ASSERT_EQ(MsgCount(AV_MSG_CHAR_STATUS, 10), 1u);
    seed(10);
    AvCharChangeStatus(10, CHAR_STATUS_DEAD); // no transition: kept, no message
    EXPECT_EQ(AvCharDataFind(10)->stats[AV_CHAR_STAT_HEALTH].value, 0.5f);
    EXPECT_EQ(MsgCount(AV_MSG_CHAR_STATUS, 10), 1u);
    // Bits outside the interface's mask change silently.
    AvCharChangeStatus(10, CHAR_STATUS_DEAD | 0x1);
    EXPECT_EQ(MsgCount(AV_MSG_CHAR_STATUS, 10), 1u);

    AvCharStat stat = {};
    // The record still holds the 0.5 and the rate seeded after death, but the getter answers 0 for
    // both while the dead bit is set.
    AvCharGetStat(10, &stat);
    EXPECT_EQ(stat.fraction, 0.0f);
    EXPECT_EQ(stat.rate, 0.0f);
}

TEST_F(AvCharDataTest, AViewStartsFromTheStoredRecordAndResetsItWhenGone)
{
    AvCharSetLevel(5, 20);
    AvCharSetStatus(5, CHAR_STATUS_DEAD);
    // The view is made after the writes, so its level and death can only come from the stored
    // record.
    AvChar* view = View(5);
    EXPECT_TRUE(view->IsDead());
    EXPECT_EQ(view->m_dataVisible.level, 20);
    AvCharStat stat = {};
    AvCharGetStat(5, &stat);
    EXPECT_EQ(stat.fraction, 0.0f);
    EXPECT_EQ(stat.cap, 1.0f);
    // A dead view's stats do not advance.
    view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].valueRate = 1;
    // At a rate of 1, half a second would raise the health to 0.5 if the dead view still ticked.
    view->Update(0.5f);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.0f);

    ManagerRemoveAgent(view);
    EXPECT_EQ(AvCharGetLevel(5), AV_LEVEL_NONE);
    EXPECT_FALSE(AvCharExists(5));
}

TEST_F(AvCharDataTest, DamageReachesTheVisibleCopyWhenItsEffectPlays)
{
    AvChar* view = View(3);
    AvCharChangeHealth(3, 4, -0.3f, 0, 0);
    // The stored copy drops at once, while the visible one stays at 1.0 until the queued effect
    // plays; Flush() plays it without waiting for frames.
    EXPECT_NEAR(view->m_data->stats[AV_CHAR_STAT_HEALTH].value, 0.7f, 1e-6);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 1.0f);
    EXPECT_FALSE(view->m_effectQueue.Empty());
    view->Flush();
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_NEAR(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.7f, 1e-6);
}

TEST_F(AvCharDataTest, RelationColours)
{
    struct
    {
        uint32_t relation;
        bool dead;
        uint32_t colour;
    } cases[] = {
        {3, false, 0xFFFF0000}, {6, false, 0xFFA0FF00}, {1, false, 0xFF00FF00},
        {4, false, 0xFF00FF00}, {3, true, 0xFFA0A0A0},
    };
    // Each row gets its own agent, so no view inherits the relation or the dead bit of an earlier
    // row.
    uint32_t agent = 20;
    for (const auto& c : cases) {
        AvChar* view = View(agent, c.relation);
        // Death overrides the relation: relation 3 is red while alive and grey when dead.
        if (c.dead)
            view->m_dataVisible.status |= CHAR_STATUS_DEAD;
        EXPECT_EQ(view->GetRelationColor(), c.colour) << c.relation;
        uint32_t colour = 0;
        // The lookup by agent id must agree with the view's own answer.
        AvCharGetColor(&colour, agent, 0);
        EXPECT_EQ(colour, c.colour);
        ++agent;
    }
}

TEST_F(AvCharDataTest, AttackSpeedFromTheServerMustBeFiniteAndNotZero)
{
    AvChar* view = View(2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad half rejects the whole pair: {1, 0} has a usable interval, yet the interval must
    // still be 0 after the loop.
    const float bad[][2] = {{0, 1}, {1, 0}, {nan, 1}, {1, INFINITY}};
    for (const auto& b : bad)
        AvCharSetAttackSpeed(2, b[0], b[1]);
    EXPECT_EQ(view->m_attackInterval, 0.0f);
    EXPECT_EQ(view->m_attackModifier, 1.0f);
}

} // namespace
