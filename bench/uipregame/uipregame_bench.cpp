// One frame of the pre-game scene through the recording back end, with 2, 6
// and 12 characters of the account in its slots: every character animates,
// the one selected is drawn with its base and the backdrop.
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
#include "game/ui/uicharview.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uipregame.h"
#include "tests/support/grddi/ddirecord.h"
#include "tools/modeltool/modelpregame.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

const float UIPREGAMEBENCH_STEP = 1.0f / 60;

void UipregamebenchStart(const EventHdr*, const void*) {}

// The scene's world: an archive with the placeholder models in a scratch
// folder, an interactive event context, the frame system on a recording
// device.
class CUiPregameBenchEnv
{
  public:
    CUiPregameBenchEnv()
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("tallowin-pregame-bench-" + std::to_string(ExeTimeGetMs()));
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
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, UipregamebenchStart, 0, nullptr,
                                     nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        DdiRecord::Install();
        DdiRecord::Reset();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceValidate(m_device);
        FrRootCreate();
        FrRectComputeScale(1024, 768);
        FrRectResolveAll();
    }

    ~CUiPregameBenchEnv()
    {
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

    // One frame as the frame system runs it: update, timers, layout, draw.
    void Step()
    {
        FrMsgRecycleIds();
        float seconds = UIPREGAMEBENCH_STEP;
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
    EventContext* m_context = nullptr;
    HGrDevice m_device = nullptr;
};

void UipregamebenchAddCharacter(uint32_t select, unsigned index)
{
    GcCharacter character = {};
    const std::u16string name = u"Bench" + std::u16string(1, char16_t(u'A' + index));
    for (size_t i = 0; i < name.size(); ++i)
        character.name[i] = name[i];
    ByteStoreLe16(character.summary, 6);
    ByteStoreLe32(character.summary + 28, 1);
    character.summaryBytes = 37;
    CUiCharModel* model = CUiCharModel::Create();
    model->SetAppearance(0);
    UiPregameSlotRec rec = {&character, model};
    FrameNotifyParent(select, UI_SELECT_NOTIFY_ADD_SLOT, 0, uintptr_t(&rec));
    model->Release(); // the scene keeps its own reference
}

void BM_PregameSceneFrame(benchmark::State& state)
{
    CUiPregameBenchEnv env;
    // The benchmark speaks for the select page itself: the scene gets the
    // page's stand-in.
    UiScreenRegister(UI_PREGAME_PAGE_SELECT, nullptr);
    const uint32_t scene = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME, UiPregameProc,
                                       nullptr, u"UiPregame");
    const uint32_t select = FrameGetChild(scene, UI_PREGAME_CHILD_SELECT);
    const unsigned slots = unsigned(state.range(0));
    for (unsigned i = 0; i < slots; ++i)
        UipregamebenchAddCharacter(select, i);
    FrameNotifyParent(select, UI_SELECT_NOTIFY_SELECT_NAME, 0, uintptr_t(u"BenchA"));
    // The opening frames: layout and the first poses.
    for (unsigned i = 0; i < 3; ++i)
        env.Step();
    for (auto _ : state)
        env.Step();
    state.SetItemsProcessed(int64_t(state.iterations()));
    FrameDestroy(scene);
    env.Step();
}
BENCHMARK(BM_PregameSceneFrame)->Arg(2)->Arg(6)->Arg(12)->Unit(benchmark::kMicrosecond);

} // namespace
