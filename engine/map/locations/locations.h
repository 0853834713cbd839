// Two lists of located points of a map.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

const uint32_t MAP_LOCATIONS_SIGNATURE = 0x090923F8;
const uint32_t MAP_LOCATIONS_VERSION = 0;
const unsigned MAP_LOCATION_LISTS = 2;
// Bytes of one entry in the Bloated and in the Stripped stage.
const unsigned MAP_LOCATION_BYTES = 16;
const unsigned MAP_LOCATION_STRIP_BYTES = 11;

struct MapLocation
{
    float x, y;
    float value;
    float angle; // radians
};

struct MapLocations
{
    TArray<MapLocation> lists[MAP_LOCATION_LISTS];
};

// The current map's marker lists are its location lists: how many markers a
// list holds (0 without a map or for a list the map has not) and one of them
// (null past the end).
unsigned MapGetMarkerCount(unsigned list);
const MapLocation* MapGetMarker(unsigned list, unsigned index);
