// Agent shadows on the recording graphics back-end: silhouette textures by
// detail level and device capability, the quarter-second swap between
// shadows, very large models, and the thinning with distance.
#include "engine/gr/gr.h"
#include "game/agentview/avshadow.h"
#include "tests/game/agentview/avtest.h"
#include "tests/support/grddi/ddirecord.h"
#include "tests/support/model/mdlplaceholder.h"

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

} // namespace
