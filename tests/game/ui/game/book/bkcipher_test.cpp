// The cipher book: what it accepts, which pages it lists for a dropped
// item, a page without a symbol, and the insert that keeps the book closed
// until the server's new page mask arrives.
#include "engine/controls/ctlview.h"
#include "engine/frame/frrecord.h"
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/inventory/invslot.h"
#include "tests/game/ui/game/book/booktest.h"

namespace {

const uint32_t BKCIPHER_T_EMPTY = 330; // row 2 without pages
const uint32_t BKCIPHER_T_PAGE1 = 331;
const uint32_t BKCIPHER_T_PAGE5 = 332; // the page without a symbol

} // namespace

class BookCipherTest : public BookTest
{
  protected:
    void SetUp() override
    {
        BookTest::SetUp();
        BooktDefine(BKCIPHER_T_EMPTY, 0x51610, BooktMods(2, 0));
        BooktDefine(BKCIPHER_T_PAGE1, 0x51558);
        BooktDefine(BKCIPHER_T_PAGE5, 0x5155C);
        uint32_t slot = 12;
        for (uint32_t item : {BKCIPHER_T_EMPTY, BKCIPHER_T_PAGE1, BKCIPHER_T_PAGE5})
            ASSERT_TRUE(ItemCliItemPut(1, item, BOOKT_BAG, slot++));
    }

    BookCipherState State()
    {
        return FrameAsk<BookCipherState>(Control(), BOOK_CIPHER_MSG_GET_STATE);
    }

    void Tick(int steps)
    {
        float dt[2] = {1.0f / 60, 1.0f / 60};
        for (int i = 0; i < steps; ++i)
            FrMsgBroadcast(FRAME_MSG_TIME, dt, nullptr);
        Step();
    }

    // The hosted cipher contents.
    uint32_t Contents() { return FrameGetChild(FrameGetChild(Control(), 2), 0); }
};

TEST_F(BookCipherTest, AcceptsListsAndReopens)
{
    OpenBook(BKCIPHER_T_EMPTY);
    ASSERT_TRUE(FrameHasClass(Control(), BookCipherProc));
    // Only a missing page of this book, while the book holds none, and not
    // the item dropped already.
    EXPECT_EQ(BookCipherDropCode(0, -1, BKCIPHER_T_PAGE1), 3);
    EXPECT_EQ(BookCipherDropCode(0, int32_t(BKCIPHER_T_PAGE5), BKCIPHER_T_PAGE1), 3);
    EXPECT_EQ(BookCipherDropCode(0, int32_t(BKCIPHER_T_PAGE1), BKCIPHER_T_PAGE1), 0);
    EXPECT_EQ(BookCipherDropCode(0x10, -1, BKCIPHER_T_PAGE1), 0);
    EXPECT_EQ(BookCipherDropCode(0, -1, BOOKT_PAGE3), 0);
    // The pages a dropped item matches; without an answer every page.
    EXPECT_TRUE(BookCipherListsPage(1, int32_t(BKCIPHER_T_PAGE1)));
    EXPECT_FALSE(BookCipherListsPage(2, int32_t(BKCIPHER_T_PAGE1)));
    EXPECT_FALSE(BookCipherListsPage(1, -1));
    EXPECT_TRUE(BookCipherListsPage(3, 0));
    struct Reopen
    {
        bool opened;
        float value;
        uint32_t page, mask;
        bool reopens;
    };
    for (const Reopen& r : {Reopen{false, 0.05f, 1, 0x1, true}, Reopen{false, 0.05f, 1, 0, false},
                            Reopen{false, 0.05f, 0, 0, true}, Reopen{false, 0.05f, 0, 0x1, false},
                            Reopen{false, 0.2f, 1, 0x1, false}, Reopen{true, 0.05f, 1, 0x1, false}})
        EXPECT_EQ(BookCipherShouldReopen(r.opened, r.value, r.page, r.mask), r.reopens);
}

TEST_F(BookCipherTest, PageWithoutSymbolLeavesTheSlotEmpty)
{
    OpenBook(BKCIPHER_T_EMPTY);
    const uint32_t slot = FrameGetChild(Contents(), 2);
    ASSERT_TRUE(slot);
    FrameSendMessage(slot, BOOK_CIPHER_SLOT_MSG_PAGE, reinterpret_cast<void*>(uintptr_t(1)),
                     nullptr);
    EXPECT_EQ(FrameGetUserData(slot), 0x51560u);
    FrameSendMessage(slot, BOOK_CIPHER_SLOT_MSG_PAGE, reinterpret_cast<void*>(uintptr_t(5)),
                     nullptr);
    EXPECT_EQ(FrameGetUserData(slot), 0u);
}

TEST_F(BookCipherTest, InsertStaysClosedUntilTheNewMask)
{
    OpenBook(BKCIPHER_T_EMPTY);
    Sent();
    // The page item dropped on the book; its line's choice: the close
    // animation and the request.
    const uint32_t item = BKCIPHER_T_PAGE1;
    FrameDragRec drop{0, 0, INV_DRAG_ITEM, &item, nullptr, 0, 0, 0};
    FrameLookup(Control())->msg.Send(FRAME_MSG_DROP, &drop, nullptr);
    const uint32_t line = FrameGetChild(CtlViewGetPage(FrameGetChild(Contents(), 3)), 101);
    ASSERT_TRUE(line);
    FrameNotifyParent(line, BOOK_PAGE_NOTIFY_INSERT, 0, 0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x64, BKCIPHER_T_EMPTY, BKCIPHER_T_PAGE1, 0}));
    EXPECT_FALSE(State().opened);
    EXPECT_EQ(State().page, 1u);
    Tick(240);
    EXPECT_FALSE(State().opened);
    EXPECT_LT(State().value, 0.1f);
    // The server's answer: page 1 is in; the book opens on its text.
    ItemCliStoreDetails(BKCIPHER_T_EMPTY, {0, 1, u"\u148b", BooktMods(2, 0x1)});
    ItemCliNotifyChanged(ItemCliFindItem(BKCIPHER_T_EMPTY));
    Step();
    Tick(2);
    EXPECT_TRUE(State().opened);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Control(), 3)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Control(), 2)));
}

TEST_F(BookCipherTest, DroppedItemListedAndDraggedBackOut)
{
    OpenBook(BKCIPHER_T_EMPTY);
    const uint32_t item = BKCIPHER_T_PAGE1;
    FrameDragRec drag{0, 0, INV_DRAG_ITEM, &item, nullptr, 0, 0, 0};
    FrameLookup(Control())->msg.Send(FRAME_MSG_DROP, &drag, nullptr);
    ASSERT_EQ(State().dropped, int32_t(item));
    // The contents' scrolling list holds the line of the one matching page.
    const uint32_t lines = CtlViewGetPage(FrameGetChild(Contents(), 3));
    for (uint32_t page = 1; page <= 5; ++page)
        EXPECT_EQ(FrameGetChild(lines, 100 + page) != 0, page == 1) << page;
    const uint32_t slot = FrameGetChild(Contents(), 2);
    ASSERT_TRUE(slot);
    // A drag that nothing took leaves the item in the slot; one a bag took
    // makes the book let go of it.
    FrameLookup(slot)->msg.Send(FRAME_MSG_DRAG_END, &drag, nullptr);
    EXPECT_EQ(State().dropped, int32_t(item));
    drag.resultValue = 3;
    FrameLookup(slot)->msg.Send(FRAME_MSG_DRAG_END, &drag, nullptr);
    EXPECT_EQ(State().dropped, -1);

    // The press that starts such a drag: the left button on something to
    // drag, then a move of at least 3 units.
    struct Press
    {
        int32_t button;
        bool draggable;
        float dx, dy;
        bool drags;
    };
    for (const Press& p :
         {Press{0, true, 3, 0, true}, Press{0, true, 2, 2, false}, Press{0, true, -2, -3, true},
          Press{1, true, 5, 5, false}, Press{0, false, 5, 5, false}}) {
        BookPress press;
        FrameMouseRec down{p.button, 0, 10, 10, 1, 1, 0};
        BookPressDown(&press, &down, p.draggable);
        FrameMouseRec move = down;
        move.x += p.dx;
        move.y += p.dy;
        EXPECT_EQ(BookPressMoved(&press, &move), p.drags) << p.button << " " << p.dx;
    }
}
