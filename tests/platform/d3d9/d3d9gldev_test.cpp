// The OpenGL Direct3D 9 layer: the Direct3D object, device life, clears,
// targets, buffers and read-back.
#include "tests/platform/d3d9/d3d9gltest.h"

namespace d3d9test {
namespace {

Image Filled(unsigned width, unsigned height, uint32_t argb)
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * height, argb);
    return image;
}

TEST(D3d9GlObject, ReportsOneAdapterWithShaderModel2)
{
    ID3d9* d3d = D3d9GlCreate(D3D9_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(D3d9GlCreate(31), nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3d9Caps caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3D9_DEVTYPE_HAL, &caps), D3D9_OK);
    EXPECT_EQ(caps.vertexShaderVersion, D3d9VsVersion(2, 0));
    EXPECT_EQ(caps.pixelShaderVersion, D3d9PsVersion(2, 0));
    EXPECT_GE(caps.maxVertexShaderConst, 256u);
    EXPECT_EQ(caps.maxTextureBlendStages, 8u);
    EXPECT_GT(d3d->GetAdapterModeCount(0, D3D9_FMT_X8R8G8B8), 0u);
    // Formats: textures, targets and depth.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, 1, D3D9_FMT_X8R8G8B8, 0, D3D9_RTYPE_TEXTURE, D3D9_FMT_A4L4),
              D3D9_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, 1, D3D9_FMT_X8R8G8B8, D3D9_USAGE_RENDERTARGET,
                                     D3D9_RTYPE_TEXTURE, D3D9_FMT_A8R8G8B8),
              D3D9_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, 1, D3D9_FMT_X8R8G8B8, D3D9_USAGE_RENDERTARGET,
                                     D3D9_RTYPE_TEXTURE, D3D9_FMT_DXT1),
              D3D9_ERR_NOT_AVAILABLE);
    EXPECT_EQ(
        d3d->CheckDepthStencilMatch(0, 1, D3D9_FMT_X8R8G8B8, D3D9_FMT_A8R8G8B8, D3D9_FMT_D24S8),
        D3D9_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, 1, D3D9_FMT_X8R8G8B8, D3D9_FMT_A8R8G8B8, D3D9_FMT_L8),
              D3D9_ERR_NOT_AVAILABLE);
    uint32_t quality = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, 1, D3D9_FMT_X8R8G8B8, true, 4, &quality),
              D3D9_ERR_NOT_AVAILABLE);
    // Video memory: the default, a setting in range, and refusals.
    EXPECT_EQ(d3d->GetDisplayMemoryMegabytes(), D3D9GL_DEFAULT_VIDEO_MEMORY_MB);
    EXPECT_TRUE(D3d9GlSetVideoMemoryMegabytes(1024));
    uint32_t bytes = 0;
    EXPECT_EQ(d3d->GetAvailableVideoMemory(&bytes), D3D9_OK);
    EXPECT_EQ(bytes, 1024u << 20);
    EXPECT_FALSE(D3d9GlSetVideoMemoryMegabytes(0));
    EXPECT_FALSE(D3d9GlSetVideoMemoryMegabytes(4096));
    EXPECT_EQ(d3d->GetDisplayMemoryMegabytes(), 1024u);
    EXPECT_TRUE(D3d9GlSetVideoMemoryMegabytes(D3D9GL_DEFAULT_VIDEO_MEMORY_MB));
    EXPECT_EQ(d3d->Release(), 0u);
}

using D3d9GlDevice = GlDevice;

TEST_F(D3d9GlDevice, ClearsTheWholeTargetThenOnlyTheViewport)
{
    ASSERT_EQ(m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL,
                              Argb(255, 10, 20, 30), 1.0f, 0),
              D3D9_OK);
    ExpectImagesMatch(ReadTarget(), Filled(SIZE, SIZE, Argb(255, 10, 20, 30)));

    D3d9Viewport viewport = {8, 16, 20, 10, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D9_OK);
    // Colour writes are off, yet a clear fills the viewport.
    m_device->SetRenderState(168, 0);
    ASSERT_EQ(m_device->Clear(D3D9_CLEAR_TARGET, Argb(255, 200, 100, 50), 1.0f, 0), D3D9_OK);
    Image want = Filled(SIZE, SIZE, Argb(255, 10, 20, 30));
    for (unsigned y = 16; y < 26; ++y)
        for (unsigned x = 8; x < 28; ++x)
            want.At(x, y) = Argb(255, 200, 100, 50);
    ExpectImagesMatch(ReadTarget(), want);
}

TEST_F(D3d9GlDevice, PreTransformedQuadsCoverExactlyTheirPixels)
{
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    DrawPixels(3, 5, 17, 9, Argb(255, 255, 0, 0));
    DrawPixels(40, 0, 64, 64, Argb(255, 0, 255, 0));
    Image want = Filled(SIZE, SIZE, Argb(255, 0, 0, 0));
    for (unsigned y = 5; y < 9; ++y)
        for (unsigned x = 3; x < 17; ++x)
            want.At(x, y) = Argb(255, 255, 0, 0);
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 40; x < 64; ++x)
            want.At(x, y) = Argb(255, 0, 255, 0);
    Image got = ReadTarget();
    std::string first;
    EXPECT_EQ(CountDifferences(got, want, 2, false, &first), 0u) << first;
}

TEST_F(D3d9GlDevice, RenderTargetTexturesAndStretchRect)
{
    ID3d9Texture* texture = nullptr;
    ID3d9Surface* surface = nullptr;
    MakeTargetTexture(32, &texture, &surface);
    if (HasFatalFailure())
        return;
    ID3d9Surface* back = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &back), D3D9_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D9_OK);
    // The viewport follows the new target.
    D3d9Viewport viewport;
    m_device->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 32u);
    // The target is smaller than the depth buffer: draw without it.
    ID3d9Surface* depth = nullptr;
    ASSERT_EQ(m_device->GetDepthStencilSurface(&depth), D3D9_OK);
    m_device->SetDepthStencilSurface(nullptr);
    m_device->Clear(D3D9_CLEAR_TARGET, Argb(128, 0, 0, 255), 1.0f, 0);
    m_device->SetTextureStageState(0, 5, 0); // alpha from the diffuse colour
    DrawPixels(0, 0, 16, 32, Argb(64, 255, 255, 0));
    Image want = Filled(32, 32, Argb(128, 0, 0, 255));
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 16; ++x)
            want.At(x, y) = Argb(64, 255, 255, 0);
    ExpectImagesMatch(ReadTarget(), want, true);

    // Stretch the 32 x 32 target over the left half of the back buffer, and
    // its top left quarter (point filtered) over the right half.
    ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D9_OK);
    m_device->SetDepthStencilSurface(depth);
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    D3d9Rect left = {0, 0, 32, 64}, quarter = {0, 0, 16, 16}, right = {32, 0, 64, 64};
    ASSERT_EQ(m_device->StretchRect(surface, nullptr, back, &left, D3D9_TEXF_POINT), D3D9_OK);
    ASSERT_EQ(m_device->StretchRect(surface, &quarter, back, &right, D3D9_TEXF_POINT), D3D9_OK);
    Image wantBack = Filled(SIZE, SIZE, Argb(255, 0, 0, 0));
    for (unsigned y = 0; y < 64; ++y) {
        for (unsigned x = 0; x < 32; ++x)
            wantBack.At(x, y) = x < 16 ? Argb(255, 255, 255, 0) : Argb(255, 0, 0, 255);
        for (unsigned x = 32; x < 64; ++x)
            wantBack.At(x, y) = Argb(255, 255, 255, 0);
    }
    ExpectImagesMatch(ReadTarget(), wantBack);
    // A read-back needs a system-memory surface of the target's size.
    ID3d9Surface* small = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(16, 16, D3D9_FMT_X8R8G8B8, D3D9_POOL_SYSTEMMEM,
                                                    &small),
              D3D9_OK);
    EXPECT_EQ(m_device->GetRenderTargetData(back, small), D3D9_ERR_INVALID_CALL);
    small->Release();
    depth->Release();
    back->Release();
    surface->Release();
    texture->Release();
}

// What is drawn into a target texture, with the back buffer's larger depth
// buffer attached as the graphics back end leaves it, is what a later pass
// samples from it onto the back buffer; drawing into it again shows in the
// next pass.
TEST_F(D3d9GlDevice, ASecondPassSamplesWhatWasDrawnIntoATargetTexture)
{
    const unsigned T = 32, AT = 16; // the target's size; where it lands
    ID3d9Texture* texture = nullptr;
    ID3d9Surface* surface = nullptr;
    MakeTargetTexture(T, &texture, &surface);
    if (HasFatalFailure())
        return;
    ID3d9Surface* back = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &back), D3D9_OK);
    m_device->SetSamplerState(0, 5, D3D9_TEXF_POINT); // magnification
    m_device->SetSamplerState(0, 6, D3D9_TEXF_POINT); // minification
    const uint32_t red = Argb(255, 255, 0, 0), green = Argb(255, 0, 255, 0),
                   yellow = Argb(255, 255, 255, 0), blue = Argb(255, 0, 0, 255);
    // Into the target: red on the left at depth 0.5, then green over all of
    // it at 0.7, which the depth test keeps off the red.
    auto drawTarget = [&](uint32_t topColour) {
        ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D9_OK);
        m_device->SetRenderState(7, 1); // depth test
        m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0, 1.0f, 0);
        m_device->SetTexture(0, nullptr);
        DrawPixels(0, 0, T / 2, T, red, 0.5f);
        DrawPixels(0, 0, T, T, green, 0.7f);
        if (topColour)
            DrawPixels(0, 0, T, T / 4, topColour, 0.1f);
    };
    // Onto the back buffer: the target texel for pixel at (AT, AT).
    auto sample = [&]() {
        EXPECT_EQ(m_device->SetRenderTarget(0, back), D3D9_OK);
        m_device->SetRenderState(7, 0);
        m_device->Clear(D3D9_CLEAR_TARGET, blue, 1.0f, 0);
        m_device->SetTexture(0, texture);
        DrawPixels(AT, AT, AT + T, AT + T, 0xFFFFFFFF);
        m_device->SetTexture(0, nullptr);
        return ReadTarget();
    };
    auto want = [&](uint32_t topColour) {
        Image image = Filled(SIZE, SIZE, blue);
        for (unsigned y = 0; y < T; ++y)
            for (unsigned x = 0; x < T; ++x)
                image.At(AT + x, AT + y) = topColour && y < T / 4 ? topColour
                                           : x < T / 2            ? red
                                                                  : green;
        return image;
    };
    drawTarget(0);
    ExpectImagesMatch(sample(), want(0));
    drawTarget(yellow);
    ExpectImagesMatch(sample(), want(yellow));
    back->Release();
    surface->Release();
    texture->Release();
}

TEST_F(D3d9GlDevice, IndexedDrawsFromLockedBuffers)
{
    // Two quads' vertices in one buffer, written by two locks; the second
    // draw takes its vertices through the base vertex.
    ID3d9VertexBuffer* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(8 * sizeof(TlVertex),
                                           D3D9_USAGE_WRITEONLY | D3D9_USAGE_DYNAMIC, TL_FVF,
                                           D3D9_POOL_DEFAULT, &vb),
              D3D9_OK);
    ID3d9IndexBuffer* ib = nullptr;
    ASSERT_EQ(m_device->CreateIndexBuffer(6 * 2, D3D9_USAGE_WRITEONLY, D3D9_FMT_INDEX16,
                                          D3D9_POOL_DEFAULT, &ib),
              D3D9_OK);
    auto quad = [](TlVertex* v, float x0, float y0, float x1, float y1, uint32_t c) {
        v[0] = {x0, y0, 0.5f, 1, c, 0, 0, 0};
        v[1] = {x1, y0, 0.5f, 1, c, 0, 1, 0};
        v[2] = {x0, y1, 0.5f, 1, c, 0, 0, 1};
        v[3] = {x1, y1, 0.5f, 1, c, 0, 1, 1};
    };
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 4 * sizeof(TlVertex), &data, D3D9_LOCK_DISCARD), D3D9_OK);
    quad(static_cast<TlVertex*>(data), -0.5f, -0.5f, 31.5f, 63.5f, Argb(255, 255, 0, 0));
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D9_ERR_INVALID_CALL); // already locked
    ASSERT_EQ(vb->Unlock(), D3D9_OK);
    ASSERT_EQ(vb->Lock(4 * sizeof(TlVertex), 4 * sizeof(TlVertex), &data, D3D9_LOCK_NOOVERWRITE),
              D3D9_OK);
    quad(static_cast<TlVertex*>(data), 31.5f, -0.5f, 63.5f, 63.5f, Argb(255, 0, 0, 255));
    ASSERT_EQ(vb->Unlock(), D3D9_OK);
    EXPECT_EQ(vb->Lock(8 * sizeof(TlVertex), 4, &data, 0), D3D9_ERR_INVALID_CALL);
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D9_OK);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    memcpy(data, indices, sizeof indices);
    ASSERT_EQ(ib->Unlock(), D3D9_OK);

    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    m_device->SetStreamSource(0, vb, 0, sizeof(TlVertex));
    m_device->SetIndices(ib);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3D9_PT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D9_OK);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3D9_PT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D9_OK);
    Image want = Filled(SIZE, SIZE, 0);
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x)
            want.At(x, y) = x < 32 ? Argb(255, 255, 0, 0) : Argb(255, 0, 0, 255);
    ExpectImagesMatch(ReadTarget(), want);
    // Vertices and indices beyond their buffers are refused.
    EXPECT_EQ(m_device->DrawPrimitive(D3D9_PT_TRIANGLESTRIP, 4, 2), D3D9_OK);
    EXPECT_EQ(m_device->DrawPrimitive(D3D9_PT_TRIANGLESTRIP, 5, 2), D3D9_ERR_INVALID_CALL);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3D9_PT_TRIANGLELIST, 0, 0, 4, 2, 2),
              D3D9_ERR_INVALID_CALL);
    ib->Release();
    vb->Release();
}

TEST_F(D3d9GlDevice, ResetMakesANewBackBuffer)
{
    D3d9PresentParams params = {};
    params.backBufferWidth = 32;
    params.backBufferHeight = 16;
    params.backBufferFormat = D3D9_FMT_X8R8G8B8;
    params.windowed = 1;
    params.enableAutoDepthStencil = 1;
    params.autoDepthStencilFormat = D3D9_FMT_D16;
    ASSERT_EQ(m_device->Reset(&params), D3D9_OK);
    ID3d9Surface* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, &back), D3D9_OK);
    D3d9SurfaceDesc desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.width, 32u);
    EXPECT_EQ(desc.height, 16u);
    back->Release();
    // D16 has no stencil.
    EXPECT_EQ(m_device->Clear(D3D9_CLEAR_STENCIL, 0, 1.0f, 0), D3D9_ERR_INVALID_CALL);
    EXPECT_EQ(m_device->Clear(D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, Argb(255, 1, 2, 3), 1.0f, 0),
              D3D9_OK);
    ExpectImagesMatch(ReadTarget(), Filled(32, 16, Argb(255, 1, 2, 3)));
    EXPECT_EQ(m_device->Present(), D3D9_OK);
}

TEST_F(D3d9GlDevice, ResourcesOutliveTheirDeviceAsShells)
{
    ID3d9Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 0, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &texture),
              D3D9_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    ID3d9VertexBuffer* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0, D3D9_POOL_MANAGED, &vb), D3D9_OK);
    EXPECT_EQ(m_device->Release(), 0u);
    m_device = nullptr;
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D9_OK);
    EXPECT_EQ(vb->Unlock(), D3D9_OK);
    ID3d9Surface* level = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &level), D3D9_ERR_INVALID_CALL);
    vb->Release();
    texture->Release();
}

} // namespace
} // namespace d3d9test

namespace d3d9test {
namespace {

TEST_F(D3d9GlDevice, TwoDevicesKeepTheirOwnContexts)
{
    D3d9PresentParams params = {};
    params.backBufferWidth = 16;
    params.backBufferHeight = 16;
    params.backBufferFormat = D3D9_FMT_X8R8G8B8;
    params.windowed = 1;
    ID3d9Device* other = nullptr;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, nullptr, 0, &params, &other), D3D9_OK);
    // Interleaved calls land on their own device.
    EXPECT_EQ(m_device->Clear(D3D9_CLEAR_TARGET, Argb(255, 255, 0, 0), 1.0f, 0), D3D9_OK);
    EXPECT_EQ(other->Clear(D3D9_CLEAR_TARGET, Argb(255, 0, 255, 0), 1.0f, 0), D3D9_OK);
    DrawPixels(0, 0, 8, 8, Argb(255, 0, 0, 255));
    Image mine = ReadTarget();
    EXPECT_EQ(mine.At(0, 0), Argb(255, 0, 0, 255));
    EXPECT_EQ(mine.At(20, 20), Argb(255, 255, 0, 0));
    ID3d9Surface* back = nullptr;
    ASSERT_EQ(other->GetBackBuffer(0, 0, &back), D3D9_OK);
    ID3d9Surface* copy = nullptr;
    ASSERT_EQ(
        other->CreateOffscreenPlainSurface(16, 16, D3D9_FMT_X8R8G8B8, D3D9_POOL_SYSTEMMEM, &copy),
        D3D9_OK);
    ASSERT_EQ(other->GetRenderTargetData(back, copy), D3D9_OK);
    D3d9LockedRect locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D9_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[0] & 0xFFFFFF, 0x00FF00u);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    EXPECT_EQ(other->Release(), 0u);
    // The first device still draws after the other's context is gone.
    DrawPixels(8, 8, 16, 16, Argb(255, 255, 255, 0));
    EXPECT_EQ(ReadTarget().At(10, 10), Argb(255, 255, 255, 0));
}

// The overlay's text lines: glyphs in their cells, 16 pixels a line, clipped
// to the area, nothing written beyond it.
TEST_F(GlDevice, OverlayTextLinesDrawGlyphsInTheirCellsAndClip)
{
    const uint32_t width = 20, height = 32;
    std::vector<uint8_t> intensity(width * height + 16, 0x5A);
    const char16_t* lines[] = {u"H-", u"\u00e9WWWWWW", u"WWW"};
    ASSERT_EQ(m_device->RenderTextLines(lines, 3, width, height, intensity.data()), D3D9_OK);
    auto lit = [&](uint32_t x, uint32_t y) { return intensity[y * width + x] == 255; };
    // H: both sides on every row of its glyph, the bar on the fourth; '-' one bar.
    for (uint32_t row = 0; row < 7; ++row) {
        EXPECT_TRUE(lit(0, 4 + row));
        EXPECT_TRUE(lit(4, 4 + row));
        EXPECT_EQ(lit(2, 4 + row), row == 3);
        EXPECT_EQ(lit(6 + 2, 4 + row), row == 3);
        EXPECT_FALSE(lit(5, 4 + row)); // the gap between cells
    }
    // The second line: a box for a character beyond the font, glyphs past
    // the right edge clipped (nothing spills into the rows below).
    for (uint32_t x = 0; x < 5; ++x)
        EXPECT_TRUE(lit(x, 20));
    for (uint32_t x = 0; x < width; ++x) {
        EXPECT_EQ(intensity[3 * width + x], 0) << x; // above the glyphs: cleared
        EXPECT_EQ(intensity[19 * width + x], 0) << x;
        EXPECT_EQ(intensity[27 * width + x], 0) << x;
        EXPECT_EQ(intensity[31 * width + x], 0) << x;
    }
    // The third line starts below the area: nothing written beyond it.
    for (size_t i = size_t(width) * height; i < intensity.size(); ++i)
        EXPECT_EQ(intensity[i], 0x5A);
    EXPECT_EQ(m_device->RenderTextLines(lines, 3, width, height, nullptr), D3D9_ERR_INVALID_CALL);
}

} // namespace
} // namespace d3d9test
