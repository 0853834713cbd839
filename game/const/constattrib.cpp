// Attributes, titles, heroes and feats.
#include "game/const/constattrib.h"
#include "base/rtl/rtlmem.h"
#include "game/const/constint.h"

#include "game/const/data/attrib.inc"

// Holds pointers into s_attrib, sorted by profession, not copies of the rows.
static const ConstAttrib* s_attribIndex[CHAR_ATTRIBS];

void ConstAttribBuildIndex(const ConstAttrib** index, const ConstAttrib* rows, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        index[i] = &rows[i];
    // The sort does not keep equal keys in order, so attributes of one profession need not come
    // out by ascending id.
    ConstSortPointers(index, count, [](const ConstAttrib* row) { return row->profession; });
}

static bool ConstAttribInit()
{
    ConstAttribBuildIndex(s_attribIndex, s_attrib, CHAR_ATTRIBS);
    return true;
}

// Initialising this static fills the index during start-up, without an explicit call.
static const bool s_attribInit = ConstAttribInit();

uint32_t ConstAttribGetProfession(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_attrib), "index < arrsize(s_attrib)");
    return uint32_t(s_attrib[index].profession);
}

uint32_t ConstAttribGetNameText(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_attrib), "index < arrsize(s_attrib)");
    return s_attrib[index].name;
}

uint32_t ConstAttribGetDescText(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_attrib), "index < arrsize(s_attrib)");
    return s_attrib[index].description;
}

bool ConstAttribIsPrimary(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_attrib), "index < arrsize(s_attrib)");
    return s_attrib[index].primary != 0;
}

unsigned ConstAttribFindIn(const ConstAttrib* const* index, unsigned count, int profession,
                           unsigned* cursor)
{
    ASSERT(index && cursor);
    // A zero cursor starts a binary search for the first row of the profession. With professions
    // 1, 1, 2, 2, 2 and a search for 2, low and high meet at 2; the calls return rows 2, 3 and 4,
    // then CHAR_ATTRIBS. After a hit the cursor is at least 1, so the search is not repeated.
    if (!*cursor) {
        unsigned low = 0, high = count;
        while (low < high) {
            const unsigned mid = (low + high) / 2;
            if (index[mid]->profession < profession)
                low = mid + 1;
            else
                high = mid;
        }
        *cursor = low;
    }
    const unsigned position = *cursor;
    // At the end of the run the cursor stays put, so further calls give CHAR_ATTRIBS again.
    if (position >= count || index[position]->profession != profession)
        return CHAR_ATTRIBS;
    *cursor = position + 1;
    return index[position]->attribId;
}

unsigned ConstAttribFind(int profession, unsigned* cursor)
{
    (void)s_attribInit;
    return ConstAttribFindIn(s_attribIndex, CHAR_ATTRIBS, profession, cursor);
}

const ConstTitle* ConstTitleGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_titleClientData), "index < arrsize(s_titleClientData)");
    return &s_titleClientData[index];
}

const ConstHero* ConstHeroGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_heroClientData), "index < arrsize(s_heroClientData)");
    return &s_heroClientData[index];
}

const ConstFeat* ConstFeatGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_featData), "index < arrsize(s_featData)");
    return &s_featData[index];
}

void ConstAttribLoadRows(unsigned first, unsigned count, const void* rows)
{
    // The caller must keep first + count within the table.
    MemCopy(&s_attrib[first], rows, size_t(count) * sizeof(ConstAttrib));
    // New rows may change professions, and the binary search relies on sorted order, so the whole
    // index is rebuilt.
    ConstAttribInit();
}

void ConstTitleLoadRows(unsigned first, unsigned count, const void* rows)
{
    // Nothing is derived from the titles here, so the copy is enough.
    MemCopy(&s_titleClientData[first], rows, size_t(count) * sizeof(ConstTitle));
}

void ConstHeroLoadRows(unsigned first, unsigned count, const void* rows)
{
    MemCopy(&s_heroClientData[first], rows, size_t(count) * sizeof(ConstHero));
}
