// The score chart's ribbons: every series built again as a sample arrives,
// for 2 to 8 series in charts 512 and 1,920 units wide.
#include <benchmark/benchmark.h>

#include "game/ui/game/score/scorehistory.h"

#include <vector>

namespace {

void BM_ScoreHistoryRibbons(benchmark::State& state)
{
    const unsigned series = unsigned(state.range(0));
    const float width = float(state.range(1));
    // More samples than the chart shows, rising and falling sharply.
    std::vector<std::vector<uint32_t>> samples(series);
    for (unsigned s = 0; s < series; ++s)
        for (unsigned k = 0; k < 2048; ++k)
            samples[s].push_back((k * (37 + 11 * s) + s * 53) % 256);
    std::vector<ScoreHistoryVertex> vertices;
    std::vector<uint16_t> indices;
    for (auto _ : state) {
        for (const std::vector<uint32_t>& one : samples) {
            ScoreHistoryBuildRibbon(one, width, 256, 0, &vertices, &indices);
            benchmark::DoNotOptimize(vertices.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * series);
}
BENCHMARK(BM_ScoreHistoryRibbons)->ArgsProduct({{2, 4, 8}, {512, 1920}});

} // namespace
