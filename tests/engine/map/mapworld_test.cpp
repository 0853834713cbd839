// The small world of the run command, written by the map tool's library as
// a delivered map, expanded and loaded as the client does: the ground's
// altitude on the flat, the slope and the plateau, the wall and the prop
// blocking sight, and the wall's foot blocking the walk.
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "tests/engine/map/maptest.h"
#include "tools/mapfile/mapworld.h"

namespace {

const uint32_t MAPWORLD_TEST_MAP = 0x63200;
const uint32_t MAPWORLD_TEST_WALL = 0x63201;
const uint32_t MAPWORLD_TEST_PROP = 0x63202;
const uint32_t MAPWORLD_TEST_TEXTURE = 0x63203;

class MapWorldTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        m_desc.wallModel = MAPWORLD_TEST_WALL;
        m_desc.propModel = MAPWORLD_TEST_PROP;
        for (const auto& [fileId, bytes] : MapFileWorldModels(m_desc, MAPWORLD_TEST_TEXTURE))
            Put(fileId, 0, bytes);
        // Delivered in the Stripped stage: the client expands it (terrain,
        // line-of-sight data from the props, path maps) before the load.
        const MapBytes stripped = MapFileWorld(m_desc, Name(MAPWORLD_TEST_MAP)).Serialize();
        TArray<uint8_t> out;
        ASSERT_TRUE(MapDataConvert(Name(MAPWORLD_TEST_MAP).c_str(), unsigned(stripped.size()),
                                   stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out,
                                   nullptr, nullptr));
        Put(MAPWORLD_TEST_MAP, 1, MapBytes(out.Ptr(), out.Term()));
        ASSERT_TRUE(MapCreate(Name(MAPWORLD_TEST_MAP).c_str(), 0, nullptr, nullptr));
    }
    void TearDown() override
    {
        MapDestroy();
        MapTest::TearDown();
    }

    MapFileWorldDesc m_desc;
};

} // namespace

TEST_F(MapWorldTest, TheGroundRisesAlongTheSlopeToThePlateau)
{
    ASSERT_TRUE(MapHasTerrain());
    EXPECT_EQ(LogCount(u"failed to load"), 0u);
    float rect[4];
    MapGetRect(rect);
    EXPECT_EQ(rect[0], -m_desc.side / 2);
    EXPECT_EQ(rect[3], m_desc.side / 2);
    // Up is negative z: the plateau lies `rise` above the flat ground, the
    // slope's middle half way.
    const float middle = (m_desc.slopeX0 + m_desc.slopeX1) / 2;
    const struct
    {
        float x, y, altitude;
    } cases[] = {
        {m_desc.start[0], m_desc.start[1], 0},
        {-2500, 2500, 0},
        {m_desc.slopeX0 - 200, 0, 0},
        {middle, 0, -m_desc.rise / 2},
        {middle, -2000, -m_desc.rise / 2},
        {(m_desc.slopeX0 + middle) / 2, 500, -m_desc.rise / 4},
        {m_desc.slopeX1 + 300, 0, -m_desc.rise},
        {2800, -2800, -m_desc.rise},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MapQueryTerrainAltitude(c.x, c.y, 0), c.altitude, 2.0f) << c.x << ", " << c.y;
    // The slope's grade between two points on it.
    const float a = MapQueryTerrainAltitude(900, 0, 0), b = MapQueryTerrainAltitude(1500, 0, 0);
    EXPECT_NEAR((a - b) / 600, m_desc.rise / (m_desc.slopeX1 - m_desc.slopeX0), 0.01f);
}

TEST_F(MapWorldTest, TheWallAndThePropBlockSightAndTheWallTheWalk)
{
    ASSERT_TRUE(MapGetCurrent()->sight);
    const float wallX = m_desc.wall[0], wallY = m_desc.wall[1];
    const float eyeHigh = -100; // below the wall's top
    float fraction = 0;
    // Across the wall at its middle: blocked where its near face stands (the
    // props' scale code 127 shrinks it a little).
    const float from[3] = {wallX - 300, wallY, eyeHigh}, to[3] = {wallX + 300, wallY, eyeHigh};
    ASSERT_EQ(MapQueryLineOfSight(from, to, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, (300 - m_desc.wallHalf[0]) / 600, 0.002f);
    // The other way round the far face comes first.
    ASSERT_EQ(MapQueryLineOfSight(to, from, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, (300 - m_desc.wallHalf[0]) / 600, 0.002f);
    // Past its end, over its top and along the ground beside it: clear.
    const float pastEnd = wallY + m_desc.wallHalf[1] + 50;
    const float besideFrom[3] = {wallX - 300, pastEnd, eyeHigh};
    const float besideTo[3] = {wallX + 300, pastEnd, eyeHigh};
    EXPECT_EQ(MapQueryLineOfSight(besideFrom, besideTo, 0, &fraction, 0), 0u);
    const float overFrom[3] = {wallX - 300, wallY, -m_desc.wallHeight - 50};
    const float overTo[3] = {wallX + 300, wallY, -m_desc.wallHeight - 50};
    EXPECT_EQ(MapQueryLineOfSight(overFrom, overTo, 0, &fraction, 0), 0u);
    // A thick line (the camera's sphere) touches the wall from beside it.
    const float nearFrom[3] = {wallX - 300, pastEnd - 30, eyeHigh};
    const float nearTo[3] = {wallX + 300, pastEnd - 30, eyeHigh};
    EXPECT_EQ(MapQueryLineOfSight(nearFrom, nearTo, 0, &fraction, 0), 0u);
    EXPECT_EQ(MapQueryLineOfSight(nearFrom, nearTo, 0, &fraction, 40), 1u);

    // The prop blocks a line through its middle.
    const float propFrom[3] = {m_desc.prop[0], m_desc.prop[1] - 300, -50};
    const float propTo[3] = {m_desc.prop[0], m_desc.prop[1] + 300, -50};
    EXPECT_EQ(MapQueryLineOfSight(propFrom, propTo, 0, &fraction, 0), 1u);

    // The slope blocks a low line only with the ground asked for.
    const float lowFrom[3] = {m_desc.slopeX0 - 100, 1500, -20};
    const float lowTo[3] = {m_desc.slopeX1 + 500, 1500, -20};
    EXPECT_EQ(MapQueryLineOfSight(lowFrom, lowTo, 0, &fraction, 0), 0u);
    EXPECT_EQ(MapQueryLineOfSight(lowFrom, lowTo, MAP_SIGHT_TERRAIN, &fraction, 0), 1u);

    // The player starts on walkable ground; the wall's foot is not.
    EXPECT_TRUE(MapIsWalkable(PathPoint{m_desc.start[0], m_desc.start[1], 0, nullptr}));
    EXPECT_FALSE(MapIsWalkable(PathPoint{wallX, wallY, 0, nullptr}));
    EXPECT_TRUE(MapIsWalkable(PathPoint{wallX - 100, wallY, 0, nullptr}));
}
