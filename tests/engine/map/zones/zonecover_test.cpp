// Ground cover: atlas packing, cluster batches and their distance fade, the
// light-mapped cluster material on a recording device, and a zone map whose
// cells move without allocating once it has warmed up.
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmatint.h"
#include "engine/map/mapvis.h"
#include "engine/map/zones/zonesint.h"
#include "engine/gr/record/grddirecord.h"
#include "tests/support/vshader/pshader.h"
#include "tools/mapfile/mapzones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

const float s_zgcRect[4] = {-12288, -12288, 12288, 12288};

// A meadow of grass (level 0), and stones (level 2) in a data-only object,
// over the middle of the map; the grass names `grass.mdl`, listed or not in the ground-cover list.
CZones* ZgcMeadow(bool listed, bool dataOnly)
{
    MapFileZonesDesc desc;
    MapFileZoneDef def;
    def.id = 1;
    MapFileZoneLayer grass;
    grass.radius = 5;
    grass.pattern = 4;
    grass.models = {u"grass.mdl"};
    grass.probability = {1};
    grass.flags = {0x1};
    MapFileZoneLayer stones;
    stones.radius = 20;
    stones.pattern = 4;
    stones.models = {u"stone.mdl"};
    stones.probability = {1};
    stones.flags = {0x1};
    // Stones (model instances) only where no graphics are made.
    def.layers = {grass};
    if (dataOnly)
        def.layers.push_back(stones);
    desc.defs = {def};
    if (listed)
        desc.groundCover = {{0, 2}}; // 16 x 16
    MapFileZone zone;
    zone.def = 1;
    zone.vertices = {-6000, -6000, -6000, 6000, 6000, 6000, 6000, -6000};
    desc.zones = {zone};
    MapBytes bloated = MapFileZonesBloatPayload(desc, s_zgcRect);
    const char16_t names[] = u"grass.mdl\0stone.mdl\0";
    return ZonesImport(s_zgcRect, 0, unsigned(bloated.size()), bloated.data(), names, dataOnly);
}

std::vector<std::string> s_zgcLines;

void ZgcSink(int, const char16_t* text)
{
    std::string narrow;
    for (; *text; ++text)
        narrow.push_back(*text < 128 ? char(*text) : '?');
    s_zgcLines.push_back(narrow);
}

bool ZgcLogged(const char* what)
{
    for (const std::string& line : s_zgcLines)
        if (line.find(what) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(ZoneCover, AtlasPacking)
{
    struct Case
    {
        std::vector<std::array<uint32_t, 2>> sizes;
        GrDims atlas;
        std::vector<GrPos> positions;
    };
    const Case cases[] = {
        {{{8, 8}}, {8, 8}, {{0, 0}}},
        {{{16, 8}, {16, 8}}, {16, 16}, {{0, 8}, {0, 0}}},
        // Classes 0, 1, 2 hold 3, 2, 1 nodes; the class-1 nodes split along x.
        {{{8, 8}, {8, 8}, {8, 8}}, {16, 16}, {{0, 8}, {8, 0}, {0, 0}}},
        // Wider than twice its height: taken as 8 x 8.
        {{{64, 16}}, {8, 8}, {{0, 0}}},
        // The larger texture takes the class-5 node that got no child.
        {{{64, 32}, {8, 8}}, {64, 64}, {{0, 32}, {0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<GrPos> positions(c.sizes.size(), GrPos{99, 99});
        const GrDims atlas = ZonesPackAtlas(unsigned(c.sizes.size()),
                                            reinterpret_cast<const uint32_t(*)[2]>(c.sizes.data()),
                                            positions.data());
        EXPECT_EQ(atlas.x, c.atlas.x);
        EXPECT_EQ(atlas.y, c.atlas.y);
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(positions[i].x, c.positions[i].x) << c.sizes.size() << " " << i;
            EXPECT_EQ(positions[i].y, c.positions[i].y) << c.sizes.size() << " " << i;
        }
    }
    // More than two 2048 x 1024 halves: the budget message, every texture
    // at the corner of a 2048 x 2048 atlas.
    std::vector<std::array<uint32_t, 2>> big(40, {512, 512});
    std::vector<GrPos> positions(big.size(), GrPos{5, 5});
    s_zgcLines.clear();
    LogAddSink(ZgcSink);
    const GrDims atlas = ZonesPackAtlas(
        unsigned(big.size()), reinterpret_cast<const uint32_t(*)[2]>(big.data()), positions.data());
    LogRemoveSink(ZgcSink);
    EXPECT_EQ(atlas.x, 2048u);
    EXPECT_EQ(atlas.y, 2048u);
    for (const GrPos& p : positions)
        EXPECT_TRUE(p.x == 0 && p.y == 0);
    EXPECT_TRUE(ZgcLogged("Maximum groundcover texture budget exceeded"));
    // 32 textures of 512 x 512 fill one 2048 x 2048 atlas exactly.
    big.resize(16);
    positions.resize(16);
    const GrDims full =
        ZonesPackAtlas(16, reinterpret_cast<const uint32_t(*)[2]>(big.data()), positions.data());
    EXPECT_EQ(full.x, 2048u);
    EXPECT_EQ(full.y, 2048u);
    for (size_t i = 0; i < 16; ++i)
        for (size_t j = i + 1; j < 16; ++j)
            EXPECT_FALSE(positions[i].x == positions[j].x && positions[i].y == positions[j].y);
}

TEST(ZoneCover, ClusterOpacityFadesOverTheLast768Units)
{
    EXPECT_EQ(ZonesClusterOpacity(1, 2000), 69);
    EXPECT_EQ(ZonesClusterOpacity(1, 1440), 255);
    EXPECT_EQ(ZonesClusterOpacity(1, 2208), 0);
    EXPECT_EQ(ZonesClusterOpacity(1, 2209), 0);
    EXPECT_EQ(ZonesClusterOpacity(2, 7968 - 768), 255);
    EXPECT_EQ(ZonesClusterOpacity(2, 7969), 0);
}

TEST(ZoneCover, ClustersBatchTheGroundCoverOfEachBlock)
{
    CZones* zones = ZgcMeadow(true, false);
    ASSERT_TRUE(zones);
    // The grass model file is missing: a stand-by square with a white
    // texture stands in; the atlas holds its 16 x 16.
    ASSERT_TRUE(zones->m_cover.atlas);
    ASSERT_EQ(zones->m_cover.models.size(), 2u);
    EXPECT_TRUE(zones->m_cover.models[1].geometry);
    EXPECT_FLOAT_EQ(zones->m_cover.models[1].xTex[0], 1.0f);
    MapVisReset();
    MapVisSetAllVisible();
    const float camera[3] = {100, 100, -500}, target[3] = {1000, 100, -100};
    ZonesUpdate(zones, camera, target);
    ASSERT_FALSE(zones->m_visibleClusters[0].empty());
    EXPECT_EQ(zones->m_visibleClusters[0].size(), zones->m_visibleClusters[1].size());
    for (const ZoneCluster* cluster : zones->m_visibleClusters[0]) {
        EXPECT_TRUE(cluster->model);
        EXPECT_EQ(int32_t(cluster->centre[0]), cluster->block[0] * 96 + 192);
    }
    TArray<HGrModel> models;
    ZonesRender(zones, 0, 0.02f, 1.0f, 3, &models);
    unsigned drawn = 0;
    for (const ZoneCluster* cluster : zones->m_visibleClusters[0]) {
        const float dx = cluster->centre[0] - camera[0], dy = cluster->centre[1] - camera[1];
        EXPECT_EQ(cluster->opacity, ZonesClusterOpacity(1, std::sqrt(dx * dx + dy * dy)));
        bool listed = false;
        for (unsigned i = 0; i < models.Count(); ++i)
            listed |= models[i] == cluster->model;
        EXPECT_EQ(listed, cluster->opacity != 0);
        drawn += cluster->opacity != 0;
    }
    EXPECT_GT(drawn, 0u);
    // Sway advances once per render call, by elapsed x wind.
    EXPECT_FLOAT_EQ(zones->m_cover.swayPhase, 0.02f);
    // A block outside the ground cover's zone keeps no model.
    const float away[3] = {-10000, -10000, -500};
    ZonesUpdate(zones, away, target);
    EXPECT_TRUE(zones->m_visibleClusters[0].empty());
    ZonesDestroy(zones);
    MapVisReset();
}

TEST(ZoneCover, UnlistedGroundCoverIsLeftOutOfTheAtlasWithALogLine)
{
    s_zgcLines.clear();
    LogAddSink(ZgcSink);
    CZones* zones = ZgcMeadow(false, false);
    LogRemoveSink(ZgcSink);
    ASSERT_TRUE(zones);
    EXPECT_FALSE(zones->m_cover.atlas);
    EXPECT_TRUE(zones->m_cover.models.empty());
    EXPECT_TRUE(ZgcLogged("grass.mdl"));
    // The map still populates and draws no clusters.
    const float camera[3] = {100, 100, -500}, target[3] = {1000, 100, -100};
    ZonesUpdate(zones, camera, target);
    EXPECT_TRUE(zones->m_visibleClusters[0].empty());
    ZonesDestroy(zones);
}

TEST(ZoneCover, PanningBackAndForthAllocatesNothingOnceWarm)
{
    CZones* zones = ZgcMeadow(true, true);
    ASSERT_TRUE(zones);
    MapVisReset();
    MapVisSetAllVisible();
    const float target[3] = {0, 0, 0};
    auto pan = [&]() {
        for (int step = 0; step <= 40; ++step) {
            const float camera[3] = {-3000.0f + 150.0f * float(step), 0, -500};
            ZonesUpdate(zones, camera, target);
        }
        for (int step = 40; step >= 0; --step) {
            const float camera[3] = {-3000.0f + 150.0f * float(step), 0, -500};
            ZonesUpdate(zones, camera, target);
        }
    };
    pan();
    const size_t cells = ZoneMapCellCount(zones);
    ASSERT_GT(cells, 0u);
    const ZonePlacement* data[SLOTS_PER_CHUNK];
    size_t capacity[SLOTS_PER_CHUNK];
    for (unsigned c = 0; c < SLOTS_PER_CHUNK; ++c) {
        data[c] = zones->m_pools[c].records.data();
        capacity[c] = zones->m_pools[c].records.capacity();
    }
    const size_t visible = zones->m_visible[0].capacity();
    pan();
    pan();
    EXPECT_EQ(ZoneMapCellCount(zones), cells);
    for (unsigned c = 0; c < SLOTS_PER_CHUNK; ++c) {
        EXPECT_EQ(zones->m_pools[c].records.data(), data[c]) << c;
        EXPECT_EQ(zones->m_pools[c].records.capacity(), capacity[c]) << c;
    }
    EXPECT_EQ(zones->m_visible[0].capacity(), visible);
    ZonesDestroy(zones);
    MapVisReset();
}

// On a device with two texture stages and no run-time programs a cluster
// with a light texture takes the built-in light-mapped material. It must
// resolve, sort with the one-texture material (not into the separate
// group-16 pass, which would leave the ground cover undrawn) and reach the
// back end as a draw.
TEST(ZoneCover, LightMappedMaterialDrawsInTheClustersSortGroup)
{
    DdiRecord::Install();
    DdiRecord::Reset();
    DdiRecord::SetAdapter(0x40 | 0x8000 | 0x800000, 256ull << 20, u"Recording adapter");
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 320);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 240);
    GrDeviceValidate(device);

    CZones* zones = ZgcMeadow(true, false);
    ASSERT_TRUE(zones);
    HGrTexture light = GrBuildColorTextureEx(0x40000000, 0);
    for (const bool sways : {false, true}) {
        ZoneCluster lit, plain;
        HGrMaterial material =
            ZonesClusterMaterial(zones, zones->m_cover.atlas, light, &lit, sways);
        HGrMaterial single =
            ZonesClusterMaterial(zones, zones->m_cover.atlas, nullptr, &plain, sways);
        ASSERT_TRUE(material && single);
        EXPECT_EQ(lit.flags, ZONE_CLUSTER_MULTITEXTURED | (sways ? 1 : 0));
        EXPECT_EQ(plain.flags, 0);
        GrMaterialDrawInfo info = {}, singleInfo = {};
        ASSERT_TRUE(IGrMaterialGetDrawInfo(IGrMaterialFromHandle(material), &info));
        ASSERT_TRUE(IGrMaterialGetDrawInfo(IGrMaterialFromHandle(single), &singleInfo));
        EXPECT_EQ(info.sortOrder, singleInfo.sortOrder);
        EXPECT_EQ(info.sortOrder, 10u);

        // The stand-by square, in front of the camera, drawn with it.
        HGrGeoset geoset = zones->m_cover.models[1].geometry;
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 1000, 4.0f / 3.0f,
                                  GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -200, -16}, {0, 0, -16}, {0, 0, -1});
        DdiRecord::Reset();
        GrModelsCaptureTransforms(1, &model);
        GrDeviceRenderModels(device, 1, &model, 0);
        GrDeviceFlush(device);
        EXPECT_FALSE(DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH).empty()) << sways;
        EXPECT_TRUE(DdiRecord::Errors().empty());
        GrDevicePresent(device);
        HandleClose(model);
        HandleClose(material);
        HandleClose(single);
    }
    HandleClose(light);
    ZonesDestroy(zones);
    HandleClose(device);
    DdiRecord::Reset();
}

// On a device that runs programs the lit cluster's material is a program
// pass; its frame blend is the pass's own, never left out.
TEST(ZoneCover, ProgramMaterialOnADeviceWithPrograms)
{
    DdiRecord::Install();
    DdiRecord::Reset();
    DdiRecord::SetAdapter(0x40 | 0x200 | 0x8000 | 0x800000, 256ull << 20, u"Recording adapter");
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);
    CZones* zones = ZgcMeadow(true, false);
    ASSERT_TRUE(zones);
    HGrTexture light = GrBuildColorTextureEx(0x40000000, 0);
    for (const bool sways : {false, true}) {
        ZoneCluster lit;
        HGrMaterial material =
            ZonesClusterMaterial(zones, zones->m_cover.atlas, light, &lit, sways);
        ASSERT_TRUE(material) << sways;
        EXPECT_TRUE(lit.flags & ZONE_CLUSTER_MULTITEXTURED) << sways;
        HandleClose(material);
    }
    HandleClose(light);
    ZonesDestroy(zones);
    HandleClose(device);
    DdiRecord::Reset();
}

// The ground cover's pixel program lays the light map over the atlas by the
// light's alpha, as its built-in material does; a product with the light's
// shadow colour would blacken the cover wherever a shadow falls. Its alpha is
// the atlas's faded by the model colour's (the cluster's opacity).
TEST(ZoneCoverProgramTest, LightMapBlendsByItsAlphaAsTheMaterialDoes)
{
    const std::vector<uint32_t> tokens = ZonePixelTokens();
    const struct
    {
        float light[4], atlas[4];
    } cases[] = {
        {{0.1f, 0.1f, 0.2f, 0.5f}, {0.8f, 0.6f, 0.4f, 0.9f}}, // half shadow
        {{0.1f, 0.1f, 0.2f, 0.0f}, {0.8f, 0.6f, 0.4f, 1.0f}}, // in the light
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.8f, 0.6f, 0.4f, 0.3f}}, // full shadow
    };
    for (const auto& c : cases) {
        pshader::Pixel px;
        px.c[0][3] = 0.5f;
        px.sample = [&c](unsigned sampler, bool, const float*, float, float texel[4]) {
            std::copy_n(sampler == 0 ? c.light : c.atlas, 4, texel);
        };
        std::string error;
        ASSERT_TRUE(pshader::Run(tokens.data(), tokens.size(), &px, &error)) << error;
        const float a = c.light[3];
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_NEAR(px.color[k], c.light[k] * a + c.atlas[k] * (1 - a), 1e-3f) << k;
        EXPECT_NEAR(px.color[3], c.atlas[3] * 0.5f, 1e-3f);
    }
}
