// A map carrying the outside path library's mesh (kind 22): with the built
// library configured the facade's altitudes, paths and walks come from the
// mesh; without it, the map loads and its own path maps answer; a chunk the
// library cannot read fails the map's load.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/path/pathext.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mappathext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const uint32_t PATHEXTMAP_ID = 0x24690;

class PathExtMapTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(PATHEXTMAP_ID, name);
        m_name = name;
    }
    void TearDown() override
    {
        if (MapGetCurrent())
            MapDestroy();
        PeSetLibraryPath(nullptr);
        if (m_archive)
            HandleClose(m_archive);
    }
    // The sample map (-3072 to 3072) with its path maps (two rooms on the
    // ground, x -2304 to -768 and 768 to 2304, y -768 to 768) and a mesh:
    // an L of squares of 1000 units, A (0..1000, 0..1000) at height 0, B to
    // its right at 100 and C above B at 200.
    MapBytes File(const MapBytes& mesh)
    {
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, m_name);
        file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFilePathPayload(MapFilePathSample(-3072, -3072, 3072, 3072)));
        file.Add(MAP_KIND_PATHENGINE, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, mesh);
        return file.Serialize();
    }
    static MapBytes Mesh() { return MapFileNavMeshPayload(MapFileNavMeshL(1000, 100)); }
    void Create(const MapBytes& bytes)
    {
        unsigned error;
        HFile file = FileOpenStream(m_archive, PATHEXTMAP_ID, 1, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
        ASSERT_TRUE(MapCreate(m_name.c_str(), 0, nullptr, nullptr));
    }
    typedef std::vector<std::pair<float, float>> Points;
    static Points Find(float x0, float y0, float x1, float y1)
    {
        PathPoint points[16];
        unsigned count = 0;
        MapFindPath({x0, y0, 0, nullptr}, {x1, y1, 0, nullptr}, 10000, 16, &count, points);
        Points out;
        for (unsigned i = 0; i < count; ++i)
            out.push_back({points[i].x, points[i].y});
        return out;
    }
    static Points Dir(float x, float y, float dx, float dy, unsigned flags)
    {
        PathPoint points[4];
        unsigned count = 0;
        const float direction[2] = {dx, dy};
        MapQueryPathDir({x, y, 0, nullptr}, direction, flags, 4, &count, points);
        Points out;
        for (unsigned i = 0; i < count; ++i)
            out.push_back({points[i].x, points[i].y});
        return out;
    }

    CTestDir m_dir;
    HArchive m_archive = nullptr;
    std::u16string m_name;
};

} // namespace

TEST_F(PathExtMapTest, TheMeshAnswersTheFacade)
{
    ASSERT_TRUE(PeSetLibraryPath(TL_PATHLIB_FILE));
    Create(File(Mesh()));
    ASSERT_TRUE(PeIsLoaded(MapGetCurrent()->pathEngine));

    float altitude = 7;
    CVec3 normal = {};
    EXPECT_TRUE(MapQueryAltitude({1500, 1500, 0, nullptr}, 10, &altitude, &normal));
    EXPECT_EQ(altitude, -200);
    EXPECT_EQ(normal.z, -1);
    EXPECT_FALSE(MapQueryAltitude({-1500, 0, 0, nullptr}, 10, &altitude, nullptr));
    EXPECT_EQ(altitude, 0);

    EXPECT_EQ(Find(500, 500, 1500, 1800), (Points{{500, 500}, {1000, 1000}, {1500, 1800}}));
    // The path maps' room is no part of the mesh.
    EXPECT_TRUE(Find(-2000, 0, -1000, 300).empty());
    // Up into A's top edge at (312.5, 1000), rounded to even; then along it.
    EXPECT_EQ(Dir(500, 500, -300, 800, 0), (Points{{312, 1000}, {12, 1000}}));
    EXPECT_EQ(Dir(500, 500, -300, 800, 1), (Points{{312, 1000}}));
}

TEST_F(PathExtMapTest, WithoutTheLibraryThePathMapsAnswer)
{
    Create(File(Mesh()));
    ASSERT_TRUE(MapGetCurrent()->pathEngine);
    EXPECT_FALSE(PeIsLoaded(MapGetCurrent()->pathEngine));
    EXPECT_EQ(Find(-2000, 0, -1000, 300), (Points{{-1000, 300}}));
    EXPECT_TRUE(MapIsWalkable({-2000, 0, 0, nullptr}));
    EXPECT_FALSE(MapIsWalkable({500, 500, 0, nullptr}));
}

TEST_F(PathExtMapTest, AChunkTheLibraryCannotReadFailsTheLoad)
{
    const MapBytes other = {'<', 'm', 'e', 's', 'h', '/', '>'};
    const MapBytes bytes = File(other);
    Progress progress;
    progress.Init(nullptr, nullptr);
    // Without the library the chunk is not read and the map loads.
    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, m_name.c_str(), 0, unsigned(bytes.size()),
                            bytes.data(), &progress);
    ASSERT_TRUE(map);
    EXPECT_FALSE(PeIsLoaded(map->pathEngine));
    MapDataDestroy(map);
    ASSERT_TRUE(PeSetLibraryPath(TL_PATHLIB_FILE));
    EXPECT_FALSE(MapDataLoad(MAP_TYPE_CLIENT, m_name.c_str(), 0, unsigned(bytes.size()),
                             bytes.data(), &progress));
}
