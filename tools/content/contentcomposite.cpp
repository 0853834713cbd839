#include "tools/content/contentcomposite.h"

#include "base/rtl/file.h"
#include "tools/modeltool/modelfigure.h"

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

namespace {

// The figure's file ids, from CONTENT_COMPOSITE_FIGURE_FILES on.
const uint32_t CONTENT_FIGURE_SKELETON_FILE = 0;
const uint32_t CONTENT_FIGURE_PART_FILE = 1;     // + the shared part (head, hair, feet, arms)
const uint32_t CONTENT_FIGURE_CAPE_FILE = 5;
const unsigned CONTENT_FIGURE_CAPE_TYPE = 9;
const uint32_t CONTENT_FIGURE_BODY_FILE = 0x10;  // + 2 x profession, + 1 for the legs
const uint32_t CONTENT_FIGURE_TEXTURE = 0x40;    // + the shared part
const uint32_t CONTENT_FIGURE_CAPE_TEXTURE = 0x44; // drawn only without the design
const uint32_t CONTENT_FIGURE_BODY_TEXTURE = 0x50; // + 2 x profession, + 1 for the legs

const uint32_t CONTENT_FIGURE_PROFESSION_COLORS[CONTENT_COMPOSITE_FIGURE_PROFESSIONS] = {
    0x909090, 0xB03A2E, 0x3F8F3A, 0x2F5FA8, 0x6B3F8F, 0x2F8F8A,
    0xC08A30, 0x8F2F6A, 0xD0C8B0, 0x6A6A30, 0x404858,
};
// Skin, hair, feet (boots) and forearms with hands (skin).
const uint32_t CONTENT_FIGURE_SHARED_COLORS[4] = {0xD9A47C, 0x4A3020, 0x3B2A1E, 0xD9A47C};
const MwFigurePart CONTENT_FIGURE_SHARED_PARTS[4] = {MW_FIGURE_HEAD, MW_FIGURE_HAIR,
                                                     MW_FIGURE_FEET, MW_FIGURE_ARMS};
// The composite's link points, in the order the figure hangs them: the
// weapon link at the right hand, the off-hand link at the left, the back
// (0x2AE38F) and the head (0x9A20, the point the character views close in
// on).
const uint32_t CONTENT_FIGURE_LINKS[4] = {0x5F19EA9B, 0x0932B878, 0x002AE38F, 0x00009A20};

uint32_t ContentFigureDarker(uint32_t rgb)
{
    uint32_t out = 0;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= (((rgb >> shift) & 0xFF) * 3 / 5) << shift;
    return out;
}

std::u16string ContentFigureName(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return name;
}

// A row of geometry only: both sexes' geometry slots name the file.
ContentCompositeRow ContentFigureRow(unsigned type, uint32_t file)
{
    return {ContentCompositeWord(type, 0, 0x21), {file, file}};
}

} // namespace

uint32_t ContentCompositeFigureColor(unsigned profession)
{
    return CONTENT_FIGURE_PROFESSION_COLORS[profession % CONTENT_COMPOSITE_FIGURE_PROFESSIONS];
}

ContentCompositeFigureContent ContentCompositeFigure()
{
    const uint32_t base = CONTENT_COMPOSITE_FIGURE_FILES;
    ContentCompositeFigureContent out;
    ContentCompositeData& data = out.data;
    data.sets = CONTENT_COMPOSITE_FIGURE_RACES;
    data.rows.resize(CONTENT_COMPOSITE_FIGURE_CAPE + 1);
    out.files.push_back({base + CONTENT_FIGURE_SKELETON_FILE,
                         MwBuildFile(MwMakeFigureSkeleton(CONTENT_FIGURE_LINKS))});
    data.rows[CONTENT_COMPOSITE_FIGURE_SKELETON] =
        ContentFigureRow(1, base + CONTENT_FIGURE_SKELETON_FILE);
    // The shared parts: head (a face type), hair (a hair type), feet
    // (type 5) and forearms (type 4).
    const unsigned sharedTypes[4] = {11, 13, 5, 4};
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t texture = base + CONTENT_FIGURE_TEXTURE + i;
        const uint32_t model = base + CONTENT_FIGURE_PART_FILE + i;
        out.files.push_back({texture, MwMakeFlatTexture(CONTENT_FIGURE_SHARED_COLORS[i])});
        out.files.push_back(
            {model, MwBuildFile(MwMakeFigurePart(CONTENT_FIGURE_SHARED_PARTS[i],
                                                 ContentFigureName(texture)))});
        data.rows[CONTENT_COMPOSITE_FIGURE_HEAD + i] = ContentFigureRow(sharedTypes[i], model);
    }
    // The cape: the emblem type, which the composite paints with the
    // guild's design.
    out.files.push_back({base + CONTENT_FIGURE_CAPE_TEXTURE, MwMakeFlatTexture(0xE0E0E0)});
    out.files.push_back(
        {base + CONTENT_FIGURE_CAPE_FILE,
         MwBuildFile(MwMakeFigurePart(MW_FIGURE_CAPE,
                                      ContentFigureName(base + CONTENT_FIGURE_CAPE_TEXTURE)))});
    data.rows[CONTENT_COMPOSITE_FIGURE_CAPE] =
        ContentFigureRow(CONTENT_FIGURE_CAPE_TYPE, base + CONTENT_FIGURE_CAPE_FILE);
    for (unsigned p = 0; p < CONTENT_COMPOSITE_FIGURE_PROFESSIONS; ++p) {
        const uint32_t colors[2] = {ContentCompositeFigureColor(p),
                                    ContentFigureDarker(ContentCompositeFigureColor(p))};
        const MwFigurePart parts[2] = {MW_FIGURE_BODY, MW_FIGURE_LEGS};
        // The torso is the upper body part (type 3, the composite's
        // component 3 that the appearance pickers show under the head);
        // the legs are type 6.
        const unsigned types[2] = {3, 6};
        for (unsigned k = 0; k < 2; ++k) {
            const uint32_t texture = base + CONTENT_FIGURE_BODY_TEXTURE + 2 * p + k;
            const uint32_t model = base + CONTENT_FIGURE_BODY_FILE + 2 * p + k;
            out.files.push_back({texture, MwMakeFlatTexture(colors[k])});
            out.files.push_back(
                {model, MwBuildFile(MwMakeFigurePart(parts[k], ContentFigureName(texture)))});
            data.rows[CONTENT_COMPOSITE_FIGURE_BODY + 2 * p + k] = ContentFigureRow(types[k], model);
        }
        for (unsigned race = 0; race < CONTENT_COMPOSITE_FIGURE_RACES; ++race) {
            auto list = [&](unsigned type, uint16_t id) { data.lists[{race, p, type}] = {id}; };
            list(1, CONTENT_COMPOSITE_FIGURE_SKELETON);
            list(2, CONTENT_COMPOSITE_FIGURE_SKELETON);
            list(10, CONTENT_COMPOSITE_FIGURE_HEAD);
            list(11, CONTENT_COMPOSITE_FIGURE_HEAD);
            list(12, CONTENT_COMPOSITE_FIGURE_HAIR);
            list(13, CONTENT_COMPOSITE_FIGURE_HAIR);
            list(5, CONTENT_COMPOSITE_FIGURE_FEET);
            list(4, CONTENT_COMPOSITE_FIGURE_ARMS);
            list(3, uint16_t(CONTENT_COMPOSITE_FIGURE_BODY + 2 * p));
            list(6, uint16_t(CONTENT_COMPOSITE_FIGURE_BODY + 2 * p + 1));
            list(CONTENT_FIGURE_CAPE_TYPE, CONTENT_COMPOSITE_FIGURE_CAPE);
        }
    }
    return out;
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
