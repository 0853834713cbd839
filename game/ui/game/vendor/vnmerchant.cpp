// The merchant buy and sell pages.
#include "game/ui/game/vendor/vnmerchant.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnplayerinventory.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <cmath>
#include <string>

namespace {

// Help line and confirmation question; the last of these takes the item's name as its literal
// parameter in Press.
const uint32_t VNMERCH_TEXT_HELP_BUY = 965;
const uint32_t VNMERCH_TEXT_HELP_SELL = 1046;
const uint32_t VNMERCH_TEXT_CONFIRM = 36303;
// Buy and Sell are created disabled; only UpdateBuy and UpdateSell turn them on. The exit buttons
// are made without these styles and can be used at once.
const uint32_t VNMERCH_BTN_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_DISABLED;
const uint32_t VNMERCH_GOLD_STYLES = GOLD_DISPLAY_STYLE_NO_DRAG | GOLD_DISPLAY_STYLE_CHARACTER;
const uint32_t VNMERCH_ITEM_GOLD_STYLES = GOLD_DISPLAY_STYLE_AFFORD;
const uint32_t VNMERCH_DETAIL_STYLES = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN;
const uint32_t VNMERCH_LIST_STYLES =
    CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST;
const uint32_t VNMERCH_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// Yes and No with the first icon; 0x200000 has no name in the message box and
// stays as the box always had it.
const uint32_t VNMERCH_CONFIRM_STYLES =
    DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_ICON_1 | 0x200000;
const uint32_t VNMERCH_STACKABLE = 0x80000;
const uint32_t VNMERCH_CONFIRM_FLAGS = 0x20010;
const uint32_t VNMERCH_NAME_FLAGS = 0x4D;

const FrameFormControl VNMERCH_BUY_FORM[] = {
    {VN_BUY_TXT_HELP, 8, 4, 404, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_BUY_LIST, 8, 28, 404, 256, VENDOR_FORM_ALL, 0, 0},
    {VN_BUY_DETAIL, 8, 288, 404, 150, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_BUY_TXT_GOLD, 8, 448, 60, 20, VENDOR_FORM_BL, 0, 0},
    {VN_BUY_GOLD, 70, 448, 140, 20, VENDOR_FORM_BL, 0, 0},
    {VN_BUY_BTN_BUY, 220, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_BUY_BTN_EXIT, 320, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const FrameFormControl VNMERCH_SELL_FORM[] = {
    {VN_SELL_TXT_HELP, 8, 4, 404, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_SELL_INVENTORY, 8, 28, 404, 256, VENDOR_FORM_ALL, 0, 0},
    {VN_SELL_DETAIL, 8, 288, 404, 150, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_SELL_BTN_SELL, 220, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_SELL_BTN_EXIT, 320, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const GrDims VNMERCH_ITEM_SIZE = {380, 44};
// Shared by buy and sell rows. Only a sell row creates the quantity text, so the last entry
// matters there alone; its code, 5, is also that of the buy detail's spinner, which no row has.
const FrameFormControl VNMERCH_ITEM_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 40, 40, VENDOR_FORM_TL, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 380, 44, VENDOR_FORM_ALL, 0, 0},
    {VN_ITEM_CHILD_NAME, 48, 2, 200, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_MERCHANT_ITEM_GOLD, 250, 12, 126, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_SELL_ITEM_TXT_QUANTITY, 200, 12, 48, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
};
const GrDims VNMERCH_DETAIL_SIZE = {404, 150};
// Shared by both detail entries. The two spinner entries have the same rectangle because an entry
// creates just one of them, chosen by its sell flag.
const FrameFormControl VNMERCH_DETAIL_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 52, 64, VENDOR_FORM_TL, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 404, 150, VENDOR_FORM_ALL, 0, 0},
    {VN_ITEM_CHILD_NAME, 60, 2, 200, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_ITEM_CHILD_DESC, 60, 44, 340, 74, VENDOR_FORM_ALL, 0, 0},
    {VN_MERCHANT_ITEM_GOLD, 270, 4, 130, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_BUY_ITEM_QUANTITY, 60, 122, 160, 24, VENDOR_FORM_BL, 0, 0},
    {VN_SELL_ITEM_QUANTITY, 60, 122, 160, 24, VENDOR_FORM_BL, 0, 0},
};

// An item without data counts as worth 0, which on the sell page keeps the Sell button disabled.
uint32_t VnmerchValue(uint32_t itemId)
{
    const ItemCliData* data = ItemCliGetData(itemId);
    return data ? data->unitValue : 0;
}

// Clamps for display only: a total of 5,000,000,000 is shown as 4,294,967,295 instead of wrapping
// round. The checks before a transaction use the full 64-bit total.
uint32_t VnmerchShown(uint64_t amount)
{
    return amount > UINT32_MAX ? UINT32_MAX : uint32_t(amount);
}

// Color 0 means that the text keeps the control's own color.
uint32_t VnmerchText(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name,
                     uint32_t color = 0)
{
    const uint32_t frame = FrameCreate(parent, 0, code, CtlTextProc, nullptr, name);
    CtlTextSetCoded(frame, TextEncodeId(text));
    if (color)
        CtlTextSetColor(frame, color);
    return frame;
}

uint32_t VnmerchButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name,
                       uint32_t styles = 0)
{
    return FrameCreate(parent, styles, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeId(text)), name);
}

// Asks by message, so the pages need not know which child holds the spinner; VnmerchItemProc
// answers from the entry's Quantity.
uint32_t VnmerchQuantity(uint32_t entry)
{
    return FrameAsk<uint32_t>(entry, VN_MERCHANT_ITEM_MSG_GET_QUANTITY, 1);
}

// ---------------------------------------------------------------------------
// Entries

class CVnMerchantItem : public VnItem
{
  public:
    // One class serves four uses: the sell flag set here tells the pages apart, and the detail
    // style of the frame tells the large entry from a list row.
    explicit CVnMerchantItem(bool sellEntry = false) : sell(sellEntry) {}

    void OnCreate(void* msg) override
    {
        // The buy detail alone listens for gold changes, since its spinner maximum and its
        // affordability both depend on the gold carried.
        if (!sell && FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL))
            FrameRegisterMessage(m_frameId, ITEM_UI_MSG_GOLD);
        // List rows bring a pointer to their item here; the details are created with null and get
        // their item later.
        BuildMerchant(FrameCreateParam<uint32_t>(msg));
    }

    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // Only the spinner's change: the texts notify their decoding too.
        if (rec->childId == Spinner() && rec->notifyId == VN_QUANTITY_NOTIFY_CHANGED && m_itemId) {
            // Without limits a buy entry leaves its spinner alone while that spinner is reporting
            // a change: only the total and the affordability follow the new quantity. A sell entry
            // sends the same maximum again but never overwrites the value.
            Reprice(false, false);
            KeepFromBase();
        }
    }

    const bool sell;
    // The last result sent to the page, kept so that Reprice can stay silent while nothing
    // changes.
    bool affordable = false;

    // Gives 0 for a list row, which has no spinner; callers use that to tell whether a quantity
    // can be chosen.
    uint32_t Spinner() const
    {
        return FrameGetChild(m_frameId, sell ? VN_SELL_ITEM_QUANTITY : VN_BUY_ITEM_QUANTITY);
    }
    // The spinner decides where there is one. Otherwise a sell row stands for the whole stack and
    // a buy row for one piece: a stack of 20 at 5 gold shows 100 in its row, while a detail with
    // the spinner at 3 shows 15.
    uint32_t Quantity() const
    {
        const uint32_t spinner = Spinner();
        if (spinner)
            return VnQuantityGetValue(spinner);
        return sell ? ItemCliGetQuantity(m_itemId) : 1;
    }

    void BuildMerchant(const uint32_t* item)
    {
        // The order matters: the children are created first, then placed by the form, and the item
        // is set last, because Reprice looks up the gold and quantity children by code.
        Build(nullptr);
        FrameCreate(m_frameId, sell ? 0 : VNMERCH_ITEM_GOLD_STYLES, VN_MERCHANT_ITEM_GOLD,
                    GoldDisplayProc, nullptr, u"Gold");
        if (IsDetail()) {
            // Placeholder range of one; Reprice sends the real maximum and start value once there
            // is an item.
            VnQuantityCreate rec = {1, 1, 1};
            FrameCreate(m_frameId, 0, sell ? VN_SELL_ITEM_QUANTITY : VN_BUY_ITEM_QUANTITY,
                        VnQuantityProc, &rec, u"QuantityEdit");
            FrameDefineForm(
                m_frameId, sell ? u"VnSell-Item-Detail" : u"VnBuy-Item-Detail", VNMERCH_DETAIL_SIZE,
                sizeof(VNMERCH_DETAIL_FORM) / sizeof(VNMERCH_DETAIL_FORM[0]), VNMERCH_DETAIL_FORM);
        } else {
            if (sell)
                FrameCreate(m_frameId, 0, VN_SELL_ITEM_TXT_QUANTITY, CtlTextProc, nullptr,
                            u"TxtQuantity");
            FrameDefineForm(m_frameId, sell ? u"VnSell-Item" : u"VnBuy-Item", VNMERCH_ITEM_SIZE,
                            sizeof(VNMERCH_ITEM_FORM) / sizeof(VNMERCH_ITEM_FORM[0]),
                            VNMERCH_ITEM_FORM);
        }
        // A null pointer or an item of 0 leaves the entry empty.
        if (item && *item)
            SetItem(*item);
    }

    // The unit price; false when the page's factor gives none.
    bool UnitPrice(uint64_t* price)
    {
        // The merchant pays by the item's value alone, so a sell entry needs nothing from its page
        // and always has a price, though it may be 0.
        if (sell) {
            *price = VnSellUnitPrice(VnmerchValue(m_itemId));
            return true;
        }
        // Stays 1 if nobody answers the query.
        float factor = 1.0f;
        // The page writes its factor straight into the local variable during this call, so it must
        // answer before the notification returns and must not keep the pointer. A row's query
        // reaches the page through the list, which is why CVnBuy unwraps it there.
        FrameNotifyParent(m_frameId, VN_MERCHANT_NOTIFY_FACTOR, uintptr_t(&factor), 0);
        return VnBuyUnitPrice(VnmerchValue(m_itemId), factor, price);
    }

    void Refresh(uint32_t flag) override
    {
        // The base part comes first, then the price. A nonzero flag is taken as a new item, which
        // resets the spinner; with zero the player's chosen quantity is left as it is.
        VnItem::Refresh(flag);
        if (m_itemId)
            Reprice(flag != 0, true);
    }

    // Recomputes the total; with limits, the spinner's maximum first.
    void Reprice(bool newItem, bool limits)
    {
        uint64_t unit = 0;
        // Without a price the unit stays 0, so the total below is 0 too and the gold display is
        // hidden.
        const bool priced = UnitPrice(&unit);
        const uint32_t gold = ItemCliGetGold();
        const uint32_t spinner = Spinner();
        if (sell) {
            const uint32_t q = ItemCliGetQuantity(m_itemId);
            if (spinner) {
                // The maximum is kept at 1 or more even when the item's quantity reads 0.
                FrameSendMessage(spinner, VN_QUANTITY_MSG_SET_MAX, FrameWord(q ? q : 1), nullptr);
                // A newly shown item starts at its whole stack, so a stack of 20 is offered as 20.
                // A later refresh of the same item does not put the value back.
                if (newItem)
                    FrameSendMessage(spinner, VN_QUANTITY_MSG_SET_VALUE, FrameWord(q ? q : 1),
                                     nullptr);
                // With one piece there is nothing to choose, so the spinner is hidden; Quantity
                // still reads its value.
                FrameShow(spinner, q > 1 ? 1 : 0);
            } else if (const uint32_t text = FrameGetChild(m_frameId, VN_SELL_ITEM_TXT_QUANTITY)) {
                FrameShow(text, q > 1 ? 1 : 0);
                if (q > 1)
                    CtlTextSetCoded(text, TextEncode(VENDOR_TEXT_QUANTITY, TEXT_PARAM_NUMBER_1, q,
                                                     TEXT_PARAM_END));
            }
        } else if (spinner && limits) {
            const ItemCliData* data = ItemCliGetData(m_itemId);
            // With 100 gold and a unit price of 30 the maximum is 3. With 20 gold it is still 1:
            // the spinner keeps a valid range, and the affordability check below is what stops the
            // purchase.
            const uint32_t m =
                VnBuyMaxQuantity(unit, gold, data && (data->flags & VNMERCH_STACKABLE));
            FrameSendMessage(spinner, VN_QUANTITY_MSG_SET_MAX, FrameWord(m), nullptr);
            // Buying starts at a single piece, unlike selling, which starts at the whole stack.
            if (newItem)
                FrameSendMessage(spinner, VN_QUANTITY_MSG_SET_VALUE, FrameWord(1), nullptr);
            FrameShow(spinner, m > 1 ? 1 : 0);
        }
        // Read after the spinner has its new limits, so that the total matches the quantity it now
        // holds.
        const uint64_t total = unit * Quantity();
        const uint32_t goldFrame = FrameGetChild(m_frameId, VN_MERCHANT_ITEM_GOLD);
        FrameShow(goldFrame, priced ? 1 : 0);
        FrameSendMessage(goldFrame, GOLD_DISPLAY_MSG_SET_AMOUNT, FrameWord(VnmerchShown(total)),
                         nullptr);
        if (!sell && IsDetail()) {
            const bool can = priced && VnBuyAffordable(total, gold);
            // A new item is reported even when the result equals the last one, so that the page
            // gets a verdict for the item now shown. Otherwise only a change is sent.
            if (can != affordable || newItem) {
                affordable = can;
                FrameNotifyParent(m_frameId, VN_MERCHANT_NOTIFY_AFFORD, can ? 1 : 0, 0);
            }
        }
    }
};

// The procedure template takes a type and no constructor argument, so the sell variant needs a
// class of its own.
class CVnSellItem : public CVnMerchantItem
{
  public:
    CVnSellItem() : CVnMerchantItem(true) {}
};

template <class T>
int32_t VnmerchItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Works through the shared base type for both variants. While no entry is bound, as before
    // creation, the message goes straight on to the base procedure.
    if (auto* entry = UiCtlBoundAs<CVnMerchantItem>(hdr)) {
        switch (hdr->msgId) {
            case VN_MERCHANT_ITEM_MSG_GET_QUANTITY:
                FrameAnswerValue<uint32_t>(out, entry->Quantity());
                return 0;
            // Carried gold changed: the limits are worked out again, but the item is not treated
            // as new, so the chosen quantity is not reset to 1.
            case ITEM_UI_MSG_GOLD:
                if (entry->m_itemId)
                    entry->Reprice(false, true);
                return 0;
            default:
                break;
        }
    }
    return VnItemBoundProc<T>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Pages

class CVnMerchantPage : public CVendorPage
{
  public:
    // True from the moment a transaction is accepted for sending until its answer is taken. It
    // keeps the button disabled, so a second request cannot go out meanwhile.
    bool issued = false;
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

class CVnBuy : public CVnMerchantPage
{
  public:
    // Comes with the offer and is handed to rows and detail when they ask, so displayed prices and
    // the sum sent by Buy rest on the same number.
    float factor = 1.0f;
    // The detail's latest verdict on its total, received through VN_MERCHANT_NOTIFY_AFFORD.
    bool detailAffordable = false;

    // The list is the page inside a scrolling view; rows must be added to that page and not to the
    // view.
    uint32_t List() const { return CtlViewGetPage(Child(VN_BUY_LIST)); }
    // Must be called after each change to either flag, as the button does not follow them by
    // itself.
    void UpdateBuy() { FrameEnable(Child(VN_BUY_BTN_BUY), detailAffordable && !issued ? 1 : 0); }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_BUY,
                   "service.service == CHAR_TRANSACTION_BUY");
        // Set before any row is added, because the rows ask for it to price themselves.
        factor = offer.goods.priceFactor;
        // The page still opens with such a factor: VnBuyUnitPrice refuses it, so prices stay
        // hidden and the Buy button stays disabled.
        if (!std::isfinite(factor) || factor < 0)
            LOG_AT(2, "Merchant: price factor %g is no price; nothing can be bought",
                   double(factor));
        VnmerchButton(m_frameId, VN_BUY_BTN_BUY, VENDOR_TEXT_BUY, u"BtnBuy", VNMERCH_BTN_STYLES);
        VnmerchButton(m_frameId, VN_BUY_BTN_EXIT, VENDOR_TEXT_DONE, u"BtnExit");
        CtlViewCreateRec page = {VNMERCH_LIST_STYLES, CtlFrameListSelProc, nullptr};
        FrameCreate(m_frameId, VNMERCH_VIEW_STYLES, VN_BUY_LIST, UiCtlViewProc, &page,
                    u"ListItems");
        FrameCreate(m_frameId, VNMERCH_GOLD_STYLES, VN_BUY_GOLD, GoldDisplayProc, nullptr,
                    u"GoldInv");
        const uint32_t detail = FrameCreate(m_frameId, VNMERCH_DETAIL_STYLES, VN_BUY_DETAIL,
                                            VnBuyItemProc, nullptr, u"Detail");
        FrameShow(detail, 0);
        VnmerchText(m_frameId, VN_BUY_TXT_HELP, VNMERCH_TEXT_HELP_BUY, u"TxtHelp");
        VnmerchText(m_frameId, VN_BUY_TXT_GOLD, VENDOR_TEXT_GOLD, u"TxtGold", UI_COLOR_LABEL);
        FrameDefineForm(m_frameId, u"VnBuy", VENDOR_FORM_DIMS,
                        sizeof(VNMERCH_BUY_FORM) / sizeof(VNMERCH_BUY_FORM[0]), VNMERCH_BUY_FORM);
        const uint32_t list = List();
        // A count without an array adds no rows.
        for (uint32_t i = 0; i < offer.goods.itemCount && offer.goods.items; ++i) {
            // A local copy whose address is the row's creation parameter; the row reads it while
            // it is being created.
            uint32_t item = offer.goods.items[i];
            CtlFrameListAddItem(list, 0, item, VnBuyItemProc, &item);
        }
        UpdateBuy();
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_ERROR);
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_DONE);
    }

    void Buy()
    {
        // A double click on a row also lands here, so the button's state serves as the gate
        // against buying while a request is out or the total is too high.
        if (!FrameIsEnabled(Child(VN_BUY_BTN_BUY)))
            return;
        const uint32_t detail = Child(VN_BUY_DETAIL);
        const uint32_t item = FrameAsk<uint32_t>(detail, VN_ITEM_MSG_GET_ID);
        uint32_t n = VnmerchQuantity(detail);
        uint64_t unit = 0;
        // The price is worked out again from value and factor; the gold display is no source for
        // it, since its amount is clamped.
        if (!item || !VnBuyUnitPrice(VnmerchValue(item), factor, &unit))
            return;
        const uint64_t total = unit * n;
        // Checked against the gold carried now. Passing also means the total is at most 100,000,
        // so the narrowing to 32 bits below loses nothing.
        if (!VnBuyAffordable(total, ItemCliGetGold()))
            return;
        // Gives gold and no items, and asks for one item in quantity n. A nonzero result means
        // that nothing is out, so the page stays as it was and the player can try again.
        if (CharCliTransact(CHAR_TRANSACTION_BUY, uint32_t(total), 0, nullptr, nullptr, 0, 1, &item,
                            &n) != 0)
            return;
        issued = true;
        UpdateBuy();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_BUY_LIST:
                if (DetailFollowsList(rec, VN_BUY_DETAIL)) {
                    detailAffordable = false;
                    UpdateBuy();
                } else if (const FrameNotifyRec* inner = CtlFrameListItemNotify(rec)) {
                    // A row's notifications arrive wrapped by the list; for the factor query the
                    // parameter is the address of the row's own variable.
                    if (inner->notifyId == VN_MERCHANT_NOTIFY_FACTOR && inner->param)
                        *reinterpret_cast<float*>(inner->param) = factor;
                    else if (inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                        Buy();
                }
                return;
            case VN_BUY_DETAIL:
                if (rec.notifyId == VN_MERCHANT_NOTIFY_FACTOR && rec.param) {
                    *reinterpret_cast<float*>(rec.param) = factor;
                } else if (rec.notifyId == VN_MERCHANT_NOTIFY_AFFORD) {
                    detailAffordable = rec.param != 0;
                    UpdateBuy();
                }
                return;
            case VN_BUY_BTN_BUY:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Buy();
                return;
            case VN_BUY_BTN_EXIT:
                CloseOnClick(rec);
                return;
            default:
                return;
        }
    }

    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        // An answer is ignored unless this page has a request out. Until TakeAnswer accepts one,
        // the flag and the disabled button stay.
        if (!issued ||
            !TakeAnswer(msgId, msg, CHAR_TRANSACTION_BUY, VN_BUY_ERROR, VENDOR_SOUND_BUY))
            return;
        issued = false;
        UpdateBuy();
    }
};

class CVnSell : public CVnMerchantPage
{
  public:
    // The item that Sell will name, 0 for none. The detail entry supplies only the quantity.
    uint32_t selected = 0;

    // Needs a selection, no request out and a price above 0, so an item worth nothing cannot be
    // sold.
    void UpdateSell()
    {
        FrameEnable(Child(VN_SELL_BTN_SELL),
                    selected && !issued && VnSellUnitPrice(VnmerchValue(selected)) ? 1 : 0);
    }
    void CloseConfirm()
    {
        if (const uint32_t box = Child(VN_SELL_CONFIRM))
            FrameDestroy(box);
    }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_SELL,
                   "service.service == CHAR_TRANSACTION_SELL");
        VnmerchButton(m_frameId, VN_SELL_BTN_EXIT, VENDOR_TEXT_DONE, u"BtnExit");
        VnmerchButton(m_frameId, VN_SELL_BTN_SELL, VENDOR_TEXT_SELL, u"BtnSell",
                      VNMERCH_BTN_STYLES);
        const uint32_t detail = FrameCreate(m_frameId, VNMERCH_DETAIL_STYLES, VN_SELL_DETAIL,
                                            VnSellItemProc, nullptr, u"ItemDetail");
        FrameShow(detail, 0);
        VnPlayerInventoryCreate inv = {0, nullptr, 0, VnSellItemProc};
        FrameCreate(m_frameId, 0, VN_SELL_INVENTORY, VnPlayerInventoryProc, &inv,
                    u"PlayerInventory");
        VnmerchText(m_frameId, VN_SELL_TXT_HELP, VNMERCH_TEXT_HELP_SELL, u"TxtHelp");
        FrameDefineForm(m_frameId, u"VnSell", VENDOR_FORM_DIMS,
                        sizeof(VNMERCH_SELL_FORM) / sizeof(VNMERCH_SELL_FORM[0]),
                        VNMERCH_SELL_FORM);
        // The inventory may already have a selection once it is created, so the page fetches it
        // here; 0 simply clears and hides the detail.
        const uint32_t current =
            FrameAsk<uint32_t>(Child(VN_SELL_INVENTORY), VN_INV_MSG_GET_SELECTED);
        Select(current);
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_ERROR);
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_DONE);
    }

    void Select(uint32_t item)
    {
        // An open question names the previous item, while a Yes sells whatever is selected at that
        // time. Closing it first keeps the answer from applying to another item.
        CloseConfirm();
        selected = item;
        const uint32_t detail = Child(VN_SELL_DETAIL);
        if (item) {
            FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
            FrameShow(detail, 1);
        } else {
            FrameSendMessage(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
            FrameShow(detail, 0);
        }
        UpdateSell();
    }

    void Sell()
    {
        CloseConfirm();
        const uint32_t detail = Child(VN_SELL_DETAIL);
        uint32_t item = selected;
        // Read at the moment of sale, so after a confirmation it is the spinner's current value
        // that counts.
        uint32_t n = VnmerchQuantity(detail);
        if (!item || issued)
            return;
        const uint64_t total = VnSellUnitPrice(VnmerchValue(item)) * n;
        // The transaction carries 32-bit gold. For example, 250 pieces at 20,000,000 make
        // 5,000,000,000, which would wrap, so nothing is sent.
        if (total > UINT32_MAX)
            return;
        // The mirror of the purchase: one item is given in quantity n, and the total is the gold
        // asked in return.
        if (CharCliTransact(CHAR_TRANSACTION_SELL, 0, 1, &item, &n, uint32_t(total), 0, nullptr,
                            nullptr) != 0)
            return;
        issued = true;
        UpdateSell();
    }

    // Common path for the button and for activating an inventory entry. Ordinary items are sold at
    // once; the others go through the question, whose Yes leads to Sell.
    void Press()
    {
        // Activation does not pass through the button, so its disabled state has to be tested
        // here.
        if (!FrameIsEnabled(Child(VN_SELL_BTN_SELL)) || !selected)
            return;
        if (!VnSellNeedsConfirm(selected)) {
            Sell();
            return;
        }
        // Pressing again replaces the open question, so there is at most one box under this child
        // code.
        CloseConfirm();
        // Held in a local string so that the characters stay valid while TextEncode reads them.
        const std::u16string name = ItemCliGetName(selected, VNMERCH_NAME_FLAGS, 0);
        const char16_t* text =
            TextEncode(VNMERCH_TEXT_CONFIRM, TEXT_PARAM_LITERAL_1, name.c_str(), TEXT_PARAM_END);
        UiCtlQuestionCreate(m_frameId, VNMERCH_CONFIRM_STYLES, VN_SELL_CONFIRM, text);
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_SELL_INVENTORY:
                // The two notifications use the parameter differently: a selection carries a
                // pointer to the item, null for none, while an activation carries the item itself
                // and counts only for the item already selected.
                if (rec.notifyId == VN_INV_NOTIFY_SELECTION)
                    Select(rec.param ? *reinterpret_cast<const uint32_t*>(rec.param) : 0);
                else if (rec.notifyId == VN_INV_NOTIFY_ACTIVATED && uint32_t(rec.param) == selected)
                    Press();
                return;
            case VN_SELL_BTN_SELL:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Press();
                return;
            case VN_SELL_CONFIRM:
                if (rec.notifyId == VN_SELL_CONFIRM_NOTIFY_YES)
                    Sell();
                return;
            case VN_SELL_BTN_EXIT:
                CloseOnClick(rec);
                return;
            default:
                return;
        }
    }

    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        // As on the buy page, the request flag is tested first, so TakeAnswer is not even called
        // when nothing is out.
        if (!issued ||
            !TakeAnswer(msgId, msg, CHAR_TRANSACTION_SELL, VN_SELL_ERROR, VENDOR_SOUND_SELL))
            return;
        issued = false;
        UpdateSell();
    }
};

// Answers the query about an outstanding request from the page object; everything else goes to the
// common page procedure.
template <class T>
int32_t VnmerchPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == VN_MERCHANT_MSG_IS_ISSUED) {
        FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<T>(hdr)->issued);
        return 0;
    }
    return VendorPageProc<T>(hdr, msg, out);
}

} // namespace

bool VnBuyUnitPrice(uint32_t value, float factor, uint64_t* price)
{
    *price = 0;
    if (!std::isfinite(factor) || factor < 0)
        return false;
    // Rounded once, after doubling: value 50 at factor 1 costs 100, and value 5 at factor 0.75
    // gives 7.5, so 8. In the default rounding mode halves go to the even number, so 2.5 becomes
    // 2. The value passes through float, which is exact only up to 16,777,216.
    const double unit = std::nearbyint(double(float(value)) * double(factor) * 2.0);
    // As a double this constant is 2 to the power 64, so each result that passes fits the
    // conversion below; converting a larger one would be undefined.
    if (!(unit < 18446744073709551615.0))
        return false;
    *price = uint64_t(unit);
    return true;
}

uint64_t VnSellUnitPrice(uint32_t value)
{
    // The value is already whole, so only the passage through float can change it: 16,777,217
    // becomes 16,777,216. Value 50 brings 50, half of what it costs to buy at factor 1.
    return uint64_t(std::nearbyint(double(float(value))));
}

uint32_t VnBuyMaxQuantity(uint64_t unitPrice, uint32_t gold, bool stackable)
{
    const uint32_t limit = stackable ? VN_BUY_LIMIT_STACKABLE : VN_BUY_LIMIT_SINGLE;
    // Free goods get the full limit; this also keeps the division below from dividing by 0.
    if (!unitPrice)
        return limit;
    const uint64_t m = gold / unitPrice;
    // At a unit price of 100 with 2,500 gold, 25 pieces are affordable: stackable goods offer 25,
    // others stop at 10. With 50 gold the division gives 0 and the result is raised to 1.
    return m < 1 ? 1 : m > limit ? limit : uint32_t(m);
}

bool VnBuyAffordable(uint64_t total, uint32_t gold)
{
    // Both limits apply: a total of 120,000 is refused even with 150,000 gold in hand.
    return total <= VN_CHARACTER_GOLD_MAX && total <= gold;
}

bool VnSellNeedsConfirm(uint32_t itemId)
{
    const ItemCliData* data = ItemCliGetData(itemId);
    // Any one reason is enough, and so is either bit of the flag mask. Missing item data only
    // drops the flag test; the name, equipment and weapon set still count.
    return ItemCliHasCustomName(itemId) || ItemCliGetEquipSlot(itemId) != ITEM_EQUIP_SLOT_NONE ||
           ItemCliGetWeaponSetMask(itemId) != 0 || (data && (data->flags & VNMERCH_CONFIRM_FLAGS));
}

// Used for the rows of the goods list and for the buy detail; the detail style on the frame makes
// the difference.
int32_t VnBuyItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VnmerchItemProc<CVnMerchantItem>(hdr, msg, out);
}

// Handed to the player inventory as the procedure for its entries and used for the sell detail as
// well.
int32_t VnSellItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VnmerchItemProc<CVnSellItem>(hdr, msg, out);
}

int32_t VnBuyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VnmerchPageProc<CVnBuy>(hdr, msg, out);
}

int32_t VnSellProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VnmerchPageProc<CVnSell>(hdr, msg, out);
}
