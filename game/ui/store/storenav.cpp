/*
 * Runs the store's category tabs, its navigation bar and the cart summary that slides out below
 * the bar. Clicks climb as notifications from button to owner to parent, while cart changes arrive
 * as registered messages that the summary and its entries handle in their procs. The summary tells
 * the bar whether the cart holds anything, and the bar answers by setting the panel's target, the
 * cart button's glow and the checkout button's state. The bar's render handler then moves and
 * fades the panel towards that target. Entries read quantities and prices from the shared cart and
 * write edits back to it.
 */
#include "game/ui/store/storenav.h"
#include "game/ui/store/store.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeitemlist.h"
#include "game/ui/store/storeshopcart.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t STORENAV_TEXT_CATEGORY_1 = 32944;
const uint32_t STORENAV_TEXT_CATEGORY_0 = 32943;
const uint32_t STORENAV_TEXT_CART = 32947;
const uint32_t STORENAV_TEXT_CHECKOUT = 38536;
const uint32_t STORENAV_TEXT_EXIT = 38551;
const uint32_t STORENAV_TEXT_REMOVE = 40824;
const uint32_t STORENAV_TEXT_QUANTITY_TIP = 34888;
const uint32_t STORENAV_ART_TABS = 200548;
const float STORENAV_PANEL_WIDTH = 375;
// The panel's height when fully open; while it slides the height is this times the slide position.
const float STORENAV_PANEL_HEIGHT = 370;
// How far below the bar's origin the panel's top edge hangs. It stays there at every slide
// position.
const float STORENAV_PANEL_GAP = 61;
// Used twice: as the space between the panel and the bar's right end, and as the padding around
// the controls inside the panel.
const float STORENAV_PANEL_MARGIN = 10;
// Forced on the bar's buttons in OnSize and answered as the bar's own height in OnMeasure, so the
// two have to stay the same.
const float STORENAV_BUTTON_HEIGHT = 32;
// The summary panel comes to rest on its target once within this share of
// its travel (well under a pixel): the smoothing alone would only approach
// it, leaving the panel a fraction of a pixel off that depends on when it
// began to move.
const float STORENAV_PANEL_REST = 0.001f;
// Colour of an entry's name while its quantity is zero; any other quantity uses UI_COLOR_TEXT.
const uint32_t STORENAV_NAME_COLOR_ZERO = 0xFFFF0000;
// The quantity box's text is decoded under this key.
const uint32_t STORENAV_DECODE_QUANTITY = 0x5707;

// The encoded text travels as the create parameter, which is an untyped non-const pointer, hence
// the cast.
uint32_t StorenavButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId)
{
    return FrameCreate(parent, styles, code, StoreButtonProc,
                       const_cast<char16_t*>(TextEncodeId(textId)), nullptr);
}

// ---------------------------------------------------------------------------
// Tabs

class CStoreTabs : public UiCtlInstance
{
  public:
    // Tab codes run opposite to the categories: code 0 carries category 1 and code 1 carries
    // category 0. OnChildNotify relies on this when it turns a clicked code into a category.
    void OnCreate(void*) override
    {
        StorenavButton(m_frameId, STORE_BUTTON_STYLE_TAB | STORE_STYLE_CHILD, 0,
                       STORENAV_TEXT_CATEGORY_1);
        StorenavButton(m_frameId, STORE_BUTTON_STYLE_LEFT | STORE_STYLE_CHILD, 1,
                       STORENAV_TEXT_CATEGORY_0);
    }
    void OnBuildContent(void* msg) override
    {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        // The art is added only when the layer bit with value 2 was invalidated; a rebuild of
        // other layers alone has nothing to draw here.
        if (!(built->invalidLayers & 2))
            return;
        UiCtlDrawArt(m_frameId, built->clientRect, STORENAV_ART_TABS, GrDims{256, 64}, GrPos{0, 0},
                     GrDims{256, 66}, 1, nullptr, GR_TEXOP_ADD_ALPHA, UI_CTL_IMAGE_FLAGS);
    }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        // Both passes eat into the same margins from the right, so code 0 ends up rightmost and
        // code 1 to its left, each with 50 free on its right side.
        for (uint32_t code = 0; code < 2; ++code) {
            FrameMarginsInset(50, FRAME_MARGINS_RIGHT, &margins);
            FramePlace(FrameGetChild(m_frameId, code),
                       FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_HEIGHT |
                           FRAME_MARGINS_CONSUME_WIDTH,
                       &margins);
        }
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // The range check matters because any code other than 0 would be sent out as category 0
        // below.
        if (rec.notifyId != STORE_BUTTON_NOTIFY_CLICKED || rec.childCode > 1)
            return;
        StoreClickSound();
        // Both tabs are told their state, not just the clicked one, so the earlier selection is
        // cleared in the same pass.
        for (uint32_t code = 0; code < 2; ++code)
            FrameSendMessage(FrameGetChild(m_frameId, code), STORE_BUTTON_MSG_SELECTED,
                             StoreMsgParam(code == rec.childCode ? 1 : 0), nullptr);
        // Undoes the reversed tab order: a click on code 0 broadcasts category 1, a click on code
        // 1 broadcasts category 0.
        FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(rec.childCode == 0 ? 1 : 0),
                              nullptr);
    }
};

// ---------------------------------------------------------------------------
// Navigation bar

class CStoreNavBar : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        StorenavButton(m_frameId, STORE_BUTTON_STYLE_CART | STORE_STYLE_CHILD, STORE_NAV_CART,
                       STORENAV_TEXT_CART);
        const uint32_t checkout =
            StorenavButton(m_frameId, STORE_BUTTON_STYLE_CHECKOUT | STORE_STYLE_CHILD,
                           STORE_NAV_CHECKOUT, STORENAV_TEXT_CHECKOUT);
        // Stays disabled until the summary sends STORE_SUMMARY_NOTIFY_FILLED with a nonzero
        // parameter.
        FrameEnable(checkout, 0);
        StorenavButton(m_frameId, STORE_BUTTON_STYLE_BACK | STORE_STYLE_CHILD, STORE_NAV_EXIT,
                       STORENAV_TEXT_EXIT);
        const uint32_t summary =
            FrameCreate(m_frameId, 0, STORE_NAV_SUMMARY, StoreCartSummaryProc, nullptr, u"CartSummary");
        // Starts fully transparent to agree with m_summaryShown being false; OnFrameRender fades
        // the panel in once it has opened far enough.
        FrameFadeOpacity(summary, 0, 0, 0, FRAME_FADE_FROM_SOURCE);
        FrameSetDepth(summary, 2);
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
        // Without the render message the panel would not move, since nothing else steps m_panel.
        // The reset message is answered in StoreNavBarProc.
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        FrameRegisterMessage(m_frameId, STORE_MSG_BROWSE_RESET);
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        switch (rec.childCode) {
            case STORE_NAV_CART:
                // The toggle looks at the target, not at the current position, so a click during
                // the slide turns it round. With the panel at 0.4 on its way to 1, a click sets
                // the target to 0 and it heads back.
                if (rec.notifyId == STORE_BUTTON_NOTIFY_CLICKED &&
                    FrameGetChild(m_frameId, STORE_NAV_SUMMARY))
                    m_panel.target = m_panel.target > 0.5f ? 0.0f : 1.0f;
                break;
            case STORE_NAV_CHECKOUT:
                if (rec.notifyId == STORE_BUTTON_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
                break;
            case STORE_NAV_EXIT:
                if (rec.notifyId == STORE_BUTTON_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, STORE_NAV_NOTIFY_EXIT, 0, 0);
                break;
            case STORE_NAV_SUMMARY:
                // Passed on as the same notification the bar's own checkout button sends, so the
                // parent handles one case for both.
                if (rec.notifyId == STORE_SUMMARY_NOTIFY_CHECKOUT) {
                    FrameNotifyParent(m_frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
                } else if (rec.notifyId == STORE_SUMMARY_NOTIFY_CLOSE) {
                    m_panel.target = 0;
                    FrameInvalidateContent(FrameGetChild(m_frameId, STORE_NAV_CART));
                } else if (rec.notifyId == STORE_SUMMARY_NOTIFY_FILLED) {
                    // The summary reports after additions and removals, not after quantity
                    // changes. An addition therefore opens the panel again even if the user had
                    // closed it, and a report of an empty cart closes it and disables checkout.
                    const bool filled = rec.param != 0;
                    Glow(filled);
                    if (const uint32_t checkout = FrameGetChild(m_frameId, STORE_NAV_CHECKOUT)) {
                        FrameEnable(checkout, filled ? 1 : 0);
                        FrameInvalidateContent(checkout);
                    }
                    m_panel.target = filled ? 1.0f : 0.0f;
                }
                break;
            default:
                break;
        }
    }
    // Compares with the button's present state first, so that repeated reports of a filled cart do
    // not send the glow message again. The value read out is required by the call but not used.
    void Glow(bool on)
    {
        if (const uint32_t cart = FrameGetChild(m_frameId, STORE_NAV_CART)) {
            float value = 0;
            if (StoreButtonGetGlow(cart, &value) != on)
                FrameSendMessage(cart, STORE_BUTTON_MSG_GLOW, StoreMsgParam(on ? 1 : 0), nullptr);
        }
    }
    void OnFrameRender(void* msg) override
    {
        // The message carries the step as a float; without one the step is 0.
        SmoothCdStep(&m_panel, msg ? *static_cast<const float*>(msg) : 0);
        // Both distance and speed must be small, or a panel merely passing close to its target at
        // speed would be stopped there. At a full height of 370 the limit of 0.001 is 0.37 of a
        // pixel.
        if (std::fabs(m_panel.value - m_panel.target) < STORENAV_PANEL_REST &&
            std::fabs(m_panel.velocity) < STORENAV_PANEL_REST) {
            m_panel.value = m_panel.target;
            m_panel.velocity = 0;
        }
        const uint32_t summary = FrameGetChild(m_frameId, STORE_NAV_SUMMARY);
        if (!summary)
            return;
        // The rectangle is worked out anew on each render from the bar's present width, which is
        // why OnSize places the buttons but not the summary.
        const FrameRect margins = StoreClientRect(m_frameId, nullptr);
        FramePoint pos, size;
        StoreNavSummaryRect(margins.right - margins.left, m_panel.value, &pos, &size);
        FrameSetRect(summary, pos, size);
        // Comparing the target exactly is sound because it is only ever assigned 0 or 1. The fades
        // start as the position crosses 0.15, which is 55.5 of the 370 pixels, and m_summaryShown
        // makes each crossing start one fade instead of restarting it on every render.
        if (m_panel.target == 0 && m_panel.value < 0.15f && m_summaryShown) {
            m_summaryShown = false;
            FrameFadeOpacity(summary, 1, 0, 0.125f, 0);
        } else if (m_panel.target == 1 && m_panel.value > 0.15f && !m_summaryShown) {
            m_summaryShown = true;
            FrameFadeOpacity(summary, 0, 1, 0.125f, 0);
        }
    }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        // Half a font height between neighbouring buttons. OnMeasure counts the two gaps as one
        // whole font height, so a change here needs the matching change there.
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::HEIGHT_EXACT;
        params.height = STORENAV_BUTTON_HEIGHT;
        // Placement runs from the right and each button consumes its width, so the order of these
        // calls is the order on screen: exit rightmost, then cart, then checkout.
        FramePlace(FrameGetChild(m_frameId, STORE_NAV_EXIT),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_WIDTH, &margins,
                   &params);
        FrameMarginsInset(gap, FRAME_MARGINS_RIGHT, &margins);
        FramePlace(FrameGetChild(m_frameId, STORE_NAV_CART),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_WIDTH, &margins,
                   &params);
        FrameMarginsInset(gap, FRAME_MARGINS_RIGHT, &margins);
        FramePlace(FrameGetChild(m_frameId, STORE_NAV_CHECKOUT),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_WIDTH, &margins,
                   &params);
    }
    void OnMeasure(void* msg) override
    {
        // The starting value is the two half-font gaps that OnSize leaves between the three
        // buttons.
        float width = FrameGetFontHeight(m_frameId);
        for (uint32_t code : {STORE_NAV_CART, STORE_NAV_CHECKOUT, STORE_NAV_EXIT})
            width += FrameMeasureUnbounded(FrameGetChild(m_frameId, code)).x;
        FrameAnswerMeasure(msg, FramePoint{width, STORENAV_BUTTON_HEIGHT});
    }

    // The slide as a share of the full height: 0 is closed and 1 is open. Events change only the
    // target; the value follows in OnFrameRender.
    CSmoothValue m_panel{0.25f, 0, 0, 0};
    // Which way the panel was last faded. It trails the target, because the fade waits for the
    // position to pass 0.15.
    bool m_summaryShown = false;
};

// ---------------------------------------------------------------------------
// Cart summary

class CStoreCartSummary : public UiCtlInstance
{
  public:
    // In the compact form the list stands alone: children 1 and 2, the checkout and close buttons,
    // are not created, and an added entry is not reported to the parent.
    bool Compact() const { return FrameTestStyles(m_frameId, STORE_SUMMARY_STYLE_COMPACT) != 0; }

    void OnCreate(void*) override
    {
        const bool compact = Compact();
        UiCtlFrameListViewCreate(m_frameId,
                                 CTL_VIEW_STYLE_SCROLL_ON_RIGHT |
                                     (compact ? 0 : CTL_VIEW_STYLE_SCROLL_ALWAYS) |
                                     STORE_STYLE_CHILD,
                                 0, u"Entries");
        // Entries already in the cart are added without a report, so building the summary neither
        // notifies the parent nor looks for the checkout button, which does not exist yet.
        if (StoreCart* cart = StoreCartQuery())
            for (unsigned i = 0; i < cart->entries.Count(); ++i)
                AddEntry(cart->entries[i].row->entryId, false);
        if (!compact) {
            StoreCart* cart = StoreCartQuery();
            const bool empty = !cart || !cart->entries.Count();
            FrameCreate(m_frameId,
                        UI_CTL_BTN_STYLE_BACKGROUND | STORE_STYLE_CHILD |
                            (empty ? FRAME_STYLE_DISABLED : 0),
                        1, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(STORENAV_TEXT_CHECKOUT)), nullptr);
            FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND | STORE_STYLE_CHILD, 2, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(UI_TEXT_CLOSE)), nullptr);
        }
        // These are handled in StoreCartSummaryProc, which is how the list follows changes made to
        // the cart elsewhere.
        for (uint32_t id : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_QUANTITY})
            FrameRegisterMessage(m_frameId, id);
        StoreAddPanelBorder(m_frameId, compact ? 0 : 1);
    }
    // The frame list of the entries: the page of the scrolling view.
    uint32_t List() const
    {
        const uint32_t view = FrameGetChild(m_frameId, 0);
        return view ? CtlViewGetPage(view) : 0;
    }
    // Appends one item and fades it in. With report set, which is the case for additions after
    // creation, the parent and the checkout button are brought up to date as well.
    void AddEntry(uint32_t row, bool report)
    {
        const uint32_t list = List();
        if (!list)
            return;
        // The counter gives each item a child code of its own and is not reduced on removal, so
        // codes are not reused. Items are therefore found by asking for their row, not by code.
        const uint32_t item = CtlFrameListAddItem(list, Compact() ? STORE_SUMMARY_STYLE_COMPACT : 0,
                                                  m_counter++, StoreCartEntryProc,
                                                  StoreMsgParam(row));
        if (item)
            FrameFadeOpacity(item, 0, 1, 0.25f, FRAME_FADE_FROM_SOURCE);
        if (report && !Compact()) {
            Report();
            RefreshCheckout();
        }
    }
    // Reads the count from the cart and not from the list, where an item that is fading out may
    // still be present. A missing cart counts as empty.
    void Report()
    {
        StoreCart* cart = StoreCartQuery();
        FrameNotifyParent(m_frameId, STORE_SUMMARY_NOTIFY_FILLED,
                          cart && cart->entries.Count() ? 1 : 0, 0);
    }
    void RefreshCheckout()
    {
        // The compact form has no child 1, so there this does nothing. Whether checkout is allowed
        // is StoreCartReady's decision, which is why quantity changes also lead here.
        if (const uint32_t checkout = FrameGetChild(m_frameId, 1)) {
            StoreCart* cart = StoreCartQuery();
            FrameEnable(checkout, cart && StoreCartReady(cart) ? 1 : 0);
        }
    }
    void OnRemoved(uint32_t row)
    {
        const uint32_t list = List();
        for (uint32_t item = list ? FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item)) {
            const uint32_t shown =
                FrameAsk<uint32_t>(item, STORE_ENTRY_MSG_GET_ROW, STORE_ROW_NONE);
            if (shown == row && !FrameIsDestroying(item)) {
                FrameFadeOpacity(item, 1, 0, 0.25f, FRAME_FADE_DESTROY);
                FrameSendMessage(item, STORE_ENTRY_MSG_GET_ROW + 1000, nullptr, nullptr);
                break;
            }
        }
        Report();
        RefreshCheckout();
    }
    // Passes the new quantity to the items showing that row and checks the checkout button again.
    // It does not call Report, so editing a quantity neither opens nor closes the panel.
    void OnQuantity(const StoreCartQuantityRec& rec)
    {
        const uint32_t list = List();
        for (uint32_t item = list ? FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item)) {
            const uint32_t shown =
                FrameAsk<uint32_t>(item, STORE_ENTRY_MSG_GET_ROW, STORE_ROW_NONE);
            if (shown == rec.row)
                FrameSendMessage(item, STORE_ENTRY_MSG_QUANTITY, StoreMsgParam(rec.quantity), nullptr);
        }
        RefreshCheckout();
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // Child 0 is the scrolling view; only clicks on the two buttons are let through. The
        // summary does not act on them itself but leaves checkout and closing to its parent.
        if (rec.notifyId != CTLBTN_NOTIFY_CLICKED || (rec.childCode != 1 && rec.childCode != 2))
            return;
        StoreClickSound();
        FrameNotifyParent(m_frameId,
                          rec.childCode == 1 ? STORE_SUMMARY_NOTIFY_CHECKOUT : STORE_SUMMARY_NOTIFY_CLOSE,
                          0, 0);
    }
    void OnSize(void* msg) override
    {
        const FrameRect margins = StoreClientRect(m_frameId, msg);
        const float width = margins.right - margins.left;
        const float height = margins.top - margins.bottom;
        // The navigation bar gives the panel zero height while it is closed, and there is nothing
        // to lay out then.
        if (width <= 0 || height <= 0)
            return;
        const float m = STORENAV_PANEL_MARGIN;
        const uint32_t list = FrameGetChild(m_frameId, 0);
        if (Compact()) {
            FrameSetRect(list, FramePoint{m, m}, FramePoint{width - m, height - m});
            return;
        }
        const uint32_t checkout = FrameGetChild(m_frameId, 1);
        const uint32_t close = FrameGetChild(m_frameId, 2);
        const FramePoint checkoutSize = FrameMeasureUnbounded(checkout);
        const FramePoint closeSize = FrameMeasureUnbounded(close);
        // Coordinates grow upwards, so this row sits at the bottom. For a 375 x 370 panel with a
        // 100 x 24 checkout button and a 60 wide close button, checkout starts at x 265, close at
        // 195, and the list takes 355 x 316 from (10, 44), ending 10 below the top.
        FrameSetRect(checkout, FramePoint{width - checkoutSize.x - m, m}, checkoutSize);
        FrameSetRect(close, FramePoint{width - checkoutSize.x - m - m - closeSize.x, m}, closeSize);
        // While the panel slides it can be lower than the buttons and padding need: at height 30
        // with 24 high buttons the sum is -24, and the list is held at 1 instead.
        FrameSetRect(list, FramePoint{m, m + checkoutSize.y + m},
                     FramePoint{width - 2 * m, std::max(1.0f, height - 2 * m - checkoutSize.y - m)});
    }

    uint32_t m_counter = 0;
};

// ---------------------------------------------------------------------------
// Cart summary entry

class CStoreCartEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The create message begins with the parameter pointer, and the row is packed into that
        // pointer's value by AddEntry.
        m_row = msg ? StoreMsgValue(*static_cast<void* const*>(msg)) : STORE_ROW_NONE;
        // A row outside the catalogue is logged and replaced by row 0, so that the ConstStoreGet
        // lookup below stays in range.
        if (m_row >= STORE_ENTRIES) {
            LOG_AT(2, "Cart entry for row %u", m_row);
            m_row = 0;
        }
        FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND | STORE_STYLE_CHILD, STORE_ENTRY_REMOVE,
                    UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(STORENAV_TEXT_REMOVE)),
                    nullptr);
        const uint32_t edit = FrameCreate(m_frameId, CTL_EDIT_STYLE_NUMERIC, STORE_ENTRY_QUANTITY,
                                          UiCtlEditProc, nullptr, nullptr);
        FrameSubclass(edit, StoreEditFilterProc, 0);
        CtlEditSetMaxChars(edit, 4); // three characters and the terminator
        const char16_t* tip = TextEncodeId(STORENAV_TEXT_QUANTITY_TIP);
        UiTipSetText(edit, tip);
        FrameCreate(m_frameId, STORE_STYLE_CHILD, STORE_ENTRY_NAME, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(ConstStoreGet(m_row)->title)), nullptr);
        FrameCreate(m_frameId, CTLTEXTML_STYLE_ANCHOR_ON_PRESS | STORE_STYLE_CHILD,
                    STORE_ENTRY_PRICE, StorePriceTextProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0, STORE_ENTRY_STRIP, StoreStripProc, nullptr, nullptr);
        StoreCart* cart = StoreCartQuery();
        // Has to follow the creation of the children: these two calls write to the quantity box,
        // the name and the price.
        ShowQuantity(cart ? StoreCartQuantityOf(cart, m_row) : 0);
        RefreshPrice();
        for (uint32_t id : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_REMAPPED})
            FrameRegisterMessage(m_frameId, id);
    }
    void RefreshPrice()
    {
        StoreCart* cart = StoreCartQuery();
        if (!cart)
            return;
        // The record lives on this function's stack, so the pointer sent to the price text is good
        // only for the duration of the send.
        const StorePriceRec price = StoreCartEntryPrice(cart, m_row);
        FrameSendMessage(FrameGetChild(m_frameId, STORE_ENTRY_PRICE), STORE_PRICE_MSG_SET,
                         const_cast<StorePriceRec*>(&price), nullptr);
    }
    void NameColor(uint32_t quantity)
    {
        CtlTextSetColor(FrameGetChild(m_frameId, STORE_ENTRY_NAME),
                        quantity ? UI_COLOR_TEXT : STORENAV_NAME_COLOR_ZERO);
    }
    // The box's text arrives decoded (OnTextDecoded); the name's colour
    // follows at once.
    void ShowQuantity(uint32_t quantity)
    {
        // The key marks the request, so that OnTextDecoded can tell this text from others decoded
        // for the same frame.
        FrTextDecodeCoded(m_frameId,
                          TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, quantity, TEXT_PARAM_END),
                          STORENAV_DECODE_QUANTITY);
        NameColor(quantity);
    }
    void OnTextDecoded(void* msg) override
    {
        const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
        if (!rec || rec->key != STORENAV_DECODE_QUANTITY || !rec->text)
            return;
        const uint32_t edit = FrameGetChild(m_frameId, STORE_ENTRY_QUANTITY);
        char16_t shown[16] = {};
        CtlEditGetText(edit, 16, shown);
        // Text the box already shows is not set again, as when the new quantity was typed into
        // this very box.
        if (StrCmp(shown, rec->text) != 0) {
            // A change notification raised while the text is being set must not pass for typing;
            // OnChildNotify ignores the box as long as this flag is up, which keeps the value from
            // being written back to the cart.
            m_setting = true;
            CtlEditSetText(edit, rec->text);
            m_setting = false;
        }
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.notifyId != CTL_EDIT_NOTIFY_CHANGED && rec.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        StoreCart* cart = StoreCartQuery();
        if (rec.childCode == STORE_ENTRY_QUANTITY && !m_setting && !m_removed) {
            char16_t text[5] = {};
            CtlEditGetText(rec.childId, 5, text);
            // Reads leading digits and stops at the first other character or the terminator. "045"
            // goes through 0 and 4 to 45, and an empty box gives 0. The buffer holds at most four
            // characters, so the sum cannot overflow.
            uint32_t quantity = 0;
            for (const char16_t* at = text; *at >= u'0' && *at <= u'9'; ++at)
                quantity = quantity * 10 + uint32_t(*at - u'0');
            // The colour is set straight from what was typed, without waiting for a message from
            // the cart.
            NameColor(quantity);
            // The row may have left the cart while its entry is still on screen, so its presence
            // is checked before the quantity is written.
            if (cart && StoreCartIndexOf(cart, m_row) != uint32_t(-1))
                StoreCartSetQuantity(cart, m_row, quantity);
        } else if (rec.childCode == STORE_ENTRY_REMOVE && !m_removed) {
            FrameEnable(FrameGetChild(m_frameId, STORE_ENTRY_REMOVE), 0);
            FrameEnable(FrameGetChild(m_frameId, STORE_ENTRY_QUANTITY), 0);
            m_removed = true;
            if (cart && StoreCartIndexOf(cart, m_row) != uint32_t(-1))
                StoreCartRemove(cart, m_row);
            StoreClickSound();
        }
    }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        FrameMarginsInset(h, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT,
                          &margins);
        FramePlace(FrameGetChild(m_frameId, STORE_ENTRY_STRIP),
                   FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
        const uint32_t edit = FrameGetChild(m_frameId, STORE_ENTRY_QUANTITY);
        FrameMarginsParams editParams;
        editParams.inputMask = FrameMarginsParams::WIDTH_EXACT;
        editParams.width = h + 40 + 16;
        // The compact form is a single line filled from the right: price, remove button, quantity
        // box, and the name in whatever width is left. The name must come last because it takes
        // the remainder.
        if (FrameTestStyles(m_frameId, STORE_SUMMARY_STYLE_COMPACT)) {
            FramePlace(FrameGetChild(m_frameId, STORE_ENTRY_PRICE),
                       FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_WIDTH,
                       &margins);
            FrameMarginsInset(h, FRAME_MARGINS_RIGHT, &margins);
            FramePlace(FrameGetChild(m_frameId, STORE_ENTRY_REMOVE),
                       FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_WIDTH,
                       &margins);
            FrameMarginsInset(h, FRAME_MARGINS_RIGHT, &margins);
            FramePlace(edit,
                       FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_WIDTH,
                       &margins, &editParams);
            FrameMarginsInset(h, FRAME_MARGINS_RIGHT, &margins);
            FramePlace(FrameGetChild(m_frameId, STORE_ENTRY_NAME),
                       FRAME_MARGINS_CENTER | FRAME_MARGINS_FILL_WIDTH, &margins);
            return;
        }
        // Kept because placing the price narrows the margins; the second line has to start again
        // from the full width.
        const FrameRect saved = margins;
        FramePlace(FrameGetChild(m_frameId, STORE_ENTRY_PRICE),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_WIDTH, &margins);
        FrameMarginsInset(h, FRAME_MARGINS_RIGHT, &margins);
        FramePlace(FrameGetChild(m_frameId, STORE_ENTRY_NAME),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &margins);
        // The first line is as high as the taller of price and name. OnMeasure computes the same
        // value, and if the two differed the second line would not fit the height asked for.
        const float line = std::max(FrameMeasureUnbounded(FrameGetChild(m_frameId, STORE_ENTRY_PRICE)).y,
                                    FrameMeasureUnbounded(FrameGetChild(m_frameId, STORE_ENTRY_NAME)).y);
        margins = saved;
        FrameMarginsInset(line, FRAME_MARGINS_TOP, &margins);
        FramePlace(edit, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_WIDTH,
                   &margins, &editParams);
        FrameMarginsInset(h, FRAME_MARGINS_RIGHT, &margins);
        FramePlace(FrameGetChild(m_frameId, STORE_ENTRY_REMOVE),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER, &margins);
    }
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        const float line = std::max(FrameMeasureUnbounded(FrameGetChild(m_frameId, STORE_ENTRY_PRICE)).y,
                                    FrameMeasureUnbounded(FrameGetChild(m_frameId, STORE_ENTRY_NAME)).y);
        const float second = std::max(
            FrameMeasureUnbounded(FrameGetChild(m_frameId, STORE_ENTRY_QUANTITY)).y,
            FrameMeasureUnbounded(FrameGetChild(m_frameId, STORE_ENTRY_REMOVE)).y);
        const bool compact = FrameTestStyles(m_frameId, STORE_SUMMARY_STYLE_COMPACT) != 0;
        // Height is the bottom inset h, 16 for the strip, then the lines. With h 7, a first line
        // of 18 and a second of 24, the compact form asks for 7 + 16 + 24 = 47 and the full form
        // for 7 + 16 + 42 = 65. Without a width limit the width is 340.
        FrameAnswerMeasure(msg,
                           FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 340,
                                      h + 16 + (compact ? std::max(line, second) : line + second)});
    }

    // Below STORE_ENTRIES once OnCreate has run: creation replaces a bad row and a remap accepts
    // only rows in range. Catalogue lookups depend on this.
    uint32_t m_row = STORE_ROW_NONE;
    // True only while OnTextDecoded writes the quantity box.
    bool m_setting = false;
    bool m_removed = false;
};

} // namespace

// The top edge stays 61 below the bar's origin and the bottom edge moves down as the panel opens.
// For a bar 1000 wide, position 1 gives (615, -431) with size 375 x 370, position 0.5 gives (615,
// -246) with height 185, and position 0 gives height 0 at y -61.
void StoreNavSummaryRect(float barWidth, float position, FramePoint* pos, FramePoint* size)
{
    const float height = STORENAV_PANEL_HEIGHT * position;
    *pos = FramePoint{barWidth - STORENAV_PANEL_WIDTH - STORENAV_PANEL_MARGIN,
                      -STORENAV_PANEL_GAP - height};
    *size = FramePoint{STORENAV_PANEL_WIDTH, height};
}

// Returns false and leaves both outputs untouched when the frame has no navigation bar object. The
// output pointers themselves are not checked.
bool StoreNavGetPanel(uint32_t navBar, float* position, float* target)
{
    const CStoreNavBar* bar = UiCtlObjectOf<CStoreNavBar>(navBar);
    if (!bar)
        return false;
    *position = bar->m_panel.value;
    *target = bar->m_panel.target;
    return true;
}

int32_t StoreTabsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CStoreTabs>(hdr, msg, out);
}

int32_t StoreNavBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    CStoreNavBar* bar = UiCtlBoundAs<CStoreNavBar>(hdr);
    if (bar) {
        switch (hdr->msgId) {
            case STORE_MSG_BROWSE_RESET:
                // Only the target changes, so the panel slides shut over the following renders
                // instead of vanishing.
                bar->m_panel.target = 0;
                bar->Glow(false);
                return 0;
            // The caller supplies room for four floats: smallest x, smallest y, largest x, largest
            // y. A button at (100, 0) sized 80 x 32 gives 100, 0, 180, 32.
            case STORE_NAV_MSG_GET_CART_RECT: {
                if (!out)
                    return 0;
                FramePoint pos{}, size{};
                FrameGetGeometry(FrameGetChild(hdr->frameId, STORE_NAV_CART), &pos, &size, nullptr, nullptr);
                float* rect = static_cast<float*>(out);
                rect[0] = pos.x;
                rect[1] = pos.y;
                rect[2] = pos.x + size.x;
                rect[3] = pos.y + size.y;
                return 0;
            }
            case STORE_NAV_MSG_EXIT:
                // Presses the exit button by message instead of notifying the parent directly, so
                // leaving this way goes through the button as a click does.
                FrameSendMessage(FrameGetChild(hdr->frameId, STORE_NAV_EXIT), STORE_BUTTON_MSG_CLICK,
                                 nullptr, nullptr);
                return 0;
            case STORE_NAV_MSG_GLOW:
                // Only whether the pointer is null counts; its value is not read.
                bar->Glow(msg != nullptr);
                return 0;
            default:
                break;
        }
    }
    return StoreBoundProc<CStoreNavBar>(hdr, msg, out);
}

int32_t StoreCartSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (CStoreCartSummary* summary = UiCtlBoundAs<CStoreCartSummary>(hdr)) {
        switch (hdr->msgId) {
            case STORE_MSG_CART_ADDED:
                summary->AddEntry(StoreMsgValue(msg), true);
                return 0;
            case STORE_MSG_CART_REMOVED:
                summary->OnRemoved(StoreMsgValue(msg));
                return 0;
            case STORE_MSG_CART_QUANTITY:
                // Here the message points to a record, unlike the two cases above, where the row
                // itself is packed into the pointer.
                if (msg)
                    summary->OnQuantity(*static_cast<const StoreCartQuantityRec*>(msg));
                return 0;
            default:
                break;
        }
    }
    return UiCtlBoundProc<CStoreCartSummary>(hdr, msg, out);
}

int32_t StoreCartEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (CStoreCartEntry* entry = UiCtlBoundAs<CStoreCartEntry>(hdr)) {
        switch (hdr->msgId) {
            case STORE_ENTRY_MSG_GET_ROW:
                FrameAnswerValue<uint32_t>(out, entry->m_removed ? STORE_ROW_NONE : entry->m_row);
                return 0;
            case STORE_ENTRY_MSG_GET_ROW + 1000:
                entry->m_removed = true;
                return 0;
            case STORE_ENTRY_MSG_QUANTITY:
                entry->ShowQuantity(StoreMsgValue(msg));
                return 0;
            case STORE_MSG_CART_ADDED:
            case STORE_MSG_CART_REMOVED:
                // The price is asked of the cart as a whole, so it is fetched again when other
                // rows come or go.
                entry->RefreshPrice();
                return 0;
            case STORE_MSG_CART_REMAPPED: {
                const auto* rec = static_cast<const StoreCartRemapRec*>(msg);
                // Only the entry showing the old row takes the new one, and the range check
                // protects the title lookup below. If the entry kept the old row, OnQuantity would
                // no longer find it by the new one. Price and name are refreshed, while the
                // quantity shown is left as it is.
                if (rec && rec->oldRow == entry->m_row && rec->newRow < STORE_ENTRIES) {
                    entry->m_row = rec->newRow;
                    entry->RefreshPrice();
                    CtlTextSetCoded(FrameGetChild(hdr->frameId, STORE_ENTRY_NAME),
                                    TextEncodeId(ConstStoreGet(entry->m_row)->title));
                }
                return 0;
            }
            default:
                break;
        }
    }
    return UiCtlBoundProc<CStoreCartEntry>(hdr, msg, out);
}
