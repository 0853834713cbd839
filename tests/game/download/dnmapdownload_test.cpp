// A complete map fetched from the test realm's file server on loopback: the
// map tool's Stripped map (terrain, zones, path) with its tile textures and
// zone models arrives through the real file client, is expanded on the
// client's context, and loads; its rebuilt path data has its golden
// checksum.
#include "base/rtl/riff.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/path.h"
#include "engine/map/services/mstag.h"
#include "engine/map/zones/zonesint.h"
#include "engine/model/mdlbloat.h"
#include "tests/support/realm/realmclienttest.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/maptile.h"
#include "tools/mapfile/mapzones.h"
#include "tools/modeltool/modelwriter.h"

#include <string>

namespace {

const uint32_t DMD_MAP_BASE = 0x4300;
const uint32_t DMD_TILE_BASE = 0x4310;  // three tiles
const uint32_t DMD_MODEL_BASE = 0x4320; // one per zone model

std::u16string DmdName(uint32_t id)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(id, name);
    return name;
}

uint32_t DmdFileId(uint32_t base)
{
    return base << 8 | 2;
}

// The map tool's map with every zone model and tile renamed to a content
// file of the realm.
MapBytes DmdStrippedMap(std::vector<uint32_t>* needs)
{
    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 3, DmdName(DMD_MAP_BASE));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
             MapFileTerrainStripped(MapFileTerrainHills(64, 64)));
    std::vector<std::u16string> tiles;
    for (uint32_t i = 0; i < 3; ++i) {
        tiles.push_back(DmdName(DMD_TILE_BASE + i));
        needs->push_back(DMD_TILE_BASE + i);
    }
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP, MapFileDepsPayload(tiles));
    MapFileZonesDesc zones = MapFileZonesSample(-3072, -3072, 3072, 3072);
    const std::vector<std::u16string> original = MapFileZonesNames(zones);
    for (MapFileZoneDef& def : zones.defs)
        for (MapFileZoneLayer& layer : def.layers)
            for (std::u16string& model : layer.models)
                for (size_t i = 0; i < original.size(); ++i)
                    if (model == original[i])
                        model = DmdName(DMD_MODEL_BASE + uint32_t(i));
    for (size_t i = 0; i < original.size(); ++i)
        needs->push_back(DMD_MODEL_BASE + uint32_t(i));
    file.Add(MAP_KIND_ZONES, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileZonesStripPayload(zones));
    file.Add(MAP_KIND_ZONES, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload(MapFileZonesNames(zones)));
    MapFilePathDesc path;
    path.starts = {-2500, 2500, 2500, 2000, 0, -1500};
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePathStripPayload(path));
    return file.Serialize();
}

} // namespace

class MapDownload : public CRealmClientTest
{
};

TEST_F(MapDownload, ACompleteMapArrivesExpandsAndLoads)
{
    std::vector<uint32_t> needs;
    const MapBytes map = DmdStrippedMap(&needs);
    for (uint32_t i = 0; i < 3; ++i) {
        MapFileTile tile;
        tile.colors[0] = uint16_t(0x1234 * (i + 1));
        AddItem(DMD_TILE_BASE + i, DmdFileId(DMD_TILE_BASE + i), MapFileTileTttx(tile));
    }
    for (uint32_t base : needs)
        if (base >= DMD_MODEL_BASE)
            AddItem(base, DmdFileId(base), MwBuildFile(MwMakeCharacter(1, 2, 1)));
    AddItem(DMD_MAP_BASE, DmdFileId(DMD_MAP_BASE), map, needs);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Fetch({DMD_MAP_BASE}, 120));

    // Every needed file arrived; the map was expanded into its Bloated
    // stream on the client's context.
    for (uint32_t base : needs)
        EXPECT_FALSE(Read(base, 0).empty()) << std::hex << base;
    EXPECT_EQ(Read(DMD_MAP_BASE, 0), map);
    // Tile textures were expanded on arrival (off the client's context):
    // the full image, its low-resolution cells and the trailer.
    for (uint32_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> tile = Read(DMD_TILE_BASE + i, 0);
        ASSERT_GT(tile.size(), 8u);
        EXPECT_EQ(std::string(tile.end() - 4, tile.end()), "XTTT") << i;
        EXPECT_EQ(std::string(tile.end() - 8, tile.end() - 4), std::string(4, '\0')) << i;
    }
    const std::vector<uint8_t> bloated = Read(DMD_MAP_BASE, 1);
    ASSERT_FALSE(bloated.empty());

    // The rebuilt path data, obstacles of the zones included, has its
    // golden checksum.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(bloated.size()), bloated.data());
    ASSERT_TRUE(riff);
    unsigned bytes = 0;
    const uint32_t pathId = MapChunkId(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
    const void* pathChunk = RiffChunkLock(riff, pathId, &bytes);
    ASSERT_TRUE(pathChunk);
    uint32_t checksum = 0;
    EXPECT_TRUE(PathBloatChecksum(pathChunk, bytes, &checksum));
    EXPECT_EQ(checksum, 0xd9d78bfbu) << std::hex << checksum;
    RiffChunkUnlock(riff, pathId);
    HandleClose(riff);

    ASSERT_TRUE(MapCreate(DmdName(DMD_MAP_BASE).c_str(), 0, nullptr, nullptr));
    CMap* loaded = MapGetCurrent();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->terrain);
    ASSERT_TRUE(loaded->zones);
    EXPECT_EQ(loaded->zones->m_zones.size(), 2u);
    EXPECT_TRUE(loaded->path);
    MapDestroy();
}
