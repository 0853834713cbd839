// Character select through the recording back end, with 8 and 12
// characters of a realm account on its cards (portraits drawn into their
// render targets): the steady frame, and the worst frame, the one in which
// the page opens.
#include "bench/support/uibenchenv.h"
#include "base/rtl/byteorder.h"
#include "engine/frame/frame.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/char/uicharinfo.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uipregame.h"
#include "tools/modeltool/modelpregame.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmclientlogin.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const float UICHARSELBENCH_STEP = 1.0f / 60;
const unsigned UICHARSELBENCH_LOGIN_MS = 20000;

// An account of `count` characters logged in through an in-process log-in
// server, in the UI benchmarks' world with the placeholder models in its
// archive and a recording device that renders into textures.
class CUiCharSelBenchEnv
{
  public:
    explicit CUiCharSelBenchEnv(unsigned count)
        : m_env("charsel", nullptr, UI_BENCH_ENV_RENDER_TARGETS)
    {
        for (const MwContentFile& file : MwMakePregameContent())
            m_env.WriteFile(file.fileId, file.bytes.data(), file.bytes.size());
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
        m_ready =
            RealmClientLogIn(&m_accounts, m_auth->Port(), u"bench", u"unused",
                             u"bench@realm.invalid", m_env.Context(), UICHARSELBENCH_LOGIN_MS);
        m_scene = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 5, FrameDefProc, nullptr, u"Scene");
    }

    ~CUiCharSelBenchEnv()
    {
        FrameDestroy(m_scene);
        Step();
        GcApiClose();
        m_auth.reset();
    }
    CUiCharSelBenchEnv(const CUiCharSelBenchEnv&) = delete;
    CUiCharSelBenchEnv& operator=(const CUiCharSelBenchEnv&) = delete;

    uint32_t Open()
    {
        return UiScreenCreate(m_scene, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_SELECT,
                              UI_PREGAME_PAGE_SELECT, nullptr);
    }

    void Step() { m_env.Step(UICHARSELBENCH_STEP); }
    bool Ready() const { return m_ready; }

  private:
    CRealmAccounts m_accounts;
    CUiBenchEnv m_env;
    std::unique_ptr<CRealmAuthServer> m_auth;
    uint32_t m_scene = 0;
    bool m_ready = false;
};

void BM_CharSelectFrame(benchmark::State& state)
{
    CUiCharSelBenchEnv env(unsigned(state.range(0)));
    if (!env.Ready()) {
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
    if (!env.Ready()) {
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
