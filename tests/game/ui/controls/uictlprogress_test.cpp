// The game's progress bars on the recording graphics layer, and the easing
// that every game control animates with.
#include "game/ui/controls/uictlprogress.h"

#include <cmath>

#include "base/rtl/handle.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/controls/uictlease.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

namespace {

const GrRecord::ModelInfo& UiCtlProgressInfo(HGrModel model)
{
    const GrRecord::ModelInfo* info = GrRecord::GetModel(model);
    EXPECT_TRUE(info);
    return *info;
}

unsigned UiCtlProgressMaterialSerial(HGrMaterial material)
{
    return GrRecord::GetMaterial(material)->serial;
}

class UiCtlProgressTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    uint32_t Bar(FrameProc proc, float w, float h, uint32_t styles = 0, float x = 100,
                 float y = 100)
    {
        const uint32_t bar = Make(m_parent, proc, styles, x, y, w, h);
        CtlProgressSetMax(bar, 100);
        CtlProgressSetCurrent(bar, 50);
        return bar;
    }
    static void Send(uint32_t frameId, uint32_t msgId, uintptr_t value)
    {
        FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(value), nullptr);
    }
    HGrModel One(uint32_t frameId, unsigned layer)
    {
        const std::vector<HGrModel> models = Layer(frameId, layer);
        EXPECT_EQ(models.size(), 1u) << "layer " << layer;
        return models.empty() ? nullptr : models[0];
    }
    uint32_t m_parent = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Easing

TEST(UiCtlEase, CurveAndColourFade)
{
    struct Case
    {
        float t, duration, expected;
    } cases[] = {
        {0.3f, 0.3f, 0}, {0, 0.3f, 1}, {0.15f, 0.3f, 0.5f}, {0.25f, 1, 0.84375f},
        {1, 0, 1},       {1, -1, 1},   {2, 1, 0}, // more time left than the whole fade: not begun
    };
    for (const Case& c : cases)
        EXPECT_NEAR(UiCtlProgressEase(c.t, c.duration), c.expected, 1e-6f)
            << c.t << " of " << c.duration;

    EXPECT_EQ(UiCtlProgressLerpColor(0, 0xFF000000, 0x80FFFFFF), 0x80FFFFFFu);
    EXPECT_EQ(UiCtlProgressLerpColor(0.5f, 0xFF000000, 0x80FFFFFF), 0xFF000000u);
    // Half way: each channel floor(from + (to - from) x 0.5).
    EXPECT_EQ(UiCtlProgressLerpColor(0.25f, 0xFF000010, 0x80FFFF01), 0xBF7F7F08u);
}

// The spring's step against the closed form of the critically damped spring,
// x(t) = (x0 + (v0 + w x0) t) e^(-wt), for offsets from the target.
TEST(UiCtlEase, SpringFollowsTheClosedForm)
{
    struct Case
    {
        float x0, v0, smoothTime, dt;
    } cases[] = {{1, 0, 0.5f, 1.0f / 60}, {0.3f, -2, 0.5f, 1.0f / 30}, {-4, 10, 0.2f, 0.01f}};
    for (const Case& c : cases) {
        UiCtlSpring spring;
        spring.target = 2;
        spring.level = 2 + c.x0;
        spring.velocity = c.v0;
        const double w = 2.0 / c.smoothTime;
        for (int step = 1; step <= 120; ++step) {
            UiCtlSpringStep(&spring, c.smoothTime, c.dt);
            const double t = step * double(c.dt);
            const double x = (c.x0 + (c.v0 + w * c.x0) * t) * std::exp(-w * t);
            ASSERT_NEAR(spring.level - 2, x, 1e-4 * (1 + std::fabs(c.x0)))
                << "x0 " << c.x0 << " v0 " << c.v0 << " step " << step;
        }
    }
}

// ---------------------------------------------------------------------------
// Sliding fill, placeholder and rate arrows

TEST_F(UiCtlProgressTest, SlidingFillVertices)
{
    HGrMaterial material = GrBuildColorMaterialEx(0xFFFFFFFF, 0, 0);
    const UiCtlProgressFillSource action{material, 0, 0, 1, 1, 256, 16, 180, 186};
    const UiCtlProgressFillSource stat{material, 0.5f, 0, 0.75f, 0.25f, 16, 16, 5, 4};
    struct Case
    {
        const char* name;
        const UiCtlProgressFillSource* source;
        FrameRect rect;
        uint32_t value, max;
        std::vector<GrRecord::Vertex> vertices;
    };
    const float uEdge = 180.0f / 256, uFull = 1 - 70.0f / 256;
    const Case cases[] = {
        // Maximum 0: the empty look; the strip's last column stretches to the right.
        {"max 0",
         &action,
         {0, 0, 200, 16},
         7,
         0,
         {{0, 16, 0, uEdge, 0},
          {0, 0, 0, uEdge, 1},
          {76, 16, 0, 1, 0},
          {76, 0, 0, 1, 1},
          {200, 16, 0, 1, 0},
          {200, 0, 0, 1, 1}}},
        // At the maximum the edge sits at right - D and the empty look lies outside.
        {"full",
         &action,
         {0, 0, 200, 16},
         100,
         100,
         {{0, 16, 0, 0, 0},
          {0, 0, 0, 0, 1},
          {14, 16, 0, 0, 0},
          {14, 0, 0, 0, 1},
          {200, 16, 0, uFull, 0},
          {200, 0, 0, uFull, 1}}},
        // Beyond the maximum: a full bar, never a strip beyond the right edge.
        {"over",
         &action,
         {0, 0, 200, 16},
         300,
         100,
         {{0, 16, 0, 0, 0},
          {0, 0, 0, 0, 1},
          {14, 16, 0, 0, 0},
          {14, 0, 0, 0, 1},
          {200, 16, 0, uFull, 0},
          {200, 0, 0, uFull, 1}}},
        // A negative edge width: both ends stretched, eight vertices, in the
        // image's place in its page.
        {"stat half",
         &stat,
         {0, 0, 100, 10},
         1,
         2,
         {{0, 10, 0, 0.5f, 0},
          {0, 0, 0, 0.5f, 0.25f},
          {44, 10, 0, 0.5f, 0},
          {44, 0, 0, 0.5f, 0.25f},
          {62, 10, 0, 0.75f, 0},
          {62, 0, 0, 0.75f, 0.25f},
          {100, 10, 0, 0.75f, 0},
          {100, 0, 0, 0.75f, 0.25f}}},
    };
    for (const Case& c : cases) {
        HGrModel model = UiCtlProgressBuildFill(c.rect, *c.source, c.value, c.max);
        const GrRecord::ModelInfo& info = UiCtlProgressInfo(model);
        ASSERT_EQ(info.vertices.size(), c.vertices.size()) << c.name;
        for (size_t i = 0; i < c.vertices.size(); ++i) {
            const GrRecord::Vertex& v = info.vertices[i];
            const GrRecord::Vertex& e = c.vertices[i];
            EXPECT_FLOAT_EQ(v.x, e.x) << c.name << " vertex " << i;
            EXPECT_FLOAT_EQ(v.y, e.y) << c.name << " vertex " << i;
            EXPECT_NEAR(v.u, e.u, 1e-6f) << c.name << " vertex " << i;
            EXPECT_FLOAT_EQ(v.v, e.v) << c.name << " vertex " << i;
        }
        const std::vector<uint16_t> pattern = {0, 2, 1, 2, 3, 1, 2, 4, 3,
                                               4, 5, 3, 4, 6, 5, 6, 7, 5};
        EXPECT_EQ(info.indices, std::vector<uint16_t>(
                                    pattern.begin(), pattern.begin() + 3 * (c.vertices.size() - 2)))
            << c.name;
        EXPECT_EQ(info.sortGroup, 6u);
        EXPECT_EQ(info.materialSerial, UiCtlProgressMaterialSerial(material));
        HandleClose(model);
    }

    // Without a texture: magenta filled up to the fraction, purple beyond.
    HGrModel placeholder = UiCtlProgressBuildPlaceholderFill(FrameRect{0, 0, 200, 16}, 1, 4);
    const GrRecord::ModelInfo& info = UiCtlProgressInfo(placeholder);
    ASSERT_EQ(info.submodelMaterials.size(), 2u);
    EXPECT_EQ(GrRecord::GetMaterialBySerial(info.submodelMaterials[0])->color, 0xFFFF00FFu);
    EXPECT_EQ(GrRecord::GetMaterialBySerial(info.submodelMaterials[1])->color, 0xFF800080u);
    EXPECT_EQ(info.vertices[2].x, 50.0f);
    EXPECT_EQ(info.vertices[4].x, 50.0f);
    EXPECT_EQ(info.vertices[6].x, 200.0f);
    HandleClose(placeholder);
    HandleClose(material);
}

TEST_F(UiCtlProgressTest, RateArrowsBesideTheTextAndInsideTheBar)
{
    // Font height 20: arrows 12.5 wide (placed on whole pixels). Colour bars leave a gap of three
    // arrows; the client area is 196 wide (a border of 2).
    const uint32_t bar = Bar(UiCtlProgressColorProc, 200, 16, 0, 0, 0);
    struct Case
    {
        int32_t arrows;
        std::vector<float> lefts;
    } cases[] = {
        {2, {116.75f, 129.25f}},
        {-3, {66.75f, 54.25f, 41.75f}},
        // Pushed inwards to fit; too many to fit at all: none.
        {12, {33.5f, 46, 58.5f, 71, 83.5f, 96, 108.5f, 121, 133.5f, 146, 158.5f, 171}},
        {16, {}},
        {-16, {}},
    };
    for (const Case& c : cases) {
        Send(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_ARROWS, uintptr_t(intptr_t(c.arrows)));
        Step();
        const std::vector<HGrModel> models = Layer(bar, 6);
        ASSERT_EQ(models.size(), c.lefts.size()) << c.arrows;
        for (size_t i = 0; i < models.size(); ++i) {
            const FrameRect r = Bounds(models[i], false);
            EXPECT_NEAR(r.left, c.lefts[i], 1.01f) << c.arrows << " arrow " << i;
            EXPECT_GE(r.left, 0.0f);
            EXPECT_LE(r.right, 196.0f);
            EXPECT_NEAR(r.top - r.bottom, 20, 1.01f);
            // Image 0 points left, image 1 right: the left half or the right
            // half of the 32-wide art.
            const FrameRect uv = Bounds(models[i], true);
            EXPECT_EQ(uv.left < 10.0f / 32, c.arrows < 0) << c.arrows;
        }
    }
}

// ---------------------------------------------------------------------------
// Action bar

TEST_F(UiCtlProgressTest, ActionSkinsCrossFadeFrameAndText)
{
    const uint32_t bar = Bar(UiCtlProgressActionProc, 200, 24);
    CtlProgressSetCoded(bar, u"Casting");
    Step();
    // No skin yet: the placeholder fill, the frame art, the text.
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).submodelMaterials.size(), 2u);
    EXPECT_TRUE(Layer(bar, 5).empty());
    EXPECT_EQ(UiCtlTest::ArtOf(One(bar, 8)), UiCtlTest::ArtName(205424));
    const FrameRect art = Bounds(One(bar, 8), false);
    // Over the client area (192 x 20) grown by 3, 3, 4 and 2.
    EXPECT_EQ(art.left, -3.0f);
    EXPECT_EQ(art.right, 196.0f);
    EXPECT_EQ(art.bottom, -3.0f);
    EXPECT_EQ(art.top, 22.0f);
    EXPECT_FALSE(Layer(bar, 6).empty());

    // From no skin to a skin: no cross-fade.
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 0);
    Step();
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).materialSerial,
              UiCtlProgressMaterialSerial(UiCtlProgressGetActionFillSource(0).material));
    EXPECT_TRUE(Layer(bar, 5).empty());

    // Between two skins the old fill fades out over 0.3 s.
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 2);
    Step(0.1f);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).materialSerial,
              UiCtlProgressMaterialSerial(UiCtlProgressGetActionFillSource(2).material));
    HGrModel old = One(bar, 5);
    EXPECT_EQ(UiCtlProgressInfo(old).materialSerial,
              UiCtlProgressMaterialSerial(UiCtlProgressGetActionFillSource(0).material));
    EXPECT_EQ(UiCtlProgressInfo(old).alpha,
              unsigned(std::lround(255 * (1 - UiCtlProgressEase(0.2f, 0.3f)))));
    Step(0.1f);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 5)).alpha,
              unsigned(std::lround(255 * (1 - UiCtlProgressEase(0.1f, 0.3f)))));
    Step(0.15f);
    EXPECT_TRUE(Layer(bar, 5).empty()) << "the fade is over";
    // The same skin again changes nothing.
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 2);
    Step();
    EXPECT_TRUE(Layer(bar, 5).empty());

    // The bar draws its own opacity.
    FrameSetOpacity(bar, 0.5f);
    Step();
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).alpha, 128u);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 8)).alpha, 128u);

    // A value change redraws the fill; text taller than the bar is not drawn.
    const HGrModel before = One(bar, 4);
    const unsigned serial = UiCtlProgressInfo(before).serial;
    CtlProgressSetCurrent(bar, 80);
    Step();
    EXPECT_NE(UiCtlProgressInfo(One(bar, 4)).serial, serial);
    const uint32_t thin = Bar(UiCtlProgressActionProc, 200, 20, 0, 100, 300);
    CtlProgressSetCoded(thin, u"Casting");
    Step();
    EXPECT_TRUE(Layer(thin, 6).empty()) << "0.85 x 20 is above 16";
    // A vertical bar shows no text and stands its models up.
    const uint32_t tall = Bar(UiCtlProgressActionProc, 24, 200, 0, 400, 100);
    CtlProgressSetCoded(tall, u"Casting");
    Step();
    EXPECT_TRUE(Layer(tall, 6).empty());
    EXPECT_EQ(UiCtlProgressInfo(One(tall, 4)).world.m[0][1], -1.0f);
    EXPECT_EQ(UiCtlProgressInfo(One(tall, 8)).world.m[0][1], -1.0f);

    const FrameRect border = FrameGetMargins(bar);
    EXPECT_EQ(border.left, 4.0f);
    EXPECT_EQ(border.bottom, 2.0f);
    EXPECT_EQ(border.right, 4.0f);
    EXPECT_EQ(border.top, 2.0f);
    EXPECT_EQ(FrameMeasure(bar, FramePoint{150, 0}).y, 26.0f) << "font height + 2, and the border";
    EXPECT_DEATH(Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 5),
                 "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
}

TEST_F(UiCtlProgressTest, ActionFlashRisesAndFalls)
{
    const uint32_t bar = Bar(UiCtlProgressActionProc, 200, 24);
    Step();
    EXPECT_TRUE(Layer(bar, 9).empty());
    struct Case
    {
        uint32_t msg;
        uint32_t fileId;
    } cases[] = {{UI_CTL_PROGRESS_ACTION_MSG_FLASH0, 205423},
                 {UI_CTL_PROGRESS_ACTION_MSG_FLASH1, 205425}};
    for (const Case& c : cases) {
        Send(bar, c.msg, 0);
        Step(0.1f);
        HGrModel flash = One(bar, 9);
        EXPECT_EQ(UiCtlTest::ArtOf(flash), UiCtlTest::ArtName(c.fileId));
        EXPECT_EQ(UiCtlProgressInfo(flash).alpha,
                  unsigned(std::lround(255 * UiCtlProgressEase(0.1f, 0.2f))));
        Step(0.1f); // at its height
        EXPECT_EQ(UiCtlProgressInfo(One(bar, 9)).alpha, 255u);
        Step(0.5f); // falling: 0.5 s past the height
        EXPECT_EQ(UiCtlProgressInfo(One(bar, 9)).alpha,
                  unsigned(std::lround(255 * UiCtlProgressEase(0.5f, 1))));
        Step(0.6f);
        EXPECT_TRUE(Layer(bar, 9).empty()) << "over after 1.2 s";
    }
}

// ---------------------------------------------------------------------------
// Colour bar

TEST_F(UiCtlProgressTest, ColourBarFadesItsFillAndBorder)
{
    const uint32_t bar = Bar(UiCtlProgressColorProc, 200, 16);
    Step();
    HGrModel fill = One(bar, 4);
    EXPECT_EQ(UiCtlProgressInfo(fill).color, 0xFFFFFFFFu);
    EXPECT_EQ(UiCtlTest::ArtOf(fill), UiCtlTest::ArtName(198581));
    EXPECT_EQ(UiCtlTest::ArtOf(One(bar, 5)), UiCtlTest::ArtName(198582));
    HGrModel border = One(bar, 8);
    EXPECT_EQ(UiCtlTest::ArtOf(border), UiCtlTest::ArtName(198583));
    EXPECT_EQ(Bounds(border, false).left, -3.0f);
    EXPECT_EQ(Bounds(border, false).top, 15.0f) << "the client area (12 high) grown by 3";

    const uint32_t red = 0xFFFF0000, blue = 0x800000FF;
    FrameSendMessage(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&red),
                     nullptr);
    Step(0.25f);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).color, UiCtlProgressLerpColor(0.25f, 0xFFFFFFFF, red));
    // A new colour mid-fade starts from the colour shown now.
    const uint32_t shown = UiCtlProgressLerpColor(0.25f, 0xFFFFFFFF, red);
    FrameSendMessage(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&blue),
                     nullptr);
    FrameSendMessage(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER_COLOR, const_cast<uint32_t*>(&red),
                     nullptr);
    Step(0.1f);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).color, UiCtlProgressLerpColor(0.4f, shown, blue));
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 8)).color, UiCtlProgressLerpColor(0.4f, 0xFFFFFFFF, red));
    Step(0.4f);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).color, blue);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 8)).color, red);
    // A redraw keeps the colour reached.
    CtlProgressSetCurrent(bar, 10);
    Step();
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).color, blue);

    // Stopping a running value keeps the colour fades ticking.
    CtlProgressSetIncrementsPerSecond(bar, 10);
    CtlProgressSetIncrementsPerSecond(bar, 0);
    FrameSendMessage(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&red),
                     nullptr);
    Step(0.6f);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 4)).color, red);
}

// ---------------------------------------------------------------------------
// Flat bar

TEST_F(UiCtlProgressTest, FlatBarLayoutColourAndFlash)
{
    const uint32_t bar = Bar(UiCtlProgressFlatProc, 100, 6);
    Step();
    const GrRecord::ModelInfo& back = UiCtlProgressInfo(One(bar, 0));
    EXPECT_EQ(back.world.m[0][0], 100.0f);
    EXPECT_EQ(back.world.m[1][1], 6.0f);
    EXPECT_EQ(back.color, 0xFF000000u);
    // Foreground at (1, 1), round(98 x 0.5) pixels wide, 6 - 2 high.
    HGrModel fore = One(bar, 1);
    EXPECT_EQ(UiCtlProgressInfo(fore).world.m[0][0], 49.0f);
    EXPECT_EQ(UiCtlProgressInfo(fore).world.m[1][1], 4.0f);
    EXPECT_EQ(UiCtlProgressInfo(fore).world.m[0][3], 1.0f);
    EXPECT_EQ(UiCtlProgressInfo(fore).world.m[1][3], 1.0f);
    CtlProgressSetCurrent(bar, 0);
    EXPECT_FLOAT_EQ(UiCtlProgressInfo(fore).world.m[0][0], 0.001f) << "never a zero scale";
    CtlProgressSetCurrent(bar, 100);
    FrameSetRect(bar, FramePoint{100, 100}, FramePoint{60, 6});
    Step();
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 1)).world.m[0][0], 58.0f);

    const uint32_t color = 0x10204080;
    FrameSendMessage(bar, UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR, const_cast<uint32_t*>(&color),
                     nullptr);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 1)).color, 0xFF204080u) << "its own alpha is not used";
    FrameSetOpacity(bar, 0.5f);
    Step();
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 0)).color, 0x40000000u);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 1)).color, 0x40204080u);
    FrameSetOpacity(bar, 1);

    // A flash turns the foreground white and springs back to its colour.
    Send(bar, UI_CTL_PROGRESS_FLAT_MSG_FLASH, 0);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 1)).color, 0xFFFFFFFFu);
    UiCtlSpring spring;
    spring.level = 1;
    for (int i = 0; i < 30; ++i) {
        Step(1.0f / 60);
        UiCtlSpringStep(&spring, 0.5f, 1.0f / 60);
    }
    const uint32_t r = uint32_t(std::lround(0x20 + (255 - 0x20) * spring.level));
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 1)).color >> 16 & 0xFF, r);
    for (int i = 0; i < 300; ++i)
        Step(1.0f / 60);
    EXPECT_EQ(UiCtlProgressInfo(One(bar, 1)).color, 0xFF204080u);
    EXPECT_EQ(FrameMeasure(bar, FramePoint{80, 0}).y, 3.0f);
}

// ---------------------------------------------------------------------------
// Stat bar

TEST_F(UiCtlProgressTest, StatFillSourceChoice)
{
    const size_t adjustsBefore = GrRecord::TextureAdjusts().size();
    const uint32_t bar = Bar(UiCtlProgressStatProc, 200, 24, UI_CTL_PROGRESS_STAT_STYLE_DIM);
    Step();
    // The team-colour textures: the one file, recoloured per colour id (id 0
    // as team colour 7).
    const std::vector<GrRecord::TextureAdjust>& adjusts = GrRecord::TextureAdjusts();
    ASSERT_EQ(adjusts.size() - adjustsBefore, 8u);
    for (unsigned id = 0; id < 8; ++id) {
        const GrRecord::TextureAdjust& a = adjusts[adjustsBefore + id];
        EXPECT_EQ(a.fileName, UiCtlTest::ArtName(205435));
        const float* expected = ConstColorTeamGetAdjust(id ? id : 7);
        for (unsigned p = 0; p < 5; ++p)
            EXPECT_EQ(a.params[p], expected[p]) << "colour id " << id;
    }

    // {skin, colour id, source}; 18 is none (the placeholder).
    struct Case
    {
        unsigned skin, colorId, source;
    } cases[] = {{9, 8, 18}, {0, 8, 0},  {6, 8, 6},  {7, 8, 8},  {8, 8, 9}, {5, 8, 5},
                 {5, 0, 10}, {5, 3, 13}, {5, 7, 17}, {4, 3, 18}, {9, 3, 18}};
    for (const Case& c : cases) {
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, c.skin);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, c.colorId);
        Step();
        const GrRecord::ModelInfo& fill = UiCtlProgressInfo(One(bar, 4));
        if (c.source == 18)
            EXPECT_EQ(fill.submodelMaterials.size(), 2u) << c.skin << "/" << c.colorId;
        else
            EXPECT_EQ(fill.materialSerial, UiCtlProgressMaterialSerial(
                                               UiCtlProgressGetStatFillSource(c.source).material))
                << c.skin << "/" << c.colorId;
        // The dim style: everything at alpha 60, never a cross-fade.
        EXPECT_EQ(fill.alpha, 60u);
        EXPECT_TRUE(Layer(bar, 5).empty());
    }
    EXPECT_DEATH(Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 10),
                 "skin <= UI_CTL_PROGRESS_STAT_SKINS");
    EXPECT_DEATH(Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, 9), "colorId <= COLOR_IDS");
}

TEST_F(UiCtlProgressTest, StatCrossFadeLoweredMaxIndicatorsTextAndArrows)
{
    const uint32_t bar = Bar(UiCtlProgressStatProc, 200, 24);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0);
    Step();
    EXPECT_TRUE(Layer(bar, 5).empty());
    HGrModel border = One(bar, 6);
    EXPECT_EQ(UiCtlTest::ArtOf(border), UiCtlTest::ArtName(205438));
    EXPECT_EQ(Bounds(border, false).left, -2.0f);

    // Between two real skins the old fill fades out over 0.2 s.
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 1);
    Step(0.05f);
    HGrModel old = One(bar, 5);
    EXPECT_EQ(UiCtlProgressInfo(old).materialSerial,
              UiCtlProgressMaterialSerial(UiCtlProgressGetStatFillSource(0).material));
    EXPECT_EQ(UiCtlProgressInfo(old).alpha,
              unsigned(std::lround(255 * (1 - UiCtlProgressEase(0.15f, 0.2f)))));
    // A lowered maximum replaces the running cross-fade in layer 5.
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOWERED_MAX, 40);
    Step(0.05f);
    HGrModel lowered = One(bar, 5);
    EXPECT_EQ(UiCtlProgressInfo(lowered).materialSerial,
              UiCtlProgressMaterialSerial(UiCtlProgressGetStatFillSource(7).material));
    EXPECT_EQ(UiCtlProgressInfo(lowered).alpha, 255u);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOWERED_MAX, 100);
    Step(0.2f);
    EXPECT_TRUE(Layer(bar, 5).empty());

    // Indicator borders: bit 0 alone, bit 1 alone, both.
    struct Case
    {
        bool bit0, bit1;
        uint32_t fileId;
    } cases[] = {{true, false, 205439}, {false, true, 205440}, {true, true, 205441}};
    for (const Case& c : cases) {
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR0, c.bit0);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR1, c.bit1);
        Step();
        EXPECT_EQ(UiCtlTest::ArtOf(One(bar, 9)), UiCtlTest::ArtName(c.fileId));
    }
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR0, 0);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR1, 0);
    Step();
    EXPECT_TRUE(Layer(bar, 9).empty());

    // Text and arrows share layer 8; the arrows keep clear of the widest text.
    CtlProgressSetCoded(bar, u"123/456"); // 70 wide
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, 1);
    Step();
    std::vector<HGrModel> layer8 = Layer(bar, 8);
    ASSERT_EQ(layer8.size(), 2u);
    // Gap 2 x 12.5 + 70 around the centre 98: the first arrow at 145.5.
    EXPECT_NEAR(Bounds(layer8.back(), false).left, 145.5f, 1.01f);
    CtlProgressSetCoded(bar, u"1/4");
    Step();
    layer8 = Layer(bar, 8);
    ASSERT_EQ(layer8.size(), 2u);
    EXPECT_NEAR(Bounds(layer8.back(), false).left, 145.5f, 1.01f) << "the widest text so far";

    // A value's caption redraws layer 8 whenever the value changes; arrows
    // that stand where they stood are kept, not made anew.
    const uint32_t running =
        Bar(UiCtlProgressStatProc, 200, 24, CTL_PROGRESS_STYLE_OF_MAX, 100, 500);
    Send(running, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, 1);
    Step();
    const unsigned arrow = UiCtlProgressInfo(Layer(running, 8).back()).serial;
    CtlProgressSetCurrent(running, 49);
    Step();
    layer8 = Layer(running, 8);
    ASSERT_EQ(layer8.size(), 2u);
    EXPECT_EQ(UiCtlProgressInfo(layer8.back()).serial, arrow);
    Send(running, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, uintptr_t(intptr_t(-2)));
    Step();
    layer8 = Layer(running, 8);
    ASSERT_EQ(layer8.size(), 3u);
    EXPECT_LT(Bounds(layer8.back(), false).left, 198.0f) << "made anew, left of the text";
    // So is the fill while its strip stands on the same pixel (a refilling
    // bar's value changes every frame).
    const uint32_t filling = Bar(UiCtlProgressStatProc, 200, 24, 0, 100, 600);
    Send(filling, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0);
    CtlProgressSetMax(filling, 100000);
    CtlProgressSetCurrent(filling, 37000);
    Step();
    const unsigned fill = UiCtlProgressInfo(One(filling, 4)).serial;
    CtlProgressSetCurrent(filling, 37001);
    Step();
    EXPECT_EQ(UiCtlProgressInfo(One(filling, 4)).serial, fill);
    CtlProgressSetCurrent(filling, 90000);
    Step();
    EXPECT_NE(UiCtlProgressInfo(One(filling, 4)).serial, fill);
    EXPECT_GT(Bounds(One(filling, 4), false).right, 150.0f);

    // A thin bar drops the text, and its arrows then take no text gap; the
    // overflow style draws it anyway, also upright on a vertical bar.
    const uint32_t thin = Bar(UiCtlProgressStatProc, 200, 16, 0, 100, 300);
    CtlProgressSetCoded(thin, u"123/456");
    Send(thin, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, 1);
    Step();
    layer8 = Layer(thin, 8);
    ASSERT_EQ(layer8.size(), 1u);
    EXPECT_NEAR(Bounds(layer8[0], false).left, 116.75f, 1.01f);
    const uint32_t tall =
        Bar(UiCtlProgressStatProc, 24, 200, UI_CTL_PROGRESS_STAT_STYLE_TEXT_OVERFLOW, 400, 100);
    CtlProgressSetCoded(tall, u"5");
    Step();
    layer8 = Layer(tall, 8);
    ASSERT_EQ(layer8.size(), 1u);
    EXPECT_EQ(UiCtlProgressInfo(layer8[0]).world.m[0][1], 0.0f) << "text stays upright";
    EXPECT_EQ(UiCtlProgressInfo(One(tall, 4)).world.m[0][1], -1.0f);

    // The large style: no client border, the large border art.
    const uint32_t large =
        Bar(UiCtlProgressStatProc, 200, 24, UI_CTL_PROGRESS_STAT_STYLE_LARGE, 100, 500);
    Step();
    HGrModel largeBorder = One(large, 6);
    EXPECT_EQ(UiCtlTest::ArtOf(largeBorder), UiCtlTest::ArtName(205437));
    EXPECT_EQ(Bounds(largeBorder, false).left, -7.0f);
    EXPECT_EQ(Bounds(largeBorder, false).bottom, -2.0f);
    EXPECT_EQ(FrameGetMargins(large).left, 0.0f);
    EXPECT_EQ(FrameGetMargins(large).top, 0.0f);
    EXPECT_EQ(FrameGetMargins(bar).left, 2.0f);
}
