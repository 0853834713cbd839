// The water surface: its chunk, the waves, the technique by device, the
// procedural textures, the reflection target and the disc mesh.
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "engine/map/water/water.h"
#include "engine/map/water/waterprograms.h"
#include "tests/engine/map/maptest.h"
#include "tests/engine/map/water/watersample.h"
#include "engine/gr/record/grddirecord.h"
#include "tools/mapfile/mapfilelib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t WATER_TEST_MAP_ID = 0x4811;
const uint32_t WATER_TEST_CAPS_ALL = 0x40 | 0x200 | 0x8000 | 0x80000 | 0x400000 | 0x800000;

std::u16string WaterTestNames(unsigned count, bool holeAt5 = false)
{
    std::u16string names;
    for (unsigned i = 0; i < count; ++i) {
        if (!(holeAt5 && i == 5))
            names += u"noise" + std::u16string(1, char16_t(u'a' + i % 26)) + u".dds";
        names += u'\0';
    }
    names += u'\0';
    return names;
}

// One frame of the water with the settings; returns the reflection flag.
uint32_t WaterTestFrame(CWater* water, const WaterParams& params, float elapsed = 0.05f)
{
    const float target[3] = {0, 0, 0}, light[3] = {0, 0.6f, 0.8f};
    const uint8_t colour[3] = {200, 220, 255};
    uint32_t pass = 7;
    WaterUpdate(water, elapsed, target, light, colour, params, &pass);
    return pass;
}

// The passes of the technique in the compiled shader chunk of a model's
// material, or 0 when it has none.
unsigned WaterTestCompiledPasses(HGrModel model)
{
    CIGrMaterial* material = IGrModelFromHandle(model)->m_submodel.at(0).material;
    GrMaterialDrawInfo info = {};
    if (!IGrMaterialGetDrawInfo(material, &info))
        return 0;
    uint32_t bytes = 0, flags = 0;
    unsigned transforms = 0;
    const int32_t* table = nullptr;
    const auto* chunk = static_cast<const uint8_t*>(
        DdiShaderGetChunk(info.shaderId, 0x53395844, &bytes, &flags, &transforms, &table));
    if (!chunk || bytes < 32)
        return 0;
    auto word = [chunk](size_t at) {
        uint32_t w;
        std::memcpy(&w, chunk + at, 4);
        return w;
    };
    if (word(0x18) != 1)
        return 0;
    const size_t array = 0x1C + int32_t(word(0x1C));
    const size_t technique = array + int32_t(word(array));
    return technique + 0x14 <= bytes ? word(technique + 0x10) : 0;
}

// A recording device with a capability word, a screen and video memory.
class WaterDeviceTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        DdiRecord::Install();
        DdiRecord::Reset();
    }
    void TearDown() override
    {
        if (m_device)
            HandleClose(m_device);
        DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, 0);
        DdiRecord::Reset();
        MapTest::TearDown();
    }
    void MakeDevice(uint32_t caps, uint32_t width = 1280, uint32_t height = 1024,
                    uint64_t memory = 256ull << 20)
    {
        if (m_device)
            HandleClose(m_device);
        DdiRecord::SetAdapter(caps, memory, u"Recording adapter");
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetDefault(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        GrDeviceValidate(m_device);
    }
    // A device with every capability, and the sample map with water loaded
    // and updated from `eye` looking at the origin; its water is shown
    // although the sample map's ground hides it from there.
    void LoadWaterMapFrom(const float eye[3])
    {
        MakeDevice(WATER_TEST_CAPS_ALL);
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, Name(WATER_TEST_MAP_ID));
        file.Add(MAP_KIND_WATER, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileWaterPayload(1, 0));
        Put(WATER_TEST_MAP_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(WATER_TEST_MAP_ID).c_str(), 0, nullptr, nullptr));
        const float target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {0, 0, 0}, {0, 0, -1});
        float direction[3];
        MapUpdate(0.05f, eye, target, up, direction);
        MapGetCurrent()->renderFlags |= MAP_RENDER_WATER;
    }
    HGrDevice m_device = nullptr;
};

// While it lives, collects the eye of every draw the recording back end
// receives (the draws behind a batch's header, each naming its snapshot of
// the transforms in its fourth word).
class CWaterDrawEyes
{
  public:
    explicit CWaterDrawEyes(std::vector<std::vector<float>>* eyes)
    {
        DdiRecord::SetCommandHook([eyes](uint32_t deviceId, const DdiRecord::Record& record) {
            if (record.type != DDI_CMD_DRAW_BATCH)
                return;
            for (size_t at = sizeof(DdiCmdDrawBatch) / 4; at + 1 < record.words.size();) {
                const uint32_t size = record.Word(unsigned(at)) / 4,
                               type = record.Word(unsigned(at + 1));
                if (!size)
                    break;
                if (type == DDI_CMD_DRAW_STATIC || type == DDI_CMD_DRAW_DYNAMIC) {
                    float view[16], projection[16], from[3];
                    DdiRecord::DeviceCallbacks(deviceId)->transformGetViewProjection(
                        record.Word(unsigned(at + 5)), view, projection, from);
                    eyes->push_back({from[0], from[1], from[2]});
                }
                at += size;
            }
        });
    }
    ~CWaterDrawEyes() { DdiRecord::SetCommandHook(nullptr); }
    CWaterDrawEyes(const CWaterDrawEyes&) = delete;
    CWaterDrawEyes& operator=(const CWaterDrawEyes&) = delete;
};

} // namespace

TEST_F(MapTest, WaterImportReadsQualityAndVersion)
{
    struct Case
    {
        const char* what;
        MapBytes payload;
        unsigned quality;
    };
    const MapBytes four = {1, 0, 0, 0};
    const Case cases[] = {
        {"no payload", {}, 1},
        {"version 1, quality 0", MapFileWaterPayload(1, 0), 0},
        {"version 1, quality 9", MapFileWaterPayload(1, 9), 1},
        {"four bytes", four, 0},
        {"version 2", MapFileWaterPayload(2, 1), 0},
    };
    const std::u16string names = WaterTestNames(32);
    for (const Case& c : cases) {
        CWater* water = WaterImport(unsigned(c.payload.size()),
                                    c.payload.empty() ? nullptr : c.payload.data(), names.c_str());
        EXPECT_EQ(water->m_reflectQuality, c.quality) << c.what;
        ASSERT_EQ(water->m_noiseNames.size(), 32u) << c.what;
        EXPECT_EQ(water->m_noiseNames[1], u"noiseb.dds");
        WaterDestroy(water);
    }
    WaterDestroy(nullptr);
}

TEST_F(WaterDeviceTest, TooFewOrEmptyNoiseNamesGiveGreyNoise)
{
    MakeDevice(WATER_TEST_CAPS_ALL);
    const MapBytes payload = MapFileWaterPayload(1, 1);
    WaterParams params = WaterSampleParams();
    params.fresnel = 0;
    params.detailScale = 0; // technique 1 draws the noise layers
    for (const std::u16string& names :
         {WaterTestNames(31), WaterTestNames(32, true), WaterTestNames(0)}) {
        CWater* water = WaterImport(unsigned(payload.size()), payload.data(), names.c_str());
        EXPECT_TRUE(water->m_noiseNames.empty());
        WaterTestFrame(water, params);
        EXPECT_EQ(water->m_technique, 1u);
        for (HGrTexture noise : water->m_textureNoise)
            EXPECT_TRUE(noise);
        WaterDestroy(water);
    }
    EXPECT_EQ(LogCount(u"noise texture names instead of 32"), 3u);
    // With all 32 the files are read.
    const std::u16string all = WaterTestNames(32);
    CWater* water = WaterImport(unsigned(payload.size()), payload.data(), all.c_str());
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_technique, 1u);
    WaterDestroy(water);
    EXPECT_EQ(LogCount(u"noise texture names instead of 32"), 3u);
}

TEST_F(MapTest, InvisibleWaterAddsNothingButItsLevelMoves)
{
    CWater* water = WaterCreate();
    WaterParams params = WaterSampleParams();
    params.height = 100;
    params.color1[3] = 0;
    params.color2[3] = 0;
    WaterTestFrame(water, params, 0);
    const float first = WaterGetLevel(water);
    WaterTestFrame(water, params, 0.5f);
    EXPECT_NE(WaterGetLevel(water), first);
    EXPECT_FALSE(water->m_visible);
    TArray<HGrModel> models;
    WaterRender(water, &models);
    EXPECT_EQ(models.Count(), 0u);
    // Seen again once a colour has alpha.
    params.color2[3] = 0x60;
    WaterTestFrame(water, params);
    WaterRender(water, &models);
    ASSERT_EQ(models.Count(), 1u);
    EXPECT_EQ(models[0], water->m_model);
    WaterDestroy(water);
}

TEST(WaterTest, WavesFollowTheirSpeedsAndWeights)
{
    // Three waves from wherever the shared phases stand: the level stays
    // within 2 x amplitude x (0.75 + 0.5 + 0.25) of -height.
    CWater* water = WaterCreate();
    WaterParams params = WaterSampleParams();
    params.height = 40;
    params.amplitude = 10;
    params.color1[3] = params.color2[3] = 0;
    float low = 1e9f, high = -1e9f;
    for (unsigned i = 0; i < 400; ++i) {
        WaterTestFrame(water, params, 0.1f);
        low = std::min(low, WaterGetLevel(water));
        high = std::max(high, WaterGetLevel(water));
    }
    EXPECT_GE(low, -40 - 30.001f);
    EXPECT_LE(high, -40 + 30.001f);
    EXPECT_GT(high - low, 20);
    // Amplitude 0: the level is the negated height.
    params.amplitude = 0;
    WaterTestFrame(water, params);
    EXPECT_FLOAT_EQ(WaterGetLevel(water), -40);
    WaterDestroy(water);
}

TEST(WaterTest, WantedTechniqueFollowsTheSettings)
{
    WaterParams p = WaterSampleParams();
    p.fresnel = 0;
    p.detailScale = 0;
    EXPECT_EQ(WaterWantedTechnique(p), 1u);
    p.detailScale = 0.5f;
    EXPECT_EQ(WaterWantedTechnique(p), 2u);
    p.fresnel = 0.5f;
    EXPECT_EQ(WaterWantedTechnique(p), 3u);
    p.specularIntensity = -1;
    EXPECT_EQ(WaterWantedTechnique(p), 4u);
}

TEST(WaterTest, ReflectionTargetSizes)
{
    struct Case
    {
        uint32_t w, h;
        unsigned quality;
        uint32_t tw, th;
    };
    const Case cases[] = {
        {1280, 1024, 1, 1024, 512}, {1280, 1024, 0, 512, 256}, {800, 600, 1, 512, 512},
        {800, 600, 0, 256, 256},    {1, 600, 1, 0, 0},         {4096, 64, 1, 512, 64},
        {2048, 4096, 1, 1024, 512},
    };
    for (const Case& c : cases) {
        const GrDims d = WaterReflectionDims(c.w, c.h, c.quality);
        EXPECT_EQ(d.x, c.tw) << c.w << "x" << c.h << " q" << c.quality;
        EXPECT_EQ(d.y, c.th) << c.w << "x" << c.h << " q" << c.quality;
    }
}

TEST(WaterTest, FresnelSpecularAndPerturbationTexels)
{
    EXPECT_EQ(WaterFresnelTexel(0, 256), 255);
    EXPECT_EQ(WaterFresnelTexel(128, 256), 9);
    EXPECT_EQ(WaterFresnelTexel(64, 128), 9); // the same on every level
    EXPECT_EQ(WaterSpecularTexel(128, 128, 256, 256), 255);
    // 0 from a distance of 0.6 of the texture on.
    EXPECT_EQ(WaterSpecularTexel(128, 128 + 154, 256, 256), 0);
    EXPECT_EQ(WaterSpecularTexel(0, 0, 256, 256), 0);
    EXPECT_GT(WaterSpecularTexel(128, 128 + 20, 256, 256), 0);
    // At the centre all four angles are 0: du = 32 + 32 + 24 + 24, dv = 0.
    int8_t d[2];
    WaterPerturbationTexel(128, 128, 256, 256, 1, d);
    EXPECT_EQ(d[0], 112);
    EXPECT_EQ(d[1], 0);
    WaterPerturbationTexel(64, 64, 128, 128, 0.75f, d);
    EXPECT_EQ(d[0], 84);
}

TEST(WaterTest, DiscMeshHas385VerticesAndQuadraticRings)
{
    std::vector<float> v;
    std::vector<uint16_t> i;
    WaterBuildMesh(1500, &v, &i);
    ASSERT_EQ(v.size(), 385u * 6);
    ASSERT_EQ(i.size(), 2142u);
    for (uint16_t index : i)
        EXPECT_LT(index, 385u);
    // Every normal points to -z; ring 15 lies on the radius, ring 5 at 1/9.
    for (size_t k = 0; k < 385; ++k)
        EXPECT_EQ(v[6 * k + 5], -1);
    auto radius = [&](unsigned vertex) { return std::hypot(v[6 * vertex], v[6 * vertex + 1]); };
    EXPECT_NEAR(radius(1 + 15 * 24), 1500, 1e-3);
    EXPECT_NEAR(radius(1 + 5 * 24 + 7), 1500.0 / 9, 1e-3);
    // The last vertex of a ring falls on its first.
    EXPECT_NEAR(v[6 * (1 + 15 * 24 + 23)], v[6 * (1 + 15 * 24)], 1e-2);
    EXPECT_EQ((std::vector<uint16_t>{i[0], i[1], i[2]}), (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_EQ((std::vector<uint16_t>{i[69], i[70], i[71]}), (std::vector<uint16_t>{0, 1, 24}));
    EXPECT_EQ((std::vector<uint16_t>{i[72], i[73], i[74], i[75], i[76], i[77]}),
              (std::vector<uint16_t>{1, 2, 26, 1, 26, 25}));
}

TEST_F(WaterDeviceTest, TechniqueFollowsTheDeviceAndDropsRejectedOnesForGood)
{
    WaterParams params = WaterSampleParams();
    params.specularIntensity = 1; // asks for technique 4

    // Every capability: technique 4 with its program material and the
    // textures it draws with.
    MakeDevice(WATER_TEST_CAPS_ALL);
    CWater* water = WaterCreate();
    EXPECT_EQ(WaterTestFrame(water, params), 1u);
    EXPECT_EQ(water->m_technique, 4u);
    EXPECT_TRUE(water->m_textureSpecular && water->m_textureFresnel);
    EXPECT_TRUE(water->m_texturePerturbation && water->m_texturePattern);
    EXPECT_FALSE(water->m_textureColor);
    EXPECT_FALSE(water->m_textureNoise[0]);
    for (HGrMaterialProgram program : water->m_programs)
        EXPECT_TRUE(program);
    ASSERT_TRUE(water->m_model);
    const unsigned builds = water->m_builds;
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_builds, builds); // nothing rebuilt per frame
    WaterDestroy(water);

    // Without the program bit the material file stands in.
    MakeDevice(WATER_TEST_CAPS_ALL & ~0x200u);
    water = WaterCreate();
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_technique, 4u);
    WaterDestroy(water);

    // Without 0x8000: at most technique 2, whatever is asked for.
    MakeDevice(WATER_TEST_CAPS_ALL & ~0x8000u);
    water = WaterCreate();
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_technique, 2u);
    EXPECT_TRUE(water->m_textureColor && water->m_texturePerturbation);
    EXPECT_FALSE(water->m_textureSpecular);
    WaterDestroy(water);

    // Without multi-texturing: technique 0, which draws no reflection.
    MakeDevice(WATER_TEST_CAPS_ALL & ~0x80000u);
    water = WaterCreate();
    EXPECT_EQ(WaterTestFrame(water, params), 0u);
    EXPECT_EQ(water->m_technique, 0u);
    WaterDestroy(water);

    // A device that rejects every material: technique 0, and the rejected
    // techniques are not tried again on a later full rebuild.
    MakeDevice(WATER_TEST_CAPS_ALL);
    water = WaterCreate();
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, DDI_RESULT_UNSUPPORTED);
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_technique, 0u);
    for (unsigned t = 1; t <= 4; ++t)
        EXPECT_FALSE(water->m_allowed[t]) << t;
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, 0);
    const unsigned validations = DdiRecord::CountOfType(DDI_CMD_VALIDATE_SHADER);
    WaterSetPatternTexture(water, u"");
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_technique, 0u);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_VALIDATE_SHADER), validations);
    WaterDestroy(water);
    EXPECT_TRUE(DdiRecord::Errors().empty());
}

// A device with both pixel-shader levels but without program materials
// draws techniques 3 and 4 through their compiled material (its programs'
// passes), not through texture stages; drawn, the water sends well-formed
// records.
TEST_F(WaterDeviceTest, ShaderTechniquesWithoutProgramMaterialsAreCompiled)
{
    for (unsigned technique : {3u, 4u}) {
        SCOPED_TRACE(technique);
        MakeDevice(WATER_TEST_CAPS_ALL & ~0x200u);
        CWater* water = WaterCreate();
        WaterTestFrame(water, WaterSampleParams(technique));
        ASSERT_EQ(water->m_technique, technique);
        ASSERT_TRUE(water->m_model);
        EXPECT_EQ(WaterTestCompiledPasses(water->m_model), technique == 4 ? 2u : 1u);
        // It sorts with the water's other materials, after the sky dome: the
        // dome is in the frame where the translucent water lets it through.
        GrMaterialDrawInfo info = {};
        ASSERT_TRUE(IGrMaterialGetDrawInfo(
            IGrModelFromHandle(water->m_model)->m_submodel.at(0).material, &info));
        EXPECT_EQ(info.sortOrder, WATER_SORT_GROUP);
        // The programs read world positions: the patterns' transforms stay
        // in the world.
        EXPECT_FALSE(water->m_viewCoords);
        TArray<HGrModel> models;
        WaterRender(water, &models);
        ASSERT_EQ(models.Count(), 1u);
        GrModelsCaptureTransforms(1, models.Ptr());
        GrDeviceRenderModels(m_device, 1, models.Ptr(), 0);
        GrDeviceFlush(m_device);
        EXPECT_TRUE(DdiRecord::Errors().empty());
        WaterDestroy(water);
    }
}

TEST_F(WaterDeviceTest, ReflectionTargetFollowsScreenQualityAndMemory)
{
    WaterParams params = WaterSampleParams();
    MakeDevice(WATER_TEST_CAPS_ALL, 1280, 1024);
    CWater* water = WaterCreate();
    water->m_reflectQuality = 1;
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_reflectionDims.x, 1024u);
    EXPECT_EQ(water->m_reflectionDims.y, 512u);
    const HGrTexture target = water->m_reflection;
    ASSERT_TRUE(target);
    // Unchanged size: kept. A new screen size: made anew, materials too.
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_reflection, target);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 600);
    const unsigned builds = water->m_builds;
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_reflectionDims.x, 512u);
    EXPECT_EQ(water->m_reflectionDims.y, 512u);
    EXPECT_EQ(water->m_builds, builds);
    // Low quality halves it.
    WaterSetReflectQuality(water, 0);
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_reflectionDims.x, 256u);
    EXPECT_EQ(water->m_reflectionDims.y, 256u);
    WaterDestroy(water);

    // 32 MiB of video memory: high quality builds the low target, for good.
    MakeDevice(WATER_TEST_CAPS_ALL, 1280, 1024, 32ull << 20);
    water = WaterCreate();
    water->m_reflectQuality = 1;
    WaterTestFrame(water, params);
    EXPECT_EQ(water->m_reflectQuality, 0u);
    EXPECT_EQ(water->m_reflectionDims.x, 512u);
    EXPECT_EQ(water->m_reflectionDims.y, 256u);
    // The reflection pass draws into it.
    TArray<HGrModel> models;
    WaterRender(water, &models);
    GrModelsCaptureTransforms(models.Count(), models.Ptr());
    DdiRecord::Reset();
    WaterRenderReflection(water, models.Count(), models.Ptr());
    GrDeviceFlush(m_device);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_SET_RENDER_TARGET), 2u);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_SET_CLIP_RECTS), 2u);
    WaterDestroy(water);
    EXPECT_TRUE(DdiRecord::Errors().empty());
}

TEST_F(WaterDeviceTest, NoiseLayersPlayAndFreezeWithoutPerturbation)
{
    MakeDevice(WATER_TEST_CAPS_ALL);
    WaterParams params = WaterSampleParams();
    params.fresnel = 0;
    params.detailScale = 0; // technique 1
    CWater* water = WaterCreate();
    WaterTestFrame(water, params, 0);
    ASSERT_EQ(water->m_technique, 1u);
    for (HGrMaterial material : water->m_material)
        EXPECT_TRUE(material);
    // Perturbation scale 0: the layer stays.
    params.perturbationScale = 0;
    WaterTestFrame(water, params, 0.01f);
    const unsigned frozen = water->m_noiseLayer;
    for (unsigned i = 0; i < 10; ++i)
        WaterTestFrame(water, params, 0.37f);
    EXPECT_EQ(water->m_noiseLayer, frozen);
    // 32 / 3 layers a second, one layer at a time: tenths of a layer over
    // three seconds step through all 32.
    params.perturbationScale = 1;
    unsigned changes = 0, layer = water->m_noiseLayer;
    for (unsigned i = 0; i < 320; ++i) {
        WaterTestFrame(water, params, 3.0f / 320);
        if (water->m_noiseLayer != layer) {
            EXPECT_EQ(water->m_noiseLayer, (layer + 1) % 32);
            layer = water->m_noiseLayer;
            ++changes;
        }
    }
    EXPECT_GE(changes, 31u);
    EXPECT_LE(changes, 33u);
    WaterDestroy(water);
}

// The stage materials generate their coordinates from the view-space
// position: the reflection's transform, divided by its depth, puts each
// point of the water where the screen shows it; the pattern's stays on the
// water in the world, wherever the camera stands.
TEST_F(WaterDeviceTest, TransformsPlaceTheReflectionOnTheScreenAndThePatternInTheWorld)
{
    MakeDevice(WATER_TEST_CAPS_ALL);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 40000, 1.6f,
                              GR_PERSPECTIVE_HORIZONTAL);
    GrTransformPush(GR_TRANSFORM_VIEW);
    CWater* water = WaterCreate();
    const GrVec3 onWater[3] = {{0, 0, 0}, {-700, 900, 0}, {1200, 2500, 0}};
    const GrVec3 eyes[2] = {{100, -1500, -600}, {-2000, 300, -250}};
    GrVec3 pattern[2][3];
    for (unsigned e = 0; e < 2; ++e) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eyes[e], {0, 1000, 0}, {0, 0, -1});
        WaterTestFrame(water, WaterSampleParams(1), 0);
        ASSERT_EQ(water->m_technique, 1u);
        const CIGrModel* model = IGrModelFromHandle(water->m_model);
        ASSERT_GE(model->m_texTransforms.size(), 2u);
        for (unsigned i = 0; i < 3; ++i) {
            GrVec3 view = onWater[i];
            GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &view);
            const GrVec3 screen = GrMatrixTransformPoint(model->m_texTransforms[1], view);
            float clip[1][4] = {{view.x, view.y, view.z, 1}};
            GrTransformProjectPoints(1, clip);
            EXPECT_NEAR(screen.x / screen.z, 0.5f + 0.5f * clip[0][0] / clip[0][3], 1e-4f) << i;
            EXPECT_NEAR(screen.y / screen.z, 0.5f + 0.5f * clip[0][1] / clip[0][3], 1e-4f) << i;
            pattern[e][i] = GrMatrixTransformPoint(model->m_texTransforms[0], view);
        }
    }
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NEAR(pattern[0][i].x, pattern[1][i].x, 1e-3f) << i;
        EXPECT_NEAR(pattern[0][i].y, pattern[1][i].y, 1e-3f) << i;
    }
    WaterDestroy(water);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

TEST(WaterTest, ProgramsAreTokenStreamsOfTheirVersions)
{
    for (unsigned slot = 0; slot < 4; ++slot) {
        const std::vector<uint32_t> t = WaterProgramTokens(slot);
        ASSERT_GT(t.size(), 4u);
        EXPECT_EQ(t.front(), slot % 2 ? 0xFFFE0101u : 0xFFFF0101u);
        EXPECT_EQ(t.back(), 0x0000FFFFu);
    }
    for (unsigned technique : {3u, 4u}) {
        const std::vector<uint8_t>& file = WaterMaterialFile(technique);
        ASSERT_GT(file.size(), 8u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "TMAT");
    }
}

TEST_F(MapTest, MapLoadsItsWaterAndTheFrameUpdatesIt)
{
    CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, Name(WATER_TEST_MAP_ID));
    file.Add(MAP_KIND_WATER, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileWaterPayload(1, 0));
    std::vector<std::u16string> names;
    for (unsigned i = 0; i < 32; ++i)
        names.push_back(u"water" + std::u16string(1, char16_t(u'a' + i % 26)) + u".dds");
    file.Add(MAP_KIND_WATER, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT, MapFileDepsPayload(names));
    Put(WATER_TEST_MAP_ID, 1, file.Serialize());
    ASSERT_TRUE(MapCreate(Name(WATER_TEST_MAP_ID).c_str(), 0, nullptr, nullptr));
    CMap* map = MapGetCurrent();
    ASSERT_TRUE(map->water);
    EXPECT_EQ(map->water->m_reflectQuality, 0u);
    ASSERT_EQ(map->water->m_noiseNames.size(), 32u);
    EXPECT_EQ(map->water->m_noiseNames[31], names[31]);

    // The environment's frame updates the water; the facade forwards its
    // level.
    const float eye[3] = {0, -500, -300}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    float direction[3];
    MapUpdate(0.05f, eye, target, up, direction);
    EXPECT_NE(map->water->m_technique, WATER_TECHNIQUE_NONE);
    EXPECT_FLOAT_EQ(MapGetWaterLevel(), WaterGetLevel(map->water));
    MapPrepareRender(0.05f, 0, nullptr);
    TArray<HGrModel> models;
    MapRender(0.05f, &models, nullptr, nullptr, nullptr);
    MapDestroy();

    // A map without a Water chunk has an empty water.
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    ASSERT_TRUE(MapGetCurrent()->water);
    EXPECT_TRUE(MapGetCurrent()->water->m_noiseNames.empty());
    MapDestroy();
}

// The reflection pass draws from the eye mirrored in the water (the sky from
// the origin), whatever camera the main pass stands at.
TEST_F(WaterDeviceTest, ReflectionPassDrawsFromTheMirroredEye)
{
    const float eye[3] = {100, -500, -300};
    ASSERT_NO_FATAL_FAILURE(LoadWaterMapFrom(eye));
    MapSetPref(MAP_PREF_REFLECTIONS, 3);

    std::vector<std::vector<float>> eyes;
    {
        const CWaterDrawEyes hook(&eyes);
        MapPrepareRender(0.05f, 0, nullptr);
    }
    const float h = WaterGetLevel(MapGetCurrent()->water);
    unsigned scenery = 0;
    for (const std::vector<float>& at : eyes) {
        const bool sky =
            std::fabs(at[0]) < 0.5f && std::fabs(at[1]) < 0.5f && std::fabs(at[2]) < 0.5f;
        if (sky)
            continue;
        ++scenery;
        EXPECT_NEAR(at[0], eye[0], 0.5f);
        EXPECT_NEAR(at[1], eye[1], 0.5f);
        EXPECT_NEAR(at[2], h - (eye[2] - h), 0.5f);
    }
    EXPECT_GT(scenery, 0u);
    TArray<HGrModel> models;
    MapRender(0.05f, &models, nullptr, nullptr, nullptr);
    MapDestroy();
    MapSetPref(MAP_PREF_REFLECTIONS, 2);
    EXPECT_TRUE(DdiRecord::Errors().empty());
}

// The main pass draws the scenery from the eye and the sky around the origin
// (turned as the camera is), never from a view composed of the two.
TEST_F(WaterDeviceTest, MainPassDrawsTheSkyAroundTheOrigin)
{
    const float eye[3] = {100, -500, -300};
    ASSERT_NO_FATAL_FAILURE(LoadWaterMapFrom(eye));
    TArray<HGrModel> models;
    MapRender(0.05f, &models, nullptr, nullptr, nullptr);
    ASSERT_GT(models.Count(), 0u);

    std::vector<std::vector<float>> eyes;
    {
        const CWaterDrawEyes hook(&eyes);
        GrDeviceRenderModels(nullptr, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(nullptr);
    }
    unsigned sky = 0;
    for (const std::vector<float>& at : eyes) {
        const bool origin =
            std::fabs(at[0]) < 0.5f && std::fabs(at[1]) < 0.5f && std::fabs(at[2]) < 0.5f;
        sky += origin;
        if (!origin) {
            EXPECT_NEAR(at[0], eye[0], 0.5f);
            EXPECT_NEAR(at[1], eye[1], 0.5f);
            EXPECT_NEAR(at[2], eye[2], 0.5f);
        }
    }
    EXPECT_GT(sky, 0u);
    MapDestroy();
    EXPECT_TRUE(DdiRecord::Errors().empty());
}
