#include "engine/gr/img/imgdds.h"

#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgfile.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace imgtest;

namespace {

std::vector<uint8_t> WriteDds(uint32_t format, ImgDims dims, uint32_t levels)
{
    ImgLevels img = MakeImage(format, dims, levels, Picture);
    TArray<uint8_t> out;
    EXPECT_TRUE(ImgDdsWrite(img, nullptr, format, dims, levels, &out));
    MEM_FREE(img);
    return Bytes(out);
}

bool DdsProbe(const std::vector<uint8_t>& f, uint32_t* levels = nullptr, uint32_t* kind = nullptr,
           uint32_t* format = nullptr)
{
    uint32_t fmt, count, k;
    ImgDims d;
    bool ok = ImgDdsProbe(f.data(), uint32_t(f.size()), &fmt, &d, &count, &k);
    if (levels)
        *levels = count;
    if (kind)
        *kind = k;
    if (format)
        *format = fmt;
    return ok;
}

} // namespace

TEST(ImgDds, LevelsFitTheData)
{
    std::vector<uint8_t> f = WriteDds(GR_FORMAT_DXT1, {64, 64}, 7);
    uint32_t levels = 0;
    ASSERT_TRUE(DdsProbe(f, &levels));
    EXPECT_EQ(levels, 7u);
    // The header says 10 levels, the data holds 7.
    ImgStoreLe32(&f[28], 10);
    ASSERT_TRUE(DdsProbe(f, &levels));
    EXPECT_EQ(levels, 7u);
    // More levels than the dims allow: the full chain only.
    std::vector<uint8_t> full = WriteDds(GR_FORMAT_DXT1, {64, 64}, 7);
    full.resize(full.size() + 64, 0);
    ImgStoreLe32(&full[28], 20);
    ASSERT_TRUE(DdsProbe(full, &levels));
    EXPECT_EQ(levels, 7u);
    // Data that does not hold level 0.
    f.resize(128 + 2047);
    EXPECT_FALSE(DdsProbe(f));
    // Mip-map count flag with a count of 0.
    std::vector<uint8_t> zero = WriteDds(GR_FORMAT_DXT1, {8, 8}, 2);
    ImgStoreLe32(&zero[28], 0);
    EXPECT_FALSE(DdsProbe(zero));
}

TEST(ImgDds, HeaderChecks)
{
    const std::vector<uint8_t> f = WriteDds(GR_FORMAT_RGB565, {4, 4}, 1);
    for (uint32_t size = 119; size <= 125; ++size) {
        std::vector<uint8_t> g = f;
        ImgStoreLe32(&g[4], size);
        // The data starts at the size field + 4; pad so level 0 fits.
        g.resize(g.size() + 8, 0);
        EXPECT_EQ(DdsProbe(g), size == 120 || size >= 124) << size;
    }
    struct Damage
    {
        uint32_t offset, value;
    } damages[] = {
        {0, 0x20534445},  // magic
        {8, 0x1003},      // no width flag
        {76, 31},         // pixel format size
        {84, 0x31545844}, // a FourCC without its flag
        {16, 0},          // zero width
        {92, 0x00FF0000}, // masks of no format with 16 bits
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> g = f;
        ImgStoreLe32(&g[d.offset], d.value);
        EXPECT_FALSE(DdsProbe(g)) << d.offset;
    }
    // A 24-bit file is "RGB 888", not the 32-bit format with the same masks.
    uint32_t format = GR_FORMATS;
    ASSERT_TRUE(DdsProbe(WriteDds(GR_FORMAT_RGB888, {3, 3}, 1), nullptr, nullptr, &format));
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    ASSERT_TRUE(DdsProbe(WriteDds(GR_FORMAT_XRGB8888, {3, 3}, 1), nullptr, nullptr, &format));
    EXPECT_EQ(format, GR_FORMAT_XRGB8888);
    // The system's own FourCCs.
    std::vector<uint8_t> n = WriteDds(GR_FORMAT_DXTN, {8, 8}, 1);
    EXPECT_EQ(memcmp(&n[84], "DXTN", 4), 0);
    ASSERT_TRUE(DdsProbe(n, nullptr, nullptr, &format));
    EXPECT_EQ(format, GR_FORMAT_DXTN);
    EXPECT_EQ(memcmp(&WriteDds(GR_FORMAT_DXTA, {4, 4}, 1)[84], "DXTA", 4), 0);
    EXPECT_EQ(memcmp(&WriteDds(GR_FORMAT_DXTL, {4, 4}, 1)[84], "DXTL", 4), 0);
    TArray<uint8_t> out;
    uint32_t palette[256] = {};
    EXPECT_FALSE(ImgDdsWrite(nullptr, palette, GR_FORMAT_P8, {4, 4}, 1, &out));
}

TEST(ImgDds, CubeMapsNeedAllSixFaces)
{
    // Six faces of two levels of 8 x 8 "ARGB 8888": 6 x (256 + 64) bytes.
    const ImgDims dims = {8, 8};
    ImgLevels face = MakeImage(GR_FORMAT_ARGB8888, dims, 2, Picture);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgDdsWrite(face, nullptr, GR_FORMAT_ARGB8888, dims, 2, &out));
    std::vector<uint8_t> f = Bytes(out);
    for (uint32_t k = 1; k < 6; ++k)
        for (uint32_t i = 0; i < 320; ++i)
            f.push_back(uint8_t(f[128 + i] + k));
    ImgStoreLe32(&f[112], 0x200 | 0xFC00);
    uint32_t levels, kind;
    ASSERT_TRUE(DdsProbe(f, &levels, &kind));
    EXPECT_EQ(kind, uint32_t(DDS_KIND_CUBE));
    EXPECT_EQ(levels, 2u);
    ImgCubeLevels cube = ImgMemAllocCubeFormat(GR_FORMAT_ARGB8888, dims, 2);
    ImgDdsReadCube(f.data(), uint32_t(f.size()), GR_FORMAT_ARGB8888, dims, 2, cube);
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(cube[k][0][0], uint8_t(face[0][0] + k));
        EXPECT_EQ(cube[k][1][5], uint8_t(face[1][5] + k));
    }
    MEM_FREE(cube);
    // The image loader takes the first face.
    ImgLevels bits = nullptr;
    uint32_t format;
    ImgDims d;
    ASSERT_TRUE(
        ImgFileLoadFromMemory(uint32_t(f.size()), f.data(), &bits, nullptr, &format, &d, &levels));
    EXPECT_TRUE(LevelsEqual(bits, face, GR_FORMAT_ARGB8888, dims, 2));
    MEM_FREE(bits);
    // Five faces and a bit: not readable; nor is a cube missing a face bit.
    std::vector<uint8_t> shortCube(f.begin(), f.end() - 1);
    EXPECT_FALSE(DdsProbe(shortCube));
    std::vector<uint8_t> fiveBits = f;
    ImgStoreLe32(&fiveBits[112], 0x200 | 0x7C00);
    EXPECT_FALSE(DdsProbe(fiveBits));
    MEM_FREE(face);
}

TEST(ImgDds, CubeHeadersWhoseFacesCannotFitAreRefused)
{
    // Six faces of these sizes would wrap a 64-bit sum; none fits the file.
    struct Case
    {
        uint32_t format;
        ImgDims dims;
        uint32_t levels; // 0: no mip-map count
    } cases[] = {
        {GR_FORMAT_ARGB8888, {0xFFFFFFFFu, 0xFFFFFFFFu}, 0},
        {GR_FORMAT_ARGB8888, {0xFFFFFFFFu, 0xFFFFFFFFu}, 32},
        {GR_FORMAT_DXT1, {0xFFFFFFFFu, 0xFFFFFFFFu}, 0},
        {GR_FORMAT_ARGB8888, {0x80000000u, 0x80000000u}, 0},
        {GR_FORMAT_ARGB8888, {1, 1}, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = WriteDds(c.format, {1, 1}, 1);
        f.resize(128);
        ImgStoreLe32(&f[12], c.dims.y);
        ImgStoreLe32(&f[16], c.dims.x);
        if (c.levels) {
            ImgStoreLe32(&f[8], ImgLoadLe32(&f[8]) | 0x20000);
            ImgStoreLe32(&f[28], c.levels);
        }
        ImgStoreLe32(&f[112], 0x200 | 0xFC00);
        EXPECT_FALSE(DdsProbe(f)) << c.dims.x << " x " << c.dims.y << ", " << c.levels;
        // With room for six faces of one pixel, a 1 x 1 cube of one level fits.
        if (c.dims.x == 1 && c.levels == 0xFFFFFFFFu) {
            ImgStoreLe32(&f[28], 1);
            f.resize(128 + 6 * 4, 0);
            EXPECT_TRUE(DdsProbe(f));
        }
    }
}

TEST(ImgDds, VolumeLoadsTheFirstSliceOfEveryLevel)
{
    // An 8 x 8 x 4 volume of three levels as volume files are laid out:
    // level 0's four slices, then level 1's two, then level 2's one.
    const ImgDims dims = {8, 8};
    const uint32_t depth = 4, levels = 3;
    ImgLevels img = MakeImage(GR_FORMAT_ARGB8888, dims, levels, Picture);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgDdsWrite(img, nullptr, GR_FORMAT_ARGB8888, dims, levels, &out));
    std::vector<uint8_t> f(out.Ptr(), out.Ptr() + DDS_FILE_HEADER_BYTES);
    for (uint32_t n = 0; n < levels; ++n) {
        const uint32_t size = LevelBytes(GR_FORMAT_ARGB8888, dims, n);
        for (uint32_t s = 0; s < std::max(depth >> n, 1u); ++s)
            for (uint32_t i = 0; i < size; ++i)
                f.push_back(uint8_t(img[n][i] + 0x40 * s));
    }
    ImgStoreLe32(&f[8], ImgLoadLe32(&f[8]) | 0x800000); // depth flag
    ImgStoreLe32(&f[24], depth);
    ImgStoreLe32(&f[112], 0x200000);
    uint32_t count, kind;
    ASSERT_TRUE(DdsProbe(f, &count, &kind));
    EXPECT_EQ(kind, uint32_t(DDS_KIND_VOLUME));
    EXPECT_EQ(count, levels);
    ImgLevels bits = nullptr;
    uint32_t format;
    ImgDims d;
    ASSERT_TRUE(
        ImgFileLoadFromMemory(uint32_t(f.size()), f.data(), &bits, nullptr, &format, &d, &count));
    EXPECT_EQ(count, levels);
    EXPECT_TRUE(LevelsEqual(bits, img, GR_FORMAT_ARGB8888, dims, levels));
    MEM_FREE(bits);
    // The last level's slice cut short: only the levels whose every slice is
    // there remain.
    std::vector<uint8_t> cut(f.begin(), f.end() - 1);
    ASSERT_TRUE(DdsProbe(cut, &count));
    EXPECT_EQ(count, 2u);
    // More slices than any file holds, also where their bytes pass 2^64.
    ImgStoreLe32(&f[24], 0xFFFFFFFF);
    EXPECT_FALSE(DdsProbe(f));
    ImgStoreLe32(&f[12], 1u << 18);
    ImgStoreLe32(&f[16], 1u << 20);
    ImgStoreLe32(&f[24], 1u << 30);
    EXPECT_FALSE(DdsProbe(f));
    MEM_FREE(img);
}

TEST(ImgDds, R32FRoundTrip)
{
    const ImgDims dims = {5, 3};
    const uint32_t levels = 3;
    ImgLevels img = ImgMemAllocFormat(GR_FORMAT_R32F, dims, levels, nullptr);
    for (uint32_t n = 0; n < levels; ++n) {
        const ImgDims l = ImgCalcLevelDims(dims, n);
        for (uint32_t i = 0; i < l.x * l.y; ++i) {
            const float v = 0.125f * float(i) - float(n);
            memcpy(img[n] + 4 * i, &v, 4);
        }
    }
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgFileSave(&out, u"dds", img, nullptr, GR_FORMAT_R32F, dims, levels));
    // Written as a 32-bit luminance format with no masks.
    EXPECT_EQ(ImgLoadLe32(out.Ptr() + 80), 0x20000u);
    EXPECT_EQ(ImgLoadLe32(out.Ptr() + 88), 32u);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(ImgLoadLe32(out.Ptr() + 92 + 4 * k), 0u);
    ImgLevels bits = nullptr;
    uint32_t format, count;
    ImgDims d;
    ASSERT_TRUE(ImgFileLoadFromMemory(out.Count(), out.Ptr(), &bits, nullptr, &format, &d, &count));
    EXPECT_EQ(format, uint32_t(GR_FORMAT_R32F));
    EXPECT_EQ(count, levels);
    EXPECT_TRUE(LevelsEqual(bits, img, GR_FORMAT_R32F, dims, levels));
    MEM_FREE(bits);
    // A 32-bit luminance file with a mask is no format of ours.
    std::vector<uint8_t> f = Bytes(out);
    ImgStoreLe32(&f[92], 0xFF);
    EXPECT_FALSE(DdsProbe(f));
    MEM_FREE(img);
}

TEST(ImgDcx, PagesAreLevels)
{
    for (ImgDims dims : {ImgDims{1, 1}, ImgDims{256, 256}}) {
        const uint32_t levels = ImgCalcLevelCount(dims);
        ImgLevels img = MakeImage(GR_FORMAT_RGB888, dims, levels, Picture);
        TArray<uint8_t> out;
        ASSERT_TRUE(ImgDcxWrite(img, nullptr, GR_FORMAT_RGB888, dims, levels, &out));
        EXPECT_EQ(ImgLoadLe32(out.Ptr()), DCX_MAGIC);
        EXPECT_EQ(ImgLoadLe32(out.Ptr() + 4), 4 + 4 * (levels + 1));
        EXPECT_EQ(ImgLoadLe32(out.Ptr() + 4 + 4 * levels), 0u);
        uint32_t format, count;
        ImgDims d;
        ASSERT_TRUE(ImgDcxProbe(out.Ptr(), out.Count(), &format, &d, &count));
        EXPECT_EQ(count, levels);
        MEM_FREE(img);
    }
    EXPECT_FALSE(ImgDcxWrite(nullptr, nullptr, GR_FORMAT_RGB888, {4, 4}, 0, nullptr));
    EXPECT_FALSE(ImgDcxWrite(nullptr, nullptr, GR_FORMAT_RGB888, {4, 4}, 1025, nullptr));
}

TEST(ImgDcx, ProbeRefusesPagesThatAreNotTheChain)
{
    auto dcx = [](const std::vector<std::vector<uint8_t>>& pages, bool increasing = true) {
        std::vector<uint8_t> f(4 + 4 * (pages.size() + 1), 0);
        ImgStoreLe32(f.data(), DCX_MAGIC);
        for (size_t i = 0; i < pages.size(); ++i) {
            ImgStoreLe32(&f[4 + 4 * i], uint32_t(f.size()));
            f.insert(f.end(), pages[i].begin(), pages[i].end());
        }
        if (!increasing && pages.size() > 1) {
            uint32_t a = ImgLoadLe32(&f[4]);
            ImgStoreLe32(&f[4], ImgLoadLe32(&f[8]));
            ImgStoreLe32(&f[8], a);
        }
        return f;
    };
    auto probe = [](const std::vector<uint8_t>& f) {
        uint32_t format, count;
        ImgDims d;
        return ImgDcxProbe(f.data(), uint32_t(f.size()), &format, &d, &count);
    };
    auto page = [](ImgDims dims) {
        ImgLevels img = ImgMemAllocFormat(GR_FORMAT_L8, dims, 1, nullptr);
        memset(img[0], 9, dims.x * dims.y);
        TArray<uint8_t> out;
        EXPECT_TRUE(ImgFileSave(&out, u"pcx", img, nullptr, GR_FORMAT_L8, dims, 1));
        MEM_FREE(img);
        return Bytes(out);
    };
    EXPECT_TRUE(probe(dcx({page({8, 4}), page({4, 2}), page({2, 1})})));
    EXPECT_FALSE(probe(dcx({page({8, 4}), page({4, 4})})));
    EXPECT_FALSE(probe(dcx({page({8, 4}), page({4, 2})}, false)));
    // A 1 x 1 image has one level: a second 1 x 1 page is not a level.
    EXPECT_TRUE(probe(dcx({page({1, 1})})));
    EXPECT_FALSE(probe(dcx({page({1, 1}), page({1, 1})})));
    // An offset table that runs past the data.
    std::vector<uint8_t> f = {0xB1, 0x68, 0xDE, 0x3A, 16, 0, 0, 0, 20, 0, 0, 0};
    EXPECT_FALSE(probe(f));
}
