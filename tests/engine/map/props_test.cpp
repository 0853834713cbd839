// The props chunk through its two stages, with models written by the
// project's model writer into the test archive: records, axes and scales,
// ids and textures, the collision outlines and layers the path build reads,
// and bad payloads refused.
#include "base/rtl/handle.h"
#include "engine/map/map.h"
#include "engine/map/mapkind.h"
#include "engine/map/mapquery.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mstag.h"
#include "tests/engine/map/maptest.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapprops.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/modeltool/modelwriter.h"

#include <cmath>
#include <cstring>

namespace {

const uint32_t PROPS_TEST_MODEL = 0x63001;   // collision layers 1, 2 and layer 0
const uint32_t PROPS_TEST_BARE = 0x63002;    // no collision data
const uint32_t PROPS_TEST_LINE = 0x63003;    // straight runs and duplicates
const uint32_t PROPS_TEST_DOOR = 0x63004;    // a cube counted while its state is 1
const uint32_t PROPS_TEST_MISSING = 0x63009; // not in the archive
const uint32_t PROPS_TEST_MAP = 0x63100;

std::array<uint8_t, 16> PropsTestPoint(uint8_t layer, uint8_t flags, float x, float y, float z = 0,
                                       uint8_t link = 0, uint8_t linkLayer = 0)
{
    std::array<uint8_t, 16> p{layer, flags, link, linkLayer};
    std::memcpy(p.data() + 4, &x, 4);
    std::memcpy(p.data() + 8, &y, 4);
    std::memcpy(p.data() + 12, &z, 4);
    return p;
}

class PropsChunkTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // Layer 0 square with a portal on its first side, then layer 1 and
        // layer 2 (a seed point each), collision radius 50.
        MwFile model = MwMakeCharacter(1, 1, 1);
        model.m_skeleton.m_cylinders = {{0.0f, 50.0f, 100.0f, 0.0f}};
        model.m_collision = {
            PropsTestPoint(0, 0, 0, 0, 0, 1, 1), PropsTestPoint(0, 0, 100, 0),
            PropsTestPoint(0, 0, 100, 100),      PropsTestPoint(0, 2, 0, 100),
            PropsTestPoint(1, 0, 10, 10, -20),   PropsTestPoint(1, 0, 90, 10, -20),
            PropsTestPoint(1, 2, 90, 90, -20),   PropsTestPoint(1, 1, 50, 50, -20),
            PropsTestPoint(2, 0, 20, 20, -40),   PropsTestPoint(2, 2, 80, 80, -40),
        };
        // Its solid for line of sight: a cube of half size 50.
        model.m_planes.push_back({0,
                                  {{1, 0, 0, -50},
                                   {-1, 0, 0, -50},
                                   {0, 1, 0, -50},
                                   {0, -1, 0, -50},
                                   {0, 0, 1, -50},
                                   {0, 0, -1, -50}}});
        Put(PROPS_TEST_MODEL, 0, MwBuildFile(model));
        model.m_planes[0].first = 1;
        model.m_collision.clear();
        Put(PROPS_TEST_DOOR, 0, MwBuildFile(model));
        MwFile bare = MwMakeCharacter(1, 1, 1);
        bare.m_skeleton.m_cylinders.clear();
        Put(PROPS_TEST_BARE, 0, MwBuildFile(bare));
        // A straight run with a point 1.5 off it (dropped), a point 2.5 off
        // the next run (kept), a chain ending where the next one starts
        // after rounding (kept), and a point rounding to its predecessor
        // (skipped).
        MwFile line = MwMakeCharacter(1, 1, 1);
        line.m_collision = {
            PropsTestPoint(0, 0, 0, 0),      PropsTestPoint(0, 0, 50, 1.5f),
            PropsTestPoint(0, 0, 100, 0),    PropsTestPoint(0, 0, 102.5f, 50),
            PropsTestPoint(0, 0, 100, 100),  PropsTestPoint(0, 2, 0, 100),
            PropsTestPoint(0, 0, 0.2f, 100), PropsTestPoint(0, 2, 0.3f, 100),
        };
        Put(PROPS_TEST_LINE, 0, MwBuildFile(line));
        m_names = Name(PROPS_TEST_MODEL) + u'\0' + Name(PROPS_TEST_BARE) + u'\0' +
                  Name(PROPS_TEST_LINE) + u'\0' + Name(PROPS_TEST_MISSING) + u'\0' +
                  Name(PROPS_TEST_DOOR) + u'\0' + u'\0';
    }

    bool Bloat(const MapBytes& strip, TArray<uint8_t>* out)
    {
        return PropsBloat(unsigned(strip.size()), strip.data(), m_names.c_str(), nullptr, out);
    }
    CProps* Import(const TArray<uint8_t>& bytes, bool keep)
    {
        const float rect[4] = {-6144, -6144, 6144, 6144};
        return PropsImport(rect, bytes.Count(), bytes.Ptr(), m_names.c_str(), keep);
    }

    std::u16string m_names;
};

TEST(PropsAxes, AnglesAndScaleCodes)
{
    float up[3], forward[3];
    PropAnglesToAxes(0, 0, 0, up, forward);
    EXPECT_FLOAT_EQ(forward[1], 1);
    EXPECT_FLOAT_EQ(up[2], -1);
    PropAnglesToAxes(64, 0, 0, up, forward);
    const float expectUp[3] = {0, -1, 0}, expectForward[3] = {0, 0, -1};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NEAR(up[i], expectUp[i], 1e-6) << i;
        EXPECT_NEAR(forward[i], expectForward[i], 1e-6) << i;
    }
    EXPECT_FLOAT_EQ(PropScaleFromCode(0), 0.0078125f);
    EXPECT_NEAR(PropScaleFromCode(127), 0.996124f, 1e-6);
    EXPECT_NEAR(PropScaleFromCode(255), 1.992218f, 1e-6);
}

TEST_F(PropsChunkTest, EmptyPayloadBloatsWithZeroCountsAndVersion18BecomesVersion17)
{
    MapFilePropsDesc desc;
    desc.version = 18;
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(MapFilePropsStripPayload(desc), &out));
    EXPECT_EQ(out[4], 17);
    // Tags 0 to 3 with zero counts, ids, end; no texture record.
    const MapBytes expect = MapFilePropsBloatPayload(MapFilePropsDesc{});
    EXPECT_EQ(MapBytes(out.Ptr(), out.Term()), expect);
    CProps* props = Import(out, true);
    ASSERT_TRUE(props);
    EXPECT_EQ(PropsGetCount(props), 0u);
    PropsDestroy(props);
}

TEST_F(PropsChunkTest, BloatBuildsRecordsLayersRadiusIdsAndTextures)
{
    MapFilePropsDesc desc;
    MapFileProp a;
    a.position[0] = 1000;
    a.position[1] = 2000;
    a.scaleCode = 255;
    a.outline = {{-10, -10}, {10, -10}, {10, 10}};
    MapFileProp b = a;
    b.position[0] = 3000;
    b.outline.clear();
    b.scaleCode = 127;
    MapFileProp bare;
    bare.name = 1;
    bare.angles[0] = 64;
    desc.props = {a, b, bare};
    desc.ids = {{77, 1}};
    const MapBytes strip = MapFilePropsStripPayload(desc);
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(strip, &out));

    CProps* keep = Import(out, true);
    CProps* plain = Import(out, false);
    ASSERT_TRUE(keep && plain);
    ASSERT_EQ(PropsGetCount(keep), 3u);
    ASSERT_EQ(PropsGetCount(plain), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        const IProps::Prop& k = *keep->propArray[i];
        const IProps::Prop& p = *plain->propArray[i];
        EXPECT_EQ(std::memcmp(k.position, p.position, sizeof(k.position)), 0);
        EXPECT_EQ(k.radius, p.radius);
        EXPECT_EQ(k.flags, p.flags);
    }
    EXPECT_FLOAT_EQ(keep->propArray[0]->radius, PropScaleFromCode(255) * 50);
    EXPECT_FLOAT_EQ(keep->propArray[1]->radius, PropScaleFromCode(127) * 50);
    EXPECT_EQ(keep->propArray[2]->radius, 0.0f); // no collision data
    EXPECT_NEAR(keep->propArray[2]->forward[2], -1, 1e-6);
    EXPECT_EQ(keep->propArray[0]->outlineCount, 3u);
    EXPECT_EQ(keep->m_vertexArray.Count(), 6u);
    EXPECT_EQ(keep->m_vertexArray[0], 990.0f);
    // The id marks its prop and is found again.
    EXPECT_EQ(keep->propArray[1]->flags, PROP_FLAG_HAS_ID);
    EXPECT_EQ(PropsFindById(keep, 77), 1);
    EXPECT_EQ(PropsFindById(keep, 78), -1);

    // Only the object kept with keepDerived holds the collision data.
    TArray<PropCollisionPoint> points;
    TArray<float> portals;
    PropsGetCollision(plain, &points, &portals);
    EXPECT_EQ(points.Count(), 0u);
    PropsGetCollision(keep, &points, &portals);
    // Outline (3), two props' layer 0 (4 each), then layers 1 (4) and 2 (2)
    // of each.
    ASSERT_EQ(points.Count(), 3u + 8u + 12u);
    EXPECT_EQ(points[2].flags, unsigned(PROP_POINT_LAST));
    EXPECT_EQ(points[3].flags, unsigned(PROP_POINT_PORTAL));
    EXPECT_EQ(points[3].link, 1);
    EXPECT_EQ(points[3].linkLayer, 1);
    EXPECT_EQ(points[7].link, 2); // the second prop's link is numbered after the first's
    EXPECT_EQ(points[7].linkLayer, 3);
    EXPECT_EQ(points[3].x, 1000.0f);
    EXPECT_EQ(points[4].x, 1000.0f + std::round(PropScaleFromCode(255) * 100));
    EXPECT_EQ(points[11].layer, 1u);
    EXPECT_EQ(points[14].flags, 1u); // a seed point
    EXPECT_EQ(points[15].layer, 2u);
    EXPECT_EQ(points[17].layer, 3u);
    EXPECT_EQ(points[20].layer, 3u);
    EXPECT_EQ(points[21].layer, 4u);
    EXPECT_FLOAT_EQ(points[11].z, -20 * PropScaleFromCode(255));
    // Each portal point pair: the linked point and the one after it.
    ASSERT_EQ(portals.Count(), 8u);
    EXPECT_EQ(portals[0], points[3].x);
    EXPECT_EQ(portals[2], points[4].x);
    unsigned count = 0;
    const uint16_t* owners = PropsGetLayerOwners(keep, &count);
    ASSERT_EQ(count, 5u);
    const uint16_t expectOwners[5] = {0, 0, 0, 1, 1};
    EXPECT_EQ(std::memcmp(owners, expectOwners, sizeof(expectOwners)), 0);

    std::vector<PropPlacement> placements;
    PropsGetPlacements(keep, &placements);
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[1].id, 77u);
    EXPECT_EQ(placements[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(std::u16string(placements[2].modelName), Name(PROPS_TEST_BARE));
    PropsDestroy(keep);
    PropsDestroy(plain);

    // A texture record is written only when the Stripped payload has one.
    EXPECT_EQ(out.Count(), MapFilePropsBloatPayload(desc).size() + 24 * 23 + 2 * 5 + 8 * 4);
    desc.textures = true;
    desc.textureList = {{2, 0}, {0, 9}};
    TArray<uint8_t> textured;
    ASSERT_TRUE(Bloat(MapFilePropsStripPayload(desc), &textured));
    EXPECT_EQ(textured.Count(), out.Count() + 5 + 3 + 8);
    CProps* props = Import(textured, false);
    ASSERT_TRUE(props);
    EXPECT_EQ(props->propArray[2]->texture, Name(PROPS_TEST_MODEL));
    EXPECT_TRUE(props->propArray[0]->texture.empty()); // name index out of range
    PropsDestroy(props);
}

TEST_F(PropsChunkTest, OutlinesDropCollinearPointsTurnWithThePropAndSkipDuplicates)
{
    MapFilePropsDesc desc;
    MapFileProp line;
    line.name = 2;
    line.scaleCode = 128; // about 1.0039
    line.angles[2] = 64;  // forward (1, 0)
    line.position[0] = 500;
    line.position[1] = 700;
    MapFileProp skipped = line;
    skipped.flags = PROP_FLAG_NO_COLLISION;
    skipped.outline = {{0, 0}, {5, 0}};
    desc.props = {line, skipped};
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(MapFilePropsStripPayload(desc), &out));
    CProps* props = Import(out, true);
    ASSERT_TRUE(props);
    TArray<PropCollisionPoint> points;
    TArray<float> portals;
    PropsGetCollision(props, &points, &portals);
    // The first prop's points as the model's comment says, then the second
    // prop's outline (its model's points are not used).
    ASSERT_EQ(points.Count(), 6u + 2u);
    const float s = PropScaleFromCode(128);
    const float modelPoints[6][2] = {{0, 0},     {100, 0}, {102.5f, 50},
                                     {100, 100}, {0, 100}, {0.2f, 100}};
    for (unsigned i = 0; i < 6; ++i) {
        const PropCollisionPoint& p = points[i];
        // forward (1, 0): (px, py) goes to (x + s py, y - s px).
        EXPECT_EQ(p.x, std::round(500 + s * modelPoints[i][1])) << i;
        EXPECT_EQ(p.y, std::round(700 - s * modelPoints[i][0])) << i;
    }
    EXPECT_EQ(points[4].flags, unsigned(PROP_POINT_LAST));
    EXPECT_EQ(points[5].x, points[4].x);
    EXPECT_EQ(points[5].y, points[4].y);
    EXPECT_EQ(points[6].x, 500.0f);
    EXPECT_EQ(points[7].flags, unsigned(PROP_POINT_LAST));
    EXPECT_FLOAT_EQ(props->propArray[1]->radius, s * 30); // written all the same
    PropsDestroy(props);
}

TEST_F(PropsChunkTest, BadPayloadsAreRefused)
{
    MapFilePropsDesc desc;
    MapFileProp a;
    a.outline = {{1, 2}};
    desc.props = {a, a};
    desc.ids = {{5, 0}};
    desc.textures = true;
    desc.textureList = {{1, 0}};
    const MapBytes strip = MapFilePropsStripPayload(desc);
    TArray<uint8_t> good;
    ASSERT_TRUE(Bloat(strip, &good));
    // Every cut of either stage fails without reading past it.
    for (size_t cut = 1; cut < strip.size(); ++cut) {
        TArray<uint8_t> out;
        EXPECT_FALSE(PropsBloat(unsigned(cut), strip.data(), m_names.c_str(), nullptr, &out))
            << cut;
    }
    for (unsigned cut = 1; cut < good.Count(); ++cut) {
        const float rect[4] = {0, 0, 1, 1};
        EXPECT_FALSE(PropsImport(rect, cut, good.Ptr(), m_names.c_str(), true)) << cut;
    }

    // An id naming a prop past the end fails the import.
    MapFilePropsDesc badId = desc;
    badId.ids = {{5, 2}};
    const MapBytes bloatedBadId = MapFilePropsBloatPayload(badId);
    const float rect[4] = {0, 0, 1, 1};
    EXPECT_FALSE(PropsImport(rect, unsigned(bloatedBadId.size()), bloatedBadId.data(),
                             m_names.c_str(), false));
    // A name index past the list fails both stages.
    MapFilePropsDesc badName = desc;
    badName.props[1].name = 5;
    TArray<uint8_t> out;
    EXPECT_FALSE(Bloat(MapFilePropsStripPayload(badName), &out));
    const MapBytes bloatedBadName = MapFilePropsBloatPayload(badName);
    EXPECT_FALSE(PropsImport(rect, unsigned(bloatedBadName.size()), bloatedBadName.data(),
                             m_names.c_str(), false));
    // A wrong signature or version.
    for (size_t at : {size_t(0), size_t(4)}) {
        MapBytes bad = strip;
        bad[at] ^= 0x40;
        EXPECT_FALSE(Bloat(bad, &out));
    }
    // A model missing from the archive fails the conversion with a log line.
    MapFilePropsDesc missing = desc;
    missing.props[0].name = 3;
    EXPECT_FALSE(Bloat(MapFilePropsStripPayload(missing), &out));
    EXPECT_EQ(LogCount(u"Prop FileExists: 00063009"), 1u);
}

TEST_F(PropsChunkTest, MapConversionBloatsPropsAndTheLoadKeepsThem)
{
    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 0, Name(PROPS_TEST_MAP));
    MapFilePropsDesc desc;
    MapFileProp a;
    a.position[0] = 100;
    desc.props = {a};
    desc.ids = {{9, 0}};
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePropsStripPayload(desc));
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload({Name(PROPS_TEST_MODEL)}));
    const MapBytes stripped = file.Serialize();
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataConvert(Name(PROPS_TEST_MAP).c_str(), unsigned(stripped.size()),
                               stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out,
                               nullptr, nullptr));
    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, Name(PROPS_TEST_MAP).c_str(), 0, out.Count(),
                            out.Ptr(), nullptr);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->props);
    ASSERT_EQ(PropsGetCount(map->props), 1u);
    EXPECT_EQ(PropsFindById(map->props, 9), 0);
    EXPECT_FLOAT_EQ(map->props->propArray[0]->radius, PropScaleFromCode(127) * 50);
    // A map loaded in the Bloated stage keeps no collision data.
    EXPECT_EQ(map->props->collisionPoints.Count(), 0u);
    MapDataDestroy(map);
}

TEST_F(PropsChunkTest, FacadeLineOfSightAsksTheSightDataAndTheGround)
{
    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 0, Name(PROPS_TEST_MAP + 1));
    MapFilePropsDesc desc;
    MapFileProp a;
    a.position[0] = 100;
    a.position[2] = -2000;
    MapFileProp door = a;
    door.name = 1;
    door.position[0] = 400;
    desc.props = {a, door};
    desc.ids = {{7, 1}};
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePropsStripPayload(desc));
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload({Name(PROPS_TEST_MODEL), Name(PROPS_TEST_DOOR)}));
    file.Add(MAP_KIND_SIGHT, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileSightStripPayload());
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
             MapFileTerrainStripped(MapFileTerrainHills(64, 64)));
    const MapBytes stripped = file.Serialize();
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataConvert(Name(PROPS_TEST_MAP + 1).c_str(), unsigned(stripped.size()),
                               stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out,
                               nullptr, nullptr));
    Put(PROPS_TEST_MAP + 1, 1, MapBytes(out.Ptr(), out.Term()));
    ASSERT_TRUE(MapCreate(Name(PROPS_TEST_MAP + 1).c_str(), 0, nullptr, nullptr));
    ASSERT_TRUE(MapGetCurrent()->sight);

    float fraction = 0;
    const float from[3] = {-500, 0, -2000}, to[3] = {500, 0, -2000};
    EXPECT_EQ(MapQueryLineOfSight(from, to, 0, &fraction, 0), 1u);
    const float s = PropScaleFromCode(127);
    EXPECT_NEAR(fraction, (100 - 50 * s + 500) / 1000, 1e-4);
    // The ground is far below: the terrain bit changes nothing here.
    EXPECT_EQ(MapQueryLineOfSight(from, to, MAP_SIGHT_TERRAIN, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, (100 - 50 * s + 500) / 1000, 1e-4);
    // The door counts once its state is 1.
    const float past[3] = {200, 0, -2000};
    EXPECT_EQ(MapQueryLineOfSight(past, to, 0, &fraction, 0), 0u);
    MapSetSightPlacementState(8, 1); // no such key
    EXPECT_EQ(MapQueryLineOfSight(past, to, 0, &fraction, 0), 0u);
    MapSetSightPlacementState(7, 1);
    EXPECT_EQ(MapQueryLineOfSight(past, to, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, (400 - 50 * s - 200) / 300, 1e-4);
    MapSetPropPathEnabled(7, 0, false); // the prop has no path map: nothing happens
    EXPECT_EQ(MapQueryLineOfSight(from, from, 0, &fraction, 0), 0u);
    EXPECT_EQ(fraction, 1.0f);
    // Through the ground: blocked only with the terrain bit.
    const float high[3] = {-1000, 1000, -5000}, low[3] = {-1000, 1000, 5000};
    EXPECT_EQ(MapQueryLineOfSight(high, low, 0, &fraction, 0), 0u);
    EXPECT_EQ(MapQueryLineOfSight(high, low, MAP_SIGHT_TERRAIN, &fraction, 0), 1u);
    EXPECT_GT(fraction, 0.3f);
    EXPECT_LT(fraction, 0.5f);
    MapDestroy();
}

} // namespace

TEST_F(PropsChunkTest, ADeliveredMapsPathMapsTakeThePropsWalkableLayers)
{
    // A prop whose model has closed walkable squares on layers 1 and 2, each
    // with a seed, on a delivered map with ground and a Stripped path chunk:
    // the rebuilt path chunk has the ground's map and one per layer.
    const uint32_t model = 0x63010;
    MwFile mw = MwMakeCharacter(1, 1, 1);
    for (uint8_t layer = 1; layer <= 2; ++layer) {
        const float lo = 10.0f * layer, hi = 100.0f - 10.0f * layer, z = -20.0f * layer;
        const float corners[5][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
        for (unsigned i = 0; i < 5; ++i)
            mw.m_collision.push_back(
                PropsTestPoint(layer, i == 4 ? 2 : 0, corners[i][0], corners[i][1], z));
        mw.m_collision.push_back(PropsTestPoint(layer, 1, 50, 50, z));
    }
    Put(model, 0, MwBuildFile(mw));
    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 0, Name(PROPS_TEST_MAP + 2));
    MapFilePropsDesc desc;
    MapFileProp prop;
    prop.position[0] = 500;
    prop.position[1] = 500;
    desc.props = {prop};
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePropsStripPayload(desc));
    file.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload({Name(model)}));
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
             MapFileTerrainStripped(MapFileTerrainHills(64, 64)));
    MapFilePathDesc path;
    path.starts = {-2500, 2500};
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePathStripPayload(path));
    const MapBytes stripped = file.Serialize();
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataConvert(Name(PROPS_TEST_MAP + 2).c_str(), unsigned(stripped.size()),
                               stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out,
                               nullptr, nullptr));
    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, Name(PROPS_TEST_MAP + 2).c_str(), 0, out.Count(),
                            out.Ptr(), nullptr);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->path);
    EXPECT_EQ(PathGetMapCount(map->path), 3u);
    MapDataDestroy(map);
}
