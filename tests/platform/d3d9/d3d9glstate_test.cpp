// Render states of the OpenGL Direct3D 9 layer against CPU references:
// blending, alpha test, fog, depth functions, colour masks and culling;
// state changes reach GL only when a value changes; every kind of
// texture-stage program compiles.
#include <algorithm>
#include <cmath>

#include "platform/d3d9/d3d9glint.h"
#include "tests/platform/d3d9/d3d9gltest.h"

namespace d3d9test {
namespace {

// Ten cells of 3 pixels take 30 of the 32 pixels in a row, so cells 0 to 99 fit inside the target;
// cell 99 covers pixels 27 to 29 both ways.
const unsigned TARGET = 32;

enum : uint32_t
{
    RS_ZENABLE = 7,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
};

// Float states go through the integer parameter of SetRenderState as their raw bits: 0.25f becomes
// 0x3E800000, where a plain conversion to uint32_t would give 0.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Adds a small texture target with an alpha channel to the plain device of GlDevice, whose back
// buffer has none, so that the tests can compare alpha too. A test draws cells through the device,
// paints the same cells in a CPU image and compares the two once at the end.
class D3d9GlState : public GlDevice
{
  protected:
    void SetUp() override
    {
        GlDevice::SetUp();
        // A skip in the base SetUp returns from that function alone, so control comes back here
        // without a device and must stop before the first call on it.
        if (!m_device)
            return;
        ASSERT_EQ(m_device->CreateTexture(TARGET, TARGET, 1, D3D9_USAGE_RENDERTARGET,
                                          D3D9_FMT_A8R8G8B8, D3D9_POOL_DEFAULT, &m_target),
                  D3D9_OK);
        ID3d9Surface* surface = nullptr;
        ASSERT_EQ(m_target->GetSurfaceLevel(0, &surface), D3D9_OK);
        ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D9_OK);
        // GetSurfaceLevel hands out a reference that belongs to the caller; it is given back once
        // the surface is bound, and m_target remains the fixture's own hold on the texture.
        surface->Release();
        ASSERT_EQ(m_device->CreateDepthStencilSurface(TARGET, TARGET, D3D9_FMT_D24S8, 0, 0, false,
                                                      &m_depth),
                  D3D9_OK);
        m_device->SetDepthStencilSurface(m_depth);
        // Colour and alpha from the diffuse colour.
        m_device->SetTextureStageState(0, 1, 2); // select argument 1
        m_device->SetTextureStageState(0, 2, 0); // diffuse
        // Stage state 5 is the first argument of alpha. The alpha operation is not set here and
        // stays at the device's default.
        m_device->SetTextureStageState(0, 5, 0);
    }
    // Both resources go before the base releases the device, because the base expects the device's
    // count to drop to 0. The null checks cover a SetUp that was skipped or stopped at a failed
    // assertion.
    void TearDown() override
    {
        if (m_depth)
            m_depth->Release();
        if (m_target)
            m_target->Release();
        GlDevice::TearDown();
    }
    // Cell n of a grid of 3 x 3 cells.
    void Cell(unsigned n, unsigned* x, unsigned* y)
    {
        *x = (n % 10) * 3;
        *y = (n / 10) * 3;
    }
    // Cell 12, for instance, starts at (6, 3) and ends before (9, 6). The default specular of 0
    // also has an alpha of 0, which matters as soon as fog is on.
    void DrawCell(unsigned n, uint32_t diffuse, float z = 0.5f, uint32_t specular = 0)
    {
        unsigned x, y;
        Cell(n, &x, &y);
        DrawPixels(x, y, x + 3, y + 3, diffuse, z, specular);
    }
    // The CPU twin of DrawCell: it must paint exactly the nine pixels that the quad with the same
    // n covers, or comparisons fail at the cell's edges.
    void FillCell(Image* image, unsigned n, uint32_t argb)
    {
        unsigned x, y;
        Cell(n, &x, &y);
        for (unsigned j = y; j < y + 3; ++j)
            for (unsigned i = x; i < x + 3; ++i)
                image->At(i, j) = argb;
    }
    // The expected image starts as the cleared target, so a cell that must be rejected is checked
    // simply by not filling it, and stray pixels between cells show as differences.
    Image Background(uint32_t argb)
    {
        Image image;
        image.width = image.height = TARGET;
        image.pixels.assign(TARGET * TARGET, argb);
        return image;
    }

    ID3d9Texture* m_target = nullptr;
    ID3d9Surface* m_depth = nullptr;
};

// One blend factor of Direct3D for a channel (c: 0..2 colour, 3 alpha).
float Factor(uint32_t blend, const float src[4], const float dst[4], unsigned c)
{
    switch (blend) {
        case 1:
            return 0.0f;
        case 2:
            return 1.0f;
        case 3:
            return src[c];
        case 4:
            return 1.0f - src[c];
        case 5:
            return src[3];
        case 6:
            return 1.0f - src[3];
        case 7:
            return dst[3];
        case 8:
            return 1.0f - dst[3];
        case 9:
            return dst[c];
        case 10:
            return 1.0f - dst[c];
        case 11:
            // Saturated source alpha. With a source alpha of 100 and a destination alpha of 160
            // the colour factor is min(100, 255 - 160) / 255 = 95 / 255, while the alpha channel
            // takes 1.
            return c == 3 ? 1.0f : std::min(src[3], 1.0f - dst[3]);
        default:
            return 1.0f;
    }
}

// Works on channels scaled to 0..1 and rounds once at the end. With source alpha 100, red 220 over
// red 40 and factors 5 and 6, the sum is 220 * 100 / 255 + 40 * 155 / 255 = 110.6, stored as 111.
uint32_t Blend(uint32_t srcArgb, uint32_t dstArgb, uint32_t srcBlend, uint32_t dstBlend,
               uint32_t op)
{
    float src[4], dst[4];
    // Alpha comes last so that index 3 is alpha in both arrays, as Factor expects when it reads
    // src[3] and dst[3].
    const unsigned shifts[4] = {16, 8, 0, 24};
    for (unsigned c = 0; c < 4; ++c) {
        src[c] = float(Channel(srcArgb, shifts[c])) / 255.0f;
        dst[c] = float(Channel(dstArgb, shifts[c])) / 255.0f;
    }
    uint32_t out = 0;
    for (unsigned c = 0; c < 4; ++c) {
        float s = src[c] * Factor(srcBlend, src, dst, c),
              d = dst[c] * Factor(dstBlend, src, dst, c);
        float r;
        switch (op) {
            case 2:
                r = s - d;
                break;
            case 3:
                r = d - s;
                break;
            // Minimum and maximum ignore the blend factors, so they read the unscaled channels
            // instead of s and d.
            case 4:
                r = std::min(src[c], dst[c]);
                break;
            case 5:
                r = std::max(src[c], dst[c]);
                break;
            default:
                r = s + d;
                break;
        }
        // Sums above 1 and negative differences are clamped before the conversion to an unsigned
        // value, as a fixed-point target does.
        out |= uint32_t(std::lround(std::clamp(r, 0.0f, 1.0f) * 255.0f)) << shifts[c];
    }
    return out;
}

TEST_F(D3d9GlState, BlendModesMatchTheirFormulas)
{
    // The channels differ within each colour and between the two, so a swapped channel or a
    // mixed-up factor changes the result.
    const uint32_t background = Argb(160, 40, 120, 200), source = Argb(100, 220, 60, 10);
    struct Mode
    {
        uint32_t src, dst, op;
    };
    std::vector<Mode> modes;
    // Eleven source factors with five destination factors, all added, make 55 modes; the four
    // other operations below bring the count to 59.
    for (uint32_t src = 1; src <= 11; ++src)
        for (uint32_t dst : {1u, 3u, 6u, 7u, 10u})
            modes.push_back({src, dst, 1});
    for (uint32_t op = 2; op <= 5; ++op)
        modes.push_back({5, 2, op});
    // The grid holds 100 cells. Further modes would be drawn outside the target, and FillCell
    // would write past the image.
    ASSERT_LE(modes.size(), 100u);
    // The same with the state caches off, where every draw applies all state.
    for (bool caching : {true, false}) {
        D3d9GlSetStateCaching(caching);
        m_device->Clear(D3D9_CLEAR_TARGET, background, 1.0f, 0);
        m_device->SetRenderState(RS_ALPHABLENDENABLE, 1);
        Image want = Background(background);
        // Each mode has its own cell and the target is cleared once per pass, so one read-back
        // checks all modes and the cell number of a wrong pixel gives the mode.
        for (unsigned n = 0; n < modes.size(); ++n) {
            m_device->SetRenderState(RS_SRCBLEND, modes[n].src);
            m_device->SetRenderState(RS_DESTBLEND, modes[n].dst);
            m_device->SetRenderState(RS_BLENDOP, modes[n].op);
            DrawCell(n, source);
            FillCell(&want, n,
                     Blend(source, background, modes[n].src, modes[n].dst, modes[n].op));
        }
        ExpectImagesMatch(ReadTarget(), want, true);
    }
    // The loop ends with caching off. The switch is a free function rather than part of one
    // device, so it is set back for later tests; StatesReachGlOnlyWhenTheyChange depends on the
    // caches.
    D3d9GlSetStateCaching(true);
}

TEST_F(D3d9GlState, AlphaTestComparesWithTheReference)
{
    // The values just below, at and just above the reference of 128 tell strict comparisons from
    // inclusive ones; 0 and 255 cover the ends of the range.
    const unsigned alphas[6] = {0, 1, 127, 128, 129, 255};
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    m_device->SetRenderState(RS_ALPHATESTENABLE, 1);
    m_device->SetRenderState(RS_ALPHAREF, 128);
    Image want = Background(0);
    unsigned n = 0;
    for (uint32_t func = 1; func <= 8; ++func) {
        m_device->SetRenderState(RS_ALPHAFUNC, func);
        for (unsigned a : alphas) {
            // Indexed by the comparison number, 1 (never) to 8 (always); slot 0 only pads.
            // Function 5, greater, owns cells 24 to 29 and passes alphas 129 and 255, so cells 28
            // and 29 are filled.
            bool pass[9] = {false,    false,    a<128, a == 128, a <= 128, a> 128,
                            a != 128, a >= 128, true};
            uint32_t color = Argb(a, 255, 255, 255);
            DrawCell(n, color);
            if (pass[func])
                FillCell(&want, n, color);
            // The cell advances for rejected draws as well, which keeps drawing and expectation on
            // the same cell.
            ++n;
        }
    }
    ExpectImagesMatch(ReadTarget(), want, true);
}

TEST_F(D3d9GlState, VertexAndTableFogMixTheFogColour)
{
    const uint32_t fogColor = Argb(255, 30, 60, 240), color = Argb(255, 250, 200, 10);
    m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0, 1.0f, 0);
    m_device->SetRenderState(RS_FOGENABLE, 1);
    m_device->SetRenderState(RS_FOGCOLOR, fogColor);
    Image want = Background(0);
    // A factor of 1 leaves the drawn colour and 0 gives pure fog. Fog does not touch alpha, which
    // stays 255. Factor 64 / 255 turns red 250 into 62.7 + 22.5, so 85.
    auto mix = [&](float f) {
        uint32_t out = 0xFF000000;
        for (unsigned shift = 0; shift < 24; shift += 8)
            out |= uint32_t(std::lround(f * float(Channel(color, shift)) +
                                        (1.0f - f) * float(Channel(fogColor, shift))))
                   << shift;
        return out;
    };
    // Vertex fog: the factor travels in the specular alpha.
    const unsigned factors[5] = {0, 64, 128, 200, 255};
    for (unsigned i = 0; i < 5; ++i) {
        DrawCell(i, color, 0.5f, Argb(factors[i], 0, 0, 0));
        FillCell(&want, i, mix(float(factors[i]) / 255.0f));
    }
    // Linear table fog by depth between 0.25 and 0.75.
    m_device->SetRenderState(RS_FOGTABLEMODE, 3);
    // Start and end are float states, so they are passed as bits.
    m_device->SetRenderState(RS_FOGSTART, FloatBits(0.25f));
    m_device->SetRenderState(RS_FOGEND, FloatBits(0.75f));
    const float depths[5] = {0.1f, 0.3f, 0.5f, 0.6f, 0.9f};
    for (unsigned i = 0; i < 5; ++i) {
        // These draws leave the specular alpha at 0, which would mean full fog if the vertex
        // factor still applied. The cell at depth 0.1 expects the plain colour, so the test also
        // shows that table fog replaces vertex fog.
        DrawCell(10 + i, color, depths[i]);
        // The factor is (end - depth) / (end - start): depth 0.3 gives 0.45 / 0.5 = 0.9 and depth
        // 0.6 gives 0.3. Depths 0.1 and 0.9 lie outside the range and clamp to 1 and 0.
        FillCell(&want, 10 + i, mix(std::clamp((0.75f - depths[i]) / 0.5f, 0.0f, 1.0f)));
    }
    ExpectImagesMatch(ReadTarget(), want, true);
}

TEST_F(D3d9GlState, DepthFunctionsCompareWithTheBuffer)
{
    m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0, 0.5f, 0);
    m_device->SetRenderState(RS_ZENABLE, 1);
    // With writes off the buffer keeps the cleared 0.5 throughout, so all 24 draws compare with
    // the same value.
    m_device->SetRenderState(RS_ZWRITEENABLE, 0);
    Image want = Background(0);
    // The middle depth equals the clear value. The inclusive and equality functions therefore
    // depend on the clear and the draw arriving at the same stored depth.
    const float depths[3] = {0.25f, 0.5f, 0.75f};
    unsigned n = 0;
    for (uint32_t func = 1; func <= 8; ++func) {
        m_device->SetRenderState(RS_ZFUNC, func);
        for (float z : depths) {
            bool pass[9] = {false,     false,     z<0.5f, z == 0.5f, z <= 0.5f, z> 0.5f,
                            z != 0.5f, z >= 0.5f, true};
            // Green carries the depth, 63, 127 or 191, so a wrong cell in the failure message
            // shows which depth was drawn.
            uint32_t color = Argb(255, 255, unsigned(z * 255), 0);
            DrawCell(n, color, z);
            if (pass[func])
                FillCell(&want, n, color);
            ++n;
        }
    }
    ExpectImagesMatch(ReadTarget(), want, true);
    // Depth writes: a nearer quad hides a later farther one.
    m_device->SetRenderState(RS_ZWRITEENABLE, 1);
    m_device->SetRenderState(RS_ZFUNC, 4);
    // Cell 99 was not used above and still holds depth 0.5. The blue quad passes less-or-equal and
    // stores 0.1, so the green one at 0.2 must fail; without the write it would pass and cover the
    // blue.
    DrawCell(99, Argb(255, 0, 0, 255), 0.1f);
    DrawCell(99, Argb(255, 0, 255, 0), 0.2f);
    FillCell(&want, 99, Argb(255, 0, 0, 255));
    ExpectImagesMatch(ReadTarget(), want, true);
}

TEST_F(D3d9GlState, ColourWriteMasksKeepTheirChannels)
{
    // A mid value in every channel shows both errors: a masked channel that changes leaves 0x40,
    // and an enabled one that is not written stays there.
    const uint32_t background = Argb(0x40, 0x40, 0x40, 0x40);
    m_device->Clear(D3D9_CLEAR_TARGET, background, 1.0f, 0);
    Image want = Background(background);
    for (uint32_t mask = 0; mask < 16; ++mask) {
        m_device->SetRenderState(RS_COLORWRITEENABLE, mask);
        DrawCell(mask, 0xFFFFFFFF);
        // White sets the enabled channels to 0xFF, so OR-ing 0xFF over 0x40 gives the result. Mask
        // 5 enables red and blue and expects 0x40FF40FF.
        uint32_t expect = background;
        const unsigned shifts[4] = {16, 8, 0, 24}; // red 1, green 2, blue 4, alpha 8
        for (unsigned bit = 0; bit < 4; ++bit)
            if (mask & (1u << bit))
                expect |= 0xFFu << shifts[bit];
        FillCell(&want, mask, expect);
    }
    m_device->SetRenderState(RS_COLORWRITEENABLE, 0xF);
    ExpectImagesMatch(ReadTarget(), want, true);
}

TEST_F(D3d9GlState, CullingByScreenWinding)
{
    // The quad's triangles run clockwise on the screen.
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    Image want = Background(0);
    const uint32_t modes[3] = {1, 2, 3}; // none, clockwise, counter-clockwise
    for (unsigned i = 0; i < 3; ++i) {
        m_device->SetRenderState(RS_CULLMODE, modes[i]);
        DrawCell(i, 0xFFFFFFFF);
        // Mode 2 removes clockwise triangles, so cell 1 alone keeps the background. Direct3D
        // counts y downwards and GL upwards; a winding turned the wrong way would empty cell 2
        // instead.
        if (modes[i] != 2)
            FillCell(&want, i, 0xFFFFFFFF);
    }
    ExpectImagesMatch(ReadTarget(), want, true);
}

TEST_F(D3d9GlState, StatesReachGlOnlyWhenTheyChange)
{
    // The counters belong to the layer's own device class, not to the interface, hence the cast.
    auto* device = static_cast<D3d9Gl::CDevice*>(m_device);
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    m_device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(RS_SRCBLEND, 5);
    m_device->SetRenderState(RS_DESTBLEND, 6);
    m_device->SetSamplerState(0, 5, 2);
    DrawCell(0, 0x80FFFFFF);
    // The counts are taken after a draw that has already carried the first states to GL, so the
    // steps below are measured from a settled device.
    unsigned changes = device->m_stats.glStateChanges;
    unsigned samplers = device->m_stats.samplerChanges;
    unsigned programs = device->m_stats.programsBuilt;
    // The same values again: nothing reaches GL.
    m_device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(RS_SRCBLEND, 5);
    m_device->SetRenderState(RS_DESTBLEND, 6);
    m_device->SetSamplerState(0, 5, 2);
    DrawCell(1, 0x80FFFFFF);
    EXPECT_EQ(device->m_stats.glStateChanges, changes);
    EXPECT_EQ(device->m_stats.samplerChanges, samplers);
    EXPECT_EQ(device->m_stats.programsBuilt, programs);
    // One blend factor: one GL call.
    m_device->SetRenderState(RS_DESTBLEND, 2);
    DrawCell(2, 0x80FFFFFF);
    // The source factor and the other states are unchanged, so the count must rise by exactly one.
    EXPECT_EQ(device->m_stats.glStateChanges, changes + 1);
    // A new stage operation builds one program, once.
    m_device->SetTextureStageState(0, 1, 4);
    DrawCell(3, 0x80FFFFFF);
    DrawCell(4, 0x80FFFFFF);
    // The operation changed from 2 to 4, and two draws follow: the first may build a program, the
    // second has to reuse it.
    EXPECT_EQ(device->m_stats.programsBuilt, programs + 1);
    // Back to the first states: the program is cached.
    m_device->SetTextureStageState(0, 1, 2);
    DrawCell(5, 0x80FFFFFF);
    // A cache that kept just the latest program would build the first one again and reach programs
    // + 2.
    EXPECT_EQ(device->m_stats.programsBuilt, programs + 1);
}

TEST_F(D3d9GlState, FragmentsAreCountedPerFrameWhileAsked)
{
    if (!D3d9GlSetFragmentCounting(true))
        GTEST_SKIP() << "GL counts no fragments here";
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    D3d9GlCounters before{}, after{};
    D3d9GlGetCounters(&before);
    // A frame over the whole target, then one over a cell: counted when
    // each is shown.
    DrawPixels(0, 0, TARGET, TARGET, 0xFFFFFFFF);
    D3d9GlGetCounters(&after);
    // The draw alone adds nothing to the total, because a frame's count is added when it is
    // presented.
    EXPECT_EQ(after.fragments, before.fragments);
    m_device->Present();
    D3d9GlGetCounters(&after);
    const uint64_t whole = after.fragments - before.fragments;
    EXPECT_GE(whole, uint64_t(TARGET * TARGET));
    DrawCell(0, 0xFFFFFFFF);
    m_device->Present();
    D3d9GlGetCounters(&before);
    // The roles of the two structures swap here: before holds the newer total and after the older
    // one. The second frame must count at least the 9 pixels of its cell, yet fewer than the full
    // frame.
    EXPECT_GE(before.fragments - after.fragments, 9u);
    EXPECT_LT(before.fragments - after.fragments, whole);
    // Off: nothing more is counted.
    D3d9GlSetFragmentCounting(false);
    DrawPixels(0, 0, TARGET, TARGET, 0xFFFFFFFF);
    m_device->Present();
    D3d9GlGetCounters(&after);
    // Compared with before, which holds the total read after the second frame.
    EXPECT_EQ(after.fragments, before.fragments);
}

// ---------------------------------------------------------------------------
// Every kind of stage program compiles and links.

GLuint Compile(GLenum kind, const std::string& source, std::string* log)
{
    // On success the caller owns the shader and the log is left alone. On failure the shader is
    // deleted, the log receives the driver's message, cut to the buffer, and 0 is returned.
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[1024] = {};
        glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
        *log = buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

D3d9Gl::StageKey BaseKey()
{
    D3d9Gl::StageKey key;
    // Clears the whole key, padding included, so stages after the first and fields not set below
    // start at 0.
    memset(&key, 0, sizeof key);
    key.stageCount = 1;
    // The values are given by position, so a change in the order of the stage's fields must be
    // carried over here and to the second stage in EveryStageProgramKindCompiles.
    key.stages[0] = {4, 1, 2, 1, 2, 1, 2, 1, 1, 0, 1, 0};
    return key;
}

TEST_F(D3d9GlState, EveryStageProgramKindCompiles)
{
    std::vector<D3d9Gl::StageKey> keys;
    // 25 operations with three texture kinds make 75 keys. Colour and alpha share the operation,
    // so each one is generated for both.
    for (uint8_t op = 2; op <= 26; ++op)
        for (uint8_t texture = 0; texture <= 2; ++texture) {
            D3d9Gl::StageKey key = BaseKey();
            key.stages[0].colorOp = key.stages[0].alphaOp = op;
            key.stages[0].texture = texture;
            // A second stage reads what a bump stage leaves.
            key.stageCount = 2;
            key.stages[1] = {4, 1, 2, 1, 2, 1, 2, 1, 1, 1, 1, 0};
            keys.push_back(key);
        }
    for (uint8_t source = 0; source <= 6; ++source)
        for (uint8_t modifier : {0, 0x10, 0x20, 0x30}) {
            D3d9Gl::StageKey key = BaseKey();
            // The low bits select the source and the high bits modify it: 0x10 complements and
            // 0x20 replicates alpha, so 0x32 is the texture's alpha, replicated and complemented.
            key.stages[0].colorArg0 = key.stages[0].colorArg1 = key.stages[0].colorArg2 =
                uint8_t(source | modifier);
            key.stages[0].alphaArg0 = key.stages[0].alphaArg1 = key.stages[0].alphaArg2 =
                uint8_t(source | modifier);
            key.stages[0].colorOp = 26; // three arguments
            keys.push_back(key);
        }
    for (uint8_t func = 1; func <= 8; ++func)
        for (uint8_t fog = 0; fog <= 4; ++fog) {
            D3d9Gl::StageKey key = BaseKey();
            key.alphaFunc = func;
            key.fog = fog;
            // Specular is on for fog kinds 1 and 3 and off for 0, 2 and 4, which tries both
            // settings without doubling the 40 keys.
            key.specular = fog & 1;
            keys.push_back(key);
        }
    {
        D3d9Gl::StageKey key = BaseKey();
        key.stages[0].projected = 1;
        key.stages[0].resultArg = 5;
        keys.push_back(key);
        key.stageCount = 8;
        // All eight stages are rewritten from the base, so the projected and resultArg settings of
        // the previous key do not carry over. Coordinate sets run backwards from 7 to 0 and the
        // texture kinds alternate between 1 and 2.
        for (unsigned s = 0; s < 8; ++s) {
            key.stages[s] = BaseKey().stages[0];
            key.stages[s].texCoord = uint8_t(7 - s);
            key.stages[s].texture = uint8_t(1 + s % 2);
        }
        keys.push_back(key);
    }
    std::string log;
    // One vertex shader is linked with each generated fragment shader, so a mismatch between their
    // interfaces fails at the link step even when both compile.
    GLuint vs = Compile(GL_VERTEX_SHADER, D3d9Gl::VsFixed(true), &log);
    ASSERT_NE(vs, 0u) << log;
    for (const D3d9Gl::StageKey& key : keys) {
        std::string source = D3d9Gl::FsGenerate(key);
        GLuint fs = Compile(GL_FRAGMENT_SHADER, source, &log);
        ASSERT_NE(fs, 0u) << log << "\n" << source;
        GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        EXPECT_TRUE(ok) << source;
        // Deleting the program detaches its shaders; the fragment shader then goes at once, while
        // the vertex shader stays for the next key.
        glDeleteProgram(program);
        glDeleteShader(fs);
    }
    glDeleteShader(vs);
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

TEST_F(D3d9GlState, StencilOperationsAndComparisons)
{
    enum : uint32_t
    {
        RS_STENCILENABLE = 52,
        RS_STENCILPASS = 55,
        RS_STENCILFUNC = 56,
        RS_STENCILREF = 57,
    };
    m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_STENCIL, 0, 1.0f, 0);
    m_device->SetRenderState(RS_STENCILENABLE, 1);
    m_device->SetRenderState(RS_STENCILFUNC, 8); // always
    m_device->SetRenderState(RS_STENCILREF, 5);
    m_device->SetRenderState(RS_STENCILPASS, 3); // replace: cells 0, 1, 2 hold 5
    // The preparing draws change the stencil alone, with colour writes masked off.
    m_device->SetRenderState(RS_COLORWRITEENABLE, 0);
    for (unsigned n = 0; n < 3; ++n)
        DrawCell(n, 0);
    m_device->SetRenderState(RS_STENCILPASS, 4); // saturating increment: cell 1 holds 6
    DrawCell(1, 0);
    m_device->SetRenderState(RS_STENCILPASS, 5); // saturating decrement: cell 2 holds 4
    DrawCell(2, 0);
    // Saturation is what this cell tests: a wrapping decrement would leave 255, and the less
    // comparison would then pass where it must fail.
    DrawCell(3, 0); // 0 stays 0
    m_device->SetRenderState(RS_COLORWRITEENABLE, 0xF);
    m_device->SetRenderState(RS_STENCILPASS, 1); // keep
    // Reference 5 against each cell's value: equal, less (5 < stencil) and
    // greater.
    const uint32_t funcs[3] = {3, 2, 5};
    const unsigned stencil[4] = {5, 6, 4, 0};
    for (unsigned row = 0; row < 3; ++row) {
        // Only colour is cleared between rows. The stencil values prepared above must last through
        // all three comparisons, which is also why the pass operation is set to keep.
        m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
        m_device->SetRenderState(RS_STENCILFUNC, funcs[row]);
        for (unsigned n = 0; n < 4; ++n)
            DrawCell(n, 0xFFFFFFFF);
        Image got = ReadTarget();
        for (unsigned n = 0; n < 4; ++n) {
            // The reference stands on the left of the comparison. For less, 5 < 6 lets cell 1
            // through and no other; for greater, cells 2 and 3 pass with 4 and 0.
            bool pass = row == 0 ? 5 == stencil[n] : row == 1 ? 5 < stencil[n] : 5 > stencil[n];
            unsigned x, y;
            Cell(n, &x, &y);
            // Reads the centre pixel of the cell, away from its edges, and wants an exact match,
            // since the draw is pure white over 0.
            EXPECT_EQ(got.At(x + 1, y + 1), pass ? 0xFFFFFFFFu : 0u)
                << "function " << funcs[row] << ", cell " << n;
        }
    }
}

TEST_F(D3d9GlState, BumpEnvironmentMapMovesTheNextStagesCoordinates)
{
    // Stage 0 holds du = 32 / 127 everywhere; through the identity matrix
    // it moves stage 1's lookups a quarter of the texture to the right.
    ID3d9Texture* bump = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3D9_FMT_V8U8, D3D9_POOL_MANAGED, &bump),
              D3D9_OK);
    D3d9LockedRect locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D9_OK);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x) {
            // Rows are addressed through the pitch, which may be larger than the 8 bytes that four
            // texels take.
            uint8_t* texel =
                static_cast<uint8_t*>(locked.bits) + y * unsigned(locked.pitch) + 2 * x;
            texel[0] = 32; // du
            texel[1] = 0;  // dv
        }
    bump->UnlockRect(0);
    ID3d9Texture* stripes = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 1, 1, 0, D3D9_FMT_X8R8G8B8, D3D9_POOL_MANAGED, &stripes),
              D3D9_OK);
    const uint32_t colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    ASSERT_EQ(stripes->LockRect(0, &locked, nullptr, 0), D3D9_OK);
    memcpy(locked.bits, colors, sizeof colors);
    stripes->UnlockRect(0);

    m_device->SetTexture(0, bump);
    m_device->SetTexture(1, stripes);
    m_device->SetTextureStageState(0, 1, 22); // bump environment map
    // States 7 and 10 are the diagonal of the 2 x 2 bump matrix; the other two entries are not set
    // here.
    m_device->SetTextureStageState(0, 7, FloatBits(1.0f));
    m_device->SetTextureStageState(0, 10, FloatBits(1.0f));
    m_device->SetTextureStageState(1, 1, 2); // select argument 1: the texture
    m_device->SetTextureStageState(1, 2, 2);
    m_device->SetTextureStageState(1, 11, 0); // the same coordinates
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    DrawPixels(0, 0, TARGET, TARGET, 0xFFFFFFFF);
    Image want = Background(0);
    for (unsigned y = 0; y < TARGET; ++y)
        for (unsigned x = 0; x < TARGET; ++x) {
            // At x = 0, u is 0.016 + 0.252 = 0.268, which falls in stripe 1, green. At x = 31, u
            // is 1.236; times 4 gives index 4, which the remainder wraps to red, as a repeating
            // texture does.
            float u = (float(x) + 0.5f) / float(TARGET) + 32.0f / 127.0f;
            want.At(x, y) = colors[unsigned(u * 4.0f) % 4];
        }
    ExpectImagesMatch(ReadTarget(), want);
    // The textures are unbound before the test gives up its own references, so the device is not
    // left using them.
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    stripes->Release();
    bump->Release();
}

} // namespace
} // namespace d3d9test
