// Composing an item's name and description from 64 modifier words: attribute
// parts, notes, triple lines, skill lines and colours, as a tooltip asks.
#include "engine/text/text.h"
#include "game/item/itemname.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times how long ItemNameCompose takes for one item carrying 64 modifier words. The helper packs a
// word with the id from bit 20, a1 from bit 8 and a2 in the low bits, so (633, 3, 9) gives
// 0x27900309. The benchmark fills the list once, then composes from the same request in each pass
// and recycles the text buffers after it.
uint32_t ItemnamebenchWord(uint32_t id, uint32_t a1, uint32_t a2 = 0)
{
    return id << 20 | a1 << 8 | a2;
}

void BM_ItemNameCompose64(benchmark::State& state)
{
    const std::u16string base = TextEncodeId(5000);
    std::vector<uint32_t> words;
    words.push_back(ItemnamebenchWord(633, 3, 9));
    // Groups of seven words add 62 more; the ninth group is cut after six, which leaves the last
    // place for the terminator.
    while (words.size() < 63) {
        const uint32_t n = uint32_t(words.size());
        const uint32_t group[] = {ItemnamebenchWord(7, 0, (n % 40) << 1),
                                  ItemnamebenchWord(1, n % 40, 5),
                                  ItemnamebenchWord(3, 0),
                                  ItemnamebenchWord(527, n % 30, 0),
                                  ItemnamebenchWord(620, 0, n % 9),
                                  ItemnamebenchWord(580, n % 50, 0),
                                  ItemnamebenchWord(587, n % 14, 0) | 0x80000};
        for (uint32_t word : group)
            if (words.size() < 63)
                words.push_back(word);
    }
    words.push_back(ITEM_CODE_TERMINATOR_WORD);
    ItemNameRequest request;
    request.baseName = base.c_str();
    request.type = 2;
    request.quantity = 5;
    request.requestFlags = ITEM_NAME_REQ_ALL;
    request.itemFlags = 0x1;
    request.unitValue = 1500;
    request.goldValue = 1000;
    // The count includes the terminator: 63 + 1 = 64.
    request.modifierCount = uint32_t(words.size());
    request.modifiers = words.data();
    for (auto _ : state) {
        const ItemNameResult result = ItemNameCompose(request);
        benchmark::DoNotOptimize(result.description);
        TextBufferRecycle();
    }
}
BENCHMARK(BM_ItemNameCompose64);

} // namespace
