// The visibility grid: ray-cast bits against a brute-force viewshed, when
// rays are recast, walls, the corner camera, water, VisData and the pyramid.
#include "tests/engine/map/maptest.h"

#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "tools/mapfile/mapterrain.h"

#include <cmath>
#include <functional>

namespace {

const uint32_t VIS_MAP_ID = 0x34567;
const unsigned VIS_DIMS = 128;                  // samples per side
const float VIS_SIDE = 96.0f * float(VIS_DIMS); // world units
const float VIS_X0 = -VIS_SIDE / 2, VIS_Y1 = VIS_SIDE / 2;

bool MapVisBit(unsigned type, unsigned x, unsigned y)
{
    const uint32_t* words = MapVisGetLevel(type, 0, nullptr);
    return (words[y * MAP_CX_DWORDS + x / 32] >> (x % 32)) & 1;
}

class MapVisTest : public MapTest
{
  protected:
    void TearDown() override
    {
        MapDestroy();
        MapTest::TearDown();
    }

    // A map of VIS_DIMS^2 samples whose height at sample (x, y) is given.
    void Create(const std::function<float(unsigned, unsigned)>& height,
                const MapBytes* visData = nullptr)
    {
        MapFileTerrain t;
        t.dimsX = t.dimsY = VIS_DIMS;
        t.heights.resize(VIS_DIMS * VIS_DIMS);
        for (unsigned y = 0; y < VIS_DIMS; ++y)
            for (unsigned x = 0; x < VIS_DIMS; ++x)
                t.heights[y * VIS_DIMS + x] = height(x, y);
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, VIS_SIDE, VIS_SIDE, 3, Name(VIS_MAP_ID));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(t));
        if (visData)
            file.Add(MAP_KIND_VISDATA, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, *visData);
        Put(VIS_MAP_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(VIS_MAP_ID).c_str(), 0, nullptr, nullptr));
    }

    // Window block of the map's block (i, j) for an eye at (ex, ey).
    static void WindowBlock(float ex, float ey, unsigned i, unsigned j, unsigned* x, unsigned* y)
    {
        int cx = std::min(int(std::floor((ex - VIS_X0) / 96)), int(VIS_DIMS) - 1);
        int cy = std::min(int(std::floor((VIS_Y1 - ey) / 96)), int(VIS_DIMS) - 1);
        int ox = (cx / 32 - 12) * 32, oy = (cy / 32 - 12) * 32;
        *x = unsigned(int(i) - ox / 2);
        *y = unsigned(int(j) - oy / 2);
    }
};

// The horizon along a straight line from a point of the eye's block to a
// point of the target block: the target is visible when its top lies above
// the steepest sight line over the bottoms of the blocks between. Returns
// the top's slope less the horizon's, relative to their size (negative:
// visible).
double MapVisLineMargin(int cx, int cy, double sx, double sy, int tx, int ty, double px, double py,
                        float h0)
{
    double ax = cx + sx, ay = cy + sy;
    double dx = tx + px - ax, dy = ty + py - ay;
    double distance = std::sqrt(dx * dx + dy * dy);
    double horizon = 1e30;
    for (double f = 0; f < 1; f += 0.05 / distance) {
        int x = int(std::floor(ax + dx * f)), y = int(std::floor(ay + dy * f));
        if ((x == cx && y == cy) || (x == tx && y == ty))
            continue;
        float top, bottom;
        MapVisGetBlockHeights(unsigned(x), unsigned(y), &top, &bottom);
        double d = std::max(std::abs(x - cx), std::abs(y - cy));
        horizon = std::min(horizon, (double(bottom) - h0) / d);
    }
    float top, bottom;
    MapVisGetBlockHeights(unsigned(tx), unsigned(ty), &top, &bottom);
    double slope = (double(top) - h0) / std::max(std::abs(tx - cx), std::abs(ty - cy));
    return (slope - horizon) / (std::abs(slope) + std::abs(horizon) + 1e-9);
}

// 1: clearly visible along every line between the blocks, -1: clearly
// hidden along every one, 0: too close to call.
int MapVisBruteForce(int cx, int cy, int tx, int ty, float h0)
{
    const double at[] = {0.01, 0.5, 0.99};
    bool allVisible = true, allHidden = true;
    for (double sx : at)
        for (double sy : at)
            for (double px : at)
                for (double py : at) {
                    if ((sx == 0.5) != (sy == 0.5) || (px == 0.5) != (py == 0.5))
                        continue;
                    double margin = MapVisLineMargin(cx, cy, sx, sy, tx, ty, px, py, h0);
                    allVisible = allVisible && margin < -0.25;
                    allHidden = allHidden && margin > 0.25;
                }
    return allVisible ? 1 : allHidden ? -1 : 0;
}

} // namespace

TEST_F(MapVisTest, RidgesAndPitsAgreeWithABruteForceViewshed)
{
    // A plateau at -2000 with a high ridge across it and a deep pit.
    // (Rays run corner to corner: they see past the end of a ridge where a
    // line between the blocks' centres would not.)
    Create([](unsigned x, unsigned y) {
        if (x >= 70 && x < 76)
            return -6000.0f;
        if (x >= 20 && x < 50 && y >= 80 && y < 110)
            return -300.0f;
        return -2000.0f;
    });
    const float ex = VIS_X0 + 96 * 30, ey = VIS_Y1 - 96 * 40, ez = -2150;
    MapVisUpdate(ex, ey, ez, MAP_NO_WATER_Z, nullptr, nullptr);
    int camX, camY;
    MapVisGetCameraBlock(&camX, &camY);
    unsigned agreeHidden = 0, agreeVisible = 0;
    for (unsigned j = 0; j < VIS_DIMS / 2; ++j)
        for (unsigned i = 0; i < VIS_DIMS / 2; ++i) {
            unsigned x, y;
            WindowBlock(ex, ey, i, j, &x, &y);
            if (int(x) == camX && int(y) == camY)
                continue;
            int verdict = MapVisBruteForce(camX, camY, int(x), int(y), ez - 50);
            if (!verdict)
                continue; // too close to the horizon to call
            bool visible = verdict > 0;
            ASSERT_EQ(MapVisBit(MAP_VIS_NORMAL, x, y), visible) << "block " << i << "," << j;
            ++(visible ? agreeVisible : agreeHidden);
        }
    // Behind the ridge and down in the pit lie hidden blocks.
    EXPECT_GT(agreeHidden, 300u);
    EXPECT_GT(agreeVisible, 500u);
    unsigned x, y;
    WindowBlock(ex, ey, 50, 30, &x, &y);
    EXPECT_FALSE(MapVisBit(MAP_VIS_NORMAL, x, y));
    WindowBlock(ex, ey, 18, 50, &x, &y);
    EXPECT_FALSE(MapVisBit(MAP_VIS_NORMAL, x, y));
    EXPECT_FALSE(MapVisBit(MAP_VIS_REFLECT, x, y));
}

TEST_F(MapVisTest, RaysAreRecastOnlyWhenTheCameraMovesEnough)
{
    Create([](unsigned, unsigned) { return -100.0f; });
    bool changed = false;
    float ex = VIS_X0 + 96 * 40 + 10, ey = VIS_Y1 - 96 * 40 - 10;
    MapVisUpdate(ex, ey, -500, MAP_NO_WATER_Z, &changed, nullptr);
    EXPECT_TRUE(changed);
    unsigned casts = MapVisGetCastCount();
    struct Step
    {
        float dx, dy, z;
        bool recast;
    };
    const Step steps[] = {
        {100, -100, -500, false}, // within the same 192-unit block
        {100, -100, -549, false}, // rose 49 units
        {100, -100, -551, true},  // rose 51 units since the cast
        {100, -100, -540, false}, // sank again
        {300, -100, -540, true},  // the next block
        {300, -100, -540, false},
    };
    for (const Step& s : steps) {
        MapVisUpdate(ex + s.dx, ey + s.dy, s.z, MAP_NO_WATER_Z, &changed, nullptr);
        EXPECT_EQ(changed, s.recast) << s.dx << " " << s.z;
        EXPECT_EQ(MapVisGetCastCount(), casts + (s.recast ? 1 : 0));
        casts = MapVisGetCastCount();
    }
    // A new water level recasts.
    MapVisUpdate(ex + 300, ey - 100, -540, -20, &changed, nullptr);
    EXPECT_TRUE(changed);
}

TEST_F(MapVisTest, WallsBeyondASmallMapAndTheCornerCamera)
{
    Create([](unsigned x, unsigned) { return -float(x); });
    // Eyes at and beyond the corners: the clamped eye keeps its block.
    const float corners[][2] = {{VIS_X0 - 500, VIS_Y1 + 500},
                                {-VIS_X0 + 500, -VIS_Y1 - 500},
                                {VIS_X0, -VIS_Y1},
                                {-VIS_X0, VIS_Y1}};
    for (const auto& eye : corners) {
        MapVisUpdate(eye[0], eye[1], -3000, MAP_NO_WATER_Z, nullptr, nullptr);
        int camX, camY;
        MapVisGetCameraBlock(&camX, &camY);
        EXPECT_GE(camX, 192);
        EXPECT_LT(camX, 208);
        EXPECT_GE(camY, 192);
        EXPECT_LT(camY, 208);
        // No block outside the map is seen.
        float ex = std::clamp(eye[0], VIS_X0, -VIS_X0), ey = std::clamp(eye[1], -VIS_Y1, VIS_Y1);
        unsigned x0, y0;
        WindowBlock(ex, ey, 0, 0, &x0, &y0);
        unsigned seen = 0;
        for (unsigned y = 0; y < MAP_CY; ++y)
            for (unsigned x = 0; x < MAP_CX; ++x) {
                bool inside = x >= x0 && x < x0 + 64 && y >= y0 && y < y0 + 64;
                if (!inside) {
                    ASSERT_FALSE(MapVisBit(MAP_VIS_NORMAL, x, y)) << x << "," << y;
                } else {
                    seen += MapVisBit(MAP_VIS_NORMAL, x, y);
                }
            }
        EXPECT_EQ(seen, 64u * 64u); // a gentle slope seen from high above
    }
}

TEST_F(MapVisTest, WaterAboveAllTerrainMirrorsEveryVisibleBlock)
{
    Create([](unsigned x, unsigned y) { return -float((x * 37 + y * 11) % 700); });
    bool reflect = false;
    MapVisUpdate(0, 0, -900, -5000, nullptr, &reflect);
    EXPECT_TRUE(reflect);
    unsigned normal = 0;
    for (unsigned y = 0; y < MAP_CY; ++y)
        for (unsigned x = 0; x < MAP_CX; ++x) {
            bool seen = MapVisBit(MAP_VIS_NORMAL, x, y);
            normal += seen;
            if (seen) {
                ASSERT_TRUE(MapVisBit(MAP_VIS_REFLECT, x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(normal, 100u);
    // Without water no block of the map is mirrored (rays that end on the
    // walls beyond it still mark those).
    MapVisUpdate(0, 0, -900, MAP_NO_WATER_Z, nullptr, &reflect);
    unsigned x0, y0;
    WindowBlock(0, 0, 0, 0, &x0, &y0);
    for (unsigned y = y0; y < y0 + 64; ++y)
        for (unsigned x = x0; x < x0 + 64; ++x)
            ASSERT_FALSE(MapVisBit(MAP_VIS_REFLECT, x, y)) << x << "," << y;
}

TEST_F(MapVisTest, PyramidLevelsCoverTheBitsBelow)
{
    Create([](unsigned x, unsigned y) { return x > 60 && x < 64 && y > 10 ? -5000.0f : -100.0f; });
    MapVisUpdate(VIS_X0 + 500, VIS_Y1 - 3000, -400, MAP_NO_WATER_Z, nullptr, nullptr);
    for (unsigned level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
        const uint32_t* words = MapVisGetLevel(MAP_VIS_NORMAL, level, nullptr);
        unsigned side = MAP_CX >> level, rowWords = MapVisLevelRowWords(level);
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                bool any = false;
                for (unsigned dy = 0; dy < (1u << level); ++dy)
                    for (unsigned dx = 0; dx < (1u << level); ++dx)
                        any =
                            any || MapVisBit(MAP_VIS_NORMAL, (x << level) + dx, (y << level) + dy);
                ASSERT_EQ(((words[y * rowWords + x / 32] >> (x % 32)) & 1) != 0, any)
                    << level << ": " << x << "," << y;
            }
    }
    MapVisSetAllVisible();
    const uint32_t* end;
    const uint32_t* top = MapVisGetLevel(MAP_VIS_REFLECT, 4, &end);
    EXPECT_EQ(end - top, 25);
    EXPECT_EQ(top[24], ~0u);
}

TEST_F(MapVisTest, VisDataRaisesBlockTops)
{
    // Chunk (0, 0): bytes 5, 5, 3 give four blocks the value 5 (base + 5 x
    // scale = -1000); chunk (1, 0) has no record.
    std::vector<MapFileVisChunk> chunks(16);
    chunks[0].base = 0;
    chunks[0].scale = -200;
    chunks[0].values.assign(256, 0);
    for (unsigned b = 0; b < 4; ++b)
        chunks[0].values[b] = 5;
    MapBytes vis = MapFileVisDataPayload(100, 4, 4, chunks);
    // The writer codes the four blocks as 5, 5, 3.
    ASSERT_EQ(vis[16 + 64 + 8], 5);
    ASSERT_EQ(vis[16 + 64 + 9], 5);
    ASSERT_EQ(vis[16 + 64 + 10], 3);
    Create([](unsigned, unsigned) { return -10.0f; }, &vis);
    ASSERT_TRUE(MapGetCurrent()->visData);
    float ex = VIS_X0 + 100, ey = VIS_Y1 - 100;
    MapVisUpdate(ex, ey, -3000, MAP_NO_WATER_Z, nullptr, nullptr);
    unsigned x, y;
    WindowBlock(ex, ey, 0, 0, &x, &y);
    float top, bottom;
    for (unsigned b = 0; b < 6; ++b) {
        MapVisGetBlockHeights(x + b, y, &top, &bottom);
        EXPECT_EQ(top, b < 4 ? -1000.0f : -110.0f) << b; // object height 100
        EXPECT_EQ(bottom, -10.0f);
    }
    MapVisToggleDataHeights();
    MapVisUpdate(ex, ey, -3000, MAP_NO_WATER_Z, nullptr, nullptr);
    MapVisGetBlockHeights(x, y, &top, &bottom);
    EXPECT_EQ(top, -110.0f);
    MapVisToggleDataHeights();
}

TEST_F(MapVisTest, CorruptVisDataIsIgnoredAndTheMapLoads)
{
    std::vector<MapFileVisChunk> chunks(16);
    chunks[3].values.assign(256, 9);
    for (unsigned b = 0; b < 200; ++b)
        chunks[3].values[b] = 7; // 7, 7, 199, 9, 9, 55
    MapBytes good = MapFileVisDataPayload(240, 4, 4, chunks);
    struct Case
    {
        const char* name;
        std::function<void(MapBytes*)> spoil;
    };
    const Case cases[] = {
        {"signature", [](MapBytes* b) { (*b)[0] = 'X'; }},
        {"version", [](MapBytes* b) { (*b)[4] = 1; }},
        {"byte count", [](MapBytes* b) { (*b)[12] += 1; }},
        {"offset beyond the data", [](MapBytes* b) { (*b)[16 + 12 + 1] = 0x7F; }},
        {"runs past 256 blocks", [](MapBytes* b) { b->back() = 56; }},
        {"runs end early", [](MapBytes* b) { b->back() = 54; }},
        {"short table",
         [](MapBytes* b) {
             b->resize(16 + 20);
             (*b)[12] = 20;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapBytes bytes = good;
        c.spoil(&bytes);
        Create([](unsigned, unsigned) { return -10.0f; }, &bytes);
        EXPECT_FALSE(MapGetCurrent()->visData);
        EXPECT_GE(LogCount(u"Map vis data ignored"), 1u);
        MapVisUpdate(0, 0, -500, MAP_NO_WATER_Z, nullptr, nullptr);
        MapDestroy();
    }
}

TEST_F(MapVisTest, TheFrameUpdateDrivesTheGridAndANewMapResetsIt)
{
    Create([](unsigned, unsigned) { return -100.0f; });
    EXPECT_EQ(MapVisGetCastCount(), 0u);
    const float up[3] = {0, 0, -1};
    const float target[3] = {0, 0, 0};
    float direction[3];
    const float eye[3] = {10, 20, -800};
    MapUpdate(0.016f, eye, target, up, direction);
    EXPECT_EQ(MapVisGetCastCount(), 1u);
    // The first frame of a map sees everything, even beyond the map.
    EXPECT_TRUE(MapVisBit(MAP_VIS_NORMAL, 1, 1));
    // The next frame's bits come from the rays: nothing beyond the map is
    // seen, though they were not cast again.
    const float nearby[3] = {30, 40, -800};
    MapUpdate(0.016f, nearby, target, up, direction);
    EXPECT_EQ(MapVisGetCastCount(), 1u);
    EXPECT_FALSE(MapVisBit(MAP_VIS_NORMAL, 1, 1));
    unsigned x, y;
    WindowBlock(10, 20, 32, 32, &x, &y);
    EXPECT_TRUE(MapVisBit(MAP_VIS_NORMAL, x, y));

    // The next map starts afresh.
    Create([](unsigned, unsigned) { return -50.0f; });
    EXPECT_EQ(MapVisGetCastCount(), 0u);
    MapUpdate(0.016f, nearby, target, up, direction);
    EXPECT_EQ(MapVisGetCastCount(), 1u);
    float top, bottom;
    MapVisGetBlockHeights(x, y, &top, &bottom);
    EXPECT_EQ(bottom, -50.0f);
}
