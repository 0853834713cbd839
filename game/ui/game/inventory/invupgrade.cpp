/*
 * Runs the window that asks the player to confirm applying an upgrade component, and supplies the
 * child, measuring and placement helpers it is built from. Creation turns the record into child
 * frames. The record is not kept, so later steps find the children again by their codes. Each size
 * change places the frame shared by both windows first, then fits the named item into the room
 * that is left. A button click ends the window after one request to the server, either to go ahead
 * or to forget the pending upgrade.
 */
#include "game/ui/game/inventory/invupgrade.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

const uint32_t INVUPGRADE_BUTTON_STYLES =
    FRAME_STYLE_PARENT_RELAYOUT | CTLBTN_STYLE_NO_BOX;
const uint32_t INVUPGRADE_TEXT_CONFIRM = 39909;
const uint32_t INVUPGRADE_TEXT_PROMPT = 52391; // apply {component} to {target}?
const uint32_t INVUPGRADE_NAME_COMPONENT = 1;
const uint32_t INVUPGRADE_NAME_TARGET = 65;
const uint32_t INVUPGRADE_NAME_NAMED = 65;
const uint32_t INVUPGRADE_NAME_DESCRIPTION = 69;
const int32_t INVUPGRADE_NAME_STYLE = 7;
const float INVUPGRADE_IMAGE_W = 52, INVUPGRADE_IMAGE_H = 64;

void InvupgradeCreate(uint32_t frameId, const InvUpgradeRec& rec)
{
    const char16_t* prompt =
        TextEncode(INVUPGRADE_TEXT_PROMPT, TEXT_PARAM_CODED_1,
                   InvItemName(rec.component, INVUPGRADE_NAME_COMPONENT), TEXT_PARAM_CODED_2,
                   InvItemName(rec.target, INVUPGRADE_NAME_TARGET), TEXT_PARAM_END);
    InvDialogText(frameId, INV_UPGRADE_CHILD_PROMPT, prompt);
    const uint32_t image =
        FrameCreate(frameId, 0, INV_UPGRADE_CHILD_IMAGE, UiCtlItemImageProc, nullptr, nullptr);
    // A local record, valid only until this function returns, so it is sent at once and its
    // address must not be kept.
    const UiCtlItemImageItem shown{0, rec.named, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(image, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<UiCtlItemImageItem*>(&shown),
                     nullptr);
    const uint32_t name = InvDialogText(frameId, INV_UPGRADE_CHILD_NAME,
                                        InvItemName(rec.named, INVUPGRADE_NAME_NAMED));
    FrameSetTextStyle(name, INVUPGRADE_NAME_STYLE);
    InvDialogText(frameId, INV_UPGRADE_CHILD_DESCRIPTION,
                  ItemCliGetName2(rec.named, INVUPGRADE_NAME_DESCRIPTION, 0));
    InvDialogButton(frameId, INVUPGRADE_BUTTON_STYLES, INV_UPGRADE_CHILD_CANCEL, UI_TEXT_CANCEL);
    InvDialogButton(frameId, INVUPGRADE_BUTTON_STYLES, INV_UPGRADE_CHILD_CONFIRM,
                    INVUPGRADE_TEXT_CONFIRM);
}

void InvupgradeLayout(uint32_t frameId, float width, float height)
{
    // Without a positive size the layout is skipped, and the children keep their places until the
    // next size change.
    if (width <= 0 || height <= 0)
        return;
    const InvDialogRoom room =
        InvDialogPlaceFrame(frameId, width, height, INV_UPGRADE_CHILD_PROMPT,
                            INV_UPGRADE_CHILD_CANCEL, INV_UPGRADE_CHILD_CONFIRM, 0);
    const float gap = room.gap;
    // Between the prompt and the buttons the named item: its image on the
    // left, its name and description beside it.
    const float top = room.top;
    // A rectangle is a lower left corner and a size, so the image's height is taken off to hang it
    // from the top: with top at 160 it spans y 96 to 160.
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_IMAGE),
                 FramePoint{0, top - INVUPGRADE_IMAGE_H},
                 FramePoint{INVUPGRADE_IMAGE_W, INVUPGRADE_IMAGE_H});
    const float left = INVUPGRADE_IMAGE_W + gap;
    // In a window narrower than the image and gap this would go negative: width 50 and gap 8 give
    // 50 - 60, held at 0.
    const float textW = std::max(width - left, 0.0f);
    const float name = InvDialogChildHeight(frameId, INV_UPGRADE_CHILD_NAME, textW);
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_NAME), FramePoint{left, top - name},
                 FramePoint{textW, name});
    // The description takes whatever height the name leaves: top 160, name 16, gap 8 and bottom 40
    // give it 136 - 40 = 96. It shrinks to 0 when there is no room.
    const float descTop = top - name - gap;
    const float descBottom = room.bottom;
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_DESCRIPTION),
                 FramePoint{left, descBottom},
                 FramePoint{textW, std::max(descTop - descBottom, 0.0f)});
}

class CInvUpgrade : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // Without a creation record every id is zero, and InvItemName then yields the empty text
        // for both names in the prompt.
        const auto* rec = FrameCreateParam<InvUpgradeRec>(msg);
        InvupgradeCreate(m_frameId, rec ? *rec : InvUpgradeRec{});
    }
    // The close box and the cancel button: the server forgets the pending
    // upgrade.
    void OnCloseRequest(void* /*veto*/) override { ItemCliSendRequest7F(); }
    // Answered in the procedure, outside the binding: it may end the window.
    int32_t Notify(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (!rec || rec->notifyId != CTLBTN_NOTIFY_CLICKED)
            return FrameCallBaseProc(hdr, msg, out);
        if (rec->childCode == INV_UPGRADE_CHILD_CANCEL) {
            // Closing, unlike destroying, goes through OnCloseRequest, which sends the cancelling
            // request, so none is sent here.
            FrameClose(m_frameId);
        } else if (rec->childCode == INV_UPGRADE_CHILD_CONFIRM) {
            ItemCliSendRequest80();
            // Destroyed rather than closed, since OnCloseRequest would ask the server to forget
            // the upgrade just confirmed.
            FrameDestroy(m_frameId);
        }
        // The window may be gone by now, so no member may be used after the branches above.
        return 0;
    }
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        InvupgradeLayout(m_frameId, size.x, size.y);
    }
};

} // namespace

void InvDialogSetText(uint32_t text, const char16_t* coded)
{
    // The null test must come before the read of the first character. A refused text sends
    // nothing, so a control that already shows a text keeps it.
    if (text && coded && *coded && TextValidateCoded(coded))
        FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
}

uint32_t InvDialogText(uint32_t parent, uint32_t code, const char16_t* coded)
{
    const uint32_t text = FrameCreate(parent, 0, code, CtlTextMlProc, nullptr, nullptr);
    InvDialogSetText(text, coded);
    // The id is returned even if the text was refused, so the caller can still style or place the
    // child.
    return text;
}

void InvDialogButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId)
{
    const uint32_t button = FrameCreate(parent, styles, code, UiCtlBtnProc, nullptr, nullptr);
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED, const_cast<char16_t*>(TextEncodeId(textId)),
                     nullptr);
}

float InvDialogChildHeight(uint32_t parent, uint32_t code, float width)
{
    const uint32_t child = FrameGetChild(parent, code);
    return child ? FrameMeasure(child, FramePoint{width, 0}).y : 0;
}

InvDialogRoom InvDialogPlaceFrame(uint32_t parent, float width, float height, uint32_t promptCode,
                                  uint32_t leftCode, uint32_t rightCode, float minButtonW)
{
    // The floor of 1 keeps the gap and the button height above zero even if the font reports no
    // height.
    const float h = std::max(FrameGetFontHeight(parent), 1.0f);
    const float gap = h / 2;
    const float prompt = InvDialogChildHeight(parent, promptCode, width);
    FrameSetRect(FrameGetChild(parent, promptCode), FramePoint{0, height - prompt},
                 FramePoint{width, prompt});
    // Width 300 and font height 16 give a gap of 8 and buttons of 146; the right one starts at
    // 154, a gap after the left one ends. A minimum of 0 merely stops the width going negative.
    const float buttonW = std::max((width - gap) / 2, minButtonW);
    // Only the left button is measured, and both get its height so that the row stays even.
    const float buttonH = std::max(InvDialogChildHeight(parent, leftCode, buttonW), 2 * h);
    FrameSetRect(FrameGetChild(parent, leftCode), FramePoint{0, 0}, FramePoint{buttonW, buttonH});
    FrameSetRect(FrameGetChild(parent, rightCode), FramePoint{width - buttonW, 0},
                 FramePoint{buttonW, buttonH});
    // With height 200, a prompt of 32 and buttons of 32, the room runs from 40 to 160. In a low
    // window top can fall below bottom, so callers must clamp heights they derive from it.
    return InvDialogRoom{gap, buttonH + gap, height - prompt - gap};
}

const char16_t* InvItemName(uint32_t item, uint32_t nameFlags)
{
    // Item 0 means no item and is never looked up. A missing name and a malformed one both end in
    // the code of string 0, so callers can pass the result straight into another text.
    const char16_t* name = item ? ItemCliGetName(item, nameFlags, 0) : nullptr;
    return name && TextValidateCoded(name) ? name : TextEncodeId(0);
}

int32_t InvUpgradeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            // Notifications skip UiCtlBoundProc because a click may destroy the window while it is
            // being handled; all other messages go through it to the overrides.
            return UiCtlInstanceOf<CInvUpgrade>(hdr)->Notify(hdr, msg, out);
        default:
            return UiCtlBoundProc<CInvUpgrade, FrameDefProc>(hdr, msg, out);
    }
}
