// Zone visibility against the map's visibility grid: a camera on a plateau
// in front of a high ridge sees the cells and ground-cover blocks up to the
// ridge and none behind it; every level's visible lists follow the grid's
// bit of the place where each cell lies.
#include "tests/engine/map/maptest.h"

#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/map/zones/zonesint.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/mapzones.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const uint32_t ZV_MAP_ID = 0x23459;
const unsigned ZV_DIMS = 128; // cells per side
const float ZV_SIDE = 96.0f * float(ZV_DIMS);
const float ZV_X0 = -ZV_SIDE / 2, ZV_Y1 = ZV_SIDE / 2;
const float ZV_RECT[4] = {-ZV_SIDE / 2, -ZV_SIDE / 2, ZV_SIDE / 2, ZV_SIDE / 2};
// The ridge's columns (from the map's left edge); the camera stands 150
// units above the plateau at column 40.
const unsigned ZV_RIDGE0 = 52, ZV_RIDGE1 = 56;
const float ZV_EYE[3] = {ZV_X0 + 96 * 40 + 48, ZV_Y1 - 96 * 64 - 48, -2150};

bool Contains(const std::vector<const void*>& list, const void* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

class ZoneVisTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        MapFileTerrain t;
        t.dimsX = t.dimsY = ZV_DIMS;
        t.heights.resize(ZV_DIMS * ZV_DIMS);
        for (unsigned y = 0; y < ZV_DIMS; ++y)
            for (unsigned x = 0; x < ZV_DIMS; ++x)
                t.heights[y * ZV_DIMS + x] = x >= ZV_RIDGE0 && x < ZV_RIDGE1 ? -6000.0f : -2000.0f;
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, ZV_SIDE, ZV_SIDE, 3, Name(ZV_MAP_ID));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(t));
        Put(ZV_MAP_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(ZV_MAP_ID).c_str(), 0, nullptr, nullptr));
        MapVisUpdate(ZV_EYE[0], ZV_EYE[1], ZV_EYE[2], MAP_NO_WATER_Z, nullptr, nullptr);
    }

    void TearDown() override
    {
        MapDestroy();
        MapVisReset();
        MapTest::TearDown();
    }

    // Zones of one layer of the radius over the whole map; ground cover
    // (level 0) is listed and gets its atlas, the other levels are data only.
    static CZones* Import(float radius)
    {
        MapFileZonesDesc desc;
        MapFileZoneDef def;
        def.id = 1;
        MapFileZoneLayer layer;
        layer.radius = radius;
        layer.pattern = 4;
        layer.models = {u"cover.mdl"};
        layer.probability = {1};
        layer.flags = {0x1};
        def.layers = {layer};
        desc.defs = {def};
        const bool groundCover = radius < 9.6f;
        if (groundCover)
            desc.groundCover = {{0, 2}};
        MapFileZone zone;
        zone.def = 1;
        zone.vertices = {ZV_RECT[0], ZV_RECT[1], ZV_RECT[0], ZV_RECT[3],
                         ZV_RECT[2], ZV_RECT[3], ZV_RECT[2], ZV_RECT[1]};
        desc.zones = {zone};
        MapBytes bloated = MapFileZonesBloatPayload(desc, ZV_RECT);
        const char16_t names[] = u"cover.mdl\0";
        return ZonesImport(ZV_RECT, 0, unsigned(bloated.size()), bloated.data(), names,
                           !groundCover);
    }

    // The grid's bit at a visibility level for a world point, found from
    // the window the grid was placed in for the eye (chunk 12 of 25 holds
    // the eye's 32-cell chunk; a level-k bit covers 2^k 192-unit blocks).
    static bool Bit(unsigned type, unsigned level, float x, float y)
    {
        const int eyeX = int(std::floor((ZV_EYE[0] - ZV_X0) / 96));
        const int eyeY = int(std::floor((ZV_Y1 - ZV_EYE[1]) / 96));
        const int ox = (eyeX / 32 - 12) * 32, oy = (eyeY / 32 - 12) * 32;
        const int bx = (int(std::floor((x - ZV_X0) / 96)) - ox) / 2;
        const int by = (int(std::floor((ZV_Y1 - y) / 96)) - oy) / 2;
        const uint32_t* words = MapVisGetLevel(type, level, nullptr);
        const unsigned gx = unsigned(bx) >> level, gy = unsigned(by) >> level;
        return (words[gy * MapVisLevelRowWords(level) + gx / 32] >> (gx % 32)) & 1;
    }

    static bool BehindRidge(float x) { return x >= ZV_X0 + 96.0f * float(ZV_RIDGE1 + 4); }
    static bool BeforeRidge(float x) { return x < ZV_X0 + 96.0f * float(ZV_RIDGE0 - 4); }
};

} // namespace

TEST_F(ZoneVisTest, GroundCoverBlocksFollowTheGridBitOfTheirPlace)
{
    CZones* zones = Import(5);
    ASSERT_TRUE(zones);
    ASSERT_TRUE(zones->m_cover.atlas);
    const float target[3] = {ZV_EYE[0] + 1000, ZV_EYE[1], -2000};
    ZonesUpdate(zones, ZV_EYE, target);
    std::vector<const void*> lists[2];
    for (unsigned pass = 0; pass < 2; ++pass)
        lists[pass].assign(zones->m_visibleClusters[pass].begin(),
                           zones->m_visibleClusters[pass].end());
    const int32_t* w = zones->m_levels[0].window;
    unsigned seen = 0, hidden = 0;
    for (int32_t by = w[1] / 4 - 1; by <= w[3] / 4; ++by)
        for (int32_t bx = w[0] / 4 - 1; bx <= w[2] / 4; ++bx) {
            const ZoneCluster* cluster = ZoneMapGetCluster(zones, bx, by);
            if (!cluster || !cluster->model)
                continue;
            const float x = cluster->centre[0], y = cluster->centre[1];
            for (unsigned pass = 0; pass < 2; ++pass)
                EXPECT_EQ(Contains(lists[pass], cluster), Bit(pass, 1, x, y))
                    << pass << ": " << x << "," << y;
            const bool inMain = Contains(lists[0], cluster);
            if (BehindRidge(x)) {
                EXPECT_FALSE(inMain) << x << "," << y;
            }
            if (BeforeRidge(x)) {
                EXPECT_TRUE(inMain) << x << "," << y;
            }
            ++(inMain ? seen : hidden);
        }
    EXPECT_GT(seen, 0u);
    EXPECT_GT(hidden, 0u);
    ZonesDestroy(zones);
}

TEST_F(ZoneVisTest, PlacementsOfEveryLevelFollowTheGridBitOfTheirCell)
{
    const float target[3] = {ZV_EYE[0] + 1000, ZV_EYE[1], -2000};
    // Levels 1, 2 and 4.
    for (float radius : {10.0f, 20.0f, 80.0f}) {
        CZones* zones = Import(radius);
        ASSERT_TRUE(zones);
        const unsigned level = zones->m_defArray[1]->layers[0].level;
        ASSERT_GT(level, 0u);
        ZonesUpdate(zones, ZV_EYE, target);
        std::vector<const void*> lists[2];
        for (unsigned pass = 0; pass < 2; ++pass)
            lists[pass].assign(zones->m_visible[pass].begin(), zones->m_visible[pass].end());
        const ZoneLevelInfo& info = zones->m_levels[level];
        const float side = info.side;
        unsigned seen = 0, hidden = 0;
        for (int32_t cy = info.window[1]; cy < info.window[3]; ++cy)
            for (int32_t cx = info.window[0]; cx < info.window[2]; ++cx) {
                const ZoneCellRef cell = ZoneMapGetCell(zones, level, cx, cy);
                if (!cell.count)
                    continue;
                const float x = (float(cx) + 0.5f) * side, y = (float(cy) + 0.5f) * side;
                for (unsigned pass = 0; pass < 2; ++pass)
                    EXPECT_EQ(Contains(lists[pass], &cell.placements[0]),
                              Bit(pass, level - 1, x, y))
                        << "level " << level << " pass " << pass << ": " << x << "," << y;
                const bool inMain = Contains(lists[0], &cell.placements[0]);
                // A cell wholly behind the ridge is hidden.
                if (BehindRidge(float(cx) * side)) {
                    EXPECT_FALSE(inMain) << "level " << level << ": " << x << "," << y;
                }
                ++(inMain ? seen : hidden);
            }
        EXPECT_GT(seen, 0u) << level;
        EXPECT_GT(hidden, 0u) << level;
        ZonesDestroy(zones);
    }
}
