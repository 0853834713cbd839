// The notify text item of the "NotifyText" queue.
#include "game/ui/game/hud/gmnotifytext.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiqueue.h"

#include <algorithm>

namespace {

// Shows one notice as an item of a UI queue: a centred text that fades in, stays long enough to be
// read and fades out. The text's decoding and the queue's activation can come in either order;
// Decoded works out the reading time and Show waits for it, so whichever comes second starts the
// display. When the lifetime timer ends, the item starts its fade-out and tells the queue to
// release it. The fade itself destroys the frame.
const uint32_t NOTIFYTEXT_TEXT_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER |
                                        FRAME_STYLE_PARENT_RELAYOUT;
const int32_t NOTIFYTEXT_TEXT_STYLE = 8;
const uint32_t NOTIFYTEXT_TEXT_FONT_FLAGS = GR_FONT_OUTLINE;
const uint32_t NOTIFYTEXT_TIMER = 0;
const uint32_t NOTIFYTEXT_TIMER_SHOWN = 1;
const uint32_t NOTIFYTEXT_MSG_GET_LIFETIME = 80;

class CGmNotifyText : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnChildNotify(void* msg) override;
    void OnTimer(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void Show();
    void FadeOut();
    float Lifetime() const { return m_lifetime; }

  private:
    void Decoded();

    // Zero means that the text is not decoded yet. Decoded stores the bare reading time, and Show
    // replaces it with the time the notice stays.
    float m_lifetime = 0;
};

void CGmNotifyText::Show()
{
    // Activated before the text is known: Decoded calls Show again once it has the reading time.
    if (m_lifetime == 0)
        return;
    FrameFadeOpacity(m_frameId, 0, 1, GM_NOTIFY_TEXT_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    // A reading time of 2.5 s gives 3.5 and is raised to 4; one of 5 s gives 6. The count starts
    // together with the fade-in, so that second is part of the time.
    m_lifetime = std::max(m_lifetime + 1, GM_NOTIFY_TEXT_MIN_SECONDS);
    // Both timers are killed before they are set, so their count starts afresh from this call.
    FrameKillTimer(m_frameId, NOTIFYTEXT_TIMER);
    FrameSetTimer(m_frameId, NOTIFYTEXT_TIMER, m_lifetime);
    FrameKillTimer(m_frameId, NOTIFYTEXT_TIMER_SHOWN);
    FrameSetTimer(m_frameId, NOTIFYTEXT_TIMER_SHOWN, GM_NOTIFY_TEXT_FADE_SECONDS);
    LogMsg(0, "Notice: the text shows");
}

void CGmNotifyText::FadeOut()
{
    // A removal asked for by the queue can come while the lifetime timer still runs; without this
    // it would fire during the fade and start a second one.
    FrameKillTimer(m_frameId, NOTIFYTEXT_TIMER);
    FrameFadeOpacity(m_frameId, 1, 0, GM_NOTIFY_TEXT_FADE_SECONDS,
                     FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
}

void CGmNotifyText::Decoded()
{
    // A later decode report must not overwrite the time, which Show may already have extended.
    if (m_lifetime != 0)
        return;
    TArray<char16_t> text;
    CtlTextGetText(FrameGetChild(m_frameId, 0), &text);
    // GmTextDisplaySeconds gets a bare pointer without a length, so the text needs its terminator.
    text.Push(0);
    m_lifetime = GmTextDisplaySeconds(text.Ptr());
    // An item still waiting in the queue is left alone here; UI_QUEUE_ITEM_MSG_ACTIVATED shows it
    // later.
    if (UiQueueItemIsActive(m_frameId))
        Show();
}

void CGmNotifyText::OnCreate(void* msg)
{
    const auto* rec = FrameCreateParam<GmNotifyTextRec>(msg);
    const uint32_t text =
        FrameCreate(m_frameId, NOTIFYTEXT_TEXT_STYLES, 0, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, NOTIFYTEXT_TEXT_STYLE);
    CtlTextSetFlags(text, NOTIFYTEXT_TEXT_FONT_FLAGS);
    CtlTextSetColor(text, UI_COLOR_TEXT);
    // The check comes before the read of codedText, so a null record is not dereferenced. The item
    // is created even when the record is refused.
    CtlTextSetCoded(text, GmNotifyTextIsValid(rec) ? rec->codedText : u"");
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    // Keeps a waiting item invisible until Show fades it in.
    FrameSetOpacity(m_frameId, 0);
    KeepFromBase();
}

void CGmNotifyText::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == 0 && rec->notifyId == CTLTEXT_NOTIFY_DECODED) {
        Decoded();
        KeepFromBase();
    }
}

void CGmNotifyText::OnTimer(void* msg)
{
    const uint32_t timerId = static_cast<const FrameTimerRec*>(msg)->timerId;
    if (timerId == NOTIFYTEXT_TIMER_SHOWN) {
        // This timer just marks the end of the fade-in in the log; killing it at its first tick
        // keeps that to one line.
        FrameKillTimer(m_frameId, NOTIFYTEXT_TIMER_SHOWN);
        LogMsg(0, "Notice: the text stands");
        KeepFromBase();
        return;
    }
    if (timerId != NOTIFYTEXT_TIMER)
        return;
    FadeOut();
    // Sent at the start of the fade-out, not at its end, so the queue need not wait for the fade.
    FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_RELEASE, 0, 0);
    KeepFromBase();
}

void CGmNotifyText::OnSize(void* msg)
{
    UiCtlFitChild(m_frameId, 0, msg);
}

void CGmNotifyText::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasure(
        msg, FrameMeasure(FrameGetChild(m_frameId, 0), FramePoint{rec->maxWidth, rec->maxHeight}));
    KeepFromBase();
}

} // namespace

bool GmNotifyTextIsValid(const GmNotifyTextRec* rec)
{
    // The pointers are tested before the first character is read, and an empty text is dropped
    // before TextValidateCoded sees it.
    if (!rec || !rec->codedText || !rec->codedText[0]) {
        LOG_AT(2, "Notice without a text; dropped");
        return false;
    }
    if (!TextValidateCoded(rec->codedText)) {
        LOG_AT(2, "Notice with a broken coded text; dropped");
        return false;
    }
    return true;
}

float GmNotifyTextGetLifetime(uint32_t frame)
{
    return FrameAsk<float>(frame, NOTIFYTEXT_MSG_GET_LIFETIME);
}

int32_t NotifyTextItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case NOTIFYTEXT_MSG_GET_LIFETIME:
            FrameAnswerValue<float>(out, UiCtlInstanceOf<CGmNotifyText>(hdr)->Lifetime());
            return 0;
        case UI_QUEUE_ITEM_MSG_ACTIVATED:
            UiCtlInstanceOf<CGmNotifyText>(hdr)->Show();
            return 0;
        case UI_QUEUE_ITEM_MSG_REMOVE:
            // The queue gets its answer first; the frame then stays until FadeOut's fade has
            // destroyed it.
            UiQueueItemKeepShown(out);
            UiCtlInstanceOf<CGmNotifyText>(hdr)->FadeOut();
            return 0;
        default:
            return UiCtlBoundProc<CGmNotifyText>(hdr, msg, out);
    }
}
