// Token tables: two open-addressing arrays, by text hash and by id.
#include "base/services/tokentable.h"

#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"

namespace {

// Gives the smallest power of two that is at least twice the count, so 5 entries get 16 slots. The
// power of two lets a mask replace the modulo, and the spare half guarantees that probes meet an
// empty slot.
unsigned SlotCountFor(unsigned count)
{
    unsigned slots = 1;
    while (slots < 2 * count)
        slots <<= 1;
    return slots;
}

// Probes the text slots from the hash; `matches` decides on a slot of
// equal hash.
template <class Match>
const CTokenTable::TextSlot* Probe(const CTokenTable* table, uint32_t hash, Match matches)
{
    // A table that was never built has no slots to index, so the search simply misses.
    if (!table->m_textSlots.Count())
        return nullptr;
    const unsigned start = hash & table->m_mask;
    unsigned index = start;
    do {
        const CTokenTable::TextSlot& slot = table->m_textSlots[index];
        // Entries go into the first free slot and are not removed, so an empty slot proves that
        // nothing further along can match.
        if (!slot.text)
            return nullptr;
        if (slot.hash == hash && matches(slot))
            return &slot;
        index = (index + 1) & table->m_mask;
    } while (index != start);
    return nullptr;
}

} // namespace

void TokenTableInit(CTokenTable* table, unsigned count, const TokenEntry* entries)
{
    ASSERT(table);
    ASSERT_MSG(count, "count");
    ASSERT(entries);
    unsigned shortest = STR_UNBOUNDED;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(entries[i].text);
        unsigned length = StrLen(entries[i].text);
        if (length < shortest)
            shortest = length;
    }
    // A parser does not know where a token ends in its text, so every token is hashed over a
    // length they all have. The lookups must use the same length.
    table->m_hashLength = shortest;
    ASSERT_MSG(table->m_hashLength, "m_hashLength");

    unsigned slots = SlotCountFor(count);
    table->m_mask = slots - 1;
    table->m_textSlots.ResizeExact(slots);
    table->m_idSlots.ResizeExact(slots);
    // Null text marks a free slot, and the insertion loops below depend on it.
    MemZero(table->m_textSlots.Ptr(), table->m_textSlots.Bytes());
    MemZero(table->m_idSlots.Ptr(), table->m_idSlots.Bytes());

    for (unsigned i = 0; i < count; ++i) {
        const TokenEntry& entry = entries[i];
        uint32_t hash = StrHashI(entry.text, table->m_hashLength);
        unsigned index = hash & table->m_mask;
        // Tokens of equal hash start at the same slot, so the one listed earlier is met first. If
        // "b" is listed before "br", the text "br" matches "b"; list longer tokens first.
        while (table->m_textSlots[index].text)
            index = (index + 1) & table->m_mask;
        table->m_textSlots[index] = {entry.text, entry.id, hash, StrLen(entry.text)};

        // Ids are spread by their low bits; the cast makes negative ids valid here as well.
        index = unsigned(entry.id) & table->m_mask;
        while (table->m_idSlots[index].text)
            index = (index + 1) & table->m_mask;
        table->m_idSlots[index] = {entry.text, entry.id};
    }
}

bool TokenTableFind(const CTokenTable* table, const char16_t** cursor, int* id)
{
    ASSERT(table && cursor && *cursor && id);
    const char16_t* text = *cursor;
    // Compares just the token's own length, with no check for a word end: the token "b" matches
    // the head of "bold". On a miss the cursor stays where it was.
    const CTokenTable::TextSlot* slot =
        Probe(table, StrHashI(text, table->m_hashLength),
              [text](const CTokenTable::TextSlot& s) { return !StrCmpI(s.text, text, s.length); });
    if (!slot) {
        *id = -1;
        return false;
    }
    *id = slot->id;
    *cursor = text + slot->length;
    return true;
}

bool TokenTableFindExact(const CTokenTable* table, const char16_t* text, int* id)
{
    ASSERT(table && text && id);
    // Here the comparison covers both whole strings, so a shorter token with the same prefix is
    // passed over and the probe goes on.
    const CTokenTable::TextSlot* slot =
        Probe(table, StrHashI(text, table->m_hashLength),
              [text](const CTokenTable::TextSlot& s) { return !StrCmpI(s.text, text); });
    *id = slot ? slot->id : -1;
    return slot != nullptr;
}

const char16_t* TokenTableGetText(const CTokenTable* table, int id)
{
    ASSERT(table);
    if (!table->m_idSlots.Count())
        return nullptr;
    const unsigned start = unsigned(id) & table->m_mask;
    unsigned index = start;
    // Follows the same path as the insertion, wrapping at the end of the array. Of entries sharing
    // an id, the first listed is returned.
    do {
        const CTokenTable::IdSlot& slot = table->m_idSlots[index];
        if (!slot.text)
            return nullptr;
        if (slot.id == id)
            return slot.text;
        index = (index + 1) & table->m_mask;
    } while (index != start);
    return nullptr;
}
