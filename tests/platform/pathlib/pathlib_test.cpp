// The outside path library module, loaded as the program loads it: meshes
// written by the map tool's writer, positions and heights, straight moves to
// the first boundary edge, shortest paths pulled tight through the channel,
// their sections, and the errors it reports.
#include "platform/pathlib/pathlib.h"
#include "platform/pathlib/pathlibformat.h"
#include "tools/mapfile/mappathext.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class CPathLibTestHandler final : public IPathLib::ErrorHandler
{
  public:
    int HandleError(const char* type, const char* description, const char* const*) override
    {
        m_reports.push_back(std::string(type) + ": " + description);
        return 0;
    }
    std::vector<std::string> m_reports;
};

// Meshes of the tests: MapFileNavMeshL(100, 10) is A (0..100, 0..100) at
// height 0, B to its right at 10 and C above B at 20.
class PathLibModuleTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_module = dlopen(TL_PATHLIB_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(m_module) << dlerror();
        auto entry = reinterpret_cast<PathLibEntryProc>(dlsym(m_module, PATHLIB_ENTRY_NAME));
        ASSERT_TRUE(entry);
        m_root = entry(&m_handler);
        ASSERT_TRUE(m_root);
        const int32_t hexagon[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
        m_shape = m_root->NewShape(6, hexagon);
        ASSERT_TRUE(m_shape);
    }
    void TearDown() override
    {
        if (m_root)
            m_root->ReleaseAll();
        if (m_module)
            dlclose(m_module);
    }
    IPathLib::Mesh* Load(const MapFileNavMesh& desc)
    {
        const MapBytes bytes = MapFileNavMeshPayload(desc);
        IPathLib::Mesh* mesh = m_root->LoadMesh(PATHLIB_MESH_FORMAT, bytes.data(),
                                                uint32_t(bytes.size()), nullptr);
        if (mesh) {
            mesh->GenerateCollisionPreprocessFor(m_shape, nullptr);
            mesh->GeneratePathfindPreprocessFor(m_shape, nullptr);
        }
        return mesh;
    }
    static IPathLib::Position At(IPathLib::Mesh* mesh, int32_t x, int32_t y)
    {
        const int32_t point[3] = {x, y, 50000};
        IPathLib::Position p;
        mesh->PositionFor3DPoint(&p, point);
        return p;
    }

    void* m_module = nullptr;
    CPathLibTestHandler m_handler;
    IPathLib::Root* m_root = nullptr;
    IPathLib::Shape* m_shape = nullptr;
};

} // namespace

TEST_F(PathLibModuleTest, ReadsOnlyItsOwnFormat)
{
    const MapBytes good = MapFileNavMeshPayload(MapFileNavMeshL(100, 10));
    MapFileNavMesh clockwise = MapFileNavMeshL(100, 10);
    std::swap(clockwise.polygons[1].corners[1], clockwise.polygons[1].corners[3]);
    MapFileNavMesh concave = MapFileNavMeshL(100, 10);
    concave.corners.push_back({150, 50});
    concave.polygons[1].corners = {1, 4, 8, 5, 2};
    MapFileNavMesh twice = MapFileNavMeshL(100, 10);
    twice.polygons.push_back(twice.polygons[0]);
    MapFileNavMesh badCorner = MapFileNavMeshL(100, 10);
    badCorner.polygons[2].corners[0] = 99;
    MapFileNavMesh far = MapFileNavMeshL(100, 10);
    far.corners[0][0] = -PATHLIB_MAX_COORD - 1;
    MapBytes wrongMagic = good, wrongVersion = good, trailing = good;
    wrongMagic[0] ^= 1;
    wrongVersion[4] = 2;
    trailing.push_back(0);
    const struct
    {
        const char* what;
        const char* format;
        MapBytes bytes;
    } cases[] = {
        {"another format", "xml", good},
        {"no format", nullptr, good},
        {"no data", PATHLIB_MESH_FORMAT, {}},
        {"wrong magic", PATHLIB_MESH_FORMAT, wrongMagic},
        {"wrong version", PATHLIB_MESH_FORMAT, wrongVersion},
        {"cut short", PATHLIB_MESH_FORMAT, MapBytes(good.begin(), good.end() - 4)},
        {"bytes after", PATHLIB_MESH_FORMAT, trailing},
        {"clockwise polygon", PATHLIB_MESH_FORMAT, MapFileNavMeshPayload(clockwise)},
        {"concave polygon", PATHLIB_MESH_FORMAT, MapFileNavMeshPayload(concave)},
        {"edge twice one way", PATHLIB_MESH_FORMAT, MapFileNavMeshPayload(twice)},
        {"missing corner", PATHLIB_MESH_FORMAT, MapFileNavMeshPayload(badCorner)},
        {"corner out of range", PATHLIB_MESH_FORMAT, MapFileNavMeshPayload(far)},
    };
    for (const auto& c : cases) {
        m_handler.m_reports.clear();
        EXPECT_FALSE(m_root->LoadMesh(c.format, c.bytes.empty() ? nullptr : c.bytes.data(),
                                      uint32_t(c.bytes.size()), nullptr))
            << c.what;
        ASSERT_EQ(m_handler.m_reports.size(), 1u) << c.what;
        EXPECT_EQ(m_handler.m_reports[0].rfind("Bad data: ", 0), 0u) << m_handler.m_reports[0];
    }
    EXPECT_TRUE(m_root->LoadMesh(PATHLIB_MESH_FORMAT, good.data(), uint32_t(good.size()), nullptr));

    // Shapes: convex in either winding.
    const int32_t bowTie[8] = {0, 0, 10, 10, 10, 0, 0, 10};
    m_handler.m_reports.clear();
    EXPECT_FALSE(m_root->NewShape(4, bowTie));
    EXPECT_FALSE(m_root->NewShape(2, bowTie));
    EXPECT_EQ(m_handler.m_reports.size(), 2u);
}

TEST_F(PathLibModuleTest, PositionsHeightsAndCollisions)
{
    IPathLib::Mesh* mesh = Load(MapFileNavMeshL(100, 10));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(At(mesh, 50, 50).cell, 0);
    EXPECT_EQ(At(mesh, 150, 50).cell, 1);
    EXPECT_EQ(At(mesh, 150, 150).cell, 2);
    EXPECT_EQ(At(mesh, 100, 50).cell, 0); // a shared edge: the first polygon
    EXPECT_EQ(At(mesh, 50, 150).cell, -1);
    EXPECT_EQ(At(mesh, 201, 50).cell, -1);
    EXPECT_EQ(mesh->HeightAtPosition(At(mesh, 150, 150)), 20);
    EXPECT_EQ(mesh->HeightAtPosition(At(mesh, 150, 50)), 10);
    m_handler.m_reports.clear();
    EXPECT_EQ(mesh->HeightAtPosition(At(mesh, 50, 150)), 0);
    EXPECT_EQ(m_handler.m_reports.size(), 1u);

    // Through shared edges: no collision, the end's polygon.
    int32_t cell = -2;
    EXPECT_FALSE(mesh->FirstCollision(m_shape, nullptr, At(mesh, 50, 50), 150, 150, &cell));
    EXPECT_EQ(cell, 2);
    // Out of A's top: the first boundary edge, mesh on its left.
    IPathLib::CollisionInfo* info =
        mesh->FirstCollision(m_shape, nullptr, At(mesh, 50, 50), 50, 180, &cell);
    ASSERT_TRUE(info);
    int32_t line[4];
    info->GetCollidingLine(line);
    info->Destroy();
    EXPECT_EQ(std::vector<int32_t>(line, line + 4), (std::vector<int32_t>{100, 100, 0, 100}));
    EXPECT_EQ(cell, -1);
    // Across B into C and out of C's right side.
    info = mesh->FirstCollision(m_shape, nullptr, At(mesh, 120, 50), 260, 190, &cell);
    ASSERT_TRUE(info);
    info->GetCollidingLine(line);
    EXPECT_EQ(std::vector<int32_t>(line, line + 4), (std::vector<int32_t>{200, 100, 200, 200}));
    // A start on a boundary edge moving out hits it at once.
    info = mesh->FirstCollision(m_shape, nullptr, At(mesh, 0, 50), -10, 50, &cell);
    ASSERT_TRUE(info);
    info->GetCollidingLine(line);
    EXPECT_EQ(std::vector<int32_t>(line, line + 4), (std::vector<int32_t>{0, 100, 0, 0}));

    // A shape the mesh was not prepared for is refused.
    const int32_t square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    IPathLib::Shape* other = m_root->NewShape(4, square);
    m_handler.m_reports.clear();
    EXPECT_FALSE(mesh->FirstCollision(other, nullptr, At(mesh, 50, 50), 50, 180, &cell));
    EXPECT_FALSE(mesh->FindShortestPath(other, nullptr, At(mesh, 50, 50), At(mesh, 150, 150)));
    EXPECT_EQ(m_handler.m_reports.size(), 2u);
}

TEST_F(PathLibModuleTest, ShortestPathsAndSections)
{
    MapFileNavMesh desc = MapFileNavMeshL(100, 10);
    MapFileNavMeshAddRect(&desc, 500, 500, 600, 600, 0); // an island
    IPathLib::Mesh* mesh = Load(desc);
    ASSERT_TRUE(mesh);
    const auto points = [](const IPathLib::Path* path) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (unsigned i = 0; i < path->Size(); ++i)
            out.push_back({path->PositionArray()[i].x, path->PositionArray()[i].y});
        return out;
    };
    typedef std::vector<std::pair<int32_t, int32_t>> Points;

    // Around the inner corner of the L, pulled tight.
    IPathLib::Path* path =
        mesh->FindShortestPath(m_shape, nullptr, At(mesh, 50, 50), At(mesh, 150, 180));
    ASSERT_TRUE(path);
    EXPECT_EQ(points(path), (Points{{50, 50}, {100, 100}, {150, 180}}));
    EXPECT_EQ(path->PositionArray()[2].cell, 2);
    // A straight way needs no corner; one polygon gives start and goal.
    IPathLib::Path* straight =
        mesh->FindShortestPath(m_shape, nullptr, At(mesh, 20, 20), At(mesh, 180, 80));
    ASSERT_TRUE(straight);
    EXPECT_EQ(points(straight), (Points{{20, 20}, {180, 80}}));
    straight->Destroy();
    straight = mesh->FindShortestPath(m_shape, nullptr, At(mesh, 20, 20), At(mesh, 30, 60));
    ASSERT_TRUE(straight);
    EXPECT_EQ(points(straight), (Points{{20, 20}, {30, 60}}));
    // No way to the island.
    EXPECT_FALSE(mesh->FindShortestPath(m_shape, nullptr, At(mesh, 50, 50), At(mesh, 550, 550)));

    // Sections of 20 units along each leg; the last of a leg is the rest.
    IPathLib::Path* curved =
        mesh->GenerateCurvedPath(m_shape, path, nullptr, 0, 0, 20, 0.3f, 0.4f);
    ASSERT_TRUE(curved);
    EXPECT_EQ(points(curved), (Points{{50, 50},
                                      {64, 64},
                                      {78, 78},
                                      {92, 92},
                                      {100, 100},
                                      {111, 117},
                                      {121, 134},
                                      {132, 151},
                                      {142, 168},
                                      {150, 180}}));
    for (unsigned i = 0; i < curved->Size(); ++i)
        EXPECT_GE(curved->PositionArray()[i].cell, 0);
    m_handler.m_reports.clear();
    EXPECT_FALSE(mesh->GenerateCurvedPath(m_shape, path, nullptr, 0, 0, 0, 0.3f, 0.4f));
    EXPECT_FALSE(mesh->GenerateCurvedPath(m_shape, nullptr, nullptr, 0, 0, 20, 0.3f, 0.4f));
    EXPECT_EQ(m_handler.m_reports.size(), 2u);
    path->Destroy();
    // The curved path and the last straight one go with ReleaseAll.
}

TEST_F(PathLibModuleTest, TheSampleMeshLeadsAroundItsPillar)
{
    // The map tool's sample of a 6144-unit map: squares of 1024 units from
    // -1536 to 1536 around a pillar of (-512, -512) to (512, 512).
    IPathLib::Mesh* mesh = Load(MapFileNavMeshSample(-3072, -3072, 3072, 3072));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(At(mesh, 0, 0).cell, -1);
    EXPECT_EQ(mesh->HeightAtPosition(At(mesh, 1024, 1024)), 40);
    IPathLib::Path* path =
        mesh->FindShortestPath(m_shape, nullptr, At(mesh, -1024, -1024), At(mesh, 1024, 1024));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->Size(), 3u);
    const IPathLib::Position corner = path->PositionArray()[1];
    EXPECT_EQ(std::abs(corner.x), 512);
    EXPECT_EQ(corner.y, -corner.x);
}
