// Textures of the OpenGL Direct3D 9 layer: every format the back end maps,
// drawn texel for pixel and compared with a CPU decoding of the same bits;
// cube faces; mip levels and the level of detail.
#include <cmath>
#include <random>

#include "platform/d3d9/d3d9glint.h"
#include "tests/platform/d3d9/d3d9gltest.h"

namespace d3d9test {
namespace {

// Draws textured quads into a small target and compares the pixels read back with colours worked
// out on the CPU. For the format test, Decode turns the locked bits of a level into the expected
// ARGB words, with Expand, Rgb565 and DxtColors doing the bit arithmetic. The fixture
// D3d9GlTexture holds the target, which a test binds by calling UseTextureTarget before it draws.
// The cube and mip tests fill faces or levels with flat colours instead, so a pixel's colour tells
// which face or level was read. One further test draws nothing and follows the reference counts of
// a level's surface.
const unsigned TEX = 32;

// Scales a value of the given width to 0..255, rounding to nearest by adding half the divisor.
// With 5 bits, 16 becomes (4080 + 15) / 31 = 132, and the maximum 31 becomes exactly 255. The
// width must be at least 1, or the divisor is zero.
unsigned Expand(unsigned value, unsigned bits)
{
    unsigned max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

// Red sits in the top five bits, green in the middle six and blue in the low five. The format has
// no alpha, so the result is opaque.
uint32_t Rgb565(uint16_t v)
{
    return Argb(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
}

// The four colours of a DXT colour block.
void DxtColors(const uint8_t* block, bool fourColor, uint32_t colors[4])
{
    // The two end colours are stored low byte first. They are kept as 16-bit words because their
    // numeric order selects the block's mode below.
    uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    colors[0] = Rgb565(c0);
    colors[1] = Rgb565(c1);
    // Weighted mean of the end colours per channel, rounded to nearest. The weights must add up to
    // d so that a channel stays within 0..255: for ends 255 and 0, weights 2, 1 of 3 give (510 +
    // 1) / 3 = 170. Alpha is opaque from the start and left out of the loop.
    auto mix = [&](unsigned w0, unsigned w1, unsigned d) {
        uint32_t out = 0xFF000000;
        for (unsigned shift = 0; shift < 24; shift += 8)
            out |= ((Channel(colors[0], shift) * w0 + Channel(colors[1], shift) * w1 + d / 2) / d)
                   << shift;
        return out;
    };
    // A DXT1 block picks its mode by the order of its end colours, and equal ends fall into the
    // three-colour mode. The other DXT formats pass fourColor as true, so the order has no effect
    // for them.
    if (fourColor || c0 > c1) {
        colors[2] = mix(2, 1, 3);
        colors[3] = mix(1, 2, 3);
    } else {
        colors[2] = mix(1, 1, 2);
        colors[3] = 0; // transparent black
    }
}

// Decodes one texel of `format` at (x, y) of a level with `pitch`.
uint32_t Decode(uint32_t format, const uint8_t* bits, unsigned pitch, unsigned x, unsigned y)
{
    const uint8_t* p = bits + size_t(y) * pitch;
    switch (format) {
        case D3D9_FMT_A8R8G8B8:
        case D3D9_FMT_X8R8G8B8: {
            uint32_t v;
            memcpy(&v, p + 4 * x, 4);
            // The fourth byte of an X8R8G8B8 texel holds arbitrary bits, here random ones, and
            // must read as opaque.
            return format == D3D9_FMT_X8R8G8B8 ? v | 0xFF000000 : v;
        }
        case D3D9_FMT_R8G8B8:
            // Texels are stored blue first in memory, hence the descending byte order.
            return Argb(255, p[3 * x + 2], p[3 * x + 1], p[3 * x]);
        case D3D9_FMT_R5G6B5:
            return Rgb565(uint16_t(p[2 * x] | p[2 * x + 1] << 8));
        case D3D9_FMT_X1R5G5B5:
        case D3D9_FMT_A1R5G5B5: {
            unsigned v = p[2 * x] | p[2 * x + 1] << 8;
            // With X1R5G5B5 the top bit is ignored and alpha is opaque; with A1R5G5B5 that bit
            // switches alpha between 0 and 255.
            unsigned a = format == D3D9_FMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
            return Argb(a, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
        }
        case D3D9_FMT_A4R4G4B4: {
            unsigned v = p[2 * x] | p[2 * x + 1] << 8;
            // Multiplying by 17 repeats the four bits in both halves of the byte, so 15 gives 255
            // and 8 gives 136.
            return Argb((v >> 12) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
        }
        case D3D9_FMT_R32F: {
            float f;
            memcpy(&f, p + 4 * x, 4);
            // Channels the format lacks read as one. The value must lie in 0..1, as the test
            // ensures, since Argb does not mask its arguments and a larger red would spill into
            // alpha.
            return Argb(255, unsigned(std::lround(f * 255.0f)), 255, 255);
        }
        case D3D9_FMT_A8L8:
            return Argb(p[2 * x + 1], p[2 * x], p[2 * x], p[2 * x]);
        case D3D9_FMT_A4L4:
            return Argb((p[x] >> 4) * 17, (p[x] & 15) * 17, (p[x] & 15) * 17, (p[x] & 15) * 17);
        case D3D9_FMT_L8:
            return Argb(255, p[x], p[x], p[x]);
        case D3D9_FMT_A8:
            return Argb(p[x], 0, 0, 0);
        case D3D9_FMT_V8U8: {
            // Signed byte to colour: 127 is one, and negative values become 0 because the target
            // cannot hold them. For example 64 gives 64 / 127 * 255 = 128.5, rounded to 129.
            auto snorm = [](uint8_t c) {
                return unsigned(std::lround(std::max(float(int8_t(c)) / 127.0f, 0.0f) * 255.0f));
            };
            return Argb(255, snorm(p[2 * x]), snorm(p[2 * x + 1]), 255);
        }
        default:
            break;
    }
    // DXT: blocks of 4 x 4 texels.
    bool alphaBlock = format != D3D9_FMT_DXT1;
    // The pitch spans a row of blocks, not of texels. For DXT5 the texel (13, 6) lies in block row
    // 1, block column 3, at pitch + 48.
    const uint8_t* block = bits + size_t(y / 4) * pitch + size_t(x / 4) * (alphaBlock ? 16 : 8);
    // Position inside the block and its running index: texel (13, 6) has bx = 1, by = 2 and i = 9.
    unsigned bx = x % 4, by = y % 4, i = by * 4 + bx;
    // In the 16-byte formats the eight alpha bytes come first and the colour block follows them.
    const uint8_t* colorBlock = alphaBlock ? block + 8 : block;
    uint32_t colors[4];
    DxtColors(colorBlock, alphaBlock, colors);
    // After the two end colours comes one byte per row of texels, two bits per texel, with the
    // leftmost texel in the lowest bits.
    uint32_t color = colors[(colorBlock[4 + by] >> (2 * bx)) & 3];
    if (!alphaBlock)
        return color;
    unsigned alpha;
    // Explicit alpha, four bits per texel with the lower half of a byte first: i = 9 reads the
    // upper half of byte 4. DXT2 decodes like DXT3, and DXT4 like DXT5 below; the stored colour is
    // returned as it is, without undoing any premultiplication.
    if (format == D3D9_FMT_DXT2 || format == D3D9_FMT_DXT3) {
        alpha = ((block[i / 2] >> (4 * (i % 2))) & 15) * 17;
    } else {
        unsigned a0 = block[0], a1 = block[1];
        // The 48 bits of codes are joined into one integer because a three-bit code can straddle
        // two bytes, as texel 2 does with bits 6..8.
        uint64_t codes = 0;
        for (unsigned k = 0; k < 6; ++k)
            codes |= uint64_t(block[2 + k]) << (8 * k);
        unsigned code = (codes >> (3 * i)) & 7;
        // Codes 0 and 1 are the ends themselves. If a0 > a1 the other six are steps between them:
        // a0 = 210, a1 = 0 and code 2 give (1260 + 3) / 7 = 180. Otherwise only four steps lie
        // between, and codes 6 and 7 mean 0 and 255.
        if (code == 0)
            alpha = a0;
        else if (code == 1)
            alpha = a1;
        else if (a0 > a1)
            alpha = ((8 - code) * a0 + (code - 1) * a1 + 3) / 7;
        else if (code == 6)
            alpha = 0;
        else if (code == 7)
            alpha = 255;
        else
            alpha = ((6 - code) * a0 + (code - 1) * a1 + 2) / 5;
    }
    return (color & 0xFFFFFF) | alpha << 24;
}

// Adds a render target of TEX x TEX pixels to the device fixture, so that a full quad maps one
// texel to one pixel. It is not made in SetUp: a test that draws calls UseTextureTarget first.
class D3d9GlTexture : public GlDevice
{
  protected:
    // Draws into a 32 x 32 A8R8G8B8 target texture.
    void UseTextureTarget()
    {
        ASSERT_EQ(m_device->CreateTexture(TEX, TEX, 1, D3D9_USAGE_RENDERTARGET, D3D9_FMT_A8R8G8B8,
                                          D3D9_POOL_DEFAULT, &m_targetTexture),
                  D3D9_OK);
        ID3d9Surface* surface = nullptr;
        ASSERT_EQ(m_targetTexture->GetSurfaceLevel(0, &surface), D3D9_OK);
        ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D9_OK);
        // The bound surface is held by the device, so the local reference can go at once.
        surface->Release();
        // Without a depth buffer the quads' z cannot hide anything, and the fixture's 64 x 64
        // buffer is not paired with the smaller target.
        m_device->SetDepthStencilSurface(nullptr);
    }
    void TearDown() override
    {
        // Null when the test never asked for a target. The reference is given back before the base
        // class tears the device down.
        if (m_targetTexture)
            m_targetTexture->Release();
        GlDevice::TearDown();
    }
    ID3d9Texture* m_targetTexture = nullptr;
};

TEST_F(D3d9GlTexture, EveryFormatSamplesAsItsCpuDecoding)
{
    UseTextureTarget();
    static const struct
    {
        uint32_t format;
        unsigned bytes; // per texel, or per block
        bool block;
        const char* name;
    } s_formats[] = {
        {D3D9_FMT_A8R8G8B8, 4, false, "A8R8G8B8"},
        {D3D9_FMT_X8R8G8B8, 4, false, "X8R8G8B8"},
        {D3D9_FMT_R8G8B8, 3, false, "R8G8B8"},
        {D3D9_FMT_R5G6B5, 2, false, "R5G6B5"},
        {D3D9_FMT_X1R5G5B5, 2, false, "X1R5G5B5"},
        {D3D9_FMT_A1R5G5B5, 2, false, "A1R5G5B5"},
        {D3D9_FMT_A4R4G4B4, 2, false, "A4R4G4B4"},
        {D3D9_FMT_R32F, 4, false, "R32F"},
        {D3D9_FMT_A8L8, 2, false, "A8L8"},
        {D3D9_FMT_A4L4, 1, false, "A4L4"},
        {D3D9_FMT_L8, 1, false, "L8"},
        {D3D9_FMT_A8, 1, false, "A8"},
        {D3D9_FMT_V8U8, 2, false, "V8U8"},
        {D3D9_FMT_DXT1, 8, true, "DXT1"},
        {D3D9_FMT_DXT2, 16, true, "DXT2"},
        {D3D9_FMT_DXT3, 16, true, "DXT3"},
        {D3D9_FMT_DXT4, 16, true, "DXT4"},
        {D3D9_FMT_DXT5, 16, true, "DXT5"},
    };
    // A fixed seed gives the same texture bits on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const auto& f : s_formats) {
        SCOPED_TRACE(f.name);
        ID3d9Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(TEX, TEX, 1, 0, f.format, D3D9_POOL_MANAGED, &texture),
                  D3D9_OK);
        D3d9LockedRect locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D9_OK);
        // A locked DXT level is addressed in rows of blocks: 8 rows of 64 bytes for DXT1 or 128
        // for the 16-byte formats, against 32 rows of 96 bytes for R8G8B8.
        unsigned rows = f.block ? TEX / 4 : TEX;
        unsigned rowBytes = f.block ? TEX / 4 * f.bytes : TEX * f.bytes;
        ASSERT_GE(unsigned(locked.pitch), rowBytes);
        auto* bits = static_cast<uint8_t*>(locked.bits);
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = 0; x < rowBytes; ++x)
                bits[size_t(y) * unsigned(locked.pitch) + x] = uint8_t(random());
        if (f.format == D3D9_FMT_R32F)
            for (unsigned i = 0; i < TEX * TEX; ++i) {
                // Random bits could form a NaN or a value outside 0..1, so floats are made
                // explicitly; dividing by 999 lets both 0 and 1 occur.
                float value = float(random() % 1000) / 999.0f;
                memcpy(bits + 4 * i, &value, 4);
            }
        if (f.format == D3D9_FMT_V8U8)
            for (unsigned i = 0; i < TEX * TEX * 2; ++i)
                bits[i] &= 0x7F; // positive: the target keeps no negative values
        Image want;
        want.width = want.height = TEX;
        want.pixels.resize(TEX * TEX);
        // The expectation is computed before UnlockRect, because the pointer is valid only while
        // the level is locked.
        for (unsigned y = 0; y < TEX; ++y)
            for (unsigned x = 0; x < TEX; ++x)
                want.At(x, y) = Decode(f.format, bits, unsigned(locked.pitch), x, y);
        ASSERT_EQ(texture->UnlockRect(0), D3D9_OK);

        // A background unlike the expected image, so a quad that fails to draw is noticed.
        m_device->Clear(D3D9_CLEAR_TARGET, 0x12345678, 1.0f, 0);
        m_device->SetTexture(0, texture);
        // White leaves the texels unchanged when the stage multiplies texture and diffuse, which
        // is Direct3D's default for colour.
        DrawPixels(0, 0, TEX, TEX, 0xFFFFFFFF);
        m_device->SetTexture(0, nullptr);
        ExpectImagesMatch(ReadTarget(), want, true);
        texture->Release();
    }
}

TEST_F(D3d9GlTexture, LockedRectanglesUpdatePartsOfALevel)
{
    UseTextureTarget();
    ID3d9Texture* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(TEX, TEX, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &texture),
        D3D9_OK);
    D3d9LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D9_OK);
    for (unsigned y = 0; y < TEX; ++y)
        for (unsigned x = 0; x < TEX; ++x)
            static_cast<uint32_t*>(locked.bits)[y * unsigned(locked.pitch) / 4 + x] = 0xFF0000FF;
    texture->UnlockRect(0);
    // Left, top, right and bottom, the last two exclusive: 8 texels wide and 2 high.
    D3d9Rect rect = {4, 8, 12, 10};
    // The flag keeps this lock from marking the rectangle as changed, so the AddDirtyRect call
    // below is what reports the new texels. The pointer returned is that of the rectangle's
    // corner, hence loops starting at 0.
    ASSERT_EQ(texture->LockRect(0, &locked, &rect, D3D9_LOCK_NO_DIRTY_UPDATE), D3D9_OK);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 8; ++x)
            static_cast<uint32_t*>(locked.bits)[y * unsigned(locked.pitch) / 4 + x] = 0xFFFF0000;
    texture->UnlockRect(0);
    ASSERT_EQ(texture->AddDirtyRect(&rect), D3D9_OK);
    // Its right edge, 33, lies one past the level's width, so the lock must be refused.
    D3d9Rect outside = {30, 30, 33, 31};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3D9_ERR_INVALID_CALL);

    m_device->SetTexture(0, texture);
    DrawPixels(0, 0, TEX, TEX, 0xFFFFFFFF);
    Image want;
    want.width = want.height = TEX;
    want.pixels.assign(TEX * TEX, 0xFF0000FF);
    for (unsigned y = 8; y < 10; ++y)
        for (unsigned x = 4; x < 12; ++x)
            want.At(x, y) = 0xFFFF0000;
    ExpectImagesMatch(ReadTarget(), want, true);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// Like TlVertex but with three texture coordinates, a direction into the cube. The field order
// must match the vertex format set in the test.
struct CubeVertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v, w;
};

TEST_F(D3d9GlTexture, CubeFacesAnswerTheirDirections)
{
    UseTextureTarget();
    ID3d9CubeTexture* cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 1, 0, D3D9_FMT_X8R8G8B8, D3D9_POOL_MANAGED, &cube),
              D3D9_OK);
    // Indexed by face number, in the same order as dirs below: +x, -x, +y, -y, +z, -z.
    const uint32_t colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (unsigned face = 0; face < 6; ++face) {
        D3d9LockedRect locked;
        ASSERT_EQ(cube->LockRect(face, 0, &locked, nullptr, 0), D3D9_OK);
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x)
                static_cast<uint32_t*>(locked.bits)[y * unsigned(locked.pitch) / 4 + x] =
                    colors[face];
        ASSERT_EQ(cube->UnlockRect(face, 0), D3D9_OK);
    }
    static const float dirs[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                     {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    // The last term gives texture set 0 three coordinates instead of the default two; without it
    // the vertices would be read with the wrong layout.
    m_device->SetFVF(D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_SPECULAR |
                     (1u << D3D9_FVF_TEXCOUNT_SHIFT) | (1u << 16));
    m_device->SetTexture(0, cube);
    Image want;
    want.width = want.height = TEX;
    want.pixels.assign(TEX * TEX, 0);
    // Six strips of 5 pixels cover columns 0..29. Columns 30 and 31 keep this clear value, alpha
    // included, and the expected image holds 0 there.
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    for (unsigned face = 0; face < 6; ++face) {
        // Half a pixel is taken off because Direct3D 9 puts pixel centres at whole coordinates:
        // face 2 runs from 9.5 to 14.5 and covers pixels 10..14.
        float x0 = float(face * 5) - 0.5f, x1 = x0 + 5.0f;
        const float* d = dirs[face];
        CubeVertex quad[4] = {
            {x0, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, d[0], d[1], d[2]},
            {x1, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, d[0], d[1], d[2]},
            {x0, 31.5f, 0.5f, 1, 0xFFFFFFFF, 0, d[0], d[1], d[2]},
            {x1, 31.5f, 0.5f, 1, 0xFFFFFFFF, 0, d[0], d[1], d[2]},
        };
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLESTRIP, 2, quad, sizeof(CubeVertex)),
                  D3D9_OK);
        for (unsigned y = 0; y < TEX; ++y)
            for (unsigned x = face * 5; x < face * 5 + 5; ++x)
                want.At(x, y) = colors[face];
    }
    ExpectImagesMatch(ReadTarget(), want, true);
    m_device->SetTexture(0, nullptr);
    cube->Release();
}

const uint32_t GLTEX_LEVEL_COLORS[2] = {0xFFFF0000, 0xFF00FF00};

// A TEX x TEX texture of two levels, level 0 red and level 1 green.
ID3d9Texture* MakeTwoLevelTexture(ID3d9Device* device)
{
    ID3d9Texture* texture = nullptr;
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. On failure null is
    // returned, which callers check; otherwise they own the one reference.
    EXPECT_EQ(device->CreateTexture(TEX, TEX, 2, 0, D3D9_FMT_X8R8G8B8, D3D9_POOL_MANAGED, &texture),
              D3D9_OK);
    for (unsigned level = 0; texture && level < 2; ++level) {
        D3d9SurfaceDesc desc;
        texture->GetLevelDesc(level, &desc);
        EXPECT_EQ(desc.width, TEX >> level);
        D3d9LockedRect locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D9_OK);
        for (unsigned y = 0; y < desc.height; ++y)
            for (unsigned x = 0; x < desc.width; ++x)
                static_cast<uint32_t*>(locked.bits)[y * unsigned(locked.pitch) / 4 + x] =
                    GLTEX_LEVEL_COLORS[level];
        texture->UnlockRect(level);
    }
    return texture;
}

TEST_F(D3d9GlTexture, MipLevelsAndTheLevelOfDetail)
{
    UseTextureTarget();
    ID3d9Texture* texture = MakeTwoLevelTexture(m_device);
    ASSERT_NE(texture, nullptr);
    m_device->SetTexture(0, texture);
    // A point mip filter reads a single level, so the pixels show one pure colour and can be
    // compared exactly.
    m_device->SetSamplerState(0, 7, D3D9_TEXF_POINT); // mip filter
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    DrawPixels(0, 0, TEX, TEX, 0xFFFFFFFF); // full size: level 0
    EXPECT_EQ(ReadTarget().At(5, 5), GLTEX_LEVEL_COLORS[0]);
    // 32 texels over 16 pixels make two texels per pixel, and log2(2) = 1 selects level 1.
    DrawPixels(0, 0, TEX / 2, TEX / 2, 0xFFFFFFFF); // half size: level 1
    EXPECT_EQ(ReadTarget().At(5, 5), GLTEX_LEVEL_COLORS[1]);
    // The level of detail hides level 0.
    EXPECT_EQ(texture->SetLOD(1), 0u);
    EXPECT_EQ(texture->GetLOD(), 1u);
    DrawPixels(0, 0, TEX, TEX, 0xFFFFFFFF);
    // This pixel lies outside the half-size quad and was red after the first draw, so green proves
    // that the new level of detail took effect.
    EXPECT_EQ(ReadTarget().At(20, 20), GLTEX_LEVEL_COLORS[1]);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// A level's surface is one object however often it is asked for (a render
// target set every frame makes nothing new); it keeps its texture alive.
TEST_F(D3d9GlTexture, LevelSurfaceIsOneObjectHoldingItsTexture)
{
    ID3d9Texture* texture = MakeTwoLevelTexture(m_device);
    ASSERT_NE(texture, nullptr);
    ID3d9Surface* first = nullptr;
    ID3d9Surface* again = nullptr;
    // Both calls hand out a reference to the same object, so one Release is owed for either.
    ASSERT_EQ(texture->GetSurfaceLevel(1, &first), D3D9_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(1, &again), D3D9_OK);
    EXPECT_EQ(first, again);
    again->Release();
    EXPECT_EQ(texture->Release(), 1u); // the surface's reference
    D3d9SurfaceDesc desc;
    // The test no longer owns the texture here; the level stays readable only because the surface
    // keeps its texture alive.
    ASSERT_EQ(first->GetDesc(&desc), D3D9_OK);
    EXPECT_EQ(desc.width, TEX / 2);
    D3d9LockedRect locked;
    ASSERT_EQ(first->LockRect(&locked, nullptr, 0), D3D9_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[0], GLTEX_LEVEL_COLORS[1]);
    first->UnlockRect();
    EXPECT_EQ(first->Release(), 0u);
}

// A software rasteriser's anisotropic read costs five times a trilinear one:
// there an anisotropic sampler reads trilinearly, whatever its mip filter. A
// quad squeezing 32 texels into 8 rows reads level 1 so (anisotropically,
// level 0); 32 texels over 23 pixels blend the two levels.
TEST_F(D3d9GlTexture, NoAnisotropicReadOnASoftwareRasteriser)
{
    if (!static_cast<D3d9Gl::CDevice*>(m_device)->m_software)
        GTEST_SKIP() << "a hardware rasteriser filters anisotropically";
    UseTextureTarget();
    ID3d9Texture* texture = MakeTwoLevelTexture(m_device);
    ASSERT_NE(texture, nullptr);
    m_device->SetTexture(0, texture);
    m_device->SetSamplerState(0, 6, D3D9_TEXF_ANISOTROPIC);
    m_device->SetSamplerState(0, 7, D3D9_TEXF_POINT);
    m_device->SetSamplerState(0, 10, 16);
    m_device->Clear(D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    // The rows take four texels per pixel, the columns one. A trilinear read goes by the larger
    // step, log2(4) = 2, which is clamped to the last level, 1.
    DrawPixels(0, 0, TEX, TEX / 4, 0xFFFFFFFF);
    EXPECT_EQ(ReadTarget().At(16, 4), GLTEX_LEVEL_COLORS[1]);
    DrawPixels(0, 0, 23, 23, 0xFFFFFFFF);
    // 32 / 23 is 1.39 texels per pixel, a level of about 0.48, so red and green both come out near
    // half. A point mip filter taken at its word would leave one of them at 0.
    uint32_t blend = ReadTarget().At(11, 11);
    EXPECT_GT(Channel(blend, 16), 64u) << std::hex << blend;
    EXPECT_GT(Channel(blend, 8), 64u) << std::hex << blend;
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

} // namespace
} // namespace d3d9test
