// The visibility grid's developer display: the image's pixels against the
// grid's bits, the boxes near the camera, the map preference that shows
// them and their release when the map goes.
#include "tests/engine/map/maptest.h"

#include "base/rtl/handle.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/record/grddirecord.h"
#include "tools/mapfile/mapterrain.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

const uint32_t VISDBG_MAP_ID = 0x34568;
const unsigned VISDBG_DIMS = 128; // samples per side
const float VISDBG_SIDE = 96.0f * float(VISDBG_DIMS);
const float VISDBG_X0 = -VISDBG_SIDE / 2, VISDBG_Y1 = VISDBG_SIDE / 2;

bool VisDbgBit(unsigned type, unsigned level, unsigned x, unsigned y)
{
    const uint32_t* words = MapVisGetLevel(type, level, nullptr);
    x >>= level;
    y >>= level;
    return (words[y * MapVisLevelRowWords(level) + x / 32] >> (x % 32)) & 1;
}

unsigned VisDbgLiveHandles()
{
    unsigned chunks = 0, records = 0;
    HandleGetCounts(&chunks, &records);
    return records;
}

class MapVisDebugTest : public MapTest
{
  protected:
    void TearDown() override
    {
        MapSetPref(MAP_PREF_VIS_DEBUG, 0);
        MapDestroy();
        MapTest::TearDown();
    }

    void Create(const std::function<float(unsigned, unsigned)>& height, unsigned dims = VISDBG_DIMS)
    {
        MapFileTerrain t;
        t.dimsX = t.dimsY = dims;
        t.heights.resize(dims * dims);
        for (unsigned y = 0; y < dims; ++y)
            for (unsigned x = 0; x < dims; ++x)
                t.heights[y * dims + x] = height(x, y);
        const float side = 96.0f * float(dims);
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, side, side, 3, Name(VISDBG_MAP_ID));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(t));
        Put(VISDBG_MAP_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(VISDBG_MAP_ID).c_str(), 0, nullptr, nullptr));
    }

    // Flat ground with a tall ridge across the map east of the middle.
    void CreateRidge()
    {
        Create([](unsigned x, unsigned) { return x >= 80 && x < 84 ? -3000.0f : -100.0f; });
    }

    // One frame: update from the eye, then collect the map's models.
    void Frame(const float eye[3], TArray<HGrModel>* models)
    {
        const float target[3] = {eye[0] + 100, eye[1], 0}, up[3] = {0, 0, -1};
        float direction[3];
        MapUpdate(0.016f, eye, target, up, direction);
        MapRender(0.016f, models, nullptr, nullptr, nullptr);
    }
};

TEST_F(MapVisDebugTest, ImageShowsTheBitsAroundTheCameraBlock)
{
    CreateRidge();
    // Water above the ground: the walls beyond the map are seen mirrored.
    MapVisUpdate(0, 0, -800, -150, nullptr, nullptr);
    MapVisDebugBuild();
    const uint16_t* image = MapVisDebugGetImage();
    ASSERT_TRUE(image);
    int camX, camY;
    MapVisGetCameraBlock(&camX, &camY);

    unsigned counts[5] = {};
    for (unsigned py = 0; py < DEBUG_CY; ++py) {
        for (unsigned px = 0; px < DEBUG_CX; ++px) {
            const unsigned x = unsigned(camX) - DEBUG_CX / 2 + px;
            const unsigned y = unsigned(camY) - DEBUG_CY / 2 + py;
            float top, bottom;
            MapVisGetBlockHeights(x, y, &top, &bottom);
            uint16_t expected;
            unsigned kind;
            if (int(x) == camX && int(y) == camY)
                expected = MAP_VIS_DEBUG_CAMERA, kind = 0;
            else if (VisDbgBit(MAP_VIS_NORMAL, 0, x, y))
                expected = MapVisDebugTerrainColor(bottom), kind = 1;
            else if (VisDbgBit(MAP_VIS_REFLECT, 0, x, y))
                expected = MAP_VIS_DEBUG_REFLECT, kind = 2;
            else if (VisDbgBit(MAP_VIS_NORMAL, 4, x, y))
                expected = MAP_VIS_DEBUG_LEVEL4, kind = 3;
            else
                expected = MAP_VIS_DEBUG_BACKGROUND, kind = 4;
            ++counts[kind];
            ASSERT_EQ(image[py * DEBUG_CX + px], expected) << px << "," << py;
        }
    }
    // Every kind of pixel shows: the ridge hides blocks beside seen ones.
    EXPECT_EQ(counts[0], 1u);
    for (unsigned kind = 1; kind < 5; ++kind)
        EXPECT_GT(counts[kind], 0u) << kind;

    // The image's first row is the window's top (north) side: a block just
    // north of the camera shows one row above it.
    EXPECT_EQ(image[(DEBUG_CY / 2) * DEBUG_CX + DEBUG_CX / 2], MAP_VIS_DEBUG_CAMERA);
    float top, bottom;
    MapVisGetBlockHeights(unsigned(camX), unsigned(camY - 1), &top, &bottom);
    EXPECT_EQ(bottom, -100.0f);
    EXPECT_EQ(image[(DEBUG_CY / 2 - 1) * DEBUG_CX + DEBUG_CX / 2], MapVisDebugTerrainColor(-100));
    // Higher ground is brighter.
    EXPECT_GT(MapVisDebugTerrainColor(-3000) >> 5 & 63, MapVisDebugTerrainColor(-100) >> 5 & 63);
}

TEST_F(MapVisDebugTest, BoxesCoverTheMapBlocksNearTheCamera)
{
    // A smaller map (32 blocks a side) put in the place of another gets its
    // own boxes, though its first cast counts as the old map's first did.
    Create([](unsigned, unsigned) { return -100.0f; }, VISDBG_DIMS);
    MapVisUpdate(0, 0, -800, MAP_NO_WATER_Z, nullptr, nullptr);
    ASSERT_EQ(MapVisGetCastCount(), 1u);
    MapVisDebugBuild();
    EXPECT_EQ(MapVisDebugGetBoxCount(), 33u * 33u);
    Create([](unsigned, unsigned) { return -100.0f; }, VISDBG_DIMS / 2);
    MapVisUpdate(0, 0, -800, MAP_NO_WATER_Z, nullptr, nullptr);
    ASSERT_EQ(MapVisGetCastCount(), 1u);
    MapVisDebugBuild();
    EXPECT_EQ(MapVisDebugGetBoxCount(), 32u * 32u);

    CreateRidge();
    struct Case
    {
        float x, y;
        unsigned boxes;
    };
    // The map is 64 blocks a side: a camera in the middle gets 33 x 33
    // boxes, one at a corner only the 17 x 17 on the map.
    const Case cases[] = {{0, 0, 33 * 33},
                          {VISDBG_X0 + 10, VISDBG_Y1 - 10, 17 * 17},
                          {-VISDBG_X0 + 500, -VISDBG_Y1 - 500, 17 * 17}};
    for (const Case& c : cases) {
        MapVisUpdate(c.x, c.y, -800, MAP_NO_WATER_Z, nullptr, nullptr);
        MapVisDebugBuild();
        EXPECT_EQ(MapVisDebugGetBoxCount(), c.boxes) << c.x << "," << c.y;
    }
}

TEST_F(MapVisDebugTest, ThePreferenceShowsTheDisplayAndTheMapReleasesIt)
{
    // A map and frames without the display, for the handles they leave.
    const float eye[3] = {10, 20, -800};
    TArray<HGrModel> models;
    CreateRidge();
    unsigned plain[3] = {};
    for (unsigned frame = 0; frame < 3; ++frame) {
        models.SetCount(0);
        const float moving[3] = {10 + 400.0f * float(frame), 20, -800};
        Frame(moving, &models);
        plain[frame] = models.Count();
    }
    const unsigned handlesOff = VisDbgLiveHandles();
    MapDestroy();
    const unsigned handlesLeft = VisDbgLiveHandles();
    EXPECT_FALSE(MapVisDebugGetImage());

    CreateRidge();
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    EXPECT_EQ(MapGetPref(MAP_PREF_VIS_DEBUG), 1u);
    // Several frames, moving, reuse the same objects; a new field of view
    // remakes the quad in place of the old one.
    unsigned handlesOn = 0;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    for (unsigned frame = 0; frame < 3; ++frame) {
        models.SetCount(0);
        const float moving[3] = {10 + 400.0f * float(frame), 20, -800};
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 0.8f + 0.2f * float(frame), 5000.0f,
                                  1.5f, GR_PERSPECTIVE_VERTICAL);
        Frame(moving, &models);
        ASSERT_EQ(models.Count(), plain[frame] + 2);
        if (frame) {
            EXPECT_EQ(VisDbgLiveHandles(), handlesOn);
        }
        handlesOn = VisDbgLiveHandles();
    }
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    EXPECT_TRUE(MapVisDebugGetImage());
    EXPECT_GT(handlesOn, handlesOff);

    // Destroying the map closes the display's objects.
    MapDestroy();
    EXPECT_FALSE(MapVisDebugGetImage());
    EXPECT_EQ(MapVisDebugGetBoxCount(), 0u);
    EXPECT_EQ(VisDbgLiveHandles(), handlesLeft);

    // With the display off again the map's models are its own.
    MapSetPref(MAP_PREF_VIS_DEBUG, 0);
    CreateRidge();
    models.SetCount(0);
    Frame(eye, &models);
    EXPECT_EQ(models.Count(), plain[0]);
}

// Counts the hidden blocks of level 0 of the normal bit map.
unsigned VisDbgHiddenBlocks()
{
    const uint32_t* end = nullptr;
    const uint32_t* words = MapVisGetLevel(MAP_VIS_NORMAL, 0, &end);
    unsigned hidden = 0;
    for (; words < end; ++words)
        hidden += unsigned(__builtin_popcount(~*words));
    return hidden;
}

TEST_F(MapVisDebugTest, FrameOrderShowsEverythingFirstAndDrawsTheDisplayAfterTheTerrain)
{
    CreateRidge();
    // The whole terrain window is built in the first frame, not a frame's
    // share of it.
    MapSetTerrainBudget(2);
    // The first update after creation sees every block, though the ridge
    // hides some from the rays.
    const float eye[3] = {10, 20, -800};
    TArray<HGrModel> models;
    Frame(eye, &models);
    EXPECT_EQ(VisDbgHiddenBlocks(), 0u);
    const unsigned everything = models.Count();
    // The next frame keeps the rays' bits: the ridge hides, and fewer terrain
    // chunks are drawn.
    models.SetCount(0);
    Frame(eye, &models);
    EXPECT_GT(VisDbgHiddenBlocks(), 0u);
    EXPECT_LT(models.Count(), everything);
    const std::vector<HGrModel> plain(models.Ptr(), models.Ptr() + models.Count());
    ASSERT_FALSE(plain.empty());

    // The display's image follows the terrain's models, the environment's
    // sky dome and the water (the last two models of a plain frame) follow
    // the image, and the display's boxes come last; the terrain's own models
    // keep their order.
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    models.SetCount(0);
    Frame(eye, &models);
    ASSERT_EQ(models.Count(), plain.size() + 2);
    const unsigned terrainModels = unsigned(plain.size()) - 2;
    for (unsigned i = 0; i < terrainModels; ++i)
        EXPECT_EQ(models[i], plain[i]) << i;
    EXPECT_EQ(models[terrainModels + 1], plain[terrainModels]);
    EXPECT_EQ(models[terrainModels + 2], plain.back());
    EXPECT_NE(models[terrainModels], models[terrainModels + 3]);

    // A snapshot's update starts afresh: everything is seen again after it.
    const float up[3] = {0, 0, -1}, snapTarget[3] = {0, 1, 0};
    MapRenderSnapshot(eye, snapTarget, up, nullptr);
    EXPECT_EQ(VisDbgHiddenBlocks(), 0u);
}

TEST_F(MapVisDebugTest, TheDisplayDrawsThroughTheBackEnd)
{
    DdiRecord::Install();
    DdiRecord::Reset();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    GrDeviceValidate(device);
    CreateRidge();
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    // The first frame makes the texture, the next ones copy into it.
    for (unsigned frame = 0; frame < 3; ++frame) {
        TArray<HGrModel> models;
        const float eye[3] = {10 + 400.0f * float(frame), 20, -800};
        Frame(eye, &models);
        ASSERT_GE(models.Count(), 2u); // the image and the boxes, besides the terrain
        DdiRecord::Reset();
        GrModelsCaptureTransforms(models.Count(), models.Ptr());
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(device);
        EXPECT_FALSE(DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH).empty()) << frame;
        EXPECT_TRUE(DdiRecord::Errors().empty()) << frame;
        GrDevicePresent(device);
    }
    // The texture holds the last built image.
    HGrTexture texture = MapVisDebugGetTexture();
    ASSERT_TRUE(texture);
    const std::u16string path = m_dir.Path(u"visdebug.bmp");
    ASSERT_TRUE(GrTextureSave(texture, path.c_str()));
    GrImageBits bits = nullptr;
    unsigned format = 0, levels = 0;
    GrDims dims{};
    ASSERT_TRUE(GrImageLoadFromFile(path.c_str(), &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(dims.x, DEBUG_CX);
    EXPECT_EQ(dims.y, DEBUG_CY);
    EXPECT_EQ(format, 5u); // RGB 565
    if (format == 5 && dims.x == DEBUG_CX && dims.y == DEBUG_CY) {
        EXPECT_EQ(std::memcmp(bits[0], MapVisDebugGetImage(), DEBUG_CX * DEBUG_CY * 2), 0);
    }
    GrImageFree(bits);
    MapDestroy();
    HandleClose(device);
}

} // namespace
