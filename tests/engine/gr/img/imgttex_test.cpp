/*
 * Checks the TTEX container by writing block-compressed images, probing and reading the bytes
 * back, and comparing pixels or whole files. A file is a 12-byte header followed by one record for
 * each level, and a record starts with its own size and its flags, which the tests read or
 * overwrite at fixed offsets. Reading depends on the probe, which supplies format, size and level
 * count. Further tests damage or shorten files, write terrain files without their borders, and
 * rebuild a level chain from a file that holds only the first levels.
 */
#include "engine/gr/img/imgttex.h"

#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgdxt.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

// The formats the round trip covers. The uncompressed ARGB8888 is one the writer refuses.
const uint32_t DXT_FORMATS[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                                GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN};

// A picture with areas the coded sections take: a transparent band, a band
// of one colour (exact in 5:6:5, so every coding of it decodes the same), a
// band of one alpha, and noise.
uint32_t g_bandColor = 0xFF3182C6;
// Bands are 8 rows high at level 0, then 4, 2 and, from level 3 on, 1, so they shrink with the
// picture. Row 8 of level 0 and row 4 of level 1 both start band 1. From level 2 on the bands are
// lower than a 4 x 4 block, so blocks there mix bands.
uint32_t Banded(uint32_t level, uint32_t x, uint32_t y)
{
    const uint32_t band = (y >> (3 - (level < 3 ? level : 3))) & 3;
    if (band == 0)
        return 0;
    if (band == 1)
        return g_bandColor;
    if (band == 2)
        return (0x80u << 24) | (Picture(level, x, y) & 0xFFFFFF);
    return Picture(level, x, y);
}

// Write fills only the bytes; format, size and level count keep these defaults until ReadBack puts
// the probe's answers in them.
struct File
{
    TArray<uint8_t> bytes;
    uint32_t format = GR_FORMATS, levels = 0;
    ImgDims dims = {0, 0};
};

bool Write(File* f, ImgLevels img, uint32_t format, ImgDims dims, uint32_t levels,
           uint32_t magic = TTEX_MAGIC_TTEX)
{
    return ImgTtexWrite(img, nullptr, format, dims, levels, magic, &f->bytes);
}

// Returns null when the probe refuses the data; otherwise the caller must free the image. The
// level count in f can be lower than that of the image first written, so comparisons have to stop
// at f->levels.
ImgLevels ReadBack(const uint8_t* data, uint32_t bytes, File* f)
{
    if (!ImgTtexProbe(data, bytes, &f->format, &f->dims, &f->levels))
        return nullptr;
    ImgLevels img = ImgMemAllocFormat(f->format, f->dims, 0, nullptr);
    ImgTtexRead(data, bytes, f->format, f->dims, f->levels, img, nullptr);
    return img;
}

// Offset of level n's record.
uint32_t RecordOffset(const TArray<uint8_t>& bytes, uint32_t n)
{
    // A record's size includes its own 8 bytes of size and flags, so adding the sizes leads from
    // record to record. The file must hold at least n records, since nothing here checks the end.
    uint32_t offset = TTEX_HEADER_BYTES;
    for (uint32_t i = 0; i < n; ++i)
        offset += ImgLoadLe32(bytes.Ptr() + offset);
    return offset;
}

} // namespace

TEST(ImgTtex, RoundTripEveryFormat)
{
    // 4 x 1 and 1 x 1 are smaller than one 4 x 4 block, and 12 x 20 is no power of two.
    const ImgDims sizes[] = {{64, 32}, {12, 20}, {4, 1}, {1, 1}};
    for (uint32_t format : DXT_FORMATS)
        for (ImgDims dims : sizes) {
            const uint32_t levels = ImgCalcLevelCount(dims);
            ImgLevels img = MakeImage(format, dims, levels, Banded);
            File file;
            ASSERT_TRUE(Write(&file, img, format, dims, levels));
            File probed;
            ImgLevels back = ReadBack(file.bytes.Ptr(), file.bytes.Count(), &probed);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(probed.format, format);
            EXPECT_EQ(probed.dims.x, dims.x);
            EXPECT_EQ(probed.dims.y, dims.y);
            ASSERT_LE(probed.levels, levels);
            // Coded blocks come back in their own coding: compare pixels.
            EXPECT_EQ(DecodeArgb(back, format, dims, probed.levels),
                      DecodeArgb(img, format, dims, probed.levels))
                << format << " " << dims.x << "x" << dims.y;
            // And the writer gives the same file for what it read.
            File again;
            ASSERT_TRUE(Write(&again, back, format, dims, probed.levels));
            // With fewer levels read than written, the second file has fewer records and cannot
            // match the first byte for byte.
            if (probed.levels == levels) {
                EXPECT_EQ(Bytes(again.bytes), Bytes(file.bytes));
            }
            MEM_FREE(back);
            MEM_FREE(img);
        }
}

TEST(ImgTtex, SolidColourIsStoredInItsSettledCoding)
{
    // A colour that 5:6:5 cannot hold exactly: the coded blocks come back in
    // the coding that survives an encode and decode, at most a step away;
    // from then on the file is reproduced byte for byte.
    g_bandColor = 0xFF3080C0;
    const ImgDims dims = {32, 32};
    for (uint32_t format : {GR_FORMAT_DXT1, GR_FORMAT_DXT5}) {
        ImgLevels img = MakeImage(format, dims, 1, Banded);
        File first, second;
        ASSERT_TRUE(Write(&first, img, format, dims, 1));
        // Offset 16 holds the flags of the first record. Without the colour flag the blocks would
        // be stored as they are and the rest of the test would show nothing about the coding.
        EXPECT_NE(ImgLoadLe32(first.bytes.Ptr() + 16) & TTEX_FLAG_COLOR, 0u);
        File probed;
        ImgLevels back = ReadBack(first.bytes.Ptr(), first.bytes.Count(), &probed);
        const std::vector<uint32_t> a = DecodeArgb(back, format, dims, 1),
                                    b = DecodeArgb(img, format, dims, 1);
        // Compares the four 8-bit channels of each pixel one by one; a difference of the packed
        // values would mix them.
        for (size_t i = 0; i < a.size(); ++i)
            for (uint32_t shift = 0; shift < 32; shift += 8)
                EXPECT_LE(abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)), 1);
        ASSERT_TRUE(Write(&second, back, format, dims, 1));
        File probed2;
        ImgLevels back2 = ReadBack(second.bytes.Ptr(), second.bytes.Count(), &probed2);
        // The first read already gives the settled blocks, so a second write and read must return
        // the same bits, not just the same pixels. The third file is compared with the second
        // because the first was made from blocks in their earlier coding.
        EXPECT_EQ(memcmp(back2[0], back[0], LevelBytes(format, dims, 0)), 0);
        File third;
        ASSERT_TRUE(Write(&third, back2, format, dims, 1));
        EXPECT_EQ(Bytes(third.bytes), Bytes(second.bytes));
        MEM_FREE(back2);
        MEM_FREE(back);
        MEM_FREE(img);
    }
    // The other tests draw with the colour that 5:6:5 holds exactly, so it has to be put back.
    g_bandColor = 0xFF3182C6;
}

TEST(ImgTtex, SectionsOnlyWhereTheyPay)
{
    // Noise: every encoder declines; records are 8 + the raw size.
    const ImgDims dims = {32, 32};
    ImgLevels noise = MakeImage(GR_FORMAT_DXT5, dims, 3, Picture);
    File file;
    ASSERT_TRUE(Write(&file, noise, GR_FORMAT_DXT5, dims, 3));
    for (uint32_t n = 0; n < 3; ++n) {
        const uint8_t* rec = file.bytes.Ptr() + RecordOffset(file.bytes, n);
        EXPECT_EQ(ImgLoadLe32(rec + 4), 0u);
        // Level 0 has 8 x 8 blocks of 16 bytes, which makes a record of 1024 + 8 = 1032 bytes.
        EXPECT_EQ(ImgLoadLe32(rec), 8 + ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, n));
    }
    MEM_FREE(noise);

    // A 16 x 16 DXT1 level with only block 0 clear: 132 bytes, not 136.
    ImgLevels one = MakeImage(GR_FORMAT_DXT1, {16, 16}, 1, [](uint32_t, uint32_t x, uint32_t y) {
        // Forcing alpha to 255 outside the first block keeps the noise from producing further
        // transparent blocks.
        return x < 4 && y < 4 ? 0u : Picture(0, x, y) | 0xFF000000;
    });
    File clear;
    ASSERT_TRUE(Write(&clear, one, GR_FORMAT_DXT1, {16, 16}, 1));
    // 16 blocks of 8 bytes plus the 8-byte record head would be 136. Leaving out one block saves 8
    // bytes and the bit stream costs one 4-byte word: 8 + 4 + 15 * 8 = 132.
    EXPECT_EQ(ImgLoadLe32(clear.bytes.Ptr() + 12), 132u);
    EXPECT_EQ(ImgLoadLe32(clear.bytes.Ptr() + 16), TTEX_FLAG_CLEAR);
    EXPECT_EQ(clear.bytes.Count(), 12u + 132);
    MEM_FREE(one);
}

TEST(ImgTtex, TerrainBordersAreLeftOutAndMirroredBack)
{
    const ImgDims dims = {256, 256};
    ImgLevels img = MakeImage(GR_FORMAT_DXT3, dims, 2, Picture);
    File tttx, ttex;
    ASSERT_TRUE(Write(&tttx, img, GR_FORMAT_DXT3, dims, 2, TTEX_MAGIC_TTTX));
    ASSERT_TRUE(Write(&ttex, img, GR_FORMAT_DXT3, dims, 2, TTEX_MAGIC_TTEX));
    EXPECT_EQ(memcmp(tttx.bytes.Ptr(), "TTTX", 4), 0);
    const uint8_t* rec0 = tttx.bytes.Ptr() + 12;
    EXPECT_EQ(ImgLoadLe32(rec0 + 4), TTEX_FLAG_BORDERS);
    // Level 0 has 64 x 64 blocks. In each 32-block stretch the two outer blocks on either side are
    // left out, so 28 of 32 remain, 56 over the width, and 56 * 56 = 3136 blocks of 16 bytes are
    // stored. Level 1 has 32 x 32 blocks and keeps them all.
    EXPECT_EQ(ImgLoadLe32(rec0), 8u + 3136 * 16);
    const uint8_t* rec1 = rec0 + ImgLoadLe32(rec0);
    EXPECT_EQ(ImgLoadLe32(rec1 + 4), 0u);
    EXPECT_EQ(ImgLoadLe32(rec1), 8u + 1024 * 16);
    // The same picture under the other magic keeps its borders: the magic decides, not the size
    // alone.
    EXPECT_EQ(ImgLoadLe32(ttex.bytes.Ptr() + 16) & TTEX_FLAG_BORDERS, 0u);

    File probed;
    ImgLevels back = ReadBack(tttx.bytes.Ptr(), tttx.bytes.Count(), &probed);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(probed.levels, 2u);
    EXPECT_EQ(memcmp(back[1], img[1], 128 * 128), 0);
    // Each border block shows its source block's pixels mirrored.
    auto pixels = [](ImgLevels bits, uint32_t bx, uint32_t by, uint32_t px[16]) {
        // A block is four 32-bit words and a row of level 0 has 64 blocks, hence the steps of 4
        // and 64.
        const uint32_t* block = reinterpret_cast<const uint32_t*>(bits[0]) + 4 * (by * 64 + bx);
        ImgDxtDecodeBlock(px, block, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    };
    // Within a 32-block stretch, block 0 mirrors 3, 1 mirrors 2, 30 mirrors 29 and 31 mirrors 28.
    // Blocks 32 and 33 start the next stretch, so 33 mirrors 34. The pairs 0, 0 and 63, 32 are
    // borders in both directions, and 20, 20 is an inner block that stays as it is.
    const uint32_t cases[][4] = {
        // block x, y, source x, y
        {0, 10, 3, 10}, {1, 10, 2, 10},   {30, 10, 29, 10}, {31, 10, 28, 10}, {33, 10, 34, 10},
        {10, 0, 10, 3}, {10, 62, 10, 61}, {0, 0, 3, 3},     {63, 32, 60, 35}, {20, 20, 20, 20},
    };
    for (const auto& c : cases) {
        uint32_t got[16], src[16];
        pixels(back, c[0], c[1], got);
        pixels(img, c[2], c[3], src);
        // A block is flipped only along the axis on which its source differs. For block 0, 10 the
        // leftmost pixel is the rightmost one of block 3, 10, while the rows keep their order.
        const bool mx = c[0] != c[2], my = c[1] != c[3];
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(got[y * 4 + x], src[(my ? 3 - y : y) * 4 + (mx ? 3 - x : x)])
                    << c[0] << "," << c[1];
    }
    // Inner blocks are the stored ones.
    EXPECT_EQ(memcmp(reinterpret_cast<uint32_t*>(back[0]) + 4 * (5 * 64 + 5),
                     reinterpret_cast<uint32_t*>(img[0]) + 4 * (5 * 64 + 5), 16),
              0);
    MEM_FREE(back);
    MEM_FREE(img);
}

TEST(ImgTtex, Probe)
{
    // 16 x 8 has five levels: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    ImgLevels img = MakeImage(GR_FORMAT_DXT1, {16, 8}, 5, Picture);
    File full;
    ASSERT_TRUE(Write(&full, img, GR_FORMAT_DXT1, {16, 8}, 5));
    File one;
    ASSERT_TRUE(Write(&one, img, GR_FORMAT_DXT1, {16, 8}, 1));
    MEM_FREE(img);
    const std::vector<uint8_t> f = Bytes(full.bytes);
    // Takes the data by value, so callers can pass temporaries; format and size are dropped
    // because only the verdict and the level count matter here.
    auto probe = [](std::vector<uint8_t> data, uint32_t* levels) {
        uint32_t format;
        ImgDims dims;
        return ImgTtexProbe(data.data(), uint32_t(data.size()), &format, &dims, levels);
    };
    uint32_t levels = 0;
    ASSERT_TRUE(probe(f, &levels));
    EXPECT_EQ(levels, 5u);
    ASSERT_TRUE(probe(Bytes(one.bytes), &levels));
    EXPECT_EQ(levels, 1u);

    // Bytes after the full chain are ignored.
    std::vector<uint8_t> extra = f;
    extra.insert(extra.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_TRUE(probe(extra, &levels));
    EXPECT_EQ(levels, 5u);
    // A file that ends before the full chain is accepted with its levels ...
    const uint32_t rec2 = RecordOffset(full.bytes, 2);
    std::vector<uint8_t> partial(f.begin(), f.begin() + rec2);
    ASSERT_TRUE(probe(partial, &levels));
    EXPECT_EQ(levels, 2u);
    // ... but not with stray bytes after its last record.
    for (uint32_t stray = 1; stray < 8; ++stray) {
        // One to seven bytes are fewer than a record's 8 bytes of size and flags, so they cannot
        // begin a further level.
        std::vector<uint8_t> s(f.begin(), f.begin() + rec2 + stray);
        EXPECT_FALSE(probe(s, &levels)) << stray;
    }

    // Each entry overwrites one field of a good file, so a refusal can be put down to that field.
    // A size of 8 covers only the record's own head and leaves no room for blocks.
    struct Damage
    {
        uint32_t offset;
        uint32_t value;
        uint32_t bytes;
    } damages[] = {
        {0, 0x58455455, 4},  // magic
        {4, 0x36545844, 4},  // "DXT6"
        {8, 0, 2},           // zero width
        {10, 0, 2},          // zero height
        {12, 8, 4},          // record of 8 bytes
        {12, 0xFFFFFFF0, 4}, // record past the end
        {16, 32, 4},         // flags 32
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = f;
        if (d.bytes == 4)
            ImgStoreLe32(bad.data() + d.offset, d.value);
        else
            ImgStoreLe16(bad.data() + d.offset, d.value);
        EXPECT_FALSE(probe(bad, &levels)) << d.offset;
    }
    // The first record's size and flags end at offset 20, so 19 bytes cut through them.
    EXPECT_FALSE(probe(std::vector<uint8_t>(f.begin(), f.begin() + 19), &levels));
    // A 0 x 0 header with no records is no texture.
    std::vector<uint8_t> empty = {'T', 'T', 'E', 'X', 'D', 'X', 'T', '1', 0, 0, 0,
                                  0,   9,   0,   0,   0,   0,   0,   0,   0, 0};
    EXPECT_FALSE(probe(empty, &levels));
}

TEST(ImgTtex, FlagsThatDoNotApplyAreIgnored)
{
    ImgLevels img = MakeImage(GR_FORMAT_DXT5, {16, 16}, 1, Picture);
    File file;
    ASSERT_TRUE(Write(&file, img, GR_FORMAT_DXT5, {16, 16}, 1));
    ASSERT_EQ(ImgLoadLe32(file.bytes.Ptr() + 16), 0u);
    std::vector<uint8_t> f = Bytes(file.bytes);
    // These flags are set on a record whose blocks are stored plainly. A reader that acted on one
    // of them would take block data for a bit stream or expect fewer blocks, and the comparison
    // below would fail.
    ImgStoreLe32(f.data() + 16, TTEX_FLAG_ALPHA4 | TTEX_FLAG_CLEAR | TTEX_FLAG_BORDERS);
    File probed;
    ImgLevels back = ReadBack(f.data(), uint32_t(f.size()), &probed);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(memcmp(back[0], img[0], 16 * 16), 0);
    MEM_FREE(back);
    MEM_FREE(img);
}

TEST(ImgTtex, WriterRefuses)
{
    ImgLevels argb = MakeImage(GR_FORMAT_ARGB8888, {8, 8}, 1, Picture);
    ImgLevels dxt = MakeImage(GR_FORMAT_DXT1, {8, 8}, 1, Picture);
    File f;
    // Starts with leftover content to show that a refused write also empties the output.
    f.bytes.SetCount(5);
    EXPECT_FALSE(Write(&f, argb, GR_FORMAT_ARGB8888, {8, 8}, 1));
    EXPECT_EQ(f.bytes.Count(), 0u);
    EXPECT_FALSE(Write(&f, dxt, GR_FORMAT_DXT1, {8, 8}, 0));
    // Width and height are 16-bit fields in the header, so 65535 is the largest value they can
    // hold.
    EXPECT_FALSE(Write(&f, dxt, GR_FORMAT_DXT1, {65536, 8}, 1));
    EXPECT_FALSE(Write(&f, dxt, GR_FORMAT_DXT1, {8, 65536}, 1));
    EXPECT_EQ(f.bytes.Count(), 0u);
    MEM_FREE(argb);
    MEM_FREE(dxt);
}

TEST(ImgTtex, BloatRebuildsTheChainInOneCallAndStepByStep)
{
    const ImgDims dims = {64, 32};
    ImgLevels img = MakeImage(GR_FORMAT_DXT5, dims, 1, Banded);
    File one;
    ASSERT_TRUE(Write(&one, img, GR_FORMAT_DXT5, dims, 1));
    MEM_FREE(img);

    TArray<uint8_t> whole;
    // With a null state pointer the whole rebuild runs in one call.
    ASSERT_TRUE(ImgTtexBloat(one.bytes.Count(), one.bytes.Ptr(), &whole, nullptr));
    File probed;
    ImgLevels back = ReadBack(whole.Ptr(), whole.Count(), &probed);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(probed.levels, ImgCalcLevelCount(dims));
    // The rebuilt file begins with the downloaded one.
    ASSERT_GE(whole.Count(), one.bytes.Count());
    // The provided level is kept as it was stored and not coded anew; the new records are appended
    // behind it.
    EXPECT_EQ(memcmp(whole.Ptr(), one.bytes.Ptr(), one.bytes.Count()), 0);
    MEM_FREE(back);

    TArray<uint8_t> stepped;
    ImgTtexBloatState* state = nullptr;
    uint32_t calls = 0;
    // A true result with a state left means that more calls are needed, true with a null state
    // means done, and false means failure. The same input and output have to be passed on each
    // call.
    while (ImgTtexBloat(one.bytes.Count(), one.bytes.Ptr(), &stepped, &state)) {
        ++calls;
        if (!state)
            break;
    }
    EXPECT_EQ(state, nullptr);
    // Load, working image, six levels built, six converted back, write.
    EXPECT_EQ(calls, 1 + 1 + 6 + 6 + 1u);
    EXPECT_EQ(Bytes(stepped), Bytes(whole));
}

TEST(ImgTtex, BloatRefusesWhatItCannotRebuild)
{
    const ImgDims dims = {16, 16};
    ImgLevels img = MakeImage(GR_FORMAT_DXT1, dims, 3, Picture);
    File three;
    ASSERT_TRUE(Write(&three, img, GR_FORMAT_DXT1, dims, 3));
    MEM_FREE(img);
    TArray<uint8_t> out;
    // A downloaded file of several levels that is not DXTN.
    EXPECT_FALSE(ImgTtexBloat(three.bytes.Count(), three.bytes.Ptr(), &out, nullptr));
    ImgTtexBloatState* state = nullptr;
    // A refusal in the stepwise form leaves the state null, so there is nothing for the caller to
    // finish or release.
    EXPECT_FALSE(ImgTtexBloat(three.bytes.Count(), three.bytes.Ptr(), &out, &state));
    EXPECT_EQ(state, nullptr);
    // Not a texture file at all.
    const uint8_t junk[32] = {'T', 'T', 'E', 'X'};
    EXPECT_FALSE(ImgTtexBloat(sizeof junk, junk, &out, nullptr));
    EXPECT_FALSE(ImgTtexBloat(sizeof junk, junk, &out, &state));
    EXPECT_EQ(state, nullptr);

    // DXTN keeps the levels it provides and builds the rest.
    ImgLevels n = MakeImage(GR_FORMAT_DXTN, dims, 2, Picture);
    File two;
    ASSERT_TRUE(Write(&two, n, GR_FORMAT_DXTN, dims, 2));
    ASSERT_TRUE(ImgTtexBloat(two.bytes.Count(), two.bytes.Ptr(), &out, nullptr));
    File probed;
    ImgLevels back = ReadBack(out.Ptr(), out.Count(), &probed);
    ASSERT_NE(back, nullptr);
    // 16 x 16 has five levels: the two provided ones, which must come back unchanged, and three
    // built ones.
    EXPECT_EQ(probed.levels, 5u);
    EXPECT_TRUE(LevelsEqual(back, n, GR_FORMAT_DXTN, dims, 2));
    MEM_FREE(back);
    MEM_FREE(n);
}
