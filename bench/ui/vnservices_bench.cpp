// The vendor window's service pages: the crafter page's opening frame over
// 100 carried material stacks of four elements (the element cache built,
// every entry's limit and element slots worked out and laid out), and a
// steady frame of the guild tabard page (the doll, the three editors, the
// price and the buttons) once its opening has come to rest, counting the
// page's own allocations apart from the recording back end's.
#include <benchmark/benchmark.h>

#include "bench/support/benchrecorder.h"
#include "bench/support/uibenchenv.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/constitem.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vncraft.h"
#include "game/ui/game/vendor/vnelementcache.h"
#include "game/ui/game/vendor/vnguild.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const unsigned VNSVCBENCH_GOODS = 12;
const unsigned VNSVCBENCH_STACKS = 100;
const unsigned VNSVCBENCH_BAGS = 5;
const uint32_t VNSVCBENCH_GUILD = 7;

[[noreturn]] void VnsvcbenchFail(const char* what)
{
    std::fprintf(stderr, "vnservices_bench: %s\n", what);
    std::exit(1);
}

// The item client's state: 12 goods made by two formulas that need four
// elements between them, 100 material stacks of those elements carried in
// five bags of 20, and gold and skill points enough for every craft.
class CVnsvcbenchCrafter
{
  public:
    CVnsvcbenchCrafter()
    {
        // A formula of three elements and one of a fourth.
        uint32_t three = ITEM_FORMULAS, one = ITEM_FORMULAS;
        for (uint32_t f = 0; f < ITEM_FORMULAS && three == ITEM_FORMULAS; ++f)
            if (ConstItemGetFormula(f)->materialCount == 3)
                three = f;
        if (three == ITEM_FORMULAS)
            VnsvcbenchFail("no formula of three elements");
        const ConstItemFormula& t = *ConstItemGetFormula(three);
        for (uint32_t i = 0; i < 3; ++i)
            elements.push_back(t.materials[i].element);
        for (uint32_t f = 0; f < ITEM_FORMULAS && one == ITEM_FORMULAS; ++f) {
            const ConstItemFormula& r = *ConstItemGetFormula(f);
            if (r.materialCount == 1 &&
                std::find(elements.begin(), elements.end(), r.materials[0].element) ==
                    elements.end())
                one = f;
        }
        if (one == ITEM_FORMULAS)
            VnsvcbenchFail("no formula of a fourth element");
        elements.push_back(ConstItemGetFormula(one)->materials[0].element);

        ItemCliReset();
        ItemCliInventoryCreate(1, false);
        for (unsigned bag = 0; bag < VNSVCBENCH_BAGS; ++bag)
            ItemCliBagCreate(1, ITEM_BAG_BASIC, bag, 10 + bag, 20, 0);
        ItemCliAddGold(1, 1000000);
        for (uint32_t i = 0; i < VNSVCBENCH_GOODS; ++i) {
            ItemCliDefinition def;
            def.itemId = 2000 + i;
            def.fileId = 0x100 + i;
            def.type = 2;
            def.formulaPlusOne = uint16_t((i % 2 ? one : three) + 1);
            def.formulaParam = uint8_t(1 + i % 3);
            ItemCliDetails details;
            details.baseName = TextEncodeId(1);
            ItemCliDefine(def, &details, false);
            goods.push_back(def.itemId);
        }
        for (uint32_t i = 0; i < VNSVCBENCH_STACKS; ++i) {
            ItemCliDefinition def;
            def.itemId = 3000 + i;
            def.fileId = 0x200 + i;
            def.type = VN_ELEMENT_ITEM_TYPE_MATERIAL;
            def.flags = 0x80000;
            ItemCliDetails details;
            details.quantity = 1 + i % 10;
            details.baseName = TextEncodeId(1);
            details.modifiers.push_back(ItemCodeMake(592, elements[i % elements.size()]));
            ItemCliDefine(def, &details, false);
            ItemCliItemPut(1, def.itemId, 10 + i / 20, i % 20);
        }
    }
    ~CVnsvcbenchCrafter() { ItemCliReset(); }
    CVnsvcbenchCrafter(const CVnsvcbenchCrafter&) = delete;
    CVnsvcbenchCrafter& operator=(const CVnsvcbenchCrafter&) = delete;

    std::vector<uint32_t> elements, goods;
};

uint32_t VnsvcbenchOpen(CUiBenchEnv* env, const VendorServiceOffer& offer)
{
    const uint32_t window = FrameCreate(0, 0, 1, VendorProc, nullptr, u"Vendor");
    FrameSetRect(window, FramePoint{200, 100}, FramePoint{440, 560});
    FrameSendMessage(window, VENDOR_MSG_OFFER, const_cast<VendorServiceOffer*>(&offer), nullptr);
    env->Step(1.0f / 60);
    return window;
}

uint32_t VnsvcbenchPage(uint32_t window)
{
    return CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
}

// The crafter page opened in the window and its first frame drawn: the
// element cache over the 100 stacks, the 12 entries with their limits and
// element slots, laid out.
void BM_VnCraftOpeningFrame(benchmark::State& state)
{
    CUiBenchEnv env("vncraftopen");
    CVnsvcbenchCrafter items;
    VendorServiceOffer offer = {};
    offer.service = CHAR_TRANSACTION_CRAFT;
    offer.goods = {1.0f, uint32_t(items.goods.size()), items.goods.data()};
    {
        // The page lists every good and its cache holds every stack.
        const uint32_t window = VnsvcbenchOpen(&env, offer);
        const uint32_t page = VnsvcbenchPage(window);
        const uint32_t list = CtlViewGetPage(FrameGetChild(page, VN_CRAFT_LIST));
        uint32_t total = 0;
        for (uint32_t element : items.elements)
            total += VnElementCacheGetTotal(element);
        bool listed = page != 0;
        for (uint32_t good : items.goods)
            listed = listed && CtlFrameListGetItemFrameId(list, good) != 0;
        if (!listed || total == 0)
            VnsvcbenchFail("the crafter page did not list its goods over the stacks");
        FrameDestroy(window);
        env.Step(1.0f / 60);
    }
    for (auto _ : state) {
        const uint32_t window = VnsvcbenchOpen(&env, offer);
        state.PauseTiming();
        FrameDestroy(window);
        env.Step(1.0f / 60);
        state.ResumeTiming();
    }
    state.counters["goods"] = VNSVCBENCH_GOODS;
    state.counters["stacks"] = VNSVCBENCH_STACKS;
}
BENCHMARK(BM_VnCraftOpeningFrame)->Unit(benchmark::kMillisecond);

// A frame of the open tabard page of a guild leader's guild with a cape.
void BM_VnGuildTabardSteadyFrame(benchmark::State& state)
{
    CUiBenchEnv env("vntabardframe", BenchRecorderExecute);
    ItemCliReset();
    ItemCliInventoryCreate(1, false);
    ItemCliAddGold(1, 5000);
    GuildCliReset();
    GuildCliContext* context = GuildCliGetContext();
    GuildCliGuild& guild = context->guilds[VNSVCBENCH_GUILD];
    guild.id = VNSVCBENCH_GUILD;
    guild.name = u"Tallow Keepers";
    guild.tag = u"TK";
    guild.status = 40;
    guild.cape = {0x12, 0x34, 0x56, 1, 1, 12, 3};
    context->playerGuildId = VNSVCBENCH_GUILD;
    context->playerRank = 5;
    context->loaded = 1;
    VendorServiceOffer offer = {};
    offer.service = CHAR_TRANSACTION_GUILD_TABARD;
    offer.value = 1000;
    const uint32_t window = VnsvcbenchOpen(&env, offer);
    const uint32_t page = VnsvcbenchPage(window);
    uint32_t mode = 0;
    FrameSendMessage(page, VN_GUILD_MSG_GET_MODE, nullptr, &mode);
    if (!page || mode != VN_GUILD_MODE_DESIGNER)
        VnsvcbenchFail("the tabard page is not in its designer mode");
    // A second for the opening to come to rest: the swatches ease to their
    // sizes and the emblem grid scrolls its emblem into view.
    for (int i = 0; i < 60; ++i)
        env.Step(1.0f / 60);
    BenchStepSteadyFrames(state, env);
    state.counters["limit_allocations"] = 0;
    FrameDestroy(window);
    env.Step(1.0f / 60);
    GuildCliReset();
    ItemCliReset();
}
BENCHMARK(BM_VnGuildTabardSteadyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
