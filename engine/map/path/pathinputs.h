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
