// The bundle button follows the controlled character's bundle only, and a
// second bundle picked up does not fade it again.
#include "game/ui/game/hud/gmbundle.h"

#include "game/char/cli/charcliapi.h"
#include "tests/game/ui/uitest.h"

// Broadcasts bundle messages at a live bundle frame and reads back its item and its button's
// state. Send builds a record of two words, the agent and then the item, so the frame has to sort
// out whose bundle is meant. The one test goes through picking up, swapping and dropping, each
// also tried for another agent or a second item where that must change nothing.
class GmBundleTest : public UiTest
{
  protected:
    void Send(uint32_t msgId, uint32_t agent, uint32_t item = 0)
    {
        uint32_t rec[2] = {agent, item};
        FrameBroadcastMessage(msgId, rec, nullptr);
    }
    uint32_t Button(uint32_t frame) { return FrameGetChild(frame, GM_BUNDLE_CHILD_BUTTON); }
};

TEST_F(GmBundleTest, TheButtonFollowsTheControlledCharactersBundle)
{
    const uint32_t frame = FrameCreate(0, 0, 11, BundleProc, nullptr, u"Bundle");
    FrameSetRect(frame, FramePoint{700, 100}, FramePoint{100, 40});
    const uint32_t self = CharCliAgentGetControlled();
    ASSERT_TRUE(Button(frame));
    // The button exists before there is a bundle, but disabled and fully transparent.
    EXPECT_FALSE(FrameIsEnabled(Button(frame)));
    EXPECT_EQ(FrameGetOpacity(Button(frame)), 0.0f);

    Send(GM_BUNDLE_UI_PICKED_UP, self + 1, 5); // another agent's
    EXPECT_EQ(GmBundleGetItem(frame), 0u);
    Send(GM_BUNDLE_UI_PICKED_UP, self, 5);
    EXPECT_EQ(GmBundleGetItem(frame), 5u);
    EXPECT_TRUE(FrameIsEnabled(Button(frame)));
    Step(0.25f);
    EXPECT_EQ(FrameGetOpacity(Button(frame)), 1.0f);
    // Another bundle in hand: no fade from 0 again.
    Send(GM_BUNDLE_UI_PICKED_UP, self, 6);
    // A fade is over within the 0.25 s above; this step is short enough to catch one that began
    // again from 0.
    Step(0.05f);
    EXPECT_EQ(FrameGetOpacity(Button(frame)), 1.0f);
    EXPECT_EQ(GmBundleGetItem(frame), 6u);

    Send(GM_BUNDLE_UI_DROPPED, self + 1);
    EXPECT_EQ(GmBundleGetItem(frame), 6u);
    Send(GM_BUNDLE_UI_DROPPED, self);
    EXPECT_EQ(GmBundleGetItem(frame), 0u);
    EXPECT_FALSE(FrameIsEnabled(Button(frame)));
    Step(0.25f);
    EXPECT_EQ(FrameGetOpacity(Button(frame)), 0.0f);
    FrameDestroy(frame);
    Step(0);
}
