// Tile blending: the corner order of each sample quad, its layers (the base
// tile and the higher tile types laid over it through blend shapes), the
// processor blend of low-resolution chunks into a DXT1 colour texture with
// its mip chain, and the atlas coordinates of high-resolution quads.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"

#include <cstring>
#include <vector>

namespace {

// Turns the tile ids at a quad's corners into ordered layers and draws them in one of two ways:
// blended into DXT1 blocks, or as atlas coordinates in the vertices. A low-resolution chunk goes
// through TrnBlendLoStep many times, some quad rows per call, then once through TrnBlendLoFinish
// for the small mips; task->step, the generator and m_loResBuffer carry the state between calls.
// TrnBlendHiChunk does its chunk in one call. Both seed the generator from the chunk coord and
// draw once per quad in row order, so a quad gets the same variant either way.
const unsigned s_blocksPerRow[TILE_LEVELS] = {2048, 512, 128, 32};
// Weight in the cost of a TrnBlendLoStep call: blocks per row * factor * rows per call / 5734.
// Level 0 gives 2048 * 700 * 1 / 5734 = 250 and level 1 gives 512 * 748 * 4 / 5734 = 267; the four
// levels stay between 204 and 351.
const unsigned s_factor[TILE_LEVELS] = {700, 748, 983, 1147};
// Quad rows done per call. Each value must divide 32, because the row loop has no check for a
// partial last batch.
const unsigned s_rowsPerCall[TILE_LEVELS] = {1, 4, 16, 32};
// Costs in work units of about 0.1 us (bench_map BM_TrnTexSteps).
const int64_t TRN_FINISH_COST = 820;

// Tests the 8 alpha bytes of a DXT3 block, two texels per byte, so only 0 and 0xFF mean one alpha
// for the whole block. A null block counts as fully transparent.
bool AlphaAll(const uint8_t* block, uint8_t value)
{
    if (!block)
        return value == 0;
    for (unsigned i = 0; i < 8; ++i)
        if (block[i] != value)
            return false;
    return true;
}

uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// A 4-colour block copied as a DXT1 block: DXT1 reads colour 0 <= colour 1
// as three colours and transparency, so such a block is turned around.
void CopyColors(const uint8_t* colors, uint8_t out[8])
{
    MemCopy(out, colors, 8);
    const uint16_t c0 = Get16(colors), c1 = Get16(colors + 2);
    if (c0 > c1)
        return;
    // With equal colours every palette entry is the same, but index 3 would read as transparent in
    // DXT1; index 0 everywhere keeps the look.
    if (c0 == c1) {
        out[4] = out[5] = out[6] = out[7] = 0;
        return;
    }
    out[0] = colors[2];
    out[1] = colors[3];
    out[2] = colors[0];
    out[3] = colors[1];
    // Flipping the low bit of each 2-bit index swaps 0 with 1 and 2 with 3, which matches the
    // swapped colours.
    for (unsigned i = 4; i < 8; ++i)
        out[i] ^= 0x55;
}

// Lays a DXT3 layer over the 5:6:5 channels in place; the channels are not widened to 8 bits.
void Blend(const uint8_t* layer, uint8_t r[16], uint8_t g[16], uint8_t b[16])
{
    uint8_t lr[16], lg[16], lb[16];
    TrnDecodeColors(layer + 8, lr, lg, lb);
    for (unsigned k = 0; k < 16; ++k) {
        // The low nibble belongs to the even texel. Times 17 spreads 0..15 over 0..255, so 15
        // becomes exactly 255.
        const unsigned a = ((layer[k / 2] >> (4 * (k & 1))) & 0xF) * 17;
        // Times 258 and shifted by 16 stands in for a division by 255. The factor is slightly too
        // large, so full values survive the truncation: 255 * 31 * 258 >> 16 is 31.
        r[k] = uint8_t(((a * lr[k] + (255 - a) * r[k]) * 258) >> 16);
        g[k] = uint8_t(((a * lg[k] + (255 - a) * g[k]) * 258) >> 16);
        b[k] = uint8_t(((a * lb[k] + (255 - a) * b[k]) * 258) >> 16);
    }
}

// Blends bottom to top over the colours of the first block, whose own alpha is ignored. Decoding
// and encoding again loses precision, so TrnBlendBlock comes here only when a partly transparent
// layer is involved.
void Composite(const uint8_t* first, const uint8_t* const* more, unsigned count, uint8_t out[8])
{
    uint8_t r[16], g[16], b[16];
    TrnDecodeColors(first + 8, r, g, b);
    for (unsigned i = 0; i < count; ++i)
        if (!AlphaAll(more[i], 0))
            Blend(more[i], r, g, b);
    TrnEncodeDxt1(r, g, b, out);
}

// The set must hold at least one tile; TrnTexSetBuild ensures that by placing a white tile when it
// gets no paths.
const CTrnTexture* TileRecord(const CTrnTexSet* set, unsigned id)
{
    // Tile ids beyond the paths read the last texture.
    return set->tiles[id < set->tiles.Count() ? id : set->tiles.Count() - 1];
}

// Corner order is upper left, upper right, lower left, lower right; the bits of the layer masks
// follow it. The last quad of a chunk reads one cell into the next chunk's samples, as x + 1 and y
// + 1 reach 32.
void QuadIds(const CTerrain* terrain, unsigned x, unsigned y, uint8_t ids[4])
{
    const CTrnByteGrid& grid = terrain->mapMgr.tileIds;
    ids[0] = grid.Cell(x, y);
    ids[1] = grid.Cell(x + 1, y);
    ids[2] = grid.Cell(x, y + 1);
    ids[3] = grid.Cell(x + 1, y + 1);
}

const uint8_t* TileTypes(const CTerrain* terrain)
{
    const uint8_t* types = terrain->mapMgr.tileTypes.Ptr();
    ASSERT_MSG(types, "tileTypes");
    return types;
}

float AsFloat(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

uint32_t AsWord(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

} // namespace

// Applies the four-colour rule whatever the order of the two colours, as DXT3 does. That also fits
// the DXT1 blocks written here: their first colour is the greater one, or the two are equal and
// the indices are 0.
void TrnDecodeColors(const uint8_t block[8], uint8_t r[16], uint8_t g[16], uint8_t b[16])
{
    const unsigned c0 = Get16(block), c1 = Get16(block + 2);
    uint8_t pr[4], pg[4], pb[4];
    pr[0] = uint8_t(c0 >> 11), pg[0] = uint8_t((c0 >> 5) & 63), pb[0] = uint8_t(c0 & 31);
    pr[1] = uint8_t(c1 >> 11), pg[1] = uint8_t((c1 >> 5) & 63), pb[1] = uint8_t(c1 & 31);
    // Thirds are rounded: 31 and 0 give (62 + 1) / 3 = 21 here and (31 + 1) / 3 = 10 for entry 3.
    pr[2] = uint8_t((2 * pr[0] + pr[1] + 1) / 3);
    pg[2] = uint8_t((2 * pg[0] + pg[1] + 1) / 3);
    pb[2] = uint8_t((2 * pb[0] + pb[1] + 1) / 3);
    pr[3] = uint8_t((pr[0] + 2 * pr[1] + 1) / 3);
    pg[3] = uint8_t((pg[0] + 2 * pg[1] + 1) / 3);
    pb[3] = uint8_t((pb[0] + 2 * pb[1] + 1) / 3);
    for (unsigned k = 0; k < 16; ++k) {
        unsigned idx = (block[4 + k / 4] >> (2 * (k % 4))) & 3;
        r[k] = pr[idx];
        g[k] = pg[idx];
        b[k] = pb[idx];
    }
}

// Projects the texels onto one weighted brightness, takes the darkest and the brightest texel as
// the end colours and spreads the others over four steps between them.
void TrnEncodeDxt1(const uint8_t r[16], const uint8_t g[16], const uint8_t b[16], uint8_t out[8])
{
    unsigned key[16];
    unsigned lo = 0, hi = 0;
    for (unsigned k = 0; k < 16; ++k) {
        key[k] = 3u * r[k] + 5u * g[k] + b[k];
        if (key[k] < key[lo])
            lo = k;
        if (key[k] >= key[hi])
            hi = k;
    }
    const unsigned minKey = key[lo], range = key[hi] - minKey;
    unsigned scale = 1, bias = 0x8000;
    if (range) {
        scale = 0x30000 / range;
        scale = scale < 0xFFFF ? scale : 0xFFFF;
        // The bias is about a sixth of the range, half a step, so the steps round to nearest. For
        // a range of 300, scale is 655 and bias 50: a distance of 50 gives step 0, 51 gives step 1
        // and 300 gives step 3.
        bias = 0x8000 / scale;
    }
    // Maps steps from dark to bright to DXT1 indices, where 0 and 1 are the ends and 2 and 3 lie
    // between them.
    static const uint8_t s_index[4] = {0, 2, 3, 1};
    uint32_t indices = 0;
    for (unsigned k = 0; k < 16; ++k) {
        unsigned p = ((key[k] - minKey + bias) * scale) >> 16;
        indices |= uint32_t(s_index[p & 3]) << (2 * k);
    }
    uint16_t j = uint16_t(r[lo] << 11 | g[lo] << 5 | b[lo]);
    uint16_t kk = uint16_t(r[hi] << 11 | g[hi] << 5 | b[hi]);
    // The greater colour must come first to select the four-colour mode; the indices are flipped
    // along with it. Equal colours occur only when the range is 0, and then every index is 0,
    // which reads the same in either mode.
    if (j < kk) {
        uint16_t t = j;
        j = kk;
        kk = t;
        indices ^= 0x55555555u;
    }
    out[0] = uint8_t(j);
    out[1] = uint8_t(j >> 8);
    out[2] = uint8_t(kk);
    out[3] = uint8_t(kk >> 8);
    for (unsigned i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(indices >> (8 * i));
}

// Finds the topmost opaque layer and starts from it, as nothing below can show. When nothing
// partly transparent lies above, its colours are copied without encoding again. Layer 0 must not
// be null and counts as opaque; its alpha is not read.
void TrnBlendBlock(const uint8_t* layers[3], uint8_t out[8])
{
    const uint8_t* l0 = layers[0];
    const uint8_t* l1 = layers[1];
    const uint8_t* l2 = layers[2];
    if (AlphaAll(l2, 0xFF)) {
        CopyColors(l2 + 8, out);
    } else if (AlphaAll(l2, 0)) {
        if (AlphaAll(l1, 0xFF))
            CopyColors(l1 + 8, out);
        else if (AlphaAll(l1, 0))
            CopyColors(l0 + 8, out);
        else
            Composite(l0, &l1, 1, out);
    } else if (AlphaAll(l1, 0xFF)) {
        Composite(l1, &l2, 1, out);
    } else {
        const uint8_t* more[2] = {l1, l2};
        Composite(l0, more, 2, out);
    }
}

// Sorts the corners by tile type with six comparisons and packs them lowest first, two bits each.
// Types {2, 2, 1, 3} give the order 2, 1, 0, 3 and the byte 0xC6. As the example shows, equal
// types need not keep corner order; the order of the comparisons decides which corner leads, and
// so which tile id its layer shows.
uint8_t TrnQuadOrderByte(const uint8_t tileIds[4], const uint8_t* tileTypes)
{
    unsigned t[4];
    for (unsigned k = 0; k < 4; ++k)
        t[k] = tileTypes[tileIds[k]];
    auto cmp = [&](unsigned u, unsigned v, unsigned* first, unsigned* second) {
        if (t[u] > t[v]) {
            *first = v;
            *second = u;
        } else {
            *first = u;
            *second = v;
        }
    };
    unsigned lo1, hi1, lo2, x, first, y, p, q, second, r, third, fourth;
    cmp(0, 1, &lo1, &hi1);
    cmp(lo1, 2, &lo2, &x);
    cmp(lo2, 3, &first, &y);
    cmp(hi1, x, &p, &q);
    cmp(p, y, &second, &r);
    cmp(q, r, &third, &fourth);
    return uint8_t(first | second << 2 | third << 4 | fourth << 6);
}

// Walks the sorted corners and opens a layer at each change of type, so `order` must come from the
// same ids and types. For types {2, 2, 1, 3} the masks are 4, 3 and 8. A layer takes the tile id
// of its first corner, even if other corners of that type have other ids.
TrnQuadLayers TrnQuadBuildLayers(const uint8_t tileIds[4], uint8_t order, const uint8_t* tileTypes)
{
    unsigned c[4];
    for (unsigned k = 0; k < 4; ++k)
        c[k] = (order >> (2 * k)) & 3;
    TrnQuadLayers layers = {1, {tileIds[c[0]], 0, 0}, {uint8_t(1u << c[0]), 0, 0}};
    const unsigned baseType = tileTypes[tileIds[c[0]]];
    unsigned k = 1;
    for (; k < 4 && tileTypes[tileIds[c[k]]] == baseType; ++k)
        layers.mask[0] |= uint8_t(1u << c[k]);
    // No byte-sized type equals this value, so the first corner above the base always opens a
    // layer.
    unsigned type = ~0u;
    for (; k < 4; ++k) {
        const unsigned t = tileTypes[tileIds[c[k]]];
        if (t != type) {
            if (layers.count == 3) {
                // Four tile types in one quad: the highest is left out.
                static bool s_logged = false;
                if (!s_logged) {
                    LogMsg(2, "Terrain: a quad has four tile types; its highest is dropped");
                    s_logged = true;
                }
                break;
            }
            type = t;
            layers.tile[layers.count] = tileIds[c[k]];
            layers.mask[layers.count] = uint8_t(1u << c[k]);
            ++layers.count;
        } else {
            layers.mask[layers.count - 1] |= uint8_t(1u << c[k]);
        }
    }
    return layers;
}

unsigned TrnQuadVariant(RandLcg* random, const CTerrain* terrain, unsigned x, unsigned y)
{
    const CMapMgr& map = terrain->mapMgr;
    unsigned stored = 0;
    // Variants are packed four to a byte. With 32 quads across, quad (6, 1) is in byte 1 * 8 + 1 =
    // 9, bits 4 and 5. Quads outside the stored grid count as 0.
    if (x < map.variantDims.x && y < map.variantDims.y)
        stored = (map.tileVariants[y * (map.variantDims.x / 4) + x / 4] >> (2 * (x % 4))) & 3;
    // Drawn even when a stored variant wins; otherwise one stored quad would shift the variants of
    // the quads after it. A stored 0 means "not chosen" and takes the drawn value.
    const uint32_t drawn = RandLcgGet(random);
    return stored ? stored : drawn % 4;
}

void TrnComputeQuadOrder(CTrnTexMgr* mgr, CTerrain* terrain, TrnCoord coord)
{
    // The cache is keyed by chunk coord alone, so changed tile ids in the same chunk are not
    // noticed here; quadOrderChunk has to be reset for that.
    if (mgr->quadOrderChunk[0] == int32_t(coord.x) && mgr->quadOrderChunk[1] == int32_t(coord.y))
        return;
    const uint8_t* types = TileTypes(terrain);
    for (unsigned qy = 0; qy < 32; ++qy)
        for (unsigned qx = 0; qx < 32; ++qx) {
            uint8_t ids[4];
            QuadIds(terrain, 32 * coord.x + qx, 32 * coord.y + qy, ids);
            mgr->quadOrder[qy * 32 + qx] = TrnQuadOrderByte(ids, types);
        }
    mgr->quadOrderChunk[0] = int32_t(coord.x);
    mgr->quadOrderChunk[1] = int32_t(coord.y);
}

bool TrnBlendLoStep(CTrnTexMgr* mgr, CTerrain* terrain, TrnTask* task, CChunk* chunk,
                    int64_t* allowance)
{
    ASSERT_MSG(chunk, "chunk");
    const unsigned band = chunk->m_builtBand < 4 ? chunk->m_builtBand : 0;
    // The step holds the image level in its upper bits and the next quad row in the low byte.
    // Level 0 of the image is blended from tile level `band`: for band 1 a 512 x 512 image starts
    // at tile level 1.
    const unsigned levelOffset = task->step >> 8, row = task->step & 0xFF;
    const unsigned level = band + levelOffset;
    ASSERT_MSG(level < TILE_LEVELS, "level < TILE_LEVELS");
    const int64_t cost =
        int64_t(s_blocksPerRow[level]) * s_factor[level] * s_rowsPerCall[level] / 5734;
    // Refused before anything is touched, so the same step can be tried again with a larger
    // allowance.
    if (*allowance < cost)
        return false;
    *allowance -= cost;
    const TrnCoord c = task->coord;
    const uint32_t seed = (c.x << 16) ^ c.y;
    if (task->step == 0) {
        TrnComputeQuadOrder(mgr, terrain, c);
        RandLcgSeed(&mgr->random, seed);
        // The buffer and the generator belong to one chunk at a time; a second task must not start
        // until the buffer has been given up.
        ASSERT_MSG(!mgr->m_loResBuffer, "!m_loResBuffer");
        const GrDims dims = {1024u >> band, 1024u >> band};
        mgr->m_loResBuffer =
            GrImageAlloc(TRN_FORMAT_DXT1, dims, GrImageCalcLevelCount(dims), nullptr);
    }
    const uint8_t* types = TileTypes(terrain);
    const CTrnTexSet* set = mgr->texSet;
    // A quad is nb x nb blocks and a tile level is 16 cells of that size stored one after another,
    // so a cell is reached by a single multiplication.
    const unsigned nb = 8u >> level, across = 256u >> level, cellBlocks = nb * nb;
    uint8_t* dest = static_cast<uint8_t*>(mgr->m_loResBuffer[levelOffset]);
    const unsigned rows = s_rowsPerCall[level];
    for (unsigned qy = row; qy < row + rows; ++qy)
        for (unsigned qx = 0; qx < 32; ++qx) {
            uint8_t ids[4];
            QuadIds(terrain, 32 * c.x + qx, 32 * c.y + qy, ids);
            const unsigned variant =
                TrnQuadVariant(&mgr->random, terrain, 32 * c.x + qx, 32 * c.y + qy);
            const TrnQuadLayers layers =
                TrnQuadBuildLayers(ids, mgr->quadOrder[qy * 32 + qx], types);
            const uint8_t* source[3] = {nullptr, nullptr, nullptr};
            for (unsigned k = 0; k < layers.count; ++k) {
                // Upper layers use their corner mask as the cell number, which holds the matching
                // blend shape. The base ignores its mask and takes a whole quarter picked by the
                // variant.
                const unsigned cell = k ? layers.mask[k] : g_trnBaseCells[variant];
                source[k] =
                    static_cast<const uint8_t*>(TileRecord(set, layers.tile[k])->loRes[level]) +
                    cell * cellBlocks * 16;
            }
            for (unsigned r = 0; r < nb; ++r)
                for (unsigned col = 0; col < nb; ++col) {
                    const uint8_t* blocks[3];
                    for (unsigned k = 0; k < 3; ++k)
                        blocks[k] = source[k] ? source[k] + (r * nb + col) * 16 : nullptr;
                    TrnBlendBlock(blocks, dest + ((qy * nb + r) * across + qx * nb + col) * 8);
                }
        }
    if (row + rows < 32) {
        task->step = levelOffset << 8 | (row + rows);
        return true;
    }
    // Every level gets the same variants.
    RandLcgSeed(&mgr->random, seed);
    if (level == TILE_LEVELS - 1) {
        task->phase = 4;
        task->step = 0;
    } else {
        task->step = (levelOffset + 1) << 8;
    }
    return true;
}

// Builds the mips below the blended levels by decoding the level above, averaging 2 x 2 texels and
// encoding again. Needs the levels TrnBlendLoStep has written.
bool TrnBlendLoFinish(CTrnTexMgr* mgr, CTerrain*, TrnTask* task, CChunk* chunk, int64_t* allowance)
{
    ASSERT_MSG(chunk, "chunk");
    if (*allowance < TRN_FINISH_COST)
        return false;
    *allowance -= TRN_FINISH_COST;
    const unsigned band = chunk->m_builtBand < 4 ? chunk->m_builtBand : 0;
    const unsigned top = 1024u >> band;
    const unsigned levels = GrImageCalcLevelCount({top, top});
    std::vector<uint8_t> r, g, b;
    // Band 0 has 4 blended levels, so this starts at level 4; band 3 has one and starts at 1.
    // Levels must go upwards, as each reads the one just written.
    for (unsigned level = 4 - band; level < levels; ++level) {
        const unsigned s = top >> level, above = 2 * s;
        const unsigned aboveBlocks = above < 4 ? 1 : above / 4, span = aboveBlocks * 4;
        r.assign(span * span, 0);
        g.assign(span * span, 0);
        b.assign(span * span, 0);
        const uint8_t* src = static_cast<const uint8_t*>(mgr->m_loResBuffer[level - 1]);
        for (unsigned by = 0; by < aboveBlocks; ++by)
            for (unsigned bx = 0; bx < aboveBlocks; ++bx) {
                uint8_t br[16], bg[16], bb[16];
                TrnDecodeColors(src + (by * aboveBlocks + bx) * 8, br, bg, bb);
                for (unsigned k = 0; k < 16; ++k) {
                    const unsigned at = (4 * by + k / 4) * span + 4 * bx + k % 4;
                    r[at] = br[k];
                    g[at] = bg[k];
                    b[at] = bb[k];
                }
            }
        const unsigned blocks = s < 4 ? 1 : s / 4;
        uint8_t* dst = static_cast<uint8_t*>(mgr->m_loResBuffer[level]);
        for (unsigned by = 0; by < blocks; ++by)
            for (unsigned bx = 0; bx < blocks; ++bx) {
                uint8_t br[16], bg[16], bb[16];
                for (unsigned k = 0; k < 16; ++k) {
                    unsigned x = 4 * bx + k % 4, y = 4 * by + k / 4;
                    // Levels of 2 and 1 texels still fill a whole block; the edge texel is
                    // repeated, which also keeps the reads inside the level above.
                    x = x < s ? x : s - 1;
                    y = y < s ? y : s - 1;
                    const unsigned a = 2 * y * span + 2 * x;
                    br[k] = uint8_t((r[a] + r[a + 1] + r[a + span] + r[a + span + 1] + 2) >> 2);
                    bg[k] = uint8_t((g[a] + g[a + 1] + g[a + span] + g[a + span + 1] + 2) >> 2);
                    bb[k] = uint8_t((b[a] + b[a + 1] + b[a + span] + b[a + span + 1] + 2) >> 2);
                }
                TrnEncodeDxt1(br, bg, bb, dst + (by * blocks + bx) * 8);
            }
    }
    task->phase = 5;
    task->step = 0;
    return true;
}

unsigned TrnBlendHiQuad(CTrnTexMgr* mgr, CTerrain* terrain, const uint8_t tileIds[4],
                        uint8_t order, unsigned variant, TrnHiResVertex* vertices)
{
    const CTrnTexSet* set = mgr->texSet;
    const TrnQuadLayers layers = TrnQuadBuildLayers(tileIds, order, TileTypes(terrain));
    struct Entry
    {
        GrPos tile;
        uint16_t quarter;
    };
    Entry entries[3];
    unsigned count = 0;
    // The variant serves directly as a quarter word without the turned bit, the same quarter that
    // g_trnBaseCells picks for low-resolution chunks.
    entries[count++] = {TileRecord(set, layers.tile[0])->atlasPos, uint16_t(variant)};
    // A blend shape may need two quarters, and each takes an entry. If the first upper layer takes
    // two, the three entries are full and a second one adds nothing.
    for (unsigned k = 1; k < layers.count; ++k)
        for (unsigned q = 0; q < 2 && count < 3; ++q) {
            const uint16_t quarter = g_trnBlendShapes[layers.mask[k]][q];
            if (quarter != TRN_QUARTER_NONE)
                entries[count++] = {TileRecord(set, layers.tile[k])->atlasPos, quarter};
        }
    const unsigned used = count;
    for (; count < 3; ++count)
        entries[count] = {{0, 0}, 0}; // the blank tile
    const float tx = 1.0f / float(256 * set->atlasTiles.x),
                ty = 1.0f / float(256 * set->atlasTiles.y);
    for (unsigned e = 0; e < 3; ++e) {
        const Entry& entry = entries[e];
        // A quarter is 128 texels wide and 8.5 are left out on either side, so filtering does not
        // pull in the neighbouring quarter. For tile 1 and a right quarter, u runs from 392.5 to
        // 503.5 texels.
        const float u = (float(entry.tile.x * 256 + (entry.quarter & 1) * 128) + 8.5f) * tx;
        const float v = (float(entry.tile.y * 256 + ((entry.quarter >> 1) & 1) * 128) + 8.5f) * ty;
        const float du = 111.0f * tx, dv = 111.0f * ty;
        const float points[4][2] = {{u, v}, {u + du, v}, {u, v + dv}, {u + du, v + dv}};
        const bool rotated = (entry.quarter & TRN_QUARTER_ROTATED) != 0;
        for (unsigned k = 0; k < 4; ++k) {
            // Handing out the corners in reverse turns the quarter by 180 degrees.
            const float* p = points[rotated ? 3 - k : k];
            vertices[k].blend[2 * e] = AsWord(p[0]);
            vertices[k].blend[2 * e + 1] = AsWord(p[1]);
        }
    }
    (void)AsFloat;
    return used;
}

unsigned TrnBlendHiChunk(CTerrain* terrain, unsigned cx, unsigned cy,
                         TrnHiResVertex vertices[TRN_HIRES_VERTICES])
{
    CTrnTexMgr* mgr = &terrain->texMgr;
    // Without tiles or types the vertices are left as they are.
    if (!mgr->texSet || !mgr->texSet->tiles.Count() || !terrain->mapMgr.tileTypes.Count())
        return TRN_ATLAS_LAYERS;
    unsigned layers = 1;
    TrnComputeQuadOrder(mgr, terrain, {cx, cy});
    // A local generator, so a low-resolution chunk in progress keeps its own sequence in the
    // manager.
    RandLcg random;
    RandLcgSeed(&random, (cx << 16) ^ cy);
    for (unsigned qy = 0; qy < 32; ++qy)
        for (unsigned qx = 0; qx < 32; ++qx) {
            uint8_t ids[4];
            QuadIds(terrain, 32 * cx + qx, 32 * cy + qy, ids);
            const unsigned variant = TrnQuadVariant(&random, terrain, 32 * cx + qx, 32 * cy + qy);
            const unsigned used = TrnBlendHiQuad(mgr, terrain, ids, mgr->quadOrder[qy * 32 + qx],
                                                 variant, vertices + 4 * (qy * 32 + qx));
            layers = used > layers ? used : layers;
        }
    return layers;
}
