// Canonical Huffman codes of the compressed stream format: the per-block code
// tables, their run-length coded form and the fixed code of its entries.
//
// Codes are assigned from the lengths with a value v = 0: for each length
// L = 1..31, v = 2v + 1, then each symbol of length L (in increasing symbol
// order) gets the L-bit code v and v decreases by one. Short codes therefore
// take the top of the code space.
#pragma once

#include "base/compress/cmpio.h"
#include "base/compress/cmpint.h"

// A decoder for one code: codes of up to 8 bits by one look-up, longer ones
// by a search over one record per length.
struct CmpDecodeTable
{
    // Fast entries: symbol in bits 0-15, code length in bits 16-23;
    // CMP_FAST_LONG where no code of 8 bits or fewer matches.
    uint32_t fast[256];

    struct LongRec
    {
        uint32_t minLeft; // smallest code of the length, left-aligned in 32 bits
        uint32_t base;    // position of the length's first symbol + its first code
        uint32_t bits;
    };
    LongRec longRecs[CMP_MAX_CODE_BITS];
    unsigned longCount;

    uint16_t symbols[CMP_MAX_SYMBOLS]; // in code order
    unsigned symbolCount;              // symbols with codes (0: the table is empty)
    bool zeroBits;                     // symbols[0] has a code of no bits
};

const uint32_t CMP_FAST_LONG = 0xffffffff;

// Builds a decoder from the symbols ordered by code length and, within one
// length, in code-assignment order. Returns false when the lengths promise
// more codes than they allow.
bool CmpHuffBuildDecoder(CmpDecodeTable* table, const uint16_t* symbols, const uint8_t* lengths,
                         unsigned count);

// Decodes one symbol; false for a bit pattern that matches no code.
inline bool CmpHuffDecode(const CmpDecodeTable& table, CCmpBitReader* reader, unsigned* symbol)
{
    if (table.zeroBits) {
        *symbol = table.symbols[0];
        return true;
    }
    uint32_t next = reader->Peek32();
    uint32_t fast = table.fast[next >> 24];
    if (fast != CMP_FAST_LONG) {
        reader->Skip(fast >> 16);
        *symbol = fast & 0xffff;
        return true;
    }
    for (unsigned i = 0; i < table.longCount; ++i) {
        const CmpDecodeTable::LongRec& rec = table.longRecs[i];
        if (rec.minLeft <= next) {
            uint32_t code = next >> (32 - rec.bits);
            reader->Skip(rec.bits);
            *symbol = table.symbols[rec.base - code];
            return true;
        }
    }
    return false;
}

// Reads one code table of an alphabet of maxSymbols symbols. False for a
// corrupt table: a count above the alphabet, runs past symbol 0, an entry
// that matches no code, or lengths that promise too many codes.
bool CmpHuffReadTable(CmpDecodeTable* table, CCmpBitReader* reader, unsigned maxSymbols);

// The writer's side of one code.
struct CmpEncodeTable
{
    unsigned count;                   // symbols in the table: highest used + 1
    uint8_t lengths[CMP_MAX_SYMBOLS]; // 0: not used, or the one used symbol
    uint32_t codes[CMP_MAX_SYMBOLS];
};

// Builds code lengths (at most 31 bits) and codes from symbol frequencies.
void CmpHuffBuildEncoder(CmpEncodeTable* table, const uint32_t* freqs, unsigned symbols);

// Writes the table in its run-length coded form.
void CmpHuffWriteTable(const CmpEncodeTable& table, CCmpBitWriter* writer);

inline void CmpHuffWriteSymbol(const CmpEncodeTable& table, CCmpBitWriter* writer, unsigned symbol)
{
    writer->Write(table.lengths[symbol], table.codes[symbol]);
}
