#include "tools/content/contentcomposite.h"

#include <bit>

namespace {

const unsigned CONTENT_COMPOSITE_PROFESSIONS = 11;
const unsigned CONTENT_COMPOSITE_TYPES = 20;
const unsigned CONTENT_COMPOSITE_SLOTS = 11;

void Put16(std::string* out, uint16_t value)
{
    out->push_back(char(value & 0xff));
    out->push_back(char(value >> 8));
}

void Put32(std::string* out, uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        out->push_back(char((value >> (8 * i)) & 0xff));
}

// A small deterministic generator (the sample must not change between runs).
struct ContentCompositeRandom
{
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

} // namespace

uint32_t ContentCompositeWord(unsigned type, unsigned profession, uint32_t slots, uint32_t flags)
{
    return (uint32_t(type) << 22) | ((uint32_t(profession) & 0xf) << 18) | (slots & 0x7ff) |
           (flags & ~0xfffc07ffu);
}

ContentCompositeData ContentCompositeItems(const std::map<unsigned, uint32_t>& models)
{
    ContentCompositeData data;
    data.rows.resize(models.empty() ? 1 : models.rbegin()->first + 1);
    for (const auto& [id, file] : models)
        data.rows[id] = ContentCompositeRow{ContentCompositeWord(14, 0, 1u << 10), {file}};
    return data;
}

std::string ContentCompositeWrite(const ContentCompositeData& data)
{
    std::string out;
    out.push_back(char(data.sets));
    for (unsigned set = 0; set < data.sets; ++set) {
        for (unsigned prof = 0; prof < CONTENT_COMPOSITE_PROFESSIONS; ++prof) {
            for (unsigned type = 0; type < CONTENT_COMPOSITE_TYPES; ++type) {
                auto it = data.lists.find({set, prof, type});
                const size_t count = it == data.lists.end() ? 0 : it->second.size();
                Put16(&out, uint16_t(count));
                for (size_t i = 0; i < count; ++i)
                    Put16(&out, it->second[i]);
            }
        }
    }
    for (const ContentCompositeRow& row : data.rows) {
        Put32(&out, row.word);
        unsigned next = 0;
        for (unsigned slot = 0; slot < CONTENT_COMPOSITE_SLOTS; ++slot)
            if (row.word & (1u << slot)) {
                Put32(&out, next < row.files.size() ? row.files[next] : 0);
                ++next;
            }
    }
    return out;
}

ContentCompositeData ContentCompositeSample(unsigned rows, uint32_t seed)
{
    ContentCompositeData data;
    data.sets = 3;
    ContentCompositeRandom random{seed ? seed : 1};
    data.rows.push_back({});
    uint32_t nextFile = 0x30000;
    for (unsigned id = 1; id < rows; ++id) {
        const unsigned type = random.Next() % CONTENT_COMPOSITE_TYPES;
        const unsigned prof = random.Next() % CONTENT_COMPOSITE_PROFESSIONS;
        // Body parts carry both sexes' geometry and textures; items their
        // shared geometry and a texture pair.
        const uint32_t slots = type >= 14 ? (0x400 | 0x006) : (random.Next() & 0x3ff) | 0x021;
        const uint32_t flags =
            (id % 97 == 0 ? 0x20000 : 0) | (id % 5 == 0 ? 0x800 : 0) | (id % 7 == 0 ? 0x4000 : 0);
        ContentCompositeRow row;
        row.word = ContentCompositeWord(type, prof, slots, flags);
        for (int n = std::popcount(slots); n > 0; --n) {
            row.files.push_back(nextFile);
            nextFile += 2; // room for a half-size companion
        }
        data.rows.push_back(row);
        const unsigned set = random.Next() % data.sets;
        data.lists[{set, prof, type}].push_back(uint16_t(id & 0xffff));
    }
    return data;
}

std::string ContentCompositeBreakBytes(const std::string& good, ContentCompositeBreak kind)
{
    switch (kind) {
        case CONTENT_COMPOSITE_EMPTY:
            return std::string();
        case CONTENT_COMPOSITE_LIST_CUT:
            // The set count and the first list's count promise ids that
            // are not there.
            return std::string("\x01\x05\x00\x01\x00", 5);
        case CONTENT_COMPOSITE_ROW_CUT:
            return good.size() > 2 ? good.substr(0, good.size() - 2) : std::string();
    }
    return std::string();
}
