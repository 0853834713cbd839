// Walkable terrain trace of the ground's path map.
#include "engine/map/path/pathtrace.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlrandom.h"
#include "engine/gr/gr.h"
#include "engine/map/terrain/trnwork.h"
#include "engine/services/gridwalk.h"

#include <algorithm>
#include <cmath>
#include <utility>

using IPath::TracePoint;
using IPath::IBuild::NO_PORTAL;
using IPath::IBuild::Segment;

namespace {

// Turns a height field into the outline segments of the ground reachable from the start points.
// The trace covers the terrain with a grid of two triangles per cell, flags each triangle by
// slope, opens the portal and start cells, and then blocks the outer ring that the later index
// arithmetic relies on. Each start point inside the grid then gets a pass: flood, collect the
// edges between reached and unreached triangles, walk them into closed chains, simplify the chains
// and emit segments. Reached flags stay from pass to pass, so a later pass covers the earlier
// regions again. The finished list is shuffled in a repeatable order.
const float TRACE_CELL = 96.0f;
const uint32_t TRACE_OUTLINE_END = 0x40;
// A right angle in radians, which Slope reports for the outer ring because no heights lie behind
// it.
const float TRACE_BORDER_SLOPE = 1.5707964f;
const float TRACE_ALL_HIGH = 40.0f;
// Simplification limits: squared distance of a point from the chord, and
// the sum of the distances.
const float TRACE_CHORD_DIST_SQ = 18496.0f;
// Both limits are in world units. 18496 is 136 squared, so a single point 136 away from the chord
// still passes, while three points 110 away each fail with a sum of 330.
const float TRACE_CHORD_DIST_SUM = 300.0f;
// This many failing candidates in a row end the search from one anchor; a passing candidate starts
// the count again.
const unsigned TRACE_MAX_FAILURES = 7;

// Angles in radians. A triangle above `steep` can be entered only when its slope differs little
// enough from that of the triangle the flood comes from; one above `blocked` is closed.
struct Thresholds
{
    float steep;
    float blocked;
    float change; // greatest slope change into a steep triangle
};

// A triangle whose normal's z is above the cosine of the steep slope by
// this much is surely not steep: the slope's arc cosine is left out for it.
const float TRACE_FLAT_MARGIN = 1e-4f;

// Indexed by detail level: levels 0 and 1 use the first row (30, 35 and 15 degrees), higher levels
// the second (40, 45 and 10 degrees).
const Thresholds s_thresholds[2] = {
    {0.5235988f, 0.6108653f, 0.2617994f},
    {0.69813174f, 0.7853982f, 0.17453294f},
};

// The flags of a trace triangle; its slope is worked out again from the
// heights where the flood needs it, so a large terrain's grid stays small.
typedef uint8_t Tri;

// A directed edge between grid vertices, with y counted downwards. `tri` is the reached triangle
// on its right-hand side as seen in the world, where y points up. The kind gives the direction: 0
// right, 1 left, 2 up, 3 down, 4 up and right, 5 down and left.
struct Edge
{
    int32_t x1, y1, x2, y2;
    uint32_t tri;
    uint8_t kind;
    bool removed;
};

// Steps of the boundary walk, per edge kind: triangle index steps, the next
// edge's kind and its vector (rows of a = triangles per grid row).
struct TraceTables
{
    // For each edge kind, the offsets from the edge's triangle to the six triangles round the
    // edge's end vertex, in turning order. Entry 0 is the triangle itself and entry 5 the one
    // across the edge, which is unreached for a boundary edge.
    int64_t t[6][6];
    uint8_t k[6][5];
    int8_t dx[6][5];
    int8_t dy[6][5];
};

// Example for kind 0, the top edge of an upper left triangle t: if t + 1 is unreached, the walk
// stays in t and turns onto the diagonal (kind 5, vector -1, 1). If t + 1 is reached but t + 2 is
// not, it moves to t + 1 and goes down that cell's right side (kind 3, vector 0, 1).
TraceTables MakeTables(int64_t a)
{
    TraceTables s = {{{0, 1, 2, 3 - a, 2 - a, 1 - a},
                      {0, -1, -2, a - 3, a - 2, a - 1},
                      {0, 1 - a, -a, -a - 1, -2, -1},
                      {0, a - 1, a, a + 1, 2, 1},
                      {0, 1, 2 - a, 1 - a, -a, -1},
                      {0, -1, a - 2, a - 1, a, 1}},
                     {{5, 3, 0, 4, 2},
                      {4, 2, 1, 5, 3},
                      {0, 4, 2, 1, 5},
                      {1, 5, 3, 0, 4},
                      {3, 0, 4, 2, 1},
                      {2, 1, 5, 3, 0}},
                     {{-1, 0, 1, 1, 0},
                      {1, 0, -1, -1, 0},
                      {1, 1, 0, -1, -1},
                      {-1, -1, 0, 1, 1},
                      {0, 1, 1, 0, -1},
                      {0, -1, -1, 0, 1}},
                     {{1, 1, 0, -1, -1},
                      {-1, -1, 0, 1, 1},
                      {0, -1, -1, 0, 1},
                      {0, 1, 1, 0, -1},
                      {1, 0, -1, -1, 0},
                      {-1, 0, 1, 1, 0}}};
    return s;
}

// Edges keyed on their two grid vertices, in insertion order.
class CEdgeTable
{
  public:
    void Clear()
    {
        m_edges.clear();
        m_head = 0;
        m_live = 0;
    }
    // Takes effect for lookups only after Seal. Keys must be distinct, which holds because a
    // directed edge has just one triangle on its right.
    void Add(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t kind, uint32_t tri)
    {
        m_edges.push_back({x1, y1, x2, y2, tri, kind, false});
    }
    // Indexes the edges added so far; called once before the trace.
    void Seal()
    {
        m_live = m_edges.size();
        size_t size = 16;
        // At least twice as many slots as edges, rounded up to a power of two so that the mask
        // works. The free slots are what end the probe loops here and in Take.
        while (size < m_edges.size() * 2)
            size <<= 1;
        m_keys.assign(size, EMPTY);
        m_values.assign(size, 0);
        m_mask = size - 1;
        for (size_t i = 0; i < m_edges.size(); ++i) {
            const Edge& e = m_edges[i];
            size_t slot = Hash(Key(e.x1, e.y1, e.x2, e.y2));
            while (m_keys[slot] != EMPTY)
                slot = (slot + 1) & m_mask;
            m_keys[slot] = Key(e.x1, e.y1, e.x2, e.y2);
            m_values[slot] = uint32_t(i);
        }
    }
    bool Empty() const { return m_live == 0; }
    // Removes and returns the first edge left in insertion order.
    Edge TakeFirst()
    {
        // Take leaves its edges in place and only flags them, so the scan skips them here. The
        // caller must check Empty first; a live edge then stops the scan. The head only moves
        // forward, so all the scans of one pass together are linear.
        while (m_edges[m_head].removed)
            ++m_head;
        m_edges[m_head].removed = true;
        --m_live;
        return m_edges[m_head];
    }
    // Removes the edge from (x1, y1) to (x2, y2); false when it is not left.
    bool Take(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        const uint64_t key = Key(x1, y1, x2, y2);
        for (size_t slot = Hash(key); m_keys[slot] != EMPTY; slot = (slot + 1) & m_mask) {
            if (m_keys[slot] != key)
                continue;
            // A removed edge keeps its slot: emptying the slot would cut the probe chain of keys
            // stored behind it.
            Edge& e = m_edges[m_values[slot]];
            if (e.removed)
                return false;
            e.removed = true;
            --m_live;
            return true;
        }
        return false;
    }

  private:
    // Cannot clash with a real key, which would need all four coordinates to be 0xFFFF; Run's size
    // limit keeps them at 0x4001 or below.
    static constexpr uint64_t EMPTY = ~uint64_t(0);
    static uint64_t Key(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        return uint64_t(uint16_t(x1)) | uint64_t(uint16_t(y1)) << 16 |
               uint64_t(uint16_t(x2)) << 32 | uint64_t(uint16_t(y2)) << 48;
    }
    // The low bits of the product depend only on the low bits of x1, so the slot is taken from
    // higher bits, where the other coordinates have mixed in.
    size_t Hash(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & m_mask; }

    std::vector<Edge> m_edges;
    size_t m_head = 0;
    size_t m_live = 0;
    std::vector<uint64_t> m_keys;
    std::vector<uint32_t> m_values;
    size_t m_mask = 0;
};

class CTrace
{
  public:
    explicit CTrace(const PathTraceInput& in);
    bool Run(std::vector<Segment>* segments);

    // The portal test of the simplification.
    static bool PortalHit(const void* context, float x0, float y0, float x1, float y1);

  private:
    // The upper left triangle of a cell; add 1 for the lower right one. The diagonal between them
    // runs from the top right corner to the bottom left.
    size_t CellTri(int col, int row) const { return 2 * (size_t(row) * m_gw + size_t(col)); }
    // Accepts any index, since the boundary walk probes neighbours by plain offsets. Whatever lies
    // outside the grid counts as not reached.
    bool Reached(int64_t tri) const
    {
        return tri >= 0 && size_t(tri) < m_tris.size() &&
               (m_tris[size_t(tri)] & IPath::TRACE_REACHED);
    }
    // The slope of triangle k of the terrain cell at column c and row r of
    // the heights, and of a triangle of the trace grid.
    float CellSlope(unsigned c, unsigned r, unsigned k) const
    {
        return std::acos(CellNormalZ(c, r, k));
    }
    float CellNormalZ(unsigned c, unsigned r, unsigned k) const;
    float Slope(size_t tri) const;
    void Classify();
    void MarkCell(int col, int row);
    void MarkPortalSide(float px, float py, float qx, float qy);
    void MarkStart(float x, float y);
    void Border();
    bool Flood(size_t first);
    void CollectEdges();
    bool TraceOutlines(std::vector<Segment>* segments);
    void Emit(const std::vector<TracePoint>& outline, std::vector<Segment>* segments);

    // Held by reference, so the input and the arrays it points to must outlive the trace.
    const PathTraceInput& m_in;
    Thresholds m_limits;
    int m_gw, m_gh; // grid cells across and down
    float m_left, m_top, m_right, m_bottom;
    std::vector<Tri> m_tris;
    std::vector<uint32_t> m_queue;
    CEdgeTable m_edges;
    TraceTables m_tables;
    std::vector<IPath::TracePoint> m_chain;
    std::vector<IPath::TracePoint> m_outline;
    // The segments of the last traced pass: a pass that reaches nothing new
    // traces the same outlines again.
    std::vector<Segment> m_lastPass;
    // Set after the first completed pass, even an empty one; until then m_lastPass holds nothing
    // to repeat.
    bool m_traced = false;
};

CTrace::CTrace(const PathTraceInput& in)
    : m_in(in), m_limits(s_thresholds[in.detailLevel < 2 ? 0 : 1]), m_gw(int(in.dimsX) + 2),
      m_gh(int(in.dimsY) + 2), m_tables(MakeTables(2 * int64_t(in.dimsX + 2)))
{
    // The grid starts one cell outside the terrain, so grid vertex (1, 1) is the terrain's origin.
    // With 5 heights across, the grid has 7 columns: 1 to 4 hold the terrain's cells, 5 repeats
    // the last, and 0 and 6 are the ring.
    m_left = in.originX - TRACE_CELL;
    m_top = in.originY + TRACE_CELL;
    m_right = m_left + TRACE_CELL * float(m_gw);
    m_bottom = m_top - TRACE_CELL * float(m_gh);
}

float CTrace::CellNormalZ(unsigned c, unsigned r, unsigned k) const
{
    const unsigned w = m_in.dimsX;
    const float* hs = m_in.heights;
    const float h00 = hs[size_t(r) * w + c], h10 = hs[size_t(r) * w + c + 1];
    const float h01 = hs[size_t(r + 1) * w + c], h11 = hs[size_t(r + 1) * w + c + 1];
    const GrVec3 tl = {0, 0, h00}, tr = {TRACE_CELL, 0, h10};
    const GrVec3 bl = {0, -TRACE_CELL, h01}, br = {TRACE_CELL, -TRACE_CELL, h11};
    const GrVec3 corners[2][3] = {{tl, tr, bl}, {tr, br, bl}};
    const GrVec3* p = corners[k];
    // The normal of (P0 - P1) x (P2 - P1).
    GrPlane plane;
    GrPlaneFromPoints(&plane, p[2], p[1], p[0]);
    // The fast normalisation keeps |n| at or below 1; the clamp keeps acos in
    // its domain whatever the heights.
    return std::fmin(std::fmax(plane.nz, -1.0f), 1.0f);
}

// Works from the heights and ignores the flags, so a portal or start cell that was forced open
// still reports its true slope to the flood.
float CTrace::Slope(size_t tri) const
{
    const size_t cell = tri / 2;
    const int col = int(cell % size_t(m_gw)), row = int(cell / size_t(m_gw));
    if (col == 0 || row == 0 || col == m_gw - 1 || row == m_gh - 1)
        return TRACE_BORDER_SLOPE;
    // The column right of the terrain and the row below it repeat the last.
    const int lastCol = int(m_in.dimsX) - 1, lastRow = int(m_in.dimsY) - 1;
    // Grid column c stands for terrain column c - 1. The clamp sends the repeated column and row
    // back to the last real cell, matching the flags copied in Classify.
    return CellSlope(unsigned(std::min(col, lastCol) - 1), unsigned(std::min(row, lastRow) - 1),
                     unsigned(tri & 1));
}

// Gives each triangle its blocked or steep flag by assignment, wiping whatever was there, so it
// has to run before portals, starts and the ring are marked.
void CTrace::Classify()
{
    const unsigned w = m_in.dimsX, h = m_in.dimsY;
    const float* hs = m_in.heights;
    const float flatZ = std::cos(m_limits.steep) + TRACE_FLAT_MARGIN;
    // Rows are independent: spread them over the cores.
    TrnWorkFor(h - 1, 16, [&](unsigned begin, unsigned end) {
        for (unsigned r = begin; r < end; ++r) {
            for (unsigned c = 0; c + 1 < w; ++c) {
                const float h00 = hs[size_t(r) * w + c], h10 = hs[size_t(r) * w + c + 1];
                const float h01 = hs[size_t(r + 1) * w + c], h11 = hs[size_t(r + 1) * w + c + 1];
                // The heights of each triangle's corners, in the order of
                // CellSlope's corners.
                const float z[2][3] = {{h00, h10, h01}, {h10, h11, h01}};
                Tri* cell = &m_tris[CellTri(int(c) + 1, int(r) + 1)];
                for (unsigned k = 0; k < 2; ++k) {
                    const float* p = z[k];
                    Tri flags = 0;
                    // Only the triangle's first corner decides here: the top left one for the
                    // upper triangle, the top right one for the lower.
                    if (m_in.aboveZeroWalkable && p[0] >= 0)
                        flags = 0;
                    else if (p[0] > TRACE_ALL_HIGH && p[1] > TRACE_ALL_HIGH &&
                             p[2] > TRACE_ALL_HIGH)
                        flags = IPath::TRACE_BLOCKED;
                    else if (const float nz = CellNormalZ(c, r, k); !(nz > flatZ)) {
                        // A NaN normal ends up here too: the clamp in CellNormalZ turns it into
                        // -1, whose arc cosine is far above the blocked limit.
                        const float slope = std::acos(nz);
                        if (slope > m_limits.blocked)
                            flags = IPath::TRACE_BLOCKED;
                        else if (slope > m_limits.steep)
                            flags = IPath::TRACE_STEEP;
                    }
                    cell[k] = flags;
                }
            }
            // The column just right of the terrain repeats the last one.
            if (w >= 2) {
                // Stays within the grid row that this terrain row owns, so the rows remain
                // independent of each other.
                m_tris[CellTri(int(w), int(r) + 1)] = m_tris[CellTri(int(w) - 1, int(r) + 1)];
                m_tris[CellTri(int(w), int(r) + 1) + 1] =
                    m_tris[CellTri(int(w) - 1, int(r) + 1) + 1];
            }
        }
    });
    // And the row below it the last row.
    if (h >= 2)
        for (int col = 0; col < m_gw; ++col) {
            // Runs after all rows are done, because it copies a finished row, including that row's
            // repeated column.
            m_tris[CellTri(col, int(h))] = m_tris[CellTri(col, int(h) - 1)];
            m_tris[CellTri(col, int(h)) + 1] = m_tris[CellTri(col, int(h) - 1) + 1];
        }
}

// A portal or start cell: flag 0x20 around it, 0x30 on it.
void CTrace::MarkCell(int col, int row)
{
    for (int y = row - 2; y < row + 3; ++y)
        for (int x = col - 2; x < col + 3; ++x)
            if (x >= 0 && y >= 0 && x < m_gw && y < m_gh) {
                m_tris[CellTri(x, y)] |= IPath::TRACE_NEAR_PORTAL;
                m_tris[CellTri(x, y) + 1] |= IPath::TRACE_NEAR_PORTAL;
            }
    if (col >= 0 && row >= 0 && col < m_gw && row < m_gh) {
        // Assigned rather than added: this drops the blocked and steep flags, so the cell is
        // walkable whatever its slope. The surrounding cells above keep theirs.
        m_tris[CellTri(col, row)] = IPath::TRACE_PORTAL | IPath::TRACE_NEAR_PORTAL;
        m_tris[CellTri(col, row) + 1] = IPath::TRACE_PORTAL | IPath::TRACE_NEAR_PORTAL;
    }
}

// Marks each cell the grid walk visits between the two ends of a portal side. A side with a
// non-finite coordinate, or one the walk rejects, marks nothing.
void CTrace::MarkPortalSide(float px, float py, float qx, float qy)
{
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(qx) || !std::isfinite(qy))
        return;
    GridWalk walk;
    GridWalkInit(&walk, GridRect{m_left, m_bottom, m_right, m_top}, m_gw, m_gh);
    if (!GridWalkSetTarget(&walk, CVec2{px, py}, CVec2{qx, qy}))
        return;
    do
        MarkCell(walk.column, walk.row);
    while (GridWalkStep(&walk));
}

void CTrace::MarkStart(float x, float y)
{
    // A start outside the grid is pulled to its edge and so marks a ring cell, which Border blocks
    // again. Run skips the flood for such a start.
    x = std::fmin(std::fmax(x, m_left), m_right);
    y = std::fmin(std::fmax(y, m_bottom), m_top);
    int col = int(std::floor((x - m_left) / TRACE_CELL));
    int row = int(std::floor((m_top - y) / TRACE_CELL));
    // A point on the right or bottom edge belongs to the last cell.
    col = std::min(std::max(col, 0), m_gw - 1);
    row = std::min(std::max(row, 0), m_gh - 1);
    MarkCell(col, row);
}

// Must follow all the marking, since MarkCell can open ring cells. The closed ring keeps reached
// triangles off the grid's edge, where t - 1 or t + 1 would otherwise run into the neighbouring
// row.
void CTrace::Border()
{
    auto block = [&](int col, int row) {
        m_tris[CellTri(col, row)] = IPath::TRACE_BLOCKED;
        m_tris[CellTri(col, row) + 1] = IPath::TRACE_BLOCKED;
    };
    for (int col = 0; col < m_gw; ++col) {
        block(col, 0);
        block(col, m_gh - 1);
    }
    for (int row = 0; row < m_gh; ++row) {
        block(0, row);
        block(m_gw - 1, row);
    }
}

// Breadth-first flood. A triangle is marked when it is queued: the region
// reached is the same as marking it when it is taken, with a shorter queue.
// False when nothing new was reached.
bool CTrace::Flood(size_t first)
{
    // Covers a start on blocked ground as well as one inside a region that an earlier start has
    // reached.
    if (m_tris[first] & (IPath::TRACE_BLOCKED | IPath::TRACE_REACHED))
        return false;
    const int64_t a = 2 * int64_t(m_gw);
    m_queue.clear();
    m_tris[first] |= IPath::TRACE_REACHED;
    m_queue.push_back(uint32_t(first));
    for (size_t head = 0; head < m_queue.size(); ++head) {
        // Drop the taken front now and then so the queue stays as long as
        // the flood's frontier.
        if (head >= 65536 && head * 2 >= m_queue.size()) {
            // Done only when at least half of the queue has been taken, so the entries moved are
            // no more than those dropped and the cost stays linear.
            m_queue.erase(m_queue.begin(), m_queue.begin() + ptrdiff_t(head));
            head = 0;
        }
        const int64_t t = m_queue[head];
        // The other two neighbours are t - 1 and t + 1. This one lies across the horizontal side:
        // for a lower triangle the upper one of the cell below, for an upper triangle the lower
        // one of the cell above.
        const int64_t across = (t & 1) ? t + a - 1 : t - a + 1;
        const int64_t next[3] = {t - 1, t + 1, across};
        float curSlope = -1; // worked out at the first steep neighbour
        for (int64_t n : next) {
            if (n < 0 || size_t(n) >= m_tris.size())
                continue;
            Tri& nb = m_tris[size_t(n)];
            if (nb & (IPath::TRACE_BLOCKED | IPath::TRACE_REACHED))
                continue;
            if (nb & IPath::TRACE_STEEP) {
                if (curSlope < 0)
                    curSlope = Slope(size_t(t));
                // At the low detail levels the flood goes from 20 to 33 degrees (a change of 13)
                // but not from 10 to 33. Only entering a steep triangle is tested, so leaving one
                // for gentler ground is free. The negated comparison also refuses a NaN.
                if (!(std::fabs(Slope(size_t(n)) - curSlope) < m_limits.change))
                    continue;
            }
            nb |= IPath::TRACE_REACHED;
            m_queue.push_back(uint32_t(n));
        }
    }
    return true;
}

// Rebuilds the edge table from all reached triangles, those of earlier starts included. The ring
// is blocked, so columns 1 to w and rows 1 to h cover everything that can be reached.
void CTrace::CollectEdges()
{
    m_edges.Clear();
    const int w = int(m_in.dimsX), h = int(m_in.dimsY);
    // All upper triangles come before all lower ones. This order decides where TakeFirst starts
    // each outline, and with it the simplified points and the order of the segments.
    for (int k = 0; k < 2; ++k)
        for (int row = 1; row <= h; ++row)
            for (int col = 1; col <= w; ++col) {
                const int64_t t = int64_t(CellTri(col, row)) + k;
                if (!(m_tris[size_t(t)] & IPath::TRACE_REACHED))
                    continue;
                const int64_t a = 2 * int64_t(m_gw);
                const uint32_t tri = uint32_t(t);
                if (k == 0) {
                    if (!Reached(t + 1))
                        m_edges.Add(col + 1, row, col, row + 1, 5, tri);
                    if (!Reached(t - 1))
                        m_edges.Add(col, row + 1, col, row, 2, tri);
                    if (!Reached(t - a + 1))
                        m_edges.Add(col, row, col + 1, row, 0, tri);
                } else {
                    if (!Reached(t + 1))
                        m_edges.Add(col + 1, row, col + 1, row + 1, 3, tri);
                    if (!Reached(t - 1))
                        m_edges.Add(col, row + 1, col + 1, row, 4, tri);
                    if (!Reached(t + a - 1))
                        m_edges.Add(col + 1, row + 1, col, row + 1, 1, tri);
                }
            }
    m_edges.Seal();
}

// True when the straight line passes through a cell marked as a portal. Start cells carry the same
// flag, so they count too.
bool CTrace::PortalHit(const void* context, float x0, float y0, float x1, float y1)
{
    const CTrace* self = static_cast<const CTrace*>(context);
    GridWalk walk;
    GridWalkInit(&walk, GridRect{self->m_left, self->m_bottom, self->m_right, self->m_top},
                 self->m_gw, self->m_gh);
    if (!GridWalkSetTarget(&walk, CVec2{x0, y0}, CVec2{x1, y1}))
        return false;
    do {
        // In a do loop `continue` still evaluates the condition, so the walk steps on past a cell
        // outside the grid.
        if (walk.column < 0 || walk.row < 0 || walk.column >= self->m_gw || walk.row >= self->m_gh)
            continue;
        const size_t t = self->CellTri(walk.column, walk.row);
        if ((self->m_tris[t] | self->m_tris[t + 1]) & IPath::TRACE_PORTAL)
            return true;
    } while (GridWalkStep(&walk));
    return false;
}

void CTrace::Emit(const std::vector<TracePoint>& outline, std::vector<Segment>* segments)
{
    for (size_t i = 0; i + 1 < outline.size(); ++i) {
        const TracePoint& p = outline[i];
        const TracePoint& q = outline[i + 1];
        // Puts every segment in one direction whichever way the outline ran: it starts at the
        // point with the larger y or, for equal y, the larger x. From (0, 0) to (96, 0) the
        // segment starts at (96, 0) and its vector is (-96, 0).
        const bool fromP = q.y < p.y || (q.y == p.y && q.x < p.x);
        const TracePoint& s = fromP ? p : q;
        const TracePoint& e = fromP ? q : p;
        Segment seg;
        seg.startX = s.x;
        seg.startY = s.y;
        seg.endX = e.x;
        seg.endY = e.y;
        seg.dx = seg.endX - seg.startX;
        seg.dy = seg.endY - seg.startY;
        ASSERT_MSG(seg.dx != 0 || seg.dy != 0, "segment->vector.x || segment->vector.y");
        seg.mapIndex = 0;
        seg.portalIndex = NO_PORTAL;
        segments->push_back(seg);
    }
}

// Uses up the edge table, one closed outline per round. When an outline is lost it returns false,
// and the segments already appended stay in the list.
bool CTrace::TraceOutlines(std::vector<Segment>* segments)
{
    const TraceTables& tb = m_tables;
    while (!m_edges.Empty()) {
        const Edge first = m_edges.TakeFirst();
        m_chain.clear();
        auto point = [&](int32_t x, int32_t y, uint32_t tri) {
            return TracePoint{m_left + TRACE_CELL * float(x), m_top - TRACE_CELL * float(y),
                              m_tris[tri]};
        };
        m_chain.push_back(point(first.x1, first.y1, first.tri));
        m_chain.push_back(point(first.x2, first.y2, first.tri));
        Edge cur = first;
        for (;;) {
            int i = 0;
            // Turns round the end vertex from the edge's own triangle until the next triangle is
            // unreached. Starting inside keeps the walk on connected ground where two regions
            // touch only at a vertex.
            for (; i < 5; ++i)
                if (!Reached(int64_t(cur.tri) + tb.t[cur.kind][i + 1]))
                    break;
            // The last reached triangle of the turn, which owns the next edge. The min only keeps
            // the index in range for i == 5, which the next line rejects.
            const int64_t tri = int64_t(cur.tri) + tb.t[cur.kind][std::min(i, 4)];
            if (i == 5 || tri < 0 || size_t(tri) >= m_tris.size()) {
                LogMsg(2, "Path: terrain trace found no adjacent edge at (%d, %d)", cur.x2, cur.y2);
                return false;
            }
            Edge next = {cur.x2,
                         cur.y2,
                         cur.x2 + tb.dx[cur.kind][i],
                         cur.y2 + tb.dy[cur.kind][i],
                         uint32_t(tri),
                         tb.k[cur.kind][i],
                         false};
            // Has to come before Take: the first edge already left the table, so looking it up
            // would be reported as a lost outline. The last point pushed is then the first point
            // again, which closes the chain.
            if (next.x1 == first.x1 && next.y1 == first.y1 && next.x2 == first.x2 &&
                next.y2 == first.y2)
                break;
            if (!m_edges.Take(next.x1, next.y1, next.x2, next.y2)) {
                LogMsg(2, "Path: terrain trace lost its outline at (%d, %d)", next.x1, next.y1);
                return false;
            }
            m_chain.push_back(point(next.x2, next.y2, next.tri));
            cur = next;
        }
        PathTraceSimplify(m_chain, PortalHit, this, &m_outline);
        Emit(m_outline, segments);
    }
    return true;
}

bool CTrace::Run(std::vector<Segment>* segments)
{
    // One terrain cell needs two heights each way. The upper limit keeps vertex coordinates within
    // the 16 bits of an edge key and triangle indices within 32 bits.
    if (m_in.dimsX < 2 || m_in.dimsY < 2 || m_in.dimsX > 0x4000 || m_in.dimsY > 0x4000) {
        LogMsg(2, "Path: terrain of %u x %u heights cannot be traced", m_in.dimsX, m_in.dimsY);
        return false;
    }
    const size_t tris = size_t(m_gw) * size_t(m_gh) * 2;
    m_tris.reserve(tris);
    // Called on the reserved storage before `assign` first writes to it; `assign` stays within the
    // reserved size, so the address remains valid.
    TrnWorkLargePages(m_tris.data(), tris);
    m_tris.assign(tris, Tri(0));
    Classify();
    unsigned pairs = m_in.portalPointCount / 2;
    if (m_in.portalPointCount % 2)
        LogMsg(2, "Path: odd portal point count %u, the last point is ignored",
               m_in.portalPointCount);
    for (unsigned i = 0; i < pairs; ++i) {
        const float* p = m_in.portalPoints + 4 * size_t(i);
        MarkPortalSide(p[0], p[1], p[2], p[3]);
    }
    for (unsigned i = 0; i < m_in.startCount; ++i)
        MarkStart(m_in.starts[2 * i], m_in.starts[2 * i + 1]);
    Border();

    for (unsigned i = 0; i < m_in.startCount; ++i) {
        const float x = m_in.starts[2 * i], y = m_in.starts[2 * i + 1];
        const float u = (x - m_left) / TRACE_CELL, v = (m_top - y) / TRACE_CELL;
        const float col = std::floor(u), row = std::floor(v);
        // Written as a negated test so that a NaN coordinate is skipped as well.
        if (!(col >= 0 && row >= 0 && col < float(m_gw) && row < float(m_gh))) {
            LogMsg(2, "Path: start point (%g, %g) lies outside the terrain and is skipped",
                   double(x), double(y));
            continue;
        }
        const float fx = u - col, fy = v - row;
        // Both fractions are measured from the cell's top left corner, so the diagonal is where
        // they add up to 1. With 0.75 and 0.5 the point is in the lower right triangle; a point on
        // the diagonal goes to the upper left one.
        const size_t tri = CellTri(int(col), int(row)) + (fx + fy > 1 ? 1 : 0);
        // Repeating the last pass keeps the output the same as tracing again: three starts in one
        // region append its outlines three times.
        if (!Flood(tri) && m_traced) {
            segments->insert(segments->end(), m_lastPass.begin(), m_lastPass.end());
            continue;
        }
        const size_t first = segments->size();
        CollectEdges();
        if (!TraceOutlines(segments))
            return false;
        m_lastPass.assign(segments->begin() + ptrdiff_t(first), segments->end());
        m_traced = true;
    }
    return true;
}

} // namespace

// Greedy: from an anchor it takes the furthest later point whose chord may replace the points
// between, then goes on from there. Afterwards it blunts sharp corners and drops repeats.
void PathTraceSimplify(const std::vector<TracePoint>& v, PathTracePortalTest portalHit,
                       const void* context, std::vector<TracePoint>* out)
{
    out->clear();
    const size_t n = v.size();
    if (n <= 2)
        return;
    out->push_back(v[0]);
    size_t anchor = 0;
    while (anchor != n - 1) {
        const TracePoint& o = v[anchor];
        size_t best = anchor + 1;
        unsigned failures = 0;
        for (size_t p = anchor + 2; p < n; ++p) {
            const float cx = v[p].x - o.x, cy = v[p].y - o.y;
            const float r = MathFastRecip(cx * cx + cy * cy);
            bool ok = true;
            bool walked = false;
            float sum = 0;
            for (size_t i = anchor + 1; i < p && ok; ++i) {
                const float dx = v[i].x - o.x, dy = v[i].y - o.y;
                // Dropped points must lie on the chord or to its left. The walk keeps walkable
                // ground on its right, so a chord cuts into walkable ground and does not take in
                // unwalkable ground.
                if (cx * dy - cy * dx < 0) {
                    ok = false;
                    break;
                }
                float t = (dx * cx + dy * cy) * r;
                // Beyond the chord's ends the distance is measured to the nearer end. For the
                // closing point seen from the first point the chord has no length; t is then 0,
                // even if the product was NaN, and distances are taken from the anchor.
                t = std::fmin(std::fmax(t, 0.0f), 1.0f);
                const float ex = dx - t * cx, ey = dy - t * cy;
                const float e2 = ex * ex + ey * ey;
                if (e2 > TRACE_CHORD_DIST_SQ) {
                    ok = false;
                    break;
                }
                sum += std::sqrt(e2);
                if (sum > TRACE_CHORD_DIST_SUM) {
                    ok = false;
                    break;
                }
                // The line is the same for every point of this candidate.
                if ((v[i].flags & IPath::TRACE_NEAR_PORTAL) && !walked && portalHit) {
                    walked = true;
                    if (portalHit(context, o.x, o.y, v[p].x, v[p].y))
                        ok = false;
                }
            }
            if (ok) {
                // A passing candidate counts even after a few failures, so the chord can reach
                // past a short bad stretch.
                best = p;
                failures = 0;
            } else if (++failures >= TRACE_MAX_FAILURES) {
                break;
            }
        }
        const TracePoint& f = v[best];
        // Moved before the `continue` statements below, which would otherwise loop forever on the
        // same anchor.
        anchor = best;
        TracePoint& b = out->back();
        if (f.x == b.x && f.y == b.y)
            continue;
        if (out->size() >= 2) {
            const TracePoint& a = (*out)[out->size() - 2];
            // An exact cross product of zero means the three points are in line, so the middle one
            // is replaced. With (0, 0), (96, 0) and (288, 0) the point at 96 goes.
            if ((b.y - f.y) * (a.x - b.x) - (a.y - b.y) * (b.x - f.x) == 0) {
                b = f;
                continue;
            }
        }
        out->push_back(f);
    }

    // Blunt sharp corners.
    const size_t m = out->size();
    if (m > 3) {
        // The first and last points are left alone, so the chain stays closed. Corners change in
        // place, so each one is judged against its already moved predecessor.
        for (size_t i = 1; i + 1 < m; ++i) {
            TracePoint& c = (*out)[i];
            const TracePoint& p = (*out)[i - 1];
            const TracePoint& q = i + 2 == m ? (*out)[0] : (*out)[i + 1];
            const float ax = p.x - c.x, ay = p.y - c.y;
            const float bx = q.x - c.x, by = q.y - c.y;
            const float g = ax * bx + ay * by;
            // Only angles below 90 degrees go on. A positive product also means that neither side
            // has zero length, so the divisions below are defined.
            if (!(g > 0))
                continue;
            const float aa = ax * ax + ay * ay, bb = bx * bx + by * by;
            const float k = g * g / (aa * bb);
            // k is the squared cosine of the corner: above 0.75 is sharper than 30 degrees. The
            // second limit is just under 0.5, so an exact 45 degree corner counts when a side is
            // at most 136 long, as a cell's diagonal is (squared length 18432).
            if (k > 0.75f || (k > 0.4999999701976776f &&
                              (aa <= TRACE_CHORD_DIST_SQ || bb <= TRACE_CHORD_DIST_SQ))) {
                // The corner moves to the foot of the perpendicular from the shorter side's far
                // end onto the longer side, which makes it a right angle. With the corner at (0,
                // 0) and neighbours at (300, 0) and (200, 50), s is 2/3 and the corner becomes
                // (200, 0).
                if (bb < aa) {
                    const float s = g / aa;
                    c.x = c.x + s * ax;
                    c.y = c.y + s * ay;
                } else {
                    const float s = g / bb;
                    c.x = c.x + s * bx;
                    c.y = c.y + s * by;
                }
                c.x = std::nearbyint(c.x);
                c.y = std::nearbyint(c.y);
            }
        }
    }
    // Drop repeats.
    size_t kept = 0;
    // Blunting and rounding can put neighbouring points on the same spot, and Emit asserts that no
    // segment has zero length.
    for (size_t i = 0; i < out->size(); ++i)
        if (kept == 0 || (*out)[i].x != (*out)[kept - 1].x || (*out)[i].y != (*out)[kept - 1].y)
            (*out)[kept++] = (*out)[i];
    out->resize(kept);
    // The closing point is counted here, so a triangle needs four points; with three or fewer the
    // outline encloses no area.
    if (kept <= 3)
        out->clear();
}

void PathTraceShuffle(std::vector<Segment>* segments)
{
    RandLcg gen;
    RandLcgSeed(&gen, 0);
    const size_t n = segments->size();
    // Any index can be drawn, not just those up to i, so changing the range or the direction would
    // change the resulting order. An empty list skips the loop and with it the modulo by zero.
    for (size_t i = n; i-- > 0;)
        std::swap((*segments)[i], (*segments)[RandLcgGet(&gen) % n]);
}

bool PathTraceTerrain(const PathTraceInput& input, std::vector<Segment>* segments)
{
    ASSERT(segments && (input.heights || !input.dimsX || !input.dimsY));
    bool ok;
    {
        // The inner scope frees the grid and the edge table before the shuffle.
        CTrace trace(input);
        ok = trace.Run(segments);
    }
    // The shuffle takes in the whole list, including segments the caller had in it before. After a
    // failure the list is left unshuffled and may hold the outlines appended up to that point.
    if (ok)
        PathTraceShuffle(segments);
    return ok;
}
