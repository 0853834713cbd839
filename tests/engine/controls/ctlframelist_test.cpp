// The frame list and the selectable frame list.
#include "engine/controls/ctlframelist.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// Items measure 50 x (10 + code % 10); they sort by code / 10.
int32_t ListItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureRec*>(msg)->size =
                FramePoint{50, float(10 + FrameGetCode(hdr->frameId) % 10)};
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// Answers 1 when a belongs after b and 0 otherwise, never a negative. Two items of the same ten,
// such as 21 and 20, give 0 both ways round (2 > 2 is false), and the list must then keep the
// order it has.
int ListByTens(uint32_t a, uint32_t b)
{
    return FrameGetCode(a) / 10 > FrameGetCode(b) / 10;
}

class CtlFrameListTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    // The list spans y 100 to 400, so rows stack down from 400; the rectangle checks below build
    // on that.
    uint32_t List(FrameProc proc, uint32_t styles)
    {
        return Make(m_parent, proc, styles, 0, 100, 200, 300);
    }
    void Add(uint32_t list, uint32_t code)
    {
        CtlFrameListAddItem(list, 0, code, ListItemProc, nullptr);
    }
    // Walks the children through their sibling links, so it shows the order the list keeps, not
    // where items were laid out. A list without items gives an empty string.
    std::string Order(uint32_t list)
    {
        std::string out;
        for (uint32_t c = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, c))
            out += (out.empty() ? "" : " ") + std::to_string(FrameGetCode(c));
        return out;
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlFrameListTest, SortedAddsStableSortMovesAndStacking)
{
    const uint32_t list = List(CtlFrameListProc, 0);
    CtlFrameListSetSortHandler(list, ListByTens);
    for (uint32_t code : {30u, 10u, 20u, 21u, 11u, 31u})
        Add(list, code);
    EXPECT_EQ(Order(list), "10 11 20 21 30 31") << "equal items after the existing ones";

    // Without the handler the moves stand as made: 10 to the end gives 11 20 21 30 31 10, 31 to
    // the front 31 11 20 21 30 10, and 21 before 11 the order expected below.
    CtlFrameListSetSortHandler(list, nullptr);
    CtlFrameListMoveItem(list, 10, CTLFRAMELIST_LAST, 0);
    CtlFrameListMoveItem(list, 31, CTLFRAMELIST_FIRST, 0);
    CtlFrameListMoveItem(list, 21, CTLFRAMELIST_BEFORE, 11);
    EXPECT_EQ(Order(list), "31 21 11 20 30 10");
    // Setting a handler sorts the items already there. The moves left 21 ahead of 20 and 11 ahead
    // of 10, and those pairs must come out that way.
    CtlFrameListSetSortHandler(list, ListByTens);
    EXPECT_EQ(Order(list), "11 10 21 20 31 30") << "a stable merge sort";

    // Stacked from the top, hidden items close their gap.
    Step();
    // Code 11 measures 10 + 11 % 10 = 11 units, so its row runs from 400 down to 389.
    const FrameRect first = CtlFrameListGetItemRect(list, 11);
    EXPECT_EQ(first.top, 400.0f);
    EXPECT_EQ(first.bottom, 389.0f);
    EXPECT_EQ(first.right, 200.0f) << "as wide as the list";
    CtlFrameListShowItem(list, 10, false);
    Step();
    EXPECT_EQ(CtlFrameListGetItemRect(list, 21).top, 389.0f);
    // The shown codes 11, 21, 20, 31 and 30 add up to 53; the hidden 10 counts for nothing.
    EXPECT_EQ(FrameMeasure(list, FramePoint{300, 0}).y, 11.0f + 11 + 10 + 11 + 10);

    uint32_t code = 0;
    CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_AFTER, 11, &code);
    EXPECT_EQ(code, 21u) << "past the hidden item";
    CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, 11, &code);
    EXPECT_EQ(code, 10u);
    CtlFrameListMoveItem(list, 10, CTLFRAMELIST_FIRST, 0);
    CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_FIRST, 0, &code);
    EXPECT_EQ(code, 11u) << "the first shown item";
    CtlFrameListRemoveItem(list, 11);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 11), 0u);
    CtlFrameListClear(list);
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
}

TEST_F(CtlFrameListTest, SelectionMovesOnOrClears)
{
    const uint32_t moves = List(CtlFrameListSelProc,
                                CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST);
    for (uint32_t code : {1u, 2u, 3u})
        Add(moves, code);
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(moves, &selected));
    EXPECT_EQ(selected, 1u) << "the first item added";
    // Selecting the middle item leaves a neighbour on both sides, so its removal shows that the
    // next one, 3, is preferred to 1.
    CtlFrameListSelect(moves, 2);
    CtlTest::g_notices.clear();
    CtlFrameListRemoveItem(moves, 2);
    EXPECT_TRUE(CtlFrameListGetSelection(moves, &selected));
    EXPECT_EQ(selected, 3u);
    // Moving the selection on reports 7 and then 8; clearing it, as the plain list does below,
    // reports 7 alone.
    EXPECT_EQ(CtlTest::NoticesOf(moves), "7 8");
    CtlFrameListRemoveItem(moves, 3);
    CtlFrameListGetSelection(moves, &selected);
    EXPECT_EQ(selected, 1u) << "the previous one when it was last";

    const uint32_t plain = List(CtlFrameListSelProc, 0);
    Add(plain, 1);
    Add(plain, 2);
    CtlFrameListSelect(plain, 1);
    CtlTest::g_notices.clear();
    // Item 2 is still there to take over, but without the SELECT_MOVES style hiding the selected
    // item just clears the selection.
    CtlFrameListShowItem(plain, 1, false);
    EXPECT_FALSE(CtlFrameListGetSelection(plain, &selected));
    EXPECT_EQ(CtlTest::NoticesOf(plain), "7");

    // An item's own notifications reach the parent as 6 with a copy of the record.
    const uint32_t item = CtlFrameListGetItemFrameId(plain, 2);
    FrameNotifyParent(item, 20, 5, 0);
    ASSERT_FALSE(CtlTest::g_notices.empty());
    const CtlTest::Notice last = CtlTest::g_notices.back();
    EXPECT_EQ(last.notifyId, CTLFRAMELIST_NOTIFY_ITEM);
}
