// The outside path-finding library: a loadable module of our own that finds
// positions, heights, collisions and paths on a navigation mesh of simple
// convex polygons. The program reaches it only through these interfaces and
// the one exported entry function; both sides use this header.
//
// Every object is made by the root (or by a mesh the root made) and belongs
// to it; paths and collision infos may be destroyed early, everything else
// goes with ReleaseAll. The library calls the program's error handler for
// every error it finds (bad data, bad arguments) and then returns none.
#pragma once

#include <cstdint>

// The name of the exported entry function (the module's only export).
#define PATHLIB_ENTRY_NAME "PathLibEntry"
// The one format the root's LoadMesh reads (see pathlibformat.h).
#define PATHLIB_MESH_FORMAT "tok"

struct IPathLib
{
    // A point on the mesh: integer x, y and the polygon holding it (cell);
    // cell -1 means the point is not on the mesh.
    struct Position
    {
        int32_t x;
        int32_t y;
        int32_t cell;
    };

    // The program's error handler. The library reports each error once with
    // a type text, a description and further attributes (name, value pairs
    // ending in a null name; may be null); the result is ignored.
    class ErrorHandler
    {
      public:
        virtual ~ErrorHandler() = default;
        virtual int HandleError(const char* type, const char* description,
                                const char* const* attributes) = 0;
    };

    // A query context; the program passes none.
    class Context;

    class Shape
    {
      public:
        virtual unsigned Size() const = 0;
        virtual void GetVertex(unsigned index, int32_t* x, int32_t* y) const = 0;

      protected:
        ~Shape() = default;
    };

    class Path
    {
      public:
        virtual void Destroy() = 0;
        virtual unsigned Size() const = 0;
        virtual const Position* PositionArray() const = 0;

      protected:
        ~Path() = default;
    };

    class CollisionInfo
    {
      public:
        virtual void Destroy() = 0;
        // The boundary edge that was hit, in the polygon's counter-clockwise
        // order: the mesh lies on its left.
        virtual void GetCollidingLine(int32_t coords[4]) const = 0;

      protected:
        ~CollisionInfo() = default;
    };

    class Mesh
    {
      public:
        virtual void PositionFor3DPoint(Position* out, const int32_t point[3]) const = 0;
        virtual int32_t HeightAtPosition(const Position& position) const = 0;
        virtual void GenerateCollisionPreprocessFor(Shape* shape,
                                                    const char* const* attributes) = 0;
        virtual void GeneratePathfindPreprocessFor(Shape* shape,
                                                   const char* const* attributes) = 0;
        // None when the straight move from start to (endX, endY) stays on
        // the mesh (outCell then holds the end's polygon), else the first
        // boundary edge it crosses (outCell -1).
        virtual CollisionInfo* FirstCollision(Shape* shape, Context* context,
                                              const Position& start, int32_t endX, int32_t endY,
                                              int32_t* outCell) = 0;
        // From start to goal, both included; none when no way joins them.
        virtual Path* FindShortestPath(Shape* shape, Context* context, const Position& start,
                                       const Position& goal) = 0;
        // The base path cut into sections of at most sectionLength units.
        virtual Path* GenerateCurvedPath(Shape* shape, Path* basePath, Context* context,
                                         int32_t startVectorX, int32_t startVectorY,
                                         int32_t sectionLength, float turnRatio1,
                                         float turnRatio2) = 0;

      protected:
        ~Mesh() = default;
    };

    class Root
    {
      public:
        // A convex polygon of integer vertices, in either winding.
        virtual Shape* NewShape(unsigned vertexCount, const int32_t* coords) = 0;
        // None for a format other than PATHLIB_MESH_FORMAT or bad data.
        virtual Mesh* LoadMesh(const char* format, const void* data, uint32_t bytes,
                               const char* const* attributes) = 0;
        // Destroys every object the root made, then the root itself.
        virtual void ReleaseAll() = 0;

      protected:
        ~Root() = default;
    };
};

// The entry function: a new root reporting to the handler (which must stay
// alive until the root's ReleaseAll).
typedef IPathLib::Root* (*PathLibEntryProc)(IPathLib::ErrorHandler* handler);
