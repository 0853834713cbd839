// Tile texture files: tiles from the map tool's generator bloat into the
// chunk-file layout, load back (bloating a file once, in place only through
// a writable handle), fall back to solid white on bad input, and fill the
// texture set's atlas. Blocks are read back with libsquish.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapbloat.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/services/msprogress.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/maptile.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Assembles the value byte by byte in little-endian order, so p needs no alignment. Each byte is
// widened to uint32_t before its shift; without that, a top byte of 0x80 or more would be shifted
// into the sign bit of an int.
uint32_t TrnTexFileGet32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// RGBA texels of a DXT3 image level (size x size texels).
std::vector<uint8_t> TrnTexFileDecode(const void* level, unsigned size, int flags = squish::kDxt3)
{
    // libsquish writes four bytes for each texel, and a DXT3 level is read as 16-byte blocks of 4
    // x 4 texels. A 64 x 64 level is therefore 16 x 16 blocks, 4096 bytes in and 16384 bytes out.
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    squish::DecompressImage(rgba.data(), int(size), int(size), level, flags);
    return rgba;
}

struct TrnTexFileTemp
{
    std::filesystem::path dir;
    TrnTexFileTemp()
    {
        // The process id keeps test processes running side by side apart. rand() alone would not,
        // since each process starts it from the same default seed; it only separates several
        // instances within one process.
        dir = std::filesystem::temp_directory_path() /
              ("trntex-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
        std::filesystem::create_directories(dir);
    }
    ~TrnTexFileTemp() { std::filesystem::remove_all(dir); }
    std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::path p = dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Empty `bytes` leaves a file of length
        // zero.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.u16string();
    }
    static std::vector<uint8_t> Read(const std::u16string& path)
    {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        // The stream buffer iterator takes raw bytes without skipping white space. A file that
        // can't be opened gives an empty vector rather than an error, which lets ReadOnceWritten
        // simply try again.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Writes reach the disk in the background: waits until the file holds
    // `bytes` (or a minute has passed) and gives what it holds then.
    static std::vector<uint8_t> ReadOnceWritten(const std::u16string& path,
                                                const std::vector<uint8_t>& bytes)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<uint8_t> now = Read(path);
        // The whole content is compared, so a half-written file counts as not ready yet. At the
        // deadline the last content read is returned, and the caller's own checks report the
        // failure instead of the test hanging.
        while (now != bytes && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            now = Read(path);
        }
        return now;
    }
};

// The parts of a bloated file.
struct TrnTexFileParts
{
    // Both start as null because TrnTexFileSplit can return early from a failed ASSERT; the
    // destructor then frees only what was really loaded.
    GrImageBits hi = nullptr, lo = nullptr;
    unsigned hiLevels = 0, loLevels = 0, loFormat = 0;
    GrDims loDims = {};
    std::vector<uint8_t> solid;
    ~TrnTexFileParts()
    {
        if (hi)
            GrImageFree(hi);
        if (lo)
            GrImageFree(lo);
    }
};

void TrnTexFileSplit(const std::vector<uint8_t>& file, TrnTexFileParts* parts)
{
    // A failing ASSERT returns from this function only, and the calling test carries on. Callers
    // therefore have to check what they need from `parts` before they use it.
    ASSERT_TRUE(TrnTexIsBloated(uint32_t(file.size()), file.data()));
    const uint8_t* end = file.data() + file.size();
    EXPECT_EQ(std::memcmp(end - 4, "XTTT", 4), 0);
    EXPECT_EQ(TrnTexFileGet32(end - 8), 0u);
    // The layout is the full image, then the chunk file, then a 12-byte trailer: offset, a zero
    // word and the tag. The offset is both the byte length of the image and the place where the
    // chunk file starts.
    const uint32_t offset = TrnTexFileGet32(end - 12);
    unsigned format = 0;
    GrDims dims = {};
    ASSERT_TRUE(GrImageLoadFromMemory(offset, file.data(), &parts->hi, nullptr, &format, &dims,
                                      &parts->hiLevels));
    EXPECT_EQ(format, TRN_FORMAT_DXT3);
    EXPECT_EQ(dims.x, 256u);
    // A full chain from 256 down to 1 halves eight times: 256, 128, 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(parts->hiLevels, 9u);
    const uint32_t riffBytes = uint32_t(file.size()) - 12 - offset;
    EXPECT_EQ(RiffGetType(riffBytes, file.data() + offset), TRN_TEX_RIFF_TYPE);
    HRiff riff = RiffOpen(0, riffBytes, file.data() + offset);
    ASSERT_TRUE(riff);
    unsigned bytes = 0;
    const void* dds = RiffChunkLock(riff, TRN_TEX_CHUNK_DXT, &bytes);
    ASSERT_TRUE(dds);
    // EXPECT rather than ASSERT, so that a failed load still reaches the unlock and the close
    // below. It shows up to the caller as a null `lo`.
    EXPECT_TRUE(GrImageLoadFromMemory(bytes, dds, &parts->lo, nullptr, &parts->loFormat,
                                      &parts->loDims, &parts->loLevels));
    RiffChunkUnlock(riff, TRN_TEX_CHUNK_DXT);
    const uint8_t* solid =
        static_cast<const uint8_t*>(RiffChunkLock(riff, TRN_TEX_CHUNK_SOLID, &bytes));
    ASSERT_TRUE(solid);
    // Copied out while the chunk is still locked, so that the bytes stay valid after the riff
    // handle is closed.
    parts->solid.assign(solid, solid + bytes);
    RiffChunkUnlock(riff, TRN_TEX_CHUNK_SOLID);
    HandleClose(riff);
}

// The RGBA texels of cell m of a cell-ordered low-resolution level.
std::vector<uint8_t> TrnTexFileCell(GrImageBits lo, unsigned level, unsigned m)
{
    // A cell is 32 texels or 8 blocks wide at level 0, and its blocks lie together instead of
    // being spread over the rows of the whole image. Cell 3 at level 0 starts at 3 * 64 * 16 =
    // 3072 bytes. `level` must stay within 0 to 3: at 3 a cell is a single block, and at 4 `cell`
    // would be 0.
    const unsigned cell = 8u >> level, texels = 32u >> level;
    const uint8_t* blocks = static_cast<const uint8_t*>(lo[level]) + m * cell * cell * 16;
    return TrnTexFileDecode(blocks, texels < 4 ? 4 : texels);
}

// RGBA of quarter q (bit 0 right, bit 1 lower) of a 64 x 64 level.
std::vector<uint8_t> TrnTexFileQuarter(const std::vector<uint8_t>& rgba64, unsigned q, bool rotated)
{
    std::vector<uint8_t> out(32 * 32 * 4);
    const unsigned x0 = (q & 1) * 32, y0 = (q >> 1 & 1) * 32;
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x) {
            // A half turn mirrors both axes inside the quarter: output texel (0, 0) comes from
            // (31, 31) of the quarter, not of the whole level.
            unsigned sx = rotated ? 31 - x : x, sy = rotated ? 31 - y : y;
            std::memcpy(&out[(y * 32 + x) * 4], &rgba64[((y0 + sy) * 64 + x0 + sx) * 4], 4);
        }
    return out;
}

} // namespace

TEST(TrnTexFile, AtlasLayoutsForThreeFourAndSixtyThreeTextures)
{
    const struct
    {
        // The grid has room for one blank tile besides the textures, so the steps fall where count
        // + 1 passes a power of two: 3 textures need 4 places and get 2 x 2, while 4 need 5 and
        // get 4 x 2. At 63 the 8 x 8 grid is exactly full.
        unsigned count, x, y;
    } cases[] = {{0, 1, 1}, {1, 2, 1}, {3, 2, 2}, {4, 4, 2}, {7, 4, 2}, {8, 4, 4}, {63, 8, 8}};
    for (const auto& c : cases) {
        GrDims d = TrnTexAtlasLayout(c.count);
        EXPECT_EQ(d.x, c.x) << c.count;
        EXPECT_EQ(d.y, c.y) << c.count;
    }
}

TEST(TrnTexFile, ABloatedTileHoldsItsMipsCellsAndSolidColour)
{
    MapFileTile tile;
    tile.patternedAlpha = true;
    MapBytes dds = MapFileTileDds(tile);
    TArray<uint8_t> out;
    ASSERT_TRUE(MapBloatTexture(uint32_t(dds.size()), dds.data(), &out));
    std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
    TrnTexFileParts parts;
    TrnTexFileSplit(file, &parts);
    // TrnTexFileSplit can't stop this test when it fails, so the pointer is checked here before
    // the cells are read through it.
    ASSERT_TRUE(parts.lo);
    EXPECT_EQ(parts.loFormat, TRN_FORMAT_DXT3);
    EXPECT_EQ(parts.loDims.x, 128u);
    EXPECT_EQ(parts.loDims.y, 128u);
    // The levels are 128, 64, 32 and 16 texels wide. With four cells to a row, the last has cells
    // of 4 x 4 texels, the smallest that still fills a DXT3 block of its own.
    EXPECT_EQ(parts.loLevels, 4u);
    ASSERT_EQ(parts.solid.size(), 2u);

    // Each single-shape cell is a quarter of the 64 x 64 level, turned by
    // 180 degrees when the shape says so; texel for texel.
    std::vector<uint8_t> level2 = TrnTexFileDecode(parts.hi[2], 64);
    for (unsigned m = 0; m < 16; ++m) {
        const uint16_t first = g_trnBlendShapes[m][0];
        std::vector<uint8_t> cell = TrnTexFileCell(parts.lo, 0, m);
        // The low two bits of a shape pick the quarter and bit 15 asks for the half turn. Level 2
        // is 64 x 64, so each of its quarters is exactly as large as a 32 x 32 cell.
        std::vector<uint8_t> a = TrnTexFileQuarter(level2, first & 3, first & 0x8000);
        if (g_trnBlendShapes[m][1] == TRN_QUARTER_NONE) {
            // Exact equality can be asked for because turning a block only reorders its alpha
            // values and indices; the two stored colours stay the same, so nothing is compressed
            // again.
            EXPECT_EQ(cell, a) << "cell " << m;
            continue;
        }
        // Two shapes: the union of their coverage.
        const uint16_t second = g_trnBlendShapes[m][1];
        std::vector<uint8_t> b = TrnTexFileQuarter(level2, second & 3, second & 0x8000);
        for (unsigned t = 0; t < 32 * 32; ++t) {
            const unsigned alpha = cell[4 * t + 3], most = std::max(a[4 * t + 3], b[4 * t + 3]);
            // DXT3 keeps 4 bits of alpha, which expand to multiples of 17, so the cell may fall
            // one step short of the larger coverage: where `most` is 255, 238 still passes. Adding
            // to the left side avoids an unsigned subtraction that would wrap at zero.
            EXPECT_GE(alpha + 17, most) << "cell " << m << " texel " << t;
        }
    }
    // The smaller levels keep the cell order: cell 12 at level 3 is the
    // 4 x 4 top-left quarter of the 8 x 8 level 5.
    std::vector<uint8_t> level5 = TrnTexFileDecode(parts.hi[5], 8);
    // Low-resolution level n is built from full level n + 2, hence level 3 against level 5. Cell
    // 12 is a single block there, while level 5 has two blocks to a row, which is why the row
    // strides below are 4 and 8.
    std::vector<uint8_t> cell12 = TrnTexFileCell(parts.lo, 3, 12);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(&cell12[(y * 4 + x) * 4], &level5[(y * 8 + x) * 4], 4), 0);
}

TEST(TrnTexFile, TheSolidColourIsTheFirstTexelOfTheSmallestLevel)
{
    // (colour 0, colour 1, index of texel 0) -> expected 5:6:5 colour.
    const struct
    {
        uint16_t c0, c1;
        unsigned index;
        // The 8-bit channels are cut down, not rounded, to 5:6:5: 170 gives 170 >> 3 = 21 in red
        // or blue and 170 >> 2 = 42 in green, and 85 gives 85 >> 3 = 10.
        uint16_t expected;
    } cases[] = {
        {0xF800, 0x001F, 0, 0xF800},
        {0xF800, 0x001F, 1, 0x001F},
        // c2 = (2 c0 + c1 + 1) / 3 per 8-bit channel: red 170, blue 85.
        {0xF800, 0x001F, 2, uint16_t(21 << 11 | 10)},
        // c3 when colour 0 <= colour 1: still the four-colour palette.
        {0x001F, 0xF800, 3, uint16_t(21 << 11 | 10)},
        {0x0000, 0xFFFF, 3, uint16_t(21 << 11 | 42 << 5 | 21)},
    };
    for (const auto& c : cases) {
        GrImageBits image = GrImageAlloc(TRN_FORMAT_DXT3, {256, 256}, 9, nullptr);
        // Level 8 is 1 x 1 texel but still occupies a whole 16-byte block. It is the only level
        // filled in here, so the result may depend on nothing else.
        uint8_t* block = static_cast<uint8_t*>(image[8]);
        std::memset(block, 0xFF, 8);
        block[8] = uint8_t(c.c0);
        block[9] = uint8_t(c.c0 >> 8);
        block[10] = uint8_t(c.c1);
        block[11] = uint8_t(c.c1 >> 8);
        // Texel 0 has the lowest two bits of the first index byte. The 0xFC gives texels 1 to 3
        // index 3, so a reader that picks the wrong texel of that row gets a different colour
        // wherever the index under test is not 3.
        block[12] = uint8_t(c.index | 0xFC);
        block[13] = block[14] = block[15] = 0;
        HRiff riff = RiffCreate(TRN_TEX_RIFF_TYPE);
        TrnTexBloatSolid(riff, image);
        TArray<uint8_t> bytes;
        RiffSerialize(riff, &bytes);
        HandleClose(riff);
        GrImageFree(image);
        HRiff back = RiffOpen(0, bytes.Count(), bytes.Ptr());
        unsigned n = 0;
        const uint8_t* solid =
            static_cast<const uint8_t*>(RiffChunkLock(back, TRN_TEX_CHUNK_SOLID, &n));
        ASSERT_EQ(n, 2u);
        // The chunk stores the colour with its low byte first, so 0xF800 is the bytes 0x00, 0xF8.
        EXPECT_EQ(uint16_t(solid[0] | solid[1] << 8), c.expected)
            << std::hex << c.c0 << " " << c.c1 << " " << c.index;
        RiffChunkUnlock(back, TRN_TEX_CHUNK_SOLID);
        HandleClose(back);
    }
}

TEST(TrnTexFile, ATileFileIsBloatedOnceAndOnlyThroughAWritableHandle)
{
    TrnTexFileTemp temp;
    MapFileTile tile;
    const std::u16string path = temp.Write("tile.dds", MapFileTileDds(tile));

    // A handle opened for reading only: loaded from memory, file kept.
    const std::vector<uint8_t> original = TrnTexFileTemp::Read(path);
    {
        unsigned error = 0;
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
        ASSERT_TRUE(file);
        CTrnTexture record;
        // The added one takes in the terminating null, so that the stored array can be used as a C
        // string.
        record.path.Append(path.c_str(), unsigned(path.size() + 1));
        EXPECT_TRUE(TrnTexLoad(&record, file, false));
        HandleClose(file);
        EXPECT_EQ(TrnTexFileTemp::Read(path), original);
        ASSERT_TRUE(record.loRes && record.hiRes);
        // 0xFFFF is the colour a tile gets when it can't be read, so any other value shows that
        // the real image was used.
        EXPECT_NE(record.solidColor, 0xFFFF);
    }

    // The texture set opens it for writing and rewrites it in place.
    TArray<uint8_t> expected;
    // Made in memory from the bytes read before any rewrite, this gives the wait below a known
    // final content to look for.
    ASSERT_TRUE(TrnTexBloatImage(uint32_t(original.size()), original.data(), &expected));
    CTerrain* terrain = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    // The path list is a run of null-terminated strings, with the number of entries passed
    // separately.
    std::u16string paths = path + u'\0';
    ASSERT_TRUE(TrnTexSetBuild(&terrain->texMgr, 1, paths.c_str()));
    TrnDestroy(terrain);
    const std::vector<uint8_t> bloated = TrnTexFileTemp::ReadOnceWritten(
        path, std::vector<uint8_t>(expected.Ptr(), expected.Ptr() + expected.Count()));
    ASSERT_TRUE(TrnTexIsBloated(uint32_t(bloated.size()), bloated.data()));

    // A second load finds it bloated and leaves it as it is.
    const auto stamp = std::filesystem::last_write_time(std::filesystem::path(path));
    terrain = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    ASSERT_TRUE(TrnTexSetBuild(&terrain->texMgr, 1, paths.c_str()));
    EXPECT_EQ(TrnTexFileTemp::Read(path), bloated);
    // The time stamp also catches a rewrite with identical bytes, which the comparison above can't
    // see. It has to be taken after the first write has landed, or that late write would change
    // it.
    EXPECT_EQ(std::filesystem::last_write_time(std::filesystem::path(path)), stamp);
    unsigned count = 0;
    const uint16_t* colors = TrnGetTileColors(terrain, &count);
    ASSERT_EQ(count, 1u);
    TrnTexFileParts parts;
    TrnTexFileSplit(bloated, &parts);
    ASSERT_EQ(parts.solid.size(), 2u);
    EXPECT_EQ(colors[0], parts.solid[0] | parts.solid[1] << 8);
    TrnDestroy(terrain);
}

TEST(TrnTexFile, UnreadableTilesBecomeSolidWhite)
{
    TrnTexFileTemp temp;
    MapFileTile tile;
    TArray<uint8_t> good;
    MapBytes dds = MapFileTileDds(tile);
    ASSERT_TRUE(TrnTexBloatImage(uint32_t(dds.size()), dds.data(), &good));
    std::vector<uint8_t> goodBytes(good.Ptr(), good.Ptr() + good.Count());
    const uint32_t offset = TrnTexFileGet32(&goodBytes[goodBytes.size() - 12]);

    // A bloated file whose chunk file carries the wrong parts.
    auto rebuilt = [&](const std::vector<uint8_t>& dxt, const std::vector<uint8_t>& solid) {
        // The leading image is copied unchanged, so only the chunk file can be the reason for a
        // refusal, and `offset` stays right for the new trailer.
        std::vector<uint8_t> f(goodBytes.begin(), goodBytes.begin() + offset);
        HRiff riff = RiffCreate(TRN_TEX_RIFF_TYPE);
        RiffChunkBeginWrite(riff, TRN_TEX_CHUNK_DXT)->Append(dxt.data(), unsigned(dxt.size()));
        RiffChunkEndWrite(riff, TRN_TEX_CHUNK_DXT);
        RiffChunkBeginWrite(riff, TRN_TEX_CHUNK_SOLID)
            ->Append(solid.data(), unsigned(solid.size()));
        RiffChunkEndWrite(riff, TRN_TEX_CHUNK_SOLID);
        TArray<uint8_t> bytes;
        RiffSerialize(riff, &bytes);
        HandleClose(riff);
        f.insert(f.end(), bytes.Ptr(), bytes.Ptr() + bytes.Count());
        // Same trailer as TrnTexFileSplit expects: the offset with its low byte first, a zero
        // word, then the tag. With it in place the file still has the bloated layout, and the bad
        // chunk is what gets tested.
        const uint8_t trailer[12] = {uint8_t(offset),
                                     uint8_t(offset >> 8),
                                     uint8_t(offset >> 16),
                                     uint8_t(offset >> 24),
                                     0,
                                     0,
                                     0,
                                     0,
                                     'X',
                                     'T',
                                     'T',
                                     'T'};
        f.insert(f.end(), trailer, trailer + 12);
        return f;
    };
    // A 64 x 64 image where the 128 x 128 one belongs.
    GrImageBits small = GrImageAlloc(TRN_FORMAT_DXT3, {64, 64}, 1, nullptr);
    // 64 x 64 texels are 16 x 16 blocks of 16 bytes each.
    std::memset(small[0], 0, 16 * 16 * 16);
    TArray<uint8_t> smallDds;
    GrImageSaveToMemory(&smallDds, u"x.dds", small, nullptr, TRN_FORMAT_DXT3, {64, 64}, 1);
    GrImageFree(small);
    // A TGA where a DXT3 image belongs.
    GrImageBits rgb = GrImageAlloc(GR_FORMAT_ARGB8888, {256, 256}, 1, nullptr);
    // The image has the right size, 256 x 256, with four bytes to a texel; only its format is
    // wrong.
    std::memset(rgb[0], 0x40, 256 * 256 * 4);
    TArray<uint8_t> tga;
    GrImageSaveToMemory(&tga, u"x.tga", rgb, nullptr, GR_FORMAT_ARGB8888, {256, 256}, 1);
    GrImageFree(rgb);

    // The valid image chunk is taken out of the good file, so that the "solid3" case differs from
    // it only in having three colour bytes instead of two.
    const std::vector<uint8_t> goodDxt = [&] {
        HRiff riff = RiffOpen(0, uint32_t(goodBytes.size() - 12 - offset), &goodBytes[offset]);
        unsigned n = 0;
        const uint8_t* p = static_cast<const uint8_t*>(RiffChunkLock(riff, TRN_TEX_CHUNK_DXT, &n));
        std::vector<uint8_t> v(p, p + n);
        RiffChunkUnlock(riff, TRN_TEX_CHUNK_DXT);
        HandleClose(riff);
        return v;
    }();
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"tga", std::vector<uint8_t>(tga.Ptr(), tga.Ptr() + tga.Count())},
        {"garbage", std::vector<uint8_t>(300, 0x5A)},
        {"solid3", rebuilt(goodDxt, {1, 2, 3})},
        {"smallcells",
         rebuilt(std::vector<uint8_t>(smallDds.Ptr(), smallDds.Ptr() + smallDds.Count()), {1, 2})},
    };
    for (const auto& c : cases) {
        const std::u16string path = temp.Write(c.name, c.bytes);
        unsigned error = 0;
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
        ASSERT_TRUE(file);
        CTrnTexture record;
        record.path.Append(path.c_str(), unsigned(path.size() + 1));
        EXPECT_FALSE(TrnTexLoad(&record, file, false)) << c.name;
        HandleClose(file);
        EXPECT_EQ(record.solidColor, 0xFFFF) << c.name;
        // A failed load still leaves both images in the record, so they can be used without a
        // special case for bad tiles.
        ASSERT_TRUE(record.loRes && record.hiRes);
        const uint8_t* b = static_cast<const uint8_t*>(record.loRes[3]);
        // Eight bytes of full alpha, colour 0 = 0xFFFF, colour 1 = 0 and all indices 0: each texel
        // picks colour 0 and comes out opaque white. The checks look at the first block of the
        // smallest level of each image.
        const uint8_t white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
        EXPECT_EQ(std::memcmp(b, white, 16), 0) << c.name;
        EXPECT_EQ(std::memcmp(record.hiRes[8], white, 16), 0) << c.name;
    }
    // The facade's bloat refuses anything but a 256 x 256 DXT3 image.
    TArray<uint8_t> out;
    // The array starts with one element to show that a refusal also empties the output, rather
    // than leaving old content behind.
    out.Push(1);
    EXPECT_FALSE(MapBloatTexture(tga.Count(), tga.Ptr(), &out));
    EXPECT_EQ(out.Count(), 0u);
}

TEST(TrnTexFile, TheSetFillsTheAtlasAndRefusesMoreThanSixtyThreeTiles)
{
    TrnTexFileTemp temp;
    MapFileTile red, green;
    // With one 5:6:5 value in all colour entries, the expected channels are known without
    // decoding: 0xF800 is pure red and 0x07E0 pure green.
    for (uint16_t& c : red.colors)
        c = 0xF800;
    for (uint16_t& c : green.colors)
        c = 0x07E0;
    // The third file exists but holds no bytes, so it takes the fallback path and should come out
    // white.
    std::u16string paths = temp.Write("red.dds", MapFileTileDds(red)) + u'\0' +
                           temp.Write("green.dds", MapFileTileDds(green)) + u'\0' +
                           temp.Write("missing-is-written.dds", {}) + u'\0';
    CTerrain* terrain = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    ASSERT_TRUE(TrnTexSetBuild(&terrain->texMgr, 3, paths.c_str()));
    const CTrnTexSet* set = terrain->texMgr.texSet;
    ASSERT_EQ(set->tiles.Count(), 3u);
    // Three tiles and the blank one make four places, hence the 2 x 2 atlas checked next.
    EXPECT_EQ(set->atlasTiles.x, 2u);
    EXPECT_EQ(set->atlasTiles.y, 2u);
    // Tile (0, 0) blank, then red, green, and the empty file's white.
    const uint8_t* level0 = static_cast<const uint8_t*>(set->atlasBits[0]);
    // A tile is 64 blocks wide and the atlas two tiles, so a row has 128 blocks. Tile (1, 0)
    // starts at 64 * 16 = 1024 bytes, tile (0, 1) at 64 * 128 * 16 = 131072.
    auto block = [&](unsigned tx, unsigned ty) {
        return level0 + ((ty * 64) * 128 + tx * 64) * 16;
    };
    // Alpha is zero and both colours are 0x8410, a middle grey, so the blank tile is fully
    // transparent.
    const uint8_t blank[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block(0, 0), blank, 16), 0);
    // Byte 9 is the high byte of colour 0, and its top five bits are the red channel.
    EXPECT_EQ(block(1, 0)[9] & 0xF8, 0xF8);
    // Texture i goes to place i + 1, counted along the rows, because place 0 is the blank tile:
    // texture 0 lands at (1, 0), texture 1 at (0, 1).
    EXPECT_EQ(set->tiles[0]->atlasPos.x, 1u);
    EXPECT_EQ(set->tiles[1]->atlasPos.x, 0u);
    EXPECT_EQ(set->tiles[1]->atlasPos.y, 1u);
    EXPECT_EQ(set->colors[2], 0xFFFF);
    EXPECT_NE(set->colors[0] & 0xF800, 0);
    // The mask 0x07FF covers green and blue, so together with the check above this demands a
    // colour with red alone.
    EXPECT_EQ(set->colors[0] & 0x07FF, 0);
    // The records are kept by path: the next set reuses them.
    const CTrnTexture* redRecord = set->tiles[0];
    // `paths` still lists three files, but a count of 1 means that only the first belongs to this
    // set.
    ASSERT_TRUE(TrnTexSetBuild(&terrain->texMgr, 1, paths.c_str()));
    EXPECT_EQ(terrain->texMgr.texSet->tiles[0], redRecord);
    EXPECT_EQ(static_cast<const uint8_t*>(set->atlasBits[0])[64 * 16 + 9] & 0xF8, 0xF8);

    std::u16string many;
    // The names repeat after 26, so the 64 entries are only 26 different paths: the limit holds
    // for the entries, not for distinct files.
    for (unsigned i = 0; i < 64; ++i)
        many += u"x" + std::u16string(1, char16_t(u'A' + i % 26)) + u'\0';
    EXPECT_FALSE(TrnTexSetBuild(&terrain->texMgr, 64, many.c_str()));
    TrnDestroy(terrain);
}

TEST(TrnTexFile, AMapWithMoreThanSixtyThreeTilePathsFailsToImport)
{
    MapFileTerrain t;
    t.heights.assign(32 * 32, -100.0f);
    const MapBytes bloated = MapFileTerrainBloated(t);
    const TrnWorldRect rect = {0, 0, 3072, 3072};
    // Both sides of the limit run with the same terrain data, so the number of paths is the only
    // thing that can change the outcome.
    for (unsigned count : {63u, 64u}) {
        std::u16string paths;
        // The second letter moves on every 26 names, which keeps them all different: 0 ends in
        // "Aa", 26 in "Ab" and 63 in "Lc".
        for (unsigned i = 0; i < count; ++i)
            paths += u"no-such-tile-" + std::u16string(1, char16_t(u'A' + i % 26)) +
                     std::u16string(1, char16_t(u'a' + i / 26)) + u'\0';
        // TrnCreate is given no count, so the list is closed by an empty string.
        paths += u'\0';
        Progress progress;
        progress.Init(nullptr, nullptr);
        CTerrain* terrain =
            TrnCreate(rect, 0, unsigned(bloated.size()), bloated.data(), paths.c_str(), &progress);
        // None of these names has a file behind it, yet 63 of them import: a missing tile doesn't
        // fail the map, and it still gets its entry in the colours counted below.
        EXPECT_EQ(terrain != nullptr, count == 63) << count;
        if (terrain) {
            unsigned colors = 0;
            TrnGetTileColors(terrain, &colors);
            EXPECT_EQ(colors, 63u);
            TrnDestroy(terrain);
        }
    }
}

TEST(TrnTexFile, TheRotatedCopyReversesAlphaAndIndicesOfEachBlock)
{
    // Level 2's first block: alpha bytes 0x01, 0, ..., 0 and index bytes
    // 0x1B (texels 0..3 take indices 3, 2, 1, 0), 0, 0, 0.
    GrImageBits image = GrImageAlloc(TRN_FORMAT_DXT3, {256, 256}, 9, nullptr);
    for (unsigned l = 0; l < 9; ++l) {
        // Levels 7 and 8 are smaller than a block but still take one each; 64 >> 7 is 0, so the
        // formula alone would leave them uncleared. With everything else zero, non-zero colours or
        // indices in the result can only come from the block set below.
        const unsigned blocks = l < 7 ? (64u >> l) * (64u >> l) : 1;
        std::memset(image[l], 0, blocks * 16);
    }
    uint8_t* block = static_cast<uint8_t*>(image[2]);
    block[0] = 0x01;
    block[8] = 0x00;
    block[9] = 0xF8; // colour 0 red
    block[12] = 0x1B;
    HRiff riff = RiffCreate(TRN_TEX_RIFF_TYPE);
    TrnTexBloatDds(riff, image);
    TArray<uint8_t> bytes;
    RiffSerialize(riff, &bytes);
    HandleClose(riff);
    GrImageFree(image);
    HRiff back = RiffOpen(0, bytes.Count(), bytes.Ptr());
    unsigned n = 0;
    const void* dds = RiffChunkLock(back, TRN_TEX_CHUNK_DXT, &n);
    GrImageBits lo = nullptr;
    unsigned format = 0, levels = 0;
    GrDims dims = {};
    ASSERT_TRUE(GrImageLoadFromMemory(n, dds, &lo, nullptr, &format, &dims, &levels));
    RiffChunkUnlock(back, TRN_TEX_CHUNK_DXT);
    HandleClose(back);
    // Cell 3 holds quarter 0 turned: the block lands at the cell's last
    // place (7, 7), its texels in reverse order.
    const uint8_t* turned = static_cast<const uint8_t*>(lo[0]) + (3 * 64 + 63) * 16;
    // Texel t moves to 15 - t. Texel 0 has the low four bits of the first alpha byte, so its value
    // 1 ends in the high four bits of the last byte, 0x10. Its index 3 likewise moves to the top
    // two bits of the last index byte, which becomes 0xE4.
    const uint8_t alpha[8] = {0, 0, 0, 0, 0, 0, 0, 0x10};
    EXPECT_EQ(std::memcmp(turned, alpha, 8), 0);
    // The stored colours don't move in a half turn; only the alpha values and the indices that
    // refer to them do.
    EXPECT_EQ(turned[9], 0xF8);
    EXPECT_EQ(turned[12] | turned[13] | turned[14], 0);
    EXPECT_EQ(turned[15], 0xE4); // texels 12..15 take indices 0, 1, 2, 3
    // Cell 12 holds quarter 0 as it is: the block at its first place.
    const uint8_t* plain = static_cast<const uint8_t*>(lo[0]) + 12 * 64 * 16;
    EXPECT_EQ(plain[0], 0x01);
    EXPECT_EQ(plain[12], 0x1B);
    GrImageFree(lo);
}
