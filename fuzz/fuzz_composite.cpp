// The composite data file, a content file the client loads at start: any
// bytes parsed. A file that parses is queried everywhere (every type list of
// every race and profession, every row's type and match, the manifest and
// full file enumerations); its rows, written again by the realm's writer,
// are the bytes the file ends with (up to 3 stray bytes). A refused file
// leaves nothing loaded.
#include "fuzz/fuzzcommon.h"
#include "game/composite/compositedata.h"
#include "tools/content/contentcomposite.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    unsigned rows = 0;
    if (!CompositeDataParse(data, size)) {
        CompositeDataGetItems(&rows);
        FUZZ_CHECK(rows == 0 && CompositeDataGetSetCount() == 0);
        return 0;
    }
    const CompositeDataItem* items = CompositeDataGetItems(&rows);
    const unsigned sets = CompositeDataGetSetCount();
    FUZZ_CHECK(size >= 1 && sets == data[0]);
    for (unsigned race = 0; race <= sets; ++race)
        for (unsigned prof = 0; prof < COMPOSITE_PROFESSIONS; ++prof)
            for (unsigned type = 0; type < COMPOSITE_TYPES; ++type) {
                unsigned count = 0;
                const uint16_t* ids = CompositeDataGetIds(type, race, prof, &count);
                FUZZ_CHECK((ids == nullptr) == (count == 0));
                FUZZ_CHECK(race < sets || !ids);
                uint32_t sum = 0;
                for (unsigned i = 0; i < count; ++i)
                    sum += ids[i]; // inside the pool (the sanitizer checks)
                (void)sum;
            }

    ContentCompositeData rewritten;
    std::vector<uint32_t> all;
    for (unsigned id = 0; id < rows; ++id) {
        ContentCompositeRow row;
        row.word = items[id].word;
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if (row.word & (1u << slot))
                row.files.push_back(items[id].file[slot]);
        rewritten.rows.push_back(row);
        const unsigned type = CompositeGetType(id);
        FUZZ_CHECK(id ? type == items[id].word >> 22 : type == COMPOSITE_TYPES);
        FUZZ_CHECK(CompositeIsItem(id) == (id && type >= 14 && type < COMPOSITE_TYPES));
        const uint32_t one = id;
        CompositeEnumFiles(1, &one, &all);
    }
    FUZZ_CHECK(all.size() <= size_t(rows) * COMPOSITE_FILE_SLOTS);
    all.clear();
    CompositeEnumAllFiles(&all);
    FUZZ_CHECK(all.size() <= size_t(rows) * COMPOSITE_FILE_SLOTS);

    // The rows' own bytes: the writer with no sets writes one byte, then
    // the rows.
    const std::string tail = ContentCompositeWrite(rewritten).substr(1);
    FUZZ_CHECK(tail.size() <= size - 1);
    bool found = false;
    for (size_t extra = 0; extra < 4 && !found; ++extra)
        found = tail.size() + extra <= size &&
                std::memcmp(data + size - extra - tail.size(), tail.data(), tail.size()) == 0;
    FUZZ_CHECK(found);
    return 0;
}
