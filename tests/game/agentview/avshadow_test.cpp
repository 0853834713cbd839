// Agent shadows on the recording graphics back-end: silhouette textures by
// detail level and device capability, the quarter-second swap between
// shadows, very large models, the thinning with distance, and the sun's
// camera of a silhouette.
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "game/agentview/avshadow.h"
#include "tests/game/agentview/avtest.h"
#include "engine/gr/record/grddidraws.h"
#include "engine/gr/record/grddirecord.h"
#include "tests/support/model/mdlplaceholder.h"
#include "tools/mapfile/mapterrain.h"

#include <cmath>
#include <vector>

namespace {

class AvShadowTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        Device(SHADOW_CAPS_RENDER_TARGET);
    }
    void TearDown() override
    {
        for (HShadow s : m_shadows)
            AvShadowRelease(s);
        if (MapIsCreated()) {
            if (m_started)
                AvShutdown();
            m_started = false;
            MapDestroy();
        }
        AvTest::TearDown();
        AvShadowSetDetail(0);
        HandleCloseSafe(m_device);
    }
    void Device(uint32_t caps)
    {
        HandleCloseSafe(m_device);
        DdiRecord::Install();
        DdiRecord::Reset();
        DdiRecord::SetAdapter(caps, 256ull << 20, u"Recording adapter");
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceValidate(m_device);
    }
    void StartAt(uint32_t detail)
    {
        AvShadowSetDetail(detail);
        SetRect(-5000, -5000, 5000, 5000);
        Start();
    }
    HShadow Make(float x, bool nearest = false, HModel model = nullptr)
    {
        const float at[3] = {x, 0, 0};
        m_shadows.push_back(AvShadowCreate(model, at, nearest));
        return m_shadows.back();
    }
    static AvShadowInfo Info(HShadow s)
    {
        AvShadowInfo info;
        AvShadowGetInfo(s, &info);
        return info;
    }
    static void Update(HShadow s, float x, float seconds, float distance = 0)
    {
        const float at[3] = {x, 0, 0};
        AvShadowUpdate(s, nullptr, at, 0, seconds, 1, distance);
    }

    HGrDevice m_device = nullptr;
    std::vector<HShadow> m_shadows;
};

TEST_F(AvShadowTest, DetailLevelsGiveSilhouettesToTheNearest)
{
    ASSERT_TRUE(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & SHADOW_CAPS_RENDER_TARGET);
    StartAt(2);
    HShadow far = Make(900), near = Make(300);
    // At level 2 only the controlled character has the one texture.
    HShadow own = Make(600, true);
    EXPECT_GE(Info(own).group, 0);
    EXPECT_EQ(Info(far).group, SHADOW_GROUP_BLOB);
    EXPECT_EQ(Info(near).group, SHADOW_GROUP_BLOB);
    // Level 3 has nine: everyone, after the next assignment's fade.
    AvShadowSetDetail(3);
    for (HShadow s : {own, far, near})
        EXPECT_EQ(Info(s).group, SHADOW_GROUP_BLOB);
    AvShadowAssignNear(0);
    for (HShadow s : {own, far, near}) {
        EXPECT_TRUE(Info(s).inTransition);
        Update(s, Info(s).pos[0], 0.3f);
    }
    AvShadowStepTransitions();
    for (HShadow s : {own, far, near}) {
        EXPECT_EQ(Info(s).group, 0);
        EXPECT_GE(Info(s).texture, 0);
    }
    // Levels 0 and 1 draw blobs only.
    AvShadowSetDetail(1);
    for (HShadow s : {own, far, near})
        EXPECT_EQ(Info(s).texture, -1);
    AvShadowAssignNear(0);
    EXPECT_FALSE(Info(own).inTransition);
}

TEST_F(AvShadowTest, WithoutTheDeviceCapabilityEveryLevelDrawsBlobs)
{
    Device(0);
    StartAt(4);
    HShadow own = Make(0, true);
    Make(10);
    EXPECT_EQ(Info(own).group, SHADOW_GROUP_BLOB);
    AvShadowAssignNear(0);
    AvShadowStepTransitions();
    EXPECT_EQ(Info(own).group, SHADOW_GROUP_BLOB);
}

TEST_F(AvShadowTest, ACloserCharacterTakesTheTextureAfterAQuarterSecondFade)
{
    StartAt(2);
    HShadow a = Make(100), b = Make(500);
    ASSERT_GE(Info(a).texture, 0);
    ASSERT_EQ(Info(b).group, SHADOW_GROUP_BLOB);
    AvShadowAssignNear(0);
    EXPECT_FALSE(Info(a).inTransition); // the order holds: nothing to do
    Update(b, 50, 0.01f);
    AvShadowAssignNear(0);
    EXPECT_TRUE(Info(a).inTransition && Info(b).inTransition);
    EXPECT_EQ(Info(b).pending, 0);
    EXPECT_EQ(Info(a).pending, SHADOW_GROUP_BLOB);
    Update(a, 100, 0.1f);
    Update(b, 50, 0.1f);
    AvShadowStepTransitions();
    EXPECT_NEAR(Info(a).fade, 0.6f, 1e-5f);
    EXPECT_GE(Info(a).texture, 0); // still fading out
    Update(a, 100, 0.15f);
    Update(b, 50, 0.15f);
    AvShadowStepTransitions();
    EXPECT_EQ(Info(a).texture, -1);
    EXPECT_GE(Info(b).texture, 0);
    EXPECT_EQ(Info(b).fade, 0);
    // Both fade back in within a quarter second.
    Update(a, 100, 0.125f);
    EXPECT_NEAR(Info(a).fade, 0.5f, 1e-5f);
    Update(a, 100, 0.2f);
    EXPECT_EQ(Info(a).fade, 1);
    EXPECT_FALSE(Info(a).inTransition);
}

TEST_F(AvShadowTest, VeryLargeModelsAlwaysHaveBlobs)
{
    StartAt(4);
    const struct
    {
        float radius, height;
        bool blob;
    } cases[] = {{150, 10, true}, {10, 200, true}, {149, 199, false}};
    uint32_t id = 0x31100;
    for (const auto& c : cases) {
        MwFile file = MwMakeCharacter(1, 1, 1);
        file.m_skeleton.m_cylinders = {{1, c.radius, c.height, 0}, {2, c.radius, c.height, 0}};
        HModel model = MdlStoreAndLoad(m_archive, id++, file);
        ASSERT_TRUE(model);
        const unsigned before = AvShadowCount();
        HShadow s = Make(0, false, model);
        EXPECT_EQ(Info(s).group == SHADOW_GROUP_BLOB, c.blob) << c.radius;
        EXPECT_EQ(AvShadowCount(), before + (c.blob ? 0 : 1));
        HandleClose(model);
    }
}

TEST_F(AvShadowTest, ShadowsThinOutFromAThousandUnits)
{
    StartAt(0);
    HShadow s = Make(0);
    // Darkness 0.75 of white without a map's light: 255 - 191.25 per channel.
    const struct
    {
        float distance;
        uint32_t channel;
    } cases[] = {{0, 64}, {1000, 64}, {1250, 32}, {1500, 0}, {2000, 0}};
    for (const auto& c : cases) {
        Update(s, 0, 0.01f, c.distance);
        EXPECT_EQ(Info(s).colour, 0xFF000000u | c.channel * 0x010101u) << c.distance;
    }
    // Detail 4 reaches 2,500 units.
    AvShadowSetDetail(4);
    EXPECT_EQ(AvShadowDistanceMax(), 2500.0f);
    Update(s, 0, 0.01f, 1750);
    EXPECT_EQ(Info(s).colour, 0xFF000000u | 32 * 0x010101u);
    // A faded-out shadow stays out.
    AvShadowFadeOut(s, 0.5f);
    Update(s, 0, 0.6f);
    Update(s, 0, 0.1f);
    EXPECT_EQ(Info(s).colour, 0xFF000000u);
}

// The draws the recording back end receives while it lives, each with the
// render target it went to (in the order the targets were set) and the eye
// of its view.
class CShadowDraws
{
  public:
    struct Draw
    {
        unsigned target; // 0 the back buffer, else the n-th target set
        float eye[3];
    };
    CShadowDraws()
    {
        DdiRecord::SetCommandHook([this](uint32_t deviceId, const DdiRecord::Record& record) {
            if (record.type == DDI_CMD_SET_RENDER_TARGET) {
                m_target = record.Word(2) != DDI_INVALID_ID ? ++m_targets : 0;
                return;
            }
            DdiRecord::ForEachDraw(record, [&](uint32_t snapshot) {
                float view[16], projection[16];
                Draw draw = {m_target, {}};
                DdiRecord::DeviceCallbacks(deviceId)->transformGetViewProjection(
                    snapshot, view, projection, draw.eye);
                m_draws.push_back(draw);
            });
        });
    }
    ~CShadowDraws() { DdiRecord::SetCommandHook(nullptr); }
    CShadowDraws(const CShadowDraws&) = delete;
    CShadowDraws& operator=(const CShadowDraws&) = delete;
    std::vector<Draw> Into(unsigned target) const
    {
        std::vector<Draw> out;
        for (const Draw& d : m_draws)
            if (d.target == target)
                out.push_back(d);
        return out;
    }

  private:
    unsigned m_target = 0, m_targets = 0;
    std::vector<Draw> m_draws;
};

// A silhouette is drawn by the sun's own camera, 12,500 units from the
// model's middle towards the sun, whatever the scene's camera; then the copy
// into the shadow's texture is drawn under the identity view.
TEST_F(AvShadowTest, TheSilhouetteIsDrawnByTheSunsOwnCamera)
{
    const uint32_t mapId = 0x31180, modelId = 0x31181;
    CMapFile map = MapFileSample(MAP_STAGE_BLOAT, 4096, 4096, 3, Name(mapId));
    map.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
            MapFileTerrainBloated(MapFileTerrainHills(32, 32)));
    Put(mapId, 1, map.Serialize());
    ASSERT_TRUE(MapCreate(Name(mapId).c_str(), 0, nullptr, nullptr));
    StartAt(2);
    HModel model = MdlStoreAndLoad(m_archive, modelId, MwMakeBlock(24, 60));
    ASSERT_TRUE(model);
    // The model stands where it was loaded, at the origin.
    const float at[3] = {0, 0, 0};
    m_shadows.push_back(AvShadowCreate(model, at, true));
    HShadow s = m_shadows.back();
    ASSERT_GE(Info(s).texture, 0);
    // The first update fits the rectangle and makes the overlay; the next
    // ones draw, each under another scene camera.
    AvShadowUpdate(s, model, at, 0, 0.02f, 1, 100);
    std::vector<std::vector<float>> eyes;
    for (const GrVec3& sceneEye : {GrVec3{0, -900, -700}, GrVec3{5000, 3000, -100}}) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, sceneEye, GrVec3{0, 0, 0}, GrVec3{0, 0, -1});
        CShadowDraws draws;
        EXPECT_TRUE(AvShadowUpdate(s, model, at, 0, 0.02f, 1, 100));
        const std::vector<CShadowDraws::Draw> silhouette = draws.Into(1), copy = draws.Into(2);
        ASSERT_FALSE(silhouette.empty());
        ASSERT_EQ(copy.size(), 1u);
        const float* eye = silhouette[0].eye;
        const float middle = at[2] - Info(s).height / 2;
        EXPECT_NEAR(eye[1], at[1], 0.5f);
        EXPECT_LT(eye[0], at[0]);         // towards the sun, at -x
        EXPECT_LT(eye[2], middle - 8000); // and high above (z points down)
        EXPECT_NEAR(std::hypot(eye[0] - at[0], eye[2] - middle), 12500.0f, 2.0f);
        eyes.push_back({eye[0], eye[1], eye[2]});
        for (float c : copy[0].eye)
            EXPECT_NEAR(c, 0.0f, 1e-3f);
    }
    ASSERT_EQ(eyes.size(), 2u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(eyes[0][i], eyes[1][i], 0.5f) << i;
    HandleClose(model);
}

} // namespace
