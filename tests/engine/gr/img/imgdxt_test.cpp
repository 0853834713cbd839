/*
 * Tests the block coder on one 4 x 4 block at a time. Pixels are 32-bit words with alpha in the
 * top byte, then red, green and blue. Most tests encode a block, then look at the stored endpoints
 * and codes, decode it again, or both. Encoded words hold an optional two-word alpha block
 * followed by an optional two-word colour block, so colour starts at word 0 for 1-bit alpha and at
 * word 2 after an alpha block. The order of the two endpoints selects how codes are read, which is
 * why many checks compare endpoints and not just decoded colours.
 */
#include "engine/gr/img/imgdxt.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using imgtest::Argb;

// The first word of a colour block holds two 565 colours, endpoint 0 in the low half. In DXT1,
// endpoint 0 greater than endpoint 1 means four colours; otherwise there are three, and index 3 is
// transparent.
uint32_t Endpoint0(const uint32_t* colorBlock)
{
    return colorBlock[0] & 0xFFFF;
}
uint32_t Endpoint1(const uint32_t* colorBlock)
{
    return colorBlock[0] >> 16;
}
// Two bits per texel, with texel 0 in the lowest bits: texel 5 is bits 10 and 11 of the second
// word.
uint32_t Index(const uint32_t* colorBlock, unsigned i)
{
    return (colorBlock[1] >> (2 * i)) & 3;
}

// Encodes a copy, because ImgDxtEncodeBlock changes the pixels it is given. Callers can then
// compare the result with their untouched source or encode it again; tests that check the changed
// pixels call ImgDxtEncodeBlock directly.
void Encode(uint32_t words[4], uint32_t* count, const uint32_t in[16], uint32_t alphaEnc,
            uint32_t colorEnc)
{
    uint32_t work[16];
    memcpy(work, in, sizeof(work));
    ImgDxtEncodeBlock(words, count, work, alphaEnc, colorEnc);
}

// Blocks of several kinds: noise, smooth ramps, a few flat colours, with and
// without transparency.
void MakeBlock(uint32_t px[16], std::mt19937& rng, unsigned kind)
{
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    uint32_t base[3] = {byte(rng), byte(rng), byte(rng)};
    uint32_t step[3] = {byte(rng) % 17, byte(rng) % 17, byte(rng) % 17};
    uint32_t flat[3] = {byte(rng) | (byte(rng) << 8) | (byte(rng) << 16), byte(rng) << 8,
                        byte(rng) | (byte(rng) << 16)};
    // The kind is taken modulo 4, so a caller can pass its loop counter and cycle through the
    // four. Only the noise kind keeps the random alpha drawn here.
    for (unsigned i = 0; i < 16; ++i) {
        uint32_t a = byte(rng), rgb;
        switch (kind % 4) {
            case 0:
                rgb = byte(rng) | (byte(rng) << 8) | (byte(rng) << 16);
                break;
            // A diagonal ramp: the factor runs from 0 at texel 0 to 6 at texel 15. Channels wrap
            // at 256, so a ramp may contain one sharp jump. Alpha climbs by 17 per texel and
            // reaches exactly 255 at the last.
            case 1: {
                uint32_t c[3];
                for (unsigned k = 0; k < 3; ++k)
                    c[k] = (base[k] + step[k] * (i % 4 + i / 4)) & 0xFF;
                rgb = c[0] | (c[1] << 8) | (c[2] << 16);
                a = (i * 17) & 0xFF;
                break;
            }
            case 2:
                rgb = flat[byte(rng) % 3];
                a = byte(rng) & 1 ? 255 : 0;
                break;
            default:
                // An opaque grey whose blue byte varies per texel: i << 3 is at most 120, so red
                // and green stay constant.
                rgb = (base[0] * 0x010101u) ^ (i << 3);
                a = 255;
                break;
        }
        px[i] = (a << 24) | rgb;
    }
}

// The conversion to int comes before the subtraction; unsigned operands would wrap when b is the
// larger.
int ChannelDiff(uint32_t a, uint32_t b, unsigned shift)
{
    return std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
}

} // namespace

TEST(ImgDxt, AllTransparentDxt1BlockUsesPixelZero)
{
    uint32_t px[16], words[4], count;
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(127, i * 10, 0, 0);
    // Alpha 127 and 0 both count as transparent, so no texel supplies a colour to fit and the
    // endpoint comes from pixel 0.
    px[0] = Argb(0, 255, 0, 0); // 565 0xF800
    Encode(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(Endpoint1(words), 0xF800u);
    // One below endpoint 1, which keeps the three-colour order that gives index 3 its transparent
    // meaning.
    EXPECT_EQ(Endpoint0(words), 0xF7FFu);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);

    // Pixel 0 is now 565 value 0, and nothing lies below it, so endpoint 1 moves up to 1 to keep
    // the order.
    for (unsigned i = 0; i < 16; ++i)
        px[i] = 0;
    Encode(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(words[0], 0x00010000u); // endpoint 0 is 0, endpoint 1 is 1
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
}

TEST(ImgDxt, Dxt1TransparencyThresholdAndThreeColourOrder)
{
    uint32_t px[16], words[4], count;
    // Alphas 127 and 128 sit on either side of the threshold: texels 0, 3, 6, 9, 12 and 15 are
    // transparent, the others opaque.
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(i % 3 ? 128 : 127, 20 * i, 255 - 10 * i, 7 * i);
    Encode(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_LE(Endpoint0(words), Endpoint1(words));
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(Index(words, i) == 3, i % 3 == 0) << i;
    }
    // The colours of transparent pixels do not count.
    uint32_t other[16], words2[4];
    memcpy(other, px, sizeof(other));
    // Steps through exactly the transparent texels, so both words must come out unchanged.
    for (unsigned i = 0; i < 16; i += 3)
        other[i] = Argb(0, 255, 0, 255);
    Encode(words2, &count, other, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(words2[0], words[0]);
    EXPECT_EQ(words2[1], words[1]);
}

TEST(ImgDxt, FlatBlocksNeverGetEqualEndpoints)
{
    const uint32_t colors[] = {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255), Argb(255, 0, 0, 255),
                               Argb(255, 100, 150, 200), Argb(255, 255, 0, 255)};
    for (uint32_t c : colors) {
        uint32_t px[16], words[4], count;
        for (uint32_t& p : px)
            p = c;
        Encode(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        // Equal endpoints would select the three-colour order, so a flat opaque block still needs
        // two different ones.
        EXPECT_GT(Endpoint0(words), Endpoint1(words)) << std::hex << c;
        uint32_t out[16];
        ImgDxtDecodeBlock(out, words, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        // Five-bit channels are about 8 apart, so rounding to the nearest costs at most about 4.
        for (unsigned k = 0; k < 24; k += 8)
            EXPECT_LE(ChannelDiff(out[5], c, k), 4) << std::hex << c;
    }
    // Blue at 31 on both: the low endpoint's blue goes down instead.
    uint32_t px[16], words[4], count;
    for (uint32_t& p : px)
        p = Argb(255, 0, 0, 255);
    Encode(words, &count, px, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(Endpoint0(words), 0x001Fu);
    EXPECT_EQ(Endpoint1(words), 0x001Eu);
}

TEST(ImgDxt, FourColourOrderWithAlphaBlocks)
{
    std::mt19937 rng(7);
    for (unsigned n = 0; n < 200; ++n) {
        uint32_t px[16], words[4], count;
        MakeBlock(px, rng, n);
        // The kind follows n as well, so explicit alpha gets the ramps and greys (odd n) and
        // interpolated alpha the noise and flat colours (even n).
        Encode(words, &count, px, n & 1 ? IMG_DXT_ALPHA_EXPLICIT : IMG_DXT_ALPHA_INTERPOLATED,
               IMG_DXT_COLOR_PLAIN);
        ASSERT_EQ(count, 4u);
        // The colour block follows the two alpha words. Equal endpoints are accepted here, unlike
        // in the flat DXT1 blocks.
        EXPECT_GE(Endpoint0(words + 2), Endpoint1(words + 2));
    }
}

TEST(ImgDxt, InterpolatedAlphaModes)
{
    struct Case
    {
        uint32_t alphas[3];
        uint32_t alpha0, alpha1;
    };
    // Alpha0 not above alpha1 selects six values, where codes 6 and 7 are exactly 0 and 255.
    // Extremes then need no endpoint: 0, 100, 255 leaves only 100 to fit, stored as 100 and 101,
    // and blocks of extremes alone get 254 and 255.
    const Case cases[] = {
        {{0, 0, 0}, 254, 255},     {{255, 255, 255}, 254, 255}, {{0, 255, 0}, 254, 255},
        {{0, 100, 255}, 100, 101}, {{10, 200, 120}, 200, 10}, // eight values: alpha0 the larger
    };
    for (const Case& c : cases) {
        uint32_t px[16], block[2], out[16];
        for (unsigned i = 0; i < 16; ++i)
            px[i] = Argb(c.alphas[i % 3], 1, 2, 3);
        ImgDxtEncodeAlpha(block, px);
        EXPECT_EQ(block[0] & 0xFF, c.alpha0);
        EXPECT_EQ((block[0] >> 8) & 0xFF, c.alpha1);
        // A recognisable fill, so the check below shows that decoding alpha replaces only the top
        // byte.
        memset(out, 0x5A, sizeof(out));
        ImgDxtDecodeAlpha(out, block);
        // The widest ramp here runs from 200 to 10: 190 / 7 is about 27 per step, so the nearest
        // value is at most 14 away.
        for (unsigned i = 0; i < 16; ++i) {
            // Each alpha decodes within half a step of the eight-value ramp.
            EXPECT_LE(std::abs(int(out[i] >> 24) - int(c.alphas[i % 3])), 14);
            if (c.alphas[i % 3] == c.alpha0 || c.alphas[i % 3] == 0 || c.alphas[i % 3] == 255) {
                EXPECT_EQ(out[i] >> 24, c.alphas[i % 3]);
            }
            EXPECT_EQ(out[i] & 0xFFFFFF, 0x5A5A5Au); // colour kept
        }
    }
    // Codes 6 and 7 for the extremes in six-value mode.
    uint32_t px[16], block[2];
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(i & 1 ? 255 : 0, 0, 0, 0);
    ImgDxtEncodeAlpha(block, px);
    // The 48 code bits start in the upper half of the first word, three bits per texel.
    uint64_t codes = (block[0] >> 16) | (uint64_t(block[1]) << 16);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ((codes >> (3 * i)) & 7, i & 1 ? 7u : 6u);
}

TEST(ImgDxt, InterpolatedAlphaValueTables)
{
    // All eight codes of a block, decoded.
    auto values = [](uint32_t a0, uint32_t a1, uint32_t out[8]) {
        // Texel i gets code i for the first eight texels; the other eight keep code 0 and are not
        // read back.
        uint64_t codes = 0;
        for (unsigned i = 0; i < 8; ++i)
            codes |= uint64_t(i) << (3 * i);
        uint64_t bits = a0 | (a1 << 8) | (codes << 16);
        uint32_t block[2] = {uint32_t(bits), uint32_t(bits >> 32)};
        uint32_t px[16] = {};
        ImgDxtDecodeAlpha(px, block);
        for (unsigned i = 0; i < 8; ++i)
            out[i] = px[i] >> 24;
    };
    uint32_t v[8];
    values(255, 0, v);
    // Codes 2 to 7 are sevenths rounded to nearest: 6 x 255 / 7 = 218.57 gives 219.
    const uint32_t eight[] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], eight[i]);
    values(0, 255, v);
    // Codes 2 to 5 are fifths, 51 apart; codes 6 and 7 are the fixed 0 and 255.
    const uint32_t six[] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], six[i]);
}

TEST(ImgDxt, ScaledColourOfBlackAndPremultipliedRoundTrip)
{
    uint32_t px[16], words[4], count, out[16];
    for (uint32_t& p : px)
        p = Argb(77, 0, 0, 0);
    // The alpha block carries brightness in this coding, so the source alpha of 77 is lost and the
    // block decodes as opaque.
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(px[0], 0u); // brightness 0, colour 0
    ImgDxtDecodeBlock(out, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    for (uint32_t p : out)
        EXPECT_EQ(p, 0xFF000000u);

    // Premultiplied: the fitted values carry the decoded alpha.
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(136, 200, 100, 0);
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
    // Colour times alpha, rounded: 200 x 136 / 255 = 106.7 gives 107, and 100 gives 53. Alpha 136
    // is 8 x 17, which four bits hold exactly.
    EXPECT_EQ(px[0], Argb(136, 107, 53, 0));
    ImgDxtDecodeBlock(out, words, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
    EXPECT_EQ(out[0] >> 24, 136u);
    // Decoding undoes the multiplication, which also magnifies any colour error by 255 / 136,
    // nearly 1.9.
    EXPECT_LE(ChannelDiff(out[0], Argb(136, 200, 100, 0), 16), 6);
    EXPECT_LE(ChannelDiff(out[0], Argb(136, 200, 100, 0), 8), 6);
}

TEST(ImgDxt, AlphaOnlyBlock)
{
    uint32_t px[16], words[4], count, out[16];
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(i * 16, 9, 9, 9);
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE);
    // Without colour there are only the two alpha words, and the source colour 9, 9, 9 decodes as
    // 0.
    ASSERT_EQ(count, 2u);
    ImgDxtDecodeBlock(out, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i] & 0xFFFFFF, 0u);
        EXPECT_LE(std::abs(int(out[i] >> 24) - int(i * 16)), 18); // half of 240 / 7
    }
}

TEST(ImgDxt, SolidColourAndAlpha)
{
    uint32_t block[2];
    ImgDxtEncodeSolidColor(block, 0x00FFFFFF, false);
    // White is endpoint 0 and every index is 0; endpoint 1 is one lower, only to keep the
    // four-colour order.
    EXPECT_EQ(block[0], 0xFFFEFFFFu);
    EXPECT_EQ(block[1], 0u);
    ImgDxtEncodeSolidColor(block, 0x12FFFFFF, true);
    // With the flag set, equal endpoints are allowed: index 2 in every texel picks their midpoint,
    // which is white too. The 0x12 in the top byte has no effect.
    EXPECT_EQ(block[0], 0xFFFFFFFFu);
    EXPECT_EQ(block[1], 0xAAAAAAAAu);

    // Every colour decodes to one value close to the asked one, in DXT1 and
    // in four-colour order.
    std::mt19937 rng(3);
    for (unsigned n = 0; n < 2000; ++n) {
        uint32_t c = rng() & 0xFFFFFF;
        for (bool three : {false, true}) {
            uint32_t words[2], out[16];
            ImgDxtEncodeSolidColor(words, c, three);
            ImgDxtDecodeBlock(out, words, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            if (!three) {
                EXPECT_GT(Endpoint0(words), Endpoint1(words));
            }
            for (unsigned i = 0; i < 16; ++i) {
                ASSERT_EQ(out[i], out[0]);
                // In the three-colour order this also shows that no texel uses the transparent
                // index 3.
                ASSERT_EQ(out[i] >> 24, 255u);
            }
            EXPECT_LE(ChannelDiff(out[0], c, 16), 3) << std::hex << c;
            // Green has six bits against five for red and blue, hence the tighter limit.
            EXPECT_LE(ChannelDiff(out[0], c, 8), 2) << std::hex << c;
            EXPECT_LE(ChannelDiff(out[0], c, 0), 3) << std::hex << c;
        }
    }

    ImgDxtEncodeSolidAlpha(block, 200);
    // Equal endpoints mean the six-value order, but code 0 reads alpha0 in either order.
    EXPECT_EQ(block[0], 200u | (200u << 8));
    EXPECT_EQ(block[1], 0u);
    // The exit happens in a child process, and the text is matched against what it prints to
    // stderr.
    EXPECT_EXIT(ImgDxtEncodeSolidAlpha(block, 256), testing::ExitedWithCode(1), "alpha <= 0xff");
}

TEST(ImgDxt, DecodingWithoutAnAlphaCodingIsAnAssertion)
{
    uint32_t block[4] = {}, out[16];
    // ALPHA_NONE is accepted when encoding only; such blocks are decoded as 1-bit alpha, as the
    // ramp test below does.
    EXPECT_EXIT(ImgDxtDecodeBlock(out, block, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN),
                testing::ExitedWithCode(1), "No valid case for switch variable 'alphaEnc'");
}

// Our blocks decode the same with an independent decoder: endpoints and
// alpha endpoints exactly, interpolated entries within 1.
TEST(ImgDxt, IndependentDecoderAgrees)
{
    struct Mode
    {
        uint32_t alphaEnc;
        int squishFlags;
    };
    const Mode modes[] = {{IMG_DXT_ALPHA_1BIT, squish::kDxt1},
                          {IMG_DXT_ALPHA_EXPLICIT, squish::kDxt3},
                          {IMG_DXT_ALPHA_INTERPOLATED, squish::kDxt5}};
    std::mt19937 rng(1234);
    for (const Mode& mode : modes) {
        for (unsigned n = 0; n < 1500; ++n) {
            uint32_t px[16], words[4], count, ours[16];
            MakeBlock(px, rng, n);
            Encode(words, &count, px, mode.alphaEnc, IMG_DXT_COLOR_PLAIN);
            ImgDxtDecodeBlock(ours, words, mode.alphaEnc, IMG_DXT_COLOR_PLAIN);
            uint8_t bytes[16], theirs[64];
            // Squish reads bytes, so each word is stored lowest byte first whatever the host's
            // order. DXT1 fills only the first 8 of the 16 bytes.
            for (unsigned w = 0; w < count; ++w)
                for (unsigned b = 0; b < 4; ++b)
                    bytes[4 * w + b] = uint8_t(words[w] >> (8 * b));
            squish::Decompress(theirs, bytes, mode.squishFlags);

            const uint32_t* colorBlock = mode.alphaEnc == IMG_DXT_ALPHA_1BIT ? words : words + 2;
            // Meaningful only for interpolated alpha; the other modes never look at it.
            uint64_t alphaCodes = (words[0] >> 16) | (uint64_t(words[1]) << 16);
            for (unsigned i = 0; i < 16; ++i) {
                uint32_t r = theirs[4 * i], g = theirs[4 * i + 1], b = theirs[4 * i + 2],
                         a = theirs[4 * i + 3];
                uint32_t index = Index(colorBlock, i);
                // Indices 0 and 1 are stored colours that both decoders must expand alike; 2 and 3
                // are blends, where rounding may differ by 1.
                bool endpoint = index < 2;
                uint32_t ourAlpha = ours[i] >> 24;
                if (mode.alphaEnc == IMG_DXT_ALPHA_INTERPOLATED) {
                    bool alphaEndpoint = ((alphaCodes >> (3 * i)) & 7) < 2;
                    ASSERT_LE(std::abs(int(a) - int(ourAlpha)), alphaEndpoint ? 0 : 1);
                } else {
                    ASSERT_EQ(a, ourAlpha) << n << " " << i;
                }
                // Alpha has been compared by now. The skip applies to the other two modes as well,
                // so their colours under zero alpha are not compared.
                if (!a)
                    continue; // a transparent DXT1 texel's colour is free
                int tol = endpoint ? 0 : 1;
                ASSERT_LE(std::abs(int(r) - int((ours[i] >> 16) & 0xFF)), tol) << n << " " << i;
                ASSERT_LE(std::abs(int(g) - int((ours[i] >> 8) & 0xFF)), tol) << n << " " << i;
                ASSERT_LE(std::abs(int(b) - int(ours[i] & 0xFF)), tol) << n << " " << i;
            }
        }
    }
}

// The search leaves a smooth ramp close to its source.
TEST(ImgDxt, RampErrorStaysSmall)
{
    uint32_t px[16], words[4], count, out[16];
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(255, 40 + 8 * i, 200 - 6 * i, 90 + 3 * i);
    // All texels are opaque, so the four-colour order gives red 40 to 160 a palette step of 40.
    // The nearest entry is then up to 20 away, and the limit of 24 leaves 4 for endpoint rounding.
    Encode(words, &count, px, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
    ImgDxtDecodeBlock(out, words, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (unsigned i = 0; i < 16; ++i)
        for (unsigned k = 0; k < 24; k += 8)
            EXPECT_LE(ChannelDiff(out[i], px[i], k), 24) << i; // red spans 120 in 3 steps
}
