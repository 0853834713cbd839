// The shore's per-frame cost: ShoreUpdate over a 30,720-unit map with a
// winding coastline, the camera still (the wave animation of the window's
// strips) or moving (now and then a new row or column of cells is built),
// and the build of a row of cells when the camera crosses a cell border.
#include "engine/map/shore/shore.h"
#include "tools/mapfile/mapshore.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

const float s_shoreBenchRect[4] = {0, 0, 30720, 30720};

// Eight coastlines across the map, a point every 150 units.
CShore* ShoreBenchCreate()
{
    std::vector<MapFileShoreChain> chains;
    for (unsigned c = 0; c < 8; ++c) {
        MapFileShoreChain chain;
        chain.height = 20;
        chain.alpha = 0.8f;
        chain.frequency = 0.2f + 0.05f * float(c);
        const float y0 = 1900 + 3800 * float(c);
        for (float x = 10; x < 30700; x += 150)
            chain.points.insert(chain.points.end(), {x, y0 + 600 * std::sin(x * 0.001f)});
        chains.push_back(chain);
    }
    const MapBytes bytes = MapFileShorePayload(chains);
    return ShoreImport(s_shoreBenchRect, unsigned(bytes.size()), bytes.data(), u"surf.tga\0");
}

void BM_ShoreUpdate(benchmark::State& state)
{
    CShore* shore = ShoreBenchCreate();
    const float speed = float(state.range(0));
    float eye[3] = {15000, 15000, -1500};
    ShoreUpdate(shore, 0.016f, 0, eye);
    unsigned frame = 0;
    for (auto _ : state) {
        // Round and round a circle 8,000 units across, `speed` units a
        // frame.
        const float angle = float(frame++) * speed / 4000.0f;
        eye[0] = 15360 + 4000 * std::cos(angle);
        eye[1] = 15360 + 4000 * std::sin(angle);
        ShoreUpdate(shore, 0.016f, -10, eye);
    }
    state.counters["builds"] = double(shore->map.builds);
    ShoreDestroy(shore);
}
BENCHMARK(BM_ShoreUpdate)->Arg(0)->Arg(10)->Arg(100);

void BM_ShoreCellRow(benchmark::State& state)
{
    CShore* shore = ShoreBenchCreate();
    float eye[3] = {15000, 15000, -1500};
    ShoreUpdate(shore, 0.016f, 0, eye);
    bool east = false;
    for (auto _ : state) {
        // Across one cell border and back: a column of cells each time.
        eye[0] = east ? 15000 : 15000 + 3072;
        east = !east;
        ShoreUpdate(shore, 0.016f, 0, eye);
    }
    ShoreDestroy(shore);
}
BENCHMARK(BM_ShoreCellRow);

} // namespace
