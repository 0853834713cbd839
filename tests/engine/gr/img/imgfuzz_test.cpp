// Damaged image files: truncations, bit flips and overwritten fields of
// files of every kind, run through every probe and reader (and the cube
// reader and the texture rebuild) under the sanitizers. Nothing may crash,
// assert or read out of bounds.
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgttex.h"

#include "engine/gr/img/imgbyteorder.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

// Images larger than this are probed but not read: a damaged header can ask
// for gigabytes, which the loader grants up to what image memory can hold.
const uint64_t READ_LIMIT_BYTES = 16u << 20;

uint64_t ImageBytes(uint32_t format, ImgDims dims)
{
    uint64_t total = 0;
    const uint32_t block = (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) ? 4 : 1;
    for (uint32_t n = 0; n < ImgCalcLevelCount(dims); ++n) {
        const ImgDims d = ImgCalcLevelDims(dims, n);
        total += (uint64_t(d.x) + block - 1) / block * block *
                 ((uint64_t(d.y) + block - 1) / block * block) * ImgFmtGetBitCount(format) / 8;
    }
    return total;
}

// Every probe, then the loader and the other readers where the image is of
// a reasonable size.
void Exercise(const std::vector<uint8_t>& f)
{
    const uint8_t* data = f.empty() ? nullptr : f.data();
    const uint32_t bytes = uint32_t(f.size());
    uint32_t format, levels, kind;
    ImgDims dims;
    bool small = false;
    for (uint32_t i = 0; i < IMG_FILE_CODECS && data; ++i)
        if (g_imgFileCodecs[i].probe(data, bytes, &format, &dims, &levels) && !small) {
            small = ImageBytes(format, dims) <= READ_LIMIT_BYTES;
            break;
        }
    if (small) {
        ImgLevels img = nullptr;
        uint32_t* palette = nullptr;
        if (ImgFileLoadFromMemory(bytes, data, &img, &palette, &format, &dims, &levels))
            MEM_FREE(img);
        TArray<uint8_t> out;
        if (format >= GR_FORMAT_DXT1 && bytes >= 4 && memcmp(data, "TTEX", 4) == 0)
            ImgTtexBloat(bytes, data, &out, nullptr);
    }
    if (data && ImgDdsProbe(data, bytes, &format, &dims, &levels, &kind) && kind == DDS_KIND_CUBE &&
        6 * ImageBytes(format, dims) <= READ_LIMIT_BYTES) {
        ImgCubeLevels cube = ImgMemAllocCubeFormat(format, dims, 0);
        ImgDdsReadCube(data, bytes, format, dims, levels, cube);
        MEM_FREE(cube);
    }
}

std::vector<uint8_t> Save(const char16_t* ext, uint32_t format, ImgDims dims, uint32_t levels,
                          uint32_t (*fill)(uint32_t, uint32_t, uint32_t))
{
    uint32_t* palette = nullptr;
    ImgLevels img = MakeImage(format, dims, levels, fill, &palette);
    TArray<uint8_t> out;
    EXPECT_TRUE(ImgFileSave(&out, ext, img, palette, format, dims, levels));
    MEM_FREE(img);
    return Bytes(out);
}

uint32_t ImgfuzzRuns(uint32_t level, uint32_t x, uint32_t y)
{
    return Picture(level, x / 6 * 6, y / 2);
}

uint32_t Solid(uint32_t level, uint32_t x, uint32_t y)
{
    return y < 8 ? 0 : x < 8 ? 0xFF3182C6 : Picture(level, x, y);
}

// A run-length PSD file of 9 x 4 RGB pixels.
std::vector<uint8_t> RlePsd()
{
    std::vector<uint8_t> f(26, 0);
    memcpy(f.data(), "8BPS", 4);
    ImgStoreBe16(&f[4], 1);
    ImgStoreBe16(&f[12], 3);
    ImgStoreBe32(&f[14], 4);
    ImgStoreBe32(&f[18], 9);
    ImgStoreBe16(&f[22], 8);
    ImgStoreBe16(&f[24], 3);
    f.insert(f.end(), 14, 0); // three empty sections, then the compression
    f[f.size() - 1] = 1;
    const uint8_t row[] = {2, 1, 2, 3, 0xFB, 7}; // 3 literal bytes, 6 repeats
    for (uint32_t i = 0; i < 12; ++i)
        f.insert(f.end(), {0, sizeof row});
    for (uint32_t i = 0; i < 12; ++i)
        f.insert(f.end(), row, row + sizeof row);
    return f;
}

// A cube map of 8 x 8 DXT1 faces with 4 levels.
std::vector<uint8_t> CubeDds()
{
    std::vector<uint8_t> f = Save(u"dds", GR_FORMAT_DXT1, {8, 8}, 4, Picture);
    const std::vector<uint8_t> face(f.begin() + 128, f.end());
    for (uint32_t k = 1; k < 6; ++k)
        f.insert(f.end(), face.begin(), face.end());
    ImgStoreLe32(&f[112], 0x200 | 0xFC00);
    return f;
}

std::vector<std::vector<uint8_t>> Seeds()
{
    std::vector<std::vector<uint8_t>> s;
    s.push_back(Save(u"ttex", GR_FORMAT_DXT1, {32, 32}, 6, Solid));
    s.push_back(Save(u"ttex", GR_FORMAT_DXT5, {24, 16}, 1, Solid));
    s.push_back(Save(u"ttex", GR_FORMAT_DXT3, {16, 16}, 5, Solid));
    s.push_back(Save(u"dds", GR_FORMAT_DXT5, {16, 16}, 5, Picture));
    s.push_back(Save(u"dds", GR_FORMAT_ARGB8888, {8, 4}, 1, Picture));
    s.push_back(CubeDds());
    s.push_back(Save(u"bmp", GR_FORMAT_XRGB8888, {7, 5}, 1, Picture));
    s.push_back(Save(u"bmp", GR_FORMAT_RGB888, {7, 5}, 1, Picture));
    s.push_back(Save(u"rle", GR_FORMAT_P8, {30, 6}, 1, ImgfuzzRuns));
    s.push_back(Save(u"dcx", GR_FORMAT_P8, {8, 4}, 4, ImgfuzzRuns));
    s.push_back(Save(u"pcx", GR_FORMAT_RGB888, {12, 5}, 1, ImgfuzzRuns));
    s.push_back(Save(u"psd", GR_FORMAT_ARGB8888, {6, 4}, 1, Picture));
    s.push_back(RlePsd());
    s.push_back(Save(u"tga", GR_FORMAT_ARGB8888, {30, 6}, 1, ImgfuzzRuns));
    s.push_back(Save(u"tga", GR_FORMAT_P8, {9, 5}, 1, Picture));
    return s;
}

} // namespace

TEST(ImgFuzz, SeedsAreReadable)
{
    const auto seeds = Seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        uint32_t format, levels;
        ImgDims dims;
        EXPECT_NE(ImgFileProbe(seeds[i].data(), uint32_t(seeds[i].size()), &format, &dims, &levels),
                  nullptr)
            << i;
    }
}

TEST(ImgFuzz, Truncations)
{
    for (const auto& seed : Seeds()) {
        // Every length near the start, then a spread through the file.
        for (size_t n = 0; n < seed.size(); n += n < 160 ? 1 : 1 + seed.size() / 97)
            Exercise(std::vector<uint8_t>(seed.begin(), seed.begin() + n));
    }
}

TEST(ImgFuzz, FlipsAndOverwrites)
{
    // TL_IMG_FUZZ_ROUNDS and TL_IMG_FUZZ_SEED run a longer campaign by hand.
    const char* roundsText = getenv("TL_IMG_FUZZ_ROUNDS");
    const char* seedText = getenv("TL_IMG_FUZZ_SEED");
    const uint32_t rounds = roundsText ? uint32_t(atoi(roundsText)) : 250;
    std::mt19937 rng(seedText ? uint32_t(atoi(seedText)) : 20261214);
    const auto seeds = Seeds();
    for (size_t s = 0; s < seeds.size(); ++s)
        for (uint32_t round = 0; round < rounds; ++round) {
            std::vector<uint8_t> f = seeds[s];
            const uint32_t edits = 1 + rng() % 4;
            for (uint32_t e = 0; e < edits; ++e) {
                // Half of the edits hit the headers.
                const size_t at =
                    (rng() & 1) ? rng() % std::min<size_t>(f.size(), 140) : rng() % f.size();
                switch (rng() % 4) {
                    case 0:
                        f[at] ^= uint8_t(1u << (rng() % 8));
                        break;
                    case 1:
                        f[at] = uint8_t(rng());
                        break;
                    case 2:
                        f[at] = (rng() & 1) ? 0xFF : 0;
                        break;
                    default:
                        if (at + 4 <= f.size())
                            ImgStoreLe32(&f[at], (rng() & 1) ? 0xFFFFFFFFu >> (rng() % 32) : 0);
                        break;
                }
            }
            if (rng() % 8 == 0)
                f.resize(rng() % (f.size() + 1));
            Exercise(f);
        }
}
