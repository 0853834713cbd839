// The game view's UI-message dispatch: a burst of 1,000 mixed messages
// (speech, shakes, selection, preference changes, placement reports, hints,
// messages the view does not act on) broadcast to a game view with 10
// floating dialogs open, through the recording back end and the agent
// view's recording form. Reports the cost of a burst and of one message.
// Build without the sanitizers for real numbers.
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "engine/frame/frparts.h"
#include "engine/frame/frrecord.h"
#include "game/agentview/avrecord.h"
#include "game/char/charclitext.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/uigame.h"
#include "game/ui/controls/uictldlg.h"
#include "game/pref/pref.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

const unsigned GMMSGBENCH_BURST = 1000;
const uint32_t GMMSGBENCH_PLAYER = 7;
const uint32_t GMMSGBENCH_AGENT = 3;
const unsigned GMMSGBENCH_DIALOGS[10] = {
    GM_DLG_ATTRIBUTES, GM_DLG_INVENTORY,  GM_DLG_QUEST,       GM_DLG_FRIENDS,       GM_DLG_GUILD,
    GM_DLG_HELP_GUIDE, GM_DLG_MAP_WINDOW, GM_DLG_SCORE_CHART, GM_DLG_PARTY_MINIONS, GM_DLG_DYE};

class CGmMsgBenchEnv
{
  public:
    CGmMsgBenchEnv() : m_env("gmmsg")
    {
        GmContextCreate();
        MissionCliContext* mission = MissionCliGetContext();
        mission->playerId = GMMSGBENCH_PLAYER;
        mission->map = MISSION_MAP_GAME;
        mission->mapId = 1;
        AvRecordReset();
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_GAME_VIEW, GmViewProc,
                             &m_connectFlags, u"GameView");
        for (unsigned dialog : GMMSGBENCH_DIALOGS)
            DialogShow(m_view, dialog, 1);
    }

    ~CGmMsgBenchEnv()
    {
        FrameDestroy(m_view);
        FrMsgRecycleIds();
        GmContextDestroy();
    }

    uint32_t m_view = 0;

  private:
    CUiBenchEnv m_env;
    uint32_t m_connectFlags = 0;
};

// One burst: the mix cycles through eight kinds of message.
void GmmsgbenchBurst(uint32_t view)
{
    CharCliChatAgentUi speech{GMMSGBENCH_AGENT, 1, u"", u"line"};
    GmMsgShakePointRec shake{1.0f, 0.5f, 100.0f, 0.0f};
    GmMsgSelectRec select{GM_SELECT_FLAG_NO_INTERACT, GMMSGBENCH_AGENT};
    uint32_t pref[2] = {90, 1};
    uint32_t placed = DialogGetFrame(view, GM_DLG_QUEST);
    GmMsgHintRec hint{5, nullptr, 0, 1000, 0};
    uint32_t lost = GMMSGBENCH_AGENT;
    uint32_t none = 0;
    for (unsigned i = 0; i < GMMSGBENCH_BURST; ++i) {
        switch (i % 8) {
            case 0:
                FrameBroadcastMessage(CHAR_UI_MSG_CHAT_AGENT, &speech, nullptr);
                break;
            case 1:
                FrameBroadcastMessage(GM_MSG_SHAKE_AT_POINT, &shake, nullptr);
                break;
            case 2:
                FrameBroadcastMessage(GM_MSG_SELECT_AGENT, &select, nullptr);
                break;
            case 3:
                FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, pref, nullptr);
                break;
            case 4:
                FrameBroadcastMessage(UI_CTL_DLG_MSG_MOVED, &placed, nullptr);
                break;
            case 5:
                FrameBroadcastMessage(GM_MSG_HINT, &hint, nullptr);
                break;
            case 6:
                FrameBroadcastMessage(GM_MSG_TARGET_LOST, &lost, nullptr);
                break;
            default:
                FrameBroadcastMessage(0x10000091, &none, nullptr);
                break;
        }
    }
    FrMsgRecycleIds();
}

void BM_GameViewMessageBurst(benchmark::State& state)
{
    CGmMsgBenchEnv env;
    GmmsgbenchBurst(env.m_view); // the first bubbles and frames
    for (auto _ : state)
        GmmsgbenchBurst(env.m_view);
    state.counters["per_message"] =
        benchmark::Counter(double(state.iterations()) * GMMSGBENCH_BURST,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameViewMessageBurst)->Unit(benchmark::kMicrosecond);

} // namespace
