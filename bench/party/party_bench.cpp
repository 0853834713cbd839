// The party client under a burst of the server's party messages, fed to its
// receive stubs as decoded records: descriptions of parties of eight players
// with heroes and henchmen (re-describing a party replaces its members), then
// member messages outside a description (flags, henchmen joining and
// leaving) with a display-list query after each. Reported as messages per
// second and allocations per message (not under the address sanitizer,
// which owns malloc itself).
#include "bench/support/benchalloc.h"
#include "game/party/partycli.h"
#include "game/party/partyclireset.h"
#include "game/party/partymsg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef int (*PartyBenchStub)(const void*, void*);

struct CPartyBenchMsg
{
    PartyBenchStub stub;
    std::vector<uint8_t> record;
};

class CPartyBenchBurst
{
  public:
    CPartyBenchBurst& Add(PartyBenchStub stub, std::initializer_list<uint32_t> words,
                          const std::u16string& text = {}, unsigned textChars = 0,
                          std::initializer_list<uint32_t> after = {})
    {
        CPartyBenchMsg msg{stub, {}};
        auto put = [&msg](uint32_t w) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&w);
            msg.record.insert(msg.record.end(), p, p + 4);
        };
        for (uint32_t w : words)
            put(w);
        if (textChars) {
            std::u16string field = text;
            field.resize(textChars);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(field.data());
            msg.record.insert(msg.record.end(), p, p + textChars * 2);
        }
        for (uint32_t w : after)
            put(w);
        m_msgs.push_back(std::move(msg));
        return *this;
    }
    void Play() const
    {
        for (const CPartyBenchMsg& msg : m_msgs)
            msg.stub(msg.record.data(), nullptr);
    }
    size_t Size() const { return m_msgs.size(); }

  private:
    std::vector<CPartyBenchMsg> m_msgs;
};

const unsigned PARTYBENCH_PARTIES = 16;
const unsigned PARTYBENCH_PLAYERS = 8;

// Descriptions of 16 parties: 8 players, 2 heroes and 2 henchmen each.
CPartyBenchBurst PartyBenchDescriptions()
{
    CPartyBenchBurst burst;
    for (uint32_t party = 1; party <= PARTYBENCH_PARTIES; ++party) {
        burst.Add(PartyMsgRecv1D1, {0x1d1, party});
        for (uint32_t p = 0; p < PARTYBENCH_PLAYERS; ++p)
            burst.Add(PartyMsgRecv1CA, {0x1ca, party, party * 16 + p, 2});
        for (uint32_t h = 0; h < 2; ++h) {
            burst.Add(PartyMsgRecv1C1, {0x1c1, party, party * 16 + h, 1000 + party * 4 + h, 1, 0});
            burst.Add(PartyMsgRecv1BE, {0x1be, party, 2000 + party * 4 + h}, u"Henchman", 20,
                      {1, 2});
        }
        burst.Add(PartyMsgRecv1D2, {0x1d2, party});
    }
    return burst;
}

// Member messages of party 1 outside a description.
CPartyBenchBurst PartyBenchMembers()
{
    CPartyBenchBurst burst;
    for (uint32_t p = 0; p < PARTYBENCH_PLAYERS; ++p) {
        burst.Add(PartyMsgRecv1CD, {0x1cd, 1, 16 + p});
        burst.Add(PartyMsgRecv1D0, {0x1d0, 1, 16 + p, 1});
        burst.Add(PartyMsgRecv1CE, {0x1ce, 1, 16 + p});
        burst.Add(PartyMsgRecv1BE, {0x1be, 1, 3000 + p}, u"Henchman", 20, {1, 2});
        burst.Add(PartyMsgRecv1BF, {0x1bf, 1, 3000 + p});
    }
    return burst;
}

void PartyBenchCount(benchmark::State& state, unsigned long allocations, size_t messages)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(messages));
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocations_per_message"] =
            double(allocations) / double(state.iterations() * messages);
}

unsigned long PartyBenchAllocations()
{
    return (unsigned long)BenchAllocCount();
}

void BM_PartyDescriptions(benchmark::State& state)
{
    PartyCliReset();
    const CPartyBenchBurst burst = PartyBenchDescriptions();
    burst.Play(); // the parties exist: each later burst re-describes them
    unsigned long allocations = 0;
    for (auto _ : state) {
        const unsigned long before = PartyBenchAllocations();
        burst.Play();
        allocations += PartyBenchAllocations() - before;
        benchmark::DoNotOptimize(PartyCliGetDisplayEntry(1, 0));
    }
    PartyBenchCount(state, allocations, burst.Size());
    PartyCliReset();
}
BENCHMARK(BM_PartyDescriptions)->Unit(benchmark::kMicrosecond);

void BM_PartyMemberMessages(benchmark::State& state)
{
    PartyCliReset();
    PartyBenchDescriptions().Play();
    const CPartyBenchBurst burst = PartyBenchMembers();
    unsigned long allocations = 0;
    for (auto _ : state) {
        const unsigned long before = PartyBenchAllocations();
        burst.Play();
        benchmark::DoNotOptimize(PartyCliGetDisplayEntryOfAgent(1, 2004));
        allocations += PartyBenchAllocations() - before;
    }
    PartyBenchCount(state, allocations, burst.Size());
    PartyCliReset();
}
BENCHMARK(BM_PartyMemberMessages)->Unit(benchmark::kMicrosecond);

} // namespace
