// The bundle HUD.
#include "game/ui/game/gmbundle.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictlbtn.h"

#include <algorithm>

namespace {

// Shows a drop button while the controlled agent holds an item. BundleProc makes a GmBundle when
// its frame is created, keeps it behind the frame's parameter and frees it on destroy. The held
// item is read once at creation and then follows the picked-up and dropped messages, both through
// GmbundleSetItem, which fades the button when holding starts or ends. A click merely sends a
// request; the button goes when the drop is reported.
const uint32_t GMBUNDLE_BUTTON_STYLES = 0x20380;
const uint32_t GMBUNDLE_TEXT_DROP = 762;
const uint32_t GMBUNDLE_MSG_GET_ITEM = 70; // out: uint32_t

struct GmBundle
{
    uint32_t frame = 0;
    // 0 while nothing is held.
    uint32_t item = 0;
};

GmBundle* GmbundleGet(const FrameMsgHdr* hdr)
{
    // Null before creation and after destruction, where the parameter is cleared, so BundleProc
    // can hand such messages to the base.
    return hdr->param ? static_cast<GmBundle*>(*hdr->param) : nullptr;
}

uint32_t GmbundleButton(const GmBundle& bundle)
{
    return FrameGetChild(bundle.frame, GM_BUNDLE_CHILD_BUTTON);
}

void GmbundleShow(const GmBundle& bundle, bool shown)
{
    const uint32_t button = GmbundleButton(bundle);
    FrameEnable(button, shown ? 1 : 0);
    FrameFadeOpacity(button, shown ? 0 : 1, shown ? 1 : 0, GM_BUNDLE_FADE_SECONDS,
                     FRAME_FADE_FROM_SOURCE);
}

void GmbundleSetItem(GmBundle* bundle, uint32_t item)
{
    // The button moves on a change between none and some item: 0 to 5 fades it in, 5 to 9 just
    // stores the new id, 9 to 0 fades it out. The test needs the old item, so the new one is
    // stored last.
    if (!bundle->item && item)
        GmbundleShow(*bundle, true);
    else if (bundle->item && !item)
        GmbundleShow(*bundle, false);
    bundle->item = item;
}

void GmbundleCreate(GmBundle* bundle)
{
    // The button starts disabled and, below, fully transparent, which matches an item of 0. It
    // must exist before GmbundleSetItem runs, as that call fades it in when an item is already
    // held.
    const uint32_t button = FrameCreate(bundle->frame, GMBUNDLE_BUTTON_STYLES | FRAME_STYLE_DISABLED,
                                        GM_BUNDLE_CHILD_BUTTON, UiCtlBtnProc, nullptr, u"BtnDrop");
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncodeId(GMBUNDLE_TEXT_DROP)), nullptr);
    FrameSetOpacity(button, 0);
    FrameSetMouseFlags(bundle->frame, 0, 0xFFFFFFFF);
    GmbundleSetItem(bundle, CharCliAgentGetHeldItem(CharCliAgentGetControlled()));
    FrameRegisterMessage(bundle->frame, GM_BUNDLE_UI_PICKED_UP);
    FrameRegisterMessage(bundle->frame, GM_BUNDLE_UI_DROPPED);
}

} // namespace

uint32_t GmBundleGetItem(uint32_t frame)
{
    // Stays 0 if the frame leaves the message unanswered.
    uint32_t item = 0;
    FrameSendMessage(frame, GMBUNDLE_MSG_GET_ITEM, nullptr, &item);
    return item;
}

int32_t BundleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // A second create would overwrite the pointer and leak the first GmBundle.
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            GmBundle* bundle = new GmBundle;
            bundle->frame = hdr->frameId;
            *hdr->param = bundle;
            GmbundleCreate(bundle);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete GmbundleGet(hdr);
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    GmBundle* bundle = GmbundleGet(hdr);
    if (!bundle)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case GMBUNDLE_MSG_GET_ITEM:
            if (out)
                *static_cast<uint32_t*>(out) = bundle->item;
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The stored item stays as it is here; GM_BUNDLE_UI_DROPPED clears it.
            if (rec->childCode == GM_BUNDLE_CHILD_BUTTON && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
                CharCliControlledRequest();
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            if (!rec || !rec->size)
                return 0;
            // Takes the full width on offer and the button's height: 200 wide with a button of 80
            // by 24 gives 200 by 24. A button wider than the offer widens the result.
            const FramePoint button =
                FrameMeasure(GmbundleButton(*bundle), FramePoint{rec->maxWidth, rec->maxHeight});
            *rec->size = FramePoint{std::max(rec->maxWidth, button.x), button.y};
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* rect = static_cast<const float*>(msg);
            const uint32_t button = GmbundleButton(*bundle);
            const FramePoint size = FrameMeasure(button, FramePoint{rect[0], rect[1]});
            // Centres the button: in 200 by 40, a button of 80 by 24 lands at (60, 8).
            FrameSetRect(button, FramePoint{(rect[0] - size.x) / 2, (rect[1] - size.y) / 2}, size);
            break;
        }
        case GM_BUNDLE_UI_PICKED_UP: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // The message names the agent first and the item second; pick-ups by other agents are
            // ignored.
            if (rec && rec[0] == CharCliAgentGetControlled())
                GmbundleSetItem(bundle, rec[1]);
            return 0;
        }
        case GM_BUNDLE_UI_DROPPED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (rec && rec[0] == CharCliAgentGetControlled())
                GmbundleSetItem(bundle, 0);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
