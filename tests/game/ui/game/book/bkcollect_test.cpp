// The page collection's grid and drops, and the letter.
#include "engine/controls/ctlview.h"
#include "game/item/itemfile.h"
#include "game/ui/game/book/bkart.h"
#include "game/ui/game/book/bkcontrols.h"
#include "tests/game/ui/game/book/booktest.h"

namespace {

const uint32_t BKCOLLECT_T_PAGE1 = 320; // page 1 of the collection: filled
const uint32_t BKCOLLECT_T_PAGE2 = 321; // page 2: missing

} // namespace

class BookCollectTest : public BookTest
{
  protected:
    // The base set-up runs first, and each item is defined before it is put in the bag. Page 1's
    // item is in the bag although that page is filled, so a refused drop of it comes from the
    // page's state, not from a lacking item.
    void SetUp() override
    {
        BookTest::SetUp();
        BooktDefine(BKCOLLECT_T_PAGE1, 0x51568);
        BooktDefine(BKCOLLECT_T_PAGE2, 0x51569);
        ASSERT_TRUE(ItemCliItemPut(1, BKCOLLECT_T_PAGE1, BOOKT_BAG, 10));
        ASSERT_TRUE(ItemCliItemPut(1, BKCOLLECT_T_PAGE2, BOOKT_BAG, 11));
    }
};

TEST_F(BookCollectTest, GridOfSevenPages)
{
    OpenBook(BOOKT_COLLECTION);
    ASSERT_TRUE(FrameHasClass(Control(), BookCollectionProc));
    const uint32_t grid = FrameGetChild(Control(), 1);
    // Children of the grid are coded by page number; asking for 8 as well proves that the grid
    // ends at 7.
    for (uint32_t page = 1; page <= 8; ++page)
        EXPECT_EQ(FrameGetChild(grid, page) != 0, page <= 7) << page;
    // Rows of 3, 3 and 1 from the top of a grid three thumbnails high.
    EXPECT_EQ(BookCollectionRows(8), 3u);
    EXPECT_EQ(FrameMeasureUnbounded(grid).y, 192.0f);
    struct Cell
    {
        uint32_t k;
        float x, y;
    };
    // k counts from 0 and y runs upwards from the grid's bottom. With 64-unit cells, k = 3 is
    // column 0 of the second row: x = 0, y = 192 - 2 * 64 = 64.
    for (const Cell& c : {Cell{0, 0, 128}, Cell{2, 128, 128}, Cell{3, 0, 64}, Cell{6, 0, 0}}) {
        const FramePoint at = BookCollectionCell(c.k, 192);
        EXPECT_EQ(at.x, c.x) << c.k;
        EXPECT_EQ(at.y, c.y) << c.k;
    }
    // The count includes entry 0, which is not a page: 8 gives seven pages in three rows, and 1
    // gives no page and so no row.
    EXPECT_EQ(BookCollectionRows(1), 0u);
}

TEST_F(BookCollectTest, DropCodes)
{
    OpenBook(BOOKT_COLLECTION);
    EXPECT_EQ(BookCollectionDropCode(BKCOLLECT_T_PAGE2), 3);
    EXPECT_EQ(BookCollectionDropCode(BKCOLLECT_T_PAGE1), 0); // already filled
    EXPECT_EQ(BookCollectionDropCode(BOOKT_PAGE3), 0);       // another book's page
    // An id that this fixture gives to no item is refused like a wrong page.
    EXPECT_EQ(BookCollectionDropCode(999), 0);
}

TEST_F(BookCollectTest, LetterWithoutBodyAndItsClose)
{
    OpenBook(BOOKT_LETTER);
    ASSERT_TRUE(FrameHasClass(Control(), BookLetterProc));
    const uint32_t page = FrameGetChild(Control(), 1);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 1)));
    FrameNotifyParent(FrameGetChild(Control(), 0), BOOK_BUTTON_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(Window());
}

TEST_F(BookCollectTest, ThumbnailTooltips)
{
    // Page 1 filled with a title, page 3 filled without one, page 2 missing
    // with its item in the bag, page 4 missing without.
    const char16_t* titled[4] = {u"\u148b", u"", u"", u""};
    // The titles count from 0, so the first belongs to page 1 and page 3's is empty. They are set
    // before the book opens and builds its thumbnails.
    ASSERT_TRUE(ItemCliSetBookEntry(3, 0, titled));
    OpenBook(BOOKT_COLLECTION);
    const uint32_t grid = FrameGetChild(Control(), 1);
    for (uint32_t page : {1u, 2u, 3u, 4u})
        EXPECT_EQ(FrameHasTooltip(FrameGetChild(grid, page)), page <= 2) << page;
}

TEST_F(BookCollectTest, LongLetterScrollsWithTheBookScrollBar)
{
    OpenBook(BOOKT_LETTER);
    const uint32_t view = FrameGetChild(FrameGetChild(Control(), 1), 1);
    ASSERT_TRUE(FrameHasClass(view, BookViewProc));
    CtlViewSetPage(view, 0, BooktSizedProc<100, 2000>, nullptr); // far taller than the letter
    // A letter without a body keeps this view hidden, so the test shows it itself, then steps once
    // before looking for the scroll bar.
    FrameShow(view, 1);
    Step();
    const uint32_t bar = FrameGetChild(view, CTL_VIEW_CODE_VSCROLL);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(FrameHasClass(bar, BookScrollBarProc));
    const CtlScrollMetrics metrics = FrameAsk<CtlScrollMetrics>(bar, CTLSCROLL_MSG_GET_METRICS);
    EXPECT_EQ(metrics.thickness, 16.0f);
    EXPECT_EQ(metrics.buttonLength, 16.0f);
}
