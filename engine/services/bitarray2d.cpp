/*
 * Stores a growable bit table as a linked chain of word arrays whose head lives in its owner. Rows
 * are appended at the end and widened together, so a word index that fits one row fits the others.
 */
#include "engine/services/bitarray2d.h"

#include "base/rtl/rtlcore.h"

BitArray2d::~BitArray2d()
{
    BitArray2d* row = m_next;
    m_next = nullptr;
    while (row) {
        BitArray2d* next = row->m_next;
        // Unlinked before deletion: the row's own destructor would otherwise free the rest of the
        // chain, which this loop still walks.
        row->m_next = nullptr;
        MEM_DELETE(row);
        row = next;
    }
}

TArray<uint32_t>* BitArray2dRow(BitArray2d* first, unsigned rowIndex)
{
    BitArray2d* row = first;
    for (unsigned i = 0; i < rowIndex && row; ++i)
        row = row->m_next;
    ASSERT_MSG(row, "array");
    return &row->m_words;
}

static void BitArray2dGrowRow(BitArray2d* row, unsigned count)
{
    const unsigned old = row->m_words.Count();
    if (old >= count)
        return;
    row->m_words.SetCount(count);
    // Old words keep their bits; growing from 2 to 5 words clears the last 3.
    MemZero(row->m_words.Ptr() + old, size_t(count - old) * sizeof(uint32_t));
}

void BitArray2dAddRows(BitArray2d* first, unsigned rowCount)
{
    ASSERT(first);
    const unsigned words = first->m_words.Count();
    BitArray2d* row = first;
    for (unsigned i = 1; i <= rowCount; ++i) {
        if (!row->m_next) {
            BitArray2d* added = MEM_NEW(BitArray2d);
            BitArray2dGrowRow(added, words);
            row->m_next = added;
        }
        row = row->m_next;
    }
}

void BitArray2dGrow(BitArray2d* first, unsigned wordIndex)
{
    ASSERT(first);
    for (BitArray2d* row = first; row; row = row->m_next)
        BitArray2dGrowRow(row, wordIndex + 1);
}

TArray<uint32_t>* BitArray2dNextRow(BitArray2d* first, BitArray2d** cursor)
{
    // After the last row the cursor is null again, so one more call starts over at the first.
    ASSERT(first && cursor);
    *cursor = *cursor ? (*cursor)->m_next : first;
    return *cursor ? &(*cursor)->m_words : nullptr;
}
