// The edit box that drops the keyboard focus when its input is done.
#include "game/ui/controls/uictleditrelease.h"

#include "engine/controls/ctlbase.h"
#include "engine/controls/ctledit.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// Builds a focused edit box with chosen keep flags, then checks whether a notification leaves the
// focus on it. The first test raises notifications directly, one per table row; the second gets
// there through real key presses.
class UiCtlEditReleaseTest : public CtlFixture
{
  protected:
    uint32_t Box(uint32_t keepFlags)
    {
        const uint32_t box =
            Make(Parent(), GmCtlEditReleaseFocusProc, CTL_STYLE_FOCUSABLE, 100, 100, 200, 30);
        // With zero the flags are never set, so those rows cover the box's default behaviour.
        if (keepFlags)
            FrameSetSubclassFlags(box, GmCtlEditReleaseFocusProc, keepFlags, 0);
        Step();
        FrameSetFocus(box);
        return box;
    }
};

} // namespace

TEST_F(UiCtlEditReleaseTest, FlagsKeepTheFocusPerNotification)
{
    // Each keep flag is paired with its own notification and with a different one, so a flag that
    // held the focus too broadly would fail: keep-on-Enter with Escape expects false.
    struct Case
    {
        uint32_t keep;
        uint32_t notifyId;
        bool kept;
    } cases[] = {
        {0, CTL_EDIT_NOTIFY_ENTER, false},
        {0, CTL_EDIT_NOTIFY_ESCAPE, false},
        {0, CTL_EDIT_NOTIFY_TAB, false},
        {GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_ENTER, CTL_EDIT_NOTIFY_ENTER, true},
        {GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_ENTER, CTL_EDIT_NOTIFY_ESCAPE, false},
        {GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_ESCAPE, CTL_EDIT_NOTIFY_ESCAPE, true},
        {GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_ESCAPE, CTL_EDIT_NOTIFY_TAB, false},
        {GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_TAB, CTL_EDIT_NOTIFY_TAB, true},
        {GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_TAB, CTL_EDIT_NOTIFY_ENTER, false},
        // Other notifications never touch the focus.
        {0, CTL_EDIT_NOTIFY_CHANGED, true},
        {0, CTL_EDIT_NOTIFY_FOCUS_GAINED, true},
        {0, 12, true},
    };
    for (const Case& c : cases) {
        const uint32_t box = Box(c.keep);
        // Without this, rows expecting the focus to be gone would pass on a box that never had it.
        ASSERT_EQ(FrameGetFocus(), box);
        FrameNotifyParent(box, c.notifyId, 0, 0);
        EXPECT_EQ(FrameGetFocus() == box, c.kept) << "flags " << c.keep << " notice " << c.notifyId;
        // The parent still hears of it.
        bool heard = false;
        for (const CtlTest::Notice& n : CtlTest::g_notices)
            heard |= n.childId == box && n.notifyId == c.notifyId;
        EXPECT_TRUE(heard) << c.notifyId;
        FrameDestroy(FrameGetParent(box));
        // Notification ids repeat between rows, so a record left from an earlier one could satisfy
        // the search above.
        CtlTest::g_notices.clear();
    }
}

TEST_F(UiCtlEditReleaseTest, EnterTypedInTheBoxDropsTheFocus)
{
    const uint32_t box = Box(0);
    // An ordinary key first shows that the later loss of focus comes from Enter, not from typing
    // as such.
    Key(CTL_KEY_LEFT);
    EXPECT_EQ(FrameGetFocus(), box);
    Key(CTL_KEY_ENTER);
    EXPECT_EQ(FrameGetFocus(), 0u);
}
