// The progress bar and the slider.
#include "engine/controls/ctlprogress.h"
#include "tests/engine/controls/ctltestutil.h"

#include <map>

namespace {

// Last caption drawn by each bar, keyed by frame id. A bar that never draws text has no entry,
// which is what the check on the thin bar relies on.
std::map<uint32_t, std::u16string> s_progressText;

// Sits on top of the real progress procedure, notes the caption text, and still passes each
// message but the base query down, so the bar behaves as usual.
int32_t ProgressSpyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, CtlProgressProc);
    if (hdr->msgId == CTLPROGRESS_MSG_DRAW_TEXT) {
        const auto* rec = static_cast<const FrameTextRec*>(msg);
        // The text comes with a length, so exactly that many characters are copied out while the
        // message is being handled.
        s_progressText[hdr->frameId] = std::u16string(rec->text, rec->count);
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class CtlProgressTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_progressText.clear();
        m_parent = Parent();
    }
    // Reads the thumb's x offset from the translation column of its world matrix. If layer 5 does
    // not hold exactly one model the result is -1, which cannot be mistaken for a real offset, as
    // those start at 0.
    float ThumbX(uint32_t slider)
    {
        const std::vector<HGrModel> models = Layer(slider, 5);
        return models.size() == 1 ? GrRecord::GetModel(models[0])->world.m[0][3] : -1;
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlProgressTest, CaptionsFillAndRate)
{
    const uint32_t pct = Make(m_parent, ProgressSpyProc, CTL_PROGRESS_STYLE_PERCENT, 0, 0, 200, 20);
    const uint32_t of = Make(m_parent, ProgressSpyProc, CTL_PROGRESS_STYLE_OF_MAX, 0, 30, 200, 20);
    const uint32_t thin =
        Make(m_parent, ProgressSpyProc, CTL_PROGRESS_STYLE_OF_MAX, 0, 60, 200, 10);
    for (uint32_t bar : {pct, of, thin}) {
        CtlProgressSetMax(bar, 200);
        CtlProgressSetCurrent(bar, 50);
    }
    Step();
    EXPECT_EQ(s_progressText[pct], u"25%");
    EXPECT_EQ(s_progressText[of], u"50 / 200");
    EXPECT_EQ(s_progressText.count(thin), 0u) << "too thin for a line of text";
    const std::vector<HGrModel> fill = Layer(pct, 4);
    ASSERT_EQ(fill.size(), 1u);
    // 50 of 200 is a quarter, and a quarter of the 200 units of width is 50.
    EXPECT_EQ(Bounds(fill[0], false).right, 50.0f) << "a quarter of the width";
    // A bar that writes its own caption refuses a text set from outside.
    EXPECT_DEATH(CtlProgressSetCoded(pct, u"x"),
                 "!FrameTestStyles\\(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK\\)");

    // A vertical bar fills its working rectangle and turns it back upright.
    const uint32_t tall = Make(m_parent, CtlProgressProc, 0, 300, 0, 20, 100);
    CtlProgressSetPercent(tall, 30);
    Step();
    const std::vector<HGrModel> turned = Layer(tall, 4);
    ASSERT_EQ(turned.size(), 1u);
    const FrameRect work = Bounds(turned[0], false);
    // The bar is 100 high, so 30 percent is 30 units along the working rectangle's x axis, before
    // the turn.
    EXPECT_EQ(work.right - work.left, 30.0f);
    // A -1 in row 0, column 1 makes the new x equal to minus the old y, a quarter turn.
    EXPECT_EQ(GrRecord::GetModel(turned[0])->world.m[0][1], -1.0f);

    // Ten a second from 0 to 5: there after half a second, notified once.
    const uint32_t run = Make(m_parent, CtlProgressProc, 0, 0, 100, 200, 20);
    CtlProgressSetMax(run, 5);
    CtlProgressSetIncrementsPerSecond(run, 10);
    for (int i = 0; i < 3; ++i)
        Step(0.1f);
    EXPECT_EQ(CtlProgressGetCurrent(run), 3u);
    for (int i = 0; i < 5; ++i)
        Step(0.1f);
    // After 0.8 s the rate alone would give 8, but the value stops at the maximum of 5.
    EXPECT_EQ(CtlProgressGetCurrent(run), 5u);
    EXPECT_EQ(CtlTest::NoticesOf(run), "6");
    CtlProgressSetIncrementsPerSecond(run, -20);
    Step(0.1f);
    Step(0.2f);
    // At -20 a second, 0.3 s would take off 6 from 5; the unsigned value stops at 0, and reaching
    // that end sends a second 6.
    EXPECT_EQ(CtlProgressGetCurrent(run), 0u);
    EXPECT_EQ(CtlTest::NoticesOf(run), "6 6");
}

TEST_F(CtlProgressTest, SliderDragTrackWalkAndKeys)
{
    // 0..10 over 108 units: thumb 8 wide, travel 100, one value every 10 units.
    const CtlSliderRange range{0, 10};
    const uint32_t slider = Make(m_parent, CtlSliderProc, CTL_STYLE_FOCUSABLE, 100, 100, 108, 16, 0,
                                 const_cast<CtlSliderRange*>(&range));
    Step();
    // At value 0 the thumb covers x 100..108, so its centre is 104. Moves to 134 and 154 are 30
    // and 50 units away, which makes the values 3 and 5.
    Press(104, 108); // on the thumb's centre
    Move(134, 108, 1);
    Move(154, 108, 1);
    Release(154, 108);
    EXPECT_EQ(CtlSliderGetValue(slider), 5);
    EXPECT_EQ(CtlTest::NoticesOf(slider), "6 7 7 8") << "pressed, one change per move, ended";
    EXPECT_FLOAT_EQ(ThumbX(slider), 50.0f);

    // A click far right walks one step at once, then after 0.25 s one every 0.1 s.
    CtlTest::g_notices.clear();
    Press(204, 108);
    EXPECT_EQ(CtlSliderGetValue(slider), 6);
    Step(0.2f);
    // Only 0.2 s of the 0.25 s delay have passed; the next 0.05 s complete it and bring the second
    // step.
    EXPECT_EQ(CtlSliderGetValue(slider), 6);
    Step(0.05f);
    EXPECT_EQ(CtlSliderGetValue(slider), 7);
    Step(0.1f);
    EXPECT_EQ(CtlSliderGetValue(slider), 8);
    Release(204, 108);
    Step(1.0f);
    EXPECT_EQ(CtlSliderGetValue(slider), 8) << "the release stops the walk";

    FrameSetFocus(slider);
    Key(CTL_KEY_LEFT);
    Key(CTL_KEY_LEFT);
    Key(CTL_KEY_RIGHT);
    // From 8, two steps left and one right end at 7.
    EXPECT_EQ(CtlSliderGetValue(slider), 7);
    EXPECT_DEATH(CtlSliderSetValue(slider, 11), "value <= m_range.max");

    // A range of one value: position 0, the minimum, no steps.
    CtlSliderSetRange(slider, 3, 3);
    // With minimum and maximum equal the span is zero, so neither a key nor a held click has
    // anywhere to move the value.
    CtlSliderSetValue(slider, 3);
    Key(CTL_KEY_RIGHT);
    Step();
    EXPECT_EQ(CtlSliderGetValue(slider), 3);
    Click(204, 108);
    Step(1.0f);
    EXPECT_EQ(CtlSliderGetValue(slider), 3);
}
