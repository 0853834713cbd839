// Point location in a path map: the exact descent of the node tree, the
// search within a 50-unit buffer, and snapping onto the nearest trapezoid.
#include "engine/map/path/pathint.h"

#include "base/rtl/rtllog.h"

#include <cmath>

namespace {

// Finds the trapezoid of a path map that holds a point, or the closest one less than 50 units
// away. PathLocatePoint first tries FindTrapezoid, which follows exact side tests down the nodes,
// and on a miss FindBufferTrapezoid, which follows both children near a split and measures the
// sinks it reaches. A buffer hit is then moved onto the trapezoid's border. Both searches use the
// one stack in PathState, so they must not overlap on the same state.
const unsigned LOOP_LIMIT = 50000;
const float BUFFER = 50.0f;

// Projects the point onto the segment and clamps to its ends. For (0,0)-(10,0) and the point
// (13,4), t is 1.3, clamped to 1, which gives 9 + 16 = 25. A segment of zero length counts as its
// start point.
float SegDistSq(float ax, float ay, float bx, float by, float px, float py)
{
    const float dx = bx - ax, dy = by - ay;
    const float len = dx * dx + dy * dy;
    float t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0.0f;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const float ex = ax + t * dx - px, ey = ay + t * dy - py;
    return ex * ex + ey * ey;
}

} // namespace

// The top and bottom edges count as outside, the two sides as inside. A point on the top edge
// fails here and gets its distance from the edge tests in PathTrapDistSq instead.
bool PathTrapContains(const PathTrap& t, float px, float py)
{
    if (!(t.bottomY < py && py < t.topY))
        return false;
    const float lx = t.bottomLeftX - t.topLeftX, ly = t.bottomY - t.topY;
    if (lx * (py - t.topY) - ly * (px - t.topLeftX) < 0)
        return false;
    const float rx = t.bottomRightX - t.topRightX, ry = t.bottomY - t.topY;
    return rx * (py - t.topY) - ry * (px - t.topRightX) <= 0;
}

float PathTrapDistSq(const PathTrap& t, float px, float py)
{
    if (PathTrapContains(t, px, py))
        return 0;
    float best = SegDistSq(t.topLeftX, t.topY, t.topRightX, t.topY, px, py);
    best = std::fmin(best, SegDistSq(t.topRightX, t.topY, t.bottomRightX, t.bottomY, px, py));
    best = std::fmin(best, SegDistSq(t.bottomRightX, t.bottomY, t.bottomLeftX, t.bottomY, px, py));
    best = std::fmin(best, SegDistSq(t.bottomLeftX, t.bottomY, t.topLeftX, t.topY, px, py));
    return best;
}

const PathTrap* FindTrapezoid(PathState* path, const PathPoint& point)
{
    const PathMap* m = PathGetMap(path, point.map);
    if (!m || !m->root)
        return nullptr;
    const float px = point.x, py = point.y;
    std::vector<const PathNode*>& stack = path->stack;
    stack.clear();
    stack.push_back(m->root);
    unsigned pops = 0;
    const PathTrap* found = nullptr;
    while (!stack.empty()) {
        // The import checks node links only for range, so they could form a loop, and this search
        // keeps no visited set. The limit ends it with no result.
        if (++pops >= LOOP_LIMIT) {
            static std::atomic<unsigned> s_logged{0};
            if (PathLogAllowed(&s_logged))
                LogMsg(1, "Path: FindTrapezoid loop count exceeded");
            found = nullptr;
            break;
        }
        const PathNode* n = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        if (n->type == SINK_NODE) {
            if (n->trap) {
                found = n->trap;
                break;
            }
            continue;
        }
        if (n->type == Y_NODE) {
            if (py > n->y || (py == n->y && px > n->x))
                stack.push_back(n->child[0]);
            else if (py < n->y || (py == n->y && px < n->x))
                stack.push_back(n->child[1]);
            else {
                // The point equals the node's own point, so both children are searched. The one
                // pushed last, above, is popped first; below is tried only if that yields no
                // trapezoid.
                stack.push_back(n->child[1]);
                stack.push_back(n->child[0]);
            }
            continue;
        }
        // The sign of the cross product tells the side of the edge. With an edge from (5,10) to
        // (5,0) and the point (3,4), a is 0 and b is 20, so c is -20 and child[0] is taken.
        const float a = float(py - n->y) * n->dx;
        const float b = float(px - n->x) * n->dy;
        const float c = a - b;
        if (c < 0)
            stack.push_back(n->child[0]);
        else if (c > 0)
            stack.push_back(n->child[1]);
        else {
            stack.push_back(n->child[0]);
            stack.push_back(n->child[1]);
        }
    }
    stack.clear();
    return found;
}

const PathTrap* FindBufferTrapezoid(PathState* path, const PathPoint& point)
{
    const PathMap* m = PathGetMap(path, point.map);
    if (!m || !m->root)
        return nullptr;
    ASSERT_MSG(path->cacheUsed.empty(), "nodeCache empty");
    const float px = point.x, py = point.y;
    std::vector<const PathNode*>& stack = path->stack;
    stack.clear();
    stack.push_back(m->root);
    unsigned pops = 0;
    const PathTrap* best = nullptr;
    float bestDist = BUFFER * BUFFER;
    // Visited node serials: the serials run densely from 1 over the static
    // data, so a byte table indexed by serial is the set.
    std::vector<uint8_t>& cache = path->nodeCache;
    while (!stack.empty()) {
        if (++pops >= LOOP_LIMIT) {
            static std::atomic<unsigned> s_logged{0};
            if (PathLogAllowed(&s_logged))
                LogMsg(1, "Path: FindBufferTrapezoid loop count exceeded");
            best = nullptr;
            break;
        }
        const PathNode* n = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        if (n->serial >= cache.size())
            cache.resize(size_t(n->serial) + 1, 0);
        if (cache[n->serial])
            continue;
        cache[n->serial] = 1;
        path->cacheUsed.push_back(n->serial);
        if (n->type == SINK_NODE) {
            if (!n->trap)
                continue;
            const float d = PathTrapDistSq(*n->trap, px, py);
            if (d == 0) {
                best = n->trap;
                break;
            }
            if (d < bestDist) {
                bestDist = d;
                best = n->trap;
            }
            continue;
        }
        if (n->type == Y_NODE) {
            // Within 50 units of the split either child may hold a near trapezoid. With n->y at
            // 100, a point at 160 searches above only, one at 130 both, and one at 40 below only.
            const float d = py - n->y;
            if (d > BUFFER) {
                stack.push_back(n->child[0]);
            } else {
                stack.push_back(n->child[1]);
                if (d >= -BUFFER)
                    stack.push_back(n->child[0]);
            }
            continue;
        }
        const float len = std::sqrt(n->dx * n->dx + n->dy * n->dy);
        const float s = len > 0 ? ((py - n->y) * n->dx - (px - n->x) * n->dy) / len : 0.0f;
        if (s > BUFFER) {
            stack.push_back(n->child[1]);
        } else {
            stack.push_back(n->child[0]);
            if (s >= -BUFFER)
                stack.push_back(n->child[1]);
        }
    }
    // Only the entries set by this search are reset, so the cost follows the nodes visited and not
    // the table's size. The breaks above also land here, which leaves the set empty for the next
    // search.
    for (uint32_t serial : path->cacheUsed)
        cache[serial] = 0;
    path->cacheUsed.clear();
    stack.clear();
    return best;
}

namespace {

void Nearest(float ax, float ay, float bx, float by, float px, float py, float* outX, float* outY)
{
    const float dx = bx - ax, dy = by - ay;
    const float len = dx * dx + dy * dy;
    float t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0.0f;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    *outX = ax + t * dx;
    *outY = ay + t * dy;
    // A point on a side keeps its y between the side's ends.
    const float lo = std::fmin(ay, by), hi = std::fmax(ay, by);
    *outY = *outY < lo ? lo : *outY > hi ? hi : *outY;
}

} // namespace

// Returns null when no trapezoid is near, with located holding the input point and a null trap. An
// exact hit keeps the coordinates unchanged.
const PathTrap* PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* located)
{
    *located = point;
    located->trap = nullptr;
    if (const PathTrap* t = FindTrapezoid(path, point)) {
        located->trap = t;
        return t;
    }
    const PathTrap* t = FindBufferTrapezoid(path, point);
    if (!t)
        return nullptr;
    const float px = point.x, py = point.y;
    float cand[4][2];
    Nearest(t->topLeftX, t->topY, t->topRightX, t->topY, px, py, &cand[0][0], &cand[0][1]);
    Nearest(t->bottomLeftX, t->bottomY, t->bottomRightX, t->bottomY, px, py, &cand[1][0],
            &cand[1][1]);
    float tl = t->topLeftX, tr = t->topRightX, bl = t->bottomLeftX, br = t->bottomRightX;
    // The sides are pulled in by 0.01 so that a point snapped to them lands just inside; an edge
    // narrower than 0.02 stays as it is, since its ends would cross. For a square from (0,0) to
    // (10,10) and the point (12,5), the right side gives (9.99,5), which beats the corners found
    // on the top and bottom edges.
    if (tr - tl >= 0.02f) {
        tl += 0.01f;
        tr -= 0.01f;
    }
    if (br - bl >= 0.02f) {
        bl += 0.01f;
        br -= 0.01f;
    }
    Nearest(tr, t->topY, br, t->bottomY, px, py, &cand[2][0], &cand[2][1]);
    Nearest(tl, t->topY, bl, t->bottomY, px, py, &cand[3][0], &cand[3][1]);
    float bestDist = INFINITY;
    for (auto& c : cand) {
        const float d = (c[0] - px) * (c[0] - px) + (c[1] - py) * (c[1] - py);
        if (d < bestDist) {
            bestDist = d;
            located->x = c[0];
            located->y = c[1];
        }
    }
    located->trap = t;
    return t;
}
