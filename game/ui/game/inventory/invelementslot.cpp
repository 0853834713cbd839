#include "game/ui/game/inventory/invelementslot.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/gmtipitem.h"
#include "game/ui/game/inventory/invslot.h"

#include <algorithm>

namespace {

const uint32_t INVELEMSLOT_PRESSED = 0x1;
const uint32_t INVELEMSLOT_DRAGGING = 0x4;
const float INVELEMSLOT_DRAG_SQUARED = 9.0f;
const FramePoint INVELEMSLOT_DRAG_SIZE = {39, 48};
const FramePoint INVELEMSLOT_DRAG_HOT = {19.5f, 24};
const uint32_t INVELEMSLOT_COUNT_STYLES = 0x28000;
const float INVELEMSLOT_COUNT_RIGHT = 23;
const uint32_t INVELEMSLOT_TEXT_NUMBER = 4; // {number}
const uint32_t INVELEMSLOT_TIP_FLAGS = 255;
// Cursor art (archive file ids) the inventory slots also show.
const uint32_t INVELEMSLOT_CURSOR_ITEM = 101990;
const uint32_t INVELEMSLOT_CURSOR_ACCEPT = 101991;
const uint32_t INVELEMSLOT_CURSOR_REFUSE = 101992;
const GrPos INVELEMSLOT_CURSOR_HOT = {7, 14};

struct InvElementSlot
{
    uint32_t background = INV_SLOT_BACKGROUND_DEFAULT;
    FramePoint press = {0, 0};
    uint32_t dragState = 0;
    uint32_t frameId = 0;
    uint32_t element = ITEM_ELEMENTS;
    uint32_t item = 0;
    uint32_t display = 0;
    bool highlighted = false;
};

HFrameImageList s_invelemslotIcons;

InvElementSlot* InvelemslotOf(const FrameMsgHdr* hdr)
{
    return hdr->param ? static_cast<InvElementSlot*>(*hdr->param) : nullptr;
}

void InvelemslotCursorArt(uint32_t frameId, uint32_t fileId, GrPos hot)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    FrameSetCursorArt(frameId, name, hot);
}

void InvelemslotSetTip(const InvElementSlot& cell, bool pressed)
{
    if (cell.item) {
        const GmTipItemInfo rec = {cell.item, INVELEMSLOT_TIP_FLAGS};
        FrameSetTooltip(cell.frameId, 0, GmTipItemInfoProc, const_cast<GmTipItemInfo*>(&rec),
                        sizeof(rec));
    } else {
        FrameSetTooltip(cell.frameId, 0, GmTipItemProc,
                        reinterpret_cast<void*>(uintptr_t(cell.element)), 0);
    }
    if (pressed)
        FrameSetTooltipPlacement(cell.frameId, 10, 5, FramePoint{0, 0});
    else
        FrameSetTooltipPlacement(cell.frameId, 12, 3, FramePoint{0, 0});
}

void InvelemslotSetItem(InvElementSlot* cell, uint32_t item)
{
    cell->item = item;
    InvelemslotSetTip(*cell, (cell->dragState & INVELEMSLOT_PRESSED) != 0);
    if (item)
        InvelemslotCursorArt(cell->frameId, INVELEMSLOT_CURSOR_ITEM, INVELEMSLOT_CURSOR_HOT);
    else
        FrameClearCursor(cell->frameId);
    FrameInvalidateContent(cell->frameId);
}

void InvelemslotDraw(const InvElementSlot& cell, const FrameContentBuiltRec& built)
{
    const uint32_t frameId = cell.frameId;
    uint32_t text = FrameGetChild(frameId, INV_ELEMENT_SLOT_CHILD_COUNT);
    if (!text)
        text = FrameCreate(frameId, INVELEMSLOT_COUNT_STYLES, INV_ELEMENT_SLOT_CHILD_COUNT,
                           CtlTextProc, nullptr, u"Count");
    const uint32_t quantity = cell.item ? ItemCliGetQuantity(cell.item) : 0;
    const float w = built.clientWidth, h = built.clientHeight;
    if (text) {
        CtlTextSetCoded(text, TextEncode(INVELEMSLOT_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, quantity,
                                         TEXT_PARAM_END));
        CtlTextSetColor(text, InvElementSlotColor(cell.highlighted, quantity));
        FrameSetRect(text, FramePoint{h, 0},
                     FramePoint{std::max(w - INVELEMSLOT_COUNT_RIGHT - h, 0.0f), h});
    }
    const int32_t icon = GmItemElementImage(cell.element);
    if (s_invelemslotIcons && icon >= 0 && (built.invalidLayers & 0x1))
        FrameSetLayerImage(frameId, FrameRect{0, 0, h, h}, s_invelemslotIcons, unsigned(icon), 0,
                           nullptr);
}

void InvelemslotStartDrag(InvElementSlot* cell)
{
    const ItemCliItem* item = ItemCliFindItem(cell->item);
    if (!item)
        return;
    UiCtlItemImageCreate picture = {UI_CTL_ITEM_IMAGE_FLAG_COUNT | UI_CTL_ITEM_IMAGE_FLAG_NO_TIP, 0,
                                    cell->item, GM_CTL_ITEM_TYPE_ITEM};
    FrameCreateDragFrame(0, UiCtlItemImageProc, &picture, INVELEMSLOT_DRAG_SIZE,
                         INVELEMSLOT_DRAG_HOT);
    const uint32_t kind = item->data.type == ITEM_TYPE_BAG ? INV_DRAG_BAG : INV_DRAG_ITEM;
    cell->dragState |= INVELEMSLOT_DRAGGING;
    cell->display |= INV_SLOT_SHOW_DRAGGED;
    FrameInvalidateContent(cell->frameId);
    const uint32_t data = cell->item;
    FrameDragBegin(cell->frameId, 0, 0, kind, &data, sizeof(data));
}

void InvelemslotOnMouse(InvElementSlot* cell, uint32_t msgId, const FrameMouseRec& mouse)
{
    switch (msgId) {
        case FRAME_MSG_BUTTON_DOWN:
            if (mouse.button != 0)
                return;
            cell->press = FramePoint{mouse.x, mouse.y};
            cell->dragState |= INVELEMSLOT_PRESSED;
            InvelemslotSetTip(*cell, true);
            return;
        case FRAME_MSG_MOUSE_MOVE: {
            if (cell->dragState != INVELEMSLOT_PRESSED || !cell->item)
                return;
            const float dx = mouse.x - cell->press.x, dy = mouse.y - cell->press.y;
            if (dx * dx + dy * dy >= INVELEMSLOT_DRAG_SQUARED)
                InvelemslotStartDrag(cell);
            return;
        }
        case FRAME_MSG_BUTTON_UP: {
            if (mouse.button != 0)
                return;
            if (cell->dragState == INVELEMSLOT_PRESSED && mouse.over) {
                const uint32_t parent = FrameGetParent(cell->frameId);
                const FramePoint point =
                    FrameConvertPoint(cell->frameId, FramePoint{mouse.x, mouse.y}, parent);
                FrameNotifyParent(cell->frameId, INV_ELEMENT_SLOT_NOTIFY_CLICK, uintptr_t(&point),
                                  0);
            }
            cell->dragState &= ~INVELEMSLOT_PRESSED;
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
    if (highlighted)
        return INV_ELEMENT_SLOT_COLOR_HIGHLIGHT;
    return quantity ? INV_ELEMENT_SLOT_COLOR_STORED : INV_ELEMENT_SLOT_COLOR_EMPTY;
}

int32_t InvElementSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    InvElementSlot* cell = InvelemslotOf(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
            return 0;
        case FRAME_MSG_CLASS_INIT: {
            ASSERT_MSG(!s_invelemslotIcons, "!s_invelemslotIcons");
            s_invelemslotIcons = GmItemElementImageList();
            return 0;
        }
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_invelemslotIcons)
                HandleClose(s_invelemslotIcons);
            s_invelemslotIcons = nullptr;
            return 0;
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            cell = MEM_NEW(InvElementSlot);
            cell->frameId = frameId;
            const auto* element = msg ? *static_cast<const uint32_t* const*>(msg) : nullptr;
            cell->element = element && *element < ITEM_ELEMENTS ? *element : ITEM_ELEMENTS;
            *hdr->param = cell;
            FrameRegisterMessage(frameId, ITEM_UI_MSG_ITEM_CHANGED);
            InvelemslotSetTip(*cell, false);
            return result;
        }
        case FRAME_MSG_DESTROY:
            if (cell) {
                *hdr->param = nullptr;
                MEM_DELETE(cell);
            }
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    if (!cell)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case INV_ELEMENT_SLOT_MSG_SET_BACKGROUND:
            cell->background = uint32_t(uintptr_t(msg));
            FrameInvalidateContent(frameId);
            return 0;
        case INV_ELEMENT_SLOT_MSG_SET_HIGHLIGHT:
            cell->highlighted = msg != nullptr;
            FrameInvalidateContent(frameId);
            return 0;
        case INV_ELEMENT_SLOT_MSG_SET_ITEM:
            InvelemslotSetItem(cell, uint32_t(uintptr_t(msg)));
            return 0;
        case ITEM_UI_MSG_ITEM_CHANGED:
            if (msg && cell->item && *static_cast<const uint32_t*>(msg) == cell->item)
                FrameInvalidateContent(frameId);
            return 0;
        case FRAME_MSG_CONTENT_BUILT:
            if (msg)
                InvelemslotDraw(*cell, *static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_BUTTON_DOWN:
        case FRAME_MSG_MOUSE_MOVE:
        case FRAME_MSG_BUTTON_UP:
            if (msg)
                InvelemslotOnMouse(cell, hdr->msgId, *static_cast<const FrameMouseRec*>(msg));
            break;
        case FRAME_MSG_DRAG_MOVE: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (!drag)
                return 0;
            if (drag->kind != INV_DRAG_ITEM && drag->kind != INV_DRAG_BAG) {
                LOG_AT(2, "Element cell %u: drag of kind %u", frameId, drag->kind);
                return 0;
            }
            InvelemslotCursorArt(
                frameId, drag->resultValue ? INVELEMSLOT_CURSOR_ACCEPT : INVELEMSLOT_CURSOR_REFUSE,
                GrPos{0, 0});
            return 0;
        }
        case FRAME_MSG_DRAG_END:
            FrameDestroyDragFrame();
            FrameSetSystemCursor(frameId, 0);
            cell->display &= ~INV_SLOT_SHOW_DRAGGED;
            cell->dragState = 0;
            InvelemslotSetItem(cell, cell->item);
            FrameNotifyParent(frameId, INV_ELEMENT_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
