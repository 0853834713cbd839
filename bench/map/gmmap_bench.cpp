// The world map's costs behind a player's waits: a map view frame at
// several zoom amounts (tiles and satellite blended), one 512 x 512 chunk
// tile decoded and built, the fog refreshed after the explored blocks
// changed, and the frontier of the divided world built from 50 to 150
// control points. Drawn through the graphics layer on the recording back
// end, over a scratch archive with images of the image library's writer.
#include "game/ui/game/map/gmmapviewint.h"

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/grxform.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/const/constmission.h"
#include "engine/gr/record/grddirecord.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t BENCH_WORLD = 1;

// A DDS image of random blocks; with mips, its whole chain as content ships.
std::vector<uint8_t> BenchDds(unsigned format, uint32_t size, uint32_t seed, bool mips = false)
{
    const unsigned levels = mips ? GrImageCalcLevelCount(GrDims{size, size}) : 1;
    GrImageBits bits = GrImageAlloc(format, GrDims{size, size}, levels, nullptr);
    const size_t bytes = size_t(size / 4) * (size / 4) * (format == GR_FORMAT_DXT1 ? 8 : 16);
    auto* p = static_cast<uint8_t*>(bits[0]);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
        x = x * 1103515245u + 12345u;
        p[i] = uint8_t(x >> 16);
    }
    if (mips)
        GrImageBuildMips(bits, nullptr, format, GrDims{size, size}, 1, levels, 0);
    TArray<uint8_t> out;
    GrImageSaveToMemory(&out, u"image.dds", bits, nullptr, format, GrDims{size, size}, levels);
    GrImageFree(bits);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// One device and one archive with world 1's chunk and satellite images for
// the whole run.
struct BenchWorld
{
    BenchWorld()
    {
        char dir[] = "/tmp/tlgmmapXXXXXX";
        m_dir = mkdtemp(dir);
        const std::string path = m_dir + "/content.dat";
        const std::u16string wide(path.begin(), path.end());
        unsigned error = 0;
        m_archive = FileOpenArchive(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(m_archive);
        DdiRecord::Install();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceValidate(m_device);
        GrTextureSetModificationLimit(false);
        const ConstWorldData* row = ConstWorldGet(BENCH_WORLD);
        for (uint32_t y = 0; y < row->chunkCY; ++y)
            for (uint32_t x = 0; x < row->chunkCX; ++x)
                Write(ConstWorldMapGetChunkFile(BENCH_WORLD, ConstWorldChunk{x, y}),
                      BenchDds(GR_FORMAT_DXT1, MAP_CHUNK_PIXELS, x + 16 * y, x != 0 || y != 7));
        for (uint32_t y = 0; y < row->satelliteCY; ++y)
            Write(ConstWorldMapGetSatelliteFile(BENCH_WORLD, ConstWorldChunk{0, y}),
                  BenchDds(GR_FORMAT_DXT3, 256, 100 + y));
        // The accumulated map of world 1: 64 x 128 blocks, a few explored.
        const uint32_t header[4] = {0x8a, 0, 64, 128};
        CharCliOnMapHeader(header, nullptr);
        Explore(20, 20);
        Explore(40, 60);
    }
    ~BenchWorld()
    {
        HandleClose(m_device);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
        const std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::perror("rm");
    }
    void Write(uint32_t fileId, const std::vector<uint8_t>& bytes)
    {
        unsigned error = 0;
        HFile out = FileOpenStream(m_archive, fileId, 0, FILE_OPEN_WRITE, &error);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
    static void Explore(uint32_t x, uint32_t y)
    {
        const uint32_t record[3] = {0x8b, x, y};
        CharCliOnMapExplore(record, nullptr);
    }

    std::string m_dir;
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
};

BenchWorld& World()
{
    static BenchWorld s_world;
    return s_world;
}

// A view over the first 1,000 x 800 map pixels with its tiles in.
CMapView* BenchView()
{
    CMapView* view = MapViewCreate(BENCH_WORLD, MAP_VIEW_ANIMATED_OVERLAYS);
    MapViewSetMapRect(view, MapRect{100, 100, 600, 500});
    MapViewSetVisibleRect(view, 0, 0, 1000, 800);
    MapViewSetViewRect(view, 0, 0, 1000, 800);
    MapViewSetPlayerPos(view, 300, 300);
    MapViewSetMarkers(view, 1, MapPoint{700, 300}, MapPoint{400, 400});
    return view;
}

void BM_MapViewFrame(benchmark::State& state)
{
    BenchWorld& world = World();
    CMapView* view = BenchView();
    MapViewSetZoomAmount(view, float(state.range(0)) / 100);
    unsigned tiles = 0;
    for (MapChunk* t = view->tileCache.tiles.Head(); t; t = view->tileCache.tiles.Next(t))
        tiles += t->model != nullptr;
    if (tiles != 9)
        state.SkipWithError("the visible tiles are not in");
    for (auto _ : state) {
        MapViewUpdate(view, 1.0f / 60);
        MapViewRender(view);
        MapViewRenderMarker(view);
        GrDeviceFlush(world.m_device);
        DdiRecord::Reset();
    }
    MapViewDestroy(view);
}
BENCHMARK(BM_MapViewFrame)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// Argument 1: a chunk file with its mip chain (as content ships); 0: one
// level, the chain made on load.
void BM_TileDecodeAndBuild(benchmark::State& state)
{
    World();
    CMapTileCache cache;
    MapTileCacheCreate(&cache, BENCH_WORLD);
    unsigned error = 0;
    const ConstWorldChunk chunk = state.range(0) ? ConstWorldChunk{1, 1} : ConstWorldChunk{0, 7};
    const uint32_t fileId = ConstWorldMapGetChunkFile(BENCH_WORLD, chunk);
    for (auto _ : state) {
        MapChunk tile;
        tile.x = tile.y = 1;
        tile.file = FileOpenById(fileId, FILE_OPEN_READ, &error);
        MapChunkBuild(&cache, &tile, true);
        if (!tile.model)
            state.SkipWithError("no tile built");
        HandleCloseSafe(tile.model);
        HandleCloseSafe(tile.file);
    }
    MapTileCacheDestroy(&cache);
}
BENCHMARK(BM_TileDecodeAndBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The accumulated map changed around one point: the tiles near it and the
// satellite blocks around it take the new fog.
void BM_FogRefresh(benchmark::State& state)
{
    BenchWorld& world = World();
    CMapView* view = BenchView();
    uint32_t step = 0;
    for (auto _ : state) {
        const uint32_t x = 10 + step % 20, y = 10 + step / 20 % 20;
        ++step;
        BenchWorld::Explore(x, y);
        const float px = float(x * MAP_BLOCK_PIXELS), py = float(y * MAP_BLOCK_PIXELS);
        MapViewUpdateArea(view, px - 52.083332f, py - 52.083332f, px + 52.083332f,
                          py + 52.083332f);
        GrDeviceFlush(world.m_device);
        DdiRecord::Reset();
    }
    MapViewDestroy(view);
}
BENCHMARK(BM_FogRefresh)->Unit(benchmark::kMicrosecond);

void BM_FrontierBuild(benchmark::State& state)
{
    World();
    CMapFrontier* frontier = new CMapFrontier;
    MapFrontierSetFalloff(frontier, 20, 500, 1000, 0);
    MapFrontierSetRaster(frontier, 25, 0.17f, 0.18f);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return float(seed >> 8 & 0xFFFF) / 65536.0f * float(range);
    };
    for (int64_t i = 0; i < state.range(0); ++i)
        MapFrontierSetControlPoint(frontier, uint32_t(i), uint32_t(i % 2), next(6144), -next(4608));
    unsigned models = 0;
    for (auto _ : state) {
        for (MapFrontierFaction* f = frontier->factions.Head(); f; f = frontier->factions.Next(f))
            f->dirty = 1;
        for (uint32_t faction : {0u, 1u}) {
            HGrModel model = MapFrontierBuildFaction(frontier, faction);
            models += model != nullptr;
            HandleCloseSafe(model);
        }
    }
    if (!models)
        state.SkipWithError("no frontier built");
    MapFrontierDestroy(frontier);
}
BENCHMARK(BM_FrontierBuild)->Arg(50)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

} // namespace
