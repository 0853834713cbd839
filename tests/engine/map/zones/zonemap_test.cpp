// Zone map: window sizes, which levels move with the camera, clipping at
// the map's edge and the distance and occlusion fades.
#include "engine/map/zones/zonesint.h"
#include "engine/map/mapvis.h"
#include "tools/mapfile/mapzones.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// The map is 24576 units square. At level 2, where a cell is 384 units, that makes cells -32 to
// 31, so a window near the centre is free of the edge while one near a corner is cut.
const float s_zmRect[4] = {-12288, -12288, 12288, 12288};

// The window is copied out because the level's own array changes with the next update; a copy can
// be kept and compared as a value.
std::array<int32_t, 4> ZmWindow(CZones* zones, unsigned level)
{
    const int32_t* w = zones->m_levels[level].window;
    return {w[0], w[1], w[2], w[3]};
}

// The layer keeps the caller's pointers to the record and the fade distance, so both must outlive
// it. The fade start of 5296 lies 2000 units short of level 2's visible radius of 7296.
ZoneLayer ZmLayer(uint32_t level, float radius, const void** record, float* fadeDistance)
{
    ZoneLayer layer = {};
    layer.level = level;
    layer.radius = radius;
    layer.fadeStart = 5296;
    layer.modelCount = 1;
    layer.records = record;
    layer.fadeDistances = fadeDistance;
    return layer;
}

} // namespace

TEST(ZoneMap, WindowSizesFollowTheDistanceScale)
{
    const int32_t radius[2][5] = {{24, 24, 20, 17, 11}, {84, 47, 39, 33, 21}};
    // Each visible radius is one cell less than the window radius, in units: level 2 at scale 1
    // gives (20 - 1) * 384 = 7296.
    const float visible[2][5] = {{2208, 4416, 7296, 12288, 15360},
                                 {7968, 8832, 14592, 24576, 30720}};
    for (unsigned scale = 1; scale <= 2; ++scale) {
        // The scale is set before the zones are created, since the levels are checked straight
        // after creation without an update.
        ZonesSetDistanceScale(scale);
        CZones* zones = ZonesCreate(s_zmRect, 0);
        for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            EXPECT_EQ(zones->m_levels[level].radius, radius[scale - 1][level]) << level;
            EXPECT_EQ(zones->m_levels[level].visibleRadius, visible[scale - 1][level]) << level;
        }
        ZonesDestroy(zones);
    }
    // The scale is not tied to one CZones, so it is put back to 1 for the tests that follow.
    ZonesSetDistanceScale(1);
}

TEST(ZoneMap, CameraStepsMoveTheLevelsWhoseCellChanged)
{
    CZones* zones = ZonesCreate(s_zmRect, 0);
    const float target[3] = {0, 0, 0};
    auto cameraAtCell = [&](int32_t cx, int32_t cy) {
        // Ten units into the cell keeps the camera off the cell borders, for negative cells too:
        // cell -1 gives -86, which still rounds down to -1.
        const float camera[3] = {96.0f * float(cx) + 10, 96.0f * float(cy) + 10, -500};
        ZonesUpdate(zones, camera, target);
    };
    // The first update moves every window from outside the map.
    cameraAtCell(0, 0);
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_NE(ZmWindow(zones, level), (std::array<int32_t, 4>{0, 0, 0, 0})) << level;
    // Level 0 centres: cell -1 -> -4, -5 -> -8, 3 -> 0.
    const int32_t centres[][2] = {{-1, -4}, {-5, -8}, {3, 0}};
    for (const auto& c : centres) {
        cameraAtCell(c[0], 0);
        EXPECT_EQ(ZmWindow(zones, 0)[0], c[1] - 24) << c[0];
    }
    // Cell 0 to cell 2: only level 1's cell changed.
    cameraAtCell(0, 0);
    std::array<int32_t, 4> before[ZONE_LEVEL_COUNT];
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level)
        before[level] = ZmWindow(zones, level);
    cameraAtCell(2, 0);
    // From cell 0 to 2, level 0 stays in its group of four cells (0 to 3), level 1 goes from 0 to
    // 2 >> 1 = 1, and 2 >> 2 is still 0 for level 2 and above.
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(ZmWindow(zones, level) != before[level], level == 1) << level;
    // A step of 33 cells re-centres every level on the new camera.
    cameraAtCell(35, 0);
    // Level 1 starts at 17 - 24 = -7 and level 2 at 8 - 20 = -12. Level 4 would start at 2 - 11 =
    // -9 and is held at its bound of -8.
    for (unsigned level = 1; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(ZmWindow(zones, level)[0], std::max((35 >> level) - zones->m_levels[level].radius,
                                                      zones->m_levels[level].bounds[0]))
            << level;
    // Level 0 is checked apart because its centre is the cell rounded down to a multiple of four,
    // 35 to 32, and not the cell itself.
    EXPECT_EQ(ZmWindow(zones, 0)[0], 32 - 24);
    ZonesDestroy(zones);
}

TEST(ZoneMap, WindowsAreClippedToTheMapAndPopulateOnlyItsCells)
{
    MapFileZonesDesc desc;
    MapFileZoneDef def;
    def.id = 1;
    MapFileZoneLayer layer;
    layer.radius = 20;
    layer.pattern = 4;
    layer.models = {u"a.mdl"};
    layer.probability = {1};
    layer.flags = {0x1};
    def.layers = {layer};
    desc.defs = {def};
    MapFileZone zone;
    zone.def = 1;
    // The corners run with the interior on their right, and the zone covers the whole map, so an
    // empty cell in the window can't be put down to the zone's outline.
    zone.vertices = {-12288, -12288, -12288, 12288, 12288, 12288, 12288, -12288};
    desc.zones = {zone};
    MapBytes bloated = MapFileZonesBloatPayload(desc, s_zmRect);
    const char16_t names[] = u"a.mdl\0";
    CZones* zones = ZonesImport(s_zmRect, 0, unsigned(bloated.size()), bloated.data(), names, true);
    ASSERT_TRUE(zones);
    // This camera is in level 2 cell -32, the map's first. Unclipped, the window would start at
    // -52; only its low side is cut, and the high side keeps the full radius.
    const float camera[3] = {-12200, -12200, 0}, target[3] = {0, 0, 0};
    ZonesUpdate(zones, camera, target);
    const int32_t* w = zones->m_levels[2].window;
    EXPECT_EQ(w[0], -32); // -12288 / 384
    EXPECT_EQ(w[1], -32);
    EXPECT_EQ(w[2], -32 + 20);
    EXPECT_GT(ZoneMapCellCount(zones), 0u);
    for (int32_t cy = w[1]; cy < w[3]; ++cy)
        for (int32_t cx = w[0]; cx < w[2]; ++cx) {
            const ZoneCellRef cell = ZoneMapGetCell(zones, 2, cx, cy);
            ASSERT_TRUE(cell.count) << cx << ", " << cy;
            for (unsigned i = 0; i < cell.count; ++i) {
                EXPECT_GE(cell.placements[i].position[0], s_zmRect[0]);
                EXPECT_GE(cell.placements[i].position[1], s_zmRect[1]);
            }
        }
    // Moving away releases the cells that left; the placement list of the
    // whole map leaves the windows as they were.
    size_t populated = ZoneMapCellCount(zones);
    std::vector<ZonePlacementRecord> records;
    ZonesGetPlacements(zones, 2, false, &records);
    EXPECT_EQ(ZoneMapCellCount(zones), populated);
    ZonesDestroy(zones);
}

TEST(ZoneMap, OcclusionAndDistanceFadeTimings)
{
    CZones* zones = ZonesCreate(s_zmRect, 0);
    ZoneModel tall;
    tall.height = 36.01f;
    const void* record = &tall;
    float fadeDistance = 3000;
    ZoneLayer layer = ZmLayer(2, 50, &record, &fadeDistance);
    // The placement reaches the model through its layer's first record, so later changes to
    // tall.height take effect without rebuilding anything.
    ZonePlacement p = {};
    p.layer = &layer;
    p.mipLevel = 2;
    // Halfway between the camera at x 0 and the target at x 1000, where a model can hide the
    // target.
    p.position[0] = 500;
    p.fadeTimer = 1.5f;
    p.opacity = 1;
    const float camera[3] = {0, 0, -300}, target[3] = {1000, 0, -100};
    ZonesUpdate(zones, camera, target);
    EXPECT_TRUE(ZoneMapMayBlock(zones, &p));
    const float step = 0.05f;
    float t = 0;
    // The time limit ends the loop if the opacity never arrives. Thirty steps use up the delay,
    // then eight steps of 0.1 take the opacity from 1 to 0.2.
    while (p.opacity > 0.2f && t < 10) {
        ZoneMapUpdateOpacity(zones, &p, step, true);
        t += step;
    }
    // 1.5 s of delay, then 0.8 of opacity at 2 a second.
    EXPECT_NEAR(t, 1.9f, 0.06f);
    EXPECT_FLOAT_EQ(p.opacity, 0.2f);
    // Unblocked: up to 0.5 s of delay, then back to 1 within a quarter second.
    t = 0;
    while (p.opacity < 1 && t < 10) {
        ZoneMapUpdateOpacity(zones, &p, step, false);
        t += step;
    }
    EXPECT_NEAR(t, 0.5f + 0.2f, 0.06f);
    // The delay is armed again once the model is opaque, so the next blocking waits the full 1.5
    // s.
    EXPECT_EQ(p.fadeTimer, 1.5f);

    // Height 36 exactly never fades; a disabled fade lets faded models
    // return.
    tall.height = 36;
    EXPECT_FALSE(ZoneMapMayBlock(zones, &p));
    tall.height = 50;
    p.opacity = 0.2f;
    p.fadeTimer = 0;
    ZonesEnableFade(zones, false);
    // The model is tall enough and reported as blocking, so only the disabled fade can bring it
    // back. Two seconds are ample for the return.
    for (int i = 0; i < 40; ++i)
        ZoneMapUpdateOpacity(zones, &p, step, true);
    EXPECT_EQ(p.opacity, 1.0f);

    // Distance fade beyond the fade start, 0 at the visible radius.
    p.position[0] = 7296;
    EXPECT_EQ(ZoneMapInitialOpacity(zones, &p), 0.0f);
    p.position[0] = (5296 + 7296) / 2;
    // (7296 - 6296) / 2000 = 0.5. The distance is horizontal: counting the camera's height of 300
    // would give about 0.496, outside the tolerance.
    EXPECT_NEAR(ZoneMapInitialOpacity(zones, &p), 0.5f, 1e-3f);
    p.position[0] = 1000;
    EXPECT_EQ(ZoneMapInitialOpacity(zones, &p), 1.0f);
    ZonesDestroy(zones);
}

TEST(ZoneMap, VisibleCellsFeedBothPassesAndRenderStampsThem)
{
    MapFileZonesDesc desc;
    MapFileZoneDef def;
    def.id = 1;
    MapFileZoneLayer layer;
    layer.radius = 20;
    layer.pattern = 4;
    layer.models = {u"a.mdl"};
    layer.probability = {1};
    layer.flags = {0x1};
    def.layers = {layer};
    desc.defs = {def};
    MapFileZone zone;
    zone.def = 1;
    zone.vertices = {-6000, -6000, -6000, 6000, 6000, 6000, 6000, -6000};
    desc.zones = {zone};
    MapBytes bloated = MapFileZonesBloatPayload(desc, s_zmRect);
    const char16_t names[] = u"a.mdl\0";
    CZones* zones = ZonesImport(s_zmRect, 0, unsigned(bloated.size()), bloated.data(), names, true);
    ASSERT_TRUE(zones);
    MapVisReset();
    MapVisSetAllVisible();
    const float camera[3] = {100, 100, -500}, target[3] = {1000, 100, -100};
    TArray<HGrModel> models;
    // Before the first update nothing is rendered.
    ZonesRender(zones, 0, 0.02f, 0, 1, &models);
    ZonesUpdate(zones, camera, target);
    ASSERT_FALSE(zones->m_visible[0].empty());
    EXPECT_EQ(zones->m_visible[0].size(), zones->m_visible[1].size());
    ZonesRender(zones, 0, 0.02f, 0, 7, &models);
    EXPECT_EQ(models.Count(), 0u); // placements without models
    unsigned stamped = 0, far = 0;
    for (const ZonePlacement* p : zones->m_visible[0]) {
        float dx = p->position[0] - camera[0], dy = p->position[1] - camera[1];
        // The zone's sides are at most 6100 units from the camera along an axis, but its corner at
        // (-6000, -6000) is about 8627 away, past the radius of 7296. Both outcomes therefore
        // occur.
        bool beyond = std::sqrt(dx * dx + dy * dy) >= zones->m_levels[2].visibleRadius;
        far += beyond;
        stamped += p->lastFrame == 7;
        EXPECT_EQ(p->lastFrame == 7, !beyond);
    }
    EXPECT_GT(stamped, 0u);
    EXPECT_GT(far, 0u); // the window's corners lie beyond the visible radius
    // The reflection pass takes them all and leaves opacity alone.
    std::vector<float> opacity;
    // Opacities are matched by index afterwards, which relies on the render leaving the order of
    // the list alone.
    for (const ZonePlacement* p : zones->m_visible[1])
        opacity.push_back(p->opacity);
    ZonesRender(zones, 1, 0.02f, 0, 8, &models);
    for (size_t i = 0; i < opacity.size(); ++i) {
        EXPECT_EQ(zones->m_visible[1][i]->lastFrame, 8u);
        EXPECT_EQ(zones->m_visible[1][i]->opacity, opacity[i]);
    }
    ZonesDestroy(zones);
    MapVisReset();
}
