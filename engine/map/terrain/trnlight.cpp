#include "base/rtl/rtllog.h"
#include "engine/map/terrain/terrain.h"

#include <cmath>
#include <vector>

namespace {

struct Vec
{
    double x, y, z;
};

Vec Sub(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec Normalise(Vec v)
{
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 0)
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

Vec Face(Vec q, Vec r, Vec s)
{
    return Normalise(Cross(Sub(s, r), Sub(q, r)));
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
    auto h = [&](int x, int y, float self) {
        if (x < 0 || y < 0 || unsigned(x) >= dims.x || unsigned(y) >= dims.y)
            return double(self);
        return double(rows[size_t(y) * dims.x + unsigned(x)]);
    };
    for (unsigned y = 0; y < dims.y; ++y)
        for (unsigned x = 0; x < dims.x; ++x) {
            float self = rows[size_t(y) * dims.x + x];
            int ix = int(x), iy = int(y);
            Vec p2 = {0, 0, self};
            Vec p0 = {0, -96, h(ix, iy - 1, self)};
            Vec p1 = {-96, 0, h(ix - 1, iy, self)};
            Vec p3 = {96, 0, h(ix + 1, iy, self)};
            Vec p4 = {0, 96, h(ix, iy + 1, self)};
            Vec a = Face(p0, p2, p1), b = Face(p0, p3, p2), c = Face(p1, p2, p4),
                d = Face(p2, p3, p4);
            Vec n =
                Normalise({a.x + b.x + c.x + d.x, a.y + b.y + c.y + d.y, a.z + b.z + c.z + d.z});
            double dot = n.x * lightDir[0] + n.z * lightDir[2];
            dot = dot < 0 ? 0 : dot > 1 ? 1 : dot;
            double dark = 1 - dot;
            double value = std::round(255.0 * (1 - dark * dark * dark * dark));
            out[ChunkOrderIndex(dims, x, y)] = uint8_t(value);
        }
}
