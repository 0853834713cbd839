// The compass: its geometry and flag keys on their own, then the frame on
// the game view's test world (command keys, flag commands on the game
// channel, flag and ping messages).
#include "game/char/cli/charcliint.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/compass/compassint.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CompassGeom, MeasureKeepsTheAspectInsideTheOffer)
{
    const struct
    {
        float w, h, outW, outH;
    } cases[] = {
        {100, 200, 100, 110},
        {200, 100, 90.909f, 100},
        {100, 110, 100, 110},
    };
    for (const auto& c : cases) {
        const FramePoint size = CompassMeasure(c.w, c.h);
        EXPECT_NEAR(size.x, c.outW, 0.001f) << c.w << " x " << c.h;
        EXPECT_NEAR(size.y, c.outH, 0.001f) << c.w << " x " << c.h;
    }
    // The square sits at the top of the frame.
    const CompassSquare square = CompassSquareOf(100, 110);
    EXPECT_FLOAT_EQ(square.side, 100);
    EXPECT_FLOAT_EQ(square.y0, 10);
}

TEST(CompassGeom, WorldPointsRoundTripUnderEveryView)
{
    const float s = std::sqrt(0.5f);
    const CompassView views[] = {
        {100, -50, 0, 1},    // north up
        {100, -50, 1, 0},    // camera looking east
        {-3000, 7000, s, -s}, // south-east
    };
    for (const CompassView& view : views) {
        const float points[][2] = {{100, -50}, {1200, 800}, {-4400, 30}};
        for (const auto& point : points) {
            float u, v, x, y;
            CompassWorldToUnit(view, point[0], point[1], &u, &v);
            CompassUnitToWorld(view, u, v, &x, &y);
            EXPECT_NEAR(x, point[0], 0.05f);
            EXPECT_NEAR(y, point[1], 0.05f);
        }
    }
    // What lies ahead of the camera is drawn straight up, 4,500 units on
    // the disc's rim.
    float u, v;
    CompassWorldToUnit(CompassView{0, 0, 1, 0}, 4500, 0, &u, &v);
    EXPECT_NEAR(u, 0, 1e-6f);
    EXPECT_NEAR(v, COMPASS_DISC_RADIUS, 1e-6f);
    // North up: east is right.
    CompassWorldToUnit(CompassView{0, 0, 0, 1}, 4500, 0, &u, &v);
    EXPECT_NEAR(u, COMPASS_DISC_RADIUS, 1e-6f);
    EXPECT_NEAR(v, 0, 1e-6f);
}

TEST(CompassGeom, HeadingKeepsTheLastDirectionWhileTheCameraLooksDown)
{
    float heading[2] = {0, 1};
    const float ahead[2] = {30, 40};
    CompassHeading(ahead, heading);
    EXPECT_FLOAT_EQ(heading[0], 0.6f);
    EXPECT_FLOAT_EQ(heading[1], 0.8f);
    const float down[2] = {0.01f, 0.01f};
    CompassHeading(down, heading);
    EXPECT_FLOAT_EQ(heading[0], 0.6f);
    const float bad[2] = {NAN, 1};
    CompassHeading(bad, heading);
    EXPECT_FLOAT_EQ(heading[1], 0.8f);
}

TEST(CompassGeom, RimClampAndMarkerAlpha)
{
    float u = 0.8f, v = 0.6f;
    EXPECT_TRUE(CompassClampToRadius(&u, &v, COMPASS_DISC_RADIUS));
    EXPECT_NEAR(std::sqrt(u * u + v * v), COMPASS_DISC_RADIUS, 1e-6f);
    EXPECT_NEAR(u / v, 0.8f / 0.6f, 1e-5f);
    u = 0.1f, v = 0.1f;
    EXPECT_FALSE(CompassClampToRadius(&u, &v, COMPASS_DISC_RADIUS));
    EXPECT_FLOAT_EQ(u, 0.1f);

    const struct
    {
        float g;
        uint32_t alpha;
    } ramp[] = {{0, 0}, {0.05f, 77}, {0.2f, 158}, {0.37f, 175}, {0.40625f, 191}, {0.6f, 191}};
    for (const auto& r : ramp)
        EXPECT_EQ(CompassMarkerAlpha(r.g, false), r.alpha) << r.g;
    EXPECT_EQ(CompassMarkerAlpha(0, true), 255u);
}

TEST(CompassGeom, FlagKeysArmAfterTheWindowAndADoublePressRemoves)
{
    CompassFlagKeys keys;
    // One press: armed when the timer fires, with a drag to start.
    EXPECT_EQ(CompassFlagKeyPress(&keys, 1, true, false), CompassKeyAction::StartTimer);
    EXPECT_EQ(keys.armed, COMPASS_FLAG_NONE);
    EXPECT_TRUE(CompassFlagKeyTimer(&keys));
    EXPECT_EQ(keys.armed, 1u);
    EXPECT_TRUE(keys.startDrag);
    // The same key again after the window disarms.
    keys.startDrag = false;
    EXPECT_EQ(CompassFlagKeyPress(&keys, 1, true, false), CompassKeyAction::StartTimer);
    EXPECT_TRUE(CompassFlagKeyTimer(&keys));
    EXPECT_EQ(keys.armed, COMPASS_FLAG_NONE);
    EXPECT_FALSE(keys.startDrag);

    // Twice within the window on a placed flag: removed, nothing armed.
    EXPECT_EQ(CompassFlagKeyPress(&keys, 2, true, true), CompassKeyAction::StartTimer);
    EXPECT_EQ(CompassFlagKeyPress(&keys, 2, true, true), CompassKeyAction::RemoveFlag);
    EXPECT_FALSE(CompassFlagKeyTimer(&keys));
    EXPECT_EQ(keys.armed, COMPASS_FLAG_NONE);
    // ... on an unplaced flag: nothing at all.
    EXPECT_EQ(CompassFlagKeyPress(&keys, 2, true, false), CompassKeyAction::StartTimer);
    EXPECT_EQ(CompassFlagKeyPress(&keys, 2, true, false), CompassKeyAction::StopTimer);
    EXPECT_FALSE(CompassFlagKeyTimer(&keys));
    EXPECT_EQ(keys.armed, COMPASS_FLAG_NONE);

    // An unavailable flag and one out of range are ignored; cancel disarms.
    EXPECT_EQ(CompassFlagKeyPress(&keys, 3, false, false), CompassKeyAction::None);
    EXPECT_EQ(CompassFlagKeyPress(&keys, 9, true, false), CompassKeyAction::None);
    EXPECT_EQ(CompassFlagKeyPress(&keys, 0, true, false), CompassKeyAction::StartTimer);
    CompassFlagKeyTimer(&keys);
    EXPECT_EQ(CompassFlagKeyPress(&keys, COMPASS_FLAG_NONE, true, false),
              CompassKeyAction::Disarm);
    EXPECT_EQ(keys.armed, COMPASS_FLAG_NONE);
}

class CompassTest : public GmMsgTest
{
  protected:
    uint32_t Compass() { return FrameGetChild(m_view, GM_CONTROL_COMPASS); }
    uint32_t Ask(uint32_t msgId, uint32_t arg = 0)
    {
        uint32_t answer = 0xDEAD;
        FrameSendMessage(Compass(), msgId, &arg, &answer);
        return answer;
    }
};

TEST_F(CompassTest, TheHudShowsTheCompassAndItsFlagCommandsGoToTheServer)
{
    AddAgents();
    Create();
    ASSERT_TRUE(Compass());
    EXPECT_EQ(Ask(COMPASS_MSG_GET_ARMED), COMPASS_FLAG_NONE);
    // Without heroes or henchmen no flag can be armed.
    Ask(COMPASS_MSG_COMMAND_KEY, 0);
    Step(0.25f);
    Step();
    EXPECT_EQ(Ask(COMPASS_MSG_GET_ARMED), COMPASS_FLAG_NONE);
    EXPECT_EQ(Ask(COMPASS_MSG_IS_FLAG_SET, 0), 0u);

    // The party flag from the server: placed; cancelling every flag asks the
    // server to remove it (both coordinates +infinity).
    CharCliContextGet()->mapPoint[0] = 100;
    CharCliContextGet()->mapPoint[1] = 200;
    EXPECT_EQ(Ask(COMPASS_MSG_IS_FLAG_SET, 0), 1u);
    Sent();
    Ask(COMPASS_MSG_CANCEL_ALL);
    const uint32_t inf = std::bit_cast<uint32_t>(INFINITY);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x19, inf, inf}}));
    // Outside game maps flag commands are not sent.
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    Ask(COMPASS_MSG_CANCEL_ALL);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CompassTest, PingsAreLimitedToEightAndAgeOut)
{
    AddAgents();
    Create();
    CCompassCanvas canvas(Compass());
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_TRUE(canvas.AddPing(float(i) * 100, 0, 0, 0xFFFF0000));
    EXPECT_FALSE(canvas.AddPing(0, 0, 0, 0xFFFF0000)); // the ninth
    EXPECT_FALSE(canvas.AddPing(NAN, 0, 0, 0xFFFF0000));
    canvas.Update(CompassView{}, 2.9f);
    EXPECT_EQ(canvas.m_pings.size(), 8u);
    canvas.Update(CompassView{}, 0.2f);
    EXPECT_TRUE(canvas.m_pings.empty());
    // A ping at an agent follows it and ends when its view goes.
    EXPECT_TRUE(canvas.AddPing(0, 0, AGENT + 1, 0xFFFF0000));
    canvas.Update(CompassView{}, 0.1f);
    EXPECT_FLOAT_EQ(canvas.m_pings[0].x, 100);
    canvas.AddPing(0, 0, 999, 0xFFFF0000);
    canvas.Update(CompassView{}, 0.1f);
    EXPECT_EQ(canvas.m_pings.size(), 1u);
}

