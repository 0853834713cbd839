// A map entry's burst of item messages handed to the item client's
// handlers as decoded records: 2,000 item definitions with details, each
// placed in a bag of the own inventory. Reports the time and the heap
// allocations per message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "bench/support/benchalloc.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/item/itemclireset.h"

namespace {

const unsigned ITEM_BENCH_ITEMS = 2000;
const unsigned ITEM_BENCH_BAG_SLOTS = 250; // 8 storage-sized bags hold them all

using Record = std::vector<uint32_t>;

void Put(Record* r, const char16_t* text, unsigned chars)
{
    std::vector<char16_t> field(chars, 0);
    for (unsigned i = 0; text[i] && i + 1 < chars; ++i)
        field[i] = text[i];
    const size_t at = r->size();
    r->resize(at + chars / 2);
    std::memcpy(r->data() + at, field.data(), chars * 2);
}

const MsgRecvRow* Row(uint32_t id)
{
    for (const MsgRecvRow& row : ITEM_RECV_ROWS) {
        if (row.cmds[0] == id)
            return &row;
    }
    return nullptr;
}

// The burst: the inventory and its bags, then per item its definition with
// details and its placement.
std::vector<Record> MakeBurst()
{
    std::vector<Record> burst;
    burst.push_back({0x143, 1, 0});
    for (uint32_t bag = 0; bag < 8; ++bag) {
        const uint32_t kind = bag < 5 ? ITEM_BAG_BASIC : ITEM_BAG_STORAGE;
        const uint32_t slot = bag < 5 ? bag : bag + 2;
        burst.push_back({0x13e, 1, kind, slot, 100 + bag, ITEM_BENCH_BAG_SLOTS, 0});
    }
    for (uint32_t n = 0; n < ITEM_BENCH_ITEMS; ++n) {
        const uint32_t item = 1000 + n;
        Record define = {0x160, item, 0x10000 + n, n % 40, 0, 0, 0, 0, 0, 10 + n};
        define.push_back(n); // value
        define.push_back(1); // quantity
        Put(&define, u"Item name for the benchmark", ITEM_NAME_CHARS);
        define.push_back(8); // modifiers
        for (uint32_t m = 0; m < ITEM_MODIFIERS_MAX; ++m)
            define.push_back(m < 8 ? ItemCodeMake(580 + m, m, m) : 0);
        burst.push_back(std::move(define));
        burst.push_back({0x13d, 1, item, 100 + n / ITEM_BENCH_BAG_SLOTS, n % ITEM_BENCH_BAG_SLOTS});
    }
    return burst;
}

void BM_ItemMapEntryBurst(benchmark::State& state)
{
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    const std::vector<Record> burst = MakeBurst();
    std::vector<const MsgRecvRow*> rows;
    for (const Record& r : burst)
        rows.push_back(Row(r[0]));
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = BenchAllocCount();
        for (size_t i = 0; i < burst.size(); ++i)
            rows[i]->dispatch(burst[i].data(), nullptr);
        allocs += BenchAllocCount() - before;
        state.PauseTiming();
        ItemCliReset();
        state.ResumeTiming();
    }
    if (ItemCliGetQuantity(1000 + ITEM_BENCH_ITEMS - 1) != 0)
        state.SkipWithError("the reset left items");
    const double messages = double(burst.size());
    state.counters["messages"] = messages;
    state.counters["per_message"] =
        benchmark::Counter(messages * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_message"] = double(allocs) / (messages * double(state.iterations()));
    PropContextDestroy(context);
    PropContextSet(nullptr);
}
BENCHMARK(BM_ItemMapEntryBurst)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
