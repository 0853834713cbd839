// Segment BSP used while a map index's segments are inserted.
#include "engine/map/path/pathbsp.h"

#include <algorithm>
#include <cmath>

using IPath::BspCut;
using IPath::BspNode;
using IPath::BspSegment;
using IPath::RangeEntry;

namespace {

// Adds [t0, t1] to the sorted range list, merging every range that overlaps
// or touches it.
void PathBspAddRange(CPathBsp* bsp, double t0, double t1)
{
    // Ranges ending strictly before t0 are stepped over, so one that ends exactly at t0 is still
    // merged below. Going through the link pointer treats the list head and later entries alike.
    RangeEntry** link = &bsp->m_ranges;
    while (*link && (*link)->t1 < t0)
        link = &(*link)->next;
    // Absorb every range overlapping or touching [t0, t1].
    while (*link && (*link)->t0 <= t1) {
        RangeEntry* r = *link;
        // The loop tests the widened t1 next, so one call can bridge several ranges: adding [0.3,
        // 0.5] to [0.1, 0.3] and [0.5, 0.6] leaves the single range [0.1, 0.6].
        t0 = std::min(t0, r->t0);
        t1 = std::max(t1, r->t1);
        *link = r->next;
        BlockPoolFree(&bsp->m_rangePool, r);
    }
    auto* entry = static_cast<RangeEntry*>(
        BlockPoolAlloc(&bsp->m_rangePool, sizeof(RangeEntry), "path bsp range"));
    entry->t0 = t0;
    entry->t1 = t1;
    entry->next = *link;
    *link = entry;
}

void PathBspClearRanges(CPathBsp* bsp)
{
    while (RangeEntry* r = bsp->m_ranges) {
        bsp->m_ranges = r->next;
        BlockPoolFree(&bsp->m_rangePool, r);
    }
}

BspNode* PathBspNewNode(CPathBsp* bsp, const BspSegment& seg)
{
    auto* node =
        static_cast<BspNode*>(BlockPoolAlloc(&bsp->m_nodePool, sizeof(BspNode), "path bsp node"));
    node->seg = seg;
    // Null children are the empty slots that a later PathBspCutSegment collects and fills.
    node->child[0] = nullptr;
    node->child[1] = nullptr;
    return node;
}

double PathBspSide(const BspSegment& n, double x, double y)
{
    // The sign picks the child: for n going straight down from (0, 0) with dx 0 and dy -1, the
    // point (1, 0) gives -1, the negative side, child 0.
    return (x - n.startX) * n.dy - (y - n.startY) * n.dx;
}

} // namespace

CPathBsp::~CPathBsp()
{
    PathBspReset(this);
}

void PathBspReset(CPathBsp* bsp)
{
    BlockPoolDestroy(&bsp->m_nodePool);
    BlockPoolDestroy(&bsp->m_rangePool);
    // The root, the ranges and the pointers in the stack and slot lists all refer to pool memory,
    // so they must be dropped together with the pools.
    bsp->m_root = nullptr;
    bsp->m_ranges = nullptr;
    bsp->m_stack.clear();
    bsp->m_emptySlots.clear();
    bsp->m_cuts.clear();
}

BspSegment PathBspMakeSegment(double startX, double startY, double endX, double endY)
{
    return BspSegment{startX, startY, endX, endY, endX - startX, endY - startY};
}

void PathBspCutSegment(CPathBsp* bsp, const BspSegment& s, std::vector<BspCut>* cuts)
{
    if (!bsp->m_root) {
        bsp->m_root = PathBspNewNode(bsp, s);
        cuts->push_back({0.0, true});
        cuts->push_back({1.0, true});
        return;
    }

    PathBspClearRanges(bsp);
    std::vector<BspCut>& found = bsp->m_cuts;
    found.clear();
    // Until the sort below, entry 0 is the start of S and entry 1 its end; the tests clear isNew
    // through these fixed positions.
    found.push_back({0.0, true});
    found.push_back({1.0, true});
    bsp->m_emptySlots.clear();
    bsp->m_stack.clear();
    bsp->m_stack.push_back(bsp->m_root);

    const double ax = s.startX, ay = s.startY;
    const double bx = s.endX, by = s.endY;
    const double vx = s.dx, vy = s.dy;

    while (!bsp->m_stack.empty()) {
        BspNode* node = bsp->m_stack.back();
        bsp->m_stack.pop_back();
        while (node) {
            const BspSegment& n = node->seg;
            bool both = false;
            // Cross product of the two directions: zero means parallel, otherwise it is the common
            // divisor of t and u.
            const double d = vx * n.dy - vy * n.dx;
            if (d == 0.0) {
                if ((n.endX - ax) * vy == vx * (n.endY - ay)) {
                    // On the node's line: its ends along S, and the covered range.
                    if ((ax == n.startX && ay == n.startY) || (ax == n.endX && ay == n.endY))
                        found[0].isNew = false;
                    if ((bx == n.startX && by == n.startY) || (bx == n.endX && by == n.endY))
                        found[1].isNew = false;
                    double ts, te;
                    // Dividing by the larger component keeps the divisor away from zero for a
                    // segment of nonzero length. With S from (0, 0) to (10, 0) and a node from (4,
                    // 0) to (6, 0), ts is 0.4 and te is 0.6.
                    if (std::fabs(vx) <= std::fabs(vy)) {
                        ts = (n.startY - ay) / vy;
                        te = (n.endY - ay) / vy;
                    } else {
                        ts = (n.startX - ax) / vx;
                        te = (n.endX - ax) / vx;
                    }
                    const double t0 = std::min(ts, te), t1 = std::max(ts, te);
                    if (t0 > 0.0 && t0 < 1.0)
                        found.push_back({t0, false});
                    if (t1 > 0.0) {
                        if (t1 < 1.0)
                            found.push_back({t1, false});
                        if (t0 < 1.0)
                            PathBspAddRange(bsp, t0, t1);
                    }
                }
            } else {
                // The crossing point lies at t along S and at u along the node's segment. Only a u
                // within 0 to 1 yields a cut, and u of exactly 0 or 1 means an existing end is
                // hit, so the point is not new.
                const double t = ((ay - n.startY) * n.dx - n.dy * (ax - n.startX)) / d;
                const double u = (vx * (ay - n.startY) - vy * (ax - n.startX)) / d;
                if (t == 0.0) {
                    if (u == 0.0 || u == 1.0)
                        found[0].isNew = false;
                } else if (t == 1.0) {
                    if (u == 0.0 || u == 1.0)
                        found[1].isNew = false;
                } else if (t > 0.0 && t < 1.0) {
                    if (u == 0.0 || u == 1.0)
                        found.push_back({t, false});
                    else if (u > 0.0 && u < 1.0)
                        found.push_back({t, true});
                    // S passes through the node's line even when it misses the node's segment, so
                    // it has parts on both sides.
                    both = true;
                }
            }
            if (!both) {
                const double sa = PathBspSide(n, ax, ay);
                const double sb = PathBspSide(n, bx, by);
                // One child suffices only if both ends lie strictly on the same side. An end on
                // the line, or a collinear S, leaves side at -1 and sends the search into both
                // children.
                int side = -1;
                if (sa < 0.0 && sb < 0.0)
                    side = 0;
                else if (sa > 0.0 && sb > 0.0)
                    side = 1;
                if (side >= 0) {
                    if (node->child[side]) {
                        node = node->child[side];
                        continue;
                    }
                    // The address of the link is kept, not a node. The slots are filled only after
                    // the walk, so the new segment is never tested against itself.
                    bsp->m_emptySlots.push_back(&node->child[side]);
                    break;
                }
            }
            // Both children.
            for (int side = 0; side < 2; ++side) {
                if (node->child[side])
                    bsp->m_stack.push_back(node->child[side]);
                else
                    bsp->m_emptySlots.push_back(&node->child[side]);
            }
            break;
        }
    }

    // Touching ranges have been merged, so S is fully covered only if one single range spans 0 to
    // 1.
    const RangeEntry* first = bsp->m_ranges;
    while (first && first->t1 < 0.0)
        first = first->next;
    if (first && first->t0 <= 0.0 && first->t1 >= 1.0)
        return; // lies on earlier segments

    std::sort(found.begin(), found.end(),
              [](const BspCut& a, const BspCut& b) { return a.t < b.t; });
    // Duplicates are looked for only from here on, so entries already in the caller's list are
    // left alone.
    const size_t base = cuts->size();
    for (const BspCut& c : found) {
        const RangeEntry* r = bsp->m_ranges;
        while (r && !(r->t1 > c.t))
            r = r->next;
        // Cuts strictly inside a covered range are dropped, while those at its ends stay.
        if (r && r->t0 < c.t && c.t < r->t1)
            continue;
        if (cuts->size() > base && cuts->back().t == c.t) {
            // A point counts as new only if every hit at this t says so: a crossing with one node
            // and a touched end of another give one cut that is not new.
            cuts->back().isNew = cuts->back().isNew && c.isNew;
            continue;
        }
        cuts->push_back(c);
    }
    if (cuts->size() == base)
        return;

    // Covered ends are left out of the tree: if earlier segments cover S up to t 0.3, the cut at 0
    // is gone and the stored segment starts at 0.3.
    const double tFirst = (*cuts)[base].t, tLast = cuts->back().t;
    const BspSegment trimmed =
        PathBspMakeSegment(ax + tFirst * vx, ay + tFirst * vy, ax + tLast * vx, ay + tLast * vy);
    // One node per empty slot keeps the partition a tree.
    for (BspNode** slot : bsp->m_emptySlots)
        *slot = PathBspNewNode(bsp, trimmed);
}
