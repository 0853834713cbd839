// The game view's UI-message dispatch: a burst of 1,000 mixed messages
// (speech, shakes, selection, preference changes, placement reports, hints,
// messages the view does not act on) broadcast to a game view with 10
// floating dialogs open, through the recording back end and the agent
// view's recording form. Reports the cost of a burst and of one message.
// Build without the sanitizers for real numbers.
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/frame/frrecord.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avrecord.h"
#include "game/char/charclitext.h"
#include "game/mission/missioncli.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/gmkey.h"
#include "game/ui/game/gmmsg.h"
#include "game/ui/game/gmview.h"
#include "game/ui/uigame.h"
#include "tests/support/grddi/ddirecord.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

const unsigned GMMSGBENCH_BURST = 1000;
const uint32_t GMMSGBENCH_PLAYER = 7;
const uint32_t GMMSGBENCH_AGENT = 3;
const unsigned GMMSGBENCH_DIALOGS[10] = {
    GM_DLG_ATTRIBUTES, GM_DLG_INVENTORY,  GM_DLG_QUEST,       GM_DLG_FRIENDS,       GM_DLG_GUILD,
    GM_DLG_HELP_GUIDE, GM_DLG_MAP_WINDOW, GM_DLG_SCORE_CHART, GM_DLG_PARTY_MINIONS, GM_DLG_DYE};

void GmmsgbenchStart(const EventHdr*, const void*) {}

class CGmMsgBenchEnv
{
  public:
    CGmMsgBenchEnv()
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("tallowin-gmmsg-bench-" + std::to_string(ExeTimeGetMs()));
        std::filesystem::create_directories(m_dir);
        const std::string path = (m_dir / "content.dat").string();
        const std::u16string name(path.begin(), path.end());
        ParamParseLine(u"");
        unsigned error = 0;
        m_archive =
            FileOpenArchive(name.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(m_archive);
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, GmmsgbenchStart, 0, nullptr,
                                     nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        PrefLoad();
        DdiRecord::Install();
        DdiRecord::Reset();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceValidate(m_device);
        FrRootCreate();
        FrRectComputeScale(1024, 768);
        FrRectResolveAll();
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
        AvRecordReset();
        FrRootDestroy();
        FrMsgRecycleIds();
        FrModelFlushCache();
        HandleClose(m_device);
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    uint32_t m_view = 0;

  private:
    std::filesystem::path m_dir;
    HArchive m_archive = nullptr;
    EventContext* m_context = nullptr;
    HGrDevice m_device = nullptr;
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
                FrameBroadcastMessage(GM_MSG_AGENT_CHAT, &speech, nullptr);
                break;
            case 1:
                FrameBroadcastMessage(GM_MSG_SHAKE_AT_POINT, &shake, nullptr);
                break;
            case 2:
                FrameBroadcastMessage(GM_MSG_SELECT_AGENT, &select, nullptr);
                break;
            case 3:
                FrameBroadcastMessage(GM_MSG_PREF_FLAG, pref, nullptr);
                break;
            case 4:
                FrameBroadcastMessage(GM_MSG_PLACEMENT_CHANGED, &placed, nullptr);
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
