// The game camera against a terrain written with the map tool's library: a
// flat plain, a slope and a cliff. The terrain pitch limit and the
// clearance sweep are checked against references computed here in double
// precision from the written heights.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/game/ui/game/camera/gmcamtest.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mapterrain.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

const uint32_t GMCAMTERRAIN_TEST_ID = 0x24710;
const unsigned GMCAMTERRAIN_DIMS = 64;
const double GMCAMTERRAIN_X0 = -3072, GMCAMTERRAIN_Y1 = 3072;
// The slope's row and the cliff's row.
const float GMCAMTERRAIN_SLOPE_Y = 1536;  // row 16
const float GMCAMTERRAIN_CLIFF_Y = -2304; // row 56

std::mutex s_gmCamTerrainLogLock;
std::vector<std::u16string> s_gmCamTerrainLog;

void GmCamTerrainSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_gmCamTerrainLogLock);
    s_gmCamTerrainLog.push_back(text);
}

// Flat at 0 west of x = 0; on the upper rows a slope rising 1.5 units a unit
// eastward to a plateau at -1152; on the lower rows a cliff of 2000 in one
// cell at x = 0 to 96.
MapFileTerrain GmCamTerrainMap()
{
    MapFileTerrain t;
    t.dimsX = t.dimsY = GMCAMTERRAIN_DIMS;
    t.heights.resize(size_t(t.dimsX) * t.dimsY);
    for (uint32_t r = 0; r < t.dimsY; ++r)
        for (uint32_t c = 0; c < t.dimsX; ++c) {
            float z = 0;
            if (r < 40 && c > 32)
                z = -144.0f * float(std::min(c, 40u) - 32);
            else if (r >= 40 && c > 32)
                z = -2000;
            t.heights[size_t(r) * t.dimsX + c] = z;
        }
    return t;
}

typedef std::array<std::array<double, 3>, 3> GmCamTerrainTri;

std::array<double, 3> GmCamTerrainSub(const std::array<double, 3>& a,
                                      const std::array<double, 3>& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double GmCamTerrainDot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The distance from p to the nearest point of the triangle.
double GmCamTerrainPointTriangle(const std::array<double, 3>& p, const GmCamTerrainTri& t)
{
    const auto &a = t[0], &b = t[1], &c = t[2];
    const auto ab = GmCamTerrainSub(b, a), ac = GmCamTerrainSub(c, a), ap = GmCamTerrainSub(p, a);
    auto at = [&](double v, double w) {
        const std::array<double, 3> q = {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w,
                                         a[2] + ab[2] * v + ac[2] * w};
        const auto d = GmCamTerrainSub(p, q);
        return std::sqrt(GmCamTerrainDot(d, d));
    };
    // Inside the triangle's prism: the distance to the plane point.
    const double d00 = GmCamTerrainDot(ab, ab), d01 = GmCamTerrainDot(ab, ac),
                 d11 = GmCamTerrainDot(ac, ac);
    const double d20 = GmCamTerrainDot(ap, ab), d21 = GmCamTerrainDot(ap, ac);
    const double den = d00 * d11 - d01 * d01;
    const double v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den;
    if (v >= 0 && w >= 0 && v + w <= 1)
        return at(v, w);
    // Otherwise the nearest of the three edges.
    auto edge = [&](const std::array<double, 3>& e0, const std::array<double, 3>& e1) {
        const auto e = GmCamTerrainSub(e1, e0);
        const double k = std::clamp(GmCamTerrainDot(GmCamTerrainSub(p, e0), e) /
                                        GmCamTerrainDot(e, e),
                                    0.0, 1.0);
        const std::array<double, 3> q = {e0[0] + e[0] * k, e0[1] + e[1] * k, e0[2] + e[2] * k};
        const auto d = GmCamTerrainSub(p, q);
        return std::sqrt(GmCamTerrainDot(d, d));
    };
    return std::min({edge(a, b), edge(b, c), edge(c, a)});
}

// The real camera state against the test map, with the agents of the
// fixture's world.
class GmCamTerrainTest : public GmCamTest
{
  protected:
    void SetUp() override
    {
        GmCamTest::SetUp();
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        // The default archive is set in the default context.
        PropContextSet(nullptr);
        FileSetDefaultArchive(m_archive);
        PropContextSet(m_props);
        ModelSetTextureDetail(0);
        {
            std::lock_guard<std::mutex> hold(s_gmCamTerrainLogLock);
            s_gmCamTerrainLog.clear();
        }
        LogRepeatClear();
        LogAddSink(GmCamTerrainSink);

        const MapFileTerrain terrain = GmCamTerrainMap();
        m_heights = MapFileTerrainExpectedHeights(terrain);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(GMCAMTERRAIN_TEST_ID, name);
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, name);
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFileTerrainBloated(terrain));
        const MapBytes bytes = file.Serialize();
        HFile out = FileOpenStream(m_archive, GMCAMTERRAIN_TEST_ID, 1, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
        ASSERT_TRUE(MapCreate(name, 0, nullptr, nullptr));
        ASSERT_TRUE(MapHasTerrain());
    }
    void TearDown() override
    {
        if (MapIsCreated())
            MapDestroy();
        LogRemoveSink(GmCamTerrainSink);
        PropContextSet(nullptr);
        if (m_archive)
            HandleClose(m_archive);
        PropContextSet(m_props);
        GmCamTest::TearDown();
    }
    unsigned LogCount(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_gmCamTerrainLogLock);
        unsigned n = 0;
        for (const std::u16string& line : s_gmCamTerrainLog)
            n += line.find(part) != std::u16string::npos;
        return n;
    }
    std::array<double, 3> Corner(unsigned c, unsigned r) const
    {
        return {GMCAMTERRAIN_X0 + 96.0 * c, GMCAMTERRAIN_Y1 - 96.0 * r,
                double(m_heights[size_t(r) * GMCAMTERRAIN_DIMS + c])};
    }
    // The triangles of the cells within two cells of (x, y).
    std::vector<GmCamTerrainTri> TrianglesNear(double x, double y) const
    {
        std::vector<GmCamTerrainTri> tris;
        const int c0 = int((x - GMCAMTERRAIN_X0) / 96), r0 = int((GMCAMTERRAIN_Y1 - y) / 96);
        for (int r = r0 - 2; r <= r0 + 2; ++r)
            for (int c = c0 - 2; c <= c0 + 2; ++c) {
                if (c < 0 || r < 0 || c + 1 >= int(GMCAMTERRAIN_DIMS) ||
                    r + 1 >= int(GMCAMTERRAIN_DIMS))
                    continue;
                const auto x0y0 = Corner(c, r), x1y0 = Corner(c + 1, r);
                const auto x0y1 = Corner(c, r + 1), x1y1 = Corner(c + 1, r + 1);
                tris.push_back({x0y0, x1y0, x0y1});
                tris.push_back({x0y1, x1y0, x1y1});
            }
        return tris;
    }
    // Where a sphere of the radius let down from 10,000 above the point
    // first touches the terrain, or the point itself when it does not
    // before reaching it.
    double ReferenceClearanceZ(const CVec3& eye, double radius) const
    {
        const auto tris = TrianglesNear(eye.x, eye.y);
        auto gap = [&](double t) {
            const std::array<double, 3> centre = {eye.x, eye.y, eye.z - 10000.0 + t};
            double d = INFINITY;
            for (const GmCamTerrainTri& tri : tris)
                d = std::min(d, GmCamTerrainPointTriangle(centre, tri));
            return d - radius;
        };
        // The gap changes by at most the distance moved, so a step of the
        // gap never passes the first contact.
        double t = 0;
        for (int i = 0; i < 100000 && t <= 10000; ++i) {
            const double g = gap(t);
            if (g <= 1e-5)
                return eye.z - 10000.0 + t;
            t += g;
        }
        return eye.z;
    }

    CTestDir m_dir;
    HArchive m_archive = nullptr;
    std::vector<float> m_heights;
};

// The slope of the ray from the look-at point to where the circle of the
// camera's distance meets the line h = m r + b of the terrain's profile
// (r the horizontal distance, h the height below the look-at point less the
// clearance margin).
double GmCamTerrainCircleSlope(double m, double b, double R)
{
    const double r = (std::sqrt(4 * b * b * m * m - 4 * (m * m + 1) * (b * b - R * R)) - 2 * b * m) /
                     (2 * (m * m + 1));
    return (m * r + b) / r;
}

} // namespace

TEST_F(GmCamTerrainTest, ThePitchRisesOverTheSlopeAndTheCliff)
{
    const double R = 400, lookZ = -92, pitch = 0.224;
    // Looking from 100 west of the rise toward the west, so that the camera
    // stands over it. Slope: z = -1.5 (r - 100); cliff: z = -2000 (r - 100) /
    // 96; the margin takes 40 r / R more.
    struct Case
    {
        const char* name;
        float y;
        double m, b;
    };
    const Case cases[] = {
        {"slope", GMCAMTERRAIN_SLOPE_Y, -1.5 - 40 / R, 150 - lookZ},
        {"cliff", GMCAMTERRAIN_CLIFF_Y, -2000.0 / 96 - 40 / R, 2000.0 * 100 / 96 - lookZ},
    };
    for (const Case& c : cases) {
        const CVec3 L = {-100, c.y, float(lookZ)};
        const double s = GmCamTerrainCircleSlope(c.m, c.b, R);
        ASSERT_LT(s, -std::tan(pitch)) << c.name;
        const float got = GmCamTerrainPitch(&Rig(), {-1, 0}, float(pitch), float(R), L);
        EXPECT_NEAR(got, -std::atan(s), 2e-4) << c.name;
        // Away from the rise, over the plain, the pitch stands.
        EXPECT_EQ(GmCamTerrainPitch(&Rig(), {1, 0}, float(pitch), float(R), L), float(pitch))
            << c.name;
    }
    EXPECT_EQ(LogCount(u"terrain profile"), 0u);
}

TEST_F(GmCamTerrainTest, AProfileOffTheTerrainSkipsTheLimitWithOneLogLine)
{
    // A look-at point beyond the map's edge has no profile: both directions
    // keep the pitch, and the frame logs once.
    const CVec3 L = {3500, 0, -92};
    EXPECT_EQ(GmCamTerrainPitch(&Rig(), {1, 0}, 0.224f, 400, L), 0.224f);
    EXPECT_EQ(GmCamTerrainPitch(&Rig(), {-1, 0}, 0.224f, 400, L), 0.224f);
    EXPECT_EQ(LogCount(u"terrain profile"), 1u);
}

TEST_F(GmCamTerrainTest, TheClearanceSweepLiftsTheEyeOutOfTheGround)
{
    struct Case
    {
        const char* name;
        CVec3 eye;
        bool lifted;
    };
    const Case cases[] = {
        {"inside the slope", {400, GMCAMTERRAIN_SLOPE_Y + 10, -300}, true},
        {"inside the cliff", {50, GMCAMTERRAIN_CLIFF_Y + 30, -500}, true},
        {"at the cliff's foot", {-30, GMCAMTERRAIN_CLIFF_Y - 20, -20}, true},
        {"above the plain", {-500, GMCAMTERRAIN_SLOPE_Y, -200}, false},
    };
    for (const Case& c : cases) {
        const CVec3 got = GmCamTerrainClearance(c.eye, 50);
        const double want = ReferenceClearanceZ(c.eye, 50);
        EXPECT_EQ(got.x, c.eye.x) << c.name;
        EXPECT_EQ(got.y, c.eye.y) << c.name;
        EXPECT_NEAR(got.z, want, 0.05) << c.name;
        EXPECT_EQ(got.z < c.eye.z, c.lifted) << c.name;
    }
    // Outside the map the eye is left alone.
    const CVec3 outside = {4000, 0, 100};
    EXPECT_EQ(GmCamTerrainClearance(outside, 50).z, 100.0f);
}

TEST_F(GmCamTerrainTest, TheFollowCameraStaysAboveTheSlope)
{
    // The agent on the plain facing west, the slope behind it.
    AddAgent(1, {-100, GMCAMTERRAIN_SLOPE_Y, 0}, {-1, 0});
    World().controlled = 1;
    World().charFacing = {-1, 0};
    GmCamSetAgent(1);
    ASSERT_TRUE(Run(3));
    EXPECT_GT(ViewPitch(), 0.5f);
    // The clearance sweep lifts the eye further, never nearer.
    EXPECT_GE(ViewDistance(), 399);
    // The eye stays clear of the ground under it.
    const float ground = MapQueryTerrainAltitude(m_position[0], m_position[1], 0);
    EXPECT_LT(m_position[2], ground - 20);
    // The start place over the slope stands 80 above the ground.
    float position[3], target[3];
    GmCamPlaceAt(400, GMCAMTERRAIN_SLOPE_Y, 0, position, target);
    EXPECT_NEAR(target[2], MapQueryTerrainAltitude(400, GMCAMTERRAIN_SLOPE_Y, 0) - 80, 1e-3);
    EXPECT_NEAR(target[2], -600 - 80, 2);
}
