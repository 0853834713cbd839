// Zones: polygonal areas of the map covered with detail models (grass,
// stones, shrubs, trees) placed procedurally and deterministically. The
// zones chunk holds the zone definitions, the ground-cover model list, the
// zone polygons and, in the Bloated stage, their coverage bitmaps.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

#include <cstdint>
#include <vector>

struct CZones;
struct CTerrain;

const uint32_t ZONES_SIGNATURE = 0x59220320;
const uint32_t ZONES_VERSION = 10;
const unsigned ZONE_LEVEL_COUNT = 5;
const unsigned ZONE_MAX_VERTICES = 100;
const unsigned SLOTS_PER_CHUNK = 5;

// Per-model placement flags of a layer.
const uint32_t ZONE_MODEL_NO_HEIGHT_TEST = 0x1;
const uint32_t ZONE_MODEL_NOT_REPORTED = 0x2;
const uint32_t ZONE_MODEL_ALIGN_NORMAL = 0x4;
const uint32_t ZONE_MODEL_STEEP_ONLY = 0x8;
const uint32_t ZONE_MODEL_FLAT_ONLY = 0x10;
const uint32_t ZONE_MODEL_ALIGN_PARTLY = 0x20;
const uint32_t ZONE_MODEL_AT_ZONE_LEVEL = 0x40;
const uint32_t ZONE_MODEL_BELOW_LEVEL = 0x80;
const uint32_t ZONE_MODEL_HIGH_ABOVE_LEVEL = 0x100;
const uint32_t ZONE_MODEL_ALLOW_BLOCKED_TILES = 0x200;
const uint32_t ZONE_MODEL_MARKED_TILES_ONLY = 0x400;
const uint32_t ZONE_MODEL_SCALE_DOWN_ONLY = 0x800;

// One placement of the whole map, as the path and sight builds take them.
struct ZonePlacementRecord
{
    const char16_t* modelName;
    float position[3];
    float forward[3];
    float up[3];
    float collisionRadius; // scale x the model's collision radius
    float scale;
};

// An empty zones object over the map's world rectangle (x0, y0, x1, y1).
CZones* ZonesCreate(const float mapRect[4], uint32_t mapFlags);
// A zones object from a Bloated payload; `names` is the dependency list
// (names each ended by 0, then an empty one). Null (logged) on a bad
// payload. `dataOnly` builds no graphics objects (a conversion's state).
CZones* ZonesImport(const float mapRect[4], uint32_t mapFlags, unsigned bloatDataLength,
                    const void* bloatData, const char16_t* names, bool dataOnly = false);
// Appends the Bloated form of a Stripped payload to `buffer`; false (logged)
// on a bad payload.
bool ZonesBloat(const float mapRect[4], uint32_t mapFlags, unsigned stripDataLength,
                const void* stripData, TArray<uint8_t>* buffer);
void ZonesDestroy(CZones* zones);

// The terrain that population reads (altitudes, normals, tiles). Without
// one, population takes flat ground at z = 0 and no tile restrictions.
void ZonesSetTerrain(CZones* zones, CTerrain* terrain);

// Appends one record per placement of levels minMipLevel to 4 of the whole
// map. With skipZeroRadius, placements without collision radius are left
// out. The same map always gives the same records in the same order.
void ZonesGetPlacements(CZones* zones, unsigned minMipLevel, bool skipZeroRadius,
                        std::vector<ZonePlacementRecord>* placementArray);

// Once a frame before rendering: moves the windows of populated cells with
// the camera and rebuilds the visible lists from the map's visibility grid.
void ZonesUpdate(CZones* zones, const float camera[3], const float target[3]);
// Appends the graphics models of the visible placements: pass 0 the main
// pass (distance and occlusion fades), 1 the reflection pass.
void ZonesRender(CZones* zones, unsigned pass, float elapsed, float wind, uint32_t frameStamp,
                 TArray<HGrModel>* models);
// The occlusion fade is off while a cinematic camera runs.
void ZonesEnableFade(CZones* zones, bool on);

// Module-wide distance scale (0 counts as 1) copied by each zones object at
// creation.
void ZonesSetDistanceScale(unsigned scale);
