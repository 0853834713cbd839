// Ghosts over models written by the model writer: lifetimes from the played
// sequence, the end callback and the end fade of a model with particles,
// water effects, following, linking and facing agents, the recycling
// of destroyed ghosts and the reuse of their model instances per file.
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtexture.h"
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
    // An effect file of the archive with the two sequences, by name.
    std::u16string StoreEffect(uint32_t id)
    {
        MwFile file = Character({{AVG_SEQ, 0.75f, {}}, {0x600, 2.0f, {}}});
        file.m_skeleton.m_value = AVG_POINT_KEY;
        Store(id, file);
        return Name(id);
    }
    static AvGhost* FromFile(const std::u16string& name, uint32_t key, const float at[3],
                             uint32_t flags = 0)
    {
        return AvGhostCreateFromFile(name.c_str(), key, 0.0f, at, flags | GHOST_FLAG_NO_PRELOAD);
    }
    static const CModel* Instance(const AvGhost* ghost)
    {
        return ModelResolve(AvGhostGetModel(ghost), "model");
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

TEST_F(AvGhostTest, FinishedEffectInstanceServesTheNextEffectOfItsFileFromItsStart)
{
    const std::u16string name = StoreEffect(0x61010);
    const float first[3] = {1, 2, 3};
    const float second[3] = {40, 50, 60};
    const std::map<uint32_t, std::array<float, 3>> hand = {{AVG_POINT_KEY, {1, 2, 3}}};
    View(1, 10, 20, 30, true, hand);
    View(2, 50, 60, 70, true, hand);
    // The first effect is scaled, stretched between two agents and played
    // to its end, which stops its effects.
    AvGhost* ghost = FromFile(name, AVG_SEQ, first);
    const CModel* instance = Instance(ghost);
    AvGhostSetScale(ghost, 3.0f);
    AvGhostFollowAgent(ghost, 1);
    AvGhostLinkToAgent(ghost, 2);
    Frames(0.8f);
    EXPECT_FALSE(AvGhostIsActive(ghost));
    EXPECT_EQ(AvGhostCountShelved(name.c_str()), 1u);

    AvGhost* next = FromFile(name, 0x600, second);
    EXPECT_EQ(AvGhostCountShelved(name.c_str()), 0u);
    const CModel* m = Instance(next);
    ASSERT_EQ(m, instance);
    EXPECT_TRUE(AvgAt(m->m_position, 40.0f, 50.0f, 60.0f));
    EXPECT_FLOAT_EQ(m->m_scale, 1.0f);
    ASSERT_TRUE(m->m_slotA.m_sequence);
    EXPECT_EQ(m->m_slotA.m_sequence->m_id, 0x600u);
    EXPECT_EQ(m->m_slotA.m_time, m->m_slotA.m_sequence->m_start);
    EXPECT_FALSE(m->m_slotB.m_sequence);
    EXPECT_EQ(m->m_anchorSet, 0u);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_EFFECTS_STOPPED);
    EXPECT_FALSE(ModelGetFadeTime(AvGhostGetModel(next), false) > 0.0f);
    // It lives its own sequence's length from its new start, in place.
    Frames(1.9f);
    EXPECT_TRUE(AvGhostIsActive(next));
    EXPECT_TRUE(AvgAt(Pos(next).data(), 40.0f, 50.0f, 60.0f));
    Frames(0.15f);
    EXPECT_FALSE(AvGhostIsActive(next));
}

TEST_F(AvGhostTest, InstancesOfOtherFilesOrCreationFlagsAreNeverTaken)
{
    const std::u16string a = StoreEffect(0x61011);
    const std::u16string b = StoreEffect(0x61012);
    const float at[3] = {0, 0, 0};
    AvGhost* ghost = FromFile(a, AVG_SEQ, at);
    const CModel* shelved = Instance(ghost);
    AvGhostDestroy(ghost);
    AvGhostUpdateAll(0.05f, nullptr);
    ASSERT_EQ(AvGhostCountShelved(a.c_str()), 1u);

    AvGhost* other = FromFile(b, AVG_SEQ, at);
    EXPECT_NE(Instance(other), shelved);
    char16_t file[FILE_ID_NAME_CHARS];
    ModelGetFileName(AvGhostGetModel(other), FILE_ID_NAME_CHARS, file);
    EXPECT_EQ(std::u16string(file), b);
    AvGhost* alt = FromFile(a, AVG_SEQ, at, GHOST_FLAG_MODEL_ALT);
    const CModel* altInstance = Instance(alt);
    EXPECT_NE(altInstance, shelved);
    EXPECT_EQ(AvGhostCountShelved(a.c_str()), 1u);
    AvGhost* same = FromFile(a, AVG_SEQ, at);
    EXPECT_EQ(Instance(same), shelved);
    EXPECT_EQ(AvGhostCountShelved(nullptr), 0u);
    // Each ends onto the shelf of its own file and flags.
    for (AvGhost* g : {other, alt, same})
        AvGhostDestroy(g);
    EXPECT_EQ(AvGhostCountShelved(a.c_str()), 2u);
    EXPECT_EQ(AvGhostCountShelved(b.c_str()), 1u);
    EXPECT_EQ(Instance(FromFile(a, AVG_SEQ, at, GHOST_FLAG_MODEL_ALT)), altInstance);
}

TEST_F(AvGhostTest, InstancesThatCannotStartOverAreClosedNotKept)
{
    const std::u16string name = StoreEffect(0x61013);
    const float at[3] = {0, 0, 0};

    // A model the creator keeps a handle of.
    AvGhost* held = FromFile(name, AVG_SEQ, at);
    HModel kept = HandleDuplicate(AvGhostGetModel(held));
    AvGhostDestroy(held);
    EXPECT_EQ(AvGhostCountShelved(nullptr), 0u);
    EXPECT_TRUE(ModelIsLoaded(kept));
    HandleClose(kept);

    // A model of the caller's, not taken from a shelf.
    AvGhost* given = AvGhostCreateAtPoint(Effect(0x61014), AVG_SEQ, 0.0f, at, 0);
    AvGhostDestroy(given);
    EXPECT_EQ(AvGhostCountShelved(nullptr), 0u);
    HandleClose(m_models.back());
    m_models.pop_back();

    // A team colour recolours the instance's own texture for good; the
    // texture handle it asks for is let go again.
    AvGhost* team = FromFile(name, AVG_SEQ, at);
    HGrTexture texture = GrBuildColorTextureEx(0xFF808080u, GR_TEXTURE_ENABLE_MODIFICATION);
    ModelSetBlitTexture(AvGhostGetModel(team), 0, texture);
    const uint32_t references = HandleLookup(texture, HANDLE_KEY_GR_TEXTURE)->GetRefCount();
    AvGhostSetTeamColor(team, 1);
    EXPECT_EQ(HandleLookup(texture, HANDLE_KEY_GR_TEXTURE)->GetRefCount(), references);
    HandleClose(texture);
    AvGhostDestroy(team);
    EXPECT_EQ(AvGhostCountShelved(nullptr), 0u);
}

TEST_F(AvGhostTest, KeptInstancesAreClosedWhenUnusedAndAtShutdown)
{
    const std::u16string name = StoreEffect(0x61015);
    const float at[3] = {0, 0, 0};
    const unsigned instances = ModelGetInstanceCount();
    AvGhost* ghosts[3];
    for (AvGhost*& ghost : ghosts)
        ghost = FromFile(name, AVG_SEQ, at);
    for (AvGhost* ghost : ghosts)
        AvGhostDestroy(ghost);
    EXPECT_EQ(AvGhostCountShelved(name.c_str()), 3u);
    EXPECT_EQ(ModelGetInstanceCount(), instances + 3);
    // Left on the shelf through a whole trim period, they are closed.
    Frames(25.0f);
    EXPECT_EQ(AvGhostCountShelved(nullptr), 0u);
    EXPECT_EQ(ModelGetInstanceCount(), instances);

    // Shutdown closes what is kept (the leak check sees the rest).
    for (AvGhost*& ghost : ghosts)
        ghost = FromFile(name, AVG_SEQ, at);
    AvGhostDestroy(ghosts[0]);
    AvGhostShutdown();
    EXPECT_EQ(AvGhostCountShelved(nullptr), 0u);
    EXPECT_EQ(AvGhostCountActive(), 0u);
    EXPECT_EQ(ModelGetInstanceCount(), instances);
}

} // namespace
