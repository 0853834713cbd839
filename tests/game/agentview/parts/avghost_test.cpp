// Ghosts over models written by the model writer: lifetimes from the played
// sequence, the end callback and the end fade of a model with particles,
// water effects, following, linking and facing agents, and the recycling
// of destroyed ghosts.
#include "base/rtl/handle.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avtrigger.h"
#include "tests/game/agentview/parts/avtestmodel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

const uint32_t AVG_SEQ = 0x500;        // 0.75 s
const uint32_t AVG_POINT_KEY = 0x8E01; // the ghost model's own link key

struct AvgView
{
    AvViewState state;
    std::map<uint32_t, std::array<float, 3>> points;
};

std::map<uint32_t, AvgView> s_avgViews;
unsigned s_avgEnded = 0;

bool AvgGetView(uint32_t agent, AvViewState* out)
{
    auto it = s_avgViews.find(agent);
    if (it == s_avgViews.end())
        return false;
    *out = it->second.state;
    return true;
}

bool AvgGetPoint(uint32_t agent, uint32_t key, float out[3])
{
    auto it = s_avgViews.find(agent);
    if (it == s_avgViews.end() || !it->second.state.rendered)
        return false;
    auto point = it->second.points.find(key);
    if (point == it->second.points.end())
        return false;
    std::memcpy(out, point->second.data(), sizeof(float) * 3);
    return true;
}

const AvViewAccess AVG_ACCESS = {AvgGetView, AvgGetPoint, nullptr, nullptr, nullptr};

void AvgEnded(AvGhost*)
{
    ++s_avgEnded;
}

testing::AssertionResult AvgAt(const float* at, float x, float y, float z)
{
    if (std::fabs(at[0] - x) < 1e-3f && std::fabs(at[1] - y) < 1e-3f &&
        std::fabs(at[2] - z) < 1e-3f)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "at (" << at[0] << ", " << at[1] << ", " << at[2]
                                       << "), expected (" << x << ", " << y << ", " << z << ")";
}

class AvGhostTest : public AvModelTest
{
  protected:
    void SetUp() override
    {
        AvModelTest::SetUp();
        s_avgViews.clear();
        s_avgEnded = 0;
        AvViewAccessSet(&AVG_ACCESS);
        AvTriggerInit();
    }
    void TearDown() override
    {
        AvGhostShutdown();
        AvTriggerShutdown();
        AvViewAccessSet(nullptr);
        for (HModel model : m_models)
            HandleClose(model);
        if (MapGetCurrent())
            MapDestroy();
        AvModelTest::TearDown();
    }
    // An effect model with the 0.75 s sequence and its own link key.
    HModel Effect(uint32_t id)
    {
        MwFile file = Character({{AVG_SEQ, 0.75f, {}}, {0x600, 2.0f, {}}});
        file.m_skeleton.m_value = AVG_POINT_KEY;
        m_models.push_back(Load(id, file));
        return m_models.back();
    }
    static void View(uint32_t agent, float x, float y, float z, bool rendered,
                     std::map<uint32_t, std::array<float, 3>> points = {})
    {
        AvgView& view = s_avgViews[agent];
        view.state = {{x, y, z}, 40.0f, {0.0f, 1.0f}, rendered};
        view.points = std::move(points);
    }
    // Frames of 50 ms: the trigger clock, then the ghosts drawn into a
    // render list (the particles only move in drawn frames).
    static void Frames(float seconds)
    {
        TArray<HGrModel> list;
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
            AvTriggerAdvance(0.05f);
            AvGhostUpdateAll(0.05f, &list);
            // The list's models are references of the list's own.
            for (unsigned i = 0; i < list.Count(); ++i)
                HandleClose(list[i]);
            list.Clear();
        }
    }
    static std::array<float, 3> Pos(const AvGhost* ghost)
    {
        std::array<float, 3> at;
        AvGhostGetPosition(ghost, at.data());
        return at;
    }
    std::vector<HModel> m_models;
};

TEST_F(AvGhostTest, LifetimesEndTheGhostAtTheirTime)
{
    HModel model = Effect(0x61000);
    const float origin[3] = {0, 0, 0};
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        uint32_t key;
        float lifetime;
        float aliveAt, goneAt; // goneAt 0: never
    } cases[] = {
        {AVG_SEQ, 0.0f, 0.70f, 0.80f}, // the played sequence's length
        {0x600, 0.0f, 1.95f, 2.05f},
        {0x999, 0.0f, 0.70f, 0.80f}, // no such sequence: the first one
        {AVG_SEQ, 1.2f, 1.15f, 1.25f},
        {AVG_SEQ, inf, 100.0f, 0.0f},
    };
    for (const auto& c : cases) {
        AvTriggerInit();
        AvGhost* ghost = AvGhostCreateAtPoint(model, c.key, c.lifetime, origin, 0);
        AvGhostSetEndCallback(ghost, AvgEnded);
        s_avgEnded = 0;
        Frames(c.aliveAt);
        EXPECT_TRUE(AvGhostIsActive(ghost)) << c.key << " " << c.lifetime;
        if (!c.goneAt) {
            AvGhostDestroy(ghost);
            EXPECT_EQ(s_avgEnded, 0u);
            continue;
        }
        Frames(c.goneAt - c.aliveAt);
        EXPECT_FALSE(AvGhostIsActive(ghost)) << c.key << " " << c.lifetime;
        EXPECT_EQ(s_avgEnded, 1u);
    }
    EXPECT_EQ(AvGhostCountActive(), 0u);
    EXPECT_EQ(AvTriggerGetCount(), 0u);
}

TEST_F(AvGhostTest, DestroyedGhostIsReusedOnlyAfterTheNextUpdate)
{
    HModel model = Effect(0x61001);
    const float at[3] = {5, 6, 7};
    AvGhost* first = AvGhostCreateAtPoint(model, AVG_SEQ, 10.0f, at, 0);
    AvGhostDestroy(first);
    EXPECT_EQ(AvTriggerGetCount(), 0u); // its end was cancelled
    // Still readable, and not handed out again yet.
    EXPECT_TRUE(AvgAt(Pos(first).data(), 5.0f, 6.0f, 7.0f));
    AvGhost* second = AvGhostCreateAtPoint(model, AVG_SEQ, 10.0f, at, 0);
    EXPECT_NE(second, first);
    AvGhostUpdateAll(0.05f, nullptr);
    AvGhost* third = AvGhostCreateAtPoint(model, AVG_SEQ, 10.0f, at, 0);
    EXPECT_EQ(third, first);
    EXPECT_EQ(AvGhostCountActive(), 2u);
}

TEST_F(AvGhostTest, ModelWithParticlesFadesOutAfterItsLifeEnds)
{
    // The model tests' arm with a particle cloud at the hand (shown by the
    // hand's track from 0.6 s of sequence 0x10): particles live 1 to 2 s.
    MwFile arm = MwMakeArm();
    MwCloud cloud;
    auto set = [](auto* record, size_t at, auto value) {
        std::memcpy(record->data() + at, &value, sizeof(value));
    };
    set(&cloud.m_record, 4, int32_t(0));
    set(&cloud.m_record, 16, 1.0f);
    set(&cloud.m_record, 52, 1.0f);
    set(&cloud.m_record, 56, 2.0f);
    std::array<uint8_t, 80> emitter{};
    set(&emitter, 16, uint32_t(0));
    set(&emitter, 20, uint32_t(3));
    set(&emitter, 24, 0.1f);
    for (size_t at : {28, 32, 72, 76})
        set(&emitter, at, 1.0f);
    cloud.m_emitters = {emitter};
    arm.m_geometry.m_clouds = {cloud};
    MwLayeredMaterial material;
    material.m_shader = 2;
    material.m_layers.push_back(MwLayer{});
    arm.m_geometry.m_layeredMaterials = {material};
    arm.m_geometry.m_visLists[1].push_back({2, 0});
    m_models.push_back(Load(0x61002, arm));

    const float origin[3] = {0, 0, 0};
    AvGhost* ghost = AvGhostCreateAtPoint(m_models.back(), 0x10, 1.0f, origin, 0);
    AvGhostSetEndCallback(ghost, AvgEnded);
    Frames(0.95f);
    EXPECT_EQ(s_avgEnded, 0u);
    Frames(0.1f);
    // The life is over: the emitters stopped and the particles fade.
    EXPECT_EQ(s_avgEnded, 1u);
    ASSERT_TRUE(AvGhostIsActive(ghost));
    EXPECT_TRUE(AvGhostGetFlags(ghost) & GHOST_FLAG_FADING);
    const float fade = ModelGetFadeTime(AvGhostGetModel(ghost), true);
    EXPECT_GT(fade, 0.0f);
    EXPECT_LE(fade, 2.0f);
    Frames(2.05f);
    EXPECT_FALSE(AvGhostIsActive(ghost));
    EXPECT_EQ(s_avgEnded, 1u);
}

TEST_F(AvGhostTest, WaterEffectFollowsItsAgentHalfAUnitAboveTheWater)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    const float water = MapGetWaterLevel();
    HModel model = Effect(0x61003);
    View(9, 100, 200, 50, true);
    AvGhost* ghost = AvGhostCreateAtAgent(model, AVG_SEQ, std::numeric_limits<float>::infinity(), 9,
                                          GHOST_FLAG_WATER_EFFECT);
    AvGhostFollowAgent(ghost, 9);
    EXPECT_EQ(AvGhostFindWaterEffect(9), ghost);
    EXPECT_EQ(AvGhostFindWaterEffect(8), nullptr);
    AvGhostUpdateAll(0.05f, nullptr);
    EXPECT_TRUE(AvgAt(Pos(ghost).data(), 100.0f, 200.0f, water - 0.5f));
    View(9, 130, 170, 80, true);
    AvGhostUpdateAll(0.05f, nullptr);
    EXPECT_TRUE(AvgAt(Pos(ghost).data(), 130.0f, 170.0f, water - 0.5f));
    // Following turns it with the agent.
    float fx = 0, fy = 0;
    AvGhostGetFacing(ghost, &fx, &fy);
    EXPECT_FLOAT_EQ(fy, 1.0f);
    // A lifetime takes it out of the look-up.
    AvGhostSetLifetime(ghost, 0.5f);
    EXPECT_EQ(AvGhostFindWaterEffect(9), nullptr);
}

TEST_F(AvGhostTest, LinkedGhostFallsBackToTheFollowedAgentsActionPoint)
{
    Effect(0x61004);
    const std::map<uint32_t, std::array<float, 3>> hand = {{AVG_POINT_KEY, {1, 2, 3}}};
    const std::map<uint32_t, std::array<float, 3>> otherHand = {{AVG_POINT_KEY, {7, 8, 9}}};
    const struct
    {
        const char* what;
        bool targetView, targetRendered, followerRendered;
        bool linked;
        std::array<float, 3> at;
    } cases[] = {
        {"target without a view", false, false, true, false, {1, 2, 3}},
        {"target not yet rendered", true, false, true, false, {1, 2, 3}},
        {"stretched to the target", true, true, true, true, {10, 20, 30}},
        {"follower not rendered: its feet", true, true, false, false, {10, 20, 30}},
    };
    for (const auto& c : cases) {
        s_avgViews.clear();
        View(1, 10, 20, 30, c.followerRendered, hand);
        if (c.targetView)
            View(2, 50, 60, 70, c.targetRendered, otherHand);
        // Each case on an instance of its own (anchors stay on the model).
        const float origin[3] = {0, 0, 0};
        m_models.push_back(ModelLoadDefault(Name(0x61004).c_str(), origin));
        AvGhost* ghost = AvGhostCreateAtPoint(m_models.back(), AVG_SEQ, 5.0f, origin, 0);
        AvGhostFollowAgent(ghost, 1);
        AvGhostLinkToAgent(ghost, 2);
        AvGhostUpdateAll(0.05f, nullptr);
        EXPECT_TRUE(AvgAt(Pos(ghost).data(), c.at[0], c.at[1], c.at[2])) << c.what;
        float source[3], end[3];
        EXPECT_EQ(ModelGetAnchor(AvGhostGetModel(ghost), 1, source), c.linked) << c.what;
        if (c.linked) {
            EXPECT_TRUE(AvgAt(source, 1.0f, 2.0f, 3.0f));
            ASSERT_TRUE(ModelGetAnchor(AvGhostGetModel(ghost), 2, end));
            EXPECT_TRUE(AvgAt(end, 7.0f, 8.0f, 9.0f));
        }
        AvGhostDestroy(ghost);
        AvGhostUpdateAll(0.05f, nullptr);
    }
}

TEST_F(AvGhostTest, PlacementAtAgentsAndFacing)
{
    HModel model = Effect(0x61005);
    const float inf = std::numeric_limits<float>::infinity();
    View(3, 10, 20, 100, true);
    View(4, 13, 24, 100, true);
    AvGhost* body = AvGhostCreateAtAgent(model, AVG_SEQ, inf, 3, GHOST_FLAG_CENTER_ON_BODY);
    EXPECT_TRUE(AvgAt(Pos(body).data(), 10.0f, 20.0f, 80.0f)); // half of 40 higher
    AvGhost* nowhere = AvGhostCreateAtAgent(model, AVG_SEQ, inf, 99, 0);
    EXPECT_TRUE(AvgAt(Pos(nowhere).data(), 0.0f, 0.0f, 0.0f));

    // Facing a target: the unit vector towards it, until a facing is set.
    AvGhostFaceAgent(body, 4);
    AvGhostUpdateAll(0.05f, nullptr);
    float fx = 0, fy = 0;
    AvGhostGetFacing(body, &fx, &fy);
    EXPECT_NEAR(fx, 0.6f, 1e-5f);
    EXPECT_NEAR(fy, 0.8f, 1e-5f);
    AvGhostSetFacing(body, 0, 0);
    EXPECT_FALSE(AvGhostGetFlags(body) & GHOST_FLAG_FACE_TARGET);
    AvGhostUpdateAll(0.05f, nullptr);
    AvGhostGetFacing(body, &fx, &fy);
    EXPECT_EQ(fx, 1.0f); // a zero facing becomes (1, 0)
    EXPECT_EQ(fy, 0.0f);
    // A facing that is not a unit vector is placed as its direction.
    AvGhostSetFacing(body, 3, 4);
    AvGhostUpdateAll(0.05f, nullptr);
    const CModel* m = ModelResolve(AvGhostGetModel(body), "model");
    EXPECT_NEAR(m->m_forward[0], 0.6f, 1e-5f);
    EXPECT_NEAR(m->m_forward[1], 0.8f, 1e-5f);
    AvGhostSetScale(body, 0.0f);
    EXPECT_FLOAT_EQ(ModelGetScale(AvGhostGetModel(body)), 1.0f);
    AvGhostSetScale(body, 3.0f);
    EXPECT_FLOAT_EQ(ModelGetScale(AvGhostGetModel(body)), 3.0f);
}

} // namespace
