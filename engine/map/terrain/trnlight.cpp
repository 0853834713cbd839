// Terrain lighting: sample intensities from the surface normals, the Light
// task's relighting, and the shadow and light steps that turn a chunk's
// intensities and shadow mask into its DXT5 light texture.
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trnwork.h"

#include <cmath>
#include <vector>

namespace {

// Adds the unit vector along (x, y, 96) to the sum.
inline void AddFace(float x, float y, float sum[3])
{
    // Scaling to unit length gives steep and flat faces the same weight in the sum. The root is at
    // least 96, so the division is always defined.
    float scale = 1.0f / std::sqrt(x * x + y * y + 96.0f * 96.0f);
    sum[0] += x * scale;
    sum[1] += y * scale;
    sum[2] += 96.0f * scale;
}

// Index of sample (x, y) in a grid stored chunk by chunk, 1024 samples each, with rows of 32
// inside a chunk. With dims.x = 64, sample (33, 2) is in chunk 1 at 1024 + 2 * 32 + 1 = 1089.
// dims.x has to be a multiple of 32.
size_t ChunkOrderIndex(TrnDims dims, unsigned x, unsigned y)
{
    unsigned chunk = (y / 32) * (dims.x / 32) + x / 32;
    return size_t(chunk) * 1024 + (y % 32) * 32 + (x % 32);
}

} // namespace

uint8_t TrnSampleIntensity(float h, float up, float left, float right, float down,
                           const float lightDir[3])
{
    // The sample's normal is the sum of the unit normals of the four faces
    // around it: with neighbours 96 units apart each face normal lies along
    // (a, b, 96) for two height differences a, b.
    float n[3] = {0, 0, 0};
    AddFace(left - h, up - h, n);
    AddFace(h - right, up - h, n);
    AddFace(left - h, h - down, n);
    AddFace(h - right, h - down, n);
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The y product is left out because the callers assert that lightDir[1] is 0; n[1] still
    // counts in the length.
    float dot = (n[0] * lightDir[0] + n[2] * lightDir[2]) / length;
    dot = dot < 0 ? 0 : dot > 1 ? 1 : dot;
    float dark = 1 - dot;
    // The fourth power brightens slanted ground: dot = 0.5 gives 1 - 0.0625 = 0.9375, stored as
    // 239, while 0 and 1 stay at 0 and 255.
    return uint8_t(std::round(255.0f * (1 - dark * dark * dark * dark)));
}

namespace {

// Row y of a chunk-ordered grid, gathered into `out` (dims.x values).
void TrnlightGatherRow(TrnDims dims, const float* heights, unsigned y, float* out)
{
    // Only 32 samples of a row are contiguous in chunk order, so the row is pieced together from
    // one run per chunk.
    for (unsigned x = 0; x < dims.x; x += 32)
        MemCopy(out + x, heights + ChunkOrderIndex(dims, x, y), 32 * sizeof(float));
}

} // namespace

namespace {

// Covers dims.x by dims.y samples, without the extra last row and column that TrnRelightRect
// includes. rowOrder describes the layout of the heights only; the output is in chunk order either
// way.
void TrnlightIntensity(TrnDims dims, const float lightDir[3], const float* heights, bool rowOrder,
                       uint8_t* out)
{
    ASSERT_MSG(lightDir[1] == 0, "lightDir.y == 0");
    // Bands of one chunk row each, spread over the cores: a band reads the
    // rows round it and writes only its own samples.
    TrnWorkFor(dims.y / 32, 1, [&](unsigned begin, unsigned end) {
        // Rows in chunk order are gathered into three lines first.
        std::vector<float> lines(rowOrder ? 0 : size_t(dims.x) * 3);
        // A neighbour outside the grid takes the sample's own height.
        auto line = [&](unsigned slot, unsigned y) -> const float* {
            // Heights stored row by row are read in place without a copy.
            if (rowOrder)
                return heights + size_t(y) * dims.x;
            // Each slot has its own line, as the rows above, at and below y are in use at the same
            // time.
            float* into = lines.data() + slot * size_t(dims.x);
            TrnlightGatherRow(dims, heights, y, into);
            return into;
        };
        for (unsigned y = begin * 32; y < end * 32; ++y) {
            const float* above = line(0, y ? y - 1 : y);
            const float* row = line(1, y);
            const float* below = line(2, y + 1 < dims.y ? y + 1 : y);
            for (unsigned x = 0; x < dims.x; ++x) {
                float h = row[x];
                out[ChunkOrderIndex(dims, x, y)] =
                    TrnSampleIntensity(h, above[x], x ? row[x - 1] : h,
                                       x + 1 < dims.x ? row[x + 1] : h, below[x], lightDir);
            }
        }
    });
}

} // namespace

// Takes the heights in chunk order.
void TrnComputeIntensity(TrnDims dims, const float lightDir[3], const float* heights, uint8_t* out)
{
    TrnlightIntensity(dims, lightDir, heights, false, out);
}

// Takes the heights row by row, but still writes the intensities in chunk order.
void TrnComputeIntensityRows(TrnDims dims, const float lightDir[3], const float* heights,
                             uint8_t* out)
{
    TrnlightIntensity(dims, lightDir, heights, true, out);
}

// Recomputes the intensities of the samples from (x0, y0) up to but not including (x1, y1). Only
// heights are read and only intensities written, so the order of the samples does not matter.
void TrnRelightRect(CTerrain* terrain, const TrnRect& rect)
{
    const CTrnTexMgr& tex = terrain->texMgr;
    ASSERT_MSG(tex.lightDir[1] == 0, "lightDir.y == 0");
    // The grid has one more sample than cells each way, and the far border is relit too.
    const uint32_t w = terrain->dims.x + 1, hgt = terrain->dims.y + 1;
    const uint32_t x1 = rect.x1 < w ? rect.x1 : w, y1 = rect.y1 < hgt ? rect.y1 : hgt;
    const CTrnHeightGrid& heights = terrain->mapMgr.heights;
    for (uint32_t y = rect.y0; y < y1; ++y)
        for (uint32_t x = rect.x0; x < x1; ++x) {
            float h = heights.Cell(x, y);
            float up = y ? heights.Cell(x, y - 1) : h;
            float left = x ? heights.Cell(x - 1, y) : h;
            float right = x + 1 < w ? heights.Cell(x + 1, y) : h;
            float down = y + 1 < hgt ? heights.Cell(x, y + 1) : h;
            terrain->mapMgr.intensities.Cell(x, y) =
                TrnSampleIntensity(h, up, left, right, down, tex.lightDir);
        }
}

// Returns false, with nothing changed, while the allowance is below the fixed cost of 1000. True
// means the task is finished, also when the chunk is gone or not built and there was nothing to
// relight.
bool TrnLightTaskStep(CTerrain* terrain, TrnTask* task, int64_t* allowance)
{
    if (*allowance < 1000)
        return false;
    *allowance -= 1000;
    CChunk* chunk = terrain->chunkMgr.GetChunk(task->coord);
    if (chunk && ChunkIsBuilt(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_LIGHT_QUEUED);
        chunk->FlagSet(CHUNK_FLAG_LIGHTING);
        const uint32_t x = 32 * task->coord.x, y = 32 * task->coord.y;
        // The end is exclusive, so 33 samples a side are relit, including the border shared with
        // the next chunk; the chunk's last quads interpolate towards it. Chunk 1 covers 32 to 64.
        TrnRelightRect(terrain, {x, y, x + 33, y + 33});
        chunk->FlagClear(CHUNK_FLAG_LIGHTING);
    }
    return true;
}

namespace {

// Per band, in units of about 0.1 us (bench_map BM_TrnTexSteps).
const unsigned s_lightStepCost[4] = {600, 420, 200, 83};
// Number of steps the 32 quad rows are split into: band 0 does 16 rows at a time, the others all
// at once.
const unsigned s_lightSteps[4] = {2, 1, 1, 1};
const unsigned s_dxtStepCost[4] = {1500, 400, 100, 22};
// Value of task->step that means the texels are complete and compression is next; it lies far
// above any count in s_lightSteps.
const uint32_t TRN_DXT_STEP = 0x10000;

struct TrnLightTables
{
    uint8_t bitCount[256];
    uint32_t reciprocal[256]; // 0x70000 / range, 0 for range 0
    TrnLightTables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned n = 0;
            for (unsigned v = i; v; v >>= 1)
                n += v & 1;
            bitCount[i] = uint8_t(n);
            // 7 / range in 16.16 fixed point, which lets TrnEncodeLightBlock place values on eight
            // levels without dividing.
            reciprocal[i] = i ? 0x70000u / i : 0;
        }
    }
} const s_trnlightTables;

inline unsigned ShadowBit(const uint8_t* mask, unsigned x, unsigned y)
{
    // The leftmost texel of a byte is its highest bit.
    return (mask[y * TRN_SHADOW_ROW_BYTES + x / 8] >> (7 - x % 8)) & 1;
}

// The weighted count of shadow bits around light texel (tx, ty) of a band,
// and the whole weight. Mask coordinates carry the 8-texel margin.
unsigned ShadowCount(const uint8_t* mask, unsigned band, unsigned tx, unsigned ty, unsigned* weight)
{
    switch (band) {
        // One texel per mask bit. The 1-2-1 filter is centred on bit tx + 8, and its weights add
        // up to 4 * 4 = 16.
        case 0: {
            static const unsigned w[3] = {1, 2, 1};
            unsigned f = 0;
            for (unsigned j = 0; j < 3; ++j)
                for (unsigned i = 0; i < 3; ++i)
                    f += w[i] * w[j] * ShadowBit(mask, tx + 7 + i, ty + 7 + j);
            *weight = 16;
            return f;
        }
        // A texel covers the two bits from 2 * tx + 8, and the filter reaches two further on
        // either side. Each direction sums to 8, hence 64.
        case 1: {
            static const unsigned w[6] = {1, 1, 2, 2, 1, 1};
            unsigned f = 0;
            for (unsigned j = 0; j < 6; ++j)
                for (unsigned i = 0; i < 6; ++i)
                    f += w[i] * w[j] * ShadowBit(mask, 2 * tx + 6 + i, 2 * ty + 6 + j);
            *weight = 64;
            return f;
        }
        case 2: {
            // Four texels: one half of a mask byte per row.
            unsigned f = 0;
            // An even tx starts on a byte boundary and takes the high half, an odd one the low
            // half: tx = 3 gives x = 20, which is byte 2 with no shift.
            const unsigned x = 4 * tx + 8, shift = (x % 8) ? 0 : 4;
            for (unsigned j = 0; j < 4; ++j)
                f +=
                    s_trnlightTables
                        .bitCount[(mask[(4 * ty + 8 + j) * TRN_SHADOW_ROW_BYTES + x / 8] >> shift) &
                                  0xF];
            *weight = 16;
            return f;
        }
        // A texel covers exactly one mask byte in each of eight rows; the + 1 skips the margin
        // byte.
        default: {
            unsigned f = 0;
            for (unsigned j = 0; j < 8; ++j)
                f += s_trnlightTables
                         .bitCount[mask[(8 * ty + 8 + j) * TRN_SHADOW_ROW_BYTES + tx + 1]];
            *weight = 64;
            return f;
        }
    }
}

// Whether no shadow bit lies within reach of a quad's filters: its 8 x 8
// shadow texels and two more on every side.
bool QuadUnshadowed(const uint8_t* mask, unsigned qx, unsigned qy)
{
    // The quad's own byte is qx + 1, and testing the whole bytes beside it covers more than the
    // two texels needed. A shadow bit further out only makes the filter run with a count of zero,
    // so the result is the same.
    for (unsigned row = qy * 8 + 6; row < qy * 8 + 18; ++row) {
        const uint8_t* p = mask + row * TRN_SHADOW_ROW_BYTES + qx;
        if (p[0] | p[1] | p[2])
            return false;
    }
    return true;
}

GrImageBits AllocChain(unsigned format, unsigned size)
{
    const GrDims dims = {size, size};
    return GrImageAlloc(format, dims, GrImageCalcLevelCount(dims), nullptr);
}

} // namespace

// Writes one DXT5 block whose alpha is the darkness, 255 minus the value. The brightness range of
// the block is spread over eight alpha levels, and the colour half is the same for all texels.
void TrnEncodeLightBlock(const uint8_t values[16], uint32_t shadowColor, uint8_t out[16])
{
    unsigned m = 255, M = 0;
    for (unsigned i = 0; i < 16; ++i) {
        m = values[i] < m ? values[i] : m;
        M = values[i] > M ? values[i] : M;
    }
    if (M < m)
        m = M = 0;
    const uint32_t s = s_trnlightTables.reciprocal[M - m];
    // DXT5 gives the two end values the codes 0 and 1 and the six steps between them the codes 2
    // to 7, so level 7 maps to 1 and the levels 1 to 6 move up by one.
    static const uint8_t s_index[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    uint64_t bits = 0;
    for (unsigned i = 0; i < 16; ++i) {
        // Rounds (value - m) * 7 / (M - m). With m = 100 and M = 170, the value 120 gives level 2
        // and code 3, which decodes to alpha 135 = 255 - 120. In a uniform block s is 0 and every
        // texel gets code 0.
        uint32_t p = (values[i] * s + 0x8000 - m * s) >> 16;
        bits |= uint64_t(s_index[p & 7]) << (3 * i);
    }
    // The larger alpha comes first, which selects the DXT5 mode with six interpolated values.
    out[0] = uint8_t(255 - m);
    out[1] = uint8_t(255 - M);
    for (unsigned i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(bits >> (8 * i));
    for (unsigned i = 0; i < 4; ++i)
        out[8 + i] = uint8_t(shadowColor >> (8 * i));
    // Zero indices make every texel use the first colour, the low 16 bits of shadowColor.
    out[12] = out[13] = out[14] = out[15] = 0;
}

// Unpacks the chunk's shadow mask into a buffer owned by the manager and passes the task on to the
// light phase. The buffer is shared, so another chunk's shadow step must not run before
// TrnLightStep has finished its light steps for this one.
bool TrnShadowStep(CTrnTexMgr* mgr, CTerrain* terrain, TrnTask* task, CChunk* chunk,
                   int64_t* allowance)
{
    if (*allowance < 15)
        return false;
    *allowance -= 15;
    ASSERT_MSG(chunk, "chunk");
    if (!mgr->shadowMask)
        mgr->shadowMask = new uint8_t[TRN_SHADOW_MASK_BYTES];
    if (!terrain->mapMgr.DecodeChunkShadow(task->coord.x, task->coord.y, mgr->shadowMask)) {
        // A zero mask means no shadow, so after a failure the chunk is still lit and the task goes
        // on.
        MemSet(mgr->shadowMask, 0, TRN_SHADOW_MASK_BYTES);
        LogMsg(2, "Shadow decompression failure");
    }
    task->phase = 2;
    task->step = 0;
    return true;
}

// Fills lightScratch with the chunk's texels in one or two light steps, then compresses them with
// all smaller levels in a final step. task->step records the position between calls. False means
// the allowance was too small and the step has to be tried again; true means that one step was
// done.
bool TrnLightStep(CTrnTexMgr* mgr, CTerrain* terrain, TrnTask* task, CChunk* chunk,
                  int64_t* allowance)
{
    ASSERT_MSG(chunk, "chunk");
    const unsigned band = chunk->m_builtBand < 4 ? chunk->m_builtBand : 0;
    // n is the number of texels along a quad and equals 1 << shift; row is the texture's width.
    // Band 0 has 8 per quad and 256 per row, band 3 has 1 and 32.
    const unsigned n = 8u >> band, shift = 3 - band, row = 32 * n;
    // Enough for the 256 by 256 texels of band 0, and kept for later chunks.
    if (!mgr->lightScratch)
        mgr->lightScratch = new uint8_t[65536];
    uint8_t* scratch = mgr->lightScratch;
    if (task->step < TRN_DXT_STEP) {
        const int64_t cost = s_lightStepCost[band];
        if (*allowance < cost)
            return false;
        *allowance -= cost;
        const unsigned rows = 32 / s_lightSteps[band];
        const unsigned qy0 = task->step * rows;
        const TrnCoord c = task->coord;
        const uint8_t* quadMask =
            terrain->mapMgr.m_shadows[c.y * terrain->m_gridDims.x + c.x].quadMask;
        const CTrnByteGrid& in = terrain->mapMgr.intensities;
        const uint8_t* mask = mgr->shadowMask;
        for (unsigned qy = qy0; qy < qy0 + rows; ++qy)
            for (unsigned qx = 0; qx < 32; ++qx) {
                const unsigned quad = qy * 32 + qx;
                uint8_t* out = scratch + qy * n * row + qx * n;
                // A set bit makes the whole quad dark, without interpolation or filtering.
                if (quadMask && (quadMask[quad / 8] >> (7 - quad % 8) & 1)) {
                    for (unsigned i = 0; i < n; ++i)
                        MemSet(out + i * row, 0, n);
                    continue;
                }
                const unsigned sx = 32 * c.x + qx, sy = 32 * c.y + qy;
                const int i0 = in.Cell(sx, sy), i1 = in.Cell(sx + 1, sy);
                const int i2 = in.Cell(sx, sy + 1), i3 = in.Cell(sx + 1, sy + 1);
                const int nn = int(n), half = int(n / 2);
                const bool filter = mask && !QuadUnshadowed(mask, qx, qy);
                for (int i = 0; i < nn; ++i)
                    for (int j = 0; j < nn; ++j) {
                        int v;
                        // Interpolates over the quad's two triangles, split from top right to
                        // bottom left like the ground mesh, with i counting rows and j columns.
                        // With n = 8, i0 = i2 = 100 and i1 = 180, the texel i = 0, j = 4 gives
                        // (800 + 320 + 4) >> 3 = 140.
                        if (i + j <= nn)
                            v = (nn * i0 + j * (i1 - i0) + i * (i2 - i0) + half) >> shift;
                        else
                            v = (nn * i3 - (nn - j) * (i3 - i2) - (nn - i) * (i3 - i1) + half) >>
                                shift;
                        if (filter) {
                            unsigned weight;
                            unsigned f = ShadowCount(mask, band, qx * n + unsigned(j),
                                                     qy * n + unsigned(i), &weight);
                            // Scales by the unshadowed share: v = 140 with 4 of 16 in shadow gives
                            // 12 * 140 / 16 = 105.
                            v = int((weight - f) * unsigned(v) / weight);
                        }
                        out[i * row + j] = uint8_t(v);
                    }
            }
        if (++task->step >= s_lightSteps[band])
            task->step = TRN_DXT_STEP;
        return true;
    }

    const int64_t cost = s_dxtStepCost[band];
    if (*allowance < cost)
        return false;
    *allowance -= cost;
    // The image of the previous chunk has to be taken out of the manager before this step.
    ASSERT_MSG(!mgr->m_lightMap, "!m_lightMap");
    const unsigned size = 256u >> band;
    mgr->m_lightMap = AllocChain(TRN_FORMAT_DXT5, size);
    const unsigned levels = GrImageCalcLevelCount({size, size});
    for (unsigned level = 0; level < levels; ++level) {
        const unsigned s = size >> level;
        // Levels of 2 and 1 texels still take one full block.
        const unsigned across = s < 4 ? 1 : s / 4;
        uint8_t* blocks = static_cast<uint8_t*>(mgr->m_lightMap[level]);
        for (unsigned by = 0; by < across; ++by)
            for (unsigned bx = 0; bx < across; ++bx) {
                uint8_t values[16];
                for (unsigned k = 0; k < 16; ++k) {
                    unsigned x = 4 * bx + k % 4, y = 4 * by + k / 4;
                    // Repeats the last row and column where a level is smaller than its block.
                    x = x < s ? x : s - 1;
                    y = y < s ? y : s - 1;
                    values[k] = scratch[y * s + x];
                }
                TrnEncodeLightBlock(values, mgr->shadowColor, blocks + (by * across + bx) * 16);
            }
        // The next level's texels, written over this one's in place.
        const unsigned h = s / 2;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < h; ++x) {
                const uint8_t* p = scratch + 2 * y * s + 2 * x;
                // Working in place is possible because the target index y * h + x never exceeds
                // the first source index 2 * y * s + 2 * x, so no texel is overwritten before it
                // is read. The full-size texels are lost afterwards.
                scratch[y * h + x] = uint8_t((p[0] + p[1] + p[s] + p[s + 1]) >> 2);
            }
    }
    // Chunks with the high-resolution flag continue at phase 5, the others at phase 3.
    task->phase = chunk->FlagTest(CHUNK_FLAG_HIRES) ? 5 : 3;
    task->step = 0;
    return true;
}

// Returns a duplicated handle that the caller has to close, or null if the chunk or its texture
// does not exist. The sample must lie below dims, as the far border line would divide into a chunk
// outside the grid.
HGrTexture TrnGetLightTexture(CTerrain* terrain, TrnCoord sample, unsigned* band)
{
    ASSERT_MSG(sample.x < terrain->dims.x && sample.y < terrain->dims.y,
               "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    *band = 0;
    CChunk* chunk = terrain->chunkMgr.GetChunk({sample.x / 32, sample.y / 32});
    if (!chunk)
        return nullptr;
    *band = chunk->m_builtBand < 4 ? chunk->m_builtBand : 0;
    return chunk->m_texture ? HandleDuplicate(chunk->m_texture) : nullptr;
}
