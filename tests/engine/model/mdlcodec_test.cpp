// Stored model codecs: pinned code vectors, round trips through the
// project's writer, and the failure log's checksum.
#include "engine/model/mdlcodec.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

MdlCursor McCursor(const std::vector<uint8_t>& bytes)
{
    return {bytes.data(), bytes.data() + bytes.size()};
}

std::vector<uint32_t> McWords(const TArray<uint8_t>& out)
{
    std::vector<uint32_t> words(out.Count() / 4);
    if (!words.empty())
        std::memcpy(words.data(), out.Ptr(), words.size() * 4);
    return words;
}

} // namespace

TEST(MdlCodec, SignedDeltaVectors)
{
    struct
    {
        std::vector<uint8_t> m_code;
        uint16_t m_base, m_expect;
    } cases[] = {
        {{0x41}, 5, 4},
        {{0x01}, 5, 6},
        {{0x80, 0x01}, 0, 64},
        {{0xC0, 0x80, 0x07}, 0, 0x2000},
    };
    for (const auto& c : cases) {
        MdlCursor cursor = McCursor(c.m_code);
        uint16_t out = 0;
        ASSERT_TRUE(ExpandSignedDeltaVLEToWord(&cursor, &out, c.m_base));
        EXPECT_EQ(out, c.m_expect);
        EXPECT_EQ(cursor.Left(), 0u);
    }
    // A third byte above 7, and codes cut short, fail.
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>{0x80, 0x80, 0x08}, std::vector<uint8_t>{0x80},
          std::vector<uint8_t>{}, std::vector<uint8_t>{0x80, 0x80}}) {
        MdlCursor cursor = McCursor(bad);
        uint16_t out;
        EXPECT_FALSE(ExpandSignedDeltaVLEToWord(&cursor, &out, 0));
    }
}

TEST(MdlCodec, SignedDeltaRoundTripsThroughTheWriter)
{
    const uint16_t values[][2] = {{0, 0},        {5, 4},     {0, 65535}, {65535, 0},
                                  {1000, 40000}, {32768, 0}, {0, 32768}, {12345, 12345 + 8191},
                                  {7, 8200}};
    for (const auto& v : values) {
        MwBytes code;
        MwPutSignedDelta(&code, v[1], v[0]);
        MdlCursor cursor = McCursor(code);
        uint16_t out;
        ASSERT_TRUE(ExpandSignedDeltaVLEToWord(&cursor, &out, v[0]));
        EXPECT_EQ(out, v[1]);
        EXPECT_EQ(cursor.Left(), 0u);
    }
}

TEST(MdlCodec, DeltaDeltaVectorsAndRoundTrips)
{
    MwBytes code;
    MwPutDeltaDelta(&code, {0, 10, 20, 30});
    EXPECT_EQ(code, (MwBytes{0x00, 0x4A, 0x00, 0x00}));
    TArray<uint8_t> out;
    const std::vector<uint8_t> pinned = {0x00, 0x4A, 0x00, 0x00};
    MdlCursor cursor = McCursor(pinned);
    ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &cursor, 4));
    EXPECT_EQ(McWords(out), (std::vector<uint32_t>{0, 10, 20, 30}));

    const std::vector<uint32_t> blocks[] = {{},
                                            {7},
                                            {0, 0, 0},
                                            {1, 2, 4, 8, 16, 1u << 20, 1u << 27, 0xFFFFFFFFu},
                                            {100, 100, 5000, 5001, 900000, 900001, 900001}};
    for (const auto& values : blocks) {
        MwBytes bytes;
        MwPutDeltaDelta(&bytes, values);
        TArray<uint8_t> decoded;
        MdlCursor c = McCursor(bytes);
        ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&decoded, &c, unsigned(values.size())));
        EXPECT_EQ(McWords(decoded), values);
        EXPECT_EQ(c.Left(), 0u);
    }

    // A value below the one before, a fifth byte of 32, and a cut block fail.
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>{0x4A, 0x0B}, std::vector<uint8_t>{0xC0, 0x80, 0x80, 0x80, 0x20},
          std::vector<uint8_t>{0xC0, 0x80}}) {
        TArray<uint8_t> decoded;
        MdlCursor c = McCursor(bad);
        EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&decoded, &c, 2));
    }
}

TEST(MdlCodec, UnitVectors)
{
    const uint8_t packed[4][4] = {{0xFF, 0x7F, 0xFF, 0x3F},
                                  {0x00, 0x80, 0x00, 0x40},
                                  {0xFF, 0x7F, 0xFF, 0xBF},
                                  {0x00, 0x80, 0x00, 0xC0}};
    float out[12];
    ASSERT_TRUE(MdlDecodeUnitVectors(4, &packed[0][0], out));
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[3 * i], 0.0f, 1e-4f);
        EXPECT_NEAR(out[3 * i + 1], 0.0f, 1e-4f);
        EXPECT_NEAR(out[3 * i + 2], i < 2 ? 1.0f : -1.0f, 1e-4f);
    }
    // Round trips of directions through the writer's packing.
    const float dirs[][3] = {{1, 0, 0}, {0, -1, 0}, {0.6f, 0, -0.8f}, {0.48f, 0.6f, 0.64f}};
    for (const auto& d : dirs) {
        uint8_t code[4];
        MwPackUnitVector(d, code);
        float v[3];
        ASSERT_TRUE(MdlDecodeUnitVectors(1, code, v));
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(v[c], d[c], 0.02f);
    }
    // X and Y both near 1 lie outside the unit disc: z is 0 and the vector
    // is kept at its code's length.
    const uint8_t outside[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_TRUE(MdlDecodeUnitVectors(1, outside, out));
    EXPECT_EQ(out[2], 0.0f);
}

TEST(MdlCodec, RotationKeys)
{
    // Angles of 0 give the identity; the first key is stored with w >= 0.
    MwBytes bytes;
    MwPutRotationKeys(&bytes, {0, 100},
                      {{{32767, 32768, 32767}}, {{MwAngleWord(0.5f), 32767, 32767}}});
    TArray<uint8_t> out;
    MdlCursor c = McCursor(bytes);
    ASSERT_TRUE(MdlDecodeRotationKeys(&out, &c, 2));
    ASSERT_EQ(out.Count(), 2u * 4 + 2u * 16);
    float q[8];
    std::memcpy(q, out.Ptr() + 8, 32);
    EXPECT_NEAR(q[0], 0.0f, 1e-3f);
    EXPECT_NEAR(q[1], 0.0f, 1e-3f);
    EXPECT_NEAR(q[2], 0.0f, 1e-3f);
    EXPECT_NEAR(q[3], 1.0f, 1e-3f);
    // Half an angle of 0.5 about x; the sign follows the key before.
    EXPECT_NEAR(std::fabs(q[4]), std::sin(0.25f), 1e-3f);
    EXPECT_NEAR(q[7], std::cos(0.25f), 1e-3f);

    // An angle of pi about x: w is 0 or below; the first key is flipped to w >= 0.
    MwBytes turn;
    MwPutRotationKeys(&turn, {0}, {{{65535, 32767, 32767}}});
    TArray<uint8_t> turned;
    MdlCursor t = McCursor(turn);
    ASSERT_TRUE(MdlDecodeRotationKeys(&turned, &t, 1));
    float r[4];
    std::memcpy(r, turned.Ptr() + 4, 16);
    EXPECT_GE(r[3], 0.0f);
    EXPECT_NEAR(std::fabs(r[0]), 1.0f, 1e-3f);
}

TEST(MdlCodec, FailureChecksum)
{
    EXPECT_EQ(MdlDecompChecksum(3, "abc"), 0x105ABCF6u);
    TArray<uint8_t> out;
    out.SetCount(10);
    MdlDecompLogFailure(u"model.mdl", 3000, &out, 3, "abc", 0x10);
    EXPECT_EQ(out.Count(), 0u);
}

// A geoset straight through the expansion: a run of length 0 never ends, so
// its integer part applies to every coordinate pair.
TEST(MdlCodec, GeosetRunOfLengthZero)
{
    MwGeometry geometry;
    MwGeoset g = MwMakeGrid(2, 2.0f);
    for (float& uv : g.m_uvs)
        uv = 3.25f; // one run per axis, integer part 3
    geometry.m_geosets.push_back(g);
    MwBytes bytes = MwBuildGeometry(geometry);
    const size_t geoset = 48 + 4;
    const size_t vertices = g.m_positions.size() / 3;
    const size_t runs = geoset + 32 + g.m_indices.size() * 2 + vertices * 16;
    uint16_t counts[2];
    std::memcpy(counts, &bytes[runs], 4);
    ASSERT_EQ(counts[0], 1);
    ASSERT_EQ(counts[1], 1);
    bytes[runs + 4] = bytes[runs + 5] = 0; // the U run's length becomes 0

    MdlCursor cursor{bytes.data() + geoset, bytes.data() + bytes.size()};
    TArray<uint8_t> out;
    ASSERT_TRUE(MdlExpandGeoset(&cursor, &out, false, 0, 0));
    EXPECT_EQ(cursor.Left(), 0u);
    const unsigned stride = 12 + 12 + 8, at = 36 + unsigned(g.m_indices.size()) * 2;
    ASSERT_EQ(out.Count(), at + stride * vertices);
    for (size_t v = 0; v < vertices; ++v) {
        float uv[2];
        std::memcpy(uv, out.Ptr() + at + v * stride + 24, 8);
        EXPECT_NEAR(uv[0], 3.25f, 1e-4f);
        EXPECT_NEAR(uv[1], 3.25f, 1e-4f);
    }
}
