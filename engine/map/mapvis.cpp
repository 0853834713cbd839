/*
 * Works out which terrain blocks around the camera can be seen, directly and in water reflections,
 * and publishes the result as bit maps at several resolutions. An update places a window of chunks
 * around the eye, fills a height grid from cached chunk heights, casts rays from the camera block
 * to the window's border, masks the resulting bits with the view frustum and reduces them level by
 * level. Grid and rays are redone only when their inputs change, whereas masking and reduction run
 * on every update. All state is static, so there is one result at a time, and it must be reset
 * when heights change.
 */
#include "engine/map/mapvis.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Heights are z values, and z falls as one goes up, so `top` is the smaller number.
struct BlockHeight
{
    float top, bottom;
};

// A window row fills 25 * 16 = 400 entries of the 416; the rest is padding.
const unsigned GRID_STRIDE = 416;
// One more than the window's 25 chunks, so consecutive chunk coordinates taken modulo 26 never
// share a slot within one window.
const unsigned CACHE_SIDE = 26;
const unsigned CHUNK_BLOCKS = BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y;
const unsigned WINDOW_CHUNKS = 25;
// Used as both top and bottom of blocks outside the map. It is finite, which keeps it distinct
// from the -INF of the window's border ring.
const float WALL = -3.4028235e38f;
const float INF = std::numeric_limits<float>::infinity();
const unsigned HIDDEN_STEPS_FOR_SECOND_RAY = 10;

struct ChunkCache
{
    BlockHeight blocks[CHUNK_BLOCKS];
    float highest;
    bool valid;
    int cx, cy;
};

constexpr unsigned LevelRows(unsigned level)
{
    return MAP_CY >> level;
}
constexpr unsigned LevelWords(unsigned level)
{
    return ((MAP_CX >> level) + 31) / 32;
}
// Levels lie one after another in a single array per type, so a level starts after the words of
// all finer ones.
constexpr unsigned LevelOffset(unsigned level)
{
    unsigned offset = 0;
    for (unsigned k = 0; k < level; ++k)
        offset += LevelRows(k) * LevelWords(k);
    return offset;
}
const unsigned LEVEL_TOTAL_WORDS = LevelOffset(MAP_VIS_MIP_LEVELS);

uint32_t s_levels[MAP_VIS_TYPES][LEVEL_TOTAL_WORDS];
// Ray results before frustum masking. They are kept between updates so that a turning camera needs
// no new rays.
uint32_t s_work[MAP_VIS_TYPES][MAP_CY * MAP_CX_DWORDS];
uint8_t s_pairs[65536];
BlockHeight s_grid[MAP_CY * GRID_STRIDE];
ChunkCache s_cache[CACHE_SIDE * CACHE_SIDE];

// The initial values force work on the first update: camera block -1 matches no real block, an INF
// threshold lies above any finite eye height, and a NaN water level equals nothing.
struct VisState
{
    bool haveOrigin = false;
    int originX = 0, originY = 0; // cells
    int cameraX = -1, cameraY = -1;
    float threshold = INF;
    float water = std::numeric_limits<float>::quiet_NaN();
    float windowTop = INF;
    bool useDataHeights = true;
    unsigned casts = 0;
};
VisState s_vis;
// Resets so far: the developer display keys its boxes on them with the casts.
unsigned s_resets;

// Maps 16 bits to 8 by joining neighbours: bit k is set when bit 2k or 2k + 1 is. For example 0110
// becomes 11, since each pair holds one set bit.
struct PairTableInit
{
    PairTableInit()
    {
        for (unsigned v = 0; v < 65536; ++v) {
            uint8_t bits = 0;
            for (unsigned k = 0; k < 8; ++k)
                if (v & (3u << (2 * k)))
                    bits = uint8_t(bits | (1u << k));
            s_pairs[v] = bits;
        }
    }
};
PairTableInit s_pairInit;

uint32_t* Level(unsigned type, unsigned level)
{
    return s_levels[type] + LevelOffset(level);
}

void SetBit(uint32_t* map, unsigned x, unsigned y)
{
    map[y * MAP_CX_DWORDS + x / 32] |= 1u << (x % 32);
}

int32_t GetI32(const uint8_t* p)
{
    return int32_t(MsGetU32(p));
}

// Decodes a chunk record's 256 block values; false when the record does not
// hold exactly 256 blocks inside the data.
bool DecodeRecord(const TArray<uint8_t>& bytes, unsigned offset, float* base, float* scale,
                  uint8_t values[CHUNK_BLOCKS])
{
    // The offset is compared first, so the subtraction cannot wrap around.
    if (offset > bytes.Count() || bytes.Count() - offset < 8)
        return false;
    const uint8_t* p = bytes.Ptr() + offset;
    const uint8_t* end = bytes.Term();
    *base = MsGetF32(p);
    *scale = MsGetF32(p + 4);
    p += 8;
    unsigned count = 0;
    bool compare = false;
    uint8_t previous = 0;
    while (count < CHUNK_BLOCKS) {
        if (p >= end)
            return false;
        uint8_t d = *p++;
        // A byte equal to the literal before it marks a run, and the next byte tells how many more
        // copies follow. The marker itself is not stored: 7 7 3 yields four 7s, and 7 7 255 fills
        // a whole chunk.
        if (compare && d == previous) {
            if (p >= end)
                return false;
            unsigned further = *p++;
            if (count + further > CHUNK_BLOCKS)
                return false;
            for (unsigned i = 0; i < further; ++i)
                values[count++] = d;
            // The byte after a run is a literal again, even when it equals the run's value.
            compare = false;
            continue;
        }
        values[count++] = d;
        previous = d;
        compare = true;
    }
    return true;
}

// Derives each block's top and bottom from the terrain, then lets the imported vis data raise the
// tops. The entry is tagged with its chunk coordinates, since different chunks can use the same
// cache slot.
void ComputeChunk(const CMap* map, int mcx, int mcy, float objectHeight, ChunkCache* entry)
{
    float z[33][33];
    CTerrain* terrain = map->terrain;
    // Stays flat at 0 when there is no terrain or the chunk is not wholly covered by it.
    for (unsigned j = 0; j < 33; ++j)
        for (unsigned i = 0; i < 33; ++i)
            z[j][i] = 0;
    unsigned x0 = unsigned(mcx) * 32, y0 = unsigned(mcy) * 32;
    if (terrain && x0 + 33 <= terrain->dims.x + 1 && y0 + 33 <= terrain->dims.y + 1) {
        TrnMapRectIter it;
        MapTerrainRectInit(&it, {x0, y0, x0 + 33, y0 + 33});
        for (unsigned j = 0; j < 33; ++j)
            for (unsigned i = 0; i < 33; ++i, it.Next())
                z[j][i] = std::min(it.Value(), 0.0f);
    }
    for (unsigned bj = 0; bj < 16; ++bj)
        for (unsigned bi = 0; bi < 16; ++bi) {
            float low = INF, high = -INF;
            // A block is two cells wide and so touches 3 by 3 samples, sharing its edge samples
            // with its neighbours. The last block reads index 32, hence the 33 samples.
            for (unsigned j = 2 * bj; j <= 2 * bj + 2; ++j)
                for (unsigned i = 2 * bi; i <= 2 * bi + 2; ++i) {
                    low = std::min(low, z[j][i]);
                    high = std::max(high, z[j][i]);
                }
            // The top is the highest ground raised by the object height, so things standing there
            // count; the bottom is the lowest ground.
            entry->blocks[bj * 16 + bi] = {low - objectHeight, high};
        }
    const MapVisData* data = map->visData;
    if (data && s_vis.useDataHeights && unsigned(mcx) < data->columns &&
        unsigned(mcy) < data->rows) {
        int32_t offset =
            GetI32(data->bytes.Ptr() + 4 * (unsigned(mcx) + data->columns * unsigned(mcy)));
        uint8_t values[CHUNK_BLOCKS];
        float base, scale;
        // Records were checked when the chunk was imported.
        if (offset >= 0 && DecodeRecord(data->bytes, unsigned(offset), &base, &scale, values)) {
            for (unsigned b = 0; b < CHUNK_BLOCKS; ++b) {
                // Zero means the data has no height for this block. Other values can only raise
                // the top, never lower it.
                if (!values[b])
                    continue;
                float height = base + float(values[b]) * scale;
                if (height < entry->blocks[b].top)
                    entry->blocks[b].top = height;
            }
        }
    }
    entry->highest = INF;
    for (const BlockHeight& block : entry->blocks)
        entry->highest = std::min(entry->highest, block.top);
    entry->valid = true;
    entry->cx = mcx;
    entry->cy = mcy;
}

// Fills the window grid from the cache and computes only chunks whose slot is empty or holds
// another chunk. Also finds `windowTop`, the highest top in the window, which stays INF when no
// map chunk lies inside.
void RebuildGrid(const CMap* map, int mapChunksX, int mapChunksY)
{
    s_vis.windowTop = INF;
    float objectHeight = map->visData ? map->visData->objectHeight : MAP_VIS_OBJECT_HEIGHT;
    int firstX = s_vis.originX / int(MAP_CHUNK_SIZE), firstY = s_vis.originY / int(MAP_CHUNK_SIZE);
    for (unsigned j = 0; j < WINDOW_CHUNKS; ++j)
        for (unsigned i = 0; i < WINDOW_CHUNKS; ++i) {
            int mcx = firstX + int(i), mcy = firstY + int(j);
            // Tested before the cache lookup because the window may start at negative chunks, for
            // which the modulo would give a negative index.
            bool inside = mcx >= 0 && mcy >= 0 && mcx < mapChunksX && mcy < mapChunksY;
            const BlockHeight* blocks = nullptr;
            if (inside) {
                ChunkCache& entry = s_cache[unsigned(mcy % int(CACHE_SIDE)) * CACHE_SIDE +
                                            unsigned(mcx % int(CACHE_SIDE))];
                if (!entry.valid || entry.cx != mcx || entry.cy != mcy)
                    ComputeChunk(map, mcx, mcy, objectHeight, &entry);
                blocks = entry.blocks;
                s_vis.windowTop = std::min(s_vis.windowTop, entry.highest);
            }
            for (unsigned bj = 0; bj < 16; ++bj)
                for (unsigned bi = 0; bi < 16; ++bi)
                    s_grid[(16 * j + bj) * GRID_STRIDE + 16 * i + bi] =
                        blocks ? blocks[bj * 16 + bi] : BlockHeight{WALL, WALL};
        }
    // The outermost ring is overwritten last, with heights that put an end to any ray reaching it.
    for (unsigned k = 0; k < MAP_CX; ++k) {
        s_grid[k] = s_grid[(MAP_CY - 1) * GRID_STRIDE + k] = {-INF, -INF};
        s_grid[k * GRID_STRIDE] = s_grid[k * GRID_STRIDE + MAP_CX - 1] = {-INF, -INF};
    }
}

// One ray over the grid from corner (x0, y0) to corner (x1, y1), in blocks.
// Returns the first step at which a block was hidden, 0 when none was.
unsigned CastRay(int x0, int y0, int x1, int y1, float h0, float stop, float water)
{
    int dx = x1 - x0, dy = y1 - y0;
    bool xMajor = std::abs(dx) >= std::abs(dy);
    int dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
    int major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    int length = std::abs(dMajor);
    int sign = dMajor >= 0 ? 1 : -1;
    float v = h0, s = INF;
    bool reflect = false;
    unsigned hidden = 0;
    for (int k = 0; k < length; ++k) {
        unsigned n = unsigned(k) + 1;
        // Going down from corner 10, the first block crossed is 9, hence the extra -1.
        int major = sign > 0 ? major0 + k : major0 - k - 1;
        // The minor coordinate where the line enters and leaves this step.
        double m0 = minor0 + double(dMinor) * k / length;
        double m1 = minor0 + double(dMinor) * (k + 1) / length;
        int first = int(std::floor(std::min(m0, m1)));
        // Leaves out a block the line only touches at its far edge. A line running exactly along a
        // grid line would then get an empty range, so `last` is held at `first`.
        int last = std::max(first, int(std::ceil(std::max(m0, m1))) - 1);
        // The first addition makes `v` infinite, so nothing is hidden before the first block has
        // set the line.
        v += s;
        // At or above `stop` the line no longer descends and has cleared every top in the map's
        // part of the window, so nothing farther can show.
        if (v <= stop)
            return hidden;
        for (int step = 0; step <= last - first; ++step) {
            // Blocks within a step are visited in the ray's direction, since a nearer one may
            // change `v` for the next.
            int minor = dMinor >= 0 ? first + step : last - step;
            int bx = std::clamp(xMajor ? major : minor, 0, int(MAP_CX) - 1);
            int by = std::clamp(xMajor ? minor : major, 0, int(MAP_CY) - 1);
            const BlockHeight& block = s_grid[unsigned(by) * GRID_STRIDE + unsigned(bx)];
            if (v > block.top) {
                if (v > block.bottom) {
                    float slope = s;
                    v = block.bottom;
                    if (v <= stop) {
                        // A line still descending when it meets the wall marks that block for
                        // reflection, although the ray ends here.
                        if (block.bottom == WALL && slope > 0)
                            SetBit(s_work[MAP_VIS_REFLECT], unsigned(bx), unsigned(by));
                        return hidden;
                    }
                    s = (v - h0) / float(n);
                }
                SetBit(s_work[MAP_VIS_NORMAL], unsigned(bx), unsigned(by));
                // Once the line reaches the water level, this and all later visible blocks on the
                // ray count as reflected.
                if (v >= water)
                    reflect = true;
                if (reflect)
                    SetBit(s_work[MAP_VIS_REFLECT], unsigned(bx), unsigned(by));
            } else if (!hidden) {
                hidden = n;
            }
        }
    }
    return hidden;
}

// Rebuilds the raw bit maps by sending rays from the camera block at height `h0` to every block of
// the window's border.
void CastRays(int bx, int by, float h0, float water)
{
    ++s_vis.casts;
    std::memset(s_work, 0, sizeof(s_work));
    // Needs `windowTop` from the grid, so RebuildGrid must have run first.
    float stop = std::min(h0, s_vis.windowTop - 1);
    // The camera's own block is seen unless it lies beyond the map's edge.
    if (s_grid[unsigned(by) * GRID_STRIDE + unsigned(bx)].bottom != WALL) {
        SetBit(s_work[MAP_VIS_NORMAL], unsigned(bx), unsigned(by));
        if (h0 >= water)
            SetBit(s_work[MAP_VIS_REFLECT], unsigned(bx), unsigned(by));
    }
    const int last = int(MAP_CX) - 1;
    bool previousNeeded = false;
    // Joins opposite sides of the two blocks. For a border block to the right and below, a = 1 and
    // b = 0, so the first ray runs from (bx + 1, by) to (x, y + 1) and the second from (bx, by +
    // 1) to (x + 1, y). The second is cast only if the first lost a block within 10 steps, or if
    // the previous border block's did.
    auto border = [&](int x, int y) {
        int a = (bx < x || (x == bx && y < by)) ? 1 : 0;
        int b = (y < by || (y == by && x < bx)) ? 1 : 0;
        unsigned hidden = CastRay(bx + 1 - b, by + 1 - a, x + b, y + a, h0, stop, water);
        bool needed = hidden && hidden <= HIDDEN_STEPS_FOR_SECOND_RAY;
        if (needed || previousNeeded)
            CastRay(bx + b, by + a, x + 1 - b, y + 1 - a, h0, stop, water);
        previousNeeded = needed;
    };
    // The five loops walk the ring once without a gap, so `previousNeeded` always refers to an
    // adjacent border block.
    for (int y = by; y <= last; ++y)
        border(last, y);
    for (int x = last - 1; x >= 0; --x)
        border(x, last);
    for (int y = last - 1; y >= 0; --y)
        border(0, y);
    for (int x = 1; x <= last; ++x)
        border(x, 0);
    for (int y = 1; y < by; ++y)
        border(last, y);
}

// Masks the ray results with the spans for level 0, then makes each coarser bit the OR of 2 by 2
// finer ones.
void BuildLevels(const GrCellSpan* spans)
{
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
        uint32_t* level0 = Level(type, 0);
        for (unsigned r = 0; r < MAP_CY; ++r) {
            int first = std::max(spans[r].first, 0);
            int end = std::min(spans[r].end, int(MAP_CX));
            for (unsigned w = 0; w < MAP_CX_DWORDS; ++w) {
                // Bits lo .. hi - 1 of this word lie inside the span.
                int lo = std::clamp(first - int(32 * w), 0, 32);
                int hi = std::clamp(end - int(32 * w), 0, 32);
                uint32_t mask = 0;
                // Shifting a 32-bit value by 32 is undefined, hence the special cases. For a span
                // of 40 to 70, word 1 has lo = 8 and hi = 32, giving bits 8 to 31.
                if (hi > lo)
                    mask = (hi == 32 ? ~0u : (1u << hi) - 1) & ~((lo == 32 ? 0u : 1u << lo) - 1);
                level0[r * MAP_CX_DWORDS + w] = s_work[type][r * MAP_CX_DWORDS + w] & mask;
            }
        }
        for (unsigned level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
            const uint32_t* in = Level(type, level - 1);
            uint32_t* out = Level(type, level);
            unsigned inWords = LevelWords(level - 1), outWords = LevelWords(level);
            // Rows are joined in pairs, so the row count must halve evenly down to this level.
            ASSERT_MSG(LevelRows(level) << level == MAP_CY, "rows << level == MAP_CY");
            uint32_t* target = out;
            for (unsigned r = 0; r < LevelRows(level); ++r) {
                for (unsigned w = 0; w < outWords; ++w)
                    target[w] = 0;
                for (unsigned w = 0; w < inWords; ++w) {
                    uint32_t v = in[2 * r * inWords + w] | in[(2 * r + 1) * inWords + w];
                    uint32_t half = uint32_t(s_pairs[v & 0xFFFF]) | uint32_t(s_pairs[v >> 16]) << 8;
                    // Each input word shrinks to 16 bits; even words fill the lower half of an
                    // output word, odd ones the upper half.
                    target[w / 2] |= half << (16 * (w % 2));
                }
                target += outWords;
            }
            ASSERT_MSG(target == out + LevelRows(level) * outWords,
                       "target == (word *)s_level[visType][level].Term()");
        }
    }
}

// Gives each window row its range of columns inside the view frustum, or the full row when there
// is no graphics device.
void FrustumSpans(float windowX0, float windowY1, GrCellSpan spans[MAP_CY])
{
    if (!GrDeviceExists()) {
        for (unsigned r = 0; r < MAP_CY; ++r)
            spans[r] = {0, int(MAP_CX)};
        return;
    }
    int column0 = MathFloorToInt(windowX0 / MAP_VIS_BLOCK_UNITS);
    int rowTop = MathFloorToInt(windowY1 / MAP_VIS_BLOCK_UNITS);
    GrCellSpan world[MAP_CY];
    GrIntRange rows = {rowTop - int(MAP_CY), rowTop};
    GrCullGridSpans({MAP_VIS_BLOCK_UNITS, MAP_VIS_BLOCK_UNITS}, rows, world, nullptr);
    for (unsigned r = 0; r < MAP_CY; ++r) {
        // Window rows run downwards from the window's top edge.
        const GrCellSpan& span = world[MAP_CY - 1 - r];
        // World rows count upwards: window row 0 is world row rowTop - 1, the last one in `world`.
        // Columns are shifted to start at the window's left edge.
        spans[r] = {span.first - column0, span.end - column0};
    }
}

} // namespace

const uint32_t* MapVisGetLevel(unsigned visType, unsigned level, const uint32_t** outEnd)
{
    ASSERT(visType < MAP_VIS_TYPES && level < MAP_VIS_MIP_LEVELS);
    const uint32_t* words = Level(visType, level);
    if (outEnd)
        *outEnd = words + LevelRows(level) * LevelWords(level);
    return words;
}

unsigned MapVisLevelRowWords(unsigned level)
{
    ASSERT(level < MAP_VIS_MIP_LEVELS);
    return LevelWords(level);
}

// Drops cached heights and camera state so that the next update starts afresh. The cast count
// returns to zero here, but the reset count keeps growing.
void MapVisReset()
{
    for (ChunkCache& entry : s_cache)
        entry.valid = false;
    bool useDataHeights = s_vis.useDataHeights;
    s_vis = VisState();
    s_vis.useDataHeights = useDataHeights;
    ++s_resets;
}

// Lasts only until the next MapVisUpdate, which rebuilds the levels from the ray results. Padding
// bits past the map width are set as well.
void MapVisSetAllVisible()
{
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type)
        for (uint32_t& word : s_levels[type])
            word = ~0u;
}

void MapVisToggleDataHeights()
{
    bool on = !s_vis.useDataHeights;
    // Cached chunks were computed under the old setting and have to go.
    MapVisReset();
    s_vis.useDataHeights = on;
}

void MapVisGetCameraBlock(int* outX, int* outY)
{
    *outX = s_vis.cameraX;
    *outY = s_vis.cameraY;
}

unsigned MapVisGetResetCount()
{
    return s_resets;
}

void MapVisGetWindowOrigin(int* outCellX, int* outCellY)
{
    *outCellX = s_vis.originX;
    *outCellY = s_vis.originY;
}

unsigned MapVisGetCastCount()
{
    return s_vis.casts;
}

void MapVisGetBlockHeights(unsigned x, unsigned y, float* outTop, float* outBottom)
{
    ASSERT(x < MAP_CX && y < MAP_CY);
    *outTop = s_grid[y * GRID_STRIDE + x].top;
    *outBottom = s_grid[y * GRID_STRIDE + x].bottom;
}

// Brings the bit maps up to date for an eye position, which is first clamped to the map.
// `outChanged` reports a rebuilt grid or new rays; a change of the frustum alone does not set it.
void MapVisUpdate(float eyeX, float eyeY, float eyeZ, float waterZ, bool* outChanged,
                  bool* outReflectVisible)
{
    CMap* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    const MapParams& p = map->params;
    bool changed = false;
    float ex = std::clamp(eyeX, p.x0, p.x1), ey = std::clamp(eyeY, p.y0, p.y1);
    int mapCellsX = int(std::lround((p.x1 - p.x0) / 96.0f));
    int mapCellsY = int(std::lround((p.y1 - p.y0) / 96.0f));
    // An eye on the map's right or bottom edge stands in the map's last
    // cell, not in the wall beyond it.
    int cx = std::clamp(int(std::floor((std::min(p.x1, ex) - p.x0) / 96.0f)), 0,
                        std::max(mapCellsX - 1, 0));
    // Rows count down from the top edge y1, so a larger y gives a smaller row.
    int cy = std::clamp(int(std::floor((p.y1 - std::max(p.y0, ey)) / 96.0f)), 0,
                        std::max(mapCellsY - 1, 0));
    // The window moves by whole chunks and keeps the camera in a fixed chunk of it, so near the
    // map's left or top edge the origin can be negative.
    int ox = (cx / int(MAP_CHUNK_SIZE) - int(CAMERA_CHUNK_X)) * int(MAP_CHUNK_SIZE);
    int oy = (cy / int(MAP_CHUNK_SIZE) - int(CAMERA_CHUNK_Y)) * int(MAP_CHUNK_SIZE);
    ASSERT_MSG(!(ox % int(MAP_CHUNK_SIZE)), "!(s_intersection.x0 % MAP_CHUNK_SIZE)");
    ASSERT_MSG(!(oy % int(MAP_CHUNK_SIZE)), "!(s_intersection.y0 % MAP_CHUNK_SIZE)");
    int mapChunksX = (mapCellsX + 31) / 32;
    int mapChunksY = (mapCellsY + 31) / 32;

    if (!s_vis.haveOrigin || ox != s_vis.originX || oy != s_vis.originY || s_vis.windowTop == INF) {
        s_vis.haveOrigin = true;
        s_vis.originX = ox;
        s_vis.originY = oy;
        changed = true;
        RebuildGrid(map, mapChunksX, mapChunksY);
        // New heights make the old rays useless; INF forces a cast below.
        s_vis.threshold = INF;
    }

    // A block is two cells a side. The limits keep the camera off the border ring, where rays end
    // at once.
    int bx = std::clamp((cx - ox) / 2, 1, int(MAP_CX) - 2);
    int by = std::clamp((cy - oy) / 2, 1, int(MAP_CY) - 2);
    ASSERT_MSG(bx >= int(CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X),
               "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERT_MSG(bx < int((CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X),
               "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERT_MSG(by >= int(CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y),
               "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERT_MSG(by < int((CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y),
               "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");

    // Rays start 50 units above the eye, so small climbs need no new cast: one made at eyeZ = -200
    // uses -250 and holds until the eye rises above that. Sinking keeps the old result, which came
    // from a higher viewpoint.
    if (bx != s_vis.cameraX || by != s_vis.cameraY || eyeZ < s_vis.threshold ||
        !(waterZ == s_vis.water)) {
        s_vis.cameraX = bx;
        s_vis.cameraY = by;
        s_vis.water = waterZ;
        s_vis.threshold = eyeZ - 50;
        changed = true;
        CastRays(bx, by, eyeZ - 50, waterZ);
    }

    GrCellSpan spans[MAP_CY];
    FrustumSpans(p.x0 + 96.0f * float(ox), p.y1 - 96.0f * float(oy), spans);
    BuildLevels(spans);

    bool reflect = false;
    const uint32_t* end;
    // Coarser bits are ORs of finer ones, so the few words of level 4 answer for the whole window.
    for (const uint32_t* w = MapVisGetLevel(MAP_VIS_REFLECT, 4, &end); w < end; ++w)
        reflect = reflect || *w;
    if (outChanged)
        *outChanged = changed;
    if (outReflectVisible)
        *outReflectVisible = reflect;
}

// Checks the payload completely before it is used and returns null on any defect. The bytes begin
// with a table of one 32-bit offset per chunk, counted from the table's start. The caller owns the
// result.
MapVisData* MapVisDataImport(const MapParams& params, unsigned bytes, const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < 16 || std::memcmp(p, "VISD", 4) != 0 || MsGetU32(p + 4) != 0 ||
        MsGetU32(p + 12) > bytes - 16) {
        LogMsg(2, "Map vis data ignored: bad header");
        return nullptr;
    }
    float objectHeight = MsGetF32(p + 8);
    unsigned count = MsGetU32(p + 12);
    unsigned columns = unsigned(std::ceil((params.x1 - params.x0) / float(CHUNK_DIMS)));
    unsigned rows = unsigned(std::ceil((params.y1 - params.y0) / float(CHUNK_DIMS)));
    MapVisData* vis = new MapVisData;
    vis->objectHeight = objectHeight;
    vis->columns = columns;
    vis->rows = rows;
    vis->bytes.SetCount(count);
    if (count)
        MemCopy(vis->bytes.Ptr(), p + 16, count);
    // Every record must lie inside the data and hold exactly its 256 blocks.
    bool ok = std::isfinite(objectHeight) && uint64_t(columns) * rows * 4 <= count;
    for (unsigned i = 0; ok && i < columns * rows; ++i) {
        int32_t offset = GetI32(vis->bytes.Ptr() + 4 * i);
        // Marks a chunk without a record; any other negative offset rejects the data.
        if (offset == -1)
            continue;
        float base, scale;
        uint8_t values[CHUNK_BLOCKS];
        ok = offset >= 0 && DecodeRecord(vis->bytes, unsigned(offset), &base, &scale, values);
    }
    if (!ok) {
        LogMsg(2, "Map vis data ignored: corrupt records");
        delete vis;
        return nullptr;
    }
    return vis;
}

void MapVisDataDestroy(MapVisData* visData)
{
    delete visData;
}

// Succeeds even when the data is rejected: `visData` is then null and heights come from the
// terrain with the default object height. The map parameters must be loaded first, as they set the
// table's size.
bool MapVisDataKindLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                        const void* data, const char16_t*, Progress*, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(!map->visData, "!map->visData");
    map->visData = MapVisDataImport(map->params, bytes, data);
    return true;
}

void MapVisDataKindDestroy(unsigned, CMap* map)
{
    if (map->visData)
        MapVisDataDestroy(map->visData);
    map->visData = nullptr;
}
