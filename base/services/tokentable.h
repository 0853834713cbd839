// Token tables: case-insensitive keyword tables for parsers (the mark-up
// text control's tags and the like). Built once, by a static initialiser,
// then only read.
//
// Tokens are found by a hash of their first m_hashLength characters (the
// length of the shortest token), probing forward from hash AND mask. Where
// several tokens share that prefix, the first one met in probe order wins,
// so a longer token is found only when it lies before a shorter one that
// also matches.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct TokenEntry
{
    const char16_t* text; // static text, not empty
    int id;
};

struct CTokenTable
{
    struct TextSlot
    {
        const char16_t* text; // null: empty slot
        int id;
        uint32_t hash;
        unsigned length;
    };
    struct IdSlot
    {
        const char16_t* text; // null: empty slot
        int id;
    };

    unsigned m_hashLength = 0;
    unsigned m_mask = 0;
    TArray<TextSlot> m_textSlots;
    TArray<IdSlot> m_idSlots;
};

// Builds the table over `count` (above 0) entries, which must outlive it.
void TokenTableInit(CTokenTable* table, unsigned count, const TokenEntry* entries);
// Matches a token at the head of the text, ignoring case: on a match moves
// the cursor past it, gives its id and returns true; else gives -1.
bool TokenTableFind(const CTokenTable* table, const char16_t** cursor, int* id);
// The same for the whole text, without moving anything.
bool TokenTableFindExact(const CTokenTable* table, const char16_t* text, int* id);
// The text of a token id, or null.
const char16_t* TokenTableGetText(const CTokenTable* table, int id);
