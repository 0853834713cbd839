// The map facade: creation with its fall-backs, the frame order's listener,
// the clear colour, cinematic mode, preferences and snapshots.
#include "tests/engine/map/maptest.h"

#include "engine/map/cubemap/cubemap.h"
#include "engine/map/locations/locations.h"
#include "engine/map/map.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/mapsmall.h"
#include "engine/model/model.h"
#include "engine/sound/sndint.h"
#include "engine/gr/grddi.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/record/grddirecord.h"

namespace {

// The archive id most of these tests store under; Name() turns it into the text "0x023456" seen in
// the log lines. The id after it is not stored by these tests, so asking for it makes a load fail.
const uint32_t MAP_ID = 0x23456;

// Leaves no map behind between tests: the current map is global state reached through
// MapGetCurrent(), so a map left over from one test would be seen by the next.
class MapFacadeTest : public MapTest
{
  protected:
    void TearDown() override
    {
        // Runs before the base class takes its own set-up down. Several tests have already
        // destroyed their map by then, so MapDestroy() has to accept being called with no current
        // map.
        MapDestroy();
        MapTest::TearDown();
    }

    // Runs one frame of 16 ms with the given camera. Each call counts as a frame, which the
    // listener test relies on when it checks the frame counter; the direction written back is not
    // looked at.
    void Update(const float eye[3], const float target[3])
    {
        // Height grows towards negative z in this world, so up is -1 and the cameras at z -500 or
        // -7000 are above the ground.
        const float up[3] = {0, 0, -1};
        float direction[3];
        MapUpdate(0.016f, eye, target, up, direction);
    }
};

} // namespace

TEST_F(MapFacadeTest, NullNameGivesTheDefaultMapSilently)
{
    EXPECT_FALSE(MapIsCreated());
    // The literal name "(null)" asks for the default map. Unlike a name that fails to load, it
    // must write nothing to the log, which the empty LogLines() below confirms.
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    ASSERT_TRUE(MapIsCreated());
    CMap* map = MapGetCurrent();
    EXPECT_EQ(map->params.x0, -3072);
    EXPECT_EQ(map->params.x1, 3072);
    EXPECT_EQ(map->params.y1, 3072);
    EXPECT_TRUE(LogLines().empty());
    // The id is set separately from the name: a default map, which was not loaded by id, still
    // reports whatever was stored here.
    MapSetId(77);
    EXPECT_EQ(MapGetId(), 77u);
    MapDestroy();
    EXPECT_FALSE(MapIsCreated());
}

TEST_F(MapFacadeTest, LoadsFromTheArchiveAndFallsBack)
{
    // A map of 9216 by 3072, so its width cannot be mistaken for the default map's 6144 when the
    // fall-back is checked further down.
    Put(MAP_ID, 1, MapFileSample(MAP_STAGE_BLOAT, 9216, 3072, 3, Name(MAP_ID)).Serialize());
    std::vector<float> seen;
    // The progress callback is a plain function pointer, so the lambda captures nothing and
    // reaches the vector through the user pointer. The vector must outlive the call; 19 reports
    // are expected for a complete load.
    ASSERT_TRUE(MapCreate(
        Name(MAP_ID).c_str(), 0,
        [](unsigned, void* user, float f) { static_cast<std::vector<float>*>(user)->push_back(f); },
        &seen));
    EXPECT_EQ(MapGetCurrent()->params.x1 - MapGetCurrent()->params.x0, 9216);
    EXPECT_EQ(seen.size(), 19u);
    EXPECT_EQ(ModelGetTextureDetail(), 1u);
    ASSERT_EQ(MapGetStartPointCount(0), 2u);
    EXPECT_EQ(MapGetStartPoint(0, 1)->value, 8u);
    // Indices run from 0 to count - 1: with two points, index 2 gives null instead of reading past
    // the list.
    EXPECT_FALSE(MapGetStartPoint(0, 2));
    EXPECT_EQ(MapGetStartPointCount(2), 0u);
    // The marker lists are the location lists.
    ASSERT_EQ(MapGetMarkerCount(1), 1u);
    EXPECT_EQ(MapGetMarker(1, 0)->x, -7);
    EXPECT_EQ(MapGetMarker(1, 0)->y, 8);
    EXPECT_FALSE(MapGetMarker(1, 1));
    EXPECT_EQ(MapGetMarkerCount(0), 2u);
    EXPECT_EQ(MapGetMarkerCount(2), 0u);
    EXPECT_FALSE(MapGetMarker(2, 0));
    float eye[3], target[3];
    MapGetSnapshotCamera(eye, target);
    EXPECT_EQ(eye[2], -3000);
    EXPECT_EQ(target[1], 300);

    // A map that cannot be read becomes the default map, replacing the
    // current one.
    ASSERT_TRUE(MapCreate(Name(MAP_ID + 1).c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(MapGetCurrent()->params.x1 - MapGetCurrent()->params.x0, 6144);
    EXPECT_EQ(LogCount(u"Map '0x023457' failed to load"), 1u);
    EXPECT_EQ(LogCount(u"Creating default map"), 1u);
    EXPECT_EQ(ModelGetTextureDetail(), 1u); // the default map's level is 3
    EXPECT_EQ(MapGetMarkerCount(1), 0u);
    // With no map at all the marker queries still answer, with a count of 0 and a null marker, so
    // callers need not check MapIsCreated() first.
    MapDestroy();
    EXPECT_EQ(MapGetMarkerCount(0), 0u);
    EXPECT_FALSE(MapGetMarker(0, 0));
}

TEST_F(MapFacadeTest, MapOfAWorldTooLargeIsRefused)
{
    // Only a header and parameters: a world of 2e30 units a side.
    CMapFile file;
    file.Add(MAP_KIND_HEADER, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileHeaderPayload());
    const uint32_t identity[4] = {};
    file.Add(MAP_KIND_PARAMS, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
             MapFileParamsPayload(-1e30f, -1e30f, 1e30f, 1e30f, 0, identity, Name(MAP_ID)));
    const MapBytes bytes = file.Serialize();
    // The file is tiny although the world it declares is huge, so the file's size gives no hint of
    // the trouble: the refusal has to come from the extents in the parameters.
    EXPECT_LT(bytes.size(), 100u);
    Put(MAP_ID, 1, bytes);
    // Creation still succeeds, because a refused map takes the same path as an unreadable one and
    // ends as the default map.
    ASSERT_TRUE(MapCreate(Name(MAP_ID).c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(LogCount(u"more than 391680 a side"), 1u);
    EXPECT_EQ(LogCount(u"Creating default map"), 1u);
    EXPECT_EQ(MapGetCurrent()->params.x1 - MapGetCurrent()->params.x0, 6144);
}

TEST_F(MapFacadeTest, CorruptBloatedStreamIsRebuiltFromTheDeliveredOne)
{
    // Stream 0 holds the delivered, stripped form and stream 1 the bloated form. Both describe the
    // same map, so the first can stand in when the second is bad.
    Put(MAP_ID, 0, MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 3, Name(MAP_ID)).Serialize());
    CMapFile broken = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, Name(MAP_ID));
    // A light payload of one byte is what spoils the otherwise good sample; the rest of the file
    // stays readable.
    broken.Add(MAP_KIND_LIGHT, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, {1});
    Put(MAP_ID, 1, broken.Serialize());

    ASSERT_TRUE(MapCreate(Name(MAP_ID).c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(LogCount(u"Map file '0x023456' failed to load.  Attempting to re-bloat."), 1u);
    // Rebuilding has to win over the default map: the two location markers checked next come from
    // the sample and would be absent after a fall-back.
    EXPECT_EQ(LogCount(u"Creating default map"), 0u);
    ASSERT_TRUE(MapGetCurrent()->locations);
    EXPECT_EQ(MapGetCurrent()->locations->lists[0].Count(), 2u);
    // Stream 1 now holds the rebuilt map.
    std::string dump;
    // The result is written back to the archive, so the next load finds a good bloated stream. The
    // 31 bytes of light data show that the one-byte payload is gone.
    ASSERT_TRUE(MapFileDump(Get(MAP_ID, 1), &dump));
    EXPECT_NE(dump.find("Light Bloated Data: 31 bytes"), std::string::npos) << dump;
}

TEST_F(MapFacadeTest, ListenerFollowsTheCamera)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    const float target[3] = {0, 0, 0};
    const float near[3] = {0, 100, 0};
    Update(near, target);
    // At 100 units from the target the listener sits at the eye itself.
    EXPECT_EQ(SndGetListenerPosition()[1], 100);

    const float far[3] = {0, 1000, 0};
    Update(far, target);
    // Further away it stays on the line from target to eye but stops 360 units from the target: an
    // eye at y 1000 gives a listener at y 360.
    EXPECT_FLOAT_EQ(SndGetListenerPosition()[1], 360);

    MapBeginCinematic();
    EXPECT_TRUE(MapGetCurrent()->cinematic);
    Update(far, target);
    // Cinematic mode lifts that limit and the listener goes all the way to the eye.
    EXPECT_EQ(SndGetListenerPosition()[1], 1000);
    MapEndCinematic();
    EXPECT_FALSE(MapGetCurrent()->cinematic);
    EXPECT_EQ(MapGetCurrent()->terrainBudget, 0u);
    const float other[3] = {0, -1000, 0};
    Update(other, target);
    EXPECT_FLOAT_EQ(SndGetListenerPosition()[1], -360);
    // Four frames have run: near, far, far again in cinematic mode, and other. The map's own eye
    // keeps the full -1000, since only the listener is pulled in.
    EXPECT_EQ(MapGetCurrent()->frame, 4u);
    EXPECT_EQ(MapGetCurrent()->eye[1], -1000);
}

TEST_F(MapFacadeTest, ClearColourOnlyWithVisibleWater)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    TArray<HGrModel> models;
    bool clear = false;
    uint32_t color = 0;
    // The render flags of a new map include water, so a clear is requested with an opaque colour:
    // the top byte of the ARGB value is 0xFF.
    MapRender(0, &models, nullptr, &clear, &color);
    EXPECT_TRUE(clear);
    EXPECT_EQ(color >> 24, 0xFFu);
    MapGetCurrent()->renderFlags &= ~MAP_RENDER_WATER;
    MapRender(0, &models, nullptr, &clear, &color);
    EXPECT_FALSE(clear);
}

TEST_F(MapFacadeTest, HighDetailPreferenceAppliesOnce)
{
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 2u);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEXTURE_QUALITY), 2u); // the terrain's value
    // No map exists in this test, so preferences have to be kept and read back without a terrain
    // to apply them to.
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, 1);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEXTURE_QUALITY), 1u);

    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    EXPECT_TRUE(ModelIsHighDetailForced());
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_FALSE(ModelIsHighDetailForced()); // counted up once only
    EXPECT_FALSE(ModelIsNoCull());
    // A second switch-off must not count down again, or a later switch-on would fail to force high
    // detail.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_FALSE(ModelIsHighDetailForced());
    // Preferences outlive the map and the fixture, so the value is put back to the 2 that other
    // tests expect to find.
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, 2);
}

TEST_F(MapFacadeTest, TerrainPreferencesReachTheCurrentTerrain)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    CTerrain* terrain = MapGetCurrent()->terrain;
    ASSERT_NE(terrain, nullptr);
    // A stored value the terrain does not know is refused.
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, 9);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEXTURE_QUALITY), 2u);
    EXPECT_GT(LogCount(u"out of range"), 0u);
    // The quality takes effect when applied.
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, 1);
    // Setting the preference alone leaves the terrain at its old quality; MapApplyTerrainPrefs()
    // carries the new value over.
    EXPECT_EQ(terrain->texMgr.texQuality, 2u);
    MapApplyTerrainPrefs();
    EXPECT_EQ(terrain->texMgr.texQuality, 1u);
    // High detail scales the terrain's detail distances tenfold.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    // The factor is the reciprocal of the distance scale: 1 / 0.1 gives ten times the distance. It
    // changes at once, without MapApplyTerrainPrefs().
    EXPECT_FLOAT_EQ(TrnGetLodFactor(), 0.1f);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_FLOAT_EQ(TrnGetLodFactor(), 1.0f);
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, 2);
    MapApplyTerrainPrefs();
    EXPECT_EQ(terrain->texMgr.texQuality, 2u);
}

TEST_F(MapFacadeTest, SnapshotRestoresTheCamera)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    const float eye[3] = {10, 20, -500}, target[3] = {10, 120, 0};
    Update(eye, target);
    const float snapEye[3] = {0, 0, -7000}, snapTarget[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    // A null render target is accepted here. The point is what remains afterwards: the snapshot's
    // camera at -7000 must give way to the one from the last update, at -500.
    MapRenderSnapshot(snapEye, snapTarget, up, nullptr);
    CMap* map = MapGetCurrent();
    EXPECT_EQ(map->eye[2], -500);
    EXPECT_EQ(map->target[1], 120);
    // The list of models gathered for the snapshot is emptied, and the culling and texture detail
    // overrides checked below must not leak into the next ordinary frame.
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_FALSE(ModelIsNoCull());
    EXPECT_FALSE(ModelIsTextureDetailForced());
    EXPECT_TRUE(map->updateFlags & MAP_UPDATE_DONE);
}

TEST_F(MapFacadeTest, SnapshotIsDrawnIntoARenderTarget)
{
    // The recording driver goes in before the device is created, so that the device talks to it.
    DdiRecord::Install();
    DdiRecord::Reset();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    GrDeviceValidate(device);
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    HGrTexture target = GrTextureCreateEmpty(0, {64, 64}, 0, GR_TEXTURE_NO_MIP_LEVELS);
    // Drops what creating the device, map and texture recorded, so the counts below belong to the
    // snapshot alone.
    DdiRecord::Reset();

    // Looking down on the map from above: its terrain is drawn into the
    // target, between binding it and binding the back buffer again.
    const float eye[3] = {0, 0, -7000}, at[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    MapRenderSnapshot(eye, at, up, target);
    // The number of target switches so far tells where a draw lands: 1 means after the texture was
    // bound and before the back buffer returned, so draws at 0 or 2 are not counted.
    unsigned bound = 0, drawsInTarget = 0;
    for (const DdiRecord::Call& call : DdiRecord::Calls())
        for (const DdiRecord::Record& r : call.records) {
            if (r.type == DDI_CMD_SET_RENDER_TARGET)
                ++bound;
            else if (r.type == DDI_CMD_DRAW_BATCH && bound == 1)
                ++drawsInTarget;
        }
    EXPECT_GT(drawsInTarget, 0u);

    std::vector<DdiRecord::Record> targets = DdiRecord::RecordsOfType(DDI_CMD_SET_RENDER_TARGET);
    ASSERT_EQ(targets.size(), 2u);
    // A valid id in word 2 names the texture; DDI_INVALID_ID in the second record stands for the
    // back buffer.
    EXPECT_NE(targets[0].Word(2), DDI_INVALID_ID);
    EXPECT_EQ(targets[0].Word(3), 1u); // with a depth buffer
    EXPECT_EQ(targets[1].Word(2), DDI_INVALID_ID);
    std::vector<DdiRecord::Record> clears = DdiRecord::RecordsOfType(DDI_CMD_CLEAR);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].Word(2), 3u);
    // No water is seen on the default map: the clear colour is not the fog's.
    EXPECT_EQ(clears[0].Word(3), 0u);
    EXPECT_TRUE(DdiRecord::Errors().empty());

    MapDestroy();
    HandleClose(target);
    HandleClose(device);
}

TEST_F(MapFacadeTest, RenderDrawsTheTerrainChunksAndTheMapReleasesThem)
{
    DdiRecord::Install();
    DdiRecord::Reset();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    GrDeviceValidate(device);
    // Counted after the device exists and before the map does, so the comparison at the end covers
    // just what the map created.
    unsigned chunks = 0, handlesBefore = 0;
    HandleGetCounts(&chunks, &handlesBefore);
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    CTerrain* terrain = MapGetCurrent()->terrain;
    ASSERT_NE(terrain, nullptr);
    const float eye[3] = {100, 100, -500};
    const float target[3] = {0, 0, 0};
    Update(eye, target);
    Update(eye, target);
    TArray<HGrModel> models;
    MapPrepareRender(0, 0, nullptr);
    MapRender(0, &models, nullptr, nullptr, nullptr);
    ASSERT_GT(models.Count(), 0u);
    // The rectangle is half open: x1 and y1 lie one past the last active chunk.
    const TrnRect& r = terrain->updateMgr.m_activeRect;
    unsigned chunkModels = 0;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            CChunk* chunk = terrain->chunkMgr.GetChunk({x, y});
            // A position without a chunk gives null, and the loop condition then skips it. Each
            // match adds 1, so a chunk listed twice would upset the total.
            for (unsigned i = 0; chunk && i < models.Count(); ++i)
                chunkModels += models[i] == chunk->m_model;
        }
    // The terrain's chunks, and the environment's sky dome.
    EXPECT_EQ(chunkModels + 1, models.Count());
    DdiRecord::Reset();
    GrModelsCaptureTransforms(models.Count(), models.Ptr());
    GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
    GrDeviceFlush(device);
    EXPECT_FALSE(DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH).empty());
    EXPECT_TRUE(DdiRecord::Errors().empty());
    GrDevicePresent(device);
    // The models in the list belong to the map. The test closes none of them, and the handle count
    // must still return to its earlier value, so the list must not be used from here on.
    MapDestroy();
    unsigned handlesAfter = 0;
    HandleGetCounts(&chunks, &handlesAfter);
    EXPECT_EQ(handlesAfter, handlesBefore);
    HandleClose(device);
}

TEST_F(MapFacadeTest, MapLightsShineWhereTheMapPutsThem)
{
    DdiRecord::Install();
    DdiRecord::Reset();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    GrDeviceValidate(device);
    const uint32_t deviceId = IGrDeviceFromHandle(device)->m_id;
    unsigned chunks = 0, handlesBefore = 0;
    HandleGetCounts(&chunks, &handlesBefore);

    // A torch and a lamp: blue at code 132 (intensity 0.9375), red at 136
    // (1.875).
    const MapFileLight lights[2] = {{1000, 1200, -150, 50, 400, {255, 0, 0}, 132},
                                    {-1500, -700, -80, 0, 600, {0, 0, 255}, 136}};
    CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, Name(MAP_ID));
    // The sample's own light chunk has to go first, so that these two are the only map lights.
    file.Remove(MAP_KIND_LIGHT, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
    file.Add(MAP_KIND_LIGHT, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
             MapFileLightPayload({lights[0], lights[1]}));
    Put(MAP_ID, 1, file.Serialize());
    ASSERT_TRUE(MapCreate(Name(MAP_ID).c_str(), 0, nullptr, nullptr));

    // The omni lights that reach a small box at a point, as sent to the
    // device.
    auto omniAt = [&](float x, float y, float z) {
        GrBounds bounds;
        GrBoundsFromBox(&bounds, {x - 5, y - 5, z - 5}, {x + 5, y + 5, z + 5});
        uint32_t mask = 0, used = 0;
        EXPECT_TRUE(IGrLightFindForModel(deviceId, nullptr, nullptr, bounds, true, &mask, &used));
        // Cleared between lookup and flush, so that lights sent for an earlier point are not
        // counted again.
        DdiRecord::Reset();
        GrDeviceFlush(device); // sends the lights and forgets the slots
        std::vector<DdiRecord::Record> omni;
        for (const DdiRecord::Record& r : DdiRecord::RecordsOfType(DDI_CMD_SET_LIGHT))
            if (r.Word(3) == GR_LIGHT_OMNI)
                omni.push_back(r);
        return omni;
    };
    const float intensity[2] = {0.9375f, 1.875f};
    for (unsigned i = 0; i < 2; ++i) {
        const MapFileLight& l = lights[i];
        std::vector<DdiRecord::Record> sent = omniAt(float(l.x), float(l.y), float(l.z));
        // The two lights are over 3000 units apart and reach 400 and 600, so at either position
        // just one can be found.
        ASSERT_EQ(sent.size(), 1u) << i;
        // Words: header (2), slot, type, colour (3), secondary (3),
        // position (3), near, far.
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(sent[0].Float(4 + c), float(l.color[c]) * intensity[i] / 255) << i;
        EXPECT_EQ(sent[0].Float(10), float(l.x));
        EXPECT_EQ(sent[0].Float(11), float(l.y));
        EXPECT_EQ(sent[0].Float(12), float(l.z));
        EXPECT_EQ(sent[0].Float(13), float(l.rangeStart));
        EXPECT_EQ(sent[0].Float(14), float(l.rangeEnd));
    }
    // Out of both ranges, no map light reaches.
    EXPECT_TRUE(omniAt(2500, 2500, 0).empty());
    EXPECT_TRUE(DdiRecord::Errors().empty());

    // Unloading the map closes its lights.
    MapDestroy();
    unsigned handlesAfter = 0;
    HandleGetCounts(&chunks, &handlesAfter);
    EXPECT_EQ(handlesAfter, handlesBefore);
    // The lookup needs the device's id, so the device is closed only after this check.
    EXPECT_TRUE(omniAt(float(lights[0].x), float(lights[0].y), float(lights[0].z)).empty());
    HandleClose(device);
}

TEST_F(MapFacadeTest, CubeMapsOfTheCurrentMapWithTheirGreyFallBacks)
{
    // Without a map: one shared grey cube, and no composite cube.
    const float near[3] = {10, 0, 0}, far[3] = {50000, 0, 0};
    // This handle is borrowed: the test does not close it, unlike the one from
    // MapGetCubeMapFirst() below.
    HGrTextureCube shared = MapGetCubeMap(near);
    ASSERT_TRUE(shared);
    EXPECT_EQ(MapGetCubeMap(far), shared);
    EXPECT_FALSE(MapGetCubeMapFirst(1));

    // The sample map has one sample at the origin, marked for composites.
    Put(MAP_ID, 1, MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, Name(MAP_ID)).Serialize());
    ASSERT_TRUE(MapCreate(Name(MAP_ID).c_str(), 0, nullptr, nullptr));
    MapCubeMaps* set = MapGetCurrent()->cubeMap;
    ASSERT_TRUE(set && set->samples.Count() == 1);
    EXPECT_EQ(MapGetCubeMap(near), set->samples[0].texture);
    // Distance does not rule a sample out: 50000 units away, far outside the map, the only sample
    // is still the answer rather than a grey cube.
    EXPECT_EQ(MapGetCubeMap(far), set->samples[0].texture);
    EXPECT_FALSE(MapGetCubeMapFirst(0));
    HGrTextureCube first = MapGetCubeMapFirst(1); // a reference of its own
    EXPECT_TRUE(first);
    HandleCloseSafe(first);

    // A map without cube maps answers with its own grey cube.
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    HGrTextureCube grey = MapGetCubeMap(near);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey, MapGetCurrent()->cubeMap->defaultTexture);
    EXPECT_FALSE(MapGetCubeMapFirst(1));
}

TEST_F(MapFacadeTest, FrameBuildsTheTerrainAroundTheCamera)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    CTerrain* terrain = MapGetCurrent()->terrain;
    ASSERT_NE(terrain, nullptr);
    const float eye[3] = {100, 100, -500};
    const float target[3] = {0, 0, 0};
    Update(eye, target);
    Update(eye, target);
    const TrnRect& r = terrain->updateMgr.m_activeRect;
    // A rectangle that is not empty makes its corner (x0, y0) a valid chunk position for the
    // lookup that follows.
    EXPECT_GT(r.x1, r.x0);
    CChunk* chunk = terrain->chunkMgr.GetChunk({r.x0, r.y0});
    ASSERT_NE(chunk, nullptr);
    EXPECT_TRUE(ChunkIsBuilt(chunk));
    EXPECT_TRUE(chunk->m_installed);
    // No build work may be left waiting: the chunks around the camera are finished within these
    // frames rather than spread over later ones.
    EXPECT_EQ(terrain->taskMgr.Total(), 0u);

    MapBeginCinematic();
    EXPECT_EQ(terrain->updateMgr.m_budget, 5000u);
    MapEnableTerrainUpdate(false);
    EXPECT_TRUE(terrain->updateMgr.m_flags & UPD_PAUSED);
    // Ending cinematic mode restores the budget from 5000 to 3000 and also lifts the pause set
    // just before, without a matching MapEnableTerrainUpdate(true).
    MapEndCinematic();
    EXPECT_EQ(terrain->updateMgr.m_budget, 3000u);
    EXPECT_FALSE(terrain->updateMgr.m_flags & UPD_PAUSED);
}
