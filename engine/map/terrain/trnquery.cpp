// Basic and intersection queries: ray and segment hits, element sizes, the
// grid and vertex rectangles, the nearest sample of a point, and point
// lists.
#include "engine/map/terrain/trnquery.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grtexture.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnbits.h"
#include "engine/map/terrain/trntex.h"

#include <algorithm>
#include <cmath>

// The length counts multiples of direction, so the cap is in world units only when direction has
// unit length. The capped value is written back before the test, so a miss still turns a length of
// 50000 into 40000.
bool TrnQueryIntersect(CTerrain* terrain, const CVec3& origin, const CVec3& direction,
                       float* length)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(length, "length");
    const float len = std::fmin(*length, TRN_QUERY_MAX_LENGTH);
    *length = len;
    const CVec3 end = {origin.x + direction.x * len, origin.y + direction.y * len,
                       origin.z + direction.z * len};
    float t;
    if (!TrnSegmentHitsTerrain(terrain, origin, end, 0, &t))
        return false;
    *length = t * len;
    return true;
}

bool TrnQuerySegment(CTerrain* terrain, const CVec3& a, const CVec3& b, float* t)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(t, "t");
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    double scale = 1;
    CVec3 end = b;
    // Only the first 40000 units are tested, so the hit must be scaled back to a fraction of a ..
    // b: for 80000 units scale is 0.5, and a hit halfway along the tested part gives t = 0.25. A
    // miss leaves t unwritten.
    if (length > TRN_QUERY_MAX_LENGTH) {
        scale = TRN_QUERY_MAX_LENGTH / length;
        end = {float(a.x + dx * scale), float(a.y + dy * scale), float(a.z + dz * scale)};
    }
    float hit;
    if (!TrnSegmentHitsTerrain(terrain, a, end, 0, &hit))
        return false;
    *t = float(hit * scale);
    return true;
}

void TrnAppendPoints(const CVec3* points, unsigned count, TArray<CVec3>* out)
{
    ASSERT_MSG(out, "out");
    ASSERT_MSG(points || !count, "points");
    // Short lists are kept whole, so a line whose two ends coincide still yields two points.
    if (count <= 2) {
        for (unsigned k = 0; k < count; ++k)
            out->Push(points[k]);
        return;
    }
    // Each point is compared with its successor in the input, not with the last one kept, so a run
    // of close points shrinks to its last: x = 0, 0.05, 0.09, 5 at equal y and z leaves 0.09 and
    // 5.
    for (unsigned k = 0; k + 1 < count; ++k) {
        const CVec3& p = points[k];
        const CVec3& q = points[k + 1];
        if (std::fabs(p.x - q.x) > TRN_LINE_MERGE || std::fabs(p.y - q.y) > TRN_LINE_MERGE ||
            std::fabs(p.z - q.z) > TRN_LINE_MERGE)
            out->Push(p);
    }
    out->Push(points[count - 1]);
}

void TrnGetElementSize(float size[2], unsigned element)
{
    ASSERT_MSG(size, "size");
    switch (element) {
        case 0:
            size[0] = size[1] = float(TRN_CHUNK_SIZE) * XY_DIST;
            break;
        case 1:
            size[0] = size[1] = XY_DIST;
            break;
            DEFAULT_FATAL(element);
    }
}

// The end is exclusive: with dims.x = 64 the sample columns run from 0 to 64, so x1 is 65.
void TrnGetGridRect(TrnRect* rect, const CTerrain* terrain)
{
    ASSERT_MSG(rect, "rect");
    ASSERT_MSG(terrain, "terrain");
    *rect = {0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

bool TrnQueryVertexRect(CTerrain* terrain, const TrnWorldRect& worldRect, unsigned alignment,
                        TrnRect* vertexRect, int32_t centreSample[2], TrnDims* size)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(vertexRect, "vertexRect");
    ASSERT_MSG(worldRect.x1 >= worldRect.x0, "worldRect.x1 >= worldRect.x0");
    ASSERT_MSG(worldRect.y1 >= worldRect.y0, "worldRect.y1 >= worldRect.y0");
    ASSERT_MSG(MathBitCount(alignment) == 1, "MathBitCount(alignment) == 1");
    const TrnWorldRect& t = terrain->worldRect;
    const TrnDims& dims = terrain->dims;
    // Whole samples, kept within what 32 bits and the grid can take.
    auto round = [](double v) {
        // The clamp comes before the integer conversion, which is undefined for values out of
        // range; NaN becomes 0.
        v = std::nearbyint(v);
        return int64_t(std::fmax(-1e9, std::fmin(1e9, std::isnan(v) ? 0.0 : v)));
    };

    // The centre snapped to the 96-unit lattice of world coordinates.
    const double hw = (double(worldRect.x1) - worldRect.x0) / 2;
    const double hh = (double(worldRect.y1) - worldRect.y0) / 2;
    // The lattice is counted from the world origin, not from the terrain's corner. For x from 100
    // to 300 the centre 200 snaps to 192, the span becomes 92 to 292 and the size is 3 - 1 + 1 = 3
    // samples.
    const double cx = XY_DIST * double(round((worldRect.x0 + hw) / XY_DIST));
    const double cy = XY_DIST * double(round((worldRect.y0 + hh) / XY_DIST));
    if (size)
        *size = {uint32_t(round((cx + hw) / XY_DIST) - round((cx - hw) / XY_DIST) + 1),
                 uint32_t(round((cy + hh) / XY_DIST) - round((cy - hh) / XY_DIST) + 1)};
    // Neither this sample nor the size above is clipped to the terrain, so the centre can be
    // negative or lie past the last sample.
    if (centreSample) {
        centreSample[0] = int32_t(round((cx - t.x0) / XY_DIST));
        centreSample[1] = int32_t(round((t.y1 - cy) / XY_DIST));
    }

    // Clamped to the terrain; a rectangle beside it covers no sample.
    const double X0 = std::max(cx - hw, double(t.x0)), X1 = std::min(cx + hw, double(t.x1));
    const double Y0 = std::max(cy - hh, double(t.y0)), Y1 = std::min(cy + hh, double(t.y1));
    auto limit = [](int64_t v, uint32_t most) {
        return uint32_t(std::clamp<int64_t>(v, 0, int64_t(most)));
    };
    int64_t x0 = round((X0 - t.x0) / XY_DIST), x1 = round((X1 - t.x0) / XY_DIST) + 1;
    // Rows count down from the top edge y1, so the larger world y gives the first row. The + 1
    // makes the ends exclusive.
    int64_t y0 = round((t.y1 - Y1) / XY_DIST), y1 = round((t.y1 - Y0) / XY_DIST) + 1;
    TrnRect r = {limit(x0, dims.x + 1), limit(y0, dims.y + 1), limit(x1, dims.x + 1),
                 limit(y1, dims.y + 1)};
    if (alignment > 1) {
        const uint32_t mask = alignment - 1;
        r.x0 &= ~mask;
        r.y0 &= ~mask;
        // Aligned ends stop at dims, not dims + 1, which leaves out the extra last column and row.
        // With alignment 32 and dims.x = 64, columns 33 .. 50 become 32 .. 64. The sum is made in
        // 64 bits so that rounding up can't wrap.
        r.x1 = std::min<uint64_t>((uint64_t(r.x1) + mask) & ~uint64_t(mask), dims.x);
        r.y1 = std::min<uint64_t>((uint64_t(r.y1) + mask) & ~uint64_t(mask), dims.y);
    }
    *vertexRect = r;
    // The rectangle has been written even when it is empty and the result is false.
    return r.x0 < r.x1 && r.y0 < r.y1;
}

bool TrnQuerySample(CTerrain* terrain, float x, float y, TrnCoord* coord)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(coord, "coord");
    return TrnPointToSample(terrain->worldRect, terrain->m_gridDims, x, y, coord);
}

bool TrnIsPointLit(CTerrain* terrain, float x, float y)
{
    ASSERT_MSG(terrain, "terrain");
    const TrnWorldRect& r = terrain->worldRect;
    // Written as a negated test so that NaN coordinates are rejected too.
    if (!(x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1))
        return false;
    // Position in chunks from the top-left corner: the whole part picks the chunk, the fraction is
    // the place within its texture.
    const float fx = (x - r.x0) / float(CHUNK_DIMS), fy = (r.y1 - y) / float(CHUNK_DIMS);
    const float cx = std::floor(fx), cy = std::floor(fy);
    unsigned band = 0;
    HGrTexture texture = TrnGetLightTexture(
        terrain, TrnCoord{uint32_t(cx) * TRN_CHUNK_SIZE, uint32_t(cy) * TRN_CHUNK_SIZE},
        &band);
    if (!texture)
        return false;
    // The light texture's alpha is the darkness over the ground: full light
    // is none of it.
    const uint32_t darkness =
        GrTextureSampleAlpha(texture, CVec2{fx - cx, fy - cy}, 2 - std::min(band, 2u));
    // The handle is released here on the only path that obtained one, after the sample has been
    // read.
    HandleClose(texture);
    return darkness == 0;
}
