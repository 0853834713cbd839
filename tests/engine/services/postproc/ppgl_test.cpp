// Post-processing on the GPU: the chain's passes drawn through the back end
// over the OpenGL Direct3D 9 layer, headless, and each frame read back and
// compared with the same chain computed on the CPU from the plain frame
// (bilinear taps with Direct3D's texel centres, 8-bit targets between the
// passes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grxform.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/ppcontrol.h"
#include "engine/services/postproc/ppint.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/support/d3d9/gltestwindow.h"

namespace {

const uint32_t PPGL_SIZE = 64;
const uint32_t PPGL_CLEAR = 0xFF183050;

// A picture of floats 0..1, rows from the top, three channels.
struct PpglImage
{
    unsigned w = 0, h = 0;
    std::vector<float> c; // r, g, b per pixel

    PpglImage() = default;
    PpglImage(unsigned width, unsigned height) : w(width), h(height), c(size_t(w) * h * 3, 0) {}
    float* At(unsigned x, unsigned y) { return &c[(size_t(y) * w + x) * 3]; }
    const float* At(unsigned x, unsigned y) const { return &c[(size_t(y) * w + x) * 3]; }

    // Bilinear with clamped addressing at texture coordinates (u, v).
    void Sample(float u, float v, float out[3]) const
    {
        const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
        const float fx = std::floor(x), fy = std::floor(y);
        const float ax = x - fx, ay = y - fy;
        auto texel = [&](int tx, int ty) {
            return At(unsigned(std::clamp(tx, 0, int(w) - 1)),
                      unsigned(std::clamp(ty, 0, int(h) - 1)));
        };
        const int ix = int(fx), iy = int(fy);
        for (unsigned k = 0; k < 3; ++k) {
            const float top = texel(ix, iy)[k] * (1 - ax) + texel(ix + 1, iy)[k] * ax;
            const float bottom = texel(ix, iy + 1)[k] * (1 - ax) + texel(ix + 1, iy + 1)[k] * ax;
            out[k] = top * (1 - ay) + bottom * ay;
        }
    }
};

float PpglStore(float x)
{
    return std::round(std::clamp(x, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

float PpglLum(const float c[3])
{
    return 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
}

// Runs a pass on the CPU: `shade` gets the destination pixel's (u, v) as
// the vertex program gives it and writes the colour.
template <class F>
PpglImage PpglPass(unsigned w, unsigned h, F shade)
{
    PpglImage out(w, h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            float c[3];
            shade(float(x) / float(w), float(y) / float(h), c);
            for (unsigned k = 0; k < 3; ++k)
                out.At(x, y)[k] = PpglStore(c[k]);
        }
    return out;
}

// Downsample and two blur rounds into the quarter-size bloom picture.
PpglImage PpglBloom(const PpglImage& scene)
{
    const unsigned qw = scene.w / 4, qh = scene.h / 4;
    const float du = 1.0f / float(scene.w), dv = 1.0f / float(scene.h);
    PpglImage bloom = PpglPass(qw, qh, [&](float u, float v, float out[3]) {
        const float taps[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
        float c[3] = {};
        for (const auto& t : taps) {
            float s[3];
            scene.Sample(u + t[0] * du, v + t[1] * dv, s);
            for (unsigned k = 0; k < 3; ++k)
                c[k] += s[k] / 4;
        }
        const float l = PpglLum(c);
        for (unsigned k = 0; k < 3; ++k)
            out[k] = c[k] * l;
    });
    const float offsets[4] = {-2.24766f, -0.444672f, 1.33924f, 3.0f};
    const float weights[4] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};
    for (unsigned round = 0; round < 4; ++round) {
        const bool vertical = round & 1;
        const PpglImage source = bloom;
        bloom = PpglPass(qw, qh, [&](float u, float v, float out[3]) {
            const float bu = u + 0.5f / float(qw), bv = v + 0.5f / float(qh);
            out[0] = out[1] = out[2] = 0;
            for (unsigned t = 0; t < 4; ++t) {
                float s[3];
                if (vertical)
                    source.Sample(bu, bv + offsets[t] / float(qh), s);
                else
                    source.Sample(bu + offsets[t] / float(qw), bv, s);
                for (unsigned k = 0; k < 3; ++k)
                    out[k] += weights[t] * s[k];
            }
        });
    }
    return bloom;
}

class PpGl : public testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string skip = m_window.Open();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        IGrTransformResetStacks();
        PostProcShutdown();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetDefault(m_device);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, PPGL_SIZE);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, PPGL_SIZE);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        // The layer runs ps_2_0: report the bits of the device test the back
        // end has no names for.
        const uint32_t id = IGrDeviceFromHandle(m_device)->m_id;
        const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
        DdiDeviceSetMetric(id, GR_MODE_WINDOWED, GR_METRIC_CAPS,
                           (caps & ~POSTPROC_CAPS_MASK) | POSTPROC_CAPS_VALUE, false);
        DdiDeviceSetMetric(id, GR_MODE_WINDOWED, GR_METRIC_VIDEO_MEMORY, 0x10000000, false);
        PostProcInitialize();
        PostProcOutputs o;
        PostProcGetOutputs(&o);
        ASSERT_EQ(o.capabilityMask, 0xFFFFFFFFu);
        ASSERT_NE(PostProcGetTarget(3), nullptr);
    }

    void TearDown() override
    {
        PostProcShutdown();
        for (HGrModel model : m_models)
            HandleClose(model);
        if (m_device)
            HandleClose(m_device);
        m_window.Close();
    }

    // A solid rectangle in pixels (from the top left).
    HGrModel Rect(float x0, float y0, float x1, float y1, uint32_t color, unsigned sortOrder = 0)
    {
        const float s = float(PPGL_SIZE);
        const float vertices[4][5] = {{x0, s - y1, 0.5f, 0, 1},
                                      {x1, s - y1, 0.5f, 1, 1},
                                      {x0, s - y0, 0.5f, 0, 0},
                                      {x1, s - y0, 0.5f, 1, 0}};
        static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, indices, 0);
        HGrTexture texture = GrBuildColorTexture(color);
        const unsigned op = sortOrder == 16 ? GR_TEXOP_BLEND_ALPHA : GR_TEXOP_LOAD;
        const uint32_t texFlags = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr,
                                                GR_MATERIAL_DISABLE_CULLING, sortOrder);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(geoset);
        HandleClose(material);
        HandleClose(texture);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, s, s}, 1);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelCaptureTransforms(model);
        GrModelSetTransform(model, 0);
        m_models.push_back(model);
        return model;
    }

    // One frame of the scene through the chain, read back.
    PpglImage Frame(const TArray<HGrModel>* overlay = nullptr)
    {
        TArray<HGrModel> models;
        models.Push(m_models[0]);
        models.Push(m_models[1]);
        GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
        PostProcRender(&models, overlay, true, PPGL_CLEAR);
        std::vector<uint32_t> pixels(PPGL_SIZE * PPGL_SIZE);
        GrDeviceReadBack(m_device, GR_FORMAT_ARGB8888, GrDims{PPGL_SIZE, PPGL_SIZE}, pixels.data());
        GrDevicePresent(m_device);
        PpglImage image(PPGL_SIZE, PPGL_SIZE);
        for (unsigned i = 0; i < pixels.size(); ++i)
            for (unsigned k = 0; k < 3; ++k)
                image.c[i * 3 + k] = float((pixels[i] >> (16 - 8 * k)) & 0xFF) / 255.0f;
        return image;
    }

    // The scene: a bright block and a darker stripe on the clear colour.
    void MakeScene()
    {
        Rect(20, 16, 44, 40, 0xFFF8F0D0);
        Rect(4, 48, 60, 56, 0xFF60A040);
    }

    HGrDevice m_device = nullptr;
    std::vector<HGrModel> m_models;
    CGlTestWindow m_window;
};

// Pixels differing by more than `tolerance` (in 255ths) in a channel.
unsigned PpglDifferences(const PpglImage& got, const PpglImage& want, float tolerance,
                         std::string* first)
{
    unsigned bad = 0;
    for (unsigned y = 0; y < want.h; ++y)
        for (unsigned x = 0; x < want.w; ++x)
            for (unsigned k = 0; k < 3; ++k)
                if (std::fabs(got.At(x, y)[k] - want.At(x, y)[k]) * 255.0f > tolerance) {
                    if (!bad++ && first) {
                        char text[128];
                        snprintf(text, sizeof text, "(%u, %u) channel %u: got %.0f, want %.0f", x,
                                 y, k, got.At(x, y)[k] * 255, want.At(x, y)[k] * 255);
                        *first = text;
                    }
                    break;
                }
    return bad;
}

TEST_F(PpGl, TheCopyThroughTheSceneTargetKeepsTheFrameExactly)
{
    MakeScene();
    PostProcUpdate(1.0f / 60.0f);
    const PpglImage plain = Frame();
    EXPECT_TRUE(IPostProcFramePassCount() == 0);
    // An overlay alone sends the frame through target 3 and the copy pass.
    TArray<HGrModel> overlay;
    overlay.Push(Rect(0, 0, 8, 8, 0x80FF0000, 16));
    const PpglImage copied = Frame(&overlay);
    ASSERT_EQ(IPostProcFramePassCount(), 1u);
    std::string first;
    PpglImage want = plain;
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            std::copy(copied.At(x, y), copied.At(x, y) + 3, want.At(x, y));
    EXPECT_EQ(PpglDifferences(copied, want, 1, &first), 0u) << first;
    // The overlay was drawn over the copy: half red over the clear colour.
    EXPECT_NEAR(copied.At(2, 2)[0], (255 + 0x18) / 2.0f / 255.0f, 2 / 255.0f);
}

TEST_F(PpGl, BloomAndColourGradingMatchTheirCpuReference)
{
    MakeScene();
    PostProcUpdate(1.0f / 60.0f);
    const PpglImage plain = Frame();
    const PpglImage bloom = PpglBloom(plain);
    const float amount = 0.8f * 0.98f + 0.008f;
    const float du = 1.0f / float(PPGL_SIZE);

    // Bloom added.
    PostProcSetBaseBloom(0.8f, false);
    PostProcUpdate(1.0f / 60.0f);
    PpglImage got = Frame();
    ASSERT_EQ(IPostProcFramePassCount(), 6u);
    PpglImage want = PpglPass(PPGL_SIZE, PPGL_SIZE, [&](float u, float v, float out[3]) {
        float s[3], b[3];
        plain.Sample(u + 0.5f * du, v + 0.5f * du, s);
        bloom.Sample(u + 0.125f * du, v + 0.125f * du, b);
        for (unsigned k = 0; k < 3; ++k)
            out[k] = s[k] + 2 * amount * b[k];
    });
    std::string first;
    EXPECT_LE(PpglDifferences(got, want, 3, &first), PPGL_SIZE * PPGL_SIZE / 100) << first;
    // The glow reaches beyond the bright block.
    EXPECT_GT(got.At(18, 28)[0], plain.At(18, 28)[0] + 0.05f);

    // Colour grading: saturation and a tint over the bloom.
    const uint8_t color[4] = {0x30, 0x90, 0xF0, 0xFF};
    const float tint[3] = {0xF0 / 255.0f, 0x90 / 255.0f, 0x30 / 255.0f};
    PostProcSetBaseTint(0.7f, color, 0.4f);
    PostProcUpdate(1.0f / 60.0f);
    got = Frame();
    ASSERT_EQ(IPostProcFramePassCount(), 6u);
    const float saturation = 0.4f * 0.98f + 0.008f;
    want = PpglPass(PPGL_SIZE, PPGL_SIZE, [&](float u, float v, float out[3]) {
        float sc[3], b[3];
        plain.Sample(u + 0.5f * du, v + 0.5f * du, sc);
        bloom.Sample(u + 0.125f * du, v + 0.125f * du, b);
        const float l = PpglLum(sc);
        for (unsigned k = 0; k < 3; ++k) {
            const float s = l + (sc[k] - l) * saturation;
            const float multiply = s * tint[k], screen = 1 - (1 - s) * (1 - tint[k]);
            const float tinted = multiply + (screen - multiply) * l * l;
            out[k] = s + (tinted - s) * 0.7f + 2 * amount * b[k];
        }
    });
    EXPECT_LE(PpglDifferences(got, want, 3, &first), PPGL_SIZE * PPGL_SIZE / 100) << first;
}

TEST_F(PpGl, MotionBlurBlendsTheZoomedPreviousFrame)
{
    MakeScene();
    PostProcFadeIn(0);
    PostProcSetTone(0.5f, 1.1f);
    PostProcUpdate(1.0f / 60.0f);
    // The first frame blends over whatever target 3 held; the second over
    // the first.
    const PpglImage first = Frame();
    const PpglImage got = Frame();
    ASSERT_EQ(IPostProcFramePassCount(), 2u);
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    const float amount = o.tone[0], zoom = o.tone[1];
    const float du = 1.0f / float(PPGL_SIZE);
    // The plain scene is the frame without the blend: a frame drawn with
    // amount 0 would equal it; rebuild it from the clear colour and blocks.
    PostProcFadeOut(0);
    PostProcUpdate(1.0f / 60.0f);
    const PpglImage plain = Frame();
    const PpglImage want = PpglPass(PPGL_SIZE, PPGL_SIZE, [&](float u, float v, float out[3]) {
        float prev[3];
        first.Sample((u + 0.5f * du) * (2 - zoom) + (zoom - 1) / 2,
                     (v + 0.5f * du) * (2 - zoom) + (zoom - 1) / 2, prev);
        const float* now =
            plain.At(unsigned(std::lround(u * PPGL_SIZE)), unsigned(std::lround(v * PPGL_SIZE)));
        for (unsigned k = 0; k < 3; ++k)
            out[k] = prev[k] * amount + now[k] * (1 - amount);
    });
    std::string text;
    EXPECT_LE(PpglDifferences(got, want, 3, &text), PPGL_SIZE * PPGL_SIZE / 100) << text;
}

} // namespace
