// Trapezoidal map builder of one map index.
#include "engine/map/path/pathbuild.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

#include <cmath>
#include <cstring>
#include <limits>

using IPath::IBuild::NO_PORTAL;
using IPath::IBuild::NODE_COLLECTED;
using IPath::IBuild::NODE_DELETABLE;
using IPath::IBuild::NODE_REACHED;
using IPath::IBuild::NODE_WALKED;

namespace {

using Segment = CPathBuilder::Segment;
using Trapezoid = CPathBuilder::Trapezoid;
using Node = CPathBuilder::Node;

// Used both as the slack when comparing coordinates and as the grid step to which AddVertex
// rounds.
const double PATH_BUILD_TOLERANCE = 0.01;
const double PATH_INF = std::numeric_limits<double>::infinity();

// P above Q in point order.
bool PathPointAbove(double px, double py, double qx, double qy)
{
    const double dy = std::fabs(py - qy);
    if (dy > PATH_BUILD_TOLERANCE)
        return py > qy;
    // Within the tolerance the larger x counts as above: (5, 1.005) is above (3, 1.0), although
    // the heights differ slightly. This gives points at nearly the same height an order.
    return px > qx;
}

bool PathSegNearlyHorizontal(const Segment& s)
{
    // Callers test this before PathSegXAt, which divides by dy and asserts that it is not zero.
    return std::fabs(s.endY - s.startY) <= PATH_BUILD_TOLERANCE;
}

bool PathXWithin(double x, double leftX, double rightX)
{
    if (x > rightX && !PathNearlyEqual(x, rightX))
        return false;
    if (x < leftX && !PathNearlyEqual(x, leftX))
        return false;
    return true;
}

bool PathSegCrossesBottom(const Segment& s, const Trapezoid* z)
{
    // A nearly horizontal segment has no usable x at a given height, so it is never reported as
    // crossing.
    if (!z || PathSegNearlyHorizontal(s))
        return false;
    const double c = z->bottomY, bx = z->bottomX;
    // The start must come above the bottom point and the end below it, with x deciding near-equal
    // heights as in PathPointAbove. A bottom at minus infinity is never crossed, because the end
    // test then rejects every finite segment.
    if (std::fabs(s.startY - c) > PATH_BUILD_TOLERANCE ? s.startY < c : bx >= s.startX)
        return false;
    if (std::fabs(s.endY - c) > PATH_BUILD_TOLERANCE ? c < s.endY : bx <= s.endX)
        return false;
    // The height alone is not enough: the segment must also meet that height between the two
    // bottom corners, give or take the tolerance.
    return PathXWithin(PathSegXAt(s, c), z->bottomLeftX, z->bottomRightX);
}

bool PathSegCrossesTop(const Segment& s, const Trapezoid* z)
{
    if (!z || PathSegNearlyHorizontal(s))
        return false;
    const double c = z->topY, tx = z->topX;
    if (std::fabs(s.endY - c) > PATH_BUILD_TOLERANCE ? s.startY < c : tx <= s.endX)
        return false;
    if (std::fabs(s.startY - c) > PATH_BUILD_TOLERANCE ? c < s.endY : tx >= s.endX)
        return false;
    return PathXWithin(PathSegXAt(s, c), z->topLeftX, z->topRightX);
}

bool PathSegStartsInside(const Segment& s, const Trapezoid* z)
{
    if (!z || PathSegNearlyHorizontal(s))
        return false;
    // The start must be strictly below the top. At the bottom, a start within the tolerance is
    // accepted if it is not left of the bottom point.
    if (s.startY >= z->topY)
        return false;
    if (std::fabs(s.startY - z->bottomY) > PATH_BUILD_TOLERANCE ? s.startY < z->bottomY
                                                                : z->bottomX > s.startX)
        return false;
    if (const Segment* l = z->left) {
        // The cross product is negative for a point left of a downward side and zero on it, so a
        // start lying on either side segment still counts as inside.
        if ((s.startY - l->startY) * l->dx - (s.startX - l->startX) * l->dy < 0)
            return false;
    }
    const Segment* r = z->right;
    return !r || (s.startY - r->startY) * r->dx - (s.startX - r->startX) * r->dy <= 0;
}

Trapezoid* PathChooseUp(const Segment& s, const Trapezoid* t)
{
    Trapezoid* const* a = t->above;
    // An empty second slot means at most one neighbour, held in slot 0. No choice is needed then,
    // and any one of the three tests lets the search go on.
    if (!a[1]) {
        if (a[0] && (PathSegCrossesTop(s, a[0]) || PathSegCrossesBottom(s, a[0]) ||
                     PathSegStartsInside(s, a[0])))
            return a[0];
        return nullptr;
    }
    // With two neighbours the bottom test comes first, since the bottom of an upper neighbour is
    // the border shared with t. The weaker tests decide only if neither bottom is crossed.
    if (PathSegCrossesBottom(s, a[0]))
        return a[0];
    if (PathSegCrossesBottom(s, a[1]))
        return a[1];
    if (PathSegCrossesTop(s, a[0]))
        return a[0];
    if (PathSegCrossesTop(s, a[1]))
        return a[1];
    if (PathSegStartsInside(s, a[0]))
        return a[0];
    if (PathSegStartsInside(s, a[1]))
        return a[1];
    return nullptr;
}

Trapezoid* PathChooseDown(const Segment& s, const Trapezoid* t)
{
    Trapezoid* const* b = t->below;
    if (!b[1]) {
        if (b[0] && (PathSegCrossesTop(s, b[0]) || PathSegCrossesBottom(s, b[0]) ||
                     PathSegStartsInside(s, b[0])))
            return b[0];
        return nullptr;
    }
    // Mirror of PathChooseUp: a lower neighbour shares its top with t, so the top tests come
    // first.
    if (PathSegCrossesTop(s, b[0]))
        return b[0];
    if (PathSegCrossesTop(s, b[1]))
        return b[1];
    if (PathSegCrossesBottom(s, b[0]))
        return b[0];
    if (PathSegCrossesBottom(s, b[1]))
        return b[1];
    if (PathSegStartsInside(s, b[0]))
        return b[0];
    if (PathSegStartsInside(s, b[1]))
        return b[1];
    return nullptr;
}

// Equal entries keep one; a lone entry moves to slot 0.
void PathNormaliseSlots(Trapezoid* slots[2])
{
    if (slots[0] == slots[1])
        slots[1] = nullptr;
    if (!slots[0] && slots[1]) {
        slots[0] = slots[1];
        slots[1] = nullptr;
    }
}

void PathReplaceSlot(Trapezoid* slots[2], const Trapezoid* from, Trapezoid* to)
{
    // A null target removes the link, and a target already in the other slot collapses to one
    // entry through the normalising step. If from is in neither slot, only the normalising
    // happens.
    for (int i = 0; i < 2; ++i)
        if (slots[i] == from)
            slots[i] = to;
    PathNormaliseSlots(slots);
}

bool PathTrapDegenerate(const Trapezoid* t)
{
    // Zero height alone does not qualify. With a second neighbour above or below there would be no
    // single trapezoid to join to on that side, and a trapezoid bordered by a portal segment is
    // kept.
    return t->bottomY == t->topY && !t->above[1] && !t->below[1] &&
           (!t->left || t->left->portalIndex == NO_PORTAL) &&
           (!t->right || t->right->portalIndex == NO_PORTAL);
}

uint64_t PathVertexKey(double x, double y)
{
    uint64_t a, b;
    // The key is made from the raw bits, so 0 and -0 give different keys. Different points may
    // also share a key, which is why the users of a bucket compare the coordinates again.
    std::memcpy(&a, &x, 8);
    std::memcpy(&b, &y, 8);
    return a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C159E3779B9ull + (a << 6) + (a >> 2));
}

} // namespace

bool PathNearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= PATH_BUILD_TOLERANCE;
}

double PathSegXAt(const Segment& seg, double y)
{
    ASSERT_MSG(seg.dy != 0, "segment.vector.y");
    // The ends return their stored x, free of rounding, so corners at a segment's end match it
    // exactly. In between it interpolates: from (0, 10) to (4, 2), y 6 gives -4 / -8 * 4 = 2.
    if (y == seg.startY)
        return seg.startX;
    if (y == seg.endY)
        return seg.endX;
    return seg.startX + (y - seg.startY) / seg.dy * seg.dx;
}

CPathBuilder::~CPathBuilder()
{
    // Trapezoids and nodes are raw pool memory, so neither the list nor the search structure has
    // to be walked to free them.
    BlockPoolDestroy(&m_trapPool);
    BlockPoolDestroy(&m_nodePool);
}

void CPathBuilder::Fail(const char* what)
{
    // Only the first failure is logged. The flag then ends the insertion loops and makes Build
    // leave out the later stages.
    if (!m_failed)
        LogMsg(1, "Path: map index %u failed to build (%s)", unsigned(m_mapIndex), what);
    m_failed = true;
}

Trapezoid* CPathBuilder::NewTrap()
{
    auto* t = static_cast<Trapezoid*>(
        BlockPoolAlloc(&m_trapPool, sizeof(Trapezoid), "path build trapezoid"));
    // Zeroing leaves all neighbour slots, sides and the sink null. The portal fields need their
    // own value, because zero is not the mark for no portal.
    std::memset(static_cast<void*>(t), 0, sizeof(Trapezoid));
    t->id = ++m_trapId;
    t->portalLeft = t->portalRight = NO_PORTAL;
    t->prev = m_trapTail;
    if (m_trapTail)
        m_trapTail->next = t;
    else
        m_trapHead = t;
    m_trapTail = t;
    ++m_trapCount;
    return t;
}

// Takes t out of the trapezoid list and frees it, nothing more. Neighbour slots and the sink node
// still point at it, so callers must redirect or discard those themselves.
void CPathBuilder::FreeTrap(Trapezoid* t)
{
    (t->prev ? t->prev->next : m_trapHead) = t->next;
    (t->next ? t->next->prev : m_trapTail) = t->prev;
    --m_trapCount;
    BlockPoolFree(&m_trapPool, t);
}

Node* CPathBuilder::NewNode(uint8_t type)
{
    auto* n = static_cast<Node*>(BlockPoolAlloc(&m_nodePool, sizeof(Node), "path build node"));
    std::memset(static_cast<void*>(n), 0, sizeof(Node));
    n->type = type;
    n->id = ++m_nodeId;
    ++m_nodeCount;
    return n;
}

Node* CPathBuilder::NewSink(Trapezoid* t)
{
    Node* n = NewNode(IPath::IBuild::SINK_NODE);
    // Trapezoid and sink point at each other. The link from the trapezoid lets a split turn the
    // sink into an inner node in place, so whatever pointed at the node stays valid.
    n->trap = t;
    t->sink = n;
    return n;
}

void CPathBuilder::SetBounds(Trapezoid* t, const Segment* l, const Segment* r, double topX,
                             double topY, double bottomX, double bottomY)
{
    t->left = l;
    t->right = r;
    t->topX = topX;
    t->topY = topY;
    t->bottomX = bottomX;
    t->bottomY = bottomY;
    if (!l) {
        // A missing side means the trapezoid is unbounded there, and infinite corners make the
        // width and range tests work without a special case.
        t->topLeftX = t->bottomLeftX = -PATH_INF;
    } else if (PathSegNearlyHorizontal(*l)) {
        // A nearly horizontal side has no meaningful x at a height, so the top and bottom points
        // stand in for the corners.
        t->topLeftX = topX;
        t->bottomLeftX = bottomX;
    } else {
        t->topLeftX = PathSegXAt(*l, topY);
        t->bottomLeftX = PathSegXAt(*l, bottomY);
    }
    if (!r) {
        t->topRightX = t->bottomRightX = PATH_INF;
    } else if (PathSegNearlyHorizontal(*r)) {
        t->topRightX = topX;
        t->bottomRightX = bottomX;
    } else {
        t->topRightX = PathSegXAt(*r, topY);
        t->bottomRightX = PathSegXAt(*r, bottomY);
    }
}

Trapezoid* CPathBuilder::Locate(double qx, double qy) const
{
    const Node* n = m_root;
    while (n) {
        if (n->type == IPath::IBuild::SINK_NODE)
            return n->trap;
        if (n->type == IPath::IBuild::Y_NODE) {
            // Child 0 is the upper part and also takes the node's own point and points to its
            // right at the same height. The comparison is exact here, without tolerance.
            const bool up = n->y < qy || (n->y == qy && n->x <= qx);
            n = n->child[up ? 0 : 1];
        } else {
            const double c = (qy - n->seg.startY) * n->seg.dx - (qx - n->seg.startX) * n->seg.dy;
            // Child 0 is the left side and includes points on the segment's line. For a segment
            // going straight down, c is a positive multiple of qx - startX.
            n = n->child[c <= 0 ? 0 : 1];
        }
    }
    // Reached when a child link is null, which RemoveDegenerate and PruneUnreached can leave
    // behind, so callers must expect no trapezoid.
    return nullptr;
}

void CPathBuilder::AddVertex(double x, double y)
{
    // Truncation goes toward zero: 1.237 becomes 1.23 and -1.237 becomes -1.23. Points falling
    // into the same grid cell therefore share one vertex.
    const double rx = std::trunc(x / PATH_BUILD_TOLERANCE) * PATH_BUILD_TOLERANCE;
    const double ry = std::trunc(y / PATH_BUILD_TOLERANCE) * PATH_BUILD_TOLERANCE;
    std::vector<uint32_t>& bucket = m_vertexHash[PathVertexKey(rx, ry)];
    for (uint32_t i : bucket)
        if (m_vertices[i].x == rx && m_vertices[i].y == ry)
            return;
    bucket.push_back(uint32_t(m_vertices.size()));
    m_vertices.push_back({rx, ry, 0});
}

bool CPathBuilder::FindVertex(double rx, double ry, uint32_t* index) const
{
    // Equal places are equal numbers: 0 and -0 are one place but hash apart,
    // so both are looked up, and the first entry of the list wins.
    bool found = false;
    // The arguments must already be rounded as in AddVertex, where -0.004 becomes -0. A nonzero
    // coordinate needs only its own sign, so the loops make one to four lookups.
    const double xs[2] = {rx, -rx}, ys[2] = {ry, -ry};
    for (unsigned a = 0; a < (rx == 0 ? 2u : 1u); ++a)
        for (unsigned b = 0; b < (ry == 0 ? 2u : 1u); ++b) {
            const auto bucket = m_vertexHash.find(PathVertexKey(xs[a], ys[b]));
            if (bucket == m_vertexHash.end())
                continue;
            // The lowest index wins over all buckets looked up; *index stays untouched if nothing
            // matches.
            for (uint32_t i : bucket->second)
                if (m_vertices[i].x == rx && m_vertices[i].y == ry && (!found || i < *index)) {
                    *index = i;
                    found = true;
                }
        }
    return found;
}

bool CPathBuilder::Build(uint16_t mapIndex, const Segment* segs, unsigned segCount,
                         const IPath::IBuild::Seed* seeds, unsigned seedCount,
                         const IPath::IBuild::PortalInput* portals, unsigned portalCount,
                         IPath::IBuild::PortalTable* portalTable)
{
    m_mapIndex = mapIndex;
    m_seeds.assign(seeds, seeds + seedCount);
    m_portalTable = portalTable;
    m_portals.clear();
    for (unsigned i = 0; i < portalCount; ++i) {
        IPath::IBuild::Portal& p = m_portals.emplace_back();
        p.otherMapIndex = portals[i].otherMapIndex;
        p.pairId = portals[i].pairId;
        p.flags = portals[i].flags;
        p.trapezoidList[0].count = p.trapezoidList[1].count = 0;
        p.trapezoidList[0].first = p.trapezoidList[1].first = 0;
    }
    InsertSegments(segs, segCount);
    if (!m_failed) {
        // The stages depend on this order. Removing flat trapezoids joins the neighbours above and
        // below them directly, and the flood fill of the pruning then runs over those links.
        RemoveDegenerate();
        PruneUnreached(seeds, seedCount);
        BuildPortals();
    }
    return !m_failed;
}

void CPathBuilder::InsertSegments(const Segment* segs, unsigned count)
{
    m_trapId = m_nodeId = 0;
    Trapezoid* t = NewTrap();
    // One unbounded trapezoid covers the whole plane, so every point has a place before the first
    // segment goes in.
    SetBounds(t, nullptr, nullptr, PATH_INF, PATH_INF, -PATH_INF, -PATH_INF);
    m_root = NewSink(t);
    // The BSP serves only this insertion: it must start empty, or cuts would be made against
    // segments of another run, and its memory is released once the loop ends.
    PathBspReset(&m_bsp);
    for (unsigned i = 0; i < count && !m_failed; ++i)
        InsertSegment(segs[i]);
    PathBspReset(&m_bsp);
}

void CPathBuilder::InsertSegment(const Segment& seg)
{
    // PathBspCutSegment appends, so the list has to be emptied first.
    m_cuts.clear();
    PathBspCutSegment(&m_bsp, PathBspMakeSegment(seg.startX, seg.startY, seg.endX, seg.endY),
                      &m_cuts);
    if (m_cuts.empty())
        return;
    double px = 0, py = 0;
    for (size_t i = 0; i < m_cuts.size() && !m_failed; ++i) {
        const double x = seg.startX + m_cuts[i].t * seg.dx;
        const double y = seg.startY + m_cuts[i].t * seg.dy;
        // Cuts that are not new fall on an end of an earlier segment and add no vertex.
        if (m_cuts[i].isNew)
            AddVertex(x, y);
        if (i > 0) {
            // Copying seg keeps its other fields, such as the portal index. Trapezoids store the
            // address of this element as their side, so it must not move while later ones are
            // added.
            Segment& sub = m_subsegments.emplace_back(seg);
            sub.startX = px;
            sub.startY = py;
            sub.endX = x;
            sub.endY = y;
            sub.dx = x - px;
            sub.dy = y - py;
            InsertSubsegment(&sub);
        }
        // Each cut ends one piece and starts the next: cuts at 0, 0.4 and 1 give the pieces 0 to
        // 0.4 and 0.4 to 1.
        px = x;
        py = y;
    }
}

void CPathBuilder::InsertSubsegment(const Segment* s)
{
    if (s->dx == 0 && s->dy == 0)
        return; // cut points that coincide after rounding
    // The probe lies a tenth of the way in, because several trapezoids can meet at the end itself:
    // for (0, 10) to (0, 0) it is (0, 9). The loop below then climbs while the start is still
    // above the next trapezoid's bottom point.
    Trapezoid* t = Locate(s->startX + 0.1 * s->dx, s->startY + 0.1 * s->dy);
    if (!t)
        return Fail("no trapezoid at a segment's upper end");
    for (Trapezoid* c = PathChooseUp(*s, t);
         c && PathPointAbove(s->startX, s->startY, c->bottomX, c->bottomY); c = PathChooseUp(*s, t))
        t = c;
    // No split is needed if the top point already is the start, as when an earlier segment ended
    // or began there.
    if (t->topX != s->startX || t->topY != s->startY)
        SplitAtPoint(t, s->startX, s->startY);

    // The split above may have freed t, so the lower end is located afresh. From here the walk
    // goes down as long as the next trapezoid's top point is above the end.
    Trapezoid* b = Locate(s->endX - 0.1 * s->dx, s->endY - 0.1 * s->dy);
    if (!b)
        return Fail("no trapezoid at a segment's lower end");
    for (Trapezoid* c = PathChooseDown(*s, b);
         c && PathPointAbove(c->topX, c->topY, s->endX, s->endY); c = PathChooseDown(*s, b))
        b = c;
    // SplitAtPoint returns the upper part, which is the one the segment runs through; the part
    // below its end stays whole.
    if (b->bottomX != s->endX || b->bottomY != s->endY)
        b = SplitAtPoint(b, s->endX, s->endY);

    if (!CollectCrossed(b, s))
        return Fail("broken trapezoid links");
    SplitCrossed(s);
    ReplaceCrossed(s);
}

Trapezoid* CPathBuilder::SplitAtPoint(Trapezoid* z, double px, double py)
{
    Trapezoid* u = NewTrap();
    Trapezoid* d = NewTrap();
    // Both parts keep the sides of z, and the point becomes the bottom of the upper part and the
    // top of the lower one.
    SetBounds(u, z->left, z->right, z->topX, z->topY, px, py);
    SetBounds(d, z->left, z->right, px, py, z->bottomX, z->bottomY);
    u->above[0] = z->above[0];
    u->above[1] = z->above[1];
    u->below[0] = d;
    d->above[0] = u;
    d->below[0] = z->below[0];
    d->below[1] = z->below[1];
    // Neighbours still refer to z, which is freed below, so their slots must be redirected first.
    for (Trapezoid* n : u->above)
        if (n)
            PathReplaceSlot(n->below, z, u);
    for (Trapezoid* n : d->below)
        if (n)
            PathReplaceSlot(n->above, z, d);
    Node* us = NewSink(u);
    Node* ds = NewSink(d);
    // The sink of z becomes the Y node in place. Parents need no change, and child 0 must be the
    // upper part, as Locate expects.
    Node* y = z->sink;
    y->type = IPath::IBuild::Y_NODE;
    y->trap = nullptr;
    y->x = px;
    y->y = py;
    y->child[0] = us;
    y->child[1] = ds;
    FreeTrap(z);
    return u;
}

bool CPathBuilder::CollectCrossed(Trapezoid* b, const Segment* s)
{
    m_crossed.clear();
    Trapezoid* z = b;
    // Each step goes one trapezoid up; the list cannot hold more than exist.
    for (unsigned guard = m_trapCount + 1; guard; --guard) {
        // The two halves are made here but get bounds and links only in SplitCrossed, where a
        // trapezoid needs the halves of its neighbours in the list to exist already.
        Trapezoid* l = NewTrap();
        Trapezoid* r = NewTrap();
        m_crossed.push_back({z, l, r});
        // The walk runs from the lower end to the upper, and stops at the trapezoid whose top is
        // at the segment's start.
        if (PathNearlyEqual(z->topY, s->startY) && z->topX >= s->startX)
            return true;
        if (!z->above[0])
            return false;
        // Slot 1 is taken without a test of its own once slot 0 is ruled out; if it is empty, the
        // links do not lead to the start and the build fails.
        z = PathSegCrossesBottom(*s, z->above[0]) ? z->above[0] : z->above[1];
        if (!z)
            return false;
    }
    return false;
}

void CPathBuilder::SplitCrossed(const Segment* s)
{
    const size_t n = m_crossed.size();
    for (size_t i = 0; i < n; ++i) {
        Trapezoid* orig = m_crossed[i].orig;
        Trapezoid* left = m_crossed[i].left;
        Trapezoid* right = m_crossed[i].right;
        // Both halves keep the top and bottom points of the original, and the segment becomes the
        // right side of one and the left side of the other.
        SetBounds(left, orig->left, s, orig->topX, orig->topY, orig->bottomX, orig->bottomY);
        SetBounds(right, s, orig->right, orig->topX, orig->topY, orig->bottomX, orig->bottomY);
        NewSink(left);
        NewSink(right);

        if (i + 1 < n) {
            const Triple& next = m_crossed[i + 1];
            // The segment goes on into the upper left neighbour. The left half then touches only
            // next.left, while the right half also borders the other upper neighbour, whose link
            // must move off orig.
            if (orig->above[0] == next.orig) {
                left->above[0] = next.left;
                right->above[0] = next.right;
                right->above[1] = orig->above[1];
                if (orig->above[1])
                    orig->above[1]->below[0] = right;
            } else {
                // Mirror case: the segment goes on into the upper right neighbour, so the left
                // half keeps the upper left one as well.
                ASSERT_MSG(orig->above[1] == next.orig, "orig->above[1] == next.orig");
                left->above[0] = orig->above[0];
                left->above[1] = next.left;
                if (orig->above[0])
                    orig->above[0]->below[0] = left;
                right->above[0] = next.right;
            }
        } else {
            // In the topmost trapezoid the segment starts on the top edge. If it starts in a
            // corner, one half has no width there and gets no upper neighbour: with a top from x 0
            // to 10 and a start at x 0, only the right half is linked upward.
            const bool wideL = std::fabs(left->topLeftX - left->topRightX) > PATH_BUILD_TOLERANCE;
            const bool wideR = std::fabs(right->topLeftX - right->topRightX) > PATH_BUILD_TOLERANCE;
            if (!wideL && wideR) {
                right->above[0] = orig->above[0];
                right->above[1] = orig->above[1];
            } else if (wideL && wideR) {
                left->above[0] = orig->above[0];
                // Two upper neighbours are shared out, one to each half; a single one lies above
                // both.
                right->above[0] = orig->above[1] ? orig->above[1] : orig->above[0];
            } else if (wideL) {
                left->above[0] = orig->above[0];
                left->above[1] = orig->above[1];
            }
            if (orig->above[1]) {
                for (Trapezoid* a : left->above)
                    if (a)
                        a->below[0] = left;
                for (Trapezoid* a : right->above)
                    if (a)
                        a->below[0] = right;
            } else if (Trapezoid* a = orig->above[0]) {
                ASSERT_MSG(a->below[0], "above->below[0]");
                // Here orig is the left one of two trapezoids below a. If the left half has no
                // width at the top, the other one moves to slot 0, since a lone entry must be
                // there.
                if (a->below[1] && a->below[0] == orig) {
                    if (wideL) {
                        a->below[0] = left;
                    } else {
                        a->below[0] = a->below[1];
                        a->below[1] = nullptr;
                    }
                } else if (a->below[1]) {
                    ASSERT_MSG(a->below[1] == orig, "above->below[1] == orig");
                    a->below[1] = wideR ? right : nullptr;
                } else {
                    ASSERT_MSG(a->below[0] == orig, "above->below[0] == orig");
                    // orig was the only trapezoid below a, so the halves that have width take its
                    // place, left before right.
                    if (wideL) {
                        a->below[0] = left;
                        a->below[1] = wideR ? right : nullptr;
                    } else {
                        a->below[0] = wideR ? right : nullptr;
                        a->below[1] = nullptr;
                    }
                }
            }
        }

        // The lowest trapezoid holds the segment's end on its bottom edge, and its lower links are
        // settled by the bottom widths in the same way as the upper ones above.
        if (i == 0) {
            const bool wideL =
                std::fabs(left->bottomLeftX - left->bottomRightX) > PATH_BUILD_TOLERANCE;
            const bool wideR =
                std::fabs(right->bottomLeftX - right->bottomRightX) > PATH_BUILD_TOLERANCE;
            if (!wideL && wideR) {
                right->below[0] = orig->below[0];
                right->below[1] = orig->below[1];
            } else if (wideL && wideR) {
                left->below[0] = orig->below[0];
                right->below[0] = orig->below[1] ? orig->below[1] : orig->below[0];
            } else if (wideL) {
                left->below[0] = orig->below[0];
                left->below[1] = orig->below[1];
            }
            if (orig->below[1]) {
                for (Trapezoid* b : left->below)
                    if (b)
                        b->above[0] = left;
                for (Trapezoid* b : right->below)
                    if (b)
                        b->above[0] = right;
            } else if (Trapezoid* c = orig->below[0]) {
                ASSERT_MSG(c->above[0], "below->above[0]");
                if (c->above[1] && c->above[0] == orig) {
                    if (wideL) {
                        c->above[0] = left;
                    } else {
                        c->above[0] = c->above[1];
                        c->above[1] = nullptr;
                    }
                } else if (c->above[1]) {
                    ASSERT_MSG(c->above[1] == orig, "below->above[1] == orig");
                    c->above[1] = wideR ? right : nullptr;
                } else {
                    if (wideL) {
                        c->above[0] = left;
                        c->above[1] = wideR ? right : nullptr;
                    } else {
                        c->above[0] = wideR ? right : nullptr;
                        c->above[1] = nullptr;
                    }
                }
            }
        } else {
            const Triple& prev = m_crossed[i - 1];
            // Lower links within the chain mirror the upper ones: the half on the far side of the
            // crossed neighbour also keeps the lower neighbour that the segment does not enter.
            if (orig->below[0] == prev.orig) {
                left->below[0] = prev.left;
                right->below[0] = prev.right;
                right->below[1] = orig->below[1];
                if (orig->below[1])
                    orig->below[1]->above[0] = right;
            } else {
                ASSERT_MSG(orig->below[1] == prev.orig, "orig->below[1] == prev.orig");
                left->below[0] = orig->below[0];
                left->below[1] = prev.left;
                if (orig->below[0])
                    orig->below[0]->above[0] = left;
                right->below[0] = prev.right;
            }
        }
    }
}

void CPathBuilder::MergeTrapezoids(Trapezoid* upper, Trapezoid* lower)
{
    // The lower trapezoid grows upward over the upper one, keeping its bottom and sides. This is
    // valid only because ReplaceCrossed has checked that both sides are the same segments.
    lower->above[0] = upper->above[0];
    lower->above[1] = upper->above[1];
    lower->topLeftX = upper->topLeftX;
    lower->topRightX = upper->topRightX;
    lower->topX = upper->topX;
    lower->topY = upper->topY;
    for (Trapezoid* a : lower->above)
        if (a)
            PathReplaceSlot(a->below, upper, lower);
    // No inner node refers to this sink yet, as ReplaceCrossed links a half only after trying to
    // merge it. It must be freed before the trapezoid that holds its address.
    BlockPoolFree(&m_nodePool, upper->sink);
    --m_nodeCount;
    FreeTrap(upper);
}

void CPathBuilder::ReplaceCrossed(const Segment* s)
{
    const size_t n = m_crossed.size();
    // cl and cr are the trapezoids that the halves have been merged into so far, going up from the
    // lower end.
    Trapezoid* cl = m_crossed[0].left;
    Trapezoid* cr = m_crossed[0].right;
    for (size_t i = 0; i < n; ++i) {
        Trapezoid* orig = m_crossed[i].orig;
        Node* x = orig->sink;
        FreeTrap(orig);
        // The old sink becomes the X node in place. After merges several X nodes can share one
        // child, so the structure is not a tree, and later walks need flags to handle each node
        // once.
        x->type = IPath::IBuild::X_NODE;
        x->trap = nullptr;
        x->seg = *s;
        x->child[0] = cl->sink;
        x->child[1] = cr->sink;
        if (i + 1 == n)
            break;
        Trapezoid* nl = m_crossed[i + 1].left;
        Trapezoid* nr = m_crossed[i + 1].right;
        // Halves with the same two sides were separated only by a point on the other side of the
        // new segment, so they become one trapezoid.
        if (nl->left == cl->left && nl->right == cl->right)
            MergeTrapezoids(nl, cl);
        else
            cl = nl;
        if (nr->left == cr->left && nr->right == cr->right)
            MergeTrapezoids(nr, cr);
        else
            cr = nr;
    }
}

void CPathBuilder::RemoveDegenerate()
{
    std::vector<Trapezoid*> collected;
    // Passes repeat until one finds nothing, because joining neighbours can empty a second slot
    // and so make another trapezoid degenerate.
    for (;;) {
        collected.clear();
        m_stack.clear();
        std::vector<Node*> walked;
        if (m_root && m_root->type != IPath::IBuild::SINK_NODE) {
            m_stack.push_back(m_root);
            m_root->flags |= NODE_WALKED;
            walked.push_back(m_root);
        }
        auto collect = [&](Node* sink) {
            // A sink may hang under several nodes. It is collected once, but each parent's link is
            // still replaced below.
            if (!(sink->flags & NODE_COLLECTED)) {
                sink->flags |= NODE_COLLECTED;
                collected.push_back(sink->trap);
            }
        };
        auto isDegenerateSink = [](const Node* c) {
            return c && c->type == IPath::IBuild::SINK_NODE && PathTrapDegenerate(c->trap);
        };
        while (!m_stack.empty()) {
            Node* node = m_stack.back();
            m_stack.pop_back();
            if (node->type == IPath::IBuild::SINK_NODE)
                continue;
            for (int side = 0; side < 2; ++side) {
                Node* c = node->child[side];
                if (isDegenerateSink(c)) {
                    collect(c);
                    if (node->type == IPath::IBuild::X_NODE) {
                        node->child[side] = nullptr;
                    } else {
                        // Above: follow below[0]; below: follow above[0].
                        Trapezoid* t = c->trap;
                        // Runs of flat trapezoids are skipped until one with height, or none, is
                        // found. They are freed only after the walk, so these links can still be
                        // followed.
                        do
                            t = side == 0 ? t->below[0] : t->above[0];
                        while (t && PathTrapDegenerate(t));
                        node->child[side] = t ? t->sink : nullptr;
                    }
                } else if (c && !(c->flags & NODE_WALKED)) {
                    c->flags |= NODE_WALKED;
                    walked.push_back(c);
                    m_stack.push_back(c);
                }
            }
        }
        // The nodes live on, so the mark has to be cleared or the next pass would stop at the
        // root's children.
        for (Node* w : walked)
            w->flags &= uint8_t(~NODE_WALKED);
        if (collected.empty())
            break;
        for (Trapezoid* t : collected) {
            if (m_root == t->sink)
                continue;
            // The trapezoids above and below are linked to each other directly. Reading the
            // current slots makes this work for stacked flat ones too, since earlier removals have
            // already updated them.
            if (Trapezoid* up = t->above[0])
                PathReplaceSlot(up->below, t, t->below[0]);
            if (Trapezoid* down = t->below[0])
                PathReplaceSlot(down->above, t, t->above[0]);
            BlockPoolFree(&m_nodePool, t->sink);
            --m_nodeCount;
            FreeTrap(t);
        }
    }
}

void CPathBuilder::PruneUnreached(const IPath::IBuild::Seed* seeds, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        Trapezoid* t = Locate(seeds[i].x, seeds[i].y);
        // A seed outside the map, or in an area already filled from another seed, adds nothing.
        // Without any usable seed no sink is reached, and everything is deleted below.
        if (!t || (t->sink->flags & NODE_REACHED))
            continue;
        m_trapStack.clear();
        t->sink->flags |= NODE_REACHED;
        m_trapStack.push_back(t);
        while (!m_trapStack.empty()) {
            Trapezoid* z = m_trapStack.back();
            m_trapStack.pop_back();
            // The fill moves only through upper and lower neighbours, never across a side segment.
            // Marking before pushing keeps a trapezoid from being stacked twice.
            for (Trapezoid* nb : {z->above[0], z->above[1], z->below[0], z->below[1]}) {
                if (nb && !(nb->sink->flags & NODE_REACHED)) {
                    nb->sink->flags |= NODE_REACHED;
                    m_trapStack.push_back(nb);
                }
            }
        }
    }

    // Deletable marking, post-order with an explicit stack: a node is
    // deletable when it is missing, an unreached sink, or both its children
    // are deletable. Every node's children are evaluated.
    const uint8_t EVALUATED = 0x40;
    std::vector<Node*> evaluated;
    if (m_root) {
        struct Frame
        {
            Node* node;
            int next;
        };
        std::vector<Frame> frames;
        frames.push_back({m_root, 0});
        while (!frames.empty()) {
            Frame& f = frames.back();
            Node* node = f.node;
            // A node stays on the stack until both its children are handled, so children enter the
            // evaluated list before their parents.
            if (node->type != IPath::IBuild::SINK_NODE && f.next < 2) {
                // next is advanced before the push, because push_back may move the frames and
                // leave f dangling; the loop then fetches the top frame again.
                Node* c = node->child[f.next++];
                if (c && !(c->flags & (EVALUATED | NODE_DELETABLE)))
                    frames.push_back({c, 0});
                continue;
            }
            bool deletable;
            if (node->type == IPath::IBuild::SINK_NODE) {
                deletable = !(node->flags & NODE_REACHED);
            } else {
                deletable = true;
                // One kept child is enough to keep the node. A Y node with a null child and an
                // unreached sink is deletable.
                for (Node* c : node->child)
                    if (c && !(c->flags & NODE_DELETABLE))
                        deletable = false;
            }
            node->flags |= EVALUATED;
            evaluated.push_back(node);
            if (deletable)
                node->flags |= NODE_DELETABLE;
            frames.pop_back();
        }
    }

    // Delete the marked nodes and cut every link to them.
    m_deleteQueue.clear();
    // Links are cut before anything is freed, since this loop reads the flags of children. A kept
    // node may end up with one null child, for which Locate returns null.
    for (Node* node : evaluated) {
        node->flags &= uint8_t(~EVALUATED);
        if (node->flags & NODE_DELETABLE)
            m_deleteQueue.push_back(node);
        else if (node->type != IPath::IBuild::SINK_NODE)
            for (Node*& c : node->child)
                if (c && (c->flags & NODE_DELETABLE))
                    c = nullptr;
    }
    if (m_root && (m_root->flags & NODE_DELETABLE))
        m_root = nullptr;
    // Neighbour slots need no repair: the fill reached every neighbour of a kept trapezoid, so
    // none of them is freed here.
    for (Node* node : m_deleteQueue) {
        if (node->type == IPath::IBuild::SINK_NODE)
            FreeTrap(node->trap);
        BlockPoolFree(&m_nodePool, node);
        --m_nodeCount;
    }
    m_deleteQueue.clear();
}
