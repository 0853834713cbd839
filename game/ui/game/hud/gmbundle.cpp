// The bundle HUD.
#include "game/ui/game/hud/gmbundle.h"

#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

#include <algorithm>

namespace {

const uint32_t GMBUNDLE_BUTTON_STYLES = CTLBTN_STYLE_NO_BOX | FRAME_STYLE_PARENT_QUEUE |
                                        FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_FILL_PARENT;
// Text id of the button's label.
const uint32_t GMBUNDLE_TEXT_DROP = 762;
const uint32_t GMBUNDLE_MSG_GET_ITEM = 70; // out: uint32_t

class CGmBundle : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnChildNotify(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnSize(void* msg) override;

    // Stores the item and fades the button, but only when the hands go from empty to full or back.
    void SetItem(uint32_t item);
    uint32_t Item() const { return m_item; }

  private:
    uint32_t Button() const { return FrameGetChild(m_frameId, GM_BUNDLE_CHILD_BUTTON); }
    // The button is disabled as well as faded, since an invisible button could still be clicked.
    void Show(bool shown);

    uint32_t m_item = 0;
};

void CGmBundle::Show(bool shown)
{
    const uint32_t button = Button();
    FrameEnable(button, shown ? 1 : 0);
    FrameFadeOpacity(button, shown ? 0 : 1, shown ? 1 : 0, GM_BUNDLE_FADE_SECONDS,
                     FRAME_FADE_FROM_SOURCE);
}

// The old m_item decides about the fade, so it is overwritten last. From 0 to 5 fades in, from 5
// to 7 only stores, from 7 to 0 fades out, and a repeated value does nothing visible.
void CGmBundle::SetItem(uint32_t item)
{
    if (!m_item && item)
        Show(true);
    else if (m_item && !item)
        Show(false);
    m_item = item;
}

// The button starts disabled and transparent, which matches m_item at 0. SetItem then fades it in
// if the character already holds something, and so has to come after the button exists.
void CGmBundle::OnCreate(void* /*msg*/)
{
    const uint32_t button = FrameCreate(m_frameId, GMBUNDLE_BUTTON_STYLES | FRAME_STYLE_DISABLED,
                                        GM_BUNDLE_CHILD_BUTTON, UiCtlBtnProc, nullptr, u"BtnDrop");
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncodeId(GMBUNDLE_TEXT_DROP)), nullptr);
    FrameSetOpacity(button, 0);
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    SetItem(CharCliAgentGetHeldItem(CharCliAgentGetControlled()));
    FrameRegisterMessage(m_frameId, GM_BUNDLE_UI_PICKED_UP);
    FrameRegisterMessage(m_frameId, GM_BUNDLE_UI_DROPPED);
    KeepFromBase();
}

void CGmBundle::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // A click only sends the request. The button stays until GM_BUNDLE_UI_DROPPED arrives, so the
    // HUD follows the character and not the click.
    if (rec->childCode == GM_BUNDLE_CHILD_BUTTON && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
        CharCliControlledRequest();
    KeepFromBase();
}

void CGmBundle::OnMeasure(void* msg)
{
    KeepFromBase();
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    if (!rec || !rec->size)
        return;
    const FramePoint button = FrameMeasure(Button(), FramePoint{rec->maxWidth, rec->maxHeight});
    // Claims the whole offered width but only the button's height: 400 offered and a button of 90
    // by 24 give 400 by 24. OnSize then centres the button in it.
    FrameAnswerMeasure(msg, FramePoint{std::max(rec->maxWidth, button.x), button.y});
}

void CGmBundle::OnSize(void* msg)
{
    const FramePoint client = FrameRectChangedSize(msg);
    const uint32_t button = Button();
    const FramePoint size = FrameMeasure(button, client);
    // Half of the spare room goes to each side: a button 90 wide in a client 400 wide starts at
    // 155.
    FrameSetRect(button, FramePoint{(client.x - size.x) / 2, (client.y - size.y) / 2}, size);
}

} // namespace

uint32_t GmBundleGetItem(uint32_t frame)
{
    return FrameAsk<uint32_t>(frame, GMBUNDLE_MSG_GET_ITEM);
}

int32_t BundleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Answers GmBundleGetItem from the stored value, without asking the character client.
        case GMBUNDLE_MSG_GET_ITEM:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CGmBundle>(hdr)->Item());
            return 0;
        case GM_BUNDLE_UI_PICKED_UP: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // The record holds the agent and then the item. Records for agents other than the
            // controlled one are ignored.
            if (rec && rec[0] == CharCliAgentGetControlled())
                UiCtlInstanceOf<CGmBundle>(hdr)->SetItem(rec[1]);
            return 0;
        }
        case GM_BUNDLE_UI_DROPPED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // Only the agent is read here; the item is set to 0, which fades the button out.
            if (rec && rec[0] == CharCliAgentGetControlled())
                UiCtlInstanceOf<CGmBundle>(hdr)->SetItem(0);
            return 0;
        }
        default:
            return UiCtlBoundProc<CGmBundle>(hdr, msg, out);
    }
}
