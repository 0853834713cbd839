// Inside the path library module: the objects behind the interfaces.
#pragma once

#include "platform/pathlib/pathlib.h"
#include "platform/pathlib/pathlibformat.h"

#include <set>
#include <vector>

// Error types the library reports.
#define PATHLIB_ERROR_DATA "Bad data"
#define PATHLIB_ERROR_ARGUMENT "Bad argument"

class CPathLibRoot;

class CPathLibShape final : public IPathLib::Shape
{
  public:
    unsigned Size() const override { return unsigned(m_coords.size() / 2); }
    void GetVertex(unsigned index, int32_t* x, int32_t* y) const override;

    std::vector<int32_t> m_coords;
};

class CPathLibPath final : public IPathLib::Path
{
  public:
    explicit CPathLibPath(CPathLibRoot* root) : m_root(root) {}
    void Destroy() override;
    unsigned Size() const override { return unsigned(m_positions.size()); }
    const IPathLib::Position* PositionArray() const override { return m_positions.data(); }

    CPathLibRoot* m_root;
    std::vector<IPathLib::Position> m_positions;
};

class CPathLibCollision final : public IPathLib::CollisionInfo
{
  public:
    explicit CPathLibCollision(CPathLibRoot* root) : m_root(root) {}
    void Destroy() override;
    void GetCollidingLine(int32_t coords[4]) const override;

    CPathLibRoot* m_root;
    int32_t m_line[4] = {};
};

struct PathLibPolygon
{
    int32_t height;
    std::vector<uint32_t> corners;   // counter-clockwise
    std::vector<int32_t> neighbours; // across the edge from corner k to k + 1, or -1
    int32_t box[4];                  // x0, y0, x1, y1
};

class CPathLibMesh final : public IPathLib::Mesh
{
  public:
    explicit CPathLibMesh(CPathLibRoot* root) : m_root(root) {}
    // Reads the mesh; the reason it is bad, or null.
    const char* Read(const uint8_t* data, uint32_t bytes);

    void PositionFor3DPoint(IPathLib::Position* out, const int32_t point[3]) const override;
    int32_t HeightAtPosition(const IPathLib::Position& position) const override;
    void GenerateCollisionPreprocessFor(IPathLib::Shape* shape,
                                        const char* const* attributes) override;
    void GeneratePathfindPreprocessFor(IPathLib::Shape* shape,
                                       const char* const* attributes) override;
    IPathLib::CollisionInfo* FirstCollision(IPathLib::Shape* shape, IPathLib::Context* context,
                                            const IPathLib::Position& start, int32_t endX,
                                            int32_t endY, int32_t* outCell) override;
    IPathLib::Path* FindShortestPath(IPathLib::Shape* shape, IPathLib::Context* context,
                                     const IPathLib::Position& start,
                                     const IPathLib::Position& goal) override;
    IPathLib::Path* GenerateCurvedPath(IPathLib::Shape* shape, IPathLib::Path* basePath,
                                       IPathLib::Context* context, int32_t startVectorX,
                                       int32_t startVectorY, int32_t sectionLength,
                                       float turnRatio1, float turnRatio2) override;

  private:
    // The first polygon holding the point (its boundary included), or -1.
    int32_t Locate(int64_t x, int64_t y) const;
    bool Contains(const PathLibPolygon& polygon, int64_t x, int64_t y) const;
    // A position of this mesh whose cell holds its point; reports otherwise.
    bool CheckPosition(const IPathLib::Position& position) const;
    bool CheckShape(const IPathLib::Shape* shape, const std::set<const IPathLib::Shape*>& prepared,
                    const char* what) const;
    // The polygons from start to goal, or empty.
    std::vector<int32_t> FindChannel(const IPathLib::Position& start,
                                     const IPathLib::Position& goal) const;

    CPathLibRoot* m_root;
    std::vector<int32_t> m_x, m_y;
    std::vector<PathLibPolygon> m_polygons;
    std::set<const IPathLib::Shape*> m_collisionShapes, m_pathShapes;
};

class CPathLibRoot final : public IPathLib::Root
{
  public:
    explicit CPathLibRoot(IPathLib::ErrorHandler* handler) : m_handler(handler) {}
    IPathLib::Shape* NewShape(unsigned vertexCount, const int32_t* coords) override;
    IPathLib::Mesh* LoadMesh(const char* format, const void* data, uint32_t bytes,
                             const char* const* attributes) override;
    void ReleaseAll() override;

    void Report(const char* type, const char* description);
    bool OwnsShape(const IPathLib::Shape* shape) const;
    CPathLibPath* FindPath(const IPathLib::Path* path) const;
    CPathLibPath* NewPath(std::vector<IPathLib::Position> positions);
    CPathLibCollision* NewCollision(const int32_t line[4]);

    IPathLib::ErrorHandler* m_handler;
    std::set<CPathLibShape*> m_shapes;
    std::set<CPathLibMesh*> m_meshes;
    std::set<CPathLibPath*> m_paths;
    std::set<CPathLibCollision*> m_collisions;
};

// (b - a) x (c - a): positive when c lies left of the line from a to b.
inline int64_t PathLibCross(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

inline bool PathLibInRange(int64_t v)
{
    return v >= -PATHLIB_MAX_COORD && v <= PATHLIB_MAX_COORD;
}

// Whether the corners (indexes into xs, ys) make a strictly convex
// counter-clockwise polygon.
bool PathLibIsConvex(const int32_t* xs, const int32_t* ys, const uint32_t* corners, unsigned count);
