// The path library's navigation mesh format. Little-endian:
//
//   u32 PATHLIB_MESH_MAGIC, u32 PATHLIB_MESH_VERSION
//   u32 corner count, then per corner i32 x, i32 y
//   u32 polygon count, then per polygon:
//       i32 height (upwards), u32 corner count n (3 to PATHLIB_MAX_POLYGON_CORNERS),
//       n u32 corner indexes in counter-clockwise order
//
// and nothing after. Every polygon is strictly convex. Two polygons are
// neighbours where one holds the edge (a, b) and the other the edge (b, a);
// an edge held by no other polygon is a boundary of the mesh. An edge may
// belong to at most two polygons, once in each direction. Coordinates lie
// within +-PATHLIB_MAX_COORD.
#pragma once

#include <cstdint>

const uint32_t PATHLIB_MESH_MAGIC = 0x4D4E4C54; // "TLNM"
const uint32_t PATHLIB_MESH_VERSION = 1;
const unsigned PATHLIB_MAX_POLYGON_CORNERS = 64;
const int32_t PATHLIB_MAX_COORD = 1 << 24;
