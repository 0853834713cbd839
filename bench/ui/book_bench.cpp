// The book viewer: the frame that opens an 18-page book on its contents
// (the window, the book control, its sheets, both contents pages and their
// lines), and one frame of a riffle (a chained turn across the book, the
// leaves, their page views and the fold shading laid out and drawn).
#include <benchmark/benchmark.h>

#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/book/bkmain.h"
#include "game/ui/game/book/bkturn.h"

namespace {

const uint32_t BOOKBENCH_ITEM = 3000;
const uint32_t BOOKBENCH_BAG = 10;
const float BOOKBENCH_DT = 1.0f / 60;

// The book of row 0 (18 pages, all of them in) in the backpack.
class CBookBenchItems
{
  public:
    CBookBenchItems()
    {
        ItemCliReset();
        ItemCliInventoryCreate(1, false);
        ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, BOOKBENCH_BAG, 20, 0);
        ItemCliDefinition def;
        def.itemId = BOOKBENCH_ITEM;
        def.fileId = 0x51600;
        def.type = ITEM_TYPE_BOOK;
        ItemCliDetails details;
        details.baseName = TextEncodeId(1);
        const uint32_t mask = 0x3FFFF;
        details.modifiers = {ItemCodeMake(647, 0, 0), ItemCodeMake(648, mask >> 8, mask & 0xFF)};
        ItemCliDefine(def, &details, false);
        ItemCliItemPut(1, BOOKBENCH_ITEM, BOOKBENCH_BAG, 0);
    }
    ~CBookBenchItems() { ItemCliReset(); }
    CBookBenchItems(const CBookBenchItems&) = delete;
    CBookBenchItems& operator=(const CBookBenchItems&) = delete;
};

uint32_t BookBenchOpen()
{
    const uint32_t window = FrameCreate(0, 0, 1, BookProc, nullptr, u"Book");
    FrameSetRect(window, FramePoint{256, 100}, FramePoint{512, 490});
    const uint32_t rec[2] = {BOOKBENCH_ITEM, 0};
    FrameSendMessage(window, BOOK_MSG_OPEN, const_cast<uint32_t*>(rec), nullptr);
    return window;
}

// The window made, the book opened on its contents and its first frame
// laid out and drawn; then closed again.
void BM_BookOpenFrame(benchmark::State& state)
{
    CUiBenchEnv env("bookopen");
    CBookBenchItems carried;
    env.Step(BOOKBENCH_DT);
    for (auto _ : state) {
        const uint32_t window = BookBenchOpen();
        env.Step(BOOKBENCH_DT);
        FrameDestroy(window);
        env.Step(BOOKBENCH_DT);
    }
}
BENCHMARK(BM_BookOpenFrame)->Unit(benchmark::kMillisecond);

// Frames of riffles from the contents to the last page and back: a leap to
// three leaves away, then three leaves turned one after another.
void BM_BookRiffleFrame(benchmark::State& state)
{
    CUiBenchEnv env("bookriffle");
    CBookBenchItems carried;
    const uint32_t window = BookBenchOpen();
    env.Step(BOOKBENCH_DT);
    const uint32_t book = FrameGetChild(window, 0);
    const uint32_t sheet = FrameGetChild(book, BOOK_SPREAD_SHEET_0);
    const BookTurn* turn = BookSpreadGetTurn(book);
    if (!turn) {
        state.SkipWithError("no two-page book");
        return;
    }
    uint64_t riffles = 0;
    for (auto _ : state) {
        if (turn->nextPage < 0 && turn->m_pageFront == turn->m_pageTarget) {
            FrameNotifyParent(sheet, BOOK_SHEET_NOTIFY_TURN, turn->m_pageFront == 0 ? 18 : 0, 0);
            ++riffles;
        }
        env.Step(BOOKBENCH_DT);
    }
    state.counters["riffles"] = double(riffles);
    FrameDestroy(window);
    env.Step(BOOKBENCH_DT);
}
BENCHMARK(BM_BookRiffleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
