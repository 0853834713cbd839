// What the agent view reads and sets on a model: the effect flag word and
// the attachment scale from the skeleton, the anchors of a stretched
// effect, counted texture holds, the tint colour, and the ending of a model
// without particles.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/support/model/mdlplaceholder.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

namespace {

class MdlAgentTest : public CMdlArchiveTest
{
  protected:
    void TearDown() override
    {
        ModelFlushUnused();
        CMdlArchiveTest::TearDown();
    }
    HModel Load(uint32_t id, const MwFile& file) { return MdlStoreAndLoad(m_archive, id, file); }
};

TEST_F(MdlAgentTest, SkeletonWordsAnchorsTextureHoldsAndTint)
{
    MwFile file = MwMakeCharacter(1, 1, 1);
    file.m_skeleton.m_classFlags = 0x18;
    file.m_skeleton.m_factor = 0.0f; // none given
    HModel plain = Load(0x54001, file);
    file.m_skeleton.m_factor = 1.75f;
    HModel scaled = Load(0x54002, file);
    EXPECT_EQ(ModelGetGhostFlags(plain), 0x18u);
    EXPECT_FLOAT_EQ(ModelGetAttachScale(plain), 1.0f);
    EXPECT_FLOAT_EQ(ModelGetAttachScale(scaled), 1.75f);

    float at[3];
    EXPECT_FALSE(ModelGetAnchor(plain, 1, at));
    const float source[4] = {1, 2, 3, 0}, end[4] = {4, 5, 6, 0};
    ModelSetAnchor(plain, 1, source);
    ModelSetAnchor(plain, 2, end);
    ASSERT_TRUE(ModelGetAnchor(plain, 2, at));
    EXPECT_EQ(at[0], 4.0f);
    EXPECT_EQ(at[2], 6.0f);
    EXPECT_FALSE(ModelGetAnchor(scaled, 2, at)); // per instance

    ModelGetTextureId(plain, 5);
    ModelGetTextureId(plain, 5);
    ModelReleaseTextureId(plain, 5);
    EXPECT_EQ(ModelGetTextureIdHolds(plain, 5), 1u);
    EXPECT_EQ(ModelGetTextureIdHolds(plain, 3), 0u);
    const float tint[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    ModelSetTintColor(plain, 0, tint);
    float got[4];
    ModelGetTintColor(plain, got);
    EXPECT_EQ(got[1], 0.25f);
    EXPECT_EQ(got[3], 0.75f);

    // Without particles an ending takes no time.
    EXPECT_EQ(ModelStopEffects(plain, true), 0.0f);
    EXPECT_EQ(ModelGetFadeTime(plain, true), 0.0f);
    HandleClose(plain);
    HandleClose(scaled);
}

} // namespace
