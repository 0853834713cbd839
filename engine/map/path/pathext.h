// The wrapper of the outside path-finding library (platform/pathlib): one
// per map, made by the PathEngine chunk kind. When the library is loaded
// and holds a navigation mesh for the map, the facade asks it for paths,
// direction walks and altitudes in place of the map's own path maps.
//
// The library is loaded only from the absolute path of the setting
// (PeSetLibraryPath), empty by default; never by a bare name or from a
// folder of the program, the current folder or a map. Without the library
// (no setting, no file, no entry) the wrapper stays empty and the map's own
// path maps answer.
#pragma once

#include "engine/map/path/path.h"

#include <cstdint>
#include <string>

struct CPathExt;

// The agent shape handed to the library: a convex hexagon in world units.
const unsigned PE_SHAPE_VERTICES = 6;
// The height queries for a position are made at.
const int32_t PE_QUERY_Z = 50000;
// Smoothed paths: section length and turn ratios.
const int32_t PE_CURVE_SECTION = 20;
const float PE_CURVE_TURN_RATIO1 = 0.3f;
const float PE_CURVE_TURN_RATIO2 = 0.4f;

// Sets the library's file: an absolute POSIX path (UTF-8) of at most
// PE_LIBRARY_PATH_MAX bytes, or null / empty for none. A relative or too
// long path is refused (logged) and leaves the setting as it was. Maps made
// afterwards use it.
const unsigned PE_LIBRARY_PATH_MAX = 4095;
bool PeSetLibraryPath(const char* path);
std::string PeGetLibraryPath();

// A wrapper with the library loaded when possible and no mesh.
CPathExt* PeCreate();
// A wrapper with the mesh of a PathEngine chunk; none when the library is
// loaded and the mesh does not load. Without the library or the data the
// wrapper is made without a mesh.
CPathExt* PeImport(const void* data, unsigned bytes);
void PeDestroy(CPathExt* wrapper);
// True when a mesh is loaded.
bool PeIsLoaded(const CPathExt* wrapper);

// The library's path between the points (smooth: cut into short sections),
// at most maxCount points (map index 0, no trapezoid). The distance limit
// is not used.
void PeFindPath(CPathExt* wrapper, const float start[2], const float goal[2], bool smooth,
                float distanceLimit, unsigned maxCount, unsigned* pathCount,
                PathPoint* pathArray);
// A walk from the start along the movement vector: the end, or where it
// hits the mesh's boundary and (without singleLeg) where it ends after
// sliding along that boundary; at most two points.
void PeQueryDir(CPathExt* wrapper, const float start[2], const float move[2], bool singleLeg,
                unsigned maxCount, unsigned* pathCount, PathPoint* pathArray);
// The altitude (z, growing downwards) of the mesh at the point; false and 0
// off the mesh.
bool PeQueryAltitude(CPathExt* wrapper, const float point[2], float* altitude);
