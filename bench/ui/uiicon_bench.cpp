// The icon cache over the recording graphics layer with 200 icons: hits on
// a full cache of 200 (a look-up and a move to the recent end), and churn
// through a cache of the item caches' 54 that evicts on every request.
#include <benchmark/benchmark.h>

#include <string>

#include "base/rtl/handle.h"
#include "engine/gr/grtexture.h"
#include "game/ui/uiicon.h"

namespace {

const uint32_t UIICONBENCH_ITEMS = 200;

HGrTexture UiIconBenchMake(uint32_t key)
{
    char16_t name[16];
    const std::string text = "icon" + std::to_string(key);
    unsigned i = 0;
    for (; i < text.size() && i + 1 < 16; ++i)
        name[i] = char16_t(text[i]);
    name[i] = 0;
    return GrTextureCreateFromFile(name, 0);
}

// Every request a hit: 200 icons cached, asked for in turn.
void BM_UiIconCacheHits(benchmark::State& state)
{
    UiIconCache* cache = UiIconCacheCreate(UIICONBENCH_ITEMS, UiIconBenchMake);
    for (uint32_t key = 1; key <= UIICONBENCH_ITEMS; ++key)
        UiIconCacheGet(cache, key);
    uint32_t key = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(UiIconCacheGet(cache, key));
        key = key % UIICONBENCH_ITEMS + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    UiIconCacheDestroy(cache);
}
BENCHMARK(BM_UiIconCacheHits);

// Every request a miss: 200 icons cycled through a cache of 54, each one
// made and the least recently shown one closed.
void BM_UiIconCacheEvictionChurn(benchmark::State& state)
{
    UiIconCache* cache = UiIconCacheCreate(UI_ICON_ITEMS, UiIconBenchMake);
    uint32_t key = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(UiIconCacheGet(cache, key));
        key = key % UIICONBENCH_ITEMS + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    UiIconCacheDestroy(cache);
}
BENCHMARK(BM_UiIconCacheEvictionChurn);

} // namespace
