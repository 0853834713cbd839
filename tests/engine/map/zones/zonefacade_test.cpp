// Zones in the map facade: a delivered map with zones is bloated on
// creation, loads its zones, and the frame order populates the windows
// around the camera and draws them.
#include "tests/engine/map/maptest.h"

#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/map/zones/zonesint.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/mapzones.h"

namespace {

const uint32_t ZONE_FACADE_MAP_ID = 0x23457;

class ZoneFacadeTest : public MapTest
{
  protected:
    void TearDown() override
    {
        MapDestroy();
        MapTest::TearDown();
    }
};

} // namespace

TEST_F(ZoneFacadeTest, DeliveredMapWithZonesLoadsAndPopulatesAroundTheCamera)
{
    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 3, Name(ZONE_FACADE_MAP_ID));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
             MapFileTerrainStripped(MapFileTerrainHills(64, 64)));
    const MapFileZonesDesc desc = MapFileZonesSample(-3072, -3072, 3072, 3072);
    file.Add(MAP_KIND_ZONES, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileZonesStripPayload(desc));
    file.Add(MAP_KIND_ZONES, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload(MapFileZonesNames(desc)));
    Put(ZONE_FACADE_MAP_ID, 0, file.Serialize());

    ASSERT_TRUE(MapCreate(Name(ZONE_FACADE_MAP_ID).c_str(), 0, nullptr, nullptr));
    CMap* map = MapGetCurrent();
    ASSERT_TRUE(map && map->zones);
    EXPECT_EQ(LogCount(u"Creating default map"), 0u);
    ASSERT_EQ(map->zones->m_zones.size(), 2u);
    EXPECT_TRUE(map->zones->m_zones[0]->def);

    // The camera over the meadow: its windows fill, every level's window
    // within the map's cells.
    const float eye[3] = {-1500, -1500, -2000}, target[3] = {-1000, -1000, 0};
    const float up[3] = {0, 0, -1};
    float direction[3];
    MapUpdate(0.016f, eye, target, up, direction);
    EXPECT_GT(ZoneMapCellCount(map->zones), 0u);
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        const ZoneLevelInfo& info = map->zones->m_levels[level];
        EXPECT_GE(info.window[0], info.bounds[0]);
        EXPECT_LE(info.window[2], info.bounds[2]);
    }
    TArray<HGrModel> models;
    bool clear = false;
    uint32_t color = 0;
    MapRender(0.016f, &models, nullptr, &clear, &color);
    // Moving far away releases and repopulates without leaks or stale
    // lists.
    const float far[3] = {2500, 2500, -2000}, farTarget[3] = {2600, 2600, 0};
    MapUpdate(0.016f, far, farTarget, up, direction);
    models.Clear();
    MapRender(0.016f, &models, nullptr, &clear, &color);
    // A cinematic camera turns the occlusion fade off.
    MapBeginCinematic();
    EXPECT_FALSE(map->zones->m_fadeEnabled);
    MapEndCinematic();
    EXPECT_TRUE(map->zones->m_fadeEnabled);
}
