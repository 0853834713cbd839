// The player trade: the carts filled by drags from the inventory (kinds 5
// and 6, started as an inventory slot starts them), the trade window's
// states driven by the trade client's real records, its queue of
// withdrawals, and what a finished or cancelled trade leaves in the chat.
#include "game/comm/commcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/item/itemclireset.h"
#include "game/trade/tradecli.h"
#include "game/trade/tradeclireset.h"
#include "game/ui/game/hud/gmgoldedit.h"
#include "game/ui/game/trade/gmsplit.h"
#include "game/ui/game/trade/gmtrade.h"
#include "game/ui/game/trade/gmtradecart.h"
#include "game/ui/uiicon.h"
#include "engine/controls/ctlbutton.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/controls/ctltext.h"
#include "engine/event/evtinput.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tests/support/realm/realmrows.h"

namespace {

// The player's bag (bag slot 0) with a sword (5), a shield (6, not
// tradeable: data flag 0x100), a stack of 20 arrows (7) and four more
// single items (11 to 14); item 30 lies in the storage bag (bag slot 7).
const char* const GMTRADE_ITEMS =
    "send 0x160 5 0x80000123 2 0 0 0 0 0 10 77 1 \"\\u1489\" 0\n"
    "send 0x160 6 0x124 24 0 0 0 0 0x100 10 0 1 \"\\u148a\" 0\n"
    "send 0x160 7 0x125 11 0 0 0 0 0 2 0 20 \"\\u148b\" 0\n"
    "send 0x160 11 0x125 11 0 0 0 0 0 2 0 1 \"\\u148b\" 0\n"
    "send 0x160 12 0x125 11 0 0 0 0 0 2 0 1 \"\\u148b\" 0\n"
    "send 0x160 13 0x125 11 0 0 0 0 0 2 0 1 \"\\u148b\" 0\n"
    "send 0x160 14 0x125 11 0 0 0 0 0 2 0 1 \"\\u148b\" 0\n"
    "send 0x160 30 0x125 11 0 0 0 0 0 2 0 1 \"\\u148b\" 0\n"
    "send 0x13d 1 5 10 0\n"
    "send 0x13d 1 6 10 1\n"
    "send 0x13d 1 7 10 2\n"
    "send 0x13d 1 11 10 3\n"
    "send 0x13d 1 12 10 4\n"
    "send 0x13d 1 13 10 5\n"
    "send 0x13d 1 14 10 6\n"
    "send 0x13d 1 30 17 0\n";

// The game server's records, through the item and trade clients' rows.
void GmtradePlay(const std::string& lines)
{
    RealmRowsPlay(lines, {{ITEM_RECV_ROWS, ITEM_RECV_ROW_COUNT},
                          {TRADE_RECV_ROWS, TRADE_RECV_ROW_COUNT}});
}

// The string ids of the coded texts posted to the chat.
std::vector<uint32_t>& GmtradeChat()
{
    static std::vector<uint32_t> s_chat;
    return s_chat;
}

void GmtradeOnComm(uint32_t msgId, const void* data)
{
    if (msgId != COMM_UI_MSG_CODED_TEXT || !data)
        return;
    const char16_t* text = static_cast<const CommCliCodedTextRec*>(data)->codedText;
    uint32_t id = 0;
    for (const char16_t* p = text; *p; ++p) {
        id = id * TEXT_NUMBER_RADIX + uint32_t((*p & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(*p & WORD_BIT_MORE))
            break;
    }
    GmtradeChat().push_back(id);
}

// The parent of a lone cart: it keeps the cart's notifications.
struct CGmtradeTold
{
    uint32_t notify, item, quantity;
    bool operator==(const CGmtradeTold&) const = default;
};
std::vector<CGmtradeTold>& GmtradeTold()
{
    static std::vector<CGmtradeTold> s_told;
    return s_told;
}

int32_t GmtradeParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (const auto* item = reinterpret_cast<const TradeCartItem*>(rec.data))
            GmtradeTold().push_back({rec.notifyId, item->itemId, item->quantity});
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmtradeSourceProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class GmTradeTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t PARTNER = PLAYER + 1;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        TradeCliReset();
        ItemCliReset();
        GmtradeChat().clear();
        GmtradeTold().clear();
        CommCliSetUiObserver(GmtradeOnComm);
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, 10, 8, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_STORAGE, 7, 17, 4, 0));
        GmtradePlay(GMTRADE_ITEMS);
        m_source = FrameCreate(0, 0, 901, GmtradeSourceProc, nullptr, u"Source");
        FrameSetRect(m_source, FramePoint{0, 0}, FramePoint{20, 20});
    }

    void TearDown() override
    {
        FrameCancelDrag();
        FrameDestroy(m_source);
        CommCliSetUiObserver(nullptr);
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
        ItemCliReset();
        GmMsgTest::TearDown();
    }

    // The centre of a frame as the mouse event's window fraction.
    FrameMouseEvent At(uint32_t frame, uint32_t buttons, uint32_t modifiers = 0)
    {
        Step();
        const FrameRect r = FrameGetVisibleRect(frame);
        const FramePoint screen = FrameGetScreenSize();
        return FrameMouseEvent{0, 0, (r.left + r.right) / 2 / screen.x,
                               (r.bottom + r.top) / 2 / screen.y, buttons, modifiers};
    }

    // An inventory slot's drag of the item (kind 5 or 6) dropped on the
    // frame.
    void DragTo(uint32_t item, uint32_t target, uint32_t kind = TRADE_CART_DRAG_ITEM)
    {
        FrameDragBegin(m_source, 0, 0, kind, &item, sizeof(item));
        FrameOnMouseMove(At(target, 1));
        FrameOnMouseUp(At(target, 0));
        Step();
    }

    void AltClick(uint32_t frame)
    {
        FrameOnMouseDown(At(frame, 1, EVENT_MOD_ALT));
        FrameOnMouseUp(At(frame, 0, EVENT_MOD_ALT));
    }

    // A lone cart under a recording parent.
    uint32_t MakeCart(uint32_t styles = 0)
    {
        m_parent = FrameCreate(0, 0, 902, GmtradeParentProc, nullptr, u"Parent");
        FrameSetRect(m_parent, FramePoint{100, 100}, FramePoint{500, 200});
        const uint32_t cart = FrameCreate(m_parent, styles, 8, TradeCartProc, nullptr, u"Cart");
        FrameSetRect(cart, FramePoint{0, 0}, FramePoint{400, 120});
        Step();
        return cart;
    }

    static std::vector<uint32_t> Items(uint32_t cart)
    {
        std::vector<uint32_t> items;
        for (unsigned slot = 0; slot < TRADE_CART_SLOTS; ++slot)
            if (const uint32_t item = TradeCartGetItem(cart, slot).itemId)
                items.push_back(item);
        return items;
    }

    // The trade window opened by the trade client's session record.
    uint32_t Open(bool prompt)
    {
        Create();
        GmtradePlay(prompt ? "send 0x0 8\n" : "send 0x5 8\n");
        Step();
        return Dialog(GM_DLG_TRADE);
    }

    uint32_t Child(uint32_t code) { return FrameGetChild(Dialog(GM_DLG_TRADE), code); }
    uint32_t State()
    {
        return FrameAsk<uint32_t>(Dialog(GM_DLG_TRADE), TRADE_DLG_MSG_GET_STATE, 99);
    }
    static ETradeRequest Pending() { return TradeCliGetContext()->pending; }
    void Click(uint32_t code) { CtlBtnClick(Child(code)); }
    bool Enabled(uint32_t code) { return FrameIsEnabled(Child(code)); }

    uint32_t m_source = 0;
    uint32_t m_parent = 0;
};

TEST_F(GmTradeTest, CartTakesDraggedItemsRefusesTheEighthAndCompacts)
{
    const uint32_t cart = MakeCart();
    const uint32_t slot0 = TradeCartGetSlot(cart, 0);
    DragTo(5, slot0);
    DragTo(11, TradeCartGetSlot(cart, 3)); // any slot: the first free one takes it
    DragTo(12, slot0);
    EXPECT_EQ(Items(cart), (std::vector<uint32_t>{5, 11, 12}));
    EXPECT_EQ(GmtradeTold(),
              (std::vector<CGmtradeTold>{{6, 5, 1}, {6, 11, 1}, {6, 12, 1}}));

    // Refused: already in the cart, not tradeable, in storage.
    DragTo(5, slot0);
    DragTo(6, slot0);
    DragTo(30, slot0);
    EXPECT_EQ(Items(cart).size(), 3u);

    // An icon that arrives only redraws a held item.
    uint32_t five = 5;
    FrameBroadcastMessage(UI_MSG_ITEM_ICON_CHANGED, &five, nullptr);
    EXPECT_EQ(Items(cart).size(), 3u);

    // Taking out the second moves the third up; the parent hears of it.
    AltClick(TradeCartGetSlot(cart, 1));
    EXPECT_EQ(Items(cart), (std::vector<uint32_t>{5, 12}));
    EXPECT_EQ(GmtradeTold().back(), (CGmtradeTold{7, 11, 1}));

    // Seven fill the cart; the eighth is refused.
    for (uint32_t item : {11u, 13u, 14u, 40u, 41u}) {
        TradeCartItem add = {item, 1};
        FrameSendMessage(cart, TRADE_CART_MSG_ADD, &add, nullptr);
    }
    TradeCartItem eighth = {42, 1};
    FrameSendMessage(cart, TRADE_CART_MSG_ADD, &eighth, nullptr);
    EXPECT_EQ(Items(cart), (std::vector<uint32_t>{5, 12, 11, 13, 14, 40, 41}));
    // A quantity no stack holds, from the server's offer, is dropped.
    FrameSendMessage(cart, TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    TradeCartItem huge = {40, 251};
    FrameSendMessage(cart, TRADE_CART_MSG_ADD, &huge, nullptr);
    EXPECT_TRUE(Items(cart).empty());
    FrameDestroy(m_parent);
}

TEST_F(GmTradeTest, StackAsksHowManyLockedCartKeepsItsItemsDisabledOneTakesNone)
{
    const uint32_t cart = MakeCart();
    DragTo(7, TradeCartGetSlot(cart, 0));
    const uint32_t split = FrameGetChild(cart, TRADE_CART_CHILD_SPLIT);
    ASSERT_TRUE(split);
    EXPECT_TRUE(Items(cart).empty()); // only the dialog's answer adds it
    EXPECT_TRUE(GmtradeTold().empty());
    CtlBtnClick(FrameGetChild(split, GM_ITEM_SPLIT_BTN_MAX));
    CtlBtnClick(FrameGetChild(split, GM_ITEM_SPLIT_BTN_OK));
    EXPECT_EQ(TradeCartGetItem(cart, 0).itemId, 7u);
    EXPECT_EQ(TradeCartGetItem(cart, 0).quantity, 20u);
    EXPECT_EQ(GmtradeTold(), (std::vector<CGmtradeTold>{{6, 7, 20}}));

    // Locked: removals refused, additions taken.
    FrameSendMessage(cart, TRADE_CART_MSG_SET_LOCKED, reinterpret_cast<void*>(1), nullptr);
    AltClick(TradeCartGetSlot(cart, 0));
    DragTo(5, TradeCartGetSlot(cart, 1));
    EXPECT_EQ(Items(cart), (std::vector<uint32_t>{7, 5}));

    // Disabled: no drop; and the partner's cart never takes one.
    FrameSendMessage(cart, TRADE_CART_MSG_SET_DISABLED, reinterpret_cast<void*>(1), nullptr);
    DragTo(11, TradeCartGetSlot(cart, 2));
    EXPECT_EQ(Items(cart).size(), 2u);
    FrameDestroy(m_parent);
    const uint32_t partner = MakeCart(TRADE_CART_STYLE_DISABLED);
    DragTo(11, TradeCartGetSlot(partner, 0));
    EXPECT_TRUE(Items(partner).empty());
    FrameDestroy(m_parent);
}

TEST_F(GmTradeTest, OfferSubmitAcceptAndCompletionPostWhatChangedHands)
{
    const uint32_t trade = Open(false);
    ASSERT_TRUE(trade);
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_EDIT));
    EXPECT_TRUE(Dialog(GM_DLG_INVENTORY));
    const uint32_t cart = Child(TRADE_DLG_CART_PLAYER);

    // An item dropped: the add request goes out and everything waits.
    DragTo(5, TradeCartGetSlot(cart, 0));
    EXPECT_EQ(Pending(), TRADE_REQUEST_ADD_ITEM);
    EXPECT_FALSE(Enabled(TRADE_DLG_BTN_MODIFY));
    EXPECT_FALSE(Enabled(TRADE_DLG_BTN_CANCEL));
    // A second drop while it is out is rejected by the cart at once.
    DragTo(11, TradeCartGetSlot(cart, 1));
    EXPECT_EQ(Items(cart), (std::vector<uint32_t>{5}));
    GmtradePlay("send 0x1 0\n"); // granted
    EXPECT_TRUE(Enabled(TRADE_DLG_BTN_MODIFY));
    // A refused add takes the item out of the cart again.
    DragTo(11, TradeCartGetSlot(cart, 1));
    GmtradePlay("send 0x1 1\n");
    EXPECT_EQ(Items(cart), (std::vector<uint32_t>{5}));

    // Submitted with the gold edit's amount; Accept waits for the partner.
    uint32_t gold = 0;
    FrameSendMessage(Child(TRADE_DLG_GOLD_EDIT), GOLD_EDIT_MSG_SET_MAX,
                     reinterpret_cast<void*>(uintptr_t(500)), nullptr);
    FrameSendMessage(Child(TRADE_DLG_GOLD_EDIT), GOLD_EDIT_MSG_SET_VALUE,
                     reinterpret_cast<void*>(uintptr_t(300)), nullptr);
    Click(TRADE_DLG_BTN_MODIFY);
    EXPECT_EQ(Pending(), TRADE_REQUEST_SUBMIT_OFFER);
    GmtradePlay("send 0x1 0\n");
    TradeCliGetOffer(&gold, nullptr, nullptr);
    EXPECT_EQ(gold, 300u);
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_OFFERED));
    EXPECT_FALSE(Enabled(TRADE_DLG_BTN_ACCEPT));
    EXPECT_FALSE(FrameIsShown(Child(TRADE_DLG_CART_PARTNER)));

    // The partner's offer: an item, then its gold.
    GmtradePlay("send 0x2 0 1\nsend 0x4 12 1\nsend 0x3 1000\n");
    EXPECT_TRUE(Enabled(TRADE_DLG_BTN_ACCEPT));
    EXPECT_TRUE(FrameIsShown(Child(TRADE_DLG_CART_PARTNER)));
    EXPECT_EQ(Items(Child(TRADE_DLG_CART_PARTNER)), (std::vector<uint32_t>{12}));
    Click(TRADE_DLG_BTN_ACCEPT);
    EXPECT_EQ(Pending(), TRADE_REQUEST_ACCEPT);
    GmtradePlay("send 0x1 0\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_ACCEPTED));

    // Completing: everything locks; the end posts both sides and tells the
    // view, which notes the time.
    GmtradePlay("send 0x1 3\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_FINAL));
    AltClick(TradeCartGetSlot(cart, 0));
    EXPECT_EQ(Items(cart), (std::vector<uint32_t>{5}));
    s_gmView.lastTradeNotice = 0;
    GmtradePlay("send 0x9\n");
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_TRADE));
    EXPECT_NE(s_gmView.lastTradeNotice, 0u);
    EXPECT_EQ(GmtradeChat(),
              (std::vector<uint32_t>{TRADE_DLG_TEXT_RECEIVED, TRADE_DLG_TEXT_GIVEN}));
}

TEST_F(GmTradeTest, TakingBackAnOfferedItemWithdrawsTheAcceptanceFirst)
{
    Open(false);
    const uint32_t cart = Child(TRADE_DLG_CART_PLAYER);
    DragTo(5, TradeCartGetSlot(cart, 0));
    GmtradePlay("send 0x1 0\n");
    Click(TRADE_DLG_BTN_MODIFY);
    GmtradePlay("send 0x1 0\nsend 0x3 0\n"); // submitted; the partner offers nothing
    // Only gold (none) from the partner: accepted without a question.
    Click(TRADE_DLG_BTN_ACCEPT);
    GmtradePlay("send 0x1 0\n");
    ASSERT_EQ(State(), uint32_t(TRADE_STATE_ACCEPTED));

    // The sword leaves the bag: the acceptance goes first, then the item.
    uint32_t left[4] = {1, 5, 0, 0};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_LEFT, left, nullptr);
    EXPECT_TRUE(Items(cart).empty());
    EXPECT_EQ(Pending(), TRADE_REQUEST_REVOKE_ACCEPT);
    GmtradePlay("send 0x1 0\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_EDIT));
    EXPECT_EQ(Pending(), TRADE_REQUEST_REMOVE_ITEM);
    EXPECT_FALSE(Enabled(TRADE_DLG_BTN_MODIFY)); // not until the queue is empty
    GmtradePlay("send 0x1 0\n");
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE);
    EXPECT_TRUE(Enabled(TRADE_DLG_BTN_MODIFY));
    uint32_t count = 9;
    TradeCliGetOffer(nullptr, &count, nullptr);
    EXPECT_EQ(count, 0u);

    // Gold lowered below the submitted amount withdraws the offer; the
    // queued 0 needs nothing more while editing; raising it changes nothing.
    const uint32_t edit = Child(TRADE_DLG_GOLD_EDIT);
    FrameSendMessage(edit, GOLD_EDIT_MSG_SET_MAX, reinterpret_cast<void*>(uintptr_t(900)), nullptr);
    FrameSendMessage(edit, GOLD_EDIT_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t(400)),
                     nullptr);
    Click(TRADE_DLG_BTN_MODIFY);
    GmtradePlay("send 0x1 0\n");
    ASSERT_EQ(State(), uint32_t(TRADE_STATE_OFFERED));
    FrameNotifyParent(edit, GOLD_EDIT_NOTIFY_VALUE, 500, 0);
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE);
    FrameNotifyParent(edit, GOLD_EDIT_NOTIFY_VALUE, 100, 0);
    EXPECT_EQ(Pending(), TRADE_REQUEST_WITHDRAW_OFFER);
    GmtradePlay("send 0x1 0\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_EDIT));
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE);
    EXPECT_TRUE(Enabled(TRADE_DLG_GOLD_EDIT));
}

TEST_F(GmTradeTest, PartnerTakingBackTheOfferReturnsToOfferedAndWarns)
{
    Open(false);
    Click(TRADE_DLG_BTN_MODIFY);
    GmtradePlay("send 0x1 0\nsend 0x4 12 1\nsend 0x3 10\n");
    Click(TRADE_DLG_BTN_ACCEPT);
    GmtradePlay("send 0x1 0\n");
    ASSERT_EQ(State(), uint32_t(TRADE_STATE_ACCEPTED));

    GmtradePlay("send 0x7\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_OFFERED));
    EXPECT_FALSE(Enabled(TRADE_DLG_BTN_ACCEPT));
    EXPECT_FALSE(FrameIsShown(Child(TRADE_DLG_CART_PARTNER)));
    EXPECT_TRUE(FrameIsShown(Child(TRADE_DLG_TXT_PARTNER_STATUS)));
    GmtradePlay("send 0x2 0 2\n");
    TArray<char16_t> coded;
    CtlTextGetCoded(Child(TRADE_DLG_TXT_PARTNER_STATUS), &coded);
    EXPECT_EQ(coded.Count() > 1 ? coded[0] : 0, char16_t(WORD_VALUE_BASE + 1105));

    GmtradePlay("send 0x4 13 1\nsend 0x3 10\n");
    EXPECT_TRUE(Enabled(TRADE_DLG_BTN_ACCEPT));
    EXPECT_TRUE(FrameIsShown(Child(TRADE_DLG_TXT_WARN_MODIFIED)));
    EXPECT_EQ(Items(Child(TRADE_DLG_CART_PARTNER)), (std::vector<uint32_t>{13}));
}

// The warning's outline is a render flag: its text style stays the dialog's,
// as the other texts have it.
TEST_F(GmTradeTest, TheModifiedWarningIsInTheDialogsTextStyle)
{
    const CUiTestTextStyles styles(10);
    Open(false);
    ASSERT_TRUE(Child(TRADE_DLG_TXT_WARN_MODIFIED));
    EXPECT_EQ(FrameGetFontHeight(Child(TRADE_DLG_TXT_WARN_MODIFIED)),
              FrameGetFontHeight(Child(TRADE_DLG_TXT_PLAYER_OFFER)));
}

TEST_F(GmTradeTest, PromptTakesTradeBroadcastsAndDeclineWaitsForTheServer)
{
    const uint32_t trade = Open(true);
    ASSERT_TRUE(trade);
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_NONE));
    EXPECT_FALSE(Dialog(GM_DLG_INVENTORY));
    // The partner's messages while the prompt shows change the window's
    // state only: no view's child is touched before it exists.
    GmtradePlay("send 0x2 0 1\nsend 0x4 12 1\nsend 0x3 10\nsend 0x7\nsend 0x4 12 1\n"
                "send 0x3 10\nsend 0x6\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_NONE));
    const uint32_t view = FrameAsk<uint32_t>(trade, TRADE_DLG_MSG_IS_VIEW, 9);
    EXPECT_EQ(view, 0u);
    EXPECT_EQ(GmtradeChat(), (std::vector<uint32_t>{TRADE_DLG_TEXT_NOTICE}));

    // Decline: the cancel goes out, the window waits with its buttons off.
    s_gmView.lastTradeNotice = 0;
    Click(TRADE_DLG_BTN_DECLINE);
    Step();
    EXPECT_EQ(Dialog(GM_DLG_TRADE), trade);
    EXPECT_EQ(Pending(), TRADE_REQUEST_CANCEL);
    EXPECT_FALSE(Enabled(TRADE_DLG_BTN_VIEW));
    // Refused: the prompt's buttons come back; then the server cancels.
    GmtradePlay("send 0x1 1\n");
    EXPECT_TRUE(Enabled(TRADE_DLG_BTN_VIEW));
    GmtradePlay("send 0x1 2\n");
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_TRADE));
    EXPECT_EQ(s_gmView.lastTradeNotice, 0u); // the view was never shown
    EXPECT_EQ(GmtradeChat().back(), TRADE_DLG_TEXT_CANCELLED);
}

TEST_F(GmTradeTest, ViewFromThePromptShowsWhatArrivedAndTheFinalLock)
{
    const uint32_t trade = Open(true);
    GmtradePlay("send 0x4 12 1\nsend 0x3 10\nsend 0x1 3\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_NONE));
    FrameSendMessage(trade, TRADE_DLG_MSG_VIEW, nullptr, nullptr);
    Step();
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_FINAL));
    EXPECT_TRUE(Dialog(GM_DLG_INVENTORY));
    EXPECT_EQ(Items(Child(TRADE_DLG_CART_PARTNER)), (std::vector<uint32_t>{12}));
    EXPECT_FALSE(Child(TRADE_DLG_BTN_VIEW));
    const uint32_t partner = FrameAsk<uint32_t>(trade, TRADE_DLG_MSG_PARTNER);
    EXPECT_EQ(partner, 8u);
}

TEST_F(GmTradeTest, AcceptAsksFirstWhenThePartnerOffersMarkedItems)
{
    // Item 40 is marked (data flag 0x40000000): bound to whoever takes it.
    GmtradePlay("send 0x160 40 0x125 11 0 0 0 0 0x40000000 2 0 1 \"\\u148b\" 0\n");
    Open(false);
    Click(TRADE_DLG_BTN_MODIFY);
    GmtradePlay("send 0x1 0\nsend 0x4 40 1\nsend 0x4 12 1\nsend 0x3 0\n");
    Click(TRADE_DLG_BTN_ACCEPT);
    const uint32_t box = Child(TRADE_DLG_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE); // nothing sent before the answer
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_4, 0, 0); // No: only the box goes
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE);
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, 0, 0); // Yes
    EXPECT_EQ(Pending(), TRADE_REQUEST_ACCEPT);
}

// The question names the partner's marked item; whatever the partner
// changes while it is open (the gold only, or the whole offer taken back
// and another made) closes it, and no Yes can accept an offer it did not
// name.
TEST_F(GmTradeTest, AQuestionAboutAWithdrawnOfferSendsNoAccept)
{
    GmtradePlay("send 0x160 40 0x125 11 0 0 0 0 0x40000000 2 0 1 \"\\u148b\" 0\n");
    Open(false);
    Click(TRADE_DLG_BTN_MODIFY);
    GmtradePlay("send 0x1 0\nsend 0x4 40 1\nsend 0x3 0\n");
    Click(TRADE_DLG_BTN_ACCEPT);
    ASSERT_TRUE(Child(TRADE_DLG_CONFIRM));
    GmtradePlay("send 0x3 50\n"); // the gold changed under the question
    EXPECT_FALSE(Child(TRADE_DLG_CONFIRM));

    Click(TRADE_DLG_BTN_ACCEPT);
    ASSERT_TRUE(Child(TRADE_DLG_CONFIRM));
    GmtradePlay("send 0x7\n");
    EXPECT_FALSE(Child(TRADE_DLG_CONFIRM));
    GmtradePlay("send 0x4 12 1\nsend 0x3 0\n");
    // A Yes the player could still press accepts nothing.
    if (const uint32_t stale = Child(TRADE_DLG_CONFIRM))
        FrameNotifyParent(stale, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE);

    // What the window shows now is accepted when the player asks.
    Click(TRADE_DLG_BTN_ACCEPT);
    EXPECT_EQ(Pending(), TRADE_REQUEST_ACCEPT);
}

// The partner takes the offer back while the player's accept is out, and
// the server grants the accept: the acceptance is gone with the offer, so
// the window stays offered over the partner's next offer and the player's
// own offer can still be withdrawn.
TEST_F(GmTradeTest, AnAcceptGrantedAfterThePartnerWithdrewCanBeUndone)
{
    Open(false);
    Click(TRADE_DLG_BTN_MODIFY);
    GmtradePlay("send 0x1 0\nsend 0x4 12 1\nsend 0x3 10\n");
    Click(TRADE_DLG_BTN_ACCEPT);
    ASSERT_EQ(Pending(), TRADE_REQUEST_ACCEPT);
    GmtradePlay("send 0x7\nsend 0x1 0\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_OFFERED));

    GmtradePlay("send 0x4 13 1\nsend 0x3 10\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_OFFERED));
    EXPECT_TRUE(Enabled(TRADE_DLG_BTN_ACCEPT));
    Click(TRADE_DLG_BTN_MODIFY);
    EXPECT_EQ(Pending(), TRADE_REQUEST_WITHDRAW_OFFER);
}

// The partner's cart shows seven items of 1 to 250: an offer it cannot show
// whole, or one that grew after it was shown, is not accepted, even by a
// click that reaches the window; seven items are.
TEST_F(GmTradeTest, AnOfferLargerThanTheCartCannotBeAccepted)
{
    Open(false);
    Click(TRADE_DLG_BTN_MODIFY);
    GmtradePlay("send 0x1 0\n");
    const uint32_t partnerCart = Child(TRADE_DLG_CART_PARTNER);
    auto clickAccept = [&] {
        FrameNotifyParent(Child(TRADE_DLG_BTN_ACCEPT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    };
    const struct
    {
        const char* offer;
        size_t shown;
    } cases[] = {
        {"send 0x4 11 1\nsend 0x4 12 1\nsend 0x4 13 1\nsend 0x4 14 1\nsend 0x4 40 1\n"
         "send 0x4 41 1\nsend 0x4 42 1\nsend 0x4 43 1\nsend 0x3 0\n",
         7},
        {"send 0x4 12 1\nsend 0x4 44 251\nsend 0x3 5\n", 1},
        {"send 0x4 12 0\nsend 0x3 5\n", 0},
    };
    for (const auto& c : cases) {
        GmtradePlay(std::string("send 0x8\n") + c.offer);
        EXPECT_EQ(Items(partnerCart).size(), c.shown) << c.offer;
        EXPECT_FALSE(Enabled(TRADE_DLG_BTN_ACCEPT)) << c.offer;
        clickAccept();
        EXPECT_EQ(Pending(), TRADE_REQUEST_NONE) << c.offer;
    }
    EXPECT_GE(Logged("not what the window shows"), 1u);

    // An item after the offer was shown: not accepted; the window shows the
    // offer as it stands now, marked as changed.
    GmtradePlay("send 0x8\nsend 0x4 12 1\nsend 0x3 0\nsend 0x4 13 1\n");
    clickAccept();
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE);
    EXPECT_EQ(Items(partnerCart), (std::vector<uint32_t>{12, 13}));
    EXPECT_TRUE(FrameIsShown(Child(TRADE_DLG_TXT_WARN_MODIFIED)));

    GmtradePlay("send 0x8\nsend 0x4 11 1\nsend 0x4 12 1\nsend 0x4 13 1\nsend 0x4 14 1\n"
                "send 0x4 40 1\nsend 0x4 41 1\nsend 0x4 42 250\nsend 0x3 0\n");
    EXPECT_TRUE(Enabled(TRADE_DLG_BTN_ACCEPT));
    clickAccept();
    EXPECT_EQ(Pending(), TRADE_REQUEST_ACCEPT);
}

// The server starts another trade while one is open with an accept out:
// the new window begins with empty offers and no request, the old offer's
// items are released in the inventory, and its requests go out. A reset
// of the trade client while a request is out leaves the window's buttons
// inert, and the window closes.
TEST_F(GmTradeTest, ASecondTradeStartsEmpty)
{
    static std::vector<std::vector<uint32_t>> s_released;
    s_released.clear();
    TradeCliSetUiObserver([](uint32_t msgId, const uint32_t* values, unsigned count) {
        if (msgId == TRADE_UI_MSG_ITEM_REMOVED)
            s_released.emplace_back(values, values + count);
    });
    const uint32_t first = Open(false);
    DragTo(5, TradeCartGetSlot(Child(TRADE_DLG_CART_PLAYER), 0));
    GmtradePlay("send 0x1 0\n");
    Click(TRADE_DLG_BTN_MODIFY);
    GmtradePlay("send 0x1 0\nsend 0x4 12 1\nsend 0x3 10\n");
    Click(TRADE_DLG_BTN_ACCEPT);
    ASSERT_EQ(Pending(), TRADE_REQUEST_ACCEPT);

    GmtradePlay("send 0x5 9\n");
    Step();
    const uint32_t second = Dialog(GM_DLG_TRADE);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_EDIT));
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE);
    uint32_t gold = 9, count = 9, partnerGold = 9, partnerCount = 9;
    TradeCliGetOffer(&gold, &count, nullptr);
    TradeCliGetPartnerOffer(&partnerGold, &partnerCount, nullptr);
    EXPECT_EQ(std::vector<uint32_t>({gold, count, partnerGold, partnerCount}),
              std::vector<uint32_t>({0, 0, 0, 0}));
    EXPECT_EQ(s_released, (std::vector<std::vector<uint32_t>>{{5}}));
    TradeCliSetUiObserver(nullptr);

    // The new trade's submit goes out and its answer moves the new window.
    Click(TRADE_DLG_BTN_MODIFY);
    EXPECT_EQ(Pending(), TRADE_REQUEST_SUBMIT_OFFER);
    GmtradePlay("send 0x1 0\n");
    EXPECT_EQ(State(), uint32_t(TRADE_STATE_OFFERED));

    // The map is left while the withdrawal is out.
    Click(TRADE_DLG_BTN_MODIFY);
    ASSERT_EQ(Pending(), TRADE_REQUEST_WITHDRAW_OFFER);
    TradeCliReset();
    for (uint32_t code : {TRADE_DLG_BTN_MODIFY, TRADE_DLG_BTN_ACCEPT})
        FrameNotifyParent(Child(code), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Pending(), TRADE_REQUEST_NONE);
    FrameClose(second);
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_TRADE));
}

TEST_F(GmTradeTest, DeclineAfterTheTradeEndedAtTheClientClosesTheWindow)
{
    ASSERT_TRUE(Open(true));
    // The trade is over at the client: the button closes the window from
    // within its own notification.
    TradeCliGetContext()->flags &= ~TRADE_FLAG_OPEN;
    Click(TRADE_DLG_BTN_DECLINE);
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_TRADE));
}
