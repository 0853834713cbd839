// The runtime's open hash table against std::unordered_map on the same
// inputs: number keys (the number is its own hash, or HashKey32 of it) and
// wide names (StrHash against std::hash of a u16string_view). Build without
// the sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_base && build-bench/bench_base --benchmark_filter=Hash
//
// The table grows by itself only up to 1,024 slots, so past a few thousand
// nodes its chains lengthen; the "sized" runs give it a slot count of the
// power of two at or above the node count first, as an owner of a large
// table would.
#include "base/rtl/hash.h"
#include "base/rtl/rtlstr.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// ----- Inputs -----

std::vector<uint32_t> MakeKeys(unsigned count, uint32_t seed)
{
    std::vector<uint32_t> keys(count);
    uint32_t x = seed;
    for (uint32_t& key : keys) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        key = x;
    }
    return keys;
}

// Present keys, then absent ones (from another sequence).
struct CInputs
{
    explicit CInputs(unsigned count)
        : m_keys(MakeKeys(count, 2463534242u)), m_misses(MakeKeys(count, 88675123u))
    {
    }
    std::vector<uint32_t> m_keys;
    std::vector<uint32_t> m_misses;
};

std::vector<std::u16string> MakeNames(const std::vector<uint32_t>& keys)
{
    std::vector<std::u16string> names;
    names.reserve(keys.size());
    for (uint32_t key : keys) {
        char16_t buf[64];
        StrPrintf(buf, 64, u"Textures\\Terrain\\Tile_%08X.tex", key);
        names.emplace_back(buf);
    }
    return names;
}

unsigned SlotsFor(unsigned count)
{
    unsigned slots = 2;
    while (slots < count)
        slots *= 2;
    return slots;
}

// Looks every present key up, adding its value, then every absent one.
// `find` returns the value's address, or null.
template <class Key, class FindProc>
void RunLookups(benchmark::State& state, const std::vector<Key>& hits,
                const std::vector<Key>& misses, FindProc find)
{
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const Key& key : hits)
            sum += *find(key);
        for (const Key& key : misses)
            sum += find(key) != nullptr;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(hits.size() + misses.size()));
}

// ----- Number keys -----

struct CNumberNode : THashKeyVal<uint32_t>
{
    CHashLink m_hashLink;
    uint32_t m_data;
};
typedef THashKeyVal<uint32_t> CNumberKey;
typedef HASHTABLE_DECLARE(CNumberNode, CNumberKey, m_hashLink) CNumberTable;

void BM_HashTableInsert(benchmark::State& state)
{
    const CInputs inputs(unsigned(state.range(0)));
    std::vector<CNumberNode> nodes(inputs.m_keys.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].SetValue(inputs.m_keys[i]);
        nodes[i].m_data = uint32_t(i);
    }
    for (auto _ : state) {
        CNumberTable table;
        for (CNumberNode& node : nodes)
            table.Add(&node, HashKey32(node.GetValue()));
        benchmark::DoNotOptimize(table.Head());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMapInsert(benchmark::State& state)
{
    const CInputs inputs(unsigned(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t> map;
        for (size_t i = 0; i < inputs.m_keys.size(); ++i)
            map.emplace(inputs.m_keys[i], uint32_t(i));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_HashTableFind(benchmark::State& state, bool sized)
{
    const CInputs inputs(unsigned(state.range(0)));
    std::vector<CNumberNode> nodes(inputs.m_keys.size());
    CNumberTable table;
    if (sized)
        table.SetSlotCount(SlotsFor(unsigned(nodes.size())));
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].SetValue(inputs.m_keys[i]);
        nodes[i].m_data = uint32_t(i);
        table.Add(&nodes[i], HashKey32(inputs.m_keys[i]));
    }
    RunLookups(state, inputs.m_keys, inputs.m_misses, [&table](uint32_t key) {
        CNumberNode* node = table.Find(HashKey32(key), CNumberKey(key));
        return node ? &node->m_data : nullptr;
    });
    state.counters["slots"] = table.SlotCount();
}

void BM_UnorderedMapFind(benchmark::State& state)
{
    const CInputs inputs(unsigned(state.range(0)));
    std::unordered_map<uint32_t, uint32_t> map;
    for (size_t i = 0; i < inputs.m_keys.size(); ++i)
        map.emplace(inputs.m_keys[i], uint32_t(i));
    RunLookups(state, inputs.m_keys, inputs.m_misses, [&map](uint32_t key) {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    });
}

// ----- Name keys -----

struct CNameNode : CHashKeyStr
{
    CHashLink m_hashLink;
    uint32_t m_data;
};
typedef HASHTABLE_DECLARE(CNameNode, CHashKeyStr, m_hashLink) CNameTable;

void BM_HashTableFindNames(benchmark::State& state, bool sized)
{
    const CInputs inputs(unsigned(state.range(0)));
    const std::vector<std::u16string> names = MakeNames(inputs.m_keys);
    const std::vector<std::u16string> misses = MakeNames(inputs.m_misses);
    std::vector<CNameNode> nodes(names.size());
    CNameTable table;
    if (sized)
        table.SetSlotCount(SlotsFor(unsigned(nodes.size())));
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].SetString(names[i].c_str());
        nodes[i].m_data = uint32_t(i);
        table.Add(&nodes[i]);
    }
    RunLookups(state, names, misses, [&table](const std::u16string& name) {
        CNameNode* node = table.Find(CHashKeyStr(name.c_str()));
        return node ? &node->m_data : nullptr;
    });
}

void BM_UnorderedMapFindNames(benchmark::State& state)
{
    const CInputs inputs(unsigned(state.range(0)));
    const std::vector<std::u16string> names = MakeNames(inputs.m_keys);
    const std::vector<std::u16string> misses = MakeNames(inputs.m_misses);
    std::unordered_map<std::u16string_view, uint32_t> map;
    for (size_t i = 0; i < names.size(); ++i)
        map.emplace(names[i], uint32_t(i));
    RunLookups(state, names, misses, [&map](const std::u16string& name) {
        auto it = map.find(std::u16string_view(name.c_str()));
        return it == map.end() ? nullptr : &it->second;
    });
}

BENCHMARK(BM_HashTableInsert)->RangeMultiplier(16)->Range(64, 65536);
BENCHMARK(BM_UnorderedMapInsert)->RangeMultiplier(16)->Range(64, 65536);
BENCHMARK_CAPTURE(BM_HashTableFind, grown, false)->RangeMultiplier(16)->Range(64, 65536);
BENCHMARK_CAPTURE(BM_HashTableFind, sized, true)->RangeMultiplier(16)->Range(64, 65536);
BENCHMARK(BM_UnorderedMapFind)->RangeMultiplier(16)->Range(64, 65536);
BENCHMARK_CAPTURE(BM_HashTableFindNames, grown, false)->RangeMultiplier(16)->Range(64, 65536);
BENCHMARK_CAPTURE(BM_HashTableFindNames, sized, true)->RangeMultiplier(16)->Range(64, 65536);
BENCHMARK(BM_UnorderedMapFindNames)->RangeMultiplier(16)->Range(64, 65536);

} // namespace
