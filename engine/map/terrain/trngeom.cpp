/*
 * Turns the height grid into the data one chunk needs for drawing and for choosing its level of
 * detail. Chunk (cx, cy) covers samples 32 * cx to 32 * cx + 32, so neighbouring chunks share
 * their border samples and get the same heights and normals there. Low-resolution vertices and
 * peaks both go through g_trnLod.vertexOrder, which makes a peak an index into the low-resolution
 * vertex array. Errors and peaks use one box numbering, in which box b below 85 has the children
 * 4b + 1 to 4b + 4.
 */
#include "engine/map/terrain/trngeom.h"

#include "base/rtl/rtlmath.h"
#include "engine/gr/gr.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"

#include <cmath>

namespace {

struct TrnTexCoordTable
{
    float t[33];
    TrnTexCoordTable()
    {
        // Runs from t[0] = 1/2048 through t[16] = 1/2 to t[32] = 2047/2048.
        for (unsigned i = 0; i <= 32; ++i)
            t[i] = 1.0f / 2048 + (float(i) / 32) * (2047.0f / 2048 - 1.0f / 2048);
    }
} s_texCoords;

float Height(CTerrain* terrain, unsigned x, unsigned y)
{
    return terrain->mapMgr.heights.Cell(x, y);
}

float ChunkLeft(CTerrain* terrain, unsigned cx)
{
    // 3072 is 32 cells of 96 units, so it has to change together with XY_DIST.
    return terrain->worldRect.x0 + 3072.0f * float(cx);
}

float ChunkTop(CTerrain* terrain, unsigned cy)
{
    // Sample row 0 lies at the largest world y, and y falls as the row number grows.
    return terrain->worldRect.y1 - 3072.0f * float(cy);
}

void CheckChunk(CTerrain* terrain, unsigned cx, unsigned cy)
{
    ASSERT_MSG(cx < terrain->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_MSG(cy < terrain->m_gridDims.y, "coord.y < m_gridDims.y");
}

} // namespace

float TrnTexCoord(unsigned i)
{
    ASSERT_MSG(i <= 32, "i <= 32");
    return s_texCoords.t[i];
}

TrnNormal TrnSampleNormal(CTerrain* terrain, unsigned x, unsigned y)
{
    ASSERT_MSG(x <= terrain->dims.x && y <= terrain->dims.y, "sample in the terrain");
    float h = Height(terrain, x, y);
    float r = x < terrain->dims.x ? Height(terrain, x + 1, y) : h;
    float l = x > 0 ? Height(terrain, x - 1, y) : h;
    float u = y > 0 ? Height(terrain, x, y - 1) : h;
    float d = y < terrain->dims.y ? Height(terrain, x, y + 1) : h;
    // The neighbours are two cells apart, so a z of -2 gives the right direction without halving
    // the slopes: ground changing by 96 per cell along x gives (2, 0, -2), a 45-degree slope. Row
    // y - 1 has the larger world y, hence u - d.
    return {(r - l) / XY_DIST, (u - d) / XY_DIST, -2.0f};
}

void TrnBuildLowResVertices(CTerrain* terrain, unsigned cx, unsigned cy,
                            TrnLowResVertex out[TRN_VERTICES])
{
    CheckChunk(terrain, cx, cy);
    float x0c = ChunkLeft(terrain, cx), y0c = ChunkTop(terrain, cy);
    for (unsigned j = 0; j <= 32; ++j)
        for (unsigned i = 0; i <= 32; ++i) {
            TrnLowResVertex& v = out[g_trnLod.vertexOrder[j * 33 + i]];
            unsigned sx = 32 * cx + i, sy = 32 * cy + j;
            v.pos[0] = x0c + XY_DIST * float(i);
            v.pos[1] = y0c - XY_DIST * float(j);
            v.pos[2] = Height(terrain, sx, sy);
            TrnNormal n = TrnSampleNormal(terrain, sx, sy);
            v.normal[0] = n.x;
            v.normal[1] = n.y;
            v.normal[2] = n.z;
            v.uv[0] = s_texCoords.t[i];
            v.uv[1] = s_texCoords.t[j];
        }
}

unsigned TrnBuildHiResVertices(CTerrain* terrain, unsigned cx, unsigned cy,
                               TrnHiResVertex out[TRN_HIRES_VERTICES])
{
    CheckChunk(terrain, cx, cy);
    float x0c = ChunkLeft(terrain, cx), y0c = ChunkTop(terrain, cy);
    TrnNormal normals[33 * 33];
    // Computed once per sample, since an inner sample is a corner of four cells: 1089 normals
    // instead of 4096.
    for (unsigned j = 0; j <= 32; ++j)
        for (unsigned i = 0; i <= 32; ++i)
            normals[j * 33 + i] = TrnSampleNormal(terrain, 32 * cx + i, 32 * cy + j);
    TrnHiResVertex* v = out;
    for (unsigned r = 0; r < 32; ++r)
        for (unsigned c = 0; c < 32; ++c)
            for (unsigned corner = 0; corner < 4; ++corner, ++v) {
                // Corners run top left, top right, bottom left, bottom right; TrnMakeHiResIndices
                // relies on this order.
                unsigned i = c + (corner & 1), j = r + (corner >> 1);
                v->pos[0] = x0c + XY_DIST * float(i);
                v->pos[1] = y0c - XY_DIST * float(j);
                v->pos[2] = Height(terrain, 32 * cx + i, 32 * cy + j);
                const TrnNormal& n = normals[j * 33 + i];
                v->normal[0] = n.x;
                v->normal[1] = n.y;
                v->normal[2] = n.z;
                for (uint32_t& word : v->blend)
                    word = 0;
                v->uv[0] = float(i) / 32;
                v->uv[1] = float(j) / 32;
            }
    return TrnBlendHiChunk(terrain, cx, cy, out);
}

void TrnMakeHiResIndices(uint16_t out[TRN_HIRES_INDICES])
{
    for (unsigned k = 0; k < 1024; ++k) {
        // Two triangles per cell, split from top right to bottom left like the planes in
        // TrnComputeErrors. The last cell, k = 1023, uses vertices 4092 to 4095, which fit 16
        // bits.
        uint16_t* o = out + 6 * k;
        uint16_t b = uint16_t(4 * k);
        o[0] = b;
        o[1] = uint16_t(b + 1);
        o[2] = uint16_t(b + 2);
        o[3] = uint16_t(b + 2);
        o[4] = uint16_t(b + 1);
        o[5] = uint16_t(b + 3);
    }
}

void TrnComputeErrors(CTerrain* terrain, unsigned cx, unsigned cy, uint8_t errors[TRN_SPLIT_BOXES])
{
    CheckChunk(terrain, cx, cy);
    for (unsigned b = 0; b < TRN_SPLIT_BOXES; ++b) {
        unsigned s = g_trnLod.boxSize[b];
        float w = XY_DIST * float(s);
        unsigned ox = 32 * cx + g_trnLod.boxOrigin[b][0];
        unsigned oy = 32 * cy + g_trnLod.boxOrigin[b][1];
        GrVec3 tl = {0, 0, Height(terrain, ox, oy)};
        GrVec3 tr = {w, 0, Height(terrain, ox + s, oy)};
        GrVec3 bl = {0, -w, Height(terrain, ox, oy + s)};
        GrVec3 br = {w, -w, Height(terrain, ox + s, oy + s)};
        GrPlane a, c;
        GrPlaneFromPoints(&a, tl, tr, bl);
        GrPlaneFromPoints(&c, bl, tr, br);
        float sum = 0;
        for (unsigned j = 0; j <= s; ++j)
            for (unsigned i = 0; i <= s; ++i) {
                // Coordinates are relative to the box's top left corner with y negative downwards,
                // hence the minus before p.ny. Samples on the diagonal count for the upper left
                // plane.
                const GrPlane& p = i + j <= s ? a : c;
                float d = p.nx * XY_DIST * float(i) - p.ny * XY_DIST * float(j) +
                          p.nz * Height(terrain, ox + i, oy + j) + p.d;
                sum += d * d;
            }
        float n1 = float((s + 1) * (s + 1));
        // A 2-cell box has 9 samples, so a sum of 81 gives about 4 * 9 / 9 = 4.
        float e = sum > 0 ? 4.0f * MathFastSqrt(sum) * MathFastRecip(n1) : 0.0f;
        e = std::round(e);
        // Capped before the cast, because converting a float beyond the range of uint8_t is
        // undefined.
        errors[b] = uint8_t(e < 255 ? e : 255);
    }
}

void TrnComputePeaks(CTerrain* terrain, unsigned cx, unsigned cy, uint16_t peaks[TRN_SPLIT_BOXES],
                     float* largest, float* smallest)
{
    CheckChunk(terrain, cx, cy);
    float peakHeight[TRN_SPLIT_BOXES];
    float hi = Height(terrain, 32 * cx, 32 * cy), lo = hi;
    // Boxes from 85 on are the leaves, 2 by 2 cells or 3 by 3 samples each.
    for (unsigned b = 85; b < TRN_SPLIT_BOXES; ++b) {
        unsigned ox = g_trnLod.boxOrigin[b][0], oy = g_trnLod.boxOrigin[b][1];
        float best = 0;
        unsigned bestVertex = 0;
        bool first = true;
        for (unsigned j = 0; j <= 2; ++j)
            for (unsigned i = 0; i <= 2; ++i) {
                float h = Height(terrain, 32 * cx + ox + i, 32 * cy + oy + j);
                if (h > hi)
                    hi = h;
                if (h < lo)
                    lo = h;
                // The strict comparison keeps the first of equally high samples.
                if (first || h < best) {
                    first = false;
                    best = h;
                    bestVertex = g_trnLod.vertexOrder[(oy + j) * 33 + ox + i];
                }
            }
        peaks[b] = uint16_t(bestVertex);
        peakHeight[b] = best;
    }
    // Counts down from 84 to 0, so the children, which have larger numbers, are finished before
    // their parent: box 84 reads 337 to 340, box 0 reads 1 to 4.
    for (unsigned b = 85; b-- > 0;) {
        unsigned bestChild = 4 * b + 1;
        for (unsigned c = 4 * b + 2; c <= 4 * b + 4; ++c)
            if (peakHeight[c] < peakHeight[bestChild])
                bestChild = c;
        peaks[b] = peaks[bestChild];
        peakHeight[b] = peakHeight[bestChild];
    }
    *largest = hi;
    *smallest = lo;
}
