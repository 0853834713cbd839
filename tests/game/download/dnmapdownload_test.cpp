// A complete map fetched from the test realm's file server on loopback: the
// map tool's Stripped map (terrain, zones, path) with its tile textures and
// zone models arrives through the real file client, is expanded on the
// client's context, and loads; its rebuilt path data has its golden
// checksum.
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/event/evtint.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/path.h"
#include "engine/map/services/mstag.h"
#include "engine/map/zones/zonesint.h"
#include "engine/model/mdlbloat.h"
#include "net/filecli/fcapi.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/maptile.h"
#include "tools/mapfile/mapzones.h"
#include "tools/modeltool/modelwriter.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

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

unsigned DmdNoResolve(const char*, uint32_t*, unsigned)
{
    return 0;
}

void DmdOnStart(const EventHdr*, const void*) {}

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

void DmdAddItem(RealmContent* content, uint32_t base, const std::vector<uint8_t>& bytes,
                const std::vector<uint32_t>& needs)
{
    content->files[DmdFileId(base)] = std::string(bytes.begin(), bytes.end());
    RealmContentItem item;
    item.baseId = base;
    item.fileId = DmdFileId(base);
    item.previousFileId = DmdFileId(base) - 1;
    item.needs = needs;
    content->items.push_back(item);
}

} // namespace

TEST(MapDownload, ACompleteMapArrivesExpandsAndLoads)
{
    ExeApi api = ExeApiGet();
    api.hostResolve = DmdNoResolve;
    CExeApiOverride apiOverride(api);
    CTestDir dir;

    RealmContent content = RealmContentBuild(RealmContentOptions());
    std::vector<uint32_t> needs;
    const MapBytes map = DmdStrippedMap(&needs);
    for (uint32_t i = 0; i < 3; ++i) {
        MapFileTile tile;
        tile.colors[0] = uint16_t(0x1234 * (i + 1));
        DmdAddItem(&content, DMD_TILE_BASE + i, MapFileTileTttx(tile), {});
    }
    for (uint32_t base : needs)
        if (base >= DMD_MODEL_BASE)
            DmdAddItem(&content, base, MwBuildFile(MwMakeCharacter(1, 2, 1)), {});
    DmdAddItem(&content, DMD_MAP_BASE, map, needs);
    const std::vector<RealmContentItem> tableItems(content.items.begin() + 1, content.items.end());
    content.files[content.dependsFileId] = RealmContentDependsTable(tableItems);

    std::unique_ptr<CRealmFileServer> server;
    for (unsigned attempt = 0; attempt < 20 && !server; ++attempt) {
        RealmFileOptions options;
        options.content = content.files;
        options.programFileId = content.programFileId;
        options.dependsFileId = content.dependsFileId;
        server = std::make_unique<CRealmFileServer>(options);
        if (!server->Start())
            server.reset();
    }
    ASSERT_TRUE(server);

    unsigned error = 0;
    HArchive archive = FileOpenArchive(dir.Path(u"client.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive) << error;
    FileSetDefaultArchive(archive);
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, DmdOnStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(context->m_property);
    EventContextStep(context, ExeTimeGetMs());
    ASSERT_TRUE(DnsSetDomain(0, "realm.test"));
    ASSERT_TRUE(ExeLookupSetHostOverride("File1.realm.test=127.0.0.2"));
    FileCliSetPort(server->Port());
    FileCliStartup(ArchiveMgrFromFileObj(FileGetArchive(archive)), 0);

    const uint32_t bases[] = {DMD_MAP_BASE};
    const uint32_t sequence = FileCliRequest(bases, 1, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (FileCliGetState(sequence) != FILECLI_STATE_COMPLETE &&
           std::chrono::steady_clock::now() < deadline) {
        EventContextStep(context, ExeTimeGetMs());
        FileCliPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(FileCliGetState(sequence), FILECLI_STATE_COMPLETE);

    auto read = [&](uint32_t base, unsigned stream) {
        HFile file = FileOpenStream(archive, base, stream, FILE_OPEN_READ, &error);
        std::vector<uint8_t> out;
        if (!file)
            return out;
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        out.assign(data, data + bytes);
        FileRelease(file, data);
        HandleClose(file);
        return out;
    };
    // Every needed file arrived; the map was expanded into its Bloated
    // stream on the client's context.
    for (uint32_t base : needs)
        EXPECT_FALSE(read(base, 0).empty()) << std::hex << base;
    EXPECT_EQ(read(DMD_MAP_BASE, 0), map);
    // Tile textures were expanded on arrival (off the client's context):
    // the full image, its low-resolution cells and the trailer.
    for (uint32_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> tile = read(DMD_TILE_BASE + i, 0);
        ASSERT_GT(tile.size(), 8u);
        EXPECT_EQ(std::string(tile.end() - 4, tile.end()), "XTTT") << i;
        EXPECT_EQ(std::string(tile.end() - 8, tile.end() - 4), std::string(4, '\0')) << i;
    }
    const std::vector<uint8_t> bloated = read(DMD_MAP_BASE, 1);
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

    FileCliShutdown();
    server.reset();
    ExeLookupSetHostOverride("");
    EventContextPostQuit();
    while (EventContextStep(context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
}
