// The effect floater's key tracks (kinds, cumulative times, the end) and
// its run on a frame: the longest track sets the duration, the parent hears
// once when it ends; and the upkeep tooltip's lines.
#include "engine/controls/ctltext.h"
#include "engine/gr/grgeom.h"
#include "game/ui/game/hud/gmeffectfloater.h"
#include "game/ui/game/tips/gmupkeepinfo.h"
#include "tests/game/ui/uitest.h"

#include <cmath>

namespace {

// Two layers are exercised here. The track tests call EffectTrackSetKeys and EffectTrackEvaluate
// directly, without any frame. The floater tests create a frame from such key arrays under a
// parent whose procedure counts the end notices, advance it with Step and read it back through
// EffectFloaterGetState. The count lives outside the fixture, so SetUp clears it before each
// floater test.
unsigned s_floaterNotices;
int32_t GmeffectfloaterParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The message id is tested first because msg is read as a notify record only for that id.
    // Counted notices still go on to the base procedure.
    if (hdr->msgId == FRAME_MSG_NOTIFY &&
        static_cast<FrameNotifyRec*>(msg)->notifyId == EFFECT_FLOATER_NOTIFY_DONE)
        ++s_floaterNotices;
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

TEST(EffectTrack, ScalarKeysAreCumulativeAndFollowTheEndingKeysKind)
{
    // The first key's kind (given as linear) is ignored; the third key holds.
    const EffectKeyScalar keys[] = {{7, EFFECT_KEY_LINEAR, 0}, {0.5f, EFFECT_KEY_LINEAR, 1},
                                    {0.5f, EFFECT_KEY_HOLD, 0}};
    // The first key's time of 7 does not count either: the keys stand at 0, 0.5 and 1, so the
    // duration is 1 and not 8.
    EffectTrackScalar track;
    EXPECT_FLOAT_EQ(EffectTrackSetKeys(&track, keys, 3), 1.0f);
    const struct
    {
        // At 0.25 the linear segment from 0 to 1 is half done, giving 0.5. From 0.5 the hold keeps
        // 1 until the last key's own time, where its 0 takes over at once. Times before the start
        // or past the end give the first or last value.
        float t, value;
    } cases[] = {{-1, 0}, {0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {0.75f, 1}, {0.999f, 1}, {1, 0}, {5, 0}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EffectTrackEvaluate(track, c.t), c.value) << "at " << c.t;

    const EffectKeyScalar one[] = {{3, EFFECT_KEY_LINEAR, 4}};
    // The track is used again, so setting keys must replace the old ones. A single key makes a
    // track of no length, whatever time it carries.
    EXPECT_FLOAT_EQ(EffectTrackSetKeys(&track, one, 1), 0.0f);
    EXPECT_FLOAT_EQ(EffectTrackEvaluate(track, 0), 4);
}

TEST(EffectTrack, KindsAtTheSegmentsMiddle)
{
    EXPECT_FLOAT_EQ(EffectKeyLerp(EFFECT_KEY_LINEAR, 2, 10, 0.5f), 6);
    // Half way, easing in gives the cube, 0.5 * 0.5 * 0.5 = 0.125, and easing out the cube root,
    // about 0.7937. That literal is rounded, hence the tolerance.
    EXPECT_FLOAT_EQ(EffectKeyLerp(EFFECT_KEY_EASE_IN, 0, 1, 0.5f), 0.125f);
    EXPECT_NEAR(EffectKeyLerp(EFFECT_KEY_EASE_OUT, 0, 1, 0.5f), 0.7937f, 1e-4);
    // Kind 9 does not blend: the start value 2 comes back, as with a hold.
    EXPECT_FLOAT_EQ(EffectKeyLerp(9, 2, 10, 0.5f), 2);
    const EffectKeyPoint keys[] = {{0, 0, 0, 10}, {2, EFFECT_KEY_EASE_IN, 8, 2}};
    EffectTrackPoint track;
    EXPECT_FLOAT_EQ(EffectTrackSetKeys(&track, keys, 2), 2);
    // Time 1 of 2 is the middle, eased to 0.125, and both coordinates share that fraction: x = 0 +
    // 8 * 0.125 = 1 and y = 10 - 8 * 0.125 = 9.
    const FramePoint p = EffectTrackEvaluate(track, 1);
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 9);
}

class EffectFloaterTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_floaterNotices = 0;
        m_parent = FrameCreate(0, 0, 1, GmeffectfloaterParentProc, nullptr, u"Parent");
        FrameSetRect(m_parent, FramePoint{100, 100}, FramePoint{200, 100});
        HGrMaterial material = GrBuildColorMaterial(0xffffffff);
        m_model = GrBuildQuadModel(GrRect{0, 0, 1, 1}, 0, 0, material);
        // Only the model handle is kept, and TearDown closes it once the parent frame is
        // destroyed.
        HandleClose(material);
    }
    void TearDown() override
    {
        FrameDestroy(m_parent);
        HandleCloseSafe(m_model);
        UiTest::TearDown();
    }
    uint32_t m_parent = 0;
    HGrModel m_model = nullptr;
};

TEST_F(EffectFloaterTest, TheLongestTrackEndsItOnceAndTimeStopsThere)
{
    const EffectKeyScalar opacity[] = {{0, 0, 0}, {0.4f, EFFECT_KEY_LINEAR, 1}};
    const EffectKeyPoint position[] = {{0, 0, 0.5f, 0.5f}};
    const EffectKeyScalar scale[] = {{0, 0, 2}, {1.2f, EFFECT_KEY_LINEAR, 1}};
    // Each key array is followed by its number of keys, which must match the array's length. The
    // tracks end at 0.4, 0 and 1.2 s, so the duration is 1.2.
    EffectFloaterCreateParam param = {m_model, {0, 0, 1, 1}, {1, 1}, opacity, 2,
                                            position, 1, scale, 2};
    const uint32_t floater =
        FrameCreate(m_parent, EFFECT_FLOATER_STYLE_RELATIVE | FRAME_STYLE_FILL_PARENT, 3,
                    EffectFloaterProc, &param, u"Floater");
    ASSERT_TRUE(floater);
    EffectFloaterState state = {};
    ASSERT_TRUE(EffectFloaterGetState(floater, &state));
    EXPECT_FLOAT_EQ(state.duration, 1.2f);
    EXPECT_FLOAT_EQ(state.opacity, 0);
    EXPECT_FLOAT_EQ(state.scale, 2);
    // 0.2 s is half of the opacity track's 0.4 s, hence an opacity of 0.5.
    Step(0.2f);
    ASSERT_TRUE(EffectFloaterGetState(floater, &state));
    EXPECT_NEAR(state.opacity, 0.5f, 1e-5);
    // These steps bring the total to 2.7 s, well past 1.2, so several frames run after the end and
    // a repeated notice would show in the count.
    for (int i = 0; i < 5; ++i)
        Step(0.5f);
    ASSERT_TRUE(EffectFloaterGetState(floater, &state));
    EXPECT_TRUE(state.finished);
    EXPECT_FLOAT_EQ(state.elapsed, 1.2f);
    EXPECT_FLOAT_EQ(state.opacity, 1);
    EXPECT_FLOAT_EQ(state.scale, 1);
    EXPECT_FLOAT_EQ(state.position.x, 0.5f);
    EXPECT_EQ(s_floaterNotices, 1u);
    // The parent decides: the floater waits, showing its last state.
    EXPECT_TRUE(FrameIsValid(floater));
}

TEST_F(EffectFloaterTest, OneKeyTracksFinishOnTheFirstFrame)
{
    const EffectKeyScalar one[] = {{0, 0, 1}};
    const EffectKeyPoint position[] = {{0, 0, 0, 0}};
    EffectFloaterCreateParam param = {m_model, {0, 0, 1, 1}, {1, 1}, one, 1,
                                            position, 1, one, 1};
    const uint32_t floater =
        FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 3, EffectFloaterProc, &param, nullptr);
    // With tracks of no length the duration is 0, so a single step finishes the floater while the
    // elapsed time stays at 0.
    Step();
    EffectFloaterState state = {};
    ASSERT_TRUE(EffectFloaterGetState(floater, &state));
    EXPECT_TRUE(state.finished);
    EXPECT_FLOAT_EQ(state.elapsed, 0);
    EXPECT_EQ(s_floaterNotices, 1u);
}

TEST_F(EffectFloaterTest, UpkeepOnANonCharacterNamesNoOne)
{
    UpkeepInfoCreateParam param = {5, 1, 0};
    const uint32_t tip = FrameCreate(m_parent, 0, 2, UpkeepInfoProc, &param, u"Upkeep");
    ASSERT_TRUE(tip);
    TArray<char16_t> coded;
    CtlTextGetCoded(FrameGetChild(tip, 1), &coded);
    // The whole coded text is compared with a bare string id, so a name encoded as a parameter
    // would make this fail.
    EXPECT_EQ(UiTestCoded(coded.Ptr()), UiTestCoded(TextEncodeId(704)));
    CtlTextGetCoded(FrameGetChild(tip, 2), &coded);
    EXPECT_EQ(UiTestCoded(coded.Ptr()), UiTestCoded(TextEncodeId(1114)));
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(tip, 0)), 0xffffff80u);
}
