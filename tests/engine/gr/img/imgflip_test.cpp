#include "engine/gr/img/imgflip.h"

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"

#include "base/rtl/rtlcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// An image of every level, filled with random bytes (DXT blocks included:
// every bit pattern is a block).
struct Image
{
    Image(uint32_t format, ImgDims dims, std::mt19937& rng) : m_format(format), m_dims(dims)
    {
        m_levels = ImgMemAllocFormat(format, dims, 0, &m_palette);
        m_count = ImgCalcLevelCount(dims);
        for (uint32_t l = 0; l < m_count; ++l) {
            const uint32_t size = ImgCalcFormatLevelSize(format, dims, l);
            for (uint32_t i = 0; i < size; ++i)
                m_levels[l][i] = uint8_t(rng());
        }
    }
    ~Image() { MEM_FREE(m_levels); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    std::vector<uint8_t> Bytes(uint32_t level) const
    {
        return std::vector<uint8_t>(
            m_levels[level], m_levels[level] + ImgCalcFormatLevelSize(m_format, m_dims, level));
    }

    // A level as "ARGB 8888" pixels.
    std::vector<uint32_t> Decode(uint32_t level) const
    {
        const ImgDims d = ImgCalcLevelDims(m_dims, level);
        std::vector<uint32_t> out(size_t(d.x) * d.y);
        uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const uint8_t* source[1] = {m_levels[level]};
        ImgBlt(dest, nullptr, GR_FORMAT_ARGB8888, nullptr, source, m_palette, m_format, nullptr, d,
               1, 0, nullptr);
        return out;
    }

    void Flip(uint32_t flipX, uint32_t flipY)
    {
        ImgFlip(m_levels, m_format, m_dims.x, m_dims.y, m_count, flipX, flipY);
    }

    uint32_t m_format;
    ImgDims m_dims;
    ImgLevels m_levels;
    uint32_t* m_palette = nullptr;
    uint32_t m_count;
};

std::vector<uint32_t> Mirror(const std::vector<uint32_t>& px, ImgDims d, bool flipX, bool flipY)
{
    std::vector<uint32_t> out(px.size());
    for (uint32_t y = 0; y < d.y; ++y)
        for (uint32_t x = 0; x < d.x; ++x)
            out[(flipY ? d.y - 1 - y : y) * d.x + (flipX ? d.x - 1 - x : x)] = px[y * d.x + x];
    return out;
}

const uint32_t FLIPPABLE[] = {
    GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
    GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_RGB555,   GR_FORMAT_R32F,
    GR_FORMAT_AL88,     GR_FORMAT_AL44,     GR_FORMAT_AL8,      GR_FORMAT_L8,
    GR_FORMAT_A8,       GR_FORMAT_P8,       GR_FORMAT_VU88,     GR_FORMAT_DXT1,
    GR_FORMAT_DXT2,     GR_FORMAT_DXT3,     GR_FORMAT_DXT4,     GR_FORMAT_DXT5,
    GR_FORMAT_DXTA,     GR_FORMAT_DXTL,
};

const uint32_t FLIPS[][2] = {{1, 0}, {0, 1}, {1, 1}};

} // namespace

TEST(ImgFlip, EveryRegistration)
{
    for (uint32_t key : {0u, 1u, 2u, 3u, 8u, 16u, 24u, 32u})
        for (const auto& f : FLIPS)
            EXPECT_NE(ImgFlipFind(key, f[0], f[1]), nullptr) << key;
    EXPECT_EQ(ImgFlipFind(4, 1, 0), nullptr);
    EXPECT_EQ(ImgFlipFind(8, 0, 0), nullptr);
}

// Every level of every format comes out as the mirror image of what it
// was, and flipping again gives back every byte. The dims are such that
// every DXT level is whole blocks or fits in one block.
TEST(ImgFlip, MirrorsEveryLevelAndTwiceIsTheIdentity)
{
    std::mt19937 rng(1);
    const ImgDims sizes[] = {{16, 8}, {8, 16}, {12, 8}, {5, 3}, {1, 1}};
    for (uint32_t format : FLIPPABLE)
        for (ImgDims dims : sizes) {
            const bool dxt = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
            if (dxt && (dims.x == 5))
                continue;
            for (const auto& f : FLIPS) {
                if (dxt && dims.x == 12 && f[0])
                    continue; // its 3 x 2 level is flipped through "ARGB 8888"
                Image img(format, dims, rng);
                for (uint32_t i = 0; i < 256 && img.m_palette; ++i)
                    img.m_palette[i] = rng();
                std::vector<std::vector<uint8_t>> bytes;
                std::vector<std::vector<uint32_t>> pixels;
                for (uint32_t l = 0; l < img.m_count; ++l) {
                    bytes.push_back(img.Bytes(l));
                    pixels.push_back(img.Decode(l));
                }
                img.Flip(f[0], f[1]);
                for (uint32_t l = 0; l < img.m_count; ++l)
                    ASSERT_EQ(img.Decode(l),
                              Mirror(pixels[l], ImgCalcLevelDims(dims, l), f[0], f[1]))
                        << "format " << format << " " << dims.x << "x" << dims.y << " flip " << f[0]
                        << f[1] << " level " << l;
                img.Flip(f[0], f[1]);
                for (uint32_t l = 0; l < img.m_count; ++l)
                    ASSERT_EQ(img.Bytes(l), bytes[l]) << format << " level " << l;
            }
        }
}

TEST(ImgFlip, NothingAskedNothingDone)
{
    std::mt19937 rng(2);
    Image img(GR_FORMAT_DXTN, {8, 8}, rng);
    const std::vector<uint8_t> before = img.Bytes(0);
    img.Flip(0, 0);
    EXPECT_EQ(img.Bytes(0), before);
}

TEST(ImgFlip, MiddleRowsAndColumns)
{
    // A plain image of odd height flipped both ways: its middle row reversed.
    uint8_t px[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    ImgFlipFind(8, 1, 1)->Flip(&px[0][0], {3, 3}, 3);
    const uint8_t both[3][3] = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}};
    EXPECT_EQ(memcmp(px, both, 9), 0);

    // 12 x 8 DXT1 flipped horizontally: the middle block of each row stays
    // in its column, mirrored.
    uint32_t blocks[2][3][2];
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 3; ++c) {
            blocks[r][c][0] = 0x10000 * r + c + 1;
            blocks[r][c][1] = 0x1B1B1B1B; // indices 3, 2, 1, 0 in every row
        }
    ImgFlipFind(IMG_FLIP_KIND_COLOR, 1, 0)->Flip(reinterpret_cast<uint8_t*>(blocks), {12, 8}, 24);
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(blocks[r][c][0], 0x10000 * r + (2 - c) + 1);
            EXPECT_EQ(blocks[r][c][1], 0xE4E4E4E4u);
        }
}

TEST(ImgFlip, InsideOneBlock)
{
    // A 2 x 2 DXT3 level flipped horizontally: the four pixels swap within
    // their rows; the other twelve keep their alpha and indices.
    uint8_t block[16];
    const uint64_t alpha = 0xFEDCBA9876543210ull; // pixel i has nibble i
    memcpy(block, &alpha, 8);
    const uint32_t color[2] = {0x12345678, 0xE4E4E4E4}; // index of pixel i is i mod 4
    memcpy(block + 8, color, 8);
    uint8_t* levels[1] = {block};
    ImgFlip(levels, GR_FORMAT_DXT3, 2, 2, 1, 1, 0);
    uint64_t a;
    uint32_t c[2];
    memcpy(&a, block, 8);
    memcpy(c, block + 8, 8);
    EXPECT_EQ(a, 0xFEDCBA9876453201ull);
    EXPECT_EQ(c[0], 0x12345678u);
    EXPECT_EQ(c[1], 0xE4E4E1E1u);

    // A 2 x 2 DXT5 level: alpha0 and alpha1 stay; only the valid codes move.
    const uint64_t codes = 0xFAC688FAC688ull; // pixel i has code i mod 8
    const uint64_t dxt5 = 0x1234 | (codes << 16);
    memcpy(block, &dxt5, 8);
    ImgFlip(levels, GR_FORMAT_DXT5, 2, 2, 1, 0, 1);
    memcpy(&a, block, 8);
    EXPECT_EQ(a & 0xFFFF, 0x1234u);
    const uint64_t got = a >> 16;
    auto code = [&](uint32_t i) { return uint32_t(got >> (3 * i)) & 7; };
    EXPECT_EQ(code(0), 4u); // pixel (0, 1) came up
    EXPECT_EQ(code(1), 5u);
    EXPECT_EQ(code(4), 0u);
    EXPECT_EQ(code(5), 1u);
    for (uint32_t i : {2u, 3u, 6u, 7u, 8u, 15u})
        EXPECT_EQ(code(i), i % 8) << i;

    // A 1 x 1 level never changes.
    const std::vector<uint8_t> before(block, block + 16);
    ImgFlip(levels, GR_FORMAT_DXT5, 1, 1, 1, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 16), before);
}

TEST(ImgFlip, LevelPaths)
{
    std::mt19937 rng(4);
    // 16 x 8 DXT1 flipped vertically: its 4 x 2 level is flipped inside its
    // block (rows 0 and 1 exchange, the columns stay).
    {
        Image img(GR_FORMAT_DXT1, {16, 8}, rng);
        const std::vector<uint32_t> level2 = img.Decode(2);
        const std::vector<uint8_t> colours(img.m_levels[2], img.m_levels[2] + 4);
        img.Flip(0, 1);
        EXPECT_EQ(img.Decode(2), Mirror(level2, {4, 2}, false, true));
        EXPECT_EQ(memcmp(img.m_levels[2], colours.data(), 4), 0);
    }
    // 6 x 4 DXT1: horizontally through "ARGB 8888" (coded again, so the
    // mirror holds only as near as the coder gets); vertically as blocks.
    {
        Image img(GR_FORMAT_DXT1, {6, 4}, rng);
        // Solid blocks code back to themselves.
        uint32_t solid[2] = {0x07E0F800, 0};
        memcpy(img.m_levels[0], solid, 8);
        solid[0] = 0xF800001F;
        memcpy(img.m_levels[0] + 8, solid, 8);
        const std::vector<uint32_t> before = img.Decode(0);
        Image copy(GR_FORMAT_DXT1, {6, 4}, rng);
        memcpy(copy.m_levels[0], img.m_levels[0], 16);
        img.Flip(1, 0);
        const std::vector<uint32_t> after = img.Decode(0),
                                    mirror = Mirror(before, {6, 4}, true, false);
        for (size_t i = 0; i < after.size(); ++i)
            for (uint32_t shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(int((after[i] >> shift) & 0xFF), int((mirror[i] >> shift) & 0xFF), 8)
                    << i;
        copy.Flip(0, 1);
        EXPECT_EQ(copy.Decode(0), Mirror(before, {6, 4}, false, true));
    }
    // A 256 x 256 DXT5 chain: blocks down to 4 x 4, then inside the block.
    {
        Image img(GR_FORMAT_DXT5, {256, 256}, rng);
        std::vector<std::vector<uint32_t>> before;
        for (uint32_t l = 0; l < img.m_count; ++l)
            before.push_back(img.Decode(l));
        img.Flip(1, 1);
        for (uint32_t l = 0; l < img.m_count; ++l)
            ASSERT_EQ(img.Decode(l), Mirror(before[l], ImgCalcLevelDims({256, 256}, l), true, true))
                << l;
    }
}

TEST(ImgFlip, DxtnCannotBeFlipped)
{
    uint8_t block[16] = {};
    uint8_t* levels[1] = {block};
    EXPECT_DEATH(ImgFlip(levels, GR_FORMAT_DXTN, 4, 4, 1, 1, 0),
                 "No valid case for switch variable 'format'");
    EXPECT_DEATH(ImgFlipFind(IMG_FLIP_KIND_COLOR, 1, 0)->Flip(block, {6, 4}, 16),
                 "dims.x % DXT_BLOCK_CX");
}
