// The character view itself: water flags, the fade, the status bar's
// rebuild rule and strip, flushing and the targeting band.
#include "game/agentview/avchar.h"
#include "tests/game/agentview/avchartest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// A view whose every fired trigger makes the next one: a flush never
// settles by itself.
class AvCharEndlessView : public AvChar
{
  public:
    explicit AvCharEndlessView(uint32_t agent) : AvChar(agent, 0, 3, 0) {}
    void OnTrigger(CTrigger* trigger) override
    {
        if (trigger->m_type != 3)
            return;
        ++m_fired;
        Again(0.0f);
    }
    void Again(float seconds)
    {
        m_triggerList.LinkTail(AvTriggerCreate(3, seconds, 0, nullptr, m_agentId));
        m_animFlags |= ANIM_FLAG_END_PENDING;
    }
    unsigned m_fired = 0;
};

class AvCharViewTest : public AvCharTest
{
  protected:
    void SetUp() override
    {
        AvCharTest::SetUp();
        m_view = View(1);
    }
    AvChar* m_view = nullptr;
};

TEST_F(AvCharViewTest, WaterDepth)
{
    // z grows downwards: below the water level means a larger z.
    struct
    {
        float z;
        bool inWater, deep;
    } cases[] = {
        {100.0f, false, false}, // at the level
        {100.5f, true, false},  // just under
        {124.0f, true, false},  // exactly 24 below: not deep
        {124.001f, true, true}, // deeper
        {99.0f, false, false},  // out again
    };
    for (const auto& c : cases) {
        m_view->m_pos[2] = c.z;
        m_view->WaterStep(100.0f);
        EXPECT_EQ((m_view->m_charFlags & CHAR_FLAG_IN_WATER) != 0, c.inWater) << c.z;
        EXPECT_EQ((m_view->m_charFlags & CHAR_FLAG_DEEP_WATER) != 0, c.deep) << c.z;
    }
}

TEST_F(AvCharViewTest, FadeStopsAtItsTarget)
{
    // Rate 0 with a target elsewhere leaves the value.
    m_view->m_fadeTarget = 0.5f;
    m_view->UpdateFade(1.0f);
    EXPECT_EQ(m_view->m_fadeCurrent, 1.0f);

    EXPECT_EQ(AvCharFadeTo(1, 0.0f, 1000), 1000u);
    m_view->UpdateFade(0.5f);
    EXPECT_NEAR(m_view->m_fadeCurrent, 0.5f, 1e-6);
    EXPECT_EQ(m_view->m_alphaMax, 127);
    EXPECT_TRUE(m_view->m_flags & VIEW_FLAG_CINEMATIC_FADE);
    m_view->UpdateFade(2.0f); // overshoot stops at the target
    EXPECT_EQ(m_view->m_fadeCurrent, 0.0f);
    EXPECT_EQ(m_view->m_alphaMax, 0);

    AvCharFadeTo(1, 1.0f, 0); // at once
    EXPECT_EQ(m_view->m_fadeCurrent, 1.0f);
    EXPECT_EQ(m_view->m_alphaMax, 255);
    EXPECT_FALSE(m_view->m_flags & VIEW_FLAG_CINEMATIC_FADE);
}

TEST_F(AvCharViewTest, StatusBarRebuildsOnAStepOrOnReachingZero)
{
    IAgentView::CharStat& health = m_view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    auto step = [&](float value) {
        health.value = value;
        const unsigned before = m_view->m_statusBar.rebuilds;
        m_view->UpdateStatusBar();
        return m_view->m_statusBar.rebuilds != before;
    };
    EXPECT_FALSE(step(1.0f));   // full and not highlighted: untouched
    EXPECT_FALSE(step(0.996f)); // less than 0.005 below the shown 1.0
    EXPECT_TRUE(step(0.99f));
    EXPECT_EQ(m_view->m_statusBar.fill, 0.99f);
    EXPECT_FALSE(step(0.986f));
    EXPECT_TRUE(step(0.003f));
    EXPECT_TRUE(step(0.0f)); // within 0.005 but reaching 0
    EXPECT_FALSE(step(0.0f));
    // Highlighting switches the fill layer's row even at full health.
    health.value = 1.0f;
    m_view->SetFlag(VIEW_FLAG_HIGHLIGHT, true);
    EXPECT_TRUE(step(1.0f));
    EXPECT_EQ(m_view->m_statusBar.highlighted, 1u);
}

TEST_F(AvCharViewTest, StatusBarStrip)
{
    float v[AVCHAR_BAR_VERTICES * AVCHAR_BAR_FLOATS];
    auto x = [&](unsigned vertex) { return v[vertex * AVCHAR_BAR_FLOATS]; };
    CharStatusBarBuild(0.5f, false, v);
    // Left end, middle, right end and rest along 27 units from -13.5.
    EXPECT_NEAR(x(0), -13.5f, 1e-5);
    EXPECT_NEAR(x(1), -13.5f + 27.0f / 63.0f, 1e-5);
    EXPECT_NEAR(x(9), 0.0f, 1e-5); // the right end closes at the fill
    EXPECT_NEAR(x(13), 13.5f, 1e-5);
    EXPECT_NEAR(v[2], -1.5f, 1e-6);
    EXPECT_NEAR(v[2 * AVCHAR_BAR_FLOATS + 2], 1.5f, 1e-6);
    // Rows: the frame's filled part row 2, its rest row 3, the fill row 0.
    EXPECT_NEAR(v[4], (2 * 32 + 2) / 128.0f, 1e-6);
    EXPECT_NEAR(v[12 * AVCHAR_BAR_FLOATS + 4], (3 * 32 + 2) / 128.0f, 1e-6);
    EXPECT_NEAR(v[6], 2 / 128.0f, 1e-6);
    // A nearly empty bar has ends of half the fill; highlighted uses row 1.
    CharStatusBarBuild(0.02f, true, v);
    EXPECT_NEAR(x(1) - x(0), 27.0f * 0.01f, 1e-5);
    EXPECT_NEAR(v[6], (32 + 2) / 128.0f, 1e-6);
}

TEST_F(AvCharViewTest, FlushShowsTheDamageAndLeavesNothingBehind)
{
    AvCharChangeHealth(1, 2, -0.4f, 0, 0);
    AvCharSetStatusDot(1, 3);
    for (uint32_t type : {9, 10}) // a fidget and a footstep: discarded
        m_view->m_triggerList.LinkTail(AvTriggerCreate(type, 5.0f, 0, nullptr, 1));
    m_view->m_animFlags |= ANIM_FLAG_FOOTSTEP_PENDING;
    m_view->Flush();
    EXPECT_TRUE(m_view->m_effectQueue.Empty());
    EXPECT_TRUE(m_view->m_actionQueue.Empty());
    EXPECT_TRUE(m_view->m_actionSidelineQueue.Empty());
    EXPECT_TRUE(m_view->m_triggerList.Empty());
    EXPECT_FALSE(m_view->m_animFlags & ANIM_FLAG_FOOTSTEP_PENDING);
    EXPECT_NEAR(m_view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.6f, 1e-6);
    EXPECT_EQ(m_view->m_statusDot, 3);
}

TEST_F(AvCharViewTest, AFlushThatNeverSettlesStopsAndEndsEmpty)
{
    MakeAgent(2, 100, 0);
    auto* view = new AvCharEndlessView(2);
    ManagerAddAgent(view);
    view->Again(5.0f);
    AvCharChangeHealth(2, 1, -0.1f, 0, 0);
    view->Flush();
    // 100 passes and the final round, then everything left is dropped.
    EXPECT_EQ(view->m_fired, 101u);
    EXPECT_TRUE(view->m_triggerList.Empty());
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_FALSE(view->m_animFlags & ANIM_FLAG_END_PENDING);
}

TEST_F(AvCharViewTest, HitBandOfTheLivingAndTheDead)
{
    // Radius 20, height 120 standing at z 0; rays across at a height.
    auto hit = [&](float z) {
        float distance = 5000;
        return m_view->HitTest({-100, 0, z}, {1, 0, 0}, &distance);
    };
    EXPECT_TRUE(hit(-50));
    EXPECT_FALSE(hit(-10));  // below 0.2 of the height
    EXPECT_FALSE(hit(-110)); // above 0.8
    m_view->m_charFlags |= CHAR_FLAG_DEAD;
    EXPECT_TRUE(hit(-10));
    EXPECT_FALSE(hit(-50));
    m_view->m_alpha = 0;
    EXPECT_FALSE(hit(-10));
}

TEST_F(AvCharViewTest, WorldViewAndShadowDistance)
{
    ASSERT_NE(AvCharWorld(), nullptr);
    EXPECT_EQ(AvCharWorld()->m_agentId, 0u);
    EXPECT_EQ(AvCharWorld()->m_model, nullptr);
    EXPECT_EQ(AvCharShadowDistanceMax(), 1500.0f);
}

TEST_F(AvCharViewTest, TheManagersStepAdvancesTheMarkerBob)
{
    const float start = AvCharGetBobPhase();
    ManagerStep(0.25f);
    EXPECT_NEAR(AvCharGetBobPhase(), std::fmod(start + 2.0f, 6.2831855f), 1e-5);
    ManagerStep(0.5f); // past a full turn: wraps
    EXPECT_NEAR(AvCharGetBobPhase(), std::fmod(start + 6.0f, 6.2831855f), 1e-5);
}

} // namespace

// A program that ends with triggers still queued (exit() from a library's
// fatal error handler, say) lets the queue go before the pool its triggers
// live in.
TEST(AvTriggerDeathTest, AnExitWithTriggersQueuedEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AvTriggerInit();
            AvTriggerCreate(9, 5.0f, 0, nullptr, 1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
