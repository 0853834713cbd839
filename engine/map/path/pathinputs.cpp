// Build inputs of the path maps and the driver over all map indexes.
#include "engine/map/path/pathinputs.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mstag.h"

using IPath::IBuild::NO_PORTAL;
using IPath::IBuild::PortalInput;
using IPath::IBuild::Seed;
using IPath::IBuild::SeedRecord;
using IPath::IBuild::Segment;

namespace {

// Keeps a quarter of the rounded coordinate inside 16 bits: the largest, 131071 / 4, truncates to
// 32767.
const float PATH_SEED_LIMIT = 131071.0f;

// Stores each edge from its higher end to its lower one, or from larger to smaller x when level,
// so dy is never positive. An edge from (0, 0) to (0, 10) is reversed: it starts at (0, 10) with
// dy = -10. Layer, link and flags come from the first record, a, whichever end becomes the start.
void PathDataAddSegment(const PropCollisionPoint& a, const PropCollisionPoint& b, size_t portalBase,
                        std::vector<Segment>* segments, std::vector<PortalInput>* portals)
{
    const bool reversed = b.y > a.y || (b.y == a.y && b.x >= a.x);
    const PropCollisionPoint& s = reversed ? b : a;
    const PropCollisionPoint& e = reversed ? a : b;
    Segment seg;
    seg.startX = s.x;
    seg.startY = s.y;
    seg.endX = e.x;
    seg.endY = e.y;
    seg.dx = seg.endX - seg.startX;
    seg.dy = seg.endY - seg.startY;
    seg.mapIndex = uint16_t(a.layer);
    // Dropped before a portal record is made, so portal numbers have no holes.
    if (seg.dx == 0 && seg.dy == 0) {
        LogMsg(0, "Degenerate pathing segment at (%g, %g)", seg.startX, seg.startY);
        return;
    }
    seg.portalIndex = NO_PORTAL;
    if (a.flags & PROP_POINT_PORTAL) {
        // Counted from the first portal of this map index, matching the sub-array that
        // PathDataBuildMaps passes to PathBuildMap.
        seg.portalIndex = uint16_t(portals->size() - portalBase);
        PortalInput p;
        p.mapIndex = uint16_t(a.layer);
        p.otherMapIndex = uint16_t(a.linkLayer);
        p.pairId = a.link;
        p.flags = 0;
        // The one-way bits are relative to the segment's direction, so they swap when the ends do:
        // ONEWAY_A alone gives 1 on an edge kept as it was and 2 on a reversed one. Both together
        // give 3 either way.
        if (a.flags & PROP_POINT_ONEWAY_A)
            p.flags = reversed ? 2 : 1;
        if (a.flags & PROP_POINT_ONEWAY_B)
            p.flags |= reversed ? 1 : 2;
        portals->push_back(p);
    }
    segments->push_back(seg);
}

} // namespace

bool PathDataSeedFromStart(float x, float y, SeedRecord* out)
{
    // The negated test also refuses NaN, which must not reach the integer conversion.
    if (!(x < PATH_SEED_LIMIT && x > -PATH_SEED_LIMIT && y < PATH_SEED_LIMIT &&
          y > -PATH_SEED_LIMIT)) {
        LogMsg(2, "Path: start point (%g, %g) is out of the pathing range", double(x), double(y));
        return false;
    }
    // Integer division cuts towards zero: 10 becomes 2 and is stored as 8, while -7 becomes -1 and
    // is stored as -4.
    const int16_t qx = int16_t(MathRoundToInt(x) / 4);
    const int16_t qy = int16_t(MathRoundToInt(y) / 4);
    out->x = double(qx * 4);
    out->y = double(qy * 4);
    out->mapIndex = 0;
    return true;
}

void PathDataAddProps(const CProps* props, TArray<PropCollisionPoint>* collisionPoints,
                      TArray<float>* portalPoints, std::vector<uint16_t>* mapProps)
{
    PropsGetCollision(props, collisionPoints, portalPoints);
    unsigned count = 0;
    const uint16_t* owners = PropsGetLayerOwners(props, &count);
    // Copies the owners, replacing what the list held.
    mapProps->assign(owners, owners + count);
}

// Each record that is neither a seed nor marked last makes an edge to the record after it, so a
// closed triangle takes four records, the fourth repeating the first point with PROP_POINT_LAST.
// Output keeps the input's order.
void PathDataConvertPoints(const PropCollisionPoint* points, unsigned count,
                           std::vector<Segment>* segments, std::vector<PortalInput>* portals,
                           std::vector<SeedRecord>* seeds)
{
    size_t portalBase = portals->size();
    for (unsigned i = 0; i < count; ++i) {
        const PropCollisionPoint& a = points[i];
        // Portal numbering restarts whenever the layer changes, so the records of one layer must
        // be adjacent.
        if (i == 0 || a.layer != points[i - 1].layer)
            portalBase = portals->size();
        if (a.flags & IPath::IBuild::PATH_POINT_SEED) {
            seeds->push_back({double(a.x), double(a.y), uint16_t(a.layer)});
        } else if (!(a.flags & PROP_POINT_LAST)) {
            // An edge needs a following record; at the end of the list the point is logged and
            // skipped, and the conversion goes on.
            if (i + 1 == count) {
                LogMsg(2, "Path: collision outline at (%g, %g) has no closing point", double(a.x),
                       double(a.y));
                continue;
            }
            PathDataAddSegment(a, points[i + 1], portalBase, segments, portals);
        }
    }
}

// Walks three lists in step, each of which must be sorted by map index, since the cursors only
// move forward. One portal table is shared by all the builds. On failure the output keeps what was
// appended so far, with the count still 0.
bool PathDataBuildMaps(unsigned expectedMapCount, const std::vector<Segment>& segments,
                       const std::vector<PortalInput>& portals,
                       const std::vector<SeedRecord>& seeds, TArray<uint8_t>* out)
{
    // The count is known only at the end, so its place is remembered as an offset; a pointer could
    // go stale when the array grows.
    const unsigned countAt = out->Count();
    MsPutU32(out, 0);
    IPath::IBuild::PortalTable table;
    table.reserve(8);
    size_t segAt = 0, portalAt = 0, seedAt = 0;
    unsigned built = 0;
    std::vector<Seed> runSeeds;
    while (segAt < segments.size()) {
        const uint16_t mapIndex = segments[segAt].mapIndex;
        // Runs must be numbered 0, 1, 2 without gaps. Indexes 0, 2 fail at the second run, and 0,
        // 1, 0 fail at the third, where 2 is expected.
        if (mapIndex != built) {
            LogMsg(2, "Path: pathing segments jump from map index %u to %u", built,
                   unsigned(mapIndex));
            return false;
        }
        size_t segEnd = segAt;
        while (segEnd < segments.size() && segments[segEnd].mapIndex == mapIndex)
            ++segEnd;
        // Portal records and seeds of earlier map indexes that had no segments
        // are passed over.
        while (portalAt < portals.size() && portals[portalAt].mapIndex < mapIndex)
            ++portalAt;
        size_t portalEnd = portalAt;
        while (portalEnd < portals.size() && portals[portalEnd].mapIndex == mapIndex)
            ++portalEnd;
        while (seedAt < seeds.size() && seeds[seedAt].mapIndex < mapIndex)
            ++seedAt;
        // Reused between runs; a map index without seeds passes a count of 0.
        runSeeds.clear();
        for (; seedAt < seeds.size() && seeds[seedAt].mapIndex == mapIndex; ++seedAt)
            runSeeds.push_back({seeds[seedAt].x, seeds[seedAt].y});

        if (!PathBuildMap(mapIndex, segments.data() + segAt, unsigned(segEnd - segAt),
                          runSeeds.data(), unsigned(runSeeds.size()), portals.data() + portalAt,
                          unsigned(portalEnd - portalAt), &table, out)) {
            LogMsg(2, "Failed to build path map for map index %d", int(mapIndex));
            return false;
        }
        ++built;
        segAt = segEnd;
        portalAt = portalEnd;
    }
    MsSetU32(out->Ptr() + countAt, built);
    // Catches map indexes missing at the end, which the check in the loop cannot see: with 3
    // expected and segments only for 0 and 1, built is 2.
    if (built < expectedMapCount) {
        LogMsg(2,
               "This map has %u pathable props but only %u pathing maps were built. This can "
               "happen when there are props that have nothing but degenerate pathing segments. "
               "Check for props that have been placed in ways that would invalidate their "
               "pathing.  For example a horizontal walkable plane that has been rotated making it "
               "vertical would cause this error.Check VavOdud.log for the locations of the "
               "degenerate pathing data.",
               expectedMapCount, built);
        return false;
    }
    return true;
}
