/*
 * Checks how forms place child frames, whether defined in code or read from files. A form gives
 * each control a rectangle for a design-size parent, and its anchors decide how that rectangle
 * follows the real size. The fixture writes UTF-16 files and converts bottom-up frame rectangles
 * to the top-down offsets that forms use. Both tests call Step after applying a form and before
 * reading positions.
 */
#include "engine/frame/frame.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/base/rtl/logcapture.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class FrameFormTest : public FrameTest
{
  protected:
    // Writes a UTF-16 form file with its byte-order mark.
    std::u16string WriteForms(const std::u16string& text, const std::string& name)
    {
        const std::u16string all = u"\xFEFF" + text;
        // The byte count is twice the number of UTF-16 units. The stream is a temporary that
        // closes at the end of this statement, so the file is complete before its path is
        // returned.
        std::ofstream(m_dir.Posix(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size() * 2));
        return m_dir.Path(std::u16string(name.begin(), name.end()));
    }
    // Top-down position of a frame in its parent's client area.
    FramePoint TopLeft(uint32_t frame)
    {
        const FrameRect r = Rect(frame);
        const FrameRect p = Client(FrameGetParent(frame));
        // Tops grow upward, so a parent top of 300 and a frame top of 280 give 20.
        return FramePoint{r.left - p.left, p.top - r.top};
    }
    float Width(uint32_t frame) { return Rect(frame).right - Rect(frame).left; }

    CTestDir m_dir;
};

} // namespace

TEST_F(FrameFormTest, AnchorsStretchAndMoveControlsWithTheParent)
{
    const uint32_t parent = CreateAt(0, 0, 0, 600, 300);
    uint32_t stretch = Create(parent, 0, 1);
    uint32_t right = Create(parent, 0, 2);
    uint32_t centred = Create(parent, 0, 3);
    // The parent is 200 wider and 100 taller than the 400 by 200 design size, which gives the
    // shifts expected below.
    const FrameFormControl controls[] = {
        {1, 10, 20, 100, 50, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
        {2, 10, 20, 100, 50, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
        {3, 10, 20, 100, 50, 0, 120, 60},
        {4, 0, 0, 10, 10, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0}, // no such child
    };
    FrameDefineForm(parent, u"AnchorForm", GrDims{400, 200}, 4, controls);
    Step();
    EXPECT_EQ(Width(stretch), 300.0f) << "LR: 200 units wider";
    EXPECT_EQ(TopLeft(stretch).x, 10.0f);
    EXPECT_EQ(TopLeft(stretch).y, 20.0f) << "top-down from the parent's top";
    EXPECT_EQ(TopLeft(right).x, 210.0f) << "R: moves 200 units right";
    EXPECT_EQ(TopLeft(right).y, 120.0f) << "B: moves 100 units down";
    EXPECT_EQ(Width(centred), 120.0f) << "the minimum size wins";
    // Centred: w/2 + Pw/2 + x - Dw/2 - Fw/2 = 50 + 300 + 10 - 200 - 60.
    EXPECT_EQ(TopLeft(centred).x, 100.0f);

    // A second definition of the name changes nothing but applies the form.
    const FrameFormControl other[] = {{1, 0, 0, 5, 5, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0}};
    // Had these values replaced the first ones, stretch would be 5 wide, not 300.
    FrameDefineForm(parent, u"anchorform", GrDims{1, 1}, 1, other);
    Step();
    EXPECT_EQ(Width(stretch), 300.0f);
    EXPECT_EQ(FrameSetForm(parent, u"NoSuchForm"), nullptr);
}

TEST_F(FrameFormTest, FormFilesBindChildrenByNameAndReportBadEntries)
{
    CLogCapture log;
    // Close is anchored to the top and right, so a DefSize height of 0 does not matter to it, but
    // Footer's bottom anchor needs one.
    const std::u16string path = WriteForms(u"[Bag]\r\n"
                                           u"DefSize=300,0\r\n"
                                           u"Close=5,6,20,20,tR\r\n"
                                           u"Footer=0,4,30,10,b\r\n"
                                           u"Title=1,2,3,4,xlt\r\n",
                                           "forms.ini");
    FrameLoadFormFile(path.c_str());
    // A form of the same name in any case from a later file is skipped.
    FrameLoadFormFile(WriteForms(u"[BAG]\r\nClose=1,1,1,1,lt\r\n", "more.ini").c_str());
    EXPECT_TRUE(log.Contains("Form 'BAG' hashes to same value as an existing form."));
    EXPECT_TRUE(log.Contains("Control 'Footer' in form 'Bag' requires a non-zero 'DefSize' "
                             "height value"));
    EXPECT_FALSE(log.Contains("'Close' in form 'Bag' requires"));
    EXPECT_FALSE(log.Contains("'Title'")) << "lowercase letters count, others are ignored";

    const uint32_t parent = CreateAt(0, 100, 100, 500, 200);
    // The numbers 7 and 8 are not in the form file; only the names tie these frames to their
    // entries.
    const uint32_t close = Create(parent, 0, 7, u"close");
    const uint32_t title = Create(parent, 0, 8, u"TITLE");
    EXPECT_EQ(FrameSetForm(parent, u"bag"), std::u16string(u"bag"));
    Step();
    // This is 205: the offset of 5 plus the 200 by which the parent is wider than DefSize. The y
    // of 6 below comes from the first Bag, as the later file has 1.
    EXPECT_EQ(TopLeft(close).x, 5 + 20 + 500 - 300 - 20.0f);
    EXPECT_EQ(TopLeft(close).y, 6.0f);
    EXPECT_EQ(TopLeft(title).x, 1.0f);
    EXPECT_EQ(Width(title), 3.0f);

    FrameLoadFormFile(m_dir.Path(u"missing.ini").c_str());
    EXPECT_TRUE(log.Contains("Frame: Failed to load form file"));
}
