// The engine button.
#include "engine/controls/ctlbutton.h"
#include "tests/engine/controls/ctltestutil.h"

#include "base/rtl/array.h"

#include <map>

namespace {

// The flash-hidden flags of the captions a button was asked to draw.
std::vector<uint32_t> s_btnCaptionHidden;
// The last caption drawn for each frame id, kept apart so that several buttons can share the skin.
std::map<uint32_t, std::u16string> s_btnCaptionText;

// A skin layered on the engine button: it names CtlBtnProc as its base, notes what it is asked to
// draw and passes the message on. The box metrics are the exception, answered here without asking
// the base.
int32_t BtnSkinProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlBtnProc);
        case CTLBTN_MSG_DRAW_CAPTION: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            s_btnCaptionHidden.push_back(rec->color);
            // Copies by count, so the text need not end in a null and the string outlives the
            // message.
            s_btnCaptionText[hdr->frameId].assign(rec->text, rec->count);
            break;
        }
        case CTLBTN_MSG_GET_BOX: {
            auto* box = static_cast<CtlBtnBoxMetrics*>(out);
            *box = CtlBtnBoxMetrics{16, 16, 4};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class CtlButtonTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        // These are globals, so without clearing them a test would see captions drawn in an
        // earlier one.
        s_btnCaptionHidden.clear();
        s_btnCaptionText.clear();
        m_parent = Parent();
    }
    uint32_t Button(uint32_t styles, float x = 0, const char16_t* caption = u"OK",
                    FrameProc proc = CtlBtnProc)
    {
        const uint32_t id = Make(m_parent, proc, styles, x, 0, 100, 40);
        CtlBtnSetText(id, caption);
        return id;
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlButtonTest, AClickNeedsThePressAndTheReleaseOnTheButton)
{
    const uint32_t btn = Button(0);
    Step();
    Press(50, 20);
    EXPECT_TRUE(CtlBtnIsPushed(btn));
    // The last argument keeps the button held during the move. Leaving releases the pushed look
    // but not the press, which is why coming back further down pushes it again.
    Move(500, 500, 1);
    EXPECT_FALSE(CtlBtnIsPushed(btn));
    Release(500, 500);
    EXPECT_EQ(CtlTest::NoticesOf(btn), "");
    Press(50, 20);
    Move(500, 500, 1);
    Move(60, 20, 1);
    EXPECT_TRUE(CtlBtnIsPushed(btn)) << "back over the button";
    Release(60, 20);
    EXPECT_EQ(CtlTest::NoticesOf(btn), "6");

    const uint32_t quick = Button(CTLBTN_STYLE_ON_PRESS, 200);
    Step();
    Press(250, 20);
    EXPECT_EQ(CtlTest::NoticesOf(quick), "6");
    Release(250, 20);
    EXPECT_EQ(CtlTest::NoticesOf(quick), "6") << "the release does not click again";

    // A press that began while enabled still releases normally.
    Press(50, 20);
    FrameEnable(btn, 0);
    Release(50, 20);
    EXPECT_FALSE(CtlBtnIsPushed(btn));
    EXPECT_EQ(CtlTest::NoticesOf(btn), "6") << "a disabled button does not click";
    // A click made by code is refused as well, with 0 as the answer.
    EXPECT_EQ(CtlBtnClick(btn), 0);
}

TEST_F(CtlButtonTest, CheckBoxesToggleAndRadioGroupsKeepOneChecked)
{
    const uint32_t check = Button(CTLBTN_STYLE_CHECKBOX);
    CtlBtnClick(check);
    EXPECT_TRUE(CtlBtnGetChecked(check));
    CtlBtnClick(check);
    EXPECT_FALSE(CtlBtnGetChecked(check));
    // The notices read 7 for checked, 6 for the click and 8 for unchecked, so a change of state is
    // announced before the click that caused it.
    EXPECT_EQ(CtlTest::NoticesOf(check), "7 6 8 6");

    // Two groups; a plain button inside the first is passed over; a frame
    // that is not a button ends the walk.
    const uint32_t r0 = Button(CTLBTN_STYLE_RADIO | CTLBTN_STYLE_RADIO_FIRST);
    const uint32_t plain = Button(0);
    const uint32_t r1 = Button(CTLBTN_STYLE_RADIO);
    const uint32_t r2 = Button(CTLBTN_STYLE_RADIO);
    const uint32_t s0 = Button(CTLBTN_STYLE_RADIO | CTLBTN_STYLE_RADIO_FIRST);
    const uint32_t s1 = Button(CTLBTN_STYLE_RADIO);
    CtlBtnSetChecked(r0, true);
    CtlBtnSetChecked(s0, true);
    // Setting a radio button by code leaves its neighbours alone, so r0 and r2 are now both
    // checked, one on each side of r1. The click on r1 must therefore clear in both directions.
    CtlBtnSetChecked(r2, true); // without notification
    CtlBtnClick(r1);
    EXPECT_FALSE(CtlBtnGetChecked(r0));
    EXPECT_TRUE(CtlBtnGetChecked(r1));
    EXPECT_FALSE(CtlBtnGetChecked(r2));
    EXPECT_TRUE(CtlBtnGetChecked(s0)) << "the next group is not touched";
    EXPECT_EQ(CtlTest::NoticesOf(r1), "7 6");

    CtlBtnSetChecked(r0, true);
    CtlBtnClick(r1); // already checked: no 7, the group is still cleared
    EXPECT_EQ(CtlTest::NoticesOf(r1), "7 6 6");
    EXPECT_FALSE(CtlBtnGetChecked(r0));
    CtlBtnClick(s1);
    EXPECT_FALSE(CtlBtnGetChecked(s0)) << "backwards up to and including the first";
    EXPECT_TRUE(CtlBtnGetChecked(r1));
    // Radio buttons cleared by a neighbour's click send no 8, unlike a check box that is clicked
    // off. Joining the strings gives an empty one only if all three are empty.
    EXPECT_EQ(CtlTest::NoticesOf(r0) + CtlTest::NoticesOf(r2) + CtlTest::NoticesOf(plain), "");
}

TEST_F(CtlButtonTest, DefaultCancelAndMnemonicKeys)
{
    const uint32_t ok = Button(CTLBTN_STYLE_DEFAULT, 0, u"OK");
    const uint32_t cancel = Button(CTLBTN_STYLE_CANCEL, 100, u"Cancel");
    // The character after the underscore is the mnemonic. 49 is the character code of 1, and the
    // key works with or without Alt.
    const uint32_t one = Button(0, 200, u"_1 more");
    const uint32_t none = Button(0, 300, u"Save_");
    Step();
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_PAD_ENTER);
    EXPECT_EQ(CtlTest::NoticesOf(ok), "6 6");
    Key(CTL_KEY_ESCAPE);
    EXPECT_EQ(CtlTest::NoticesOf(cancel), "6");
    Key(49);
    Key(49, CTL_MOD_ALT);
    EXPECT_EQ(CtlTest::NoticesOf(one), "6 6");
    Key('S');
    EXPECT_EQ(CtlTest::NoticesOf(none), "") << "an underscore at the end marks nothing";

    // A new caption frees the old mnemonic.
    CtlBtnSetText(one, u"s_ave");
    // The old key adds nothing now and A adds one, so the count goes from two to three. The
    // capital key matches the small letter in the caption.
    Key(49);
    Key('A');
    EXPECT_EQ(CtlTest::NoticesOf(one), "6 6 6");

    // The focused button clicks on any key but Tab.
    FrameSetFocus(none);
    Key('X');
    Key(CTL_KEY_TAB);
    EXPECT_EQ(CtlTest::NoticesOf(none), "6");
}

TEST_F(CtlButtonTest, TheFlashFlipsTheCaptionOnFrameTime)
{
    const uint32_t btn = Button(0, 0, u"Go", BtnSkinProc);
    Step();
    EXPECT_EQ(s_btnCaptionText[btn], u"Go");
    // Drops what the first frame drew, so that the list below starts with the flash.
    s_btnCaptionHidden.clear();
    const float period = 0.5f;
    CtlBtnSetFlash(btn, &period);
    Step(0.1f);
    Step(0.5f);
    Step(0.5f);
    // The caption is hidden on the first step after the flash starts, without waiting a period;
    // the two half-second steps then show it and hide it again.
    EXPECT_EQ(s_btnCaptionHidden, (std::vector<uint32_t>{1, 0, 1}));
    const float faster = 0.25f;
    CtlBtnSetFlash(btn, &faster); // keeps the phase and the running timer
    Step(0.1f);
    EXPECT_EQ(s_btnCaptionHidden.back(), 1u);
    Step(0.5f);
    Step(0.25f);
    // The fourth entry repeats 1 because changing the period draws again in the same phase. The
    // next flip still comes from the old half-second timer, and the one after it from the
    // quarter-second period.
    EXPECT_EQ(s_btnCaptionHidden, (std::vector<uint32_t>{1, 0, 1, 1, 0, 1}));
    CtlBtnSetFlash(btn, nullptr);
    Step(0.1f);
    CtlBtnSetFlash(btn, nullptr);
    Step(1.0f);
    EXPECT_EQ(s_btnCaptionHidden.back(), 0u) << "stopping flips once; twice flips nothing";
}

TEST_F(CtlButtonTest, CodedCaptionsShowAfterDecodingAndSizeTheButton)
{
    // The caption goes in as the creation parameter and is not there until a frame has run, so the
    // first measurement sees an empty button.
    const uint32_t btn = Make(m_parent, BtnSkinProc, 0, 0, 0, 100, 40, 0, (void*)u"Open");
    FramePoint size = FrameMeasure(btn, FramePoint{0, 0});
    EXPECT_EQ(size.x, 28.0f) << "no caption yet: a square of the line height plus padding";
    Step();
    EXPECT_EQ(s_btnCaptionText[btn], u"Open");
    size = FrameMeasure(btn, FramePoint{0, 0});
    // Four characters of 10 plus 8 of padding give 48; the height is a line of 20 plus the same 8.
    EXPECT_EQ(size.x, 48.0f);
    EXPECT_EQ(size.y, 28.0f);

    const uint32_t wide = Button(0x100000, 0, u"OK");
    // The text alone would need 20 + 8 = 28. The minimum for this style is three line heights plus
    // padding, 3 * 20 + 8 = 68.
    EXPECT_EQ(FrameMeasure(wide, FramePoint{0, 0}).x, 68.0f) << "three times the height";
    const uint32_t box = Button(CTLBTN_STYLE_CHECKBOX, 0, u"OK", BtnSkinProc);
    size = FrameMeasure(box, FramePoint{0, 0});
    // The middle 20 is the skin's box of 16 and its gap of 4.
    EXPECT_EQ(size.x, 20.0f + 20 + 8) << "caption, box and gap";

    // A language change decodes again.
    FrameSetFontSet(0, FRAME_FONTS_NO_CHANGE);
    // Emptied so that the text checked below can come only from a draw after the change.
    s_btnCaptionText.clear();
    Step();
    Step();
    EXPECT_EQ(s_btnCaptionText[btn], u"Open");
}

TEST_F(CtlButtonTest, TabInADialogMovesOnWithoutClicking)
{
    const uint32_t dlg = Make(m_parent, CtlDefDlgProc, 0, 0, 0, 400, 100);
    // Check boxes make a stray click visible: if Tab counted as a click, b would end up checked.
    const uint32_t a =
        Make(dlg, CtlBtnProc, CTL_STYLE_FOCUSABLE | CTLBTN_STYLE_CHECKBOX, 0, 0, 100, 40);
    const uint32_t b =
        Make(dlg, CtlBtnProc, CTL_STYLE_FOCUSABLE | CTLBTN_STYLE_CHECKBOX, 100, 0, 100, 40);
    FrameSetFocus(b);
    // b is the last control, so Tab wraps to a.
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), a);
    EXPECT_FALSE(CtlBtnGetChecked(b));
    Key(CTL_KEY_SPACE);
    EXPECT_TRUE(CtlBtnGetChecked(a)) << "other keys click the focused button";
}
