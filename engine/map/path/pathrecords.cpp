// Portal runs of a built map index and its stored records.
#include "engine/map/path/path.h"
#include "engine/map/path/pathbuild.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/map/services/mstag.h"

#include <algorithm>
#include <cmath>

using IPath::IBuild::NO_PORTAL;
using IPath::IBuild::NODE_NUMBERED;
using IPath::IBuild::SIDE_LEFT;
using IPath::IBuild::SIDE_RIGHT;

namespace {

// Written in place of an index when a link is null, so a missing neighbour or child can be told
// apart from index 0.
const uint32_t PATH_RECORD_NONE = 0xFFFFFFFF;

uint16_t PathSidePortal(const IPath::IBuild::Segment* s)
{
    return s ? s->portalIndex : NO_PORTAL;
}

} // namespace

using Trapezoid = CPathBuilder::Trapezoid;
using Node = CPathBuilder::Node;

// The segment is const and other trapezoids may point to it, so the portal is removed on a private
// copy and just this trapezoid is pointed at it. The copy must keep its address while
// m_clearedSides grows, because the trapezoid holds a raw pointer to it.
void CPathBuilder::ClearPortalSide(Trapezoid* z, unsigned side)
{
    const Segment*& s = side == 1 ? z->right : z->left;
    if (!s)
        return;
    Segment& copy = m_clearedSides.emplace_back(*s);
    copy.portalIndex = NO_PORTAL;
    s = &copy;
}

// Cuts z down to the height range that the other map stored for the same portal pair and returns
// the piece that still carries the portal. The key has the other map in the high 16 bits and the
// pair in the low 16, matching what CollectPortalSide stores under its own map index. If that map
// has stored nothing yet, z comes back unchanged.
Trapezoid* CPathBuilder::AlignPortalSide(uint16_t portal, unsigned side, Trapezoid* z)
{
    if (portal >= m_portals.size() || !m_portalTable)
        return z;
    const IPath::IBuild::Portal& p = m_portals[portal];
    const auto found = m_portalTable->find(uint32_t(p.otherMapIndex) << 16 | p.pairId);
    if (found == m_portalTable->end())
        return z;
    const IPath::IBuild::PortalSpan& span = found->second;
    const double hi = std::min(z->topY, span.topY);
    const double lo = std::max(span.bottomY, z->bottomY);
    // No shared height: with z from 10 down to 6 and a span from 4 down to 1, hi is 4 and lo is 6,
    // so this side stops being a portal.
    if (hi < lo) {
        ClearPortalSide(z, side);
        return z;
    }
    // With z from 10 to 2 and a span from 8 to 4, this splits at 8, strips the portal from the 10
    // to 8 piece and goes on with 8 to 2. The next block splits at 4, keeps 8 to 4 and strips 4 to
    // 2.
    if (hi != z->topY) {
        Trapezoid* top = SplitAtPoint(z, span.topX, span.topY);
        // Split points must be vertices too, since WriteRecords fails the build when a node's
        // point has no vertex.
        AddVertex(span.topX, span.topY);
        ASSERT_MSG(!top->below[1], "!topTrapezoid->below[1]");
        ClearPortalSide(top, side);
        z = top->below[0];
    }
    if (z->bottomY != lo) {
        Trapezoid* upper = SplitAtPoint(z, span.bottomX, span.bottomY);
        AddVertex(span.bottomX, span.bottomY);
        ASSERT_MSG(!upper->below[1], "!trapezoid->below[1]");
        ClearPortalSide(upper->below[0], side);
        z = upper;
    }
    return z;
}

// Moves the tags of one side into m_trapList as one consecutive run, ordered from top to bottom,
// and leaves the side with just its start and count. The side must have at least one tag.
void CPathBuilder::CollectPortalSide(uint32_t portal, unsigned side)
{
    IPath::IBuild::Portal::Side& list = m_portals[portal].trapezoidList[side];
    ASSERT_MSG(!list.tags.empty(), "list.count");
    const size_t a = m_trapList.size();
    // Tags were added at the head: newest first.
    m_trapList.insert(m_trapList.end(), list.tags.rbegin(), list.tags.rend());
    list.tags.clear();
    if (m_trapList.size() - a > 1) {
        std::stable_sort(m_trapList.begin() + ptrdiff_t(a), m_trapList.end(),
                         [](const Trapezoid* x, const Trapezoid* y) {
                             // The comparison is exact because a tolerant one would not give
                             // std::stable_sort a consistent order. The tolerance is kept for the
                             // adjacency test below.
                             if (x->topY != y->topY)
                                 return x->topY > y->topY;
                             return x->topX > y->topX;
                         });
        // A run has to be unbroken from top to bottom. For pieces 10 to 7, 7 to 4 and 3 to 1, the
        // third top does not meet the second bottom, so the run is cut to two.
        for (size_t k = a + 1; k < m_trapList.size(); ++k)
            if (!PathNearlyEqual(m_trapList[k]->topY, m_trapList[k - 1]->bottomY)) {
                m_trapList.resize(k);
                break;
            }
    }
    list.count = uint32_t(m_trapList.size() - a);
    list.first = uint32_t(a);
    if (list.count >= PATH_PORTAL_MAX_TRAPS) {
        LogMsg(2, "Failure: Portal run of %u trapezoids", unsigned(list.count));
        m_failed = true;
    }
    // Leaves the run's extent in the shared table so that the other map can align to it when it is
    // built. emplace keeps the first span stored under a key.
    const IPath::IBuild::Portal& p = m_portals[portal];
    if (p.otherMapIndex != m_mapIndex && m_portalTable) {
        const Trapezoid* first = m_trapList[a];
        const Trapezoid* last = m_trapList.back();
        IPath::IBuild::PortalSpan span;
        span.topY = first->topY;
        span.bottomY = last->bottomY;
        // Trapezoids listed under SIDE_RIGHT touch the portal with their left edge, so the span
        // follows their left corners, and the other way round for SIDE_LEFT.
        span.topX = side == SIDE_RIGHT ? first->topLeftX : first->topRightX;
        span.bottomX = side == SIDE_RIGHT ? last->bottomLeftX : last->bottomRightX;
        m_portalTable->emplace(uint32_t(m_mapIndex) << 16 | p.pairId, span);
    }
}

// Works in three passes whose order matters: alignment may replace trapezoids, tagging then stores
// pointers to the final ones, and collecting turns the tags into runs.
void CPathBuilder::BuildPortals()
{
    if (m_mapIndex != 0) {
        // A split frees the trapezoid and appends its parts at the tail, where
        // the walk reaches them (aligning them again changes nothing).
        Trapezoid* prev = nullptr;
        for (Trapezoid* t = m_trapHead; t; t = prev ? prev->next : m_trapHead) {
            // A changed m_trapId is the sign that t was split. In that case prev stays where it
            // was, because t must not be read any more, and the walk resumes from prev's new
            // successor.
            const uint32_t idBefore = m_trapId;
            Trapezoid* z = t;
            if (PathSidePortal(z->left) != NO_PORTAL)
                z = AlignPortalSide(z->left->portalIndex, 0, z);
            // Reads z and not t, since aligning the left side may already have replaced t with a
            // smaller piece.
            if (PathSidePortal(z->right) != NO_PORTAL)
                z = AlignPortalSide(z->right->portalIndex, 1, z);
            if (m_trapId == idBefore)
                prev = t;
        }
    }

    for (Trapezoid* t = m_trapHead; t; t = t->next) {
        t->portalLeft = PathSidePortal(t->left);
        t->portalRight = PathSidePortal(t->right);
        if (t->portalLeft != NO_PORTAL) {
            if (t->portalLeft >= m_portals.size()) {
                Fail("portal index beyond the portal records");
                return;
            }
            // A trapezoid whose left edge is the portal lies to the right of it, hence the swapped
            // side names here and below.
            m_portals[t->portalLeft].trapezoidList[SIDE_RIGHT].tags.push_back(t);
        }
        if (t->portalRight != NO_PORTAL) {
            if (t->portalRight >= m_portals.size()) {
                Fail("portal index beyond the portal records");
                return;
            }
            m_portals[t->portalRight].trapezoidList[SIDE_LEFT].tags.push_back(t);
        }
    }

    // The size is read again on each pass because splitting a two-sided portal appends a record,
    // which this loop must also collect.
    for (size_t i = 0; i < m_portals.size(); ++i) {
        IPath::IBuild::Portal* p = &m_portals[i];
        // After a failure the remaining records are emptied, so none of them keeps tags or a
        // nonzero count.
        if (m_failed) {
            for (auto& side : p->trapezoidList) {
                side.tags.clear();
                side.count = 0;
            }
            continue;
        }
        const bool hasLeft = !p->trapezoidList[SIDE_LEFT].tags.empty();
        const bool hasRight = !p->trapezoidList[SIDE_RIGHT].tags.empty();
        // A stored portal has room for one run. When both sides lie in this map, the record is
        // divided: the original keeps the left list and the appended copy takes the right one.
        if (hasLeft && hasRight) {
            if (p->otherMapIndex == m_mapIndex && m_portals.size() < NO_PORTAL) {
                IPath::IBuild::Portal copy = *p;
                p->trapezoidList[SIDE_RIGHT].tags.clear();
                copy.trapezoidList[SIDE_LEFT].tags.clear();
                // True when exactly one of the two low bits is set. With flags 1 the copy becomes
                // 4 and the original stays 1; with flags 2 the original becomes 4 and the copy
                // stays 2; with 3 both keep 3.
                const bool oneWay = (p->flags & 1) != (p->flags >> 1 & 1);
                if (oneWay && (p->flags & 1))
                    copy.flags = 4;
                if (oneWay && (p->flags & 2))
                    p->flags = 4;
                // The size check above keeps this index below NO_PORTAL. The trapezoids moved to
                // the copy still name the old record, so their portalLeft is changed to match.
                const uint16_t copyIndex = uint16_t(m_portals.size());
                for (Trapezoid* t : copy.trapezoidList[SIDE_RIGHT].tags)
                    t->portalLeft = copyIndex;
                // May reallocate m_portals, so p must not be used after this.
                m_portals.push_back(std::move(copy));
            } else {
                const Trapezoid* t = p->trapezoidList[SIDE_RIGHT].tags.back();
                LogMsg(2, "Failure: Dual-sided portal singleton at (%f, %f)", t->topLeftX, t->topY);
                m_failed = true;
            }
            // At i == 0 this wraps around, and the loop's ++i brings it back to 0. The second
            // visit finds a single side, or the failure flag set.
            --i; // the same record again
            continue;
        }
        if (hasLeft)
            CollectPortalSide(uint32_t(i), SIDE_LEFT);
        else if (hasRight)
            CollectPortalSide(uint32_t(i), SIDE_RIGHT);
    }
}

bool CPathBuilder::VertexIndex(double x, double y, uint32_t* out) const
{
    // Cuts towards zero to steps of 0.01 before the lookup: 12.347 becomes 12.34 and -12.347
    // becomes -12.34. The index handed back is valid only once WriteRecords has numbered the
    // vertices.
    const double rx = std::trunc(x / 0.01) * 0.01;
    const double ry = std::trunc(y / 0.01) * 0.01;
    uint32_t i;
    if (!FindVertex(rx, ry, &i))
        return false;
    *out = m_vertices[i].outputIndex;
    return true;
}

// Appends the chunks in a fixed order, numbering vertices, trapezoids and nodes before other
// records refer to them. A failure found on the way sets m_failed but does not stop the writing.
void CPathBuilder::WriteRecords(TArray<uint8_t>* out)
{
    out->SetGrowStep(131072);
    const unsigned stage = MAP_STAGE_BLOAT;
    uint32_t counts[8] = {};

    unsigned pos;
    MsChunkWriteTag(stage, PATH_TAG_MAP_HEADER, 32, &pos, out);
    // Kept as an offset, not a pointer, because the array can move as it grows. The eight zeros
    // hold the place of counts that are filled in at the end.
    const unsigned headerAt = out->Count();
    for (int i = 0; i < 8; ++i)
        MsPutU32(out, 0);

    MsChunkWriteTag(stage, PATH_TAG_SEEDS, uint32_t(m_seeds.size() * 16), &pos, out);
    for (const IPath::IBuild::Seed& s : m_seeds) {
        MsPutF32(out, float(s.x));
        MsPutF32(out, float(s.y));
    }
    counts[0] = uint32_t(m_seeds.size());

    // The length is written as 0 and patched after the loop. The patch must come before the next
    // tag, which overwrites pos.
    MsChunkWriteTag(stage, PATH_TAG_VERTICES, 0, &pos, out);
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        m_vertices[i].outputIndex = uint32_t(i);
        MsPutF32(out, float(m_vertices[i].x));
        MsPutF32(out, float(m_vertices[i].y));
    }
    MsChunkPatchLength(stage, pos, out);
    counts[1] = uint32_t(m_vertices.size());

    // All trapezoids are numbered before the first is written, since links can point to ones later
    // in the list.
    uint32_t index = 0;
    for (Trapezoid* t = m_trapHead; t; t = t->next)
        t->outputIndex = index++;
    auto trapIndex = [](const Trapezoid* t) { return t ? t->outputIndex : PATH_RECORD_NONE; };
    MsChunkWriteTag(stage, PATH_TAG_TRAPS, 0, &pos, out);
    bool infinite = false;
    for (const Trapezoid* t = m_trapHead; t; t = t->next) {
        MsPutU32(out, trapIndex(t->above[0]));
        MsPutU32(out, trapIndex(t->above[1]));
        MsPutU32(out, trapIndex(t->below[0]));
        MsPutU32(out, trapIndex(t->below[1]));
        MsPutU16(out, t->portalLeft);
        MsPutU16(out, t->portalRight);
        // Narrowed to float, then forced into order so that right is never below left and top
        // never below bottom. A left of 5.25 with a right of 5 is stored as 5.25 for both.
        const float topLeft = float(t->topLeftX), bottomLeft = float(t->bottomLeftX);
        const float topRight = std::max(float(t->topRightX), topLeft);
        const float bottomRight = std::max(float(t->bottomRightX), bottomLeft);
        const float bottomY = float(t->bottomY);
        const float topY = std::max(float(t->topY), bottomY);
        if (std::isinf(topLeft) || std::isinf(topRight) || std::isinf(bottomLeft) ||
            std::isinf(bottomRight) || std::isinf(topY) || std::isinf(bottomY))
            infinite = true;
        MsPutF32(out, topY);
        MsPutF32(out, bottomY);
        MsPutF32(out, topLeft);
        MsPutF32(out, topRight);
        MsPutF32(out, bottomLeft);
        MsPutF32(out, bottomRight);
    }
    MsChunkPatchLength(stage, pos, out);
    counts[2] = index;
    if (infinite) {
        LogMsg(2, "Failure: Infinite trapezoid bounds");
        m_failed = true;
    }

    // Number the nodes: a stack walk, each node when first popped.
    std::vector<Node*> xs, ys, sinks;
    m_stack.clear();
    if (m_root)
        m_stack.push_back(m_root);
    while (!m_stack.empty()) {
        Node* n = m_stack.back();
        m_stack.pop_back();
        // A node can be pushed through more than one parent; the flag gives it one id and one
        // record.
        if (n->flags & NODE_NUMBERED)
            continue;
        n->flags |= NODE_NUMBERED;
        if (n->type == IPath::IBuild::X_NODE) {
            // An id is the base of its type plus the position in that type's list, which is also
            // the order in which the records are written below.
            n->id = FIRST_X_NODE_INDEX + uint32_t(xs.size());
            xs.push_back(n);
        } else if (n->type == IPath::IBuild::Y_NODE) {
            n->id = FIRST_Y_NODE_INDEX + uint32_t(ys.size());
            ys.push_back(n);
        } else {
            n->id = FIRST_SINK_NODE_INDEX + uint32_t(sinks.size());
            sinks.push_back(n);
            continue;
        }
        // The last child pushed is popped first, so the ids of a type follow child[1] before
        // child[0].
        for (Node* c : n->child)
            if (c)
                m_stack.push_back(c);
    }
    if (!m_root) {
        LogMsg(2, "Failure: No walkable area reached by the seed points of map index %u",
               unsigned(m_mapIndex));
        m_failed = true;
    }
    auto nodeIndex = [](const Node* n) { return n ? n->id : PATH_RECORD_NONE; };

    // The type alone is enough to find the root: it is popped first and so has the first id of its
    // type.
    MsChunkWriteTag(stage, PATH_TAG_ROOT, 1, &pos, out);
    MsPutU8(out, m_root ? m_root->type : IPath::IBuild::SINK_NODE);

    bool missingVertex = false;
    MsChunkWriteTag(stage, PATH_TAG_XNODES, uint32_t(xs.size() * 16), &pos, out);
    for (const Node* n : xs) {
        // A failed lookup still writes an index, 0 by default, so the chunk keeps its announced
        // length. The failure is reported once, after the Y nodes.
        uint32_t a = 0, b = 0;
        if (!VertexIndex(n->seg.startX, n->seg.startY, &a) ||
            !VertexIndex(n->seg.endX, n->seg.endY, &b))
            missingVertex = true;
        MsPutU32(out, a);
        MsPutU32(out, b);
        MsPutU32(out, nodeIndex(n->child[0]));
        MsPutU32(out, nodeIndex(n->child[1]));
    }
    counts[3] = uint32_t(xs.size());
    MsChunkWriteTag(stage, PATH_TAG_YNODES, uint32_t(ys.size() * 12), &pos, out);
    for (const Node* n : ys) {
        uint32_t a = 0;
        if (!VertexIndex(n->x, n->y, &a))
            missingVertex = true;
        MsPutU32(out, a);
        MsPutU32(out, nodeIndex(n->child[0]));
        MsPutU32(out, nodeIndex(n->child[1]));
    }
    counts[4] = uint32_t(ys.size());
    MsChunkWriteTag(stage, PATH_TAG_SINKS, uint32_t(sinks.size() * 4), &pos, out);
    for (const Node* n : sinks)
        MsPutU32(out, n->trap->outputIndex);
    counts[5] = uint32_t(sinks.size());
    if (missingVertex) {
        LogMsg(2, "Failure: Missing vertex for a node of map index %u", unsigned(m_mapIndex));
        m_failed = true;
    }

    MsChunkWriteTag(stage, PATH_TAG_TRAP_LIST, uint32_t(m_trapList.size() * 4), &pos, out);
    for (const Trapezoid* t : m_trapList)
        MsPutU32(out, t->outputIndex);
    // Header slots do not follow chunk order: the trapezoid list is written before the portals but
    // is counted in slot 7, the portals in slot 6.
    counts[7] = uint32_t(m_trapList.size());

    MsChunkWriteTag(stage, PATH_TAG_PORTALS, uint32_t(m_portals.size() * 9), &pos, out);
    for (const IPath::IBuild::Portal& p : m_portals) {
        // BuildPortals leaves at most one side with a run. A portal without any run is written
        // with a count of 0.
        const auto& l = p.trapezoidList[SIDE_LEFT];
        const auto& r = p.trapezoidList[SIDE_RIGHT];
        ASSERT_MSG(
            !l.count || !r.count,
            "!curr->trapezoidList[SIDE_LEFT].count || !curr->trapezoidList[SIDE_RIGHT].count");
        const auto& side = l.count ? l : r;
        // The start is stored in 16 bits, so a run starting at 65536 would wrap to 0.
        if (side.first > 0xFFFF) {
            LogMsg(2, "Failure: Portal run starts beyond the stored range");
            m_failed = true;
        }
        MsPutU16(out, uint16_t(side.count));
        MsPutU16(out, uint16_t(side.first));
        MsPutU16(out, p.otherMapIndex);
        MsPutU16(out, p.pairId);
        MsPutU8(out, p.flags);
    }
    counts[6] = uint32_t(m_portals.size());

    for (int i = 0; i < 8; ++i)
        MsSetU32(out->Ptr() + headerAt + 4 * i, counts[i]);
}

// Builds one map. The portal table is shared between calls, so maps built earlier decide how later
// ones are aligned. A failed Build leaves out untouched, but a failure while writing returns false
// with records already in it, which the caller must discard.
bool PathBuildMap(uint16_t mapIndex, const IPath::IBuild::Segment* segs, unsigned segCount,
                  const IPath::IBuild::Seed* seeds, unsigned seedCount,
                  const IPath::IBuild::PortalInput* portals, unsigned portalCount,
                  IPath::IBuild::PortalTable* portalTable, TArray<uint8_t>* out)
{
    CPathBuilder builder;
    if (!builder.Build(mapIndex, segs, segCount, seeds, seedCount, portals, portalCount,
                       portalTable))
        return false;
    builder.WriteRecords(out);
    return !builder.Failed();
}
