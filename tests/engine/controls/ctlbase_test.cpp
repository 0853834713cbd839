// Control base: focus by click and Tab, dialogs, instance slots.
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlinstance.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// Builds small frame trees for the focus tests. Parent 0 puts a frame outside any dialog, and
// controls overlap at x 0 unless told otherwise, which does not matter to tests that move the
// focus by key.
class CtlBaseTest : public CtlFixture
{
  protected:
    uint32_t Dialog(uint32_t parent, uint32_t styles = 0)
    {
        return Make(parent, CtlDefDlgProc, styles, 0, 0, 500, 500);
    }
    uint32_t Ctl(uint32_t parent, uint32_t styles = CTL_STYLE_FOCUSABLE, float x = 0)
    {
        return Make(parent, CtlDefProc, styles, x, 0, 10, 10);
    }
    // The focus after each key, as the indexes of `frames` (-1 for others).
    std::vector<int> Walk(const std::vector<uint32_t>& frames, unsigned keys, uint32_t modifiers)
    {
        // The keys are sent one after another, so each starts from the focus the previous one
        // left, and a second Walk continues where the first stopped.
        std::vector<int> out;
        for (unsigned i = 0; i < keys; ++i) {
            Key(CTL_KEY_TAB, modifiers);
            int found = -1;
            for (unsigned j = 0; j < frames.size(); ++j) {
                if (frames[j] == FrameGetFocus())
                    found = int(j);
            }
            out.push_back(found);
        }
        return out;
    }
};

// Keeps the creation parameter it was handed, so the slot test can check which pointer arrives.
class CtlBaseProbe : public CtlInstance<CtlBaseProbe>
{
  public:
    void OnCreate(const FrameMsgHdr*, void* createParam) override { m_param = createParam; }
    void* m_param = nullptr;
};

} // namespace

TEST_F(CtlBaseTest, TabWalksTheDialogInOrderAndWraps)
{
    const uint32_t dlg = Dialog(0);
    const uint32_t a = Ctl(dlg);
    const uint32_t box = Ctl(dlg); // a focusable container
    const uint32_t inner = Ctl(box);
    Ctl(box, 0); // not focusable
    const uint32_t disabled = Ctl(dlg);
    FrameEnable(disabled, 0);
    const uint32_t hidden = Ctl(dlg);
    FrameShow(hidden, 0);
    const uint32_t off = Ctl(dlg, 0); // a disabled container's child is skipped
    Ctl(off);
    FrameEnable(off, 0);
    const uint32_t last = Ctl(dlg);
    // Walk reports positions in this list: a is 0, box 1, inner 2 and last 3. The disabled, hidden
    // and unfocusable frames are left out, so landing on one would show as -1.
    const std::vector<uint32_t> order{a, box, inner, last};

    FrameSetFocus(a);
    // A container's children come before it; leaving them goes past it.
    EXPECT_EQ(Walk(order, 3, 0), (std::vector<int>{2, 3, 0})) << "wraps to the first";
    // The focus is back on a here, so going backwards wraps to last, then reaches inner, then a.
    // The box is passed over in this direction too.
    EXPECT_EQ(Walk(order, 3, CTL_MOD_SHIFT), (std::vector<int>{3, 2, 0}));
    FrameEnable(inner, 0);
    EXPECT_EQ(Walk(order, 1, 0), std::vector<int>{1}) << "the container once its child is out";
    // The focus already rests on box, so 1 each time means that Tab with these modifiers moved
    // nothing.
    for (uint32_t mods : {CTL_MOD_CONTROL, CTL_MOD_ALT, CTL_MOD_SHIFT | CTL_MOD_CONTROL})
        EXPECT_EQ(Walk(order, 1, mods), std::vector<int>{1}) << mods;
}

TEST_F(CtlBaseTest, TabStaysInTheInnermostDialog)
{
    const uint32_t outer = Dialog(0);
    const uint32_t before = Ctl(outer);
    const uint32_t dlg = Dialog(outer);
    const uint32_t first = Ctl(dlg);
    const uint32_t second = Ctl(dlg);
    // Together with the control before the inner dialog, this gives Tab somewhere to go on either
    // side if it left dlg.
    Ctl(outer);
    FrameSetFocus(second);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), first);
    Key(CTL_KEY_TAB, CTL_MOD_SHIFT);
    EXPECT_EQ(FrameGetFocus(), second);

    // The only focusable control keeps the focus; outside a dialog Tab does nothing.
    FrameEnable(first, 0);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), second);
    const uint32_t loose = Ctl(0);
    // A second loose control, so that the focus staying put is not merely for want of another
    // candidate.
    Ctl(0);
    FrameSetFocus(loose);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), loose);
    (void)before;
}

TEST_F(CtlBaseTest, ADialogHandsItsFocusToItsFirstFocusableControl)
{
    const uint32_t dlg = Dialog(0);
    // An unfocusable first child shows that the dialog looks for the first control that can take
    // the focus, not for its first child.
    Ctl(dlg, 0);
    const uint32_t target = Ctl(dlg);
    FrameSetFocus(dlg);
    EXPECT_EQ(FrameGetFocus(), target);

    const uint32_t empty = Dialog(0);
    Ctl(empty, 0);
    // The focus was on target until now; the result of 0 shows that it is dropped rather than left
    // where it was.
    FrameSetFocus(empty);
    EXPECT_EQ(FrameGetFocus(), 0u) << "nothing focusable: no focus at all";
}

TEST_F(CtlBaseTest, OnlyALeftClickOnAFocusableControlTakesFocus)
{
    const uint32_t dlg = Dialog(0);
    const uint32_t plain = Make(dlg, CtlDefProc, 0, 0, 0, 50, 50);
    const uint32_t target = Make(dlg, CtlDefProc, CTL_STYLE_FOCUSABLE, 100, 0, 50, 50);
    // Asks for right-button input on target, so that the right click below tests the focus rule on
    // a control that listens for that button.
    FrameSetMouseFlags(target, FRAME_MOUSE_RIGHT, 0);
    Step();
    FrameSetFocus(0);
    Click(25, 25);
    // This rules out plain itself and leaves open whether the click gives the focus to some other
    // frame.
    EXPECT_NE(FrameGetFocus(), plain);
    FrameSetFocus(0);
    Click(125, 25, 2);
    EXPECT_EQ(FrameGetFocus(), 0u);
    Click(125, 25);
    EXPECT_EQ(FrameGetFocus(), target);
}

TEST_F(CtlBaseTest, ADialogsEnabledStateReachesItsDescendants)
{
    const uint32_t dlg = Dialog(0);
    const uint32_t box = Ctl(dlg, 0);
    const uint32_t deep = Ctl(box);
    const uint32_t own = Ctl(dlg, FRAME_STYLE_POPUP_ROOT);
    const uint32_t ownChild = Ctl(own);
    const uint32_t single = Ctl(dlg);
    // Disabled on its own before the dialog is, to show that enabling the dialog sets its
    // descendants' state and does not bring back what they had.
    FrameEnable(single, 0);

    FrameEnable(dlg, 0);
    EXPECT_FALSE(FrameIsEnabled(box));
    EXPECT_FALSE(FrameIsEnabled(deep));
    EXPECT_TRUE(FrameIsEnabled(own)) << "an own top-level root is left alone";
    EXPECT_TRUE(FrameIsEnabled(ownChild));
    FrameEnable(dlg, 1);
    EXPECT_TRUE(FrameIsEnabled(deep));
    EXPECT_TRUE(FrameIsEnabled(single)) << "also those disabled one by one before";
}

TEST_F(CtlBaseTest, InstanceSlotRules)
{
    void* slot = nullptr;
    int param = 7;
    void* paramPtr = &param;
    FrameMsgHdr hdr{5, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    // The parameter is passed by address: Create gets a pointer to paramPtr, and OnCreate sees the
    // value in it, which is &param.
    CtlBaseProbe* probe = CtlBaseProbe::Create(&hdr, &paramPtr);
    EXPECT_EQ(slot, probe);
    EXPECT_EQ(probe->m_frameId, 5u);
    EXPECT_EQ(probe->m_param, &param);
    EXPECT_EQ(CtlBaseProbe::Ptr(&hdr), probe);
    // A filled slot must not be created into again. The death test runs in a child process, so the
    // probe is still in this process's slot for Destroy. The backslashes make the star literal in
    // the pattern.
    EXPECT_DEATH(CtlBaseProbe::Create(&hdr, nullptr), "!\\*hdr.param");
    CtlBaseProbe::Destroy(&hdr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_DEATH(CtlBaseProbe::Ptr(&hdr), "\\*hdr.param");
    // Here the header has no slot at all, a different failure from the empty slot above.
    FrameMsgHdr none{5, FRAME_MSG_CREATE, nullptr, 0, 0, 0};
    EXPECT_DEATH(CtlBaseProbe::Ptr(&none), "hdr.param");
}
