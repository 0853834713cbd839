// The template list over 1,000 skill templates in nested folders (500 in
// the top folder, 500 in ten folders of two levels): a rescan that reads
// the folder tree again and fills the list with the top folder's entries,
// and binding an agent to the filled list, where every template entry reads
// its file and checks it against the agent. Build without the sanitizers
// for real numbers; one frame (16.7 ms) is the limit of both.
#include <benchmark/benchmark.h>

#include "base/os/win32/osansi.h"
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "game/account/accountcli.h"
#include "game/ui/game/templates/tpllist.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const unsigned TPLBENCH_TOP = 500;
const unsigned TPLBENCH_FOLDERS = 10;
const unsigned TPLBENCH_PER_FOLDER = 50;
const uint32_t TPLBENCH_AGENT = 3;

// A home of its own with the templates' files, written once per run.
class CTplBenchHome
{
  public:
    CTplBenchHome()
    {
        char pattern[] = "/tmp/tl-tplbench-XXXXXX";
        m_home = mkdtemp(pattern);
        const char* old = std::getenv("HOME");
        m_oldHome = old ? old : "";
        setenv("HOME", m_home.c_str(), 1);
        char16_t folder[ACCOUNT_TEMPLATE_NAME_CHARS];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, 0, folder);
        char posix[OS_POSIX_PATH_BYTES];
        OsPathToPosix(posix, folder, sizeof(posix));
        const std::filesystem::path root = posix;
        for (unsigned i = 0; i < TPLBENCH_TOP; ++i)
            Write(root / ("Build " + std::to_string(i) + ".txt"));
        for (unsigned f = 0; f < TPLBENCH_FOLDERS; ++f)
            for (unsigned i = 0; i < TPLBENCH_PER_FOLDER; ++i)
                Write(root / ("Folder " + std::to_string(f)) / ("Sub " + std::to_string(i % 5)) /
                      ("Build " + std::to_string(i) + ".txt"));
    }
    ~CTplBenchHome()
    {
        AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        setenv("HOME", m_oldHome.c_str(), 1);
        std::filesystem::remove_all(m_home);
    }
    CTplBenchHome(const CTplBenchHome&) = delete;
    CTplBenchHome& operator=(const CTplBenchHome&) = delete;

  private:
    static void Write(const std::filesystem::path& file)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "OQAAAAAAAAAAAAAA";
    }
    std::string m_home, m_oldHome;
};

uint32_t TplbenchList(CUiBenchEnv* env)
{
    const uint32_t list = FrameCreate(0, 0, 1, TemplatesListProc, nullptr, u"Templates");
    FrameSetRect(list, FramePoint{100, 100}, FramePoint{300, 500});
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE,
                     reinterpret_cast<void*>(uintptr_t(ACCOUNT_TEMPLATE_TYPE_SKILL)), nullptr);
    env->Step(1.0f / 60);
    return list;
}

unsigned TplbenchEntries(uint32_t list)
{
    static uint32_t s_codes[TPLBENCH_TOP + TPLBENCH_FOLDERS + 1];
    unsigned count = 0;
    TemplatesListGetCodes(list, s_codes, &count, TPLBENCH_TOP + TPLBENCH_FOLDERS + 1);
    return count;
}

void BM_TemplatesRescanFill(benchmark::State& state)
{
    CUiBenchEnv env("tplrescan");
    CTplBenchHome home;
    const uint32_t list = TplbenchList(&env);
    if (TplbenchEntries(list) != TPLBENCH_TOP + TPLBENCH_FOLDERS) {
        state.SkipWithError("the list does not show the top folder's entries");
        return;
    }
    for (auto _ : state)
        FrameSendMessage(list, TEMPLATES_LIST_MSG_RESCAN, nullptr, nullptr);
    state.counters["templates"] = TPLBENCH_TOP + TPLBENCH_FOLDERS * TPLBENCH_PER_FOLDER;
    FrameDestroy(list);
    env.Step(1.0f / 60);
}
BENCHMARK(BM_TemplatesRescanFill)->Unit(benchmark::kMillisecond);

// The store's part of a rescan alone: the folder tree read again.
void BM_TemplatesStoreRescan(benchmark::State& state)
{
    CUiBenchEnv env("tplscan");
    CTplBenchHome home;
    for (auto _ : state) {
        AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    }
}
BENCHMARK(BM_TemplatesStoreRescan)->Unit(benchmark::kMillisecond);

// Binding an agent after a rescan: the store's reads are fresh, so every
// entry reads its file.
void BM_TemplatesBindAgent(benchmark::State& state)
{
    CUiBenchEnv env("tplbind");
    CTplBenchHome home;
    const uint32_t list = TplbenchList(&env);
    for (auto _ : state) {
        state.PauseTiming();
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, nullptr, nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_RESCAN, nullptr, nullptr);
        state.ResumeTiming();
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(TPLBENCH_AGENT)), nullptr);
    }
    state.counters["entries"] = TplbenchEntries(list);
    FrameDestroy(list);
    env.Step(1.0f / 60);
}
BENCHMARK(BM_TemplatesBindAgent)->Unit(benchmark::kMillisecond);

} // namespace
