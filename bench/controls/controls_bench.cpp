// Controls over the recording graphics layer: building and laying out a
// dialog of 500 controls, and sorting a frame list of 5,000 selectable texts
// in natural order.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/record/grrecord.h"

namespace {

// Times two heavy uses of the control library on a frame system set up from nothing. Start creates
// the root, the 1920 by 1080 scale and the one font before any frame exists, and Stop tears these
// down after the loop. The dialog benchmark creates, lays out, steps and destroys everything in
// each iteration. The sort benchmark fills its list once and then only swaps sort handlers, so
// neither layout nor rendering enters its time.
const char16_t* const BENCH_FONT_FILE[] = {u"font"};
const uint32_t BENCH_FONT_RANGE[][2] = {{33, 127}};

void Start()
{
    FrRootCreate();
    FrRectComputeScale(1920, 1080);
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, BENCH_FONT_FILE, BENCH_FONT_RANGE);
}

void Stop()
{
    FrRootDestroy();
    FrMsgRecycleIds();
    FrModelFlushCache();
    FrFontResetTable();
}

void Step()
{
    // Clearing the recorded commands first keeps them from piling up over the iterations. The
    // rectangle pass comes before the content update and the render.
    GrRecord::ClearCommands();
    FrMsgRecycleIds();
    FrRectUpdatePass();
    FrContentUpdate(1.0f / 60);
    FrCacheRender(1.0f / 60);
}

// 250 rows of a label and a check box, laid out as one column.
void BM_DialogOf500Controls(benchmark::State& state)
{
    Start();
    for (auto _ : state) {
        const uint32_t dlg = FrameCreate(0, 0, 1, CtlDefDlgProc, nullptr, nullptr);
        FrameSetRect(dlg, FramePoint{0, 0}, FramePoint{1000, 1080});
        Ui::CLayout layout;
        layout.SetFrame(dlg);
        layout.BeginColumn();
        for (uint32_t row = 0; row < 250; ++row) {
            // Labels take the odd codes and boxes the even ones, 1 and 2 in the first row up to
            // 499 and 500 in the last. The layout names its controls by these codes, so they must
            // not repeat within the dialog.
            const uint32_t code = row * 2 + 1;
            const uint32_t label = FrameCreate(dlg, 0, code, CtlTextProc, nullptr, nullptr);
            CtlTextSetText(label, u"Option label");
            const uint32_t box = FrameCreate(dlg, CTL_STYLE_FOCUSABLE | CTLBTN_STYLE_CHECKBOX,
                                             code + 1, CtlBtnProc, nullptr, nullptr);
            CtlBtnSetText(box, u"_Enabled");
            layout.BeginRow(0, 0, true);
            layout.AddFrame(code, 0, 0, true)->SetPadding(2, 1, 2, 1);
            layout.AddFrame(code + 1, 0, 0, true);
            layout.End();
        }
        layout.End();
        benchmark::DoNotOptimize(layout.Measure(FramePoint{0, 0}));
        layout.Apply(FrameRect{0, 0, 1000, 1080});
        Step();
        FrameDestroy(dlg);
        FrMsgRecycleIds();
    }
    Stop();
}
BENCHMARK(BM_DialogOf500Controls)->Unit(benchmark::kMillisecond);

// Swapping the arguments turns the ascending order into a descending one.
int BenchReversed(uint32_t a, uint32_t b)
{
    return CtlTextSelectableSortHandler(b, a);
}

int BenchNatural(uint32_t a, uint32_t b)
{
    return CtlTextSelectableSortHandler(a, b);
}

// Each iteration sorts the list backwards and then forwards again.
void BM_SortFrameListOf5000(benchmark::State& state)
{
    Start();
    const uint32_t list = FrameCreate(0, 0, 1, CtlFrameListProc, nullptr, nullptr);
    for (uint32_t i = 0; i < 5000; ++i) {
        const uint32_t item = CtlFrameListAddItem(list, 0, i + 1, CtlTextSelectableProc, nullptr);
        // 7919 shares no factor with 5000, so each number from 0 to 4999 appears exactly once, in
        // scattered order: item0, item2919, item838 and so on.
        const std::string name = "item" + std::to_string((i * 7919) % 5000);
        const std::u16string text(name.begin(), name.end());
        CtlTextSelectableSetText(item, text.c_str());
    }
    for (auto _ : state) {
        // Each handler asks for the reverse of the order the other one left, so the second call
        // never finds its work already done.
        CtlFrameListSetSortHandler(list, BenchReversed);
        CtlFrameListSetSortHandler(list, BenchNatural);
    }
    Stop();
}
BENCHMARK(BM_SortFrameListOf5000)->Unit(benchmark::kMillisecond);

} // namespace
