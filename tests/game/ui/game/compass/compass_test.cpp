// The compass: its geometry and flag keys on their own, then the frame on
// the game view's test world (command keys, flag commands on the game
// channel, flag and ping messages).
#include "base/rtl/file.h"
#include "engine/frame/frrecord.h"
#include "engine/gr/grimage.h"
#include "game/const/constmission.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/char/cli/charcliint.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/compass/compassint.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // A knot as the stroke request carries it: y in the high half, x low.
    static uint32_t Knot(int32_t x, int32_t y) { return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF); }
    // A rendered frame of `seconds`: the per-frame update of the frames.
    void Render(float seconds)
    {
        FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
        Step(seconds);
    }
    uint32_t Compass() { return FrameGetChild(m_view, GM_CONTROL_COMPASS); }
    uint32_t Ask(uint32_t msgId, uint32_t arg = 0)
    {
        return FrameAsk<uint32_t>(Compass(), msgId, 0xDEAD, &arg);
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
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x19, inf, inf, 0}})); // on plane 0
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


TEST(CompassGeom, ATwoKnotRibbonHasFivePairsAndFourQuads)
{
    const float points[2][2] = {{10, 10}, {50, 10}};
    const float intensities[2] = {1, 0.5f};
    const uint32_t color = 0xFFFFFFFF;
    const unsigned count = 2;
    ASSERT_EQ(CompassRibbonVertices(2, 1), 10u);
    ASSERT_EQ(CompassRibbonIndices(2, 1), 24u);
    CompassVertex vertices[10];
    uint16_t indices[24];
    CompassRibbonBuild(points, intensities, &color, &count, 1, 30, 10, 100, vertices, indices);
    // Along x: the edges lie 1.92 units above and below; v 0 at the first
    // knot, 0.25 between, 0.5 at the last.
    EXPECT_FLOAT_EQ(vertices[0].x, 10);
    EXPECT_NEAR(std::fabs(vertices[0].y - vertices[1].y), 3.84f, 1e-4f);
    EXPECT_FLOAT_EQ(vertices[0].v, 0);
    EXPECT_FLOAT_EQ(vertices[2].v, 0.25f);
    EXPECT_FLOAT_EQ(vertices[8].v, 0.5f);
    EXPECT_FLOAT_EQ(vertices[8].x, 50);
    EXPECT_EQ(vertices[0].color >> 24, 255u);
    EXPECT_EQ(vertices[8].color >> 24, 127u);
    for (uint16_t index : indices)
        EXPECT_LT(index, 10u);
    // Points beyond the drawing circle are drawn on it.
    CompassRibbonBuild(points, intensities, &color, &count, 1, 10, 10, 20, vertices, indices);
    EXPECT_NEAR(vertices[8].x, 30, 2);
}

namespace {
uint32_t s_compassTestNow = 1000;
uint32_t CompassTestNow()
{
    return s_compassTestNow;
}
} // namespace

TEST_F(CompassTest, StrokesSendTheirKnotsAndFadeAndRemoteOnesReplay)
{
    AddAgents();
    Create();
    CCompassCanvas canvas(Compass());
    canvas.m_now = CompassTestNow;
    canvas.Resize(CompassSquare{0, 0, 256});
    const CompassView view;
    s_compassTestNow = 1000;
    canvas.Update(view, 0);
    Sent();

    // A click: a ping and one knot.
    EXPECT_TRUE(canvas.BeginStroke(960, 0));
    EXPECT_TRUE(canvas.EndStroke(960, 0));
    EXPECT_EQ(canvas.m_pings.size(), 1u);
    EXPECT_TRUE(canvas.m_strokes.empty());
    // No new line until that knot is sent.
    EXPECT_FALSE(canvas.BeginStroke(0, 0));
    s_compassTestNow += 260;
    canvas.Update(view, 0);
    EXPECT_EQ(Sent(), (GmChanTest::Records{Rec(0x29, 0, List{Knot(10, 0)})}));

    // A line: a knot only every 25 ms; in between the last point follows.
    EXPECT_TRUE(canvas.BeginStroke(0, 0));
    s_compassTestNow += 10;
    canvas.ExtendStroke(100, 0);
    EXPECT_EQ(canvas.m_strokes[0].points.size(), 2u);
    EXPECT_TRUE(canvas.m_pending.empty());
    s_compassTestNow += 20;
    canvas.ExtendStroke(200, 0);
    EXPECT_EQ(canvas.m_strokes[0].points.size(), 3u);
    EXPECT_EQ(canvas.m_pending.size(), 2u); // the first point and this one
    EXPECT_FALSE(canvas.EndStroke(300, 0));
    EXPECT_EQ(canvas.m_pending.size(), 3u);
    s_compassTestNow += 250;
    canvas.Update(view, 0);
    // Line 1 with its three knots: the first point, the one 30 ms on and
    // the end (a knot is 96 units of the canvas).
    EXPECT_EQ(Sent(), (GmChanTest::Records{Rec(0x29, 1, List{Knot(0, 0), Knot(2, 0), Knot(3, 0)})}));
    EXPECT_EQ(canvas.m_vertexCount, CompassRibbonVertices(3, 1));
    // Five seconds on the line is gone and its id free again.
    s_compassTestNow += 5100;
    canvas.Update(view, 0);
    EXPECT_TRUE(canvas.m_strokes.empty());
    EXPECT_EQ(canvas.m_vertexCount, 0u);

    // Another member's line replays at the drawing speed: a knot 10 ms
    // ahead shows at 0.6, one 35 ms ahead not at all.
    const int32_t knots[2][2] = {{0, 0}, {10, 0}};
    canvas.RemoteStroke(9, 3, 2, knots);
    s_compassTestNow += 15;
    canvas.Update(view, 0);
    ASSERT_EQ(canvas.m_vertexCount, 10u);
    EXPECT_EQ(canvas.m_ribbonVertices[0].color >> 24, 153u);
    EXPECT_EQ(canvas.m_ribbonVertices[8].color >> 24, 0u);
    // A lone knot of a new line is a ping.
    const size_t pings = canvas.m_pings.size();
    canvas.RemoteStroke(9, 4, 1, knots);
    EXPECT_EQ(canvas.m_pings.size(), pings + 1);
}

TEST_F(CompassTest, AFloodOfRemoteLinesIsCapped)
{
    AddAgents();
    Create();
    CCompassCanvas canvas(Compass());
    canvas.m_now = CompassTestNow;
    canvas.Resize(CompassSquare{0, 0, 256});
    int32_t knots[16][2] = {};
    for (unsigned i = 0; i < 16; ++i)
        knots[i][0] = int32_t(i);
    // Twenty lines of one player: eight kept.
    for (uint32_t id = 0; id < 20; ++id)
        canvas.RemoteStroke(5, id, 16, knots);
    EXPECT_EQ(canvas.m_strokes.size(), CCompassCanvas::MAX_REMOTE_STROKES);
    // One line past its point cap keeps the cap.
    for (unsigned batch = 0; batch < 100; ++batch)
        canvas.RemoteStroke(6, 1, 16, knots);
    EXPECT_EQ(canvas.m_strokes.back().points.size(), CCompassCanvas::MAX_STROKE_POINTS);
    // Many players: the points drawn stay within the buffer's reach.
    for (uint32_t player = 100; player < 140; ++player)
        for (uint32_t id = 0; id < 8; ++id)
            for (unsigned batch = 0; batch < 4; ++batch)
                canvas.RemoteStroke(player, id, 16, knots);
    s_compassTestNow += 2000;
    canvas.Update(CompassView{}, 0);
    EXPECT_LE(canvas.m_vertexCount, 65536u);
    EXPECT_GT(canvas.m_vertexCount, 0u);
}

// The hovered button's tip: the clear-all, a placed flag, the party flag
// (as the party's leader or not) and each hero's, set once a kind and
// cleared when nothing is hovered.
TEST_F(CompassTest, TheSelectorTipFollowsTheHoveredButton)
{
    CCompassSelector selector;
    selector.Resize(CompassSquare{0, 0, 256});
    // {hover, clear-all, placed, leader, kind}
    const unsigned cases[][5] = {{8, 1, 0x1, 0, 0}, {0, 0, 0x1, 0, 1}, {2, 0, 0x4, 1, 1},
                                 {0, 0, 0, 0, 2},   {0, 0, 0, 1, 3},   {1, 0, 0, 0, 4},
                                 {3, 0, 0x1, 0, 6}, {8, 0, 0, 0, 7}};
    for (const auto& c : cases) {
        selector.m_hover = c[0];
        selector.m_clearHover = c[1] != 0;
        EXPECT_EQ(selector.TipKind(c[2], c[3] != 0), c[4]) << c[0] << "/" << c[2];
    }
    EXPECT_EQ(std::u16string(CCompassSelector::TipText(5, u"Koss")),
              std::u16string(TextEncode(50496, TEXT_PARAM_LITERAL_1, u"Koss", TEXT_PARAM_END)));
    EXPECT_EQ(CCompassSelector::TipText(7, nullptr), nullptr);

    const uint32_t frame = FrameCreate(0, 0, 901, FrameDefProc, nullptr, u"TipHost");
    selector.m_hover = 1;
    selector.m_clearHover = false;
    selector.UpdateTip(frame, 0, u"Koss");
    EXPECT_TRUE(FrameHasTooltip(frame));
    EXPECT_EQ(selector.m_tipKind, 4u);
    selector.m_hover = CCompassSelector::NONE;
    selector.UpdateTip(frame, 0, nullptr);
    EXPECT_FALSE(FrameHasTooltip(frame));
    EXPECT_EQ(selector.m_tipKind, CCompassSelector::TIP_NONE);
    FrameDestroy(frame);
}

// A flag drag's cursor by the armed flag; a refused drop's wins.
TEST_F(CompassTest, TheDragCursorFollowsTheArmedFlag)
{
    // {armed, accepted, file}
    const uint32_t cases[][3] = {{0, 1, 265536}, {8, 1, 265536}, {1, 1, 265538}, {2, 1, 265540},
                                 {3, 1, 265542}, {4, 1, 265538}, {7, 1, 265538}, {2, 0, 89820}};
    for (const auto& c : cases)
        EXPECT_EQ(CompassDragCursorFile(c[0], c[1] != 0), c[2]) << c[0] << "/" << c[1];
}

TEST_F(CompassTest, TheSelectorRingHitsItsButtonsInTheirIntervals)
{
    CCompassSelector selector;
    selector.Resize(CompassSquare{0, 0, 256});
    // A point of the upper ring (radius 0.42 of the side) at cosine c.
    auto hit = [&](float c, bool upper, uint32_t placed, bool* clearAll) {
        const float u = 0.42f * c, v = 0.42f * std::sqrt(1 - c * c) * (upper ? -1 : 1);
        unsigned button = 99;
        selector.HitTest((u + 0.5f) * 256, 256 - (v + 0.5f) * 256, placed, &button, clearAll);
        return button;
    };
    const struct
    {
        float c;
        unsigned button;
        bool clear;
    } cases[] = {{-0.4f, 0, false}, {-0.1f, 1, false}, {0.2f, 2, false},
                 {0.5f, 3, false},  {0.75f, 8, true},  {-0.7f, 8, false}};
    for (const auto& k : cases) {
        bool clearAll = false;
        EXPECT_EQ(hit(k.c, true, 1, &clearAll), k.button) << k.c;
        EXPECT_EQ(clearAll, k.clear) << k.c;
    }
    // Clear-all only while a flag is placed; the lower half hits nothing.
    bool clearAll = true;
    EXPECT_EQ(hit(0.75f, true, 0, &clearAll), 8u);
    EXPECT_FALSE(clearAll);
    EXPECT_EQ(hit(-0.4f, false, 1, &clearAll), 8u);

    // Two heroes, no henchmen: buttons 0..2 usable, button 3 unavailable.
    const uint32_t available = 0x7;
    EXPECT_EQ(CCompassSelector::ButtonImage(3, false, 8, 0, available), 23u);
    EXPECT_EQ(CCompassSelector::ButtonImage(1, false, 1, 0, available), 17u); // armed
    EXPECT_EQ(CCompassSelector::ButtonImage(2, false, 8, 0x4, available), 10u); // placed
    EXPECT_EQ(CCompassSelector::ButtonImage(0, true, 8, 0, available), 4u);
    EXPECT_EQ(CCompassSelector::ButtonImage(0, true, 0, 0, available), 12u);
    // Outside game maps nothing is available.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(CCompassSelector::ButtonImage(i, false, 8, 0, 0), 20 + i);
    EXPECT_EQ(CCompassSelector::ClearImage(true, 0), 26u);
    EXPECT_EQ(CCompassSelector::ClearImage(true, 0x2), 25u);
}

TEST_F(CompassTest, TheQuestMarkerPulsesOnTheRimBeyondRange)
{
    AddAgents();
    Create();
    CCompassTargets targets(Compass());
    targets.Resize(CompassSquare{0, 0, 256});
    const float heading[2] = {0, 1};
    const CompassView north = {0, 0, 0, 1};
    targets.ShowQuest(5, 9000, 0);
    EXPECT_EQ(targets.QuestId(), 5u);
    for (float dt : {0.1f, 0.7f, 1.3f}) {
        targets.Update(north, heading, dt);
        EXPECT_TRUE(targets.m_questOnRim);
        EXPECT_NEAR(targets.m_questPulse, 1.5f, 0.1001f);
    }
    targets.ShowQuest(5, 1000, 0);
    targets.Update(north, heading, 0.5f);
    EXPECT_FALSE(targets.m_questOnRim);
    EXPECT_NEAR(targets.m_questPulse, 1.0f, 0.2001f);
    // The spin: one turn in 16 s.
    const float spin = targets.m_spin;
    targets.Update(north, heading, 4);
    EXPECT_NEAR(std::fmod(spin - targets.m_spin + 6.2831853f, 6.2831853f), 6.2831853f / 4, 1e-3f);
    // A position of none hides it.
    targets.ShowQuest(5, INFINITY, 0);
    EXPECT_EQ(targets.QuestId(), 0xFFFFFFFFu);
    // An activation plays the arrival burst, which ends after a second; a
    // second activation starts it again.
    targets.ShowQuest(6, 100, 0, true);
    const uint32_t first = FrameGetChild(Compass(), COMPASS_CHILD_EFFECT);
    EXPECT_TRUE(first);
    Render(0.5f);
    targets.ShowQuest(6, 100, 0, true);
    const uint32_t second = FrameGetChild(Compass(), COMPASS_CHILD_EFFECT);
    EXPECT_TRUE(second);
    EXPECT_NE(first, second);
    Render(0.6f);
    EXPECT_TRUE(FrameGetChild(Compass(), COMPASS_CHILD_EFFECT));
    Render(0.6f);
    Step();
    EXPECT_FALSE(FrameGetChild(Compass(), COMPASS_CHILD_EFFECT));
}

namespace {
void CompassTestPutMarker(uint32_t id, float x, float y, uint32_t flags, uint32_t icon = 0)
{
    struct
    {
        uint32_t msgId, id;
        float x, y;
        uint32_t plane, byteValue, value1, value2;
        char16_t name[8];
    } m = {0x8c, id, x, y, 0, 0, flags, icon, {u'M', 0}};
    CharCliOnMarker(&m, nullptr);
}
void CompassTestRemoveMarker(uint32_t id)
{
    const uint32_t m[3] = {0x8d, id, 0};
    CharCliOnMarker(m, nullptr);
}
} // namespace

TEST_F(CompassTest, MarkersShowByTheirFlagsAndSitOnTheRimBeyondRange)
{
    AddAgents();
    Create();
    CompassTestPutMarker(1, 1000, 0, 0x2);    // on the compass
    CompassTestPutMarker(2, 0, 1000, 0x1);    // always visible, but not on the compass
    CompassTestPutMarker(3, 9000, 0, 0x3);    // beyond the disc
    CCompassMarkers markers;
    markers.Resize(CompassSquare{0, 0, 256});
    ASSERT_EQ(markers.m_entries.size(), 3u);
    EXPECT_TRUE(markers.m_entries.at(1).visible);
    EXPECT_FALSE(markers.m_entries.at(2).visible);
    EXPECT_TRUE(markers.m_entries.at(3).visible);
    markers.Update(CompassView{0, 0, 0, 1});
    // North up: east is right; the far one on the rim at 0.40625 of the side.
    const auto& far = markers.m_entries.at(3);
    EXPECT_NEAR(far.x, 128 + 0.40625f * 256, 0.01f);
    EXPECT_NEAR(far.y, 128, 0.01f);
    // Under a point within the hover distance; a flag at a marker's point.
    EXPECT_EQ(markers.MarkerUnder(far.x + 3, far.y), 3u);
    EXPECT_EQ(markers.MarkerUnder(128, 128), 0u);
    EXPECT_EQ(markers.MarkerAt(1010, 0), 1u);
    EXPECT_EQ(markers.MarkerAt(0, 1000), 0u);
    // A marker the client does not hold adds nothing.
    markers.MarkerChanged(0xFFFFFFF0u);
    EXPECT_EQ(markers.m_entries.size(), 3u);
}

// North up (preference flag 92): the player's own dot gives way to its
// arrow; otherwise the player is a dot in the centre like the others.
TEST_F(CompassTest, NorthUpDrawsThePlayerAsAnArrow)
{
    AddAgents();
    Create();
    CCompassTargets targets(Compass());
    targets.Resize(CompassSquare{0, 0, 256});
    const float heading[2] = {1, 0};
    const auto hasPlayer = [&] {
        return std::any_of(targets.m_dots.begin(), targets.m_dots.end(),
                           [](const CCompassTargets::CDot& d) { return d.agent == AGENT; });
    };
    targets.Update(CompassView{0, 0, 1, 0}, heading, 0.1f);
    EXPECT_TRUE(hasPlayer());
    PrefSetFlag(COMPASS_PREF_NORTH_UP, 1);
    targets.Update(CompassView{0, 0, 0, 1}, heading, 0.1f);
    EXPECT_FALSE(hasPlayer());
    EXPECT_TRUE(std::any_of(targets.m_dots.begin(), targets.m_dots.end(),
                            [](const CCompassTargets::CDot& d) { return d.agent == AGENT + 1; }));
    PrefSetFlag(COMPASS_PREF_NORTH_UP, 0);
}

TEST_F(CompassTest, MarkerIconsShareAtlasesOfSixteenAndFreedSlotsAreTakenAgain)
{
    AddAgents();
    Create();
    const uint32_t icon = 0x10123;
    for (uint32_t id = 1; id <= 16; ++id)
        CompassTestPutMarker(id, float(id) * 100, 0, 0x2, icon);
    CompassTestPutMarker(40, 0, 500, 0x2);         // names no icon
    CompassTestPutMarker(41, 0, 600, 0x1, icon);   // not on the compass
    CCompassMarkers markers;
    markers.Resize(CompassSquare{0, 0, 256});
    ASSERT_EQ(markers.m_atlases.size(), 1u);
    EXPECT_EQ(markers.m_entries.at(40).slot, CCompassMarkers::NO_SLOT);
    EXPECT_EQ(markers.m_entries.at(41).slot, CCompassMarkers::NO_SLOT);
    std::vector<uint32_t> slots;
    for (uint32_t id = 1; id <= 16; ++id)
        slots.push_back(markers.m_entries.at(id).slot);
    std::sort(slots.begin(), slots.end());
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(slots[s], s);
    EXPECT_TRUE(markers.m_atlases[0].texture && markers.m_atlases[0].buffer &&
                markers.m_atlases[0].model);

    // The 17th icon opens a second atlas; its quad shows cell 0 there.
    CompassTestPutMarker(17, 0, -300, 0x2, icon);
    markers.MarkerChanged(17);
    ASSERT_EQ(markers.m_atlases.size(), 2u);
    EXPECT_EQ(markers.m_entries.at(17).slot, 16u);
    markers.Update(CompassView{0, 0, 0, 1});
    EXPECT_EQ(markers.m_atlases[0].quads, 16u);
    EXPECT_EQ(markers.m_atlases[1].quads, 1u);
    const MapLayerVertex* quad = markers.m_atlases[1].vertices.data();
    const auto& entry = markers.m_entries.at(17);
    EXPECT_FLOAT_EQ(quad[0].x, entry.x - 16);
    EXPECT_FLOAT_EQ(quad[0].y, entry.y + 16);
    EXPECT_FLOAT_EQ(quad[3].u, 0.25f);
    EXPECT_FLOAT_EQ(quad[3].v, 0.25f);
    // Each quad samples its own cell: slot s at ((s mod 4) / 4, (s / 4) / 4).
    for (const MapLayerVertex* v = markers.m_atlases[0].vertices.data();
         v != markers.m_atlases[0].vertices.data() + 64; v += 4) {
        EXPECT_FLOAT_EQ(v[3].u - v[0].u, 0.25f);
        EXPECT_FLOAT_EQ(std::fmod(v[0].u * 4, 1.0f), 0.0f);
        EXPECT_FLOAT_EQ(std::fmod(v[0].v * 4, 1.0f), 0.0f);
    }

    // A removed marker frees its entry and slot; the next new marker takes
    // the slot instead of growing the atlases, and only drawn markers count.
    const uint32_t freed = markers.m_entries.at(5).slot;
    CompassTestRemoveMarker(5);
    markers.MarkerChanged(5);
    EXPECT_EQ(markers.m_entries.count(5), 0u);
    markers.Update(CompassView{0, 0, 0, 1});
    EXPECT_EQ(markers.m_atlases[0].quads, 15u);
    CompassTestPutMarker(18, 0, 300, 0x2, icon);
    markers.MarkerChanged(18);
    EXPECT_EQ(markers.m_entries.at(18).slot, freed);
    EXPECT_EQ(markers.m_atlases.size(), 2u);
    markers.Update(CompassView{0, 0, 0, 1});
    EXPECT_EQ(markers.m_atlases[0].quads, 16u);
}

TEST_F(CompassTest, TheMinimapRefillsOnlyPastItsMargin)
{
    AddAgents();
    Create();
    CCompassMap map;
    map.Resize(CompassSquare{0, 0, 256});
    CompassView view = {0, 0, 0, 1};
    map.Update(view);
    EXPECT_EQ(map.m_refills, 1u);
    // The window: 32-texel aligned around the disc's 9,000 units.
    EXPECT_EQ(map.m_loaded[0] % 32, 0);
    EXPECT_LE(map.m_loaded[0], int32_t(std::floor(-4500 / 96.0f)));
    EXPECT_GE(map.m_loaded[2], int32_t(std::ceil(4500 / 96.0f)));
    // A small step stays inside the window: nothing copied.
    view.cx = 500;
    map.Update(view);
    EXPECT_EQ(map.m_refills, 1u);
    // Past the margin the new strip comes in.
    view.cx = 4000;
    map.Update(view);
    EXPECT_EQ(map.m_refills, 2u);
    // Without a world texture every block is the dark fallback.
    const uint8_t fallback[8] = {0x04, 0x21, 0x04, 0x21, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(fallback, fallback + 8, map.m_blocks.begin()));
}

namespace {
// A one-level DXT1 image of random blocks: its bytes go to the archive as
// the file, the blocks are returned.
std::vector<uint8_t> CompassTestWriteChunk(HArchive archive, uint32_t fileId, uint32_t size,
                                           uint32_t seed)
{
    GrImageBits bits = GrImageAlloc(GR_FORMAT_DXT1, GrDims{size, size}, 1, nullptr);
    std::vector<uint8_t> blocks(size_t(size / 4) * (size / 4) * 8);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : blocks) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    std::memcpy(bits[0], blocks.data(), blocks.size());
    TArray<uint8_t> out;
    EXPECT_TRUE(
        GrImageSaveToMemory(&out, u"chunk.dds", bits, nullptr, GR_FORMAT_DXT1, GrDims{size, size}, 1));
    GrImageFree(bits);
    unsigned error = 0;
    HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, &error);
    EXPECT_TRUE(file) << error;
    if (file) {
        FileWrite(file, out.Ptr(), out.Count());
        HandleClose(file);
    }
    return blocks;
}
} // namespace

// The terrain cut from world 1's chunk images (4 x 8 chunks of 512 texels):
// each block of the window comes from the chunk under it; a chunk of another
// size and one without a file give the dark tile; four chunks stay loaded,
// the one loaded first goes first.
TEST_F(CompassTest, TheMinimapCutsItsBlocksFromTheChunkImages)
{
    AddAgents();
    Create();
    const auto chunkFile = [](uint32_t x, uint32_t y) {
        return ConstWorldMapGetChunkFile(1, ConstWorldChunk{x, y});
    };
    const std::vector<uint8_t> chunk00 =
        CompassTestWriteChunk(m_env.Archive(), chunkFile(0, 0), CCompassMap::CHUNK, 1);
    CompassTestWriteChunk(m_env.Archive(), chunkFile(1, 0), 256, 2); // not 512 x 512
    CCompassMap map;
    map.Resize(CompassSquare{0, 0, 256});
    const float texel = 96;
    const float mapRect[4] = {0, 0, 2048 * texel, 4096 * texel};
    const uint32_t worldRect[4] = {0, 0, 2048, 4096};
    map.Start(1, mapRect, worldRect, 0);
    // The centre on texel (tx, ty) of the map, y downward.
    const auto at = [&](float tx, float ty) {
        map.Update(CompassView{tx * texel, mapRect[3] - ty * texel, 0, 1});
    };
    // The block of window texel (tx, ty) as the texture holds it.
    const auto block = [&](int32_t tx, int32_t ty) {
        const size_t bx = size_t(tx % 128) / 4, by = size_t(ty % 128) / 4;
        return std::vector<uint8_t>(map.m_blocks.begin() + (by * 32 + bx) * 8,
                                    map.m_blocks.begin() + (by * 32 + bx + 1) * 8);
    };
    const auto chunkBlock = [](const std::vector<uint8_t>& blocks, int32_t tx, int32_t ty) {
        const size_t i = (size_t(ty / 4) * 128 + size_t(tx / 4)) * 8;
        return std::vector<uint8_t>(blocks.begin() + i, blocks.begin() + i + 8);
    };
    const std::vector<uint8_t> dark = {0x04, 0x21, 0x04, 0x21, 0, 0, 0, 0};

    at(256, 256); // window 192..320 both ways, all in chunk (0, 0)
    ASSERT_EQ(map.m_loaded[0], 192);
    ASSERT_EQ(map.m_loaded[3], 320);
    EXPECT_EQ(map.m_chunkLoads, 1u);
    for (const auto& t : {std::pair{192, 192}, std::pair{316, 200}, std::pair{260, 316}})
        EXPECT_EQ(block(t.first, t.second), chunkBlock(chunk00, t.first, t.second))
            << t.first << ", " << t.second;
    // A step past the margin copies the new strip only, from the same chunk.
    at(300, 256);
    EXPECT_EQ(map.m_loaded[0], 224);
    EXPECT_EQ(map.m_chunkLoads, 1u);
    EXPECT_EQ(block(344, 200), chunkBlock(chunk00, 344, 200));

    // Chunk (1, 0) is 256 texels: dark; so is chunk (2, 0), which has no file.
    at(600, 256);
    EXPECT_EQ(block(600, 256), dark);
    at(1100, 256);
    EXPECT_EQ(block(1100, 256), dark);
    at(1600, 256);
    at(256, 700); // the fifth chunk: (0, 0), loaded first, is let go
    const unsigned loads = map.m_chunkLoads;
    EXPECT_EQ(loads, 5u);
    at(256, 256);
    EXPECT_EQ(map.m_chunkLoads, loads + 1);
    EXPECT_EQ(block(256, 256), chunkBlock(chunk00, 256, 256));
}
