/*
 * Builds the fixed quadtree and right-triangle tables, and keeps a chunk's split boxes as a bit
 * map plus a chain of leaf boxes. Box b has children 4b + 1 to 4b + 4 and triangle n has children
 * 2n + 2 and 2n + 3, so parents and levels follow from the index. A map starts as the root alone,
 * Split sets child bits, and BuildChain walks the result in the tables' visiting order to list the
 * leaves. Longer chains use nodes of a shared buffer in which index 0 means no node, so they must
 * return to the buffer they came from.
 */
#include "engine/map/terrain/trnbox.h"

#include <cstring>

namespace {

TrnLodTables s_tables;

// Child visiting orders: the sequence of child places (0 TL, 1 TR, 2 BL,
// 3 BR) and the order each visited child uses for its own children.
enum
{
    ORDER_ROOT,
    ORDER_A,
    ORDER_B,
    ORDER_C,
    ORDER_D
};
// Successive places in a row share a side; the root goes TL, TR, BR, BL and ends beside its start.
const uint8_t s_orderSeq[5][4] = {
    {0, 1, 3, 2}, {2, 0, 1, 3}, {2, 3, 1, 0}, {1, 3, 2, 0}, {1, 0, 2, 3}};
// A child's walk ends beside the spot where the next child's walk starts. The root's first child
// uses ORDER_A and ends in its BR quarter, next to the BL quarter where the second begins. Both
// tables must change together, or successive leaves stop being adjacent.
const uint8_t s_orderNext[5][4] = {{ORDER_A, ORDER_A, ORDER_C, ORDER_C},
                                   {ORDER_B, ORDER_A, ORDER_A, ORDER_D},
                                   {ORDER_A, ORDER_B, ORDER_B, ORDER_C},
                                   {ORDER_D, ORDER_C, ORDER_C, ORDER_B},
                                   {ORDER_C, ORDER_D, ORDER_D, ORDER_A}};

// Parents precede their children in index order, so one pass can derive size, origin and visiting
// order from the parent's entries.
void BuildBoxTables(TrnLodTables& t)
{
    uint8_t order[TRN_TABLE_BOXES] = {};
    t.boxSize[0] = 32;
    t.boxOrigin[0][0] = t.boxOrigin[0][1] = 0;
    t.triBitOffset[0] = 0;
    order[0] = ORDER_ROOT;
    for (unsigned b = 0; b < TRN_SPLIT_BOXES; ++b) {
        unsigned s = t.boxSize[b];
        for (unsigned k = 0; k < 4; ++k) {
            unsigned c = 4 * b + 1 + k;
            t.boxSize[c] = s / 2;
            t.boxOrigin[c][0] = t.boxOrigin[b][0] + ((k & 1) ? s / 2 : 0);
            t.boxOrigin[c][1] = t.boxOrigin[b][1] + (k >= 2 ? s / 2 : 0);
            // The triangle map spends 4 bits on each unit square, so a child of side s / 2 owns s
            // * s bits. The root's second child starts at bit 1024, and the whole chunk takes 4096
            // bits, the 512 bytes of the map.
            t.triBitOffset[c] = t.triBitOffset[b] + k * s * s;
        }
        const uint8_t* seq = s_orderSeq[order[b]];
        // This is a place from 0 to 3, while successor holds a full box index.
        t.firstChild[b] = seq[0];
        for (unsigned place = 0; place < 4; ++place) {
            unsigned c = 4 * b + 1 + seq[place];
            order[c] = s_orderNext[order[b]][place];
            t.successor[c] = place < 3 ? uint16_t(4 * b + 1 + seq[place + 1]) : 0;
        }
    }
    t.successor[0] = 0;
    for (unsigned b = TRN_SPLIT_BOXES; b < TRN_TABLE_BOXES; ++b)
        t.firstChild[b] = 0;
    t.boxSize[TRN_BOXES] = 0;
    for (unsigned b = 0; b < TRN_BOXES; ++b) {
        unsigned s = t.boxSize[b];
        unsigned x = t.boxOrigin[b][0], y = t.boxOrigin[b][1];
        unsigned level = TrnBoxLevel(b);
        t.touches[0][b] = x == 0;
        t.touches[1][b] = x + s == 32;
        t.touches[2][b] = y == 0;
        t.touches[3][b] = y + s == 32;
        t.edgeBits[b] =
            (t.touches[0][b] ? TRN_EDGE_BIT_LEFT : 0) | (t.touches[1][b] ? TRN_EDGE_BIT_RIGHT : 0) |
            (t.touches[2][b] ? TRN_EDGE_BIT_TOP : 0) | (t.touches[3][b] ? TRN_EDGE_BIT_BOTTOM : 0);
        // Across a chunk edge the neighbour is the mirrored box of the next
        // chunk, found by wrapping the coordinate.
        t.neighbour[0][b] = TrnBoxAt(level, (x + 32 - s) & 31, y);
        // A box of size 8 at x = 24 gives (24 + 8) & 31 = 0, the leftmost box of the same row.
        t.neighbour[1][b] = TrnBoxAt(level, (x + s) & 31, y);
        t.neighbour[2][b] = TrnBoxAt(level, x, (y + 32 - s) & 31);
        t.neighbour[3][b] = TrnBoxAt(level, x, (y + s) & 31);
    }
}

// Each triangle is halved from its right angle to the midpoint of its hypotenuse. Vertices are
// numbered as they first appear, and the grid of indices, addressed as [y][x], finds a midpoint
// that another triangle has already numbered.
void BuildTriangleTables(TrnLodTables& t)
{
    static int index[33][33];
    for (auto& row : index)
        for (int& v : row)
            v = -1;
    const uint8_t corners[4][2] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}};
    unsigned next = 0;
    for (unsigned v = 0; v < 4; ++v) {
        t.vertexPos[v][0] = corners[v][0];
        t.vertexPos[v][1] = corners[v][1];
        index[corners[v][1]][corners[v][0]] = int(next++);
    }
    // The two roots share the diagonal from vertex 0 to vertex 2 as their hypotenuse.
    const uint16_t roots[2][3] = {{1, 2, 0}, {3, 0, 2}};
    std::memcpy(t.triVerts[0], roots[0], sizeof roots[0]);
    std::memcpy(t.triVerts[1], roots[1], sizeof roots[1]);
    // Nodes are visited in index order, so every vertex is numbered when it
    // first appears as a right-angle vertex.
    for (unsigned i = 2; i < TRN_TRI_NODES; ++i) {
        unsigned parent = (i - 2) / 2;
        const uint16_t* p = t.triVerts[parent];
        unsigned r = p[0], a = p[1], b = p[2];
        unsigned mx = (t.vertexPos[a][0] + t.vertexPos[b][0]) / 2;
        unsigned my = (t.vertexPos[a][1] + t.vertexPos[b][1]) / 2;
        if (index[my][mx] < 0) {
            t.vertexPos[next][0] = uint8_t(mx);
            t.vertexPos[next][1] = uint8_t(my);
            index[my][mx] = int(next++);
        }
        unsigned m = unsigned(index[my][mx]);
        bool first = (i & 1) == 0;
        bool odd = (TrnTriLevel(i) & 1) != 0;
        uint16_t* out = t.triVerts[i];
        // Both triples keep the parent's winding; the parity of the level decides which half gets
        // the even index. Node 0 = (1, 2, 0) yields node 2 = (4, 0, 1) and node 3 = (4, 1, 2). The
        // neighbour formulas below depend on this order.
        if (first == odd) { // (m, b, r)
            out[0] = uint16_t(m);
            out[1] = uint16_t(b);
            out[2] = uint16_t(r);
        } else { // (m, r, a)
            out[0] = uint16_t(m);
            out[1] = uint16_t(r);
            out[2] = uint16_t(a);
        }
    }
    ASSERT_MSG(next == TRN_VERTICES, "next == TRN_VERTICES");
    for (unsigned y = 0; y < 33; ++y)
        for (unsigned x = 0; x < 33; ++x)
            t.vertexOrder[y * 33 + x] = uint16_t(index[y][x]);

    t.baseNeighbour[0] = 1;
    t.baseNeighbour[1] = 0;
    // These hypotenuses are the chunk's four sides, so the neighbour is the node at the opposite
    // side, as in the next chunk: 2 (left) pairs with 4 (right), 3 (top) with 5 (bottom).
    const uint32_t level1[4] = {4, 5, 2, 3};
    for (unsigned i = 0; i < 4; ++i)
        t.baseNeighbour[2 + i] = level1[i];
    for (unsigned j = 6; j < TRN_TRI_NODES; ++j) {
        unsigned grand = (((j - 2) / 2) - 2) / 2;
        unsigned g = t.baseNeighbour[grand];
        // The grandchildren of q are 4q + 6 to 4q + 9. The middle two share a hypotenuse inside q
        // and pair with each other. The outer two lie along q's hypotenuse and pair crosswise with
        // those of q's neighbour g: node 6 has q = 0 and g = 1, which gives 13.
        switch (j & 3) {
            case 0:
                t.baseNeighbour[j] = j - 1;
                break;
            case 3:
                t.baseNeighbour[j] = j + 1;
                break;
            case 2:
                t.baseNeighbour[j] = 4 * g + 9;
                break;
            default:
                t.baseNeighbour[j] = 4 * g + 6;
                break;
        }
    }
    for (unsigned j = 0; j < TRN_TRI_NODES; ++j) {
        unsigned level = TrnTriLevel(j);
        // On odd levels this tells whether the hypotenuse lies on the chunk's outline. The middle
        // grandchildren have theirs inside the chunk, the outer ones inherit, and an even level
        // copies its parent's answer.
        if (j < 6)
            t.onOutline[j] = 1;
        else if ((level == 3 || level == 5 || level == 7 || level == 9) &&
                 ((j & 3) == 0 || (j & 3) == 3))
            t.onOutline[j] = 0;
        else
            t.onOutline[j] = t.onOutline[(j - 2) / 2];
        unsigned size = 32u >> (level / 2);
        t.nodeBoxSize[j] = size;
        const uint16_t* v = t.triVerts[j];
        // The centroid lies inside the box of that size holding the triangle.
        unsigned cx3 = 0, cy3 = 0;
        for (unsigned k = 0; k < 3; ++k) {
            cx3 += t.vertexPos[v[k]][0];
            cy3 += t.vertexPos[v[k]][1];
        }
        // Node 13 has corners (16, 32), (0, 32) and (16, 16): the sums 32 and 80 give 10 and 26,
        // so its box of size 16 starts at (0, 16).
        t.nodeBoxOrigin[j][0] = (cx3 / 3) / size * size;
        t.nodeBoxOrigin[j][1] = (cy3 / 3) / size * size;
    }

    // Box path: at the even level whose triangles have legs of the box's
    // size, the two nodes in the box; the one whose right angle lies on the
    // box's left side first.
    for (unsigned b = 0; b < TRN_TABLE_BOXES; ++b)
        t.boxPath[b][0] = t.boxPath[b][1] = 0;
    for (unsigned level = 0; level <= 5; ++level) {
        unsigned triLevel = 2 * level;
        unsigned start = (2u << triLevel) - 2;
        unsigned count = 2u << triLevel;
        for (unsigned j = start; j < start + count; ++j) {
            // At level 1 the nodes 6 to 13 fill four boxes; box 3 gets node 6, with its right
            // angle at x = 0, and then node 13.
            unsigned box = TrnBoxAt(level, t.nodeBoxOrigin[j][0], t.nodeBoxOrigin[j][1]);
            unsigned rx = t.vertexPos[t.triVerts[j][0]][0];
            unsigned slot = rx == t.nodeBoxOrigin[j][0] ? 0 : 1;
            t.boxPath[box][slot] = j;
        }
    }
}

// Fills the tables during this unit's static initialisation. An initialiser elsewhere that may run
// sooner has to call TrnLodTablesInit itself; the later call then returns at once.
struct TrnLodTablesStartup
{
    TrnLodTablesStartup() { TrnLodTablesInit(); }
} s_startup;

} // namespace

const TrnLodTables& g_trnLod = s_tables;

// Levels start at boxes 0, 1, 5, 21, 85 and 341, so the loop counts the starts passed: box 5 gives
// level 2.
unsigned TrnBoxLevel(unsigned box)
{
    unsigned level = 0;
    for (unsigned first = 1; box >= first; first = first * 4 + 1)
        ++level;
    return level;
}

// Descends from the root, taking one bit of x and one of y per level. Level 2 at (8, 16) goes to
// box 3 and then to 4 * 3 + 1 + 1 = 14. Bits below the box size are ignored, and a coordinate of
// 32 acts like 0.
unsigned TrnBoxAt(unsigned level, unsigned x, unsigned y)
{
    unsigned box = 0;
    unsigned size = 32;
    for (unsigned l = 0; l < level; ++l) {
        size /= 2;
        unsigned k = ((x / size) & 1) | (((y / size) & 1) << 1);
        box = 4 * box + 1 + k;
    }
    return box;
}

// Level n covers nodes (2 << n) - 2 to (4 << n) - 3, so nodes 2 to 5 are level 1.
unsigned TrnTriLevel(unsigned node)
{
    unsigned level = 0;
    while (node + 2 >= (4u << level))
        ++level;
    return level;
}

void TrnLodTablesInit()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    BuildBoxTables(s_tables);
    BuildTriangleTables(s_tables);
}

// --- chain buffer -----------------------------------------------------------

CTrnChainBuffer::CTrnChainBuffer()
{
    // Takes index 0 out of use, so that 0 can end chains and the free list.
    TrnChainNode* zero = m_nodes.New();
    std::memset(zero, 0, sizeof *zero);
}

unsigned CTrnChainBuffer::FreeCount() const
{
    unsigned n = 0;
    for (uint16_t i = m_freeHead; i; i = m_nodes[i].next)
        ++n;
    return n;
}

// Reuses freed nodes before growing the buffer. Seventeen leaves need two nodes, and n = 0 returns
// 0. The caller must store the result, as m_node is not set here.
uint16_t CChain::Alloc(unsigned n)
{
    ASSERT_MSG(m_allocator, "m_allocator");
    unsigned nodes = (n + TRN_CHAIN_NODE_LEAVES - 1) / TRN_CHAIN_NODE_LEAVES;
    uint16_t first = 0;
    uint16_t prev = 0;
    for (unsigned k = 0; k < nodes; ++k) {
        uint16_t index;
        if (m_allocator->m_freeHead) {
            index = m_allocator->m_freeHead;
            m_allocator->m_freeHead = m_allocator->Node(index).next;
        } else {
            // Links are 16 bits wide; the highest index this lets through is 65534.
            ASSERT_MSG(m_allocator->Count() < (1u << 16) - 1,
                       "m_chunkBuffer.Count() < (1 << 16) - 1");
            index = uint16_t(m_allocator->Count());
            m_allocator->m_nodes.New();
        }
        // A reused node still carries its free-list link, which would run the chain on into free
        // nodes.
        m_allocator->Node(index).next = 0;
        if (prev)
            m_allocator->Node(prev).next = index;
        else
            first = index;
        prev = index;
    }
    return first;
}

// Puts the whole chain at the head of the free list by linking its last node to the old head.
void CChain::Free(uint16_t first)
{
    if (!first)
        return;
    uint16_t last = first;
    while (m_allocator->Node(last).next)
        last = m_allocator->Node(last).next;
    m_allocator->Node(last).next = m_allocator->m_freeHead;
    m_allocator->m_freeHead = first;
}

void CChain::Clear()
{
    if (m_allocator)
        Free(m_node);
    m_node = m_cursor = m_count = m_filled = 0;
}

// Takes over the nodes without copying them, which works only within one buffer because the links
// are indices into it. The source ends up empty, so the nodes keep a single owner. Moving a chain
// onto itself would lose it.
void CChain::Move(CChain* other)
{
    ASSERT_MSG(other->m_allocator == m_allocator, "rhs->m_allocator == m_allocator");
    Clear();
    std::memcpy(m_inline, other->m_inline, sizeof m_inline);
    m_node = other->m_node;
    m_cursor = other->m_cursor;
    m_count = other->m_count;
    m_filled = other->m_filled;
    other->m_node = other->m_cursor = other->m_count = other->m_filled = 0;
}

void CChain::Read(uint16_t* out) const
{
    unsigned i = 0;
    ForEach([&](unsigned leaf) { out[i++] = uint16_t(leaf); });
}

// --- box map ----------------------------------------------------------------

void CBoxMap::Init()
{
    // The box map and the triangle map share one allocation. A repeated call resets the boxes but
    // leaves the triangle bits as they are.
    if (!m_boxMap) {
        m_boxMap = new uint8_t[TRN_BOX_BLOCK_BYTES];
        std::memset(m_boxMap, 0, TRN_BOX_BLOCK_BYTES);
        m_triMap = m_boxMap + TRN_BOX_MAP_BYTES;
    }
    m_leafCount = 1;
    m_checksum = 0;
    std::memset(m_boxMap, 0, TRN_BOX_MAP_BYTES);
    // Byte 0 stands for the root, which always exists; the bit of box b is b - 1, counted from
    // byte 1.
    m_boxMap[0] = 255;
}

void CBoxMap::Reset(CTrnChainBuffer* allocator)
{
    if (!m_boxMap)
        Init();
    // Nodes must go back to the old buffer before the pointer to it is replaced. With the same
    // buffer, the old chain stays until it is rebuilt, moved or cleared.
    if (m_chain.m_allocator && m_chain.m_allocator != allocator)
        m_chain.Clear();
    m_chain.m_allocator = allocator;
    m_leafCount = 1;
    m_checksum = 0;
    std::memset(m_boxMap, 0, TRN_BOX_MAP_BYTES);
    m_boxMap[0] = 255;
}

bool CBoxMap::Exists(unsigned box) const
{
    if (!box)
        return true;
    if (box >= TRN_BOXES)
        return false;
    unsigned bit = box - 1;
    return (m_boxMap[1 + bit / 8] >> (bit % 8)) & 1;
}

// The box must exist, be larger than size 1 and not be split yet; a second split would count three
// more leaves that are not there.
void CBoxMap::Split(unsigned box)
{
    unsigned offset = box ? 1 + (box - 1) / 8 : 0;
    unsigned mask = box ? 1u << ((box - 1) % 8) : 0xFF;
    ASSERT_MSG(m_boxMap[offset] & mask, "m_boxMap[offset] & mask");
    ASSERT_MSG(box < TRN_SPLIT_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    // Children 4b + 1 .. 4b + 4 are bits 4b .. 4b + 3: one nibble.
    unsigned bit = 4 * box;
    m_boxMap[1 + bit / 8] |= uint8_t(0xF << (bit % 8));
    m_leafCount += 3;
    // The running leaf count makes the sum depend on the order of splits, so SameAs matches maps
    // split in the same sequence. Splitting box 0 adds 4, and then box 1 adds (1 ^ 7) | 65536 =
    // 65542.
    m_checksum += (box ^ m_leafCount) | (box << 16);
}

bool CBoxMap::IsSplit(unsigned box) const
{
    // Boxes of size 1 have no child bits; theirs would lie past the box map.
    if (box >= TRN_SPLIT_BOXES)
        return false;
    unsigned bit = 4 * box;
    return ((m_boxMap[1 + bit / 8] >> (bit % 8)) & 0xF) == 0xF;
}

// Sets the triangle bits as well and leaves the chain alone. The checksum of all ones marks a full
// map, and CChunk::Predecimate tests for it.
void CBoxMap::SetFull()
{
    std::memset(m_boxMap, 0xFF, TRN_BOX_BLOCK_BYTES);
    m_leafCount = 1024;
    m_checksum = ~0u;
}

// Climbs to the nearest box that exists: from 14 to 3 and then 0 in an unsplit map. A box that
// exists is returned even when it is split.
unsigned CBoxMap::FindLeaf(unsigned box) const
{
    while (box && !Exists(box))
        box = (box - 1) / 4;
    return box;
}

// Copies the bits but moves the chain, so the source is left without one until TakeChain or
// BuildChain supplies it. Both maps must be allocated and use the same buffer.
void CBoxMap::CopyFrom(CBoxMap* other)
{
    ASSERT_MSG(other != this, "rhs != this");
    m_leafCount = other->m_leafCount;
    m_checksum = other->m_checksum;
    std::memcpy(m_boxMap, other->m_boxMap, TRN_BOX_BLOCK_BYTES);
    m_chain.Move(&other->m_chain);
}

void CBoxMap::TakeChain(CBoxMap* other)
{
    ASSERT_MSG(other != this, "rhs != this");
    m_chain.Move(&other->m_chain);
}

void CBoxMap::BuildChain()
{
    uint16_t leaves[1024];
    unsigned count = 0;
    // A split replaces one entry by four, so five levels of splitting need at most 16 entries.
    uint16_t stack[64];
    unsigned top = 0;
    stack[top++] = 0;
    while (top) {
        unsigned b = stack[--top];
        if (IsSplit(b)) {
            // Push in reverse visiting order so the first child pops first.
            uint16_t seq[4];
            unsigned c = 4 * b + 1 + g_trnLod.firstChild[b];
            for (unsigned k = 0; k < 4; ++k, c = g_trnLod.successor[c])
                seq[k] = uint16_t(c);
            for (unsigned k = 4; k-- > 0;)
                stack[top++] = seq[k];
        } else {
            ASSERT_MSG(count < 1024, "count < 1024");
            leaves[count++] = uint16_t(b);
        }
    }
    // Freeing the old chain first lets Alloc reuse its nodes.
    m_chain.Clear();
    for (unsigned i = 0; i < count && i < 4; ++i)
        m_chain.m_inline[i] = leaves[i];
    // One or four leaves fit inline and need no buffer. A full map puts the other 1020 leaves in
    // 64 nodes.
    if (count > 4) {
        m_chain.m_node = m_chain.Alloc(count - 4);
        unsigned i = 4;
        for (uint16_t node = m_chain.m_node; node; node = m_chain.m_allocator->Node(node).next) {
            TrnChainNode& n = m_chain.m_allocator->Node(node);
            for (unsigned k = 0; k < TRN_CHAIN_NODE_LEAVES && i < count; ++k)
                n.leaves[k] = leaves[i++];
        }
    }
    m_chain.m_count = uint16_t(count);
    m_chain.m_filled = uint16_t(count);
    m_chain.m_cursor = m_chain.m_node;
}

void CBoxMap::FreeChain()
{
    m_chain.Clear();
}

void CBoxMap::Destroy()
{
    // Returns the nodes to the buffer, which must therefore outlive a map that still holds some.
    FreeChain();
    delete[] m_boxMap;
    m_boxMap = nullptr;
    m_triMap = nullptr;
}
