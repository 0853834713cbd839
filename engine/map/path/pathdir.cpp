// Straight walks through the path maps: straight legs through trapezoids and
// portals, and slides along the walls met on the way.
#include "engine/map/path/pathint.h"

#include "base/rtl/rtllog.h"
#include "engine/event/event.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Edge codes run clockwise from the top: 0 top, 1 right, 2 bottom, 3 left. Adding 2 modulo 4 gives
// the facing edge, and EDGE_NONE lies outside that range so it can't match a real edge. Y grows
// upward, so topY is the larger value.
const int EDGES = 4;
const int EDGE_NONE = 4;
const unsigned LEG_LIMIT = 500;
const unsigned SLIDE_LIMIT = 500;
const unsigned PASS_LIMIT = 500;
const unsigned EDGE_STEP_LIMIT = 20;
const float ALMOST_ONE = 0.999999f;
// First index is the slide's reverse flag, second the edge just looked at. NextPiece uses it to
// carry on in a neighbour: going forward through a top edge (0) gives 3, the neighbour's left
// edge, and in reverse it gives 1, the right edge.
const int NEXT_EDGE[2][EDGES] = {{3, 0, 1, 2}, {1, 2, 3, 0}};

// Shared by all walks and all limits, so the first limit reached outside playback is the one that
// gets logged.
std::atomic<bool> s_boundLogged{false};

// Gives the raw bits of a float, so that the log lines show the exact value instead of a rounded
// decimal.
uint32_t Bits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// One stretch of wall. It runs clockwise from (sx, sy) to (ex, ey), with the trapezoid's inside on
// its right hand, and (vx, vy) is end minus start. When reverse is set, the slide heads for the
// start point instead of the end point.
struct CPiece
{
    bool reverse;
    float sx, sy, ex, ey, vx, vy;
    int edge;
    uint32_t map;
    const PathTrap* trap;
};

// State of one walk. Leg moves straight from trapezoid to trapezoid until the distance is used up
// or a wall stops it, in which case barrier is set. Slide then follows that wall piece by piece
// through NextPiece, until the direction leads off the wall again, the way turns back or the
// distance runs out. PathDir alternates the two. Both advance x and y, take what they cover from
// remaining, and append points through Write.
struct CWalk
{
    PathState* path;
    // The caller's start point, kept for the log lines; the moving position is in x, y, map and
    // trap.
    PathPoint start;
    float dx, dy;
    float x, y;
    uint32_t map;
    const PathTrap* trap;
    // Distance still to go. Zero is the signal that the walk has ended, both here and in PathDir's
    // loop.
    float remaining;
    // Edges of trap, each as start x, start y, vector x, vector y. SetupEdges must run again
    // whenever trap changes, before ChooseExit reads them.
    float edge[EDGES][4];
    int prevExit = EDGE_NONE;
    CPiece barrier{};
    PathPoint* begin;
    PathPoint* out;
    PathPoint* end;

    void LogBound(unsigned bound)
    {
        // Playback is tested first, so a playback run doesn't use up the single log line.
        if (EventContextIsPlayback() || s_boundLogged.exchange(true))
            return;
        LogMsg(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", int(path->mapId),
               Bits(start.x), Bits(start.y), int(start.map), Bits(dx), Bits(dy), int(bound));
    }
    void LogMessage()
    {
        static std::atomic<unsigned> s_logged{0};
        if (EventContextIsPlayback() || !PathLogAllowed(&s_logged))
            return;
        LogMsg(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", int(path->mapId), Bits(start.x),
               Bits(start.y), int(start.map), Bits(dx), Bits(dy));
    }

    // Appends the current position. Once the caller's array is full, further points are dropped
    // while the walk itself goes on.
    void Write()
    {
        if (out == end)
            return;
        // A repeated position adds no second point. If the map differs, as after a portal
        // crossing, the last point is replaced so that it names the map being entered.
        if (out > begin && out[-1].x == x && out[-1].y == y) {
            if (out[-1].map == map)
                return;
            out[-1] = PathPoint{x, y, map, trap};
            return;
        }
        *out++ = PathPoint{x, y, map, trap};
    }

    // Lists the four edges clockwise, each one starting where the one before it ends. The sign
    // tests in Slide and the start and end of barrier pieces depend on this order.
    void SetupEdges()
    {
        const PathTrap& t = *trap;
        const float e[EDGES][4] = {
            {t.topLeftX, t.topY, t.topRightX - t.topLeftX, 0},
            {t.topRightX, t.topY, t.bottomRightX - t.topRightX, t.bottomY - t.topY},
            {t.bottomRightX, t.bottomY, t.bottomLeftX - t.bottomRightX, 0},
            {t.bottomLeftX, t.bottomY, t.topLeftX - t.bottomLeftX, t.topY - t.bottomY},
        };
        std::memcpy(edge, e, sizeof(edge));
    }

    // Records the wall piece that was hit and picks the slide's heading from the sign of the
    // direction's component along it. A head-on hit or a zero-length piece gives 0 and counts as
    // reverse.
    void SetBarrier(float sx, float sy, float ex, float ey, int code)
    {
        barrier = CPiece{false, sx, sy, ex, ey, ex - sx, ey - sy, code, map, trap};
        const float len = std::sqrt(barrier.vx * barrier.vx + barrier.vy * barrier.vy);
        const float along = len > 0 ? (dx * barrier.vx + dy * barrier.vy) / len : 0.0f;
        barrier.reverse = along <= 0;
    }

    // Chooses the exit edge; false when there is none.
    bool ChooseExit(int* outEdge, float* outT)
    {
        // The edge facing the last exit is the one the walk has just come in by, so it is left
        // out; otherwise the walk could turn straight back through it.
        const int opposite = prevExit == EDGE_NONE ? EDGE_NONE : (prevExit + 2) % EDGES;
        // The direction rules out one horizontal edge, so at most three edges are tried, which is
        // also the size of joined.
        const int candidates[3] = {dy > 0 ? 0 : 2, 3, 1};
        int joined[3];
        int joinedCount = 0;
        float bestT = 0;
        int missEdge = -1;
        float missT = 0, bestMiss = INFINITY;
        for (int e : candidates) {
            if (e == opposite)
                continue;
            const float vx = edge[e][2], vy = edge[e][3];
            // Zero means that the direction is parallel to the edge or the edge has no length, so
            // there is no single crossing point and the divisions below must be skipped.
            const float denom = dx * vy - dy * vx;
            if (denom == 0)
                continue;
            const float wx = edge[e][0] - x, wy = edge[e][1] - y;
            // Here t is the distance along the direction and u the fraction along the edge. In a
            // square from 0 to 10, from (5, 5) with direction (0.6, 0.8), the top gives t = 6.25
            // and u = 0.875. The right edge gives t = 8.33 but u = -0.17, so it is missed.
            const float t = (wx * vy - wy * vx) / denom;
            const float u = (wx * dy - wy * dx) / denom;
            const float miss = u < 0 ? -u : u > 1 ? u - 1 : 0;
            // Remembers the edge that was missed by the least, as a fallback for when rounding
            // leaves no edge within the tolerance.
            if (miss < bestMiss) {
                bestMiss = miss;
                missEdge = e;
                missT = t;
            }
            if (u < -0.001f || u > 1.001f)
                continue;
            // The farthest hit wins, because the line also meets the outline where it enters. Hits
            // within 0.01 of each other are kept as a tie: with bestT at 5, a t of 5.005 joins it,
            // while 5.02 replaces it.
            if (!joinedCount || t > bestT + 0.01f) {
                joined[0] = e;
                joinedCount = 1;
                bestT = t;
            } else if (t >= bestT - 0.01f) {
                joined[joinedCount++] = e;
            }
        }
        if (!joinedCount) {
            if (missEdge < 0)
                return false;
            *outEdge = missEdge;
            *outT = missT;
            return true;
        }
        int chosen = joined[0];
        // A tie means that the edges meet near a corner. The corner nearest the current position
        // is taken, and the edge whose unit vector away from it best agrees with the direction is
        // chosen.
        if (joinedCount > 1) {
            const PathTrap& t = *trap;
            const bool top = std::fabs(y - t.topY) < std::fabs(y - t.bottomY);
            const float l = top ? t.topLeftX : t.bottomLeftX,
                        r = top ? t.topRightX : t.bottomRightX;
            const float cx = std::fabs(x - l) <= std::fabs(x - r) ? l : r;
            const float cy = top ? t.topY : t.bottomY;
            float bestDot = -INFINITY;
            for (int i = 0; i < joinedCount; ++i) {
                const int e = joined[i];
                // With no height, the side edges have no usable direction. If every tied edge is
                // skipped, the first one stays chosen.
                if ((e == 1 || e == 3) && t.topY == t.bottomY)
                    continue;
                float vx = edge[e][2], vy = edge[e][3];
                const float len = std::sqrt(vx * vx + vy * vy);
                if (len == 0)
                    continue;
                vx /= len;
                vy /= len;
                // An edge that doesn't start at the corner is taken as ending there, so it is
                // flipped to point away from it.
                if (!(std::fabs(edge[e][0] - cx) <= 0.01f && std::fabs(edge[e][1] - cy) <= 0.01f)) {
                    vx = -vx;
                    vy = -vy;
                }
                const float d = vx * dx + vy * dy;
                if (d > bestDot) {
                    bestDot = d;
                    chosen = e;
                }
            }
        }
        *outEdge = chosen;
        *outT = bestT;
        return true;
    }

    // Crosses a horizontal edge (top when `top`); true when the walk goes on
    // into a neighbour, false when it met a barrier (set).
    bool CrossHorizontal(bool top)
    {
        const PathTrap& t = *trap;
        // Neighbour 0 is the left one and neighbour 1 the right one; the tests below need that
        // order. Whatever part of the edge they leave uncovered is wall.
        const PathTrap* const* n = top ? t.above : t.below;
        const float ey = top ? t.topY : t.bottomY;
        const float l = top ? t.topLeftX : t.bottomLeftX, r = top ? t.topRightX : t.bottomRightX;
        const int code = top ? 0 : 2;
        auto piece = [&](float a, float b) {
            // Pieces run left to right on the top edge, right to left below.
            if (top)
                SetBarrier(a, ey, b, ey, code);
            else
                SetBarrier(b, ey, a, ey, code);
            return false;
        };
        auto enter = [&](const PathTrap* next) {
            trap = next;
            SetupEdges();
            return true;
        };
        if (!n[0])
            return piece(l, r);
        auto lo = [&](const PathTrap* o) {
            return std::fmax(l, top ? o->bottomLeftX : o->topLeftX);
        };
        auto hi = [&](const PathTrap* o) {
            return std::fmin(r, top ? o->bottomRightX : o->topRightX);
        };
        // A neighbour should touch this edge at the same height. A mismatch is logged, but the
        // walk carries on.
        for (int i = 0; i < 2; ++i)
            if (n[i] && std::fabs((top ? n[i]->bottomY : n[i]->topY) - ey) >= 0.01f)
                LogMessage();
        // The opening is the overlap of this edge with the neighbour's facing edge. With an edge
        // from 0 to 10 and openings 0 to 4 and 6 to 10, x = 5 meets the wall piece from 4 to 6.
        const float lo1 = lo(n[0]), hi1 = hi(n[0]);
        if (!n[1]) {
            if (lo1 > x)
                return piece(l, lo1);
            if (x <= hi1)
                return enter(n[0]);
            return piece(hi1, r);
        }
        const float lo2 = lo(n[1]), hi2 = hi(n[1]);
        if (lo1 > x)
            return piece(l, lo1);
        if (x > hi2)
            return piece(hi2, r);
        // Exactly where two openings touch, both would accept x, so the horizontal direction
        // decides.
        if (x == hi1 && x == lo2)
            return enter(dx > 0 ? n[1] : n[0]);
        if (x <= hi1)
            return enter(n[0]);
        if (x >= lo2)
            return enter(n[1]);
        return piece(hi1, lo2);
    }

    // Goes through a side edge if it is a portal with a paired side in a map that isn't disabled.
    // Otherwise the whole side becomes the barrier.
    bool CrossSide(bool right)
    {
        const PathTrap& t = *trap;
        const PathPortal* portal = PathTrapPortal(path, map, right ? t.portalRight : t.portalLeft);
        if (portal && !PathIsMapDisabled(path, portal->otherMap) && portal->pair) {
            const PathPortal* pair = portal->pair;
            for (uint32_t i = 0; i < pair->trapCount; ++i) {
                const PathTrap* o = pair->traps[i];
                const float ax = right ? o->topLeftX : o->topRightX, ay = o->topY;
                const float bx = right ? o->bottomLeftX : o->bottomRightX, by = o->bottomY;
                const float vx = bx - ax, vy = by - ay;
                const float len = vx * vx + vy * vy;
                // Projects the position onto the other trapezoid's facing side, as a fraction from
                // its top. The slack of 0.01 at both ends allows for small differences between the
                // two maps' coordinates.
                const float s = len > 0 ? ((x - ax) * vx + (y - ay) * vy) / len : 0.0f;
                if (s >= -0.01f && s <= 1.01f) {
                    map = portal->otherMap;
                    trap = o;
                    SetupEdges();
                    // Written after map and trap have changed, so the point belongs to the map
                    // being entered.
                    Write();
                    return true;
                }
            }
        }
        if (right)
            SetBarrier(t.topRightX, t.topY, t.bottomRightX, t.bottomY, 1);
        else
            SetBarrier(t.bottomLeftX, t.bottomY, t.topLeftX, t.topY, 3);
        return false;
    }

    // Allows 1024 units around the map rectangle, with the upper bounds excluded.
    bool InRect() const
    {
        const float* rc = path->rect;
        return rc[0] - 1024 <= x && x < rc[2] + 1024 && rc[1] - 1024 <= y && y < rc[3] + 1024;
    }

    // One straight leg; false when it fails.
    bool Leg()
    {
        // A new leg has no entry edge yet. A value left from the leg before would make ChooseExit
        // skip an edge that may be the right one.
        prevExit = EDGE_NONE;
        for (unsigned crossings = 0;; ++crossings) {
            if (crossings >= LEG_LIMIT) {
                LogBound(LEG_LIMIT);
                return false;
            }
            int e;
            float t;
            if (!ChooseExit(&e, &t))
                return false;
            const PathTrap& tr = *trap;
            float exX, exY;
            bool clamped = false;
            if (e == 0 || e == 2) {
                const float lo = e == 0 ? tr.topLeftX : tr.bottomLeftX;
                const float hi = e == 0 ? tr.topRightX : tr.bottomRightX;
                const float raw = x + t * dx;
                exX = Clamp(raw, lo, hi);
                // A clamped exit is off the straight line, so t no longer measures the way to it
                // and the real distance is computed below.
                clamped = exX != raw;
                exY = e == 0 ? tr.topY : tr.bottomY;
            } else {
                exX = x + t * dx;
                exY = y + t * dy;
                // Past the end of a side edge, the exit snaps to that corner, so the position
                // stays on the trapezoid.
                if (exY > tr.topY) {
                    exX = e == 1 ? tr.topRightX : tr.topLeftX;
                    exY = tr.topY;
                    clamped = true;
                } else if (exY < tr.bottomY) {
                    exX = e == 1 ? tr.bottomRightX : tr.bottomLeftX;
                    exY = tr.bottomY;
                    clamped = true;
                }
            }
            // Using t as a distance relies on a direction of length one. A slightly negative t,
            // from a position just outside the edge, counts as no movement.
            const float dist = clamped ? std::sqrt((exX - x) * (exX - x) + (exY - y) * (exY - y))
                                       : std::fmax(t, 0.0f);
            if (dist > remaining) {
                x += remaining * dx;
                y += remaining * dy;
                remaining = 0;
            } else {
                x = exX;
                y = exY;
                remaining -= dist;
            }
            prevExit = e;
            // Also true when the distance ends exactly on the edge; the edge is then not crossed.
            // An end outside the padded rectangle is left out of the list, yet the leg still
            // succeeds.
            if (remaining == 0) {
                if (InRect())
                    Write();
                return true;
            }
            const bool onward = e == 0 || e == 2 ? CrossHorizontal(e == 0) : CrossSide(e == 1);
            // Returns with remaining above zero and barrier set, which is what Slide needs to
            // start.
            if (!onward) {
                Write();
                return true;
            }
        }
    }

    // The next barrier piece from the end of the current one; false when
    // the search fails.
    bool NextPiece(CPiece* piece)
    {
        // The search keeps its own trapezoid and map in t and m, and leaves the walk's alone until
        // Slide accepts the piece.
        const bool r = barrier.reverse;
        const PathTrap* t = barrier.trap;
        uint32_t m = barrier.map;
        // A top edge with no width and no neighbour is just a point, as in a triangle, so the
        // search goes straight to the opposite side edge.
        auto topCond = [&](const PathTrap* tt) {
            return tt->above[0] || tt->topRightX != tt->topLeftX;
        };
        auto bottomCond = [&](const PathTrap* tt) {
            return tt->below[0] || tt->bottomRightX != tt->bottomLeftX;
        };
        int k;
        switch (barrier.edge) {
            case 0:
                k = r ? 3 : 1;
                break;
            case 2:
                k = r ? 1 : 3;
                break;
            case 1:
                k = !r ? (bottomCond(t) ? 2 : 3) : (topCond(t) ? 0 : 3);
                break;
            default:
                k = !r ? (topCond(t) ? 0 : 1) : (bottomCond(t) ? 2 : 1);
                break;
        }
        // Each turn looks at one edge k of t. It returns a wall piece or moves on to another edge,
        // neighbour or map; the limit stops a search that goes round in circles.
        for (unsigned steps = 0;; ++steps) {
            if (steps >= EDGE_STEP_LIMIT) {
                LogBound(EDGE_STEP_LIMIT);
                return false;
            }
            if (!t) {
                LogMessage();
                return false;
            }
            auto make = [&](float sx, float sy, float ex, float ey) {
                *piece = CPiece{r, sx, sy, ex, ey, ex - sx, ey - sy, k, m, t};
                return true;
            };
            if (k == 0 || k == 2) {
                // In u = s × x the bottom edge reads like the top edge.
                const bool top = k == 0;
                // For the bottom edge, s = -1 turns a span from 0 to 10 into -10 to 0, and the
                // neighbours swap places. Forward then means growing u on both edges, so one set
                // of comparisons serves both. Multiplying by s again gives x back.
                const float s = top ? 1.0f : -1.0f;
                const float ey = top ? t->topY : t->bottomY;
                const float c0 = s * (top ? t->topLeftX : t->bottomRightX);
                const float c1 = s * (top ? t->topRightX : t->bottomLeftX);
                const PathTrap* const* nb = top ? t->above : t->below;
                const PathTrap* n1 = nb[1] ? (top ? nb[0] : nb[1]) : nb[0];
                const PathTrap* n2 = nb[1] ? (top ? nb[1] : nb[0]) : nullptr;
                const float u = s * x;
                auto ov = [&](const PathTrap* o, float* lo, float* hi) {
                    const float a = std::fmax(top ? t->topLeftX : t->bottomLeftX,
                                              top ? o->bottomLeftX : o->topLeftX);
                    const float b = std::fmin(top ? t->topRightX : t->bottomRightX,
                                              top ? o->bottomRightX : o->topRightX);
                    *lo = std::fmin(s * a, s * b);
                    *hi = std::fmax(s * a, s * b);
                };
                auto into = [&](const PathTrap* o) {
                    t = o;
                    k = NEXT_EDGE[r][top ? 0 : 2];
                };
                if (!n1)
                    return make(s * c0, ey, s * c1, ey);
                float lo1, hi1;
                ov(n1, &lo1, &hi1);
                // On an exact tie the heading decides. At the low end of the opening, a reverse
                // slide goes on along the wall before it, while a forward slide turns into the
                // neighbour.
                if (lo1 > u || (lo1 == u && r && c0 < lo1))
                    return make(s * c0, ey, s * lo1, ey);
                if (n2) {
                    float lo2, hi2;
                    ov(n2, &lo2, &hi2);
                    if (hi2 < u || (hi2 == u && !r && hi2 < c1))
                        return make(s * hi2, ey, s * c1, ey);
                    // Where the two openings touch, u equals both hi1 and lo2: reverse takes the
                    // first neighbour, and forward falls through to the second. With a gap between
                    // them, the gap is returned as wall.
                    if (u < hi1 || (u == hi1 && r))
                        into(n1);
                    else if (!(u > lo2) && (u != lo2 || r))
                        return make(s * hi1, ey, s * lo2, ey);
                    else
                        into(n2);
                } else {
                    if (hi1 < u || (hi1 == u && !r && hi1 < c1))
                        return make(s * hi1, ey, s * c1, ey);
                    into(n1);
                }
                continue;
            }
            const bool right = k == 1;
            const float tx = right ? t->topRightX : t->topLeftX;
            const float bx = right ? t->bottomRightX : t->bottomLeftX;
            const bool atTop = std::fabs(x - tx) <= 0.01f && std::fabs(y - t->topY) <= 0.01f;
            const bool atBottom = std::fabs(x - bx) <= 0.01f && std::fabs(y - t->bottomY) <= 0.01f;
            // The wall doesn't continue along this side, so the next edge is tried. Say a forward
            // slide enters a neighbour above at x = 4 whose bottom edge runs from 0 to 10. Its
            // left corner at 0 doesn't match, so the bottom edge is next, and with one neighbour
            // below, spanning 4 to 8, the piece from 4 to 0 is returned.
            if (!atTop && !atBottom) {
                k = NEXT_EDGE[r][right ? 1 : 3];
                continue;
            }
            const PathPortal* portal =
                PathTrapPortal(path, m, right ? t->portalRight : t->portalLeft);
            if (portal && portal->pair && !PathIsMapDisabled(path, portal->otherMap)) {
                const PathPortal* pair = portal->pair;
                // Forward and reverse swap on the right side.
                const bool forward = right ? r : !r;
                const PathTrap* chosen = nullptr;
                if (forward) {
                    for (uint32_t i = 0; i < pair->trapCount; ++i)
                        if (pair->traps[i]->bottomY == y)
                            chosen = pair->traps[i];
                    if (!chosen)
                        for (uint32_t i = 0; i < pair->trapCount && !chosen; ++i)
                            if (pair->traps[i]->bottomY < y)
                                chosen = pair->traps[i];
                } else {
                    for (uint32_t i = 0; i < pair->trapCount && !chosen; ++i)
                        if (pair->traps[i]->bottomY <= y)
                            chosen = pair->traps[i];
                }
                // Edge k is kept on purpose. In the other map the position is normally not at a
                // corner of that same side, so the corner test above then moves on to the top or
                // bottom edge there.
                if (chosen) {
                    t = chosen;
                    m = portal->otherMap;
                    continue;
                }
            }
            if (right)
                return make(t->topRightX, t->topY, t->bottomRightX, t->bottomY);
            return make(t->bottomLeftX, t->bottomY, t->topLeftX, t->topY);
        }
    }

    // Slides along the current barrier; false when it fails.
    bool Slide()
    {
        for (unsigned steps = 0;; ++steps) {
            if (steps >= SLIDE_LIMIT) {
                LogBound(SLIDE_LIMIT);
                return false;
            }
            const float tx = barrier.reverse ? barrier.sx : barrier.ex;
            const float ty = barrier.reverse ? barrier.sy : barrier.ey;
            const float dist = std::sqrt((tx - x) * (tx - x) + (ty - y) * (ty - y));
            // Remaining is above zero here, so dist is too and the divisions can't be by zero.
            if (dist > remaining) {
                x += remaining * (tx - x) / dist;
                if (barrier.vy != 0)
                    y += remaining * (ty - y) / dist;
                remaining = 0;
            } else {
                x = tx;
                y = ty;
                remaining -= dist;
            }
            if (remaining == 0) {
                Write();
                return true;
            }
            CPiece next;
            unsigned zero = 0;
            // Zero-length pieces give no direction to slide along. Each becomes the barrier so
            // that the search continues from it, with a limit on how many are passed.
            for (;;) {
                if (!NextPiece(&next))
                    return false;
                if (next.vx != 0 || next.vy != 0)
                    break;
                barrier = next;
                if (++zero >= SLIDE_LIMIT) {
                    LogBound(SLIDE_LIMIT);
                    return false;
                }
            }
            const float len2 = next.vx * next.vx + next.vy * next.vy;
            // Pieces shorter than 0.01 skip the direction tests and are simply slid along, as
            // their direction is too inexact to decide on.
            if (len2 >= 0.0001f) {
                const float len = std::sqrt(len2);
                const float nx = next.vx / len, ny = next.vy / len;
                float along = nx * dx + ny * dy;
                if (next.reverse)
                    along = -along;
                // A negative cross product means that the direction points into the trapezoid,
                // away from the wall. For a top piece (1, 0), direction (0.6, -0.8) gives -0.8 and
                // the walk leaves the wall. A change of map ends the slide too, and PathDir starts
                // a new leg from there.
                if (nx * dy - ny * dx < 0 || next.map != map) {
                    map = next.map;
                    trap = next.trap;
                    Write();
                    // The next Leg reads edge, which must match the new trapezoid.
                    SetupEdges();
                    return true;
                }
                // The wall turns back against the direction, so following it would lose ground.
                // Clearing remaining ends the walk here, in a successful state.
                if (along < 0) {
                    map = next.map;
                    trap = next.trap;
                    Write();
                    remaining = 0;
                    return true;
                }
            }
            // A bend in the wall gets a point of its own; pieces in line with each other are
            // joined without one.
            if (next.vx * barrier.vy - next.vy * barrier.vx != 0) {
                map = next.map;
                trap = next.trap;
                Write();
            }
            barrier = next;
        }
    }
};

} // namespace

// Leaves pathCount at 0 on every failure, even if points are already in pathArray, so the array
// counts for nothing unless the count is set. The direction must have length one. The start itself
// isn't added as a first point.
void PathDir(PathState* path, const PathPoint& start, const float dir[2], float distance,
             unsigned mode, unsigned maxCount, unsigned* pathCount, PathPoint* pathArray)
{
    *pathCount = 0;
    PathPoint located;
    if (!PathLocatePoint(path, start, &located))
        return;
    // The values go by the order of CWalk's fields, so a field added or moved there must be
    // matched here.
    CWalk w{path,      start,       dir[0],       dir[1],    located.x,
            located.y, located.map, located.trap, distance,  {},
            EDGE_NONE, {},          pathArray,    pathArray, pathArray + maxCount};
    // Keeps the direction off both axes, so no horizontal or vertical edge is exactly parallel to
    // it. The pair 0.999999 and 0.001 still has a length of almost exactly one.
    if (std::fabs(w.dy) < 0.001f) {
        w.dx = w.dx > 0 ? ALMOST_ONE : -ALMOST_ONE;
        w.dy = 0.001f;
    } else if (std::fabs(w.dx) < 0.001f) {
        w.dx = 0.001f;
        w.dy = w.dy > 0 ? ALMOST_ONE : -ALMOST_ONE;
    }
    w.SetupEdges();
    if (!w.Leg())
        return;
    // Mode 0 slides along walls; with other values the walk ends at the first wall, and the points
    // so far are returned.
    if (mode == 0) {
        const PathTrap* passStart = nullptr;
        for (unsigned passes = 0; w.remaining != 0; ++passes) {
            // Two passes in a row starting in the same trapezoid are taken as no progress. The
            // loop ends, and the points collected so far still count.
            if (w.trap == passStart)
                break;
            passStart = w.trap;
            if (!w.Slide())
                return;
            if (w.remaining == 0)
                break;
            if (passes + 1 >= PASS_LIMIT) {
                w.LogBound(PASS_LIMIT);
                return;
            }
            if (!w.Leg())
                return;
        }
    }
    *pathCount = unsigned(w.out - w.begin);
}

// Checks the output pointers and answers a zero maxCount with an empty path, without walking.
void PathQueryDir(PathState* path, const PathPoint& start, const float dir[2], float distance,
                  unsigned mode, unsigned maxCount, unsigned* pathCount, PathPoint* pathArray)
{
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    if (!maxCount) {
        *pathCount = 0;
        return;
    }
    PathDir(path, start, dir, distance, mode, maxCount, pathCount, pathArray);
}
