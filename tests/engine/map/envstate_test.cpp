// The environment at run time: blending the records around the target,
// dominant records, templates, fades, the night look, the fog scale and the
// values that are only sent when they change.
#include "engine/map/env/environment.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/map/env/fireworks.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/ppcontrol.h"
#include "tests/engine/map/maptest.h"
#include "tools/mapfile/mapenv.h"
#include "tests/support/wait/testwait.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

const float s_envStateRect[4] = {-3072, -3072, 3072, 3072};

// Fireworks draw random numbers from the running context's generator.
struct EnvStateContext
{
    EnvStateContext() : m_context(PropContextCreate(PROP_CREATE_INTERACTIVE))
    {
        PropContextSet(m_context);
        TimeSetContextTime(1, 0);
    }
    ~EnvStateContext()
    {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context;
};

class EnvStateTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        MapFileEnv stored = MapFileEnvSample();
        stored.fog.push_back({{10, 20, 30}, 100, 900, {-5, 7}});      // 1
        stored.fog.push_back({{30, 40, 50}, 300, 2900, {-5, 7}});     // 2
        stored.fog.push_back({{0, 0, 0}, 1, 5555, {0, 0}});           // 3
        MapFileEnvWater water = stored.water[0];
        water.type = 3;
        stored.water.push_back(water);
        stored.wind.push_back({0, 0, 0, 200});
        stored.names.push_back(0);
        // 0 and 1: two full areas at the origin; 2: no override bits;
        // 3: a water area reached on its rim; 4: a template; 5: wind.
        stored.locals.push_back({{0, 0, 1, 0, 1, 0, 0, 0}, 0, 0, 100, 200});
        stored.locals.push_back({{0, 0, 2, 0, 0, 0, 0, 0}, 0, 0, 100, 200});
        stored.locals.push_back({{0, 0, 0, 0, 0, 0, 0, 0}, -1000, -1000, 100, 200});
        stored.locals.push_back({{0, 0, 0, 0, 0, 0, 1, 0}, 1000, -1000, 0, 100});
        stored.locals.push_back({{0, 0, 3, 0, 0, 0, 0, 0}, 2000, 2000, 100, 200});
        stored.locals.push_back({{0, 0, 0, 0, 0, 0, 0, 1}, -2000, 2000, 100, 200});
        stored.tags.push_back({7, 0, 0});
        stored.tags.push_back({8, 4, ENV_TAG_TEMPLATE});
        stored.tags.push_back({9, MAP_ENV_NONE, 0});
        MapBytes bytes = MapFileEnvPayload(stored);
        m_env = EnvCreate(s_envStateRect, unsigned(bytes.size()), bytes.data(), u"name\0", nullptr);
        ASSERT_TRUE(m_env);
    }
    void TearDown() override
    {
        EnvDestroy(m_env);
        EnvSetFogScale(1);
        MapTest::TearDown();
    }
    void At(float x, float y)
    {
        const float target[3] = {x, y, 0}, view[3] = {0, 1, 0};
        EnvUpdate(m_env, 0.05f, target, view);
    }

    // Messages reach the sinks on the logging thread.
    bool WaitLog(const std::u16string& part)
    {
        const auto end = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
        while (!LogCount(part)) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    CEnvironment* m_env = nullptr;
};

} // namespace

TEST_F(EnvStateTest, BlendsTheRecordsAroundTheTarget)
{
    // Outside every area: the global record alone.
    At(500, 500);
    EXPECT_FLOAT_EQ(m_env->current.fog.end, 15000);
    ASSERT_EQ(m_env->sky.m_selectArray.Count(), 1u);
    EXPECT_EQ(m_env->sky.m_selectArray[0].index, -1);
    EXPECT_FLOAT_EQ(m_env->sky.m_selectArray[0].weight, 1);

    // Two full areas (W = 2): their mean, rounded per colour channel.
    At(0, 0);
    EXPECT_FLOAT_EQ(m_env->current.fog.end, 1900);
    EXPECT_FLOAT_EQ(m_env->current.fog.start, 200);
    EXPECT_EQ(m_env->current.fog.color[0], 20);
    EXPECT_EQ(m_env->current.fog.color[2], 40);
    EXPECT_EQ(EnvGetFogColor(m_env), 0x281E14u);
    ASSERT_EQ(m_env->clouds.weights.Count(), 1u);
    EXPECT_FLOAT_EQ(m_env->clouds.weights[0].weight, 1);

    // Half way into the fade band of both: W = 1, no global share.
    At(0, std::sqrt(25000.0f));
    EXPECT_NEAR(m_env->current.fog.end, 1900, 0.5f);

    // A record without override bits pulls everything to the global values.
    At(-1000, -1000);
    EXPECT_FLOAT_EQ(m_env->current.fog.end, 15000);
    ASSERT_EQ(m_env->sky.m_selectArray.Count(), 1u);
    EXPECT_EQ(m_env->sky.m_selectArray[0].index, -1);

    // On the rim of the water area: weight 0, yet the dominant water record.
    At(1100, -1000);
    EXPECT_EQ(EnvGetWaterType(m_env), 3u);
    At(1101, -1000);
    EXPECT_EQ(EnvGetWaterType(m_env), 1u);

    // A template never counts by area.
    At(2000, 2000);
    EXPECT_FLOAT_EQ(m_env->current.fog.end, 15000);
}

TEST_F(EnvStateTest, ValuesAreSentOnlyWhenTheyChange)
{
    At(500, 500);
    const unsigned fog = m_env->fogSends, range = m_env->fogRangeSends;
    const unsigned wind = m_env->windSends, colors = m_env->light.colorSends;
    At(500, 500);
    EXPECT_EQ(m_env->fogSends, fog);
    EXPECT_EQ(m_env->fogRangeSends, range);
    EXPECT_EQ(m_env->windSends, wind);
    EXPECT_EQ(m_env->light.colorSends, colors);

    At(0, 0);
    EXPECT_EQ(m_env->fogSends, fog + 1);
    EXPECT_EQ(m_env->fogRangeSends, range + 1);
    At(0, 0);
    EXPECT_EQ(m_env->fogSends, fog + 1);

    // Into the wind area: sent once, not again while it stays the same.
    At(-2000, 2000);
    EXPECT_EQ(m_env->windSends, wind + 1);
    EXPECT_NEAR(m_env->windVector.x, 200 * 3.90625f, 0.01f);
    EXPECT_NEAR(ModelGetWind()[0], 200 * 3.90625f, 0.01f);
    At(-2000, 2000);
    EXPECT_EQ(m_env->windSends, wind + 1);
    EXPECT_FLOAT_EQ(EnvGetWindStrength(m_env), 200 * 3.90625f / 800);

    // A new fog scale is sent even when the fog is unchanged.
    EnvSetFogScale(2);
    At(-2000, 2000);
    EXPECT_EQ(m_env->fogSends, fog + 3);
    EXPECT_FLOAT_EQ(EnvGetDrawDistance(m_env), 15000 * 2.5f);
    EnvSetFogScale(0.05f);
    EXPECT_FLOAT_EQ(EnvGetFogScale(), 0.1f);
    At(-2000, 2000);
    EXPECT_FLOAT_EQ(EnvGetDrawDistance(m_env), 15000 * 0.1f);
}

// Post-processing draws from its controls' outputs: every update hands them
// the frame's bloom, so nothing an earlier screen set (the pre-game's strong
// smooth-added bloom) stays on the world.
TEST_F(EnvStateTest, EachUpdateHandsPostProcessingTheFramesBloom)
{
    PostProcSetBaseBloom(0.5f, true);
    PostProcUpdate(0.05f);
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    ASSERT_EQ(o.effectMask, POSTPROC_ACTIVE_BRIGHTNESS);

    At(500, 500);
    PostProcGetOutputs(&o);
    EXPECT_EQ(o.brightness, 0);
    EXPECT_FALSE(o.bloomAddSmooth);
    EXPECT_FLOAT_EQ(o.tint[0], 0);
    EXPECT_FLOAT_EQ(o.tint[1], 255 / 256.0f);
    EXPECT_EQ(o.effectMask, 0u); // neither bloom nor colour grading
    PostProcResetBase();
    PostProcUpdate(0);
}

TEST_F(EnvStateTest, FadesCopyTheTargetsGroups)
{
    // A template is a fade source.
    EnvFade(m_env, 7, 8, 2.0f);
    EXPECT_FLOAT_EQ(m_env->envArray[0]->p.fog.end, 5555);
    EXPECT_FLOAT_EQ(m_env->envArray[0]->p.x, 0); // the area stays
    EXPECT_EQ(m_env->envArray[0]->p.override, ENV_OVERRIDE_FOG | ENV_OVERRIDE_NAME);
    EXPECT_EQ(m_env->sky.m_key, ENV_KEY_REBUILD);

    // An unknown source tag overwrites the global record.
    EnvFade(m_env, 1234, 8, 0);
    EXPECT_FLOAT_EQ(m_env->global.p.fog.end, 5555);
    EXPECT_EQ(m_env->global.p.override, 0xFFFFFFFFu);

    // Unknown targets and the global record as target are logged and ignored.
    m_env->global.p.fog.end = 15000;
    EnvFade(m_env, 7, 4321, 0);
    EXPECT_TRUE(WaitLog(u"EnvFade() could not find tagged environment 4321"));
    EnvFade(m_env, 7, 9, 0);
    EXPECT_TRUE(WaitLog(u"EnvFade() tagged environment 9 is the global one"));
    EXPECT_FLOAT_EQ(m_env->envArray[0]->p.fog.end, 5555);
    EXPECT_FLOAT_EQ(m_env->global.p.fog.end, 15000);
    // The faded record took the template's name (none) and let its own go.
    EXPECT_EQ(EnvNameRefCount(u"name"), 0u);
}

TEST_F(EnvStateTest, NightLookSwitchesAndRestores)
{
    EnvStateContext context;
    const unsigned refs = EnvNameRefCount(u"name");
    const char16_t* particles[4] = {u"p0.dds", u"p1.dds", u"p2.dds", u"p3.dds"};
    EnvFireworksStart(m_env, particles, u"night.dds", nullptr, 0);
    ASSERT_TRUE(m_env->fireworks);
    CFireworks* first = m_env->fireworks;
    EnvFireworksStart(m_env, particles, u"night.dds", nullptr, 1);
    EXPECT_EQ(m_env->fireworks, first);
    const CEnvProps& g = m_env->global.p;
    EXPECT_FLOAT_EQ(g.bloom.strength, 0.6f);
    EXPECT_EQ(g.fog.color[0] | g.fog.color[1] | g.fog.color[2], 0);
    EXPECT_EQ(g.light.ambient[2], 105); // red
    EXPECT_EQ(g.light.sun[0], 255);     // blue
    EXPECT_FLOAT_EQ(g.light.sunIntensity, 0.896094f);
    EXPECT_FLOAT_EQ(g.sky.hazeHeight, 1);
    EXPECT_EQ(m_env->sky.m_cache.count(u"night.dds"), 1u);
    At(500, 500);
    EXPECT_EQ(EnvGetFogColor(m_env), 0u);
    EXPECT_FLOAT_EQ(m_env->bloom.strength, 0.6f);

    EnvFireworksStop(m_env);
    EXPECT_FALSE(m_env->fireworks);
    EXPECT_EQ(g.fog.color[2], 0x60);
    EXPECT_FLOAT_EQ(g.bloom.strength, 0);
    EXPECT_EQ(EnvNameRefCount(u"name"), refs);
    EnvFireworksStop(m_env); // off already
    At(500, 500);
    EXPECT_EQ(EnvGetFogColor(m_env), 0x608080u);
}

TEST(EnvState, WeightsOfCirclesAndPolygons)
{
    CEnvRecord circle;
    circle.p.inner2 = 100;
    circle.p.outer2 = 100;
    float w = -1;
    EXPECT_TRUE(EnvRecordWeight(circle, 5, 0, &w));
    EXPECT_EQ(w, 1);
    EXPECT_TRUE(EnvRecordWeight(circle, 10, 0, &w)); // equal radii: 0 on the rim
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(EnvRecordWeight(circle, 10.5f, 0, &w));

    CEnvRecord poly;
    for (float v : {0.0f, 0.0f, 40.0f, 0.0f, 40.0f, 40.0f, 0.0f, 40.0f})
        poly.polygon.Push(v);
    EXPECT_TRUE(EnvRecordWeight(poly, 1, 1, &w));
    EXPECT_EQ(w, 1);
    EXPECT_FALSE(EnvRecordWeight(poly, 41, 1, &w));
    poly.p.inner2 = 100; // a fade band 10 wide
    EXPECT_TRUE(EnvRecordWeight(poly, 5, 20, &w));
    EXPECT_FLOAT_EQ(w, 0.25f);
    EXPECT_TRUE(EnvRecordWeight(poly, 20, 20, &w));
    EXPECT_EQ(w, 1);
}
