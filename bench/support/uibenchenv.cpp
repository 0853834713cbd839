/*
 * Stands up enough of the game client to step UI frames against a recording device, and takes it
 * down again. The constructor makes a temporary archive the default, starts an event context,
 * makes its properties current, then creates the device and the frame root. Step sends one frame's
 * messages through that root and draws it. The game view object borrows the environment and must
 * be destroyed first, since its destructor steps one more frame.
 */
#include "bench/support/uibenchenv.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/grddi.h"
#include "engine/map/map.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avrecord.h"
#include "game/mission/missioncli.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/uigame.h"
#include "engine/gr/record/grddirecord.h"

#include <bit>
#include <cmath>
#include <string>

namespace {

// The adapter that renders into textures: its capabilities and video memory.
const uint32_t UIBENCHENV_TARGET_CAPS = 0x40 | 0x8000 | 0x80000 | 0x400000 | 0x800000;
// 256 << 20 is 268,435,456 bytes; the cast makes the shift 64 bits wide.
const uint64_t UIBENCHENV_TARGET_MEMORY = uint64_t(256) << 20;

// Nothing to do at the start: the constructor does its setup itself once the context exists.
void UiBenchStart(const EventHdr*, const void*) {}

} // namespace

CUiBenchEnv::CUiBenchEnv(const char* name, DdiExecuteProc execute, uint32_t flags)
{
    m_dir = std::filesystem::temp_directory_path() /
            ("tallowin-" + std::string(name) + "-bench-" + std::to_string(ExeTimeGetMs()));
    std::filesystem::create_directories(m_dir);
    const std::string path = (m_dir / "content.dat").string();
    // Widens the path byte by byte, which keeps an ASCII path intact.
    const std::u16string archive(path.begin(), path.end());
    ParamParseLine(u"");
    unsigned error = 0;
    m_archive = FileOpenArchive(archive.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    FileSetDefaultArchive(m_archive);
    m_context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, UiBenchStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(m_context->m_property);
    EventContextStep(m_context, ExeTimeGetMs());
    PrefLoad();
    DdiRecord::Install();
    // Must follow Install, so that the caller's procedure takes the place of the recorder's entry.
    if (execute)
        GrDdiSetHardwareEntry(execute);
    DdiRecord::Reset();
    // Set after the reset and before the device is created on this adapter.
    if (flags & UI_BENCH_ENV_RENDER_TARGETS)
        DdiRecord::SetAdapter(UIBENCHENV_TARGET_CAPS, UIBENCHENV_TARGET_MEMORY, u"Bench");
    m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (flags & UI_BENCH_ENV_HIDDEN)
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
    GrDeviceValidate(m_device);
    FrRootCreate();
    FrRectComputeScale(1024, 768);
    FrRectResolveAll();
    AvRecordReset();
}

// The frames go before the device they draw on, and the event context runs down while its
// properties and the archive are still there.
CUiBenchEnv::~CUiBenchEnv()
{
    AvRecordReset();
    FrRootDestroy();
    FrMsgRecycleIds();
    FrModelFlushCache();
    HandleClose(m_device);
    EventContextPostQuit();
    // The quit was only posted; stepping goes on until the context reports that it has finished.
    while (EventContextStep(m_context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
    FileSetDefaultArchive(nullptr);
    HandleClose(m_archive);
    // With an error code, remove_all reports a failed deletion here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

// The null archive stands for the default one, which the constructor set; the bytes go into stream
// 0.
void CUiBenchEnv::WriteFile(uint32_t fileId, const void* bytes, size_t count)
{
    unsigned error = 0;
    HFile out = FileOpenStream(nullptr, fileId, 0, FILE_OPEN_WRITE, &error);
    FileWrite(out, bytes, uint32_t(count));
    HandleClose(out);
}

void CUiBenchEnv::Step(float seconds)
{
    FrMsgRecycleIds();
    float time[2] = {seconds, seconds};
    FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
    FrameUpdateRec update{seconds, seconds, m_seed};
    FrMsgBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    FrTimersAdvance(seconds);
    FrRectUpdatePass();
    float render = seconds;
    FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
    FrContentUpdate(render);
    FrCacheRender(render);
    GrDeviceFlush(m_device);
    // The recorder keeps each list it is given, so without this its memory would grow with every
    // frame.
    DdiRecord::Reset();
}

CGameViewBench::CGameViewBench(CUiBenchEnv* env, uint32_t player, uint32_t first, uint32_t last)
    : m_env(env)
{
    MapCreate(u"(null)", 0, nullptr, nullptr);
    GmContextCreate();
    MissionCliContext* mission = MissionCliGetContext();
    mission->playerId = player;
    mission->map = MISSION_MAP_GAME;
    // Both ends are included: first 1 and last 20 make 20 views.
    for (uint32_t agent = first; agent <= last; ++agent)
        AvCreateChar(agent, 0);
    GmCamSetAgent(first);
    m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_GAME_VIEW, GmViewProc, &m_connectFlags,
                         u"GameView");
}

CGameViewBench::~CGameViewBench()
{
    FrameDestroy(m_view);
    // One more frame runs after the view is destroyed, while the game context and the map still
    // exist.
    m_env->Step(1.0f / 60);
    GmContextDestroy();
    AvRecordReset();
    MapDestroy();
}

namespace {

const unsigned UI_BENCH_AGENT_DEF = 3;

void UiBenchAgentNote(const AgentNotify*) {}

void UiBenchAgentFactory(uint32_t agent, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = UiBenchAgentNote;
    // A made-up value that tells agents apart: agent 7 gets 112. It points at no object and must
    // not be dereferenced.
    result->owner = reinterpret_cast<void*>(uintptr_t(agent) * 16);
}

} // namespace

// Bounds and class are set on each call, so a benchmark needs no setup before its first agent.
void UiBenchAddWorldAgent(uint32_t agent, float x, float y)
{
    AgentSetWorldRect(-8192, -8192, 8192, 8192);
    AgentRegisterDef(UI_BENCH_AGENT_DEF, UiBenchAgentFactory);
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = agent;
    m.creationKey = agent * 100;
    m.agentDef = UI_BENCH_AGENT_DEF;
    m.x = x;
    m.y = y;
    m.dx = 1;
    m.facing = 1;
    m.maxSpeed = 200;
    m.moveSpeed = 1;
    // The message carries radii as the bits of a float; a plain assignment would store the integer
    // 20 instead.
    m.boundingRadiusBits = std::bit_cast<uint32_t>(20.0f);
    m.teamRadiusBits = std::bit_cast<uint32_t>(20.0f);
    m.pointTime = AgentGetTime();
    m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
    // Finds the creation message's handler by its command and calls it directly, without a
    // connection.
    for (unsigned i = 0; i < AGENT_RECV_ROW_COUNT; ++i)
        if (AGENT_RECV_ROWS[i].cmds[0] == AGENT_MSG_CREATE)
            AGENT_RECV_ROWS[i].dispatch(&m, nullptr);
}
