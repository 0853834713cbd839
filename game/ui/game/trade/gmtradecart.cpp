// The trade cart and its item slots.
#include "game/ui/game/trade/gmtradecart.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/event/evtinput.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/game/trade/gmsplit.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiicon.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

const uint32_t TRADECART_FLAG_CHANGED = 0x1; // the player changed the cart
// While set, TradecartRemove does nothing, so neither the player nor an item event can take
// anything out. TradecartClear ignores it, and TRADE_CART_MSG_REJECT_LAST lifts it for one
// removal.
const uint32_t TRADECART_FLAG_LOCKED = 0x2;  // no removals

// Requests of a slot to its cart (the slot's notification ids).
const uint32_t TRADECART_ASK_DISABLED = 6;
const uint32_t TRADECART_ASK_NOT_IN_CART = 7; // value: the item
// The cart takes the slot to empty from the child code of the request, so a removal needs no item
// id. An added item goes behind the used slots, whichever slot asked.
const uint32_t TRADECART_ASK_SET = 8;         // value: the item to add, 0 to remove

// Slot looks sent to the item image.
const uint32_t TRADECART_LOOK_BASE = UI_CTL_ITEM_IMAGE_FLAG_COUNT;
const uint32_t TRADECART_LOOK_DROP = UI_CTL_ITEM_IMAGE_FLAG_HIGHLIGHT;
const uint32_t TRADECART_LOOK_DRAGGED = UI_CTL_ITEM_IMAGE_FLAG_ALT_BACKGROUND;
const uint32_t TRADECART_SLOT_PRESSED = 0x1;
const uint32_t TRADECART_SLOT_DRAGGING = 0x2;
// Squared distance, so no square root is needed: the pointer has to travel 3 units from the press.
// A move of (2, 2) gives 8 and is still a click; (3, 0) gives 9 and starts the drag.
const float TRADECART_DRAG_SQUARED = 9;
const FramePoint TRADECART_DRAG_SIZE{39, 48};
// Half of TRADECART_DRAG_SIZE in both directions, which holds the picture by its centre. Change
// the two together.
const FramePoint TRADECART_DRAG_HOT{19.5f, 24};

// The quantity dialog and the summary.
const uint32_t TRADECART_TEXT_SPLIT_OK = 1097;
const uint32_t TRADECART_TEXT_SPLIT_PROMPT = 1098;
const uint32_t TRADECART_TEXT_SINGLE = 75295; // {name}
const uint32_t TRADECART_NAME_FLAGS = 255;
const uint32_t TRADECART_SPLIT_STYLES = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP_ROOT;

// Also a bit position: TradecartBuildContent tests 1 << 8 in the mask of invalid layers.
const unsigned TRADECART_DIM_LAYER = 8;
const int32_t TRADECART_SUMMARY_DEPTH = 21;
const uint32_t TRADECART_SUMMARY_STYLES = FRAME_STYLE_PARENT_RELAYOUT;

// Item data flag of an item that cannot be traded; bag slot "none".
const uint32_t TRADECART_ITEM_NO_TRADE = 0x100;
const uint32_t TRADECART_BAG_NONE = 21;

// One material shared by all carts, built when the class is initialised and released when it shuts
// down. TradecartBuildContent draws no dimming while it is null.
HGrMaterial s_tradecartDim;

// Holds the offer itself; the slot frames merely show it. Code that changes items or used has to
// call TradecartShowSlot for the slots it touched and then TradecartRefreshSummary, or the picture
// and the data part ways.
class CTradeCart : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t flags = 0;
    // Refuses the player's additions, removals and drops, and dims the slots. Items sent with
    // TRADE_CART_MSG_ADD still get in, which is how a disabled cart can be filled.
    bool disabled = false;
    // Set once in OnCreate and left alone by TRADE_CART_MSG_SET_DISABLED, so a player's cart that
    // is disabled for a while is not mistaken for the partner's.
    bool partner = false; // created disabled: the partner's offer
    // Items 0 to used - 1 are filled without gaps and have a nonzero id; the rest are zeroed.
    // Searches and the summary stop at this count.
    unsigned used = 0;
    float dimBottom = 0; // the summary's top
    TradeCartItem items[TRADE_CART_SLOTS] = {};
};

// Sits on top of the item image control and keeps just the mouse and look state. The item shown
// belongs to the image, and changes to the offer are requested from the cart through
// TradecartSlotAsk.
class CTradeCartSlot : public UiCtlInstance
{
  public:
    void OnMouseDown(void* msg) override;
    void OnMouseMove(void* msg) override;
    void OnMouseUp(void* msg) override;
    void OnMeasure(void* msg) override;

    FramePoint press{0, 0};
    uint32_t flags = 0;
    uint32_t look = TRADECART_LOOK_BASE;
};


uint32_t TradecartSlotFrame(const CTradeCart& cart, unsigned slot)
{
    return CtlFrameListGetItemFrameId(FrameGetChild(cart.m_frameId, TRADE_CART_CHILD_LIST), slot);
}

// The slot frame shows what the cart holds in that slot.
void TradecartShowSlot(const CTradeCart& cart, unsigned slot)
{
    const uint32_t frame = TradecartSlotFrame(cart, slot);
    // Without a slot frame there is nothing to show. OnCreate therefore adds the list items before
    // it calls this for each slot.
    if (!frame)
        return;
    const TradeCartItem& item = cart.items[slot];
    UiCtlItemImageItem image = {0, item.itemId,
                                item.itemId ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
    FrameSendMessage(frame, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, &image, nullptr);
    // The count travels in the message pointer itself, not behind it. An empty slot sends
    // UI_CTL_ITEM_IMAGE_NO_COUNT in place of a number.
    FrameSendMessage(frame, UI_CTL_ITEM_IMAGE_MSG_SET_COUNT,
                     reinterpret_cast<void*>(uintptr_t(
                         item.itemId ? item.quantity : UI_CTL_ITEM_IMAGE_NO_COUNT)),
                     nullptr);
}

// Returns the slot index, or -1 when the item is not in the cart. Since 0 is a valid answer,
// callers compare with < 0 or >= 0.
int TradecartFindItem(const CTradeCart& cart, uint32_t itemId)
{
    for (unsigned slot = 0; slot < cart.used; ++slot)
        if (cart.items[slot].itemId == itemId)
            return int(slot);
    return -1;
}

// Rebuilds the whole line from the items on each call, so it can follow any change without knowing
// what changed.
void TradecartRefreshSummary(const CTradeCart& cart)
{
    CTextBuffer text;
    bool any = false;
    for (unsigned slot = 0; slot < cart.used; ++slot) {
        const TradeCartItem& item = cart.items[slot];
        const char16_t* name = ItemCliGetDescription(item.itemId, TRADECART_NAME_FLAGS,
                                                     item.quantity, 0, nullptr, nullptr);
        // An item without a usable name is left out of the text but stays in the offer.
        if (!name || !*name || !TextValidateCoded(name))
            continue;
        // The separator depends on text already written, not on the slot number. If the first of
        // three items has no name, the line reads "B. C" with no leading separator.
        if (any)
            TextBufferAppend(&text, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u". ", TEXT_PARAM_END);
        // A single item is put through its own text with the name as parameter; for larger amounts
        // the description, which was asked for with the quantity, is appended as it is.
        if (item.quantity == 1)
            TextBufferAppend(&text, TRADECART_TEXT_SINGLE, TEXT_PARAM_CODED_1, name,
                             TEXT_PARAM_END);
        else
            TextBufferAppendCoded(&text, name);
        any = true;
    }
    // An empty cart still sends a text, so the names of items removed earlier do not stay on
    // screen.
    if (!any)
        TextBufferAppendId(&text, UI_TEXT_EMPTY);
    CtlTextMlSetCoded(FrameGetChild(cart.m_frameId, TRADE_CART_CHILD_SUMMARY), text.Ptr());
}

void TradecartOpenSplit(const CTradeCart& cart, uint32_t itemId)
{
    // The dialog has a fixed child code, so one that is still open is destroyed before the next is
    // created under the same code.
    if (const uint32_t open = FrameGetChild(cart.m_frameId, TRADE_CART_CHILD_SPLIT))
        FrameDestroy(open);
    GmItemSplitCreate create = {itemId, TextEncodeId(TRADECART_TEXT_SPLIT_OK),
                                TextEncodeId(TRADECART_TEXT_SPLIT_PROMPT)};
    FrameCreate(cart.m_frameId, TRADECART_SPLIT_STYLES, TRADE_CART_CHILD_SPLIT, GmItemSplitProc,
                &create, u"ItemSplit");
}

// Appends an item. Quantity 0 from the player means "not chosen yet": for a stack of 250 the
// quantity dialog opens and this call ends; when the player picks 40, TradecartOnNotify calls
// again with 40 and the item goes in. Additions with byPlayer false are neither held up by the
// disabled state nor reported to the parent.
void TradecartAdd(CTradeCart* cart, uint32_t itemId, uint32_t quantity, bool byPlayer)
{
    // The player's change can arrive from the quantity dialog after the cart
    // was disabled (a request went out meanwhile): it is refused.
    if (byPlayer && cart->disabled) {
        LOG_AT(2, "Trade cart %u: item %u added while disabled; refused", cart->m_frameId, itemId);
        return;
    }
    // Tested before the quantity question, so the player is not asked how many to add to a cart
    // that has no room.
    if (cart->used >= TRADE_CART_SLOTS)
        return;
    if (!itemId)
        return;
    if (quantity == 0 && byPlayer) {
        const uint32_t stack = ItemCliGetQuantity(itemId);
        if (stack > 1) {
            TradecartOpenSplit(*cart, itemId);
            return;
        }
        // A stack of one needs no question, and a reported stack of 0 is taken as one item too.
        quantity = stack ? stack : 1;
    }
    // What the server offers for the partner must fit a stack.
    if (quantity == 0 || quantity > ITEM_STACK_SIZE_MAX) {
        LOG_AT(2, "Trade cart %u: item %u with quantity %u; dropped", cart->m_frameId, itemId,
               quantity);
        return;
    }
    if (byPlayer)
        cart->flags |= TRADECART_FLAG_CHANGED;
    // Appending at the end keeps the used slots free of gaps, and it makes the last slot the
    // newest item, which TRADE_CART_MSG_REJECT_LAST relies on.
    const unsigned slot = cart->used++;
    cart->items[slot] = {itemId, quantity};
    TradecartShowSlot(*cart, slot);
    if (byPlayer) {
        // The parent gets the address of a local copy. It is good during the notification only; a
        // handler that needs the item later has to copy it.
        TradeCartItem told = cart->items[slot];
        FrameNotifyParent(cart->m_frameId, TRADE_CART_NOTIFY_ADDED, itemId, uintptr_t(&told));
    }
    if (FrameIsValid(cart->m_frameId))
        TradecartRefreshSummary(*cart);
}

// Empties the slot (the last used one, or compacting the ones after it).
void TradecartRemove(CTradeCart* cart, unsigned slot, bool notify)
{
    // An empty slot can ask for a removal as well, for example on a click with Alt held; its index
    // is not below used, so the request ends here.
    if ((cart->flags & TRADECART_FLAG_LOCKED) || slot >= cart->used)
        return;
    // Copied first, because the loop below overwrites this slot. With A, B, C and slot 0 removed,
    // B moves to 0, C to 1, slot 2 is zeroed and used becomes 2.
    const TradeCartItem removed = cart->items[slot];
    for (unsigned next = slot + 1; next < cart->used; ++next) {
        cart->items[next - 1] = cart->items[next];
        TradecartShowSlot(*cart, next - 1);
    }
    --cart->used;
    cart->items[cart->used] = {};
    TradecartShowSlot(*cart, cart->used);
    TradecartRefreshSummary(*cart);
    // The parent is told last, once the gap is closed and the count lowered, so a handler that
    // asks for the count gets the new one.
    if (notify) {
        TradeCartItem told = removed;
        FrameNotifyParent(cart->m_frameId, TRADE_CART_NOTIFY_REMOVED, removed.itemId,
                          uintptr_t(&told));
    }
}

// Empties the cart even while it is locked or disabled, since it does not go through
// TradecartRemove.
void TradecartClear(CTradeCart* cart)
{
    // Emptied from the last slot, the parent hears of every item.
    while (cart->used) {
        const unsigned last = cart->used - 1;
        // The item leaves the array and the count drops before the parent hears of it, so each
        // notification finds the cart already without that item.
        const TradeCartItem removed = cart->items[last];
        cart->items[last] = {};
        cart->used = last;
        TradecartShowSlot(*cart, last);
        TradeCartItem told = removed;
        FrameNotifyParent(cart->m_frameId, TRADE_CART_NOTIFY_REMOVED, removed.itemId,
                          uintptr_t(&told));
        if (!FrameIsValid(cart->m_frameId))
            return;
    }
    TradecartRefreshSummary(*cart);
}

// The inventory test applies to the player's own cart alone. The partner's items are not expected
// there, so for them the slot is just redrawn.
void TradecartOnItemChanged(CTradeCart* cart, uint32_t itemId)
{
    const int slot = TradecartFindItem(*cart, itemId);
    if (slot < 0)
        return;
    // An item of the player's that is no longer held leaves the cart.
    if (!cart->partner && !ItemCliIsInInventory(itemId))
        TradecartRemove(cart, unsigned(slot), true);
    else
        FrameInvalidateContent(TradecartSlotFrame(*cart, unsigned(slot)));
    if (FrameIsValid(cart->m_frameId))
        TradecartRefreshSummary(*cart);
}

// Decides for both the hover and the drop. Drags that start in a cart have a kind of their own and
// fail the first test, so an offered item cannot be dropped back into a cart.
bool TradecartCanDrop(const CTradeCart& cart, const FrameDragRec& drag)
{
    if (cart.disabled ||
        (drag.kind != TRADE_CART_DRAG_ITEM && drag.kind != TRADE_CART_DRAG_BAG_ITEM) ||
        !drag.data)
        return false;
    const uint32_t itemId = *static_cast<const uint32_t*>(drag.data);
    if (!ItemCliValidateKind(ItemCliGetBagSlotOf(itemId)))
        return false;
    const ItemCliData* data = ItemCliGetData(itemId);
    if (!data || (data->flags & TRADECART_ITEM_NO_TRADE))
        return false;
    if (drag.kind == TRADE_CART_DRAG_BAG_ITEM) {
        // A dragged bag is taken only if its location comes back as TRADECART_BAG_NONE. The
        // starting value 0 differs from that, so a location that is not filled in counts as a
        // refusal.
        uint32_t bagSlot = 0, position = 0;
        ItemCliGetBagLocation(itemId, &bagSlot, &position);
        if (bagSlot != TRADECART_BAG_NONE)
            return false;
    }
    // Refuses an item that is already offered, so that dropping it again does not fill a second
    // slot.
    return TradecartFindItem(cart, itemId) < 0;
}

// Answers the questions of the slots and carries out their changes. The data word is the address
// for the answer and may be null; TRADECART_ASK_SET leaves it untouched.
void TradecartOnSlotAsk(CTradeCart* cart, const FrameNotifyRec& ask)
{
    uint32_t* answer = reinterpret_cast<uint32_t*>(ask.data);
    const uint32_t value = uint32_t(ask.param);
    switch (ask.notifyId) {
        case TRADECART_ASK_DISABLED:
            if (answer)
                *answer = cart->disabled;
            break;
        case TRADECART_ASK_NOT_IN_CART:
            if (answer)
                *answer = TradecartFindItem(*cart, value) < 0;
            break;
        case TRADECART_ASK_SET:
            // The slot asks about the disabled state on a mouse press, but the cart may be
            // disabled before a drag ends. Testing here covers additions and removals alike.
            if (cart->disabled)
                break;
            // Quantity 0 lets TradecartAdd work out the amount or open the quantity dialog.
            if (value)
                TradecartAdd(cart, value, 0, true);
            else
                TradecartRemove(cart, ask.childCode, true);
            break;
        default:
            break;
    }
}

void TradecartOnNotify(CTradeCart* cart, const FrameNotifyRec& rec)
{
    if (rec.childCode == TRADE_CART_CHILD_SPLIT && rec.notifyId == GM_SPLIT_NOTIFY_DONE) {
        const auto* result = reinterpret_cast<const GmItemSplitResult*>(rec.data);
        // No result or a value of 0 adds nothing, and the cart stays as it was.
        if (result && result->value)
            TradecartAdd(cart, result->itemId, result->value, true);
        return;
    }
    if (rec.childCode == TRADE_CART_CHILD_LIST) {
        // Notifications of a slot arrive wrapped by the list; this unwraps them and gives null for
        // the list's own.
        if (const FrameNotifyRec* item = CtlFrameListItemNotify(rec))
            TradecartOnSlotAsk(cart, *item);
    }
}

// One row from the left: slot i starts at i times the slot width. The position is the lower
// corner, so subtracting the slot height puts the upper edge on rect[1].
void TradecartArrange(const TArray<uint32_t>& items, const float* rect)
{
    float x = 0;
    for (unsigned i = 0; i < items.Count(); ++i) {
        FrameSetRect(items[i], FramePoint{x, rect[1] - TRADE_CART_SLOT_HEIGHT},
                     FramePoint{TRADE_CART_SLOT_WIDTH, TRADE_CART_SLOT_HEIGHT});
        x += TRADE_CART_SLOT_WIDTH;
    }
}

// Has to agree with TradecartArrange: one row, as wide as all the slots side by side.
void TradecartMeasureList(const TArray<uint32_t>& items, FrameMeasureRec* rec)
{
    FrameAnswerMeasure(
        rec, FramePoint{TRADE_CART_SLOT_WIDTH * float(items.Count()), TRADE_CART_SLOT_HEIGHT});
}

void CTradeCart::OnCreate(void*)
{
    CTradeCart* cart = this;
    const uint32_t frameId = m_frameId;
    cart->disabled = FrameTestStyles(frameId, TRADE_CART_STYLE_DISABLED) != 0;
    // The style at creation decides whose cart this is. Later messages change disabled alone.
    cart->partner = cart->disabled;
    const uint32_t summary = FrameCreate(frameId, TRADECART_SUMMARY_STYLES,
                                         TRADE_CART_CHILD_SUMMARY, CtlTextMlProc, nullptr,
                                         u"Summary");
    FrameSetDepth(summary, TRADECART_SUMMARY_DEPTH);
    const uint32_t list =
        FrameCreate(frameId, 0, TRADE_CART_CHILD_LIST, CtlFrameListProc, nullptr, u"Slots");
    CtlFrameListSetArrangeHandler(list, TradecartArrange);
    CtlFrameListSetLayout(list, TradecartMeasureList);
    // The slot index doubles as the item's code in the list. TradecartSlotFrame finds the frame by
    // it, and a slot's request brings it back as childCode.
    for (uint32_t slot = 0; slot < TRADE_CART_SLOTS; ++slot)
        CtlFrameListAddItem(list, 0, slot, TradeCartSlotProc, nullptr);
    // These three messages are not sent to the cart by its parent; once registered they arrive in
    // TradeCartProc, which keeps the offer in step with the items.
    FrameRegisterMessage(frameId, UI_MSG_ITEM_ICON_CHANGED);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_ITEM_CHANGED);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_ITEM_LEFT);
    for (unsigned slot = 0; slot < TRADE_CART_SLOTS; ++slot)
        TradecartShowSlot(*cart, slot);
    TradecartRefreshSummary(*cart);
}

void TradecartBuildContent(const CTradeCart& cart, const FrameContentBuiltRec& built)
{
    if (!cart.disabled || !(built.invalidLayers & (1u << TRADECART_DIM_LAYER)) ||
        !s_tradecartDim)
        return;
    // Over the slots: the area above the summary.
    FrameRect area = built.clientRect;
    // Coordinates grow upwards. In a window lower than the summary, say top 50 and dimBottom 70,
    // the minimum gives 50 and so an area of no height instead of an inverted one.
    area.bottom = std::min(area.top, cart.dimBottom);
    FrameSetLayerMaterial(cart.m_frameId, area, s_tradecartDim, FramePoint{1, 1}, FramePoint{0, 0},
                          TRADECART_DIM_LAYER, nullptr);
}

// The summary lies at the bottom and the slots hang from the top, with half a line of text as
// margin. With height 200, margin 8, summary 40 and list 48, the slots start at 200 - 8 - 48 =
// 144.
void TradecartLayout(CTradeCart* cart, FramePoint size)
{
    const uint32_t frameId = cart->m_frameId;
    const float m = FrameGetFontHeight(frameId) / 2;
    const float width = size.x, height = size.y;
    const uint32_t summary = FrameGetChild(frameId, TRADE_CART_CHILD_SUMMARY);
    const uint32_t list = FrameGetChild(frameId, TRADE_CART_CHILD_LIST);
    const float inner = std::max(0.0f, width - 2 * m);
    const FramePoint summarySize = FrameMeasure(summary, FramePoint{inner, 0});
    FrameSetRect(summary, FramePoint{m, m}, FramePoint{inner, summarySize.y});
    // Kept for TradecartBuildContent, which dims from here upwards and does not measure the
    // summary again.
    cart->dimBottom = m + summarySize.y;
    const FramePoint listSize = FrameMeasure(list, FramePoint{inner, 0});
    const float listBottom = m + summarySize.y + m;
    // In a window that is too low the slots stay above the summary and run past the top edge. With
    // height 90 in the example above, 34 would overlap the summary, so 56 is used.
    FrameSetRect(list, FramePoint{m, std::max(listBottom, height - m - listSize.y)},
                 FramePoint{listSize.x, listSize.y});
}

void TradecartMeasure(uint32_t frameId, FrameMeasureRec* rec)
{
    const float m = FrameGetFontHeight(frameId) / 2;
    const FramePoint list =
        FrameMeasure(FrameGetChild(frameId, TRADE_CART_CHILD_LIST), FramePoint{0, 0});
    // The summary is measured at the width of the slot row, so a long text wraps and adds height,
    // not width.
    const FramePoint summary = FrameMeasure(FrameGetChild(frameId, TRADE_CART_CHILD_SUMMARY),
                                            FramePoint{list.x, 0});
    // Three margins in height: below the summary, between the two, and above the slots. Summary
    // 40, list 48 and margin 8 give 112, at which both candidates for the list position in
    // TradecartLayout come to 56.
    FrameAnswerMeasure(rec, FramePoint{list.x + 2 * m, summary.y + list.y + 3 * m});
}

// ---------------------------------------------------------------------------
// Slots

// A slot's request to its cart, answered through the out word.
uint32_t TradecartSlotAsk(uint32_t slot, uint32_t request, uint32_t value)
{
    // Stays 0 if nobody answers, which reads as "not disabled" for TRADECART_ASK_DISABLED.
    uint32_t answer = 0;
    FrameNotifyParent(slot, request, value, uintptr_t(&answer));
    return answer;
}

uint32_t TradecartSlotItem(uint32_t slot)
{
    return FrameAsk<uint32_t>(slot, UI_CTL_ITEM_IMAGE_MSG_GET_ITEM);
}

void TradecartSlotSendLook(const CTradeCartSlot& slot)
{
    FrameSendMessage(slot.m_frameId, UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<void*>(uintptr_t(slot.look)), nullptr);
}

bool TradecartSlotCanDrop(uint32_t slotFrame, const FrameDragRec& drag)
{
    // The slot's parent is the list, and the list's parent is the cart. The class test that
    // follows keeps the question from going to some other kind of frame.
    const uint32_t cart = FrameGetParent(FrameGetParent(slotFrame));
    if (!cart || !FrameHasClass(cart, TradeCartProc) || !drag.data)
        return false;
    FrameDragRec query = drag;
    return FrameAsk<uint32_t>(cart, TRADE_CART_MSG_CAN_DROP, 0, &query) != 0;
}

void TradecartSlotDragMove(CTradeCartSlot* slot, const FrameMouseRec& mouse)
{
    // Starts at most one drag per press: later moves find the dragging flag set and leave.
    if (!(slot->flags & TRADECART_SLOT_PRESSED) || (slot->flags & TRADECART_SLOT_DRAGGING))
        return;
    const float dx = mouse.x - slot->press.x, dy = mouse.y - slot->press.y;
    if (dx * dx + dy * dy < TRADECART_DRAG_SQUARED)
        return;
    const uint32_t item = TradecartSlotItem(slot->m_frameId);
    if (!item)
        return;
    const uint32_t quantity = FrameAsk<uint32_t>(slot->m_frameId, UI_CTL_ITEM_IMAGE_MSG_GET_COUNT);
    UiCtlItemImageCreate picture = {UI_CTL_ITEM_IMAGE_FLAG_COUNT | UI_CTL_ITEM_IMAGE_FLAG_NO_TIP,
                                    0, item, GM_CTL_ITEM_TYPE_ITEM};
    const uint32_t drawn = FrameCreateDragFrame(0, UiCtlItemImageProc, &picture,
                                                TRADECART_DRAG_SIZE, TRADECART_DRAG_HOT);
    // A larger value is no real amount, so the picture is then drawn without a number.
    if (drawn && quantity <= ITEM_STACK_SIZE_MAX)
        FrameSendMessage(drawn, UI_CTL_ITEM_IMAGE_MSG_SET_COUNT,
                         reinterpret_cast<void*>(uintptr_t(quantity)), nullptr);
    // The flag and the dimmed look are set before the drag begins; FRAME_MSG_DRAG_END takes both
    // back, whatever the outcome.
    slot->flags |= TRADECART_SLOT_DRAGGING;
    slot->look |= TRADECART_LOOK_DRAGGED;
    TradecartSlotSendLook(*slot);
    FrameDragBegin(slot->m_frameId, 0, 0, TRADE_CART_DRAG_CART_ITEM, &item, sizeof(item));
}

} // namespace

void CTradeCart::OnChildNotify(void* msg)
{
    TradecartOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
    KeepFromBase();
}

void CTradeCart::OnSize(void* msg)
{
    TradecartLayout(this, FrameRectChangedSize(msg));
}

void CTradeCart::OnMeasure(void* msg)
{
    TradecartMeasure(m_frameId, static_cast<FrameMeasureRec*>(msg));
    KeepFromBase();
}

int32_t TradeCartProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_INIT:
            ASSERT_MSG(!s_tradecartDim, "!s_dimMaterial");
            s_tradecartDim = GrBuildColorMaterialEx(UI_COLOR_FADED, GR_MATERIAL_FLAGS_SCREEN, 0);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            UiCtlRelease(&s_tradecartDim);
            return 0;
        default:
            break;
    }
    // Without an instance behind the frame, as when the create message arrives, there is no cart
    // to work on, so the bound procedure handles the message.
    if (!hdr->param || !*hdr->param)
        return UiCtlBoundProc<CTradeCart>(hdr, msg, out);
    CTradeCart* cart = UiCtlInstanceOf<CTradeCart>(hdr);
    switch (hdr->msgId) {
        case TRADE_CART_MSG_ADD:
            if (const auto* item = static_cast<const TradeCartItem*>(msg))
                TradecartAdd(cart, item->itemId, item->quantity, false);
            return 0;
        case TRADE_CART_MSG_CONFIRM:
            if (cart->used)
                cart->flags &= ~TRADECART_FLAG_CHANGED;
            return 0;
        case TRADE_CART_MSG_CLEAR:
            TradecartClear(cart);
            return 0;
        case TRADE_CART_MSG_REJECT_LAST:
            if (cart->used) {
                // The newest item is taken out again even from a locked cart. The old lock state
                // is saved and put back, and the parent is not notified, since the rejection came
                // in from outside.
                const uint32_t locked = cart->flags & TRADECART_FLAG_LOCKED;
                cart->flags &= ~TRADECART_FLAG_LOCKED;
                TradecartRemove(cart, cart->used - 1, false);
                cart->flags |= locked;
            }
            return 0;
        case TRADE_CART_MSG_SET_DISABLED:
            // The pointer is used as a plain yes or no and is not read. The redraw makes
            // TradecartBuildContent run again for the new state.
            cart->disabled = msg != nullptr;
            FrameInvalidateContent(hdr->frameId);
            return 0;
        case TRADE_CART_MSG_SET_LOCKED:
            if (msg)
                cart->flags |= TRADECART_FLAG_LOCKED;
            else
                cart->flags &= ~TRADECART_FLAG_LOCKED;
            return 0;
        case TRADE_CART_MSG_GET_COUNT:
            FrameAnswerValue<uint32_t>(out, cart->used);
            return 0;
        case TRADE_CART_MSG_CAN_DROP:
            if (msg && out)
                *static_cast<uint32_t*>(out) =
                    TradecartCanDrop(*cart, *static_cast<const FrameDragRec*>(msg));
            return 0;
        case ITEM_UI_MSG_ITEM_LEFT:
            if (msg) {
                // The item id is the second word of this message, while the two changed messages
                // below carry it in the first.
                const int slot = TradecartFindItem(*cart, static_cast<const uint32_t*>(msg)[1]);
                if (slot >= 0 && !cart->partner)
                    TradecartRemove(cart, unsigned(slot), true);
            }
            return 0;
        case ITEM_UI_MSG_ITEM_CHANGED:
        case UI_MSG_ITEM_ICON_CHANGED:
            if (msg)
                TradecartOnItemChanged(cart, *static_cast<const uint32_t*>(msg));
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            TradecartBuildContent(*cart, *static_cast<const FrameContentBuiltRec*>(msg));
            return result;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CTradeCart>(hdr, msg, out);
}

void CTradeCartSlot::OnMouseDown(void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    // Asks the cart at the moment of the press, so the slot keeps no copy of the disabled state.
    // With Alt held the item is removed at once and no drag is prepared.
    if (mouse && mouse->button == 0 && !TradecartSlotAsk(m_frameId, TRADECART_ASK_DISABLED, 0)) {
        if (mouse->modifiers & EVENT_MOD_ALT) {
            TradecartSlotAsk(m_frameId, TRADECART_ASK_SET, 0);
        } else {
            press = FramePoint{mouse->x, mouse->y};
            flags |= TRADECART_SLOT_PRESSED;
        }
    }
}

void CTradeCartSlot::OnMouseMove(void* msg)
{
    if (msg)
        TradecartSlotDragMove(this, *static_cast<const FrameMouseRec*>(msg));
}

void CTradeCartSlot::OnMouseUp(void*)
{
    // A release before the drag distance is reached ends the press, so later moves over the slot
    // do not start a drag.
    flags &= ~(TRADECART_SLOT_PRESSED | TRADECART_SLOT_DRAGGING);
}

void CTradeCartSlot::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{TRADE_CART_SLOT_WIDTH, TRADE_CART_SLOT_HEIGHT});
    KeepFromBase();
}

int32_t TradeCartSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The image takes its create message before the slot's look.
            const int32_t result =
                UiCtlBoundProc<CTradeCartSlot, UiCtlItemImageProc>(hdr, msg, out);
            FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
            TradecartSlotSendLook(*UiCtlInstanceOf<CTradeCartSlot>(hdr));
            return result;
        }
        default:
            break;
    }
    if (!hdr->param || !*hdr->param)
        return UiCtlBoundProc<CTradeCartSlot, UiCtlItemImageProc>(hdr, msg, out);
    CTradeCartSlot* slot = UiCtlInstanceOf<CTradeCartSlot>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAG_END: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            FrameDestroyDragFrame();
            FrameSetSystemCursor(frameId, 0);
            slot->look &= ~TRADECART_LOOK_DRAGGED;
            slot->flags &= ~(TRADECART_SLOT_DRAGGING | TRADECART_SLOT_PRESSED);
            TradecartSlotSendLook(*slot);
            // The item leaves the offer only if the place it was dropped on answered with this
            // value; any other end of the drag leaves it in the cart. The removal still passes the
            // cart's own disabled and locked tests.
            if (drag && drag->resultValue == TRADE_CART_DROP_TAKE_AWAY)
                TradecartSlotAsk(frameId, TRADECART_ASK_SET, 0);
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (drag)
                GmCursorDragMove(frameId, drag->resultValue != 0);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            // When the drop is refused the result is left as it was, not overwritten.
            if (drag && drag->result && TradecartSlotCanDrop(frameId, *drag))
                *drag->result = TRADE_CART_DROP_ACCEPT;
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            // Tested again, since the cart may have changed after the last FRAME_MSG_DRAG_OVER.
            // Passing it also means that drag->data is not null for the read below.
            if (!drag || !TradecartSlotCanDrop(frameId, *drag))
                return 0;
            const uint32_t item = *static_cast<const uint32_t*>(drag->data);
            if (item != uint32_t(-1) && item != TradecartSlotItem(frameId)) {
                // The highlight is removed before the cart is asked, as that request may open the
                // quantity dialog.
                slot->look &= ~TRADECART_LOOK_DROP;
                TradecartSlotSendLook(*slot);
                TradecartSlotAsk(frameId, TRADECART_ASK_SET, item);
            }
            return 0;
        }
        case FRAME_MSG_DROP_TARGET: {
            // A message pointer means the drag came over the slot, null that it left. A disabled
            // cart shows no highlight, and leaving clears it in either case.
            const bool over = msg != nullptr && !TradecartSlotAsk(frameId, TRADECART_ASK_DISABLED, 0);
            slot->look = over ? (slot->look | TRADECART_LOOK_DROP) : (slot->look & ~TRADECART_LOOK_DROP);
            TradecartSlotSendLook(*slot);
            break;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CTradeCartSlot, UiCtlItemImageProc>(hdr, msg, out);
}

uint32_t TradeCartGetSlot(uint32_t cart, unsigned slot)
{
    return slot < TRADE_CART_SLOTS
               ? CtlFrameListGetItemFrameId(FrameGetChild(cart, TRADE_CART_CHILD_LIST), slot)
               : 0;
}

// Reads what the slot frame shows, so a caller needs just the cart's frame id. An index out of
// range or an empty slot gives {0, 0}.
TradeCartItem TradeCartGetItem(uint32_t cart, unsigned slot)
{
    const uint32_t frame = TradeCartGetSlot(cart, slot);
    TradeCartItem item = {0, 0};
    if (!frame)
        return item;
    item.itemId = TradecartSlotItem(frame);
    // The count is fetched for a filled slot alone; an empty one holds UI_CTL_ITEM_IMAGE_NO_COUNT,
    // which would otherwise be returned as a quantity.
    if (item.itemId)
        FrameSendMessage(frame, UI_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &item.quantity);
    return item;
}
