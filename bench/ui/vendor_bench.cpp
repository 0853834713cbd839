// The vendor window: a trader's price list of 200 goods filling the buy
// page, the player-inventory panel over 100 items, the window opened with
// its trader and merchant pages, and a steady frame of the open window.
#include <benchmark/benchmark.h>

#include "bench/support/benchalloc.h"
#include "bench/support/uibenchenv.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/pref/pref.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnplayerinventory.h"

#include <vector>

namespace {

// The trader's goods take item ids 1000 to 1199 and the carried items 1200 to 1299. The 100
// carried items fill the five bags of 20 exactly, so a larger VENDORBENCH_CARRIED also needs more
// bags.
const unsigned VENDORBENCH_GOODS = 200;
const unsigned VENDORBENCH_CARRIED = 100;
const unsigned VENDORBENCH_BAG_SLOTS = 5;

// The item client's state: the trader's 200 goods and 100 carried items in
// five bags of 20.
class CVendorBenchItems
{
  public:
    // The item client's state is global, so it is reset first. The inventory and its bags, ids 10
    // to 14, are made before the loop that puts items into them.
    CVendorBenchItems()
    {
        ItemCliReset();
        ItemCliInventoryCreate(1, false);
        for (unsigned bag = 0; bag < VENDORBENCH_BAG_SLOTS; ++bag)
            ItemCliBagCreate(1, ITEM_BAG_BASIC, bag, 10 + bag, 20, 0);
        ItemCliAddGold(1, 5000);
        // One loop defines both groups of items, but only those from index 200 on are put in a
        // bag. The goods before them are defined without being carried.
        for (uint32_t i = 0; i < VENDORBENCH_GOODS + VENDORBENCH_CARRIED; ++i) {
            ItemCliDefinition def;
            def.itemId = 1000 + i;
            def.fileId = 0x100 + i;
            def.unitValue = 10 + i;
            ItemCliDetails details;
            details.quantity = 1 + i % 7;
            details.baseName = TextEncodeId(1);
            ItemCliDefine(def, &details, false);
            if (i >= VENDORBENCH_GOODS) {
                // Fills the bags in order: i = 257 gives n = 57, which goes to bag 12 (10 + 57 /
                // 20) at slot 17 (57 % 20).
                const uint32_t n = i - VENDORBENCH_GOODS;
                ItemCliItemPut(1, 1000 + i, 10 + n / 20, n % 20);
            }
        }
        for (unsigned bag = 0; bag < VENDORBENCH_BAG_SLOTS; ++bag)
            PrefSetFlag(VnBagSelectGetPrefFlag(bag), 1);
        for (uint32_t i = 0; i < VENDORBENCH_GOODS; ++i) {
            goods.push_back(1000 + i);
            // Every tenth good has price 0, 20 of the 200. The others cost 50 + i, up to 249 for
            // the last. Goods and prices share an index, so both must be pushed together.
            prices.push_back(i % 10 ? 50 + i : 0);
        }
    }
    ~CVendorBenchItems() { ItemCliReset(); }
    // Not copyable, because destroying a copy would reset the global item client while the first
    // object still relies on it.
    CVendorBenchItems(const CVendorBenchItems&) = delete;
    CVendorBenchItems& operator=(const CVendorBenchItems&) = delete;

    std::vector<uint32_t> goods, prices;
};

// Sends one offer per kind to a new window, then steps a single frame for all of them. The caller
// must hand the window to VendorBenchClose.
uint32_t VendorBenchOpen(CUiBenchEnv* env, std::initializer_list<uint32_t> kinds)
{
    const uint32_t window = FrameCreate(0, 0, 1, VendorProc, nullptr, u"Vendor");
    FrameSetRect(window, FramePoint{200, 100}, FramePoint{440, 560});
    // Static, so the pointer placed in the offer stays valid after this function returns. The ids
    // are the first four goods, so a CVendorBenchItems must exist before a merchant's buy page is
    // opened.
    static uint32_t s_items[] = {1000, 1001, 1002, 1003};
    for (uint32_t kind : kinds) {
        VendorServiceOffer offer = {};
        offer.service = kind;
        // Only the merchant's buy offer carries a list of goods. The other kinds fill in the
        // trader part, where the second value is 1 for selling to a trader and 0 otherwise.
        if (kind == CHAR_TRANSACTION_BUY)
            offer.goods = {1.5f, 4, s_items};
        else
            offer.trader = {1, kind == CHAR_TRANSACTION_TRADE_SELL ? 1u : 0u, 0};
        FrameSendMessage(window, VENDOR_MSG_OFFER, &offer, nullptr);
    }
    env->Step(1.0f / 60);
    return window;
}

void VendorBenchClose(CUiBenchEnv* env, uint32_t window)
{
    FrameDestroy(window);
    env->Step(1.0f / 60);
}

// The trader's price list of 200 goods: the buy page's list rebuilt and
// laid out.
void BM_VendorTraderList(benchmark::State& state)
{
    CUiBenchEnv env("vendorlist");
    CVendorBenchItems items;
    const uint32_t window = VendorBenchOpen(&env, {CHAR_TRANSACTION_TRADE_BUY});
    for (auto _ : state) {
        VendorPricesUi ui = {CHAR_TRANSACTION_TRADE_BUY, VENDORBENCH_GOODS, items.goods.data(),
                             VENDORBENCH_GOODS, items.prices.data()};
        // The time covers both the broadcast and the frame after it.
        FrameBroadcastMessage(VENDOR_UI_MSG_PRICES, &ui, nullptr);
        env.Step(1.0f / 60);
    }
    state.counters["goods"] = VENDORBENCH_GOODS;
    VendorBenchClose(&env, window);
}
BENCHMARK(BM_VendorTraderList)->Unit(benchmark::kMillisecond);

// The player-inventory panel over 100 carried items, made and laid out.
void BM_VendorInventoryPanel(benchmark::State& state)
{
    CUiBenchEnv env("vendorpanel");
    CVendorBenchItems items;
    for (auto _ : state) {
        VnPlayerInventoryCreate rec = {0, nullptr, 0, VnItemProc};
        const uint32_t panel = FrameCreate(0, 0, 2, VnPlayerInventoryProc, &rec, u"Panel");
        FrameSetRect(panel, FramePoint{100, 100}, FramePoint{400, 500});
        env.Step(1.0f / 60);
        // Destroying the panel and the frame that follows are timed too, so one iteration is a
        // full life of the panel with two frames.
        FrameDestroy(panel);
        env.Step(1.0f / 60);
    }
    state.counters["items"] = VENDORBENCH_CARRIED;
}
BENCHMARK(BM_VendorInventoryPanel)->Unit(benchmark::kMillisecond);

// The window opened with a trader's and a merchant's four pages, then
// closed.
void BM_VendorWindowOpen(benchmark::State& state)
{
    CUiBenchEnv env("vendoropen");
    CVendorBenchItems items;
    // The inner call runs first, as its result is the argument of the close. Each iteration thus
    // times the four offers, the destruction and two frames.
    for (auto _ : state)
        VendorBenchClose(&env,
                         VendorBenchOpen(&env, {CHAR_TRANSACTION_TRADE_BUY, CHAR_TRANSACTION_TRADE_SELL,
                                                CHAR_TRANSACTION_BUY, CHAR_TRANSACTION_SELL}));
}
BENCHMARK(BM_VendorWindowOpen)->Unit(benchmark::kMillisecond);

// A frame of the open window with the trader's 200 goods listed.
void BM_VendorSteadyFrame(benchmark::State& state)
{
    CUiBenchEnv env("vendorframe");
    CVendorBenchItems items;
    const uint32_t window = VendorBenchOpen(&env, {CHAR_TRANSACTION_TRADE_BUY});
    VendorPricesUi ui = {CHAR_TRANSACTION_TRADE_BUY, VENDORBENCH_GOODS, items.goods.data(),
                         VENDORBENCH_GOODS, items.prices.data()};
    FrameBroadcastMessage(VENDOR_UI_MSG_PRICES, &ui, nullptr);
    // Three untimed frames run after the prices arrive, to keep the first work on the new list out
    // of the steady measurement.
    for (int i = 0; i < 3; ++i)
        env.Step(1.0f / 60);
    // Read after the warm-up, so setup allocations are left out. The difference is divided by the
    // iterations: 3,000 allocations over 1,000 frames would show as 3.
    const uint64_t before = BenchAllocCount();
    for (auto _ : state)
        env.Step(1.0f / 60);
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocations_per_frame"] =
            benchmark::Counter(double(BenchAllocCount() - before) / double(state.iterations()));
    VendorBenchClose(&env, window);
}
BENCHMARK(BM_VendorSteadyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
