// Builder of one map index's trapezoidal map: segment insertion with point
// location during the build, removal of zero-height trapezoids and pruning of
// everything the seed points cannot reach.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/blockpool.h"
#include "engine/map/path/pathbsp.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace IPath {
namespace IBuild {

const uint16_t NO_PORTAL = 0xFFFF;

struct Segment
{
    double startX, startY; // the upper end
    double endX, endY;
    double dx, dy; // end - start
    uint16_t mapIndex;
    uint16_t portalIndex; // NO_PORTAL when not a portal side
};

struct QueryNodeContainer;

struct Trapezoid
{
    uint32_t id;
    uint32_t outputIndex;
    Trapezoid* above[2];
    Trapezoid* below[2];
    uint16_t portalLeft, portalRight;
    const Segment* left;
    const Segment* right;
    double topLeftX, topRightX, topX, topY;
    double bottomLeftX, bottomRightX, bottomX, bottomY;
    QueryNodeContainer* sink;
    Trapezoid* prev;
    Trapezoid* next;
};

const uint8_t X_NODE = 0;
const uint8_t Y_NODE = 1;
const uint8_t SINK_NODE = 2;

const uint8_t NODE_REACHED = 1;
const uint8_t NODE_DELETABLE = 2;
const uint8_t NODE_COLLECTED = 4;
const uint8_t NODE_NUMBERED = 8;
const uint8_t NODE_WALKED = 0x10;

struct QueryNodeContainer
{
    uint8_t type;
    uint8_t flags;
    uint32_t id;
    Trapezoid* trap;              // sink
    double x, y;                  // Y node
    Segment seg;                  // X node
    QueryNodeContainer* child[2]; // Y: above, below; X: left, right
};

struct Seed
{
    double x, y;
};

const unsigned SIDE_LEFT = 0;
const unsigned SIDE_RIGHT = 1;

// One per portal side segment group of a map index, in segment order.
struct PortalInput
{
    uint16_t mapIndex;
    uint16_t otherMapIndex;
    uint16_t pairId;
    uint8_t flags;
};

struct Portal
{
    uint16_t otherMapIndex;
    uint16_t pairId;
    uint8_t flags;
    struct Side
    {
        uint32_t count;
        uint32_t first;
        std::vector<Trapezoid*> tags; // newest first once collected
    } trapezoidList[2];
};

// Spans of portal sides recorded by earlier map indexes of one map, keyed by
// map index << 16 | pair id.
struct PortalSpan
{
    double topX, topY;
    double bottomX, bottomY;
};
using PortalTable = std::unordered_map<uint32_t, PortalSpan>;

} // namespace IBuild

struct CVertex
{
    double x, y; // rounded to the 0.01 grid, toward zero
    uint32_t outputIndex;
};

} // namespace IPath

bool PathNearlyEqual(double a, double b);

// The whole build of one map index: builds, then appends its ten records to
// `out` (Bloated stage). False when the map index failed (logged).
bool PathBuildMap(uint16_t mapIndex, const IPath::IBuild::Segment* segs, unsigned segCount,
                  const IPath::IBuild::Seed* seeds, unsigned seedCount,
                  const IPath::IBuild::PortalInput* portals, unsigned portalCount,
                  IPath::IBuild::PortalTable* portalTable, TArray<uint8_t>* out);
double PathSegXAt(const IPath::IBuild::Segment& seg, double y);

class CPathBuilder
{
  public:
    using Segment = IPath::IBuild::Segment;
    using Trapezoid = IPath::IBuild::Trapezoid;
    using Node = IPath::IBuild::QueryNodeContainer;

    CPathBuilder() = default;
    CPathBuilder(const CPathBuilder&) = delete;
    CPathBuilder& operator=(const CPathBuilder&) = delete;
    ~CPathBuilder();

    // Inserts the segments, removes zero-height trapezoids and prunes what
    // the seeds cannot reach. False when the build failed (logged).
    bool Build(uint16_t mapIndex, const Segment* segs, unsigned segCount,
               const IPath::IBuild::Seed* seeds, unsigned seedCount,
               const IPath::IBuild::PortalInput* portals = nullptr, unsigned portalCount = 0,
               IPath::IBuild::PortalTable* portalTable = nullptr);
    void BuildPortals();
    // Appends the ten records of the map index in the Bloated stage.
    void WriteRecords(TArray<uint8_t>* out);

    Trapezoid* Locate(double x, double y) const;

    void InsertSegments(const Segment* segs, unsigned count);
    void RemoveDegenerate();
    void PruneUnreached(const IPath::IBuild::Seed* seeds, unsigned count);

    Trapezoid* FirstTrapezoid() const { return m_trapHead; }
    Node* Root() const { return m_root; }
    unsigned TrapezoidCount() const { return m_trapCount; }
    const std::vector<IPath::CVertex>& Vertices() const { return m_vertices; }
    bool Failed() const { return m_failed; }

  private:
    struct Triple
    {
        Trapezoid* orig;
        Trapezoid* left;
        Trapezoid* right;
    };

    Trapezoid* NewTrap();
    void FreeTrap(Trapezoid* t);
    Node* NewNode(uint8_t type);
    Node* NewSink(Trapezoid* t);
    void SetBounds(Trapezoid* t, const Segment* l, const Segment* r, double topX, double topY,
                   double bottomX, double bottomY);
    void InsertSegment(const Segment& seg);
    void InsertSubsegment(const Segment* s);
    Trapezoid* SplitAtPoint(Trapezoid* z, double px, double py);
    bool CollectCrossed(Trapezoid* b, const Segment* s);
    void SplitCrossed(const Segment* s);
    void ReplaceCrossed(const Segment* s);
    void MergeTrapezoids(Trapezoid* upper, Trapezoid* lower);
    void AddVertex(double x, double y);
    // The first list index of a vertex equal to (rx, ry), a place already cut
    // to the tolerance; false when there is none.
    bool FindVertex(double rx, double ry, uint32_t* index) const;
    void Fail(const char* what);
    Trapezoid* AlignPortalSide(uint16_t portal, unsigned side, Trapezoid* z);
    void ClearPortalSide(Trapezoid* z, unsigned side);
    void CollectPortalSide(uint32_t portal, unsigned side);
    bool VertexIndex(double x, double y, uint32_t* out) const;

    CBlockPool m_trapPool;
    CBlockPool m_nodePool;
    Node* m_root = nullptr;
    Trapezoid* m_trapHead = nullptr;
    Trapezoid* m_trapTail = nullptr;
    uint32_t m_trapId = 0;
    uint32_t m_nodeId = 0;
    unsigned m_trapCount = 0;
    unsigned m_nodeCount = 0;
    uint16_t m_mapIndex = 0;
    bool m_failed = false;
    CPathBsp m_bsp;
    std::deque<Segment> m_subsegments;
    std::vector<IPath::BspCut> m_cuts;
    std::vector<Triple> m_crossed;
    std::vector<Node*> m_stack;
    std::vector<Trapezoid*> m_trapStack;
    std::vector<Node*> m_deleteQueue;
    std::vector<IPath::CVertex> m_vertices;
    std::vector<IPath::IBuild::Seed> m_seeds;
    std::vector<IPath::IBuild::Portal> m_portals;
    std::vector<Trapezoid*> m_trapList;
    std::deque<Segment> m_clearedSides;
    IPath::IBuild::PortalTable* m_portalTable = nullptr;
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_vertexHash;
};
