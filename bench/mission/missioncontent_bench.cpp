// Mission content: decoding a manifest's compact id list of 1 MiB (mostly
// one-byte steps with a wider step now and then), and loading a composite
// data file of 10,000 rows and enumerating all its files, as a map entry in
// an outpost does. Both inputs come from the realm's writers. Reported as
// bytes (the list) and rows (the file) per second.
#include "game/composite/compositedata.h"
#include "game/mission/missioncontent.h"
#include "tools/content/contentcomposite.h"
#include "tools/content/contentidlist.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string MissionBenchList(size_t bytes)
{
    std::vector<uint32_t> ids;
    uint32_t id = 0x10000;
    size_t size = 6;
    for (unsigned i = 0; size < bytes; ++i) {
        const uint32_t step = i % 97 == 0 ? 70000 : i % 13 == 0 ? 600 : 1 + i % 200;
        id += step;
        ids.push_back(id);
        size += step <= 254 ? 1 : step - 255 <= 0xffff ? 3 : 5;
    }
    return ContentIdListWrite(ids);
}

void BM_MissionIdListDecode(benchmark::State& state)
{
    const std::string bytes = MissionBenchList(1u << 20);
    std::vector<uint32_t> ids;
    for (auto _ : state) {
        ids.clear();
        const bool ok = MissionCliDecodeIdList(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size(), &ids);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["ids"] = double(ids.size());
}
BENCHMARK(BM_MissionIdListDecode)->Unit(benchmark::kMicrosecond);

void BM_CompositeDataParse(benchmark::State& state)
{
    const unsigned rows = unsigned(state.range(0));
    const std::string bytes = ContentCompositeWrite(ContentCompositeSample(rows, 1));
    for (auto _ : state) {
        const bool ok = CompositeDataParse(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    CompositeDataClear();
}
BENCHMARK(BM_CompositeDataParse)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CompositeEnumAllFiles(benchmark::State& state)
{
    const unsigned rows = unsigned(state.range(0));
    const std::string bytes = ContentCompositeWrite(ContentCompositeSample(rows, 1));
    if (!CompositeDataParse(bytes.data(), bytes.size())) {
        state.SkipWithError("the sample did not parse");
        return;
    }
    std::vector<uint32_t> files;
    for (auto _ : state) {
        files.clear();
        CompositeEnumAllFiles(&files);
        benchmark::DoNotOptimize(files.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
    state.counters["files"] = double(files.size());
    CompositeDataClear();
}
BENCHMARK(BM_CompositeEnumAllFiles)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
