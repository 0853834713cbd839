// The terrain's bit store, Huffman decoder, height codec and shadow codec.
#include "engine/map/terrain/trnbits.h"
#include "engine/map/terrain/trnhuff.h"
#include "engine/map/terrain/trnshadow.h"
#include "tools/mapfile/mapterrain.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Builds a test stream bit by bit. The writer keeps raw pointers into the vector, so the vector
// must not be resized, and a copy of this struct would still write into the original's storage.
struct CodecBits
{
    // Must stay ahead of the writer, whose initialiser takes this vector's address and size.
    // Anything past 65536 bytes is dropped by the writer.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
    CTrnBitWriter writer{bytes.data(), bytes.data() + bytes.size()};

    void Put(unsigned bits, uint32_t value) { writer.Write(bits, value); }
    // Pads to a byte as the codec's alignment does.
    void Align() { writer.Flush(); }
    // Returns just the bytes written, so that a reader built on the result reaches its end where
    // the stream ends, give or take the padding bits.
    std::vector<uint8_t> Done()
    {
        writer.Flush();
        return std::vector<uint8_t>(bytes.data(), writer.Cursor());
    }
};

// A chunk header and a table: the listed (length, symbol) pairs in order,
// with count fields of `countWidth` bits.
void CodecChunkHead(CodecBits* b, int dcBase, unsigned dcWidth, int escBase, unsigned escWidth,
                    unsigned countWidth, const std::vector<std::pair<unsigned, unsigned>>& codes)
{
    // The cast through int16_t keeps the two's complement pattern in 16 bits: -32768 is written as
    // 0x8000.
    b->Put(16, uint16_t(int16_t(dcBase)));
    // Widths are stored less one, so 1 to 16 fit in four bits; a width of 16 is written as 15.
    b->Put(4, dcWidth - 1);
    b->Put(16, uint16_t(int16_t(escBase)));
    b->Put(4, escWidth - 1);
    // The four fields make 40 bits, so a header begun on a byte boundary already ends on one.
    b->Align();
    b->Put(8, countWidth - 1);
    // Every length gets a count, zero ones included. The symbols that follow carry no length of
    // their own, so the caller must list the pairs by rising length, and no count may exceed what
    // countWidth bits hold, such as 3 for a width of 2.
    for (unsigned length = 1; length <= TRN_HEIGHT_MAX_CODE; ++length) {
        unsigned n = 0;
        for (auto& c : codes)
            n += c.first == length;
        b->Put(countWidth, n);
    }
    for (auto& c : codes)
        b->Put(10, c.second);
}

bool CodecDecode(const std::vector<uint8_t>& bytes, float out[1024])
{
    // The reader is bounded by the vector, so a shortened vector is a truncated stream, which the
    // decoder reports by returning false.
    CTrnBitReader reader(bytes.data(), bytes.data() + bytes.size());
    return TrnHeightDecodeChunk(&reader, out);
}

} // namespace

TEST(TrnBits, WriterAndReaderAgreeMostSignificantBitFirst)
{
    CodecBits b;
    // The four fields fill 3 + 13 + 31 + 1 = 48 bits, exactly six bytes, so no padding hides the
    // point where the reader runs out.
    b.Put(3, 5);
    b.Put(13, 0x1ABC);
    b.Put(31, 0x7FFFFFFF);
    b.Put(1, 0);
    std::vector<uint8_t> bytes = b.Done();
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], 0xBA); // 101 then the top bits of 0x1ABC
    CTrnBitReader r(bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(r.Read(3), 5u);
    EXPECT_EQ(r.Read(13), 0x1ABCu);
    EXPECT_EQ(r.Read(31), 0x7FFFFFFFu);
    // 47 of the 48 bits are consumed here; the last one flips the state.
    EXPECT_FALSE(r.Exhausted());
    EXPECT_EQ(r.Read(1), 0u);
    EXPECT_TRUE(r.Exhausted());
    EXPECT_EQ(r.Read(8), 0u); // past the end: zeros
    EXPECT_EQ(r.BytesUsed(), 6u);

    uint8_t three[3] = {0x80, 0x01, 0xFF};
    CTrnBitReader a(three, three + 3);
    // One bit is taken from 0x80 and Align skips the other seven, so the next read starts at 0x01.
    a.Consume(1);
    a.Align();
    EXPECT_EQ(a.BytesUsed(), 1u);
    EXPECT_EQ(a.Read(8), 0x01u);
    CTrnBitReader empty(nullptr, nullptr);
    EXPECT_TRUE(empty.Exhausted());
}

TEST(TrnBits, WriterDropsBytesBeyondItsLimit)
{
    // The third byte lies beyond the writer's limit and acts as a sentinel: 0xEF, the last byte of
    // the value, must not replace it.
    uint8_t out[3] = {0, 0, 0xEE};
    CTrnBitWriter w(out, out + 2);
    w.Write(24, 0xABCDEF);
    w.Flush();
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(w.Cursor(), out + 2);
}

TEST(TrnHuffman, TablesFromTheStream)
{
    struct Case
    {
        const char* name;
        unsigned countWidth;
        std::vector<std::pair<unsigned, unsigned>> codes; // length, symbol
    };
    // Pairs are in rising length, as the counts require. A one-bit count field allows at most one
    // code per length, which the second case uses at lengths 1 to 4.
    const Case cases[] = {
        {"two one-bit codes", 2, {{1, 700}, {1, 3}}},
        {"single-bit counts", 1, {{1, 9}, {2, 8}, {3, 7}, {4, 6}}},
        {"long codes after a gap", 3, {{1, 1}, {9, 2}, {9, 4}, {12, 5}}},
        {"eighteen bits", 2, {{1, 10}, {2, 11}, {3, 12}, {17, 13}, {18, 14}, {18, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream: the table, then every symbol's code in list order.
        CodecBits b;
        b.Put(8, c.countWidth - 1);
        for (unsigned length = 1; length <= TRN_HEIGHT_MAX_CODE; ++length) {
            unsigned n = 0;
            for (auto& code : c.codes)
                n += code.first == length;
            b.Put(c.countWidth, n);
        }
        for (auto& code : c.codes)
            b.Put(10, code.second);
        // Canonical codes assigned from the lengths: the running code doubles
        // at every length, used or not.
        std::vector<uint32_t> expected;
        // In the third case the code 0 of length 1 leaves 1, which doubles to 256 by length 9.
        // That gives 256 and 257, and 258 becomes 2064 at length 12.
        uint32_t running = 0;
        size_t next = 0;
        for (unsigned length = 1; length <= TRN_HEIGHT_MAX_CODE; ++length) {
            while (next < c.codes.size() && c.codes[next].first == length) {
                expected.push_back(running++);
                ++next;
            }
            running <<= 1;
        }
        for (size_t i = 0; i < c.codes.size(); ++i)
            b.Put(c.codes[i].first, expected[i]);
        std::vector<uint8_t> bytes = b.Done();
        CTrnBitReader r(bytes.data(), bytes.data() + bytes.size());
        CTrnHuffman huffman(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
        // Read leaves the reader on the first code, so the loop below can decode straight on.
        ASSERT_TRUE(huffman.Read(&r, 8));
        for (size_t i = 0; i < c.codes.size(); ++i) {
            // Code takes the position in the list, not the symbol: in the first case Code(0)
            // belongs to symbol 700.
            EXPECT_EQ(huffman.Code(unsigned(i)), expected[i]);
            EXPECT_EQ(huffman.Decode(&r), c.codes[i].second);
        }
    }
}

TEST(TrnHuffman, TwoOneBitCodesResolveInTheFastTable)
{
    CodecBits b;
    b.Put(8, 1);
    // Two codes of length 1 use up the whole code space, so all later counts must be zero and each
    // bit of 0x5A is one symbol.
    b.Put(2, 2);
    for (unsigned length = 2; length <= TRN_HEIGHT_MAX_CODE; ++length)
        b.Put(2, 0);
    b.Put(10, 40);
    b.Put(10, 41);
    b.Put(8, 0x5A); // 0 1 0 1 1 0 1 0
    std::vector<uint8_t> bytes = b.Done();
    CTrnBitReader r(bytes.data(), bytes.data() + bytes.size());
    CTrnHuffman huffman(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
    ASSERT_TRUE(huffman.Read(&r, 8));
    EXPECT_EQ(huffman.Count(1), 2u);
    unsigned want[8] = {40, 41, 40, 41, 41, 40, 41, 40};
    for (unsigned s : want)
        EXPECT_EQ(huffman.Decode(&r), s);
}

TEST(TrnHuffman, BadTablesFailTheRead)
{
    struct Case
    {
        const char* name;
        unsigned widthField;
        std::vector<uint32_t> counts; // lengths 1..
        unsigned bytesKept;           // 0: all
    };
    // Each row should break one rule. 1025 codes of length 11 fit among 2048, so only the alphabet
    // size is exceeded. Three codes of one bit exceed the two that exist. One code at each length
    // 1 to 7 leaves room for two of length 8, not three. Three kept bytes hold the width and eight
    // 2-bit counts.
    const Case cases[] = {
        {"count width of 32 bits", 31, {1}, 0},
        {"more symbols than the alphabet", 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1025}, 0},
        {"oversubscribed code", 1, {3}, 0},
        {"oversubscribed beyond the fast table", 3, {1, 1, 1, 1, 1, 1, 1, 3}, 0},
        {"exhausted after the counts", 1, {1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodecBits b;
        unsigned width = c.widthField + 1;
        b.Put(8, c.widthField);
        unsigned total = 0;
        for (unsigned length = 1; length <= TRN_HEIGHT_MAX_CODE; ++length) {
            uint32_t n = length <= c.counts.size() ? c.counts[length - 1] : 0;
            total += n;
            // Counts are written in pieces of at most 16 bits, high piece first. A 32-bit count
            // becomes 16 zero bits and then n; narrower ones take a single piece.
            for (unsigned done = 0; done < width; done += 16) {
                unsigned part = width - done < 16 ? width - done : 16;
                b.Put(part, width - done > 16 ? 0 : n & ((1u << part) - 1));
            }
        }
        // Writes all 1025 symbols of the second case, so that it cannot fail merely for lack of
        // data. The modulo keeps each value within ten bits.
        for (unsigned i = 0; i < total && i < 1100; ++i)
            b.Put(10, i % 1024);
        std::vector<uint8_t> bytes = b.Done();
        if (c.bytesKept)
            bytes.resize(c.bytesKept);
        CTrnBitReader r(bytes.data(), bytes.data() + bytes.size());
        CTrnHuffman huffman(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
        EXPECT_FALSE(huffman.Read(&r, 8));
    }
}

TEST(TrnHeightCodec, HandWrittenBlocks)
{
    // Escape and the zero coefficient have codes; DC of 16 bits from -32768.
    CodecBits b;
    // Both codes are one bit long: 0 stands for symbol 512, the zero coefficient, and 1 for the
    // escape.
    CodecChunkHead(&b, -32768, 16, 100, 1, 2, {{1, 512}, {1, TRN_HEIGHT_ESCAPE}});
    for (unsigned block = 0; block < 64; ++block) {
        // The DC field is an offset from -32768: 0 gives -32768, 0xFFFF gives 32767, and 32768 +
        // block gives the block number itself.
        b.Put(16, block == 0 ? 0 : block == 1 ? 0xFFFF : 32768 + block);
        for (unsigned k = 1; k < 16; ++k) {
            bool escape = block == 2 && k == 1;
            b.Put(1, escape ? 1 : 0);
            if (escape)
                b.Put(1, 1); // escape base + 1
        }
    }
    b.Align();
    std::vector<uint8_t> bytes = b.Done();
    float out[1024];
    ASSERT_TRUE(CodecDecode(bytes, out));
    // An all-zero block holds its DC value in all 16 samples.
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            // Blocks are 4 by 4 in rows of 32 samples, so block 1 starts at column 4. Integers of
            // this size are exact in a float, which permits exact comparison.
            EXPECT_EQ(out[32 * i + j], -32768.0f);
            EXPECT_EQ(out[32 * i + 4 + j], 32767.0f);
        }
    // Block 2: c[0] = 2, c[1] = 101: the left half of the block is 2 - 101,
    // the right half 2 + 101.
    int32_t c[16] = {2, 101};
    int32_t h[16];
    // The expected pattern comes from the codec's own inverse transform; the literal checks on
    // h[5] and h[6] below tie it to hand-worked values, -99 and 103.
    TrnHeightInverseBlock(c, h);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_EQ(out[32 * i + 8 + j], float(h[4 * i + j]));
    EXPECT_EQ(h[5], 2 - 101);
    EXPECT_EQ(h[6], 2 + 101);

    // The same stream cut short fails, before a block's first coefficient
    // and inside one.
    for (size_t keep : {size_t(20), bytes.size() - 1 - 2}) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(keep));
        EXPECT_FALSE(CodecDecode(cut, out)) << keep;
    }
}

TEST(TrnHeightCodec, ToolChunksDecodeToTheirExpectedHeights)
{
    // Two chunks of rough ground: long codes and escapes both occur.
    MapFileTerrain t;
    t.dimsX = 64;
    // The fixed seed gives the same ground on every run. The left chunk is noise from -2000 to
    // 1999, the right one a gentle slope with noise of 0 to 6.
    std::mt19937 random(7);
    t.heights.resize(64 * 32);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 64; ++x)
            t.heights[y * 64 + x] = x < 32 ? float(int(random() % 4000) - 2000)
                                           : float(int(random() % 7)) + 10.0f * float(y) - 3000.0f;
    MapBytes stripped = MapFileTerrainStripped(t);
    std::vector<float> expected = MapFileTerrainExpectedHeights(t);
    float first[1024];
    // Copies the left chunk out of the 64-wide grid into rows of 32, so it can be encoded alone
    // and its byte length used to find the second chunk.
    for (unsigned i = 0; i < 1024; ++i)
        first[i] = t.heights[(i / 32) * 64 + i % 32];
    MapBytes chunk0 = MapFileHeightChunk(first);
    // The height record starts after the signature and the header record.
    const uint8_t* start = stripped.data() + 8 + 10 + 1;
    // The decoder advances this copy, while start stays on the first chunk for the later passes.
    const uint8_t* cursor = start;
    std::vector<float> decoded(64 * 32);
    ASSERT_TRUE(
        TrnHeightDecode(&cursor, stripped.data() + stripped.size(), 64, 32, decoded.data()));
    EXPECT_EQ(*cursor, 2); // the tile-id record follows
    // TrnHeightDecode stores chunk after chunk, whereas the expected grid runs row by row across
    // both. For chunk 1 and i = 33, decoded[1057] matches expected[64 + 32 + 1].
    for (unsigned chunk = 0; chunk < 2; ++chunk)
        for (unsigned i = 0; i < 1024; ++i)
            ASSERT_EQ(decoded[chunk * 1024 + i], expected[(i / 32) * 64 + 32 * chunk + i % 32]);
    // Decoded row by row, the grid is the expected one as it stands, and
    // the stream ends at the same byte.
    const uint8_t* rowsCursor = start;
    std::vector<float> rows(64 * 32);
    ASSERT_TRUE(
        TrnHeightDecodeRows(&rowsCursor, stripped.data() + stripped.size(), 64, 32, rows.data()));
    EXPECT_EQ(rowsCursor, cursor);
    EXPECT_EQ(rows, expected);
    // Rounded coefficients keep the heights within a few units.
    for (unsigned i = 0; i < 1024; ++i)
        EXPECT_NEAR(decoded[i], first[i], 4.5f);
    // The second chunk starts at the byte after the first one's padding.
    CTrnBitReader reader(start + chunk0.size(), stripped.data() + stripped.size());
    float second[1024];
    ASSERT_TRUE(TrnHeightDecodeChunk(&reader, second));
    EXPECT_EQ(second[5], decoded[1024 + 5]);
}

TEST(TrnShadowCodec, RowsEncodeAsTheirRuns)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned> setBits; // ranges [a, b)
        std::vector<uint8_t> runs;
    };
    // Runs alternate between clear and set, starting with clear, so a row that starts set opens
    // with a run of 0. A byte below 255 is a length and switches the value; 255 stands for 254
    // bits and keeps it. 255 set bits thus become 255, 1, and 254 fit in a single byte.
    const Case cases[] = {
        {"all clear", {}, {255, 18}},
        {"starts set", {0, 1}, {0, 1, 255, 17}},
        {"all set", {0, 272}, {0, 255, 18}},
        {"a run of 254", {254, 272}, {254, 18}},
        {"a run of 255", {0, 255}, {0, 255, 1, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t row[TRN_SHADOW_ROW_BYTES] = {};
        // The list holds start and end pairs; comparing r + 1 with the size also handles the empty
        // list. The leftmost bit of a row is the top bit of its byte.
        for (size_t r = 0; r + 1 < c.setBits.size(); r += 2)
            for (unsigned bit = c.setBits[r]; bit < c.setBits[r + 1]; ++bit)
                row[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        uint8_t out[64];
        // The row count is the second argument here but the last one of TrnShadowDecode.
        unsigned n = TrnShadowEncode(row, 1, TRN_SHADOW_BITS, TRN_SHADOW_ROW_BYTES, out, out + 64);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.runs);
        uint8_t back[TRN_SHADOW_ROW_BYTES];
        ASSERT_TRUE(TrnShadowDecode(c.runs.data(), unsigned(c.runs.size()), back, TRN_SHADOW_BITS,
                                    TRN_SHADOW_ROW_BYTES, 1));
        EXPECT_EQ(std::vector<uint8_t>(back, back + 34), std::vector<uint8_t>(row, row + 34));
    }
    // 255 then 0: 254 clear bits, then the value toggles without a bit.
    const uint8_t toggle[] = {255, 0, 18};
    uint8_t row[TRN_SHADOW_ROW_BYTES];
    ASSERT_TRUE(TrnShadowDecode(toggle, 3, row, TRN_SHADOW_BITS, TRN_SHADOW_ROW_BYTES, 1));
    // Byte 31 covers bits 248 to 255, of which only 254 and 255 are set, giving 0x03.
    EXPECT_EQ(row[30], 0x00);
    EXPECT_EQ(row[31], 0x03); // bits 0..253 clear, 254..271 set
    EXPECT_EQ(row[32], 0xFF);
    EXPECT_EQ(row[33], 0xFF);
}

TEST(TrnShadowCodec, MasksRoundTripAndBadRunsFail)
{
    std::vector<uint8_t> mask(TRN_SHADOW_MASK_BYTES);
    std::mt19937 random(3);
    for (unsigned y = 0; y < TRN_SHADOW_BITS; ++y)
        for (unsigned x = 0; x < TRN_SHADOW_BITS; ++x)
            if ((x / (1 + random() % 40) + y / 9) % 3 == 0)
                mask[y * 34 + x / 8] |= uint8_t(0x80 >> (x % 8));
    std::vector<uint8_t> runs(TRN_SHADOW_MASK_BYTES * 4);
    unsigned n = TrnShadowEncode(mask.data(), TRN_SHADOW_BITS, TRN_SHADOW_BITS, 34, runs.data(),
                                 runs.data() + runs.size());
    // Filled with 0xAA so the comparison also proves that the decoder writes the clear bits
    // instead of relying on a zeroed buffer.
    std::vector<uint8_t> back(TRN_SHADOW_MASK_BYTES, 0xAA);
    ASSERT_TRUE(TrnShadowDecode(runs.data(), n, back.data(), TRN_SHADOW_BITS, 34, TRN_SHADOW_BITS));
    EXPECT_EQ(back, mask);
    // Runs that end early, and a run that crosses the row's end.
    EXPECT_FALSE(
        TrnShadowDecode(runs.data(), n - 1, back.data(), TRN_SHADOW_BITS, 34, TRN_SHADOW_BITS));
    // 254 + 19 = 273 bits, one more than the row's 272.
    const uint8_t over[] = {255, 19};
    EXPECT_FALSE(TrnShadowDecode(over, 2, back.data(), TRN_SHADOW_BITS, 34, 1));
    // A too small buffer keeps what fits.
    uint8_t small[3];
    // The result counts the bytes stored, not those needed, so a result equal to the capacity can
    // mean either an exact fit or a cut-off encoding.
    EXPECT_EQ(TrnShadowEncode(mask.data(), TRN_SHADOW_BITS, TRN_SHADOW_BITS, 34, small, small + 3),
              3u);
}
