/*
 * Tests the message dialog by building real dialogs from style bits and looking at the child
 * frames, notices, layers and measured sizes that result. The fixture creates each dialog under
 * one parent and runs two frames before a test looks at it. Presses and clicks are then read back
 * as a string of notice numbers, and the dialog's id is checked to see whether it closed. The
 * backdrop tests read the recorded graphics models instead. The image list is set for all dialogs
 * at once, not per dialog, so the icon test releases it before it ends.
 */
#include "engine/dialog/dlgmsg.h"

#include <string>
#include <vector>

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

class DlgMsgTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    // The text travels as the untyped create parameter, which is why its const is cast away. The
    // two steps let the new dialog go through its frame updates before the caller looks at its
    // children.
    uint32_t Dialog(uint32_t styles, const char16_t* text = u"Are you sure?")
    {
        const uint32_t id =
            Make(m_parent, DlgMsgProc, styles, 200, 200, 400, 200, 0, const_cast<char16_t*>(text));
        Step();
        Step();
        return id;
    }
    // Probes the child codes 0 to 6 in rising order and joins those present without a separator,
    // so children 1, 2 and 5 give "125".
    static std::string Buttons(uint32_t dialog)
    {
        std::string codes;
        for (uint32_t code = 0; code <= 6; ++code) {
            if (FrameGetChild(dialog, code))
                codes += std::to_string(code);
        }
        return codes;
    }
    uint32_t m_parent = 0;
};

TEST_F(DlgMsgTest, ButtonsPerStyle)
{
    struct Case
    {
        uint32_t styles;
        const char* children; // child codes present, the text area (1) included
    };
    // Button 2 is there by default: style 0 gives "12". Asking for button 5 or 6 drops it unless
    // BTN_2 is set too, so BTN_5 alone gives "15". The check box does not count as a button here:
    // it adds 3 and leaves the default 2 in place.
    const Case cases[] = {
        {0, "12"},
        {DLG_MSG_STYLE_BTN_5, "15"},
        {DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2, "125"},
        {DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4, "146"},
        {DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_2, "1246"},
        {DLG_MSG_STYLE_BTN_CHECK, "123"},
        {DLG_MSG_STYLE_ICON_0, "012"},
    };
    for (const Case& c : cases) {
        const uint32_t dialog = Dialog(c.styles);
        EXPECT_EQ(Buttons(dialog), c.children) << std::hex << c.styles;
        FrameDestroy(dialog);
    }
}

TEST_F(DlgMsgTest, ButtonPressNotifiesAndCloses)
{
    const uint32_t dialog = Dialog(DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2);
    CtlBtnClick(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_5));
    // The notices are looked up by id, which still works although the press has already destroyed
    // the dialog.
    EXPECT_EQ(CtlTest::NoticesOf(dialog), "10");
    EXPECT_FALSE(FrameIsValid(dialog));

    // With KEEP_OPEN the same kind of press only notifies. The string keeps the order of events: 8
    // from the check box, then 7 from button 2.
    const uint32_t kept = Dialog(DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_BTN_CHECK);
    CtlBtnClick(FrameGetChild(kept, DLG_MSG_CHILD_CHECK));
    EXPECT_TRUE(DlgMsgIsChecked(kept));
    CtlBtnClick(FrameGetChild(kept, DLG_MSG_CHILD_BTN_2));
    EXPECT_EQ(CtlTest::NoticesOf(kept), "8 7");
    EXPECT_TRUE(FrameIsValid(kept));
    DlgMsgSetChecked(kept, false);
    EXPECT_FALSE(DlgMsgIsChecked(kept));
}

TEST_F(DlgMsgTest, AnchorClickNotifiesItsId)
{
    const uint32_t dialog = Dialog(0, u"See <a=12>the terms</a>.");
    Step();
    // Drops whatever was recorded while the dialog was built, so that only the click counts.
    CtlTest::g_notices.clear();
    // The text starts at the top-left of the text area: "See " is 40 wide.
    const FrameRect text = Rect(FrameGetChild(dialog, DLG_MSG_CHILD_TEXT));
    // 5 units into the anchor, past the 40 of "See ". Y grows upwards, so top - 10 lies inside the
    // first line.
    Click(text.left + 40 + 5, text.top - 10);
    EXPECT_EQ(CtlTest::NoticesOf(dialog), "6");
    for (const CtlTest::Notice& n : CtlTest::g_notices) {
        if (n.notifyId == DLG_MSG_NOTIFY_ANCHOR) {
            EXPECT_EQ(n.param, 12u);
        }
    }
    EXPECT_FALSE(FrameIsValid(dialog));
}

// A look over the box whose art reaches 3 past its sides, 5 below and 12
// above.
int32_t DlgMsgTestOutsetProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == DLG_MSG_MSG_GET_PROCS) {
        // The order is left, bottom, right, top, with outward being negative for the first two.
        // Other messages go on to the base procedure, so the dialog otherwise behaves as usual.
        static_cast<DlgMsgProcsRec*>(out)->backdropOutset = FrameRect{-3, -5, 3, 12};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The box stands on an opaque backdrop over its whole rectangle, in its
// lowest layer (its children, the text and buttons, draw over it): nothing
// behind it shows through.
TEST_F(DlgMsgTest, TheBoxIsOpaqueUnderWhatItSays)
{
    const uint32_t dialog = Dialog(DLG_MSG_STYLE_BTN_5);
    const std::vector<HGrModel> backdrop = Layer(dialog, DLG_MSG_BACKDROP_LAYER);
    ASSERT_EQ(backdrop.size(), 1u);
    const GrRecord::ModelInfo* model = GrRecord::GetModel(backdrop[0]);
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(model->materialSerial);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->color, DLG_MSG_BACKDROP_COLOR);
    // Opaque needs both: the top byte of the material's colour is its alpha, and the model has an
    // alpha of its own.
    EXPECT_EQ(material->color >> 24, 0xFFu);
    EXPECT_EQ(model->alpha, 255u);
    const FrameRect box = Rect(dialog), covered = Bounds(backdrop[0], false);
    EXPECT_NEAR(covered.right - covered.left, box.right - box.left, 1.0f);
    EXPECT_NEAR(covered.top - covered.bottom, box.top - box.bottom, 1.0f);

    // A look whose art reaches past the box has the backdrop under all of it.
    const uint32_t skinned = Dialog(DLG_MSG_STYLE_BTN_5);
    FrameSubclass(skinned, DlgMsgTestOutsetProc, 0);
    // The backdrop was already built when the look was added, so the content has to be invalidated
    // and a frame run before the outset shows.
    FrameInvalidateContent(skinned);
    Step();
    const std::vector<HGrModel> grown = Layer(skinned, DLG_MSG_BACKDROP_LAYER);
    ASSERT_EQ(grown.size(), 1u);
    const FrameRect wide = Bounds(grown[0], false);
    // Both dialogs are created with the same rectangle, so the first one's box serves as the
    // reference. The outset adds 3 + 3 = 6 to the width and 5 + 12 = 17 to the height: 400 x 200
    // becomes 406 x 217.
    EXPECT_NEAR(wide.right - wide.left, box.right - box.left + 6, 1.0f);
    EXPECT_NEAR(wide.top - wide.bottom, box.top - box.bottom + 17, 1.0f);
}

TEST_F(DlgMsgTest, MeasureIsAtLeast330By130)
{
    const uint32_t small = Dialog(0, u"Hi");
    const FramePoint size = FrameMeasure(small, FramePoint{1000, 1000});
    EXPECT_EQ(size.x, 330);
    EXPECT_EQ(size.y, 130);
    const uint32_t wide = Dialog(DLG_MSG_STYLE_WIDE, u"A much longer message that does not fit on "
                                                     u"one line of a normal dialog at all");
    const FramePoint big = FrameMeasure(wide, FramePoint{1000, 1000});
    EXPECT_GT(big.x, 330);
    // The wide style stops at 560 even though 1000 is on offer.
    EXPECT_LE(big.x, 560);
}

} // namespace

TEST_F(DlgMsgTest, IconComesFromTheImageList)
{
    // Without a list the icon shows nothing.
    uint32_t dialog = Dialog(DLG_MSG_STYLE_ICON_2);
    uint32_t icon = FrameGetChild(dialog, DLG_MSG_CHILD_ICON);
    ASSERT_NE(icon, 0u);
    EXPECT_TRUE(Layer(icon, CTLIMG_LAYER).empty());
    FrameDestroy(dialog);

    HFrameImageList list = FrameImageListCreate(0, 1, 0, GrDims{32, 32});
    for (int i = 0; i < 3; ++i)
        FrameImageListAllocIndex(list);
    DlgMsgSetImageList(list);
    HandleClose(list); // the dialogs keep their own reference
    // A new dialog is needed here: the earlier one was made, and destroyed, before there was a
    // list.
    dialog = Dialog(DLG_MSG_STYLE_ICON_2);
    icon = FrameGetChild(dialog, DLG_MSG_CHILD_ICON);
    EXPECT_EQ(Layer(icon, CTLIMG_LAYER).size(), 1u);
    // Setting another list releases the old reference; releasing the list
    // (twice is harmless) leaves the icons already shown alone.
    HFrameImageList again = FrameImageListCreate(0, 1, 0, GrDims{16, 16});
    DlgMsgSetImageList(again);
    HandleClose(again);
    DlgMsgReleaseImageList();
    DlgMsgReleaseImageList();
    Step();
    EXPECT_EQ(Layer(icon, CTLIMG_LAYER).size(), 1u);
}
