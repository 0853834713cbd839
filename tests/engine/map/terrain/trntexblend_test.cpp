// Tile blending: the corner order network, the layers of a quad, the DXT3
// composite and DXT1 encoder (read back with libsquish), the low-resolution
// blend of a chunk through the Texture task's phases, and the atlas
// coordinates of high-resolution quads.
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grmatint.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trntexmat.h"
#include "engine/gr/record/grddirecord.h"
#include "tools/mapfile/maptile.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// RGBA of one DXT1 block.
std::vector<uint8_t> TrnBlendDecode1(const uint8_t* block)
{
    std::vector<uint8_t> rgba(64);
    squish::Decompress(rgba.data(), block, squish::kDxt1);
    return rgba;
}

std::vector<uint8_t> TrnBlendDecode3(const uint8_t* block)
{
    std::vector<uint8_t> rgba(64);
    squish::Decompress(rgba.data(), block, squish::kDxt3);
    return rgba;
}

// A DXT3 block of one alpha nibble and two colours with an index pattern.
std::vector<uint8_t> TrnBlendBlock3(unsigned alpha, uint16_t c0, uint16_t c1, uint32_t indices)
{
    std::vector<uint8_t> b(16);
    std::memset(b.data(), int(alpha | alpha << 4), 8);
    b[8] = uint8_t(c0);
    b[9] = uint8_t(c0 >> 8);
    b[10] = uint8_t(c1);
    b[11] = uint8_t(c1 >> 8);
    for (unsigned i = 0; i < 4; ++i)
        b[12 + i] = uint8_t(indices >> (8 * i));
    return b;
}

// A blank terrain of 2 x 2 chunks whose tiles are generated files: red,
// green and blue, of tile types 0, 1, 2, with blend shapes in their alpha
// (stepped, or fading as painted tiles do).
struct TrnBlendFixture
{
    std::filesystem::path dir;
    CTerrain* terrain = nullptr;

    explicit TrnBlendFixture(bool softShapes = false)
    {
        dir = std::filesystem::temp_directory_path() /
              ("trnblend-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
        std::filesystem::create_directories(dir);
        terrain = TrnCreateBlank({0, -6144, 6144, 0}, 0);
        const uint16_t colors[3] = {0xF800, 0x07E0, 0x001F};
        std::u16string paths;
        for (unsigned i = 0; i < 3; ++i) {
            MapFileTile tile;
            tile.shapedAlpha = true;
            tile.softShapes = softShapes;
            tile.flatColor = true;
            for (uint16_t& c : tile.colors)
                c = colors[i];
            MapBytes bytes = MapFileTileDds(tile);
            std::filesystem::path p = dir / ("tile" + std::to_string(i) + ".dds");
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            paths += p.u16string() + u'\0';
        }
        const uint8_t types[3] = {0, 1, 2};
        const uint32_t values[3] = {0, 0, 0};
        CMapMgr& map = terrain->mapMgr;
        map.SetTileTypes(3, types);
        map.SetTileValues(3, values);
        // Red left of x = 16, green from it on, one blue sample at (20, 10).
        for (unsigned y = 0; y <= terrain->dims.y; ++y)
            for (unsigned x = 0; x <= terrain->dims.x; ++x)
                map.tileIds.Cell(x, y) = x < 16 ? 0 : 1;
        map.tileIds.Cell(20, 10) = 2;
        EXPECT_TRUE(TrnTexSetBuild(&terrain->texMgr, 3, paths.c_str()));
    }
    ~TrnBlendFixture()
    {
        TrnDestroy(terrain);
        std::filesystem::remove_all(dir);
    }

    // Runs the chunk's Texture task up to its finishing phase; returns the
    // number of phase-3 steps.
    unsigned RunToFinish(CChunk* chunk, TrnTask* task)
    {
        unsigned blendSteps = 0;
        for (unsigned guard = 0; task->phase != 5 && guard < 1000; ++guard) {
            int64_t allowance = TRN_STEP_COST_MAX;
            bool finished = false;
            if (task->phase == 3)
                ++blendSteps;
            EXPECT_TRUE(TrnTextureTaskStep(terrain, task, &allowance, &finished));
            EXPECT_FALSE(finished);
            EXPECT_GE(allowance, 0);
        }
        (void)chunk;
        return blendSteps;
    }
};

bool TrnBlendIs(const uint8_t* rgba, uint8_t r, uint8_t g, uint8_t b)
{
    return rgba[0] == r && rgba[1] == g && rgba[2] == b;
}

} // namespace

TEST(TrnBlend, QuadOrderSortsCornersByTypeKeepingEqualOnesInCornerOrder)
{
    const struct
    {
        uint8_t types[4];
        uint8_t order;
    } cases[] = {
        {{0, 0, 0, 0}, 0xE4},
        {{3, 2, 1, 0}, 0x1B},
        {{1, 0, 0, 1}, 0xC9},
    };
    const uint8_t ids[4] = {0, 1, 2, 3};
    for (const auto& c : cases)
        EXPECT_EQ(TrnQuadOrderByte(ids, c.types), c.order);
    // Every type combination: a permutation with the types in order.
    for (unsigned v = 0; v < 256; ++v) {
        uint8_t types[4] = {uint8_t(v & 3), uint8_t(v >> 2 & 3), uint8_t(v >> 4 & 3),
                            uint8_t(v >> 6)};
        uint8_t order = TrnQuadOrderByte(ids, types);
        unsigned seen = 0, last = 0;
        for (unsigned k = 0; k < 4; ++k) {
            unsigned corner = order >> (2 * k) & 3;
            seen |= 1u << corner;
            EXPECT_GE(types[corner], last) << v;
            last = types[corner];
        }
        EXPECT_EQ(seen, 15u) << v;
    }
}

TEST(TrnBlend, LayersTakeTheFirstTileOfEachTypeAndAtMostThree)
{
    // Tiles 0..4 with types 0, 1, 1, 2, 3.
    const uint8_t types[5] = {0, 1, 1, 2, 3};
    {
        const uint8_t ids[4] = {0, 0, 0, 0};
        TrnQuadLayers l = TrnQuadBuildLayers(ids, TrnQuadOrderByte(ids, types), types);
        EXPECT_EQ(l.count, 1u);
        EXPECT_EQ(l.mask[0], 15);
    }
    {
        // Corners 1 and 3 of type 1 with tiles 2 and 1: corner 1 comes first.
        const uint8_t ids[4] = {0, 2, 0, 1};
        TrnQuadLayers l = TrnQuadBuildLayers(ids, TrnQuadOrderByte(ids, types), types);
        ASSERT_EQ(l.count, 2u);
        EXPECT_EQ(l.tile[1], 2);
        EXPECT_EQ(l.mask[1], 0xA);
    }
    {
        // Four types: the highest is dropped.
        const uint8_t ids[4] = {4, 3, 1, 0};
        TrnQuadLayers l = TrnQuadBuildLayers(ids, TrnQuadOrderByte(ids, types), types);
        ASSERT_EQ(l.count, 3u);
        EXPECT_EQ(l.tile[0], 0);
        EXPECT_EQ(l.tile[1], 1);
        EXPECT_EQ(l.tile[2], 3);
        EXPECT_EQ(l.mask[2], 2);
    }
}

TEST(TrnBlend, CompositesCopyOpaqueAndTransparentLayersAndBlendTheRest)
{
    const std::vector<uint8_t> red = TrnBlendBlock3(15, 0xF800, 0x7800, 0x1B1B1B1B);
    const std::vector<uint8_t> green = TrnBlendBlock3(15, 0x07E0, 0x03E0, 0xE4E4E4E4);
    const std::vector<uint8_t> clear = TrnBlendBlock3(0, 0x001F, 0x0000, 0);
    uint8_t out[8];
    {
        // A top layer of alpha 15 everywhere: its colour block itself.
        const uint8_t* layers[3] = {red.data(), clear.data(), green.data()};
        TrnBlendBlock(layers, out);
        EXPECT_EQ(std::memcmp(out, &green[8], 8), 0);
    }
    {
        // Upper layers transparent (or missing): the base's colours.
        const uint8_t* layers[3] = {red.data(), clear.data(), nullptr};
        TrnBlendBlock(layers, out);
        EXPECT_EQ(std::memcmp(out, &red[8], 8), 0);
    }
    {
        // An opaque block whose colour 0 is below colour 1 keeps its texels
        // when it becomes a DXT1 block.
        const std::vector<uint8_t> low = TrnBlendBlock3(15, 0x0010, 0xF800, 0x1B2D3C4E);
        const uint8_t* layers[3] = {red.data(), low.data(), nullptr};
        TrnBlendBlock(layers, out);
        std::vector<uint8_t> a = TrnBlendDecode3(low.data()), b = TrnBlendDecode1(out);
        for (unsigned k = 0; k < 16; ++k)
            EXPECT_EQ(std::memcmp(&a[4 * k], &b[4 * k], 3), 0) << k;
    }
    {
        // Half-transparent green (alpha 8) over red, then a top layer with
        // alpha 0 on half its texels and 15 on the others.
        std::vector<uint8_t> half = TrnBlendBlock3(8, 0x07E0, 0x07E0, 0);
        std::vector<uint8_t> top = TrnBlendBlock3(0, 0x001F, 0x001F, 0);
        for (unsigned i = 4; i < 8; ++i)
            top[i] = 0xFF; // texels 8..15 opaque
        const std::vector<uint8_t> flatRed = TrnBlendBlock3(15, 0xF800, 0xF800, 0);
        const uint8_t* layers[3] = {flatRed.data(), half.data(), top.data()};
        TrnBlendBlock(layers, out);
        std::vector<uint8_t> rgba = TrnBlendDecode1(out);
        for (unsigned k = 0; k < 16; ++k) {
            const uint8_t* t = &rgba[4 * k];
            if (k >= 8) {
                EXPECT_TRUE(TrnBlendIs(t, 0, 0, 255)) << k;
            } else {
                // 136 / 255 of green over red, in 5:6:5 steps.
                EXPECT_NEAR(t[0], 255 * 119 / 255, 20) << k;
                EXPECT_NEAR(t[1], 255 * 136 / 255, 20) << k;
                EXPECT_EQ(t[2], 0) << k;
            }
        }
    }
}

TEST(TrnBlend, TheEncoderKeepsTwoColourBlocksExact)
{
    uint8_t r[16], g[16], b[16];
    for (unsigned k = 0; k < 16; ++k) {
        const bool first = (k * 7) % 3 == 0;
        r[k] = first ? 31 : 3;
        g[k] = first ? 10 : 60;
        b[k] = first ? 0 : 17;
    }
    uint8_t out[8];
    TrnEncodeDxt1(r, g, b, out);
    EXPECT_GT(out[0] | out[1] << 8, out[2] | out[3] << 8);
    uint8_t dr[16], dg[16], db[16];
    TrnDecodeColors(out, dr, dg, db);
    EXPECT_EQ(std::memcmp(dr, r, 16), 0);
    EXPECT_EQ(std::memcmp(dg, g, 16), 0);
    EXPECT_EQ(std::memcmp(db, b, 16), 0);
    // One colour: both end points, every index 0.
    std::memset(r, 9, 16);
    std::memset(g, 9, 16);
    std::memset(b, 9, 16);
    TrnEncodeDxt1(r, g, b, out);
    EXPECT_EQ(out[4] | out[5] | out[6] | out[7], 0);
}

TEST(TrnBlend, AChunkBlendsItsQuadsThroughTheirShapes)
{
    // Band 3: one blend step at 128 x 128, then the mips; band 1: three
    // levels in 8 + 2 + 1 steps.
    const struct
    {
        unsigned band, steps;
    } cases[] = {{3, 1}, {1, 11}};
    for (const auto& c : cases) {
        TrnBlendFixture f;
        CChunk* chunk = f.terrain->chunkMgr.GetOrCreate({0, 0});
        chunk->FlagSet(CHUNK_FLAG_BUILT);
        chunk->m_band = c.band;
        TrnTask task = {};
        task.coord = {0, 0};
        EXPECT_EQ(f.RunToFinish(chunk, &task), c.steps);
        CTrnTexMgr& mgr = f.terrain->texMgr;
        ASSERT_TRUE(mgr.m_loResBuffer && mgr.m_lightMap);
        // Level 3 of the tiles: one 4 x 4 block per quad at buffer level
        // 3 - band.
        const uint8_t* level = static_cast<const uint8_t*>(mgr.m_loResBuffer[3 - c.band]);
        auto quad = [&](unsigned qx, unsigned qy) {
            return TrnBlendDecode1(level + (qy * 32 + qx) * 8);
        };
        for (unsigned k = 0; k < 16; ++k) {
            EXPECT_TRUE(TrnBlendIs(&quad(3, 3)[4 * k], 255, 0, 0)) << k;
            EXPECT_TRUE(TrnBlendIs(&quad(25, 20)[4 * k], 0, 255, 0)) << k;
            const unsigned x = k % 4, y = k / 4;
            // Corners 1 and 3 green: the right half.
            EXPECT_TRUE(TrnBlendIs(&quad(15, 4)[4 * k], x < 2 ? 255 : 0, x < 2 ? 0 : 255, 0)) << k;
            // Corner 3 blue: the bottom-right quarter; corner 0: top-left.
            const bool br = x >= 2 && y >= 2, tl = x < 2 && y < 2;
            EXPECT_TRUE(TrnBlendIs(&quad(19, 9)[4 * k], 0, br ? 0 : 255, br ? 255 : 0)) << k;
            EXPECT_TRUE(TrnBlendIs(&quad(20, 10)[4 * k], 0, tl ? 0 : 255, tl ? 255 : 0)) << k;
        }
        // The last level is one block averaged down from the whole chunk.
        const unsigned levels = GrImageCalcLevelCount({1024u >> c.band, 1024u >> c.band});
        std::vector<uint8_t> last =
            TrnBlendDecode1(static_cast<const uint8_t*>(mgr.m_loResBuffer[levels - 1]));
        EXPECT_GT(last[0], 60);
        EXPECT_GT(last[1], 100);
        // The finish hands both images to the chunk's textures.
        int64_t allowance = 1000;
        bool finished = false;
        EXPECT_TRUE(TrnTextureTaskStep(f.terrain, &task, &allowance, &finished));
        EXPECT_TRUE(finished);
        EXPECT_FALSE(mgr.m_loResBuffer || mgr.m_lightMap);
        EXPECT_TRUE(chunk->m_texture && chunk->m_pendingMaterial);
        EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_TEXTURING));
    }
}

// Tiles whose shapes fade give borders that fade within the quad, meet the
// next quad without a step, and follow the diagonal where one corner
// differs, instead of the stairs that stepped shapes make.
TEST(TrnBlend, FadingShapesGiveSoftBordersWithoutStairs)
{
    TrnBlendFixture f(true);
    CChunk* chunk = f.terrain->chunkMgr.GetOrCreate({0, 0});
    chunk->FlagSet(CHUNK_FLAG_BUILT);
    chunk->m_band = 0;
    TrnTask task = {};
    task.coord = {0, 0};
    f.RunToFinish(chunk, &task);
    const uint8_t* level = static_cast<const uint8_t*>(f.terrain->texMgr.m_loResBuffer[0]);
    ASSERT_TRUE(level);
    // Texel (x, y) of quad (qx, qy) at 32 x 32 texels a quad.
    auto texel = [&](unsigned qx, unsigned qy, unsigned x, unsigned y) {
        const unsigned bx = (32 * qx + x) / 4, by = (32 * qy + y) / 4;
        std::vector<uint8_t> rgba = TrnBlendDecode1(level + (by * 256 + bx) * 8);
        const unsigned k = (y % 4) * 4 + x % 4;
        return std::vector<int>{rgba[4 * k], rgba[4 * k + 1], rgba[4 * k + 2]};
    };
    // Quad (15, 4): green over its right corners. Red at the left edge,
    // green from the middle on, a blend of both between.
    unsigned mixed = 0;
    int lastGreen = -1;
    for (unsigned x = 0; x < 32; ++x) {
        const std::vector<int> c = texel(15, 4, x, 12);
        EXPECT_GE(c[1] + 24, lastGreen) << x; // green never falls back
        lastGreen = std::max(lastGreen, c[1]);
        mixed += c[0] > 40 && c[1] > 40 ? 1 : 0;
        if (x < 2) {
            EXPECT_GT(c[0], 200) << x;
        } else if (x >= 16) {
            EXPECT_LT(c[0], 24) << x;
        }
    }
    EXPECT_GE(mixed, 4u);
    // It meets the all-green quad on its right without a step.
    const std::vector<int> edge = texel(15, 4, 31, 12), next = texel(16, 4, 0, 12);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(edge[i], next[i], 24) << i;
    // Quad (19, 9): blue over its bottom-right corner only, cut along the
    // diagonal: (31, 11) and (21, 21) lie as far from the corner along it
    // and match (stepped shapes make the first green, the second blue).
    const std::vector<int> side = texel(19, 9, 31, 11), middle = texel(19, 9, 21, 21);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(side[i], middle[i], 40) << i;
    EXPECT_GT(side[2], 80);
    const std::vector<int> corner = texel(19, 9, 30, 30), open = texel(19, 9, 2, 30);
    EXPECT_GT(corner[2], 200);
    EXPECT_LT(open[2], 24);
    EXPECT_GT(open[1], 200);
}

TEST(TrnBlend, StoredVariantsStillAdvanceTheGenerator)
{
    CTerrain* t = TrnCreateBlank({0, -3072, 3072, 0}, 0);
    // Sample (1, 0) stores variant 2, sample (0, 0) none.
    t->mapMgr.tileVariants[0] = 2 << 2;
    RandLcg a, b;
    RandLcgSeed(&a, 77);
    RandLcgSeed(&b, 77);
    const unsigned drawn = TrnQuadVariant(&a, t, 0, 0);
    EXPECT_EQ(drawn, RandLcgGet(&b) % 4);
    EXPECT_EQ(TrnQuadVariant(&a, t, 1, 0), 2u);
    RandLcgGet(&b);
    EXPECT_EQ(RandLcgGet(&a), RandLcgGet(&b));
    TrnDestroy(t);
}

TEST(TrnBlend, HighResolutionQuadsAddressTheirAtlasQuarters)
{
    TrnBlendFixture f;
    const CTrnTexSet* set = f.terrain->texMgr.texSet;
    ASSERT_EQ(set->atlasTiles.x, 2u); // 3 textures and the blank tile
    ASSERT_EQ(set->atlasTiles.y, 2u);
    auto word = [](float v) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        return w;
    };
    TrnHiResVertex v[4] = {};
    // Red base (tile at (1, 0)) of variant 1, green over corners 1 and 3:
    // shape 0x8002, the lower-left quarter turned.
    const uint8_t ids[4] = {0, 1, 0, 1};
    const uint8_t* types = f.terrain->mapMgr.tileTypes.Ptr();
    TrnBlendHiQuad(&f.terrain->texMgr, f.terrain, ids, TrnQuadOrderByte(ids, types), 1, v);
    const float texel = 1.0f / 512, d = 111 * texel;
    const float u0 = (256 + 128 + 8.5f) * texel, v0 = 8.5f * texel;
    EXPECT_EQ(v[0].blend[0], word(u0));
    EXPECT_EQ(v[0].blend[1], word(v0));
    EXPECT_EQ(v[3].blend[0], word(u0 + d));
    EXPECT_EQ(v[3].blend[1], word(v0 + d));
    // Green is tile (0, 1); quarter 2 is its lower-left, reversed.
    const float gu = 8.5f * texel, gv = (256 + 128 + 8.5f) * texel;
    EXPECT_EQ(v[3].blend[2], word(gu));
    EXPECT_EQ(v[3].blend[3], word(gv));
    EXPECT_EQ(v[0].blend[2], word(gu + d));
    EXPECT_EQ(v[0].blend[3], word(gv + d));
    // The third entry is blank: the atlas's tile (0, 0).
    for (unsigned k = 0; k < 4; ++k) {
        float u, w;
        std::memcpy(&u, &v[k].blend[4], 4);
        std::memcpy(&w, &v[k].blend[5], 4);
        EXPECT_LT(u, 0.5f);
        EXPECT_LT(w, 0.5f);
    }
}

// A chunk reports the most atlas layers its quads use; every layer above
// that maps into the atlas's blank tile in every vertex, so a material may
// leave it out without changing the picture.
TEST(TrnBlend, AChunkReportsTheAtlasLayersItsQuadsUse)
{
    TrnBlendFixture f;
    std::vector<TrnHiResVertex> v(TRN_HIRES_VERTICES);
    const struct
    {
        TrnCoord chunk;
        bool threeTypes;
        unsigned layers;
    } cases[] = {{{1, 0}, false, 1}, {{0, 0}, false, 2}, {{0, 0}, true, 3}, {{1, 0}, true, 1}};
    for (const auto& c : cases) {
        // Blue at (16, 20): quad (15, 19) has red, green and blue corners.
        f.terrain->mapMgr.tileIds.Cell(16, 20) = c.threeTypes ? 2 : 1;
        EXPECT_EQ(TrnBuildHiResVertices(f.terrain, c.chunk.x, c.chunk.y, v.data()), c.layers)
            << c.chunk.x << " " << c.threeTypes;
        for (const TrnHiResVertex& vertex : v)
            for (unsigned e = c.layers; e < TRN_ATLAS_LAYERS; ++e) {
                float u, w;
                std::memcpy(&u, &vertex.blend[2 * e], 4);
                std::memcpy(&w, &vertex.blend[2 * e + 1], 4);
                ASSERT_TRUE(u < 0.5f && w < 0.5f) << e; // tile (0, 0) of a 2 x 2 atlas
            }
    }
}

// The material of a high-resolution chunk samples the atlas once per layer
// its quads use, then the light texture: the stored record of a device
// without programs, the program family, and the layered one a device that
// refuses programs falls back to.
TEST(TrnBlend, AChunkMaterialSamplesOnlyTheLayersItUses)
{
    enum
    {
        STORED,
        PROGRAM,
        REFUSED
    };
    std::vector<TrnHiResVertex> v(TRN_HIRES_VERTICES);
    for (int family : {STORED, PROGRAM, REFUSED}) {
        SCOPED_TRACE(family);
        const bool refused = family == REFUSED;
        DdiRecord::Install();
        DdiRecord::SetAdapter(
            family == STORED ? 0 : TRN_CAP_PROGRAMS | TRN_CAP_PS_LOW | TRN_CAP_FAMILY, 64 << 20,
            u"rec");
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetDefault(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceValidate(device);
        DdiRecord::Reset();
        if (refused)
            DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, DDI_RESULT_FAILURE);
        TrnBlendFixture f;
        f.terrain->mapMgr.tileIds.Cell(16, 20) = 2;
        for (TrnCoord coord : {TrnCoord{1, 0}, TrnCoord{0, 0}, TrnCoord{1, 1}}) {
            CChunk* chunk = f.terrain->chunkMgr.GetOrCreate(coord);
            chunk->FlagSet(CHUNK_FLAG_BUILT | CHUNK_FLAG_HIRES);
            chunk->m_band = 0;
            chunk->m_atlasLayers =
                uint8_t(TrnBuildHiResVertices(f.terrain, coord.x, coord.y, v.data()));
            TrnTask task = {};
            task.coord = coord;
            f.RunToFinish(chunk, &task);
            int64_t allowance = TRN_STEP_COST_MAX;
            bool finished = false;
            ASSERT_TRUE(TrnTextureTaskStep(f.terrain, &task, &allowance, &finished));
            ASSERT_TRUE(finished && chunk->m_pendingMaterial);
            CIGrMaterial* m = IGrMaterialFromHandle(chunk->m_pendingMaterial);
            EXPECT_TRUE(IGrMaterialIsValid(m));
            const std::vector<CIGrTexture*>& textures = m->m_collage->m_textures;
            ASSERT_EQ(textures.size(), chunk->m_atlasLayers + 1u) << refused;
            for (unsigned k = 0; k < chunk->m_atlasLayers; ++k)
                EXPECT_EQ(textures[k], textures[0]); // the atlas
            EXPECT_NE(textures.back(), textures[0]); // the light texture
        }
        EXPECT_EQ(f.terrain->texMgr.advanced[0],
                  family == STORED ? TRN_ADVANCED_TRY
                                   : (refused ? 0u : TRN_ADVANCED_ACCEPTED));
        HandleClose(device);
        DdiRecord::Reset();
    }
    // A one-layer program samples the atlas and the light texture only.
    unsigned samples = 0;
    const TArray<uint32_t> tokens = TrnMaterialProgramTokens(true, TRN_MAT_NORMAL, 1);
    for (unsigned k = 0; k < tokens.Count(); ++k)
        samples += tokens[k] == 0x42;
    EXPECT_EQ(samples, 2u);
}
