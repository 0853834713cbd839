// The multi-line edit box over the recording graphics layer: one keystroke
// (the character typed and the box built again) at the end of a text of 1K,
// 8K and 64K characters.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/controls/ctlbase.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/record/grrecord.h"

namespace {

// Times typing into a long text by sending input through the frame system, as key and character
// events, and then running one frame step. The box is filled, focused and stepped once before the
// loop, so the first build of the whole text is not counted. Each iteration then adds one
// character in timed code and removes it in untimed code.
const char16_t* const EDITMLBENCH_FONT_FILE[] = {u"font"};
const uint32_t EDITMLBENCH_FONT_RANGE[][2] = {{33, 127}};
const uint32_t EDITMLBENCH_CHAR_KEY = 50;

void EditMlBenchStep()
{
    GrRecord::ClearCommands();
    FrMsgRecycleIds();
    FrTextDeliverLiteral();
    FrRectUpdatePass();
    FrContentUpdate(1.0f / 60);
    FrCacheRender(1.0f / 60);
}

void EditMlBenchType(char16_t ch)
{
    FrameOnKeyDown(FrameKeyRec{EDITMLBENCH_CHAR_KEY, 0, 0});
    FrameOnChar(FrameKeyRec{ch, 0, 0});
    FrameOnKeyUp(FrameKeyRec{EDITMLBENCH_CHAR_KEY, 0, 0});
}

// Words of five letters, a line feed after every tenth.
std::u16string EditMlBenchText(unsigned length)
{
    std::u16string text;
    // Each piece has six characters, so the text can overshoot and is cut to length: 1,024 takes
    // 171 pieces, or 1,026 characters, and loses the last two.
    for (unsigned i = 0; text.size() < length; ++i)
        text += (i % 10 == 9) ? u"words\n" : u"words ";
    text.resize(length);
    return text;
}

void BM_EditMultiLineKeystroke(benchmark::State& state)
{
    FrRootCreate();
    FrRectComputeScale(1920, 1080);
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, EDITMLBENCH_FONT_FILE, EDITMLBENCH_FONT_RANGE);
    const uint32_t box = FrameCreate(0, CTL_EDIT_STYLE_MULTILINE, 1, CtlEditProc, nullptr, nullptr);
    FrameSetRect(box, FramePoint{100, 100}, FramePoint{400, 300});
    const std::u16string text = EditMlBenchText(unsigned(state.range(0)));
    CtlEditSetText(box, text.c_str());
    // The key events name no frame; the focus decides that the box receives them. Control with End
    // then puts the caret behind the last character.
    FrameSetFocus(box);
    FrameOnKeyDown(FrameKeyRec{CTL_KEY_END, 0, CTL_MOD_CONTROL});
    FrameOnKeyUp(FrameKeyRec{CTL_KEY_END, 0, CTL_MOD_CONTROL});
    EditMlBenchStep();
    for (auto _ : state) {
        EditMlBenchType(u'x');
        EditMlBenchStep();
        state.PauseTiming();
        // Without this backspace the text would grow by one character per iteration and no longer
        // match the size under test. Its step is untimed too, so the rebuild it causes is not
        // charged to the next keystroke.
        FrameOnKeyDown(FrameKeyRec{CTL_KEY_BACKSPACE, 0, 0});
        FrameOnKeyUp(FrameKeyRec{CTL_KEY_BACKSPACE, 0, 0});
        EditMlBenchStep();
        state.ResumeTiming();
    }
    FrameSetFocus(0);
    FrRootDestroy();
    FrMsgRecycleIds();
    FrModelFlushCache();
    FrFontResetTable();
}
BENCHMARK(BM_EditMultiLineKeystroke)
    ->Arg(1024)
    ->Arg(8192)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);

} // namespace
