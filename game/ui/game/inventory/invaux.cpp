/*
 * Copies the item ids of the auxiliary bag once, at creation, and from then on only removes them
 * as items leave. The procedure hands each departure message to the instance, which empties the
 * matching slots and counts down; when the count reaches zero, the procedure destroys the window.
 * The button only sends the request to accept: the slots stay as they are until departures are
 * reported.
 */
#include "game/ui/game/inventory/invaux.h"

#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invslot.h"

#include <vector>

namespace {

const uint32_t INVAUX_BUTTON_STYLES = CTLBTN_STYLE_NO_BOX;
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

class CInvAuxiliary : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    // An item left a bag ({inventory, item, bag slot, position}): the
    // positions of the auxiliary bag that held it are cleared. True when
    // nothing waits any more.
    bool ItemLeft(const uint32_t* rec);

  private:
    void Show(size_t position) const;

    // Counts the nonzero entries of m_slotItem; OnCreate and ItemLeft change the two together.
    uint32_t m_waiting = 0;           // items still waiting
    std::vector<uint32_t> m_slotItem; // one item id per position of the bag
};

void CInvAuxiliary::Show(size_t position) const
{
    const uint32_t slot = FrameGetChild(m_frameId, uint32_t(position) + INV_AUX_CHILD_FIRST_SLOT);
    if (slot)
        FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM,
                         reinterpret_cast<void*>(uintptr_t(m_slotItem[position])), nullptr);
}

void CInvAuxiliary::OnCreate(void* /*msg*/)
{
    InvBagReadItems(INV_AUX_BAG_SLOT, &m_slotItem);
    for (size_t i = 0; i < m_slotItem.size(); ++i) {
        if (m_slotItem[i])
            ++m_waiting;
        // Empty positions get a slot too, so child codes and grid cells match the bag's positions.
        // The slot must exist before Show, which finds it by its child code.
        const uint32_t slot = FrameCreate(m_frameId, 0, uint32_t(i) + INV_AUX_CHILD_FIRST_SLOT,
                                          InvSlotProc, nullptr, u"InvSlot");
        Show(i);
        FrameSendMessage(slot, INV_SLOT_MSG_SET_DISPLAY,
                         reinterpret_cast<void*>(uintptr_t(INV_AUX_SLOT_DISPLAY)), nullptr);
    }
    const uint32_t button = FrameCreate(m_frameId, INVAUX_BUTTON_STYLES, INV_AUX_CHILD_ACCEPT,
                                        UiCtlBtnProc, nullptr, u"AcceptAll");
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncodeId(INVAUX_TEXT_ACCEPT)), nullptr);
    FrameDefineForm(m_frameId, INVAUX_FORM, INVAUX_DESIGN_SIZE,
                    sizeof(INVAUX_FORM_CONTROLS) / sizeof(INVAUX_FORM_CONTROLS[0]),
                    INVAUX_FORM_CONTROLS);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_LEFT);
}

// A record of another inventory or bag, or one without an item, returns false even when nothing
// waits, so it can't close the window. With items 501, 0 and 502 two are waiting; 501 leaving
// makes that one and returns false, 502 leaving makes it zero and returns true.
bool CInvAuxiliary::ItemLeft(const uint32_t* rec)
{
    if (rec[0] != ItemCliGetInventoryId() || rec[2] != INV_AUX_BAG_SLOT || !rec[1])
        return false;
    for (size_t i = 0; i < m_slotItem.size(); ++i) {
        if (m_slotItem[i] != rec[1])
            continue;
        m_slotItem[i] = 0;
        Show(i);
        if (m_waiting)
            --m_waiting;
    }
    return m_waiting == 0;
}

void CInvAuxiliary::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // With nothing waiting, a click sends no request.
    if (rec && rec->childCode == INV_AUX_CHILD_ACCEPT && rec->notifyId == CTLBTN_NOTIFY_CLICKED &&
        m_waiting)
        ItemCliSendSlot6Bag(int(INV_AUX_BAG_SLOT));
    KeepFromBase();
}

void CInvAuxiliary::OnSize(void* msg)
{
    const float height = FrameRectChangedSize(msg).y;
    for (size_t i = 0; i < m_slotItem.size(); ++i)
        FrameSetRect(FrameGetChild(m_frameId, uint32_t(i) + INV_AUX_CHILD_FIRST_SLOT),
                     InvAuxSlotPosition(unsigned(i), height),
                     FramePoint{INV_BAG_SLOT_W, INV_BAG_SLOT_H});
}

} // namespace

// The y axis points up, so the top row lies one slot height below the window's top edge. Index 5
// is in column 1 (5 % 4) and row 1 (5 / 4): one pitch to the right of the first slot and one pitch
// below it.
FramePoint InvAuxSlotPosition(unsigned index, float height)
{
    return FramePoint{INV_BAG_PITCH_X * float(index % INVAUX_COLUMNS),
                      height - INV_BAG_SLOT_H - INV_BAG_PITCH_Y * float(index / INVAUX_COLUMNS)};
}

int32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ITEM_UI_MSG_ITEM_LEFT:
            // The window is destroyed here and not in ItemLeft, so that no method of the instance
            // is still running when it goes.
            if (msg &&
                UiCtlInstanceOf<CInvAuxiliary>(hdr)->ItemLeft(static_cast<const uint32_t*>(msg)))
                FrameDestroy(hdr->frameId);
            return 0;
        default:
            return UiCtlBoundProc<CInvAuxiliary, FrameDefProc>(hdr, msg, out);
    }
}
