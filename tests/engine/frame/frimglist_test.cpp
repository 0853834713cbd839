// Image lists.
#include "tests/engine/frame/frtestutil.h"

typedef FrameTest FrameImageListTest;

namespace {

// Returns a copy of the record, taken before the handle is closed, so callers can compare
// materials later. Note the order: this helper takes pos before dims, but FrameImageListGetImage
// takes dims first.
GrRecord::MaterialInfo ImageMaterial(HFrameImageList list, unsigned index, FramePoint* pos,
                                     FramePoint* dims)
{
    HGrMaterial material = FrameImageListGetImage(list, index, dims, pos);
    GrRecord::MaterialInfo info = *GrRecord::GetMaterial(material);
    HandleClose(material);
    return info;
}

} // namespace

TEST_F(FrameImageListTest, PagesHoldAsManyImagesAsFit)
{
    struct {
        unsigned size;
        unsigned page;
    } cases[] = {{64, 64}, {48, 64}, {20, 32}};
    for (const auto& c : cases) {
        HFrameImageList list = FrameImageListCreate(0, 1, 0, GrDims{c.size, c.size});
        unsigned a = FrameImageListAllocIndex(list);
        unsigned b = FrameImageListAllocIndex(list);
        FramePoint pos, dims;
        GrRecord::MaterialInfo ma = ImageMaterial(list, a, &pos, &dims);
        GrRecord::MaterialInfo mb = ImageMaterial(list, b, &pos, &dims);
        // The extent is one texel short of the image: 20 on a page of 32 gives 19/32.
        EXPECT_FLOAT_EQ(dims.x, float(c.size) / float(c.page) - 1.0f / float(c.page));
        // Integer division counts the images along one side. 64/64, 64/48 and 32/20 all give 1, so
        // in these cases the two images have different materials.
        const bool sharePage = c.page / c.size > 1;
        EXPECT_EQ(ma.serial == mb.serial, sharePage) << c.size;
        EXPECT_EQ(ma.layerFlags[0], 0x180u);
        EXPECT_EQ(ma.flags, 0x3E0u);
        FramePoint size = FrameImageListGetDims(list);
        EXPECT_FLOAT_EQ(size.x, float(c.size));
        HandleClose(list);
    }
}

TEST_F(FrameImageListTest, ArtListPacksRowByRow)
{
    HFrameImageList list = FrameImageListCreateFromArt(0, 1, 0, GrDims{32, 32}, GrDims{256, 256},
                                                       u"ui\\icons.tex", 64);
    FramePoint pos, dims;
    GrRecord::MaterialInfo first = ImageMaterial(list, 0, &pos, &dims);
    GrRecord::MaterialInfo ninth = ImageMaterial(list, 8, &pos, &dims);
    EXPECT_EQ(first.serial, ninth.serial) << "64 images on page 0";
    // pos now belongs to index 8, as the second call overwrote it. A row holds 256/32 = 8 images,
    // so index 8 starts the second row, and both coordinates are inset by half a texel.
    EXPECT_FLOAT_EQ(pos.x, 0.5f / 256);
    EXPECT_FLOAT_EQ(pos.y, 32.5f / 256);
    EXPECT_EQ(GrRecord::GetTextureBySerial(first.textureSerials[0])->fileName, u"ui\\icons.tex");
    EXPECT_EQ(FrameImageListAllocIndex(list), 64u);
    // Index 64 was just handed out, so 65 is the first one out of range. The death test runs in a
    // child process and leaves this list usable.
    EXPECT_DEATH(FrameImageListGetImage(list, 65, &dims, &pos), "index < m_nextIndex");
    HandleClose(list);
}

TEST_F(FrameImageListTest, ReleasedIndexesComeBackLastReleasedFirst)
{
    HFrameImageList list = FrameImageListCreate(0, 1, 0, GrDims{16, 16});
    for (int i = 0; i < 6; ++i)
        FrameImageListAllocIndex(list);
    FrameImageListRemoveImage(list, 3);
    FrameImageListRemoveImage(list, 5);
    EXPECT_DEATH(FrameImageListRemoveImage(list, 5), "index != \\*ptr");
    // Indexes 0 to 5 were in use. The released ones return as 5, then 3, and only then does the
    // list grow to 6.
    EXPECT_EQ(FrameImageListAllocIndex(list), 5u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 3u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 6u);
    HandleClose(list);
}

TEST_F(FrameImageListTest, SecondLayerRemakesThePageMaterial)
{
    HFrameImageList list = FrameImageListCreate(0, 1, 0, GrDims{32, 32});
    FrameImageListAdd(list, 0, 2, 0x4);
    unsigned index = FrameImageListAllocIndex(list);
    HGrTexture source = GrTextureCreateEmpty(0, GrDims{64, 64}, 0, 0);
    FrameImageListSetImage(list, index, source, GrPos{0, 0}, 0, 0);
    FramePoint pos, dims;
    GrRecord::MaterialInfo before = ImageMaterial(list, index, &pos, &dims);
    // Adding a layer to the list does not change the page yet; the image set with flags 0 still
    // leaves one layer.
    EXPECT_EQ(before.layerCount, 1u);
    FrameImageListSetImage(list, index, source, GrPos{32, 0}, 0, 0x2 | 0x1);
    GrRecord::MaterialInfo after = ImageMaterial(list, index, &pos, &dims);
    EXPECT_NE(after.serial, before.serial);
    EXPECT_EQ(after.layerCount, 2u);
    EXPECT_EQ(after.texOps[1], 2u);
    // The flag 0x4 given to FrameImageListAdd is combined with 0x180, the value a first layer has:
    // 0x184.
    EXPECT_EQ(after.layerFlags[1], 0x184u);

    // The combined copy is a new texture the caller owns.
    HGrTexture argb = FrameImageListGetImageArgb(list, index, &dims, &pos);
    EXPECT_EQ(GrRecord::GetTexture(argb)->blits, 2u);
    EXPECT_FLOAT_EQ(dims.x, 31.0f / 32);
    HandleClose(argb);

    // Copies between lists of the same image size.
    HFrameImageList other = FrameImageListCreate(0, 1, 0, GrDims{32, 32});
    unsigned copy = FrameImageListAllocIndex(other);
    FrameImageListCopyImage(other, copy, list, index, 0);
    HFrameImageList small = FrameImageListCreate(0, 1, 0, GrDims{16, 16});
    // With index 0 allocated, the copy below can fail on the image size and not on an unknown
    // index.
    FrameImageListAllocIndex(small);
    EXPECT_DEATH(FrameImageListCopyImage(small, 0, list, index, 0),
                 "m_imgDims == srcList.m_imgDims");
    // The list already took its extra layer at the top of the test, so another one exceeds the
    // limit.
    EXPECT_DEATH(FrameImageListAdd(list, 0, 0, 0), "layer < LAYERS");
    HandleClose(small);
    HandleClose(other);
    HandleClose(source);
    HandleClose(list);
}
