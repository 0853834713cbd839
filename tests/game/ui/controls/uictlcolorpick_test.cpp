// The colour picker, its swatches and the animated selection frame over the
// recording graphics layer: the grid, the tinted swatch images, clicks and
// selection, the checked swatch, the eased scale, the crawling band and the
// shy text that fades under the mouse.
#include "game/ui/controls/uictlcolorpick.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/controls/uictlselframe.h"
#include "tests/engine/controls/ctltestutil.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Dye 0 is no dye: its swatch keeps the mask's own colour.
const uint32_t COLORS[10] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11};

class UiCtlColorPickTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    void TearDown() override
    {
        FrameDestroyChildren(m_parent);
        Step();
        CtlFixture::TearDown();
    }
    uint32_t Picker(uint32_t rows, int32_t selected, uint32_t blank = 0,
                    uint32_t kind = UI_CTL_COLOR_PICK_KIND_DYE)
    {
        UiCtlColorPickCreate create{COLORS, kind, blank, 10, rows, selected};
        const uint32_t picker =
            Make(m_parent, UiCtlColorPickProc, 0, 100, 100, 100, 40, 0, &create);
        Step();
        return picker;
    }
    static int32_t Selected(uint32_t picker)
    {
        return FrameAsk<int32_t>(picker, UI_CTL_COLOR_PICK_MSG_GET, -2);
    }
    static std::vector<uint32_t> Checked(uint32_t picker)
    {
        std::vector<uint32_t> checked;
        for (uint32_t i = 0; i < 10; ++i)
            if (CtlBtnGetChecked(FrameGetChild(picker, i)))
                checked.push_back(i);
        return checked;
    }
    static bool BandShown(uint32_t swatch)
    {
        return FrameIsShown(FrameGetChild(swatch, UI_CTL_COLOR_SWATCH_CHILD_SELECTION));
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiCtlColorPickTest, GridCellsFillRowsFromTheTop)
{
    const struct
    {
        unsigned index, count, rows;
        float width, height;
        UiCtlColorPickCell cell;
    } cases[] = {
        {0, 10, 2, 100, 40, {0, 20, 20}},
        {4, 10, 2, 100, 40, {80, 20, 20}},
        {5, 10, 2, 100, 40, {0, 0, 20}},
        {9, 10, 2, 100, 40, {80, 0, 20}},
        {3, 10, 3, 100, 90, {75, 65, 25}},
        {9, 10, 3, 100, 90, {25, 15, 25}},
        // No rows counts as one row (the column count divides by it).
        {9, 10, 0, 100, 40, {90, 30, 10}},
        {0, 0, 2, 100, 40, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const UiCtlColorPickCell cell =
            UiCtlColorPickGridCell(c.index, c.count, c.rows, c.width, c.height);
        EXPECT_FLOAT_EQ(cell.x, c.cell.x) << c.index << "/" << c.rows;
        EXPECT_FLOAT_EQ(cell.y, c.cell.y) << c.index << "/" << c.rows;
        EXPECT_FLOAT_EQ(cell.side, c.cell.side) << c.index << "/" << c.rows;
    }
}

TEST_F(UiCtlColorPickTest, SwatchesAreLaidOutTintedAndChecked)
{
    const size_t adjusts = GrRecord::TextureAdjusts().size();
    const uint32_t picker = Picker(2, 3, 1);
    // 10 colours in 2 rows in 100 x 40: 5 columns of 20 x 20 cells.
    const FrameRect origin = Rect(picker);
    for (uint32_t i : {0u, 4u, 5u, 9u}) {
        const FrameRect r = Rect(FrameGetChild(picker, i));
        EXPECT_FLOAT_EQ(r.left - origin.left, float(i % 5) * 20) << i;
        EXPECT_FLOAT_EQ(r.bottom - origin.bottom, i < 5 ? 20.0f : 0.0f) << i;
        EXPECT_FLOAT_EQ(r.right - r.left, 20) << i;
    }
    // Every colour but "no dye" tints the mask with its dye adjustments.
    ASSERT_EQ(GrRecord::TextureAdjusts().size(), adjusts + 9);
    float values[5];
    ConstItemColorDecode(COLORS[7], 0x20000000, 0, values);
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(GrRecord::TextureAdjusts()[adjusts + 6].params[k], values[k]);
    // The blank first swatch shows only its frame; the others their colour
    // under the frame; the checked one wears the band.
    EXPECT_TRUE(Layer(FrameGetChild(picker, 0), 0).empty());
    EXPECT_EQ(Layer(FrameGetChild(picker, 0), 1).size(), 1u);
    EXPECT_EQ(Layer(FrameGetChild(picker, 1), 0).size(), 1u);
    EXPECT_EQ(Selected(picker), 3);
    EXPECT_EQ(Checked(picker), std::vector<uint32_t>{3});
    EXPECT_TRUE(BandShown(FrameGetChild(picker, 3)));
    EXPECT_FALSE(BandShown(FrameGetChild(picker, 1)));

    // The guild kind takes the guild colour adjustments.
    const size_t guild = GrRecord::TextureAdjusts().size();
    Picker(2, -1, 0, UI_CTL_COLOR_PICK_KIND_GUILD);
    ASSERT_EQ(GrRecord::TextureAdjusts().size(), guild + 10);
    ConstColorGuildUnpackAdjust(COLORS[4], values);
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(GrRecord::TextureAdjusts()[guild + 4].params[k], values[k]);
}

TEST_F(UiCtlColorPickTest, ClicksSelectWithoutCheckingUntilTheColoursAreSet)
{
    const uint32_t picker = Picker(2, 3);
    // A player's click on swatch 6 (row 1, column 1 of 20 x 20 cells).
    Click(100 + 30, 100 + 10);
    Step();
    EXPECT_EQ(CtlTest::NoticesOf(picker), "6");
    ASSERT_FALSE(CtlTest::g_notices.empty());
    EXPECT_EQ(CtlTest::g_notices.back().param, 6u);
    EXPECT_EQ(Selected(picker), 6);
    EXPECT_EQ(Checked(picker), std::vector<uint32_t>{3});

    // Selecting by message clicks the swatch: the parent hears it the same way.
    FrameSendMessage(picker, UI_CTL_COLOR_PICK_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(2)),
                     nullptr);
    EXPECT_EQ(CtlTest::NoticesOf(picker), "6 6");
    EXPECT_EQ(CtlTest::g_notices.back().param, 2u);
    EXPECT_EQ(Selected(picker), 2);
    EXPECT_EQ(Checked(picker), std::vector<uint32_t>{3});

    // New colours check the initial index and leave no other swatch checked.
    const UiCtlColorPickColors colors{COLORS, 1};
    FrameSendMessage(picker, UI_CTL_COLOR_PICK_MSG_SET_COLORS,
                     const_cast<UiCtlColorPickColors*>(&colors), nullptr);
    Step();
    EXPECT_EQ(Selected(picker), 1);
    EXPECT_EQ(Checked(picker), std::vector<uint32_t>{1});
    EXPECT_TRUE(BandShown(FrameGetChild(picker, 1)));
    EXPECT_FALSE(BandShown(FrameGetChild(picker, 3)));
}

TEST_F(UiCtlColorPickTest, AHoveredSwatchGrowsAndShrinksBack)
{
    const uint32_t picker = Picker(2, -1);
    const uint32_t swatch = FrameGetChild(picker, 4);
    EXPECT_FLOAT_EQ(UiCtlColorSwatchGetScale(swatch), UI_CTL_COLOR_SWATCH_REST_SCALE);
    Move(100 + 90, 100 + 30, 0);
    for (int i = 0; i < 15; ++i)
        Step();
    EXPECT_GT(UiCtlColorSwatchGetScale(swatch), 0.99f);
    EXPECT_LE(UiCtlColorSwatchGetScale(swatch), 1.0f);
    Move(10, 10, 0);
    for (int i = 0; i < 15; ++i)
        Step();
    EXPECT_LT(UiCtlColorSwatchGetScale(swatch), 0.86f);
    EXPECT_GE(UiCtlColorSwatchGetScale(swatch), UI_CTL_COLOR_SWATCH_REST_SCALE);
}

TEST_F(UiCtlColorPickTest, TheSelectionBandCrawlsOnceAroundInItsPeriod)
{
    const struct
    {
        uint32_t styles;
        int steps; // of 1/60 s
        float offset;
    } cases[] = {
        {0, 60, 0.5f},
        {0, 120, 0.0f},
        {UI_CTL_ANIM_SELECTION_STYLE_SLOW, 150, 0.5f},
        {UI_CTL_ANIM_SELECTION_STYLE_SLOW, 300, 0.0f},
    };
    for (const auto& c : cases) {
        const uint32_t band = Make(m_parent, UiCtlAnimSelectionProc, c.styles, 10, 10, 60, 40);
        Step();
        const float start = UiCtlAnimSelectionGetOffset(band);
        for (int i = 0; i < c.steps; ++i)
            Step();
        const float turned = std::fmod(UiCtlAnimSelectionGetOffset(band) - start + 1, 1.0f);
        const float off = std::min(std::fabs(turned - c.offset), 1 - std::fabs(turned - c.offset));
        EXPECT_LT(off, 0.02f) << c.styles << " " << c.steps;
        // The band is scaled over the frame and its texture moved by the offset.
        const std::vector<HGrModel> models = Layer(band, UI_CTL_ANIM_SELECTION_LAYER);
        ASSERT_EQ(models.size(), 1u);
        const GrRecord::ModelInfo* info = GrRecord::GetModel(models[0]);
        EXPECT_FLOAT_EQ(info->world.m[0][0], 60);
        EXPECT_FLOAT_EQ(info->world.m[1][1], 40);
        ASSERT_FALSE(info->texTransforms.empty());
        EXPECT_FLOAT_EQ(info->texTransforms[0].m[0][3], -UiCtlAnimSelectionGetOffset(band));
        FrameDestroy(band);
    }
}

// The band lies between its rectangle and the rectangle moved inwards by
// the inset, whichever way the rectangle's edges run (the frame's unit
// rectangle runs downwards, a card's upwards).
TEST_F(UiCtlColorPickTest, TheSelectionBandRingsItsRectangleInsideIt)
{
    const float rects[][4] = {{0, 1, 1, 0}, {-0.2f, -0.3f, 0.2f, 0.3f}};
    const float inset = 0.05f, depth = -0.015f;
    const UiCtlBandLook look = {0, {0, 0}, 0, 0};
    for (const auto& rect : rects) {
        SCOPED_TRACE(rect[1]);
        HGrModel band = UiCtlBuildSelectionBand(rect, inset, depth, look);
        ASSERT_TRUE(band);
        const GrRecord::ModelInfo* info = GrRecord::GetModel(band);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->submodelMaterials.size(), 2u);
        ASSERT_FALSE(info->vertices.empty());
        const float xs[2] = {std::min(rect[0], rect[2]), std::max(rect[0], rect[2])};
        const float ys[2] = {std::min(rect[1], rect[3]), std::max(rect[1], rect[3])};
        unsigned inner = 0;
        for (const GrRecord::Vertex& v : info->vertices) {
            EXPECT_FLOAT_EQ(v.z, depth);
            const float dx = std::min(v.x - xs[0], xs[1] - v.x);
            const float dy = std::min(v.y - ys[0], ys[1] - v.y);
            // On the outer corner, or on the inset corner inside it.
            const bool outerCorner = std::fabs(dx) < 1e-6f && std::fabs(dy) < 1e-6f;
            const bool innerCorner = std::fabs(dx - inset) < 1e-6f && std::fabs(dy - inset) < 1e-6f;
            EXPECT_TRUE(outerCorner || innerCorner) << v.x << ", " << v.y;
            inner += innerCorner;
        }
        EXPECT_EQ(inner * 2, unsigned(info->vertices.size()));
        HandleClose(band);
    }
}

TEST_F(UiCtlColorPickTest, TheShyTextFadesWhileTheMouseIsOverItsWatchedSibling)
{
    // A watched panel (code 5) with a child, another sibling and the text.
    const uint32_t panel = Make(m_parent, CtlTest::ParentProc, 0, 100, 100, 100, 100, 5);
    const uint32_t inner = Make(panel, CtlTest::ParentProc, 0, 10, 10, 30, 30, 1);
    Make(m_parent, CtlTest::ParentProc, 0, 400, 100, 100, 100, 6);
    const uint32_t text = Make(m_parent, UiCtlTextShyProc, 0, 100, 300, 100, 20, 7);
    Step();
    auto moveTo = [&](float x, float y, float seconds) {
        Move(x, y, 0);
        for (float t = 0; t < seconds; t += 1.0f / 60)
            Step();
        return FrameGetOpacity(text);
    };
    auto watch = [&](int32_t code) {
        FrameSendMessage(text, UI_CTL_TEXT_SHY_MSG_SET_WATCHED,
                         reinterpret_cast<void*>(intptr_t(code)), nullptr);
    };
    // Nothing watched, or a code without a child: never fades.
    EXPECT_FLOAT_EQ(moveTo(150, 150, 0.5f), 1.0f);
    watch(9);
    EXPECT_FLOAT_EQ(moveTo(450, 150, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(moveTo(150, 150, 0.5f), 1.0f);

    // Watched while the mouse is already over it: fades out at once.
    watch(5);
    EXPECT_FLOAT_EQ(moveTo(160, 160, 0.4f), UI_CTL_TEXT_SHY_OPACITY);
    // From one child of the watched frame to another: no new fade.
    EXPECT_EQ(FrameGetHover(), panel);
    EXPECT_FLOAT_EQ(moveTo(120, 120, 0.1f), UI_CTL_TEXT_SHY_OPACITY);
    EXPECT_EQ(FrameGetHover(), inner);
    // Out to the text itself: back to full opacity over 0.6 s.
    const float halfway = moveTo(150, 310, 0.3f);
    EXPECT_GT(halfway, UI_CTL_TEXT_SHY_OPACITY);
    EXPECT_LT(halfway, 1.0f);
    EXPECT_FLOAT_EQ(moveTo(150, 310, 0.4f), 1.0f);
    // Into it again, then watching another sibling fades back in.
    EXPECT_FLOAT_EQ(moveTo(150, 150, 0.4f), UI_CTL_TEXT_SHY_OPACITY);
    watch(6);
    EXPECT_FLOAT_EQ(moveTo(150, 150, 0.7f), 1.0f);
}
