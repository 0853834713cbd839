// A table of 32-bit words kept as a chain of rows, all rows holding the same
// number of words. It grows on demand (more rows, more words a row) and
// never shrinks; what the bits mean is the caller's.
#pragma once

#include "base/rtl/array.h"

// One row; the first row is part of its owner and heads the chain.
struct BitArray2d
{
    BitArray2d() = default;
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
    // The first row frees the rows chained after it.
    ~BitArray2d();

    TArray<uint32_t> m_words{64};
    BitArray2d* m_next = nullptr;
};

// The words of a row; every row up to the index must exist.
TArray<uint32_t>* BitArray2dRow(BitArray2d* first, unsigned rowIndex);
// Makes sure that rows 1 to rowCount exist; new rows get as many words as
// the first row has, all zero.
void BitArray2dAddRows(BitArray2d* first, unsigned rowCount);
// Makes sure that every row holds at least wordIndex + 1 words; new words
// are zero.
void BitArray2dGrow(BitArray2d* first, unsigned wordIndex);
// The words of the next row: with a null cursor the first row's (the cursor
// then names it), else the row after the cursor's, or null after the last.
TArray<uint32_t>* BitArray2dNextRow(BitArray2d* first, BitArray2d** cursor);
