// Item names and descriptions: the input as a modifier list for the name
// builder. Bytes 0 to 3 give the item type, the request flags (two bytes)
// and the quantity; the rest are modifier words (little-endian), at most 64.
// Every composition gives well-formed coded texts, whatever the words'
// arguments name.
#include "fuzz/fuzzcommon.h"
#include "engine/text/text.h"
#include "game/item/itemname.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    std::vector<uint32_t> words((size - 4) / 4);
    if (words.size() > 64)
        words.resize(64);
    if (!words.empty())
        std::memcpy(words.data(), data + 4, words.size() * 4);

    static const std::u16string base = TextEncodeId(5000);
    for (uint32_t itemFlags : {0u, 0x10u, 0x10000010u, 0xFFFFFFFFu}) {
        ItemNameRequest request;
        request.baseName = base.c_str();
        request.type = data[0];
        request.requestFlags = data[1] | uint32_t(data[2]) << 8;
        request.quantity = data[3];
        request.value = data[3];
        request.itemFlags = itemFlags;
        request.unitValue = 1500;
        request.goldValue = data[3] * 1000u;
        request.modifierCount = uint32_t(words.size());
        request.modifiers = words.data();
        const ItemNameResult result = ItemNameCompose(request);
        FUZZ_CHECK(TextValidateCoded(result.name));
        FUZZ_CHECK(TextValidateCoded(result.singularName));
        FUZZ_CHECK(!*result.description || TextValidateCoded(result.description));
    }
    TextBufferRecycle();
    return 0;
}
