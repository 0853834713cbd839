// The inventory windows: the drop codes a drag asks of 100 slots (what a
// mouse move over a full inventory costs at most), the aggregate window's
// rebuild over four full bags, a bag made again when the server resizes it,
// and a steady frame of the open inventory window (bag row, equipment panel,
// roster strip and the full backpack), which allocates nothing apart from
// the recording back end.
// Limits (Release): a steady frame within 2 ms and 0 allocations; a bag made
// again within 16 ms.
#include <benchmark/benchmark.h>

#include "bench/support/benchrecorder.h"
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/inventory/invaggregate.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/game/inventory/invwindow.h"

#include <vector>

namespace {

const unsigned INVBENCH_BAGS = 5;
const unsigned INVBENCH_POSITIONS = 20;
const uint32_t INVBENCH_FIRST = 2000;
// Item types of the carried items, in turn: weapons, armour, stacks,
// components, dyes, kits.
const uint8_t INVBENCH_TYPES[] = {2, 24, 11, 8, 10, 29};

// Five bags of 20, every position holding an item.
class CInvBenchItems
{
  public:
    CInvBenchItems()
    {
        ItemCliReset();
        ItemCliInventoryCreate(1, false);
        for (unsigned bag = 0; bag < INVBENCH_BAGS; ++bag)
            ItemCliBagCreate(1, ITEM_BAG_BASIC, bag, 10 + bag, INVBENCH_POSITIONS, 0);
        for (uint32_t i = 0; i < INVBENCH_BAGS * INVBENCH_POSITIONS; ++i) {
            ItemCliDefinition def;
            def.itemId = INVBENCH_FIRST + i;
            def.fileId = 0x100 + i;
            def.type = INVBENCH_TYPES[i % sizeof(INVBENCH_TYPES)];
            def.flags = i % 3 ? 0x10000 : 0;
            ItemCliDetails details;
            details.quantity = 1 + i % 5;
            details.baseName = TextEncodeId(1);
            if (def.type == 8)
                details.modifiers = {ItemCodeMake(603, 2)};
            if (def.type == 29)
                details.modifiers = {ItemCodeMake(606, 2)};
            ItemCliDefine(def, &details, false);
            ItemCliItemPut(1, def.itemId, 10 + i / INVBENCH_POSITIONS, i % INVBENCH_POSITIONS);
            items.push_back(def.itemId);
        }
    }
    ~CInvBenchItems() { ItemCliReset(); }
    CInvBenchItems(const CInvBenchItems&) = delete;
    CInvBenchItems& operator=(const CInvBenchItems&) = delete;

    std::vector<uint32_t> items;
};

// One drag of each kind that asks the item client (an item, a component, a
// salvage kit) over the 100 slots.
void BM_InvDropCodesOverSlots(benchmark::State& state)
{
    CUiBenchEnv env("invdropcodes");
    CInvBenchItems carried;
    const uint32_t dragged[] = {carried.items[0], carried.items[3], carried.items[5]};
    const uint32_t kinds[] = {INV_DRAG_ITEM, INV_DRAG_COMPONENT, INV_DRAG_SALVAGE};
    for (auto _ : state) {
        int32_t sum = 0;
        for (unsigned k = 0; k < 3; ++k)
            for (uint32_t shown : carried.items)
                sum += InvSlotDropCode(kinds[k], dragged[k], shown, INV_BAG_SLOT_DISPLAY, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["slots"] = double(carried.items.size());
}
BENCHMARK(BM_InvDropCodesOverSlots)->Unit(benchmark::kMicrosecond);

// The aggregate window rebuilt over its four full bags (80 slots) and laid
// out, as a bag change makes it.
void BM_InvAggregateRebuild(benchmark::State& state)
{
    CUiBenchEnv env("invaggregate");
    CInvBenchItems carried;
    const uint32_t window = FrameCreate(0, 0, 1, InvAggregateProc, nullptr, u"Aggregate");
    FrameSetRect(window, FramePoint{200, 50}, FramePoint{300, 700});
    env.Step(1.0f / 60);
    const uint32_t attached[3] = {1, 1, 0};
    for (auto _ : state) {
        FrameBroadcastMessage(ITEM_UI_MSG_BAG_ATTACHED, const_cast<uint32_t*>(attached), nullptr);
        env.Step(1.0f / 60);
    }
    state.counters["slots"] = 4 * INVBENCH_POSITIONS;
    FrameDestroy(window);
    env.Step(1.0f / 60);
}
BENCHMARK(BM_InvAggregateRebuild)->Unit(benchmark::kMillisecond);

// The backpack (20 positions, all full) grown by five positions and shrunk
// back, a frame after each: the bag control makes its slots again each
// time.
void BM_InvBagResize(benchmark::State& state)
{
    CUiBenchEnv env("invbagresize");
    CInvBenchItems carried;
    uint32_t bagSlot = 0;
    const uint32_t bag = FrameCreate(0, 0, 1, InvBagProc, &bagSlot, u"Bag");
    FrameSetRect(bag, FramePoint{200, 50}, FramePoint{300, 600});
    env.Step(1.0f / 60);
    const uint32_t sizes[2] = {INVBENCH_POSITIONS + 5, INVBENCH_POSITIONS};
    for (uint32_t size : sizes) {
        ItemCliBagResize(1, 10, size);
        env.Step(1.0f / 60);
        if (!FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + size - 1) ||
            FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + size))
            state.SkipWithError("the bag did not take its new size");
    }
    unsigned turn = 0;
    for (auto _ : state) {
        ItemCliBagResize(1, 10, sizes[turn++ % 2]);
        env.Step(1.0f / 60);
    }
    state.counters["slots"] = INVBENCH_POSITIONS;
    state.counters["limit_ms"] = 16;
    FrameDestroy(bag);
    env.Step(1.0f / 60);
}
BENCHMARK(BM_InvBagResize)->Unit(benchmark::kMillisecond);

// A frame of the open inventory window with the full backpack open.
void BM_InvWindowSteadyFrame(benchmark::State& state)
{
    CUiBenchEnv env("invframe", BenchRecorderExecute);
    CInvBenchItems carried;
    const uint32_t window = FrameCreate(0, 0x20, 1, InventoryProc, nullptr, u"Inventory");
    FrameSetRect(window, FramePoint{600, 40}, FramePoint{280, 700});
    uint32_t backpack = 0;
    FrameSendMessage(window, INV_WINDOW_MSG_OPEN_BAG, &backpack, nullptr);
    for (int i = 0; i < 4; ++i)
        env.Step(1.0f / 60);
    uint32_t open = ITEM_BAG_SLOT_NONE;
    FrameSendMessage(window, INV_WINDOW_MSG_GET_OPEN_BAG, nullptr, &open);
    if (open != 0 || !FrameGetChild(window, 0))
        state.SkipWithError("the backpack did not open");
    BenchStepSteadyFrames(state, env);
    state.counters["slots"] = INVBENCH_POSITIONS;
    state.counters["limit_ms"] = 2;
    state.counters["limit_allocations"] = 0;
    FrameDestroy(window);
    env.Step(1.0f / 60);
}
BENCHMARK(BM_InvWindowSteadyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
