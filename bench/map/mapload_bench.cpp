// Map load as a player waits for it: the Stripped map that the file server
// delivers, with a 4064 x 4064 terrain of hills, ridges and pits (the
// largest a map carries: a map is at most 391,680 units a side) and its
// path chunk with four start points, converted to the Bloated stage as the
// map pipeline does it (terrain rebuild, then the ground's path map traced
// from the rebuilt terrain). Aim: 2 s on 8 cores, 5 s on 2 (run it under
// `taskset -c 0,1` for that), and at most 300 MB of memory above what the
// process held before ("peak_MB"). Build without the sanitizers for real
// numbers (see map_bench.cpp). "work_s" is the processor time of all the
// threads (the "CPU" column counts the calling thread alone).
#include "base/rtl/array.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapkind.h"
#include "engine/map/terrain/trnwork.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

namespace {

const MapBytes& MapLoadBenchFile(unsigned dims)
{
    static std::map<unsigned, MapBytes> s_files;
    MapBytes& bytes = s_files[dims];
    if (bytes.empty()) {
        const float side = 96.0f * float(dims);
        CMapFile file = MapFileSample(MAP_STAGE_STRIP, side, side, 3, u"mapload");
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
                 MapFileTerrainStripped(MapFileTerrainHills(dims, dims)));
        MapFilePathDesc path;
        path.rect[0] = path.rect[1] = -side / 2;
        path.rect[2] = path.rect[3] = side / 2;
        // A start point in each quarter, off the ridge.
        path.starts = {-side / 4, side / 4,  side / 4 + 500, side / 4,
                       -side / 4, -side / 3, side / 3,       -side / 3};
        file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePathStripPayload(path));
        bytes = file.Serialize();
    }
    return bytes;
}

// A kilobyte figure of this process's status ("VmRSS", "VmHWM").
double MapLoadBenchStatusKb(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof(line), f))
        if (!std::strncmp(line, key, keyLength) && line[keyLength] == ':')
            kb = std::atof(line + keyLength + 1);
    std::fclose(f);
    return kb;
}

// Processor time of every thread of the process, in seconds.
double MapLoadBenchProcessSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Starts the peak resident size anew from the present one.
void MapLoadBenchResetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void BM_MapLoad(benchmark::State& state)
{
    const unsigned dims = unsigned(state.range(0));
    const MapBytes& file = MapLoadBenchFile(dims);
    double peakMb = 0;
    double workSeconds = 0;
    size_t bloatedBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MapLoadBenchResetPeak();
        const double before = MapLoadBenchStatusKb("VmRSS");
        const double workBefore = MapLoadBenchProcessSeconds();
        state.ResumeTiming();
        TArray<uint8_t> out;
        const bool ok =
            MapDataConvert(u"mapload", unsigned(file.size()), file.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOAT, nullptr, &out, nullptr, nullptr);
        state.PauseTiming();
        workSeconds += MapLoadBenchProcessSeconds() - workBefore;
        const double peak = (MapLoadBenchStatusKb("VmHWM") - before) / 1024;
        peakMb = peak > peakMb ? peak : peakMb;
        if (!ok) {
            state.SkipWithError("the conversion failed");
            break;
        }
        // The converted file loads, with its terrain and its path maps.
        CMap* map = MapDataLoad(MAP_TYPE_CLIENT, u"mapload", 0, out.Count(), out.Ptr(), nullptr);
        const bool loaded = map && map->terrain && map->path;
        if (map)
            MapDataDestroy(map);
        if (!loaded) {
            state.SkipWithError("the converted map did not load");
            break;
        }
        bloatedBytes = out.Count();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["bloated_MB"] = double(bloatedBytes) / (1 << 20);
    state.counters["threads"] = TrnWorkThreads();
    // The processor time of all the threads: on a loaded machine the wall
    // time waits for cores, this does not.
    state.counters["work_s"] = workSeconds / double(state.iterations());
}
BENCHMARK(BM_MapLoad)->Arg(1024)->Arg(4064)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
