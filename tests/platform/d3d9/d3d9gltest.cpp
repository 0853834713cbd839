/*
 * Gives the tests a headless OpenGL-backed Direct3D 9 device for each test, ways to draw and read
 * back pixels, and an image comparison with tolerances. SetUp makes the device or skips the test
 * when no context can be had, and TearDown checks that the last reference to the device is gone.
 * Drawing goes through pre-transformed quads; ReadTarget copies the bound target to system memory,
 * and the result goes to ExpectImagesMatch beside a CPU-made reference. The log sink and the
 * availability probe are shared by the whole process.
 */
#include "tests/platform/d3d9/d3d9gltest.h"

#include <cstdio>
#include <cstdlib>

#include "base/rtl/rtllog.h"

namespace d3d9test {

namespace {

// The layer's log lines (refused programs, incomplete targets) show in the
// test output.
void PrintLog(int severity, const char16_t* text)
{
    // Characters outside ASCII become question marks, one for each UTF-16 unit.
    std::string narrow;
    for (const char16_t* c = text; *c; ++c)
        narrow += *c < 128 ? char(*c) : '?';
    fprintf(stderr, "log %d: %s\n", severity, narrow.c_str());
}

// Mesa's software rasteriser draws on the calling thread and keeps no shader
// cache on disk: its worker and cache threads would only load the shared
// machine, and the leak check that ends sanitizer builds does not always
// stop them cleanly. Its compiler skips the optimisation passes, which cost
// more than the few pixels each test program draws. Set before any GL is
// made.
[[maybe_unused]] const bool s_quietDriver = setenv("LP_NUM_THREADS", "0", 0) == 0 &&
                                            setenv("MESA_SHADER_CACHE_DISABLE", "true", 0) == 0 &&
                                            setenv("GALLIVM_PERF", "nopt", 0) == 0;

} // namespace

unsigned CountDifferences(const Image& got, const Image& want, unsigned tolerance, bool alpha,
                          std::string* first)
{
    unsigned count = 0;
    // The loops follow the size of want, so got must be at least as large; ExpectImagesMatch
    // asserts equal sizes first.
    for (unsigned y = 0; y < want.height; ++y)
        for (unsigned x = 0; x < want.width; ++x) {
            uint32_t g = got.At(x, y), w = want.At(x, y);
            bool bad = false;
            // Alpha sits in the top byte, so stopping at 24 bits leaves it out.
            for (unsigned shift = 0; shift < (alpha ? 32u : 24u); shift += 8)
                bad |=
                    unsigned(std::abs(int(Channel(g, shift)) - int(Channel(w, shift)))) > tolerance;
            if (bad) {
                if (!count && first) {
                    char text[96];
                    snprintf(text, sizeof text, "(%u, %u): got %08X, want %08X", x, y, g, w);
                    *first = text;
                }
                ++count;
            }
        }
    return count;
}

void ExpectImagesMatch(const Image& got, const Image& want, bool alpha)
{
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    std::string first;
    unsigned bad = CountDifferences(got, want, 2, alpha, &first);
    // Allows one pixel in 200 to differ by more than 2 in a channel. On a 32 x 32 target that is 5
    // pixels, as 5 * 200 <= 1024, so a wholly wrong 3 x 3 cell still fails.
    EXPECT_LE(bad * 200u, want.width * want.height) << bad << " pixels differ, first " << first;
}

void GlDevice::SetUp()
{
    // The static initialiser runs once per process, so the sink is not added again for each test.
    static bool s_sink = (LogAddSink(PrintLog), true);
    (void)s_sink;
    static std::string s_why;
    static bool s_available = D3d9GlHeadlessAvailable(&s_why);
    // The skip returns with no device made; derived fixtures have to check for that before they go
    // on.
    if (!s_available)
        GTEST_SKIP() << "no headless OpenGL 3.3 core here: " << s_why;
    m_d3d = D3d9GlCreate(D3D9_VERSION);
    ASSERT_NE(m_d3d, nullptr);
    D3d9PresentParams params = {};
    params.backBufferWidth = SIZE;
    params.backBufferHeight = SIZE;
    params.backBufferFormat = D3D9_FMT_X8R8G8B8;
    params.backBufferCount = 1;
    params.swapEffect = D3D9_SWAPEFFECT_DISCARD;
    params.windowed = 1;
    params.enableAutoDepthStencil = 1;
    params.autoDepthStencilFormat = D3D9_FMT_D24S8;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, nullptr,
                                  D3D9_CREATE_HARDWARE_VERTEXPROCESSING, &params, &m_device),
              D3D9_OK);
    ASSERT_NE(m_device, nullptr);
    // Plain pre-transformed drawing: no culling, no depth test.
    m_device->SetRenderState(22, 1);
    m_device->SetRenderState(7, 0);
    m_device->SetFVF(TL_FVF);
}

void GlDevice::TearDown()
{
    if (m_device) {
        // A test that still holds a reference to the device fails here.
        EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d)
        m_d3d->Release();
}

Image GlDevice::ReadTarget()
{
    Image image;
    ID3d9Surface* target = nullptr;
    EXPECT_EQ(m_device->GetRenderTarget(0, &target), D3D9_OK);
    // An empty image is returned, whose size then fails the comparison in ExpectImagesMatch.
    if (!target)
        return image;
    D3d9SurfaceDesc desc;
    target->GetDesc(&desc);
    ID3d9Surface* copy = nullptr;
    EXPECT_EQ(m_device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format,
                                                    D3D9_POOL_SYSTEMMEM, &copy),
              D3D9_OK);
    EXPECT_EQ(m_device->GetRenderTargetData(target, copy), D3D9_OK);
    D3d9LockedRect locked = {};
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3D9_LOCK_READONLY), D3D9_OK);
    image.width = desc.width;
    image.height = desc.height;
    image.pixels.resize(size_t(desc.width) * desc.height);
    // Copies row by row, since the locked pitch may exceed the row's width. Four bytes per pixel
    // are assumed, so the target must have a 32-bit format.
    for (unsigned y = 0; y < desc.height; ++y)
        memcpy(&image.pixels[size_t(y) * desc.width],
               static_cast<uint8_t*>(locked.bits) + size_t(y) * unsigned(locked.pitch),
               desc.width * 4);
    copy->UnlockRect();
    copy->Release();
    target->Release();
    return image;
}

// The caller owns both references and releases them before the device goes.
void GlDevice::MakeTargetTexture(unsigned size, ID3d9Texture** texture, ID3d9Surface** surface)
{
    ASSERT_EQ(m_device->CreateTexture(size, size, 1, D3D9_USAGE_RENDERTARGET, D3D9_FMT_A8R8G8B8,
                                      D3D9_POOL_DEFAULT, texture),
              D3D9_OK);
    ASSERT_EQ((*texture)->GetSurfaceLevel(0, surface), D3D9_OK);
}

void GlDevice::DrawQuad(float x0, float y0, float x1, float y1, uint32_t diffuse, float z,
                        uint32_t specular)
{
    // Strip order: top left, top right, bottom left, bottom right. The first triangle is clockwise
    // on the screen, and texture coordinates run from 0 to 1 across the quad.
    TlVertex quad[4] = {
        {x0, y0, z, 1.0f, diffuse, specular, 0.0f, 0.0f},
        {x1, y0, z, 1.0f, diffuse, specular, 1.0f, 0.0f},
        {x0, y1, z, 1.0f, diffuse, specular, 0.0f, 1.0f},
        {x1, y1, z, 1.0f, diffuse, specular, 1.0f, 1.0f},
    };
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(TlVertex)), D3D9_OK);
}

} // namespace d3d9test
