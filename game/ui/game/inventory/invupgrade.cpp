#include "game/ui/game/inventory/invupgrade.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlitemimage.h"

#include <algorithm>

namespace {

const uint32_t INVUPGRADE_BUTTON_STYLES = 0x20300;
const uint32_t INVUPGRADE_TEXT_CANCEL = 24;
const uint32_t INVUPGRADE_TEXT_CONFIRM = 39909;
const uint32_t INVUPGRADE_TEXT_PROMPT = 52391; // apply {component} to {target}?
const uint32_t INVUPGRADE_NAME_COMPONENT = 1;
const uint32_t INVUPGRADE_NAME_TARGET = 65;
const uint32_t INVUPGRADE_NAME_NAMED = 65;
const uint32_t INVUPGRADE_NAME_DESCRIPTION = 69;
const int32_t INVUPGRADE_NAME_STYLE = 7;
const float INVUPGRADE_IMAGE_W = 52, INVUPGRADE_IMAGE_H = 64;

struct InvUpgrade
{
    uint32_t frameId = 0;
};

uint32_t InvupgradeText(uint32_t frameId, uint32_t code, const char16_t* coded)
{
    const uint32_t text = FrameCreate(frameId, 0, code, CtlTextMlProc, nullptr, nullptr);
    if (text && coded && *coded && TextValidateCoded(coded))
        FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
    return text;
}

void InvupgradeButton(uint32_t frameId, uint32_t code, uint32_t textId)
{
    const uint32_t button =
        FrameCreate(frameId, INVUPGRADE_BUTTON_STYLES, code, UiCtlBtnProc, nullptr, nullptr);
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED, const_cast<char16_t*>(TextEncodeId(textId)),
                     nullptr);
}

void InvupgradeCreate(uint32_t frameId, const InvUpgradeRec& rec)
{
    const char16_t* prompt =
        TextEncode(INVUPGRADE_TEXT_PROMPT, TEXT_PARAM_CODED_1,
                   InvItemName(rec.component, INVUPGRADE_NAME_COMPONENT), TEXT_PARAM_CODED_2,
                   InvItemName(rec.target, INVUPGRADE_NAME_TARGET), TEXT_PARAM_END);
    InvupgradeText(frameId, INV_UPGRADE_CHILD_PROMPT, prompt);
    const uint32_t image =
        FrameCreate(frameId, 0, INV_UPGRADE_CHILD_IMAGE, UiCtlItemImageProc, nullptr, nullptr);
    const UiCtlItemImageItem shown{0, rec.named, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(image, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<UiCtlItemImageItem*>(&shown),
                     nullptr);
    const uint32_t name = InvupgradeText(frameId, INV_UPGRADE_CHILD_NAME,
                                         InvItemName(rec.named, INVUPGRADE_NAME_NAMED));
    FrameSetTextStyle(name, INVUPGRADE_NAME_STYLE);
    InvupgradeText(frameId, INV_UPGRADE_CHILD_DESCRIPTION,
                   ItemCliGetName2(rec.named, INVUPGRADE_NAME_DESCRIPTION, 0));
    InvupgradeButton(frameId, INV_UPGRADE_CHILD_CANCEL, INVUPGRADE_TEXT_CANCEL);
    InvupgradeButton(frameId, INV_UPGRADE_CHILD_CONFIRM, INVUPGRADE_TEXT_CONFIRM);
}

float InvupgradeHeight(uint32_t frameId, uint32_t code, float width)
{
    const uint32_t child = FrameGetChild(frameId, code);
    return child ? FrameMeasure(child, FramePoint{width, 0}).y : 0;
}

void InvupgradeLayout(uint32_t frameId, float width, float height)
{
    if (width <= 0 || height <= 0)
        return;
    const float h = std::max(FrameGetFontHeight(frameId), 1.0f);
    const float gap = h / 2;
    // The prompt on top.
    const float prompt = InvupgradeHeight(frameId, INV_UPGRADE_CHILD_PROMPT, width);
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_PROMPT), FramePoint{0, height - prompt},
                 FramePoint{width, prompt});
    // The buttons at the bottom, one on either side.
    const float buttonH =
        std::max(InvupgradeHeight(frameId, INV_UPGRADE_CHILD_CANCEL, width / 2), 2 * h);
    const float buttonW = std::max((width - gap) / 2, 0.0f);
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_CANCEL), FramePoint{0, 0},
                 FramePoint{buttonW, buttonH});
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_CONFIRM), FramePoint{width - buttonW, 0},
                 FramePoint{buttonW, buttonH});
    // Between them the named item: its image on the left, its name and
    // description beside it.
    const float top = height - prompt - gap;
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_IMAGE),
                 FramePoint{0, top - INVUPGRADE_IMAGE_H},
                 FramePoint{INVUPGRADE_IMAGE_W, INVUPGRADE_IMAGE_H});
    const float left = INVUPGRADE_IMAGE_W + gap;
    const float textW = std::max(width - left, 0.0f);
    const float name = InvupgradeHeight(frameId, INV_UPGRADE_CHILD_NAME, textW);
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_NAME), FramePoint{left, top - name},
                 FramePoint{textW, name});
    const float descTop = top - name - gap;
    const float descBottom = buttonH + gap;
    FrameSetRect(FrameGetChild(frameId, INV_UPGRADE_CHILD_DESCRIPTION),
                 FramePoint{left, descBottom},
                 FramePoint{textW, std::max(descTop - descBottom, 0.0f)});
}

} // namespace

const char16_t* InvItemName(uint32_t item, uint32_t nameFlags)
{
    const char16_t* name = item ? ItemCliGetName(item, nameFlags, 0) : nullptr;
    return name && TextValidateCoded(name) ? name : TextEncodeId(0);
}

int32_t InvUpgradeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    auto* upgrade = hdr->param ? static_cast<InvUpgrade*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
            return 0;
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            upgrade = MEM_NEW(InvUpgrade);
            upgrade->frameId = frameId;
            *hdr->param = upgrade;
            const auto* rec = msg ? *static_cast<const InvUpgradeRec* const*>(msg) : nullptr;
            InvupgradeCreate(frameId, rec ? *rec : InvUpgradeRec{});
            return result;
        }
        case FRAME_MSG_DESTROY:
            if (upgrade) {
                *hdr->param = nullptr;
                MEM_DELETE(upgrade);
            }
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_CLOSE:
            // The close box and the cancel button: the server forgets the
            // pending upgrade.
            ItemCliSendRequest7F();
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (!rec || rec->notifyId != CTLBTN_NOTIFY_CLICKED)
                break;
            if (rec->childCode == INV_UPGRADE_CHILD_CANCEL) {
                FrameClose(frameId);
            } else if (rec->childCode == INV_UPGRADE_CHILD_CONFIRM) {
                ItemCliSendRequest80();
                FrameDestroy(frameId);
            }
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            InvupgradeLayout(frameId, size[0], size[1]);
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
