// The inventory windows: the drop codes a drag asks of 100 slots (what a
// mouse move over a full inventory costs at most), and the aggregate
// window's rebuild over four full bags.
#include <benchmark/benchmark.h>

#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/inventory/invaggregate.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invslot.h"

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

} // namespace
