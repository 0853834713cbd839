// One frame of the pre-game scene through the recording back end, with 2, 6
// and 12 characters of the account in its slots: every character animates,
// the one selected is drawn with its base and the backdrop.
#include "bench/support/uibenchenv.h"
#include "base/rtl/byteorder.h"
#include "engine/frame/frame.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uicharview.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uipregame.h"
#include "tools/modeltool/modelpregame.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const float UIPREGAMEBENCH_STEP = 1.0f / 60;

// The scene's world: the UI benchmarks' own with the placeholder models in
// its archive.
class CUiPregameBenchEnv
{
  public:
    CUiPregameBenchEnv() : m_env("pregame")
    {
        for (const MwContentFile& file : MwMakePregameContent())
            m_env.WriteFile(file.fileId, file.bytes.data(), file.bytes.size());
    }

    void Step() { m_env.Step(UIPREGAMEBENCH_STEP); }

  private:
    CUiBenchEnv m_env;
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
