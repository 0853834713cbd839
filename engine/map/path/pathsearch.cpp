// Path search: best-first over the trapezoids of the path maps, crossing
// horizontal edges and portals, then a funnel that pulls the chain of
// trapezoids tight and writes its corners and map changes.
#include "engine/map/path/pathint.h"

#include "base/rtl/rtllog.h"
#include "engine/event/event.h"

#include <cmath>
#include <cstring>

namespace {

// Ends the funnel walk, which can step back to an earlier trapezoid at each new corner and so has
// no natural bound.
const unsigned FIND_STEP_LIMIT = 3000;

// Gives the exact bits of a float for logging, so that a logged query can be repeated without
// rounding.
uint32_t PathsearchBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// If lo is above hi, as for edges that do not overlap, the result is still one of the two bounds.
float PathsearchClamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

float Clamp01(float v)
{
    return PathsearchClamp(v, 0.0f, 1.0f);
}

float Dist(float ax, float ay, float bx, float by)
{
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// Cross product that treats nearly parallel vectors as parallel.
float RobustCross(float ax, float ay, float bx, float by)
{
    // A zero vector counts as parallel to everything. The funnel relies on this: its unset
    // directions are zero and pass both the >= 0 and the <= 0 tests.
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0))
        return 0;
    const float c = ax * by - bx * ay;
    if (std::fabs(c) < 0.01f)
        return 0;
    if (std::fabs(c) >= 1)
        return c;
    // Between 0.01 and 1 the size alone says little, so the angle decides. (10, 0) and (10, 0.05)
    // give 0.5 but about 0.005 once normalized, so 0; (1, 0) and (0, 0.5) also give 0.5 but 1
    // normalized, so 0.5 is returned.
    const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    const float n = (ax / la) * (by / lb) - (bx / lb) * (ay / la);
    if (n > -0.01f && n < 0.01f)
        return 0;
    return c;
}

// The best-first search, with one node per reached trapezoid. Its nodes, queue and lookup table
// live in the PathState and outlast a query, so Cleanup must run before the next search.
struct CSearch
{
    PathState* path;
    PathPoint goal; // located
    float limit;

    PathSearchNode* NodeOf(const PathTrap* t) const { return path->nodeTable[t->serial]; }
    bool IsClosed(const PathTrap* t) const
    {
        const PathSearchNode* n = NodeOf(t);
        return n && n->closed;
    }

    // Gives t a node or improves the one it has. g is the length so far and f adds the estimate to
    // the goal; the queue is ordered by f.
    void Open(const PathTrap* t, PathSearchNode* parent, const PathPoint& entry, float g, float f)
    {
        PathSearchNode* node = NodeOf(t);
        if (node) {
            if (node->link.m_value < f)
                return;
            // The queue places a node by its value, so the node has to leave before the value
            // changes and be inserted again afterwards.
            if (node->link.IsLinked())
                path->queue.Remove(node);
        } else {
            // Pool nodes are reused from one query to the next, and a new one is made just when
            // all are handed out. They are allocated singly, so pointers to them stay valid while
            // the pool grows.
            if (path->nodeCount == path->pool.size())
                path->pool.push_back(std::make_unique<PathSearchNode>());
            node = path->pool[path->nodeCount++].get();
            path->nodeTable[t->serial] = node;
            path->handedOut.push_back(node);
        }
        node->closed = 0;
        node->g = g;
        node->link.m_value = f;
        node->parent = parent;
        node->entry = entry;
        path->queue.Insert(node);
    }

    // Nearest-edge estimate from a trapezoid to the goal.
    float Estimate(const PathTrap& t) const
    {
        const float top =
            Dist(PathsearchClamp(goal.x, t.topLeftX, t.topRightX), t.topY, goal.x, goal.y);
        const float bottom =
            Dist(PathsearchClamp(goal.x, t.bottomLeftX, t.bottomRightX), t.bottomY, goal.x, goal.y);
        float h = std::fmin(top, bottom);
        // At the goal's height the estimate drops slightly, from 3 to 2.99 for example, so such a
        // trapezoid wins over one with an equal total.
        if (t.bottomY <= goal.y && goal.y <= t.topY)
            h -= 0.01f;
        return h;
    }

    // Length is measured from entry point to entry point. The negated test refuses a path of
    // exactly the limit and also a NaN length.
    void Relax(const PathTrap* t, PathSearchNode* parent, const PathPoint& cross)
    {
        const float g = parent->g + Dist(parent->entry.x, parent->entry.y, cross.x, cross.y);
        if (!(g < limit))
            return;
        Open(t, parent, cross, g, g + Estimate(*t));
    }

    // Chooses the point at which to cross a horizontal edge, aiming along the line from the entry
    // to the goal.
    void ExpandEdge(PathSearchNode* node, const PathTrap* n, float lo, float hi, float edgeY)
    {
        if (!n || IsClosed(n))
            return;
        const PathPoint& e = node->entry;
        // Fraction of the way to the goal at which the edge is met. From (0, 10) to (10, 0) with
        // the edge at 4, t is 0.6 and x is 6, then clamped to the opening. At equal heights -1
        // selects the fallback and avoids a division by zero.
        const float t = e.y != goal.y ? (edgeY - e.y) * (1.0f / (goal.y - e.y)) : -1.0f;
        float x;
        if (t >= 0)
            x = PathsearchClamp(e.x + t * (goal.x - e.x), lo, hi);
        else
            x = 0.9f * PathsearchClamp(e.x, lo, hi) + 0.1f * PathsearchClamp(goal.x, lo, hi);
        Relax(n, node, PathPoint{x, edgeY, e.map, n});
    }

    // Tries each trapezoid of the paired portal's run on the other map. A portal that is closed,
    // unpaired or leads to a disabled map is not crossed.
    void ExpandPortal(PathSearchNode* node, uint16_t portalIndex, bool right)
    {
        const PathTrap& c = *node->entry.trap;
        const PathPortal* portal = PathTrapPortal(path, node->entry.map, portalIndex);
        if (!portal || (portal->flags & PATH_PORTAL_CLOSED) ||
            PathIsMapDisabled(path, portal->otherMap) || !portal->pair)
            return;
        const PathPortal* pair = portal->pair;
        const PathPoint& e = node->entry;
        for (uint32_t i = 0; i < pair->trapCount; ++i) {
            const PathTrap* o = pair->traps[i];
            if (IsClosed(o))
                continue;
            // a and b are the top and bottom of the stretch both trapezoids share: the lower top
            // and the higher bottom. For c from 10 to 2 and o from 8 to 0, a is at 8 on o and b at
            // 2 on c. The opposite edge of o is used, because a right portal leads to its left
            // side.
            float ax, ay, bx, by;
            if (c.topY < o->topY) {
                ax = right ? c.topRightX : c.topLeftX;
                ay = c.topY;
            } else {
                ax = right ? o->topLeftX : o->topRightX;
                ay = o->topY;
            }
            if (c.bottomY > o->bottomY) {
                bx = right ? c.bottomRightX : c.bottomLeftX;
                by = c.bottomY;
            } else {
                bx = right ? o->bottomLeftX : o->bottomRightX;
                by = o->bottomY;
            }
            if (by > ay)
                continue;
            const float d1x = goal.x - e.x, d1y = goal.y - e.y;
            const float d2x = bx - ax, d2y = by - ay;
            const float denom = d1x * d2y - d1y * d2x;
            float px, py;
            float t = -1;
            if (denom != 0) {
                const float wx = ax - e.x, wy = ay - e.y;
                // Position on the stretch, 0 at a and 1 at b, where the line from the entry to the
                // goal meets it. A value above 1 is limited to b.
                t = (wx * d1y - wy * d1x) / denom;
            }
            if (denom != 0 && t >= 0) {
                const float s = std::fmin(t, 1.0f);
                px = ax + s * d2x;
                py = ay + s * d2y;
            } else {
                const float len = d2x * d2x + d2y * d2y;
                float s = 0;
                if (len > 0)
                    s = 0.9f * Clamp01((ax * d2x + ay * d2y) / len) +
                        0.1f * Clamp01((bx * d2x + by * d2y) / len);
                px = ax + s * d2x;
                py = ay + s * d2y;
            }
            // The entry carries the other map's index, so when o is expanded its own portals are
            // looked up in that map.
            Relax(o, node, PathPoint{px, py, portal->otherMap, o});
        }
    }

    void Expand(PathSearchNode* node)
    {
        // The opening to a neighbour is the overlap of the two edges: a top edge from 0 to 10
        // under a bottom edge from 4 to 15 can be crossed from 4 to 10.
        const PathTrap& c = *node->entry.trap;
        for (const PathTrap* n : c.above)
            if (n)
                ExpandEdge(node, n, std::fmax(c.topLeftX, n->bottomLeftX),
                           std::fmin(c.topRightX, n->bottomRightX), n->bottomY);
        for (const PathTrap* n : c.below)
            if (n)
                ExpandEdge(node, n, std::fmax(c.bottomLeftX, n->topLeftX),
                           std::fmin(c.bottomRightX, n->topRightX), n->topY);
        ExpandPortal(node, c.portalLeft, false);
        ExpandPortal(node, c.portalRight, true);
    }

    // Resets just the table slots this search used, found through each node's entry. A slot left
    // set would make the next search take an old node for one it had opened itself.
    void Cleanup()
    {
        path->queue.Clear();
        for (PathSearchNode* n : path->handedOut) {
            path->nodeTable[n->entry.trap->serial] = nullptr;
            n->parent = nullptr;
        }
        path->handedOut.clear();
        path->nodeCount = 0;
    }
};

// Search parents lead back to the start; afterwards those on this chain lead to the goal, and the
// last node has a null parent. The funnel walks in that direction.
void ReverseChain(PathSearchNode* node)
{
    PathSearchNode* next = nullptr;
    while (node) {
        PathSearchNode* prev = node->parent;
        node->parent = next;
        next = node;
        node = prev;
    }
}

struct CCorner
{
    PathPoint p;
    // How many portal crossings had been collected when this corner was set. MakeApex drops the
    // later ones, which lie beyond the corner.
    size_t crossings;
};

// The funnel over the chain of search nodes (parent leads towards the goal).
struct CFunnel
{
    PathState* path;
    PathPoint start, goal;
    PathPoint apex;
    CCorner left, right;
    // Directions from the apex to the two corners. Zero means not set, so the next opening is
    // accepted on both sides.
    float leftDir[2] = {0, 0}, rightDir[2] = {0, 0};
    uint32_t curMap;
    // No point equals infinity, so the first Write is never taken for a repeat.
    float lastX = INFINITY, lastY = INFINITY;
    uint32_t lastMap = 0xFFFFFFFF;
    PathPoint* begin;
    PathPoint* out;
    PathPoint* end;

    // Drops exact repeats and stops storing once the caller's array is full. A point at the same
    // place but on another map replaces the last one, so one position takes one slot and keeps the
    // later map.
    void Write(const PathPoint& p)
    {
        if (p.x == lastX && p.y == lastY && p.map == lastMap)
            return;
        lastX = p.x;
        lastY = p.y;
        lastMap = p.map;
        if (out == end)
            return;
        if (out > begin && out[-1].x == p.x && out[-1].y == p.y)
            out[-1] = p;
        else
            *out++ = p;
    }

    // Writes the straight piece from the apex to p, first adding a point where it passes through
    // each collected portal, tagged with the map entered there.
    void Emit(const PathPoint& p)
    {
        const float ex = p.x - apex.x, ey = p.y - apex.y;
        for (const PathCrossing& c : path->crossings) {
            if (out == end)
                break;
            const float denom = c.dx * ey - c.dy * ex;
            float u = 0;
            if (denom != 0) {
                const float wx = apex.x - c.x, wy = apex.y - c.y;
                u = (wx * ey - wy * ex) / denom;
            }
            PathPoint q{c.x, c.y, c.map, c.trap};
            // Outside the crossing the nearer end is used: u = 1.2 gives the bottom end and u =
            // -0.5 the top. An overshoot of up to 0.01 is kept as computed.
            if (u > 1.01f) {
                q.x = c.x + c.dx;
                q.y = c.y + c.dy;
            } else if (u >= -0.01f) {
                q.x = c.x + u * c.dx;
                q.y = c.y + u * c.dy;
            }
            Write(q);
        }
        path->crossings.clear();
        Write(p);
    }

    void MakeApex(const CCorner& corner)
    {
        if (path->crossings.size() > corner.crossings)
            path->crossings.resize(corner.crossings);
        const PathPoint p = corner.p;
        // Must come before apex is changed, because Emit draws the line from the old apex.
        Emit(p);
        apex = p;
        curMap = p.map;
        leftDir[0] = leftDir[1] = rightDir[0] = rightDir[1] = 0;
    }

    PathSearchNode* NodeOf(const PathTrap* t) const { return path->nodeTable[t->serial]; }

    // How the next trapezoid is entered from the current one; false when
    // it is not joined to it.
    bool Entry(const PathTrap& c, const PathTrap* n, float lp[2], float rp[2])
    {
        // Openings are given as seen by someone walking through. Going up, the left end has the
        // smaller x; going down, it has the larger one, so the two are swapped below.
        if (c.above[0] == n || c.above[1] == n) {
            lp[0] = std::fmax(c.topLeftX, n->bottomLeftX);
            rp[0] = std::fmin(c.topRightX, n->bottomRightX);
            lp[1] = rp[1] = c.topY;
            return true;
        }
        if (c.below[0] == n || c.below[1] == n) {
            lp[0] = std::fmin(c.bottomRightX, n->topRightX);
            rp[0] = std::fmax(c.bottomLeftX, n->topLeftX);
            lp[1] = rp[1] = c.bottomY;
            return true;
        }
        for (int side = 1; side >= 0; --side) {
            const PathPortal* portal =
                PathTrapPortal(path, curMap, side ? c.portalRight : c.portalLeft);
            if (!portal || !portal->pair)
                continue;
            // A trapezoid can have portals on both sides, so the one taken is the one whose paired
            // run contains n.
            bool inRun = false;
            for (uint32_t i = 0; i < portal->pair->trapCount; ++i)
                if (portal->pair->traps[i] == n)
                    inRun = true;
            if (!inRun)
                continue;
            float top[2], bottom[2];
            if (c.topY < n->topY) {
                top[0] = side ? c.topRightX : c.topLeftX;
                top[1] = c.topY;
            } else {
                top[0] = side ? n->topLeftX : n->topRightX;
                top[1] = n->topY;
            }
            if (n->bottomY < c.bottomY) {
                bottom[0] = side ? c.bottomRightX : c.bottomLeftX;
                bottom[1] = c.bottomY;
            } else {
                bottom[0] = side ? n->bottomLeftX : n->bottomRightX;
                bottom[1] = n->bottomY;
            }
            // The map changes and the crossing is added before the caller records its corners, so
            // corners set on this step belong to the new map and count this crossing.
            curMap = portal->otherMap;
            path->crossings.push_back(
                {top[0], top[1], bottom[0] - top[0], bottom[1] - top[1], curMap, n});
            // Walking right, the top end is on the left hand; walking left, the bottom end is.
            const float* l = side ? top : bottom;
            const float* r = side ? bottom : top;
            lp[0] = l[0];
            lp[1] = l[1];
            rp[0] = r[0];
            rp[1] = r[1];
            return true;
        }
        return false;
    }

    // Follows the chain while narrowing a wedge seen from the apex. When the wedge closes, the
    // corner that blocks it is written as the new apex and the walk restarts from there. An early
    // stop leaves the points written so far, and pathCount reports them.
    void Run(PathSearchNode* startNode, unsigned* pathCount)
    {
        apex = start;
        left = right = CCorner{start, 0};
        curMap = start.map;
        path->crossings.clear();
        PathSearchNode* cur = startNode;
        unsigned steps = 0;
        for (;;) {
            if (++steps > FIND_STEP_LIMIT) {
                static std::atomic<unsigned> s_logged{0};
                if (!EventContextIsPlayback() && PathLogAllowed(&s_logged))
                    LogMsg(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)",
                           int(path->mapId), PathsearchBits(start.x), PathsearchBits(start.y),
                           int(start.map), PathsearchBits(goal.x), PathsearchBits(goal.y),
                           int(goal.map));
                break;
            }
            PathSearchNode* next = cur->parent;
            if (next && cur->entry.trap != goal.trap) {
                float lp[2], rp[2];
                if (!Entry(*cur->entry.trap, next->entry.trap, lp, rp)) {
                    static std::atomic<unsigned> s_logged{0};
                    if (!EventContextIsPlayback() && PathLogAllowed(&s_logged))
                        LogMsg(1, "Next pathing trapezoid not found");
                    break;
                }
                const PathTrap* n = next->entry.trap;
                // Worked out on copies, because if the sides cross, the restart needs the corners
                // as they were before this step.
                CCorner newLeft = left, newRight = right;
                float nl[2] = {leftDir[0], leftDir[1]}, nr[2] = {rightDir[0], rightDir[1]};
                const float lx = lp[0] - apex.x, ly = lp[1] - apex.y;
                // A corner is taken only if it keeps or narrows the wedge; otherwise the old one
                // still limits the view.
                if (RobustCross(lx, ly, leftDir[0], leftDir[1]) >= 0) {
                    newLeft = CCorner{PathPoint{lp[0], lp[1], curMap, n}, path->crossings.size()};
                    nl[0] = lx;
                    nl[1] = ly;
                }
                const float rx = rp[0] - apex.x, ry = rp[1] - apex.y;
                if (RobustCross(rx, ry, rightDir[0], rightDir[1]) <= 0) {
                    newRight = CCorner{PathPoint{rp[0], rp[1], curMap, n}, path->crossings.size()};
                    nr[0] = rx;
                    nr[1] = ry;
                }
                const bool leftSet = leftDir[0] != 0 || leftDir[1] != 0;
                // Positive when the right side has swung past the left: left (1, 1) and right (-1,
                // 1) give 2, while left (-1, 1) and right (1, 1) give -2. Right after a new apex
                // there is no left side yet, so nothing can cross.
                if (leftSet && RobustCross(nl[0], nl[1], nr[0], nr[1]) > 0) {
                    // The left corner did not move, so the right side passed over it and the path
                    // bends there. The next branch is the mirror case.
                    if (newLeft.p.x == left.p.x && newLeft.p.y == left.p.y) {
                        right = left;
                        MakeApex(left);
                        cur = NodeOf(left.p.trap);
                    } else if (newRight.p.x == right.p.x && newRight.p.y == right.p.y) {
                        left = right;
                        MakeApex(right);
                        cur = NodeOf(right.p.trap);
                    } else {
                        // Both corners moved on this step. The side whose new corner is nearer
                        // gives the bend, at its corner from before the step.
                        const float dr = (newRight.p.x - apex.x) * (newRight.p.x - apex.x) +
                                         (newRight.p.y - apex.y) * (newRight.p.y - apex.y);
                        const float dl = (newLeft.p.x - apex.x) * (newLeft.p.x - apex.x) +
                                         (newLeft.p.y - apex.y) * (newLeft.p.y - apex.y);
                        // The portal crossing of this step is added again
                        // when the step is retried from the new apex.
                        if (dr <= dl)
                            MakeApex(right);
                        else
                            MakeApex(left);
                        curMap = apex.map;
                    }
                    if (!cur)
                        break;
                    continue;
                }
                left = newLeft;
                right = newRight;
                leftDir[0] = nl[0];
                leftDir[1] = nl[1];
                rightDir[0] = nr[0];
                rightDir[1] = nr[1];
                cur = next;
                continue;
            }
            // In the last trapezoid the goal itself is tested. If it lies outside the wedge, the
            // path bends at that side's corner and the walk repeats from there; with unset
            // directions both tests fail and the goal is written.
            const float gx = goal.x - apex.x, gy = goal.y - apex.y;
            if (RobustCross(gx, gy, leftDir[0], leftDir[1]) < 0) {
                MakeApex(left);
                cur = NodeOf(left.p.trap);
            } else if (RobustCross(gx, gy, rightDir[0], rightDir[1]) > 0) {
                MakeApex(right);
                cur = NodeOf(right.p.trap);
            } else {
                Emit(goal);
                break;
            }
            if (!cur)
                break;
        }
        *pathCount = unsigned(out - begin);
    }
};

void PathFind(PathState* path, const PathPoint& start, PathSearchNode* startNode,
              const PathPoint& goal, unsigned maxCount, unsigned* pathCount, PathPoint* pathArray)
{
    // Filled by position, so the values must stay in the order of the CFunnel fields. The cursor
    // and the start of the array begin equal, which makes the count zero.
    CFunnel funnel{path,     start,      goal,      start,     {},
                   {},       {0, 0},     {0, 0},    start.map, INFINITY,
                   INFINITY, 0xFFFFFFFF, pathArray, pathArray, pathArray + maxCount};
    funnel.Run(startNode, pathCount);
    // An early stop can leave crossings behind in the shared PathState.
    path->crossings.clear();
}

} // namespace

// Fills pathArray with the points after the start, which is not itself written on purpose. A start
// that lies in no trapezoid gives a count of 0.
void PathQueryFind(PathState* path, const PathPoint& start, const PathPoint& goal, float limit,
                   unsigned maxCount, unsigned* pathCount, PathPoint* pathArray)
{
    ASSERT_MSG(maxCount, "maxCount");
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    *pathCount = 0;
    const PathTrap* startTrap = FindBufferTrapezoid(path, start);
    if (!startTrap)
        return;
    PathPoint from{start.x, start.y, start.map, startTrap};
    PathPoint to;
    const PathTrap* goalTrap = PathLocatePoint(path, goal, &to);
    // A trapezoid is convex, so a straight move stays inside it and the goal is the one point
    // needed.
    if (goalTrap && goalTrap == startTrap) {
        pathArray[0] = to;
        *pathCount = 1;
        return;
    }

    CSearch search{path, to, limit};
    search.Open(startTrap, nullptr, from, 0, 0);
    PathSearchNode* nearest = nullptr;
    float nearestDist = INFINITY;
    bool done = false;
    while (PathSearchNode* node = path->queue.Dequeue()) {
        // Closed nodes are skipped when neighbours are expanded, so a trapezoid is expanded once
        // at most.
        node->closed = 1;
        if (goalTrap && node->entry.trap == goalTrap) {
            ReverseChain(node);
            // After the reversal the start's node heads the chain. The funnel also looks nodes up
            // in nodeTable, so Cleanup has to wait until it is done.
            PathFind(path, from, path->nodeTable[startTrap->serial], to, maxCount, pathCount,
                     pathArray);
            done = true;
            break;
        }
        // Remembers the expanded trapezoid closest to the goal for when the queue runs dry; on a
        // tie the earlier one stays.
        const float d = PathTrapDistSq(*node->entry.trap, to.x, to.y);
        if (d < nearestDist) {
            nearestDist = d;
            nearest = node;
        }
        search.Expand(node);
    }
    if (!done) {
        // The goal's trapezoid was not reached, but one that contains the same x and y was. The
        // path ends there, with the goal point given that trapezoid's map.
        if (nearest && PathTrapContains(*nearest->entry.trap, to.x, to.y)) {
            ReverseChain(nearest);
            const PathPoint end{goal.x, goal.y, nearest->entry.map, nearest->entry.trap};
            PathFind(path, from, path->nodeTable[startTrap->serial], end, maxCount, pathCount,
                     pathArray);
        } else {
            // Nothing reached contains the goal, so the move is made in its direction instead. A
            // goal equal to the start leaves the direction at zero and avoids dividing by it.
            float dir[2] = {goal.x - start.x, goal.y - start.y};
            const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
            if (len > 0) {
                dir[0] /= len;
                dir[1] /= len;
            }
            // The search state is reset before PathDir runs, and this branch returns without
            // reaching the Cleanup at the end.
            search.Cleanup();
            PathDir(path, start, dir, limit, 1, maxCount, pathCount, pathArray);
            return;
        }
    }
    search.Cleanup();
}
