// Gathering the path build's inputs from a conversion's terrain, collision
// outlines and props.
#include "engine/map/path/pathinputs.h"
#include "engine/map/path/pathtrace.h"

#include "base/rtl/rtllog.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnmap.h"

using IPath::IBuild::PortalInput;
using IPath::IBuild::SeedRecord;
using IPath::IBuild::Segment;

// Merges terrain, collision outlines and props into the lists that PathDataBuildMaps consumes.
// Portal points from both sources are collected first because the terrain trace needs them, while
// the outline records wait until the trace has added its segments. Segments, portals and seeds are
// appended to, but the prop indexes are replaced. A failure can leave segments and seeds already
// added, so the caller should discard the lists then.
bool PathDataGather(const PathBloatInputs& inputs, unsigned startCount, const float* starts,
                    std::vector<Segment>* segments, std::vector<PortalInput>* portals,
                    std::vector<SeedRecord>* seeds, std::vector<uint16_t>* propIndexes)
{
    ASSERT(segments && portals && seeds && propIndexes);
    ASSERT(starts || !startCount);
    if (!inputs.terrain) {
        LogMsg(2, "Path: no terrain to trace the ground from");
        return false;
    }
    // 1. The terrain's heights.
    TArray<float> copied;
    const TrnDims dims =
        inputs.terrainHeights ? inputs.terrain->dims : TrnMapCopyHeights(inputs.terrain, &copied);
    // These heights may point into the local copy, which therefore has to stay alive and unchanged
    // until the trace is done.
    const float* heights = inputs.terrainHeights ? inputs.terrainHeights : copied.Ptr();

    // 2. Collision outlines: records of map index 0 and their portal sides.
    TArray<PropCollisionPoint> records;
    records.SetGrowStep(10);
    TArray<MapCollisionPoint> collisionPortals;
    collisionPortals.SetGrowStep(32);
    if (inputs.collision)
        CollisionAppendOutlines(inputs.collision, &records, &collisionPortals);
    std::vector<float> portalPoints;
    portalPoints.reserve(size_t(collisionPortals.Count()) * 2 + inputs.props.portalPointCount * 2);
    for (unsigned i = 0; i < collisionPortals.Count(); ++i) {
        portalPoints.push_back(collisionPortals[i].x);
        portalPoints.push_back(collisionPortals[i].y);
    }

    // 3. The props' collision points and ground portal points.
    const PathPropInputs& props = inputs.props;
    // Appended after the collision outlines of map index 0, so the props' own records of index 0
    // continue the same run and the records stay in map index order, as PathDataBuildMaps needs.
    if (props.pointCount)
        records.Append(props.points, props.pointCount);
    portalPoints.insert(portalPoints.end(), props.portalPoints,
                        props.portalPoints + 2 * size_t(props.portalPointCount));

    // 4. The ground's walkable outline.
    PathTraceInput trace = {};
    // The top byte is the detail level and bit 0 the walkable switch: flags of 0x02000001 give
    // level 2 and true.
    trace.detailLevel = inputs.paramsFlags >> 24;
    trace.aboveZeroWalkable = (inputs.paramsFlags & 1) != 0;
    trace.dimsX = dims.x;
    trace.dimsY = dims.y;
    trace.heights = heights;
    trace.originX = inputs.rect[0];
    // The vertical origin is the rectangle's top edge, y1, not y0.
    trace.originY = inputs.rect[3];
    trace.startCount = startCount;
    trace.starts = starts;
    trace.portalPointCount = unsigned(portalPoints.size() / 2);
    trace.portalPoints = portalPoints.data();
    // The list may already hold segments, so success is judged by growth, not by its being
    // non-empty.
    const size_t before = segments->size();
    if (!PathTraceTerrain(trace, segments))
        return false;
    if (segments->size() == before) {
        LogMsg(2, "Path: the terrain trace found no walkable ground");
        return false;
    }

    // 5. Every start point seeds the ground.
    for (unsigned i = 0; i < startCount; ++i) {
        SeedRecord seed;
        if (!PathDataSeedFromStart(starts[2 * i], starts[2 * i + 1], &seed))
            return false;
        seeds->push_back(seed);
    }

    // 6. Outline records into segments, portal records and seeds.
    PathDataConvertPoints(records.Ptr(), records.Count(), segments, portals, seeds);

    // 7. The prop of every map index.
    propIndexes->assign(props.layerOwners, props.layerOwners + props.layerOwnerCount);
    return true;
}
