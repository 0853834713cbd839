/*
 * Turns a description of path maps into a tagged binary payload. MapFilePathPayload fills a buffer
 * for each record, since a record head states its length; WriteMap nests the records of one map
 * inside record 8. WriteMap first has CTreeBuilder cut the map into a search tree, because the
 * counts in its header record come from the finished tree. ObstacleGrid sorts the obstacles into
 * square cells. MapFilePathStripPayload writes a much smaller form without lengths, and
 * MapFilePathSample supplies a description to feed to either.
 */
#include "tools/mapfile/mappath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint32_t NONE = 0xFFFFFFFF;

// The length is a separate argument because the seed record states a length that differs from its
// payload size.
void PutRecord(MapBytes* b, uint8_t tag, const MapBytes& payload, uint32_t length)
{
    MapFilePutU8(b, tag);
    MapFilePutU32(b, length);
    b->insert(b->end(), payload.begin(), payload.end());
}
void PutRecord(MapBytes* b, uint8_t tag, const MapBytes& payload)
{
    PutRecord(b, tag, payload, uint32_t(payload.size()));
}

typedef std::array<float, 4> Rect;

// The point-location tree of one map: cuts along rectangle edges that cross
// no rectangle, down to single rectangles and empty regions.
struct CTreeBuilder
{
    // Held by reference, so the rectangles must outlive the builder.
    const std::vector<Rect>& rects;
    std::vector<float> vertices;
    struct XNode
    {
        // a and b are vertex indexes of the cut's upper and lower end; left and right are tagged
        // references as Build returns them.
        uint32_t a, b, left, right;
    };
    struct YNode
    {
        uint32_t v, above, below;
    };
    std::vector<XNode> xNodes;
    std::vector<YNode> yNodes;
    std::vector<uint32_t> sinks;

    uint32_t Vertex(float x, float y)
    {
        vertices.push_back(x);
        vertices.push_back(y);
        return uint32_t(vertices.size() / 2 - 1);
    }
    // References carry their kind in the top two bits: 0x80000000 for a sink, 0x40000000 for a Y
    // node, none for an X node. The third sink is thus 0x80000002.
    uint32_t Sink(uint32_t trap)
    {
        sinks.push_back(trap);
        return 0x80000000u + uint32_t(sinks.size() - 1);
    }
    // Returns the reference of the subtree for `region` (x0, y0, x1, y1), where `set` holds the
    // rectangles lying in it. A lone rectangle inside a larger region takes two Y cuts and two X
    // cuts, giving four empty sinks and one sink naming the rectangle.
    uint32_t Build(const std::vector<unsigned>& set, const Rect& region)
    {
        if (set.empty())
            return Sink(NONE);
        // A single rectangle ends the recursion only if it fills the region; otherwise the space
        // around it must still be cut away.
        if (set.size() == 1) {
            const Rect& r = rects[set[0]];
            if (r[0] <= region[0] && r[1] <= region[1] && r[2] >= region[2] && r[3] >= region[3])
                return Sink(set[0]);
        }
        // Y cuts first, then X cuts; the cut nearest the median edge first,
        // so that the tree stays balanced on large maps.
        for (int axis = 1; axis >= 0; --axis) {
            std::vector<float> cuts;
            for (unsigned i : set)
                for (int side = 0; side < 2; ++side) {
                    const float c = rects[i][axis + 2 * side];
                    // The cut must lie strictly inside: an edge on the region's border would give
                    // a child with the same region, and the recursion would not end.
                    if (c > region[axis] && c < region[axis + 2])
                        cuts.push_back(c);
                }
            std::sort(cuts.begin(), cuts.end());
            cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
            const size_t mid = cuts.size() / 2;
            for (size_t k = 0; k < cuts.size(); ++k) {
                // Walks outwards from the middle: five cuts are tried in the order 2, 1, 3, 0, 4.
                const size_t index = k % 2 ? mid - (k + 1) / 2 : mid + k / 2;
                if (index >= cuts.size())
                    continue;
                const float c = cuts[index];
                bool clean = true;
                for (unsigned j : set)
                    if (rects[j][axis] < c && rects[j][axis + 2] > c) {
                        clean = false;
                        break;
                    }
                if (!clean)
                    continue;
                std::vector<unsigned> lo, hi;
                // No rectangle crosses the cut here, so whatever does not end at or before it
                // starts at or after it.
                for (unsigned j : set)
                    (rects[j][axis + 2] <= c ? lo : hi).push_back(j);
                Rect loRegion = region, hiRegion = region;
                loRegion[axis + 2] = c;
                hiRegion[axis] = c;
                if (axis == 1) {
                    const uint32_t node = uint32_t(yNodes.size());
                    // The node is added before its children so that it gets the lower number. The
                    // children are stored by index afterwards, because the recursion can move the
                    // vector's storage and would break a reference.
                    yNodes.push_back({Vertex(region[0], c), 0, 0});
                    const uint32_t above = Build(hi, hiRegion);
                    const uint32_t below = Build(lo, loRegion);
                    yNodes[node].above = above;
                    yNodes[node].below = below;
                    return 0x40000000u + node;
                }
                const uint32_t node = uint32_t(xNodes.size());
                xNodes.push_back({Vertex(c, region[3]), Vertex(c, region[1]), 0, 0});
                const uint32_t left = Build(lo, loRegion);
                const uint32_t right = Build(hi, hiRegion);
                xNodes[node].left = left;
                xNodes[node].right = right;
                return node;
            }
        }
        // Overlapping rectangles cannot be cut: the first one answers.
        return Sink(set[0]);
    }
};

void WriteMap(const MapFilePathMap& m, const float mapRect[4], MapBytes* out)
{
    const std::vector<Rect>& rects = m.rects;
    CTreeBuilder tree{rects, {}, {}, {}, {}};
    std::vector<unsigned> all(rects.size());
    for (unsigned i = 0; i < all.size(); ++i)
        all[i] = i;
    // The margin of 2048 keeps rectangle edges on the map border strictly inside the region, so
    // they can still serve as cuts.
    Rect region = {mapRect[0] - 2048, mapRect[1] - 2048, mapRect[2] + 2048, mapRect[3] + 2048};
    uint32_t root = tree.Build(all, region);
    // The root must be the first node of its kind: the builder numbers the
    // root first among its kind whenever it is an X or Y node; a lone sink
    // comes first among the sinks too.
    uint8_t rootType = root >= 0x80000000u ? 2 : root >= 0x40000000u ? 1 : 0;

    std::vector<uint32_t> trapList;
    // One portal index per rectangle and side, 0xFFFF for none; a later portal on the same side
    // replaces an earlier one. The portals' rectangle indexes must be valid, as they are used
    // unchecked.
    std::vector<uint16_t> portalLeft(rects.size(), 0xFFFF), portalRight(rects.size(), 0xFFFF);
    std::vector<std::pair<uint16_t, uint16_t>> runs;
    for (unsigned p = 0; p < m.portals.size(); ++p) {
        // Length and start of the portal's run in trapList, taken before the run is appended. Two
        // portals of one rectangle each give (1, 0) and (1, 1).
        runs.push_back({uint16_t(m.portals[p].rects.size()), uint16_t(trapList.size())});
        for (unsigned r : m.portals[p].rects) {
            trapList.push_back(r);
            (m.portals[p].right ? portalRight : portalLeft)[r] = uint16_t(p);
        }
    }

    MapBytes header;
    const uint32_t seedCount = rects.empty() ? 0 : 1;
    for (uint32_t v :
         {seedCount, uint32_t(tree.vertices.size() / 2), uint32_t(rects.size()),
          uint32_t(tree.xNodes.size()), uint32_t(tree.yNodes.size()), uint32_t(tree.sinks.size()),
          uint32_t(m.portals.size()), uint32_t(trapList.size())})
        MapFilePutU32(&header, v);
    PutRecord(out, 0, header);

    MapBytes seeds;
    if (seedCount) {
        MapFilePutF32(&seeds, (rects[0][0] + rects[0][2]) / 2);
        MapFilePutF32(&seeds, (rects[0][1] + rects[0][3]) / 2);
    }
    // One seed is two floats, 8 bytes, while the length field says 16.
    PutRecord(out, 11, seeds, seedCount * 16);

    MapBytes vertices;
    for (float f : tree.vertices)
        MapFilePutF32(&vertices, f);
    PutRecord(out, 1, vertices);

    MapBytes traps;
    for (unsigned i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        std::vector<unsigned> above, below;
        for (unsigned j = 0; j < rects.size(); ++j) {
            const float lo = std::max(r[0], rects[j][0]), hi = std::min(r[2], rects[j][2]);
            // Rectangles that meet only at a corner have no common x range and are no neighbours.
            if (hi <= lo)
                continue;
            // The comparison is exact, so adjoining rectangles must be given the very same edge
            // value.
            if (rects[j][1] == r[3])
                above.push_back(j);
            if (rects[j][3] == r[1])
                below.push_back(j);
        }
        auto byX = [&](unsigned a, unsigned b) { return rects[a][0] < rects[b][0]; };
        std::sort(above.begin(), above.end(), byX);
        std::sort(below.begin(), below.end(), byX);
        // There are two slots above and two below; sorting by left edge makes them the leftmost
        // neighbours.
        MapFilePutU32(&traps, above.size() > 0 ? above[0] : NONE);
        MapFilePutU32(&traps, above.size() > 1 ? above[1] : NONE);
        MapFilePutU32(&traps, below.size() > 0 ? below[0] : NONE);
        MapFilePutU32(&traps, below.size() > 1 ? below[1] : NONE);
        MapFilePutU16(&traps, portalLeft[i]);
        MapFilePutU16(&traps, portalRight[i]);
        MapFilePutF32(&traps, r[3]);
        MapFilePutF32(&traps, r[1]);
        MapFilePutF32(&traps, r[0]);
        MapFilePutF32(&traps, r[2]);
        MapFilePutF32(&traps, r[0]);
        MapFilePutF32(&traps, r[2]);
    }
    PutRecord(out, 2, traps);
    PutRecord(out, 3, MapBytes{rootType});

    MapBytes x, y, s, list, portals;
    for (auto& n : tree.xNodes) {
        MapFilePutU32(&x, n.a);
        MapFilePutU32(&x, n.b);
        MapFilePutU32(&x, n.left);
        MapFilePutU32(&x, n.right);
    }
    for (auto& n : tree.yNodes) {
        MapFilePutU32(&y, n.v);
        MapFilePutU32(&y, n.above);
        MapFilePutU32(&y, n.below);
    }
    for (uint32_t t : tree.sinks)
        MapFilePutU32(&s, t);
    for (uint32_t t : trapList)
        MapFilePutU32(&list, t);
    for (unsigned p = 0; p < m.portals.size(); ++p) {
        MapFilePutU16(&portals, runs[p].first);
        MapFilePutU16(&portals, runs[p].second);
        MapFilePutU16(&portals, m.portals[p].otherMap);
        MapFilePutU16(&portals, m.portals[p].pairId);
        MapFilePutU8(&portals, m.portals[p].flags);
    }
    PutRecord(out, 4, x);
    PutRecord(out, 5, y);
    PutRecord(out, 6, s);
    PutRecord(out, 10, list);
    PutRecord(out, 9, portals);
}

// Cells are 1024 units wide, so the default 6144 square gives 6 x 6. Rows run downwards from the
// upper edge rc[3], columns rightwards from rc[0]. An obstacle is repeated in each cell its
// widened box touches.
MapBytes ObstacleGrid(const MapFilePathDesc& desc)
{
    const float* rc = desc.rect;
    const unsigned w = unsigned(std::ceil((rc[2] - rc[0]) / 1024.0f));
    const unsigned h = unsigned(std::ceil((rc[3] - rc[1]) / 1024.0f));
    std::vector<std::vector<MapFilePathObstacle>> cells(size_t(w) * h);
    for (const MapFilePathObstacle& o : desc.obstacles) {
        if (o.radius == 0)
            continue;
        // The box reaches 100 units beyond the radius and is clipped to the map. With rc[0] = 0, x
        // = 1000 and radius 50 it spans 850 to 1150, which is columns 0 and 1.
        const float bx0 = std::max(rc[0], o.x - o.radius - 100);
        const float bx1 = std::min(rc[2], o.x + o.radius + 100);
        const float by0 = std::max(rc[1], o.y - o.radius - 100);
        const float by1 = std::min(rc[3], o.y + o.radius + 100);
        if (bx1 <= bx0 || by1 <= by0)
            continue;
        const int c0 = int(std::floor((bx0 - rc[0]) / 1024)),
                  c1 = int(std::ceil((bx1 - rc[0]) / 1024));
        const int r0 = int(std::floor((rc[3] - by1) / 1024)),
                  r1 = int(std::ceil((rc[3] - by0) / 1024));
        // Inserting at the front leaves a cell's obstacles in the reverse of the description's
        // order.
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                cells[size_t(r) * w + c].insert(cells[size_t(r) * w + c].begin(), o);
    }
    MapBytes cellBytes, list;
    unsigned count = 0;
    for (auto& cell : cells) {
        // A cell stores its count and the index of its first obstacle in the joint list; the
        // fields hold at most 255 and 65535.
        MapFilePutU8(&cellBytes, uint8_t(cell.size()));
        MapFilePutU16(&cellBytes, uint16_t(count));
        for (auto& o : cell) {
            MapFilePutF32(&list, o.x);
            MapFilePutF32(&list, o.y);
            MapFilePutF32(&list, o.radius);
            ++count;
        }
    }
    MapBytes out;
    MapFilePutU16(&out, uint16_t(w));
    MapFilePutU16(&out, uint16_t(h));
    MapFilePutU16(&out, uint16_t(count));
    out.insert(out.end(), cellBytes.begin(), cellBytes.end());
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

} // namespace

MapBytes MapFilePathPayload(const MapFilePathDesc& desc)
{
    MapBytes out;
    MapFilePutU32(&out, 0xEEFE704C);
    MapFilePutU32(&out, 12);
    MapFilePutU32(&out, desc.sequence);

    MapBytes starts;
    // The count is of x, y pairs, so `starts` must hold an even number of floats.
    MapFilePutU16(&starts, uint16_t(desc.starts.size() / 2));
    for (float f : desc.starts)
        MapFilePutF32(&starts, f);
    PutRecord(&out, 7, starts);

    MapBytes maps;
    MapFilePutU32(&maps, uint32_t(desc.maps.size()));
    for (const MapFilePathMap& m : desc.maps)
        WriteMap(m, desc.rect, &maps);
    PutRecord(&out, 8, maps);

    MapBytes props;
    MapFilePutU16(&props, uint16_t(desc.maps.size()));
    for (const MapFilePathMap& m : desc.maps)
        MapFilePutU16(&props, m.prop);
    PutRecord(&out, 12, props);

    MapBytes grid = ObstacleGrid(desc);
    PutRecord(&out, 13, grid);

    MapBytes sum;
    MapFilePutU32(&sum, desc.checksum);
    MapFilePutU8(&sum, desc.outOfSync ? 1 : 0);
    PutRecord(&out, 14, sum);
    MapFilePutU8(&out, 255);
    MapFilePutU32(&out, 0);
    return out;
}

// Sizes are in eighths of the map. For 0 to 6144 the rooms span x 768 to 2304 and 3840 to 5376,
// and the bridge fills the gap between them at y 2880 to 3264.
MapFilePathDesc MapFilePathSample(float x0, float y0, float x1, float y1)
{
    MapFilePathDesc d;
    d.rect[0] = x0;
    d.rect[1] = y0;
    d.rect[2] = x1;
    d.rect[3] = y1;
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float w = (x1 - x0) / 8, h = (y1 - y0) / 8;
    d.maps.resize(2);
    d.maps[0].rects = {{cx - 3 * w, cy - h, cx - w, cy + h}, {cx + w, cy - h, cx + 3 * w, cy + h}};
    // Pair id 1 joins the first room's right side to the bridge's left side, and pair id 2 the
    // bridge's right side to the second room's left.
    d.maps[0].portals = {{{0}, true, 1, 1, 0}, {{1}, false, 1, 2, 0}};
    d.maps[1].rects = {{cx - w, cy - h / 4, cx + w, cy + h / 4}};
    d.maps[1].portals = {{{0}, false, 0, 1, 0}, {{0}, true, 0, 2, 0}};
    d.maps[1].prop = 1;
    d.obstacles = {{cx + 2 * w, cy + h / 2, std::min(w, h) / 8}};
    d.starts = {cx - 2 * w, cy};
    return d;
}

// Tags stand without lengths here and the version is one byte, so a reader must know the layout of
// each record to reach the next.
MapBytes MapFilePathStripPayload(const MapFilePathDesc& desc)
{
    MapBytes out;
    MapFilePutU32(&out, 0xEEFE704C);
    MapFilePutU8(&out, 12);
    MapFilePutU32(&out, desc.sequence);
    MapFilePutU8(&out, 7);
    MapFilePutU16(&out, uint16_t(desc.starts.size() / 2));
    for (float f : desc.starts)
        MapFilePutF32(&out, f);
    MapFilePutU8(&out, 14);
    MapFilePutU32(&out, desc.checksum);
    MapFilePutU8(&out, 0);
    MapFilePutU8(&out, 255);
    return out;
}
