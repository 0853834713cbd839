// The skill controls over the recording graphics layer: the icon cache's
// acquire, get and release over every skill id (getting and releasing a
// loaded icon relinks it in the use order and must not allocate), its trim,
// and a skill list of 1,300 skills filled and regrouped by all eight
// groupings; a recharging skill's dial frame by frame.
#include <benchmark/benchmark.h>

#include <map>

#include "base/rtl/handle.h"
#include "bench/support/benchalloc.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/frame/frrecord.h"
#include "game/ui/controls/uictlskilleffect.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/controls/uictlskilltex.h"
#include "game/ui/uiskillsvc.h"
#include "game/pref/pref.h"
#include "engine/gr/record/grrecord.h"

namespace {

unsigned long SkillCtlBenchAllocations()
{
    return (unsigned long)BenchAllocCount();
}

// Every skill id's icon loaded and held once.
struct CCacheScene
{
    // The ids run from 1 to SKILLS - 1, and id 0 is left out. The one hold per icon taken here
    // lasts for the whole scene, so an Acquire and Release pair in a benchmark never gives back
    // the last hold.
    CCacheScene()
    {
        m_cache.Create();
        for (uint32_t id = 1; id < SKILLS; ++id)
            m_cache.Acquire(0x80000 + id, nullptr);
    }
    ~CCacheScene()
    {
        // Gives back exactly the holds the constructor took, over the same id range, before the
        // cache is destroyed. A benchmark using the scene must leave its own acquires and releases
        // balanced.
        for (uint32_t id = 1; id < SKILLS; ++id)
            m_cache.Release(0x80000 + id);
        m_cache.Destroy();
    }
    GmCtlTextureCache m_cache;
};

void BM_IconCacheAcquireGetRelease(benchmark::State& state)
{
    CCacheScene scene;
    uint32_t id = 1;
    unsigned long allocations = 0;
    for (auto _ : state) {
        const uint32_t file = 0x80000 + id;
        HGrTexture texture = nullptr;
        // The counter brackets only Acquire and Release. Get and HandleClose below are still
        // inside the timed loop, but their allocations are not counted.
        const unsigned long before = SkillCtlBenchAllocations();
        scene.m_cache.Acquire(file, nullptr);
        scene.m_cache.Release(file);
        allocations += SkillCtlBenchAllocations() - before;
        scene.m_cache.Get(file, &texture);
        benchmark::DoNotOptimize(texture);
        // Get hands out a texture handle of its own, which has to be closed in each round or
        // handles would pile up over the run.
        HandleClose(texture);
        // A stride of 97 keeps consecutive rounds from touching neighbouring ids. The + 1 after
        // the wrap keeps id 0 out: a sum equal to SKILLS goes on at 1, a sum of SKILLS + 5 at 6.
        id = id + 97 < SKILLS ? id + 97 : (id + 97) % SKILLS + 1;
    }
    state.counters["allocations"] = double(allocations);
    // One allocation in the whole run is enough to mark the benchmark as failed, since the check
    // is on the total and not on an average.
    if (allocations)
        state.SkipWithError("relinking a loaded icon allocated");
}
BENCHMARK(BM_IconCacheAcquireGetRelease);

void BM_IconCacheTrim(benchmark::State& state)
{
    GmCtlTextureCache cache;
    cache.Create();
    for (auto _ : state) {
        state.PauseTiming();
        // Touches the ids again with the clock stopped, so each timed Trim follows the same
        // sequence of uses, with the highest id touched last.
        for (uint32_t id = 1; id < SKILLS; ++id)
            cache.Touch(0x80000 + id);
        state.ResumeTiming();
        cache.Trim(100);
    }
    cache.Trim(0);
    cache.Destroy();
}
BENCHMARK(BM_IconCacheTrim)->Unit(benchmark::kMillisecond);

// Stands behind the two preference callbacks below. It has to be at namespace scope because
// lambdas without captures can reach it only there. Values outlive a scene, and a preference that
// was never set reads as 0.
std::map<unsigned, uint32_t> s_benchPrefs;

// A frame tree holding one skill list, with a font and preference callbacks in place before the
// list is created. The destructor takes down the global state the constructor set up, so only one
// scene may exist at a time.
struct CListScene
{
    CListScene()
    {
        static const char16_t* const FONT[] = {u"font"};
        static const uint32_t RANGE[][2] = {{33, 127}};
        FrRootCreate();
        FrRectComputeScale(1920, 1080);
        FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, FONT, RANGE);
        UiSkillEnv env{};
        env.prefGetValue = [](unsigned pref) { return s_benchPrefs[pref]; };
        env.prefSetValue = [](unsigned pref, uint32_t value) {
            // The value is stored before the broadcast, so a frame that reads the preference while
            // handling the message gets the new value.
            s_benchPrefs[pref] = value;
            uint32_t rec[2] = {pref, value};
            FrameBroadcastMessage(PREF_MSG_VALUE_CHANGED, rec, nullptr);
        };
        UiSkillSetEnv(&env);
        m_list = FrameCreate(0, GM_CTL_SKILL_LIST_STYLE_NO_CARD, 1, GmCtlSkillListProc, nullptr,
                             nullptr);
        FrameSetRect(m_list, FramePoint{0, 0}, FramePoint{900, 700});
    }
    ~CListScene()
    {
        FrRootDestroy();
        FrMsgRecycleIds();
        FrModelFlushCache();
        FrFontResetTable();
        UiSkillSetEnv(nullptr);
    }
    void Fill()
    {
        for (uint32_t skill = 1; skill <= 1300; ++skill) {
            GmCtlSkillEntry entry{skill, 0};
            FrameSendMessage(m_list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
        }
    }
    uint32_t m_list = 0;
};

void BM_SkillListFill(benchmark::State& state)
{
    CListScene scene;
    for (auto _ : state) {
        scene.Fill();
        state.PauseTiming();
        // Empties the list with the clock stopped, so every timed Fill adds its 1300 skills to an
        // empty list.
        FrameSendMessage(scene.m_list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        FrMsgRecycleIds();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SkillListFill)->Unit(benchmark::kMillisecond);

void BM_SkillListRegroupAllGroupings(benchmark::State& state)
{
    CListScene scene;
    scene.Fill();
    for (auto _ : state) {
        // The remainder makes the last step select method 0: with eight methods the values run 1,
        // 2 and so on to 7, then 0. Each step therefore changes the preference, also from one
        // round to the next, where 1 follows 0.
        for (uint32_t method = 1; method <= SKILL_LIST_SORT_METHODS; ++method)
            UiSkillGetEnv().prefSetValue(GM_CTL_SKILL_LIST_PREF_SORT_METHOD,
                                         method % SKILL_LIST_SORT_METHODS);
        FrMsgRecycleIds();
    }
}
BENCHMARK(BM_SkillListRegroupAllGroupings)->Unit(benchmark::kMillisecond);

// A recharging skill's dial over a 48-unit icon at 60 frames a second: the
// frame's time and its content update. The dial is drawn again only when its
// sweep's edge moves to another unit (before: a new model every frame).
void BM_RechargeDialFrame(benchmark::State& state)
{
    FrRootCreate();
    FrRectComputeScale(1920, 1080);
    const uint32_t dial = FrameCreate(0, 0, 2, GmCtlSkillEffectRechargeProc, nullptr, nullptr);
    FrameSetRect(dial, FramePoint{0, 0}, FramePoint{48, 48});
    FrRectUpdatePass();
    const GmCtlSkillCountdown recharge{30, 30};
    // The message parameter is a plain void pointer, hence the const_cast on the constant record.
    FrameSendMessage(dial, GM_CTL_SKILL_EFFECT_RECHARGE_MSG_SET,
                     const_cast<GmCtlSkillCountdown*>(&recharge), nullptr);
    FrContentUpdate(0);
    float dt = 1.0f / 60, elapsed = 0;
    unsigned long allocations = 0, frames = 0, redraws = 0;
    HGrModel last = nullptr;
    for (auto _ : state) {
        const unsigned long before = SkillCtlBenchAllocations();
        float rec[2] = {dt, dt};
        FrMsgBroadcast(FRAME_MSG_TIME, rec, nullptr);
        FrContentUpdate(dt);
        allocations += SkillCtlBenchAllocations() - before;
        unsigned count = 0;
        // The first model of layer 0 stands for the dial's picture. A handle different from the
        // previous frame's counts as a redraw, and an empty layer counts as null. As last starts
        // out null, the first model seen is counted too.
        const HGrModel* layer = FrContentGetLayer(FrameLookup(dial), 0, &count);
        const HGrModel drawn = count ? layer[0] : nullptr;
        redraws += drawn != last;
        last = drawn;
        ++frames;
        elapsed += dt;
        // The countdown is set to 30 again before it can run out, after about 1,740 frames of 1/60
        // second. The restart is neither timed nor counted for allocations.
        if (elapsed > 29) {
            state.PauseTiming();
            FrameSendMessage(dial, GM_CTL_SKILL_EFFECT_RECHARGE_MSG_SET,
                             const_cast<GmCtlSkillCountdown*>(&recharge), nullptr);
            FrContentUpdate(0);
            elapsed = 0;
            state.ResumeTiming();
        }
    }
    state.counters["allocations/frame"] = frames ? double(allocations) / double(frames) : 0;
    state.counters["redraws/frame"] = frames ? double(redraws) / double(frames) : 0;
    FrameDestroy(dial);
    FrRootDestroy();
    FrMsgRecycleIds();
    FrModelFlushCache();
}
BENCHMARK(BM_RechargeDialFrame);

} // namespace
