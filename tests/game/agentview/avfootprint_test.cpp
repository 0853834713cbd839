// Footprints on a written map's terrain (three tiles: plain ground, an
// excluded surface and one of the first atlas row) through the recording
// graphics back-end, and the visited-spot grid.
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/avfootprint.h"
#include "tests/game/agentview/avtest.h"
#include "engine/gr/record/grddirecord.h"
#include "tools/mapfile/mapterrain.h"

#include <cmath>

namespace {

const uint32_t FP_MAP_ID = 0x24697;
const float FACING[2] = {0.6f, 0.8f};

struct Triangle
{
    float v[3][5];
};

class AvFootprintTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        DdiRecord::Install();
        DdiRecord::Reset();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceValidate(m_device);
    }
    void TearDown() override
    {
        if (m_started)
            AvShutdown();
        m_started = false;
        if (MapIsCreated())
            MapDestroy();
        AvTest::TearDown();
        HandleClose(m_device);
    }
    // A map of side units whose terrain has 64 x 64 samples: tile 0 (plain
    // ground, surface 4) left of the middle, tile 1 (surface 8, no
    // footprints) in the next quarter and tile 2 (surface 24) beyond.
    // With plain, all of it is plain ground.
    void Load(float side = 6144, bool plain = false)
    {
        MapFileTerrain terrain = MapFileTerrainHills(64, 64);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                terrain.tileIds[y * 64 + x] = uint8_t(plain || x < 32 ? 0 : x < 48 ? 1 : 2);
        terrain.tileValues = {0, 8, 24};
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, side, side, 3, Name(FP_MAP_ID));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(terrain));
        Put(FP_MAP_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(FP_MAP_ID).c_str(), 0, nullptr, nullptr));
        SetRect(-side / 2, -side / 2, side / 2, side / 2);
        Start();
    }
    static void Step(float x, float y, float scale = 1, uint32_t kind = 0, uint32_t plane = 0)
    {
        const float at[3] = {x, y, 0};
        AvFootprintAdd(at, plane, at, FACING, scale, kind);
    }
    static unsigned Footprints()
    {
        unsigned n = 0;
        AvFootprintChunkInfo info;
        for (unsigned i = 0; AvFootprintGetChunk(i, &info); ++i)
            n += info.footprints;
        return n;
    }
    static std::vector<Triangle> Triangles(float x, float y)
    {
        const float* vertices;
        const uint16_t* indices;
        unsigned vertexCount = 0, indexCount = 0;
        std::vector<Triangle> out;
        if (!AvFootprintGetChunkData(int32_t(std::floor(x / FOOTPRINT_CHUNK_SIZE)),
                                     int32_t(std::floor(y / FOOTPRINT_CHUNK_SIZE)), &vertices,
                                     &vertexCount, &indices, &indexCount))
            return out;
        for (unsigned i = 0; i + 2 < indexCount; i += 3) {
            Triangle t;
            for (unsigned k = 0; k < 3; ++k) {
                EXPECT_LT(indices[i + k], vertexCount);
                std::copy_n(vertices + 5 * indices[i + k], 5, t.v[k]);
            }
            out.push_back(t);
        }
        return out;
    }

    HGrDevice m_device = nullptr;
};

TEST_F(AvFootprintTest, StepsKeepTheirSpacingAndTheSurfaceRules)
{
    Load();
    Step(-1000, 100);
    EXPECT_EQ(Footprints(), 1u);
    Step(-1002, 101); // less than 3 units away
    EXPECT_EQ(Footprints(), 1u);
    Step(-1003, 100);
    EXPECT_EQ(Footprints(), 2u);
    // A step on the excluded surface leaves nothing but counts as the last
    // place: a step 2 units on stays bare too.
    Step(700, 100);
    Step(-10, 100);
    EXPECT_EQ(Footprints(), 2u);
    // Props and bridges, and the map's edge within one footprint length.
    Step(-1200, 100, 1, 0, 1);
    Step(-3072 + 6, 100);
    Step(-1000, 3072 - 6);
    EXPECT_EQ(Footprints(), 2u);
    // The first atlas row on surface 24, the second on plain ground.
    Step(2300, 100);
    EXPECT_EQ(Footprints(), 3u);
    for (const Triangle& t : Triangles(2300, 100)) {
        if (t.v[0][0] > 2000) {
            for (const auto& v : t.v)
                EXPECT_LE(v[4], 0.5f);
        }
    }
    for (const Triangle& t : Triangles(-1000, 100))
        for (const auto& v : t.v)
            EXPECT_GE(v[4], 0.5f);
}

TEST_F(AvFootprintTest, FootprintsAreCutAlongTheGridAndItsDiagonals)
{
    Load();
    // A large foot across a cell corner on the hills.
    Step(-960.5f, 96.3f, 12, 2);
    const std::vector<Triangle> triangles = Triangles(-960.5f, 96.3f);
    ASSERT_GT(triangles.size(), 8u);
    double area = 0;
    for (const Triangle& t : triangles) {
        float cx = 0, cy = 0;
        for (const auto& v : t.v) {
            cx += v[0] / 3;
            cy += v[1] / 3;
            // Every vertex lies 1 unit above the ground.
            EXPECT_NEAR(v[2], MapGetAltitude({v[0], v[1], 0, nullptr}, 0) - 1, 0.05f);
        }
        const float k = std::floor(cx / 96), j = std::floor(cy / 96);
        const float side = (cy - cx) - (j - k) * 96;
        for (const auto& v : t.v) {
            EXPECT_GE(v[0], k * 96 - 1e-3f);
            EXPECT_LE(v[0], (k + 1) * 96 + 1e-3f);
            EXPECT_GE(v[1], j * 96 - 1e-3f);
            EXPECT_LE(v[1], (j + 1) * 96 + 1e-3f);
            EXPECT_GE(((v[1] - v[0]) - (j - k) * 96) * (side > 0 ? 1 : -1), -1e-2f);
        }
        area += 0.5 * std::fabs((t.v[1][0] - t.v[0][0]) * (t.v[2][1] - t.v[0][1]) -
                                (t.v[2][0] - t.v[0][0]) * (t.v[1][1] - t.v[0][1]));
    }
    // The pieces cover the quad (2 L x 2 W in the ground's tangent plane)
    // as seen from above.
    CVec3 n;
    MapGetGroundNormal({-960.5f, 96.3f, 0, nullptr}, 0, &n);
    const double want = 4 * 84.0 * 42.0 * std::fabs(n.z);
    EXPECT_NEAR(area, want, want * 0.01);
    // A small foot inside one cell is cut by that cell's diagonal only.
    Step(-1000 + 30, 1000 + 60, 0.5f, 2);
    const auto small = Triangles(-970, 1060);
    EXPECT_LE(small.size(), triangles.size() + 4);
}

TEST_F(AvFootprintTest, LeftAndRightFeetUseMirroredAtlasCells)
{
    Load();
    unsigned neighbour = 0;
    for (unsigned i = 0; i < 40; ++i) {
        const float x = -2000 + 10.0f * float(i);
        const uint32_t kind = i & 3;
        Step(x, -400, 0.5f, kind);
        float low = 1, high = 0, firstU = 0;
        bool first = true;
        for (const Triangle& t : Triangles(x, -400))
            for (const auto& v : t.v)
                if (std::fabs(v[0] - x) < 6 && std::fabs(v[1] + 400) < 6) {
                    low = std::min(low, v[3]);
                    high = std::max(high, v[3]);
                    if (first)
                        firstU = v[3];
                    first = false;
                }
        // Kinds 0 and 1 use the right half of the atlas, 2 and 3 the left.
        EXPECT_GE(low, kind < 2 ? 0.5f - 1e-4f : 0.0f) << i;
        EXPECT_LE(high, kind < 2 ? 1.0f + 1e-4f : 0.5f + 1e-4f) << i;
        EXPECT_NEAR(high - low, 0.25f, 1e-4f);
        neighbour += low == 0.25f || low == 0.75f;
        (void)firstU;
    }
    EXPECT_GT(neighbour, 5u);
    EXPECT_LT(neighbour, 35u);
}

TEST_F(AvFootprintTest, AChunkKeepsAtMost512VerticesDroppingTheOldest)
{
    Load();
    unsigned stamped = 0;
    unsigned last = 0;
    for (unsigned i = 0; i < 400; ++i) {
        Step(-2900 + 4.0f * float(i % 60), -2900 + 40.0f * float(i / 60), 1.5f, i & 3);
        AvFootprintChunkInfo info;
        ASSERT_TRUE(AvFootprintGetChunk(0, &info));
        ASSERT_EQ(AvFootprintChunkCount(), 1u);
        EXPECT_LE(info.vertices, FOOTPRINT_CHUNK_VERTICES);
        EXPECT_EQ(info.indices % 3, 0u);
        ++stamped;
        last = info.footprints;
    }
    EXPECT_LT(last, stamped);
    // The newest footprint is whole and the oldest gone.
    bool newest = false, oldest = false;
    for (const Triangle& t : Triangles(-2900, -2900))
        for (const auto& v : t.v) {
            newest |= std::fabs(v[1] - (-2900 + 40.0f * 6)) < 15;
            oldest |= std::fabs(v[1] + 2900) < 15 && v[0] < -2880;
        }
    EXPECT_TRUE(newest);
    EXPECT_FALSE(oldest);
}

TEST_F(AvFootprintTest, MoreThan256ChunksEvictTheLeastRecentlyUsed)
{
    Load(17 * 3072, true);
    const float origin = -17 * 3072 / 2.0f;
    auto centre = [&](unsigned i) {
        return std::pair{origin + 3072.0f * float(i % 17) + 1536,
                         origin + 3072.0f * float(i / 17) + 1536};
    };
    for (unsigned i = 0; i < 256; ++i) {
        const auto [x, y] = centre(i);
        Step(x, y);
    }
    EXPECT_EQ(AvFootprintChunkCount(), 256u);
    // Drawing near chunk 0 makes it (and its neighbours) recently used.
    const auto [x0, y0] = centre(0);
    Camera(x0, y0, -500, x0, y0, 0);
    TArray<HGrModel> models;
    AvFootprintCollect(&models);
    EXPECT_EQ(models.Count(), 4u); // itself, and three neighbours at the map's corner
    const auto [x, y] = centre(256);
    Step(x, y);
    EXPECT_EQ(AvFootprintChunkCount(), 256u);
    const float* v;
    const uint16_t* ix;
    unsigned nv, ni;
    auto exists = [&](unsigned i) {
        const auto [cx, cy] = centre(i);
        return AvFootprintGetChunkData(int32_t(std::floor(cx / 3072)),
                                       int32_t(std::floor(cy / 3072)), &v, &nv, &ix, &ni);
    };
    EXPECT_TRUE(exists(0));
    EXPECT_TRUE(exists(256));
    EXPECT_FALSE(exists(2)); // the least recently used after the drawn ones
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    models.Clear();
}

TEST_F(AvFootprintTest, VisitedMarksStayApart)
{
    Load();
    unsigned width = 0, height = 0;
    const uint16_t* grid = AvGetVisitedGrid(&width, &height);
    ASSERT_TRUE(grid);
    EXPECT_EQ(width, 6u); // 6144 / 1152 = 5.33
    EXPECT_EQ(height, 6u);
    for (unsigned i = 0; i < width * height; ++i)
        EXPECT_EQ(grid[i], 0);
    auto marks = [&] {
        unsigned n = 0;
        for (unsigned i = 0; i < width * height; ++i)
            n += grid[i] != 0;
        return n;
    };
    AvVisitedMark(-3000, -3000);
    EXPECT_EQ(marks(), 1u);
    EXPECT_EQ(grid[0], 0x8000 + (uint16_t(63 * 72 / 1152.0f) << 6) + uint16_t(63 * 72 / 1152.0f));
    AvVisitedMark(-2000, -3000); // the next cell, but too close
    AvVisitedMark(-3010, -2990); // the same cell
    EXPECT_EQ(marks(), 1u);
    AvVisitedMark(-1800, -3000);
    EXPECT_EQ(marks(), 2u);
    AvVisitedMark(3100, 0); // off the map
    AvVisitedMark(-3100, 0);
    EXPECT_EQ(marks(), 2u);
    // A new map starts with an empty grid.
    AvShutdown();
    m_started = false;
    Start();
    grid = AvGetVisitedGrid(&width, &height);
    ASSERT_TRUE(grid);
    EXPECT_EQ(marks(), 0u);
}

} // namespace
