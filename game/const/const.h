// The game's fixed tables: shared sizes and sentinels, the table view through
// which the algorithms read rows, and the loader hook through which content
// replaces the built-in rows.
//
// Every accessor takes unsigned indexes, checks them against the table's size
// and returns a row or a field; an index out of range is a fatal assertion
// unless the accessor says it clamps or answers a default.
#pragma once

#include "base/rtl/rtlcore.h"

#include <cstdint>

// Sentinels.
const uint32_t CONST_TEXT_NONE = 100298; // string id of no text
const uint32_t SKILLS = 3433;            // skill id of no skill
const uint32_t CONST_SKILL_NONE = SKILLS;
const uint32_t MISSIONS = 877; // map id of no map
const uint32_t CONST_MAP_NONE = MISSIONS;
const uint32_t EFFECTS = 2077; // effect id of no effect
const uint32_t CONST_EFFECT_NONE = EFFECTS;
const uint32_t CHAR_ATTRIBS = 51; // attribute id of no attribute
const uint32_t CONST_ATTRIB_NONE = CHAR_ATTRIBS;
const uint32_t TITLES = 48; // title index of no title
const uint32_t CONST_TITLE_NONE = TITLES;

const uint32_t CHAR_PROFESSION_NONE = 0;
const uint32_t CHAR_PROFESSIONS = 11;
const uint32_t CHAR_PROFESSION_ALL = 11; // where an operation says so
const uint32_t CHAPTERS = 6;
const uint32_t MISSION_CHAPTER_COUNT = 5;

// A reference to an archive file: {file id, zero}.
struct ConstFileRef
{
    uint32_t file;
    uint32_t zero;
};

// Rows of a table as the algorithms read them; tests hand them small tables.
template <class T>
struct TConstView
{
    const T* rows;
    unsigned count;

    const T& operator[](unsigned index) const
    {
        ASSERT_MSG(index < count, "index < count");
        return rows[index];
    }
};

// Tables whose built-in rows content can replace.
enum EConstTable
{
    CONST_TABLE_SKILL,   // ConstSkill
    CONST_TABLE_MISSION, // ConstMissionClientData
    CONST_TABLE_STORE,   // ConstStoreEntry
    CONST_TABLE_ATTRIB,  // ConstAttrib
    CONST_TABLE_EFFECT,  // ConstEffect
    CONST_TABLE_TITLE,   // ConstTitle
    CONST_TABLE_HERO,    // ConstHero
    CONST_TABLES
};

// The loader hook: copies `count` rows of `rowBytes` bytes (the table's row
// size) over rows [first, first + count) of a table and rebuilds what start-up
// derives from it (the attribute index, the store categories). Meant for
// start-up, before any reader runs; a row whose own id field disagrees with
// its index is refused (fatal).
void ConstTableLoad(EConstTable table, unsigned first, unsigned count, const void* rows,
                    unsigned rowBytes);

// Sorts `count` pointers in place by a numeric key with the tables' in-place
// quicksort (equal keys in no guaranteed order; the steps fix the result).
template <class T, class Key>
void ConstSortPointers(T** slots, unsigned count, Key key);

// The quicksort, kept in the header for its instances.
template <class T, class Key>
void ConstSortPointers(T** slots, unsigned count, Key key)
{
    struct Range
    {
        T** begin;
        T** end;
    };
    if (count < 2)
        return;
    Range stack[64];
    unsigned depth = 0;
    T** begin = slots;
    T** end = slots + count;
    for (;;) {
        const size_t n = size_t(end - begin);
        T* swap = begin[n / 2];
        begin[n / 2] = *begin;
        *begin = swap;
        const auto pivot = key(*begin);
        T** p = begin;
        T** r = end;
        T** q;
        for (;;) {
            ++p;
            while (p != end && key(*p) <= pivot)
                ++p;
            q = r - 1;
            while (q != begin && pivot <= key(*q))
                --q;
            if (q < p)
                break;
            swap = *p;
            *p = *q;
            *q = swap;
            r = q;
        }
        swap = *begin;
        *begin = *q;
        *q = swap;
        bool next = false;
        Range cont = {nullptr, nullptr};
        if (q - begin < end - p) {
            if (p + 1 < end) {
                ASSERT(depth < arrsize(stack));
                stack[depth++] = {p, end};
            }
            if (begin + 1 < q) {
                cont = {begin, q};
                next = true;
            }
        } else {
            if (begin + 1 < q) {
                ASSERT(depth < arrsize(stack));
                stack[depth++] = {begin, q};
            }
            if (p + 1 < end) {
                cont = {p, end};
                next = true;
            }
        }
        if (!next) {
            if (!depth)
                return;
            cont = stack[--depth];
        }
        begin = cont.begin;
        end = cont.end;
    }
}
