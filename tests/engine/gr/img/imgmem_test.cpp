/*
 * Checks how an image's levels are laid out in one memory block: a table of level pointers with
 * spare null slots, a palette for paletted formats, then the pixels from the smallest level to the
 * largest. That order lets the largest level be added or dropped at the end while the others stay
 * where they are. The tests compare offsets worked out by hand, change the level count of filled
 * blocks, and ask the validity check to accept good blocks and reject altered ones. Cube maps are
 * six such blocks behind a table of face pointers.
 */
#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"

#include "base/rtl/rtlcore.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Expected offsets are multiples of the pointer size, so they hold for 32-bit and 64-bit builds.
const uint32_t PTR = sizeof(void*);

// The block pointer is also the level table, so its address is the base from which offsets count.
size_t Offset(ImgLevels block, uint32_t level)
{
    return size_t(block[level] - reinterpret_cast<uint8_t*>(block));
}

} // namespace

TEST(ImgMem, Argb4x4Layout)
{
    // A level count of 0 asks for the full chain, here 4 x 4, 2 x 2 and 1 x 1.
    ImgLevels b = ImgMemAllocFormat(GR_FORMAT_ARGB8888, {4, 4}, 0, nullptr);
    // 12 slots; levels of 4, 16 and 64 bytes from the smallest up.
    EXPECT_EQ(Offset(b, 2), 12 * PTR);
    EXPECT_EQ(Offset(b, 1), 12 * PTR + 4);
    EXPECT_EQ(Offset(b, 0), 12 * PTR + 20);
    for (uint32_t i = 3; i < 12; ++i)
        EXPECT_EQ(b[i], nullptr);
    uint32_t header, pal, data;
    ImgMemCalcLayout(32, {1, 1}, {4, 4}, 3, 12, false, &header, &pal, &data);
    EXPECT_EQ(header + pal + data, 12 * PTR + 84);
    // A count of 0 again stands for the full chain. The three calls after it each change one
    // argument, to a wrong count, a wrong format and a null block, and must fail.
    EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_ARGB8888, {4, 4}, 0, false), 1u);
    EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_ARGB8888, {4, 4}, 2, false), 0u);
    EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_RGB565, {4, 4}, 0, false), 0u);
    EXPECT_EQ(ImgMemIsValidFormat(nullptr, GR_FORMAT_ARGB8888, {4, 4}, 0, false), 0u);
    MEM_FREE(b);
}

TEST(ImgMem, DxtAndPalettedLayouts)
{
    // A DXT1 block covers 4 x 4 pixels in 8 bytes. The levels of 1, 2 and 4 pixels therefore take
    // 8 bytes each, which puts the 8 x 8 level at 24.
    ImgLevels b = ImgMemAllocFormat(GR_FORMAT_DXT1, {8, 8}, 0, nullptr);
    EXPECT_EQ(Offset(b, 3), 12 * PTR);
    EXPECT_EQ(Offset(b, 2), 12 * PTR + 8);
    EXPECT_EQ(Offset(b, 1), 12 * PTR + 16);
    EXPECT_EQ(Offset(b, 0), 12 * PTR + 24);
    EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_DXT1, {8, 8}, 4, false), 1u);
    MEM_FREE(b);

    uint32_t* palette = nullptr;
    b = ImgMemAllocFormat(GR_FORMAT_P8, {2, 2}, 0, &palette);
    // The palette of 256 four-byte entries lies between table and pixels, which moves the first
    // level to 1024. That level is a single byte, yet the next starts at 1028, because levels
    // begin on multiples of 4.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(palette), reinterpret_cast<uint8_t*>(b) + 12 * PTR);
    EXPECT_EQ(Offset(b, 1), 12 * PTR + 1024);
    EXPECT_EQ(Offset(b, 0), 12 * PTR + 1028);
    EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_P8, {2, 2}, 0, true), 1u);
    // Whether a palette is present is part of the layout, so the same block fails when asked about
    // without one.
    EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_P8, {2, 2}, 0, false), 0u);
    MEM_FREE(b);

    // A palette only for paletted formats.
    palette = reinterpret_cast<uint32_t*>(1);
    // The pointer held a non-null value before the call, so the null found afterwards was written
    // by the allocator.
    b = ImgMemAllocFormat(GR_FORMAT_RGB565, {2, 2}, 0, &palette);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(Offset(b, 1), 12 * PTR);
    MEM_FREE(b);
}

TEST(ImgMem, LevelCountsAndSlots)
{
    // A request for 20 levels is cut to the 9 that 256 x 256 has. The table sizes in this test fit
    // the level count plus 5, with a minimum of 12: 9 levels give 14 slots, 3 give 12 and 13 give
    // 18.
    ImgLevels b = ImgMemAllocFormat(GR_FORMAT_L8, {256, 256}, 20, nullptr);
    EXPECT_NE(b[8], nullptr);
    EXPECT_EQ(b[9], nullptr);
    EXPECT_EQ(Offset(b, 8), 14 * PTR);
    MEM_FREE(b);
    b = ImgMemAllocFormat(GR_FORMAT_L8, {256, 256}, 3, nullptr);
    EXPECT_EQ(Offset(b, 2), 12 * PTR);
    EXPECT_EQ(b[3], nullptr);
    MEM_FREE(b);
    b = ImgMemAllocFormat(GR_FORMAT_DXT1, {4096, 4096}, 0, nullptr);
    EXPECT_EQ(Offset(b, 12), 18 * PTR);
    MEM_FREE(b);
}

TEST(ImgMem, AddingAndRemovingTheTopLevelKeepsThePixels)
{
    ImgLevels b = ImgMemAllocFormat(GR_FORMAT_ARGB8888, {128, 128}, 0, nullptr);
    // Fills level i with the byte 0x10 + i, so a level can be recognised after its index has
    // changed.
    for (uint32_t i = 0; i < 8; ++i)
        memset(b[i], int(0x10 + i), ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {128, 128}, i));
    const size_t smallest = Offset(b, 7);

    ImgLevels before = b;
    // The call may return another block, so b is replaced at once and the old pointer serves only
    // for comparison.
    b = ImgMemSetLevelsFormat(b, GR_FORMAT_ARGB8888, {256, 256}, 9);
    if (b == before) { // resized in place: stored smallest first, offsets unchanged
        EXPECT_EQ(Offset(b, 8), smallest);
    }
    // The old levels have moved one index up: level 1 now holds 0x10, which was level 0 before.
    for (uint32_t i = 1; i < 9; ++i) {
        uint32_t size = ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {256, 256}, i);
        for (uint32_t k = 0; k < size; ++k)
            ASSERT_EQ(b[i][k], 0x10 + i - 1) << i;
    }
    // Writes the whole new top level, so a block that had not really grown would be overrun here
    // and show up in a memory checker.
    memset(b[0], 0x55, 256 * 256 * 4);
    EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_ARGB8888, {256, 256}, 9, false), 1u);

    // Going from 256 to 64 drops two levels at once. Level 0 is then the former 64 x 64 level,
    // filled with 0x11.
    b = ImgMemSetLevelsFormat(b, GR_FORMAT_ARGB8888, {64, 64}, 7);
    for (uint32_t i = 0; i < 7; ++i)
        ASSERT_EQ(b[i][0], 0x10 + i + 1);
    EXPECT_EQ(b[7], nullptr);
    EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_ARGB8888, {64, 64}, 7, false), 1u);
    // Unchanged count: the same block.
    EXPECT_EQ(ImgMemSetLevelsFormat(b, GR_FORMAT_ARGB8888, {64, 64}, 0), b);
    MEM_FREE(b);
}

TEST(ImgMem, RemovingTheTopLevelOfASmallBlockStaysInPlace)
{
    ImgLevels b = ImgMemAllocFormat(GR_FORMAT_ARGB8888, {8, 8}, 0, nullptr);
    uint8_t* level1 = b[1];
    ImgLevels after = ImgMemSetLevelsFormat(b, GR_FORMAT_ARGB8888, {4, 4}, 3);
    EXPECT_EQ(after, b);
    // The pixels have not moved; the table entries have shifted down by one and the slot set free
    // is null.
    EXPECT_EQ(after[0], level1);
    EXPECT_EQ(after[3], nullptr);
    EXPECT_EQ(ImgMemIsValidFormat(after, GR_FORMAT_ARGB8888, {4, 4}, 3, false), 1u);
    MEM_FREE(after);
}

TEST(ImgMem, GrowingPastTheSpareSlotsCopies)
{
    ImgLevels b = ImgMemAllocFormat(GR_FORMAT_A8, {4, 4}, 0, nullptr); // 3 levels, 12 slots
    b[0][0] = 1;
    b[1][0] = 2;
    b[2][0] = 3;
    // 12 levels need 17 slots, but the block has 12, so the pixels cannot keep their offsets. The
    // three old levels of 4, 2 and 1 pixels come back as levels 9, 10 and 11.
    ImgLevels grown = ImgMemSetLevelsFormat(b, GR_FORMAT_A8, {2048, 2048}, 12);
    EXPECT_EQ(Offset(grown, 11), 17 * PTR);
    EXPECT_EQ(grown[9][0], 1);
    EXPECT_EQ(grown[10][0], 2);
    EXPECT_EQ(grown[11][0], 3);
    EXPECT_EQ(ImgMemIsValidFormat(grown, GR_FORMAT_A8, {2048, 2048}, 0, false), 1u);
    MEM_FREE(grown);
}

TEST(ImgMem, ValidityAllowsUpTo4096SpareBytes)
{
    uint32_t header, pal, data;
    ImgMemCalcLayout(32, {1, 1}, {8, 8}, 4, 12, false, &header, &pal, &data);
    for (uint32_t extra : {0u, 4000u, 5000u}) {
        ImgLevels b = static_cast<ImgLevels>(MEM_ALLOC(header + pal + data + extra));
        // The block is built by hand, because the allocator offers no way to ask for spare bytes
        // at the end.
        ImgMemFillLevelTable(b, 32, {1, 1}, {8, 8}, 4, 12, header);
        EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_ARGB8888, {8, 8}, 4, false),
                  extra <= 4096 ? 1u : 0u)
            << extra;
        // With 4 levels, slots 4 to 11 must be null. This fails the check even for the sizes
        // accepted just above.
        b[5] = b[0]; // a spare slot that is not null
        EXPECT_EQ(ImgMemIsValidFormat(b, GR_FORMAT_ARGB8888, {8, 8}, 4, false), 0u);
        MEM_FREE(b);
    }
}

TEST(ImgMem, CubeBlocks)
{
    ImgCubeLevels c = ImgMemAllocCubeFormat(GR_FORMAT_DXT5, {16, 16}, 0);
    uint32_t header, pal, data;
    ImgMemCalcLayout(8, {4, 4}, {16, 16}, 5, 12, false, &header, &pal, &data);
    // A DXT5 face needs no padding: its levels take 368 bytes, and with the table the sum is
    // already a multiple of 16.
    const size_t face = header + data;
    uint8_t* base = reinterpret_cast<uint8_t*>(c);
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(reinterpret_cast<uint8_t*>(c[f]), base + 6 * PTR + f * face);
        EXPECT_EQ(c[f][4], reinterpret_cast<uint8_t*>(c[f]) + 12 * PTR);
        EXPECT_EQ(c[f][5], nullptr);
    }
    EXPECT_EQ(ImgMemIsValidCubeFormat(c, GR_FORMAT_DXT5, {16, 16}, 5), 1u);
    EXPECT_EQ(ImgMemIsValidCubeFormat(c, GR_FORMAT_DXT5, {16, 16}, 4), 0u);
    // Two faces sharing one block must be rejected, although the block they point to is sound in
    // itself.
    c[3] = c[2];
    EXPECT_EQ(ImgMemIsValidCubeFormat(c, GR_FORMAT_DXT5, {16, 16}, 5), 0u);
    MEM_FREE(c);

    // A paletted cube map ends the process. The call runs in a child process, which must exit with
    // code 1 and print the condition.
    EXPECT_EXIT(ImgMemAllocCubeFormat(GR_FORMAT_P8, {4, 4}, 0), testing::ExitedWithCode(1),
                "IMG_FMT_PALETTED");
}

TEST(ImgMem, CubeFacesStayAlignedWhenAFaceIsFourModEight)
{
    // 16 x 16 "XRGB 8888" with all 5 levels: 1,364 bytes of levels after a
    // 12-slot table make a face of 4 mod 8 bytes.
    const uint32_t format = GR_FORMAT_XRGB8888;
    const ImgDims dims = {16, 16};
    uint32_t header, pal, data;
    ImgMemCalcLayout(32, {1, 1}, dims, 5, 12, false, &header, &pal, &data);
    ASSERT_EQ((header + data) % 8, 4u);
    ImgCubeLevels c = ImgMemAllocCubeFormat(format, dims, 0);
    // With 8-byte pointers a face takes 96 + 1364 = 1460 bytes and is rounded up to 1472. Without
    // the rounding the second face would start off a 16-byte boundary.
    const size_t face = (header + data + 15) / 16 * 16;
    uint8_t* base = reinterpret_cast<uint8_t*>(c);
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(reinterpret_cast<uint8_t*>(c[f]), base + 6 * PTR + f * face) << f;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c[f]) % 16, 0u) << f;
    }
    EXPECT_EQ(ImgMemIsValidCubeFormat(c, format, dims, 5), 1u);

    // A DDS cube map of that shape (each face its own picture) read into the
    // block: every face as the plain reader reads it from a file of its own.
    std::vector<uint8_t> cube;
    std::vector<ImgLevels> faces;
    for (uint32_t f = 0; f < 6; ++f) {
        faces.push_back(
            imgtest::MakeImage(format, dims, 5, [f](uint32_t l, uint32_t x, uint32_t y) {
                // The shift of 3 pixels per face makes the faces differ, so a reader that mixed
                // them up or used the wrong face size would be noticed.
                return imgtest::Picture(l, x + 3 * f, y);
            }));
        TArray<uint8_t> out;
        ASSERT_TRUE(ImgDdsWrite(faces[f], nullptr, format, dims, 5, &out));
        // The first file keeps its 128-byte header; the other five add only their pixels, as a
        // cube file has one header for all faces.
        cube.insert(cube.end(), out.Ptr() + (f ? 128 : 0), out.Ptr() + out.Count());
    }
    ImgStoreLe32(&cube[112], 0x200 | 0xFC00); // a cube map of all six faces
    uint32_t probed, levels, kind;
    ImgDims d;
    ASSERT_TRUE(ImgDdsProbe(cube.data(), uint32_t(cube.size()), &probed, &d, &levels, &kind));
    ASSERT_EQ(kind, uint32_t(DDS_KIND_CUBE));
    ASSERT_EQ(levels, 5u);
    ImgDdsReadCube(cube.data(), uint32_t(cube.size()), format, dims, 5, c);
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_TRUE(imgtest::LevelsEqual(c[f], faces[f], format, dims, 5)) << f;
        MEM_FREE(faces[f]);
    }
    MEM_FREE(c);
}

TEST(ImgMem, Preconditions)
{
    EXPECT_EXIT(ImgMemAlloc(8, ImgDims{3, 1}, ImgDims{4, 4}, 0, nullptr),
                testing::ExitedWithCode(1), "MathIsPow2\\(blockSize.x\\)");
    uint32_t h, p, d;
    // Slots must outnumber levels, so that at least one null entry remains after the last level.
    EXPECT_EXIT(ImgMemCalcLayout(8, ImgDims{1, 1}, ImgDims{4, 4}, 3, 3, false, &h, &p, &d),
                testing::ExitedWithCode(1), "levelSlots > levels");
    // A table of nulls alone describes an image without levels, which ImgMemSetLevels refuses to
    // resize.
    uint8_t* table[12] = {};
    EXPECT_EXIT(ImgMemSetLevels(table, 8, ImgDims{1, 1}, ImgDims{4, 4}, 0),
                testing::ExitedWithCode(1), "prevLevels");
}
