/*
 * Tests the mark-up text control as a whole, from coded text to child frames. TextMl creates the
 * control with its text as the create parameter and runs two frames; the tests then look up the
 * anchor and image children by id and compare rectangles, notices and build counts. The parent's
 * proc adds reported anchors to a shared string and hands every message on to CtlTest::ParentProc,
 * so notices are recorded as usual. SetUp empties that string, and within a test it only grows.
 */
#include "engine/controls/ctltextmlctl.h"

#include <string>

#include "engine/controls/ctltextml.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

std::u16string s_textMlReported;

int32_t TextMlReportParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == CTLTEXTML_NOTIFY_ANCHORS) {
            // The data field carries a pointer to the control's list. Its texts are copied during
            // the call, so no pointer into the list is kept.
            const auto* list = reinterpret_cast<const TArray<ArrayPair>*>(rec->data);
            for (unsigned i = 0; i < list->Count(); ++i) {
                // Makes one digit, so it suits values 0 to 9: value 1 with the text "one" becomes
                // "1:one ".
                s_textMlReported += char16_t(u'0' + (*list)[i].value);
                s_textMlReported += u':';
                s_textMlReported += static_cast<const char16_t*>((*list)[i].block);
                s_textMlReported += u' ';
            }
        }
    }
    return CtlTest::ParentProc(hdr, msg, out);
}

class CtlTextMlCtlTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_textMlReported.clear();
        m_parent = Make(0, TextMlReportParentProc, 0, 0, 0, 1024, 768);
    }
    uint32_t TextMl(const char16_t* coded, uint32_t styles = 0)
    {
        const uint32_t id = Make(m_parent, CtlTextMlProc, styles, 100, 100, 300, 100, 0,
                                 const_cast<char16_t*>(coded));
        FrameSubclass(id, CtlTest::CountingProc, 0);
        // Children and their rectangles are read after two Steps throughout this file; reported
        // anchors are there after one.
        Step();
        Step();
        return id;
    }
    uint32_t m_parent = 0;
};

TEST_F(CtlTextMlCtlTest, AnchorsBecomeButtonsAndReportClicks)
{
    const uint32_t ml = TextMl(u"Read the <a=4 text=rules>rules</a> first.");
    TArray<char16_t> text;
    CtlTextMlGetText(ml, &text);
    // The text comes back as mark-up, with its tags, not as it is shown.
    EXPECT_EQ(std::u16string(text.Ptr()), u"Read the <a=4 text=rules>rules</a> first.");
    const uint32_t anchor = FrameGetChild(ml, CTLTEXTML_CHILD_ANCHOR);
    ASSERT_NE(anchor, 0u);
    const FrameRect r = Rect(anchor);
    EXPECT_FLOAT_EQ(r.left, 100 + 90); // after "Read the "
    EXPECT_FLOAT_EQ(r.right - r.left, 50);
    char16_t buffer[32];
    CtlTextMlGetAnchorText(ml, 4, 32, buffer);
    EXPECT_EQ(std::u16string(buffer), u"rules");
    CtlTextMlGetAnchorParam(ml, 4, 32, buffer);
    EXPECT_EQ(std::u16string(buffer), u"rules");
    // Drops the notices of the set-up, so that only those of the click are compared.
    CtlTest::g_notices.clear();
    Click(r.left + 5, (r.bottom + r.top) / 2);
    ASSERT_FALSE(CtlTest::g_notices.empty());
    EXPECT_EQ(CtlTest::NoticesOf(ml), "7");
    // The click lands on the child button, but the notice comes from the control and carries the
    // anchor's value from the tag.
    EXPECT_EQ(CtlTest::g_notices.back().param, 4u);

    // Measure: one line of the 21 characters shown.
    const FramePoint size = FrameMeasure(ml, FramePoint{1000, 1000});
    // "Read the " is 9, "rules" 5 and " first." 7.
    EXPECT_EQ(size.x, 10 * 21);
    EXPECT_EQ(size.y, 20);
}

TEST_F(CtlTextMlCtlTest, ReportedAnchorsAndUnchangedColours)
{
    const uint32_t ml = TextMl(u"<a=1>one</a> and <a=2>two</a>", CTLTEXTML_STYLE_REPORT_ANCHORS);
    EXPECT_EQ(s_textMlReported, u"1:one 2:two ");
    // With the report style the parent gets the list and no button is made.
    EXPECT_EQ(FrameGetChild(ml, CTLTEXTML_CHILD_ANCHOR), 0u);

    // The first change may build, so the count is taken after it; only the repeated colour must
    // leave it alone.
    CtlTextMlSetAnchorColor(ml, 0xff112233);
    Step();
    const unsigned builds = CtlTest::Builds(ml);
    CtlTextMlSetAnchorColor(ml, 0xff112233);
    Step();
    EXPECT_EQ(CtlTest::Builds(ml), builds);

    CtlTextMlSetCoded(ml, u"new <a=3>three</a>");
    Step();
    // Only the new text's anchor is added, so the earlier ones were not reported again.
    EXPECT_EQ(s_textMlReported, u"1:one 2:two 3:three ");
}

} // namespace

TEST_F(CtlTextMlCtlTest, ImageFilesByIndexAndListBullet)
{
    // Image files by index; one that cannot be read leaves its index empty.
    GrRecord::SetMissingFile(u"missing.tga", true);
    const uint32_t ml = TextMl(u"");
    const char16_t* const files[] = {u"pic.tga", u"missing.tga"};
    // The first tag names the file that cannot be read. If it made an image, the first child would
    // be 20 x 20 and not the 10 x 12 checked below.
    CtlTextMlSetCodedImages(ml, u"<img=1 size=(20,20)><img=0 size=(10,12)>", 2, files);
    Step();
    Step();
    // Lifted once the files have been loaded, so the name does not stay missing for later tests.
    GrRecord::SetMissingFile(u"missing.tga", false);
    const uint32_t image = FrameGetChild(ml, CTLTEXTML_CHILD_IMAGE);
    ASSERT_NE(image, 0u);
    FrameRect r = Rect(image);
    EXPECT_FLOAT_EQ(r.right - r.left, 10);
    EXPECT_FLOAT_EQ(r.top - r.bottom, 12);
    EXPECT_EQ(GrRecord::FileTextureCount(u"pic.tga"), 1u);
    // A plain coded text releases the images.
    CtlTextMlSetCoded(ml, u"none");
    Step();
    EXPECT_EQ(FrameGetChild(ml, CTLTEXTML_CHILD_IMAGE), 0u);

    // The bullet sits left of the indented item: x = left - 16 - h/2 + 3h,
    // its bottom 16 below the line top, moved by the offset.
    CtlTextMlSetBullet(u"bullet.tga", FramePoint{16, 16}, FramePoint{0, 0}, FramePoint{16, 16},
                       FramePoint{0, 3});
    CtlTextMlSetCoded(ml, u"<li>item</li>");
    Step();
    Step();
    const uint32_t bullet = FrameGetChild(ml, CTLTEXTML_CHILD_IMAGE);
    ASSERT_NE(bullet, 0u);
    r = Rect(bullet);
    // 100 is the control's left edge and 20 the line height h, which gives 134.
    EXPECT_FLOAT_EQ(r.left, 100 - 16 - 10 + 60);
    EXPECT_FLOAT_EQ(r.right - r.left, 16);
    // The line top is at 200, the control's top edge. A bullet 16 high with its bottom 16 below
    // that has its top at 200, and the offset adds 3.
    EXPECT_FLOAT_EQ(r.top, 200 + 3);
    CtlTextMlSetCoded(ml, u"<li size=(8,8)>item");
    Step();
    Step();
    r = Rect(FrameGetChild(ml, CTLTEXTML_CHILD_IMAGE));
    // A size in the tag itself goes before the bullet's own 16.
    EXPECT_FLOAT_EQ(r.right - r.left, 8);
    // The bullet is set without naming a control, so it has to be taken back here or it would stay
    // set after this test. Without a file, a list item gets no image.
    CtlTextMlSetBullet(nullptr, FramePoint{}, FramePoint{}, FramePoint{}, FramePoint{});
    CtlTextMlSetCoded(ml, u"<li>item");
    Step();
    Step();
    EXPECT_EQ(FrameGetChild(ml, CTLTEXTML_CHILD_IMAGE), 0u);
}
