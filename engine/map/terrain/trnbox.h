// Box maps of a chunk's level of detail: which boxes of the chunk's quadtree
// are split, the leaf boxes as a chain of 16-entry nodes in a buffer shared by
// the terrain, and the triangle map of every leaf box. Also the fixed box and
// right-triangle tables shared by every chunk.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtllog.h"

#include <cstdint>

const unsigned TRN_CHUNK_SIZE_LOG2 = 5;
// Boxes of sizes 32 to 2, which can be split.
const unsigned TRN_SPLIT_BOXES = 341;
// Boxes of all sizes 32 to 1.
const unsigned TRN_BOXES = 1365;
const unsigned TRN_TABLE_BOXES = 1366;
const unsigned TRN_TRI_NODES = 4094;
const unsigned TRN_VERTICES = 33 * 33;
const unsigned TRN_BOX_MAP_BYTES = 172;
const unsigned TRN_TRI_MAP_BYTES = 512;
const unsigned TRN_BOX_BLOCK_BYTES = TRN_BOX_MAP_BYTES + TRN_TRI_MAP_BYTES;
const unsigned TRN_CHAIN_NODE_LEAVES = 16;

// Edge bits of a box: the chunk edges it touches.
const unsigned TRN_EDGE_BIT_LEFT = 1;
const unsigned TRN_EDGE_BIT_RIGHT = 2;
const unsigned TRN_EDGE_BIT_TOP = 4;
const unsigned TRN_EDGE_BIT_BOTTOM = 8;

// The fixed tables, built once at start-up.
struct TrnLodTables
{
    uint32_t boxSize[TRN_TABLE_BOXES];
    uint32_t boxOrigin[TRN_TABLE_BOXES][2];
    uint32_t triBitOffset[TRN_TABLE_BOXES];
    // Sides 0 left, 1 right, 2 top, 3 bottom.
    uint32_t touches[4][TRN_TABLE_BOXES];
    uint32_t edgeBits[TRN_TABLE_BOXES];
    uint32_t neighbour[4][TRN_TABLE_BOXES];
    // The first child visited (added to 4b + 1) and, per child box, the next
    // child visited (0 after the last).
    uint8_t firstChild[TRN_TABLE_BOXES];
    uint16_t successor[TRN_TABLE_BOXES];
    // The two triangles of a box's own triangle tree halving a relative box.
    uint32_t boxPath[TRN_TABLE_BOXES][2];

    // Right triangles: (right-angle vertex, hypotenuse ends) per node.
    uint16_t triVerts[TRN_TRI_NODES][3];
    uint8_t vertexPos[TRN_VERTICES][2];
    uint16_t vertexOrder[TRN_VERTICES];
    uint32_t baseNeighbour[TRN_TRI_NODES];
    uint8_t onOutline[TRN_TRI_NODES];
    uint32_t nodeBoxSize[TRN_TRI_NODES];
    uint32_t nodeBoxOrigin[TRN_TRI_NODES][2];
};

extern const TrnLodTables& g_trnLod;

void TrnLodTablesInit();
// Level of a box (0 for the root, 5 for size 1).
unsigned TrnBoxLevel(unsigned box);
// Index of the box of `level` at sample origin (x, y).
unsigned TrnBoxAt(unsigned level, unsigned x, unsigned y);
// Level of a triangle node (0 for the roots).
unsigned TrnTriLevel(unsigned node);

struct TrnChainNode
{
    uint16_t next;
    uint16_t leaves[TRN_CHAIN_NODE_LEAVES];
};

// The chain nodes of one terrain's box maps; node 0 is never handed out.
class CTrnChainBuffer
{
  public:
    CTrnChainBuffer();
    TrnChainNode& Node(unsigned index)
    {
        ASSERT_MSG(index < m_nodes.Count(), "index < m_chunkBuffer.Count()");
        return m_nodes[index];
    }
    unsigned Count() const { return m_nodes.Count(); }
    unsigned FreeCount() const;

    TArray<TrnChainNode> m_nodes{65536};
    uint16_t m_freeHead = 0;
};

class CChain
{
  public:
    CChain() = default;
    CChain(const CChain&) = delete;
    CChain& operator=(const CChain&) = delete;

    // ceil(n / 16) linked nodes; returns the first.
    uint16_t Alloc(unsigned n);
    void Free(uint16_t first);
    void Move(CChain* other);
    void Clear();
    unsigned Count() const { return m_count; }
    // Copies the leaves in chain order into `out` (Count() entries).
    void Read(uint16_t* out) const;
    template <class F>
    void ForEach(F f) const
    {
        unsigned i = 0;
        for (; i < m_count && i < 4; ++i)
            f(unsigned(m_inline[i]));
        for (uint16_t node = m_node; i < m_count && node;) {
            const TrnChainNode& n = m_allocator->Node(node);
            for (unsigned k = 0; k < TRN_CHAIN_NODE_LEAVES && i < m_count; ++k, ++i)
                f(unsigned(n.leaves[k]));
            node = n.next;
        }
    }

    CTrnChainBuffer* m_allocator = nullptr;
    uint16_t m_inline[4] = {};
    uint16_t m_node = 0;
    uint16_t m_cursor = 0;
    uint16_t m_count = 0;
    uint16_t m_filled = 0;
};

class CBoxMap
{
  public:
    CBoxMap() = default;
    CBoxMap(const CBoxMap&) = delete;
    CBoxMap& operator=(const CBoxMap&) = delete;
    ~CBoxMap() { Destroy(); }

    void Init();
    void Reset(CTrnChainBuffer* allocator);
    void Split(unsigned box);
    bool Exists(unsigned box) const;
    bool IsSplit(unsigned box) const;
    void SetFull();
    unsigned FindLeaf(unsigned box) const;
    void CopyFrom(CBoxMap* other);
    void TakeChain(CBoxMap* other);
    void BuildChain();
    void FreeChain();
    void Destroy();
    bool SameAs(const CBoxMap& other) const
    {
        return m_leafCount == other.m_leafCount && m_checksum == other.m_checksum;
    }

    // Triangle map bits (absolute bit indices).
    bool TriBit(unsigned bit) const { return (m_triMap[bit >> 3] >> (bit & 7)) & 1; }
    void SetTriBit(unsigned bit) { m_triMap[bit >> 3] |= uint8_t(1u << (bit & 7)); }

    uint32_t m_leafCount = 1;
    CChain m_chain;
    uint8_t* m_boxMap = nullptr;
    uint32_t m_checksum = 0;
    uint8_t* m_triMap = nullptr;
};
