// The terrain's chunks against the visibility grid when the camera stands
// beyond the map's edge: the grid's window follows the eye clamped into the
// map, and the terrain reads its bits the same way, so no row of chunks is
// looked up in the wall beyond the map.
#include "tests/engine/map/maptest.h"

#include "engine/map/map.h"
#include "engine/map/terrain/terrain.h"
#include "tools/mapfile/mapterrain.h"

#include <algorithm>

namespace {

const uint32_t TRNVIS_MAP_ID = 0x3456A;
const unsigned TRNVIS_DIMS = 128; // four chunks a side
const float TRNVIS_SIDE = 96.0f * float(TRNVIS_DIMS);

class MapTerrainVisTest : public MapTest
{
  protected:
    void TearDown() override
    {
        MapDestroy();
        MapTest::TearDown();
    }

    // Flat ground.
    void Create()
    {
        MapFileTerrain t;
        t.dimsX = t.dimsY = TRNVIS_DIMS;
        t.heights.assign(TRNVIS_DIMS * TRNVIS_DIMS, -100.0f);
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, TRNVIS_SIDE, TRNVIS_SIDE, 3,
                                      Name(TRNVIS_MAP_ID));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(t));
        Put(TRNVIS_MAP_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(TRNVIS_MAP_ID).c_str(), 0, nullptr, nullptr));
    }

    // The chunks whose models a frame from the eye, looking at the map's
    // middle, draws.
    unsigned DrawnChunks(const float eye[3])
    {
        const float target[3] = {0, 0, -100}, up[3] = {0, 0, -1};
        float direction[3];
        TArray<HGrModel> models;
        MapUpdate(0.016f, eye, target, up, direction);
        MapRender(0.016f, &models, nullptr, nullptr, nullptr);
        CTerrain* terrain = MapGetCurrent()->terrain;
        unsigned drawn = 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                CChunk* chunk = terrain->chunkMgr.GetChunk({x, y});
                drawn += chunk && chunk->m_model &&
                         std::find(models.Ptr(), models.Term(), chunk->m_model) != models.Term();
            }
        return drawn;
    }
};

} // namespace

TEST_F(MapTerrainVisTest, ACameraBeyondAnEdgeSeesEveryRowOfTheFlatMap)
{
    Create();
    // Beyond each edge by more than a chunk and a half, and inside the map.
    const float half = TRNVIS_SIDE / 2;
    const float eyes[][3] = {{0, -half - 5000, -2000},
                             {0, half + 5000, -2000},
                             {-half - 5000, 0, -2000},
                             {half + 5000, 0, -2000},
                             {100, 100, -2000}};
    for (const auto& eye : eyes) {
        // The first frames install the chunks; the grid's own rays decide
        // from the frame after the first.
        unsigned drawn = 0;
        for (int frame = 0; frame < 4; ++frame)
            drawn = DrawnChunks(eye);
        EXPECT_EQ(drawn, 16u) << eye[0] << ", " << eye[1];
    }
}
