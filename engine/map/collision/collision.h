// Walkable-area outlines of a map. A loaded map keeps an empty record; the
// outlines are parsed only into a conversion's state, for the path build.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

const uint32_t MAP_COLLISION_SIGNATURE = 0xFA9A8550;
const uint8_t MAP_COLLISION_VERSION = 0;
// Point flags: the stretch to the next point is a portal side of one kind.
const uint32_t MAP_COLLISION_PORTAL_A = 0x1;
const uint32_t MAP_COLLISION_PORTAL_B = 0x2;

struct MapCollisionPoint
{
    float x, y;
    uint32_t flags;
};

struct MapCollisionOutline
{
    unsigned index;
    unsigned pointCount;
    unsigned firstPoint; // index into the point array
    unsigned closed;
};

struct MapCollision
{
    TArray<MapCollisionOutline> outlines;
    TArray<MapCollisionPoint> points;
};

// A collision point record handed to the path build (also the record of
// the Bloated props chunk's collision points).
struct PropCollisionPoint
{
    float x, y, z;
    uint32_t layer; // global layer number; 0 for layer 0
    uint32_t flags;
    uint16_t link;      // global link number; 0 = none
    uint16_t linkLayer; // global layer number of the link's target; 0 = none
};
static_assert(sizeof(PropCollisionPoint) == 24);

// Record flags of collision points.
const uint8_t PROP_POINT_LAST = 0x2;
const uint8_t PROP_POINT_PORTAL = 0x4;
const uint8_t PROP_POINT_ONEWAY_A = 0x8;
const uint8_t PROP_POINT_ONEWAY_B = 0x10;
const uint16_t PROP_POINT_LINK_FIRST = 0x8000;

// Parses a payload; null for a bad one.
MapCollision* CollisionParse(unsigned bytes, const void* data);
void CollisionDestroy(MapCollision* collision);
// Appends every outline point as a collision point record, and the ends of
// every portal side to `portalPoints` (two points per side).
void CollisionAppendOutlines(const MapCollision* collision, TArray<PropCollisionPoint>* records,
                             TArray<MapCollisionPoint>* portalPoints);
