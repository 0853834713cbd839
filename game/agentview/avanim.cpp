// Character animation sets: (weapon kind, animation) resolved to a sequence
// of the character's model, cached per model file in 16-bit slots.
#include "game/agentview/avanim.h"

#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Ties a weapon kind to the letter that ends its sequence codes and to the order in which other
// kinds stand in when the model lacks a sequence for it.
struct AnimWeapon
{
    char letter;
    uint8_t order[8]; // the kinds tried for this one, itself first
};

// Indexed by weapon kind, so the row order is part of the data: order[0] of a row is the row's own
// index, and the numbers in order are rows of this same table. A list holds eight of the twelve
// kinds; AnimSetSearch tries the other four afterwards.
const AnimWeapon ANIM_WEAPONS[ANIM_WEAPON_KINDS] = {
    {'u', {0, 1, 9, 5, 3, 4, 8, 7}},  {'s', {1, 9, 5, 0, 3, 4, 8, 7}},
    {'w', {2, 1, 9, 5, 0, 3, 4, 7}},  {'h', {3, 4, 2, 1, 9, 0, 8, 7}},
    {'b', {4, 1, 2, 9, 0, 3, 8, 7}},  {'t', {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', {6, 3, 4, 0, 1, 8, 7, 9}},  {'r', {7, 1, 2, 8, 9, 0, 4, 3}},
    {'c', {8, 7, 1, 2, 9, 0, 3, 4}},  {'d', {9, 1, 2, 5, 0, 3, 8, 4}},
    {'y', {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', {11, 5, 1, 8, 2, 7, 3, 9}},
};

// Indexed by animation number. The first two columns are sequence codes without a weapon letter.
// Values from -4 to -1 are not codes and AnimSetSearch skips them, so a row such as {-3, -1}
// resolves to no sequence in a set.
const CharAnimation CHAR_ANIMATION_TABLE[CHAR_ANIMATIONS] = {
    {int32_t(0x33E48DF5), -1, 0, 0, 0, 0, 0, 0},
    {int32_t(0x33E48D3C), -1, 0, 0, 0, 0, 0, 0},
    {int32_t(0x33E46F23), -1, 0, 0, 0, 0, 0, 0},
    {int32_t(0x3712868A), -1, 1, 0, 0, 0, 32, 0},
    {int32_t(0x372F7BDC), -1, 16, 0, 0, 0, 0, 4},
    {int32_t(0x370D234D), int32_t(0x33E3FEA7), 16, 0, 0, 0, 0, 4},
    {int32_t(0x33E46E31), -1, 16, 0, 0, 0, 0, 4},
    {int32_t(0x37128598), -1, 17, 0, 0, 0, 32, 4},
    {int32_t(0x31B7057B), -1, 24, 0, 0, 0, 0, 4},
    {int32_t(0x372F7CCE), -1, 24, 0, 0, 0, 0, 4},
    {int32_t(0x300025FB), -1, 24, 0, 0, 0, 0, 4},
    {int32_t(0x370D243F), -1, 24, 0, 0, 0, 0, 4},
    {-3, -1, 32, 0, 2, 0, 0, 4},
    {-3, -1, 32, 0, 2, 0, 0, 0},
    {int32_t(0x3001CE8E), -1, 48, 0, 0, 0, 0, 4},
    {int32_t(0x30022D0D), -1, 48, 0, 0, 0, 0, 4},
    {int32_t(0x33BBD495), -1, 48, 0, 0, 0, 0, 4},
    {int32_t(0x365BE353), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x337428C9), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x3712C1C2), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x372C6088), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x365BD0E4), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x37136D6F), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x372D0C35), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x365BEA51), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x304ED229), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x304FEF53), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x371386DC), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x372D25A2), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x35A3BF31), int32_t(0x00000000), 64, 0, 8, 0, 0, 0},
    {int32_t(0x365BF223), int32_t(0x37316AC3), 64, 0, 8, 0, 0, 0},
    {int32_t(0x36FF1A97), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x304FEF10), -1, 64, 0, 8, 0, 0, 0},
    {int32_t(0x35B1C59C), -1, 80, 0, 0, 0, 0, 4},
    {int32_t(0x33D7112B), int32_t(0x300F0B66), 80, 0, 1024, 0, 0, 4},
    {int32_t(0x3712868A), -1, 272, 0, 0, 32, 0, 0},
    {int32_t(0x30321B82), -1, 272, 0, 1, 0, 0, 0},
    {int32_t(0x3158BD67), -1, 272, 0, 1, 0, 0, 0},
    {int32_t(0x36557AF2), -1, 272, 0, 1, 0, 0, 0},
    {int32_t(0x3719E6E0), -1, 272, 0, 1, 0, 0, 0},
    {int32_t(0x305EA15B), -1, 272, 0, 0, 0, 0, 0},
    {int32_t(0x337C96C1), -1, 288, 0, 0, 32, 0, 4},
    {int32_t(0x3001DCFE), -1, 288, 0, 0, 32, 0, 4},
    {int32_t(0x3011E7B1), -1, 288, 0, 0, 32, 0, 4},
    {int32_t(0x34D2901F), -1, 288, 1, 0, 32, 0, 4},
    {-4, -1, 288, 0, 0, 0, 0, 4},
    {int32_t(0x34249693), -1, 288, 0, 1, 0, 0, 4},
    {int32_t(0x35621277), -1, 288, 0, 1, 0, 0, 4},
    {int32_t(0x30398267), -1, 288, 0, 1, 0, 0, 4},
    {int32_t(0x3160244C), -1, 288, 0, 1, 0, 0, 4},
    {int32_t(0x305009BE), -1, 288, 0, 1, 0, 0, 4},
    {int32_t(0x3176ABA3), -1, 288, 0, 1, 0, 0, 4},
    {int32_t(0x37306E37), int32_t(0x30500FF1), 288, 0, 1, 0, 0, 4},
    {int32_t(0x338019B5), -1, 384, 0, 0, 0, 0, 4},
    {int32_t(0x36738A6D), -1, 384, 0, 0, 0, 0, 4},
    {int32_t(0x338019B5), int32_t(0x36D2D133), 512, 0, 1040, 0, 0, 4},
    {int32_t(0x3001EFF5), -1, 513, 0, 1040, 0, 0, 4},
    {int32_t(0x33E47BF0), -1, 512, 0, 1040, 0, 0, 0},
    {int32_t(0x33D7112B), int32_t(0x300F0B66), 513, 0, 1040, 0, 0, 4},
    {-2, -1, 768, 0, 0, 0, 0, 4},
    {-2, -1, 768, 0, 0, 0, 0, 0},
    {int32_t(0x30213BC4), -1, 1280, 0, 0, 0, 0, 7},
    {int32_t(0x30213BC4), -1, 1280, 0, 1024, 0, 0, 4},
};

// The same bits as the -1 of the animation table, and the result for a code that does not exist.
const uint32_t SEQ_NONE = 0xFFFFFFFF;

// {code, first fallback, second fallback, model fallback}.
const uint32_t SEQ_FALLBACK_ROWS[][4] = {
    {0x337C96C1, 0x3712868A, SEQ_NONE, 0x9F04883F},
    {0x34D2901F, 0x337C96C1, 0x3712868A, 0x9F04883F},
    {0x30213BC4, 0x3001EFF5, SEQ_NONE, 0x9F04883F},
    {0x3001DCFE, 0x337C96C1, 0x3712868A, 0x9F04883F},
    {0x33E47BF0, SEQ_NONE, SEQ_NONE, SEQ_NONE},
    {0x3001EFF5, 0x338019B5, SEQ_NONE, 0x9F04883F},
    {0x37128598, 0x3712868A, 0x33E46F23, SEQ_NONE},
    {0x33E46E31, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x370D234D, 0x33E48D3C, SEQ_NONE, SEQ_NONE},
    {0x372F7BDC, 0x33E48DF5, SEQ_NONE, SEQ_NONE},
    {0x30022D0D, 0x3001CE8E, SEQ_NONE, SEQ_NONE},
    {0x3001CE8E, 0x3001EFF5, SEQ_NONE, 0x9F04883F},
    {0x3011E7B1, 0x337C96C1, SEQ_NONE, 0x9F04883F},
    {0x35B1C59C, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x365BD0E4, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x37136D6F, 0x371386DC, 0x365BEA51, 0x9F04883F},
    {0x372D0C35, 0x372D25A2, 0x365BEA51, 0x9F04883F},
    {0x35A3BF31, 0x365BE353, 0x365BEA51, 0x9F04883F},
    {0x365BEA51, 0x37316AC3, 0x365BE353, 0x9F04883F},
    {0x371386DC, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x372D25A2, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x304ED229, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x304FEF53, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x37316AC3, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x300025FB, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x33E48D3C, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x305EA15B, 0x30321B82, 0x3158BD67, 0x9F04883F},
    {0x34249693, 0x35731EB7, 0x305009BE, 0x9F04883F},
    {0x30398267, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x3160244C, 0x30398267, 0x305009BE, 0x9F04883F},
    {0x305009BE, 0x3176ABA3, 0x337C96C1, 0x9F04883F},
    {0x3176ABA3, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x3869A0D8, 0x3712868A, SEQ_NONE, SEQ_NONE},
    {0x37306E37, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x30500FF1, 0x37306E37, 0x337C96C1, 0x9F04883F},
    {0x35621277, 0x35731EB7, 0x305009BE, 0x9F04883F},
    {0x30321B82, 0x3158BD67, 0x3712868A, 0x9F04883F},
    {0x3158BD67, 0x30321B82, 0x3712868A, 0x9F04883F},
    {0x36557AF2, 0x30321B82, 0x3158BD67, 0x9F04883F},
    {0x3719E6E0, 0x30321B82, 0x33E46F23, 0x9F04883F},
    {0x300F0B66, 0x3712868A, SEQ_NONE, SEQ_NONE},
    {0x3712868A, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x33D7112B, 0x300F0B66, 0x3712868A, SEQ_NONE},
    {0x33E46F23, 0x3712868A, SEQ_NONE, SEQ_NONE},
    {0x370D243F, 0x33D7112B, SEQ_NONE, SEQ_NONE},
    {0x372F7CCE, 0x370D243F, SEQ_NONE, SEQ_NONE},
    {0x338019B5, SEQ_NONE, SEQ_NONE, SEQ_NONE},
    {0x36FF1A97, 0x304FEF10, 0x33E46F23, 0x9F04883F},
    {0x304FEF10, 0x36FF1A97, 0x33E46F23, 0x9F04883F},
    {0x33E48DF5, 0x33E48D3C, 0x33E46F23, SEQ_NONE},
    {0x36738A6D, 0x338019B5, SEQ_NONE, SEQ_NONE},
    {0x31B7057B, 0x300025FB, 0x33E46F23, SEQ_NONE},
    {0x33BBD495, 0x300F0B66, 0x305009BE, 0x9F04883F},
    {0x337428C9, 0x365BE353, SEQ_NONE, 0x9F04883F},
    {0x3712C1C2, 0x365BE353, SEQ_NONE, 0x9F04883F},
    {0x372C6088, 0x365BE353, SEQ_NONE, 0x9F04883F},
    {0x365BE353, 0x365BEA51, 0x337428C9, 0x9F04883F},
};
// Derived from the array, so an added row also enlarges the hash table and the model pairs.
const unsigned SEQ_FALLBACK_ROW_COUNT = sizeof(SEQ_FALLBACK_ROWS) / sizeof(SEQ_FALLBACK_ROWS[0]);
// The weapon letters whose extended codes get the model fallback.
const char SEQ_FALLBACK_LETTERS[] = "bhwsutpd";

// Full codes with their last letter already appended. Each one ends in letter index 4, which lets
// AnimSetFill reject most codes with one remainder before it searches this list.
const uint32_t ANIM_IDLE_CODES[] = {0x3036F616, 0x313AC9D1, 0x358F8A7B,
                                    0x48A1B171, 0x5E4178FF, 0xBEC590C6};
const unsigned ANIM_IDLE_LETTER = 4; // e

// One slot per weapon kind and animation, with the kinds of one animation side by side: kind 3 of
// animation 5 is slot 3 + 5 * 12 = 63.
const unsigned ANIM_SLOTS = ANIM_WEAPON_KINDS * CHAR_ANIMATIONS;
// Zero can mark an unresolved slot because entry 0 of a set is a placeholder that no search
// returns.
const uint16_t ANIM_SLOT_UNRESOLVED = 0;
const uint16_t ANIM_SLOT_ABSENT = 0xFFFF;
// Entry indices run from 1 to below the absent mark.
const unsigned ANIM_ENTRIES_MAX = 0xFFFE;
const unsigned ANIM_FILE_NAME_CHARS = 260;
// A parked set is dropped once it has been unused for longer than this, but only when a purge
// runs, and purges are at least ANIM_PURGE_MS apart. A set released at 0 s with purges at 59 s and
// 74 s goes in the second one.
const uint32_t ANIM_PARK_MS = 60000;
const uint32_t ANIM_PURGE_MS = 15000;

// The fallback table: an open hash table of rows with linear probing, and
// the pairs for the model module.
struct SeqFallbackTable
{
    std::vector<int32_t> slots; // row index, -1 empty
    uint32_t mask = 0;
    std::vector<std::array<uint32_t, 2>> pairs;

    // Hashes each row by its code, then expands the rows that have a model fallback into one pair
    // per weapon letter, since the model module is given full codes.
    SeqFallbackTable()
    {
        unsigned size = 1;
        // Leaves at least one slot empty, which is what ends the probing in Find for an unknown
        // code. The 57 rows need 58 slots, giving 64, and the next step doubles that to 128 to
        // keep probe runs short. The size must stay a power of two because mask is used in place
        // of a remainder.
        while (size < SEQ_FALLBACK_ROW_COUNT + 1)
            size <<= 1;
        if (size != SEQ_FALLBACK_ROW_COUNT + 1)
            size <<= 1;
        slots.assign(size, -1);
        mask = size - 1;
        for (unsigned row = 0; row < SEQ_FALLBACK_ROW_COUNT; ++row) {
            uint32_t at = HashKey32(SEQ_FALLBACK_ROWS[row][0]) & mask;
            // Rows are never removed, so a probe may stop at the first empty slot without missing
            // a row.
            while (slots[at] >= 0)
                at = (at + 1) & mask;
            slots[at] = int32_t(row);
        }
        for (unsigned row = 0; row < SEQ_FALLBACK_ROW_COUNT; ++row) {
            if (SEQ_FALLBACK_ROWS[row][3] == SEQ_NONE)
                continue;
            for (const char* letter = SEQ_FALLBACK_LETTERS; *letter; ++letter)
                pairs.push_back(
                    {SeqCodeAppend(SEQ_FALLBACK_ROWS[row][0], *letter), SEQ_FALLBACK_ROWS[row][3]});
        }
    }

    // Returns the whole row, with the code itself in column 0, or null when the code has no
    // fallbacks. The row lives in the constant table and needs no release.
    const uint32_t* Find(uint32_t code) const
    {
        for (uint32_t at = HashKey32(code) & mask;; at = (at + 1) & mask) {
            if (slots[at] < 0)
                return nullptr;
            if (SEQ_FALLBACK_ROWS[slots[at]][0] == code)
                return SEQ_FALLBACK_ROWS[slots[at]];
        }
    }
};

// Built on first use, so that users running before main find it ready.
const SeqFallbackTable& SeqFallbackTableGet()
{
    static const SeqFallbackTable s_table;
    return s_table;
}

// A run of sequences sharing one code: first is the index of the run's first sequence in the model
// and count is its length. Several sequences under one code are variants of the same animation.
struct AnimSeqEntry
{
    uint32_t code;
    uint32_t first;
    uint32_t count;
};

} // namespace

// What is known about the sequences of one model file, shared by the characters using that file.
// The cache holds one reference and each AnimSetGet adds one, so a set in use counts at least 2,
// and a count of 1 means that it is parked.
struct AnimSet
{
    unsigned refCount = 0;
    std::u16string fileName;
    std::vector<uint16_t> slots;
    std::vector<AnimSeqEntry> entries; // entry 0 empty, then ascending codes
    std::vector<uint32_t> idleVariants;
    std::vector<uint32_t> keys; // ascending
    // Fixed when the set is built. A later AnimSetGet that finds the set in the cache does not
    // change it.
    bool collectIdle = false;
    // Filled from a loaded model: until then the set is empty and resolves
    // nothing, and its slots stay unresolved.
    bool filled = false;
    // Clock value at the moment of parking; it means something only while the set is on the parked
    // list.
    uint32_t releaseTime = 0;
    CHashLink hashLink;
    TLink<AnimSet> parkLink;
};

namespace {

uint32_t AnimSetDefaultClock()
{
    return TimeGetMs();
}

// The table holds every living set, and parked lists those of them that no caller holds. A parked
// set stays in the table, so asking for its file again revives it with its resolved slots intact.
struct AnimSetCache
{
    HASHTABLE_DECLARE(AnimSet, AnimSet*, hashLink) table;
    LIST_DECLARE(AnimSet, parkLink) parked;
    uint32_t lastPurge = 0;
    unsigned count = 0;
    AnimSetClockProc clock = AnimSetDefaultClock;
};

AnimSetCache s_anim;

// Folds case exactly as AnimSetNameEqual does. The two must agree, or names that compare equal
// would land under different hashes and one file would get two sets.
uint32_t AnimSetNameHash(const std::u16string& name)
{
    std::u16string lower(name);
    for (char16_t& ch : lower)
        ch = StrCharToLower(ch);
    return HashBuffer(lower.data(), lower.size() * sizeof(char16_t));
}

bool AnimSetNameEqual(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (StrCharToLower(a[i]) != StrCharToLower(b[i]))
            return false;
    return true;
}

void AnimSetDestroy(AnimSet* set)
{
    // The set must leave the table before it is deleted, as its hash link lies inside the object.
    s_anim.table.Remove(set);
    --s_anim.count;
    delete set;
}

// Drops one reference; the last one destroys the set.
void AnimSetDrop(AnimSet* set)
{
    ASSERT(set->refCount);
    if (--set->refCount == 0)
        AnimSetDestroy(set);
}

void AnimSetPurge()
{
    if (s_anim.parked.Empty())
        return;
    const uint32_t now = s_anim.clock();
    // Unsigned subtraction keeps the intervals right when the millisecond clock wraps: from
    // 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
    if (now - s_anim.lastPurge < ANIM_PURGE_MS)
        return;
    s_anim.lastPurge = now;
    AnimSet* next = nullptr;
    for (AnimSet* set = s_anim.parked.Head(); set; set = next) {
        // Taken before the drop, because dropping the cache's reference deletes the set together
        // with its link.
        next = s_anim.parked.Next(set);
        if (now - set->releaseTime > ANIM_PARK_MS) {
            s_anim.parked.Unlink(set);
            AnimSetDrop(set);
        }
    }
}

// Fills a set from its model once the model is loaded; a model still
// loading (its file not yet at hand, a composite without its geometry) would
// leave the set empty for good.
void AnimSetFill(AnimSet* set, HModel model)
{
    if (set->filled || !model || !ModelIsLoaded(model))
        return;
    // Set once and never cleared, so the entry indices cached in slots cannot be invalidated by a
    // second fill.
    set->filled = true;
    TArray<uint32_t> codes;
    ModelListSequenceKeys(model, &codes);
    TArray<uint32_t> keys;
    ModelGetActionPointKeys(model, &keys);
    set->keys.assign(keys.Ptr(), keys.Ptr() + keys.Count());
    std::sort(set->keys.begin(), set->keys.end());

    // Entry 0 is the placeholder that keeps index 0 free for "unresolved" and "not found"; the
    // searches start behind it.
    set->entries.assign(1, {0, 0, 0});
    set->idleVariants.clear();
    bool truncated = false;
    // Collapses neighbouring equal codes into runs. The position in the list serves as the
    // sequence index: codes {A, A, B} give {A, 0, 2} and {B, 2, 1}.
    for (unsigned i = 0; i < codes.Count();) {
        unsigned end = i + 1;
        while (end < codes.Count() && codes[end] == codes[i])
            ++end;
        // The new entry's index equals the current size, so the last one accepted is 0xFFFE and no
        // index collides with ANIM_SLOT_ABSENT.
        if (set->entries.size() > ANIM_ENTRIES_MAX) {
            truncated = true;
            break;
        }
        set->entries.push_back({codes[i], i, end - i});
        if (set->collectIdle && SeqCodeLastLetter(codes[i]) == ANIM_IDLE_LETTER &&
            std::find(std::begin(ANIM_IDLE_CODES), std::end(ANIM_IDLE_CODES), codes[i]) !=
                std::end(ANIM_IDLE_CODES))
            set->idleVariants.push_back(codes[i]);
        i = end;
    }
    if (truncated)
        LOG_AT(2, "Agent view: model with more than %u sequence runs; the rest are not animated",
               ANIM_ENTRIES_MAX);
    // Binary search needs ascending codes; the model keeps its sequences in
    // that order, and one that does not still resolves.
    std::stable_sort(set->entries.begin() + 1, set->entries.end(),
                     [](const AnimSeqEntry& a, const AnimSeqEntry& b) { return a.code < b.code; });
    set->slots.assign(ANIM_SLOTS, ANIM_SLOT_UNRESOLVED);
}

// Always yields a usable set, even when the model is null or still loading: it then holds only the
// placeholder entry, and a later AnimSetFill completes it. The reference count is left at 0 for
// AnimSetGet to set.
AnimSet* AnimSetBuild(HModel model, const std::u16string& name, bool collectIdle)
{
    AnimSet* set = new AnimSet;
    set->fileName = name;
    set->collectIdle = collectIdle;
    set->entries.push_back({0, 0, 0});
    set->slots.assign(ANIM_SLOTS, ANIM_SLOT_UNRESOLVED);
    AnimSetFill(set, model);
    return set;
}

// The entry index of a code, 0 when the model has no sequence with it.
unsigned AnimSetFindEntry(const AnimSet* set, uint32_t code)
{
    // Relies on the placeholder being present, which both AnimSetBuild and AnimSetFill ensure.
    // Codes found twice in separate runs resolve to the earlier run, as the sort in AnimSetFill is
    // stable.
    auto begin = set->entries.begin() + 1;
    auto it = std::lower_bound(begin, set->entries.end(), code,
                               [](const AnimSeqEntry& e, uint32_t c) { return e.code < c; });
    if (it == set->entries.end() || it->code != code)
        return 0;
    return unsigned(it - set->entries.begin());
}

// Finds the best entry for an animation, or 0. The primary code goes through all its fallbacks
// before the alternate is looked at, and each code is tried with every weapon letter before the
// next fallback. A fitting animation made for another weapon is therefore preferred to a fallback
// animation made for this one.
unsigned AnimSetSearch(const AnimSet* set, unsigned kind, const CharAnimation& row)
{
    const int32_t codes[2] = {row.primary, row.alternate};
    for (int32_t base : codes) {
        if (base < 0 && base >= -4)
            continue; // none, or handled by the character view
        for (unsigned attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt) {
            const uint32_t code = SeqFallback(uint32_t(base), attempt);
            if (code == SEQ_NONE)
                continue;
            // A row marked for its own weapon borrows no other weapon's sequence for the code
            // itself; its fallback codes are still open to all kinds.
            const unsigned tries = (attempt == 0 && (row.ownWeaponOnly & 1)) ? 1 : 8;
            // One bit for each kind not yet tried. For kind 0 the ordered list clears bits 0, 1,
            // 9, 5, 3, 4, 8 and 7, which leaves kinds 2, 6, 10 and 11 for the loop below.
            unsigned mask = (1u << ANIM_WEAPON_KINDS) - 1;
            for (unsigned i = 0; i < tries; ++i) {
                const unsigned k = ANIM_WEAPONS[kind].order[i];
                mask &= ~(1u << k);
                if (unsigned entry =
                        AnimSetFindEntry(set, SeqCodeAppend(code, ANIM_WEAPONS[k].letter)))
                    return entry;
            }
            if (tries < 8)
                continue;
            for (unsigned k = 0; k < ANIM_WEAPON_KINDS; ++k) {
                if (!(mask & (1u << k)))
                    continue;
                if (unsigned entry =
                        AnimSetFindEntry(set, SeqCodeAppend(code, ANIM_WEAPONS[k].letter)))
                    return entry;
            }
        }
    }
    return 0;
}

} // namespace

const CharAnimation& CharAnimationGet(unsigned animation)
{
    ASSERT_MSG(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    return CHAR_ANIMATION_TABLE[animation];
}

// Works out the flag changes for going from one animation to the next. A bit can be in both
// results: with flagsA of 16 before and 17 after, clearBits holds 16 and setBits holds 17. The
// clear bits must be applied first, or the shared bit is lost.
void AnimFlags(unsigned previous, unsigned next, uint32_t* setBits, uint32_t* clearBits)
{
    const CharAnimation& row = CharAnimationGet(next);
    *setBits = row.flagsA | row.flagsB;
    *clearBits = (row.keepMask & 0x20) ? 0 : 0x20;
    // At the start there is no previous animation, and its number is no valid table index.
    if (previous != CHAR_ANIMATION_NONE)
        *clearBits |= CharAnimationGet(previous).flagsA;
}

// Codes are base-23 numbers offset by 0x30000000, and this adds one digit. The alphabet leaves out
// k, v and z; those and any other character are fatal.
uint32_t SeqCodeAppend(uint32_t code, char letter)
{
    unsigned index;
    if (letter >= 'a' && letter <= 'j')
        index = unsigned(letter - 'a');
    else if (letter >= 'l' && letter <= 'u')
        index = unsigned(letter - 'l') + 10;
    else if (letter >= 'w' && letter <= 'y')
        index = unsigned(letter - 'w') + 20;
    else
        FATAL("letter");
    // The constant restores the offset modulo 2^32, since 0x30000000 * 23 wraps to 0x50000000.
    // Appending b to 0x30000000 gives 0x30000001, and appending e to that gives 0x3000001B, an
    // offset of 1 * 23 + 4.
    return code * 23u + index - 0x20000000u;
}

// Undoes the last SeqCodeAppend to the letter's index, not its character: 0x3000001B gives 27 % 23
// = 4, an e. This holds as long as the offset did not wrap 32 bits when the letter was appended.
unsigned SeqCodeLastLetter(uint32_t code)
{
    return (code - 0x30000000u) % 23u;
}

// Returns the shared set of the model's file with a reference that the caller gives back through
// AnimSetRelease. The set may still be unfilled if the model is not loaded; the caller then keeps
// calling AnimSetUpdate.
AnimSet* AnimSetGet(HModel model, bool collectIdleVariants)
{
    // Runs before the lookup, so the set about to be returned cannot be purged between being found
    // and being referenced.
    AnimSetPurge();
    SeqFallbackInstall();
    char16_t buffer[ANIM_FILE_NAME_CHARS + 1] = {};
    ModelGetFileName(model, ANIM_FILE_NAME_CHARS + 1, buffer);
    const std::u16string name(buffer);
    const uint32_t hash = AnimSetNameHash(name);
    AnimSet* set = s_anim.table.FindIf(
        hash, [&name](const AnimSet* s) { return AnimSetNameEqual(s->fileName, name); });
    if (set) {
        // A set in use must not stay parked: the purge would drop the cache's reference while a
        // caller still holds the set.
        set->parkLink.Unlink();
        AnimSetFill(set, model);
    } else {
        set = AnimSetBuild(model, name, collectIdleVariants);
        set->refCount = 1; // the cache's
        s_anim.table.Add(set, hash);
        ++s_anim.count;
    }
    // The caller's reference; a new set leaves here with a count of 2.
    ++set->refCount;
    return set;
}

void AnimSetRelease(AnimSet* set)
{
    ASSERT(set);
    AnimSetPurge();
    // The cache keeps its own reference, so a caller's never destroys.
    ASSERT_MSG(set->refCount >= 2, "m_refCount > 1");
    // Back to the cache's reference alone, so the set is parked instead of destroyed, and a
    // character that soon returns with the same model avoids a rebuild.
    if (--set->refCount == 1) {
        s_anim.parked.LinkTail(set);
        set->releaseTime = s_anim.clock();
    }
}

// Destroys the parked sets only. A set that a caller still holds stays in the table, so the
// holders have to release theirs first.
void AnimSetCacheShutdown()
{
    while (AnimSet* set = s_anim.parked.Head()) {
        s_anim.parked.Unlink(set);
        ASSERT_MSG(set->refCount == 1, "ptr->GetRefCount() == 1");
        AnimSetDrop(set);
    }
}

// Looks the animation up through the slot cache and searches only the first time. The code
// returned is the one found, so it may carry another weapon's letter or belong to a fallback. On
// failure the outputs are SEQ_NONE and 0.
bool AnimSetResolve(AnimSet* set, unsigned weaponKind, unsigned animation, uint32_t* outCode,
                    uint32_t* outSeqIndex)
{
    ASSERT(set);
    ASSERT_MSG(weaponKind < ANIM_WEAPON_KINDS, "weaponKind < ANIM_WEAPON_KINDS");
    const unsigned slot = weaponKind + animation * ANIM_WEAPON_KINDS;
    ASSERT_MSG(slot < set->slots.size(), "index < m_slots.Count()");
    uint16_t entry = set->slots[slot];
    if (entry == ANIM_SLOT_UNRESOLVED && !set->filled) {
        // Nothing to resolve before the model is loaded; nothing is cached.
        *outCode = SEQ_NONE;
        *outSeqIndex = 0;
        return false;
    }
    if (entry == ANIM_SLOT_UNRESOLVED) {
        // A failed search is cached too, as ANIM_SLOT_ABSENT, so a missing animation costs its
        // long search once per set.
        const unsigned found = AnimSetSearch(set, weaponKind, CHAR_ANIMATION_TABLE[animation]);
        entry = found ? uint16_t(found) : ANIM_SLOT_ABSENT;
        set->slots[slot] = entry;
    }
    if (entry == ANIM_SLOT_ABSENT) {
        *outCode = SEQ_NONE;
        *outSeqIndex = 0;
        return false;
    }
    // The slot stores the run and not a sequence, so the variant is drawn anew on each call: first
    // 10 and count 3 give 10, 11 or 12.
    const AnimSeqEntry& e = set->entries[entry];
    *outCode = e.code;
    *outSeqIndex = e.count >= 2 ? e.first + RandGet() % e.count : e.first;
    return true;
}

// A narrower lookup than AnimSetResolve for a bare code: no fallback codes, no caching, and always
// the first sequence of the run.
bool AnimSetFindCode(AnimSet* set, unsigned weaponKind, uint32_t code, uint32_t* outFirstIndex)
{
    ASSERT(set);
    ASSERT_MSG(weaponKind < ANIM_WEAPON_KINDS, "weaponKind < ANIM_WEAPON_KINDS");
    const AnimWeapon& weapon = ANIM_WEAPONS[weaponKind];
    // The weapon's own letter, its two nearest substitutes, then u as the last resort. For kind 0
    // that is u, s, d, u; the repeated u only costs a second failed search.
    const char letters[4] = {weapon.letter, ANIM_WEAPONS[weapon.order[1]].letter,
                             ANIM_WEAPONS[weapon.order[2]].letter, 'u'};
    for (char letter : letters) {
        if (unsigned entry = AnimSetFindEntry(set, SeqCodeAppend(code, letter))) {
            *outFirstIndex = set->entries[entry].first;
            return true;
        }
    }
    *outFirstIndex = 0;
    return false;
}

// Returns a full code, not a sequence index. The list is empty when the set was built without
// collecting idle variants, is not filled yet, or its model has none of the listed codes.
uint32_t AnimSetRandomIdle(AnimSet* set)
{
    ASSERT(set);
    if (set->idleVariants.empty())
        return SEQ_NONE;
    return set->idleVariants[RandGet() % set->idleVariants.size()];
}

// Reports the change and not the state: true only for the call that fills the set, false both
// while the model is loading and once the set is filled.
bool AnimSetUpdate(AnimSet* set, HModel model)
{
    ASSERT(set);
    if (set->filled)
        return false;
    AnimSetFill(set, model);
    return set->filled;
}

// The binary search depends on AnimSetFill having sorted the keys; an unfilled set has none and
// answers false.
bool AnimSetHasKey(const AnimSet* set, uint32_t key)
{
    ASSERT(set);
    return std::binary_search(set->keys.begin(), set->keys.end(), key);
}

unsigned AnimSetGetRefCount(const AnimSet* set)
{
    return set->refCount;
}

// Counts parked sets as well as those in use.
unsigned AnimSetCacheCount()
{
    return s_anim.count;
}

// Null restores the default clock. Times already stored in releaseTime and lastPurge are not
// converted, so until they are renewed the purge compares values of two clocks.
void AnimSetSetClock(AnimSetClockProc clock)
{
    s_anim.clock = clock ? clock : AnimSetDefaultClock;
}

// Attempt 0 is the code itself; higher attempts pick the matching column of its row. Fallbacks are
// not chained: 0x337C96C1 offers 0x3712868A, but not the 0x33E46F23 listed under that code. The
// code must be without its weapon letter, as the rows are.
uint32_t SeqFallback(uint32_t code, unsigned attempt)
{
    ASSERT_MSG(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    if (attempt == 0)
        return code;
    const uint32_t* row = SeqFallbackTableGet().Find(code);
    return row ? row[attempt] : SEQ_NONE;
}

// The pairs belong to the static table, so the pointer stays valid and the caller does not free
// it. The 37 rows with a model fallback, times 8 letters, give 296 pairs.
unsigned SeqFallbackPairs(const uint32_t (**pairs)[2])
{
    const SeqFallbackTable& table = SeqFallbackTableGet();
    *pairs = reinterpret_cast<const uint32_t(*)[2]>(table.pairs.data());
    return unsigned(table.pairs.size());
}

void SeqFallbackInstall()
{
    static bool s_installed = false;
    if (s_installed)
        return;
    s_installed = true;
    const uint32_t(*pairs)[2] = nullptr;
    const unsigned count = SeqFallbackPairs(&pairs);
    ModelSetSequenceFallbacks(count, pairs);
}

// Picks a sequence of the model by its full code, or -1 when there is none. Variant 0 draws at
// random; any other value gives a repeatable choice that wraps around the run: start 20, count 3
// and variant 5 give 20 + 4 % 3 = 21.
int32_t SeqPick(HModel model, uint32_t code, uint32_t variant)
{
    uint32_t count = 0, start = 0;
    ModelGetSequences(model, code, &count, &start);
    if (!count)
        return -1;
    if (count == 1)
        return int32_t(start);
    if (variant)
        return int32_t(start + (variant - 1) % count);
    return int32_t(start + RandGet() % count);
}

// Seconds into the sequence of the first trigger with the key. Infinity stands for no such trigger
// or no sequence, so a test whether the time has been reached stays false.
float SeqGetTriggerTime(HModel model, int32_t seqIndex, uint32_t key)
{
    if (seqIndex < 0)
        return std::numeric_limits<float>::infinity();
    uint32_t count = 0;
    const MdlSeqTime* times = ModelGetSequenceList(model, uint32_t(seqIndex), &count);
    for (uint32_t i = 0; i < count; ++i)
        if (times[i].m_value == key)
            return times[i].m_seconds;
    return std::numeric_limits<float>::infinity();
}

float SeqGetDuration(HModel model, int32_t seqIndex)
{
    // Accepts the -1 of SeqPick: a missing sequence counts as one second long, and the model is
    // not asked.
    if (seqIndex < 0)
        return 1.0f;
    ModelSequenceInfo info;
    ModelQuerySequence(model, uint32_t(seqIndex), &info);
    return info.seconds;
}
