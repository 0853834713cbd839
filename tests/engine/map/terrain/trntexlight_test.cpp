// Terrain light: sample intensities against a double-precision reference,
// relighting, the DXT5 light blocks (read back with libsquish), and the
// light step's interpolation, quad mask and shadow filter per band.
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// The intensity of a sample by the formula, in double precision.
int TrnLightReference(double h, double up, double left, double right, double down, double e)
{
    auto face = [](double a, double b, double n[3]) {
        double l = std::sqrt(a * a + b * b + 96.0 * 96.0);
        n[0] += a / l;
        n[1] += b / l;
        n[2] += 96.0 / l;
    };
    double n[3] = {0, 0, 0};
    face(left - h, up - h, n);
    face(h - right, up - h, n);
    face(left - h, h - down, n);
    face(h - right, h - down, n);
    double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double d = (n[0] * std::cos(e) + n[2] * std::sin(e)) / l;
    d = std::clamp(d, 0.0, 1.0);
    return int(std::lround(255.0 * (1 - std::pow(1 - d, 4))));
}

// A blank terrain of 2 x 2 chunks with a built chunk (0, 0) of a band.
struct TrnLightFixture
{
    CTerrain* terrain = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    CChunk* chunk = nullptr;
    TrnTask task = {};

    explicit TrnLightFixture(unsigned band)
    {
        chunk = terrain->chunkMgr.GetOrCreate({0, 0});
        chunk->FlagSet(CHUNK_FLAG_BUILT);
        chunk->m_builtBand = band;
        task.coord = {0, 0};
    }
    ~TrnLightFixture() { TrnDestroy(terrain); }

    void SetIntensity(unsigned x, unsigned y, uint8_t v)
    {
        terrain->mapMgr.intensities.Cell(x, y) = v;
    }
    void SetShadow(unsigned sx, unsigned sy)
    {
        // Shadow texel (sx, sy) of the chunk, inside the mask's margin.
        const unsigned x = sx + 8, y = sy + 8;
        terrain->texMgr.shadowMask[y * TRN_SHADOW_ROW_BYTES + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    // Runs the shadow step (the blank terrain's masks are clear) and the
    // light steps; the light values are then in the scratch.
    void Light(void (*adjust)(TrnLightFixture&) = nullptr)
    {
        int64_t allowance = 1000;
        task.phase = 1;
        ASSERT_TRUE(TrnShadowStep(&terrain->texMgr, terrain, &task, chunk, &allowance));
        if (adjust)
            adjust(*this);
        while (task.step < 0x10000) {
            allowance = 1000;
            ASSERT_TRUE(TrnLightStep(&terrain->texMgr, terrain, &task, chunk, &allowance));
        }
    }
    uint8_t Texel(unsigned x, unsigned y) const
    {
        const unsigned row = 256u >> chunk->m_builtBand;
        return terrain->texMgr.lightScratch[y * row + x];
    }
};

} // namespace

TEST(TrnLight, FlatTerrainsAtFortyNinetyAndZeroDegrees)
{
    const struct
    {
        float elevation;
        uint8_t expected;
    } cases[] = {{0.6981317f, 251}, {1.5707964f, 255}, {0.0f, 0}};
    for (const auto& c : cases) {
        const float dir[3] = {std::cos(c.elevation), 0, std::sin(c.elevation)};
        EXPECT_EQ(TrnSampleIntensity(-100, -100, -100, -100, -100, dir), c.expected);
        const float heights[32 * 32] = {};
        uint8_t out[32 * 32];
        TrnComputeIntensity({32, 32}, dir, heights, out);
        for (uint8_t v : out)
            ASSERT_EQ(v, c.expected);
    }
}

TEST(TrnLight, IntensitiesFollowTheFormulaAndRelightingAgrees)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> height(-400, 400);
    CTerrain* t = TrnCreateBlank({0, -6144, 6144, 0}, 0);
    const float e = 0.6981317f;
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            t->mapMgr.heights.Cell(x, y) = height(random);
    TrnRelightRect(t, {0, 0, 33, 33});
    const CTrnHeightGrid& h = t->mapMgr.heights;
    for (unsigned y = 0; y < 33; ++y)
        for (unsigned x = 0; x < 33; ++x) {
            const float c = h.Cell(x, y);
            const int expected =
                TrnLightReference(c, y ? h.Cell(x, y - 1) : c, x ? h.Cell(x - 1, y) : c,
                                  h.Cell(x + 1, y), h.Cell(x, y + 1), e);
            EXPECT_NEAR(t->mapMgr.intensities.Cell(x, y), expected, 1) << x << "," << y;
        }
    // Samples outside the rectangle keep their value.
    EXPECT_EQ(t->mapMgr.intensities.Cell(40, 40), t->mapMgr.intensities.Cell(50, 50));
    // A Light task relights its chunk's 33 x 33 samples.
    t->mapMgr.intensities.Cell(5, 5) = 7;
    CChunk* chunk = t->chunkMgr.GetOrCreate({0, 0});
    chunk->FlagSet(CHUNK_FLAG_BUILT | CHUNK_FLAG_LIGHT_QUEUED);
    TrnTask task = {};
    int64_t allowance = 999;
    EXPECT_FALSE(TrnLightTaskStep(t, &task, &allowance));
    allowance = 1000;
    EXPECT_TRUE(TrnLightTaskStep(t, &task, &allowance));
    EXPECT_NE(t->mapMgr.intensities.Cell(5, 5), 7);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_LIGHT_QUEUED | CHUNK_FLAG_LIGHTING));
    TrnDestroy(t);
}

TEST(TrnLight, LightBlocksCarryDarknessInAlphaAndTheShadowColour)
{
    uint8_t values[16], block[16];
    std::memset(values, 200, 16);
    TrnEncodeLightBlock(values, 0x12341234, block);
    EXPECT_EQ(block[0], 55);
    EXPECT_EQ(block[1], 55);
    for (unsigned i = 2; i < 8; ++i)
        EXPECT_EQ(block[i], 0);
    EXPECT_EQ(block[8] | block[9] << 8, 0x1234);
    EXPECT_EQ(block[10] | block[11] << 8, 0x1234);
    EXPECT_EQ(block[12] | block[13] | block[14] | block[15], 0);

    for (unsigned k = 0; k < 16; ++k)
        values[k] = uint8_t(10 + k * 13);
    TrnEncodeLightBlock(values, 0xF800F800, block);
    uint8_t rgba[64];
    squish::Decompress(rgba, block, squish::kDxt5);
    for (unsigned k = 0; k < 16; ++k) {
        EXPECT_NEAR(rgba[4 * k + 3], 255 - values[k], (195 / 7) / 2 + 1) << k;
        EXPECT_EQ(rgba[4 * k], 255) << k;
    }
}

TEST(TrnLight, TheLightStepInterpolatesCornersAndDarkensShadowedTexels)
{
    {
        // Band 0: 8 texels per quad; a quad's first texel is its top-left
        // corner, the texel across the diagonal mixes the other three.
        TrnLightFixture f(0);
        f.SetIntensity(0, 0, 80);
        f.SetIntensity(1, 0, 160);
        f.SetIntensity(0, 1, 240);
        f.SetIntensity(1, 1, 0);
        f.Light();
        EXPECT_EQ(f.Texel(0, 0), 80);
        EXPECT_EQ(f.Texel(4, 0), (8 * 80 + 4 * 80 + 4) >> 3);
        EXPECT_EQ(f.Texel(0, 4), (8 * 80 + 4 * 160 + 4) >> 3);
        // (row 7, column 7): i + j > 8 uses corner 3.
        EXPECT_EQ(f.Texel(7, 7), (8 * 0 - 1 * (0 - 240) - 1 * (0 - 160) + 4) >> 3);
        EXPECT_EQ(f.task.step, 0x10000u);
    }
    {
        // A quad whose quad-mask bit is set is black, shadow mask or not;
        // band 0 filters one shadow texel with the 1-2-1 weights.
        TrnLightFixture f(0);
        f.terrain->mapMgr.m_shadows[0].quadMask[0] = 0x40; // quad (1, 0)
        f.Light([](TrnLightFixture& g) { g.SetShadow(20, 20); });
        const uint8_t lit = f.Texel(30, 30);
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 8; x < 16; ++x)
                EXPECT_EQ(f.Texel(x, y), 0);
        EXPECT_EQ(f.Texel(20, 20), (16 - 4) * lit / 16);
        EXPECT_EQ(f.Texel(21, 20), (16 - 2) * lit / 16);
        EXPECT_EQ(f.Texel(21, 21), (16 - 1) * lit / 16);
        EXPECT_EQ(f.Texel(22, 20), lit);
        f.terrain->mapMgr.m_shadows[0].quadMask[0] = 0;
    }
    {
        // Band 3: one texel per quad, I0 scaled by the unshadowed share of
        // its 64 shadow texels.
        TrnLightFixture f(3);
        f.SetIntensity(2, 1, 200);
        f.Light([](TrnLightFixture& g) {
            for (unsigned k = 0; k < 24; ++k)
                g.SetShadow(16 + k % 8, 8 + k / 8);
        });
        EXPECT_EQ(f.Texel(2, 1), (64 - 24) * 200 / 64);
        EXPECT_EQ(f.Texel(3, 1), f.Texel(4, 4));
    }
    {
        // Band 1: the 1-1-2-2-1-1 weights; a shadow texel under the texel's
        // own pair counts 2 x 2 of 64.
        TrnLightFixture f(1);
        f.Light([](TrnLightFixture& g) { g.SetShadow(40, 40); });
        const uint8_t lit = f.Texel(60, 60);
        EXPECT_EQ(f.Texel(20, 20), (64 - 4) * lit / 64);
        EXPECT_EQ(f.Texel(21, 20), (64 - 2) * lit / 64);
        EXPECT_EQ(f.Texel(22, 20), lit);
    }
}

TEST(TrnLight, TheDxtStepEncodesEveryLevelOfTheLightMap)
{
    TrnLightFixture f(2);
    for (unsigned y = 0; y <= 32; ++y)
        for (unsigned x = 0; x <= 32; ++x)
            f.SetIntensity(x, y, uint8_t(4 * x + 3 * y));
    f.Light();
    // A copy of the light values before the step folds them down.
    std::vector<uint8_t> level0(f.terrain->texMgr.lightScratch,
                                f.terrain->texMgr.lightScratch + 64 * 64);
    int64_t allowance = 99;
    EXPECT_FALSE(TrnLightStep(&f.terrain->texMgr, f.terrain, &f.task, f.chunk, &allowance));
    allowance = 100;
    ASSERT_TRUE(TrnLightStep(&f.terrain->texMgr, f.terrain, &f.task, f.chunk, &allowance));
    EXPECT_EQ(allowance, 0);
    EXPECT_EQ(f.task.phase, 3u);
    GrImageBits map = f.terrain->texMgr.m_lightMap;
    ASSERT_TRUE(map);
    std::vector<uint8_t> rgba(64 * 64 * 4);
    squish::DecompressImage(rgba.data(), 64, 64, map[0], squish::kDxt5);
    for (unsigned t = 0; t < 64 * 64; ++t)
        EXPECT_NEAR(rgba[4 * t + 3], 255 - level0[t], 3) << t;
    // The 1 x 1 level is the average of the whole map.
    unsigned sum = 0;
    for (uint8_t v : level0)
        sum += v;
    uint8_t last[64];
    squish::Decompress(last, map[6], squish::kDxt5);
    EXPECT_NEAR(last[3], 255 - int(sum / (64 * 64)), 4);
}
