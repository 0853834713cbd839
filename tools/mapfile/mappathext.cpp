/*
 * Builds navigation meshes out of rectangles and writes them in the path library's format.
 * MapFileNavMeshAddRect looks up its corners through MapFileNavCorner, so rectangles that meet at
 * equal coordinates refer to the same corner indexes. The L and ring builders just add rectangles;
 * MapFileNavMeshPayload then writes the corners ahead of the polygons that index them.
 */
#include "tools/mapfile/mappathext.h"

#include "platform/pathlib/pathlibformat.h"

#include <cmath>

MapBytes MapFileNavMeshPayload(const MapFileNavMesh& mesh)
{
    MapBytes out;
    MapFilePutU32(&out, PATHLIB_MESH_MAGIC);
    MapFilePutU32(&out, PATHLIB_MESH_VERSION);
    MapFilePutU32(&out, uint32_t(mesh.corners.size()));
    for (const auto& c : mesh.corners) {
        MapFilePutU32(&out, uint32_t(c[0]));
        MapFilePutU32(&out, uint32_t(c[1]));
    }
    MapFilePutU32(&out, uint32_t(mesh.polygons.size()));
    for (const MapFileNavPolygon& p : mesh.polygons) {
        MapFilePutU32(&out, uint32_t(p.height));
        MapFilePutU32(&out, uint32_t(p.corners.size()));
        for (uint32_t c : p.corners)
            MapFilePutU32(&out, c);
    }
    return out;
}

namespace {

// Returns the index of an existing corner or appends a new one. The match is exact: the three
// squares of MapFileNavMeshL name 12 corners but store 8.
uint32_t MapFileNavCorner(MapFileNavMesh* mesh, int32_t x, int32_t y)
{
    for (size_t i = 0; i < mesh->corners.size(); ++i)
        if (mesh->corners[i][0] == x && mesh->corners[i][1] == y)
            return uint32_t(i);
    mesh->corners.push_back({x, y});
    return uint32_t(mesh->corners.size() - 1);
}

} // namespace

unsigned MapFileNavMeshAddRect(MapFileNavMesh* mesh, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1, int32_t height)
{
    MapFileNavPolygon p;
    p.height = height;
    p.corners = {MapFileNavCorner(mesh, x0, y0), MapFileNavCorner(mesh, x1, y0),
                 MapFileNavCorner(mesh, x1, y1), MapFileNavCorner(mesh, x0, y1)};
    mesh->polygons.push_back(p);
    return unsigned(mesh->polygons.size() - 1);
}

MapFileNavMesh MapFileNavMeshL(int32_t side, int32_t heightStep)
{
    MapFileNavMesh mesh;
    MapFileNavMeshAddRect(&mesh, 0, 0, side, side, 0);
    MapFileNavMeshAddRect(&mesh, side, 0, 2 * side, side, heightStep);
    MapFileNavMeshAddRect(&mesh, side, side, 2 * side, 2 * side, 2 * heightStep);
    return mesh;
}

MapFileNavMesh MapFileNavMeshSample(float x0, float y0, float x1, float y1)
{
    MapFileNavMesh mesh;
    const int32_t left = int32_t(std::lround(x0 + (x1 - x0) / 4));
    const int32_t bottom = int32_t(std::lround(y0 + (y1 - y0) / 4));
    // The size is rounded once and then multiplied, so neighbouring squares compute identical
    // corners; rounding each position by itself could leave gaps.
    const int32_t w = int32_t(std::lround((x1 - x0) / 6)), h = int32_t(std::lround((y1 - y0) / 6));
    // Column and row of each square; {1, 1} is left out and forms the pillar.
    const int cells[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (int i = 0; i < 8; ++i) {
        const int32_t cx = left + cells[i][0] * w, cy = bottom + cells[i][1] * h;
        MapFileNavMeshAddRect(&mesh, cx, cy, cx + w, cy + h, 10 * i);
    }
    return mesh;
}
