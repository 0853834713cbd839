// The two-page book in the book window: its contents, turning from a
// contents line, inserting a page from the inventory, and contents ranges
// that list nothing.
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frrecord.h"
#include "game/ui/game/book/bkart.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/book/bkturn.h"
#include "tests/game/ui/game/book/booktest.h"

class BookSpreadTest : public BookTest
{
  protected:
    // The sheet showing the spread, or 0.
    uint32_t SheetShowing(int32_t page)
    {
        const BookTurn* turn = BookSpreadGetTurn(Control());
        for (uint32_t code : {BOOK_SPREAD_SHEET_0, BOOK_SPREAD_SHEET_1}) {
            const uint32_t sheet = FrameGetChild(Control(), code);
            const bool toc = page == 0;
            const uint32_t holder =
                FrameGetChild(sheet, toc ? BOOK_SHEET_TOC_LEFT : BOOK_SHEET_LEFT);
            if (holder && turn && (toc || turn->m_pageFront == page))
                return sheet;
        }
        return 0;
    }

    static uint32_t Hosted(uint32_t sheet, uint32_t code)
    {
        return FrameGetChild(FrameGetChild(sheet, code), 0);
    }

    void Tick(int steps)
    {
        float dt[2] = {1.0f / 60, 1.0f / 60};
        for (int i = 0; i < steps; ++i)
            FrMsgBroadcast(FRAME_MSG_TIME, dt, nullptr);
        Step();
    }
};

TEST_F(BookSpreadTest, ContentsTurnAndInsert)
{
    OpenBook(BOOKT_BOOK18);
    ASSERT_TRUE(FrameHasClass(Control(), BookSpreadProc));
    const uint32_t sheet = SheetShowing(0);
    ASSERT_TRUE(sheet);
    const uint32_t left = Hosted(sheet, BOOK_SHEET_TOC_LEFT);
    const uint32_t right = Hosted(sheet, BOOK_SHEET_TOC_RIGHT);
    // Pages 1-9 on the left, 10-18 on the right.
    for (uint32_t page = 0; page < 20; ++page) {
        EXPECT_EQ(FrameGetChild(left, 100 + page) != 0, page >= 1 && page <= 9) << page;
        EXPECT_EQ(FrameGetChild(right, 100 + page) != 0, page >= 10 && page <= 18) << page;
    }
    // Page 3 is missing and its item is in the bag: its state button
    // inserts it.
    Sent();
    const uint32_t state = FrameGetChild(FrameGetChild(left, 103), 0);
    EXPECT_TRUE(FrameIsEnabled(state));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(FrameGetChild(left, 101), 0))); // filled
    FrameNotifyParent(state, BOOK_BUTTON_NOTIFY_CLICKED, 0, 0);
    // {0x64, book, page item, its place}
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x64, BOOKT_BOOK18, BOOKT_PAGE3, 2}}));
    // A title turns to its page: a leap, then three animated leaves.
    const uint32_t title = FrameGetChild(FrameGetChild(right, 112), 1);
    FrameNotifyParent(title, CTLTEXTBTN_NOTIFY_CLICKED, 0, 0);
    const BookTurn* turn = BookSpreadGetTurn(Control());
    EXPECT_EQ(turn->m_pageFront, 9);
    EXPECT_EQ(turn->m_pageTarget, 12);
    Tick(120);
    EXPECT_EQ(turn->m_pageFront, 12);
    EXPECT_EQ(turn->nextPage, -1);
    const uint32_t spread = SheetShowing(12);
    ASSERT_TRUE(spread);
    // Page 12 is missing and not in the inventory: the missing page's
    // text, no insert button.
    const uint32_t page = Hosted(spread, BOOK_SHEET_RIGHT);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, 6)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 0)));
    // The contents button leaps back.
    FrameNotifyParent(FrameGetChild(Control(), BOOK_SPREAD_CONTENTS), BOOK_BUTTON_NOTIFY_CLICKED, 0,
                      0);
    Tick(120);
    EXPECT_EQ(turn->m_pageFront, 0);
}

TEST_F(BookSpreadTest, FiveAndEmptyRanges)
{
    OpenBook(BOOKT_BOOK5);
    const uint32_t sheet = SheetShowing(0);
    ASSERT_TRUE(sheet);
    const uint32_t right = Hosted(sheet, BOOK_SHEET_TOC_RIGHT);
    // The right contents page of a five-page book lists nothing and shows
    // the illustration and the note.
    EXPECT_FALSE(FrameGetChild(right, 106));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(right, 1)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(right, 3)));
    // A range whose minimum is above its maximum lists nothing.
    const uint32_t left = Hosted(sheet, BOOK_SHEET_TOC_LEFT);
    ASSERT_TRUE(FrameGetChild(left, 101));
    BookTocRange bad{5, 3, 0};
    FrameSendMessage(left, BOOK_PAGE_MSG_FILL, &bad, nullptr);
    for (uint32_t page = 0; page < 6; ++page)
        EXPECT_FALSE(FrameGetChild(left, 100 + page)) << page;
}

// The shown book's record changes to fewer pages while a turn runs past
// them: the turn stops instead of running out of the book.
TEST_F(BookSpreadTest, BookLosingPagesStopsTheTurn)
{
    OpenBook(BOOKT_BOOK18);
    const uint32_t sheet = FrameGetChild(Control(), BOOK_SPREAD_SHEET_1);
    FrameNotifyParent(sheet, BOOK_SHEET_NOTIFY_TURN, 3, 0);
    Tick(120);
    FrameNotifyParent(sheet, BOOK_SHEET_NOTIFY_TURN, 6, 0);
    const BookTurn* turn = BookSpreadGetTurn(Control());
    ASSERT_EQ(turn->m_pageFront, 3);
    ASSERT_EQ(turn->m_pageTarget, 6);
    ItemCliStoreDetails(BOOKT_BOOK18, {0, 1, u"\u148b", BooktMods(1, 0x1)});
    ItemCliNotifyChanged(ItemCliFindItem(BOOKT_BOOK18));
    Tick(120);
    EXPECT_EQ(turn->m_pageCount, 6);
    EXPECT_EQ(turn->m_pageFront, 3);
    EXPECT_EQ(turn->m_pageTarget, 3);
    // Spreads past the book's end asked by a control are dropped.
    FrameNotifyParent(sheet, BOOK_SHEET_NOTIFY_TURN, 6, 0);
    EXPECT_EQ(turn->m_pageTarget, 3);
}

// The art set of the book type: switching types replaces it whole.
TEST_F(BookSpreadTest, ArtSetFollowsTheBookType)
{
    BookArtLoad(0);
    EXPECT_TRUE(BookArtIsLoaded(BOOK_ART_CORNER));
    EXPECT_TRUE(BookArtIsLoaded(BOOK_ART_RIGHT));
    EXPECT_FALSE(BookArtIsLoaded(BOOK_ART_CIPHER_PAPER));
    BookArtLoad(1);
    EXPECT_FALSE(BookArtIsLoaded(BOOK_ART_CORNER));
    EXPECT_TRUE(BookArtIsLoaded(BOOK_ART_CIPHER_PAPER));
    EXPECT_TRUE(BookArtIsLoaded(BOOK_ART_RIGHT));
    BookArtLoad(2);
    for (uint32_t file = 0; file < ART_FILES; ++file)
        EXPECT_FALSE(BookArtIsLoaded(file));
    BookArtFree();
    EXPECT_FALSE(BookArtIsLoaded(BOOK_ART_RIGHT));
}
