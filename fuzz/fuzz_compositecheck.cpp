// What composites read from outside besides the data file: a tabard record
// from a guild message (the first 28 bytes as seven words) is checked, and
// every part it keeps lies in its table; the same bytes as a model file's
// interface image chunk give an image span inside the chunk, which the
// image library then reads.
#include "engine/gr/grimage.h"
#include "fuzz/fuzzcommon.h"
#include "game/composite/compositecheck.h"
#include "game/const/constmisc.h"
#include "game/guild/guildcli.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    uint32_t words[7] = {};
    std::memcpy(words, data, size < sizeof(words) ? size : sizeof(words));
    GuildCliCape cape;
    cape.baseColour = words[0];
    cape.secondColour = words[1];
    cape.emblemColour = words[2];
    cape.pattern = words[3];
    cape.layerImage = words[4];
    cape.emblem = words[5];
    cape.trim = words[6];
    const bool sound = CompositeTabardCheck(&cape);
    FUZZ_CHECK(cape.trim <= 13 && cape.pattern < ConstPatternCount());
    FUZZ_CHECK(cape.emblem == COMPOSITE_TABARD_NONE || cape.emblem < ConstEmblemCount());
    FUZZ_CHECK(cape.layerImage == COMPOSITE_TABARD_NONE || cape.layerImage < ConstEmblemBgCount());
    FUZZ_CHECK(cape.baseColour < 256 && cape.secondColour < 256 && cape.emblemColour < 256);
    FUZZ_CHECK(!sound || std::memcmp(&cape, words, sizeof(words)) == 0);
    GuildCliCape again = cape;
    FUZZ_CHECK(CompositeTabardCheck(&again));

    unsigned offset = 0, length = 0;
    if (CompositeUiImageFind(data, unsigned(size), &offset, &length)) {
        FUZZ_CHECK(offset >= 16 && length > 0 && size_t(offset) + length == size);
        GrImageBits bits = nullptr;
        unsigned format = 0, levels = 0;
        GrDims dims = {};
        if (GrImageLoadFromMemory(length, data + offset, &bits, nullptr, &format, &dims, &levels))
            GrImageFree(bits);
    }
    return 0;
}
