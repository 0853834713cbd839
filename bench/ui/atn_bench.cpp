// The tournament parties view rebuilt as the window does every five
// seconds: a bracket of 256 parties (pairs of mutual opponents, one-sided
// and out parties among them) in stage 2, so that both groups fill, by pairs
// and one by one; and a feat board page of 100 entries filled again as the
// board's list arrives. Each iteration rebuilds and draws one frame through
// the recording back end. Build without the sanitizers for real numbers.
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "engine/frame/frparts.h"
#include "game/mission/missionfeat.h"
#include "game/mission/missiontourn.h"
#include "game/pref/pref.h"
#include "game/ui/game/autotourn/atnmain.h"
#include "game/ui/game/feat/featboard.h"
#include "game/ui/game/gmcontext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const uint32_t ATNBENCH_TOURN = 21;
const uint32_t ATNBENCH_INSTANCE = 1;
const unsigned ATNBENCH_PARTIES = 256;
const uint32_t ATNBENCH_BOARD = 9;
const unsigned ATNBENCH_ENTRIES = 100;

void AtnbenchTournament()
{
    MissionCliTournFields f{};
    f.tournamentId = ATNBENCH_TOURN;
    f.nameTextId = 100262;
    f.infoTextId = 100298;
    f.param1 = 3;
    f.param2 = 1; // stage 2: qualifying and final groups
    f.instanceCount = 1;
    f.period = 2;
    MissionCliOnTournAdd(f);
    for (unsigned i = 0; i < ATNBENCH_PARTIES; ++i) {
        MissionCliTournMatch m;
        // Neighbours play each other; every eighth names a party that does
        // not name it back; every sixteenth pair is out.
        m.opponent = i % 8 == 7 ? int32_t((i + 9) % ATNBENCH_PARTIES) : int32_t(i ^ 1);
        m.status = (i / 2) % 16 == 15 ? 5 : 3;
        m.uiValues[1] = i % 5 ? 1 : 0;
        m.uiValues[2] = i + 1;
        m.uiWords1[0] = i * 7 % 1000;
        m.uiWords2[0] = i * 13 % 1000;
        const std::u16string name = u"Party " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                    std::u16string(1, char16_t(u'a' + i / 26 % 26));
        MissionCliOnTournMatch(m, name.c_str(), i % 3 ? u"TAG" : u"");
    }
    MissionCliOnTournMatches(ATNBENCH_TOURN, ATNBENCH_INSTANCE, 1);
}

void BM_AtnPartiesRebuild(benchmark::State& state)
{
    CUiBenchEnv env("atn");
    GmContextCreate();
    PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, uint32_t(state.range(0)));
    AtnbenchTournament();
    const uint32_t window = FrameCreate(0, 0, 0x7100, AutoTournProc, nullptr, u"AutoTourn");
    FrameSetRect(window, FramePoint{100, 60}, FramePoint{620, 620});
    uint32_t id = ATNBENCH_TOURN;
    FrameSendMessage(window, AUTO_TOURN_MSG_SHOW, &id, nullptr);
    env.Step(1.0f / 60);
    if (AutoTournGetShown(window).instance != ATNBENCH_INSTANCE) {
        state.SkipWithError("the bracket is not shown");
        return;
    }
    uint32_t arrived[2] = {ATNBENCH_TOURN, ATNBENCH_INSTANCE};
    for (auto _ : state) {
        FrameBroadcastMessage(MISSION_UI_MSG_TOURN_MATCHES, arrived, nullptr);
        env.Step(1.0f / 60);
    }
    FrameDestroy(window);
    FrMsgRecycleIds();
    MissionCliTournReset();
    GmContextDestroy();
}
BENCHMARK(BM_AtnPartiesRebuild)->ArgName("pairs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FeatBoardPage(benchmark::State& state)
{
    CUiBenchEnv env("feat");
    MissionCliFeatsReset(MissionCliFeatGet());
    const char16_t* names[4] = {u"Ada Ashdown", u"Bram Birchley", u"Cora Coldwell", u"Dev Dunmore"};
    for (unsigned i = 0; i < ATNBENCH_ENTRIES; ++i) {
        const std::u16string party = u"Party " + std::u16string(1, char16_t(u'A' + i % 26));
        MissionCliFeatOnEntry(MissionCliFeatGet(), ATNBENCH_BOARD, i % 2, 0, i, 10000 - i,
                              party.c_str(), 4, names);
    }
    MissionCliFeatOnClosed(MissionCliFeatGet(), ATNBENCH_BOARD, 0);
    const uint32_t board = FrameCreate(0, 0, 0x7101, FeatBoardProc, nullptr, u"FeatBoard");
    FrameSetRect(board, FramePoint{100, 60}, FramePoint{420, 620});
    uint32_t offer[2] = {0, ATNBENCH_BOARD};
    FrameSendMessage(board, 0x10000042, offer, nullptr);
    env.Step(1.0f / 60);
    const uint32_t list = FeatBoardGetList(board, 0);
    if (!list || !FrameGetChild(list, ATNBENCH_ENTRIES - 1)) {
        state.SkipWithError("the page is not filled");
        return;
    }
    uint32_t arrived[2] = {ATNBENCH_BOARD, 0};
    for (auto _ : state) {
        FrameSendMessage(board, MISSION_UI_MSG_FEAT_GROUP_COMPLETE, arrived, nullptr);
        env.Step(1.0f / 60);
    }
    FrameDestroy(board);
    FrMsgRecycleIds();
    MissionCliFeatsReset(MissionCliFeatGet());
}
BENCHMARK(BM_FeatBoardPage)->Unit(benchmark::kMillisecond);

} // namespace
