// The environment's light, sky, cloud layers and fireworks.
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/map/env/environment.h"
#include "engine/map/env/fireworks.h"
#include "engine/map/env/skyprograms.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "tests/engine/map/maptest.h"
#include "tools/mapfile/mapenv.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/record/grddirecord.h"
#include "tests/support/wait/testwait.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Drives the environment's parts directly, without a running game, and reads their public state
// and counters. Light, sky and cloud tests feed weights or whole updates and check that materials
// are rebuilt or colours sent only when the selection or the values change. Tests on the map
// fixture create a map first, because they need its terrain or go through the Map functions. The
// last tests install a recording driver, choose its capability bits before the device is created,
// and check which kind of material the sky domes get. Environments are destroyed before the device
// or map they were used with.
const float s_envSkyRect[4] = {-3072, -3072, 3072, 3072};

// Gives a test its own property context for as long as the object lives. The destructor unsets the
// context before destroying it, so the current context never points at a destroyed one. Declare it
// before anything that works within the context.
struct EnvSkyContext
{
    EnvSkyContext() : m_context(PropContextCreate(PROP_CREATE_INTERACTIVE))
    {
        PropContextSet(m_context);
        TimeSetContextTime(1, 0);
    }
    ~EnvSkyContext()
    {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context;
};

// The two colours are fixed, so two lights from here differ only in the intensities and the angle.
// Mind the order: the sun intensity is the first argument, but the ambient intensity comes first
// in the structure.
EnvLight EnvSkyLight(float sunIntensity, float ambientIntensity, float angle)
{
    return EnvLight{{255, 200, 200}, ambientIntensity, {128, 255, 255}, sunIntensity, angle};
}

// Unlike a bare import, this goes through EnvCreate and so gives a complete environment with sky,
// clouds and light for the rectangle above. The caller must destroy it.
CEnvironment* EnvSkyCreate(const MapFileEnv& stored, const char16_t* deps = u"sky.dds\0")
{
    MapBytes bytes = MapFileEnvPayload(stored);
    return EnvCreate(s_envSkyRect, unsigned(bytes.size()), bytes.data(), deps, nullptr);
}

class EnvSkyMapTest : public MapTest
{
  protected:
    // Polls the log every 2 ms until the text appears or the guard time is over. The log is read
    // before the clock, so a message that is already there succeeds without a sleep.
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
};

} // namespace

TEST(EnvLightTest, OnlyChangedColoursAreSent)
{
    CEnvironment* env = EnvCreateDefault(s_envSkyRect);
    EnvLightState& light = env->light;
    const float view[3] = {0, 1, 0};
    EnvLight a = EnvSkyLight(0.8f, 0.7f, 0.785f);
    // The last two arguments are the previous and the new light. The counters add up over the
    // whole test, so later expectations include the earlier updates.
    EnvLightUpdate(&light, view, a, a);
    EXPECT_EQ(light.colorSends, 0u);
    EXPECT_EQ(light.secondarySends, 0u);

    // Only the ambient intensity: the secondary colours alone.
    EnvLight b = EnvSkyLight(0.8f, 0.3f, 0.785f);
    EnvLightUpdate(&light, view, a, b);
    EXPECT_EQ(light.colorSends, 0u);
    EXPECT_EQ(light.secondarySends, 1u);
    // The fill light follows the sun, not the ambient light: 0.8 * 0.35 = 0.28, although only the
    // ambient intensity has changed.
    EXPECT_FLOAT_EQ(light.fillIntensity, 0.8f * 0.35f);

    // The sun intensity 0.5 gives the fill light 0.175.
    EnvLight c = EnvSkyLight(0.5f, 0.3f, 3.14159265f / 2);
    EnvLightUpdate(&light, view, b, c);
    EXPECT_EQ(light.colorSends, 1u);
    EXPECT_EQ(light.directionSends, 1u);
    EXPECT_FLOAT_EQ(light.fillIntensity, 0.175f);
    // A sun angle of a quarter turn points along z. The x part is a rounded cosine and needs a
    // tolerance; y is not touched by the angle.
    const GrVec3 sun = EnvGetLightDirection(env);
    EXPECT_NEAR(sun.x, 0, 1e-6);
    EXPECT_FLOAT_EQ(sun.y, 0);
    EXPECT_FLOAT_EQ(sun.z, 1);
    EnvDestroy(env);
}

TEST(EnvLightTest, FillLightTurnsUpFromTheViewAndSurvivesAVerticalView)
{
    // Looking along +y: back towards the camera, turned by 60 degrees.
    const float level[3] = {0, 1, 0};
    GrVec3 d = EnvLightFillDirection(level);
    EXPECT_NEAR(d.x, 0, 1e-6);
    // The reversed view is (0, -1, 0). Turned by 60 degrees it keeps cos 60 = 0.5 of that
    // direction and gains sin 60 = 0.866 along z.
    EXPECT_NEAR(d.y, -0.5f, 1e-6);
    EXPECT_NEAR(std::fabs(d.z), 0.8660254f, 1e-6);
    // Straight down: the x axis stands in; the result is a unit vector.
    const float down[3] = {0, 0, 1};
    d = EnvLightFillDirection(down);
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1, 1e-5);
    EXPECT_NEAR(d.z, -0.5f, 1e-6);
}

TEST(EnvSkyTest, LayerSelectionAndWeights)
{
    TArray<EnvWeight> list;
    EnvWeightAdd(&list, 3, 0.2f);
    EnvWeightAdd(&list, -1, 0.5f);
    EnvWeightAdd(&list, 1, 0.3f);
    // The two heaviest entries stay, heaviest first, and are scaled to a sum of 1: 0.5 and 0.3
    // become 0.5 / 0.8 = 0.625 and 0.3 / 0.8 = 0.375. The key packs the low bytes of both indexes,
    // so -1 and 1 give 0xFF and 0x01.
    const int32_t key = EnvWeightSelect(&list);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0].index, -1);
    EXPECT_FLOAT_EQ(list[0].weight, 0.625f);
    EXPECT_EQ(list[1].index, 1);
    EXPECT_FLOAT_EQ(list[1].weight, 0.375f);
    EXPECT_EQ(key, 0xFF01);
    // Ties keep the earlier entry first; one entry is left as it is.
    TArray<EnvWeight> ties;
    EnvWeightAdd(&ties, 4, 0.5f);
    EnvWeightAdd(&ties, 2, 0.5f);
    EnvWeightSelect(&ties);
    EXPECT_EQ(ties[0].index, 4);
    TArray<EnvWeight> one;
    EnvWeightAdd(&one, -1, 1);
    // Adding an index that is already listed raises its weight instead of making a second entry. A
    // single entry is not scaled, so 1.5 stays.
    EnvWeightAdd(&one, -1, 0.5f);
    EnvWeightSelect(&one);
    ASSERT_EQ(one.Count(), 1u);
    EXPECT_FLOAT_EQ(one[0].weight, 1.5f);
}

TEST(EnvSkyTest, FixedFunctionBlendColourHazeAndDomeScale)
{
    MapFileEnv stored = MapFileEnvSample();
    stored.sky.push_back({255, {0, 0, 0}, MAP_ENV_NONE, 0, {32768, 32768}, 0, 0});
    // The sixth index picks the sky entry added above. Layer -1 stands for the global record and
    // layer 0 for this local one.
    stored.locals.push_back({{0, 0, 0, 0, 0, 1, 0, 0}, 0, 0, 100, 200});
    CEnvironment* env = EnvSkyCreate(stored);
    ASSERT_TRUE(env);
    CSky& sky = env->sky;
    SkyAddWeight(&sky, -1, 0.75f);
    SkyAddWeight(&sky, 0, 0.25f);
    SkyUpdate(&sky, 0, env->current, env->current);
    EXPECT_TRUE(sky.m_built);
    EXPECT_FALSE(sky.m_useShaders);
    // The second layer's weight of 0.25 becomes the byte 0x40, repeated in all four channels for
    // the fixed-function blend.
    EXPECT_EQ(sky.m_colorA, 0x40404040u);
    EXPECT_EQ(sky.m_rebuilds, 1u);
    EXPECT_TRUE(sky.m_thirdSlot);
    // The slot-0 textures of the global and the sky record were cached.
    EXPECT_EQ(sky.m_cache.count(u"sky.dds"), 1u);

    // The same selection keeps the materials.
    sky.m_selectArray.SetCount(0);
    SkyAddWeight(&sky, -1, 0.75f);
    SkyAddWeight(&sky, 0, 0.25f);
    SkyUpdate(&sky, 0, env->current, env->current);
    EXPECT_EQ(sky.m_rebuilds, 1u);
    SkyReset(&sky);
    // No weights are added after the reset, so the second rebuild is caused by the reset alone.
    SkyUpdate(&sky, 0, env->current, env->current);
    EXPECT_EQ(sky.m_rebuilds, 2u);

    TArray<HGrModel> models;
    SkyCollectRenderModels(&sky, 1.0f, 0, 0, &models);
    ASSERT_EQ(models.Count(), 1u); // no dome B without shaders, no sun
    EXPECT_EQ(models[0], sky.m_modelA);
    EXPECT_FLOAT_EQ(SkyHazeScale(0), 1e8f);
    // A haze height of 0.5 gives 4, while a height of 0 gives a large finite scale instead of a
    // division by zero.
    EXPECT_FLOAT_EQ(SkyHazeScale(0.5f), 4);
    EnvDestroy(env);
}

TEST(EnvSkyTest, ProgramsAreTokenStreamsOfTheirVersions)
{
    for (unsigned i = 1; i <= 4; ++i) {
        const std::vector<uint32_t> t = SkyProgramTokens(true, i);
        ASSERT_GT(t.size(), 3u);
        // In Direct3D byte code the high half of the first token tells pixel programs (0xFFFF)
        // from vertex programs (0xFFFE), the low half 0x0101 is version 1.1, and 0x0000FFFF ends
        // the stream.
        EXPECT_EQ(t.front(), 0xFFFF0101u);
        EXPECT_EQ(t.back(), 0x0000FFFFu);
    }
    for (unsigned i = 1; i <= 2; ++i) {
        const std::vector<uint32_t> t = SkyProgramTokens(false, i);
        EXPECT_EQ(t.front(), 0xFFFE0101u);
        EXPECT_EQ(t.back(), 0x0000FFFFu);
    }
}

TEST(EnvCloudTest, AlphaByHeightAndGround)
{
    // Cloud heights count upwards while world z grows downwards, hence the negated positions
    // below.
    const float H = 1600;
    // 600 units below the plane: full; at the plane: nothing.
    EXPECT_EQ(CloudsFadeAlpha(-(H - 600), H, 1, 1), 255u);
    EXPECT_EQ(CloudsFadeAlpha(-H, H, 1, 1), 0u);
    // The fade is no straight line between the two values above: that would give about 106 at 250
    // units, not 63.
    EXPECT_EQ(CloudsFadeAlpha(-(H - 250), H, 1, 1), 63u);
    EXPECT_EQ(CloudsFadeAlpha(-(H - 600), H, 0, 1), 0u);
    // The ground's band: b = 2 f H.
    EXPECT_FLOAT_EQ(CloudsMaskAlpha(0, H, 0.25f), 1);
    // With H = 1600 and f = 0.25 the band is 800 wide and ends at H. A ground height of 1200 lies
    // 400 below the end, so the alpha is 400 / 800 = 0.5.
    EXPECT_FLOAT_EQ(CloudsMaskAlpha(H - 800 + 400, H, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(CloudsMaskAlpha(H + 1, H, 0.25f), 0);
    // A fade of 0 or a height of 0: a hard step, no division by zero.
    EXPECT_FLOAT_EQ(CloudsMaskAlpha(-1, 0, 0.5f), 1);
    EXPECT_FLOAT_EQ(CloudsMaskAlpha(1, 0, 0.5f), 0);
}

TEST_F(EnvSkyMapTest, AlphaTexturesAreSharedByHeightAndLimitedToFive)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    CTerrain* terrain = MapGetCurrent()->terrain;
    ASSERT_TRUE(terrain);
    CEnvironment* env = EnvCreateDefault(s_envSkyRect);
    EnvClouds clouds;
    CEnvRecord record;
    // The record is a copy of the global values, so the texture, fade and height set below leave
    // the environment itself unchanged.
    record.p = env->global.p;
    record.p.cloud.texture = u"clouds.dds";
    record.p.cloud.fade = 0.25f;
    // Six calls with five different heights: the repeated 1000 must reuse the first mask, or 1800
    // would find no free place.
    for (float height : {1000.0f, 1000.0f, 1200.0f, 1400.0f, 1600.0f, 1800.0f}) {
        record.p.cloud.height = height;
        CloudsAddMask(&clouds, record, terrain);
    }
    unsigned made = 0;
    for (HGrTexture mask : clouds.masks)
        made += mask != nullptr;
    EXPECT_EQ(made, 5u);
    EXPECT_FLOAT_EQ(clouds.keys[0], 1000);
    EXPECT_FLOAT_EQ(clouds.keys[1], 1200);
    record.p.cloud.height = 2000;
    CloudsAddMask(&clouds, record, terrain);
    EXPECT_TRUE(WaitLog(u"Maps can have a maximum of 5 cloud alpha textures."));
    // These cloud layers are a local object and not part of the environment, so EnvDestroy does
    // not release their masks.
    CloudsDestroy(&clouds);
    EnvDestroy(env);
    MapDestroy();
}

TEST(EnvCloudTest, LayersFollowTheSelectionAndFadeByHeight)
{
    MapFileEnv stored = MapFileEnvSample();
    stored.clouds[0].texture = 0;
    CEnvironment* env = EnvSkyCreate(stored, u"clouds.dds\0");
    ASSERT_TRUE(env);
    const float target[3] = {0, 0, 0}, view[3] = {1, 0, 0};
    EnvUpdate(env, 0.1f, target, view);
    EXPECT_EQ(env->clouds.rebuilds, 1u);
    ASSERT_TRUE(env->clouds.models[0]);
    EnvUpdate(env, 0.1f, target, view);
    EXPECT_EQ(env->clouds.rebuilds, 1u);
    EnvFade(env, 1, 1, 0); // unknown tags change nothing
    // The wind blows along x: the clouds scroll along x.
    EXPECT_GT(env->clouds.scroll[0], 0);
    EXPECT_FLOAT_EQ(env->clouds.scroll[1], 0);

    TArray<HGrModel> models;
    // At z = -1000 the camera is 600 below the clouds at 1600, where they are fully opaque. At
    // -1600 it is in their plane, the alpha is 0, and the layer is left out of the list.
    const float below[3] = {0, 0, -1000}, at[3] = {0, 0, -1600};
    EnvCollectRenderModels(env, below, &models);
    ASSERT_EQ(models.Count(), 2u); // the layer and the sky dome
    EXPECT_EQ(models[0], env->clouds.models[0]);
    models.SetCount(0);
    EnvCollectRenderModels(env, at, &models);
    ASSERT_EQ(models.Count(), 1u);
    EXPECT_EQ(models[0], env->sky.m_modelA);
    EnvDestroy(env);
}

TEST(EnvFireworksTest, LaunchLimitBurstLightAndFade)
{
    EnvSkyContext context;
    CFireworks* f = FireworksCreate(nullptr, nullptr, 0);
    const float target[3] = {0, 0, 0}, view[3] = {0, 1, 0};
    // A lone ring rocket bursts on the first update after 1.0 s of flight.
    for (float& timer : f->m_timers)
        timer = 1e9f;
    // The rocket is linked into the live list by hand. The timers were set far ahead so that no
    // other launch disturbs the counts below.
    CFirework* rocket = FireworkCreate(1);
    f->m_live = rocket;
    FireworksUpdate(f, 0.6f, target, view);
    EXPECT_EQ(FireworksLiveCount(f), 1u);
    EXPECT_EQ(f->m_rows[0].Count(), 0u);
    // The flight time is now 0.6 + 0.5 = 1.1 s, past the burst at 1.0 s.
    FireworksUpdate(f, 0.5f, target, view);
    EXPECT_EQ(FireworksLiveCount(f), 0u);
    EXPECT_EQ(f->m_rows[0].Count(), 61u); // the flash and 60 sparks
    EXPECT_GT(f->m_rows[2].Count(), 0u);  // the trail
    auto lights = [f] {
        unsigned n = 0;
        for (auto& row : f->m_rows)
            for (unsigned i = 0; i < row.Count(); ++i)
                n += row[i].light != 0;
        return n;
    };
    // There is one light for all particles. The flash holds it, and m_lightInUse keeps later
    // bursts from taking it.
    EXPECT_EQ(lights(), 1u);
    EXPECT_TRUE(f->m_lightInUse);
    f->SphereBurst(target); // its light request finds the light taken
    EXPECT_EQ(lights(), 1u);
    EXPECT_EQ(f->m_rows[1].Count(), 100u);

    // Nineteen live fireworks: a new launch is destroyed at once.
    for (unsigned i = 0; i < FIREWORK_MAX_LIVE - 1; ++i) {
        CFirework* w = FireworkCreate(2);
        w->m_next = f->m_live;
        f->m_live = w;
    }
    // An expired timer causes one launch in the next update. It would be the twentieth live
    // firework, so it must go again, and s_live shows that it was destroyed and not merely
    // unlinked.
    f->m_timers[1] = 0;
    FireworksUpdate(f, 0.01f, target, view);
    EXPECT_EQ(FireworksLiveCount(f), FIREWORK_MAX_LIVE - 1);
    EXPECT_EQ(CFirework::s_live, FIREWORK_MAX_LIVE - 1);

    // Particles die after their lifetime and free the light.
    for (float& timer : f->m_timers)
        timer = 1e9f;
    // This step outlasts the old particles and also bursts all nineteen rockets. The light is
    // freed and taken again within the same update, so the count is still 1; only the next step
    // ends with none.
    FireworksUpdate(f, 2.5f, target, view);
    EXPECT_EQ(f->m_rows[0].Count(), 0u);
    // The old holder died; one of the rockets' bursts took the light.
    EXPECT_EQ(FireworksLiveCount(f), 0u);
    EXPECT_EQ(lights(), 1u);
    FireworksUpdate(f, 2.5f, target, view);
    EXPECT_EQ(lights(), 0u);
    EXPECT_FALSE(f->m_lightInUse);
    FireworksDestroy(f);
    EXPECT_EQ(CFirework::s_live, 0u);

    // Fade-in 0 and hold 0: linear over the whole life.
    EXPECT_FLOAT_EQ(FireworkAlphaFactor(0.25f, 0, 0), 0.75f);
    EXPECT_FLOAT_EQ(FireworkAlphaFactor(0.05f, 0.1f, 0.3f), 0.5f);
    EXPECT_FLOAT_EQ(FireworkAlphaFactor(0.3f, 0.1f, 0.3f), 1);
    // The arguments are the age, the fade-in and the hold, as parts of the life. Fade-in and hold
    // end at 0.4, so at 0.7 half of the remaining 0.6 is gone and the factor is 0.5.
    EXPECT_FLOAT_EQ(FireworkAlphaFactor(0.7f, 0.1f, 0.3f), 0.5f);
}

TEST_F(EnvSkyMapTest, FacadeForwardsReachTheEnvironment)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    CEnvironment* env = MapGetEnvironment();
    ASSERT_TRUE(env);
    EXPECT_EQ(MapGetWaterType(), 1u);
    EnvLightParams light = {};
    MapGetEnvParams(1, &light);
    EXPECT_FLOAT_EQ(light.sunAngle, 0.7853982f);
    EXPECT_EQ(light.sun, 0xFFFF80u);
    // Only tag 2 is awaited in the log; the message may arrive late, so the check polls.
    MapEnvFade(1, 2, 1.0f);
    EXPECT_TRUE(WaitLog(u"EnvFade() could not find tagged environment 2"));
    const char16_t* particles[4] = {u"a.dds", u"b.dds", u"c.dds", u"d.dds"};
    MapFireworksStart(particles, u"night.dds", nullptr, 1);
    EXPECT_TRUE(env->fireworks);
    MapFireworksStop();
    EXPECT_FALSE(env->fireworks);
    MapSelectLightZone(2);
    MapSelectLightZone(0);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    EXPECT_FLOAT_EQ(EnvGetFogScale(), 1.55f);
    // EnvGetFogScale takes no environment, so the preference is set back here to keep the scale
    // from carrying over into later tests.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_FLOAT_EQ(EnvGetFogScale(), 1.0f);

    // The frame: the environment follows the target and the sky is drawn.
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    float direction[3];
    // The update comes before the render call, so that the sky is built for this target before its
    // models are collected.
    MapUpdate(0.05f, eye, target, up, direction);
    TArray<HGrModel> models;
    bool clear = false;
    uint32_t color = 0;
    MapRender(0, &models, nullptr, &clear, &color);
    bool sky = false;
    for (unsigned i = 0; i < models.Count(); ++i)
        sky = sky || models[i] == env->sky.m_modelA;
    EXPECT_TRUE(sky);
    // The clear colour is checked only when the render call asks for a clear.
    if (clear) {
        EXPECT_EQ(color, 0xFF608080u);
    }
    MapDestroy();
}

TEST(EnvSkyTest, ShaderDevicesDrawBothDomesWithPrograms)
{
    DdiRecord::Install();
    DdiRecord::Reset();
    // A profile whose materials run programs (0x200).
    DdiRecord::SetAdapter(0x40 | 0x200 | 0x8000 | 0x400000 | 0x800000, 256ull << 20,
                          u"Recording adapter");
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);
    // The sky needs every bit of this mask for its shaders, so the test stops here if the recorded
    // device does not report them all.
    ASSERT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & SKY_CAPS_SHADERS, SKY_CAPS_SHADERS);

    MapFileEnv stored = MapFileEnvSample();
    stored.sky[0].textures[2] = 0;
    stored.sky[0].hazeHeight = 128;
    CEnvironment* env = EnvSkyCreate(stored);
    ASSERT_TRUE(env);
    CSky& sky = env->sky;
    SkyAddWeight(&sky, -1, 1);
    SkyUpdate(&sky, 0, env->current, env->current);
    EXPECT_TRUE(sky.m_useShaders);
    ASSERT_TRUE(sky.m_modelB);
    for (HGrMaterialProgram program : sky.m_pixel)
        EXPECT_TRUE(program);
    for (HGrMaterialProgram program : sky.m_vertex)
        EXPECT_TRUE(program);
    EXPECT_TRUE(sky.m_thirdSlot);
    TArray<HGrModel> models;
    SkyCollectRenderModels(&sky, 1.0f, 0.25f, 0.5f, &models);
    ASSERT_EQ(models.Count(), 2u);
    EXPECT_EQ(models[1], sky.m_modelB);
    // The stored haze height 128 is read as 0.5, and 0.5 gives the scale 4.
    EXPECT_FLOAT_EQ(sky.m_hazeScale[0], 4);
    EXPECT_FLOAT_EQ(sky.m_hazeScale[1], -0.25f);
    GrModelsCaptureTransforms(models.Count(), models.Ptr());
    GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
    // The flush comes before the error check, so that the check also covers commands still waiting
    // in the device.
    GrDeviceFlush(device);
    EXPECT_TRUE(DdiRecord::Errors().empty());
    EnvDestroy(env);

    // Without the shader bits the fixed-function dome alone.
    GrDeviceDisableCaps(device, 0x800000);
    // A new environment is made after the bit is gone, so its sky starts without the shader
    // materials built before.
    env = EnvSkyCreate(stored);
    SkyAddWeight(&env->sky, -1, 1);
    SkyUpdate(&env->sky, 0, env->current, env->current);
    EXPECT_FALSE(env->sky.m_useShaders);
    EXPECT_FALSE(env->sky.m_modelB);
    EnvDestroy(env);
    HandleClose(device);

}

namespace {

enum class EnvSkyRoad
{
    FIXED,
    PROGRAMS,
    COMPILED
};

// The road a dome's material takes: its compiled technique, its programs or
// the fixed-function stages.
EnvSkyRoad EnvSkyRoadOf(HGrModel model)
{
    // Looks only at the material of the first submodel, and at() throws if the model has none. The
    // compiled technique is tested first, so the program flag counts only for shaders that are not
    // binary.
    const CIGrShader* shader = IGrModelFromHandle(model)->m_submodel.at(0).material->m_shader;
    if (shader->IsBinary())
        return EnvSkyRoad::COMPILED;
    return shader->m_flags & 0x10000000 ? EnvSkyRoad::PROGRAMS : EnvSkyRoad::FIXED;
}

} // namespace

// Devices with both shader levels draw both domes through shaders: in
// program materials where they run programs in materials (0x200), else in
// the built-in compiled materials; a program dome the device rejects falls
// back to the texture stages.
TEST(EnvSkyTest, ShaderDomesTakeProgramsCompiledMaterialsOrTheStages)
{
    DdiRecord::Install();
    MapFileEnv stored = MapFileEnvSample();
    stored.sky[0].textures[2] = 0;
    stored.sky.push_back({255, {0, 0, 0}, MAP_ENV_NONE, 0, {32768, 32768}, 0, 0});
    stored.locals.push_back({{0, 0, 0, 0, 0, 1, 0, 0}, 0, 0, 100, 200});
    const struct
    {
        uint32_t caps;
        // When set, the driver refuses shader validation while the domes are built. In the table
        // this moves only the first dome to the stages; the haze dome keeps the road it has
        // without the refusal.
        bool reject;
        EnvSkyRoad dome, haze;
    } cases[] = {
        {0x40 | 0x8000 | 0x400000 | 0x800000, false, EnvSkyRoad::COMPILED, EnvSkyRoad::COMPILED},
        {0x40 | 0x200 | 0x8000 | 0x400000 | 0x800000, false, EnvSkyRoad::PROGRAMS,
         EnvSkyRoad::PROGRAMS},
        {0x40 | 0x200 | 0x8000 | 0x400000 | 0x800000, true, EnvSkyRoad::FIXED,
         EnvSkyRoad::PROGRAMS},
        {0x40 | 0x8000 | 0x400000 | 0x800000, true, EnvSkyRoad::FIXED, EnvSkyRoad::COMPILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << " reject " << c.reject);
        DdiRecord::Reset();
        DdiRecord::SetAdapter(c.caps, 256ull << 20, u"Recording adapter");
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceValidate(device);
        if (c.reject)
            DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, DDI_RESULT_UNSUPPORTED);
        CEnvironment* env = EnvSkyCreate(stored);
        ASSERT_TRUE(env);
        for (unsigned layers = 1; layers <= 2; ++layers) {
            SCOPED_TRACE(layers);
            CSky& sky = env->sky;
            // The reset forces new materials for this number of layers. The selection is then
            // emptied by hand, so that weights from the round before do not take part.
            SkyReset(&sky);
            sky.m_selectArray.SetCount(0);
            SkyAddWeight(&sky, -1, 1);
            if (layers == 2)
                SkyAddWeight(&sky, 0, 1);
            SkyUpdate(&sky, 0, env->current, env->current);
            EXPECT_TRUE(sky.m_useShaders);
            ASSERT_TRUE(sky.m_modelB);
            EXPECT_EQ(EnvSkyRoadOf(sky.m_modelA), c.dome);
            EXPECT_EQ(EnvSkyRoadOf(sky.m_modelB), c.haze);
        }
        // The forced result must stay until both layer counts are built, and is lifted here so
        // that drawing runs with the driver's normal answers.
        DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, 0);
        // Drawn, the domes send well-formed records.
        TArray<HGrModel> models;
        SkyCollectRenderModels(&env->sky, 1.0f, 0.25f, 0.5f, &models);
        GrModelsCaptureTransforms(models.Count(), models.Ptr());
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(device);
        EXPECT_TRUE(DdiRecord::Errors().empty());
        EnvDestroy(env);
        HandleClose(device);
    }
}
