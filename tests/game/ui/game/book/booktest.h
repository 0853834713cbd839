// Shared fixture of the book viewer's tests: the game view over the item
// client's real state with book items of the reserved book rows (0: 18
// pages, 1: 5 pages, 2: a cipher book, 3: a page collection, 4: a letter)
// and page items of book 0 in the player's bag.
#pragma once

#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/book/bkcontext.h"
#include "game/ui/game/book/bkmain.h"
#include "game/item/itemclimsg.h"
#include "tests/game/ui/game/gmmsgtest.h"

enum : uint32_t
{
    BOOKT_BOOK18 = 300, // row 0, pages 1, 2 and 10 filled
    BOOKT_BOOK5 = 301,  // row 1, page 1 filled
    BOOKT_CIPHER = 302, // row 2
    BOOKT_COLLECTION = 303,
    BOOKT_LETTER = 304,
    BOOKT_NOT_BOOK = 305, // no book modifier
    BOOKT_BAD_MASK = 306, // row 1 with six pages filled
    BOOKT_BAD_ROW = 307,  // a row the viewer cannot show
    BOOKT_PAGE3 = 310,    // page item of book 0's page 3
    BOOKT_PAGE4 = 311,    // page item of book 0's page 4
    BOOKT_PAGE11 = 312,   // page item of book 0's page 11
    BOOKT_BAG = 20,       // the bag in bag slot 0
    BOOKT_MASK18 = 0x203, // pages 1, 2 and 10
};

inline void BooktDefine(uint32_t id, uint32_t fileId, std::vector<uint32_t> modifiers = {})
{
    ItemCliDefinition def;
    def.itemId = id;
    def.fileId = fileId;
    def.type = ITEM_TYPE_BOOK;
    ItemCliDetails details;
    details.modifiers = std::move(modifiers);
    details.baseName = u"\u148b";
    ASSERT_TRUE(ItemCliDefine(def, &details, false));
}

// A frame that asks for width x height in whatever room it is offered: the
// stand-in for a page's parts.
template <int Width, int Height>
int32_t BooktSizedProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        FrameAnswerMeasure(msg, FramePoint{float(Width), float(Height)});
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Modifier words of a book item: its row and its page mask.
inline std::vector<uint32_t> BooktMods(uint32_t row, uint32_t mask)
{
    return {ItemCodeMake(647, row >> 8, row & 0xFF), ItemCodeMake(648, mask >> 8, mask & 0xFF)};
}

class BookTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        ItemCliReset();
        BooktDefine(BOOKT_BOOK18, 0x51600, BooktMods(0, BOOKT_MASK18));
        BooktDefine(BOOKT_BOOK5, 0x51601, BooktMods(1, 0x1));
        BooktDefine(BOOKT_CIPHER, 0x51602, BooktMods(2, 0x3));
        BooktDefine(BOOKT_COLLECTION, 0x51603, BooktMods(3, 0x5));
        BooktDefine(BOOKT_LETTER, 0x51604, BooktMods(4, 0x1));
        BooktDefine(BOOKT_NOT_BOOK, 0x51605);
        BooktDefine(BOOKT_BAD_MASK, 0x51606, BooktMods(1, 0x3F));
        BooktDefine(BOOKT_BAD_ROW, 0x51607, BooktMods(20, 0));
        BooktDefine(BOOKT_PAGE3, 0x51502);
        BooktDefine(BOOKT_PAGE4, 0x51503);
        BooktDefine(BOOKT_PAGE11, 0x5150A);
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, BOOKT_BAG, 20, 0));
        uint32_t slot = 0;
        for (uint32_t item : {BOOKT_BOOK18, BOOKT_BOOK5, BOOKT_CIPHER, BOOKT_COLLECTION,
                              BOOKT_LETTER, BOOKT_PAGE3, BOOKT_PAGE4, BOOKT_PAGE11})
            ASSERT_TRUE(ItemCliItemPut(1, item, BOOKT_BAG, slot++));
        Create();
    }

    void TearDown() override
    {
        ItemCliReset();
        GmMsgTest::TearDown();
    }

    // The game view's book message, as the item client broadcasts it.
    void OpenBook(uint32_t item, uint32_t voice = 0)
    {
        uint32_t rec[2] = {item, voice};
        FrameBroadcastMessage(ITEM_UI_MSG_F2, rec, nullptr);
        Step();
    }

    uint32_t Window() { return FrameGetChild(m_view, GM_CONTROL_BOOK); }
    uint32_t Control() { return Window() ? FrameGetChild(Window(), 0) : 0; }

    void NotifyWindow(uint32_t notifyId, uintptr_t value)
    {
        FrameNotifyParent(Control(), notifyId, value, 0);
    }
};
