// The vendor pages' bag selector.
#include "game/ui/game/vendor/vnbagselect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/uitip.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"

#include <string>

namespace {

// Runs a row of checkbox buttons, one for the equipped items and one for each bag slot, with which
// a vendor page picks the containers it shows. Each button's child code is its bag kind, and this
// links layout, queries, notifications and preference flags. A click on a slot's button is saved
// as a preference and then passed to the parent. Attached and removed bags change the buttons and
// tell the parent, but leave the saved preference alone.
const unsigned VNBAG_PREF_FLAGS[VN_BAG_KIND_SLOTS] = {61, 62, 63, 64, 79};
// The order from left to right. The measured width is six buttons, so a kind added here needs that
// number changed too.
const uint32_t VNBAG_KINDS[] = {VN_BAG_KIND_EQUIPPED, 0, 1, 2, 3, 4};
const uint32_t VNBAG_BUTTON_STYLES = CTLBTN_STYLE_CHECKBOX;
const uint32_t VNBAG_NAME_FLAGS = 2;
const float VNBAG_BUTTON_SIZE = 32;

// The bag messages start with an inventory id, followed by the slot. Those of other inventories,
// and a null record, are refused.
bool VnbagOwnInventory(const void* msg)
{
    return msg && static_cast<const uint32_t*>(msg)[0] == ItemCliGetInventoryId();
}

void VnbagSetTip(uint32_t button, const char16_t* coded)
{
    if (!coded)
        return;
    UiTipSetText(button, coded);
    FrameSetTooltipPlacement(button, 10, 3, FramePoint{0, 0});
}

// Places the buttons side by side without gaps: equipped at x 0, slot 0 at 32 and slot 4 at 160.
void VnbagLayout(uint32_t frameId)
{
    float x = 0;
    for (uint32_t kind : VNBAG_KINDS) {
        FrameSetRect(FrameGetChild(frameId, kind), FramePoint{x, 0},
                     FramePoint{VNBAG_BUTTON_SIZE, VNBAG_BUTTON_SIZE});
        x += VNBAG_BUTTON_SIZE;
    }
}

void VnbagCreate(uint32_t frameId)
{
    FrameRegisterMessage(frameId, ITEM_UI_MSG_BAG_ATTACHED);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_BAG_REMOVED);
    const uint32_t equipped =
        FrameCreate(frameId, VNBAG_BUTTON_STYLES, VN_BAG_KIND_EQUIPPED, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_EQUIPPED)), u"BagEquipped");
    VnbagSetTip(equipped, TextEncodeId(VENDOR_TEXT_EQUIPPED));
    // The equipped button has no preference flag, so its first state comes from the frame's style.
    if (FrameTestStyles(frameId, VN_BAG_SELECT_STYLE_EQUIPPED))
        CtlBtnSetChecked(equipped, true);
    for (uint32_t kind = 0; kind < VN_BAG_KIND_SLOTS; ++kind) {
        // Captions count from 1: slot 0 shows "1" and slot 4 shows "5".
        char16_t caption[2] = {char16_t(u'1' + kind), 0};
        const uint32_t button =
            FrameCreate(frameId, VNBAG_BUTTON_STYLES, kind, UiCtlBtnProc, nullptr, u"Bag");
        CtlBtnSetText(button, caption);
        // A slot may hold a bag without a bag item (the starting backpack).
        const bool bag = ItemCliBagGetId(int(kind)) != 0;
        if (const uint32_t bagItem = ItemCliBagGetItem(int(kind)))
            VnbagSetTip(button, ItemCliGetName(bagItem, VNBAG_NAME_FLAGS, 0));
        FrameEnable(button, bag ? 1 : 0);
        const unsigned flag = VnBagSelectGetPrefFlag(kind);
        ASSERT_MSG(flag != PREF_FLAGS, "flag != PREF_FLAGS");
        // A saved flag checks the button only while the slot has a bag. For an empty slot the flag
        // is kept but not shown.
        if (bag && PrefGetFlag(flag))
            CtlBtnSetChecked(button, true);
    }
}

} // namespace

// Kinds that are not bag slots, the equipped items among them, yield PREF_FLAGS, which stands for
// no flag. Callers must not pass that on as a flag.
unsigned VnBagSelectGetPrefFlag(uint32_t bagKind)
{
    return bagKind < VN_BAG_KIND_SLOTS ? VNBAG_PREF_FLAGS[bagKind] : PREF_FLAGS;
}

// Each group has four images: plain, pushed, checked, and checked while pushed. Bag kind 2,
// enabled, pushed and checked, gives 8 + 3 = 11. Disabled comes first and uses the pushed image
// whatever the other states are. Kinds without a case, such as 0 and 4, share the group at 0.
unsigned VnBagButtonImage(uint32_t bagKind, bool enabled, bool pushed, bool checked)
{
    unsigned base = 0;
    switch (bagKind) {
        case 1:
            base = 4;
            break;
        case 2:
            base = 8;
            break;
        case 3:
            base = 12;
            break;
        case VN_BAG_KIND_EQUIPPED:
            base = 16;
            break;
        default:
            break;
    }
    if (!enabled)
        return base + 1;
    if (pushed)
        return base + (checked ? 3 : 1);
    return base + (checked ? 2 : 0);
}

// The kind travels as the message pointer's value, not as an address; VnBagSelectProc casts it
// back.
bool VnBagSelectIsSelected(uint32_t frameId, uint32_t bagKind)
{
    return FrameAsk<uint32_t>(frameId, VN_BAG_SELECT_MSG_IS_SELECTED, 0,
                              reinterpret_cast<void*>(uintptr_t(bagKind))) != 0;
}

int32_t VnBagSelectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            VnbagCreate(hdr->frameId);
            break;
        case FRAME_MSG_RECT_CHANGED:
            VnbagLayout(hdr->frameId);
            break;
        case FRAME_MSG_MEASURE: {
            FrameAnswerMeasure(msg, FramePoint{VNBAG_BUTTON_SIZE * 6, VNBAG_BUTTON_SIZE});
            return 1;
        }
        // A kind without a button answers 0, the same as an unchecked one.
        case VN_BAG_SELECT_MSG_IS_SELECTED: {
            ASSERT_MSG(out, "isSelected");
            const uint32_t button =
                FrameGetChild(hdr->frameId, uint32_t(reinterpret_cast<uintptr_t>(msg)));
            *static_cast<uint32_t*>(out) = button && CtlBtnGetChecked(button);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            const bool checked = rec->notifyId == CTLBTN_NOTIFY_CHECKED;
            if (!checked && rec->notifyId != CTLBTN_NOTIFY_UNCHECKED)
                return 0;
            // The preference is written before the parent is told, so a parent that reads it in
            // response gets the new value. The equipped button has none to write.
            if (rec->childCode != VN_BAG_KIND_EQUIPPED)
                PrefSetFlag(VnBagSelectGetPrefFlag(rec->childCode), checked ? 1 : 0);
            FrameNotifyParent(hdr->frameId,
                              checked ? VN_BAG_SELECT_NOTIFY_SELECTED
                                      : VN_BAG_SELECT_NOTIFY_DESELECTED,
                              rec->childCode, 0);
            return 0;
        }
        case ITEM_UI_MSG_BAG_ATTACHED:
        case ITEM_UI_MSG_BAG_REMOVED: {
            if (!VnbagOwnInventory(msg))
                return 0;
            const uint32_t slot = static_cast<const uint32_t*>(msg)[1];
            // The slot comes from the message, so it is checked against the range before it is
            // used as a child code.
            const uint32_t button = slot < VN_BAG_KIND_SLOTS ? FrameGetChild(hdr->frameId, slot) : 0;
            if (!button)
                return 0;
            // The preference flag stays as the player left it.
            if (hdr->msgId == ITEM_UI_MSG_BAG_ATTACHED) {
                FrameEnable(button, 1);
                if (const uint32_t bag = ItemCliBagGetItem(int(slot)))
                    VnbagSetTip(button, ItemCliGetName(bag, VNBAG_NAME_FLAGS, 0));
                // A newly attached bag is shown at once, even if its saved flag is off.
                CtlBtnSetChecked(button, true);
                FrameNotifyParent(hdr->frameId, VN_BAG_SELECT_NOTIFY_SELECTED, slot, 0);
            } else {
                FrameEnable(button, 0);
                // The parent hears of a removed bag only if it was selected, since otherwise
                // nothing in its view changes.
                if (CtlBtnGetChecked(button)) {
                    CtlBtnSetChecked(button, false);
                    FrameNotifyParent(hdr->frameId, VN_BAG_SELECT_NOTIFY_DESELECTED, slot, 0);
                }
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
