/*
 * Reads and writes bit streams, highest bit first, and decodes terrain heights from them. The
 * reader keeps its next bits at the top of a 64-bit window that is refilled after each consume.
 * Each chunk has a small header and its own Huffman table, followed by 64 blocks of 16
 * coefficients that an inverse transform turns into heights. One reader runs through all the
 * chunks of a grid in order, and the caller's cursor moves only when all of them decode.
 */
#include "engine/map/terrain/trnbits.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/map/terrain/trnhuff.h"

#include <bit>

// Null data makes an empty stream, whatever `end` is. The first refill is needed because Peek
// looks only at the window.
CTrnBitReader::CTrnBitReader(const uint8_t* data, const uint8_t* end)
    : m_start(data), m_cursor(data), m_end(data ? end : data)
{
    Refill();
}

void CTrnBitReader::Refill()
{
    if (m_bits <= 56 && m_end - m_cursor >= 8) {
        // Eight bytes in one load, as many whole bytes counted as fit below
        // the valid bits. The bits loaded beyond the count are the stream's
        // own next bits, so a later refill puts the same bits there again.
        uint64_t next;
        MemCopy(&next, m_cursor, 8);
        if constexpr (std::endian::native == std::endian::little)
            next = __builtin_bswap64(next);
        m_window |= next >> m_bits;
        // Adds the whole bytes that fit: with 13 valid bits, (63 - 13) >> 3 is 6 bytes, making 61
        // bits, which is also 13 | 56.
        m_cursor += (63 - m_bits) >> 3;
        m_bits |= 56;
        return;
    }
    // Near the end bytes are added singly, so nothing past m_end is loaded. Once the data runs
    // out, the missing bits read as zeros.
    while (m_bits <= 56 && m_cursor < m_end) {
        m_window |= uint64_t(*m_cursor++) << (56 - m_bits);
        m_bits += 8;
    }
}

uint32_t CTrnBitReader::Peek(unsigned bitCount) const
{
    ASSERT_MSG(bitCount < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
    // A shift by 64 would be undefined, so zero bits are answered here.
    if (!bitCount)
        return 0;
    return uint32_t(m_window >> (64 - bitCount));
}

void CTrnBitReader::Consume(unsigned bitCount)
{
    ASSERT_MSG(bitCount < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
    m_window = bitCount ? m_window << bitCount : m_window;
    m_bits = m_bits > bitCount ? m_bits - bitCount : 0;
    Refill();
}

uint32_t CTrnBitReader::Read(unsigned bitCount)
{
    uint32_t value = Peek(bitCount);
    Consume(bitCount);
    return value;
}

void CTrnBitReader::Align()
{
    // Refills add whole bytes, so the remainder is what is left of the current byte: after 3 bits
    // of it, 61 valid bits drop 5.
    if (m_bits)
        Consume(m_bits % 8);
}

unsigned CTrnBitReader::BytesUsed() const
{
    // Bits waiting in the window are not used yet. A partly read byte counts as used: 3 bits read
    // of 10 bytes leave 77, and (80 - 77 + 7) / 8 is 1.
    unsigned remaining = m_bits + 8 * unsigned(m_end - m_cursor);
    unsigned total = 8 * unsigned(m_end - m_start);
    return (total - remaining + 7) / 8;
}

void CTrnBitWriter::Store(uint8_t byte)
{
    if (m_cursor < m_limit)
        *m_cursor++ = byte;
}

void CTrnBitWriter::Write(unsigned bitCount, uint32_t value)
{
    ASSERT_MSG(bitCount < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
    ASSERT_MSG(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    while (bitCount) {
        // A value may straddle two words. With 5 bits free, a 12-bit value puts its top 5 bits
        // here and its low 7 at the top of the next word.
        unsigned take = bitCount < m_free ? bitCount : m_free;
        uint32_t part = (value >> (bitCount - take)) & ((take == 32 ? 0 : (1u << take)) - 1);
        m_accum |= part << (m_free - take);
        m_free -= take;
        bitCount -= take;
        if (!m_free) {
            for (unsigned i = 0; i < 4; ++i)
                Store(uint8_t(m_accum >> (24 - 8 * i)));
            m_accum = 0;
            m_free = 32;
        }
    }
}

void CTrnBitWriter::Flush()
{
    // Only the bytes begun are stored, the last padded with zeros: 11 held bits make 2 bytes. The
    // next write starts on a byte boundary.
    unsigned held = 32 - m_free;
    for (unsigned i = 0; i * 8 < held; ++i)
        Store(uint8_t(m_accum >> (24 - 8 * i)));
    m_accum = 0;
    m_free = 32;
}

// Undoes the transform down the columns, then along the rows. In each pass a is the mean of four
// values, b separates the two pairs, and p and q split each pair: 10, 2, 1, 3 gives 7, 9, 9, 15. A
// block with only c[0] set is flat at that value.
void TrnHeightInverseBlock(const int32_t c[16], int32_t h[16])
{
    int32_t t[16];
    for (unsigned j = 0; j < 4; ++j) {
        int32_t a = c[j], b = c[4 + j], p = c[8 + j], q = c[12 + j];
        t[j] = a - b - p;
        t[4 + j] = a - b + p;
        t[8 + j] = a + b - q;
        t[12 + j] = a + b + q;
    }
    for (unsigned i = 0; i < 4; ++i) {
        int32_t a = t[4 * i], b = t[4 * i + 1], p = t[4 * i + 2], q = t[4 * i + 3];
        h[4 * i] = a - b - p;
        h[4 * i + 1] = a - b + p;
        h[4 * i + 2] = a + b - q;
        h[4 * i + 3] = a + b + q;
    }
}

bool TrnHeightDecodeChunk(CTrnBitReader* reader, float* out, unsigned rowStride)
{
    int32_t dcBase = int16_t(reader->Read(16));
    // Stored widths 0 to 15 mean 1 to 16 bits. The signed base shifts the range: base -100 with 7
    // bits covers -100 to 27.
    unsigned dcWidth = reader->Read(4) + 1;
    int32_t escBase = int16_t(reader->Read(16));
    unsigned escWidth = reader->Read(4) + 1;
    reader->Align();
    CTrnHuffman huffman(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
    if (!huffman.Read(reader, 8))
        return false;
    for (unsigned blockRow = 0; blockRow < 8; ++blockRow) {
        for (unsigned blockCol = 0; blockCol < 8; ++blockCol) {
            int32_t c[16];
            if (reader->Exhausted())
                return false;
            c[0] = int32_t(reader->Read(dcWidth)) + dcBase;
            for (unsigned k = 1; k < 16; ++k) {
                if (reader->Exhausted())
                    return false;
                unsigned symbol = huffman.Decode(reader);
                // Common coefficients are symbols less the bias; the escape symbol announces one
                // written out in escWidth bits.
                if (symbol == TRN_HEIGHT_ESCAPE)
                    c[k] = int32_t(reader->Read(escWidth)) + escBase;
                else
                    c[k] = int32_t(symbol) - TRN_HEIGHT_SYMBOL_BIAS;
            }
            int32_t h[16];
            TrnHeightInverseBlock(c, h);
            for (unsigned i = 0; i < 4; ++i)
                for (unsigned j = 0; j < 4; ++j)
                    out[(4 * blockRow + i) * size_t(rowStride) + 4 * blockCol + j] =
                        float(h[4 * i + j]);
        }
    }
    // The next chunk's header starts on a whole byte.
    reader->Align();
    return true;
}

namespace {

bool TrnHeightDecodeGrid(const uint8_t** cursor, const uint8_t* end, unsigned dimsX, unsigned dimsY,
                         bool rows, float* out)
{
    ASSERT_MSG(dimsX % TRN_CHUNK_SIZE == 0, "dims.x % CHUNK_SIZE == 0");
    ASSERT_MSG(dimsY % TRN_CHUNK_SIZE == 0, "dims.y % CHUNK_SIZE == 0");
    CTrnBitReader reader(*cursor, end);
    const unsigned chunksX = dimsX / TRN_CHUNK_SIZE;
    const unsigned chunks = chunksX * (dimsY / TRN_CHUNK_SIZE);
    for (unsigned i = 0; i < chunks; ++i) {
        // In row layout a chunk starts at its place in the full grid: with 32-sample chunks and
        // dimsX 96, chunk 4 is in chunk row 1, column 1, at offset 32 * 96 + 32 = 3104. Otherwise
        // each chunk's samples lie together, one chunk after another.
        const bool ok =
            rows ? TrnHeightDecodeChunk(&reader,
                                        out + size_t(i / chunksX) * TRN_CHUNK_SIZE * dimsX +
                                            size_t(i % chunksX) * TRN_CHUNK_SIZE,
                                        dimsX)
                 : TrnHeightDecodeChunk(&reader, out + size_t(i) * TRN_CHUNK_SAMPLES);
        if (!ok)
            return false;
    }
    reader.Align();
    *cursor += reader.BytesUsed();
    return true;
}

} // namespace

bool TrnHeightDecode(const uint8_t** cursor, const uint8_t* end, unsigned dimsX, unsigned dimsY,
                     float* out)
{
    return TrnHeightDecodeGrid(cursor, end, dimsX, dimsY, false, out);
}

bool TrnHeightDecodeRows(const uint8_t** cursor, const uint8_t* end, unsigned dimsX, unsigned dimsY,
                         float* out)
{
    return TrnHeightDecodeGrid(cursor, end, dimsX, dimsY, true, out);
}
