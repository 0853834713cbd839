// The outside path library's wrapper driven by the built library: loading
// only from the configured absolute path, positions, altitudes, paths,
// direction walks with their nudges and slides, and the error reports.
#include "engine/map/path/pathext.h"

#include "base/rtl/rtllog.h"
#include "tools/mapfile/mappathext.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex s_pathExtLogLock;
std::vector<std::u16string> s_pathExtLog;

void PathExtLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_pathExtLogLock);
    s_pathExtLog.push_back(text);
}

// One triangle with corners (0, 0), (w, 0) and (0, h).
MapFileNavMesh PathExtTriangle(int32_t w, int32_t h)
{
    MapFileNavMesh mesh;
    mesh.corners = {{0, 0}, {w, 0}, {0, h}};
    mesh.polygons.push_back({0, {0, 1, 2}});
    return mesh;
}

// Meshes of the tests: MapFileNavMeshL(100, 10) is A (0..100, 0..100) at
// height 0, B to its right at 10 and C above B at 20.
class PathExtTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> hold(s_pathExtLogLock);
            s_pathExtLog.clear();
        }
        LogRepeatClear();
        LogAddSink(PathExtLogSink);
        ASSERT_TRUE(PeSetLibraryPath(TL_PATHLIB_FILE));
    }
    void TearDown() override
    {
        PeDestroy(m_wrapper);
        PeSetLibraryPath(nullptr);
        LogRemoveSink(PathExtLogSink);
    }
    CPathExt* Import(const MapFileNavMesh& mesh)
    {
        const MapBytes bytes = MapFileNavMeshPayload(mesh);
        return PeImport(bytes.data(), unsigned(bytes.size()));
    }
    static unsigned LogCount(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_pathExtLogLock);
        unsigned n = 0;
        for (const std::u16string& line : s_pathExtLog)
            n += line.find(part) != std::u16string::npos;
        return n;
    }
    typedef std::vector<std::pair<float, float>> Points;
    static Points Xy(const PathPoint* points, unsigned count)
    {
        Points out;
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(points[i].map, 0u);
            EXPECT_EQ(points[i].trap, nullptr);
            out.push_back({points[i].x, points[i].y});
        }
        return out;
    }
    Points Dir(float x, float y, float dx, float dy, bool singleLeg, unsigned maxCount = 8)
    {
        const float start[2] = {x, y}, move[2] = {dx, dy};
        PathPoint points[8];
        unsigned count = 99;
        PeQueryDir(m_wrapper, start, move, singleLeg, maxCount, &count, points);
        return Xy(points, count);
    }
    Points Find(float x0, float y0, float x1, float y1, bool smooth, unsigned maxCount = 32)
    {
        const float a[2] = {x0, y0}, b[2] = {x1, y1};
        PathPoint points[32];
        unsigned count = 99;
        PeFindPath(m_wrapper, a, b, smooth, 10000, maxCount, &count, points);
        return Xy(points, count);
    }

    CPathExt* m_wrapper = nullptr;
};

} // namespace

TEST_F(PathExtTest, TheSettingTakesOnlyAnAbsolutePath)
{
    EXPECT_FALSE(PeSetLibraryPath("libtlpathlib.so"));
    EXPECT_FALSE(PeSetLibraryPath("./libtlpathlib.so"));
    EXPECT_FALSE(PeSetLibraryPath(std::string(5000, '/').c_str()));
    EXPECT_EQ(PeGetLibraryPath(), TL_PATHLIB_FILE);
    EXPECT_EQ(LogCount(u"Path library setting refused"), 3u);
    EXPECT_TRUE(PeSetLibraryPath(""));
    EXPECT_EQ(PeGetLibraryPath(), "");
}

TEST_F(PathExtTest, WithoutTheLibraryTheWrapperIsEmpty)
{
    const MapBytes mesh = MapFileNavMeshPayload(MapFileNavMeshL(100, 10));
    const struct
    {
        const char* path;
        const char16_t* logged;
    } cases[] = {
        {"", nullptr},
        {"/nonexistent/folder/libtlpathlib.so", u"not loaded"},
        {TL_PATHLIB_NOENTRY_FILE, u"has no entry function"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PeSetLibraryPath(c.path));
        LogRepeatClear();
        CPathExt* created = PeCreate();
        ASSERT_TRUE(created) << c.path;
        EXPECT_FALSE(PeIsLoaded(created));
        PeDestroy(created);
        // The chunk's mesh, even a bad one, is not read: the map loads.
        const uint8_t junk[3] = {1, 2, 3};
        for (CPathExt* wrapper : {PeImport(mesh.data(), unsigned(mesh.size())), PeImport(junk, 3)}) {
            ASSERT_TRUE(wrapper) << c.path;
            EXPECT_FALSE(PeIsLoaded(wrapper));
            const float at[2] = {50, 50}, to[2] = {150, 150};
            float altitude = 7;
            EXPECT_FALSE(PeQueryAltitude(wrapper, at, &altitude));
            EXPECT_EQ(altitude, 0);
            PathPoint points[4];
            unsigned count = 9;
            PeFindPath(wrapper, at, to, false, 1000, 4, &count, points);
            EXPECT_EQ(count, 0u);
            PeDestroy(wrapper);
        }
        if (c.logged) {
            EXPECT_GE(LogCount(c.logged), 1u) << c.path;
        }
    }
    PeDestroy(nullptr);
}

TEST_F(PathExtTest, AMeshOfAnotherFormatFailsTheChunk)
{
    const uint8_t other[16] = {'<', 'm', 'e', 's', 'h', '>'};
    EXPECT_FALSE(PeImport(other, sizeof(other)));
    EXPECT_EQ(LogCount(u"Path error (Bad data): the data is not a navigation mesh"), 1u);
    // No data at all: a wrapper with the library and no mesh.
    m_wrapper = PeImport(nullptr, 0);
    ASSERT_TRUE(m_wrapper);
    EXPECT_FALSE(PeIsLoaded(m_wrapper));
}

TEST_F(PathExtTest, PositionsAltitudesAndPaths)
{
    m_wrapper = Import(MapFileNavMeshL(100, 10));
    ASSERT_TRUE(PeIsLoaded(m_wrapper));
    const struct
    {
        float x, y;
        bool found;
        float altitude;
    } heights[] = {
        {150, 150, true, -20}, {150.4f, 50.4f, true, -10}, {20, 20, true, 0},
        {50, 150, false, 0},   {200.4f, 50, true, -10},    {200.6f, 50, false, 0},
        {1e9f, 50, false, 0},
    };
    for (const auto& h : heights) {
        const float at[2] = {h.x, h.y};
        float altitude = 7;
        EXPECT_EQ(PeQueryAltitude(m_wrapper, at, &altitude), h.found) << h.x << "," << h.y;
        EXPECT_EQ(altitude, h.altitude) << h.x << "," << h.y;
    }

    // Around the L's inner corner, start and goal rounded to whole units.
    EXPECT_EQ(Find(49.6f, 50.2f, 150, 180, false), (Points{{50, 50}, {100, 100}, {150, 180}}));
    EXPECT_EQ(Find(50, 50, 150, 180, false, 2), (Points{{50, 50}, {100, 100}}));
    // Smoothed: the curved path in sections of 20 units replaces it.
    const Points smooth = Find(50, 50, 150, 180, true);
    ASSERT_EQ(smooth.size(), 10u);
    EXPECT_EQ(smooth[4], (std::pair<float, float>{100, 100}));
    EXPECT_EQ(smooth.back(), (std::pair<float, float>{150, 180}));
    EXPECT_EQ(Find(50, 50, 150, 180, true, 4).size(), 4u);
    // Off the mesh at either end: nothing.
    EXPECT_TRUE(Find(50, 150, 150, 180, false).empty());
    EXPECT_TRUE(Find(50, 50, 250, 180, false).empty());
}

TEST_F(PathExtTest, DirectionWalksNudgeAndSlide)
{
    // The hypotenuse from (1000, 0) to (0, 700): the move from (100, 100)
    // by (901, 100) meets it at (753.52, 172.53), rounded (754, 173) on its
    // blocked side, so y steps down to 172. The rest of the move along it is
    // (557.72, -390.40), rounded (558, -390), whose end is blocked again:
    // (558, -391). That leg hits the bottom edge at (999.46, 0).
    m_wrapper = Import(PathExtTriangle(1000, 700));
    ASSERT_TRUE(PeIsLoaded(m_wrapper));
    EXPECT_EQ(Dir(100, 100, 901, 100, false), (Points{{754, 172}, {999, 0}}));
    EXPECT_EQ(Dir(100, 100, 901, 100, true), (Points{{754, 172}}));
    EXPECT_EQ(Dir(100, 100, 901, 100, false, 1), (Points{{754, 172}}));
    // No collision: the rounded target.
    EXPECT_EQ(Dir(100.4f, 100, 10.4f, 20.6f, false), (Points{{110, 121}}));
    EXPECT_EQ(Dir(100, 100, 0, 0, false), (Points{{100, 100}}));
    // Along the bottom edge past the corner: the hypotenuse stops it there.
    EXPECT_EQ(Dir(500, 0, 800, 0, true), (Points{{1000, 0}}));
    // Off the mesh: nothing.
    EXPECT_TRUE(Dir(-5, 100, 10, 0, false).empty());
    PeDestroy(m_wrapper);

    // A steep hypotenuse, from (700, 0) to (0, 1000): the hit (370.55,
    // 470.65) rounds to (371, 471), blocked, so x steps down to 370; the
    // slide (-94.43, 134.90) rounds to (-94, 135), blocked, so (-95, 135),
    // and its end (275, 606) is free.
    m_wrapper = Import(PathExtTriangle(700, 1000));
    ASSERT_TRUE(PeIsLoaded(m_wrapper));
    EXPECT_EQ(Dir(100, 100, 300, 411, false), (Points{{370, 471}, {275, 606}}));
}
