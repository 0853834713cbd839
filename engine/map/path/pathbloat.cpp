// The path chunk's conversion to the Bloated stage: the path maps are
// rebuilt from the map's other data, the obstacle grid from the zone
// placements, and the result's checksum is compared with the one that came
// with the map.
#include "engine/map/path/path.h"
#include "engine/map/path/pathinputs.h"

#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"
#include "engine/map/services/mstag.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"

#include <algorithm>
#include <cmath>
#include <vector>

using IPath::IBuild::PortalInput;
using IPath::IBuild::SeedRecord;
using IPath::IBuild::Segment;

namespace {

// Four bytes of signature, one of type and four of sequence. PathBloat writes the type as four
// bytes, which makes the Bloated header 12 bytes, the length PathBloatChecksum skips.
const unsigned PATH_STRIP_HEADER_BYTES = 9;
const float PATH_OBSTACLE_MARGIN = 100.0f;

// Bounded reader of the Stripped chunk.
struct CStripReader
{
    const uint8_t* cursor;
    const uint8_t* end;

    // Compares with the bytes left instead of adding to cursor, so a huge count cannot push a
    // pointer past the end.
    bool Has(size_t bytes) const { return size_t(end - cursor) >= bytes; }
    // Success leaves the cursor at the record's payload. The stored length is dropped, so callers
    // check with Has before reading and advance the cursor themselves.
    bool Tag(unsigned tag)
    {
        uint32_t unused;
        return MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, tag, &unused);
    }
};

bool PathBloatFail(const char* what)
{
    LogMsg(2, "Path: cannot bloat the path chunk: %s", what);
    return false;
}

// Cell range [first, last] of a box edge pair, clamped to the grid.
void PathObstacleSpan(double lo, double hi, unsigned cells, int* first, int* last)
{
    *first = std::max(int(std::floor(lo / PATH_OBSTACLE_CELL)), 0);
    *last = std::min(int(std::ceil(hi / PATH_OBSTACLE_CELL)) - 1, int(cells) - 1);
}

} // namespace

// Writes width, height and entry count as 16-bit values, then a count and first index per cell,
// then the entries as x, y and radius. An obstacle is repeated in each cell its box overlaps. A
// false result leaves out untouched, since the checks all come before the first write.
bool PathObstacleGridWrite(const float rect[4], const PathZonePlacement* placements,
                           unsigned placementCount, TArray<uint8_t>* out)
{
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const double cellsX = std::ceil(double(x1 - x0) / PATH_OBSTACLE_CELL);
    const double cellsY = std::ceil(double(y1 - y0) / PATH_OBSTACLE_CELL);
    // Negated so that a NaN rectangle fails as well. The limit is what the 16-bit width and height
    // can hold.
    if (!(cellsX >= 0 && cellsY >= 0 && cellsX <= 0xFFFF && cellsY <= 0xFFFF))
        return PathBloatFail("the map rectangle does not fit the obstacle grid");
    const unsigned w = unsigned(cellsX), h = unsigned(cellsY);
    // Each cell lists its obstacles most recently added first.
    std::vector<std::vector<PathZonePlacement>> cells(size_t(w) * h);
    for (unsigned i = 0; i < placementCount; ++i) {
        const PathZonePlacement& p = placements[i];
        if (p.radius == 0)
            continue;
        if (!(p.radius > 0) || !std::isfinite(p.x) || !std::isfinite(p.y) ||
            !std::isfinite(p.radius)) {
            LogMsg(2, "Path: zone placement at (%g, %g) with radius %g is skipped", double(p.x),
                   double(p.y), double(p.radius));
            continue;
        }
        // The box reaches 100 units beyond the circle on each side, so a mover with a radius up to
        // 100 finds the obstacle from the cell its centre is in, even when the obstacle itself
        // lies in the next cell.
        const float bx0 = std::fmax(p.x - p.radius - PATH_OBSTACLE_MARGIN, x0);
        const float bx1 = std::fmin(p.x + p.radius + PATH_OBSTACLE_MARGIN, x1);
        const float by0 = std::fmax(p.y - p.radius - PATH_OBSTACLE_MARGIN, y0);
        const float by1 = std::fmin(p.y + p.radius + PATH_OBSTACLE_MARGIN, y1);
        // A box clipped away (a placement far outside the map) lists nothing.
        if (!(bx1 > bx0 && by1 > by0))
            continue;
        int c0, c1, r0, r1;
        // The last cell is the rounded-up edge minus 1, so a box ending exactly on a cell edge
        // does not enter the next cell. With x0 = 0, an obstacle at x = 1000 with radius 50 spans
        // 850 to 1150, which gives cells 0 to 1.
        PathObstacleSpan(double(bx0 - x0), double(bx1 - x0), w, &c0, &c1);
        // Rows run down from the top edge, so the box's upper side by1 gives the first row,
        // matching PathPointInObstacle.
        PathObstacleSpan(double(y1 - by1), double(y1 - by0), h, &r0, &r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                cells[size_t(r) * w + size_t(c)].push_back(p);
    }
    size_t total = 0;
    for (const auto& cell : cells) {
        if (cell.size() > 0xFF)
            return PathBloatFail("more than 255 obstacles in one cell");
        total += cell.size();
    }
    // The limit applies to entries summed over the cells, not to placements, because the total and
    // each cell's first index are stored in 16 bits.
    if (total > 0xFFFF)
        return PathBloatFail("more than 65,535 obstacle entries");
    MsPutU16(out, uint16_t(w));
    MsPutU16(out, uint16_t(h));
    MsPutU16(out, uint16_t(total));
    unsigned first = 0;
    for (const auto& cell : cells) {
        MsPutU8(out, uint8_t(cell.size()));
        MsPutU16(out, uint16_t(cell.empty() ? 0 : first));
        first += unsigned(cell.size());
    }
    // The cells must be visited in the same order as when first was summed, or the stored indexes
    // would point at other cells' entries. The inner loop runs backwards to put the latest
    // placement first.
    for (const auto& cell : cells)
        for (size_t k = cell.size(); k-- > 0;) {
            MsPutF32(out, cell[k].x);
            MsPutF32(out, cell[k].y);
            MsPutF32(out, cell[k].radius);
        }
    return true;
}

// Consumes the input strictly in order (header, start points, checksum, end) and appends Bloated
// records as it goes. On failure the records written so far stay in buffer, so the caller has to
// discard them.
bool PathBloat(const void* stripData, unsigned stripDataLength, const PathBloatInputs& inputs,
               Progress* progress, TArray<uint8_t>* buffer)
{
    ASSERT_MSG(buffer, "buffer");
    ASSERT_MSG(stripData || !stripDataLength, "stripData || !stripDataLength");
    Progress local;
    if (!progress) {
        local.Init(nullptr, nullptr);
        progress = &local;
    }
    CStripReader r = {static_cast<const uint8_t*>(stripData),
                      static_cast<const uint8_t*>(stripData) + stripDataLength};
    // 1. Header.
    if (!r.Has(PATH_STRIP_HEADER_BYTES))
        return PathBloatFail("short header");
    if (MsGetU32(r.cursor) != PATH_SIGNATURE || r.cursor[4] != PATH_TYPE)
        return PathBloatFail("bad signature or type");
    const uint32_t sequence = MsGetU32(r.cursor + 5);
    r.cursor += PATH_STRIP_HEADER_BYTES;
    MsPutU32(buffer, PATH_SIGNATURE);
    MsPutU32(buffer, PATH_TYPE);
    MsPutU32(buffer, sequence);

    // 2. Start points.
    if (!r.Tag(PATH_TAG_STARTS) || !r.Has(2))
        return PathBloatFail("no start points");
    const unsigned startCount = MsGetU16(r.cursor);
    if (!r.Has(2 + size_t(startCount) * 8))
        return PathBloatFail("short start points");
    std::vector<float> starts(size_t(startCount) * 2);
    for (unsigned i = 0; i < startCount * 2; ++i)
        starts[i] = MsGetF32(r.cursor + 2 + 4 * size_t(i));
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_STARTS, startCount * 8 + 2, nullptr, buffer);
    // The start points pass through byte for byte; the decoded floats serve only PathDataGather.
    buffer->Append(r.cursor, startCount * 8 + 2);
    r.cursor += 2 + size_t(startCount) * 8;

    // 3. Every path map.
    std::vector<Segment> segments;
    std::vector<PortalInput> portals;
    std::vector<SeedRecord> seeds;
    std::vector<uint16_t> propIndexes;
    progress->PushTask(0.2f);
    const bool gathered = PathDataGather(inputs, startCount, starts.data(), &segments, &portals,
                                         &seeds, &propIndexes);
    // Popped before the result is checked, so that the early return leaves the push and pop calls
    // paired.
    progress->PopTask();
    if (!gathered)
        return false;
    // Offset of the record's length field, which is written as 0 and patched once the payload is
    // complete. An offset stays valid when the buffer grows, where a pointer might not.
    unsigned lengthAt = 0;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_MAPS, 0, &lengthAt, buffer);
    progress->PushTask(0.8f);
    const bool built =
        PathDataBuildMaps(unsigned(propIndexes.size()), segments, portals, seeds, buffer);
    progress->PopTask();
    if (!built)
        return false;
    MsChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, buffer);
    // Covers the payload alone, which starts after the 4-byte length field. PathBloatChecksum has
    // to cover the same bytes, so the two must change together.
    uint32_t checksum = CrcCompute(0, buffer->Ptr() + lengthAt + 4, buffer->Count() - lengthAt - 4);

    // 4. The prop of every map index.
    if (propIndexes.size() > 0xFFFF)
        return PathBloatFail("too many prop layers");
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_PROPS, unsigned(2 + 2 * propIndexes.size()), nullptr,
                    buffer);
    MsPutU16(buffer, uint16_t(propIndexes.size()));
    for (uint16_t prop : propIndexes)
        MsPutU16(buffer, prop);

    // 5. The obstacle grid.
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_OBSTACLES, 0, &lengthAt, buffer);
    if (!PathObstacleGridWrite(inputs.rect, inputs.placements, inputs.placementCount, buffer))
        return false;
    MsChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, buffer);
    // XOR joins the two CRCs; the props record written between them is not covered.
    checksum ^= CrcCompute(0, buffer->Ptr() + lengthAt + 4, buffer->Count() - lengthAt - 4);

    // 6. The checksum that came with the map, and whether ours differs.
    if (!r.Tag(PATH_TAG_CHECKSUM) || !r.Has(5))
        return PathBloatFail("no checksum");
    // The record holds four checksum bytes and one more that is not read. In its place the output
    // gets 1 when the checksums differ, else 0. A difference does not fail the conversion.
    const uint32_t stored = MsGetU32(r.cursor);
    r.cursor += 5;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_CHECKSUM, 5, nullptr, buffer);
    MsPutU32(buffer, stored);
    MsPutU8(buffer, stored != checksum ? 1 : 0);

    // 7. End.
    if (!r.Tag(MS_TAG_END))
        return PathBloatFail("no end record");
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_TAG_END, 0, nullptr, buffer);
    return true;
}

bool PathBloatChecksum(const void* bloatData, unsigned bloatDataLength, uint32_t* outChecksum)
{
    const uint8_t* p = static_cast<const uint8_t*>(bloatData);
    const uint8_t* end = p + bloatDataLength;
    if (!p || bloatDataLength < 12)
        return false;
    p += 12;
    uint32_t checksum = 0;
    for (;;) {
        unsigned tag;
        uint32_t bytes;
        // Running out of records before the end tag is a failure, and outChecksum then keeps its
        // old value.
        if (!MsChunkReadAnyTag(MAP_STAGE_BLOAT, &p, end, &tag, &bytes))
            return false;
        if (tag == MS_TAG_END)
            break;
        if (tag == PATH_TAG_MAPS || tag == PATH_TAG_OBSTACLES)
            checksum ^= CrcCompute(0, p, bytes);
        p += bytes;
    }
    *outChecksum = checksum;
    return true;
}

namespace {

// Zone placements of levels 2 to 4 with a collision radius.
void PathBloatZonePlacements(const MapBloatState& state,
                             std::vector<PathZonePlacement>* placements)
{
    placements->clear();
    if (!state.zones)
        return;
    ZonesSetTerrain(state.zones, state.terrain);
    std::vector<ZonePlacementRecord> records;
    ZonesGetPlacements(state.zones, 2, true, &records);
    placements->reserve(records.size());
    for (const ZonePlacementRecord& r : records)
        placements->push_back({r.position[0], r.position[1], r.collisionRadius});
}

} // namespace

bool MapPathBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                  const char16_t*, MapBloatState* state, Progress* progress, TArray<uint8_t>* out)
{
    // Other target stages succeed without appending anything.
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (mapType != MAP_TYPE_CLIENT && mapType != MAP_TYPE_FULL) {
        LogMsg(2, "Clients cannot bloat server maps");
        return false;
    }
    if (!state->haveParams || !data)
        return PathBloatFail("no map parameters or no path data");
    PathBloatInputs inputs;
    inputs.paramsFlags = state->params.flags;
    inputs.rect[0] = state->params.x0;
    inputs.rect[1] = state->params.y0;
    inputs.rect[2] = state->params.x1;
    inputs.rect[3] = state->params.y1;
    inputs.terrain = state->terrain;
    // The heights are passed on only when their count matches the terrain's dimensions; otherwise
    // inputs.terrainHeights keeps its initial value.
    if (state->terrain &&
        state->terrainHeights.Count() == state->terrain->dims.x * state->terrain->dims.y)
        inputs.terrainHeights = state->terrainHeights.Ptr();
    inputs.collision = state->collision;
    // The props bloated before the path keep their collision points in the
    // bloat state.
    TArray<PropCollisionPoint> propPoints;
    // inputs holds raw pointers into these containers, so they live at function scope and must not
    // be resized between taking the pointers and the PathBloat call.
    TArray<float> propPortals;
    std::vector<uint16_t> layerOwners;
    if (state->props) {
        PathDataAddProps(state->props, &propPoints, &propPortals, &layerOwners);
        inputs.props.points = propPoints.Ptr();
        inputs.props.pointCount = propPoints.Count();
        inputs.props.portalPoints = propPortals.Ptr();
        // Two floats make one portal point, hence half the count.
        inputs.props.portalPointCount = propPortals.Count() / 2;
        inputs.props.layerOwners = layerOwners.data();
        inputs.props.layerOwnerCount = unsigned(layerOwners.size());
    }
    std::vector<PathZonePlacement> placements;
    PathBloatZonePlacements(*state, &placements);
    inputs.placements = placements.data();
    inputs.placementCount = unsigned(placements.size());
    return PathBloat(data, bytes, inputs, progress, out);
}
