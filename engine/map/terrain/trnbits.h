// The terrain's bit store: big-endian bit streams (the first bit of a value
// is its most significant, the first bit of a byte its top bit), shared by
// the height codec, the Huffman decoder, the packed tile lists and the
// shadow codec; and the height codec that turns a chunk's coded 4 x 4 block
// coefficients into float heights.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class CTrnBitReader
{
  public:
    CTrnBitReader(const uint8_t* data, const uint8_t* end);

    // The next n (below 32) bits without consuming them; missing bits past
    // the end read as 0.
    uint32_t Peek(unsigned bitCount) const;
    void Consume(unsigned bitCount);
    uint32_t Read(unsigned bitCount);
    // Skips to the next byte boundary.
    void Align();
    // No valid bit is left: the stream is exhausted.
    bool Exhausted() const { return m_bits == 0; }
    // Bytes the stream has used so far (whole bytes, a partial one counting).
    unsigned BytesUsed() const;

  private:
    void Refill();

    const uint8_t* m_start;
    const uint8_t* m_cursor;
    const uint8_t* m_end;
    uint64_t m_window = 0; // the next bit in bit 63
    unsigned m_bits = 0;   // valid bits in the window
};

// Writes into [out, limit): bytes beyond the limit are dropped.
class CTrnBitWriter
{
  public:
    CTrnBitWriter(uint8_t* out, uint8_t* limit) : m_cursor(out), m_limit(limit) {}

    void Write(unsigned bitCount, uint32_t value);
    // Stores the pending bits, the last byte padded with zero bits.
    void Flush();
    uint8_t* Cursor() const { return m_cursor; }

  private:
    void Store(uint8_t byte);

    uint8_t* m_cursor;
    uint8_t* m_limit;
    uint32_t m_accum = 0; // filled from its top bit
    unsigned m_free = 32;
};

const unsigned TRN_CHUNK_SIZE = 32;
const unsigned TRN_CHUNK_SAMPLES = TRN_CHUNK_SIZE * TRN_CHUNK_SIZE;
// Height codec symbols and longest code.
const unsigned TRN_HEIGHT_SYMBOLS = 1024;
const unsigned TRN_HEIGHT_MAX_CODE = 18;
const unsigned TRN_HEIGHT_ESCAPE = 1023;
const int TRN_HEIGHT_SYMBOL_BIAS = 512;

// The inverse two-level transform of one block of coefficients (row-major
// 4 x 4) into its sample heights.
void TrnHeightInverseBlock(const int32_t coefficients[16], int32_t heights[16]);
// Decodes one chunk into its 32 x 32 heights, rows `rowStride` floats apart
// (32: the chunk's own block); false for a corrupt or exhausted stream.
bool TrnHeightDecodeChunk(CTrnBitReader* reader, float* out, unsigned rowStride = TRN_CHUNK_SIZE);
// Decodes the heights of a dims.x x dims.y terrain in chunk order from
// [*cursor, end) into `out` (dims.x x dims.y floats); the cursor moves past
// the bytes the stream used.
bool TrnHeightDecode(const uint8_t** cursor, const uint8_t* end, unsigned dimsX, unsigned dimsY,
                     float* out);
// The same stream decoded into a grid row by row (dims.x floats a row).
bool TrnHeightDecodeRows(const uint8_t** cursor, const uint8_t* end, unsigned dimsX, unsigned dimsY,
                         float* out);
