// The view objects: turning, standing on the ground of a written map, the
// fade with distance, the pick tests and the name plate's messages.
#include "tests/game/agentview/avtest.h"

#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avview.h"
#include "tools/mapfile/mapterrain.h"

#include <cmath>

namespace {

const float AVVIEW_PI = 3.1415927f;
const uint32_t AVVIEW_MAP_ID = 0x24695;

// A view whose plate text the test sets.
class AvPlateView : public AvAgent
{
  public:
    explicit AvPlateView(uint32_t agent) : AvAgent(agent, AV_TYPE_GADGET)
    {
        m_bounds[1][0] = 20;
        m_bounds[1][1] = 100;
    }
    void GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second) override
    {
        *plate = {m_text, 0, 0xFF00FF00, 0xC000FF00, 7};
        if (second)
            *second = {};
    }
    const char16_t* m_text = u"Chest";
};

class AvViewTest : public AvTest
{
  protected:
    AvAgent* Gadget(uint32_t agent, float x, float y)
    {
        MakeAgent(agent, x, y);
        auto* view = new AvPlateView(agent);
        ManagerAddAgent(view);
        return view;
    }
};

float Facing(const AvAgent* view)
{
    return std::atan2(view->m_dir[1], view->m_dir[0]);
}

} // namespace

TEST_F(AvViewTest, TurnsWithGainFloorAndSnap)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    AvAgent* view = MakeChar(1, 0, 0);
    ASSERT_FLOAT_EQ(Facing(view), 0);

    // Half a degree: done in one frame, whatever the frame.
    const float half = 0.5f * AVVIEW_PI / 180;
    AgentSetFacing(1, std::cos(half), std::sin(half), 1);
    EXPECT_TRUE(view->Turn(0.001f));
    EXPECT_NEAR(Facing(view), half, 1e-6);
    EXPECT_TRUE(view->m_flags & VIEW_FLAG_TURNING_POSITIVE);
    EXPECT_FALSE(view->Turn(0.001f));
    EXPECT_FALSE(view->m_flags & (VIEW_FLAG_TURNING_POSITIVE | VIEW_FLAG_TURNING_NEGATIVE));

    // Half a turn the other way: 20 rad/s at first, slowing with the angle
    // left until the floor of 5 rad/s at a quarter of pi, then a snap within
    // a degree.
    AgentSetFacing(1, -std::cos(half), -std::sin(half), 1);
    const float dt = 0.001f;
    float before = Facing(view);
    view->Turn(dt);
    EXPECT_NEAR(std::fabs(Facing(view) - before), 20 * dt, 1e-4);
    unsigned frames = 1;
    bool sawFloor = false;
    while (view->m_flags & (VIEW_FLAG_TURNING_POSITIVE | VIEW_FLAG_TURNING_NEGATIVE)) {
        before = Facing(view);
        const float left = std::fabs(std::remainder(std::atan2(-std::sin(half), -std::cos(half)) -
                                                         before,
                                                     2 * AVVIEW_PI));
        view->Turn(dt);
        float step = std::fabs(std::remainder(Facing(view) - before, 2 * AVVIEW_PI));
        if (left < AVVIEW_PI / 4 - 0.01f && left > 0.02f) {
            EXPECT_NEAR(step, 5 * dt, 1e-4) << "left " << left;
            sawFloor = true;
        } else if (left > AVVIEW_PI / 4 + 0.01f) {
            EXPECT_NEAR(step, left * 20 / AVVIEW_PI * dt, 1e-4) << "left " << left;
        }
        ASSERT_LT(++frames, 2000u);
    }
    EXPECT_TRUE(sawFloor);
    EXPECT_FLOAT_EQ(view->m_dir[0], -std::cos(half));
    EXPECT_FLOAT_EQ(view->m_dir[1], -std::sin(half));

    // A desired direction of (0, 0) counts as (1, 0).
    AgentSetFacing(1, 0, 0, 1);
    for (unsigned i = 0; i < 200; ++i)
        view->Turn(0.05f);
    EXPECT_FLOAT_EQ(view->m_dir[0], 1);
    EXPECT_FLOAT_EQ(view->m_dir[1], 0);
}

TEST_F(AvViewTest, FadesWithTheDistanceFromTheEye)
{
    SetRect(-9000, -9000, 9000, 9000);
    Start();
    AvAgent* view = MakeChar(1, 0, 0);
    view->SetAlphaMax(200);
    struct
    {
        float distance;
        unsigned alpha;
    } cases[] = {{100, 200}, {4750, 200}, {4875, 100}, {5000, 0}, {5001, 0}, {3000, 200}};
    for (const auto& c : cases) {
        Camera(c.distance, 0, 0, 0, 0, 0);
        view->Fade();
        EXPECT_EQ(view->m_alpha, c.alpha) << c.distance;
    }
    // Beyond 5,000 the view neither draws nor is picked.
    Camera(5001, 0, 0, 0, 0, 0);
    view->Fade();
    float distance = 10000;
    EXPECT_FALSE(view->HitTest({-100, 0, -50}, {1, 0, 0}, &distance));
    // A cinematic lifts the limit of views that keep no fade of their own.
    Camera(100, 0, 0, 0, 0, 0);
    AvCinematicBegin();
    view->Fade();
    EXPECT_EQ(view->m_alpha, 255);
    view->SetCinematicFade(true);
    view->Fade();
    EXPECT_EQ(view->m_alpha, 200);
    AvCinematicEnd();
}

TEST_F(AvViewTest, StandsOnTheGroundOfAWrittenMap)
{
    MapFileTerrain terrain = MapFileTerrainHills(64, 64);
    CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, Name(AVVIEW_MAP_ID));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(terrain));
    Put(AVVIEW_MAP_ID, 1, file.Serialize());
    ASSERT_TRUE(MapCreate(Name(AVVIEW_MAP_ID).c_str(), 0, nullptr, nullptr));
    SetRect(-3072, -3072, 3072, 3072);
    Start();
    // The map context read the terrain's grids once: its samples cover the
    // whole map, and the height iterator starts at the first sample.
    const AvMapTerrain* grids = AvMapGetTerrain();
    ASSERT_TRUE(grids);
    TrnRect all;
    MapGetTerrainGridRect(&all);
    EXPECT_EQ(grids->vertexRect.x0, all.x0);
    EXPECT_EQ(grids->vertexRect.y0, all.y0);
    EXPECT_EQ(grids->vertexRect.x1, all.x1);
    EXPECT_EQ(grids->vertexRect.y1, all.y1);
    TrnMapRectIter heights = grids->heights;
    TrnMapRectIter first;
    MapTerrainRectInit(&first, all);
    EXPECT_EQ(heights.Value(), first.Value());
    unsigned tiles = 0;
    EXPECT_EQ(grids->tiles, MapGetTerrainTiles(&tiles));
    EXPECT_EQ(grids->tileCount, tiles);
    AvAgent* view = MakeChar(1, 400, -700);
    const float radius = view->Radius() * 0.25f;
    AvUpdate(0.033f);
    float altitude = 0;
    ASSERT_TRUE(MapQueryAltitude({400, -700, 0, nullptr}, radius, &altitude, nullptr));
    EXPECT_FLOAT_EQ(view->m_pos[2], altitude - 1);
    EXPECT_FALSE(view->m_flags & VIEW_FLAG_NO_GROUND);
    // Moved, it follows the ground to its new place.
    AgentSetFacing(1, 1, 0, 1);
    AgentPoint to = AgentGetPoint(1);
    to.x = 1000;
    AgentMoveTo(1, to, AGENT_MAX_MOVE_SPEED, 1, 1);
    for (unsigned i = 0; i < 20; ++i)
        AvUpdate(0.05f);
    ASSERT_GT(view->m_pos[0], 500);
    ASSERT_TRUE(MapQueryAltitude({view->m_pos[0], view->m_pos[1], 0, nullptr}, radius, &altitude,
                                 nullptr));
    EXPECT_FLOAT_EQ(view->m_pos[2], altitude - 1);
    AvShutdown();
    m_started = false;
    EXPECT_FALSE(AvMapGetTerrain());
    MapDestroy();
    // Without terrain the context holds no grids.
    Start();
    EXPECT_FALSE(AvMapGetTerrain());
}

TEST_F(AvViewTest, PlateMessagesGoOutOncePerChange)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    AvAgent* view = Gadget(4, 0, 0);
    auto* plate = static_cast<AvPlateView*>(view);

    // No text: nothing to show.
    plate->m_text = u"";
    view->SetFlag(VIEW_FLAG_HOVER, true);
    EXPECT_EQ(MsgCount(0), 0u);
    view->SetFlag(VIEW_FLAG_HOVER, false);
    // Leaving the shown state tells the interface once even without text.
    EXPECT_EQ(MsgCount(AV_MSG_PLATE_HIDE, 4), 1u);
    ClearMsgs();

    plate->m_text = u"Chest";
    view->SetFlag(VIEW_FLAG_HOVER, true);
    ASSERT_EQ(MsgCount(AV_MSG_PLATE_SHOW, 4), 1u);
    const AvPlateMsg shown = s_msgs.back().As<AvPlateMsg>();
    EXPECT_EQ(shown.style, -6);
    EXPECT_EQ(shown.emphasis[0], 1u);
    EXPECT_EQ(shown.colour, 0xFF00FF00);
    EXPECT_EQ(shown.extra, 7u);
    // The same state again: nothing; a new style: one change.
    view->SetFlag(VIEW_FLAG_HOVER, true);
    view->SetFlag(VIEW_FLAG_FILTER_A, true);
    EXPECT_EQ(MsgCount(0), 1u);
    view->SetHighlight(true);
    EXPECT_EQ(MsgCount(AV_MSG_PLATE_CHANGE, 4), 1u);
    EXPECT_EQ(s_msgs.back().As<AvPlateMsg>().style, -4);
    EXPECT_EQ(s_msgs.back().As<AvPlateMsg>().highlight, 0x100u);
    // Losing the reasons one by one: only the last one hides the plate.
    view->SetFlag(VIEW_FLAG_HOVER, false);
    view->SetFlag(VIEW_FLAG_FILTER_A, false);
    EXPECT_EQ(MsgCount(AV_MSG_PLATE_HIDE), 0u);
    view->SetHighlight(false);
    EXPECT_EQ(MsgCount(AV_MSG_PLATE_HIDE, 4), 1u);

    // A passive plate near the focus with filter B, in the passive colour.
    ClearMsgs();
    view->SetFlag(VIEW_FLAG_FILTER_B, true);
    EXPECT_EQ(MsgCount(0), 0u);
    AvUpdate(0.01f); // the focus (0, 0, 0) is near: the view gains the near flag
    ASSERT_EQ(MsgCount(AV_MSG_PLATE_SHOW, 4), 1u);
    EXPECT_EQ(s_msgs.back().As<AvPlateMsg>().colour, 0xC000FF00);
    EXPECT_EQ(s_msgs.back().As<AvPlateMsg>().emphasis[0], 0u);
    // Suspending the views hides the plate; resuming shows it again.
    AvSuspend();
    EXPECT_EQ(MsgCount(AV_MSG_PLATE_HIDE, 4), 1u);
    AvResume();
    EXPECT_EQ(MsgCount(AV_MSG_PLATE_SHOW, 4), 2u);
}

TEST_F(AvViewTest, CylinderAndConeTests)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    // Radius 20, height 120, standing at z 0; a living character is hit
    // between 0.2 and 0.8 of its height (z -24 to -96).
    AvAgent* view = MakeChar(1, 0, 0);
    struct
    {
        GrVec3 start, dir;
        bool hit;
        float distance;
    } cases[] = {
        {{-100, 0, -50}, {1, 0, 0}, true, 80},    // through the middle
        {{-100, 30, -50}, {1, 0, 0}, false, 0},   // beside it
        {{-100, 0, -200}, {1, 0, 0}, false, 0},   // above its top
        {{-100, 0, 50}, {1, 0, 0}, false, 0},     // under the ground
        {{0, 0, -1000}, {0, 0, 1}, true, 904},    // straight down onto its top
        {{10, 5, -1000}, {0, 0, 1}, true, 904},   // straight down, off centre
        {{-100, 0, -10}, {1, 0, 0}, false, 0},    // by its feet
        {{30, 0, -1000}, {0, 0, 1}, false, 0},    // straight down beside it
    };
    for (const auto& c : cases) {
        float distance = 5000;
        EXPECT_EQ(view->HitTest(c.start, c.dir, &distance), c.hit) << c.start.x << " " << c.start.z;
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-3);
        }
    }
    // A ray straight down has no direction in the plane: the cone misses
    // instead of failing.
    EXPECT_FALSE(view->ConeTest({{0, 0, -1000}, {0, 0, 1}}, 5000, 0.125f));
    // The narrow and the wide cone: a ray passing 25 from the axis 1,000
    // away is 5 outside the radius: within 0.025 x 1,000 but not 0.0025.
    EXPECT_TRUE(view->ConeTest({{-1000, 25, -50}, {1, 0, 0}}, 5000, 0.025f));
    EXPECT_FALSE(view->ConeTest({{-1000, 25, -50}, {1, 0, 0}}, 5000, 0.0025f));
    EXPECT_FALSE(view->ConeTest({{-1000, 25, -50}, {1, 0, 0}}, 500, 0.025f));
}
