// Canonical Huffman decoding of the height codec: a code-length table read
// from the stream, canonical codes assigned from the lengths, an 8-bit fast
// table for short codes and per-length ranges for the longer ones.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/terrain/trnbits.h"

#include <cstdint>

const unsigned TRN_HUFF_MAX_LENGTH = 24;

class CTrnHuffman
{
  public:
    // A code of `symbols` symbols with codes of at most `maxLength` bits.
    CTrnHuffman(unsigned symbols, unsigned maxLength);

    // Reads the table with a width field of `widthBits` bits and builds the
    // decoder. False for an exhausted stream or a table that is no prefix
    // code of this symbol count (it would index past the tables).
    bool Read(CTrnBitReader* reader, unsigned widthBits);
    // The next symbol; a pattern that is no code decodes as symbol 0.
    unsigned Decode(CTrnBitReader* reader) const;

    unsigned Count(unsigned length) const { return m_count[length]; }
    unsigned Total() const { return m_total; }
    uint32_t Code(unsigned index) const { return m_codes[index]; }

  private:
    bool Build();

    unsigned m_symbolCount;
    unsigned m_maxLength;
    uint32_t m_count[TRN_HUFF_MAX_LENGTH + 1] = {};
    unsigned m_total = 0;
    TArray<uint16_t> m_symbols; // by length, then code
    TArray<uint32_t> m_codes;   // code of each list entry
    uint8_t m_fastLength[256] = {};
    uint16_t m_fastSymbol[256] = {};
    unsigned m_firstIndex[TRN_HUFF_MAX_LENGTH + 1] = {};
    int32_t m_firstCode[TRN_HUFF_MAX_LENGTH + 1] = {};
    int32_t m_lastCode[TRN_HUFF_MAX_LENGTH + 1] = {};
};
