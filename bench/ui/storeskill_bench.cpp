// The skill list of the largest skill pack (row 53: chapter 4 across eleven
// professions): the fill enumerates the skills on offer, makes the sections
// and lines and asks one name decode per skill; the names then arrive, each
// completed section is sorted and every line refilled.
#include <benchmark/benchmark.h>

#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "game/ui/store/storeshopcart.h"
#include "game/ui/store/storeskilllist.h"

#include <string>
#include <vector>

namespace {

struct StoreskillBenchAsk
{
    FrameTextResultFunc func;
    void* param;
};
std::vector<StoreskillBenchAsk> s_storeskillBenchAsks;

void StoreskillBenchDecode(const char16_t*, FrameTextResultFunc func, void* param)
{
    s_storeskillBenchAsks.push_back({func, param});
}

void StoreskillBenchCancel(FrameTextResultFunc, void*) {}

void BM_StoreSkillListFillLargestPack(benchmark::State& state)
{
    CUiBenchEnv env("storeskills");
    FrameSetTextDecoder(StoreskillBenchDecode, StoreskillBenchCancel);
    const uint32_t list = FrameCreate(0, 0, 9, StoreSkillListProc, nullptr, u"Skills");
    FrameSetRect(list, FramePoint{0, 0}, FramePoint{800, 600});
    env.Step(1.0f / 60);
    // Names that sort in an order other than the ids'.
    std::vector<std::u16string> names;
    for (unsigned i = 0; i < 400; ++i)
        names.push_back(u"Skill " + std::u16string(1, char16_t(u'A' + (i * 7) % 26)) +
                        std::u16string(1, char16_t(u'a' + i % 26)));
    StoreSkillCounts counts{};
    for (auto _ : state) {
        s_storeskillBenchAsks.clear();
        FrameSendMessage(list, STORE_SKILLS_MSG_FILL, StoreMsgParam(53), &counts);
        unsigned i = 0;
        for (const StoreskillBenchAsk& ask : s_storeskillBenchAsks)
            ask.func(ask.param, names[i++ % names.size()].c_str());
    }
    state.counters["skills"] = double(counts.own);
    state.counters["items"] = double(StoreSkillListGetItems(list));
    FrameDestroy(list);
    env.Step(1.0f / 60);
    FrameSetTextDecoder(nullptr, nullptr);
}
BENCHMARK(BM_StoreSkillListFillLargestPack);

} // namespace
