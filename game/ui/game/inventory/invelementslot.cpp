/*
 * Shows one element as an icon with a count and lets its item be dragged. The parent sets item and
 * highlight by message; each change only invalidates the content, and the next content build reads
 * the quantity and redraws. Mouse messages run through a small press state that tells a click from
 * a drag. The drag itself belongs to the frame engine, and its end message resets the cell and
 * notifies the parent.
 */
#include "game/ui/game/inventory/invelementslot.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/tips/gmtipitem.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Both bits are set during a drag, giving 0x5. Tests for equality with PRESSED therefore mean a
// press that has not become a drag.
const uint32_t INVELEMSLOT_PRESSED = 0x1;
const uint32_t INVELEMSLOT_DRAGGING = 0x4;
// The square of a distance of 3, which saves the root: a move by (2, 2) gives 8 and is still a
// click, one by (3, 0) gives 9 and starts a drag.
const float INVELEMSLOT_DRAG_SQUARED = 9.0f;
const uint32_t INVELEMSLOT_COUNT_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_RIGHT;
const float INVELEMSLOT_COUNT_RIGHT = 23;
const uint32_t INVELEMSLOT_TIP_FLAGS = 255;

class CInvElementSlot : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnBuildContent(void* msg) override;
    void OnMouseDown(void* msg) override { OnMouse(FRAME_MSG_BUTTON_DOWN, msg); }
    void OnMouseMove(void* msg) override { OnMouse(FRAME_MSG_MOUSE_MOVE, msg); }
    void OnMouseUp(void* msg) override { OnMouse(FRAME_MSG_BUTTON_UP, msg); }

    uint32_t m_background = INV_SLOT_BACKGROUND_DEFAULT;
    FramePoint m_press = {0, 0};
    uint32_t m_dragState = 0;
    uint32_t m_element = ITEM_ELEMENTS;
    // 0 while nothing is stored; the cell then still shows its element, with a count of 0.
    uint32_t m_item = 0;
    uint32_t m_display = 0;
    bool m_highlighted = false;

  private:
    void OnMouse(uint32_t msgId, void* msg);
};

// Shared by all cells and loaded through the class messages in InvElementSlotProc, so drawing
// tests it before use.
HFrameImageList s_invelemslotIcons;

// With an item the tip describes that item, otherwise just the element, which travels as the
// pointer value itself with size 0. The placement differs while the button is down, so this has to
// run again whenever the press state or the item changes.
void InvelemslotSetTip(const CInvElementSlot& cell, bool pressed)
{
    if (cell.m_item) {
        const GmTipItemInfo rec = {cell.m_item, INVELEMSLOT_TIP_FLAGS};
        FrameSetTooltip(cell.m_frameId, 0, GmTipItemInfoProc, const_cast<GmTipItemInfo*>(&rec),
                        sizeof(rec));
    } else {
        FrameSetTooltip(cell.m_frameId, 0, GmTipItemProc,
                        reinterpret_cast<void*>(uintptr_t(cell.m_element)), 0);
    }
    if (pressed)
        FrameSetTooltipPlacement(cell.m_frameId, 10, 5, FramePoint{0, 0});
    else
        FrameSetTooltipPlacement(cell.m_frameId, 12, 3, FramePoint{0, 0});
}

// Also called with the unchanged item after a drag, to bring the tip, cursor and content back in
// line with the state.
void InvelemslotSetItem(CInvElementSlot* cell, uint32_t item)
{
    cell->m_item = item;
    InvelemslotSetTip(*cell, (cell->m_dragState & INVELEMSLOT_PRESSED) != 0);
    InvSlotItemCursor(cell->m_frameId, item != 0);
    FrameInvalidateContent(cell->m_frameId);
}

void InvelemslotDraw(const CInvElementSlot& cell, const FrameContentBuiltRec& built)
{
    const uint32_t frameId = cell.m_frameId;
    uint32_t text = FrameGetChild(frameId, INV_ELEMENT_SLOT_CHILD_COUNT);
    // The count text is created at the first content build and reused later, found by its child
    // code.
    if (!text)
        text = FrameCreate(frameId, INVELEMSLOT_COUNT_STYLES, INV_ELEMENT_SLOT_CHILD_COUNT,
                           CtlTextProc, nullptr, u"Count");
    const uint32_t quantity = cell.m_item ? ItemCliGetQuantity(cell.m_item) : 0;
    const float w = built.clientWidth, h = built.clientHeight;
    if (text) {
        CtlTextSetCoded(text,
                        TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, quantity, TEXT_PARAM_END));
        CtlTextSetColor(text, InvElementSlotColor(cell.m_highlighted, quantity));
        // The icon takes a square of side h at the left and the text starts behind it. A 60 x 16
        // client area gives a text width of 60 - 23 - 16 = 21; the max keeps a narrow cell from
        // getting a negative width.
        FrameSetRect(text, FramePoint{h, 0},
                     FramePoint{std::max(w - INVELEMSLOT_COUNT_RIGHT - h, 0.0f), h});
    }
    const int32_t icon = GmItemElementImage(cell.m_element);
    // The icon is on layer 0, so it is set again only when bit 0 is invalid; a change of count
    // alone need not touch it.
    if (s_invelemslotIcons && icon >= 0 && (built.invalidLayers & 0x1))
        FrameSetLayerImage(frameId, FrameRect{0, 0, h, h}, s_invelemslotIcons, unsigned(icon), 0,
                           nullptr);
}

void InvelemslotStartDrag(CInvElementSlot* cell)
{
    const ItemCliItem* item = ItemCliFindItem(cell->m_item);
    // If the item is no longer known, the state stays pressed: no drag starts, and the release can
    // still count as a click.
    if (!item)
        return;
    const uint32_t kind = InvSlotDragPicture(*item);
    cell->m_dragState |= INVELEMSLOT_DRAGGING;
    cell->m_display |= INV_SLOT_SHOW_DRAGGED;
    FrameInvalidateContent(cell->m_frameId);
    // The drag carries the item id, which is what the material bag reads back from the drag data
    // when it is the target.
    const uint32_t data = cell->m_item;
    FrameDragBegin(cell->m_frameId, 0, 0, kind, &data, sizeof(data));
}

// Drives the press state: button 0 down records the point, enough movement turns the press into a
// drag, and a release without a drag over the cell is a click. An empty cell can be clicked but
// not dragged.
void InvelemslotOnMouse(CInvElementSlot* cell, uint32_t msgId, const FrameMouseRec& mouse)
{
    switch (msgId) {
        case FRAME_MSG_BUTTON_DOWN:
            if (mouse.button != 0)
                return;
            cell->m_press = FramePoint{mouse.x, mouse.y};
            cell->m_dragState |= INVELEMSLOT_PRESSED;
            InvelemslotSetTip(*cell, true);
            return;
        case FRAME_MSG_MOUSE_MOVE: {
            if (cell->m_dragState != INVELEMSLOT_PRESSED || !cell->m_item)
                return;
            const float dx = mouse.x - cell->m_press.x, dy = mouse.y - cell->m_press.y;
            if (dx * dx + dy * dy >= INVELEMSLOT_DRAG_SQUARED)
                InvelemslotStartDrag(cell);
            return;
        }
        case FRAME_MSG_BUTTON_UP: {
            if (mouse.button != 0)
                return;
            if (cell->m_dragState == INVELEMSLOT_PRESSED && mouse.over) {
                const uint32_t parent = FrameGetParent(cell->m_frameId);
                // The click point is given in the parent's coordinates. The notification carries
                // the address of this local, so a receiver must read it during the call.
                const FramePoint point =
                    FrameConvertPoint(cell->m_frameId, FramePoint{mouse.x, mouse.y}, parent);
                FrameNotifyParent(cell->m_frameId, INV_ELEMENT_SLOT_NOTIFY_CLICK, uintptr_t(&point),
                                  0);
            }
            // Only the press ends here; the dragging bit stays until FRAME_MSG_DRAG_END.
            cell->m_dragState &= ~INVELEMSLOT_PRESSED;
            InvelemslotSetTip(*cell, false);
            return;
        }
        default:
            return;
    }
}

} // namespace

uint32_t InvElementSlotColor(bool highlighted, uint32_t quantity)
{
    // The highlight wins over the quantity, so an empty cell lights up as a drop target too.
    if (highlighted)
        return INV_ELEMENT_SLOT_COLOR_HIGHLIGHT;
    return quantity ? UI_COLOR_LABEL : UI_COLOR_DIM;
}

// No item is known yet, so the first tip is the element's; the parent sends the item once the cell
// exists. An invalid parameter leaves the cell without an element.
void CInvElementSlot::OnCreate(void* msg)
{
    const auto* element = FrameCreateParam<uint32_t>(msg);
    m_element = element && *element < ITEM_ELEMENTS ? *element : ITEM_ELEMENTS;
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_CHANGED);
    InvelemslotSetTip(*this, false);
}

void CInvElementSlot::OnBuildContent(void* msg)
{
    if (msg)
        InvelemslotDraw(*this, *static_cast<const FrameContentBuiltRec*>(msg));
}

void CInvElementSlot::OnMouse(uint32_t msgId, void* msg)
{
    if (msg)
        InvelemslotOnMouse(this, msgId, *static_cast<const FrameMouseRec*>(msg));
}

int32_t InvElementSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Class messages for the shared icon list are dealt with before any instance is looked up.
    if (UiCtlClassImageLists(hdr, {{&s_invelemslotIcons, GM_ITEM_ELEMENT_IMAGE_ART}}))
        return 0;
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE:
            return UiCtlBoundProc<CInvElementSlot>(hdr, msg, out);
        default:
            break;
    }
    CInvElementSlot* cell = UiCtlInstanceOf<CInvElementSlot>(hdr);
    switch (hdr->msgId) {
        case INV_ELEMENT_SLOT_MSG_SET_BACKGROUND:
            cell->m_background = uint32_t(uintptr_t(msg));
            FrameInvalidateContent(frameId);
            return 0;
        case INV_ELEMENT_SLOT_MSG_SET_HIGHLIGHT:
            cell->m_highlighted = msg != nullptr;
            FrameInvalidateContent(frameId);
            return 0;
        case INV_ELEMENT_SLOT_MSG_SET_ITEM:
            InvelemslotSetItem(cell, uint32_t(uintptr_t(msg)));
            return 0;
        case ITEM_UI_MSG_ITEM_CHANGED:
            // The quantity is not stored in the cell, so a change of its own item needs only a
            // redraw. Changes of other items are ignored.
            if (msg && cell->m_item && *static_cast<const uint32_t*>(msg) == cell->m_item)
                FrameInvalidateContent(frameId);
            return 0;
        case FRAME_MSG_DRAG_MOVE: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (!drag)
                return 0;
            // InvSlotDragPicture chooses the kind when the drag starts, so a drag from this cell
            // may be of either kind.
            if (drag->kind != INV_DRAG_ITEM && drag->kind != INV_DRAG_BAG) {
                LOG_AT(2, "Element cell %u: drag of kind %u", frameId, drag->kind);
                return 0;
            }
            InvSlotDragCursor(frameId, drag->resultValue != 0);
            return 0;
        }
        case FRAME_MSG_DRAG_END:
            FrameDestroyDragFrame();
            FrameSetSystemCursor(frameId, 0);
            cell->m_display &= ~INV_SLOT_SHOW_DRAGGED;
            // Clears both bits at once, so the cell is ready for the next press even if no button
            // release reached it. It must come before InvelemslotSetItem, which places the tip
            // according to the press state.
            cell->m_dragState = 0;
            InvelemslotSetItem(cell, cell->m_item);
            // Kept last because the parent passes this on and may end the window in response; the
            // cell must not be used afterwards.
            FrameNotifyParent(frameId, INV_ELEMENT_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
            return 0;
        default:
            break;
    }
    return UiCtlBoundProc<CInvElementSlot>(hdr, msg, out);
}
