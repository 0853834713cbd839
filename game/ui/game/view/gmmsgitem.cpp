// The game view's handlers of the item client's messages: using an item on
// another (with a confirmation where it would be destroyed or bound), skill
// tomes and the steps of a pending upgrade.
#include "game/ui/game/view/gmmsgint.h"

#include "base/rtl/rtllog.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/view/gmview.h"

namespace {

const uint32_t GMMSGITEM_VALUE_UNUSABLE = 1498;
const uint32_t GMMSGITEM_FLAGS_CHECKED = 0x1100;
const uint32_t GMMSGITEM_FLAGS_SALVAGE = 0x4110000;
const uint32_t GMMSGITEM_FLAGS_BIND = 0x420000;
const uint32_t GMMSGITEM_FLAGS_DESTROY = 0x800000;
const uint32_t GMMSGITEM_TARGET_KIND = 3;
const uint32_t GMMSGITEM_TEXT_CANNOT_USE = 2516;
const uint32_t GMMSGITEM_TEXT_CONFIRM_BIND = 31618;
const uint32_t GMMSGITEM_TEXT_CONFIRM_DESTROY = 44178;
const uint32_t GMMSGITEM_CHANNEL_ERROR = 7;
// A modal box on the popup root with Yes and No and the first icon; the bit
// 0x200000 has no name in the message box and nothing reads it.
const uint32_t GMMSGITEM_CONFIRM_STYLES = 0x200000 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_BTN_6 |
                                          DLG_MSG_STYLE_BTN_4 | FRAME_STYLE_POPUP_ROOT |
                                          FRAME_STYLE_MODAL;
const uint32_t GMMSGITEM_CHILD_CONFIRM_BIND = 98;
const uint32_t GMMSGITEM_CHILD_CONFIRM_DESTROY = 99;
const uint32_t GMMSGITEM_NOTIFY_YES = 11;
const uint32_t GMMSGITEM_NOTIFY_NO = 9;

// The record an item use hands on: {item, word 2, word 3, kind, source,
// target}.
struct GmmsgitemUseRec
{
    uint32_t item, word2, word3, kind;
    uint32_t pair[2];
};

// The last pair of items named for a use, and the record of a pending
// upgrade kept between its messages: {target, kind, named item, component}.
uint32_t s_itemPair[2];
uint32_t s_pendingMove[4];
GmmsgitemUseRec s_use;

void GmmsgitemConfirm(uint32_t view, uint32_t code, uint32_t text, uint32_t item)
{
    GmViewDestroyChild(view, code);
    UiCtlMsgBoxCreate(view, GMMSGITEM_CONFIRM_STYLES, code, GmItemNamedText(text, item));
}

} // namespace

// {kind, item, word 2, word 3}.
void GmmsgItemUse(uint32_t view, void* msg, void*)
{
    if (!msg)
        return;
    const uint32_t* rec = static_cast<const uint32_t*>(msg);
    const ItemCliItem* item = ItemCliFindItem(rec[1]);
    if (!item) {
        LOG_AT(2, "Use of item %u, which is not known; cancelled", rec[1]);
        ItemCliSendRequest76();
        return;
    }
    s_use = {rec[1], rec[2], rec[3], rec[0], {s_itemPair[0], s_itemPair[1]}};
    const uint32_t d = item->data.flags;
    bool usable;
    if (item->value != GMMSGITEM_VALUE_UNUSABLE && !(d & GMMSGITEM_FLAGS_CHECKED)) {
        usable = true;
    } else if (d & GMMSGITEM_FLAGS_SALVAGE) {
        usable = false;
    } else {
        CommCliShowCodedText(GMMSGITEM_CHANNEL_ERROR, TextEncodeId(GMMSGITEM_TEXT_CANNOT_USE));
        ItemCliSendRequest76();
        return;
    }
    if (ItemCliGetModifier606(s_itemPair[1]) == GMMSGITEM_TARGET_KIND) {
        if (d & GMMSGITEM_FLAGS_BIND)
            GmmsgitemConfirm(view, GMMSGITEM_CHILD_CONFIRM_BIND, GMMSGITEM_TEXT_CONFIRM_BIND,
                             item->itemId);
        else
            ItemCliSendRequest78();
        return;
    }
    if (!usable ||
        (d & (GMMSGITEM_FLAGS_SALVAGE | GMMSGITEM_FLAGS_DESTROY | GMMSGITEM_FLAGS_BIND))) {
        if (d & GMMSGITEM_FLAGS_DESTROY)
            GmmsgitemConfirm(view, GMMSGITEM_CHILD_CONFIRM_DESTROY, GMMSGITEM_TEXT_CONFIRM_DESTROY,
                             item->itemId);
        else
            DialogShow(view, GM_DLG_SALVAGE, 1, &s_use);
        return;
    }
    ItemCliSendRequest78();
}

void GmmsgItemConfirmed(uint32_t, void*, void*)
{
    ItemCliSendRequest77();
}

void GmmsgItemPair(uint32_t, void* msg, void*)
{
    if (!msg)
        return;
    s_itemPair[0] = static_cast<const uint32_t*>(msg)[0];
    s_itemPair[1] = static_cast<const uint32_t*>(msg)[1];
}

// {item, word 1, word 2}.
void GmmsgSkillTome(uint32_t view, void* msg, void*)
{
    DialogShow(view, GM_DLG_SKILL_TOME, 0);
    if (!msg)
        return;
    const uint32_t* rec = static_cast<const uint32_t*>(msg);
    if (!ItemCliValidate(rec[0]))
        return;
    uint32_t param[3] = {rec[0], rec[1], rec[2]};
    if (const uint32_t tome = DialogShow(view, GM_DLG_SKILL_TOME, 1, param))
        FrameSetTitle(tome, ItemCliGetName(rec[0], 0, ItemCliGetQuantity(rec[0])));
}

void GmmsgStorageMove(uint32_t, void* msg, void*)
{
    if (!msg)
        return;
    s_pendingMove[2] = static_cast<const uint32_t*>(msg)[1];
    if (!ItemCliApplyUpgrade(uint8_t(s_pendingMove[1]), s_pendingMove[3]))
        LOG_AT(2, "Upgrade with component %u, which is not known; not sent", s_pendingMove[3]);
}

void GmmsgStorageUpgrade(uint32_t view, void*, void*)
{
    DialogShow(view, GM_DLG_INV_UPGRADE, 1, s_pendingMove);
}

void GmmsgStorageOpen(uint32_t, void* msg, void*)
{
    if (!msg)
        return;
    const uint32_t* rec = static_cast<const uint32_t*>(msg);
    s_pendingMove[0] = rec[2];
    s_pendingMove[1] = rec[1];
    s_pendingMove[2] = 0;
    s_pendingMove[3] = rec[3];
    if (!ItemCliSendToInventory(ItemCliGetContainer(s_pendingMove[0]), s_pendingMove[0]))
        LOG_AT(2, "Upgrade of item %u, which lies in no known inventory; not sent",
               s_pendingMove[0]);
}

void GmViewOnItemConfirmNotify(uint32_t code, uint32_t notify)
{
    if (notify == GMMSGITEM_NOTIFY_NO) {
        ItemCliSendRequest76();
        return;
    }
    if (notify != GMMSGITEM_NOTIFY_YES)
        return;
    if (code == GMMSGITEM_CHILD_CONFIRM_BIND)
        ItemCliSendRequest78();
    else
        ItemCliSendRequest77();
}
