/*
 * Checks the bit stream and the coders that leave solid or transparent blocks out of a level. An
 * encoder looks at one part of each block, writes run codes to the stream, marks the blocks it has
 * covered and sets its flag, or writes nothing if coding does not pay. The matching decoder reads
 * the same runs, fills in those blocks and sets the same marks. Marks are shared between the
 * coders, so a block already covered is passed over by a later one. Several tests check exact
 * stream bits, which fixes the format as well as the round trip.
 */
#include "engine/gr/img/imgttexblock.h"

#include "engine/gr/img/imgdxt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Blocks of one level with their marks and a stream buffer.
struct Level
{
    // In the initialisers count and stride are the parameters, so the vectors get their sizes
    // although the members of those names are declared after them. Marks take one bit for each
    // block, rounded up to whole words: 40 blocks need two. Words and marks start at zero.
    Level(uint32_t count, uint32_t stride)
        : words(size_t(count) * stride), alpha((count + 31) / 32), color((count + 31) / 32),
          stream(4 * count + 64), count(count), stride(stride)
    {
    }
    // partWord selects the part a coder works on: in a block of four words 0 is the alpha part and
    // 2 the colour part, while blocks of two words use 0. The result points into this object,
    // which must outlive it.
    TtexBlocks Blocks(uint32_t partWord)
    {
        return {words.data() + partWord, stride, count, alpha.data(), color.data()};
    }
    // Points to the start of the whole block; callers add 2 to reach the colour part of a
    // four-word block.
    uint32_t* Block(uint32_t i) { return words.data() + size_t(i) * stride; }

    std::vector<uint32_t> words, alpha, color;
    std::vector<uint8_t> stream;
    uint32_t count, stride;
};

// A colour part that is neither clear nor solid.
void MixedColor(uint32_t* part, uint32_t i)
{
    // The first colour is larger than the second as long as i is below 0xF800, which gives the
    // four-colour order without transparency. The byte 0x1B holds all four indices, and for the i
    // used here the exclusive or changes only the lowest byte, so the block never becomes solid.
    part[0] = 0x0000F800 | (i << 16);
    part[1] = 0x1B1B1B1B ^ i;
}

} // namespace

TEST(ImgTtexBits, ValuesStraddleWordsAndReadBack)
{
    std::vector<uint8_t> buf(16);
    CTtexBitWriter w(buf.data(), buf.data() + buf.size());
    const uint32_t values[][2] = {{1, 1}, {0x2A, 6}, {0x7FFFFFFF, 31}, {5, 3}, {0x123456, 24}};
    for (auto& v : values)
        w.Write(v[0], v[1]);
    // 1 + 6 + 31 + 3 + 24 = 65 bits, one more than two words hold, so the flush ends with a third
    // word that carries a single bit.
    EXPECT_EQ(w.BitsWritten(), 65u);
    EXPECT_EQ(w.Flush(), 12u);
    // The first word is filled from its top bit: 1, 101010, then 25 ones.
    EXPECT_EQ(buf[3], 0xD5);
    EXPECT_EQ(buf[8 + 0], 0);        // the last word's low bits are 0 ...
    EXPECT_EQ(buf[8 + 3] & 0x7F, 0); // ... its top bit the last value bit
    CTtexBitReader r(buf.data(), buf.data() + 12);
    for (auto& v : values)
        EXPECT_EQ(r.Read(v[1]), v[0]);
    EXPECT_EQ(r.WordsUsed(), 3u);
    // Past the end the stream reads as zero bits.
    EXPECT_EQ(r.Read(31), 0u);
    // The read before this one took the 31 padding bits left in the third word; this one starts
    // beyond the data.
    EXPECT_EQ(r.Read(31), 0u);
}

TEST(ImgTtexBits, ShortEndReadsZeroBytes)
{
    // The first four bytes are the word 0x80000000, a one bit followed by 31 zeros. The fifth byte
    // is all there is of a second word.
    const uint8_t data[5] = {0x00, 0x00, 0x00, 0x80, 0xFF};
    CTtexBitReader r(data, data + 5);
    EXPECT_EQ(r.Read(1), 1u);
    EXPECT_EQ(r.Read(31), 0u);
    // The partial word's one byte is the low byte of a little-endian word.
    EXPECT_EQ(r.Read(24), 0u);
    EXPECT_EQ(r.Read(8), 0xFFu);
    EXPECT_EQ(r.Read(16), 0u);
}

TEST(ImgTtexBlock, SolidValues)
{
    uint32_t v = 0;
    const uint32_t explicitSolid[2] = {0x77777777, 0x77777777};
    EXPECT_TRUE(ImgTtexSolidAlpha4(explicitSolid, &v));
    EXPECT_EQ(v, 7u);
    // Bytes of 0x5A alternate the alpha values 10 and 5: not solid.
    const uint32_t alternating[2] = {0x5A5A5A5A, 0x5A5A5A5A};
    EXPECT_FALSE(ImgTtexSolidAlpha4(alternating, &v));

    // Interpolated alpha: alpha0 200, alpha1 100, every index k.
    const uint64_t ones = 0x249249249249ull;
    // Each 3-bit field of this constant is 1, so multiplying by k sets all sixteen indices to k.
    // With the first alpha larger, index 2 gives (1200 + 100 + 3) / 7 = 186.
    const uint32_t expectedGreater[8] = {200,
                                         100,
                                         (6 * 200 + 100 + 3) / 7,
                                         (5 * 200 + 200 + 3) / 7,
                                         (4 * 200 + 300 + 3) / 7,
                                         (3 * 200 + 400 + 3) / 7,
                                         (2 * 200 + 500 + 3) / 7,
                                         (200 + 600 + 3) / 7};
    for (uint32_t k = 0; k < 8; ++k) {
        const uint64_t field = k * ones;
        // The index bits start at bit 16 of the part: the low 16 go into the first word and the
        // other 32 into the second.
        const uint32_t part[2] = {200 | (100 << 8) | uint32_t(field << 16), uint32_t(field >> 16)};
        ASSERT_TRUE(ImgTtexSolidAlpha8(part, &v));
        EXPECT_EQ(v, expectedGreater[k]) << k;
    }
    // With the first alpha not larger than the second, only four values lie between them, rounded
    // by 2 / 5, and indices 6 and 7 mean 0 and 255. Index 2 gives 302 / 5 = 60.
    const uint32_t lessOrEqual[4] = {(4 * 50 + 100 + 2) / 5, 0, 255, 50};
    const uint32_t indices[4] = {2, 6, 7, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint64_t field = indices[i] * ones;
        const uint32_t part[2] = {50 | (100 << 8) | uint32_t(field << 16), uint32_t(field >> 16)};
        ASSERT_TRUE(ImgTtexSolidAlpha8(part, &v));
        EXPECT_EQ(v, lessOrEqual[i]);
    }
    // The first three indices are 1 and the others 0, and the end values 0x34 and 0x12 differ.
    const uint32_t mixedIndices[2] = {0x00491234, 0};
    EXPECT_FALSE(ImgTtexSolidAlpha8(mixedIndices, &v));

    // Colours: red 31 and blue 31 endpoints, four-colour order.
    const uint32_t c0 = 0xF800, c1 = 0x001F;
    const uint32_t expected[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
    for (uint32_t k = 0; k < 4; ++k) {
        // Multiplying 0x55555555 by k sets all sixteen 2-bit indices to k. Indices 2 and 3 are the
        // colours one third and two thirds of the way from red to blue.
        const uint32_t part[2] = {c0 | (c1 << 16), k * 0x55555555u};
        ASSERT_TRUE(ImgTtexSolidColor(part, &v));
        EXPECT_EQ(v, expected[k]) << k;
    }
    // Three-colour order: index 2 is the mean, index 3 transparent.
    const uint32_t three[2] = {c1 | (c0 << 16), 0xAAAAAAAA};
    ASSERT_TRUE(ImgTtexSolidColor(three, &v));
    EXPECT_EQ(v, 0xFF800080u);
    const uint32_t clear[2] = {c1 | (c0 << 16), 0xFFFFFFFF};
    ASSERT_TRUE(ImgTtexSolidColor(clear, &v));
    // A transparent block counts as solid with alpha 0, so callers that want a visible colour have
    // to look at the alpha.
    EXPECT_EQ(v >> 24, 0u);
    EXPECT_TRUE(ImgTtexIsClearBlock(clear));
    // The same indices in the four-colour order select a mixed colour, so the order of the two
    // endpoints has to be tested as well.
    const uint32_t fourColourIndex3[2] = {c0 | (c1 << 16), 0xFFFFFFFF};
    EXPECT_FALSE(ImgTtexIsClearBlock(fourColourIndex3));
    const uint32_t notSolid[2] = {c0, 0x5555AAAA};
    EXPECT_FALSE(ImgTtexSolidColor(notSolid, &v));
}

TEST(ImgTtexBlock, ExplicitAlphaZeroCodesAsRunsOf18)
{
    // 36 blocks, all alpha 0: value field, then two runs of 18 in mode 1.
    Level level(36, 4);
    // Only the colour part is filled; the alpha part keeps the zeros from construction and is what
    // gets coded.
    for (uint32_t i = 0; i < 36; ++i)
        MixedColor(level.Block(i) + 2, i);
    CTtexBitWriter w(level.stream.data(), level.stream.data() + level.stream.size());
    uint32_t flags = 0;
    ImgTtexEncodeAlpha4(level.Blocks(0), &w, &flags);
    EXPECT_EQ(flags, TTEX_FLAG_ALPHA4);
    // 4 bits for the value, then 2 bits of run code and 2 bits of mode for each of the two runs.
    EXPECT_EQ(w.BitsWritten(), 4u + 2 * 4);
    EXPECT_EQ(w.Flush(), 4u);
    // 0000 01 10 01 10: best value 0, run code 01 (18), mode code 10, twice.
    EXPECT_EQ(level.stream[3], 0x06);
    EXPECT_EQ(level.stream[2], 0x60);
    for (uint32_t i = 0; i < 36; ++i)
        EXPECT_TRUE(TtexMarkTest(level.alpha.data(), i));

    Level decoded(36, 4);
    CTtexBitReader r(level.stream.data(), level.stream.data() + 4);
    // Filled with other bits first, so that the zeros checked below can only come from the
    // decoder.
    for (uint32_t i = 0; i < 36; ++i)
        decoded.Block(i)[0] = decoded.Block(i)[1] = 0xDEADBEEF;
    ImgTtexDecodeAlpha4(decoded.Blocks(0), &r);
    EXPECT_EQ(r.WordsUsed(), 1u);
    for (uint32_t i = 0; i < 36; ++i) {
        EXPECT_EQ(decoded.Block(i)[0], 0u);
        EXPECT_EQ(decoded.Block(i)[1], 0u);
        EXPECT_TRUE(TtexMarkTest(decoded.alpha.data(), i));
    }
}

TEST(ImgTtexBlock, OneClearBlockOfSixteen)
{
    Level level(16, 2);
    for (uint32_t i = 1; i < 16; ++i)
        MixedColor(level.Block(i), i);
    level.Block(0)[0] = 0xFFFF0000; // colour1 >= colour0
    level.Block(0)[1] = 0xFFFFFFFF;
    CTtexBitWriter w(level.stream.data(), level.stream.data() + level.stream.size());
    uint32_t flags = 0;
    ImgTtexEncodeClear(level.Blocks(0), &w, &flags);
    EXPECT_EQ(flags, TTEX_FLAG_CLEAR);
    // 1 1 000010 0: run 1 coded, run 15 not.
    EXPECT_EQ(w.BitsWritten(), 9u);
    EXPECT_EQ(w.Flush(), 4u);
    EXPECT_EQ(level.stream[3], 0xC2);
    EXPECT_EQ(level.stream[2], 0x00);
    // A transparent block is covered as a whole, so both marks are set and neither the alpha nor
    // the colour coder takes it up again.
    EXPECT_TRUE(TtexMarkTest(level.alpha.data(), 0));
    EXPECT_TRUE(TtexMarkTest(level.color.data(), 0));
    EXPECT_FALSE(TtexMarkTest(level.color.data(), 1));

    Level decoded(16, 2);
    CTtexBitReader r(level.stream.data(), level.stream.data() + 4);
    ImgTtexDecodeClear(decoded.Blocks(0), &r);
    // The decoder writes its own form of a transparent block, not the words the encoder saw: first
    // colour 0xFFFE below second colour 0xFFFF, with index 3 throughout.
    EXPECT_EQ(decoded.Block(0)[0], 0xFFFFFFFEu);
    EXPECT_EQ(decoded.Block(0)[1], 0xFFFFFFFFu);
    EXPECT_EQ(decoded.color[0], 1u);
    EXPECT_EQ(decoded.alpha[0], 1u);
}

TEST(ImgTtexBlock, BestAlphaIsTheFirstToReachTheMaximum)
{
    struct Case
    {
        std::vector<uint32_t> values;
        uint32_t best;
    } cases[] = {
        {{3, 5, 5, 3, 9, 1}, 5},
        {{3, 5, 3, 5, 9, 1}, 3},
        {{0, 0, 0, 7}, 7},
    };
    for (const Case& c : cases) {
        const uint32_t n = uint32_t(c.values.size());
        Level level(n, 4);
        for (uint32_t i = 0; i < n; ++i)
            level.Block(i)[0] = level.Block(i)[1] = c.values[i] * 0x11111111u;
        CTtexBitWriter w(level.stream.data(), level.stream.data() + level.stream.size());
        uint32_t flags = 0;
        ImgTtexEncodeAlpha4(level.Blocks(0), &w, &flags);
        ASSERT_EQ(flags, TTEX_FLAG_ALPHA4);
        w.Flush();
        EXPECT_EQ(level.stream[3] >> 4, c.best);

        // The decoder rebuilds exactly the blocks of value 0 and best.
        Level decoded(n, 4);
        // The reader gets the whole buffer, which is longer than the stream, so decoding has to
        // end by the block count and not at the end of the data.
        CTtexBitReader r(level.stream.data(), level.stream.data() + level.stream.size());
        ImgTtexDecodeAlpha4(decoded.Blocks(0), &r);
        for (uint32_t i = 0; i < n; ++i) {
            const bool coded = c.values[i] == 0 || c.values[i] == c.best;
            EXPECT_EQ(TtexMarkTest(decoded.alpha.data(), i), coded);
            if (coded) {
                EXPECT_EQ(decoded.Block(i)[0], level.Block(i)[0]);
            }
        }
    }
}

TEST(ImgTtexBlock, InterpolatedAlphaRoundTrip)
{
    // Blocks of alpha 0, of 128, of 59 and not solid, ten of each.
    Level level(40, 4);
    for (uint32_t i = 0; i < 40; ++i) {
        // The four kinds alternate. 128 and 59 both occur ten times, but 128 is met first and
        // reaches ten first, so it becomes the coded value beside 0 and the blocks of 59 stay
        // stored.
        uint32_t* b = level.Block(i);
        switch (i % 4) {
            case 0:
                b[0] = 0x00000000 | (0x80 << 8);
                b[1] = 0;
                break;
            case 1:
                ImgDxtEncodeSolidAlpha(b, 128);
                break;
            case 2:
                b[0] = 0x80 | (7 << 8) | (1u << 16); // one index differs
                b[1] = 0;
                break;
            default:
                // The end values are 128 and 48, and index 7 gives (128 + 6 * 48 + 3) / 7 = 59.
                // The index bits fill the upper half of the first word and all of the second.
                b[0] = 0x3080; // index 7 everywhere with alpha0 > alpha1: 59
                b[1] = 0xFFFFFFFF;
                b[0] |= 0xFFFF0000;
                break;
        }
    }
    CTtexBitWriter w(level.stream.data(), level.stream.data() + level.stream.size());
    uint32_t flags = 0;
    ImgTtexEncodeAlpha8(level.Blocks(0), &w, &flags);
    ASSERT_EQ(flags, TTEX_FLAG_ALPHA8);
    const uint32_t bytes = w.Flush();
    Level decoded(40, 4);
    CTtexBitReader r(level.stream.data(), level.stream.data() + bytes);
    ImgTtexDecodeAlpha8(decoded.Blocks(0), &r);
    uint32_t bestValue = 0;
    ImgTtexSolidAlpha8(level.Block(1), &bestValue);
    for (uint32_t i = 0; i < 40; ++i) {
        uint32_t v = 0;
        const bool solid = ImgTtexSolidAlpha8(level.Block(i), &v);
        const bool coded = solid && (v == 0 || v == bestValue);
        EXPECT_EQ(TtexMarkTest(decoded.alpha.data(), i), coded) << i;
        EXPECT_EQ(TtexMarkTest(level.alpha.data(), i), coded) << i;
        if (coded) {
            // Starts at 1, a value that no coded block has here, so a call that left it alone
            // would show. Values are compared and not words, because one alpha can be coded in
            // several ways.
            uint32_t decodedValue = 1;
            ASSERT_TRUE(ImgTtexSolidAlpha8(decoded.Block(i), &decodedValue));
            EXPECT_EQ(decodedValue, v);
        }
    }
}

TEST(ImgTtexBlock, SolidColourCandidateAndDeclines)
{
    // Two colours equally frequent: the smaller one is coded.
    uint32_t red[2], blue[2];
    ImgDxtEncodeSolidColor(red, 0xFFFF0000, false);
    ImgDxtEncodeSolidColor(blue, 0xFF0000FF, false);
    Level level(24, 2);
    for (uint32_t i = 0; i < 24; ++i) {
        // Even blocks below 12 are blue and odd ones red, six of each; the other twelve are mixed.
        const uint32_t* src = i < 12 ? (i % 2 ? red : blue) : nullptr;
        if (src) {
            level.Block(i)[0] = src[0];
            level.Block(i)[1] = src[1];
        } else {
            MixedColor(level.Block(i), i);
        }
    }
    CTtexBitWriter w(level.stream.data(), level.stream.data() + level.stream.size());
    uint32_t flags = 0;
    ImgTtexEncodeColor(level.Blocks(0), &w, &flags, true);
    ASSERT_EQ(flags, TTEX_FLAG_COLOR);
    w.Flush();
    // The colour's 24 bits lead the first word, whose highest byte is at offset 3 in little-endian
    // order.
    const uint32_t value =
        (uint32_t(level.stream[3]) << 16) | (level.stream[2] << 8) | level.stream[1];
    EXPECT_EQ(value, 0x0000FFu);
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(TtexMarkTest(level.color.data(), i), i < 12 && i % 2 == 0) << i;
    Level decoded(24, 2);
    CTtexBitReader r(level.stream.data(), level.stream.data() + level.stream.size());
    ImgTtexDecodeColor(decoded.Blocks(0), &r, true);
    uint32_t color = 0;
    ASSERT_TRUE(ImgTtexSolidColor(decoded.Block(0), &color));
    EXPECT_EQ(color, 0xFF0000FFu);
    // Red was not chosen, so its blocks stay unmarked and would be taken from the stored data.
    EXPECT_FALSE(TtexMarkTest(decoded.color.data(), 1));

    // Only clear (transparent) solid blocks: nothing to code.
    Level clear(20, 2);
    for (uint32_t i = 0; i < 20; ++i) {
        clear.Block(i)[0] = 0xFFFF0000;
        clear.Block(i)[1] = 0xFFFFFFFF;
    }
    CTtexBitWriter w2(clear.stream.data(), clear.stream.data() + clear.stream.size());
    flags = 0;
    ImgTtexEncodeColor(clear.Blocks(0), &w2, &flags, true);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(w2.BitsWritten(), 0u);

    // Every block already complete: the encoders decline.
    Level done(20, 4);
    // The words are all zero, so alpha and colour are both solid and worth coding; only the marks
    // make the encoders pass over these blocks.
    for (uint32_t& m : done.alpha)
        m = 0xFFFFFFFF;
    for (uint32_t& m : done.color)
        m = 0xFFFFFFFF;
    CTtexBitWriter w3(done.stream.data(), done.stream.data() + done.stream.size());
    ImgTtexEncodeAlpha4(done.Blocks(0), &w3, &flags);
    ImgTtexEncodeColor(done.Blocks(2), &w3, &flags, false);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(w3.BitsWritten(), 0u);

    // A lone solid block in a long level costs more than it saves.
    Level lone(200, 2);
    for (uint32_t i = 0; i < 200; ++i)
        MixedColor(lone.Block(i), i);
    // Coding this block would save 8 bytes, but the stream would have to hold the colour value and
    // run codes for the 199 blocks around it.
    lone.Block(100)[0] = red[0];
    lone.Block(100)[1] = red[1];
    CTtexBitWriter w4(lone.stream.data(), lone.stream.data() + lone.stream.size());
    ImgTtexEncodeColor(lone.Blocks(0), &w4, &flags, false);
    EXPECT_EQ(flags, 0u);
}

TEST(ImgTtexBlock, DamagedStreamStopsAtTheLastBlock)
{
    // Random bits decode to some blocks and end at the level's last block.
    std::vector<uint8_t> noise(64);
    // A fixed formula gives the same bytes on each run: 11, 48, 85 and so on.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 37 + 11);
    Level level(300, 4);
    CTtexBitReader r(noise.data(), noise.data() + noise.size());
    // Both decoders draw on one reader, so the colour decoder begins wherever the alpha decoder
    // stopped. Past the 64 bytes the reader supplies zero bits, which means the block count has to
    // end the loops.
    ImgTtexDecodeAlpha4(level.Blocks(0), &r);
    ImgTtexDecodeColor(level.Blocks(2), &r, false);
    EXPECT_LE(r.WordsUsed(), 300u);
}
