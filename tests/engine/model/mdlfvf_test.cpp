// Model vertex formats: descriptions, interleaving, texture coordinate
// comparison, triangle areas and the default impostor distance.
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MdlFvf, DescribesVerticesAndConvertsFileFormats)
{
    // Both outputs are overwritten by each call. 0x35 is position (0x01), normal (0x04) and two
    // coordinate sets (0x30), so the size is 12 + 12 + 2 x 8 = 40.
    uint32_t fvf;
    unsigned size;
    MdlFvfFromDesc(true, false, false, false, 2, 1, &fvf, &size);
    EXPECT_EQ(fvf, 0x35u);
    EXPECT_EQ(size, 40u);
    // Raising the last argument from 1 to 3 adds bit 0x02 and four bytes for the group index: 40 +
    // 4 = 44.
    MdlFvfFromDesc(true, false, false, false, 2, 3, &fvf, &size);
    EXPECT_EQ(fvf, 0x37u);
    EXPECT_EQ(size, 44u);
    MdlFvfFromDesc(true, true, true, false, 1, 1, &fvf, &size);
    EXPECT_EQ(fvf, 0x3015u);
    EXPECT_EQ(size, 12u + 12 + 12 + 12 + 8);

    EXPECT_EQ(MdlConvertFileFvf(0x0035), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2));
    EXPECT_EQ(MdlConvertFileFvf(0x3002), GR_FVF_GROUP | GR_FVF_TANGENT | GR_FVF_BITANGENT);
    EXPECT_EQ(MdlConvertFileFvf(0xC001), GR_FVF_POSITION); // bits 14, 15 dropped
    EXPECT_EQ(MdlConvertFileFvf(0x0FF0), GR_FVF_TEXCOORD_MASK);
}

TEST(MdlFvf, InterleavesStreamsAndGroupIndices)
{
    const uint32_t grFvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
    // The group index sits between position and normal: 12 + 4 + 12 + 8 = 36, which gives the
    // offsets 0, 12, 16 and 28 read back below.
    const unsigned stride = GrFvfGetStride(grFvf);
    ASSERT_EQ(stride, 36u);
    float pos[12], norm[12], uv[8];
    for (unsigned i = 0; i < 12; ++i) {
        pos[i] = float(i);
        norm[i] = float(100 + i);
    }
    for (unsigned i = 0; i < 8; ++i)
        uv[i] = float(200 + i);
    const float* tex[1] = {uv};
    const unsigned groups[2] = {2, 5}; // the second is cut to the vertices left
    uint8_t out[4 * 36];
    // A value the interleaver failed to write keeps this pattern and so differs from the expected
    // numbers.
    std::memset(out, 0xAB, sizeof(out));
    MdlFvfInterleave(out, grFvf, stride, 4, pos, norm, nullptr, nullptr, tex, 2, groups);
    for (unsigned v = 0; v < 4; ++v) {
        float f[3];
        uint32_t group;
        std::memcpy(f, out + v * stride, 12);
        EXPECT_EQ(f[0], float(3 * v));
        std::memcpy(&group, out + v * stride + 12, 4);
        // Groups are runs of vertices: the first covers 0 and 1, the second the remaining 2 and 3.
        EXPECT_EQ(group, v < 2 ? 0u : 1u);
        std::memcpy(f, out + v * stride + 16, 12);
        EXPECT_EQ(f[2], float(100 + 3 * v + 2));
        std::memcpy(f, out + v * stride + 28, 8);
        EXPECT_EQ(f[1], float(200 + 2 * v + 1));
    }
}

TEST(MdlFvf, ComparesTextureCoordinatesAndAreas)
{
    const uint32_t grFvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
    // The positions differ on purpose, as only texture coordinates may count. A u difference of
    // 0.0039 still passes as equal, while 0.005 below does not.
    float a[5] = {0, 0, 0, 0.5f, 0.25f}, b[5] = {9, 9, 9, 0.5039f, 0.25f};
    EXPECT_TRUE(MdlFvfTexCoordsEqual(grFvf, 20, a, b));
    b[3] = 0.505f;
    EXPECT_FALSE(MdlFvfTexCoordsEqual(grFvf, 20, a, b));

    // p0, p1 and p2 form a right triangle of 2 x 3 / 2 = 3; p3 lies on the line through p0 and p1,
    // so the area is zero.
    const float p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {0, 3, 0}, p3[3] = {4, 0, 0};
    EXPECT_FLOAT_EQ(MdlTriangleArea(p0, p1, p2), 3.0f);
    EXPECT_EQ(MdlTriangleArea(p0, p1, p3), 0.0f);
}

TEST(MdlFvf, DefaultImpostorDistance)
{
    // No cylinder: radius 36, height 72 -> 72 x 125/24 / tan 37.5 = 488.7, raised to 3000.
    EXPECT_EQ(MdlGetDefaultImpostorDistance(0, nullptr), 3000.0f);
    // About 4072.6, between the limits of 3000 and 16000, so the formula's result comes back
    // unchanged.
    const float mid[2] = {300.0f, 100.0f}; // 2r = 600 wins
    EXPECT_NEAR(MdlGetDefaultImpostorDistance(1, mid), 600.0f * 5.2083335f / 0.767327f, 0.01f);
    // Here the height wins: 5000 x 125/24 / tan 37.5 is about 33938, cut to 16000.
    const float huge[2] = {10.0f, 5000.0f};
    EXPECT_EQ(MdlGetDefaultImpostorDistance(1, huge), 16000.0f);
}
