// The path chunk's import into path maps, and the path state's lifecycle.
#include "engine/map/path/pathint.h"

#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "engine/map/services/mstag.h"

#include <cstring>
#include <unordered_map>

namespace {

// Turns a path chunk into a PathState and manages that state's life. PathImport runs ImportInto,
// which walks the records in one fixed order: header, start points, maps, props, obstacles,
// checksum and end, with ReadMap handling each map. They share one CPathReader, and the first
// failure discards the whole state. Stored indexes become raw pointers into the maps' vectors, so
// those vectors must keep their size once read. SizeTables comes last because it sizes the query
// tables from the finished data.
const unsigned BLOAT_HEADER_BYTES = 12;
// Four 32-bit trapezoid indexes, two 16-bit portal indexes and six floats: 16 + 4 + 24 bytes.
const unsigned TRAP_BYTES = 44;
const unsigned XNODE_BYTES = 16;
const unsigned YNODE_BYTES = 12;
const unsigned PORTAL_BYTES = 9;
const unsigned NODE_CACHE_SIZE = 512;

// A read position with its limit and the first error met. Record checks a record's header but does
// not skip the payload: the caller reads at cursor and then advances it.
struct CPathReader
{
    const uint8_t* cursor;
    const uint8_t* end;
    const char* error = nullptr;

    bool Fail(const char* reason)
    {
        if (!error)
            error = reason;
        return false;
    }
    // A record tagged `tag` whose length is exactly `bytes`.
    bool Record(unsigned tag, uint64_t bytes, const char* what)
    {
        uint32_t length = 0;
        if (!MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, tag, &length))
            return Fail(what);
        if (length != bytes)
            return Fail(what);
        return true;
    }
    bool Has(uint64_t bytes) const { return uint64_t(end - cursor) >= bytes; }
};

// Turns a stored node index into a node of the map; none stays null.
bool ResolveNode(const PathMap& m, uint32_t index, const PathNode** out)
{
    *out = nullptr;
    if (index == PATH_NONE)
        return true;
    // Ranges are tested from the highest base down, and the kinds lie one after another in nodes.
    // With 3 X and 2 Y nodes, the second sink is nodes[3 + 2 + 1]. The counts and the size of
    // nodes must be set before this is called.
    if (index >= FIRST_SINK_NODE_INDEX) {
        if (index - FIRST_SINK_NODE_INDEX >= m.sinkNodeCount)
            return false;
        *out = &m.nodes[m.xNodeCount + m.yNodeCount + (index - FIRST_SINK_NODE_INDEX)];
    } else if (index >= FIRST_Y_NODE_INDEX) {
        if (index - FIRST_Y_NODE_INDEX >= m.yNodeCount)
            return false;
        *out = &m.nodes[m.xNodeCount + (index - FIRST_Y_NODE_INDEX)];
    } else {
        if (index - FIRST_X_NODE_INDEX >= m.xNodeCount)
            return false;
        *out = &m.nodes[index - FIRST_X_NODE_INDEX];
    }
    return true;
}

bool ResolveTrap(const PathMap& m, uint32_t index, const PathTrap** out)
{
    *out = nullptr;
    if (index == PATH_NONE)
        return true;
    if (index >= m.traps.size())
        return false;
    *out = &m.traps[index];
    return true;
}

// Fills one map from its run of records. The two serials and the pair table carry on from map to
// map, so serials are unique over the whole chunk and a portal can find its partner in an earlier
// map. Nothing is undone on failure, as PathImport deletes the state.
bool ReadMap(CPathReader& r, unsigned mapIndex, uint32_t* trapSerial, uint32_t* nodeSerial,
             std::unordered_map<uint32_t, PathPortal*>* pairs, PathMap* m)
{
    if (!r.Record(PATH_TAG_MAP_HEADER, 32, "map header"))
        return false;
    uint32_t counts[8];
    for (unsigned i = 0; i < 8; ++i)
        counts[i] = MsGetU32(r.cursor + 4 * i);
    r.cursor += 32;
    const uint32_t seedCount = counts[0], vertexCount = counts[1], trapCount = counts[2];
    const uint32_t xCount = counts[3], yCount = counts[4], sinkCount = counts[5];
    const uint32_t portalCount = counts[6], listCount = counts[7];

    // Every count must fit in what is left of the chunk before anything is
    // sized from it.
    const uint64_t need = uint64_t(seedCount) * 8 + uint64_t(vertexCount) * 8 +
                          uint64_t(trapCount) * TRAP_BYTES + uint64_t(xCount) * XNODE_BYTES +
                          uint64_t(yCount) * YNODE_BYTES + uint64_t(sinkCount) * 4 +
                          uint64_t(listCount) * 4 + uint64_t(portalCount) * PORTAL_BYTES;
    if (!r.Has(need) || xCount >= FIRST_Y_NODE_INDEX || yCount >= FIRST_Y_NODE_INDEX ||
        sinkCount >= FIRST_SINK_NODE_INDEX)
        return r.Fail("map counts");

    // Seed points: the length field holds twice the payload's size.
    if (!r.Has(5) || r.cursor[0] != PATH_TAG_SEEDS)
        return r.Fail("seed points");
    // Three seeds have 24 bytes of payload and a length field of 48, so Record, which wants the
    // length to equal the payload, cannot be used here.
    if (MsGetU32(r.cursor + 1) != seedCount * 16u)
        return r.Fail("seed points");
    r.cursor += 5;
    if (!r.Has(uint64_t(seedCount) * 8))
        return r.Fail("seed points");
    m->seeds.resize(size_t(seedCount) * 2);
    for (uint32_t i = 0; i < seedCount * 2; ++i)
        m->seeds[i] = MsGetF32(r.cursor + 4 * i);
    r.cursor += size_t(seedCount) * 8;

    if (!r.Record(PATH_TAG_VERTICES, uint64_t(vertexCount) * 8, "vertices"))
        return false;
    std::vector<float> vertices(size_t(vertexCount) * 2);
    for (uint32_t i = 0; i < vertexCount * 2; ++i)
        vertices[i] = MsGetF32(r.cursor + 4 * i);
    r.cursor += size_t(vertexCount) * 8;

    if (!r.Record(PATH_TAG_TRAPS, uint64_t(trapCount) * TRAP_BYTES, "trapezoids"))
        return false;
    // Both arrays get their final size before anything points into them. A trapezoid may name a
    // neighbour later in the array, and portals of other maps keep the addresses of these portals.
    m->traps.resize(trapCount);
    m->portals.resize(portalCount);
    for (uint32_t i = 0; i < trapCount; ++i) {
        const uint8_t* p = r.cursor + size_t(i) * TRAP_BYTES;
        PathTrap& t = m->traps[i];
        t.serial = (*trapSerial)++;
        if (!ResolveTrap(*m, MsGetU32(p), &t.above[0]) ||
            !ResolveTrap(*m, MsGetU32(p + 4), &t.above[1]) ||
            !ResolveTrap(*m, MsGetU32(p + 8), &t.below[0]) ||
            !ResolveTrap(*m, MsGetU32(p + 12), &t.below[1]))
            return r.Fail("trapezoid index");
        t.portalLeft = MsGetU16(p + 16);
        t.portalRight = MsGetU16(p + 18);
        if ((t.portalLeft != PATH_PORTAL_NONE && t.portalLeft >= portalCount) ||
            (t.portalRight != PATH_PORTAL_NONE && t.portalRight >= portalCount))
            return r.Fail("portal index");
        // The stored order is top and bottom y, then the four x values, unlike the order of the
        // struct's fields.
        t.topY = MsGetF32(p + 20);
        t.bottomY = MsGetF32(p + 24);
        t.topLeftX = MsGetF32(p + 28);
        t.topRightX = MsGetF32(p + 32);
        t.bottomLeftX = MsGetF32(p + 36);
        t.bottomRightX = MsGetF32(p + 40);
    }
    r.cursor += size_t(trapCount) * TRAP_BYTES;

    if (!r.Record(PATH_TAG_ROOT, 1, "root type"))
        return false;
    const uint8_t rootType = *r.cursor++;
    if (rootType > SINK_NODE)
        return r.Fail("root type");

    m->xNodeCount = xCount;
    m->yNodeCount = yCount;
    m->sinkNodeCount = sinkCount;
    // A child may be a node of any kind, including one not filled in yet, so the counts and the
    // full array must be in place before the first ResolveNode.
    m->nodes.resize(size_t(xCount) + yCount + sinkCount);
    if (!r.Record(PATH_TAG_XNODES, uint64_t(xCount) * XNODE_BYTES, "X nodes"))
        return false;
    const uint8_t* xData = r.cursor;
    r.cursor += size_t(xCount) * XNODE_BYTES;
    if (!r.Record(PATH_TAG_YNODES, uint64_t(yCount) * YNODE_BYTES, "Y nodes"))
        return false;
    const uint8_t* yData = r.cursor;
    r.cursor += size_t(yCount) * YNODE_BYTES;
    if (!r.Record(PATH_TAG_SINKS, uint64_t(sinkCount) * 4, "sink nodes"))
        return false;
    const uint8_t* sinkData = r.cursor;
    r.cursor += size_t(sinkCount) * 4;

    for (uint32_t i = 0; i < xCount; ++i) {
        const uint8_t* p = xData + size_t(i) * XNODE_BYTES;
        PathNode& n = m->nodes[i];
        const uint32_t a = MsGetU32(p), b = MsGetU32(p + 4);
        if (a >= vertexCount || b >= vertexCount)
            return r.Fail("vertex index");
        n.type = X_NODE;
        n.serial = (*nodeSerial)++;
        n.x = vertices[2 * a];
        n.y = vertices[2 * a + 1];
        // The node keeps its first vertex and the vector to the second: (5,10) and (5,0) give a
        // direction of (0,-10).
        n.dx = vertices[2 * b] - n.x;
        n.dy = vertices[2 * b + 1] - n.y;
        n.trap = nullptr;
        if (!ResolveNode(*m, MsGetU32(p + 8), &n.child[0]) ||
            !ResolveNode(*m, MsGetU32(p + 12), &n.child[1]))
            return r.Fail("node index");
    }
    for (uint32_t i = 0; i < yCount; ++i) {
        const uint8_t* p = yData + size_t(i) * YNODE_BYTES;
        PathNode& n = m->nodes[xCount + i];
        const uint32_t a = MsGetU32(p);
        if (a >= vertexCount)
            return r.Fail("vertex index");
        n.type = Y_NODE;
        n.serial = (*nodeSerial)++;
        n.x = vertices[2 * a];
        n.y = vertices[2 * a + 1];
        n.dx = n.dy = 0;
        n.trap = nullptr;
        if (!ResolveNode(*m, MsGetU32(p + 4), &n.child[0]) ||
            !ResolveNode(*m, MsGetU32(p + 8), &n.child[1]))
            return r.Fail("node index");
    }
    for (uint32_t i = 0; i < sinkCount; ++i) {
        PathNode& n = m->nodes[size_t(xCount) + yCount + i];
        n.type = SINK_NODE;
        n.serial = (*nodeSerial)++;
        n.x = n.y = n.dx = n.dy = 0;
        n.child[0] = n.child[1] = nullptr;
        // A sink may have no trapezoid; the point searches pass over such a sink.
        if (!ResolveTrap(*m, MsGetU32(sinkData + 4 * i), &n.trap))
            return r.Fail("trapezoid index");
    }
    // The root is the first node of the stored type, so a map with no node of that type is
    // refused.
    const uint32_t rootIndex = rootType == X_NODE   ? FIRST_X_NODE_INDEX
                               : rootType == Y_NODE ? FIRST_Y_NODE_INDEX
                                                    : FIRST_SINK_NODE_INDEX;
    if (!ResolveNode(*m, rootIndex, &m->root) || !m->root)
        return r.Fail("root type");

    if (!r.Record(PATH_TAG_TRAP_LIST, uint64_t(listCount) * 4, "trapezoid list"))
        return false;
    m->trapList.resize(listCount);
    for (uint32_t i = 0; i < listCount; ++i) {
        // Unlike a trapezoid's neighbours, an entry here may not be none, so a portal's run holds
        // no null pointers.
        if (!ResolveTrap(*m, MsGetU32(r.cursor + 4 * i), &m->trapList[i]) || !m->trapList[i])
            return r.Fail("trapezoid list");
    }
    r.cursor += size_t(listCount) * 4;

    if (!r.Record(PATH_TAG_PORTALS, uint64_t(portalCount) * PORTAL_BYTES, "portals"))
        return false;
    for (uint32_t i = 0; i < portalCount; ++i) {
        const uint8_t* p = r.cursor + size_t(i) * PORTAL_BYTES;
        PathPortal& portal = m->portals[i];
        const uint16_t count = MsGetU16(p), first = MsGetU16(p + 2);
        // A run must lie within the list: first 4 and count 3 need at least 7 entries.
        if (count >= PATH_PORTAL_MAX_TRAPS || uint32_t(first) + count > listCount)
            return r.Fail("portal run");
        portal.thisMap = uint16_t(mapIndex);
        portal.otherMap = MsGetU16(p + 4);
        const uint16_t pairId = MsGetU16(p + 6);
        portal.flags = p[8];
        portal.pair = nullptr;
        portal.trapCount = count;
        portal.traps = m->trapList.data() + first;
        // A portal of map 2 with id 7 is stored under 0x00020007. A later portal of map 5 that
        // leads to map 2 with id 7 looks up that key, and the two are linked both ways. The lookup
        // comes before the insert, so a portal cannot find itself even when it leads to its own
        // map. One without a partner keeps a null pair.
        auto found = pairs->find(uint32_t(portal.otherMap) << 16 | pairId);
        if (found != pairs->end()) {
            if (found->second->pair)
                return r.Fail("second pairing of a portal");
            found->second->pair = &portal;
            portal.pair = found->second;
        }
        (*pairs)[uint32_t(mapIndex) << 16 | pairId] = &portal;
    }
    r.cursor += size_t(portalCount) * PORTAL_BYTES;
    return true;
}

bool ReadObstacles(CPathReader& r, PathStaticData* s)
{
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.cursor, r.end, PATH_TAG_OBSTACLES, &length) ||
        length < 6)
        return r.Fail("obstacle grid");
    const uint8_t* p = r.cursor;
    const unsigned w = MsGetU16(p), h = MsGetU16(p + 2), m = MsGetU16(p + 4);
    // A 2 by 2 grid with 3 obstacles takes 6 + 12 + 36 = 54 bytes. The 64-bit product keeps large
    // dimensions from wrapping.
    if (length != 6 + uint64_t(w) * h * 3 + uint64_t(m) * 12)
        return r.Fail("obstacle grid");
    s->gridW = w;
    s->gridH = h;
    s->cells.resize(size_t(w) * h);
    p += 6;
    for (size_t i = 0; i < s->cells.size(); ++i, p += 3) {
        const uint32_t count = p[0], first = MsGetU16(p + 1);
        // The range is checked only when the cell has entries, so an empty cell may store any
        // start.
        if (count && first + count > m)
            return r.Fail("obstacle cell");
        s->cells[i] = {count, first};
    }
    s->obstacles.resize(m);
    for (unsigned i = 0; i < m; ++i, p += 12)
        s->obstacles[i] = {MsGetF32(p), MsGetF32(p + 4), MsGetF32(p + 8)};
    r.cursor += length;
    return true;
}

// A progress sub-task that is closed on every way out.
class CProgressTask
{
  public:
    CProgressTask(Progress* progress, float cost) : m_progress(progress)
    {
        if (m_progress)
            m_progress->PushTask(cost);
    }
    ~CProgressTask() { Done(); }
    // Clears the pointer so that the destructor does not pop the task a second time.
    void Done()
    {
        if (m_progress)
            m_progress->PopTask();
        m_progress = nullptr;
    }

  private:
    Progress* m_progress;
};

// Expects the final map and trapezoid counts. Flags of 0 leave the maps enabled; with no maps at
// all, PathIsMapDisabled reports any index as disabled.
void SizeTables(PathState* path)
{
    path->mapFlags.assign(path->staticData.map.size(), 0);
    path->nodeTable.assign(path->staticData.trapCount, nullptr);
    path->cacheUsed.reserve(NODE_CACHE_SIZE);
    path->perturbCounter = 0;
}

bool ImportInto(CPathReader& r, PathState* path, Progress* progress)
{
    PathStaticData& s = path->staticData;
    if (!r.Has(BLOAT_HEADER_BYTES))
        return r.Fail("header");
    if (MsGetU32(r.cursor) != PATH_SIGNATURE || MsGetU32(r.cursor + 4) != PATH_TYPE)
        return r.Fail("header");
    if (MsGetU32(r.cursor + 8) == PATH_SEQUENCE_FAST_SAVE)
        return r.Fail("fast-save sequence");
    r.cursor += BLOAT_HEADER_BYTES;

    // Start points.
    uint32_t length = 0;
    // The length is tested for at least 2 before the count is read from the payload. Three points
    // need 2 + 24 = 26 bytes.
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.cursor, r.end, PATH_TAG_STARTS, &length) ||
        length < 2 || length != 2 + 8u * MsGetU16(r.cursor))
        return r.Fail("start points");
    const unsigned startCount = MsGetU16(r.cursor);
    s.starts.resize(size_t(startCount) * 2);
    for (unsigned i = 0; i < startCount * 2; ++i)
        s.starts[i] = MsGetF32(r.cursor + 2 + 4 * i);
    r.cursor += length;

    // Path maps.
    CProgressTask mapsTask(progress, 0.9f);
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.cursor, r.end, PATH_TAG_MAPS, &length) || length < 4)
        return r.Fail("path maps");
    // The maps are read within record 8 and must fill it exactly.
    const uint8_t* chunkEnd = r.end;
    // With the limit narrowed, the size checks in ReadMap stop at the end of this record. The
    // chunk's own limit is put back once the maps are done.
    r.end = r.cursor + length;
    const uint32_t mapCount = MsGetU32(r.cursor);
    r.cursor += 4;
    // Each map takes at least its ten record headers and map header.
    if (mapCount > 0xFFFF || !r.Has(uint64_t(mapCount) * (10 * 5 + 32 + 1)))
        return r.Fail("map count");
    uint32_t trapSerial = 0, nodeSerial = 1;
    std::unordered_map<uint32_t, PathPortal*> pairs;
    for (uint32_t i = 0; i < mapCount; ++i) {
        // Each map is allocated on its own, so growing the list leaves the addresses of its
        // portals valid.
        s.map.push_back(std::make_unique<PathMap>());
        if (!ReadMap(r, i, &trapSerial, &nodeSerial, &pairs, s.map.back().get()))
            return false;
    }
    s.trapCount = trapSerial;
    if (r.cursor != r.end)
        return r.Fail("path maps length");
    r.end = chunkEnd;
    // Closed here and not at the end of the function, or the props task would open inside it.
    mapsTask.Done();

    // Props of the map indexes.
    CProgressTask propsTask(progress, 0.1f);
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.cursor, r.end, PATH_TAG_PROPS, &length) || length < 2 ||
        length != 2 + 2u * MsGetU16(r.cursor))
        return r.Fail("props");
    const unsigned propCount = MsGetU16(r.cursor);
    if (propCount > mapCount)
        return r.Fail("prop count");
    // Entry 0 is skipped, so map 0 keeps a propIndex of -1, as do maps past the last entry.
    for (unsigned i = 1; i < propCount; ++i) {
        PathMap& m = *s.map[i];
        m.propIndex = MsGetU16(r.cursor + 2 + 2 * i);
        m.propLayer = 0;
        // The layer is the number of maps directly before this one with the same prop: indexes 7,
        // 7, 7, 9 for maps 1 to 4 give layers 0, 1, 2, 0. Stopping at j = 1 leaves map 0 out and
        // keeps the unsigned j from wrapping.
        for (unsigned j = i - 1; j >= 1 && s.map[j]->propIndex == m.propIndex; --j)
            ++m.propLayer;
        s.props.push_back({uint32_t(m.propIndex) << 16 | uint32_t(m.propLayer), i});
    }
    r.cursor += length;
    propsTask.Done();

    if (!ReadObstacles(r, &s))
        return false;

    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.cursor, r.end, PATH_TAG_CHECKSUM, &length) ||
        length != 5)
        return r.Fail("checksum");
    // The fifth byte is the flag that PathIsInSync reports inverted.
    s.outOfSync = r.cursor[4] != 0;
    r.cursor += length;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r.cursor, r.end, MS_TAG_END, &length))
        return r.Fail("end");

    SizeTables(path);
    return true;
}

} // namespace

// The values are copied out of the chunk, so its memory is not needed afterwards. Returns null on
// failure, with the reason logged; otherwise the caller owns the state until PathDestroy. The
// identity stays zero for the caller to fill in.
PathState* PathImport(const void* bloatData, unsigned bloatDataLength, Progress* progress)
{
    ASSERT_MSG(bloatData || !bloatDataLength, "bloatData || !bloatDataLength");
    PathState* path = new PathState;
    CPathReader r{static_cast<const uint8_t*>(bloatData),
                  static_cast<const uint8_t*>(bloatData) + bloatDataLength};
    if (!bloatData)
        r.end = r.cursor;
    if (!ImportInto(r, path, progress)) {
        LogMsg(1, "Path: bad path chunk (%s)", r.error ? r.error : "short data");
        delete path;
        return nullptr;
    }
    return path;
}

// Builds a state with start points but no maps, so PathGetMap gives null for any index. A null
// identity leaves zeros.
PathState* PathCreate(const uint32_t identity[4], unsigned startCount, const float* startPoints)
{
    ASSERT_MSG(startPoints || !startCount, "startPoints || !startCount");
    PathState* path = new PathState;
    if (identity)
        std::memcpy(path->staticData.identity, identity, sizeof(path->staticData.identity));
    path->staticData.starts.assign(startPoints, startPoints + size_t(startCount) * 2);
    SizeTables(path);
    return path;
}

void PathDestroy(PathState* path)
{
    ASSERT_MSG(path, "path");
    delete path;
}

bool PathIsInSync(const PathState* path)
{
    return !path->staticData.outOfSync;
}

unsigned PathGetMapCount(const PathState* path)
{
    return unsigned(path->staticData.map.size());
}

void PathSetMapInfo(PathState* path, const float rect[4], uint32_t mapId)
{
    std::memcpy(path->rect, rect, sizeof(path->rect));
    path->mapId = mapId;
}

// An index out of range gives null, which the point searches take as nothing found.
const PathMap* PathGetMap(const PathState* path, unsigned map)
{
    return map < path->staticData.map.size() ? path->staticData.map[map].get() : nullptr;
}

// Copes with the none value and an unknown map, so a trapezoid's portalLeft or portalRight can be
// passed as it is.
const PathPortal* PathTrapPortal(const PathState* path, unsigned map, uint16_t portal)
{
    const PathMap* m = PathGetMap(path, map);
    if (!m || portal == PATH_PORTAL_NONE || portal >= m->portals.size())
        return nullptr;
    return &m->portals[portal];
}
