// Binary space partition of the segments of one map index while they are
// inserted into the trapezoidal map: tells where a new segment must be cut
// (where it crosses or touches an earlier one), which cut points are new
// vertices, and which parts of it already lie on earlier collinear segments.
// Every test is an exact comparison of doubles.
#pragma once

#include "base/rtl/blockpool.h"

#include <vector>

namespace IPath {

struct BspSegment
{
    double startX, startY;
    double endX, endY;
    double dx, dy; // end - start
};

struct BspNode
{
    BspSegment seg;
    BspNode* child[2]; // 0: negative side, 1: positive side
};

// Parameters [t0, t1] of the segment being inserted lying on earlier
// collinear segments; a list sorted by t0, kept disjoint.
struct RangeEntry
{
    double t0, t1;
    RangeEntry* next;
};

struct BspCut
{
    double t;
    bool isNew;
};

} // namespace IPath

struct CPathBsp
{
    CPathBsp() = default;
    CPathBsp(const CPathBsp&) = delete;
    CPathBsp& operator=(const CPathBsp&) = delete;
    ~CPathBsp();

    IPath::BspNode* m_root = nullptr;
    CBlockPool m_nodePool;
    CBlockPool m_rangePool;
    IPath::RangeEntry* m_ranges = nullptr;
    std::vector<IPath::BspNode*> m_stack;
    std::vector<IPath::BspNode**> m_emptySlots;
    std::vector<IPath::BspCut> m_cuts;
};

IPath::BspSegment PathBspMakeSegment(double startX, double startY, double endX, double endY);

// Cuts `seg` against the segments added so far and appends the cuts (t
// ascending, distinct) to `cuts`, which the caller empties first. An empty
// result means the segment lies entirely on earlier segments and the tree is
// unchanged; otherwise the segment, trimmed to its first and last cut, is
// added to the tree.
void PathBspCutSegment(CPathBsp* bsp, const IPath::BspSegment& seg,
                       std::vector<IPath::BspCut>* cuts);

// Frees every node and range; the BSP is empty afterwards.
void PathBspReset(CPathBsp* bsp);
