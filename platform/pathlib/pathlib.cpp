// The path library module: the root, its objects and the exported entry.
// The mesh's reading and queries are in pathlibmesh.cpp.
#include "platform/pathlib/pathlibint.h"

#include <cstring>
#include <utility>

// Makes, tracks and frees the objects that the module hands out. The factory methods check their
// input, report a failure through the handler and return null, or else enter the new object in one
// of the root's sets. Those sets decide what OwnsShape and FindPath accept as the library's own,
// and what ReleaseAll frees. A path or collision destroyed early takes itself out of its set
// first. The convexity test serves both the shapes made here and the polygons of a mesh being
// read.
void CPathLibRoot::Report(const char* type, const char* description)
{
    if (m_handler)
        m_handler->HandleError(type, description, nullptr);
}

IPathLib::Shape* CPathLibRoot::NewShape(unsigned vertexCount, const int32_t* coords)
{
    if (vertexCount < 3 || vertexCount > PATHLIB_MAX_POLYGON_CORNERS || !coords) {
        Report(PATHLIB_ERROR_ARGUMENT, "a shape needs 3 to 64 vertices");
        return nullptr;
    }
    std::vector<int32_t> xs(vertexCount), ys(vertexCount);
    for (unsigned i = 0; i < vertexCount; ++i) {
        xs[i] = coords[2 * i];
        ys[i] = coords[2 * i + 1];
        if (!PathLibInRange(xs[i]) || !PathLibInRange(ys[i])) {
            Report(PATHLIB_ERROR_ARGUMENT, "a shape vertex lies out of range");
            return nullptr;
        }
    }
    // Either winding: the vertices as given, or reversed.
    std::vector<uint32_t> order(vertexCount), reversed(vertexCount);
    for (unsigned i = 0; i < vertexCount; ++i) {
        order[i] = i;
        reversed[i] = vertexCount - 1 - i;
    }
    // A clockwise shape passes on the second try, but m_coords keeps the caller's order, so
    // GetVertex may walk either winding.
    if (!PathLibIsConvex(xs.data(), ys.data(), order.data(), vertexCount) &&
        !PathLibIsConvex(xs.data(), ys.data(), reversed.data(), vertexCount)) {
        Report(PATHLIB_ERROR_ARGUMENT, "a shape is not a convex polygon");
        return nullptr;
    }
    CPathLibShape* shape = new CPathLibShape;
    shape->m_coords.assign(coords, coords + 2 * vertexCount);
    m_shapes.insert(shape);
    return shape;
}

IPathLib::Mesh* CPathLibRoot::LoadMesh(const char* format, const void* data, uint32_t bytes,
                                       const char* const*)
{
    if (!format || std::strcmp(format, PATHLIB_MESH_FORMAT) != 0) {
        Report(PATHLIB_ERROR_DATA, "the mesh format is not one this library reads");
        return nullptr;
    }
    CPathLibMesh* mesh = new CPathLibMesh(this);
    // Null data counts as zero bytes, so Read fails at its first field and gives a reason.
    const char* reason = mesh->Read(static_cast<const uint8_t*>(data), data ? bytes : 0);
    if (reason) {
        // A failed Read can leave the mesh half filled, so it goes before entering m_meshes. The
        // reason is a string literal and outlives it.
        delete mesh;
        Report(PATHLIB_ERROR_DATA, reason);
        return nullptr;
    }
    m_meshes.insert(mesh);
    return mesh;
}

// Deletes the objects directly, because Destroy would erase from the very set being walked. The
// root goes last, since its sets are needed until then.
void CPathLibRoot::ReleaseAll()
{
    for (CPathLibPath* path : m_paths)
        delete path;
    for (CPathLibCollision* info : m_collisions)
        delete info;
    for (CPathLibMesh* mesh : m_meshes)
        delete mesh;
    for (CPathLibShape* shape : m_shapes)
        delete shape;
    delete this;
}

bool CPathLibRoot::OwnsShape(const IPathLib::Shape* shape) const
{
    for (CPathLibShape* own : m_shapes)
        if (own == shape)
            return true;
    return false;
}

// Compares addresses without following the given pointer, so a foreign or null path just yields
// null.
CPathLibPath* CPathLibRoot::FindPath(const IPathLib::Path* path) const
{
    for (CPathLibPath* own : m_paths)
        if (own == path)
            return own;
    return nullptr;
}

CPathLibPath* CPathLibRoot::NewPath(std::vector<IPathLib::Position> positions)
{
    CPathLibPath* path = new CPathLibPath(this);
    path->m_positions = std::move(positions);
    m_paths.insert(path);
    return path;
}

CPathLibCollision* CPathLibRoot::NewCollision(const int32_t line[4])
{
    CPathLibCollision* info = new CPathLibCollision(this);
    std::memcpy(info->m_line, line, sizeof(info->m_line));
    m_collisions.insert(info);
    return info;
}

void CPathLibPath::Destroy()
{
    // Without this, ReleaseAll would delete the path a second time.
    m_root->m_paths.erase(this);
    delete this;
}

void CPathLibCollision::Destroy()
{
    m_root->m_collisions.erase(this);
    delete this;
}

void CPathLibCollision::GetCollidingLine(int32_t coords[4]) const
{
    std::memcpy(coords, m_line, sizeof(m_line));
}

void CPathLibShape::GetVertex(unsigned index, int32_t* x, int32_t* y) const
{
    // An index past the end gives vertex 0: with 4 vertices, index 4 reads the first.
    const size_t i = index < Size() ? index : 0;
    *x = m_coords[2 * i];
    *y = m_coords[2 * i + 1];
}

bool PathLibIsConvex(const int32_t* xs, const int32_t* ys, const uint32_t* corners, unsigned count)
{
    // Strictly convex and counter-clockwise: every other corner lies strictly
    // left of every edge (this also rules out repeated corners and polygons
    // that wind around more than once).
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t a = corners[i], b = corners[(i + 1) % count];
        for (unsigned j = 0; j < count; ++j) {
            if (j == i || j == (i + 1) % count)
                continue;
            const uint32_t c = corners[j];
            // Zero fails too, so three corners in line are refused. (0,0), (4,0), (4,4) give 4 * 4
            // - 0 * 4 = 16; walked backwards they give -16.
            if (PathLibCross(xs[a], ys[a], xs[b], ys[b], xs[c], ys[c]) <= 0)
                return false;
        }
    }
    return true;
}

// C linkage keeps the name unmangled, so it can be looked up as PATHLIB_ENTRY_NAME.
extern "C" __attribute__((visibility("default"))) IPathLib::Root*
PathLibEntry(IPathLib::ErrorHandler* handler)
{
    return new CPathLibRoot(handler);
}
