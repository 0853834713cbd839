// Party search with 200 advertising parties in the five categories: opening
// the search window (the sections, a row per party, their sort and filter)
// and a frame in which every party's request state changes and the own
// party's size goes up (each row re-sorted and its size text rebuilt).
// Limits (Release): opening within 50 ms (three frames at 60 Hz; 25 ms
// measured on the CI machine's kind at load 7), a frame of changes within
// 8 ms (half a frame; 1.1 ms measured).
#include <benchmark/benchmark.h>

#include "bench/support/benchalloc.h"
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/party/partyclireset.h"
#include "game/party/partymsg.h"
#include "game/party/partysearch.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/party/ptsearch.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t PTSEARCHBENCH_PARTIES = 200;
const uint32_t PTSEARCHBENCH_OWN = PTSEARCHBENCH_PARTIES + 1;

// A record of the party module's receive stubs: the id word, then words,
// then the two texts.
std::vector<uint8_t> PtSearchBenchRecord(std::initializer_list<uint32_t> words,
                                         const std::u16string& message = {},
                                         const std::u16string& leader = {},
                                         std::initializer_list<uint32_t> after = {})
{
    std::vector<uint8_t> record;
    auto put = [&record](const void* p, size_t n) {
        record.insert(record.end(), static_cast<const uint8_t*>(p),
                      static_cast<const uint8_t*>(p) + n);
    };
    for (uint32_t w : words)
        put(&w, 4);
    if (!message.empty() || !leader.empty() || after.size()) {
        std::u16string m = message, l = leader;
        m.resize(PARTY_LISTING_NAME_CHARS);
        l.resize(PARTY_LISTING_TEXT_CHARS);
        put(m.data(), m.size() * 2);
        put(l.data(), l.size() * 2);
    }
    for (uint32_t w : after)
        put(&w, 4);
    record.resize(record.size() + 64);
    return record;
}

// The party client's search table: the own party of two players, 200
// listings spread over the categories with messages and leaders, and the
// own advertisement.
class CPtSearchBenchWorld
{
  public:
    CPtSearchBenchWorld()
    {
        GmContextCreate();
        PartyCliReset();
        MissionCliContext* mission = MissionCliGetContext();
        mission->map = MISSION_MAP_OUTPOST;
        // An outpost whose row lets parties advertise (the window's party
        // page is shown there).
        for (uint32_t map = 0; map < MISSIONS; ++map) {
            const ConstMissionClientData* row = ConstMissionGetClientData(map);
            if (row && row->mapType != 4 && row->mapType != 15 && row->values[1] >= 8 &&
                row->values[2] > 1) {
                mission->mapId = map;
                break;
            }
        }
        mission->district = 1;
        for (auto words : {std::initializer_list<uint32_t>{0x1d1, 5},
                           std::initializer_list<uint32_t>{0x1ca, 5, 7, 2},
                           std::initializer_list<uint32_t>{0x1ca, 5, 8, 0},
                           std::initializer_list<uint32_t>{0x1d2, 5},
                           std::initializer_list<uint32_t>{0x1b1, 5, 1}})
            Recv(PtSearchBenchRecord(words));
        for (uint32_t id = 1; id <= PTSEARCHBENCH_OWN; ++id) {
            const std::string n = std::to_string(id);
            const std::u16string number(n.begin(), n.end());
            Recv(PtSearchBenchRecord({0x1dc, id, 1 + id % 3, id % 4, 1 + id % 7, id % 2, id % 5,
                                      id % 3 == 0},
                                     u"Looking for party " + number, u"Leader " + number,
                                     {1 + id % 10, id % 11, 20, id * 7919 % 1000}));
        }
        Recv(PtSearchBenchRecord({0x1dd, PTSEARCHBENCH_OWN}));
    }
    ~CPtSearchBenchWorld()
    {
        PartyCliReset();
        *MissionCliGetContext() = MissionCliContext();
        GmContextDestroy();
    }
    CPtSearchBenchWorld(const CPtSearchBenchWorld&) = delete;
    CPtSearchBenchWorld& operator=(const CPtSearchBenchWorld&) = delete;

    // Hands a record to the party module's receive stub of its id.
    static void Recv(const std::vector<uint8_t>& record)
    {
        uint32_t id;
        std::memcpy(&id, record.data(), 4);
        static const struct
        {
            uint32_t id;
            int (*stub)(const void*, void*);
        } stubs[] = {{0x1d1, PartyMsgRecv1D1}, {0x1ca, PartyMsgRecv1CA}, {0x1d2, PartyMsgRecv1D2},
                     {0x1b1, PartyMsgRecv1B1}, {0x1dc, PartyMsgRecv1DC}, {0x1dd, PartyMsgRecv1DD},
                     {0x1da, PartyMsgRecv1DA}, {0x1db, PartyMsgRecv1DB}};
        for (const auto& s : stubs)
            if (s.id == id) {
                s.stub(record.data(), nullptr);
                return;
            }
    }
};

uint32_t PtSearchBenchOpen(CUiBenchEnv* env)
{
    const uint32_t window = FrameCreate(0, 0, 1, PartySearchProc, nullptr, u"PartySearch");
    FrameSetRect(window, FramePoint{100, 100}, FramePoint{800, 600});
    env->Step(1.0f / 60);
    return window;
}

void PtSearchBenchClose(CUiBenchEnv* env, uint32_t window)
{
    FrameDestroy(window);
    env->Step(1.0f / 60);
}

void BM_PartySearchOpen(benchmark::State& state)
{
    CUiBenchEnv env("ptsearchopen");
    CPtSearchBenchWorld world;
    for (auto _ : state)
        PtSearchBenchClose(&env, PtSearchBenchOpen(&env));
    state.counters["parties"] = PTSEARCHBENCH_PARTIES;
    state.counters["limit_ms"] = 50;
}
BENCHMARK(BM_PartySearchOpen)->Unit(benchmark::kMillisecond);

// One frame in which every party asks the own party (and withdraws again
// the next frame), with the own party growing by a hero-less member count
// change: each row re-sorted, its filter and size text looked at again.
void BM_PartySearchRequestsFrame(benchmark::State& state)
{
    CUiBenchEnv env("ptsearchframe");
    CPtSearchBenchWorld world;
    const uint32_t window = PtSearchBenchOpen(&env);
    std::vector<std::vector<uint8_t>> ask, unask;
    for (uint32_t id = 1; id <= PTSEARCHBENCH_PARTIES; ++id) {
        ask.push_back(PtSearchBenchRecord({0x1da, id, PTSEARCHBENCH_OWN}));
        unask.push_back(PtSearchBenchRecord({0x1db, id, PTSEARCHBENCH_OWN}));
    }
    bool asking = false;
    for (auto _ : state) {
        asking = !asking;
        for (const auto& record : asking ? ask : unask)
            CPtSearchBenchWorld::Recv(record);
        env.Step(1.0f / 60);
    }
    state.counters["parties"] = PTSEARCHBENCH_PARTIES;
    state.counters["limit_ms"] = 8;
    PtSearchBenchClose(&env, window);
}
BENCHMARK(BM_PartySearchRequestsFrame)->Unit(benchmark::kMillisecond);

} // namespace
