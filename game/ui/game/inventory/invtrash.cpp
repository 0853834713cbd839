#include "game/ui/game/inventory/invtrash.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/inventory/invslot.h"

namespace {

const uint32_t INVTRASH_BOX_STYLES = 0x289010;
const uint32_t INVTRASH_TEXT_CONFIRM = 793; // destroy {item}?
const uint32_t INVTRASH_TEXT_YES = 23;
const uint32_t INVTRASH_TEXT_NO = 24;
const uint32_t INVTRASH_NAME_FLAGS = 255;

void InvtrashAsk(uint32_t frameId, uint32_t item)
{
    if (const uint32_t old = FrameGetChild(frameId, INV_TRASH_CHILD_CONFIRM))
        FrameDestroy(old);
    const char16_t* text = TextEncode(INVTRASH_TEXT_CONFIRM, TEXT_PARAM_CODED_1,
                                      ItemCliGetName(item, INVTRASH_NAME_FLAGS, 0), TEXT_PARAM_END);
    const uint32_t box = FrameCreate(frameId, INVTRASH_BOX_STYLES, INV_TRASH_CHILD_CONFIRM,
                                     UiCtlMsgBoxProc, const_cast<char16_t*>(text), u"TrashConfirm");
    if (!box)
        return;
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN_5,
                     const_cast<char16_t*>(TextEncodeId(INVTRASH_TEXT_YES)), nullptr);
    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN_2,
                     const_cast<char16_t*>(TextEncodeId(INVTRASH_TEXT_NO)), nullptr);
    FrameSetUserData(box, item);
}

} // namespace

int32_t InvTrashDropCode(uint32_t kind, uint32_t item)
{
    const ItemCliItem* dropped = ItemCliFindItem(item);
    if (!dropped)
        return 0;
    if (kind == INV_DRAG_ITEM)
        return INV_DROP_TRASH;
    if (kind != INV_DRAG_BAG)
        return 0;
    const ItemCliBag* bag = dropped->openedBag;
    if (bag && (bag->bagSlot == ITEM_BAG_SLOT_BASIC_FIRST || bag->count > 0))
        return 0;
    return INV_DROP_TRASH;
}

int32_t InvTrashProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
            return 0;
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
            return result;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (drag && drag->result && drag->data)
                *drag->result =
                    InvTrashDropCode(drag->kind, *static_cast<const uint32_t*>(drag->data));
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (drag && drag->data) {
                const uint32_t item = *static_cast<const uint32_t*>(drag->data);
                if (InvTrashDropCode(drag->kind, item))
                    InvtrashAsk(frameId, item);
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec && rec->childCode == INV_TRASH_CHILD_CONFIRM &&
                rec->notifyId == DLG_MSG_NOTIFY_BTN_5) {
                const uint32_t item = FrameGetUserData(rec->childId);
                if (ItemCliFindItem(item))
                    ItemCliDestroyItem(item);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
