// Frame timers and state bits.
#include <cmath>

#include "tests/engine/frame/frtestutil.h"

using FrTest::g_handlers;
using FrTest::g_log;

namespace {

// Records every timer a frame receives.
std::vector<std::pair<uint32_t, float>> s_timers;

// Replaces whatever handler the frame had. The message still goes on to the base procedure after
// it is recorded, so the frame behaves as it would without the recorder.
void RecordTimers(uint32_t frameId)
{
    g_handlers[frameId] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_TIMER) {
            auto* rec = static_cast<FrameTimerRec*>(msg);
            s_timers.push_back({rec->timerId, rec->elapsed});
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
}

class FrameStateTest : public FrameTest {
protected:
    void SetUp() override
    {
        // The list lives at file scope and outlasts a test, so entries of the test before would
        // otherwise shift the indexes checked below.
        s_timers.clear();
        FrameTest::SetUp();
    }
};

} // namespace

TEST_F(FrameStateTest, TimersFireOnceWithTheirOvershoot)
{
    uint32_t frame = Create(0);
    RecordTimers(frame);
    FrameSetTimer(frame, 1, 0);
    FrameSetTimer(frame, 2, 1.0f);
    // Timer 1 has no delay and is due at the first advance, while timer 2 waits until 1.2 s have
    // gathered. The elapsed value counts from the moment the timer was set, so timer 2 reports 1.2
    // and not the 0.2 past its due time.
    FrTimersAdvance(0.4f);
    ASSERT_EQ(s_timers.size(), 1u);
    EXPECT_EQ(s_timers[0].first, 1u);
    EXPECT_FLOAT_EQ(s_timers[0].second, 0.4f);
    FrTimersAdvance(0.4f);
    EXPECT_EQ(s_timers.size(), 1u);
    FrTimersAdvance(0.4f);
    ASSERT_EQ(s_timers.size(), 2u);
    EXPECT_EQ(s_timers[1].first, 2u);
    EXPECT_NEAR(s_timers[1].second, 1.2f, 1e-5f);
    FrTimersAdvance(5);
    EXPECT_EQ(s_timers.size(), 2u) << "a timer fires once";
}

TEST_F(FrameStateTest, KillRemovesEveryTimerOfTheId)
{
    uint32_t frame = Create(0);
    RecordTimers(frame);
    FrameSetTimer(frame, 7, 0.1f);
    FrameSetTimer(frame, 7, 0.2f);
    FrameSetTimer(frame, 8, 0.1f);
    FrameKillTimer(frame, 7);
    // No timer has this id. The call must do nothing, and timer 8 must still fire below.
    FrameKillTimer(frame, 99);
    FrTimersAdvance(1);
    ASSERT_EQ(s_timers.size(), 1u);
    EXPECT_EQ(s_timers[0].first, 8u);

    // Without the kill both timers of one id fire, the most recently set first.
    s_timers.clear();
    FrameSetTimer(frame, 7, 0.1f);
    FrameSetTimer(frame, 7, 0.2f);
    FrTimersAdvance(1);
    ASSERT_EQ(s_timers.size(), 2u);
    EXPECT_FLOAT_EQ(s_timers[0].second, 1.0f);
    // The statement runs in a child process, so the failing assertion does not end this test. The
    // text is a regular expression, which is why the parentheses in the next check are escaped.
    EXPECT_DEATH(FrameSetTimer(frame, 1, -1), "seconds >= 0");
    EXPECT_DEATH(FrameSetTimer(frame, 1, INFINITY), "seconds < \\(float\\)HUGE_VAL");
}

TEST_F(FrameStateTest, FrameDestroyedByItsTimerLeavesTheOthersRunning)
{
    uint32_t doomed = Create(0), other = Create(0);
    // The base procedure is called even after the frame has destroyed itself, so the header must
    // stay usable until the handler returns.
    g_handlers[doomed] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_TIMER)
            FrameDestroy(hdr->frameId);
        return FrameCallBaseProc(hdr, msg, out);
    };
    RecordTimers(other);
    FrameSetTimer(other, 1, 0);
    FrameSetTimer(doomed, 1, 0);
    // Whichever of the two timers comes first destroys the frame. The other must then be dropped
    // without disturbing the timer of the second frame.
    FrameSetTimer(doomed, 2, 0);
    FrTimersAdvance(0.1f);
    EXPECT_FALSE(FrameIsValid(doomed));
    EXPECT_EQ(s_timers.size(), 1u);

    // A periodic timer set again from its handler waits for the next step.
    g_handlers[other] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_TIMER) {
            s_timers.push_back({static_cast<FrameTimerRec*>(msg)->timerId, 0});
            // The new timer has no delay either. If it could fire in the step that set it, the
            // handler would be called again and again; waiting gives one entry per advance, two in
            // all.
            FrameSetTimer(hdr->frameId, 1, 0);
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    FrameSetTimer(other, 1, 0);
    s_timers.clear();
    FrTimersAdvance(0.1f);
    FrTimersAdvance(0.1f);
    EXPECT_EQ(s_timers.size(), 2u);
    // Each firing leaves another timer pending, so the last one is removed here.
    FrameKillTimer(other, 1);
}

TEST_F(FrameStateTest, StateChangeSetsClearsAndToggles)
{
    uint32_t frame = Create(0);
    Frame* f = FrameLookup(frame);
    const uint32_t before = f->state.Get();
    // The arguments after the frame are the bits to set, to clear and to toggle. The bit is set
    // first and then toggled off again; the other order would leave it set.
    FrameStateChange(f, FRAME_STATE_DISABLED, 0, FRAME_STATE_DISABLED);
    EXPECT_EQ(f->state.Get(), before);
    FrameStateChange(f, 0x100000, 0, 0);
    FrameStateChange(f, 0, 0x100000, 0);
    EXPECT_EQ(f->state.Get(), before);
}

TEST_F(FrameStateTest, VisibilityAndEnabledLookUpTheTree)
{
    uint32_t top = Create(0);
    uint32_t popup = Create(top, FRAME_STYLE_POPUP_ROOT);
    uint32_t leaf = Create(popup);
    uint32_t plain = Create(top);
    // Hiding the top frame hides the leaf below the popup root too. The visibility walk passes the
    // popup root, unlike the walk for the enabled state below.
    FrameStateChange(FrameLookup(top), FRAME_STATE_TRANSPARENT, 0, 0);
    EXPECT_FALSE(FrameIsVisible(leaf));
    EXPECT_FALSE(FrameIsVisible(plain));
    FrameStateChange(FrameLookup(top), 0, FRAME_STATE_TRANSPARENT, 0);
    EXPECT_TRUE(FrameIsVisible(leaf));

    g_log.clear();
    // The return value is the state after the call. The message goes out only on a change, so the
    // second call further down leaves the count at 1.
    EXPECT_EQ(FrameEnable(top, 0), 0);
    EXPECT_EQ(FrTest::Count(top, FRAME_MSG_ENABLE), 1u);
    EXPECT_FALSE(FrameIsEnabledEffective(plain));
    EXPECT_TRUE(FrameIsEnabledEffective(leaf)) << "the popup root stops the walk";
    // This asks for the frame's own bit, which disabling the parent does not touch.
    EXPECT_TRUE(FrameIsEnabled(plain));
    EXPECT_EQ(FrameEnable(top, 0), 0) << "unchanged: the current state";
    EXPECT_EQ(FrTest::Count(top, FRAME_MSG_ENABLE), 1u);

    EXPECT_EQ(FrameShow(plain, 1), 1);
    EXPECT_EQ(FrTest::Count(plain, FRAME_MSG_SHOW), 0u);
    FrameShow(plain, 0);
    EXPECT_FALSE(FrameIsShown(plain));
    EXPECT_EQ(FrTest::Count(plain, FRAME_MSG_SHOW), 1u);
}
