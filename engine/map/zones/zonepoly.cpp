// Zone polygons: each zone keeps a binary space partition of its edges for
// point and margin tests, and a coverage bitmap of 192-unit cells (two bits
// a cell: 0 outside, 1 on the border, 3 inside) for cell tests. Zones are
// found by bounding rectangle through the spatial partition.
#include "engine/map/zones/zonesint.h"

#include "base/rtl/rtllog.h"
#include "engine/services/partition.h"

#include <algorithm>
#include <cmath>

using IZones::BspSegment;
using IZones::Zone;

namespace {

const float ZONE_COVER_CELL = 192.0f;
const float ZONE_SPLIT_LOW = 0.0001f;
const float ZONE_SPLIT_HIGH = 0.9999f;
// ZonesPopulateCell finds its chunk by shifting by 4 - level, which means 16 level-0 cells along a
// chunk side, so the two must change together.
const unsigned ZONE_PARTITION_TILES = 16;

// What the partition files: its record, then the zone.
struct ZonePartitionEntry
{
    IPartition::Record record;
    Zone* zone;
};

// Positive to the right of the node's direction (y up) and scaled by its length: a node at (0, 0)
// with direction (0, 2) gives 10 for the point (5, 1). Positive is the front, and a front leaf
// counts as inside, so an outline must keep its interior on its right.
float Cross(const ZoneBspNode& node, const CVec2& p)
{
    return node.dy * (p.x - node.x) - node.dx * (p.y - node.y);
}

// Links of -1 are leaves: outside on the back, inside on the front. The push can move the array,
// so nodes are held by index or by copy across this call.
int32_t ZonepolyNewNode(CZones* zones, const CVec2& origin, const CVec2& dir)
{
    zones->m_nodes.push_back({origin.x, origin.y, dir.x, dir.y, -1, -1});
    return int32_t(zones->m_nodes.size() - 1);
}

// Hands a piece to one side of a node: a new leaf there, or onto the stack.
void PlacePiece(CZones* zones, int32_t node, bool front, const CVec2& origin, const CVec2& dir)
{
    int32_t child = front ? zones->m_nodes[node].front : zones->m_nodes[node].back;
    if (child == -1) {
        int32_t made = ZonepolyNewNode(zones, origin, dir);
        if (front)
            zones->m_nodes[node].front = made;
        else
            zones->m_nodes[node].back = made;
    } else {
        zones->m_segmentStack.push_back({child, origin, dir});
    }
}

// Walks the segment down to a free leaf and hangs a node there, cutting it where a node's line
// crosses it. Pieces whose side is already taken wait on m_segmentStack, which ZoneClassifySegment
// also clears and uses, so neither may run inside the other.
void InsertSegment(CZones* zones, int32_t root, const CVec2& origin, const CVec2& dir)
{
    zones->m_segmentStack.clear();
    zones->m_segmentStack.push_back({root, origin, dir});
    while (!zones->m_segmentStack.empty()) {
        BspSegment s = zones->m_segmentStack.back();
        zones->m_segmentStack.pop_back();
        int32_t k = s.node;
        for (;;) {
            // A copy, because PlacePiece and ZonepolyNewNode can move m_nodes.
            const ZoneBspNode node = zones->m_nodes[k];
            float t = 0;
            CVec2 nodeOrigin = {node.x, node.y}, nodeDir = {node.dx, node.dy};
            if (MathIntersectLines(s.origin, s.dir, nodeOrigin, nodeDir, &t, nullptr) &&
                t > ZONE_SPLIT_LOW && t < ZONE_SPLIT_HIGH) {
                CVec2 mid = {s.origin.x + t * s.dir.x, s.origin.y + t * s.dir.y};
                CVec2 firstDir = {mid.x - s.origin.x, mid.y - s.origin.y};
                CVec2 end = {s.origin.x + s.dir.x, s.origin.y + s.dir.y};
                CVec2 secondDir = {end.x - mid.x, end.y - mid.y};
                bool firstFront = !(Cross(node, s.origin) < 0);
                PlacePiece(zones, k, firstFront, s.origin, firstDir);
                PlacePiece(zones, k, !firstFront, mid, secondDir);
                break;
            }
            // An endpoint may lie on the node's line and have no clear side, so the midpoint
            // chooses. A segment along the line gives 0 and goes to the back.
            CVec2 midpoint = {s.origin.x + 0.5f * s.dir.x, s.origin.y + 0.5f * s.dir.y};
            bool front = Cross(node, midpoint) > 0;
            int32_t child = front ? node.front : node.back;
            if (child == -1) {
                int32_t made = ZonepolyNewNode(zones, s.origin, s.dir);
                if (front)
                    zones->m_nodes[k].front = made;
                else
                    zones->m_nodes[k].back = made;
                break;
            }
            k = child;
        }
    }
}

// Must run before any test of the zone, since it sets bspRoot. The n - 1 edges between
// neighbouring vertices go in shuffled; the closing edge from the last vertex to the first is
// inserted after them.
void BuildBsp(CZones* zones, Zone* zone)
{
    ASSERT_MSG(zone->vertexCount > 2, "zone->vertexCount > 2");
    const CVec2* v = zones->m_vertices.data() + zone->firstVertex;
    const unsigned n = zone->vertexCount;
    std::vector<unsigned> order(n - 1);
    for (unsigned i = 0; i + 1 < n; ++i)
        order[i] = i;
    RandLcg random;
    // The fixed seed gives the same tree for the same outline on every build.
    RandLcgSeed(&random, 0);
    for (unsigned i = 0; i + 1 < n; ++i)
        std::swap(order[i], order[RandLcgGet(&random) % (n - 1)]);
    auto edgeDir = [&](unsigned i, unsigned j) { return CVec2{v[j].x - v[i].x, v[j].y - v[i].y}; };
    unsigned e = order[0];
    zone->bspRoot = ZonepolyNewNode(zones, v[e], edgeDir(e, e + 1));
    for (unsigned i = 1; i + 1 < n; ++i) {
        e = order[i];
        InsertSegment(zones, zone->bspRoot, v[e], edgeDir(e, e + 1));
    }
    InsertSegment(zones, zone->bspRoot, v[n - 1], edgeDir(n - 1, 0));
}

// Judges the cell by its four sides. One side partly inside makes it border at once; four sides
// wholly inside make it 3.
uint8_t CoverageCode(CZones* zones, const Zone* zone, int32_t i, int32_t j)
{
    const float s = ZONE_COVER_CELL;
    const float x0 = s * float(i), x1 = s * float(i + 1);
    const float y0 = s * float(j), y1 = s * float(j + 1);
    const CVec2 starts[4] = {{x0, y0}, {x0, y1}, {x0, y1}, {x1, y1}};
    const CVec2 dirs[4] = {{s, 0}, {s, 0}, {0, -s}, {0, -s}};
    unsigned allInside = 0;
    for (unsigned e = 0; e < 4; ++e) {
        bool some, all;
        ZoneClassifySegment(zones, zone, starts[e], dirs[e], &some, &all);
        if (some && !all)
            return 1;
        allInside += all ? 1 : 0;
    }
    if (allInside == 4)
        return 3;
    // Each side is now wholly in or wholly out, and at least one is out. If the corner is in, the
    // zone still reaches the cell, which makes it border.
    return ZoneContainsPoint(zones, zone, {x0, y0}) ? 1 : 0;
}

void ComputeCoverage(CZones* zones, Zone* zone)
{
    const CVec2* v = zones->m_vertices.data() + zone->firstVertex;
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (unsigned i = 1; i < zone->vertexCount; ++i) {
        minX = std::min(minX, v[i].x);
        maxX = std::max(maxX, v[i].x);
        minY = std::min(minY, v[i].y);
        maxY = std::max(maxY, v[i].y);
    }
    minX = std::max(minX, zones->m_rect[0]);
    minY = std::max(minY, zones->m_rect[1]);
    maxX = std::min(maxX, zones->m_rect[2]);
    maxY = std::min(maxY, zones->m_rect[3]);
    int32_t x0 = int32_t(std::floor(minX / ZONE_COVER_CELL));
    int32_t y0 = int32_t(std::floor(minY / ZONE_COVER_CELL));
    int32_t xe = int32_t(std::ceil(maxX / ZONE_COVER_CELL));
    int32_t y1 = int32_t(std::ceil(maxY / ZONE_COVER_CELL));
    // A zone wholly off the map keeps an empty rectangle.
    if (xe < x0)
        xe = x0;
    if (y1 < y0)
        y1 = y0;
    // The width is rounded up to a multiple of 4 so that a row fills whole bytes: 5 cells become
    // 8, or 2 bytes. The added columns are classified like the rest.
    int32_t w = (xe - x0 + 3) & ~3;
    int32_t x1 = x0 + w;
    zone->coverageOffset = uint32_t(zones->m_coverage.size());
    zone->coverageRect[0] = x0;
    zone->coverageRect[1] = y0;
    zone->coverageRect[2] = x1;
    zone->coverageRect[3] = y1;
    size_t rowBytes = size_t(w) / 4;
    // The new bytes start at zero because the codes are merged with OR below. The pointer is taken
    // afterwards, since the resize may move the data.
    zones->m_coverage.resize(zones->m_coverage.size() + rowBytes * size_t(y1 - y0), 0);
    uint8_t* out = zones->m_coverage.data() + zone->coverageOffset;
    for (int32_t j = y0; j < y1; ++j)
        for (int32_t i = x0; i < x1; ++i) {
            uint8_t code = CoverageCode(zones, zone, i, j);
            size_t cell = size_t(j - y0) * size_t(w) + size_t(i - x0);
            // The first of four cells takes the top two bits: cell 5 goes into byte 1, shifted by
            // 6 - 2 * 1 = 4. ZonesClassifyZone reads with the same shift.
            out[cell / 4] |= uint8_t(code << (6 - 2 * (cell % 4)));
        }
}

} // namespace

// Copies the outline, which must not lie in m_vertices itself, then builds the tree and, for a
// coverageOffset of ~0u, the bitmap that depends on it. The zone belongs to m_zones until
// ZonesReleaseAll and holds its own reference on def, which may be null. ZonePartitionInsert has
// to file it before ZonesCollectNear can find it.
Zone* ZoneAdd(CZones* zones, ZoneDef* def, unsigned vertexCount, const CVec2* vertices,
              uint32_t seed, float level, uint32_t coverageOffset, const int32_t coverageRect[4])
{
    auto* zone = new Zone;
    zone->seed = seed;
    zone->level = level;
    zone->vertexCount = vertexCount;
    zone->firstVertex = uint32_t(zones->m_vertices.size());
    zones->m_vertices.insert(zones->m_vertices.end(), vertices, vertices + vertexCount);
    BuildBsp(zones, zone);
    if (coverageOffset == ~0u) {
        ComputeCoverage(zones, zone);
    } else {
        zone->coverageOffset = coverageOffset;
        for (unsigned i = 0; i < 4; ++i)
            zone->coverageRect[i] = coverageRect[i];
    }
    zone->def = def;
    if (def)
        ZoneDefAddRef(def);
    zones->m_zones.push_back(zone);
    return zone;
}

// May be called again for the same zone: the entry from the first call is kept and its rectangle
// updated. Without a partition nothing is filed.
void ZonePartitionInsert(CZones* zones, Zone* zone)
{
    const CVec2* v = zones->m_vertices.data() + zone->firstVertex;
    float rect[4] = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (unsigned i = 1; i < zone->vertexCount; ++i) {
        rect[0] = std::min(rect[0], v[i].x);
        rect[1] = std::min(rect[1], v[i].y);
        rect[2] = std::max(rect[2], v[i].x);
        rect[3] = std::max(rect[3], v[i].y);
    }
    if (!zones->m_partition)
        return;
    auto* entry = static_cast<ZonePartitionEntry*>(zone->partitionEntry);
    if (!entry) {
        entry = new ZonePartitionEntry{{}, zone};
        zone->partitionEntry = entry;
    }
    PartitionUpdateRect(zones->m_partition, entry, rect);
}

void ZonePartitionCreate(CZones* zones)
{
    const float* r = zones->m_rect;
    if (zones->m_partition || !(r[2] > r[0] && r[3] > r[1]))
        return;
    zones->m_partition = new IPartition;
    PartitionInit(zones->m_partition);
    PartitionSetRecordOffset(zones->m_partition, offsetof(ZonePartitionEntry, record));
    PartitionCreate(zones->m_partition, r, ZONE_PARTITION_TILES);
}

// ZonesReleaseAll belongs before this call, because it takes the zones' entries out through
// m_partition, which is null afterwards.
void ZonePartitionDestroy(CZones* zones)
{
    if (!zones->m_partition)
        return;
    PartitionReset(zones->m_partition);
    delete zones->m_partition;
    zones->m_partition = nullptr;
}

// Pointers returned by ZoneAdd are invalid afterwards. An entry leaves the partition before it is
// deleted, because the partition's record lives inside it.
void ZonesReleaseAll(CZones* zones)
{
    ZoneDefsPurge(zones);
    for (Zone* zone : zones->m_zones) {
        if (auto* entry = static_cast<ZonePartitionEntry*>(zone->partitionEntry)) {
            PartitionRemove(zones->m_partition, entry);
            delete entry;
        }
        if (zone->def)
            ZoneDefRelease(zone->def);
        delete zone;
    }
    zones->m_zones.clear();
}

void ZoneStoreTrim(CZones* zones)
{
    zones->m_nodes.shrink_to_fit();
    zones->m_coverage.shrink_to_fit();
    zones->m_vertices.shrink_to_fit();
}

// Follows one path to a leaf: a missing back child means outside, a missing front child inside. A
// point exactly on a node's line takes the back side.
bool ZoneContainsPoint(CZones* zones, const Zone* zone, const CVec2& point)
{
    int32_t k = zone->bspRoot;
    for (;;) {
        const ZoneBspNode& node = zones->m_nodes[k];
        if (Cross(node, point) <= 0) {
            if (node.back == -1)
                return false;
            k = node.back;
        } else {
            if (node.front == -1)
                return true;
            k = node.front;
        }
    }
}

// Like ZoneContainsPoint, but where the point is closer than margin to a node's line, both
// subtrees have to accept it, and a leaf on either side refuses it. With a margin of 0 the two
// functions agree. Uses m_nodeStack as scratch, so calls on one CZones must not overlap.
bool ZoneContains(CZones* zones, const Zone* zone, const CVec2& point, float margin)
{
    std::vector<uint32_t>& stack = zones->m_nodeStack;
    stack.clear();
    stack.push_back(uint32_t(zone->bspRoot));
    const float r2 = margin * margin;
    while (!stack.empty()) {
        int32_t k = int32_t(stack.back());
        stack.pop_back();
        for (;;) {
            const ZoneBspNode& node = zones->m_nodes[k];
            float c = Cross(node, point);
            // Squared distance to the node's line, from the projection of
            // the point onto the line's direction.
            float len2 = node.dx * node.dx + node.dy * node.dy;
            float px = point.x - node.x, py = point.y - node.y;
            // For a node at (0, 0) with direction (0, 2) and the point (6, 5), t is 10 / 4 = 2.5
            // and the remainder (6, 0), or 36 squared: too close for a margin of 10.
            float t = len2 > 0 ? (px * node.dx + py * node.dy) / len2 : 0.0f;
            float ex = px - t * node.dx, ey = py - t * node.dy;
            if (ex * ex + ey * ey < r2) {
                if (node.front == -1 || node.back == -1)
                    return false;
                stack.push_back(uint32_t(node.front));
                stack.push_back(uint32_t(node.back));
                break;
            }
            if (c <= 0) {
                if (node.back == -1)
                    return false;
                k = node.back;
            } else {
                if (node.front == -1)
                    break; // inside
                k = node.front;
            }
        }
    }
    return true;
}

// A piece that reaches a front leaf sets someInside; one that reaches a back leaf clears
// allInside. Both true means wholly inside, both false wholly outside, and someInside alone means
// that the segment crosses the border.
void ZoneClassifySegment(CZones* zones, const Zone* zone, const CVec2& start, const CVec2& dir,
                         bool* someInside, bool* allInside)
{
    *someInside = false;
    *allInside = true;
    std::vector<BspSegment>& stack = zones->m_segmentStack;
    stack.clear();
    stack.push_back({zone->bspRoot, start, dir});
    while (!stack.empty()) {
        BspSegment s = stack.back();
        stack.pop_back();
        int32_t k = s.node;
        for (;;) {
            const ZoneBspNode node = zones->m_nodes[k];
            CVec2 end = {s.origin.x + s.dir.x, s.origin.y + s.dir.y};
            float a = Cross(node, s.origin), b = Cross(node, end);
            float t = 0;
            CVec2 nodeOrigin = {node.x, node.y}, nodeDir = {node.dx, node.dy};
            if (((a < 0 && b > 0) || (a > 0 && b < 0)) &&
                MathIntersectLines(s.origin, s.dir, nodeOrigin, nodeDir, &t, nullptr)) {
                CVec2 mid = {s.origin.x + t * s.dir.x, s.origin.y + t * s.dir.y};
                CVec2 firstDir = {mid.x - s.origin.x, mid.y - s.origin.y};
                CVec2 secondDir = {end.x - mid.x, end.y - mid.y};
                bool firstFront = a > 0;
                CVec2 frontOrigin = firstFront ? s.origin : mid;
                CVec2 frontDir = firstFront ? firstDir : secondDir;
                CVec2 backOrigin = firstFront ? mid : s.origin;
                CVec2 backDir = firstFront ? secondDir : firstDir;
                if (node.front == -1)
                    *someInside = true;
                else
                    stack.push_back({node.front, frontOrigin, frontDir});
                if (node.back == -1)
                    *allInside = false;
                else
                    stack.push_back({node.back, backOrigin, backDir});
                break;
            }
            if (a <= 0) {
                if (node.back == -1) {
                    *allInside = false;
                    break;
                }
                k = node.back;
            } else {
                if (node.front == -1) {
                    *someInside = true;
                    break;
                }
                k = node.front;
            }
        }
    }
}

// Appends to out without clearing it. A zone filed in several chunks is added once, because the
// new stamp marks the zones already taken.
void ZonesCollectNear(CZones* zones, const unsigned chunks[4], std::vector<Zone*>* out)
{
    if (!zones->m_partition)
        return;
    PartitionQueryRect(zones->m_partition, {chunks[0], chunks[1], chunks[2], chunks[3]});
    uint32_t stamp = ++zones->m_queryCounter;
    const TArray<IPartition::Chunk*>& result = zones->m_partition->m_result;
    for (unsigned c = 0; c < result.Count(); ++c)
        for (IPartition::Tag* tag = result[c]->tags; tag; tag = tag->chunkNext) {
            Zone* zone = static_cast<ZonePartitionEntry*>(tag->object)->zone;
            if (zone->queryStamp == stamp)
                continue;
            zone->queryStamp = stamp;
            out->push_back(zone);
        }
}

unsigned ZonesClassifyZone(CZones* zones, const Zone* zone, unsigned level, int32_t cx, int32_t cy)
{
    int32_t x0, y0, x1, y1; // inclusive
    if (level >= 1) {
        // A level-1 cell is one bitmap cell, and each level above doubles the side: at level 3, k
        // is 4 and cx = -1 covers -4 to -1. At level 0, 2 x 2 cells share one code.
        int32_t k = 1 << (level - 1);
        x0 = cx * k;
        y0 = cy * k;
        x1 = x0 + k - 1;
        y1 = y0 + k - 1;
    } else {
        x0 = x1 = cx >> 1; // arithmetic shift: floor division by 2
        y0 = y1 = cy >> 1;
    }
    const int32_t* r = zone->coverageRect;
    int32_t qx0 = std::max(x0, r[0]), qy0 = std::max(y0, r[1]);
    int32_t qx1 = std::min(x1, r[2] - 1), qy1 = std::min(y1, r[3] - 1);
    if (qx0 > qx1 || qy0 > qy1)
        return 0;
    bool clipped = qx0 != x0 || qy0 != y0 || qx1 != x1 || qy1 != y1;
    const int32_t w = r[2] - r[0];
    const uint8_t* bits = zones->m_coverage.data() + zone->coverageOffset;
    bool any3 = false;
    for (int32_t j = qy0; j <= qy1; ++j)
        for (int32_t i = qx0; i <= qx1; ++i) {
            size_t cell = size_t(j - r[1]) * size_t(w) + size_t(i - r[0]);
            unsigned code = (bits[cell / 4] >> (6 - 2 * (cell % 4))) & 3;
            if (code == 1)
                return 1;
            any3 = any3 || code == 3;
        }
    if (!any3)
        return 0;
    // The bitmap says nothing of the part beyond its rectangle, so a clipped cell counts as border
    // and PlaceLayers tests it point by point.
    return clipped ? 1 : 3;
}
