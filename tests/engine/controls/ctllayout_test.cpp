// Layout of child frames.
#include "engine/controls/ctllayout.h"
#include "tests/engine/controls/ctltestutil.h"

#include <algorithm>

namespace {

// A child that measures as the size kept in its user data (width << 16 | height),
// within the maximum offered.
int32_t LayoutSizedProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_MEASURE: {
            const uint32_t size = FrameGetUserData(hdr->frameId);
            // The packed user data splits into 16-bit halves, so 50 x 20 is kept as 50 << 16 | 20
            // = 3276820. Clamping to the offered maximum means a layout that passes on too small a
            // limit shows up as a smaller child.
            const auto* rec = static_cast<FrameMeasureRec*>(msg);
            *rec->size = FramePoint{std::min(float(size >> 16), rec->maxWidth),
                                    std::min(float(size & 0xffff), rec->maxHeight)};
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// Gives each test a 200 x 200 parent and a layout bound to it. Children are created with a code,
// and AddFrame names them by that code, so the two must agree.
class CtlLayoutTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_frame = Make(0, CtlTest::ParentProc, 0, 0, 0, 200, 200);
        m_layout.SetFrame(m_frame);
    }
    void TearDown() override
    {
        // The layout is a member and would outlive this teardown, so it lets go of its nodes
        // before the base fixture takes down its own state.
        m_layout.Clear();
        CtlFixture::TearDown();
    }
    uint32_t Child(uint32_t code, unsigned w, unsigned h)
    {
        // The 1 x 1 starting size matches none of the expected rectangles, so a child the layout
        // fails to place is noticed. The height must stay below 65536 or it would spill into the
        // width bits.
        const uint32_t id = Make(m_frame, LayoutSizedProc, 0, 0, 0, 1, 1, code);
        FrameSetUserData(id, w << 16 | h);
        return id;
    }
    void ApplyAll()
    {
        // Rectangles are read only after the step that follows Apply.
        m_layout.Apply(FrameRect{0, 0, 200, 200});
        Step();
    }
    uint32_t m_frame = 0;
    Ui::CLayout m_layout;
};

// Compares edge by edge so a failure names the edge; exact float equality works because the
// expected edges are whole numbers.
void CtlLayoutExpect(const FrameRect& got, const FrameRect& want, const char* what)
{
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.top, want.top) << what;
}

} // namespace

// Y grows upward, so stacking starts at 200 and goes down. SetPadding takes left, bottom, right,
// top: the second child owns 164..180 and sits at 166..176 inside it.
TEST_F(CtlLayoutTest, AColumnStacksFromTheTopWithPaddings)
{
    const uint32_t a = Child(1, 50, 20);
    const uint32_t b = Child(2, 30, 10);
    const uint32_t c = Child(3, 40, 30);
    m_layout.BeginColumn();
    m_layout.AddFrame(1, 0, 0, true);
    m_layout.AddFrame(2, 0, 0, true)->SetPadding(1, 2, 3, 4);
    m_layout.AddFrame(3, 0, 0, true);
    m_layout.End();
    const FramePoint size = m_layout.Measure(FramePoint{0, 0});
    EXPECT_EQ(size.x, 50.0f);
    EXPECT_EQ(size.y, 20.0f + 16 + 30) << "heights and paddings add up";
    ApplyAll();
    CtlLayoutExpect(Rect(a), FrameRect{0, 180, 50, 200}, "first");
    CtlLayoutExpect(Rect(b), FrameRect{1, 166, 31, 176}, "second, inside its padding");
    CtlLayoutExpect(Rect(c), FrameRect{0, 134, 40, 164}, "third, below the bottom padding");
}

TEST_F(CtlLayoutTest, HiddenChildrenSpacersAndExactDims)
{
    const uint32_t a = Child(1, 50, 20);
    const uint32_t hidden = Child(2, 30, 10);
    const uint32_t kept = Child(3, 30, 10);
    const uint32_t c = Child(4, 40, 30);
    // A hidden child drops out together with its padding, unless SetKeepSpace is set: the first
    // adds nothing to the height, the second still adds its 10.
    FrameShow(hidden, 0);
    FrameShow(kept, 0);
    m_layout.BeginColumn();
    m_layout.AddFrame(1, 0, 0, true);
    m_layout.AddFrame(2, 0, 0, true)->SetPadding(5, 5, 5, 5);
    m_layout.AddFrame(3, 0, 0, true)->SetKeepSpace(true);
    m_layout.AddFixed(7, 0, 0);
    m_layout.BeginRow(0, 0, true);
    m_layout.AddFixed(15, 0, 0);
    // A zero in the dims leaves that axis as measured, so the width becomes 10 and the height
    // stays 30. The row is then 15 + 10 = 25 wide.
    m_layout.AddFrame(4, 0, 0, true)->SetDims(FramePoint{10, 0}, Ui::CLayout::DIMS_EXACT);
    m_layout.End();
    m_layout.End();
    const FramePoint size = m_layout.Measure(FramePoint{0, 0});
    EXPECT_EQ(size.x, 50.0f);
    EXPECT_EQ(size.y, 20.0f + 10 + 7 + 30);
    ApplyAll();
    CtlLayoutExpect(Rect(a), FrameRect{0, 180, 50, 200}, "first");
    CtlLayoutExpect(Rect(kept), FrameRect{0, 170, 30, 180}, "hidden but keeps its space");
    CtlLayoutExpect(Rect(c), FrameRect{15, 133, 25, 163},
                    "after the spacers: exact width 10, measured height");
}

TEST_F(CtlLayoutTest, LimitsAndTheWholeListMustBeConsumed)
{
    Child(1, 50, 20);
    Child(2, 80, 40);
    m_layout.BeginRow();
    // The first child grows from 50 x 20 to 60 x 30 and the second is cut from 80 to 70 wide. The
    // row is as high as its tallest child, 40.
    m_layout.AddFrame(1, 0, 0, true)->SetDims(FramePoint{60, 30}, Ui::CLayout::DIMS_MIN);
    m_layout.AddFrame(2, 0, 0, true)->SetDims(FramePoint{70, 0}, Ui::CLayout::DIMS_MAX);
    m_layout.End();
    FramePoint size = m_layout.Measure(FramePoint{0, 0});
    EXPECT_EQ(size.x, 60.0f + 70) << "raised to the minimum; cut to the maximum";
    EXPECT_EQ(size.y, 40.0f);

    Ui::CLayout empty;
    empty.SetFrame(m_frame);
    size = empty.Measure(FramePoint{10, 10});
    EXPECT_EQ(size.x, 0.0f);

    Ui::CLayout open;
    open.SetFrame(m_frame);
    open.BeginColumn();
    open.AddFrame(1, 0, 0, true);
    // A death test runs its statement in a child process, so the layout here is unchanged
    // afterwards and can go on to the next case: first a column left open, then a second root
    // after the closed one.
    EXPECT_DEATH(open.Apply(FrameRect{0, 0, 100, 100}), "node == NULL");
    open.End();
    open.AddFrame(2, 0, 0, true);
    EXPECT_DEATH(open.Measure(FramePoint{0, 0}), "index == m_nodes.Count\\(\\) - 1");
    EXPECT_DEATH(open.AddFixed(5, 3, 0), "FILL_H");
}
