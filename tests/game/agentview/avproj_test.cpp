// Projectiles: the arc solution over a ground profile, missiles flying over
// a written map's ridge, the distance and flight-time limits, the impact
// and the streak, and a launcher gadget whose queued hit is released at the
// missile's impact.
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avgadget.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avsound.h"
#include "game/const/const.h"
#include "game/const/constmisc.h"
#include "game/gadget/gadgetcli.h"
#include "tests/game/agentview/avtest.h"
#include "tests/game/agentview/avdevice.h"
#include "tests/support/model/mdlplaceholder.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

const uint32_t PROJ_MAP_ID = 0x3A200;
const uint32_t PROJ_MODEL_ID = 0x3A201;
const uint32_t LAUNCHER_MODEL_ID = 0x3A202;
const unsigned PROJ_DIMS = 64;
const float PROJ_SIDE = 96.0f * PROJ_DIMS;
const float RIDGE = 400.0f; // the ridge's height above the plain
const uint32_t IMPACT_SOUND_KEY = 0x300F0AA8; // model sound event 0

// The sound engine's calls, counted: only the impact sounds are started here.
unsigned s_impacts = 0;
const AvSoundCalls s_countImpacts = {
    [](const char16_t* name, uint32_t, const float*, float) -> HSound {
        s_impacts += std::u16string(name) == u"impact.wav";
        return nullptr;
    },
    [](HSound, uint32_t, int32_t) {}, [](HSound) {}, [](HSound) {}, [] { return 4; }};

TEST(AvProjArc, Solutions)
{
    const float start[3] = {0, 0, 0}, end[3] = {1000, 0, 0};
    struct Case
    {
        const char* what;
        std::vector<CVec3> samples;
        float seconds;
        float endZ;
        bool solved;
        float curvature;
    } cases[] = {
        {"flat", {{0, 0, 0}, {500, 0, 0}, {1000, 0, 0}}, 1.0f, 0, true, 720},
        {"raised over a hill", {{0, 0, 0}, {500, 0, -300}, {1000, 0, 0}}, 1.0f, 0, true, 1200},
        {"short flights ignore the ground",
         {{0, 0, 0}, {500, 0, -300}, {1000, 0, 0}},
         0.25f,
         0,
         true,
         720},
        {"curvature capped", {{0, 0, 0}, {500, 0, -1000}, {1000, 0, 0}}, 0.5f, 0, true, 7200},
        {"too steep", {{0, 0, 0}, {1000, 0, 0}}, 1.0f, -6000, false, 720},
        {"no ground profile", {{0, 0, 0}}, 1.0f, 0, false, 0},
    };
    for (const Case& c : cases) {
        const float to[3] = {end[0], end[1], c.endZ};
        AvProjArc arc = {};
        EXPECT_EQ(AvProjSolveArc(c.samples.data(), unsigned(c.samples.size()), start, to, c.seconds,
                                 &arc),
                  c.solved)
            << c.what;
        if (!c.solved)
            continue;
        EXPECT_NEAR(arc.curvature, c.curvature, 1e-2f) << c.what;
        EXPECT_NEAR(arc.velocity[0], 1000.0f / c.seconds, 1e-2f) << c.what;
        EXPECT_EQ(arc.velocity[1], 0.0f) << c.what;
        // It lands on the target after exactly the flight time.
        float at[3];
        AvProjArcPoint(arc, start, c.seconds, at);
        EXPECT_NEAR(at[0], 1000.0f, 1e-2f) << c.what;
        EXPECT_NEAR(at[2], c.endZ, 1e-2f) << c.what;
    }
}

class AvProjTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        m_device = std::make_unique<AvTestDevice>();
        // A plain with a ridge across the middle.
        MapFileTerrain t;
        t.dimsX = t.dimsY = PROJ_DIMS;
        t.heights.assign(PROJ_DIMS * PROJ_DIMS, 0.0f);
        for (unsigned y = 0; y < PROJ_DIMS; ++y)
            for (unsigned x = 30; x < 34; ++x)
                t.heights[y * PROJ_DIMS + x] = -RIDGE; // z grows downwards
        MapFilePathDesc path;
        path.rect[0] = path.rect[1] = -PROJ_SIDE / 2;
        path.rect[2] = path.rect[3] = PROJ_SIDE / 2;
        path.maps.resize(1);
        path.maps[0].rects = {{-PROJ_SIDE / 2, -PROJ_SIDE / 2, PROJ_SIDE / 2, PROJ_SIDE / 2}};
        path.starts = {0, 0};
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, PROJ_SIDE, PROJ_SIDE, 3, Name(PROJ_MAP_ID));
        file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFilePathPayload(path));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(t));
        Put(PROJ_MAP_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(PROJ_MAP_ID).c_str(), 0, nullptr, nullptr));
        float rect[4];
        MapGetRect(rect);
        SetRect(rect[0], rect[1], rect[2], rect[3]);
        Start();
        MwFile missile = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&missile.m_skeleton);
        MwSetSequences(&missile.m_skeleton, {{PROJ_SEQUENCE, 1.0f, {}}});
        const float a[3] = {0, 0, 0}, b[3] = {-20, 0, 0};
        MwAddActionPoint(&missile.m_skeleton, STREAK_POINT_KEY, a, 0);
        MwAddActionPoint(&missile.m_skeleton, STREAK_POINT_KEY, b, 0);
        // The impact sound is the model's sound of event 0.
        missile.m_sounds = {u"impact.wav"};
        missile.m_skeleton.m_soundKeys = {{0, 0, IMPACT_SOUND_KEY}};
        missile.m_skeleton.m_geoAnims[0].m_flags |= 2u << 8; // the bone places both points
        MdlStoreModel(m_archive, PROJ_MODEL_ID, missile);
        m_name = Name(PROJ_MODEL_ID);
        for (int i = 0; i < 100 && !ModelPreload(m_name.c_str()); ++i)
            ModelPreloadUpdate();
    }
    void TearDown() override
    {
        if (m_started)
            AvShutdown();
        m_started = false;
        ModelPreloadFlush();
        m_device.reset();
        MapDestroy();
        AvTest::TearDown();
    }
    AvProj* Fire(float x0, float x1, float seconds, float y = 0)
    {
        const float from[3] = {x0, y, Ground(x0, y) - 30}, to[3] = {x1, y, Ground(x1, y) - 24};
        return AvProjCreate(m_name.c_str(), from, to, seconds);
    }
    static float Ground(float x, float y) { return MapGetAltitude({x, y, 0, nullptr}, 1); }
    static void Frame(float seconds)
    {
        TArray<HGrModel> models;
        AvProjUpdateAll(seconds, &models);
        AvStreakUpdateAll(seconds, &models);
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
    }

    std::u16string m_name;
    std::unique_ptr<AvTestDevice> m_device;
};

// Arcs of more than 0.25 s pass over every terrain sample between the ends.
TEST_F(AvProjTest, ArcsClearTheRidge)
{
    ASSERT_LT(Ground(0, 0), Ground(-1000, 0) - RIDGE / 2) << "the ridge stands above the plain";
    for (float seconds : {0.5f, 1.0f, 2.0f}) {
        const AvProj* p = Fire(-1000, 1000, seconds, 100);
        ASSERT_NE(p, nullptr) << seconds;
        TArray<CVec3> samples;
        ASSERT_TRUE(MapQueryTerrainLine({-1000, 100}, {1000, 100}, &samples));
        ASSERT_GT(samples.Count(), 10u);
        for (unsigned i = 0; i < samples.Count(); ++i) {
            const float t = (samples[i].x - p->start[0]) / p->arc.velocity[0];
            float at[3];
            AvProjArcPoint(p->arc, p->start, t, at);
            EXPECT_LE(at[2], samples[i].z + 0.5f) << seconds << " s, sample " << i;
        }
    }
    // A flight of 0.25 s keeps the plain arc and flies through the ridge.
    const AvProj* quick = Fire(-1000, 1000, 0.25f, 200);
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->arc.curvature, PROJ_CURVATURE);
}

TEST_F(AvProjTest, LimitsAndRefusals)
{
    struct Case
    {
        float x0, x1, seconds;
        bool flies;
    } cases[] = {
        {0, 11.9f, 1, false},    {0, 12, 1, true},
        {-2500, 2500, 1, true},  {-2500, 2500.5f, 1, false},
        {-500, 500, 0, false},   {-500, 500, -1, false},
        {-500, 500, NAN, false}, {-500, 500, INFINITY, false},
        {-500, 500, 60, false},  {-500, 500, 6, true},
        {-500, 500, 7, false}, // too steep to stay aloft
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fire(c.x0, c.x1, c.seconds) != nullptr, c.flies)
            << c.x0 << ".." << c.x1 << " in " << c.seconds;
    EXPECT_EQ(LogCount(u"Projectile with a flight time of"), 4u);
    // An end that is no point flies nothing.
    const float from[3] = {INFINITY, 0, 0}, to[3] = {100, 0, 0};
    EXPECT_EQ(AvProjCreate(m_name.c_str(), from, to, 1), nullptr);
    EXPECT_EQ(AvProjCount(), 3u);
}

// The missile lands after its flight time; its streak starts in its first
// step for the time left, once.
TEST_F(AvProjTest, FlightStreakAndImpact)
{
    AvProj* p = Fire(-500, 500, 1.0f);
    ASSERT_NE(p, nullptr);
    AvProjSetStreakClass(p, 3);
    Frame(0.25f);
    ASSERT_EQ(AvStreakCount(), 1u);
    AvStreakState streak = {};
    ASSERT_TRUE(AvStreakGetState(0u, &streak));
    EXPECT_EQ(streak.streakClass, 3u);
    // The model flies the arc.
    float at[3], expected[3];
    ModelGetActionPoints(p->model, STREAK_POINT_KEY, 1, at);
    AvProjArcPoint(p->arc, p->start, 0.25f, expected);
    EXPECT_NEAR(at[0], expected[0], 0.5f);
    EXPECT_NEAR(at[2], expected[2], 0.5f);
    Frame(0.5f);
    EXPECT_EQ(AvStreakCount(), 1u);
    EXPECT_EQ(AvProjCount(), 1u);
    Frame(0.3f); // past the flight time
    EXPECT_EQ(AvProjCount(), 0u);
    // The streak keeps the model and fades out on its own.
    for (int i = 0; i < 100 && AvStreakCount(); ++i)
        Frame(0.05f);
    EXPECT_EQ(AvStreakCount(), 0u);
    // A landing far past its time retires the record as well; the record
    // is taken again by the next missile.
    const AvProj* late = Fire(-500, 500, 0.5f);
    EXPECT_EQ(late, p);
    Frame(2.0f);
    EXPECT_EQ(AvProjCount(), 0u);
}

// A missile that lands within a second of its time sounds its impact; one
// whose landing comes more than a second late (a long frame) is silent.
TEST_F(AvProjTest, ALandingMoreThanASecondLateIsSilent)
{
    s_impacts = 0;
    AvSoundSetCalls(&s_countImpacts);
    ASSERT_NE(Fire(-500, 500, 0.5f), nullptr);
    Frame(0.25f);
    Frame(0.9f); // 0.65 s past the landing
    EXPECT_EQ(AvProjCount(), 0u);
    EXPECT_EQ(s_impacts, 1u);
    ASSERT_NE(Fire(-500, 500, 0.5f), nullptr);
    Frame(0.25f);
    Frame(1.3f); // 1.05 s past the landing
    EXPECT_EQ(AvProjCount(), 0u);
    EXPECT_EQ(s_impacts, 1u);
    AvSoundSetCalls(nullptr);
}

// A launcher: launch animation, missile at its execute trigger, and the
// queued hit released on the world view when the missile lands.
TEST_F(AvProjTest, GadgetLaunchReleasesTheHitAtImpact)
{
    uint32_t effect = 0;
    while (effect < EFFECTS && !ConstEffectGet(effect)->file)
        ++effect;
    ASSERT_LT(effect, EFFECTS);
    MdlStoreModel(m_archive, ConstEffectGet(effect)->file, [] {
        MwFile f = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&f.m_skeleton);
        MwSetSequences(&f.m_skeleton, {{0x5EC0, 1.0f, {}}});
        return f;
    }());
    MwFile launcher = MwMakeCharacter(1, 1, 1);
    MwMakeStill(&launcher.m_skeleton);
    MwSetSequences(&launcher.m_skeleton,
                   {{GADGET_SEQ_IDLE, 1.0f, {}}, {GADGET_SEQ_LAUNCH, 1.0f, {{0.4f, 1}}}});
    MdlStoreModel(m_archive, LAUNCHER_MODEL_ID, launcher);
    GadgetCliGetContext()->records = {{LAUNCHER_MODEL_ID, 0x2, 100, u"Launcher"}};
    MakeAgent(5, -500, 0);
    AvCreateGadget(5, 0);
    AvChar* world = AvCharWorld();
    ASSERT_NE(world, nullptr);

    AvGadgetLaunch(5, 0);
    AvGadgetQueueProjectile(5, 500, 0, 0, 1.0f, effect, 77);
    AvGadgetQueueHit(5, 77, 3);
    EXPECT_EQ(LogCount(u"Gadget lacks launch animation"), 0u);
    AvTriggerAdvance(0.3f);
    EXPECT_EQ(AvProjCount(), 0u); // before the execute trigger
    AvTriggerAdvance(0.2f);
    EXPECT_EQ(AvProjCount(), 1u);
    // The world view holds the hit until the impact.
    auto pending = [world] {
        unsigned n = 0;
        for (auto* queue : {&world->m_actionSidelineQueue, &world->m_actionQueue})
            for (auto* a = queue->Head(); a; a = queue->Next(a))
                n += a->params[0].u == 77;
        return n;
    };
    EXPECT_EQ(pending(), 1u);
    AvTriggerAdvance(0.9f);
    EXPECT_EQ(pending(), 1u);
    AvTriggerAdvance(0.2f);
    EXPECT_EQ(pending(), 0u);

    // Without a launch sequence: logged, and the first sequence plays.
    GadgetCliGetContext()->records.push_back({PROJ_MODEL_ID, 0x2, 100, u"Other"});
    MakeAgent(6, 0, 300);
    AvCreateGadget(6, 1);
    AvGadgetLaunch(6, 0);
    EXPECT_EQ(LogCount(u"Gadget lacks launch animation"), 1u);
    EXPECT_EQ(LogCount(u"Gadget launch animation lacks execute trigger"), 1u);
}

} // namespace
