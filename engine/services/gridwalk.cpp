/*
 * Steps a point along a straight line through the cells of a uniform grid, and answers two
 * questions about point sets. A walk is initialised with the grid, then aimed at a target or along
 * a ray, which puts it in its first cell, and then stepped until a step returns false. The walk
 * structure carries the state between calls: position and remaining distance advance together, and
 * so do the cell number and its four edges.
 */
#include "engine/services/gridwalk.h"

#include "base/rtl/rtlcore.h"

#include <cmath>
#include <limits>

// Rebuilds the edges from column and row when a walk enters the grid; later steps just shift them
// by one cell.
static void GridWalkSetEdges(GridWalk* walk)
{
    const float x0 = walk->grid.x0 + walk->cellWidth * float(walk->column);
    const float y1 = walk->grid.y1 - walk->cellHeight * float(walk->row);
    const float x1 = x0 + walk->cellWidth;
    const float y0 = y1 - walk->cellHeight;
    const float w = walk->cellWidth;
    const float h = walk->cellHeight;
    walk->edges[0] = {{x0, y1}, {w, 0}};
    walk->edges[1] = {{x1, y0}, {-w, 0}};
    walk->edges[2] = {{x0, y0}, {0, h}};
    walk->edges[3] = {{x1, y1}, {0, -h}};
}

static bool GridWalkInRegion(const GridWalk& walk)
{
    if (walk.region)
        return walk.column >= walk.firstColumn && walk.column < walk.endColumn &&
               walk.row >= walk.firstRow && walk.row < walk.endRow;
    // A negative number turns into a huge unsigned one, so one comparison rejects both ends of the
    // range.
    return unsigned(walk.column) < unsigned(walk.nx) && unsigned(walk.row) < unsigned(walk.ny);
}

// Where the line crosses the segment start..start + delta: the distance t
// along the line, within 0..limit.
static bool GridWalkCross(const GridWalk& walk, const GridWalk::Edge& edge, float limit, float* t)
{
    float s;
    float along;
    if (!MathIntersectLines(edge.start, edge.delta, walk.position, walk.direction, &s, &along))
        return false;
    // s is the fraction along the segment and both of its ends count, so a line through a corner
    // still finds an edge.
    if (s < 0 || s > 1 || along < 0 || along > limit)
        return false;
    *t = along;
    return true;
}

static void GridWalkAdvance(GridWalk* walk, float t)
{
    walk->position.x += walk->direction.x * t;
    walk->position.y += walk->direction.y * t;
    // For a ray this stays infinite, so only the grid or the region ends the walk.
    walk->remaining -= t;
}

// Puts the walk in its first cell. A start outside the grid is first moved along the line to the
// nearest side it crosses, which also uses up that part of the remaining distance.
static bool GridWalkEnter(GridWalk* walk)
{
    const GridRect& g = walk->grid;
    CVec2& p = walk->position;
    // Points exactly on the right or top side count as outside here; they come in through the
    // crossing test at distance 0.
    if (!(p.x >= g.x0 && p.x < g.x1 && p.y >= g.y0 && p.y < g.y1)) {
        if (walk->direction.x == 0 && walk->direction.y == 0)
            return false;
        const float w = g.x1 - g.x0;
        const float h = g.y1 - g.y0;
        const GridWalk::Edge sides[4] = {{{g.x0, g.y1}, {w, 0}},
                                         {{g.x1, g.y0}, {-w, 0}},
                                         {{g.x0, g.y0}, {0, h}},
                                         {{g.x1, g.y1}, {0, -h}}};
        float best = walk->remaining;
        bool hit = false;
        for (const GridWalk::Edge& side : sides) {
            float t;
            // The best distance so far is the limit for the next side, so the nearest crossing
            // wins.
            if (GridWalkCross(*walk, side, best, &t)) {
                best = t;
                hit = true;
            }
        }
        if (!hit)
            return false;
        GridWalkAdvance(walk, best);
    }
    // Rounding in the advance can leave the point slightly off the side it was moved to.
    p.x = p.x < g.x0 ? g.x0 : p.x > g.x1 ? g.x1 : p.x;
    p.y = p.y < g.y0 ? g.y0 : p.y > g.y1 ? g.y1 : p.y;
    int column = int(std::floor((p.x - g.x0) / walk->cellWidth));
    int row = int(std::floor((g.y1 - p.y) / walk->cellHeight));
    // A point on the right side would get one column too many: with 10 cells of width 10, x = 100
    // gives column 10, clamped to 9.
    walk->column = column > walk->nx - 1 ? walk->nx - 1 : column < 0 ? 0 : column;
    walk->row = row > walk->ny - 1 ? walk->ny - 1 : row < 0 ? 0 : row;
    if (walk->region && !GridWalkInRegion(*walk))
        return false;
    GridWalkSetEdges(walk);
    return true;
}

void GridWalkInit(GridWalk* walk, const GridRect& rect, int cellsX, int cellsY)
{
    ASSERT(walk && cellsX > 0 && cellsY > 0);
    ASSERT(rect.x1 > rect.x0 && rect.y1 > rect.y0);
    *walk = GridWalk();
    walk->grid = rect;
    walk->nx = cellsX;
    walk->ny = cellsY;
    walk->cellWidth = (rect.x1 - rect.x0) / float(cellsX);
    walk->cellHeight = (rect.y1 - rect.y0) / float(cellsY);
}

bool GridWalkSetTarget(GridWalk* walk, const CVec2& start, const CVec2& end)
{
    walk->region = 0;
    walk->position = start;
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // From (0, 0) to (3, 4) the direction is (0.6, 0.8) with 5 remaining. Equal ends give a zero
    // direction: the walk can still enter a cell, but its first step returns false.
    walk->direction = length > 0 ? CVec2{dx / length, dy / length} : CVec2{0, 0};
    walk->remaining = length;
    return GridWalkEnter(walk);
}

bool GridWalkSetRay(GridWalk* walk, const CVec2& start, const CVec2& direction,
                    const GridRect& region)
{
    const GridRect& g = walk->grid;
    walk->region = 1;
    walk->remaining = std::numeric_limits<float>::infinity();
    walk->position = start;
    walk->direction = direction;
    const float left = region.x0 > g.x0 ? region.x0 : g.x0;
    const float top = region.y1 < g.y1 ? region.y1 : g.y1;
    const float right = region.x1 < g.x1 ? region.x1 : g.x1;
    const float bottom = region.y0 > g.y0 ? region.y0 : g.y0;
    // Partly covered cells count, hence floor for the first and ceil for the end. With cells of
    // width 10 from x = 0, a region from 15 to 32 gives first 1 and end 4, so columns 1 to 3. A
    // region beside the grid gives an end that is not above the first, so no cell passes.
    walk->firstColumn = int(std::floor((left - g.x0) / walk->cellWidth));
    walk->firstRow = int(std::floor((g.y1 - top) / walk->cellHeight));
    walk->endColumn = int(std::ceil((right - g.x0) / walk->cellWidth));
    walk->endRow = int(std::ceil((g.y1 - bottom) / walk->cellHeight));
    return GridWalkEnter(walk);
}

bool GridWalkStep(GridWalk* walk)
{
    float t;
    bool moved = false;
    // Just the edges the line is heading for are tested, so the one crossed a moment ago is not
    // found again. One call changes either the row or the column, with the row tried first.
    if (walk->direction.y > 0 && GridWalkCross(*walk, walk->edges[0], walk->remaining, &t)) {
        --walk->row;
        for (GridWalk::Edge& e : walk->edges)
            e.start.y += walk->cellHeight;
        moved = true;
    } else if (walk->direction.y < 0 && GridWalkCross(*walk, walk->edges[1], walk->remaining, &t)) {
        ++walk->row;
        for (GridWalk::Edge& e : walk->edges)
            e.start.y -= walk->cellHeight;
        moved = true;
    }
    if (!moved) {
        if (walk->direction.x > 0 && GridWalkCross(*walk, walk->edges[3], walk->remaining, &t)) {
            ++walk->column;
            for (GridWalk::Edge& e : walk->edges)
                e.start.x += walk->cellWidth;
        } else if (walk->direction.x < 0 &&
                   GridWalkCross(*walk, walk->edges[2], walk->remaining, &t)) {
            --walk->column;
            for (GridWalk::Edge& e : walk->edges)
                e.start.x -= walk->cellWidth;
        } else {
            // No edge lies within the remaining distance: the line ends in this cell, which stays
            // current.
            return false;
        }
    }
    GridWalkAdvance(walk, t);
    // On leaving the grid or region, the column or row has already moved past the limit when false
    // is returned.
    return GridWalkInRegion(*walk);
}

GridRect GridWalkGetCell(const GridWalk& walk)
{
    const float x0 = walk.grid.x0 + walk.cellWidth * float(walk.column);
    const float y1 = walk.grid.y1 - walk.cellHeight * float(walk.row);
    return {x0, y1 - walk.cellHeight, x0 + walk.cellWidth, y1};
}

bool PolygonContainsPoint(const CVec2& point, const CVec2* points, unsigned count)
{
    ASSERT(points || !count);
    int winding = 0;
    for (unsigned i = 0; i < count; ++i) {
        const CVec2& a = points[i];
        const CVec2& b = points[i + 1 < count ? i + 1 : 0];
        // Positive when the point lies left of the side from a to b. The magnitude check below
        // keeps the conversion to long within range.
        const float cross = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
        // Truncated toward zero: a point on a side counts for neither side.
        const long c = std::isnan(cross)         ? 0
                       : std::fabs(cross) < 2e9f ? long(cross)
                       : cross > 0               ? 1
                                                 : -1;
        // The half-open height range counts a corner shared by two sides once and leaves out
        // horizontal sides. For (5, 5) in a counter-clockwise square of size 10, the right side
        // gives cross 50 and adds 1, and the left side adds nothing, so the point is inside.
        if (a.y <= point.y && point.y < b.y && c > 0)
            ++winding;
        else if (b.y <= point.y && point.y < a.y && c < 0)
            --winding;
    }
    return winding != 0;
}

void PointsBoundingCircle(const CVec2* points, unsigned count, CVec2* centre, float* radiusSq)
{
    ASSERT(points && count && centre && radiusSq);
    CVec2 sum = {0, 0};
    for (unsigned i = 0; i < count; ++i) {
        sum.x += points[i].x;
        sum.y += points[i].y;
    }
    *centre = {sum.x / float(count), sum.y / float(count)};
    // The circle is centred on the mean, so it need not be the smallest one. Points (0, 0) and (4,
    // 0) give centre (2, 0) and squared radius 4.
    float best = 0;
    for (unsigned i = 0; i < count; ++i) {
        const float dx = points[i].x - centre->x;
        const float dy = points[i].y - centre->y;
        if (dx * dx + dy * dy > best)
            best = dx * dx + dy * dy;
    }
    *radiusSq = best;
}
