// The vendor item entry and the quantity spinner: the spinner's clamping,
// its steps and edit box as the player uses them, and the entry's item id.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "game/ui/game/vendor/vnitem.h"
#include "tests/game/ui/uitest.h"

#include <string>
#include <vector>

namespace {

// The values the spinner notified its parent of.
std::vector<uint32_t>& VnitemNotified()
{
    // The list outlives a single test, so the fixture clears it before each one.
    static std::vector<uint32_t> s_values;
    return s_values;
}

// Stands in for the window that owns the spinner. It swallows every notification but records only
// value changes, so a test can compare the whole list, order included; other messages go on to the
// base procedure.
int32_t VnitemParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            VnitemNotified().push_back(uint32_t(rec->param));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class VnQuantityTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        VnitemNotified().clear();
        m_parent = FrameCreate(0, 0, 500, VnitemParentProc, nullptr, u"Parent");
    }
    void TearDown() override
    {
        FrameDestroy(m_parent);
        Step();
        UiTest::TearDown();
    }
    // The record holds step, maximum and starting value, in that order. It is a copy that lives
    // only for this call, and the child id is fixed at 1, so make one spinner per test.
    uint32_t Make(VnQuantityCreate rec)
    {
        return FrameCreate(m_parent, 0, 1, VnQuantityProc, &rec, u"Quantity");
    }
    static std::u16string EditText(uint32_t spinner)
    {
        // The buffer is zeroed and the record offers one unit less than its size, which leaves
        // room for the terminator.
        char16_t text[32] = {};
        CtlEditTextRec get = {31, text};
        FrameSendMessage(FrameGetChild(spinner, VN_QUANTITY_CHILD_EDIT), CTL_EDIT_MSG_GET_TEXT,
                         &get, nullptr);
        return text;
    }
    // Raises a child's notification directly, so the spinner reacts as it would to real input
    // without any mouse or keyboard events.
    static void Notify(uint32_t spinner, uint32_t child, uint32_t id)
    {
        FrameNotifyParent(FrameGetChild(spinner, child), id, 0, 0);
    }
    uint32_t m_parent = 0;
};

TEST(VnQuantityClampTest, KeepsTheValueWithinStepAndMaximum)
{
    struct Case
    {
        // 64 bits wide so that the last case can exceed 32 bits: cut to 32 bits it would be 4 and
        // pass as a valid quantity, instead of being held at 10.
        uint64_t v;
        uint32_t s, m, want;
    } cases[] = {
        {30, 5, 12, 12}, // the maximum, not a multiple of the step
        {3, 5, 12, 5},   {11, 5, 12, 10}, {0, 1, 250, 1},
        {uint64_t(UINT32_MAX) + 5, 1, 10, 10},
    };
    // Values round down to a multiple of the step but never below one step: 11 becomes 10, while 3
    // would round to 0 and is raised to 5.
    for (const Case& c : cases)
        EXPECT_EQ(VnQuantityClamp(c.v, c.s, c.m), c.want) << c.v << " " << c.s << " " << c.m;
    EXPECT_EQ(VnQuantityParse(u"abc"), 0u);
    EXPECT_EQ(VnQuantityParse(u"42x"), 42u);
    // The parsed number must stay above the 32-bit range so that the clamp can still see it is too
    // large.
    EXPECT_GT(VnQuantityParse(u"9999999999"), uint64_t(UINT32_MAX));
}

TEST_F(VnQuantityTest, CreatedValueIsClampedAndWritten)
{
    const uint32_t q = Make({5, 12, 30});
    EXPECT_EQ(VnQuantityGetValue(q), 12u);
    EXPECT_EQ(EditText(q), u"12");
    // A lower maximum lowers the value without a notification.
    FrameSendMessage(q, VN_QUANTITY_MSG_SET_MAX, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
    EXPECT_EQ(VnQuantityGetValue(q), 7u);
    EXPECT_EQ(EditText(q), u"7");
    // Neither the clamping at creation, 30 to 12, nor the lowered maximum counts as a change to
    // report.
    EXPECT_TRUE(VnitemNotified().empty());
}

TEST_F(VnQuantityTest, SpinnerStepsNotifyOnlyChanges)
{
    const uint32_t q = Make({5, 12, 10});
    Notify(q, VN_QUANTITY_CHILD_SPINNER, CTLSCROLL_NOTIFY_LINE_DEC); // up: 15 -> 12
    EXPECT_EQ(VnQuantityGetValue(q), 12u);
    Notify(q, VN_QUANTITY_CHILD_SPINNER, CTLSCROLL_NOTIFY_LINE_INC); // down: 7 -> 5
    EXPECT_EQ(VnQuantityGetValue(q), 5u);
    Notify(q, VN_QUANTITY_CHILD_SPINNER, CTLSCROLL_NOTIFY_LINE_INC); // stays 5
    // The third step goes from 5 to 0 and is raised back to 5, so nothing changed and no third
    // entry appears.
    EXPECT_EQ(VnitemNotified(), (std::vector<uint32_t>{12, 5}));
    EXPECT_EQ(EditText(q), u"5");
}

// Typing: the value follows at once, the box shows the value again when it
// loses the focus; a number too large for the value saturates at the
// maximum instead of wrapping.
TEST_F(VnQuantityTest, EditTextSetsTheValueAndSaturates)
{
    const uint32_t q = Make({1, 250, 20});
    const uint32_t edit = FrameGetChild(q, VN_QUANTITY_CHILD_EDIT);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(u"abc"), nullptr);
    Notify(q, VN_QUANTITY_CHILD_EDIT, CTL_EDIT_NOTIFY_CHANGED);
    // Text without digits parses as 0, which the clamp raises to the step, 1.
    EXPECT_EQ(VnQuantityGetValue(q), 1u);
    Notify(q, VN_QUANTITY_CHILD_EDIT, CTL_EDIT_NOTIFY_FOCUS_LOST);
    EXPECT_EQ(EditText(q), u"1");
    // The second number is 2^32 + 1 and would wrap to 1, so it is the one that exposes a lost high
    // half.
    for (const char16_t* big : {u"9999999999", u"4294967297"}) {
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(big), nullptr);
        Notify(q, VN_QUANTITY_CHILD_EDIT, CTL_EDIT_NOTIFY_CHANGED);
        EXPECT_EQ(VnQuantityGetValue(q), 250u) << std::string(big, big + 10);
    }
    // The second large number leaves the value at 250, and losing the focus only rewrites the box,
    // so neither adds an entry.
    EXPECT_EQ(VnitemNotified(), (std::vector<uint32_t>{1, 250}));
}

TEST_F(VnQuantityTest, EntryKeepsAndForgetsItsItem)
{
    const uint32_t item = 77;
    const uint32_t entry = FrameCreate(m_parent, VN_ITEM_STYLE_DETAIL, 2, VnItemProc,
                                       const_cast<uint32_t*>(&item), u"Entry");
    uint32_t id = FrameAsk<uint32_t>(entry, VN_ITEM_MSG_GET_ID);
    EXPECT_EQ(id, item);
    FrameSendMessage(entry, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
    // The answer starts from the old id, 77, so the 0 expected below has to come from the entry
    // itself.
    id = FrameAsk<uint32_t>(entry, VN_ITEM_MSG_GET_INFO, id);
    EXPECT_EQ(id, 0u);
    // Clearing removes the item but keeps the description child, which the detail style has and
    // the plain row below lacks.
    EXPECT_TRUE(FrameGetChild(entry, VN_ITEM_CHILD_DESC));
    const uint32_t row = FrameCreate(m_parent, 0, 3, VnItemProc, nullptr, u"Row");
    EXPECT_FALSE(FrameGetChild(row, VN_ITEM_CHILD_DESC));
}
