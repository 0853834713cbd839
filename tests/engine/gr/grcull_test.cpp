// Grid culling of the current view.
#include <algorithm>
#include <cmath>

#include "tests/engine/gr/grtestutil.h"

namespace {

// Grid spans are checked against the ground footprint of a view, worked out by hand for a level
// view and by sampling for tilted ones. View sets the current transforms, from which both the
// culling and the volume's corner points are taken, so it must run before either is asked for.
// CellSeen finds the footprint again without using the spans. Ends of spans and rectangles are
// exclusive.
const double PI = 3.14159265358979323846;

// Is any point of the cell (cx, cy) within the ground footprint of the view?
// Sampled on a fine lattice: an independent check of the spans.
bool CellSeen(int cx, int cy, float step, const GrVec3* points)
{
    // The footprint: the horizontal hull of the five corner points.
    auto cross = [](GrVec2 o, GrVec2 a, GrVec2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<GrVec2> pts;
    for (unsigned i = 0; i < 5; ++i)
        pts.push_back({points[i].x, points[i].y});
    std::sort(pts.begin(), pts.end(),
              [](GrVec2 a, GrVec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<GrVec2> hull;
    for (int pass = 0; pass < 2; ++pass) {
        size_t start = hull.size();
        for (GrVec2 p : pts) {
            // Drops the middle point unless the turn is to the left, so duplicates and points
            // along an edge go too. Counting from start keeps the second chain from eating into
            // the first.
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
                hull.pop_back();
            hull.push_back(p);
        }
        // The last point of a chain begins the next one and would otherwise appear twice.
        hull.pop_back();
        std::reverse(pts.begin(), pts.end());
    }
    // 49 points, none on the cell's border: with step 4, cell 2 is tried from 8.5 to 11.5. A thin
    // overlap can slip between them, so only a true result is proof.
    for (int i = 1; i < 8; ++i) {
        for (int j = 1; j < 8; ++j) {
            GrVec2 p = {(cx + i / 8.0f) * step, (cy + j / 8.0f) * step};
            bool inside = true;
            for (size_t k = 0; k < hull.size(); ++k)
                if (cross(hull[k], hull[(k + 1) % hull.size()], p) < 0)
                    inside = false;
            if (inside)
                return true;
        }
    }
    return false;
}

} // namespace

class GrCull : public CGrTest
{
  protected:
    void View(GrVec3 eye, GrVec3 target, GrVec3 up, float fov, float far, float aspect)
    {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, fov, far, aspect,
                                  GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    }
};

TEST_F(GrCull, RectangleAroundTheVolume)
{
    MakeDevice();
    // Eye at the origin looking along +y with a level horizon: the far
    // corners are (+-10, 20, +-5) for a 53.13 degree view 20 deep.
    View({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, float(2 * std::atan(0.5)), 20, 2);
    GrCellRect rect;
    // An empty row range with no span array asks for the rectangle alone.
    GrCullGridSpans({1, 1}, {0, 0}, nullptr, &rect);
    EXPECT_EQ(rect.x0, -10);
    EXPECT_EQ(rect.x1, 10);
    EXPECT_EQ(rect.y0, 0);
    EXPECT_EQ(rect.y1, 20);

    GrCellSpan spans[25];
    GrCullGridSpans({2, 2}, {-5, 20}, spans, &rect);
    EXPECT_EQ(rect.y1, 10);
    for (int row = -5; row < 20; ++row) {
        const GrCellSpan& span = spans[row + 5];
        if (row < 0 || row >= 10) {
            EXPECT_EQ(span.first, 0) << row;
            EXPECT_EQ(span.end, 0) << row;
            continue;
        }
        // The view widens by half a unit per unit ahead.
        float halfWidth = (row + 1) * 2 * 0.5f;
        // Measured at the row's far edge, where the view is widest: row 3 ends at y = 8 with half
        // width 4, so the span must hold cells -2 to 1 and may be at most 6 long.
        EXPECT_LE(span.first, int(std::floor(-halfWidth / 2))) << row;
        EXPECT_GE(span.end, int(std::ceil(halfWidth / 2))) << row;
        EXPECT_LE(span.end - span.first, 2 * int(std::ceil(halfWidth / 2)) + 2) << row;
    }

    // Rows entirely below the view.
    GrCellSpan below[3];
    GrCullGridSpans({1, 1}, {-8, -5}, below, nullptr);
    for (const GrCellSpan& span : below) {
        EXPECT_EQ(span.first, 0);
        EXPECT_EQ(span.end, 0);
    }
}

TEST_F(GrCull, SpansCoverEverySeenCellOfTiltedViews)
{
    MakeDevice();
    struct Case
    {
        GrVec3 eye, target;
    } cases[] = {
        {{5, 5, 30}, {40, 60, 0}},   // looking down
        {{0, 0, 10}, {-30, 20, 12}}, // slightly up, to the left
        {{50, 50, 5}, {20, 10, 0}},  // towards negative y
        {{0, 0, 40}, {1, 0.5f, 0}},  // nearly straight down
    };
    const float step = 4;
    for (const Case& c : cases) {
        View(c.eye, c.target, {0, 0, 1}, float(PI / 3), 80, 1.5f);
        GrCellRect rect;
        GrCullGridSpans({step, step}, {0, 0}, nullptr, &rect);
        // The rectangle from the first call sizes the array that the second call fills, one span
        // per row.
        std::vector<GrCellSpan> spans(size_t(rect.y1 - rect.y0));
        GrCullGridSpans({step, step}, {rect.y0, rect.y1}, spans.data(), nullptr);
        const GrPlane* planes;
        const GrVec3* points;
        GrTransformStateGetVolume(GrTransformGetState(), &planes, &points);
        unsigned seen = 0;
        for (int y = rect.y0; y < rect.y1; ++y) {
            const GrCellSpan& span = spans[size_t(y - rect.y0)];
            for (int x = rect.x0; x < rect.x1; ++x) {
                if (!CellSeen(x, y, step, points))
                    continue;
                ++seen;
                // The check goes one way: a span may hold unseen cells but must not miss a seen
                // one.
                EXPECT_TRUE(x >= span.first && x < span.end)
                    << "cell " << x << ", " << y << " of view from " << c.eye.x;
            }
        }
        // Keeps a case from passing with hardly a cell compared.
        EXPECT_GT(seen, 10u);
    }
}

TEST_F(GrCull, RequestChecks)
{
    MakeDevice();
    View({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1, 20, 1);
    GrCellSpan span;
    // Each call dies in a child process, so the test goes on. The patterns are regular
    // expressions, hence the escaped bars and brackets further down.
    EXPECT_DEATH(GrCullGridSpans({0, 1}, {0, 1}, &span, nullptr), "gridStep.x > 0");
    EXPECT_DEATH(GrCullGridSpans({1, 1}, {0, 1}, nullptr, nullptr),
                 "horzLineData \\|\\| \\(horzLineRange.min == horzLineRange.max\\)");
    // An empty row range excuses the missing span array, but then the rectangle must be asked for.
    EXPECT_DEATH(GrCullGridSpans({1, 1}, {0, 0}, nullptr, nullptr),
                 "horzLineData \\|\\| overallBounds");
}
