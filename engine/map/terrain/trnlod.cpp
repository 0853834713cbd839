/*
 * Picks how finely each terrain chunk is divided into boxes and turns the result into a triangle
 * index list without cracks. TrnLodSelectBoxes walks the box quadtree using camera distance and
 * stored errors, Triangulate then refines the leaf boxes' triangle trees, and BuildIndexBuffer
 * emits the triangles left unsplit. A vertex added on an outline is passed to the box across:
 * through a request queue inside the chunk, through split lists, notices and SendSplits between
 * chunks. The queue and scratch arrays are shared by the whole module and have no lock, so work on
 * two chunks must not overlap.
 */
#include "engine/map/terrain/trnlod.h"

#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnchunk.h"

#include <cmath>
#include <cstring>

namespace {

// Divides the metric, so a smaller factor makes every distance count for more and yields coarser
// boxes.
float s_lodFactor = 1.0f;

} // namespace

void TrnSetLodScale(CTerrain* terrain, float scale)
{
    // The lower bound of 0.1 keeps zero and negative scales out of the division and caps the
    // factor at 10. A scale of 2 gives 0.5, a scale of 0.05 gives 10.
    s_lodFactor = 1.0f / (scale > 0.1f ? scale : 0.1f);
    if (terrain)
        terrain->updateMgr.m_flags |= UPD_REFRESH;
}

float TrnGetLodFactor()
{
    return s_lodFactor;
}

float TrnLodMetric(const float c[3], const float p[3])
{
    float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    float d = MathFastSqrt(d2);
    // The fourth-power term is negligible nearby and takes over far away, so detail drops faster
    // with distance. With factor 1, d = 10000 gives about (10000 + 1000) / 5000 = 2.2.
    return (d + 1e-13f * d2 * d2) * MathFastRecip(5000.0f * s_lodFactor);
}

// Visits boxes from the root down with an explicit stack. For each one it derives a wanted size
// from the metric at the box's top-left corner, adjusts that size by the errors, and splits the
// box when the result is smaller than the box. Children are judged afresh with their own metric,
// so the wanted size only decides this one split.
unsigned TrnLodSelectBoxes(CBoxMap* current, const CBoxMap& previous, const TrnLodChunkInput& chunk,
                           const float camera[3], bool* changed)
{
    const TrnLodTables& t = g_trnLod;
    const float p00[3] = {chunk.x0c, chunk.y0c, chunk.corners[0]};
    const float p10[3] = {chunk.x0c + 3072, chunk.y0c, chunk.corners[1]};
    const float p11[3] = {chunk.x0c + 3072, chunk.y0c - 3072, chunk.corners[3]};
    const float p01[3] = {chunk.x0c, chunk.y0c - 3072, chunk.corners[2]};
    // The metric is computed only at the four chunk corners; the boxes inside interpolate between
    // these values.
    float m00 = TrnLodMetric(camera, p00), m10 = TrnLodMetric(camera, p10);
    float m11 = TrnLodMetric(camera, p11), m01 = TrnLodMetric(camera, p01);

    current->Reset(current->m_chain.m_allocator);
    unsigned edgeMask = 0;
    uint16_t stack[TRN_SPLIT_BOXES];
    unsigned top = 0;
    stack[top++] = 0;
    // Boxes at or above TRN_SPLIT_BOXES have no entry in the error array and count as error 0.
    auto error = [&](unsigned box) -> unsigned {
        return box < TRN_SPLIT_BOXES ? chunk.errors[box] : 0;
    };
    while (top) {
        unsigned b = stack[--top];
        unsigned boxSize = t.boxSize[b];
        ASSERT_MSG(boxSize >= 2, "boxSize >= 2");
        // Box origins are in samples from the top-left corner, so u and w run from 0 to below 1
        // across the chunk, with w growing as world y falls.
        float u = float(t.boxOrigin[b][0]) / 32, w = float(t.boxOrigin[b][1]) / 32;
        float topM = m00 + (m10 - m00) * u;
        float bottomM = m01 + (m11 - m01) * u;
        float v = (topM + (bottomM - topM) * w) * 2 / 3;
        float fv = std::floor(v);
        // Any wanted size of 64 or more is the box itself.
        unsigned n = fv >= 64 ? 129 : 2 * unsigned(fv > 0 ? fv : 0) + 1;
        // Rounds n down to a power of two, as box sizes are. For example v = 3.4 gives n = 7 and c
        // = 4, while v below 1 gives n = 1 and c = 1.
        unsigned c = 1;
        while (c * 2 <= n)
            c *= 2;
        unsigned box = b;
        // A wanted size above the box's own cannot be met here, because the parent has already
        // been split.
        if (c > boxSize)
            c = boxSize;
        if (c < boxSize) {
            // Follows first children down to the box of size c at this box's top-left corner; the
            // coarsening below climbs back from there.
            for (unsigned s = boxSize; s > c; s /= 2)
                box = 4 * box + 1;
            // Coarsen while the parent's error is no more than 6 above each
            // of its children's.
            while (c < boxSize) {
                unsigned parent = (box - 1) / 4;
                unsigned ep = error(parent);
                bool even = true;
                // The subtraction is unsigned, so a child with a larger error than its parent
                // wraps to a huge value and also stops the coarsening. Parent 10 with children 4,
                // 5, 10 and 8 passes; a child of 11 does not.
                for (unsigned k = 1; k <= 4; ++k)
                    if (uint32_t(ep - error(4 * parent + k)) > 6)
                        even = false;
                if (!even)
                    break;
                box = parent;
                c *= 2;
            }
        }
        // Here box is b again, either never moved or climbed all the way back. An error above 40
        // forces one split even though distance alone would keep the box whole.
        if (c == boxSize && error(box) > 40)
            c /= 2;
        if (c < boxSize) {
            current->Split(b);
            if (!previous.IsSplit(b))
                edgeMask |= t.edgeBits[b];
            // Children of a size-2 box have size 1 and cannot split, so they are not pushed.
            // Pushing in reverse makes child 1 come off the stack first.
            if (boxSize > 2)
                for (unsigned k = 4; k >= 1; --k)
                    stack[top++] = uint16_t(4 * b + k);
        } else if (b < TRN_SPLIT_BOXES && previous.IsSplit(b)) {
            // The box was split before and is now a leaf, which changes the chunk edges it lies on
            // just as a new split does.
            edgeMask |= t.edgeBits[b];
        }
    }
    *changed = !current->SameAs(previous);
    return edgeMask;
}

unsigned TrnEdgeSide(unsigned edge)
{
    switch (edge) {
        case EDGE_LEFT:
            return TRN_SIDE_LEFT;
        case EDGE_RIGHT:
            return TRN_SIDE_RIGHT;
        case EDGE_TOP:
            return TRN_SIDE_UP;
        case EDGE_BOTTOM:
            return TRN_SIDE_DOWN;
        default:
            FATAL("Unknown edge type.");
            return TRN_SIDE_LEFT;
    }
}

unsigned TrnSideEdge(unsigned side)
{
    static const unsigned s_edges[DIRECTIONS] = {EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM};
    ASSERT_MSG(side < DIRECTIONS, "direction < DIRECTIONS");
    // The mask keeps the index within 0 to 3 whatever value is passed.
    return s_edges[side & 3];
}

namespace {

// Per node of the chunk-wide triangle tree: the side of the 32 x 32 box its
// hypotenuse lies on (0 left, 1 right, 2 top, 3 bottom, 4 inside).
struct TrnHypSides
{
    uint8_t side[TRN_TRI_NODES];
    TrnHypSides()
    {
        // The shared tables must be filled before the loop below reads them.
        TrnLodTablesInit();
        for (unsigned n = 0; n < TRN_TRI_NODES; ++n) {
            // Vertices 1 and 2 of a node are the ends of its hypotenuse; vertex 0 is the
            // right-angle corner.
            const uint8_t* a = g_trnLod.vertexPos[g_trnLod.triVerts[n][1]];
            const uint8_t* b = g_trnLod.vertexPos[g_trnLod.triVerts[n][2]];
            side[n] = a[0] == 0 && b[0] == 0     ? 0
                      : a[0] == 32 && b[0] == 32 ? 1
                      : a[1] == 0 && b[1] == 0   ? 2
                      : a[1] == 32 && b[1] == 32 ? 3
                                                 : 4;
        }
    }
};

const TrnHypSides& HypSides()
{
    // Built on the first call, so the table initialisation it triggers does not depend on static
    // construction order.
    static const TrnHypSides s_sides;
    return s_sides;
}

// Module scratch: the (box, side) requests of the chunk being worked on,
// the old split lists of the chunk being triangulated, and the index list.
struct TrnLodRequest
{
    uint16_t box, side;
};
// Filled by PropagateSplit and drained by ServeRequests. Entry points empty it before use so that
// requests for another chunk cannot leak in.
TArray<TrnLodRequest> s_requests;
TArray<uint16_t> s_workingLists[DIRECTIONS];
TArray<uint16_t> s_indexScratch;

unsigned TriBit(unsigned leaf, unsigned node)
{
    // Each leaf owns a run of 4 * size * size bits, one per node, where a set bit means the node
    // exists.
    return g_trnLod.triBitOffset[leaf] + node;
}

bool TriBitTest(const CBoxMap& map, unsigned leaf, unsigned node)
{
    return map.TriBit(TriBit(leaf, node));
}

unsigned TriParent(unsigned node)
{
    // Inverse of the child numbering 2 * node + 2 and 2 * node + 3: nodes 2 and 3 give 0, nodes 4
    // and 5 give 1. The roots 0 and 1 have no parent and must not be passed.
    return (node - 2) / 2;
}

// Log2 of a box size (1 .. 32).
unsigned SizeLog2(unsigned size)
{
    unsigned l = 0;
    while ((1u << l) < size)
        ++l;
    return l;
}

// A vertex of a node of a leaf box's tree in chunk samples.
void NodeVertex(unsigned leaf, unsigned node, unsigned k, unsigned* x, unsigned* y)
{
    // Tree positions are stored for a 32 x 32 box and shrunk to the leaf. For a leaf of size 8 the
    // shift is 2, so position 16 lands 4 samples from the leaf's origin.
    const unsigned shift = TRN_CHUNK_SIZE_LOG2 - SizeLog2(g_trnLod.boxSize[leaf]);
    const uint8_t* p = g_trnLod.vertexPos[g_trnLod.triVerts[node][k]];
    *x = g_trnLod.boxOrigin[leaf][0] + (unsigned(p[0]) >> shift);
    *y = g_trnLod.boxOrigin[leaf][1] + (unsigned(p[1]) >> shift);
}

// The line of a box's side: x for the vertical sides, y for the others.
unsigned SideLine(unsigned box, unsigned side)
{
    const unsigned s = g_trnLod.boxSize[box];
    switch (side) {
        case TRN_SIDE_LEFT:
            return g_trnLod.boxOrigin[box][0];
        case TRN_SIDE_RIGHT:
            return g_trnLod.boxOrigin[box][0] + s;
        case TRN_SIDE_UP:
            return g_trnLod.boxOrigin[box][1];
        default:
            return g_trnLod.boxOrigin[box][1] + s;
    }
}

// Whether the segment between vertices j and k of a node lies on a line of
// `side`'s orientation at `line`.
bool SegmentOnLine(unsigned leaf, unsigned node, unsigned j, unsigned k, unsigned side,
                   unsigned line)
{
    unsigned x0, y0, x1, y1;
    NodeVertex(leaf, node, j, &x0, &y0);
    NodeVertex(leaf, node, k, &x1, &y1);
    // Relies on the left and right codes being lower than the up and down codes.
    if (side < TRN_SIDE_UP)
        return x0 == line && x1 == line;
    return y0 == line && y1 == line;
}

// The triangulation work on one chunk.
struct TrnLodOp
{
    CChunk* chunk;
    TrnDims gridDims;
    TArray<TrnNotice>* notices;

    CBoxMap& Map() const { return chunk->m_boxMaps[0]; }

    bool AtBorder(unsigned side) const
    {
        const TrnCoord& c = chunk->m_coord;
        switch (side) {
            case TRN_SIDE_LEFT:
                return c.x == 0;
            case TRN_SIDE_RIGHT:
                return c.x + 1 >= gridDims.x;
            case TRN_SIDE_UP:
                return c.y == 0;
            default:
                return c.y + 1 >= gridDims.y;
        }
    }

    void SplitTri(unsigned leaf, unsigned node);
    void PropagateSplit(unsigned box, unsigned side);
    void EdgeSplit(unsigned leaf, unsigned box, unsigned side);
    void ForceSplit(unsigned box, unsigned side);
    void TriangulateBox(unsigned leaf);
    void ServeRequests();
};

// Splits a node of a leaf box's tree. A node that does not exist is made by
// splitting its parent first; the base neighbour inside the box is split
// with it (made first when it is coarser); a hypotenuse on the box's
// outline puts a vertex there, which the box across must get as well.
void TrnLodOp::SplitTri(unsigned leaf, unsigned node)
{
    CBoxMap& map = Map();
    // Makes repeated requests harmless and ends the recursion where the refinement is already
    // present.
    if (TrnTriIsSplit(map, leaf, node))
        return;
    ASSERT_MSG(node < TrnTriSplittable(leaf), "node < TrnTriSplittable(leaf)");
    if (!TrnTriExists(map, leaf, node)) {
        bool success = node >= 2;
        ASSERT_MSG(success, "success");
        // Splitting the parent sets the bits of both its children, which brings this node into
        // existence.
        SplitTri(leaf, TriParent(node));
    }
    const unsigned side = HypSides().side[node];
    if (side == 4) {
        // The base neighbour shares this hypotenuse. Both must split at the same midpoint, or the
        // vertex would sit on an unbroken edge of the other triangle and open a crack.
        unsigned base = g_trnLod.baseNeighbour[node];
        if (!TrnTriExists(map, leaf, base))
            SplitTri(leaf, TriParent(base));
        map.SetTriBit(TriBit(leaf, 2 * node + 2));
        map.SetTriBit(TriBit(leaf, 2 * node + 3));
        // The neighbour's child bits are set directly, since a recursive call would only lead back
        // to this node.
        if (!TrnTriIsSplit(map, leaf, base)) {
            map.SetTriBit(TriBit(leaf, 2 * base + 2));
            map.SetTriBit(TriBit(leaf, 2 * base + 3));
        }
        return;
    }
    map.SetTriBit(TriBit(leaf, 2 * node + 2));
    map.SetTriBit(TriBit(leaf, 2 * node + 3));
    // The hypotenuse is a side of a box of the leaf; its new midpoint is the
    // corner of the half-size box at its start.
    unsigned ax, ay, bx, by;
    NodeVertex(leaf, node, 1, &ax, &ay);
    NodeVertex(leaf, node, 2, &bx, &by);
    // A hypotenuse on the outline is parallel to an axis, so one coordinate is equal at both ends
    // and the other gives the length.
    const unsigned length =
        ax == bx ? (ay > by ? ay - by : by - ay) : (ax > bx ? ax - bx : bx - ax);
    const unsigned half = length / 2;
    // On the right and bottom sides the box lies before the line, hence the step back by half. A
    // right-side segment from (16, 0) to (16, 8) gives the size-4 box at (12, 0), whose corner
    // (16, 4) is the new midpoint.
    unsigned x = ax < bx ? ax : bx, y = ay < by ? ay : by;
    if (side == TRN_SIDE_RIGHT)
        x -= half;
    else if (side == TRN_SIDE_DOWN)
        y -= half;
    const unsigned level = TRN_CHUNK_SIZE_LOG2 - SizeLog2(half);
    PropagateSplit(TrnBoxAt(level, x, y), side);
}

// Box `box` has a new vertex on its side `side`: the box across must become
// at least as fine.
void TrnLodOp::PropagateSplit(unsigned box, unsigned side)
{
    const unsigned across = g_trnLod.neighbour[side][box];
    if (!g_trnLod.touches[side][box]) {
        // Queued instead of split at once, because during Triangulate the leaf across may not have
        // been processed yet, and TriangulateBox would wipe the split. Side codes come in opposite
        // pairs, so side ^ 1 is the same edge seen from across.
        if (!Map().IsSplit(across))
            s_requests.Push({uint16_t(across), uint16_t(side ^ 1)});
        return;
    }
    if (AtBorder(side))
        return;
    // The list names boxes of the neighbouring chunk and holds each one once. It is kept even when
    // that neighbour is not built, so it can be sent later.
    TArray<uint16_t>& list = chunk->m_splitLists[side];
    for (unsigned i = 0; i < list.Count(); ++i)
        if (list[i] == across)
            return;
    list.Push(uint16_t(across));
    CChunk* n = chunk->m_neighbours[side];
    if (n && ChunkIsBuilt(n)) {
        n->m_incoming |= uint8_t(1u << (side ^ 1));
        // One notice per side is enough, as SendSplits delivers the whole list; the bit stays set
        // until then.
        if (!(chunk->m_splitsToBeSent & (1u << side))) {
            chunk->m_splitsToBeSent |= uint8_t(1u << side);
            notices->Push({chunk->m_coord.x, chunk->m_coord.y, side});
        }
    }
}

// In leaf `leaf`, puts a vertex at the midpoint of side `side` of `box` (the
// leaf or a box inside it), and so at the box's corners.
void TrnLodOp::EdgeSplit(unsigned leaf, unsigned box, unsigned side)
{
    const unsigned levelDiff = TrnBoxLevel(box) - TrnBoxLevel(leaf);
    const unsigned scale = 32 / g_trnLod.boxSize[leaf];
    // Finds the box's index as if the leaf were a whole chunk. For a leaf of size 8 at (8, 0) and
    // a box of size 4 at (12, 0), the scale is 4 and the lookup is level 1 at (16, 0).
    const unsigned rel =
        TrnBoxAt(levelDiff, (g_trnLod.boxOrigin[box][0] - g_trnLod.boxOrigin[leaf][0]) * scale,
                 (g_trnLod.boxOrigin[box][1] - g_trnLod.boxOrigin[leaf][1]) * scale);
    const unsigned line = SideLine(box, side);
    // The half of the box with a leg on the side.
    unsigned t = g_trnLod.boxPath[rel][0];
    if (!SegmentOnLine(leaf, t, 0, 1, side, line) && !SegmentOnLine(leaf, t, 0, 2, side, line))
        t = g_trnLod.boxPath[rel][1];
    // This split puts a vertex at the box's centre and turns the leg on the side into a child's
    // hypotenuse; splitting that child then gives the side its midpoint.
    SplitTri(leaf, t);
    // Its child whose hypotenuse is that leg.
    unsigned child = 2 * t + 2;
    if (!SegmentOnLine(leaf, child, 1, 2, side, line))
        child = 2 * t + 3;
    ASSERT_MSG(SegmentOnLine(leaf, child, 1, 2, side, line), "child on the box's side");
    SplitTri(leaf, child);
}

void TrnLodOp::ForceSplit(unsigned box, unsigned side)
{
    const CBoxMap& map = Map();
    const unsigned leaf = map.FindLeaf(box);
    // When the box is itself a leaf, its corners are vertices already and nothing needs adding.
    if (leaf == box || map.IsSplit(leaf))
        return;
    ASSERT_MSG(leaf < box, "leafBoxIndex < boxIndex");
    // Children of box b are 4 * b + 1 to 4 * b + 4, so box 22 has parent 5.
    const unsigned parent = (box - 1) / 4;
    // The box's side lies on its parent's: the parent's midpoint there is
    // the box's other corner.
    ASSERT_MSG(SideLine(parent, side) == SideLine(box, side), "box on its parent's side");
    EdgeSplit(leaf, parent, side);
}

// Triangulates a leaf box: its two roots, refined along every side where
// the box across is finer.
void TrnLodOp::TriangulateBox(unsigned leaf)
{
    CBoxMap& map = Map();
    const unsigned size = g_trnLod.boxSize[leaf];
    const unsigned first = g_trnLod.triBitOffset[leaf];
    const unsigned count = 4 * size * size;
    if (count == 4) {
        // A size-1 box owns half a byte.
        map.m_triMap[first >> 3] &= uint8_t(first % 8 == 4 ? 0x0F : 0xF0);
    } else {
        std::memset(map.m_triMap + first / 8, 0, count / 8);
    }
    map.SetTriBit(first);
    map.SetTriBit(first + 1);
    if (size == 1)
        return;
    // Boxes halve at every step and two children lie on a given side, so even a size-32 leaf needs
    // no more than 8 entries.
    TrnLodRequest work[64];
    unsigned top = 0;
    const uint16_t sides[4] = {TRN_SIDE_LEFT, TRN_SIDE_UP, TRN_SIDE_RIGHT, TRN_SIDE_DOWN};
    for (uint16_t side : sides)
        work[top++] = {uint16_t(leaf), side};
    while (top) {
        const TrnLodRequest e = work[--top];
        const unsigned across = g_trnLod.neighbour[e.side][e.box];
        const CBoxMap* other = &map;
        if (g_trnLod.touches[e.side][e.box]) {
            CChunk* n = chunk->m_neighbours[e.side];
            // With no built chunk across there is nothing to match, and the side keeps its coarse
            // form.
            if (!n || !ChunkIsBuilt(n))
                continue;
            other = &n->m_boxMaps[0];
        }
        // If the box across is not split, nothing finer lies along this stretch and the descent
        // stops here.
        if (across >= TRN_SPLIT_BOXES || !other->IsSplit(across))
            continue;
        EdgeSplit(leaf, e.box, e.side);
        if (g_trnLod.boxSize[e.box] == 2)
            continue;
        for (unsigned k = 1; k <= 4; ++k) {
            unsigned child = 4 * e.box + k;
            if (SideLine(child, e.side) == SideLine(e.box, e.side)) {
                ASSERT_MSG(top < 64, "top < 64");
                work[top++] = {uint16_t(child), e.side};
            }
        }
    }
}

void TrnLodOp::ServeRequests()
{
    for (unsigned i = 0; i < s_requests.Count(); ++i) {
        // Taken by value, and the count is read again on each pass, because ForceSplit can push
        // further requests and move the array.
        const TrnLodRequest r = s_requests[i];
        ForceSplit(r.box, r.side);
    }
    s_requests.Truncate(0);
}

} // namespace

bool TrnTriExists(const CBoxMap& map, unsigned leaf, unsigned node)
{
    return node < 2 || TriBitTest(map, leaf, node);
}

unsigned TrnTriSplittable(unsigned leaf)
{
    const unsigned s = g_trnLod.boxSize[leaf];
    // The last 2 * s * s nodes are the smallest triangles and stay whole. Size 1 gives 0, size 2
    // gives 6 and size 32 gives 2046.
    return 2 * s * s - 2;
}

bool TrnTriIsSplit(const CBoxMap& map, unsigned leaf, unsigned node)
{
    // The range test comes first, as the child bits of a smallest triangle would fall outside this
    // leaf's run.
    return node < TrnTriSplittable(leaf) && TriBitTest(map, leaf, 2 * node + 2) &&
           TriBitTest(map, leaf, 2 * node + 3);
}

unsigned TrnLodEmitIndices(const CBoxMap& map, TArray<uint16_t>* out)
{
    out->Truncate(0);
    unsigned span = 0;
    map.m_chain.ForEach([&](unsigned leaf) {
        const unsigned shift = TRN_CHUNK_SIZE_LOG2 - SizeLog2(g_trnLod.boxSize[leaf]);
        const unsigned ox = g_trnLod.boxOrigin[leaf][0], oy = g_trnLod.boxOrigin[leaf][1];
        // A size-32 leaf has 11 tree levels and each split adds one entry net, so at most 12
        // places are in use.
        uint16_t stack[2 * 11 + 2];
        unsigned top = 0;
        stack[top++] = 1;
        stack[top++] = 0;
        while (top) {
            const unsigned node = stack[--top];
            if (TrnTriIsSplit(map, leaf, node)) {
                stack[top++] = uint16_t(2 * node + 3);
                stack[top++] = uint16_t(2 * node + 2);
                continue;
            }
            for (unsigned k = 0; k < 3; ++k) {
                const uint8_t* p = g_trnLod.vertexPos[g_trnLod.triVerts[node][k]];
                const unsigned x = ox + (unsigned(p[0]) >> shift);
                const unsigned y = oy + (unsigned(p[1]) >> shift);
                // Converts a sample position in the 33 x 33 grid, row by row, into its vertex
                // number.
                const uint16_t v = g_trnLod.vertexOrder[y * 33 + x];
                out->Push(v);
                if (v + 1u > span)
                    span = v + 1u;
            }
        }
    });
    return span ? span : 1;
}

// Rebuilds the chunk's triangle trees from its current box map, collects the splits it needs from
// its neighbours, and marks for new triangulation those neighbours that still hold splits no
// longer needed.
void CChunk::Triangulate(TrnDims gridDims, TArray<TrnCoord>* triangulateList,
                         TArray<TrnNotice>* noticeList)
{
    ASSERT_MSG(FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION),
               "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    CBoxMap& current = m_boxMaps[0];
    current.BuildChain();
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        // Sets the old lists aside for the comparison below, so that PropagateSplit starts from
        // empty ones.
        s_workingLists[side].Swap(m_splitLists[side]);
        m_splitLists[side].Truncate(0);
        // Withdraws the mark this chunk left on its neighbour; PropagateSplit sets it again if a
        // split is still wanted.
        if (CChunk* n = m_neighbours[side])
            n->m_incoming &= uint8_t(~(1u << (side ^ 1)));
    }
    if (!FlagTest(CHUNK_FLAG_NEAREST)) {
        TrnLodOp op = {this, gridDims, noticeList};
        s_requests.Truncate(0);
        current.m_chain.ForEach([&](unsigned leaf) { op.TriangulateBox(leaf); });
        // Must follow the loop over all leaves, since each TriangulateBox call clears its leaf's
        // bits.
        op.ServeRequests();
    }
    // A neighbour holding splits this chunk no longer asks for drops them
    // by triangulating again.
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        CChunk* n = m_neighbours[side];
        const TArray<uint16_t>& old = s_workingLists[side];
        const TArray<uint16_t>& now = m_splitLists[side];
        if (n && ChunkIsBuilt(n) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            // The lists hold no duplicates, so a shorter new list has surely lost an entry;
            // otherwise each old entry is looked up.
            bool dropped = now.Count() < old.Count();
            for (unsigned i = 0; i < old.Count() && !dropped; ++i) {
                bool found = false;
                for (unsigned j = 0; j < now.Count() && !found; ++j)
                    found = now[j] == old[i];
                dropped = !found;
            }
            if (dropped) {
                n->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
                triangulateList->Push(n->m_coord);
            }
        }
        s_workingLists[side].Truncate(0);
    }
    FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_EDGES_DIRTY);
    m_boxMapInEffect = &current;
    m_boxMaps[1].FreeChain();
}

// Triangulating clears the splits that neighbours had forced on this chunk. This asks each
// neighbour marked in m_incoming to send its list again, unless a notice for that side is already
// pending.
void CChunk::PostIncomingNotices(TArray<TrnNotice>* noticeList)
{
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        if (!(m_incoming & (1u << side)))
            continue;
        CChunk* n = m_neighbours[side];
        const unsigned back = side ^ 1;
        if (n && ChunkIsBuilt(n) && !(n->m_splitsToBeSent & (1u << back))) {
            n->m_splitsToBeSent |= uint8_t(1u << back);
            noticeList->Push({n->m_coord.x, n->m_coord.y, back});
        }
    }
}

void CChunk::SendSplits(CChunk* neighbour, unsigned direction, TrnDims gridDims,
                        TArray<TrnNotice>* noticeList)
{
    ASSERT_MSG(direction < DIRECTIONS, "direction < DIRECTIONS");
    // Cleared before the work, so a split added to this list afterwards can raise a new notice.
    m_splitsToBeSent &= uint8_t(~(1u << direction));
    TrnLodOp op = {neighbour, gridDims, noticeList};
    s_requests.Truncate(0);
    const unsigned side = direction ^ 1;
    // The operation works on the neighbour and writes only that chunk's lists, so the list being
    // read here does not change.
    for (unsigned i = 0; i < m_splitLists[direction].Count(); ++i)
        op.ForceSplit(m_splitLists[direction][i], side);
    op.ServeRequests();
}

void CChunk::ForceSplit(unsigned box, unsigned edge, TrnDims gridDims,
                        TArray<TrnNotice>* noticeList)
{
    TrnLodOp op = {this, gridDims, noticeList};
    s_requests.Truncate(0);
    op.ForceSplit(box, TrnEdgeSide(edge));
    op.ServeRequests();
}

void CChunk::BuildIndexBuffer()
{
    ASSERT_MSG(FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    FlagClear(CHUNK_FLAG_AWAITING_MODELING);
    if (FlagTest(CHUNK_FLAG_HIRES)) {
        // High-resolution geometry has its fixed index list.
        m_pendingIndices.Truncate(0);
        return;
    }
    // Reads the map that Triangulate put in effect, so triangulation has to come before this step.
    m_vertexSpan = TrnLodEmitIndices(*m_boxMapInEffect, &s_indexScratch);
    m_pendingIndices.Truncate(0);
    m_pendingIndices.Append(s_indexScratch.Ptr(), s_indexScratch.Count());
}
