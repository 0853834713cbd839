// Inputs of the path map build: seeds from the map's start points, segments,
// seeds and portal records from collision point records, and the driver that
// builds every map index into the payload of the path maps record.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/collision/collision.h"
#include "engine/map/path/pathbuild.h"

#include <vector>

struct CProps;

namespace IPath {
namespace IBuild {

// Collision point record flag: the record is a seed point.
const uint8_t PATH_POINT_SEED = 0x1;

struct SeedRecord
{
    double x, y;
    uint16_t mapIndex;
};

} // namespace IBuild
} // namespace IPath

// The seed of a start point: rounded, then kept on the grid of 4 units that
// the stored form holds. False (logged) for a point at or beyond +-131071.
bool PathDataSeedFromStart(float x, float y, IPath::IBuild::SeedRecord* out);

// The props' share of the inputs: their collision points and ground portal
// points ((x, y) pairs) appended to the lists, and the prop index of every
// map index (entry 0, the ground, unused).
void PathDataAddProps(const CProps* props, TArray<PropCollisionPoint>* collisionPoints,
                      TArray<float>* portalPoints, std::vector<uint16_t>* mapProps);

// Turns collision point records into segments, seeds and portal records.
void PathDataConvertPoints(const PropCollisionPoint* points, unsigned count,
                           std::vector<IPath::IBuild::Segment>* segments,
                           std::vector<IPath::IBuild::PortalInput>* portals,
                           std::vector<IPath::IBuild::SeedRecord>* seeds);

// Builds map index 0, 1, 2 ... and appends the payload of the path maps
// record (map count, then each map index's records). False (logged) when a
// map index fails, the map indexes have a gap, or fewer than
// `expectedMapCount` were built.
bool PathDataBuildMaps(unsigned expectedMapCount,
                       const std::vector<IPath::IBuild::Segment>& segments,
                       const std::vector<IPath::IBuild::PortalInput>& portals,
                       const std::vector<IPath::IBuild::SeedRecord>& seeds, TArray<uint8_t>* out);

struct CTerrain;

// What the props hand to the path build: their collision points (map index
// 0, then every walkable layer in order), the ends of their ground portal
// sides as (x, y) pairs, and the prop index of every map index (entry 0
// unused).
struct PathPropInputs
{
    const PropCollisionPoint* points = nullptr;
    unsigned pointCount = 0;
    const float* portalPoints = nullptr;
    unsigned portalPointCount = 0; // points, two per side
    const uint16_t* layerOwners = nullptr;
    unsigned layerOwnerCount = 0;
};

// A zone placement that blocks walking: centre and collision radius.
struct PathZonePlacement
{
    float x, y, radius;
};

// Everything the bloat of a path chunk reads besides the chunk itself.
struct PathBloatInputs
{
    uint32_t paramsFlags = 0;     // the map parameters' flags word
    float rect[4] = {0, 0, 0, 0}; // map rectangle x0, y0, x1, y1 (y1 the top)
    CTerrain* terrain = nullptr;
    // The terrain's heights row by row when the caller holds them (else
    // they are copied from the terrain).
    const float* terrainHeights = nullptr;
    const MapCollision* collision = nullptr; // null: no collision outlines
    PathPropInputs props;
    const PathZonePlacement* placements = nullptr; // zone levels 2 to 4
    unsigned placementCount = 0;
};

// Collects the segments, portal records and seeds of every map index and
// the prop index per map index: the terrain's walkable outline, the
// collision outlines and the props. False (logged) when the terrain is
// missing or traces to nothing, or a start point cannot be a seed.
bool PathDataGather(const PathBloatInputs& inputs, unsigned startCount, const float* starts,
                    std::vector<IPath::IBuild::Segment>* segments,
                    std::vector<IPath::IBuild::PortalInput>* portals,
                    std::vector<IPath::IBuild::SeedRecord>* seeds,
                    std::vector<uint16_t>* propIndexes);

// Appends the payload of the obstacle grid record: cells of 1,024 units
// over the map rectangle listing the placements whose box (radius plus 100
// units) touches them. False (logged) when the counts do not fit the record.
bool PathObstacleGridWrite(const float rect[4], const PathZonePlacement* placements,
                           unsigned placementCount, TArray<uint8_t>* out);
