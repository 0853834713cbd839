/*
 * Drives the list control through its public calls, simulated keys and mouse, and notices sent in
 * the scroll bar's name, then checks cells, selection, hit tests and the notices its parent
 * receives. The fixture creates a list under a recording parent; tests insert rows and call Step,
 * which carries out the pending text decodes and layout, before reading the results back. Notices
 * pile up in the shared CtlTest::g_notices, so a test clears it just before the action it wants to
 * observe. Lists whose cells belong to the owner use a parent procedure of their own, which sizes
 * the cells and logs each build request.
 */
#include "engine/controls/ctllist.h"

#include <string>
#include <vector>

#include "engine/controls/ctlscroll.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// Owner cells: every cell is 30 x 25, and a build records the cell.
std::vector<std::pair<uint32_t, uint32_t>> s_listBuilt;

// Answers the two owner-cell notices itself and returns early, so they do not reach
// CtlTest::ParentProc; everything else does.
int32_t ListOwnerParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // The answer goes back through the size pointer inside the notice's record, not through
        // the out argument.
        if (rec->notifyId == CTL_LIST_NOTIFY_MEASURE_CELL) {
            *reinterpret_cast<CtlListMeasureCellRec*>(rec->data)->size = FramePoint{30, 25};
            return 0;
        }
        if (rec->notifyId == CTL_LIST_NOTIFY_BUILD_CELL) {
            const auto* build = reinterpret_cast<CtlListBuildCellRec*>(rec->data);
            s_listBuilt.emplace_back(build->row, build->column);
            return 0;
        }
    }
    return CtlTest::ParentProc(hdr, msg, out);
}

class CtlListTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        // The build log is a file-level static, so entries from an earlier test would otherwise
        // remain in it.
        s_listBuilt.clear();
        m_parent = Parent();
    }

    // A list at (100, 100), 300 x 200, whose rows are 20 high.
    uint32_t List(uint32_t styles, const CtlListCreate* create, float height = 200)
    {
        // The default height of 200 shows ten rows of 20. The list fills y 100..300 on the screen,
        // while hit tests take points relative to the list.
        const uint32_t id = Make(m_parent, CtlListProc, styles, 100, 100, 300, height, 0,
                                 const_cast<CtlListCreate*>(create));
        Step();
        return id;
    }
    // Inserts one row with one item per text, the same param and flags going to each cell.
    // CtlListInsertRow gets no count, so the number of texts must match the list's column count.
    // The strings live only until this helper returns, although tests read the cells later.
    static void Row(uint32_t list, std::vector<std::u16string> texts, uint32_t param = 0,
                    uint32_t flags = 0)
    {
        std::vector<CtlListItem> items(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            items[i] = CtlListItem{};
            items[i].fieldMask =
                CtlListItem::FIELD_TEXT | CtlListItem::FIELD_PARAM | CtlListItem::FIELD_FLAGS;
            items[i].text = texts[i].data();
            items[i].param = param;
            items[i].flags = flags;
        }
        CtlListInsertRow(list, items.data());
    }
    static std::u16string Cell(uint32_t list, uint32_t row, uint32_t column)
    {
        char16_t buffer[64];
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.index = row;
        item.column = column;
        item.textChars = 64;
        item.text = buffer;
        CtlListGetItem(list, &item);
        return item.index == CTL_LIST_INDEX_NULL ? u"<none>" : buffer;
    }
    // The widths are fractions of the inner width, one fewer than the columns, because the last
    // column takes what is left: 0.5 and 0.3 leave 0.2 for a third. A single column needs no
    // widths and passes null.
    static CtlListCreate Columns(uint32_t count, const float* widths,
                                 const CtlListItem* header = nullptr)
    {
        return CtlListCreate{count, widths, header};
    }

    uint32_t m_parent = 0;
};

const float LISTTEST_WIDTHS[] = {0.5f, 0.3f};

TEST_F(CtlListTest, HeaderColumnsAndLateDecodes)
{
    char16_t names[3][8] = {u"Name", u"Level", u"Guild"};
    CtlListItem header[3] = {};
    for (int i = 0; i < 3; ++i) {
        header[i].fieldMask = CtlListItem::FIELD_TEXT;
        header[i].text = names[i];
    }
    const CtlListCreate create = Columns(3, LISTTEST_WIDTHS, header);
    const uint32_t list = List(CTL_LIST_STYLE_HEADER, &create);
    // The header is row 0 and counts as a row, so the first data row is row 1.
    EXPECT_EQ(CtlListGetRowCount(list), 1u);
    Row(list, {u"Ann", u"12", u"Owls"});
    // Not decoded yet: empty text, a placeholder row 3 high.
    EXPECT_EQ(Cell(list, 1, 0), u"");
    FrContentUpdate(0);
    Step();
    EXPECT_EQ(Cell(list, 0, 2), u"Guild");
    EXPECT_EQ(Cell(list, 1, 0), u"Ann");
    // The last column gets 0.2 of the inner width (300 less the hidden bar).
    const CtlListHit guild = CtlListHitTest(list, FramePoint{300 * 0.8f + 1, 200 - 30});
    // The point's y is 170, and rows are counted down from the top at 200: the header covers
    // 180..200 and row 1 covers 160..180.
    EXPECT_EQ(guild.row, 1u);
    EXPECT_EQ(guild.column, 2u);
    // Columns 1 and 2 meet at x = 240, so 239 and 241 fall on either side of the border.
    const CtlListHit level = CtlListHitTest(list, FramePoint{300 * 0.8f - 1, 200 - 10});
    EXPECT_EQ(level.row, 0u);
    EXPECT_EQ(level.column, 1u);

    // A language change decodes every cell again; until then texts are empty.
    FrameSetFontSet(0, FRAME_FONTS_NO_CHANGE);
    EXPECT_EQ(Cell(list, 1, 0), u"");
    Step();
    EXPECT_EQ(Cell(list, 1, 0), u"Ann");

    // A text replaced before its decode arrives: only the newest shows.
    Row(list, {u"Bob", u"3", u"Cats"});
    char16_t renamed[] = u"Rob";
    CtlListItem set{};
    set.fieldMask = CtlListItem::FIELD_TEXT;
    set.index = 2;
    set.column = 0;
    set.text = renamed;
    CtlListSetItem(list, &set);
    Step();
    EXPECT_EQ(Cell(list, 2, 0), u"Rob");
    // Only rows 0 to 2 exist at this point, so row 9 reports itself as missing.
    EXPECT_EQ(Cell(list, 9, 0), u"<none>");

    // Find compares the coded text of decoded cells.
    CtlListItem find{};
    find.fieldMask = CtlListItem::FIELD_TEXT;
    find.column = 2;
    char16_t cats[] = u"Cats";
    find.text = cats;
    CtlListFindRow(list, &find);
    // The result comes back in the same item's index, counted with the header: Ann is row 1 and
    // Bob's row, holding "Cats", is row 2.
    EXPECT_EQ(find.index, 2u);
}

TEST_F(CtlListTest, ClearNotifiesEveryRowFromTheLast)
{
    CtlListItem header[1] = {};
    char16_t title[] = u"Title";
    header[0].fieldMask = CtlListItem::FIELD_TEXT;
    header[0].text = title;
    const CtlListCreate create = Columns(1, nullptr, header);
    const uint32_t list = List(CTL_LIST_STYLE_HEADER, &create);
    for (int i = 0; i < 5; ++i)
        Row(list, {u"row"});
    CtlTest::g_notices.clear();
    CtlListClear(list);
    std::string removed;
    for (const CtlTest::Notice& n : CtlTest::g_notices) {
        // For this notice the param is the row index. Single digits are joined without a
        // separator, which stays readable only while there are fewer than ten rows.
        if (n.notifyId == CTL_LIST_NOTIFY_ROW_REMOVED)
            removed += std::to_string(n.param);
    }
    EXPECT_EQ(removed, "54321");
    // The header survives the clear and sends no removal notice, hence "54321" without a 0.
    EXPECT_EQ(CtlListGetRowCount(list), 1u);
}

TEST_F(CtlListTest, KeysSelectionAndRemoval)
{
    const CtlListCreate create = Columns(1, nullptr);
    const uint32_t list = List(0, &create);
    Row(list, {u"a"});
    Row(list, {u"b"}, 0, CTL_LIST_CELL_NOT_SELECTABLE);
    Row(list, {u"c"});
    Step();
    // Keys go to the focused frame, so the list needs the focus before the first key. Nothing is
    // selected yet, and Down then starts at row 0.
    FrameSetFocus(list);
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(CtlListGetSelection(list), 0u);
    Key(CTL_KEY_DOWN); // skips the unselectable row
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    CtlTest::g_notices.clear();
    Key(CTL_KEY_DOWN); // the last stays, still notified
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    EXPECT_EQ(CtlTest::NoticesOf(list), "17");
    // Removing the selected last row selects the nearest selectable above.
    CtlTest::g_notices.clear();
    // As a row to remove, CTL_LIST_INDEX_NULL stands for the last one, here the selected row 2.
    // Row 1 cannot be selected, so the selection lands on row 0, and its notice 17 follows the 7
    // sent first.
    CtlListRemoveRow(list, CTL_LIST_INDEX_NULL);
    EXPECT_EQ(CtlListGetSelection(list), 0u);
    EXPECT_EQ(CtlTest::NoticesOf(list), "7 17");
    // Select without a notification; Up from nothing starts at the end.
    CtlListSelect(list, CTL_LIST_INDEX_NULL);
    // The last row is now the unselectable row 1, so the search from the end passes over it to row
    // 0.
    Key(CTL_KEY_UP);
    EXPECT_EQ(CtlListGetSelection(list), 0u);
    // Moving a row carries the selection along.
    Row(list, {u"d"});
    // Rows a, b, d become b, d, a. The selection follows the row and not the index, so it goes
    // from 0 to 2.
    CtlListMoveRow(list, 0, 2);
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    EXPECT_EQ(Cell(list, 2, 0), u"a");
}

TEST_F(CtlListTest, MouseClicksReleaseAndHover)
{
    const CtlListCreate create = Columns(1, nullptr);
    const uint32_t list = List(0, &create);
    for (int i = 0; i < 3; ++i)
        Row(list, {u"row"}, 40 + i);
    Step();
    // Rows from the top: row 1 spans y 160..180 of the list's 200 (screen
    // 260..280, bar hidden). The pointer coming in enters the cell first.
    CtlTest::g_notices.clear();
    Click(150, 100 + 170);
    EXPECT_EQ(CtlListGetSelection(list), 1u);
    EXPECT_EQ(CtlTest::NoticesOf(list), "18 17 8 10");
    CtlTest::g_notices.clear();
    // Raw mouse events carry the position as fractions of the 1024 x 768 screen; y 290 lies in row
    // 0, which spans 280..300.
    FrameOnMouseDown(FrameMouseEvent{0, 1, 150 / 1024.f, 290 / 768.f, 1, 0});
    FrameOnMouseUp(FrameMouseEvent{0, 0, 150 / 1024.f, 290 / 768.f, 0, 0});
    EXPECT_EQ(CtlListGetSelection(list), 0u);
    // No 18 or 19 appears, since a press and release without a move leave the hovered cell as it
    // was, row 1.
    EXPECT_EQ(CtlTest::NoticesOf(list), "17 6 10");
    CtlTest::g_notices.clear();
    Move(150, 290, 0);
    Move(150, 250, 0);
    // Each move leaves one cell (19) and enters the next (18): from row 1 to row 0 at y 290, then
    // to row 2 at y 250.
    EXPECT_EQ(CtlTest::NoticesOf(list), "19 18 19 18");
}

TEST_F(CtlListTest, ScrollingPagesAndStaleHitTest)
{
    const CtlListCreate create = Columns(1, nullptr);
    const uint32_t list = List(0, &create, 100); // five rows visible
    for (int i = 0; i < 20; ++i)
        Row(list, {u"row"});
    Step();
    const uint32_t bar = FrameGetChild(list, 0);
    ASSERT_NE(bar, 0u);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_EQ(CtlScrollGetPageSize(bar), 5u);
    // Sending the notice in the bar's name drives the list without aiming the mouse at the bar. A
    // page forward is the five visible rows less one, so row 4 comes first and one old row stays
    // in view.
    FrameNotifyParent(bar, CTLSCROLL_NOTIFY_PAGE_INC, 0, 0);
    EXPECT_EQ(CtlListGetFirstRow(list), 4u);
    Step();
    // A page back moves two rows more than a page forward.
    FrameNotifyParent(bar, CTLSCROLL_NOTIFY_PAGE_INC, 0, 0);
    Step();
    FrameNotifyParent(bar, CTLSCROLL_NOTIFY_PAGE_DEC, 0, 0);
    // Two pages forward reach row 8, and the page back takes 6 rows, giving 2.
    EXPECT_EQ(CtlListGetFirstRow(list), 2u);
    FrameNotifyParent(bar, CTLSCROLL_NOTIFY_SET_POS, 99, 0);
    // Position 99 is cut to the last first row that still fills the view, 20 - 5 = 15.
    EXPECT_EQ(CtlListGetFirstRow(list), 15u);
    Step();
    // The bar's own position is compared after the step that follows the scroll.
    EXPECT_EQ(CtlScrollGetPos(bar), 15u);
    FrameOnMouseWheel(FrameMouseEvent{1, 0, 150 / 1024.f, 150 / 768.f, 0, 0});
    EXPECT_EQ(CtlListGetFirstRow(list), 14u);

    Step();
    EXPECT_EQ(CtlListHitTest(list, FramePoint{10, 95}).row, 14u);
}

TEST_F(CtlListTest, HitTestBetweenRemovalAndBuildKeepsToExistingRows)
{
    const CtlListCreate create = Columns(1, nullptr);
    const uint32_t list = List(0, &create, 100);
    for (int i = 0; i < 3; ++i)
        Row(list, {u"row"});
    Step();
    // The higher index goes first, so the second removal still means the original row 1. No step
    // follows yet, and the hit tests meet a layout built for three rows.
    CtlListRemoveRow(list, 2);
    CtlListRemoveRow(list, 1);
    EXPECT_EQ(CtlListHitTest(list, FramePoint{10, 95}).row, 0u);
    // The point lies 55 below the top, where row 2 used to be (40..60 down). A removed row must
    // not be returned, so the answer is null.
    EXPECT_EQ(CtlListHitTest(list, FramePoint{10, 45}).row, CTL_LIST_INDEX_NULL);
    Step();
    EXPECT_EQ(CtlListHitTest(list, FramePoint{10, 75}).row, CTL_LIST_INDEX_NULL);
}

TEST_F(CtlListTest, OwnerCellsAreMeasuredAndBuiltByTheParent)
{
    const uint32_t owner = Make(0, ListOwnerParentProc, 0, 0, 0, 1024, 768);
    const float widths[] = {0.5f};
    const CtlListCreate create{2, widths, nullptr};
    const uint32_t list = Make(owner, CtlListProc, CTL_LIST_STYLE_OWNER_CELLS, 0, 0, 200, 60, 0,
                               const_cast<CtlListCreate*>(&create));
    for (int i = 0; i < 3; ++i) {
        // The items stay empty because the owner supplies the cells; there are two since the list
        // has two columns.
        CtlListItem items[2] = {};
        CtlListInsertRow(list, items);
    }
    Step();
    // 25-high rows: two fit in 60.
    std::string built;
    for (const auto& cell : s_listBuilt)
        built += std::to_string(cell.first) + ":" + std::to_string(cell.second) + " ";
    // The third row would need 75 units, so it is not built. The exact string also proves that no
    // cell is built twice.
    EXPECT_EQ(built, "0:0 0:1 1:0 1:1 ");
    // The measure covers all rows, built or not: two columns of 30 make 60, and three rows of 25
    // make 75.
    const FramePoint size = FrameMeasure(list, FramePoint{1000, 1000});
    EXPECT_EQ(size.x, 60);
    EXPECT_EQ(size.y, 75);
}

} // namespace
