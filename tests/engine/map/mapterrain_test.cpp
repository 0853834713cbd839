// The Terrain row of the map pipeline: a Stripped map's terrain is bloated
// when the map is converted, and the Bloated terrain is loaded with the map.
#include "tests/engine/map/maptest.h"

#include "engine/map/terrain/terrain.h"
#include "tools/mapfile/mapterrain.h"

namespace {

// Drives a terrain through conversion and loading with a generated height field as known input.
// The fixture wraps a stripped terrain in a whole stripped map, together with its texture
// dependencies, and converts that map to the bloated stage in memory. One test loads the result
// and checks heights and placement against the source; the other tries damaged, mismatched and
// absent terrain.
const uint32_t TERRAIN_MAP_ID = 0x23456;

MapFileTerrain MapTerrainSample()
{
    MapFileTerrain t;
    t.dimsX = t.dimsY = 64; // the 6144-unit sample map
    t.heights.resize(64 * 64);
    // Different steps along x and y make swapped axes show: sample (10, 20) is -(10 * 7 + 20 * 3)
    // = -130, while (20, 10) is -170.
    for (unsigned i = 0; i < 64 * 64; ++i)
        t.heights[i] = -float((i % 64) * 7 + (i / 64) * 3);
    return t;
}

class MapTerrainTest : public MapTest
{
  protected:
    MapBytes Stripped(const MapBytes& terrain)
    {
        CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 3, Name(TERRAIN_MAP_ID));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP, terrain);
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
                 MapFileDepsPayload({u"grass.tex", u"rock.tex"}));
        return file.Serialize();
    }
    bool Convert(const MapBytes& stripped, TArray<uint8_t>* out)
    {
        return MapDataConvert(Name(TERRAIN_MAP_ID).c_str(), unsigned(stripped.size()),
                              stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, out,
                              nullptr, nullptr);
    }
};

} // namespace

TEST_F(MapTerrainTest, StrippedTerrainIsBloatedAndLoadedWithTheMap)
{
    MapFileTerrain t = MapTerrainSample();
    TArray<uint8_t> out;
    ASSERT_TRUE(Convert(Stripped(MapFileTerrainStripped(t)), &out));
    MapBytes bloated(out.Ptr(), out.Term());
    std::string dump;
    ASSERT_TRUE(MapFileDump(bloated, &dump));
    EXPECT_NE(dump.find("Terrain Bloated Data: " + std::to_string(MapFileTerrainBloated(t).size()) +
                        " bytes"),
              std::string::npos)
        << dump;

    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, Name(TERRAIN_MAP_ID).c_str(), 0,
                            unsigned(bloated.size()), bloated.data(), nullptr);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    std::vector<float> expected = MapFileTerrainExpectedHeights(t);
    // Cell takes x first, whereas the expected heights lie row by row: 20 * 64 + 10 = 1290.
    EXPECT_EQ(map->terrain->mapMgr.heights.Cell(10, 20), expected[20 * 64 + 10]);
    EXPECT_EQ(map->terrain->worldRect.x0, -3072.0f);
    EXPECT_FALSE(map->terrain->dataOnly);
    EXPECT_EQ(map->terrain->texMgr.texturePaths.Count(), 19u);
    MapDataDestroy(map);
}

TEST_F(MapTerrainTest, CorruptTerrainFailsTheConversionAndMissingTerrainIsBlank)
{
    MapFileTerrain t = MapTerrainSample();
    MapBytes terrain = MapFileTerrainStripped(t);
    // Only the terrain payload is cut; the map file built around it stays well formed, so the
    // failure must come from the terrain chunk.
    terrain.resize(terrain.size() / 2);
    TArray<uint8_t> out;
    EXPECT_FALSE(Convert(Stripped(terrain), &out));
    EXPECT_EQ(LogCount(u"corrupt chunk 'Terrain Stripped Data'"), 1u);

    // A terrain for another rectangle.
    t.dimsX = 96;
    // 96 samples at 96 units span 9216 units, but Stripped still builds a 6144-unit map.
    t.heights.resize(96 * 64);
    EXPECT_FALSE(Convert(Stripped(MapFileTerrainStripped(t)), &out));

    // No terrain is added here, so loading has to size a blank one from the map's rectangle: 6144
    // / 96 = 64 by 3072 / 96 = 32 samples.
    MapBytes plain =
        MapFileSample(MAP_STAGE_BLOAT, 6144, 3072, 3, Name(TERRAIN_MAP_ID)).Serialize();
    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, Name(TERRAIN_MAP_ID).c_str(), 0,
                            unsigned(plain.size()), plain.data(), nullptr);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    EXPECT_EQ(map->terrain->dims.x, 64u);
    EXPECT_EQ(map->terrain->dims.y, 32u);
    EXPECT_EQ(map->terrain->mapMgr.heights.Cell(3, 3), -100.0f);
    MapDataDestroy(map);
}
