#include "base/rtl/rtllog.h"
#include "engine/map/terrain/terrain.h"

#include <cmath>
#include <vector>

namespace {

// Adds the unit vector along (x, y, 96) to the sum.
inline void AddFace(float x, float y, float sum[3])
{
    float scale = 1.0f / std::sqrt(x * x + y * y + 96.0f * 96.0f);
    sum[0] += x * scale;
    sum[1] += y * scale;
    sum[2] += 96.0f * scale;
}

size_t ChunkOrderIndex(TrnDims dims, unsigned x, unsigned y)
{
    unsigned chunk = (y / 32) * (dims.x / 32) + x / 32;
    return size_t(chunk) * 1024 + (y % 32) * 32 + (x % 32);
}

} // namespace

void TrnComputeIntensity(TrnDims dims, const float lightDir[3], const float* heights, uint8_t* out)
{
    ASSERT_MSG(lightDir[1] == 0, "lightDir.y == 0");
    std::vector<float> rows(size_t(dims.x) * dims.y);
    for (unsigned y = 0; y < dims.y; ++y)
        for (unsigned x = 0; x < dims.x; ++x)
            rows[size_t(y) * dims.x + x] = heights[ChunkOrderIndex(dims, x, y)];
    // The sample's normal is the sum of the unit normals of the four faces
    // around it: with neighbours 96 units apart each face normal lies along
    // (a, b, 96) for two height differences a, b. A neighbour outside the
    // grid takes the sample's own height.
    for (unsigned y = 0; y < dims.y; ++y) {
        const float* row = rows.data() + size_t(y) * dims.x;
        const float* above = y ? row - dims.x : row;
        const float* below = y + 1 < dims.y ? row + dims.x : row;
        for (unsigned x = 0; x < dims.x; ++x) {
            float h = row[x];
            float h0 = above[x];                        // (x, y - 1)
            float h1 = x ? row[x - 1] : h;              // (x - 1, y)
            float h3 = x + 1 < dims.x ? row[x + 1] : h; // (x + 1, y)
            float h4 = below[x];                        // (x, y + 1)
            float n[3] = {0, 0, 0};
            AddFace(h1 - h, h0 - h, n);
            AddFace(h - h3, h0 - h, n);
            AddFace(h1 - h, h - h4, n);
            AddFace(h - h3, h - h4, n);
            float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            float dot = (n[0] * lightDir[0] + n[2] * lightDir[2]) / length;
            dot = dot < 0 ? 0 : dot > 1 ? 1 : dot;
            float dark = 1 - dot;
            float value = std::round(255.0f * (1 - dark * dark * dark * dark));
            out[ChunkOrderIndex(dims, x, y)] = uint8_t(value);
        }
    }
}
