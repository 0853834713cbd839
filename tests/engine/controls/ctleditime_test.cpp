// The edit box under the scripted input method: the input method's notices
// travel through the input queue and the event queue to the focused box, and
// the box's requests, queued on the (recording) graphics device, are carried
// out against the input method as the window's thread would.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltextbtn.h"
#include "tests/engine/controls/ctlimeflow.h"

namespace {

class CtlEditImeFlowTest : public CtlImeFlowFixture
{
  protected:
    void SetUp() override
    {
        CtlImeFlowFixture::SetUp();
        m_box = Make(Parent(), CtlEditProc, CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_ENABLE_IME,
                     100, 100, 128, 94);
        Step();
    }
    static std::u16string Text(uint32_t id)
    {
        char16_t buffer[256];
        CtlEditGetText(id, 256, buffer);
        return buffer;
    }

    uint32_t m_box = 0;
};

} // namespace

TEST_F(CtlEditImeFlowTest, ComposesConvertsAndCompletesThroughTheInputMethod)
{
    CtlEditSetText(m_box, u"ab");
    FrameSetFocus(m_box);
    Key(CTL_KEY_END, CTL_MOD_CONTROL);
    EXPECT_EQ(Pump(), "1");
    EXPECT_TRUE(ImeIsEnabled());
    ImeScriptSetOpen(true, IME_LAYER_CMODE_NATIVE);
    Pump();

    // Two clauses, the first one being converted.
    const uint8_t attrs[] = {IME_ATTR_TARGET_CONVERTED, IME_ATTR_INPUT};
    const uint32_t clauses[] = {0, 1, 2};
    ImeScriptCompose(u"\u304b\u306a", 1, attrs, clauses, 3);
    Pump();
    EXPECT_EQ(Text(m_box), u"ab\u304b\u306a");
    Step();
    EXPECT_EQ(Layer(m_box, 4).size(), 2u); // one rectangle per attribute range
    EXPECT_EQ(Layer(m_box, 8).size(), 1u); // the target clause shows selected

    // The reading window (while no list is open) and the candidate list open
    // as children; choosing a candidate reaches the input method.
    ImeScriptShowReading(u"ka", -1, false);
    Pump();
    EXPECT_NE(FrameGetChild(m_box, CTL_EDIT_CHILD_IME_READING), 0u);
    ImeScriptCloseReading();
    Pump();
    EXPECT_EQ(FrameGetChild(m_box, CTL_EDIT_CHILD_IME_READING), 0u);
    const char16_t* const candidates[] = {u"\u4eee", u"\u8377", u"\u79d1"};
    ImeScriptShowCandidates(candidates, 3, 0, 0, 3);
    Pump();
    const uint32_t list = FrameGetChild(m_box, CTL_EDIT_CHILD_IME_CANDIDATES);
    ASSERT_NE(list, 0u);
    FrameNotifyParent(FrameGetChild(list, 2 + 1), CTLSELTEXT_NOTIFY_ACTIVATE, 0, 0);
    EXPECT_EQ(Pump(), "3 2");
    EXPECT_EQ(FrameGetChild(m_box, CTL_EDIT_CHILD_IME_CANDIDATES), 0u);

    // A press in the box completes the composition and does nothing else:
    // the input method commits it where it stands, and typing goes on
    // after it.
    Click(104 + 5, 104 + 80);
    EXPECT_EQ(Pump(), "6");
    EXPECT_EQ(Text(m_box), u"ab\u304b\u306a");
    FrameOnKeyDown(FrameKeyRec{50, 0, 0});
    FrameOnChar(FrameKeyRec{u'z', 0, 0});
    FrameOnKeyUp(FrameKeyRec{50, 0, 0});
    EXPECT_EQ(Pump(), "");
    EXPECT_EQ(Text(m_box), u"ab\u304b\u306az");

    // A composition cut short by losing focus is cancelled in the input
    // method, which is disabled; the box keeps the characters as they stood.
    ImeScriptCompose(u"\u3055", 1, nullptr, nullptr, 0);
    Pump();
    CtlTest::g_notices.clear();
    FrameSetFocus(0);
    EXPECT_EQ(Pump(), "5 0");
    EXPECT_FALSE(ImeIsEnabled());
    EXPECT_EQ(Text(m_box), u"ab\u304b\u306az\u3055");
    EXPECT_EQ(CtlTest::NoticesOf(m_box), "6 8");
}
