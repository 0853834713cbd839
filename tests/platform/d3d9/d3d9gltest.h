// Fixture of the OpenGL Direct3D 9 layer's tests: a headless device with a
// 64 x 64 back buffer and a depth-stencil buffer, read-back of targets, and
// comparison with reference images computed on the CPU.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"

namespace d3d9test {

const unsigned SIZE = 64;

// A pre-transformed vertex with diffuse and specular colours and one
// texture set.
struct TlVertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
const uint32_t TL_FVF =
    D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_SPECULAR | (1u << D3D9_FVF_TEXCOUNT_SHIFT);

// An image of ARGB words, rows from the top.
struct Image
{
    unsigned width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t& At(unsigned x, unsigned y) { return pixels[size_t(y) * width + x]; }
    uint32_t At(unsigned x, unsigned y) const { return pixels[size_t(y) * width + x]; }
};

inline uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

inline unsigned Channel(uint32_t argb, unsigned shift)
{
    return (argb >> shift) & 0xFF;
}

// Pixels differing by more than `tolerance` in any compared channel; with
// `alpha` false the alpha channel is left out. The first difference is
// described in `first`.
unsigned CountDifferences(const Image& got, const Image& want, unsigned tolerance, bool alpha,
                          std::string* first);

// Fails unless at most 0.5% of the pixels differ by more than 2 in a channel.
void ExpectImagesMatch(const Image& got, const Image& want, bool alpha = false);

class GlDevice : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // The current render target read back (A8R8G8B8 and X8R8G8B8 targets).
    Image ReadTarget();
    // A square A8R8G8B8 render-target texture and its level's surface (both
    // the caller's to release).
    void MakeTargetTexture(unsigned size, ID3d9Texture** texture, ID3d9Surface** surface);
    // Fills the viewport-sized quad from (x0, y0) to (x1, y1) in pixels with
    // texture coordinates 0..1 and the given colours.
    void DrawQuad(float x0, float y0, float x1, float y1, uint32_t diffuse, float z = 0.5f,
                  uint32_t specular = 0);
    // A quad covering exactly the pixels x0..x1-1, y0..y1-1.
    void DrawPixels(unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint32_t diffuse,
                    float z = 0.5f, uint32_t specular = 0)
    {
        DrawQuad(float(x0) - 0.5f, float(y0) - 0.5f, float(x1) - 0.5f, float(y1) - 0.5f, diffuse, z,
                 specular);
    }

    ID3d9* m_d3d = nullptr;
    ID3d9Device* m_device = nullptr;
};

} // namespace d3d9test
