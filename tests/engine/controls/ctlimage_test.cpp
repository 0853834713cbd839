// The image and image-list controls.
#include "engine/controls/ctlimage.h"
#include "tests/engine/controls/ctltestutil.h"

#include "base/rtl/handle.h"

namespace {

class CtlImageTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
        m_material = GrBuildColorMaterialEx(0xff00ff00, 0, 0);
    }
    void TearDown() override
    {
        HandleClose(m_material);
        CtlFixture::TearDown();
    }
    // A 200 x 100 picture in a 100 x 100 frame.
    uint32_t Image(uint32_t styles)
    {
        // The picture is twice as wide as it is high and the frame is square, so stretching,
        // containing and covering all give different rectangles. The record is a local: the
        // control has to take what it needs from it during creation.
        CtlImgMaterialRec rec{m_material, {1, 1}, {0, 0}, {200, 100}};
        return Make(m_parent, CtlImgProc, styles, 0, 0, 100, 100, 0, &rec);
    }
    uint32_t m_parent = 0;
    HGrMaterial m_material = nullptr;
};

// Compares edge by edge with a float tolerance; the label tells which case of a table failed.
void CtlImageExpectRect(const FrameRect& got, const FrameRect& want, const char* what)
{
    EXPECT_FLOAT_EQ(got.left, want.left) << what;
    EXPECT_FLOAT_EQ(got.bottom, want.bottom) << what;
    EXPECT_FLOAT_EQ(got.right, want.right) << what;
    EXPECT_FLOAT_EQ(got.top, want.top) << what;
}

} // namespace

TEST_F(CtlImageTest, FitModesPlaceAndCropThePicture)
{
    struct
    {
        uint32_t style;
        // The quad is what gets drawn, uv the part of the picture on it, and drawn where the whole
        // picture would lie, cropped parts included. Contain scales by 0.5 to 100 x 50, centred at
        // y 25 to 75. Cover keeps 200 x 100, centred at x -50 to 150, so the frame sees 50 / 200 =
        // 0.25 to 0.75 of the width.
        FrameRect quad, uv, drawn;
        const char* what;
    } cases[] = {
        {0, {0, 0, 100, 100}, {0, 0, 1, 1}, {0, 0, 100, 100}, "stretch"},
        {CTLIMG_STYLE_CONTAIN, {0, 25, 100, 75}, {0, 0, 1, 1}, {0, 25, 100, 75}, "contain"},
        {CTLIMG_STYLE_COVER,
         {0, 0, 100, 100},
         {0.25f, 0, 0.75f, 1},
         {-50, 0, 150, 100},
         "cover: the middle half"},
        {CTLIMG_STYLE_COVER_ORIGIN,
         {0, 0, 100, 100},
         {0, 0, 0.5f, 1},
         {0, 0, 200, 100},
         "cover at the origin: the left half"},
    };
    for (const auto& c : cases) {
        const uint32_t img = Image(c.style);
        Step();
        const std::vector<HGrModel> models = Layer(img, CTLIMG_LAYER);
        ASSERT_EQ(models.size(), 1u) << c.what;
        CtlImageExpectRect(Bounds(models[0], false), c.quad, c.what);
        CtlImageExpectRect(Bounds(models[0], true), c.uv, c.what);
        // Picture coordinates run downwards and frame coordinates upwards, so (0, 1) is the
        // lower-left corner and (1, 0) the upper-right one.
        const FramePoint lo = CtlImgImageToFrame(img, FramePoint{0, 1});
        const FramePoint hi = CtlImgImageToFrame(img, FramePoint{1, 0});
        CtlImageExpectRect(FrameRect{lo.x, lo.y, hi.x, hi.y}, c.drawn, c.what);
        FrameDestroy(img);
    }
}

TEST_F(CtlImageTest, ConversionsMeasureAndTransforms)
{
    const uint32_t img = Image(0);
    Step();
    const FramePoint corner = CtlImgFrameToImage(img, FramePoint{0, 0});
    EXPECT_EQ(corner.x, 0.0f);
    EXPECT_EQ(corner.y, 1.0f) << "the lower-left corner is the picture's last row";
    const FramePoint mid = CtlImgFrameToImage(img, CtlImgImageToFrame(img, FramePoint{0.3f, 0.6f}));
    EXPECT_FLOAT_EQ(mid.x, 0.3f);
    EXPECT_FLOAT_EQ(mid.y, 0.6f);

    // Measured within the maximum, aspect kept (FrameMeasure's zero means unbounded).
    FramePoint size = FrameMeasure(img, FramePoint{100, 100});
    // The width limits here: 100 / 200 halves the picture to 100 x 50.
    EXPECT_EQ(size.x, 100.0f);
    EXPECT_EQ(size.y, 50.0f);
    // Now the height limits: 20 / 100 is smaller than 300 / 200, so the picture shrinks to 40 x
    // 20.
    size = FrameMeasure(img, FramePoint{300, 20});
    EXPECT_EQ(size.x, 40.0f);
    EXPECT_EQ(size.y, 20.0f);

    // An identity matrix with an offset in the last column: 0.5 across and 0.25 along the other
    // axis.
    const CtlImgTransform shift{1, {{1, 0, 0, 0.5f}, {0, 1, 0, 0.25f}, {0, 0, 1, 0}}};
    CtlImgSetTransforms(img, 1, &shift);
    Step();
    const std::vector<HGrModel> models = Layer(img, CTLIMG_LAYER);
    ASSERT_EQ(models.size(), 1u);
    const GrRecord::ModelInfo* info = GrRecord::GetModel(models[0]);
    // The single transform passed in arrives as the second of two, so the count must hold before
    // index 1 is read.
    ASSERT_EQ(info->texTransforms.size(), 2u);
    EXPECT_EQ(info->texTransforms[1].m[0][3], 0.5f);
    EXPECT_EQ(info->texTransforms[1].m[1][3], 0.25f);

    // No material: nothing shown.
    CtlImgSetImage(img, nullptr, FramePoint{0, 0}, FramePoint{1, 1}, FramePoint{0, 0});
    Step();
    EXPECT_TRUE(Layer(img, CTLIMG_LAYER).empty());
}

TEST_F(CtlImageTest, ImageListControlHoldsItsOwnListAndReportsPresses)
{
    HFrameImageList list = FrameImageListCreate(0, 1, 0, GrDims{32, 32});
    const unsigned index = FrameImageListAllocIndex(list);
    const uint32_t ctl = Make(m_parent, CtlImageListProc, 0, 0, 0, 32, 32);
    CtlImageListSetImage(ctl, list, -1);
    // The test gives up its handle before anything is drawn, so the control must keep the list
    // alive by itself for the steps that follow.
    HandleClose(list);
    Step();
    EXPECT_TRUE(Layer(ctl, CTLIMG_LAYER).empty()) << "index -1 shows nothing";
    CtlImageListSetIndex(ctl, int32_t(index));
    Step();
    EXPECT_EQ(Layer(ctl, CTLIMG_LAYER).size(), 1u);
    EXPECT_EQ(CtlImageListGetIndex(ctl), int32_t(index));

    // Starts at -1, which no allocated index equals, so a getter that leaves it unwritten fails
    // the check below.
    int32_t got = -1;
    HFrameImageList a = CtlImageListGetImage(ctl, &got);
    HFrameImageList b = CtlImageListGetImage(ctl, nullptr);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b) << "each call hands out its own duplicate";
    EXPECT_EQ(got, int32_t(index));
    // The caller owns the handles it was given and closes both; the null index pointer above shows
    // that the index is optional.
    HandleClose(a);
    HandleClose(b);

    Click(10, 10);
    EXPECT_EQ(CtlTest::NoticesOf(ctl), "") << "no mouse input until the owner sets flags";
    FrameSetMouseFlags(ctl, FRAME_MOUSE_LEFT, 0);
    Click(10, 10);
    // The notices were not cleared after the first click, so this also proves that it left none
    // behind.
    EXPECT_EQ(CtlTest::NoticesOf(ctl), "6 7") << "the pointer came over it, then the press";
}
