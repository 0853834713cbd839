// Font handles and text models: pages on the shared sheets, quads per band,
// clipping, measuring through the handle calls and the frame step's build
// pressure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gr/cloth/clothint.h"
#include "engine/gr/fnt/fntfont.h"
#include "engine/gr/fnt/fntsheets.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

const GrRect FNTMODEL_NO_CLIP = {-1e5f, -1e5f, 1e5f, 1e5f};

class FontModelTest : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        IGrFontResetFrameStats();
        m_font = GrFontCreateBuiltIn();
    }
    void TearDown() override
    {
        HandleClose(m_font);
        EXPECT_EQ(IGrFontGetCount(), 0u);
        EXPECT_EQ(IGrFontSheetsGetCount(), 0u) << "the sheets go with the last font";
        CGrTest::TearDown();
    }

    HGrModel Build(const std::u16string& text, float height, const GrVec3& at,
                   const GrRect& clip = FNTMODEL_NO_CLIP, uint32_t flags = 0)
    {
        return GrFontBuildModel(m_font, text.data(), unsigned(text.size()), height, at, clip,
                                0xFFFFFFFF, flags);
    }

    static uint32_t TextureOf(const GrSubmodel& s)
    {
        GrMaterialDrawInfo info = {};
        EXPECT_TRUE(IGrMaterialGetDrawInfo(s.material, &info));
        unsigned count = 0;
        const uint32_t* ids = nullptr;
        DdiCollageGetTextures(info.collageId, &count, &ids);
        EXPECT_EQ(count, 1u);
        return count ? ids[0] : 0;
    }

    HGrFont m_font = nullptr;
};

} // namespace

TEST_F(FontModelTest, ShortTextIsOneQuadOnASheet)
{
    MakeDevice();
    HGrModel model = Build(u"Hello", 21.0f, {10.0f, 20.0f, 0.5f});
    ASSERT_NE(model, nullptr);
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_EQ(ptr->m_submodel.size(), 1u);
    EXPECT_EQ(ptr->m_group, 6u);
    EXPECT_EQ(IGrFontSheetsGetCount(), 1u);

    const GrSubmodel& s = ptr->m_submodel[0];
    const CIGrGeosetData* data = s.geoset->m_data;
    EXPECT_EQ(data->m_fvf, GR_FVF_POSITION_TEX1);
    ASSERT_EQ(data->m_vertexCount, 4u);
    ASSERT_EQ(data->m_index.Count(), 6u);
    const auto* v = reinterpret_cast<const FontBandVertex*>(data->m_vertex.Ptr());
    // At the height given, the left edge at x, the bottom at y, z as given.
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[2].y, 20.0f);
    EXPECT_EQ(v[0].z, 0.5f);
    EXPECT_GT(v[1].x, v[0].x);
    // Half a texel inside on the sheet: left +, right -, all rows +.
    EXPECT_EQ(v[0].u, v[2].u);
    EXPECT_EQ(v[0].v, v[1].v);
    EXPECT_FLOAT_EQ(v[0].u * 256.0f - 0.5f, std::floor(v[0].u * 256.0f));
    EXPECT_FLOAT_EQ(v[1].u * 256.0f + 0.5f, std::ceil(v[1].u * 256.0f));
    EXPECT_FLOAT_EQ(v[0].v * 256.0f - 0.5f, std::floor(v[0].v * 256.0f));
    EXPECT_LT(v[1].u, 1.0f);

    // The glyph pixels are on the sheet inside the quad; outside is clear.
    const uint32_t tex = TextureOf(s);
    unsigned inked = 0;
    const uint32_t x0 = uint32_t(v[0].u * 256.0f), x1 = uint32_t(v[1].u * 256.0f);
    const uint32_t y0 = uint32_t(v[0].v * 256.0f), y1 = uint32_t(v[2].v * 256.0f);
    std::vector<uint16_t> px(256 * 256);
    ASSERT_TRUE(DdiTextureBlt(tex, px.data(), GR_FORMAT_ARGB4444, 512, 0));
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            inked += (px[y * 256 + x] >> 12) != 0;
    EXPECT_GT(inked, 40u);
    EXPECT_EQ(px[255 * 256 + 255], 0);

    // A second text shares the sheet; the model keeps what it needs after
    // the font goes.
    HGrModel second = Build(u"World", 21.0f, {0, 0, 0});
    EXPECT_EQ(IGrFontSheetsGetCount(), 1u);
    EXPECT_NE(TextureOf(IGrModelFromHandle(second)->m_submodel[0]), 0u);
    HandleClose(second);
    HandleClose(model);
}

TEST_F(FontModelTest, LongTextsSpreadOverBandsAndPages)
{
    MakeDevice();
    // Cell height 21: bands of 32 rows, eight to a 256-row page.
    std::u16string text(300, u'W');
    unsigned chars = 0;
    float width = 0;
    GrFontMeasure(m_font, text.data(), unsigned(text.size()), 1e9f, 21.0f, 0, &chars, &width);
    EXPECT_EQ(chars, 300u);
    const uint32_t bands = (uint32_t(width) + 255) / 255;
    const uint32_t pages = (bands + 7) / 8;
    ASSERT_GE(pages, 2u);
    HGrModel model = Build(text, 21.0f, {0, 0, 0});
    ASSERT_NE(model, nullptr);
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_EQ(ptr->m_submodel.size(), pages);
    EXPECT_EQ(ptr->m_submodel[0].geoset->m_data->m_vertexCount, 32u);
    EXPECT_EQ(ptr->m_submodel[pages - 1].geoset->m_data->m_vertexCount,
              4u * (bands - 8 * (pages - 1)));
    EXPECT_EQ(ptr->m_submodel[1].geoset->m_data->m_index[0], 0u) << "indices restart per page";
    // Full pages take whole sheets.
    EXPECT_GE(IGrFontSheetsGetCount(), pages - 1);
    // Consecutive quads meet: band i's right edge is band i + 1's left edge.
    const auto* v =
        reinterpret_cast<const FontBandVertex*>(ptr->m_submodel[0].geoset->m_data->m_vertex.Ptr());
    EXPECT_EQ(v[1].x, v[4].x);
    EXPECT_NEAR(v[31].x - v[0].x, 8 * 255.0f, 1e-3f);
    HandleClose(model);
}

TEST_F(FontModelTest, ClippedTextsKeepTheirVisiblePart)
{
    MakeDevice();
    // A clip that misses the text: one empty quad on a small page.
    HGrModel gone = Build(u"Hidden", 21.0f, {0, 0, 0}, GrRect{500, 500, 600, 600});
    ASSERT_NE(gone, nullptr);
    const CIGrGeosetData* data = IGrModelFromHandle(gone)->m_submodel[0].geoset->m_data;
    ASSERT_EQ(data->m_vertexCount, 4u);
    const auto* v = reinterpret_cast<const FontBandVertex*>(data->m_vertex.Ptr());
    EXPECT_EQ(v[0].y, v[2].y) << "no rows";
    HandleClose(gone);

    // Cut on the left at x = 20 of a 21-unit-high text drawn at height 42:
    // the quad starts at the clip edge.
    HGrModel cut = Build(u"Clipped text", 42.0f, {0, 0, 0}, GrRect{20, -100, 1000, 100});
    ASSERT_NE(cut, nullptr);
    const auto* c = reinterpret_cast<const FontBandVertex*>(
        IGrModelFromHandle(cut)->m_submodel[0].geoset->m_data->m_vertex.Ptr());
    EXPECT_EQ(c[0].x, 20.0f);
    HandleClose(cut);
}

TEST_F(FontModelTest, MeasuringScalesWidthsAndRefusesBadArguments)
{
    unsigned base = 0;
    float pixels = 0;
    GrFontMeasure(m_font, u"Text", 4, 1e9f, 21.0f, 0, &base, &pixels);
    EXPECT_EQ(base, 4u);
    unsigned chars = 0;
    float width = 0;
    // Twice the cell height: twice the width.
    GrFontMeasure(m_font, u"Text", 4, 1e9f, 42.0f, 0, &chars, &width);
    EXPECT_FLOAT_EQ(width, 2.0f * pixels);
    // A limit just under the full width (in the caller's units) drops the last character.
    GrFontMeasure(m_font, u"Text", 4, 2.0f * pixels - 3.0f, 42.0f, 0, &chars, &width);
    EXPECT_EQ(chars, 3u);
    EXPECT_LT(width, 2.0f * pixels);
    // Limits of 0, below 0 and not a number fit nothing.
    for (float limit : {0.0f, -5.0f, std::nanf("")}) {
        GrFontMeasure(m_font, u"Text", 4, limit, 21.0f, 0, &chars, &width);
        EXPECT_EQ(chars, 0u) << limit;
        EXPECT_EQ(width, 0.0f) << limit;
    }

    CGrLogCapture log;
    chars = 77;
    width = 77;
    GrFontMeasure(m_font, u"Text", 4, 100.0f, 0.0f, 0, &chars, &width);
    GrFontMeasure(m_font, nullptr, 4, 100.0f, 21.0f, 0, &chars, &width);
    GrFontMeasure(nullptr, u"Text", 4, 100.0f, 21.0f, 0, &chars, &width);
    EXPECT_EQ(chars, 77u) << "nothing written";
    EXPECT_EQ(width, 77.0f);
    EXPECT_EQ(GrFontBuildModel(m_font, u"Text", 4, -1.0f, {0, 0, 0}, FNTMODEL_NO_CLIP, 0, 0),
              nullptr);
    EXPECT_EQ(log.Count("height > 0"), 2u);
    EXPECT_EQ(log.Count("text"), 1u);
    EXPECT_EQ(log.Count("fontPtr"), 1u);

    GrDims cell = {};
    GrFontGetCellSize(&cell, m_font);
    EXPECT_EQ(cell.x, 18u);
    EXPECT_EQ(cell.y, 21u);
    GrFontGetCellSize(&cell, nullptr);
    EXPECT_EQ(cell.x, 0u);
}

TEST_F(FontModelTest, FrameStepCountsBuildPressureAndSheets)
{
    MakeDevice();
    HGrModel model = Build(u"x", 21.0f, {0, 0, 0});
    HandleClose(model);
    IGrFontResetFrameStats();
    // Two heavy frames: nothing added in the first, 51 in the second (less
    // the one a quiet step takes away).
    uint32_t now = 5000;
    for (int frame = 0; frame < 2; ++frame) {
        for (int i = 0; i < 51; ++i)
            HandleClose(Build(u"x", 21.0f, {0, 0, 0}));
        IGrFontFrameUpdateAt(now += 16);
        EXPECT_EQ(IGrFontGetPressure(), frame ? 50u : 0u);
    }
    // 50 builds a frame, frames 16 ms apart: the 17th frame passes 800 and
    // starts over.
    IGrFontResetFrameStats();
    IGrFontFrameUpdateAt(now += 16);
    for (int frame = 1; frame <= 17; ++frame) {
        for (int i = 0; i < 50; ++i)
            HandleClose(Build(u"x", 21.0f, {0, 0, 0}));
        IGrFontFrameUpdateAt(now += 16);
        EXPECT_EQ(IGrFontGetPressure(), frame < 17 ? 49u * unsigned(frame) : 0u) << frame;
    }
    // A gap of more than 100 ms clears it.
    HandleClose(Build(u"x", 21.0f, {0, 0, 0}));
    IGrFontFrameUpdateAt(now += 16);
    EXPECT_EQ(IGrFontGetPressure(), 0u);
    HandleClose(Build(u"x", 21.0f, {0, 0, 0}));
    IGrFontFrameUpdateAt(now += 500);
    EXPECT_EQ(IGrFontGetPressure(), 0u);
    EXPECT_EQ(IGrFontGetFrameTime(), now);

    // The present runs the step: the sheet count reaches the counter.
    IGrPerfReset(now);
    GrDevicePresent(nullptr);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FONT_SHEETS, GR_PERIOD_LAST_FRAME), 1u);
}

TEST_F(FontModelTest, IdleRangesOfEveryFontUnload)
{
    CGrTempDir dir;
    const std::u16string path = dir.Path("ascii.rng");
    {
        const std::string narrow(path.begin(), path.end());
        FILE* f = fopen(narrow.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        CIGrFont* builtIn = IGrFontCreateBuiltIn();
        fwrite(builtIn->m_ranges[0]->data.Ptr(), 1, builtIn->m_ranges[0]->data.Count(), f);
        fclose(f);
        builtIn->DecRef();
    }
    HGrFont font = GrFontCreate(false, GrDims{18, 21});
    GrFontAddRange(font, u'!', 127, path.c_str());
    IGrFontFrameUpdateAt(10000);
    unsigned chars = 0;
    GrFontMeasure(font, u"AB", 2, 1e9f, 21.0f, 0, &chars, nullptr);
    EXPECT_EQ(chars, 2u);
    auto* ptr = static_cast<CIGrFont*>(HandleLookup(font, HANDLE_KEY_GR_FONT));
    EXPECT_EQ(ptr->m_ranges[0]->state, uint32_t(FONT_RANGE_LOADED));
    IGrFontFrameUpdateAt(10000 + FONT_RANGE_IDLE_MS + 1);
    GrFontUnloadIdleRanges();
    EXPECT_EQ(ptr->m_ranges[0]->state, uint32_t(FONT_RANGE_UNLOADED));
    float width = 0;
    GrFontMeasure(font, u"AB", 2, 1e9f, 21.0f, 0, nullptr, &width);
    EXPECT_GT(width, 20.0f);
    EXPECT_EQ(ptr->m_ranges[0]->state, uint32_t(FONT_RANGE_LOADED));
    HandleClose(font);
}

TEST_F(FontModelTest, TextAndClothModelsDrawThroughTheBackEnd)
{
    HGrDevice device = MakeDevice();
    HGrModel text = Build(u"Drawn", 14.0f, {0, 0, 0});
    const float vertices[] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, -1, 0, 1};
    const uint16_t indices[] = {0, 2, 1};
    HGrCloth cloth =
        GrClothCreate(1, 3, vertices, 3, indices, 2, nullptr, 1, nullptr, 0, nullptr, 0);
    HGrGeoset geometry = IGrGeometryHandle(cloth);
    HGrMaterial material = GrBuildColorMaterialEx(0xFF808080, 0, 0);
    HGrModel cape = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cape, 0);
    GrClothUpdate(cloth, CLOTH_STEP, 2, cape, 0, GrVec3{0, 0, -30.0f}, 1.0f);

    DdiRecord::Reset();
    const HGrModel models[2] = {text, cape};
    GrModelsCaptureTransforms(2, models);
    GrDeviceRenderModels(device, 2, models, 0);
    GrDeviceFlush(device);
    EXPECT_FALSE(DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH).empty());
    const uint32_t id = IGrClothFromHandle(cloth)->m_id;
    EXPECT_EQ(DdiDynamicGetVertexCount(id), 3u);
    EXPECT_EQ(DdiDynamicGetIndexCount(id), 3u);
    EXPECT_EQ(DdiDynamicGetFvf(id), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1));
    GrDevicePresent(device);
    HandleClose(cape);
    HandleClose(material);
    HandleClose(cloth);
    HandleClose(text);
}
