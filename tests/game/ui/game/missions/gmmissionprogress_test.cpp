// Mission progress: where the items go by the panel's shape and quarter,
// the gliding bars of map 467 against the closed-form spring, and the
// server's values kept within the bar.
#include "engine/controls/ctlprogress.h"
#include "game/mission/missionclock.h"
#include "game/ui/game/missions/gmmissionprogress.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <cmath>

TEST(MissionProgressLayout, ByShapeAndQuarter)
{
    const std::vector<FramePoint> sizes = {{100, 20}, {80, 30}};
    const struct
    {
        float w, h;
        bool lower, left;
        std::vector<FramePoint> pos;
        uint32_t orientation;
    } cases[] = {
        // Wide, upper right: downward from the top, right-aligned, 3 apart.
        {200, 100, false, false, {{100, 80}, {120, 47}}, MISSION_PROGRESS_HORIZONTAL},
        // Wide, lower left: upward from the bottom, left-aligned.
        {200, 100, true, true, {{0, 0}, {0, 23}}, MISSION_PROGRESS_HORIZONTAL},
        // Tall, lower left: rightward from the left edge, 2 apart, at the bottom.
        {100, 200, true, true, {{0, 0}, {102, 0}}, MISSION_PROGRESS_VERTICAL},
        // Tall, upper right: leftward from the right edge, at the top.
        {100, 200, false, false, {{0, 180}, {-82, 170}}, MISSION_PROGRESS_VERTICAL},
    };
    for (const auto& c : cases) {
        const auto places = MissionProgressLayout(c.w, c.h, c.lower, c.left, sizes);
        ASSERT_EQ(places.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(places[i].pos.x, c.pos[i].x) << c.w << "x" << c.h << " " << i;
            EXPECT_FLOAT_EQ(places[i].pos.y, c.pos[i].y) << c.w << "x" << c.h << " " << i;
            EXPECT_EQ(places[i].orientation, c.orientation);
        }
    }
}

TEST(MissionProgressLayout, TheGlideFollowsTheCriticallyDampedSpringWithoutOvershoot)
{
    // x(t) = T + (d0 + (v0 + w d0) t) e^(-w t), w = 2 / 0.5.
    const float omega = 4, dt = 1.0f / 60;
    MissionProgressSmooth s = {0.2f, 0.9f, 0};
    const float d0 = s.shown - s.target;
    float t = 0, previous = s.shown;
    for (int i = 0; i < 120; ++i) {
        MissionProgressSmoothStep(&s, dt);
        t += dt;
        const float exact = s.target + (d0 + omega * d0 * t) * std::exp(-omega * t);
        EXPECT_NEAR(s.shown, exact, 2e-3) << "at " << t;
        EXPECT_GE(s.shown, previous);
        EXPECT_LE(s.shown, s.target);
        previous = s.shown;
    }
}

TEST(MissionProgressLayout, ServerValuesAreClamped)
{
    EXPECT_EQ(MissionProgressClamp(NAN), 0.0f);
    EXPECT_EQ(MissionProgressClamp(-3), 0.0f);
    EXPECT_EQ(MissionProgressClamp(7), 1.0f);
    EXPECT_EQ(MissionProgressClamp(INFINITY), 1.0f);
    EXPECT_FLOAT_EQ(MissionProgressClamp(0.25f), 0.25f);
}

class MissionProgressTest : public GmMsgTest
{
  protected:
    void TearDown() override
    {
        MissionCliHudReset();
        GmMsgTest::TearDown();
    }
    uint32_t Control(uint32_t id)
    {
        const uint32_t panel = FrameGetChild(m_view, GM_CONTROL_MISSION_PROGRESS);
        const uint32_t item = panel ? FrameGetChild(panel, id) : 0;
        const uint32_t bar = item ? FrameGetChild(item, 0) : 0;
        return bar ? FrameGetChild(bar, 0) : 0;
    }
    static uint32_t Value(uint32_t control)
    {
        return FrameAsk<uint32_t>(control, CTLPROGRESS_MSG_GET_CURRENT);
    }
};

TEST_F(MissionProgressTest, BarsJumpElsewhereAndKeepTheServersValuesInRange)
{
    Create();
    MissionCliOnBarCreate(2, u"", u"", 0, 0.0f, 0.5f, 0, 0);
    MissionCliOnBarCreate(3, u"", u"", 0, 0.0f, NAN, 0, 0);
    MissionCliOnBarCreate(4, u"", u"", 0, 0.0f, 9.0f, 0, 0);
    ASSERT_TRUE(Control(2) && Control(3) && Control(4));
    EXPECT_EQ(Value(Control(2)), 1024u);
    EXPECT_EQ(Value(Control(3)), 0u);
    EXPECT_EQ(Value(Control(4)), 2048u);
    MissionCliOnBarUpdate(2, 0, 0.0f, 0.75f, 0, 0);
    EXPECT_EQ(Value(Control(2)), 1536u);
    // Each item stands on a dim ground inside the HUD's frame art.
    Step(0.5f);
    Step();
    const uint32_t item = FrameGetParent(FrameGetParent(Control(2)));
    unsigned count = 0;
    FrContentGetLayer(FrameLookup(item), 0, &count);
    EXPECT_EQ(count, 2u);
    // Removed: faded out and gone.
    MissionCliOnBarRemove(2);
    Step(0.5f);
    Step();
    EXPECT_FALSE(Control(2));
}

TEST_F(MissionProgressTest, OnTheGlidingMapTheBarMovesTowardItsValue)
{
    MissionCliGetContext()->mapId = MISSION_PROGRESS_SMOOTH_MAP;
    Create();
    MissionCliOnBarCreate(1, u"", u"", 0, 0.0f, 0.0f, 0, 0);
    ASSERT_TRUE(Control(1));
    MissionCliOnBarUpdate(1, 0, 0.0f, 1.0f, 0, 0);
    EXPECT_EQ(Value(Control(1)), 0u);
    uint32_t previous = 0;
    for (int i = 0; i < 6; ++i) {
        Step(0.1f);
        const uint32_t now = Value(Control(1));
        EXPECT_GT(now, previous) << i;
        EXPECT_LT(now, 2048u) << i;
        previous = now;
    }
    for (int i = 0; i < 60; ++i)
        Step(0.1f);
    EXPECT_NEAR(double(Value(Control(1))), 2048.0, 2.0);
}
