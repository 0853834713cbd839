#include "game/ui/game/inventory/invaux.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invslot.h"

#include <vector>

namespace {

const uint32_t INVAUX_BUTTON_STYLES = 0x20000;
const uint32_t INVAUX_TEXT_ACCEPT = 803;
const unsigned INVAUX_COLUMNS = 4;
const char16_t* const INVAUX_FORM = u"Inventory-Aux";
// The form when the forms file lacks it: four slots wide, the button at
// the bottom.
const FrameFormControl INVAUX_FORM_CONTROLS[] = {
    {INV_AUX_CHILD_ACCEPT, 0, 160, 162, 26, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM,
     0, 0},
};
const GrDims INVAUX_DESIGN_SIZE = {162, 190};

struct InvAuxiliary
{
    uint32_t waiting = 0; // items still waiting
    uint32_t frameId = 0;
    std::vector<uint32_t> slotItem; // one item id per position of the bag
};

void InvauxShow(const InvAuxiliary& aux, size_t position)
{
    const uint32_t slot = FrameGetChild(aux.frameId, uint32_t(position) + INV_AUX_CHILD_FIRST_SLOT);
    if (slot)
        FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM,
                         reinterpret_cast<void*>(uintptr_t(aux.slotItem[position])), nullptr);
}

void InvauxCreate(InvAuxiliary* aux)
{
    const uint32_t frameId = aux->frameId;
    InvBagReadItems(INV_AUX_BAG_SLOT, &aux->slotItem);
    for (size_t i = 0; i < aux->slotItem.size(); ++i) {
        if (aux->slotItem[i])
            ++aux->waiting;
        const uint32_t slot = FrameCreate(frameId, 0, uint32_t(i) + INV_AUX_CHILD_FIRST_SLOT,
                                          InvSlotProc, nullptr, u"InvSlot");
        InvauxShow(*aux, i);
        FrameSendMessage(slot, INV_SLOT_MSG_SET_DISPLAY,
                         reinterpret_cast<void*>(uintptr_t(INV_AUX_SLOT_DISPLAY)), nullptr);
    }
    const uint32_t button = FrameCreate(frameId, INVAUX_BUTTON_STYLES, INV_AUX_CHILD_ACCEPT,
                                        UiCtlBtnProc, nullptr, u"AcceptAll");
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncodeId(INVAUX_TEXT_ACCEPT)), nullptr);
    FrameDefineForm(frameId, INVAUX_FORM, INVAUX_DESIGN_SIZE,
                    sizeof(INVAUX_FORM_CONTROLS) / sizeof(INVAUX_FORM_CONTROLS[0]),
                    INVAUX_FORM_CONTROLS);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_ITEM_LEFT);
}

// An item left a bag ({inventory, item, bag slot, position}): the positions
// of the auxiliary bag that held it are cleared. True when nothing waits
// any more.
bool InvauxItemLeft(InvAuxiliary* aux, const uint32_t* rec)
{
    if (rec[0] != ItemCliGetInventoryId() || rec[2] != INV_AUX_BAG_SLOT || !rec[1])
        return false;
    for (size_t i = 0; i < aux->slotItem.size(); ++i) {
        if (aux->slotItem[i] != rec[1])
            continue;
        aux->slotItem[i] = 0;
        InvauxShow(*aux, i);
        if (aux->waiting)
            --aux->waiting;
    }
    return aux->waiting == 0;
}

} // namespace

FramePoint InvAuxSlotPosition(unsigned index, float height)
{
    return FramePoint{INV_BAG_PITCH_X * float(index % INVAUX_COLUMNS),
                      height - INV_BAG_SLOT_H - INV_BAG_PITCH_Y * float(index / INVAUX_COLUMNS)};
}

int32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    auto* aux = hdr->param ? static_cast<InvAuxiliary*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
            return 0;
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            aux = MEM_NEW(InvAuxiliary);
            aux->frameId = frameId;
            *hdr->param = aux;
            InvauxCreate(aux);
            return result;
        }
        case FRAME_MSG_DESTROY:
            if (aux) {
                *hdr->param = nullptr;
                MEM_DELETE(aux);
            }
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    if (!aux)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec && rec->childCode == INV_AUX_CHILD_ACCEPT &&
                rec->notifyId == CTLBTN_NOTIFY_CLICKED && aux->waiting)
                ItemCliSendSlot6Bag(int(INV_AUX_BAG_SLOT));
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float height = static_cast<const float*>(msg)[1];
            for (size_t i = 0; i < aux->slotItem.size(); ++i)
                FrameSetRect(FrameGetChild(frameId, uint32_t(i) + INV_AUX_CHILD_FIRST_SLOT),
                             InvAuxSlotPosition(unsigned(i), height),
                             FramePoint{INV_BAG_SLOT_W, INV_BAG_SLOT_H});
            break;
        }
        case ITEM_UI_MSG_ITEM_LEFT:
            if (msg && InvauxItemLeft(aux, static_cast<const uint32_t*>(msg))) {
                FrameDestroy(frameId);
                return 0;
            }
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
