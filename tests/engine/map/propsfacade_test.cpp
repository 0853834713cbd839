// The map facade over real props: a delivered map with props high above and
// deep below a hilly ground loads through MapCreate; frames draw the props,
// and the facade's intersections, pick and prop accessors reach them.
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/map/map.h"
#include "engine/map/mapkind.h"
#include "engine/map/mapquery.h"
#include "engine/map/props/props.h"
#include "tests/engine/map/maptest.h"
#include "tools/mapfile/mapprops.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/modeltool/modelwriter.h"

#include <cmath>

namespace {

const uint32_t PF_MODEL = 0x65001;
const uint32_t PF_MAP = 0x65100;
const float PF_SUNK_X = -3072 + 40 * 96, PF_SUNK_Y = 3072 - 20 * 96;

class PropsFacadeTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClock();
        TimeSetContextTime(TimeFromSeconds(100), 1000);
        ModelSetNoCull(1);
        // A cube of half size 60 with a walkable square at z = -50.
        MwFile model = MwMakeBlock(60, 100);
        MwCollisionLayer square;
        square.m_positions = {-50, -50, -50, 50, -50, -50, 50, 50, -50, -50, 50, -50};
        square.m_indices = {0, 1, 2, 0, 2, 3};
        model.m_geometry.m_collisionLayers = {square};
        Put(PF_MODEL, 0, MwBuildFile(model));

        CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 0, Name(PF_MAP));
        MapFilePropsDesc desc;
        MapFileProp below;
        below.position[0] = 500;
        below.position[2] = 8000; // deep under the ground
        MapFileProp above = below;
        above.position[0] = -500;
        above.position[2] = -8000;
        // A prop sunk 100 units under the ground at sample (40, 20): its
        // square lies 100 units below the ground.
        const MapFileTerrain hills = MapFileTerrainHills(64, 64);
        m_ground = MapFileTerrainExpectedHeights(hills)[20 * 64 + 40];
        MapFileProp sunk = below;
        sunk.position[0] = PF_SUNK_X;
        sunk.position[1] = PF_SUNK_Y;
        sunk.position[2] = m_ground + 100 + 50 * PropScaleFromCode(127);
        desc.props = {below, above, sunk};
        desc.ids = {{21, 1}};
        file.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePropsStripPayload(desc));
        file.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
                 MapFileDepsPayload({Name(PF_MODEL)}));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileTerrainStripped(hills));
        const MapBytes stripped = file.Serialize();
        TArray<uint8_t> out;
        ASSERT_TRUE(MapDataConvert(Name(PF_MAP).c_str(), unsigned(stripped.size()), stripped.data(),
                                   MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out, nullptr,
                                   nullptr));
        Put(PF_MAP, 1, MapBytes(out.Ptr(), out.Term()));
        ASSERT_TRUE(MapCreate(Name(PF_MAP).c_str(), 0, nullptr, nullptr));
        ASSERT_TRUE(MapGetCurrent()->props);
    }
    void TearDown() override
    {
        if (MapGetCurrent())
            MapDestroy();
        ModelSetNoCull(-1);
        ModelFlushUnused();
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        MapTest::TearDown();
    }
    void Frame()
    {
        const float eye[3] = {0, -3000, -9000}, target[3] = {0, 0, -8000}, up[3] = {0, 0, -1};
        float direction[3];
        MapUpdate(0.05f, eye, target, up, direction);
        TArray<HGrModel> models;
        MapPrepareRender(0.05f, 0, nullptr);
        MapRender(0.05f, &models, nullptr, nullptr, nullptr);
        m_drawn = models.Count();
    }

    PropContext* m_context = nullptr;
    float m_ground = 0; // under the sunk prop
    unsigned m_drawn = 0;
};

} // namespace

TEST_F(PropsFacadeTest, FramesDrawThePropsAndTheQueriesReachThem)
{
    EXPECT_FALSE(MapGetPropModelName(0));
    Frame();
    CProps* props = MapGetCurrent()->props;
    ASSERT_TRUE(props->propArray[0]->model && props->propArray[1]->model);
    EXPECT_GT(m_drawn, 0u);
    EXPECT_EQ(std::u16string(MapGetPropModelName(1)), Name(PF_MODEL));

    // Straight down onto the prop above the ground: the prop answers.
    const CVec3 down = {0, 0, 1};
    const float s = PropScaleFromCode(127);
    CVec3 hit;
    uint32_t plane = 7;
    ASSERT_TRUE(MapQueryIntersect({-500, 0, -20000}, down, &hit, &plane));
    EXPECT_NEAR(hit.z, -8000 - 50 * s, 1e-2f);
    EXPECT_EQ(plane, 0u); // no path map for the prop's layer
    // The prop under the ground lies on a ray down from above it.
    const float ground = MapQueryTerrainAltitude(500, 0, 0);
    float range = 25000;
    unsigned index = 9, layer = 9;
    EXPECT_TRUE(PropsIntersect(props, {500, 0, ground - 200}, down, &range, &index, &layer));
    EXPECT_EQ(index, 0u);

    // The developer pick: bounds, then the drawn graphics models.
    const CVec3 level = {1, 0, 0};
    range = 5000;
    ASSERT_TRUE(MapPickProp({-2000, 0, -8020}, level, &range, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_NEAR(range, 1500 - 60 * s, 0.05f);
    range = 5000;
    EXPECT_FALSE(MapPickProp({-2000, 0, -9000}, level, &range, &index));

    // Gadget changes by id; an unknown id changes nothing.
    const float colour[5] = {0.1f, 1, 0, 1, 1};
    MapPropSetColour(21, colour);
    EXPECT_EQ(props->propArray[1]->colourIndex, 1u);
    MapPropSetColour(22, colour);
    EXPECT_EQ(props->propArray[0]->colourIndex, 0u);
    MapPropPlaySequence(21, 0x200, 0);
    EXPECT_EQ(props->propArray[1]->sequence[0], 0x200u);
    MapPropClearTexture(21, 1);
    MapCyclePropVisMode();
    EXPECT_EQ(props->visMode, 0u);

    // Cinematics switch the fade off and back on.
    MapBeginCinematic();
    EXPECT_FALSE(props->fadeEnabled);
    MapEndCinematic();
    EXPECT_TRUE(props->fadeEnabled);
}

TEST_F(PropsFacadeTest, TheNearerOfPropAndTerrainAnswersTheIntersection)
{
    Frame();
    CProps* props = MapGetCurrent()->props;
    ASSERT_TRUE(props->propArray[2]->model);
    // Straight down from 200 units above the ground over the sunk prop: the
    // prop alone is hit 300 units down, the terrain 200 units down.
    const CVec3 start = {PF_SUNK_X, PF_SUNK_Y, m_ground - 200}, down = {0, 0, 1};
    float range = 25000;
    unsigned index = 9, layer = 9;
    ASSERT_TRUE(PropsIntersect(props, start, down, &range, &index, &layer));
    EXPECT_EQ(index, 2u);
    EXPECT_NEAR(range, 300, 0.05f);
    range = 25000;
    ASSERT_TRUE(MapQueryTerrainIntersect(start, down, &range));
    EXPECT_NEAR(range, 200, 0.05f);

    CVec3 hit;
    uint32_t plane = 7;
    ASSERT_TRUE(MapQueryIntersect(start, down, &hit, &plane));
    EXPECT_NEAR(hit.z, m_ground, 0.05f);
    EXPECT_EQ(plane, 0u);
    // From under the ground the terrain shows its back: the prop answers.
    ASSERT_TRUE(MapQueryIntersect({PF_SUNK_X, PF_SUNK_Y, m_ground + 50}, down, &hit, &plane));
    EXPECT_NEAR(hit.z, m_ground + 100, 0.05f);
}
