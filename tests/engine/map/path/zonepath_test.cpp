// Zone placements in the path build: a delivered map with zones converts
// and loads, and the obstacle grid built from the placements of levels 2 to
// 4 gives the same path checksum on every build.
#include "engine/map/path/path.h"
#include "engine/map/path/pathinputs.h"
#include "engine/map/zones/zonesint.h"

#include "base/rtl/riff.h"
#include "base/rtl/rtlcrc.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/terrain.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/mapzones.h"

#include <gtest/gtest.h>

namespace {

// Min x, min y, max x, max y: 6144 units a side, the size given to the sample map. The 64 by 64
// terrain and the zones must cover this same area.
const float s_zpathRect[4] = {-3072, -3072, 3072, 3072};

// Assembles a map in the stripped stage, with terrain, zones and path chunks added to the sample,
// as input for the conversion to the bloated stage.
MapBytes ZonePathStrippedMap()
{
    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 3, u"zone-path");
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
             MapFileTerrainStripped(MapFileTerrainHills(64, 64)));
    const MapFileZonesDesc zones = MapFileZonesSample(-3072, -3072, 3072, 3072);
    file.Add(MAP_KIND_ZONES, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileZonesStripPayload(zones));
    // The names come from the same description as the zones payload above, so the two chunks
    // agree.
    file.Add(MAP_KIND_ZONES, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload(MapFileZonesNames(zones)));
    MapFilePathDesc path;
    // Three start points as x, y pairs, all within the 6144 square centred on the origin.
    path.starts = {-2500, 2500, 2500, 2000, 0, -1500};
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePathStripPayload(path));
    return file.Serialize();
}

} // namespace

TEST(ZonePath, DeliveredMapWithZonesConvertsAndLoads)
{
    const MapBytes stripped = ZonePathStrippedMap();
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataConvert(u"zone-path", unsigned(stripped.size()), stripped.data(),
                               MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out, nullptr, nullptr));
    // The reader is opened over the bytes of out, which must stay unchanged until the handle is
    // closed; the load below reads the same buffer.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, out.Count(), out.Ptr());
    ASSERT_TRUE(riff);
    unsigned bytes = 0;
    const uint32_t id = MapChunkId(MAP_KIND_ZONES, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
    const auto* zonesChunk = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &bytes));
    ASSERT_TRUE(zonesChunk);
    // The version is the second 32-bit word of the chunk, after four leading bytes.
    EXPECT_EQ(MsGetU32(zonesChunk + 4), ZONES_VERSION);
    RiffChunkUnlock(riff, id);
    HandleClose(riff);

    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, u"zone-path", 0, out.Count(), out.Ptr(), nullptr);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->zones, nullptr);
    EXPECT_EQ(map->zones->m_zones.size(), 2u);
    EXPECT_NE(map->path, nullptr);
    MapDataDestroy(map);
}

// Runs the zone and path stages directly, without a map container, so that the placements can be
// passed in or left out while terrain, rectangle and start points stay the same.
TEST(ZonePath, ZoneObstaclesGiveAGoldenPathChecksum)
{
    const MapFileZonesDesc desc = MapFileZonesSample(-3072, -3072, 3072, 3072);
    const MapBytes bloated = MapFileZonesBloatPayload(desc, s_zpathRect);
    // Builds the zero-separated name list in the order the description gives; the extra zero after
    // the loop ends it with an empty name.
    std::u16string names;
    for (const std::u16string& name : MapFileZonesNames(desc)) {
        names += name;
        names.push_back(0);
    }
    names.push_back(0);
    CZones* zones =
        ZonesImport(s_zpathRect, 0, unsigned(bloated.size()), bloated.data(), names.c_str(), true);
    ASSERT_TRUE(zones);
    const MapBytes terrainBytes = MapFileTerrainBloated(MapFileTerrainHills(64, 64));
    // A lone zero is a list that ends at once: the terrain has no dependencies.
    static const char16_t noDeps[1] = {0};
    Progress progress;
    progress.Init(nullptr, nullptr);
    CTerrain* terrain = TrnCreate({-3072, -3072, 3072, 3072}, 0, unsigned(terrainBytes.size()),
                                  terrainBytes.data(), noDeps, &progress, true);
    ASSERT_TRUE(terrain);
    // The zones get their terrain before placements are asked for.
    ZonesSetTerrain(zones, terrain);
    // The sample's models carry no files here: give them collision radii.
    for (const char16_t* name : {u"Models/Stone1.mdl", u"Models/Stone2.mdl", u"Models/Tree.mdl"})
        ZoneModelGet(zones, name)->collisionRadius = name[7] == u'T' ? 40.0f : 15.0f;

    // Radii are set before this query because each record carries the collisionRadius handed to
    // the path build. Index 7 is the first letter after "Models/", so the tree gets 40 and both
    // stones 15.
    std::vector<ZonePlacementRecord> records;
    ZonesGetPlacements(zones, 2, true, &records);
    // Stops early if the zones yield too few obstacles to make the checksum meaningful; the exact
    // count is checked further down.
    ASSERT_GT(records.size(), 20u);
    std::vector<PathZonePlacement> placements;
    for (const ZonePlacementRecord& r : records)
        placements.push_back({r.position[0], r.position[1], r.collisionRadius});

    MapFilePathDesc pathDesc;
    pathDesc.starts = {-2500, 2500, 2500, 2000, 0, -1500};
    const MapBytes strip = MapFilePathStripPayload(pathDesc);
    PathBloatInputs inputs;
    for (unsigned i = 0; i < 4; ++i)
        inputs.rect[i] = s_zpathRect[i];
    inputs.terrain = terrain;
    // The inputs hold a bare pointer into the vector, so placements must not grow or go away
    // before the second PathBloat call.
    inputs.placements = placements.data();
    inputs.placementCount = unsigned(placements.size());
    TArray<uint8_t> out;
    ASSERT_TRUE(PathBloat(strip.data(), unsigned(strip.size()), inputs, &progress, &out));
    uint32_t checksum = 0;
    ASSERT_TRUE(PathBloatChecksum(out.Ptr(), out.Count(), &checksum));
    // Fixed once, on the committed noise table: the same on every build.
    EXPECT_EQ(records.size(), 152u);
    // The value depends on the whole input: terrain, zones, radii and start points. Changing one
    // of these samples can shift it without a change in the path code.
    EXPECT_EQ(checksum, 0xe8989395u) << std::hex << checksum;
    // The obstacles take part in it.
    inputs.placementCount = 0;
    // Only the count differs from the first run, so a different checksum can come only from the
    // placements.
    TArray<uint8_t> bare;
    ASSERT_TRUE(PathBloat(strip.data(), unsigned(strip.size()), inputs, &progress, &bare));
    uint32_t bareChecksum = 0;
    ASSERT_TRUE(PathBloatChecksum(bare.Ptr(), bare.Count(), &bareChecksum));
    EXPECT_NE(bareChecksum, checksum);
    // The zones were given the terrain pointer, so they go first.
    ZonesDestroy(zones);
    TrnDestroy(terrain);
}
