// The gold edit in its least form: one decimal edit box of the amount,
// limited by the maximum of its gold source.
#include "game/ui/game/gmgoldedit.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctledit.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/gmsplit.h"

#include <algorithm>

namespace {

// Keeps one gold amount in step between a numeric edit box and the parent frame. Typed text, a
// request for the maximum and a changed gold source all end in the same record, which lives in the
// frame's param from creation to destruction. The parent is notified only when the value or the
// maximum differs from before. The frame's styles choose the gold source, which is read again
// whenever a registered gold message arrives.
const uint32_t GOLDEDIT_CHILD_EDIT = 0;
const uint32_t GOLDEDIT_MAX_CHARS = 7;

struct GoldEdit
{
    uint32_t value = 0;
    uint32_t maximum = 0;
    uint32_t minimum = 0;
    // True only while GoldEditWrite sets the box's text, so that GoldEditOnText does not take that
    // change for typing.
    bool writing = false;
};

uint32_t GoldEditSourceMax(uint32_t styles)
{
    // The first matching style wins in the order deposit, withdraw, character; without any of them
    // the maximum is 0.
    if (styles & GOLD_EDIT_STYLE_DEPOSIT)
        return GoldGetMaxDeposit();
    if (styles & GOLD_EDIT_STYLE_WITHDRAW)
        return GoldGetMaxWithdraw();
    if (styles & GOLD_EDIT_STYLE_CHARACTER)
        return ItemCliGetGold();
    return 0;
}

void GoldEditWrite(uint32_t frameId, GoldEdit* edit)
{
    char16_t text[16];
    StrPrintf(text, 16, u"%u", edit->value);
    edit->writing = true;
    CtlEditSetText(FrameGetChild(frameId, GOLDEDIT_CHILD_EDIT), text);
    edit->writing = false;
}

void GoldEditSet(uint32_t frameId, GoldEdit* edit, uint32_t value)
{
    const uint32_t old = edit->value;
    // std::clamp needs its upper bound not below the lower one, hence the std::max. With minimum 0
    // and maximum 300, a value of 500 becomes 300.
    edit->value = std::clamp(value, edit->minimum, std::max(edit->minimum, edit->maximum));
    GoldEditWrite(frameId, edit);
    if (edit->value != old)
        FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_VALUE, edit->value, 0);
}

void GoldEditRefreshMax(uint32_t frameId, uint32_t styles, GoldEdit* edit)
{
    const uint32_t maximum = GoldEditSourceMax(styles);
    if (maximum == edit->maximum)
        return;
    edit->maximum = maximum;
    // The value is clamped before the maximum is announced: when the maximum falls from 500 to 300
    // with 500 entered, the parent gets value 300 first, then maximum 300.
    GoldEditSet(frameId, edit, edit->value);
    FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_MAX, maximum, 0);
    if (maximum < edit->minimum)
        FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_EMPTY, 0, 0);
}

void GoldEditOnText(uint32_t frameId, GoldEdit* edit)
{
    if (edit->writing)
        return;
    uint32_t value = 0;
    const bool read = GmSplitReadEdit(FrameGetChild(frameId, GOLDEDIT_CHILD_EDIT), &value);
    // Unreadable or out-of-range text is not clamped but replaced by the last accepted amount:
    // with 120 accepted and a maximum of 300, typing 500 brings back 120.
    if (!read || value < edit->minimum || value > edit->maximum) {
        GoldEditWrite(frameId, edit);
        return;
    }
    const uint32_t old = edit->value;
    edit->value = value;
    if (value != old)
        FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_VALUE, value, 0);
}

} // namespace

uint32_t GoldGetMaxDeposit()
{
    const uint32_t storage = ItemCliGetGoldStorage();
    // A full storage must leave here, as the unsigned subtraction below would wrap for an amount
    // over the cap.
    if (storage >= GOLD_STORAGE_MAX)
        return 0;
    // With 50000 carried and 980000 stored there is room for 20000, so 20000 is the answer.
    return std::min(ItemCliGetGold(), GOLD_STORAGE_MAX - storage);
}

uint32_t GoldGetMaxWithdraw()
{
    const uint32_t carried = ItemCliGetGold();
    // Same guard as for the deposit, here for the character's cap.
    if (carried >= GOLD_CHARACTER_MAX)
        return 0;
    return std::min(ItemCliGetGoldStorage(), GOLD_CHARACTER_MAX - carried);
}

int32_t GoldEditProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    auto* edit = hdr->param ? static_cast<GoldEdit*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            edit = MEM_NEW(GoldEdit);
            *hdr->param = edit;
            const uint32_t box =
                FrameCreate(frameId, CTL_EDIT_STYLE_NUMERIC | FRAME_STYLE_FILL_PARENT,
                            GOLDEDIT_CHILD_EDIT, UiCtlEditProc, nullptr, u"EditGold");
            CtlEditSetMaxChars(box, GOLDEDIT_MAX_CHARS);
            if (hdr->styles &
                (GOLD_EDIT_STYLE_DEPOSIT | GOLD_EDIT_STYLE_WITHDRAW | GOLD_EDIT_STYLE_CHARACTER)) {
                FrameRegisterMessage(frameId, GOLD_UI_MSG_CHARACTER);
                // Deposit and withdraw depend on both purses, so they also listen to the storage;
                // the character style depends on the carried gold alone.
                if (hdr->styles & (GOLD_EDIT_STYLE_DEPOSIT | GOLD_EDIT_STYLE_WITHDRAW))
                    FrameRegisterMessage(frameId, GOLD_UI_MSG_STORAGE);
            }
            GoldEditWrite(frameId, edit);
            // The parent hears of the first maximum as of any later one.
            GoldEditRefreshMax(frameId, hdr->styles, edit);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (edit) {
                *hdr->param = nullptr;
                MEM_DELETE(edit);
            }
            break;
        case FRAME_MSG_FOCUS:
            if (uintptr_t(msg))
                FrameSetFocus(FrameGetChild(frameId, GOLDEDIT_CHILD_EDIT));
            break;
        case GOLD_EDIT_MSG_GET_VALUE:
            if (out)
                *static_cast<uint32_t*>(out) = edit->value;
            return int32_t(edit->value);
        case GOLD_EDIT_MSG_TAKE_MAX:
            GoldEditSet(frameId, edit, edit->maximum);
            return 0;
        case GOLD_UI_MSG_CHARACTER:
        case GOLD_UI_MSG_STORAGE:
            GoldEditRefreshMax(frameId, hdr->styles, edit);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == GOLDEDIT_CHILD_EDIT && rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                GoldEditOnText(frameId, edit);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
