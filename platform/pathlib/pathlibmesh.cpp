// The path library's mesh: reading the format of pathlibformat.h, point
// location, heights, straight moves, shortest paths and their sections.
#include "platform/pathlib/pathlibint.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <queue>
#include <utility>

namespace {

// Turns the bytes of a mesh into convex polygons linked across their shared edges, and answers
// position, height, collision and path queries on them. Read has to succeed before any query,
// since the queries rely on the indexes, winding and links it has checked. Queries that take a
// position or a shape first check that the cell holds the point or that the shape was prepared. A
// straight move then walks from neighbour to neighbour, while a path search picks a channel of
// polygons, turns their shared edges into portals and pulls the path tight through them. Finished
// paths and collisions are made by the root, which owns them.
class CPathLibReader
{
  public:
    CPathLibReader(const uint8_t* data, uint32_t bytes) : m_data(data), m_left(data ? bytes : 0) {}
    bool U32(uint32_t* out)
    {
        // A short read fails without consuming anything. Joining single bytes works for any
        // alignment and host byte order: 01 02 00 00 gives 1 + 2 * 256 = 513.
        if (m_left < 4)
            return false;
        *out = uint32_t(m_data[0]) | uint32_t(m_data[1]) << 8 | uint32_t(m_data[2]) << 16 |
               uint32_t(m_data[3]) << 24;
        m_data += 4;
        m_left -= 4;
        return true;
    }
    bool I32(int32_t* out)
    {
        uint32_t v;
        if (!U32(&v))
            return false;
        *out = int32_t(v);
        return true;
    }
    uint32_t Left() const { return m_left; }

  private:
    const uint8_t* m_data;
    uint32_t m_left;
};

struct PathLibPoint
{
    int64_t x, y;
    bool operator==(const PathLibPoint& o) const { return x == o.x && y == o.y; }
};

// Twice the signed area of the triangle: positive when c is left of the line from a to b, zero
// when the three are in line or a equals b.
int64_t PathLibArea2(const PathLibPoint& a, const PathLibPoint& b, const PathLibPoint& c)
{
    return PathLibCross(a.x, a.y, b.x, b.y, c.x, c.y);
}

// Pulls a path tight through a channel of portals (left and right ends as
// seen walking through them); the first and last portals are the start and
// the goal themselves.
std::vector<PathLibPoint> PathLibFunnel(const std::vector<PathLibPoint>& lefts,
                                        const std::vector<PathLibPoint>& rights)
{
    std::vector<PathLibPoint> out;
    // The funnel starts closed, with both sides on the start point. The indexes remember which
    // portal each side came from, so that a restart knows where to resume.
    PathLibPoint apex = lefts[0], left = lefts[0], right = rights[0];
    size_t apexIndex = 0, leftIndex = 0, rightIndex = 0;
    out.push_back(apex);
    for (size_t i = 1; i < lefts.size(); ++i) {
        const PathLibPoint& l = lefts[i];
        const PathLibPoint& r = rights[i];
        // A side narrows when its new end lies on or inside it; when that end
        // crosses the other side, the other side's end is a corner.
        bool corner = false;
        if (PathLibArea2(apex, right, r) >= 0) {
            // A side still on the apex has no direction, so it takes any new end. Otherwise the
            // right end must stay strictly right of the left side; touching it already makes the
            // left end a corner.
            if (apex == right || PathLibArea2(apex, left, r) < 0) {
                right = r;
                rightIndex = i;
            } else {
                apex = left;
                apexIndex = leftIndex;
                corner = true;
            }
        }
        // The mirror image of the right side, skipped once a corner was found, because the apex
        // has moved and this portal will be looked at again.
        if (!corner && PathLibArea2(apex, left, l) <= 0) {
            if (apex == left || PathLibArea2(apex, right, l) > 0) {
                left = l;
                leftIndex = i;
            } else {
                // With start (0,0), a portal from right (2,2) to left (2,4) and goal (4,0), the
                // goal falls right of the right side (area -8), so (2,2) becomes a corner and the
                // path is (0,0), (2,2), (4,0).
                apex = right;
                apexIndex = rightIndex;
                corner = true;
            }
        }
        if (corner) {
            // Neighbouring portals often share an end, so the same corner can come up twice in a
            // row; it is stored once.
            if (!(out.back() == apex))
                out.push_back(apex);
            left = right = apex;
            leftIndex = rightIndex = apexIndex;
            // The loop goes on with the portal after the new apex. That portal is accepted on both
            // sides, as both sit on the apex, so each later corner has a higher index and the
            // restarts come to an end.
            i = apexIndex;
        }
    }
    // The goal is added unless it is already the last point. When start and goal are the same
    // point it is added anyway, so the result has at least two points.
    if (!(out.back() == lefts.back()) || out.size() == 1)
        out.push_back(lefts.back());
    return out;
}

} // namespace

// Returns at the first fault with the mesh partly filled, so the caller must discard the mesh
// whenever a reason comes back.
const char* CPathLibMesh::Read(const uint8_t* data, uint32_t bytes)
{
    CPathLibReader in(data, bytes);
    uint32_t magic, version, cornerCount;
    if (!in.U32(&magic) || magic != PATHLIB_MESH_MAGIC)
        return "the data is not a navigation mesh of this library";
    if (!in.U32(&version) || version != PATHLIB_MESH_VERSION)
        return "the mesh has a version this library does not read";
    // A corner takes 8 bytes. Checking the count against what is left keeps a bad count from
    // causing a huge allocation, and it is why the results of the reads below can be ignored.
    if (!in.U32(&cornerCount) || cornerCount > in.Left() / 8)
        return "the mesh's corner list is cut short";
    m_x.resize(cornerCount);
    m_y.resize(cornerCount);
    for (uint32_t i = 0; i < cornerCount; ++i) {
        in.I32(&m_x[i]);
        in.I32(&m_y[i]);
        // The limit keeps later cross products exact in 64 bits: differences reach 2^25, their
        // products 2^50.
        if (!PathLibInRange(m_x[i]) || !PathLibInRange(m_y[i]))
            return "a mesh corner lies out of range";
    }
    uint32_t polygonCount;
    // The smallest polygon takes 20 bytes: height, count and three indexes. This also keeps
    // polygon numbers well within int32_t, which cells use.
    if (!in.U32(&polygonCount) || polygonCount > in.Left() / 20)
        return "the mesh's polygon list is cut short";
    m_polygons.resize(polygonCount);
    std::map<uint64_t, std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t p = 0; p < polygonCount; ++p) {
        PathLibPolygon& polygon = m_polygons[p];
        uint32_t count;
        if (!in.I32(&polygon.height) || !in.U32(&count))
            return "the mesh's polygon list is cut short";
        if (count < 3 || count > PATHLIB_MAX_POLYGON_CORNERS)
            return "a mesh polygon has too few or too many corners";
        if (count > in.Left() / 4)
            return "the mesh's polygon list is cut short";
        polygon.corners.resize(count);
        // An edge stays a boundary (-1) unless the linking pass at the end finds its partner.
        polygon.neighbours.assign(count, -1);
        for (uint32_t k = 0; k < count; ++k) {
            in.U32(&polygon.corners[k]);
            // Must come before the convexity test, which uses these indexes to read the
            // coordinates.
            if (polygon.corners[k] >= cornerCount)
                return "a mesh polygon names a corner that does not exist";
        }
        if (!PathLibIsConvex(m_x.data(), m_y.data(), polygon.corners.data(), count))
            return "a mesh polygon is not convex and counter-clockwise";
        polygon.box[0] = polygon.box[2] = m_x[polygon.corners[0]];
        polygon.box[1] = polygon.box[3] = m_y[polygon.corners[0]];
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t a = polygon.corners[k], b = polygon.corners[(k + 1) % count];
            polygon.box[0] = std::min(polygon.box[0], m_x[a]);
            polygon.box[1] = std::min(polygon.box[1], m_y[a]);
            polygon.box[2] = std::max(polygon.box[2], m_x[a]);
            polygon.box[3] = std::max(polygon.box[3], m_y[a]);
            // The key holds the directed edge, a in the high half and b in the low one, so 3 to 7
            // and 7 to 3 are different keys. A second polygon with the same direction would lie on
            // the same side of the edge and is refused.
            if (!edges.emplace(uint64_t(a) << 32 | b, std::make_pair(p, k)).second)
                return "a mesh edge belongs to two polygons in the same direction";
        }
    }
    if (in.Left())
        return "the mesh has bytes after its polygons";
    // Linking waits until all polygons are read, since a neighbour may come later in the data.
    // Swapping the halves of the key gives the edge as the polygon across it holds it.
    for (const auto& [key, at] : edges) {
        const uint64_t back = (key & 0xFFFFFFFFu) << 32 | key >> 32;
        const auto other = edges.find(back);
        if (other != edges.end())
            m_polygons[at.first].neighbours[at.second] = int32_t(other->second.first);
    }
    return nullptr;
}

// Inside means on or left of every edge, which holds because the polygons are convex and
// counter-clockwise. A point on a shared edge is therefore inside both polygons. The box test
// comes first; it is cheap and also keeps far-off values out of the cross products.
bool CPathLibMesh::Contains(const PathLibPolygon& polygon, int64_t x, int64_t y) const
{
    if (x < polygon.box[0] || x > polygon.box[2] || y < polygon.box[1] || y > polygon.box[3])
        return false;
    const size_t n = polygon.corners.size();
    for (size_t k = 0; k < n; ++k) {
        const uint32_t a = polygon.corners[k], b = polygon.corners[(k + 1) % n];
        if (PathLibCross(m_x[a], m_y[a], m_x[b], m_y[b], x, y) < 0)
            return false;
    }
    return true;
}

// Tries the polygons in the order of the data, so a point on a shared edge or corner gets the
// lowest-numbered polygon that holds it.
int32_t CPathLibMesh::Locate(int64_t x, int64_t y) const
{
    if (!PathLibInRange(x) || !PathLibInRange(y))
        return -1;
    for (size_t p = 0; p < m_polygons.size(); ++p)
        if (Contains(m_polygons[p], x, y))
            return int32_t(p);
    return -1;
}

bool CPathLibMesh::CheckPosition(const IPathLib::Position& position) const
{
    // The order matters: the cell must be a valid index before its polygon is read. A point that
    // lies on the mesh but in another cell is refused too.
    if (position.cell < 0 || size_t(position.cell) >= m_polygons.size() ||
        !Contains(m_polygons[size_t(position.cell)], position.x, position.y)) {
        m_root->Report(PATHLIB_ERROR_ARGUMENT, "the position is not on the mesh");
        return false;
    }
    return true;
}

bool CPathLibMesh::CheckShape(const IPathLib::Shape* shape,
                              const std::set<const IPathLib::Shape*>& prepared,
                              const char* what) const
{
    if (prepared.count(shape))
        return true;
    m_root->Report(PATHLIB_ERROR_ARGUMENT, what);
    return false;
}

// Missing the mesh is not an error here: the point is still copied and the cell is -1, with
// nothing reported.
void CPathLibMesh::PositionFor3DPoint(IPathLib::Position* out, const int32_t point[3]) const
{
    out->x = point[0];
    out->y = point[1];
    out->cell = Locate(point[0], point[1]);
}

int32_t CPathLibMesh::HeightAtPosition(const IPathLib::Position& position) const
{
    // The 0 for a bad position can also be a real height; the report to the handler is what tells
    // them apart.
    if (!CheckPosition(position))
        return 0;
    return m_polygons[size_t(position.cell)].height;
}

// Records the shape's address so that FirstCollision will accept it; doing so twice changes
// nothing. The shape lives until ReleaseAll, so the stored address stays valid.
void CPathLibMesh::GenerateCollisionPreprocessFor(IPathLib::Shape* shape, const char* const*)
{
    if (!m_root->OwnsShape(shape)) {
        m_root->Report(PATHLIB_ERROR_ARGUMENT, "the shape was not made by this library");
        return;
    }
    m_collisionShapes.insert(shape);
}

void CPathLibMesh::GeneratePathfindPreprocessFor(IPathLib::Shape* shape, const char* const*)
{
    if (!m_root->OwnsShape(shape)) {
        m_root->Report(PATHLIB_ERROR_ARGUMENT, "the shape was not made by this library");
        return;
    }
    m_pathShapes.insert(shape);
}

// Walks from polygon to polygon along the line, leaving each through the edge the line crosses
// first. Null alone does not mean a clear way: a refused argument gives null as well, and outCell
// then stays -1.
IPathLib::CollisionInfo* CPathLibMesh::FirstCollision(IPathLib::Shape* shape, IPathLib::Context*,
                                                      const IPathLib::Position& start,
                                                      int32_t endX, int32_t endY,
                                                      int32_t* outCell)
{
    if (outCell)
        *outCell = -1;
    if (!CheckShape(shape, m_collisionShapes, "the shape has no collision preprocess") ||
        !CheckPosition(start))
        return nullptr;
    const int64_t sx = start.x, sy = start.y, ex = endX, ey = endY;
    int32_t cell = start.cell, previous = -1;
    // A straight line enters each convex polygon once.
    for (size_t step = 0; step <= m_polygons.size(); ++step) {
        const PathLibPolygon& polygon = m_polygons[size_t(cell)];
        if (Contains(polygon, ex, ey)) {
            if (outCell)
                *outCell = cell;
            return nullptr;
        }
        // The edge the move leaves through: of the edges the end lies beyond,
        // the one crossed first (t = ds / (ds - de)).
        const size_t n = polygon.corners.size();
        int64_t bestNum = 0, bestDen = 0;
        int bestEdge = -1;
        bool bestOnward = false;
        for (size_t k = 0; k < n; ++k) {
            const uint32_t a = polygon.corners[k], b = polygon.corners[(k + 1) % n];
            const int64_t de = PathLibCross(m_x[a], m_y[a], m_x[b], m_y[b], ex, ey);
            if (de >= 0)
                continue;
            // Seen from a later polygon, the start may lie beyond the edge too; it then counts as
            // crossed at once. With ds at least 0 and de below 0, den is positive. Moving from
            // (1,1) to (9,1) over the edge (4,0) to (4,4) gives ds = 12, de = -20 and t = 12 / 32,
            // which is x = 4.
            const int64_t ds = std::max<int64_t>(0, PathLibCross(m_x[a], m_y[a], m_x[b], m_y[b], sx, sy));
            const int64_t num = ds, den = ds - de;
            const int32_t next = polygon.neighbours[k];
            // The polygon just left does not count as onward, so a tie at a corner does not favour
            // stepping back into it.
            const bool onward = next >= 0 && next != previous;
            if (bestEdge >= 0) {
                // Compares the fractions by cross-multiplying, which is exact and keeps its order
                // because both denominators are positive. The end may be any 32-bit point, so the
                // products can outgrow 64 bits.
                const __int128 lhs = __int128(num) * bestDen, rhs = __int128(bestNum) * den;
                // Where two edges meet the line at one point (a corner), an
                // edge leading on to another polygon wins.
                if (lhs > rhs || (lhs == rhs && (bestOnward || !onward)))
                    continue;
            }
            bestNum = num;
            bestDen = den;
            bestEdge = int(k);
            bestOnward = onward;
        }
        if (bestEdge < 0)
            break; // cannot happen: the end lies outside the polygon
        const int32_t next = polygon.neighbours[size_t(bestEdge)];
        if (next < 0) {
            const uint32_t a = polygon.corners[size_t(bestEdge)];
            const uint32_t b = polygon.corners[(size_t(bestEdge) + 1) % n];
            const int32_t line[4] = {m_x[a], m_y[a], m_x[b], m_y[b]};
            return m_root->NewCollision(line);
        }
        previous = cell;
        cell = next;
    }
    return nullptr;
}

// Both cells must be valid indexes, which FindShortestPath checks beforehand. Costs run through
// the edge middles, and the path is later tightened only inside the channel chosen here.
std::vector<int32_t> CPathLibMesh::FindChannel(const IPathLib::Position& start,
                                               const IPathLib::Position& goal) const
{
    // A* over the polygons; a polygon's point is the middle of the edge it
    // was entered through (the start for the first).
    struct Node
    {
        double cost;
        double x, y;
        int32_t from;
        bool closed;
    };
    // An infinite cost lets the first way into a polygon win the comparison below.
    std::vector<Node> nodes(m_polygons.size(), Node{INFINITY, 0, 0, -1, false});
    typedef std::pair<double, int32_t> Entry;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const double gx = goal.x, gy = goal.y;
    nodes[size_t(start.cell)] = Node{0, double(start.x), double(start.y), -1, false};
    // Entries are ordered by the cost so far plus the straight distance to the goal; std::greater
    // puts the smallest on top.
    open.push({std::hypot(start.x - gx, start.y - gy), start.cell});
    while (!open.empty()) {
        const int32_t cell = open.top().second;
        open.pop();
        Node& node = nodes[size_t(cell)];
        // A polygon is pushed again whenever a cheaper way in is found, so outdated entries remain
        // in the queue and are dropped here.
        if (node.closed)
            continue;
        node.closed = true;
        if (cell == goal.cell)
            break;
        const PathLibPolygon& polygon = m_polygons[size_t(cell)];
        const size_t n = polygon.corners.size();
        for (size_t k = 0; k < n; ++k) {
            const int32_t next = polygon.neighbours[k];
            if (next < 0 || nodes[size_t(next)].closed)
                continue;
            const uint32_t a = polygon.corners[k], b = polygon.corners[(k + 1) % n];
            // Halving in double keeps middles such as 2.5 exact.
            const double mx = (double(m_x[a]) + m_x[b]) / 2, my = (double(m_y[a]) + m_y[b]) / 2;
            const double cost = node.cost + std::hypot(mx - node.x, my - node.y);
            Node& other = nodes[size_t(next)];
            if (cost < other.cost) {
                other = Node{cost, mx, my, cell, false};
                open.push({cost + std::hypot(mx - gx, my - gy), next});
            }
        }
    }
    std::vector<int32_t> channel;
    // The goal was never taken from the queue, so no chain of shared edges reaches it, as with two
    // separate islands.
    if (!nodes[size_t(goal.cell)].closed)
        return channel;
    // Follows the links back from the goal; the start's own link is -1 and ends the walk. If both
    // points share a cell, the channel is that one cell.
    for (int32_t cell = goal.cell; cell >= 0; cell = nodes[size_t(cell)].from)
        channel.push_back(cell);
    std::reverse(channel.begin(), channel.end());
    return channel;
}

IPathLib::Path* CPathLibMesh::FindShortestPath(IPathLib::Shape* shape, IPathLib::Context*,
                                               const IPathLib::Position& start,
                                               const IPathLib::Position& goal)
{
    if (!CheckShape(shape, m_pathShapes, "the shape has no path-finding preprocess") ||
        !CheckPosition(start) || !CheckPosition(goal))
        return nullptr;
    const std::vector<int32_t> channel = FindChannel(start, goal);
    if (channel.empty())
        return nullptr;
    // Portals between the polygons: walking from one polygon into the next
    // across its edge (a, b), b is on the left and a on the right.
    std::vector<PathLibPoint> lefts{{start.x, start.y}}, rights{{start.x, start.y}};
    for (size_t i = 0; i + 1 < channel.size(); ++i) {
        const PathLibPolygon& polygon = m_polygons[size_t(channel[i])];
        const size_t n = polygon.corners.size();
        for (size_t k = 0; k < n; ++k) {
            if (polygon.neighbours[k] != channel[i + 1])
                continue;
            const uint32_t a = polygon.corners[k], b = polygon.corners[(k + 1) % n];
            // For a counter-clockwise square left through its right-hand edge, a = (4,0) and b =
            // (4,4): walking towards larger x, b is on the left.
            lefts.push_back({m_x[b], m_y[b]});
            rights.push_back({m_x[a], m_y[a]});
            break;
        }
    }
    // The goal closes the funnel as a portal of no width, just as the start opens it.
    lefts.push_back({goal.x, goal.y});
    rights.push_back({goal.x, goal.y});
    const std::vector<PathLibPoint> points = PathLibFunnel(lefts, rights);
    std::vector<IPathLib::Position> positions;
    for (size_t i = 0; i < points.size(); ++i) {
        const int32_t x = int32_t(points[i].x), y = int32_t(points[i].y);
        // The ends keep the cells they came with, since Locate could name another polygon for a
        // point on a shared edge. The points between are mesh corners, so Locate finds a polygon
        // for them.
        const int32_t cell = i == 0 ? start.cell : i + 1 == points.size() ? goal.cell : Locate(x, y);
        positions.push_back({x, y, cell});
    }
    return m_root->NewPath(std::move(positions));
}

// Builds a new path and leaves the base as it is. Every point of the base is kept, with the cuts
// added between them.
IPathLib::Path* CPathLibMesh::GenerateCurvedPath(IPathLib::Shape* shape, IPathLib::Path* basePath,
                                                 IPathLib::Context*, int32_t, int32_t,
                                                 int32_t sectionLength, float, float)
{
    if (!CheckShape(shape, m_pathShapes, "the shape has no path-finding preprocess"))
        return nullptr;
    const CPathLibPath* base = m_root->FindPath(basePath);
    if (!base || base->m_positions.empty()) {
        m_root->Report(PATHLIB_ERROR_ARGUMENT, "the base path was not made by this library");
        return nullptr;
    }
    // A step of zero or less would keep the cutting loop from ending.
    if (sectionLength <= 0) {
        m_root->Report(PATHLIB_ERROR_ARGUMENT, "the section length is not positive");
        return nullptr;
    }
    // Each leg is cut every sectionLength units; its last section is the
    // rest.
    const std::vector<IPathLib::Position>& in = base->m_positions;
    std::vector<IPathLib::Position> out{in[0]};
    for (size_t i = 0; i + 1 < in.size(); ++i) {
        const double dx = double(in[i + 1].x) - in[i].x, dy = double(in[i + 1].y) - in[i].y;
        const double length = std::hypot(dx, dy);
        // A leg of 100 cut by 30 gets points at 30, 60 and 90; cut by 50 it gets just 50, as the
        // leg's end is added separately. A leg of length 0 skips the loop, and with it the
        // division by length.
        for (double at = sectionLength; at < length; at += sectionLength) {
            // Each point is measured from the start of the leg, so rounding errors do not add up.
            const int32_t x = int32_t(std::nearbyint(in[i].x + dx * at / length));
            const int32_t y = int32_t(std::nearbyint(in[i].y + dy * at / length));
            const int32_t cell = Locate(x, y);
            // Rounding to whole units can push a point just off the mesh; it then takes the cell
            // of the leg's start instead of -1.
            out.push_back({x, y, cell >= 0 ? cell : in[i].cell});
        }
        out.push_back(in[i + 1]);
    }
    return m_root->NewPath(std::move(out));
}
