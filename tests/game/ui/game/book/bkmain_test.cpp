// The book window: opening, switching and closing books from the game
// view's message, the item client's changes and the requests it sends.
#include "tests/game/ui/game/book/booktest.h"

#include "game/agentview/avrecord.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemclimsg.h"

#include <string>

class BookMainTest : public BookTest
{
  protected:
    // Voice file 0x2345 played at the controlled character.
    static unsigned Voiced()
    {
        return AvCalled("AvCharPlayVoice " + std::to_string(CharCliAgentGetControlled()) +
                        " 9029 4");
    }
};

TEST_F(BookMainTest, OpenSwitchAndToggle)
{
    OpenBook(BOOKT_BOOK18, 0x2345);
    const uint32_t window = Window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, BookProc));
    const BookContext* context = BookContextGet();
    EXPECT_EQ(context->itemId, BOOKT_BOOK18);
    EXPECT_EQ(context->bookDef.pageCount, 19u);
    EXPECT_EQ(context->bookDef.pageMask, BOOKT_MASK18);
    EXPECT_EQ(context->flags, BOOK_FLAG_REQUEST);
    EXPECT_EQ(Voiced(), 1u);
    // Another book switches the book and keeps the window.
    OpenBook(BOOKT_BOOK5);
    EXPECT_EQ(Window(), window);
    EXPECT_EQ(context->itemId, BOOKT_BOOK5);
    EXPECT_EQ(context->bookDef.pageCount, 6u);
    EXPECT_EQ(context->illustrationFileId, 0x51540u);
    EXPECT_EQ(Voiced(), 1u);
    // The book that is shown again closes it.
    OpenBook(BOOKT_BOOK5);
    EXPECT_FALSE(Window());
    EXPECT_FALSE(BookContextExists());
}

TEST_F(BookMainTest, MalformedBooksCloseTheWindow)
{
    // Opened fresh and opened over a shown book: the window closes with a
    // log line; nothing is asserted.
    for (uint32_t item :
         {uint32_t(BOOKT_NOT_BOOK), uint32_t(BOOKT_BAD_MASK), uint32_t(BOOKT_BAD_ROW), 999u}) {
        OpenBook(item);
        EXPECT_FALSE(Window()) << item;
        OpenBook(BOOKT_BOOK18);
        ASSERT_TRUE(Window());
        OpenBook(item);
        EXPECT_FALSE(Window()) << item;
    }
}

TEST_F(BookMainTest, ItemClientChanges)
{
    OpenBook(BOOKT_BOOK18);
    const uint32_t control = Control();
    ASSERT_TRUE(control);
    // The shown book's record changes: re-read, the control stays.
    ItemCliStoreDetails(BOOKT_BOOK18, {0, 1, u"\u148b", BooktMods(0, 0x7)});
    ItemCliNotifyChanged(ItemCliFindItem(BOOKT_BOOK18));
    Step();
    EXPECT_EQ(BookContextGet()->bookDef.pageMask, 0x7u);
    EXPECT_EQ(Control(), control);
    // Another item leaving a bag only refreshes; the book leaving closes.
    ASSERT_TRUE(ItemCliItemTake(1, BOOKT_PAGE3));
    Step();
    EXPECT_TRUE(Window());
    ASSERT_TRUE(ItemCliItemTake(1, BOOKT_BOOK18));
    Step();
    EXPECT_FALSE(Window());
    // The server closes the book: with a voice file it plays, without none.
    AvRecordClear();
    for (uint32_t voice : {0u, 0x2345u}) {
        OpenBook(BOOKT_BOOK5);
        ASSERT_TRUE(Window());
        FrameBroadcastMessage(ITEM_UI_MSG_F1, &voice, nullptr);
        Step();
        EXPECT_FALSE(Window());
        EXPECT_EQ(Voiced(), voice ? 1u : 0u);
    }
}

TEST_F(BookMainTest, NotificationsBecomeRequests)
{
    OpenBook(BOOKT_BOOK18);
    Sent();
    NotifyWindow(BOOK_NOTIFY_INSERT_PAGE, 3);  // its item is in the bag
    NotifyWindow(BOOK_NOTIFY_INSERT_PAGE, 5);  // not in the inventory: nothing
    NotifyWindow(BOOK_NOTIFY_REMOVE_PAGE, 10); // to the default place
    NotifyWindow(BOOK_NOTIFY_REQUEST, 0);
    // Pages outside the book are dropped with a log line.
    for (uintptr_t page : {uintptr_t(0), uintptr_t(19), uintptr_t(0xFFFFFFFF)}) {
        NotifyWindow(BOOK_NOTIFY_INSERT_PAGE, page);
        NotifyWindow(BOOK_NOTIFY_REMOVE_PAGE, page);
    }
    // The insert {book, page item, its place}, the removal {book, page,
    // bag slot, no slot} and the request.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x64, BOOKT_BOOK18, BOOKT_PAGE3, 2},
                                           {0x65, BOOKT_BOOK18, 9, 0, 255},
                                           {0x63, BOOKT_BOOK18}}));
    NotifyWindow(BOOK_NOTIFY_CLOSE, 0);
    EXPECT_FALSE(Window());
}

TEST_F(BookMainTest, PageQueries)
{
    OpenBook(BOOKT_BOOK18);
    BookPageInfo info;
    BookGetPageInfo(3, &info);
    EXPECT_FALSE(info.filled);
    EXPECT_EQ(info.pageItem, BOOKT_PAGE3);
    EXPECT_EQ(info.pageDef->fileId, 0u); // page 3 has no picture
    BookGetPageInfo(10, &info);
    EXPECT_TRUE(info.filled);
    EXPECT_EQ(info.pageItem, 0u);
    BookGetPageInfo(BOOK_PAGE_INDEX_TOC, &info);
    EXPECT_TRUE(info.filled);
    EXPECT_FALSE(info.pageDef);
    EXPECT_EQ(BookPageOfItem(BOOKT_PAGE11), 11);
    EXPECT_EQ(BookPageOfItem(BOOKT_BOOK5), -1);
    EXPECT_EQ(BookPageOfItem(999), -1);
    // The inventory's search by file id, from the start and after an item.
    EXPECT_EQ(ItemCliFindInventoryItem(0x51503, 0), BOOKT_PAGE4);
    EXPECT_EQ(ItemCliFindInventoryItem(0x51503, BOOKT_PAGE4), 0u);
    EXPECT_EQ(ItemCliFindInventoryItem(0x51509, 0), 0u);
}
