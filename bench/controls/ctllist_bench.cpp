// The list control and the mark-up layout over the recording graphics
// layer: a list of 5,000 rows (insert, decode, scroll, build) and one layout
// pass over a 4 KB mark-up text with three images.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/controls/ctllist.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/record/grrecord.h"

namespace {

// Times the list control through its whole life and the mark-up layout on its own. ListBenchStart
// and ListBenchStop bracket each benchmark, with the font added before any frame is created. The
// list benchmark calls ListBenchStep whenever a change should be carried through to the recorded
// output. The mark-up benchmark calls no step at all: Markup works directly on the text and hands
// its pieces to ListBenchSnippet.
const char16_t* const LISTBENCH_FONT_FILE[] = {u"font"};
const uint32_t LISTBENCH_FONT_RANGE[][2] = {{33, 127}};

void ListBenchStart()
{
    FrRootCreate();
    FrRectComputeScale(1920, 1080);
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, LISTBENCH_FONT_FILE, LISTBENCH_FONT_RANGE);
}

void ListBenchStop()
{
    FrRootDestroy();
    FrMsgRecycleIds();
    FrModelFlushCache();
    FrFontResetTable();
}

void ListBenchStep()
{
    GrRecord::ClearCommands();
    FrMsgRecycleIds();
    FrTextDeliverLiteral();
    FrRectUpdatePass();
    FrContentUpdate(1.0f / 60);
    FrCacheRender(1.0f / 60);
}

void BM_ListOf5000Rows(benchmark::State& state)
{
    ListBenchStart();
    const float widths[] = {0.6f};
    const CtlListCreate create{2, widths, nullptr};
    for (auto _ : state) {
        const uint32_t list =
            FrameCreate(0, 0, 1, CtlListProc, const_cast<CtlListCreate*>(&create), nullptr);
        FrameSetRect(list, FramePoint{0, 0}, FramePoint{600, 800});
        ListBenchStep();
        char16_t name[32] = u"Row name";
        char16_t level[8] = u"42";
        // No step runs between the inserts, so the 5,000 rows reach the control as one batch and
        // the step after the loop deals with them together.
        for (int i = 0; i < 5000; ++i) {
            CtlListItem items[2] = {};
            items[0].fieldMask = CtlListItem::FIELD_TEXT;
            items[0].text = name;
            items[1].fieldMask = CtlListItem::FIELD_TEXT;
            items[1].text = level;
            CtlListInsertRow(list, items);
        }
        ListBenchStep();
        // Scrolls to 20 places, rows 0 to 4750, with a full step after each.
        for (uint32_t row = 0; row < 5000; row += 250) {
            CtlListScrollTo(list, row);
            ListBenchStep();
        }
        FrameDestroy(list);
        FrMsgRecycleIds();
    }
    ListBenchStop();
}
BENCHMARK(BM_ListOf5000Rows)->Unit(benchmark::kMillisecond);

unsigned ListBenchSnippet(const CtlTextMl::MarkupStyle& style, const FrameRect& rect,
                          FramePoint* lineOffset, FrameRect* bounds, const char16_t* text,
                          unsigned count, void* param)
{
    // param is the address of the benchmark's frame id, passed through Markup as its last
    // argument, so that variable must live as long as the layout call.
    return CtlTextMl::MarkupLayoutSnippet(*static_cast<uint32_t*>(param), style, rect, lineOffset,
                                          bounds, text, count, nullptr);
}

void BM_MarkupLayout4KWith3Images(benchmark::State& state)
{
    ListBenchStart();
    uint32_t frame = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(frame, FramePoint{0, 0}, FramePoint{600, 1000});
    std::u16string text = u"<img=0 size=(40,40)>";
    while (text.size() < 4096) {
        text += u"Some <b>bold</b> and <c=@ItemRare>coloured</c> words with an <a=3>anchor</a>. ";
        // The sentence adds 78 characters and the window has room for 99 lengths, so it is hit at
        // least once; the tag's own 33 characters push the next length past it, so it is hit only
        // once. Here that happens at 1,346 and for the third image at 2,627. A longer sentence
        // could jump over a window and lose an image.
        if (text.size() > 1300 && text.size() < 1400)
            text += u"<img=1 size=(64,32) halign=right>";
        if (text.size() > 2600 && text.size() < 2700)
            text += u"<img=2 size=(100,50) halign=center><br>";
    }
    // Three empty handles are enough here, as each img tag states its own size.
    const HGrMaterial images[3] = {};
    for (auto _ : state) {
        FrameRect bounds{0, 0, 0, 0};
        CtlTextMl::Markup(CtlTextMl::MarkupDefaultStyle(), 20, FrameRect{0, 0, 600, 100000},
                          &bounds, text.c_str(), images, 3, nullptr, ListBenchSnippet, &frame);
        benchmark::DoNotOptimize(bounds);
    }
    FrameDestroy(frame);
    ListBenchStop();
}
BENCHMARK(BM_MarkupLayout4KWith3Images)->Unit(benchmark::kMicrosecond);

} // namespace
