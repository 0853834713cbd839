#include "game/ui/game/inventory/invtrash.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/game/inventory/invupgrade.h"
#include "game/ui/uitext.h"

namespace {

// A modal popup: centred on the screen and kept on it, not hung from the
// small can at the window's edge.
// 0x200000: a bit the message dialog does not read.
const uint32_t INVTRASH_BOX_STYLES = 0x200000 | DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_5 |
                                     DLG_MSG_STYLE_BTN_2 | FRAME_STYLE_MODAL |
                                     FRAME_STYLE_POPUP_ROOT;
const uint32_t INVTRASH_TEXT_CONFIRM = 793; // destroy {item}?
const uint32_t INVTRASH_NAME_FLAGS = 255;
// The art: two 32 x 32 images side by side, the can at rest and the can
// lit while an item it takes is held over it. Drawn as the control's
// background layer (the caret layer would hide it).
const GrDims INVTRASH_ART_DIMS = {64, 32};
const GrDims INVTRASH_ART_IMAGE = {32, 32};
const unsigned INVTRASH_ART_LAYER = 0;
const unsigned INVTRASH_ART_TEXOP = GR_TEXOP_BLEND_ALPHA;

class CInvTrash : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDraw(void* msg) override;
    void OnBuildContent(void* msg) override;
    void OnChildNotify(void* msg) override;

    // Lit while an item the can takes is held over it.
    void SetLit(bool lit);
    // The question before the item goes.
    void Ask(uint32_t item);

  private:
    bool m_lit = false;
};

void CInvTrash::OnCreate(void* /*msg*/)
{
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
}

void CInvTrash::OnDraw(void* /*msg*/)
{
    KeepFromBase(); // the art is the whole look: no default background
}

void CInvTrash::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    if (!built || !(built->invalidLayers & (1u << INVTRASH_ART_LAYER)))
        return;
    const GrPos image{m_lit ? INVTRASH_ART_IMAGE.x : 0, 0};
    UiCtlDrawArt(m_frameId, built->clientRect, INV_TRASH_ART, INVTRASH_ART_DIMS, image,
                 INVTRASH_ART_IMAGE, INVTRASH_ART_LAYER, nullptr, INVTRASH_ART_TEXOP);
}

void CInvTrash::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec && rec->childCode == INV_TRASH_CHILD_CONFIRM && rec->notifyId == DLG_MSG_NOTIFY_BTN_5) {
        const uint32_t item = FrameGetUserData(rec->childId);
        if (ItemCliFindItem(item))
            ItemCliDestroyItem(item);
    }
    KeepFromBase();
}

void CInvTrash::SetLit(bool lit)
{
    if (m_lit == lit)
        return;
    m_lit = lit;
    FrameInvalidateLayers(m_frameId, 1u << INVTRASH_ART_LAYER);
}

void CInvTrash::Ask(uint32_t item)
{
    if (const uint32_t old = FrameGetChild(m_frameId, INV_TRASH_CHILD_CONFIRM))
        FrameDestroy(old);
    // An item the server named badly (or not yet) is asked about without
    // its name.
    const char16_t* text = TextEncode(INVTRASH_TEXT_CONFIRM, TEXT_PARAM_CODED_1,
                                      InvItemName(item, INVTRASH_NAME_FLAGS), TEXT_PARAM_END);
    const uint32_t box = UiCtlMsgBoxCreate(m_frameId, INVTRASH_BOX_STYLES, INV_TRASH_CHILD_CONFIRM,
                                           text, u"TrashConfirm");
    if (!box)
        return;
    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN_5, const_cast<char16_t*>(TextEncodeId(UI_TEXT_OK)),
                     nullptr);
    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN_2,
                     const_cast<char16_t*>(TextEncodeId(UI_TEXT_CANCEL)), nullptr);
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
    switch (hdr->msgId) {
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            const int32_t code =
                drag && drag->data
                    ? InvTrashDropCode(drag->kind, *static_cast<const uint32_t*>(drag->data))
                    : 0;
            if (drag && drag->result)
                *drag->result = code;
            UiCtlInstanceOf<CInvTrash>(hdr)->SetLit(code != 0);
            return 0;
        }
        case FRAME_MSG_DROP_TARGET:
            if (!msg)
                UiCtlInstanceOf<CInvTrash>(hdr)->SetLit(false);
            return 0;
        case FRAME_MSG_DROP: {
            CInvTrash* trash = UiCtlInstanceOf<CInvTrash>(hdr);
            trash->SetLit(false);
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (drag && drag->data) {
                const uint32_t item = *static_cast<const uint32_t*>(drag->data);
                if (InvTrashDropCode(drag->kind, item))
                    trash->Ask(item);
            }
            return 0;
        }
        default:
            return UiCtlBoundProc<CInvTrash, FrameDefProc>(hdr, msg, out);
    }
}
