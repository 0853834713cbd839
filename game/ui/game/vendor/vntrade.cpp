// The trader buy and sell pages.
#include "game/ui/game/vendor/vntrade.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/tips/gmtipitem.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnplayerinventory.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <vector>

namespace {

// Implements a trader's buy and sell pages on a shared state machine: idle, quote requested, quote
// held, transacting, and back to idle. The user picks an item and asks for a quote; the answer
// fills a detail entry and, where allowed, enables the confirm button, which sends the transaction
// at the quoted price. The buy page fills its list from the price broadcast, while the sell page
// hosts the player-inventory panel and asks for prices of its items in batches. Answers are
// matched to the oldest due request, since withdrawn requests are answered too.
const uint32_t VNTRADE_TEXT_QUOTE_BUY = 1050;
const uint32_t VNTRADE_TEXT_QUOTE_SELL = 1057;
const uint32_t VNTRADE_TEXT_HELP_BUY = 1051;
const uint32_t VNTRADE_TEXT_HELP_BUY_14 = 99907;
const uint32_t VNTRADE_TEXT_HELP_QUOTE_BUY = 1052;
const uint32_t VNTRADE_TEXT_HELP_SELL = 1058;
const uint32_t VNTRADE_TEXT_HELP_QUOTE_SELL = 1059;
const uint32_t VNTRADE_TEXT_PRICE_BUY = 1053;
const uint32_t VNTRADE_TEXT_UNKNOWN_BUY = 1054;
const uint32_t VNTRADE_TEXT_PRICE_SELL = 1062;
const uint32_t VNTRADE_TEXT_UNKNOWN_SELL = 1063;
const uint32_t VNTRADE_GOLD_STYLES = GOLD_DISPLAY_STYLE_NO_DRAG | GOLD_DISPLAY_STYLE_CHARACTER;
const uint32_t VNTRADE_LIST_STYLES =
    CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST;
const uint32_t VNTRADE_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t VNTRADE_DETAIL_STYLES = VN_ITEM_STYLE_DETAIL;
const uint32_t VNTRADE_PROF_STYLES_FIRST =
    CTLBTN_STYLE_RADIO | CTLBTN_STYLE_RADIO_FIRST | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNTRADE_PROF_STYLES = CTLBTN_STYLE_RADIO | FRAME_STYLE_PARENT_QUEUE;
// Item data flag that picks which of the two sell-entry forms Refresh defines.
const uint32_t VNTRADE_STACKABLE = 0x80000;
const unsigned VNTRADE_PROF_BUTTONS = 11;
// Profession ids of "profBtn0" .. "profBtn10".
const uint32_t VNTRADE_PROF_IDS[VNTRADE_PROF_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
const unsigned VNTRADE_BATCH_CAPACITY = 32;
// The most quote requests a page remembers as waiting for their answers.
const size_t VNTRADE_DUE_MAX = 16;

// The rows with codes 3 to 13 are eleven squares of 32, one per profession button, set 34 apart
// from x 8 to x 348.
const FrameFormControl VNTRADE_BUY_FORM[] = {
    {VN_TRADE_BUY_TXT_HELP, 8, 4, 404, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_BUY_LIST, 8, 64, 404, 220, VENDOR_FORM_ALL, 0, 0},
    {VN_TRADE_BUY_QUOTE_BG, 8, 288, 404, 150, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_BUY_DETAIL, 12, 292, 396, 142, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_BUY_TXT_HELP_QUOTE, 16, 300, 388, 40, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_BUY_BTN_QUOTE, 150, 350, 120, 24, VENDOR_FORM_BL, 0, 0},
    {VN_TRADE_BUY_TXT_GOLD, 8, 448, 60, 20, VENDOR_FORM_BL, 0, 0},
    {VN_TRADE_BUY_GOLD, 70, 448, 140, 20, VENDOR_FORM_BL, 0, 0},
    {VN_TRADE_BUY_BTN_BUY, 220, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_TRADE_BUY_BTN_EXIT, 320, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
    {3, 8, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {4, 42, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {5, 76, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {6, 110, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {7, 144, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {8, 178, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {9, 212, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {10, 246, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {11, 280, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {12, 314, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
    {13, 348, 28, 32, 32, VENDOR_FORM_TL, 0, 0},
};
const FrameFormControl VNTRADE_SELL_FORM[] = {
    {VN_TRADE_SELL_TXT_HELP, 8, 4, 404, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_SELL_INVENTORY, 8, 28, 404, 256, VENDOR_FORM_ALL, 0, 0},
    {VN_TRADE_SELL_QUOTE_BG, 8, 288, 404, 150, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_SELL_DETAIL, 12, 292, 396, 142, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_SELL_TXT_HELP_QUOTE, 16, 300, 388, 40, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_SELL_BTN_QUOTE, 150, 350, 120, 24, VENDOR_FORM_BL, 0, 0},
    {VN_TRADE_SELL_BTN_SELL, 220, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_TRADE_SELL_BTN_EXIT, 320, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const GrDims VNTRADE_ITEM_FORM_SIZE = {380, 44};
const FrameFormControl VNTRADE_ITEM_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 40, 40, VENDOR_FORM_TL, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 380, 44, VENDOR_FORM_ALL, 0, 0},
    {VN_ITEM_CHILD_NAME, 48, 2, 200, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TRADE_ITEM_GOLD, 250, 12, 126, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_TRADE_ITEM_GOLD_LABEL, 250, 2, 126, 12, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_TRADE_ITEM_GOLD_UNKNOWN, 250, 14, 126, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_TRADE_ITEM_QUANTITY, 200, 14, 48, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
};
const GrDims VNTRADE_DETAIL_FORM_SIZE = {396, 142};
const FrameFormControl VNTRADE_DETAIL_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 52, 64, VENDOR_FORM_TL, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 396, 142, VENDOR_FORM_ALL, 0, 0},
    {VN_ITEM_CHILD_NAME, 60, 2, 200, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_ITEM_CHILD_DESC, 60, 44, 332, 94, VENDOR_FORM_ALL, 0, 0},
    {VN_TRADE_ITEM_GOLD, 262, 4, 130, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_TRADE_ITEM_QUANTITY, 262, 24, 130, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
};

void VntradeDefineForm(uint32_t frameId, const char16_t* name, GrDims size,
                       const FrameFormControl* controls, unsigned count)
{
    FrameDefineForm(frameId, name, size, count, controls);
}

// A color of 0 leaves the text in its default colour, so 0 cannot be asked for as a colour.
uint32_t VntradeText(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name,
                     uint32_t color = 0, uint32_t styles = 0)
{
    const uint32_t frame = FrameCreate(parent, styles, code, CtlTextProc, nullptr, name);
    CtlTextSetCoded(frame, TextEncodeId(text));
    if (color)
        CtlTextSetColor(frame, color);
    return frame;
}

uint32_t VntradeButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name,
                       uint32_t styles = 0)
{
    return FrameCreate(parent, styles, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeId(text)), name);
}

// Packs a number into the pointer-sized message argument; receivers cast it back and must not
// dereference it.
void* VntradeWord(uint32_t v)
{
    return reinterpret_cast<void*>(uintptr_t(v));
}

// ---------------------------------------------------------------------------
// The trader item entries

class CVnTradeItem : public VnItem
{
  public:
    explicit CVnTradeItem(bool sellEntry = false) : sell(sellEntry) {}

    void OnCreate(void* msg) override
    {
        BuildTrader(FrameCreateParam<uint32_t>(msg));
    }

    const bool sell;
    // How many units are traded at once. Values of 0 and 1 both mean single items.
    uint32_t stackSize = 1;

    // Buy entries need only the base refresh. A sell entry also picks its form and shows how many
    // whole stacks the player holds.
    void Refresh(uint32_t flag) override
    {
        VnItem::Refresh(flag);
        if (!sell)
            return;
        // The list entry's form depends on the item, so it is chosen here and not in BuildTrader.
        // Refresh(0) skips this when only the stack size has changed.
        if (flag && !IsDetail()) {
            const ItemCliData* data = ItemCliGetData(m_itemId);
            const bool stackable = data && (data->flags & VNTRADE_STACKABLE);
            FrameDefineForm(m_frameId,
                            stackable ? u"VnTradeSell-Item" : u"VnTradeSell-Item-NonStackable",
                            VNTRADE_ITEM_FORM_SIZE,
                            sizeof(VNTRADE_ITEM_FORM) / sizeof(VNTRADE_ITEM_FORM[0]),
                            VNTRADE_ITEM_FORM);
        }
        // Guards the divisions below against a stack size of 0.
        const uint32_t s = stackSize ? stackSize : 1;
        const uint32_t q = ItemCliGetQuantity(m_itemId);
        const uint32_t text = FrameGetChild(m_frameId, VN_TRADE_ITEM_QUANTITY);
        // With stacks of 10, 25 units show 2 and 7 units show 0 in the warning colour. With single
        // items the count appears only from 2 units up.
        const bool shown = s > 1 || q / s > 1;
        FrameShow(text, shown ? 1 : 0);
        if (shown) {
            CtlTextSetCoded(
                text, TextEncode(VENDOR_TEXT_QUANTITY, TEXT_PARAM_NUMBER_1, q / s, TEXT_PARAM_END));
            CtlTextSetColor(text, q < s ? UI_COLOR_WARNING : UI_COLOR_LABEL);
        }
    }
    // A stack of two or more gets a tooltip that knows the stack size, so it must be attached
    // again whenever stackSize changes.
    void AttachTooltip() override
    {
        if (stackSize < 2) {
            VnItem::AttachTooltip();
            return;
        }
        GmTipItemStack tip = {m_itemId, stackSize, 255};
        FrameSetTooltip(m_frameId, 0, GmTipItemStackProc, &tip, sizeof(tip));
    }

    // Adds the trader's children to the base entry. The base is built without an item and the item
    // set last, because Refresh looks up the quantity text made here. A null or zero item leaves
    // the entry blank, which is how the detail entries start.
    void BuildTrader(const uint32_t* item)
    {
        Build(nullptr);
        const bool detail = IsDetail();
        const uint32_t gold =
            FrameCreate(m_frameId, 0, VN_TRADE_ITEM_GOLD, GoldDisplayProc, nullptr, u"Gold");
        if (!detail) {
            FrameShow(gold, 0);
            VntradeText(m_frameId, VN_TRADE_ITEM_GOLD_LABEL,
                        sell ? VNTRADE_TEXT_PRICE_SELL : VNTRADE_TEXT_PRICE_BUY, u"TxtGoldLabel",
                        UI_COLOR_DIM);
            VntradeText(m_frameId, VN_TRADE_ITEM_GOLD_UNKNOWN,
                        sell ? VNTRADE_TEXT_UNKNOWN_SELL : VNTRADE_TEXT_UNKNOWN_BUY,
                        u"TxtGoldUnknown");
        }
        if (sell)
            FrameCreate(m_frameId, 0, VN_TRADE_ITEM_QUANTITY, CtlTextProc, nullptr, u"TxtQuantity");
        // A sell list entry defines no form here, since its form depends on whether the item
        // stacks; Refresh does that.
        const char16_t* form = detail ? (sell ? u"VnTradeSell-Item-Detail" : u"VnTradeBuy-Item-Detail")
                                      : u"VnTradeBuy-Item";
        if (detail)
            FrameDefineForm(m_frameId, form, VNTRADE_DETAIL_FORM_SIZE,
                            sizeof(VNTRADE_DETAIL_FORM) / sizeof(VNTRADE_DETAIL_FORM[0]),
                            VNTRADE_DETAIL_FORM);
        else if (!sell)
            FrameDefineForm(m_frameId, form, VNTRADE_ITEM_FORM_SIZE,
                            sizeof(VNTRADE_ITEM_FORM) / sizeof(VNTRADE_ITEM_FORM[0]),
                            VNTRADE_ITEM_FORM);
        if (item && *item)
            SetItem(*item);
    }

    // In a list entry a price of 0 means unknown: the amount and its label give way to the
    // "unknown" text. The detail entry has neither of those texts and shows the amount as it is.
    void SetPrice(uint32_t price)
    {
        const uint32_t gold = FrameGetChild(m_frameId, VN_TRADE_ITEM_GOLD);
        FrameSendMessage(gold, GOLD_DISPLAY_MSG_SET_AMOUNT, VntradeWord(price), nullptr);
        if (IsDetail())
            return;
        FrameShow(gold, price ? 1 : 0);
        FrameShow(FrameGetChild(m_frameId, VN_TRADE_ITEM_GOLD_LABEL), price ? 1 : 0);
        FrameShow(FrameGetChild(m_frameId, VN_TRADE_ITEM_GOLD_UNKNOWN), price ? 0 : 1);
    }
};

// Needs no arguments to construct, so the shared item procedure can be instantiated for sell
// entries by type alone.
class CVnTradeSellItem : public CVnTradeItem
{
  public:
    CVnTradeSellItem() : CVnTradeItem(true) {}
};

// T decides which entry class the base procedure deals with; the messages handled here work
// through the common CVnTradeItem.
template <class T>
int32_t VntradeItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_TRADE_ITEM_MSG_SET_PRICE:
            UiCtlInstanceOf<CVnTradeItem>(hdr)->SetPrice(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case VN_TRADE_ITEM_MSG_SET_STACK: {
            auto* entry = UiCtlInstanceOf<CVnTradeItem>(hdr);
            if (!entry->sell)
                return 0;
            // The size is stored first because both the quantity text and the tooltip are worked
            // out from it. Buy entries ignore the message.
            entry->stackSize = uint32_t(reinterpret_cast<uintptr_t>(msg));
            entry->Refresh(0);
            if (!entry->IsDetail())
                entry->AttachTooltip();
            return 0;
        }
        default:
            return VnItemBoundProc<T>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// The pages' shared state machine

class CVnTradePage : public CVendorPage
{
  public:
    // A quote asked for or held is given back when the page goes.
    void OnDestroy() override
    {
        if (state == STATE_HAVE_QUOTE || state == STATE_REQUESTING_QUOTE)
            CharCliTransactCancel(kind);
    }
    void OnAnswer(uint32_t msgId, const void* msg) override { OnUiMessage(msgId, msg); }
    // Every broadcast the page registered (msg is never null).
    virtual void OnUiMessage(uint32_t msgId, const void* msg) = 0;

    uint32_t kind = 0;
    uint32_t state = STATE_IDLE;
    // quoteItemId and quotedPrice describe the current quote and mean something only outside
    // STATE_IDLE.
    uint32_t quoteItemId = 0;
    uint32_t quotedPrice = 0;
    // The items of the quote requests sent whose answers are still due,
    // oldest first.
    std::vector<uint32_t> dueQuotes;

    virtual uint32_t ConfirmButton() const = 0;
    virtual uint32_t QuoteButton() const = 0;
    virtual uint32_t HelpQuote() const = 0;
    virtual uint32_t Detail() const = 0;
    virtual bool CanAskQuote() const = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Returns the page to idle from whatever state it is in and gives back a quote that is asked
    // for or held. A transaction already sent is not cancelled. The children must exist, so
    // creation calls this near its end. The derived page's selection is kept, and dueQuotes too,
    // because withdrawn requests are still answered.
    void Reset()
    {
        if (state == STATE_HAVE_QUOTE || state == STATE_REQUESTING_QUOTE)
            CharCliTransactCancel(kind);
        if (state != STATE_IDLE) {
            state = STATE_IDLE;
            quoteItemId = 0;
            quotedPrice = 0;
        }
        const uint32_t detail = Child(Detail());
        FrameSendMessage(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
        FrameShow(detail, 0);
        FrameEnable(Child(ConfirmButton()), 0);
        FrameShow(Child(QuoteButton()), 1);
        FrameShow(Child(HelpQuote()), 1);
        // Comes after the state change, because the sell page allows a quote only in STATE_IDLE.
        UpdateQuoteButton();
    }
    void UpdateQuoteButton() { FrameEnable(Child(QuoteButton()), CanAskQuote() ? 1 : 0); }

    // Sends a single-item quote request and starts waiting. The sell page passes its item in the
    // give list and the buy page in the ask list. Callers must be idle, so a new request cannot
    // replace one still awaited.
    void AskQuote(uint32_t item, const uint32_t* give, unsigned giveCount, const uint32_t* ask,
                  unsigned askCount)
    {
        ASSERT_MSG(state == STATE_IDLE && item, "m_state == STATE_IDLE");
        CharCliTransactQuote(kind, 0, 0, giveCount, give, 0, askCount, ask);
        FrameEnable(Child(QuoteButton()), 0);
        quoteItemId = item;
        state = STATE_REQUESTING_QUOTE;
        // Making room before adding keeps the list at 16 entries or fewer.
        if (dueQuotes.size() >= VNTRADE_DUE_MAX) {
            LOG_AT(2, "Trader page %u: %u quotes asked without an answer; the oldest forgotten",
                   m_frameId, unsigned(dueQuotes.size()));
            dueQuotes.erase(dueQuotes.begin());
        }
        dueQuotes.push_back(item);
    }

    // Whether a quote answers the request the page waits for. The server
    // answers quote requests in turn, withdrawn ones too, so a quote
    // answers the oldest due request of its item: requests before that one
    // are past their answer, and a quote answering an earlier request than
    // the last is late and goes unseen. A quote for no due item is another
    // page's.
    bool AwaitedQuote(const VendorQuoteUi& q)
    {
        // Suppose A, B and A again were asked. The first quote for A matches the oldest entry and
        // is dropped as late, the quote for B likewise, and only the second quote for A is shown.
        // If the quote for B came first, the first A would be given up with it.
        const auto found = std::find(dueQuotes.begin(), dueQuotes.end(), q.item);
        if (found == dueQuotes.end())
            return false;
        // Worked out before the erase, which invalidates the iterator.
        const bool last = found + 1 == dueQuotes.end();
        dueQuotes.erase(dueQuotes.begin(), found + 1);
        if (!last) {
            LOG_AT(3, "Trader page %u: a late quote for item %u ignored", m_frameId, q.item);
            return false;
        }
        // The last request may itself have been withdrawn by Reset; its quote is then used up here
        // but not shown.
        return state == STATE_REQUESTING_QUOTE && q.item == quoteItemId;
    }

    // Shows the awaited quote in the detail entry.
    void ShowQuote(const VendorQuoteUi& q, uint32_t option)
    {
        state = STATE_HAVE_QUOTE;
        quotedPrice = q.price;
        const uint32_t detail = Child(Detail());
        uint32_t item = quoteItemId;
        FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
        FrameSendMessage(detail, VN_ITEM_MSG_SET_OPTION, VntradeWord(option), nullptr);
        FrameSendMessage(detail, VN_TRADE_ITEM_MSG_SET_PRICE, VntradeWord(q.price), nullptr);
        FrameShow(Child(QuoteButton()), 0);
        FrameShow(Child(HelpQuote()), 0);
        FrameShow(detail, 1);
    }

    // An error answer of the page's kind: true when the page expected it.
    bool TakeError(const VendorErrorUi& e, uint32_t errorChild)
    {
        if (e.kind != kind || (state != STATE_TRANSACTING && state != STATE_REQUESTING_QUOTE))
            return false;
        // The quote is gone with the error: nothing to cancel. An error
        // names no request, so no quote still due is shown after it.
        state = STATE_IDLE;
        dueQuotes.clear();
        VendorShowError(m_frameId, errorChild, e.kind, e.code);
        return true;
    }
};

// ---------------------------------------------------------------------------
// Trader buy page

class CVnTradeBuy : public CVnTradePage
{
  public:
    bool professionFilter = false;
    uint32_t option = 0;
    // Follows the list's notifications and can differ from quoteItemId while a transaction is
    // running.
    uint32_t selected = 0; // the list's selected item, 0 none

    uint32_t ConfirmButton() const override { return VN_TRADE_BUY_BTN_BUY; }
    uint32_t QuoteButton() const override { return VN_TRADE_BUY_BTN_QUOTE; }
    uint32_t HelpQuote() const override { return VN_TRADE_BUY_TXT_HELP_QUOTE; }
    uint32_t Detail() const override { return VN_TRADE_BUY_DETAIL; }
    bool CanAskQuote() const override { return selected != 0; }

    uint32_t List() const { return CtlViewGetPage(Child(VN_TRADE_BUY_LIST)); }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_TRADE_BUY,
                   "service.service == CHAR_TRANSACTION_TRADE_BUY");
        kind = CHAR_TRANSACTION_TRADE_BUY;
        professionFilter = offer.trader.traderKind == VN_TRADER_KIND_PROFESSION;
        option = offer.trader.option;
        const uint32_t bg =
            FrameCreate(m_frameId, 0, VN_TRADE_BUY_QUOTE_BG, UiCtlPanelProc, nullptr, u"QuoteBackground");
        FrameSetDepth(bg, -1);
        VntradeButton(m_frameId, VN_TRADE_BUY_BTN_BUY, VENDOR_TEXT_BUY, u"BtnBuy");
        VntradeButton(m_frameId, VN_TRADE_BUY_BTN_EXIT, VENDOR_TEXT_DONE, u"BtnExit");
        if (professionFilter) {
            // Buttons are made from the last to the first, and the first one made carries the
            // style that opens the radio group. That is button 10, for profession 0.
            for (int i = int(VNTRADE_PROF_BUTTONS) - 1; i >= 0; --i) {
                const bool first = i == int(VNTRADE_PROF_BUTTONS) - 1;
                char16_t name[16] = u"profBtn";
                if (i >= 10) {
                    // Button 10 becomes "profBtn10". The rest of the array is zero, so the name
                    // stays terminated.
                    name[7] = u'1';
                    name[8] = char16_t(u'0' + i - 10);
                } else {
                    name[7] = char16_t(u'0' + i);
                }
                const uint32_t button = FrameCreate(
                    m_frameId, first ? VNTRADE_PROF_STYLES_FIRST : VNTRADE_PROF_STYLES,
                    VN_TRADE_BUY_PROF_FIRST + uint32_t(i), VnProfessionButtonProc, nullptr, name);
                FrameSendMessage(button, VN_PROF_BTN_MSG_SET, VntradeWord(VNTRADE_PROF_IDS[i]), nullptr);
            }
        }
        VntradeButton(m_frameId, VN_TRADE_BUY_BTN_QUOTE, VNTRADE_TEXT_QUOTE_BUY, u"BtnRequestQuote");
        FrameCreate(m_frameId, VNTRADE_GOLD_STYLES, VN_TRADE_BUY_GOLD, GoldDisplayProc, nullptr,
                    u"GoldInv");
        FrameCreate(m_frameId, VNTRADE_DETAIL_STYLES, VN_TRADE_BUY_DETAIL, VnTradeBuyItemProc, nullptr,
                    u"ItemDetail");
        CtlViewCreateRec page = {VNTRADE_LIST_STYLES, CtlFrameListSelProc, nullptr};
        FrameCreate(m_frameId, VNTRADE_VIEW_STYLES, VN_TRADE_BUY_LIST, UiCtlViewProc, &page,
                    u"ListItems");
        VntradeText(m_frameId, VN_TRADE_BUY_TXT_GOLD, VENDOR_TEXT_GOLD, u"TxtGoldLabel",
                    UI_COLOR_LABEL);
        VntradeText(m_frameId, VN_TRADE_BUY_TXT_HELP,
                    offer.trader.traderKind == VN_TRADER_KIND_HELP ? VNTRADE_TEXT_HELP_BUY_14
                                                                   : VNTRADE_TEXT_HELP_BUY,
                    u"TxtHelp");
        VntradeText(m_frameId, VN_TRADE_BUY_TXT_HELP_QUOTE, VNTRADE_TEXT_HELP_QUOTE_BUY,
                    u"TxtHelpQuote");
        VntradeDefineForm(m_frameId, u"VnTradeBuy", VENDOR_FORM_DIMS, VNTRADE_BUY_FORM,
                          sizeof(VNTRADE_BUY_FORM) / sizeof(VNTRADE_BUY_FORM[0]));
        for (uint32_t id : {VENDOR_UI_MSG_ERROR, VENDOR_UI_MSG_PRICES, VENDOR_UI_MSG_DONE,
                            VENDOR_UI_MSG_QUOTE, ITEM_UI_MSG_GOLD})
            FrameRegisterMessage(m_frameId, id);
        // Comes last because it hides the detail entry and sets the buttons, which must all exist
        // by now.
        Reset();
    }

    // Shows the entries that belong to the profession and hides the others without removing them,
    // so another profession can be chosen without new prices.
    void Filter(uint32_t profession)
    {
        const uint32_t list = List();
        uint32_t code = 0;
        uint32_t frame = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code);
        while (frame) {
            CtlFrameListShowItem(list, code,
                                 VnTradeProfessionShows(ItemCliGetKind(code), profession));
            // The code just visited is passed in as the starting point and overwritten with the
            // next one; the loop ends when no frame comes back.
            frame = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code);
        }
    }

    // Replaces the whole list. A quote in progress is withdrawn first, since its item may not be
    // offered any more.
    void OnPrices(const VendorPricesUi& p)
    {
        Reset();
        const uint32_t list = List();
        CtlFrameListClear(list);
        // Cleared before the entries are added, so that a selection the list reports while it
        // fills is not wiped out.
        selected = 0;
        // Items and prices are read side by side, so the shorter count rules: 5 items with 3
        // prices give 3 entries.
        const uint32_t count = p.valueCount < p.count ? p.valueCount : p.count;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t item = p.items[i];
            const uint32_t entry = CtlFrameListAddItem(list, 0, item, VnTradeBuyItemProc, &item);
            FrameSendMessage(entry, VN_ITEM_MSG_SET_OPTION, VntradeWord(option), nullptr);
            FrameSendMessage(entry, VN_TRADE_ITEM_MSG_SET_PRICE, VntradeWord(p.values[i]), nullptr);
        }
        if (professionFilter) {
            const uint32_t agent = AvGetControlledAgent();
            // The player's own primary profession is preselected; without a controlled agent it is
            // 0. Filter is called directly, so the list does not depend on the button reporting
            // that it was checked.
            const uint32_t profession = agent ? CharCliAgentGetProfPrimary(agent) : 0;
            for (int i = int(VNTRADE_PROF_BUTTONS) - 1; i >= 0; --i) {
                if (VNTRADE_PROF_IDS[i] == profession) {
                    CtlBtnSetChecked(Child(VN_TRADE_BUY_PROF_FIRST + uint32_t(i)), true);
                    break;
                }
            }
            Filter(profession);
        }
        UpdateQuoteButton();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_TRADE_BUY_LIST:
                if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
                    selected = 0;
                    // A running transaction keeps its quote when the selection goes, because the
                    // answer still needs the item and the price.
                    if (state != STATE_TRANSACTING)
                        Reset();
                } else if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
                    // Another item while a quote is held or asked: the quote goes.
                    const uint32_t item = uint32_t(rec.param);
                    const bool changed = item != selected;
                    selected = item;
                    // Selecting the same item again keeps its quote. During a transaction the new
                    // item is only noted, and the quote button catches up at the Reset that ends
                    // it.
                    if (changed && (state == STATE_HAVE_QUOTE || state == STATE_REQUESTING_QUOTE))
                        Reset();
                    else if (state == STATE_IDLE)
                        UpdateQuoteButton();
                }
                return;
            case VN_TRADE_BUY_BTN_QUOTE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && state == STATE_IDLE && selected) {
                    uint32_t item = selected;
                    AskQuote(item, nullptr, 0, &item, 1);
                }
                return;
            case VN_TRADE_BUY_BTN_BUY:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && state == STATE_HAVE_QUOTE &&
                    quoteItemId) {
                    uint32_t item = quoteItemId;
                    // The state changes before the request goes out, so another click is not sent
                    // twice and an answer is recognised.
                    state = STATE_TRANSACTING;
                    FrameEnable(Child(VN_TRADE_BUY_BTN_BUY), 0);
                    CharCliTransact(kind, quotedPrice, 0, nullptr, nullptr, 0, 1, &item, nullptr);
                }
                return;
            case VN_TRADE_BUY_BTN_EXIT:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
                return;
            default:
                if (rec.childCode >= VN_TRADE_BUY_PROF_FIRST &&
                    rec.childCode < VN_TRADE_BUY_PROF_FIRST + VNTRADE_PROF_BUTTONS &&
                    rec.notifyId == CTLBTN_NOTIFY_CHECKED) {
                    const uint32_t profession =
                        FrameAsk<uint32_t>(rec.childId, VN_PROF_BTN_MSG_GET, VN_PROF_NONE);
                    Filter(profession);
                }
                return;
        }
    }

    // Gold equal to the price is enough. The test is repeated when gold changes while a quote is
    // held, so the button can turn on or off under the same quote.
    void UpdateBuy()
    {
        FrameEnable(Child(VN_TRADE_BUY_BTN_BUY), ItemCliGetGold() >= quotedPrice ? 1 : 0);
    }

    void OnUiMessage(uint32_t msgId, const void* msg) override
    {
        switch (msgId) {
            case VENDOR_UI_MSG_PRICES: {
                const auto& p = *static_cast<const VendorPricesUi*>(msg);
                if (p.kind == kind)
                    OnPrices(p);
                return;
            }
            case VENDOR_UI_MSG_QUOTE: {
                const auto& q = *static_cast<const VendorQuoteUi*>(msg);
                if (!AwaitedQuote(q))
                    return;
                // ShowQuote stores quotedPrice, which UpdateBuy then compares with the player's
                // gold.
                ShowQuote(q, option);
                UpdateBuy();
                return;
            }
            case ITEM_UI_MSG_GOLD:
                if (state == STATE_HAVE_QUOTE)
                    UpdateBuy();
                return;
            case VENDOR_UI_MSG_DONE: {
                const auto& d = *static_cast<const VendorDoneUi*>(msg);
                if (d.kind != kind || state != STATE_TRANSACTING)
                    return;
                // The list entry takes over the price just paid. This must happen before Reset,
                // which clears both the item and the price.
                if (const uint32_t entry = CtlFrameListGetItemFrameId(List(), quoteItemId))
                    FrameSendMessage(entry, VN_TRADE_ITEM_MSG_SET_PRICE, VntradeWord(quotedPrice), nullptr);
                Reset();
                UiPlaySoundFile(VENDOR_SOUND_BUY);
                return;
            }
            case VENDOR_UI_MSG_ERROR: {
                const auto& e = *static_cast<const VendorErrorUi*>(msg);
                const uint32_t item = quoteItemId;
                // Remembered here because TakeError sets the state to idle, and the check below
                // needs to know whether a quote was being asked for.
                const uint32_t was = state;
                if (!TakeError(e, VN_TRADE_BUY_ERROR))
                    return;
                // The trader no longer offers the item.
                if (e.code == 10 && was == STATE_REQUESTING_QUOTE && item) {
                    // The selection is cleared before the removal, so a new one that the list
                    // might report during it would survive.
                    if (selected == item)
                        selected = 0;
                    CtlFrameListRemoveItem(List(), item);
                }
                Reset();
                return;
            }
            default:
                return;
        }
    }
};

// ---------------------------------------------------------------------------
// Trader sell page

class CVnTradeSell : public CVnTradePage
{
  public:
    // Items whose prices are still to be asked for; SendBatch empties it.
    std::vector<uint32_t> batch;
    uint32_t selected = 0;
    // Kept at 1 or more, so quantities can be compared with it directly.
    uint32_t stackSize = 1;
    // True while Create is making the children. Added items are then gathered and asked for in one
    // go, and selection changes do not reset a page that is still incomplete.
    bool creating = true;

    uint32_t ConfirmButton() const override { return VN_TRADE_SELL_BTN_SELL; }
    uint32_t QuoteButton() const override { return VN_TRADE_SELL_BTN_QUOTE; }
    uint32_t HelpQuote() const override { return VN_TRADE_SELL_TXT_HELP_QUOTE; }
    uint32_t Detail() const override { return VN_TRADE_SELL_DETAIL; }
    bool CanAskQuote() const override
    {
        // There must be a full stack to sell: with stacks of 10, a selected item with 7 units
        // leaves the quote button disabled.
        return state == STATE_IDLE && selected && ItemCliGetQuantity(selected) >= stackSize;
    }
    uint32_t Panel() const { return Child(VN_TRADE_SELL_INVENTORY); }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_TRADE_SELL,
                   "service.service == CHAR_TRANSACTION_TRADE_SELL");
        kind = CHAR_TRANSACTION_TRADE_SELL;
        stackSize = offer.trader.option ? offer.trader.option : 1;
        batch.reserve(VNTRADE_BATCH_CAPACITY);
        const uint32_t bg = FrameCreate(m_frameId, 0, VN_TRADE_SELL_QUOTE_BG, UiCtlPanelProc, nullptr,
                                        u"QuoteBackground");
        FrameSetDepth(bg, -1);
        VntradeButton(m_frameId, VN_TRADE_SELL_BTN_EXIT, VENDOR_TEXT_DONE, u"BtnExit");
        VntradeButton(m_frameId, VN_TRADE_SELL_BTN_QUOTE, VNTRADE_TEXT_QUOTE_SELL, u"BtnRequestQuote");
        VntradeButton(m_frameId, VN_TRADE_SELL_BTN_SELL, VENDOR_TEXT_SELL, u"BtnSell");
        FrameCreate(m_frameId, VNTRADE_DETAIL_STYLES, VN_TRADE_SELL_DETAIL, VnTradeSellItemProc,
                    nullptr, u"ItemDetail");
        // The filter hides items this kind of trader does not take; it receives traderKind as its
        // argument.
        VnPlayerInventoryCreate inv = {0, VnTradeSellFilter, offer.trader.traderKind,
                                       VnTradeSellItemProc};
        // The panel loads the inventory inside this call, so OnNotify already runs for its items
        // and selection before the call returns.
        FrameCreate(m_frameId, 0, VN_TRADE_SELL_INVENTORY, VnPlayerInventoryProc, &inv,
                    u"PlayerInventory");
        VntradeText(m_frameId, VN_TRADE_SELL_TXT_HELP, VNTRADE_TEXT_HELP_SELL, u"TxtHelp");
        VntradeText(m_frameId, VN_TRADE_SELL_TXT_HELP_QUOTE, VNTRADE_TEXT_HELP_QUOTE_SELL,
                    u"TxtHelpQuote");
        VntradeDefineForm(m_frameId, u"VnTradeSell", VENDOR_FORM_DIMS, VNTRADE_SELL_FORM,
                          sizeof(VNTRADE_SELL_FORM) / sizeof(VNTRADE_SELL_FORM[0]));
        // The flag drops before the collected batch goes out. From here on an added item is priced
        // at once and a new selection resets the page.
        creating = false;
        SendBatch();
        Reset();
        for (uint32_t id : {VENDOR_UI_MSG_ERROR, VENDOR_UI_MSG_PRICES, VENDOR_UI_MSG_DONE,
                            VENDOR_UI_MSG_QUOTE, ITEM_UI_MSG_ITEM_LEFT, ITEM_UI_MSG_ITEM_CHANGED})
            FrameRegisterMessage(m_frameId, id);
    }

    // Works from the end of the vector, at most VN_TRADE_BATCH_MAX ids per request. With three
    // more than that, the last VN_TRADE_BATCH_MAX go first and the remaining three in a second
    // request.
    void SendBatch()
    {
        while (!batch.empty()) {
            const unsigned n = unsigned(batch.size()) < VN_TRADE_BATCH_MAX ? unsigned(batch.size())
                                                                          : VN_TRADE_BATCH_MAX;
            const uint32_t* ids = batch.data() + batch.size() - n;
            // The second argument is 1 here and 0 in AskQuote's single-item request. These
            // requests leave the page's state alone and are not entered in dueQuotes.
            CharCliTransactQuote(kind, 1, 0, n, ids, 0, 0, nullptr);
            // Shrunk only after the call, since ids points into the vector.
            batch.resize(batch.size() - n);
        }
    }

    void DropFromBatch(uint32_t item)
    {
        for (size_t i = 0; i < batch.size(); ++i) {
            if (batch[i] == item) {
                // The last id fills the gap, which is fine because the order of the batch carries
                // no meaning.
                batch[i] = batch.back();
                batch.pop_back();
                return;
            }
        }
    }

    // Hidden entries also get their stack size, so they are ready if the filter later lets them
    // through, but a price is asked only for shown ones. The panel answers 0 to both questions for
    // equipped items, so those get neither.
    void OnEntryAdded(uint32_t panel, uint32_t item)
    {
        if (const uint32_t entry = VnPlayerInventoryGetEntry(panel, item)) {
            FrameSendMessage(entry, VN_ITEM_MSG_SET_OPTION, VntradeWord(stackSize), nullptr);
            FrameSendMessage(entry, VN_TRADE_ITEM_MSG_SET_STACK, VntradeWord(stackSize), nullptr);
        }
        const uint32_t shown = FrameAsk<uint32_t>(panel, VN_INV_MSG_IS_SHOWN, 0, VntradeWord(item));
        if (!shown)
            return;
        batch.push_back(item);
        if (!creating)
            SendBatch();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_TRADE_SELL_INVENTORY:
                if (rec.notifyId == VN_INV_NOTIFY_ADDED) {
                    // The panel adds its entries while it is made, before it
                    // is this page's child.
                    OnEntryAdded(rec.childId, uint32_t(rec.param));
                } else if (rec.notifyId == VN_INV_NOTIFY_SELECTION) {
                    // The parameter points to the id or is 0 for no selection; the id is copied at
                    // once because the panel passes the address of a local.
                    selected = rec.param ? *reinterpret_cast<const uint32_t*>(rec.param) : 0;
                    // While the page is made its reset comes at the end.
                    if (!creating && state != STATE_TRANSACTING)
                        Reset();
                }
                return;
            case VN_TRADE_SELL_BTN_QUOTE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && state == STATE_IDLE && selected) {
                    uint32_t item = selected;
                    AskQuote(item, &item, 1, nullptr, 0);
                }
                return;
            case VN_TRADE_SELL_BTN_SELL:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && state == STATE_HAVE_QUOTE &&
                    quoteItemId) {
                    uint32_t item = quoteItemId;
                    state = STATE_TRANSACTING;
                    FrameEnable(Child(VN_TRADE_SELL_BTN_SELL), 0);
                    CharCliTransact(kind, 0, 1, &item, nullptr, quotedPrice, 0, nullptr, nullptr);
                }
                return;
            case VN_TRADE_SELL_BTN_EXIT:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
                return;
            default:
                return;
        }
    }

    // Reached from the sale's own answer or from the item leaving or shrinking, whichever comes
    // first. Reset ends the transacting state, so the later of the two finds nothing to finish and
    // the sound plays once.
    void SaleDone()
    {
        Reset();
        UiPlaySoundFile(VENDOR_SOUND_BUY);
    }

    void OnUiMessage(uint32_t msgId, const void* msg) override
    {
        switch (msgId) {
            case VENDOR_UI_MSG_PRICES: {
                const auto& p = *static_cast<const VendorPricesUi*>(msg);
                if (p.kind != kind)
                    return;
                const uint32_t count = p.valueCount < p.count ? p.valueCount : p.count;
                for (uint32_t i = 0; i < count; ++i)
                    if (const uint32_t entry = VnPlayerInventoryGetEntry(Panel(), p.items[i]))
                        FrameSendMessage(entry, VN_TRADE_ITEM_MSG_SET_PRICE, VntradeWord(p.values[i]),
                                         nullptr);
                return;
            }
            case VENDOR_UI_MSG_QUOTE: {
                const auto& q = *static_cast<const VendorQuoteUi*>(msg);
                if (!AwaitedQuote(q))
                    return;
                if (!VnPlayerInventoryGetEntry(Panel(), q.item)) {
                    LOG_AT(2, "Trader sell page: a quote for item %u, which it does not list",
                           q.item);
                    // The state is still requesting here, so this also cancels the quote.
                    Reset();
                    return;
                }
                ShowQuote(q, stackSize);
                FrameEnable(Child(VN_TRADE_SELL_BTN_SELL), 1);
                return;
            }
            case VENDOR_UI_MSG_DONE: {
                const auto& d = *static_cast<const VendorDoneUi*>(msg);
                if (d.kind != kind || state != STATE_TRANSACTING)
                    return;
                // Done before SaleDone, whose Reset clears the item and the price used here.
                if (const uint32_t entry = VnPlayerInventoryGetEntry(Panel(), quoteItemId))
                    FrameSendMessage(entry, VN_TRADE_ITEM_MSG_SET_PRICE, VntradeWord(quotedPrice), nullptr);
                SaleDone();
                return;
            }
            case VENDOR_UI_MSG_ERROR:
                if (TakeError(*static_cast<const VendorErrorUi*>(msg), VN_TRADE_SELL_ERROR))
                    Reset();
                return;
            case ITEM_UI_MSG_ITEM_LEFT: {
                const uint32_t item = static_cast<const uint32_t*>(msg)[1];
                // The item is tested for 0 first because quoteItemId is 0 when there is no quote,
                // and the two would otherwise match.
                if (item && item == quoteItemId) {
                    // During a transaction the item's departure is taken as the sale going
                    // through. With a quote only asked for or held, there is nothing left to sell
                    // and the quote is withdrawn.
                    if (state == STATE_TRANSACTING)
                        SaleDone();
                    else if (state == STATE_HAVE_QUOTE || state == STATE_REQUESTING_QUOTE)
                        Reset();
                }
                DropFromBatch(item);
                return;
            }
            case ITEM_UI_MSG_ITEM_CHANGED: {
                const uint32_t item = static_cast<const uint32_t*>(msg)[0];
                if (state == STATE_IDLE) {
                    // The quantity may have crossed the stack size in either direction, so the
                    // quote button is judged again.
                    if (item == selected)
                        UpdateQuoteButton();
                } else if (item == quoteItemId && ItemCliGetQuantity(item) < stackSize) {
                    if (state == STATE_TRANSACTING)
                        SaleDone();
                    else
                        Reset();
                }
                return;
            }
            default:
                return;
        }
    }
};

template <class T>
int32_t VntradePageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The cases below use the page object, so until the frame's slot holds a value the message
    // goes on to the general page procedure.
    if (!hdr->param || !*hdr->param)
        return VendorPageProc<T>(hdr, msg, out);
    T* page = UiCtlInstanceOf<T>(hdr);
    switch (hdr->msgId) {
        case VENDOR_PAGE_MSG_TAB:
            page->Reset();
            return 0;
        case VN_TRADE_MSG_GET_STATE:
            FrameAnswerValue<uint32_t>(out, page->state);
            return 0;
        default:
            // Broadcasts go straight to the page and end here. Those without a payload are
            // dropped, because the handlers read it unchecked.
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
                if (msg)
                    page->OnUiMessage(hdr->msgId, msg);
                return 0;
            }
            return VendorPageProc<T>(hdr, msg, out);
    }
}

} // namespace

// Profession 0 does not mean everything: it matches only items of kind 0 or ITEM_KIND_NONE.
// Another profession matches its own kind value exactly.
bool VnTradeProfessionShows(uint32_t kindByte, uint32_t profession)
{
    if (profession)
        return kindByte == profession;
    return kindByte == 0 || kindByte == ITEM_KIND_NONE;
}

// Counts whole stacks, so 25 units in stacks of 10 give 2. A stack size of 0 counts single units
// and avoids dividing by zero.
uint32_t VnTradeStackCount(uint32_t quantity, uint32_t stackSize)
{
    return stackSize ? quantity / stackSize : quantity;
}

// Decides what the trader kind takes and answers true to hide, hence the negation at the end.
// Items without data are hidden, and an unlisted trader kind hides everything.
bool VnTradeSellFilter(uint32_t itemId, uint32_t traderKind)
{
    const ItemCliData* data = ItemCliGetData(itemId);
    if (!data)
        return true;
    const uint32_t k = ItemCliGetKind(itemId);
    const uint32_t f = data->flags;
    bool show = false;
    switch (traderKind) {
        case 10: {
            uint32_t components[4] = {};
            const int32_t r = int32_t(ItemCliGetDye(itemId, components));
            // Dye results 0, 1 and 14 are refused, while a negative result is accepted: -1 and 5
            // pass the dye test, 1 does not.
            show = !(f & 0x100) && k == 10 && (r < 0 || (r > 1 && r != 14));
            break;
        }
        case 11:
            show = !(f & 0x100) && k == 11 && (f & 0x20);
            break;
        case 14:
            show = k == 14;
            break;
        case 31:
            show = k == 31;
            break;
        case 257:
            show = k == 8 && ItemCliGetUpgradeType(itemId) == 0 && !(f & 0x800000);
            break;
        case 258:
            // Trader kinds 11 and 258 both take items of kind 11, but flag 0x20 is required there
            // and ruled out here, so no item suits both.
            show = !(f & (0x100 | 0x20 | 0x20000)) && k == 11;
            break;
        default:
            break;
    }
    return !show;
}

// Serves the buy page's list entries as well as its detail entry.
int32_t VnTradeBuyItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VntradeItemProc<CVnTradeItem>(hdr, msg, out);
}

// The inventory panel receives this as its entry procedure, and the sell page's detail entry uses
// it as well.
int32_t VnTradeSellItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VntradeItemProc<CVnTradeSellItem>(hdr, msg, out);
}

int32_t VnTradeBuyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VntradePageProc<CVnTradeBuy>(hdr, msg, out);
}

int32_t VnTradeSellProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VntradePageProc<CVnTradeSell>(hdr, msg, out);
}
