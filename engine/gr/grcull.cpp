// Grid culling: the cells of a horizontal ground grid that the current view
// volume can see, as a cell rectangle and one span of cells per grid row.
#include <algorithm>

#include "base/rtl/rtlmath.h"
#include "engine/gr/grxform.h"

namespace {

// Projects the five corner points of the view volume onto the xy plane and turns the outline into
// cell ranges. The bounding box of the points gives the cell rectangle. For the spans,
// GrCullGridSpans first passes each entry of s_edges through IGrCullEdgeLine, which collects the
// outline's edges as half-planes in a local array. Each row then starts from the box's x range and
// is clipped by those lines, so the array must be complete before the first row.
const unsigned MAX_LINE_COUNT = 5;
const float CULL_TOLERANCE = 0.1f;

// a * x + b * y + c <= 0 inside; (a, b) points out of the view.
struct Line
{
    float a, b, c;
};

struct Edge
{
    unsigned planeA, planeB;
    unsigned p, q;
    unsigned testA[2]; // test points when plane A is vertical
    unsigned testB[2]; // test points when plane B is vertical
};

// Plane 4 holds points 1 to 4; planes 0 to 3 are triangles meeting in point 0, plane 0 being 0, 1,
// 4. A triangle has one corner off the edge, so its test index is stored twice.
const Edge s_edges[8] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}}, {1, 2, 0, 2, {1, 1}, {3, 3}}, {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}}, {0, 4, 1, 4, {0, 0}, {3, 2}}, {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}}, {3, 4, 4, 3, {0, 0}, {2, 1}},
};

float DistSq(const GrVec3& a, const GrVec3& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A vertical face counts only when its test points lie within the edge's
// length of both ends of the edge.
bool TestPointsNear(const GrVec3* points, const unsigned test[2], const GrVec3& p, const GrVec3& q,
                    float lengthSq)
{
    for (unsigned i = 0; i < 2; ++i) {
        const GrVec3& t = points[test[i]];
        if (DistSq(t, p) > lengthSq || DistSq(t, q) > lengthSq)
            return false;
    }
    return true;
}

void IGrCullEdgeLine(const Edge& edge, const GrPlane* planes, const GrVec3* points, Line* lines,
                     unsigned* lineCount)
{
    const GrPlane& A = planes[edge.planeA];
    const GrPlane& B = planes[edge.planeB];
    const GrVec3& P = points[edge.p];
    const GrVec3& Q = points[edge.q];
    if (P.x == Q.x && P.y == Q.y)
        return;
    // Faces that both look up or both look down meet inside the projected outline, so their edge
    // bounds nothing.
    if ((A.nz < 0 && B.nz < 0) || (A.nz > 0 && B.nz > 0))
        return;
    // A vertical face projects to a segment, which its longest edge covers. With sides 5, 5 and 6,
    // the edge of length 6 passes and those of length 5 fail.
    float lengthSq = DistSq(P, Q);
    if (A.nz == 0 && !TestPointsNear(points, edge.testA, P, Q, lengthSq))
        return;
    if (B.nz == 0 && !TestPointsNear(points, edge.testB, P, Q, lengthSq))
        return;

    float dy = P.y - Q.y;
    float dx = Q.x - P.x;
    float inv = MathFastRsqrt(dy * dy + dx * dx);
    Line line = {dy * inv, dx * inv, 0};
    line.c = -(line.a * P.x + line.b * P.y);
    // An edge parallel to x cannot limit a row's x range, and the row loop divides by a.
    if (line.a == 0)
        return;

    // The summed face normals choose the sign. For P (0, 0), Q (3, 4) the line starts as (-0.8,
    // 0.6, 0); with a normal sum of (1, 0) the sides are 4 and -5, so it flips to (0.8, -0.6, 0).
    float nx = A.nx + B.nx;
    float ny = A.ny + B.ny;
    float ex = Q.x - P.x;
    float ey = Q.y - P.y;
    float planesSide = nx * ey - ny * ex;
    float lineSide = line.a * ey - line.b * ex;
    if ((planesSide < 0) != (lineSide < 0))
        line = {-line.a, -line.b, -line.c};

    for (unsigned i = 0; i < *lineCount; ++i) {
        if (lines[i].a == line.a && lines[i].b == line.b && lines[i].c == line.c)
            return;
    }
    // Five projected points have an outline of at most five sides.
    ASSERT_MSG(*lineCount < MAX_LINE_COUNT, "*lineCount < MAX_LINE_COUNT");
    lines[(*lineCount)++] = line;
}

} // namespace

void GrCullGridSpans(GrVec2 gridStep, GrIntRange rowRange, GrCellSpan* rowSpans,
                     GrCellRect* overallBounds)
{
    ASSERT_MSG(gridStep.x > 0, "gridStep.x > 0");
    ASSERT_MSG(gridStep.y > 0, "gridStep.y > 0");
    ASSERT_MSG(rowSpans || rowRange.min == rowRange.max,
               "horzLineData || (horzLineRange.min == horzLineRange.max)");
    ASSERT_MSG(rowSpans || overallBounds, "horzLineData || overallBounds");

    const GrPlane* planes;
    const GrVec3* points;
    GrTransformStateGetVolume(GrTransformGetState(), &planes, &points);

    float minX = points[0].x, maxX = points[0].x;
    float minY = points[0].y, maxY = points[0].y;
    for (unsigned i = 1; i < 5; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    // Lower bounds round down and upper bounds round up, the upper being exclusive: x from -3 to 7
    // with step 2 gives cells -2 to 4.
    GrCellRect cells = {MathFloorToInt(minX / gridStep.x), MathFloorToInt(minY / gridStep.y),
                        MathCeilToInt(maxX / gridStep.x), MathCeilToInt(maxY / gridStep.y)};

    if (rowSpans) {
        Line lines[MAX_LINE_COUNT];
        unsigned lineCount = 0;
        for (const Edge& edge : s_edges)
            IGrCullEdgeLine(edge, planes, points, lines, &lineCount);

        for (int row = rowRange.min; row < rowRange.max; ++row) {
            GrCellSpan& span = rowSpans[row - rowRange.min];
            if (row < cells.y0 || row >= cells.y1) {
                span = {0, 0};
                continue;
            }
            float yLo = float(row) * gridStep.y;
            float yHi = yLo + gridStep.y;
            float left = minX;
            float right = maxX;
            for (unsigned i = 0; i < lineCount; ++i) {
                const Line& curr = lines[i];
                ASSERT_MSG(curr.a != 0, "curr->x");
                // Takes the row border where the line is loosest, so a partly visible cell stays
                // in. For (0.8, -0.6, 0) and y from 2 to 3, b is negative, y is 3 and x is 2.25.
                float y = curr.b > 0 ? yLo : yHi;
                float x = (-curr.b * y - curr.c) / curr.a;
                if (curr.a < 0)
                    left = std::max(left, x);
                else
                    right = std::min(right, x);
            }
            // Rounding may let the two limits cross slightly where the outline narrows to a point.
            ASSERT_MSG(left <= right + CULL_TOLERANCE, "x1 + TOLERANCE >= x0");
            span = {MathFloorToInt(left / gridStep.x), MathCeilToInt(right / gridStep.x)};
        }
    }
    if (overallBounds)
        *overallBounds = cells;
}
