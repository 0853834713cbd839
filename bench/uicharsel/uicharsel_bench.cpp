// Character select through the recording back end, with 8 and 12
// characters of a realm account on its cards (portraits drawn into their
// render targets): the steady frame, and the worst frame, the one in which
// the page opens.
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/char/uicharinfo.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uipregame.h"
#include "tests/support/grddi/ddirecord.h"
#include "tools/modeltool/modelpregame.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmclientlogin.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

const float UICHARSELBENCH_STEP = 1.0f / 60;
const unsigned UICHARSELBENCH_LOGIN_MS = 20000;
// Adapter capabilities of the recording device, with render targets.
const uint32_t UICHARSELBENCH_CAPS = 0x40 | 0x8000 | 0x80000 | 0x400000 | 0x800000;

void UicharselbenchStart(const EventHdr*, const void*) {}

// An account of `count` characters logged in through an in-process log-in
// server, the placeholder models in a scratch archive and the frame system
// on a recording device that renders into textures.
class CUiCharSelBenchEnv
{
  public:
    explicit CUiCharSelBenchEnv(unsigned count)
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("tallowin-charsel-bench-" + std::to_string(ExeTimeGetMs()));
        std::filesystem::create_directories(m_dir);
        const std::string path = (m_dir / "content.dat").string();
        const std::u16string name(path.begin(), path.end());
        ParamParseLine(u"");
        unsigned error = 0;
        m_archive =
            FileOpenArchive(name.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(m_archive);
        for (const MwContentFile& file : MwMakePregameContent()) {
            HFile out = FileOpenStream(nullptr, file.fileId, 0, FILE_OPEN_WRITE, &error);
            FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
            HandleClose(out);
        }
        std::vector<std::u16string> names;
        for (unsigned i = 0; i < count; ++i)
            names.push_back(u"Bench " + std::u16string(1, char16_t(u'A' + i)) + u"name");
        m_accounts.AddAccount(u"bench@realm.invalid", u"unused", names);
        m_accounts.With(u"bench@realm.invalid", [](RealmAccount& a) {
            for (RealmCharacter& c : a.characters) {
                uint8_t bytes[37] = {};
                ByteStoreLe16(bytes, 6);
                ByteStoreLe32(bytes + 28, 1 | 20 << 4);
                c.summary.assign(reinterpret_cast<const char*>(bytes), sizeof(bytes));
            }
        });
        m_accounts.AddPortalUser(u"bench", u"unused", {u"bench@realm.invalid"});
        m_auth = std::make_unique<CRealmAuthServer>(RealmAuthOptions{}, &m_accounts);
        m_auth->Start();
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, UicharselbenchStart, 0, nullptr,
                                     nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        PrefLoad();
        m_ready = RealmClientLogIn(&m_accounts, m_auth->Port(), u"bench", u"unused",
                                   u"bench@realm.invalid", m_context, UICHARSELBENCH_LOGIN_MS);
        DdiRecord::Install();
        DdiRecord::Reset();
        DdiRecord::SetAdapter(UICHARSELBENCH_CAPS, uint64_t(256) << 20, u"Bench");
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceValidate(m_device);
        FrRootCreate();
        FrRectComputeScale(1024, 768);
        FrRectResolveAll();
        m_scene = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 5, FrameDefProc, nullptr, u"Scene");
    }

    ~CUiCharSelBenchEnv()
    {
        FrameDestroy(m_scene);
        Step();
        FrRootDestroy();
        FrMsgRecycleIds();
        FrModelFlushCache();
        HandleClose(m_device);
        GcApiClose();
        m_auth.reset();
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    uint32_t Open()
    {
        return UiScreenCreate(m_scene, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_SELECT,
                              UI_PREGAME_PAGE_SELECT, nullptr);
    }

    // One frame as the frame system runs it: time, render, timers, layout,
    // content, draw.
    void Step()
    {
        FrMsgRecycleIds();
        float time[2] = {UICHARSELBENCH_STEP, UICHARSELBENCH_STEP};
        FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
        float seconds = UICHARSELBENCH_STEP;
        FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
        FrTimersAdvance(seconds);
        FrRectUpdatePass();
        FrContentUpdate(seconds);
        FrCacheRender(seconds);
        GrDeviceFlush(m_device);
        DdiRecord::Reset();
    }

    std::filesystem::path m_dir;
    HArchive m_archive = nullptr;
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmAuthServer> m_auth;
    EventContext* m_context = nullptr;
    HGrDevice m_device = nullptr;
    uint32_t m_scene = 0;
    bool m_ready = false;
};

void BM_CharSelectFrame(benchmark::State& state)
{
    CUiCharSelBenchEnv env(unsigned(state.range(0)));
    if (!env.m_ready) {
        state.SkipWithError("the log-in to the in-process realm failed");
        return;
    }
    const uint32_t page = env.Open();
    for (unsigned i = 0; i < 3; ++i)
        env.Step();
    for (auto _ : state)
        env.Step();
    UiCharSelectorInfo info = {};
    UiCharSelectorGetInfo(FrameGetChild(page, UI_CHARSEL_SELECTOR), &info);
    state.counters["cards"] = double(info.cards);
    state.counters["portraits"] = double(info.portraitsDrawn);
    FrameDestroy(page);
}
BENCHMARK(BM_CharSelectFrame)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);

// The page's first frame: creation, the cards, the models, the layout.
void BM_CharSelectOpen(benchmark::State& state)
{
    CUiCharSelBenchEnv env(unsigned(state.range(0)));
    if (!env.m_ready) {
        state.SkipWithError("the log-in to the in-process realm failed");
        return;
    }
    for (auto _ : state) {
        const uint32_t page = env.Open();
        env.Step();
        state.PauseTiming();
        FrameDestroy(page);
        env.Step();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CharSelectOpen)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);

} // namespace
