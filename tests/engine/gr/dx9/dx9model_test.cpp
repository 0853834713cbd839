// Models of the graphics layer drawn through the back end over the OpenGL
// Direct3D 9 layer, headless (SDL's offscreen video driver when there is no
// display): solid quads built with the layer's own material, geoset and
// model calls land on the back buffer where their transforms and the
// viewport put them, read back through the layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgtga.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/support/d3d9/gltestwindow.h"

namespace {

const uint32_t DX9MODEL_WIDTH = 64, DX9MODEL_HEIGHT = 48;
const uint32_t DX9MODEL_BLUE = 0xFF102060, DX9MODEL_RED = 0xFFE02010, DX9MODEL_GREEN = 0xFF20C040;

struct Dx9ModelVertex
{
    float x, y, z, u, v;
};

class Dx9Model : public testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string skip = m_window.Open();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, DX9MODEL_WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, DX9MODEL_HEIGHT);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_WIDTH), DX9MODEL_WIDTH);
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT), DX9MODEL_HEIGHT);
    }
    void TearDown() override
    {
        for (HGrModel model : m_models)
            HandleClose(model);
        if (m_device)
            HandleClose(m_device);
        m_window.Close();
    }

    // A solid quad from (x0, y0) to (x1, y1) at depth z, wound as the frame
    // system winds its quads.
    HGrModel Quad(float x0, float y0, float x1, float y1, float z, uint32_t color)
    {
        const Dx9ModelVertex vertices[4] = {
            {x0, y0, z, 0, 1}, {x1, y0, z, 1, 1}, {x0, y1, z, 0, 0}, {x1, y1, z, 1, 0}};
        static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, indices, 0);
        EXPECT_NE(geoset, nullptr);
        HGrMaterial material = GrBuildColorMaterialEx(color, 0, 0);
        EXPECT_NE(material, nullptr);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        EXPECT_NE(model, nullptr);
        HandleClose(geoset);
        HandleClose(material);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        m_models.push_back(model);
        return model;
    }

    // The back buffer read back through the layer, rows from the top.
    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> pixels(DX9MODEL_WIDTH * DX9MODEL_HEIGHT, 0);
        GrDeviceReadBack(m_device, GR_FORMAT_ARGB8888, GrDims{DX9MODEL_WIDTH, DX9MODEL_HEIGHT},
                         pixels.data());
        return pixels;
    }

    // A model of the geoset and the material (both handles closed), its
    // transform the identity and its colour white when `white`; the frame
    // system sets a frame's opacity on its models.
    HGrModel FrameModel(HGrGeoset geoset, HGrMaterial material, bool white)
    {
        const uint32_t color = 0xFFFFFFFF;
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, white ? &color : nullptr);
        HandleClose(geoset);
        HandleClose(material);
        if (model) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(model, 0);
            GrModelSetAlpha(model, 255);
        }
        return model;
    }

    // A frame model alone on the blue target, frame units as pixels, read
    // back; the fixture keeps the model.
    std::vector<uint32_t> RenderFrameModel(HGrModel model)
    {
        m_models.push_back(model);
        GrDeviceValidate(m_device);
        GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
        GrDeviceClear(m_device, 1 | 2, &DX9MODEL_BLUE);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION,
                            GrRect{0, 0, float(DX9MODEL_WIDTH), float(DX9MODEL_HEIGHT)}, 1);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrModelCaptureTransforms(model);
        GrDeviceRenderModels(m_device, 1, &model, 1);
        return Read();
    }

    HGrDevice m_device = nullptr;
    std::vector<HGrModel> m_models;
    CGlTestWindow m_window;
};

bool Dx9ModelNear(uint32_t a, uint32_t b)
{
    for (unsigned shift = 0; shift < 24; shift += 8) {
        int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        if (x - y > 2 || y - x > 2)
            return false;
    }
    return true;
}

// Counts the pixels of the rectangle (rows from the top) that are not `color`.
unsigned Dx9ModelCountOff(const std::vector<uint32_t>& pixels, unsigned x0, unsigned y0,
                          unsigned x1, unsigned y1, uint32_t color, std::string* first)
{
    unsigned off = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x) {
            uint32_t got = pixels[size_t(y) * DX9MODEL_WIDTH + x];
            if (!Dx9ModelNear(got, color)) {
                if (!off) {
                    char text[64];
                    snprintf(text, sizeof text, "(%u, %u) is %08X", x, y, got);
                    *first = text;
                }
                ++off;
            }
        }
    return off;
}

// One quad per case: the viewport (fractions, counted from the bottom), the
// orthographic projection's rectangle, the view's offset, the quad (in its
// own units, at depth z) and the pixels it must cover (x0, y0, x1, y1 counted
// from the bottom left of the target).
struct Dx9ModelCase
{
    const char* name;
    GrRect viewport, ortho;
    GrVec3 viewOffset;
    GrRect quad;
    float z;
    unsigned x0, y0, x1, y1;
};

TEST_F(Dx9Model, ASolidQuadLandsWhereItsTransformsPutIt)
{
    const float w = float(DX9MODEL_WIDTH), h = float(DX9MODEL_HEIGHT);
    const Dx9ModelCase cases[] = {
        {"pixel units",
         {0, 0, 1, 1},
         {0, 0, w, h},
         {0, 0, 0},
         {16, 8, 48, 24},
         0.5f,
         16,
         8,
         48,
         24},
        // As the frame system draws its content: depth 0, the origin moved to
        // a client rectangle's corner inside an offset clip rectangle.
        {"frame content",
         {0, 0, 1, 1},
         {-10, -5, w - 10, h - 5},
         {4, 2, 0},
         {10, 5, 30, 40},
         0,
         24,
         12,
         44,
         47},
        // The lower right quarter of the target.
        {"viewport",
         {0.5f, 0, 1, 0.5f},
         {0, 0, w / 2, h / 2},
         {0, 0, 0},
         {8, 4, 24, 12},
         0.25f,
         40,
         4,
         56,
         12},
    };
    for (const Dx9ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        HGrModel quad = Quad(c.quad.x0, c.quad.y0, c.quad.x1, c.quad.y1, c.z, DX9MODEL_RED);
        GrDeviceValidate(m_device);
        GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
        GrDeviceClear(m_device, 1 | 2, &DX9MODEL_BLUE);
        GrDeviceSetViewport(m_device, c.viewport);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, c.ortho, 1);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformTranslate(GR_TRANSFORM_VIEW, c.viewOffset);
        GrModelCaptureTransforms(quad);
        GrDeviceRenderModels(m_device, 1, &quad, 1);
        std::vector<uint32_t> pixels = Read();
        std::string first;
        const unsigned top = DX9MODEL_HEIGHT - c.y1, bottom = DX9MODEL_HEIGHT - c.y0;
        EXPECT_EQ(Dx9ModelCountOff(pixels, c.x0, top, c.x1, bottom, DX9MODEL_RED, &first), 0u)
            << first;
        // Around it the clear colour stays.
        EXPECT_EQ(Dx9ModelCountOff(pixels, 0, 0, DX9MODEL_WIDTH, top, DX9MODEL_BLUE, &first), 0u)
            << first;
        EXPECT_EQ(Dx9ModelCountOff(pixels, 0, bottom, DX9MODEL_WIDTH, DX9MODEL_HEIGHT,
                                   DX9MODEL_BLUE, &first),
                  0u)
            << first;
        EXPECT_EQ(Dx9ModelCountOff(pixels, 0, top, c.x0, bottom, DX9MODEL_BLUE, &first), 0u)
            << first;
        EXPECT_EQ(
            Dx9ModelCountOff(pixels, c.x1, top, DX9MODEL_WIDTH, bottom, DX9MODEL_BLUE, &first), 0u)
            << first;
    }
}

// As the frame cache draws: each frame's models in its own viewport, then
// the viewport back to the whole target before the frame ends. Each model
// keeps the viewport it was queued under.
TEST_F(Dx9Model, EachModelKeepsTheViewportItWasQueuedUnder)
{
    const float w = float(DX9MODEL_WIDTH), h = float(DX9MODEL_HEIGHT);
    HGrModel red = Quad(0, 0, w / 2, h / 2, 0, DX9MODEL_RED);
    HGrModel green = Quad(0, 0, w / 2, h / 2, 0, DX9MODEL_GREEN);
    GrDeviceValidate(m_device);
    GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
    GrDeviceClear(m_device, 1 | 2, &DX9MODEL_BLUE);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, w / 2, h / 2}, 1);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrModelCaptureTransforms(red);
    GrModelCaptureTransforms(green);
    GrDeviceSetViewport(m_device, GrRect{0, 0.5f, 0.5f, 1}); // upper left
    GrDeviceRenderModels(m_device, 1, &red, 1);
    GrDeviceSetViewport(m_device, GrRect{0.5f, 0, 1, 0.5f}); // lower right
    GrDeviceRenderModels(m_device, 1, &green, 1);
    GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
    std::vector<uint32_t> pixels = Read();
    std::string first;
    const unsigned hw = DX9MODEL_WIDTH / 2, hh = DX9MODEL_HEIGHT / 2;
    EXPECT_EQ(Dx9ModelCountOff(pixels, 0, 0, hw, hh, DX9MODEL_RED, &first), 0u) << first;
    EXPECT_EQ(
        Dx9ModelCountOff(pixels, hw, hh, DX9MODEL_WIDTH, DX9MODEL_HEIGHT, DX9MODEL_GREEN, &first),
        0u)
        << first;
    EXPECT_EQ(Dx9ModelCountOff(pixels, hw, 0, DX9MODEL_WIDTH, hh, DX9MODEL_BLUE, &first), 0u)
        << first;
    EXPECT_EQ(Dx9ModelCountOff(pixels, 0, hh, hw, DX9MODEL_HEIGHT, DX9MODEL_BLUE, &first), 0u)
        << first;
}

// The frame system's pattern area as its layer draws it: the quad is filled
// with the pattern repeating every 32 units, not only its edges drawn.
TEST_F(Dx9Model, AFramePatternAreaFillsItsQuad)
{
    struct Case
    {
        uint32_t pattern;
        // Columns of the quad (from its left edge) that hold the colour and
        // that stay clear, away from the filtered edges between them.
        unsigned on0, on1, off0, off1;
    };
    // The solid pattern, and the first half of each 32 texels set: the
    // second 32 columns repeat the first.
    const Case cases[] = {{0xFFFFFFFF, 0, 48, 0, 0}, {0x0000FFFF, 34, 46, 18, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        HGrMaterial material = FrModelPatternMaterial(DX9MODEL_RED, c.pattern, false);
        HGrModel quad = FrModelQuad(FrameRect{8, 8, 56, 40}, FramePoint{0, 0},
                                    FramePoint{48.0f / 32, 32.0f / 32}, material);
        HandleClose(material);
        std::vector<uint32_t> pixels = RenderFrameModel(quad);
        std::string first;
        // Rows 8 to 40 from the bottom; one row in from each edge.
        const unsigned top = DX9MODEL_HEIGHT - 39, bottom = DX9MODEL_HEIGHT - 9;
        EXPECT_EQ(Dx9ModelCountOff(pixels, 8 + c.on0, top, 8 + c.on1, bottom, DX9MODEL_RED, &first),
                  0u)
            << first;
        EXPECT_EQ(
            Dx9ModelCountOff(pixels, 8 + c.off0, top, 8 + c.off1, bottom, DX9MODEL_BLUE, &first),
            0u)
            << first;
        if (c.off1) {
            EXPECT_EQ(Dx9ModelCountOff(pixels, 10, top, 14, bottom, DX9MODEL_RED, &first), 0u)
                << first;
        }
    }
}

// The software cursor's quad as its layer draws it: its art fills the quad,
// not only the quad's edges.
TEST_F(Dx9Model, TheSoftwareCursorFillsItsQuad)
{
    HGrTexture art = GrBuildColorTextureEx(DX9MODEL_RED, 0);
    ASSERT_NE(art, nullptr);
    HGrMaterial material = FrCursorMaterial(art);
    HandleClose(art);
    HGrModel quad =
        FrModelQuad(FrameRect{8, 8, 40, 40}, FramePoint{0, 0}, FramePoint{1, 1}, material);
    HandleClose(material);
    std::vector<uint32_t> pixels = RenderFrameModel(quad);
    std::string first;
    // Rows 8 to 40 from the bottom, one pixel in from each edge.
    const unsigned top = DX9MODEL_HEIGHT - 39, bottom = DX9MODEL_HEIGHT - 9;
    EXPECT_EQ(Dx9ModelCountOff(pixels, 9, top, 39, bottom, DX9MODEL_RED, &first), 0u) << first;
    EXPECT_EQ(
        Dx9ModelCountOff(pixels, 44, 0, DX9MODEL_WIDTH, DX9MODEL_HEIGHT, DX9MODEL_BLUE, &first), 0u)
        << first;
}

// Art with transparent texels drawn with the alpha blend as the floating
// texts make their materials: the layer's alpha modulated by a constant (the
// 3D numbers' digits) or by a model colour (the speech bubble), from pixels
// or from a TGA file. Where the art's alpha is 0 the target shows through;
// where it is 1 the art's colour shows.
TEST_F(Dx9Model, TransparentArtTexelsLeaveTheTargetShowing)
{
    // 8 x 8 texels: the left half transparent black, the right half red.
    std::vector<uint32_t> texels(64);
    for (unsigned i = 0; i < 64; ++i)
        texels[i] = (i % 8) < 4 ? 0x00000000u : DX9MODEL_RED;
    void* level[1] = {texels.data()};
    char dirName[] = "/tmp/dx9modelXXXXXX";
    ASSERT_NE(mkdtemp(dirName), nullptr);
    const std::string path = std::string(dirName) + "/art.tga";
    const auto writeArt = [&](const std::string& to) {
        const uint8_t* bits[1] = {reinterpret_cast<const uint8_t*>(texels.data())};
        TArray<uint8_t> bytes;
        ASSERT_TRUE(ImgTgaWrite(bits, nullptr, GR_FORMAT_ARGB8888, ImgDims{8, 8}, 1, &bytes));
        FILE* f = fopen(to.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.Ptr(), 1, bytes.Count(), f);
        fclose(f);
    };
    writeArt(path);
    const std::u16string file(path.begin(), path.end());
    const std::string latePath = std::string(dirName) + "/late.tga";
    const std::u16string lateFile(latePath.begin(), latePath.end());
    struct Case
    {
        const char* name;
        unsigned source; // 0 pixels, 1 a file, 2 a file that arrives after the first draw
        uint32_t textureFlags, layerFlags, materialFlags;
        unsigned sort;
        bool modelColor;
    };
    const Case cases[] = {{"digits", 0, 32, 0x12, 0x3E0, 11, false},
                          {"digits from a file", 1, 32, 0x12, 0x3E0, 11, false},
                          {"bubble", 0, 48, 0x192, 0x3E0, 0, true},
                          {"bubble from a file", 1, 48, 0x192, 0x3E0, 0, true},
                          {"digits arriving late", 2, 32, 0x12, 0x3E0, 11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrTexture texture =
            c.source
                ? GrTextureCreateFromFile((c.source == 1 ? file : lateFile).c_str(), c.textureFlags)
                : GrTextureCreate(level, GR_FORMAT_ARGB8888, GrDims{8, 8}, 1, c.textureFlags);
        ASSERT_NE(texture, nullptr);
        const unsigned op = GR_TEXOP_BLEND_ALPHA;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &c.layerFlags, nullptr, nullptr,
                                                c.materialFlags, c.sort);
        HandleClose(texture);
        ASSERT_NE(material, nullptr);
        const Dx9ModelVertex vertices[4] = {
            {8, 8, 0, 0, 1}, {40, 8, 0, 1, 1}, {8, 40, 0, 0, 0}, {40, 40, 0, 1, 0}};
        static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, indices, 0);
        HGrModel model = FrameModel(geoset, material, c.modelColor);
        ASSERT_NE(model, nullptr);
        std::vector<uint32_t> pixels = RenderFrameModel(model);
        // Columns 11 to 22 show the blue target, 27 to 37 the red art (away
        // from the filtered edges; the texture wraps).
        const unsigned top = DX9MODEL_HEIGHT - 39, bottom = DX9MODEL_HEIGHT - 9;
        if (c.source == 2) {
            // The file is read again after the retry frames, on the loader's
            // own time: drawn until the art shows (a loaded machine takes
            // longer), within a generous bound.
            writeArt(latePath);
            std::string missing;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            do {
                for (unsigned i = 0; i < 3 * GR_TEXTURE_RETRY_FRAMES; ++i)
                    GrDevicePresent(m_device);
                GrDeviceValidate(m_device);
                GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
                GrDeviceClear(m_device, 1 | 2, &DX9MODEL_BLUE);
                GrModelCaptureTransforms(model);
                GrDeviceRenderModels(m_device, 1, &model, 1);
                pixels = Read();
            } while (Dx9ModelCountOff(pixels, 27, top, 37, bottom, DX9MODEL_RED, &missing) != 0 &&
                     std::chrono::steady_clock::now() < until);
        }
        std::string first;
        EXPECT_EQ(Dx9ModelCountOff(pixels, 11, top, 22, bottom, DX9MODEL_BLUE, &first), 0u)
            << first;
        EXPECT_EQ(Dx9ModelCountOff(pixels, 27, top, 37, bottom, DX9MODEL_RED, &first), 0u) << first;
    }
    remove(path.c_str());
    remove(latePath.c_str());
    rmdir(dirName);
}

// A layer that reads the second texture set, as the skill images draw their
// frame over their icon: the frame art lands where the second set puts it
// (here mirrored), never where the first set would, and over the icon.
TEST_F(Dx9Model, ALayerOfTheSecondTextureSetSamplesItsOwnCoordinates)
{
    // 8 x 8 frame texels: the left half transparent, the right half red.
    std::vector<uint32_t> texels(64);
    for (unsigned i = 0; i < 64; ++i)
        texels[i] = (i % 8) < 4 ? 0x00000000u : DX9MODEL_RED;
    void* level[1] = {texels.data()};
    struct TwoSetVertex
    {
        float x, y, z, u, v, frameU, frameV;
    };
    const TwoSetVertex vertices[4] = {{8, 8, 0, 0, 1, 1, 1},
                                      {40, 8, 0, 1, 1, 0, 1},
                                      {8, 40, 0, 0, 0, 1, 0},
                                      {40, 40, 0, 1, 0, 0, 0}};
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrTexture textures[2] = {GrBuildColorTextureEx(DX9MODEL_GREEN, 0),
                              GrTextureCreate(level, GR_FORMAT_ARGB8888, GrDims{8, 8}, 1, 16)};
    ASSERT_NE(textures[0], nullptr);
    ASSERT_NE(textures[1], nullptr);
    const unsigned ops[2] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA};
    const uint32_t flags[2] = {410, 410};
    const int sets[2] = {0, 1};
    HGrMaterial material = GrMaterialCreate(2, textures, ops, flags, sets, nullptr, 994, 0);
    for (HGrTexture t : textures)
        HandleClose(t);
    ASSERT_NE(material, nullptr);
    // Position and two texture sets.
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1 | 0x200, vertices, 6, indices, 0);
    ASSERT_NE(geoset, nullptr);
    HGrModel model = FrameModel(geoset, material, true);
    ASSERT_NE(model, nullptr);
    std::vector<uint32_t> pixels = RenderFrameModel(model);
    std::string first;
    // The mirrored frame: red on the left, the icon's green on the right.
    const unsigned top = DX9MODEL_HEIGHT - 39, bottom = DX9MODEL_HEIGHT - 9;
    EXPECT_EQ(Dx9ModelCountOff(pixels, 9, top, 22, bottom, DX9MODEL_RED, &first), 0u) << first;
    EXPECT_EQ(Dx9ModelCountOff(pixels, 27, top, 39, bottom, DX9MODEL_GREEN, &first), 0u) << first;
}

} // namespace
