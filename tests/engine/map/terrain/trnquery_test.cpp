// Terrain queries against brute-force loops over the same triangles.
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoint.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Hands the terrain back through TrnDestroy, the counterpart of TrnCreateBlank, rather than plain
// delete. Since unique_ptr runs it on every way out of a scope, a test that an ASSERT ends early
// still destroys its terrain.
struct TrnQueryTestDeleter
{
    void operator()(CTerrain* t) const { TrnDestroy(t); }
};
using TrnQueryTestTerrain = std::unique_ptr<CTerrain, TrnQueryTestDeleter>;

// Rolling ground between z -400 and 200 over `chunks` x `chunks` chunks;
// x from 0, y down from 0.
TrnQueryTestTerrain TrnQueryTestRolling(unsigned chunks, uint32_t mapFlags = 0)
{
    const float side = 3072.0f * float(chunks);
    // The rectangle is given as x0, y0, x1, y1. Two chunks give {0, -6144, 6144, 0}, so sample row
    // 0 lies at world y 0 and later rows go towards negative y.
    TrnQueryTestTerrain t(TrnCreateBlank({0, -side, side, 0}, mapFlags));
    // Both loops include dims itself because dims counts cells and the samples sit on their
    // corners: 2 chunks have 64 cells and 65 samples per side. Stopping at dims would leave the
    // last row and column at the blank height.
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            t->mapMgr.heights.Cell(x, y) =
                -100 - 300 * std::sin(float(x) * 0.21f) * std::cos(float(y) * 0.13f);
    // The heights were written straight into the grid, so the ranges are computed after the loops;
    // done earlier they would describe the blank ground.
    t->mapMgr.ComputeAllRanges();
    return t;
}

// Builds the chunks around a camera over chunk (2, 2) and installs them.
void TrnQueryTestBuild(CTerrain* t)
{
    TrnSetBudget(t, 2);
    // Up is negative z here, so a camera at z -2000 hovers well above the highest rolling ground
    // at -400. The 100 units put it just inside chunk (2, 2) rather than on its corner.
    const float pos[3] = {2 * 3072 + 100, -2 * 3072 - 100, -2000}, target[3] = {};
    // Runs at least two updates even if no task is queued at first, then goes on while tasks
    // remain. The limit of 20 keeps a queue that never drains from hanging the test.
    for (int n = 0; n < 2 || (t->taskMgr.Total() && n < 20); ++n)
        TrnUpdate(t, pos, target, 1);
    TrnUpdate(t, pos, target, 1);
    // A fatal assertion returns from this helper alone, so the calling test carries on after a
    // failure here. It also needs the helper to return void.
    ASSERT_EQ(t->taskMgr.Total(), 0u);
}

struct TrnQueryTestTri
{
    // Indexed by corner first and axis second, so p[1][2] is the height of the second corner.
    // Doubles keep the rounding of the reference well below that of the float results it is
    // compared with.
    double p[3][3]; // world x, y, z
};

// The triangles the terrain draws: built level-of-detail chunks from their
// index lists, everything else at full resolution.
std::vector<TrnQueryTestTri> TrnQueryTestDrawn(CTerrain* t, bool lod)
{
    std::vector<TrnQueryTestTri> out;
    // Turns a sample index into a world position, 96 units per step, with y falling as the row
    // grows. Heights come from the grid for level-of-detail triangles too, so their corners lie on
    // real samples and just the ground between them differs.
    auto corner = [&](uint32_t x, uint32_t y, double* p) {
        p[0] = t->worldRect.x0 + 96.0 * x;
        p[1] = t->worldRect.y1 - 96.0 * y;
        p[2] = t->mapMgr.heights.Cell(x, y);
    };
    for (uint32_t cy = 0; cy < t->m_gridDims.y; ++cy)
        for (uint32_t cx = 0; cx < t->m_gridDims.x; ++cx) {
            CChunk* c = t->chunkMgr.GetChunk({cx, cy});
            // A chunk falls through to the full-resolution loops when the caller did not ask for
            // level of detail, or when the chunk is absent, not built, flagged high-resolution or
            // has no indices. Each chunk is thus listed once, in one form.
            if (lod && c && ChunkIsBuilt(c) && !c->FlagTest(CHUNK_FLAG_HIRES) &&
                c->m_indices.Count()) {
                for (unsigned i = 0; i + 2 < c->m_indices.Count(); i += 3) {
                    TrnQueryTestTri tri;
                    for (unsigned k = 0; k < 3; ++k) {
                        // An index selects an entry of the shared vertex table, which holds the
                        // sample offset inside the chunk. Adding 32 times the chunk coordinate
                        // gives the sample in the whole grid: offset 5 in chunk column 2 is sample
                        // 69.
                        const uint8_t* v = g_trnLod.vertexPos[c->m_indices[i + k]];
                        corner(32 * cx + v[0], 32 * cy + v[1], tri.p[k]);
                    }
                    out.push_back(tri);
                }
                continue;
            }
            for (uint32_t j = 32 * cy; j < 32 * cy + 32; ++j)
                for (uint32_t i = 32 * cx; i < 32 * cx + 32; ++i) {
                    // Each cell is split along the diagonal from its top-right to its bottom-left
                    // sample, which gives 2048 triangles per chunk. The corner order makes (C - B)
                    // x (A - B) point to negative z for both halves, and TrnQueryTestSegment
                    // relies on that to tell front from back.
                    TrnQueryTestTri a, b;
                    corner(i, j, a.p[0]);
                    corner(i + 1, j, a.p[1]);
                    corner(i, j + 1, a.p[2]);
                    corner(i + 1, j, b.p[0]);
                    corner(i + 1, j + 1, b.p[1]);
                    corner(i, j + 1, b.p[2]);
                    out.push_back(a);
                    out.push_back(b);
                }
        }
    return out;
}

// Barycentric height of the triangle's plane at (x, y); false outside.
bool TrnQueryTestPlane(const TrnQueryTestTri& tri, double x, double y, double* z,
                       double slack = 1e-9)
{
    // Solves for the weights l1 and l2 of corners 1 and 2 by Cramer's rule. With corners (0, 0),
    // (96, 0), (0, -96) and the point (24, -48), det is -9216, l1 is 0.25 and l2 is 0.5; their sum
    // 0.75 means inside. Dividing by det makes the winding irrelevant, but the triangle must have
    // some area seen from above.
    const double* a = tri.p[0];
    const double bx = tri.p[1][0] - a[0], by = tri.p[1][1] - a[1];
    const double cx = tri.p[2][0] - a[0], cy = tri.p[2][1] - a[1];
    const double det = bx * cy - by * cx;
    const double px = x - a[0], py = y - a[1];
    const double l1 = (px * cy - py * cx) / det, l2 = (bx * py - by * px) / det;
    // The slack is measured in weights, not world units. It lets a point on a shared edge count
    // for the triangles on both sides despite rounding. On a miss *z is left untouched.
    if (l1 < -slack || l2 < -slack || l1 + l2 > 1 + slack)
        return false;
    *z = a[2] + l1 * (tri.p[1][2] - a[2]) + l2 * (tri.p[2][2] - a[2]);
    return true;
}

double TrnQueryTestSegDist2(double px, double py, const double* a, const double* b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    // Projects the point onto the line through a and b, with u 0 at a and 1 at b. Clamping u makes
    // the nearer end count when the projection falls beyond the segment. The ends must differ in x
    // or y, otherwise this divides by zero.
    double u = ((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy);
    u = std::clamp(u, 0.0, 1.0);
    const double ex = a[0] + u * dx - px, ey = a[1] + u * dy - py;
    return ex * ex + ey * ey;
}

// Squared distance in the ground plane from the point to the triangle: 0 inside it, otherwise the
// smallest distance to an edge. Heights play no part, so the result can be compared with a squared
// circle radius.
double TrnQueryTestDist2(const TrnQueryTestTri& tri, double x, double y)
{
    double z;
    if (TrnQueryTestPlane(tri, x, y, &z))
        return 0;
    double best = INFINITY;
    for (unsigned e = 0; e < 3; ++e)
        best = std::min(best, TrnQueryTestSegDist2(x, y, tri.p[e], tri.p[(e + 1) % 3]));
    return best;
}

// Brute force: the smallest z over the triangles' parts inside the circle,
// sampled densely along their edges and the circle's rim; the normalised
// sum of the unit normals of the triangles the circle reaches.
struct TrnQueryTestAltitude
{
    bool touched = false;
    double altitude = INFINITY;
    double normal[3] = {};
};

TrnQueryTestAltitude TrnQueryTestOracle(const std::vector<TrnQueryTestTri>& tris, double x,
                                        double y, double r)
{
    TrnQueryTestAltitude out;
    // Follows the query's rule that a radius below 1 counts as 1, so that both sides look at the
    // same circle for radius 0.
    r = std::max(r, 1.0);
    const double r2 = r * r;
    const int rim = 2048, edge = 512;
    for (const TrnQueryTestTri& tri : tris) {
        double lx = INFINITY, hx = -INFINITY, ly = INFINITY, hy = -INFINITY;
        for (const auto& p : tri.p) {
            lx = std::min(lx, p[0]);
            hx = std::max(hx, p[0]);
            ly = std::min(ly, p[1]);
            hy = std::max(hy, p[1]);
        }
        // A cheap box test that skips most far triangles before the costly sampling. The box can
        // overlap the circle while the triangle does not, so the exact distance still decides
        // next.
        if (lx > x + r || hx < x - r || ly > y + r || hy < y - r)
            continue;
        if (TrnQueryTestDist2(tri, x, y) > r2)
            continue;
        out.touched = true;
        // A plane over a convex area has its lowest value on the border, and the border of
        // triangle and circle together is made of edge pieces and rim arcs. Sampling those two is
        // therefore enough. The ends k = 0 and k = 512 hit the corners exactly, so a peak inside
        // the circle is not missed.
        for (unsigned e = 0; e < 3; ++e) {
            const double* a = tri.p[e];
            const double* b = tri.p[(e + 1) % 3];
            for (int k = 0; k <= edge; ++k) {
                const double u = double(k) / edge;
                const double px = a[0] + u * (b[0] - a[0]), py = a[1] + u * (b[1] - a[1]);
                if ((px - x) * (px - x) + (py - y) * (py - y) <= r2)
                    out.altitude = std::min(out.altitude, a[2] + u * (b[2] - a[2]));
            }
        }
        for (int k = 0; k < rim; ++k) {
            // Covers the arcs of the circle inside the triangle, where the smallest z can lie
            // between the edges. At radius 200 the 2048 points are about 0.6 units apart.
            const double angle = 2 * M_PI * k / rim;
            double z;
            if (TrnQueryTestPlane(tri, x + r * std::cos(angle), y + r * std::sin(angle), &z))
                out.altitude = std::min(out.altitude, z);
        }
        // n = (C - B) x (A - B), upward.
        const double u[3] = {tri.p[2][0] - tri.p[1][0], tri.p[2][1] - tri.p[1][1],
                             tri.p[2][2] - tri.p[1][2]};
        const double v[3] = {tri.p[0][0] - tri.p[1][0], tri.p[0][1] - tri.p[1][1],
                             tri.p[0][2] - tri.p[1][2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Turns the normal so that its z is negative, which is up here, whatever the winding of
        // the triangle.
        const double sign = n[2] > 0 ? -1 : 1;
        // Each normal is divided by its own length first, so a large triangle weighs no more in
        // the sum than a small one.
        for (unsigned k = 0; k < 3; ++k)
            out.normal[k] += sign * n[k] / length;
    }
    const double length = std::sqrt(out.normal[0] * out.normal[0] + out.normal[1] * out.normal[1] +
                                    out.normal[2] * out.normal[2]);
    for (double& c : out.normal)
        c = length > 0 ? c / length : 0;
    if (!out.touched)
        out.altitude = 0;
    return out;
}

} // namespace

TEST(TrnQueryAltitudeTest, AgreesWithTheBruteForceAtRadiiZeroFiftyAndTwoHundred)
{
    TrnQueryTestTerrain t = TrnQueryTestRolling(2);
    const std::vector<TrnQueryTestTri> tris = TrnQueryTestDrawn(t.get(), false);
    std::mt19937 rng(41);
    // The terrain spans 0 to 6144, so this range reaches 100 units past each side. At radii 0 and
    // 50 a centre can then miss the ground, while at 200 even a centre 100 units out on both axes
    // (141 from the corner) still touches it.
    std::uniform_real_distribution<float> coord(-100.0f, 6244.0f);
    for (float radius : {0.0f, 50.0f, 200.0f})
        for (int n = 0; n < 25; ++n) {
            const float x = coord(rng), y = -coord(rng);
            // Starts at a value other than 0, so the check after a miss shows that the query
            // itself wrote the 0.
            float altitude = -1;
            CVec3 normal;
            const bool found = TrnQueryAltitude(t.get(), {x, y, radius}, &altitude, &normal);
            const TrnQueryTestAltitude want = TrnQueryTestOracle(tris, x, y, radius);
            ASSERT_EQ(found, want.touched) << x << "," << y << " r " << radius;
            if (!found) {
                EXPECT_EQ(altitude, 0.0f);
                continue;
            }
            // The oracle samples, so it can only come out a little lower
            // (higher z) than the exact answer.
            EXPECT_LE(altitude, want.altitude + 1e-3) << x << "," << y << " r " << radius;
            // The allowance of 0.5 covers the gaps between samples: the steepest slope along x is
            // about 300 * 0.21 / 96 = 0.66 per unit and the rim points are at most about 0.6 units
            // apart.
            EXPECT_GE(altitude, want.altitude - 0.5) << x << "," << y << " r " << radius;
            EXPECT_NEAR(normal.x, want.normal[0], 1e-4);
            EXPECT_NEAR(normal.y, want.normal[1], 1e-4);
            EXPECT_NEAR(normal.z, want.normal[2], 1e-4);
        }
}

TEST(TrnQueryAltitudeTest, EdgesOfTheQuery)
{
    TrnQueryTestTerrain t = TrnQueryTestRolling(2);
    float altitude = 5;
    CVec3 normal = {1, 1, 1};
    // Outside the terrain: false, altitude 0.
    EXPECT_FALSE(TrnQueryAltitude(t.get(), {-500, -500, 100}, &altitude, &normal));
    EXPECT_EQ(altitude, 0.0f);
    // A NaN coordinate has to end in a plain miss, not in an index computed from it. The call also
    // shows that the normal may be left out.
    EXPECT_FALSE(TrnQueryAltitude(t.get(), {NAN, -500, 100}, &altitude));
    // Radius 0 counts as 1.
    float a0, a1;
    ASSERT_TRUE(TrnQueryAltitude(t.get(), {1000.5f, -2000.25f, 0}, &a0));
    ASSERT_TRUE(TrnQueryAltitude(t.get(), {1000.5f, -2000.25f, 1}, &a1));
    EXPECT_EQ(a0, a1);

    // A corner inside the circle is ground under it too: a peak at sample
    // (10, 10) with the circle's centre 30 units beside it.
    CTrnHeightGrid& h = t->mapMgr.heights;
    for (unsigned y = 8; y <= 12; ++y)
        for (unsigned x = 8; x <= 12; ++x)
            h.Cell(x, y) = -100;
    h.Cell(10, 10) = -900;
    // The centre is (990, -940) and the peak (960, -960), so they are about 36 units apart, inside
    // the radius of 50. Smaller z is higher, so the peak's -900 is the expected answer, exactly.
    ASSERT_TRUE(TrnQueryAltitude(t.get(), {960 + 30, -960 + 20, 50}, &altitude, &normal));
    EXPECT_EQ(altitude, -900.0f);

    // Flat ground: its height and (0, 0, -1).
    ASSERT_TRUE(TrnQueryAltitude(t.get(), {960 + 150, -960 - 150, 20}, &altitude, &normal));
    EXPECT_EQ(altitude, -100.0f);
    EXPECT_FLOAT_EQ(normal.x, 0);
    EXPECT_FLOAT_EQ(normal.y, 0);
    EXPECT_FLOAT_EQ(normal.z, -1);
}

TEST(TrnQueryAltitudeTest, GroundBelowZeroIsClampedWhenTheMapSaysSo)
{
    // Map flag 1 switches the clamping on. Positive z is below zero level, so ground at 250 must
    // be reported as 0, and its normal as that of the flat plane. The second terrain differs in
    // the flag alone and keeps its 250.
    TrnQueryTestTerrain t = TrnQueryTestRolling(2, 1);
    CTrnHeightGrid& h = t->mapMgr.heights;
    for (unsigned y = 0; y <= 6; ++y)
        for (unsigned x = 0; x <= 6; ++x)
            h.Cell(x, y) = 250;
    float altitude = -1;
    CVec3 normal = {};
    EXPECT_TRUE(TrnQueryAltitude(t.get(), {200, -200, 50}, &altitude, &normal));
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_EQ(normal.z, -1.0f);
    TrnQueryTestTerrain plain = TrnQueryTestRolling(2, 0);
    for (unsigned y = 0; y <= 6; ++y)
        for (unsigned x = 0; x <= 6; ++x)
            plain->mapMgr.heights.Cell(x, y) = 250;
    EXPECT_TRUE(TrnQueryAltitude(plain.get(), {200, -200, 50}, &altitude));
    EXPECT_EQ(altitude, 250.0f);
}

TEST(TrnQueryAltitudeTest, LodVariantFollowsTheDrawnTriangles)
{
    TrnQueryTestTerrain t = TrnQueryTestRolling(8);
    TrnQueryTestBuild(t.get());
    const std::vector<TrnQueryTestTri> drawn = TrnQueryTestDrawn(t.get(), true);
    const std::vector<TrnQueryTestTri> full = TrnQueryTestDrawn(t.get(), false);
    // Makes sure some chunks really are drawn with fewer triangles. Were both lists alike, the
    // comparison below would say nothing about level of detail.
    ASSERT_LT(drawn.size(), full.size());
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> coord(0.0f, 8 * 3072.0f);
    unsigned differ = 0;
    for (float radius : {0.0f, 50.0f, 200.0f})
        for (int n = 0; n < 12; ++n) {
            const float x = coord(rng), y = -coord(rng);
            float lod, exact;
            ASSERT_TRUE(TrnQueryAltitudeLod(t.get(), {x, y, radius}, &lod));
            ASSERT_TRUE(TrnQueryAltitude(t.get(), {x, y, radius}, &exact));
            const TrnQueryTestAltitude want = TrnQueryTestOracle(drawn, x, y, radius);
            EXPECT_LE(lod, want.altitude + 1e-3) << x << "," << y << " r " << radius;
            EXPECT_GE(lod, want.altitude - 0.5) << x << "," << y << " r " << radius;
            // Counts the points where the two variants differ by more than one unit. At least one
            // is needed, otherwise a level-of-detail query that simply returned the
            // full-resolution height could pass.
            differ += std::fabs(lod - exact) > 1;
        }
    EXPECT_GT(differ, 0u);
    float altitude = 1;
    EXPECT_FALSE(TrnQueryAltitudeLod(t.get(), {-300, 300, 10}, &altitude));
    EXPECT_EQ(altitude, 0.0f);
}

TEST(TrnQueryNormalTest, PlanesUnderAPointAndOverACircle)
{
    TrnQueryTestTerrain t = TrnQueryTestRolling(2);
    CTrnHeightGrid& h = t->mapMgr.heights;
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            h.Cell(x, y) = -100;
    CVec3 n;
    TrnQueryNormal(t.get(), 1234, -2345, &n);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, -1.0f);
    TrnQueryMeanNormal(t.get(), {3000, -3000, 500}, &n);
    EXPECT_FLOAT_EQ(n.z, -1.0f);

    // Cell (5, 7) with its top-right sample raised 96 units: the point at
    // fx = 90, fy = 2 lies in the upper-left triangle of the cell's split,
    // yet gets the lower-right triangle's plane.
    h.Cell(6, 7) = -196;
    TrnQueryNormal(t.get(), 5 * 96 + 90, -(7 * 96 + 2), &n);
    // The upward unit normal of a plane z = p x + q y is (p, q, -1) divided by its length. The
    // lower-right triangle has p = 0 and q = -1, since the height goes from -196 to -100 over 96
    // units of falling y, which gives (0, -s, -s). The upper-left one has p = -1 and q = 0.
    const float s = 1 / std::sqrt(2.0f);
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, -s);
    EXPECT_FLOAT_EQ(n.z, -s);
    // fy > fx: the upper-left plane.
    TrnQueryNormal(t.get(), 5 * 96 + 2, -(7 * 96 + 90), &n);
    EXPECT_FLOAT_EQ(n.x, -s);
    EXPECT_FLOAT_EQ(n.y, 0);
    // Outside the terrain: the nearest cell.
    TrnQueryNormal(t.get(), -50000, 50000, &n);
    EXPECT_EQ(n.z, -1.0f);

    // A tilted plane z = 0.5 x: every weighted sample has its normal.
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            h.Cell(x, y) = 0.5f * 96 * float(x);
    // The loops above also overwrite the raised sample, so the whole terrain is one plane and an
    // average of its normals must equal (0.5, 0, -1) / sqrt(1.25) whatever the weights are.
    TrnQueryMeanNormal(t.get(), {3000, -3000, 400}, &n);
    const float l = std::sqrt(0.25f + 1);
    EXPECT_NEAR(n.x, 0.5f / l, 1e-6);
    EXPECT_NEAR(n.y, 0, 1e-6);
    EXPECT_NEAR(n.z, -1 / l, 1e-6);
    // Off the terrain: the nearest cell's normal, not a failure.
    TrnQueryMeanNormal(t.get(), {-5000, 5000, 400}, &n);
    EXPECT_NEAR(n.x, 0.5f / l, 1e-6);
}

namespace {

// Brute force: the smallest fraction of a .. b at which it meets an
// upward face of the triangles.
bool TrnQueryTestSegment(const std::vector<TrnQueryTestTri>& tris, const CVec3& a, const CVec3& b,
                         double* t)
{
    const double d[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    double best = INFINITY;
    for (const TrnQueryTestTri& tri : tris) {
        const double u[3] = {tri.p[2][0] - tri.p[1][0], tri.p[2][1] - tri.p[1][1],
                             tri.p[2][2] - tri.p[1][2]};
        const double v[3] = {tri.p[0][0] - tri.p[1][0], tri.p[0][1] - tri.p[1][1],
                             tri.p[0][2] - tri.p[1][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        const double dot = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        // Up is the side the normals point to, so a negative dot means the segment comes from
        // above. Rising and parallel segments are skipped, which also keeps the division below
        // away from zero.
        if (dot >= 0)
            continue;
        const double da =
            n[0] * (a.x - tri.p[0][0]) + n[1] * (a.y - tri.p[0][1]) + n[2] * (a.z - tri.p[0][2]);
        // Solves n . (a + hit * d - A) = 0; the length of n cancels out, so it need not be
        // normalised. For flat ground at -100 and a vertical segment from z -500 to 300, da is
        // 9216 * 400 and dot is -9216 * 800, so hit is 0.5.
        const double hit = da / -dot;
        if (hit < 0 || hit > 1 || hit >= best)
            continue;
        double z;
        // The wider slack keeps a crossing that falls right on a shared edge from being rejected
        // by both neighbours through rounding.
        if (TrnQueryTestPlane(tri, a.x + d[0] * hit, a.y + d[1] * hit, &z, 1e-7))
            best = hit;
    }
    *t = best;
    return best != INFINITY;
}

} // namespace

TEST(TrnQuerySegmentTest, AgreesWithTheBruteForce)
{
    TrnQueryTestTerrain t = TrnQueryTestRolling(2);
    const std::vector<TrnQueryTestTri> tris = TrnQueryTestDrawn(t.get(), false);
    std::mt19937 rng(47);
    std::uniform_real_distribution<float> coord(-500.0f, 6644.0f);
    // The high ends lie above the highest ground (-400), while the low ends may be under or over
    // it. The random set thus holds hits as well as segments that stop short.
    std::uniform_real_distribution<float> high(-1200.0f, -450.0f), low(-300.0f, 600.0f);
    unsigned hits = 0, backFaces = 0;
    for (int n = 0; n < 150; ++n) {
        CVec3 a = {coord(rng), -coord(rng), high(rng)};
        CVec3 b = {coord(rng), -coord(rng), low(rng)};
        if (n % 5 == 4) // straight down
            b = {a.x, a.y, low(rng)};
        // Swapping the ends sends 21 of the 150 segments upwards, so they meet the ground from its
        // underside, which must not count as a hit.
        if (n % 7 == 6) // from below, going up
            std::swap(a, b);
        float got = -1;
        double want;
        const bool hit = TrnSegmentHitsTerrain(t.get(), a, b, 0, &got);
        const bool wanted = TrnQueryTestSegment(tris, a, b, &want);
        ASSERT_EQ(hit, wanted) << n;
        if (hit) {
            ++hits;
            // Fractions are scaled by the segment length, so the tolerance means 0.01 world units
            // for short and long segments alike.
            const double length = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
            EXPECT_NEAR(got * length, want * length, 0.01) << n;
        } else {
            backFaces += n % 7 == 6;
        }
    }
    // Keeps the random set honest: without enough hits and enough upward misses the agreement
    // above could be reached on trivial cases.
    EXPECT_GT(hits, 60u);
    EXPECT_GT(backFaces, 5u);
}

TEST(TrnQuerySegmentTest, PlaneAtZeroAndTheLengthCap)
{
    // 16 x 2 chunks of flat ground at -100: long enough for the cap.
    TrnQueryTestTerrain t(TrnCreateBlank({0, -6144, 49152, 0}, 0));
    const CVec3 origin = {10, -3000, -1100};
    // Gives the unit direction that comes down to the ground after `rise` units. The origin is
    // 1000 above the ground, so for 20000 the z part is 1000 / 20000 = 0.05 and the x part makes
    // up the rest of the length.
    auto ray = [&](double rise) {
        const double s = 1000.0 / rise;
        return CVec3{float(std::sqrt(1 - s * s)), 0, float(s)};
    };
    float length = 100000;
    ASSERT_TRUE(TrnQueryIntersect(t.get(), origin, ray(20000), &length));
    EXPECT_NEAR(length, 20000, 0.5);
    length = 100000;
    // The ground would be met after 45000 units, at about x 45000, which is still on this
    // 49152-unit terrain. So it is the cap that causes the miss. The length goes in as the limit
    // and comes back as 40000.
    EXPECT_FALSE(TrnQueryIntersect(t.get(), origin, ray(45000), &length));
    EXPECT_EQ(length, 40000.0f);
    // A segment beyond the cap tests its first 40,000 units only.
    float frac;
    const CVec3 far = {origin.x + ray(45000).x * 90000, origin.y, origin.z + ray(45000).z * 90000};
    EXPECT_FALSE(TrnQuerySegment(t.get(), origin, far, &frac));
    const CVec3 near = {origin.x + ray(20000).x * 50000, origin.y, origin.z + ray(20000).z * 50000};
    ASSERT_TRUE(TrnQuerySegment(t.get(), origin, near, &frac));
    // The fraction refers to the full segment of 50000 units: 20000 / 50000 = 0.4. Measured
    // against the capped part it would be 0.5.
    EXPECT_NEAR(frac, 0.4, 1e-4);

    // The plane z = 0 of a clamped terrain counts as ground seen from above.
    TrnQueryTestTerrain deep(TrnCreateBlank({0, -6144, 6144, 0}, 1));
    for (unsigned y = 0; y <= deep->dims.y; ++y)
        for (unsigned x = 0; x <= deep->dims.x; ++x)
            deep->mapMgr.heights.Cell(x, y) = 300;
    deep->mapMgr.ComputeAllRanges();
    // The segment is 1000 units long, so the plane z = 0 lies at fraction 0.5 and the ground at
    // 300 at fraction 0.8.
    const CVec3 top = {3000, -3000, -500}, bottom = {3000, -3000, 500};
    ASSERT_TRUE(TrnSegmentHitsTerrain(deep.get(), top, bottom, 0, &frac));
    EXPECT_FLOAT_EQ(frac, 0.5f);
    EXPECT_FALSE(TrnSegmentHitsTerrain(deep.get(), bottom, top, 0, &frac));
    // The minimum fraction passes over the plane to the ground.
    ASSERT_TRUE(TrnSegmentHitsTerrain(deep.get(), top, bottom, 0.6f, &frac));
    EXPECT_FLOAT_EQ(frac, 0.8f);
    // Outside the terrain nothing is hit.
    EXPECT_FALSE(TrnSegmentHitsTerrain(deep.get(), {-100, 100, -500}, {-100, 100, 500}, 0, &frac));
}

TEST(TrnQueryBasicTest, RectanglesSamplesAndSizes)
{
    TrnQueryTestTerrain t = TrnQueryTestRolling(2);
    TrnRect r;
    TrnGetGridRect(&r, t.get());
    // The rectangle counts samples with an exclusive end: 64 cells per side have samples 0 to 64,
    // hence 65.
    EXPECT_EQ(r.x1, 65u);
    EXPECT_EQ(r.y1, 65u);
    float size[2];
    TrnGetElementSize(size, 1);
    EXPECT_EQ(size[0], 96.0f);
    TrnGetElementSize(size, 0);
    EXPECT_EQ(size[1], 3072.0f);

    // Width 0 at x = 1000: centre 960, one sample column.
    int32_t centre[2];
    TrnDims dims;
    ASSERT_TRUE(TrnQueryVertexRect(t.get(), {1000, -1500, 1000, -1000}, 1, &r, centre, &dims));
    EXPECT_EQ(r.x0, 10u);
    EXPECT_EQ(r.x1, 11u);
    EXPECT_EQ(centre[0], 10);
    EXPECT_EQ(dims.x, 1u);
    // Alignment 4: (5, 5, 10, 10) becomes (4, 4, 12, 12).
    ASSERT_TRUE(TrnQueryVertexRect(t.get(), {480, -864, 864, -480}, 1, &r));
    EXPECT_EQ(r.x0, 5u);
    EXPECT_EQ(r.x1, 10u);
    EXPECT_EQ(r.y0, 5u);
    EXPECT_EQ(r.y1, 10u);
    ASSERT_TRUE(TrnQueryVertexRect(t.get(), {480, -864, 864, -480}, 4, &r));
    EXPECT_EQ(r.x0, 4u);
    EXPECT_EQ(r.x1, 12u);
    EXPECT_EQ(r.y0, 4u);
    EXPECT_EQ(r.y1, 12u);
    // The alignment's end is limited to dims.
    ASSERT_TRUE(TrnQueryVertexRect(t.get(), {5800, -500, 6144, -100}, 16, &r));
    EXPECT_EQ(r.x1, 64u);
    // Beside the terrain: no samples, nothing wrapped.
    EXPECT_FALSE(TrnQueryVertexRect(t.get(), {-5000, -500, -3000, -100}, 1, &r));
    EXPECT_LE(r.x1, 65u);
    EXPECT_FALSE(TrnQueryVertexRect(t.get(), {9000, -500, 9500, -100}, 1, &r));

    TrnCoord c;
    // A position belongs to the nearest sample, so the terrain reaches half a cell, 48 units, past
    // its edge. At -47 sample 0 is still found and at -48.5 nothing is; on the right, exactly 48
    // past the edge is already outside.
    ASSERT_TRUE(TrnQuerySample(t.get(), 6144, -47, &c)); // the right edge
    EXPECT_EQ(c.x, 64u);
    EXPECT_EQ(c.y, 0u);
    ASSERT_TRUE(TrnQuerySample(t.get(), -47, 47, &c));
    EXPECT_EQ(c.x, 0u);
    EXPECT_FALSE(TrnQuerySample(t.get(), -48.5f, -100, &c));
    EXPECT_FALSE(TrnQuerySample(t.get(), 6144 + 48, -100, &c));
    EXPECT_FALSE(TrnQuerySample(t.get(), 100, 49, &c));
}

TEST(TrnQueryBasicTest, AppendPointsMergesNeighboursWithinATenth)
{
    // Of two close neighbours the later one survives, so the end of a line keeps its exact
    // position. A list of just two points stays whole even when they are 0.05 apart, as the first
    // case shows.
    const struct
    {
        std::vector<CVec3> in;
        std::vector<CVec3> out;
    } cases[] = {
        {{{0, 0, 0}, {0.05f, 0, 0}}, {{0, 0, 0}, {0.05f, 0, 0}}},
        {{{0, 0, 0}, {0.05f, 0.05f, 0.05f}, {5, 0, 0}}, {{0.05f, 0.05f, 0.05f}, {5, 0, 0}}},
        {{{0, 0, 0}, {0, 0, 0.2f}, {5, 0, 0}, {5, 0.01f, 0}},
         {{0, 0, 0}, {0, 0, 0.2f}, {5, 0.01f, 0}}},
    };
    for (const auto& c : cases) {
        TArray<CVec3> out;
        // A point already in the array must stay in front untouched, because the function appends.
        // The expected points are therefore compared from index 1.
        out.Push({9, 9, 9});
        TrnAppendPoints(c.in.data(), unsigned(c.in.size()), &out);
        ASSERT_EQ(out.Count(), c.out.size() + 1);
        for (unsigned k = 0; k < c.out.size(); ++k) {
            EXPECT_EQ(out[k + 1].x, c.out[k].x);
            EXPECT_EQ(out[k + 1].y, c.out[k].y);
            EXPECT_EQ(out[k + 1].z, c.out[k].z);
        }
    }
}

namespace {

// The profile runs on the drawn ground: between consecutive points the
// ground along the line is the straight line between them.
void TrnQueryTestCheckProfile(const std::vector<TrnQueryTestTri>& tris, const TArray<CVec3>& line,
                              unsigned from)
{
    // Triangles by the 3072-unit chunk of their centroid (x from 0, y down
    // from 0).
    std::vector<std::vector<const TrnQueryTestTri*>> chunks(64 * 64);
    auto chunkOf = [](double x, double y) {
        const int cx = std::clamp(int(std::floor(x / 3072)), 0, 63);
        const int cy = std::clamp(int(std::floor(-y / 3072)), 0, 63);
        return size_t(cy * 64 + cx);
    };
    for (const TrnQueryTestTri& tri : tris)
        chunks[chunkOf((tri.p[0][0] + tri.p[1][0] + tri.p[2][0]) / 3,
                       (tri.p[0][1] + tri.p[1][1] + tri.p[2][1]) / 3)]
            .push_back(&tri);
    auto ground = [&](double x, double y, double* z) {
        // A point on a border between chunks goes to the chunk on its right or below, whose
        // triangles share that edge; the slack then accepts it.
        for (const TrnQueryTestTri* tri : chunks[chunkOf(x, y)])
            if (TrnQueryTestPlane(*tri, x, y, z, 1e-7))
                return true;
        return false;
    };
    for (unsigned k = from; k + 1 < line.Count(); ++k)
        for (int s = 0; s <= 8; ++s) {
            const double f = s / 8.0;
            const double x = line[k].x + f * (line[k + 1].x - line[k].x);
            const double y = line[k].y + f * (line[k + 1].y - line[k].y);
            double z;
            ASSERT_TRUE(ground(x, y, &z)) << x << "," << y;
            EXPECT_NEAR(line[k].z + f * (line[k + 1].z - line[k].z), z, 0.02)
                << "point " << k << " of " << line.Count() << " at " << f;
        }
}

} // namespace

TEST(TrnQueryLineTest, ProfilesLieOnTheDrawnGround)
{
    TrnQueryTestTerrain t = TrnQueryTestRolling(8);
    const std::vector<TrnQueryTestTri> full = TrnQueryTestDrawn(t.get(), false);
    const struct
    {
        CVec2 start, end;
    } lines[] = {
        {{100, -150}, {2900, -1700}},    // inside one chunk
        {{-400, -1000}, {7000, -5000}},  // enters from outside, crosses chunks
        {{960, -100}, {960, -5000}},     // along a sample column
        {{500, -500}, {4000, -3808}},    // ends on a cell edge
        {{12000, -4000}, {9000, -4000}}, // right to left along nothing special
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.start.x);
        TArray<CVec3> line;
        ASSERT_TRUE(TrnQueryLine(t.get(), l.start, l.end, &line));
        ASSERT_GE(line.Count(), 3u);
        TrnQueryTestCheckProfile(full, line, 1);
        // A start on the terrain is kept exactly, while one beyond the left side is replaced by
        // the entry point at x = 0.
        if (l.start.x >= 0) {
            EXPECT_EQ(line[0].x, l.start.x);
            EXPECT_EQ(line[0].y, l.start.y);
        } else {
            EXPECT_EQ(line[0].x, 0.0f); // where it enters
        }
        EXPECT_EQ(line[line.Count() - 1].x, l.end.x);
        EXPECT_EQ(line[line.Count() - 1].y, l.end.y);
        // Neighbouring points must differ by more than 0.1 on at least one axis, the same limit at
        // which TrnAppendPoints merges them.
        for (unsigned k = 0; k + 1 < line.Count(); ++k) {
            const CVec3& p = line[k];
            const CVec3& q = line[k + 1];
            EXPECT_TRUE(std::fabs(p.x - q.x) > 0.1f || std::fabs(p.y - q.y) > 0.1f ||
                        std::fabs(p.z - q.z) > 0.1f);
        }
    }

    // Built chunks: their level-of-detail triangles shape the profile.
    TrnQueryTestBuild(t.get());
    // The first query finishes the chunks' pending work.
    TArray<CVec3> line;
    ASSERT_TRUE(TrnQueryLine(t.get(), {1000, -1000}, {23000, -20000}, &line));
    // Collected after the first query because finishing pending work can change the index lists.
    // The second query then runs against the same chunks as this list.
    const std::vector<TrnQueryTestTri> drawn = TrnQueryTestDrawn(t.get(), true);
    ASSERT_LT(drawn.size(), full.size());
    line.Truncate(0);
    ASSERT_TRUE(TrnQueryLine(t.get(), {1000, -1000}, {23000, -20000}, &line));
    TrnQueryTestCheckProfile(drawn, line, 1);

    // Outside the terrain: false and the two points at height 0.
    line.Truncate(0);
    EXPECT_FALSE(TrnQueryLine(t.get(), {-500, 500}, {-100, 3000}, &line));
    ASSERT_EQ(line.Count(), 2u);
    EXPECT_EQ(line[0].x, -500.0f);
    EXPECT_EQ(line[0].z, 0.0f);
    EXPECT_EQ(line[1].y, 3000.0f);
    EXPECT_EQ(line[1].z, 0.0f);
}

namespace {

// The positions of a position-only geoset.
const float* TrnQueryTestGeosetVertices(HGrGeoset geoset, unsigned* count)
{
    const CIGrGeosetData* data = IGrGeosetFromHandle(geoset)->m_data;
    EXPECT_EQ(data->m_fvf, GR_FVF_POSITION);
    EXPECT_EQ(data->m_index.Count(), data->m_vertexCount);
    *count = data->m_vertexCount;
    return reinterpret_cast<const float*>(data->m_vertex.Ptr());
}

// Triangles as sorted corner lists, for comparing sets.
std::vector<std::vector<float>> TrnQueryTestTriSet(const float* v, unsigned count)
{
    std::vector<std::vector<float>> out;
    for (unsigned i = 0; i + 9 <= 3 * count; i += 9) {
        std::vector<std::vector<float>> corners = {{v[i], v[i + 1], v[i + 2]},
                                                   {v[i + 3], v[i + 4], v[i + 5]},
                                                   {v[i + 6], v[i + 7], v[i + 8]}};
        std::sort(corners.begin(), corners.end());
        std::vector<float> flat;
        for (const auto& c : corners)
            flat.insert(flat.end(), c.begin(), c.end());
        out.push_back(flat);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(TrnQueryOverlayTest, CircleAndQuadTakeTheDrawnTrianglesTheyTouch)
{
    TrnQueryTestTerrain t = TrnQueryTestRolling(8);
    TrnQueryTestBuild(t.get());
    const std::vector<TrnQueryTestTri> drawn = TrnQueryTestDrawn(t.get(), true);

    // These three travel from call to call: the query compares against the checksum, replaces the
    // geoset when the triangles differ and reports that in `changed`.
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0;
    bool changed = false;
    // Across a high-resolution chunk and a level-of-detail one.
    const TrnCircle circle = {5 * 3072 + 40, -2 * 3072 - 500, 700};
    TrnQueryOverlayCircle(t.get(), circle, &geoset, &checksum, &changed);
    ASSERT_TRUE(changed);
    ASSERT_TRUE(geoset);
    std::vector<float> want;
    for (const TrnQueryTestTri& tri : drawn)
        if (TrnQueryTestDist2(tri, circle.x, circle.y) <= double(circle.radius) * circle.radius)
            for (const auto& p : tri.p)
                want.insert(want.end(), {float(p[0]), float(p[1]), float(p[2])});
    unsigned count = 0;
    const float* got = TrnQueryTestGeosetVertices(geoset, &count);
    // Must be fatal, because the next check reads `count` vertices from `want` as well and would
    // run past its end if the counts differed.
    ASSERT_EQ(count, want.size() / 3);
    EXPECT_EQ(TrnQueryTestTriSet(got, count), TrnQueryTestTriSet(want.data(), count));

    // The same triangles again: no change, the geoset stays.
    const HGrGeoset before = geoset;
    TrnQueryOverlayCircle(t.get(), circle, &geoset, &checksum, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(geoset, before);

    // A quad (a rotated square) over the same place.
    const CVec2 quad[4] = {{circle.x, circle.y + 600},
                           {circle.x + 600, circle.y},
                           {circle.x, circle.y - 600},
                           {circle.x - 600, circle.y}};
    TrnQueryOverlayQuad(t.get(), quad, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);
    ASSERT_TRUE(geoset);
    got = TrnQueryTestGeosetVertices(geoset, &count);
    // Every triangle has its centroid within the quad's reach.
    for (unsigned i = 0; i < count; i += 3) {
        const float cx = (got[3 * i] + got[3 * i + 3] + got[3 * i + 6]) / 3 - circle.x;
        const float cy = (got[3 * i + 1] + got[3 * i + 4] + got[3 * i + 7]) / 3 - circle.y;
        // The quad reaches 600 from the centre in |x| + |y|. The largest triangle is half a chunk,
        // and in the same measure its centroid is at most 3072 from any of its points, so a
        // touched triangle cannot lie further out.
        EXPECT_LT(std::fabs(cx) + std::fabs(cy), 600 + 3072);
    }
    EXPECT_GT(count, 0u);

    // Radius 0: nothing, the geoset is released.
    TrnQueryOverlayCircle(t.get(), {circle.x, circle.y, 0}, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(geoset, nullptr);
    // The first shape again makes a new geoset.
    TrnQueryOverlayCircle(t.get(), circle, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);
    ASSERT_TRUE(geoset);

    // Over the full-resolution chunks around the camera the list stops at
    // 16,383 vertices.
    TrnQueryOverlayCircle(t.get(), {2 * 3072, -2 * 3072, 4000}, &geoset, &checksum, &changed);
    ASSERT_TRUE(geoset);
    TrnQueryTestGeosetVertices(geoset, &count);
    // The limit is 3 * 5461, so the list ends on a whole triangle. One full-resolution chunk alone
    // has 6144 vertices.
    EXPECT_EQ(count, 16383u);
    HandleClose(geoset);
}

TEST(TrnQueryLineTest, AFlatChunkDrawnAsTwoTrianglesGivesOneCrossing)
{
    // Flat ground: far from the camera a chunk is drawn as two triangles.
    TrnQueryTestTerrain t(TrnCreateBlank({0, -8 * 3072, 8 * 3072, 0}, 0));
    TrnQueryTestBuild(t.get());
    CChunk* chunk = t->chunkMgr.GetChunk({6, 6});
    ASSERT_TRUE(chunk && ChunkIsBuilt(chunk));
    // Six indices are two triangles, the simplest form of a chunk. The counts below depend on it,
    // since finer triangles would add more crossings.
    ASSERT_EQ(chunk->m_indices.Count(), 6u);
    // Across the chunk through the middle: one of the two diagonals.
    const float x0 = 6 * 3072, top = -6 * 3072;
    TArray<CVec3> line;
    ASSERT_TRUE(TrnQueryLine(t.get(), {x0 + 200, top - 1000}, {x0 + 2800, top - 1000}, &line));
    ASSERT_EQ(line.Count(), 3u);
    EXPECT_EQ(line[0].x, x0 + 200);
    // At 1000 units below the top edge, the diagonal from the top-left corner is at x 1000 and the
    // one from the top-right at 3072 - 1000 = 2072. Either split is accepted.
    EXPECT_TRUE(std::fabs(line[1].x - (x0 + 1000)) < 0.01f ||
                std::fabs(line[1].x - (x0 + 2072)) < 0.01f)
        << line[1].x - x0;
    EXPECT_EQ(line[2].x, x0 + 2800);
    for (const CVec3& p : {line[0], line[1], line[2]})
        EXPECT_EQ(p.z, -100.0f);
    // On into the next chunk: the point where it leaves this one stays.
    line.Truncate(0);
    ASSERT_TRUE(TrnQueryLine(t.get(), {x0 + 200, top - 1000}, {x0 + 3500, top - 1000}, &line));
    bool edge = false;
    // Exact equality works here because x0 + 3072 = 21504 is a whole number that float holds
    // without rounding.
    for (unsigned k = 0; k < line.Count(); ++k)
        edge |= line[k].x == x0 + 3072;
    EXPECT_TRUE(edge);
}
