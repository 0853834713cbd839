// Texture sheets: packing, merging on release, the fit test, rectangles that
// outlive their sheet and bits copied into a sheet.
#include <vector>

#include "engine/gr/grtexint.h"
#include "tests/engine/gr/grtestutil.h"

class GrTextureSheet : public CGrTest
{
};

TEST_F(GrTextureSheet, QuartersFillTheSheetAndMergeBack)
{
    HGrTextureSheet sheet = GrTextureSheetCreate({256, 256});
    std::vector<HGrTexture> quarters;
    std::vector<GrTexRect> rects;
    for (unsigned i = 0; i < 4; ++i) {
        GrTexRect rect;
        HGrTexture t = GrTextureSheetReserve(sheet, {128, 128}, &rect);
        ASSERT_TRUE(t);
        quarters.push_back(t);
        rects.push_back(rect);
    }
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    EXPECT_EQ(GrTextureSheetReserve(sheet, {128, 128}, nullptr), nullptr);
    // Every quarter is a different rectangle of one texture.
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = i + 1; j < 4; ++j)
            EXPECT_FALSE(rects[i].x0 == rects[j].x0 && rects[i].y0 == rects[j].y0);
    HGrTexture whole = GrTextureSheetGetTexture(sheet);
    EXPECT_EQ(IGrTextureFromHandle(whole)->m_data, IGrTextureFromHandle(quarters[0])->m_data);
    for (HGrTexture t : quarters)
        HandleClose(t);
    // Merged back into the root: the whole sheet fits again.
    GrTexRect rect;
    HGrTexture all = GrTextureSheetReserve(sheet, {256, 256}, &rect);
    ASSERT_TRUE(all);
    EXPECT_EQ(rect.x1, 256u);
    HandleClose(all);
    HandleClose(whole);
    HandleClose(sheet);
}

TEST_F(GrTextureSheet, PlacementAndFitTest)
{
    HGrTextureSheet sheet = GrTextureSheetCreate({256, 256});
    GrTexRect a, b;
    HGrTexture ta = GrTextureSheetReserve(sheet, {64, 32}, &a);
    HGrTexture tb = GrTextureSheetReserve(sheet, {64, 64}, &b);
    EXPECT_EQ(a.x0, 0u);
    EXPECT_EQ(a.y0, 0u);
    EXPECT_EQ(b.x0, 0u);
    EXPECT_EQ(b.y0, 32u);
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, {16, 16}));
    // A quarter of the sheet or more: answered from the free area alone.
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, {128, 128}));
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, {256, 256}));
    // The trial placed nothing.
    GrTexRect c;
    HGrTexture tc = GrTextureSheetReserve(sheet, {16, 16}, &c);
    ASSERT_TRUE(tc);
    for (HGrTexture t : {ta, tb, tc})
        HandleClose(t);
    HandleClose(sheet);
}

TEST_F(GrTextureSheet, RectanglesOutliveTheirSheetAndBitsAreCopied)
{
    CIGrRectangleSheet* sheet = IGrTextureSheetCreate({16, 16}, 0, GR_TEXTURE_NO_MIP_LEVELS);
    GrImageBits bits = GrImageAlloc(0, {8, 8}, 1, nullptr);
    for (unsigned i = 0; i < 64; ++i)
        static_cast<uint32_t*>(bits[0])[i] = 0xFFFF0000u;
    GrTexRect rect;
    CIGrTexture* glyph = IGrTextureSheetAdd(sheet, {4, 4}, bits, 0, {8, 8}, 1, &rect);
    GrImageFree(bits);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 256u - 16u);
    std::vector<uint32_t> px(256);
    ASSERT_TRUE(DdiTextureBlt(IGrTextureGetId(glyph), px.data(), 0, 64, 0));
    EXPECT_EQ(px[rect.y0 * 16 + rect.x0], 0xFFFF0000u);
    EXPECT_EQ(px[(rect.y0 + 3) * 16 + rect.x0 + 3], 0xFFFF0000u);
    EXPECT_EQ(px[(rect.y0 + 4) * 16 + rect.x0 + 4], 0u);
    IGrTextureSheetClose(sheet); // the sheet goes first
    glyph->DecRef();             // then its rectangle frees only its record
}
