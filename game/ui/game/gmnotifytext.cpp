// The notify text item of the "NotifyText" queue.
#include "game/ui/game/gmnotifytext.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uiqueue.h"

#include <algorithm>

namespace {

const uint32_t NOTIFYTEXT_TEXT_STYLES = 0x24300;
const int32_t NOTIFYTEXT_TEXT_STYLE = 8;
const uint32_t NOTIFYTEXT_COLOR = 0xfff0f0f0;
// Ends the item's time on screen; NOTIFYTEXT_TIMER_SHOWN only marks the end of the fade-in.
const uint32_t NOTIFYTEXT_TIMER = 0;
const uint32_t NOTIFYTEXT_TIMER_SHOWN = 1;
const uint32_t NOTIFYTEXT_MSG_GET_LIFETIME = 80;

// Made in FRAME_MSG_CREATE, kept in the frame's param and deleted in FRAME_MSG_DESTROY. A lifetime
// of 0 means that the text has not been decoded yet.
struct GmNotifyText
{
    uint32_t frame = 0;
    float lifetime = 0;
};

// Showing needs both a decoded text and an active item, which may come in either order. If
// activation comes first, the zero lifetime ends the call here, and NotifytextDecoded calls again
// once the length is known.
void NotifytextShow(GmNotifyText* obj)
{
    if (obj->lifetime == 0)
        return;
    FrameFadeOpacity(obj->frame, 0, 1, GM_NOTIFY_TEXT_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    // A reading time of 3 seconds becomes 4, or GM_NOTIFY_TEXT_MIN_SECONDS if that is more. The
    // sum is stored back, so NOTIFYTEXT_MSG_GET_LIFETIME reports the extended time from here on.
    obj->lifetime = std::max(obj->lifetime + 1, GM_NOTIFY_TEXT_MIN_SECONDS);
    FrameKillTimer(obj->frame, NOTIFYTEXT_TIMER);
    FrameSetTimer(obj->frame, NOTIFYTEXT_TIMER, obj->lifetime);
    FrameKillTimer(obj->frame, NOTIFYTEXT_TIMER_SHOWN);
    FrameSetTimer(obj->frame, NOTIFYTEXT_TIMER_SHOWN, GM_NOTIFY_TEXT_FADE_SECONDS);
    LogMsg(0, "Notice: the text shows");
}

// Used both when the time runs out and when the item is removed early. The lifetime timer is
// killed first, so that after an early removal it can't fire during the fade and notify the parent
// of a release.
void NotifytextFadeOut(GmNotifyText* obj)
{
    FrameKillTimer(obj->frame, NOTIFYTEXT_TIMER);
    FrameFadeOpacity(obj->frame, 1, 0, GM_NOTIFY_TEXT_FADE_SECONDS,
                     FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
}

void NotifytextDecoded(GmNotifyText* obj)
{
    // Only the first decoding sets the lifetime; a later one would overwrite the extended value.
    if (obj->lifetime != 0)
        return;
    TArray<char16_t> text;
    CtlTextGetText(FrameGetChild(obj->frame, 0), &text);
    // GmTextDisplaySeconds gets only a pointer, so the text must end in a zero.
    text.Push(0);
    obj->lifetime = GmTextDisplaySeconds(text.Ptr());
    // Stays 0 if the parent doesn't answer; the item then stays hidden until
    // UI_QUEUE_ITEM_MSG_ACTIVATED.
    uint32_t start = 0;
    FrameNotifyParent(obj->frame, UI_QUEUE_NOTIFY_IS_ACTIVE, reinterpret_cast<uintptr_t>(&start),
                      0);
    if (start)
        NotifytextShow(obj);
}

} // namespace

bool GmNotifyTextIsValid(const GmNotifyTextRec* rec)
{
    // The order matters: the record, its pointer and its first character are tested before
    // TextValidateCoded sees the text.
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

// Gives 0 before the text is decoded, and also when the frame doesn't answer the message.
float GmNotifyTextGetLifetime(uint32_t frame)
{
    float lifetime = 0;
    FrameSendMessage(frame, NOTIFYTEXT_MSG_GET_LIFETIME, nullptr, &lifetime);
    return lifetime;
}

int32_t NotifyTextItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* obj = hdr->param ? static_cast<GmNotifyText*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // msg points to a pointer to the record, hence the double indirection. Without a msg,
            // rec is null, which GmNotifyTextIsValid turns down.
            const auto* rec = msg ? *static_cast<const GmNotifyTextRec* const*>(msg) : nullptr;
            obj = new GmNotifyText;
            obj->frame = hdr->frameId;
            *hdr->param = obj;
            // The text is child 0; the FrameGetChild calls and the childCode test in
            // FRAME_MSG_NOTIFY rely on that number.
            const uint32_t text = FrameCreate(hdr->frameId, NOTIFYTEXT_TEXT_STYLES, 0, CtlTextProc,
                                              nullptr, nullptr);
            FrameSetTextStyle(text, NOTIFYTEXT_TEXT_STYLE);
            CtlTextSetColor(text, NOTIFYTEXT_COLOR);
            // A record that fails the check still gets its item, with an empty text. The param is
            // already set, so a notification sent during this call would find obj.
            CtlTextSetCoded(text, GmNotifyTextIsValid(rec) ? rec->codedText : u"");
            FrameSetMouseFlags(hdr->frameId, 0, 0xffffffff);
            // Invisible until NotifytextShow fades it in, so an item waiting for its turn or its
            // text doesn't appear.
            FrameSetOpacity(hdr->frameId, 0);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete obj;
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    // Before creation and after destruction there is no obj, and the cases below all use it.
    if (!obj)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case NOTIFYTEXT_MSG_GET_LIFETIME:
            if (out)
                *static_cast<float*>(out) = obj->lifetime;
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == 0 && rec->notifyId == CTLTEXT_NOTIFY_DECODED) {
                NotifytextDecoded(obj);
                return 0;
            }
            break;
        }
        case UI_QUEUE_ITEM_MSG_ACTIVATED:
            NotifytextShow(obj);
            return 0;
        // Unlike the timer's path, this one sends the parent no UI_QUEUE_NOTIFY_RELEASE.
        case UI_QUEUE_ITEM_MSG_REMOVE:
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            NotifytextFadeOut(obj);
            return 0;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerRec*>(msg)->timerId == NOTIFYTEXT_TIMER_SHOWN) {
                // Killed on its first firing, so the log line comes once per showing.
                FrameKillTimer(obj->frame, NOTIFYTEXT_TIMER_SHOWN);
                LogMsg(0, "Notice: the text stands");
                return 0;
            }
            if (static_cast<const FrameTimerRec*>(msg)->timerId != NOTIFYTEXT_TIMER)
                break;
            NotifytextFadeOut(obj);
            FrameNotifyParent(obj->frame, UI_QUEUE_NOTIFY_RELEASE, 0, 0);
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            // msg holds the new width and height. The text child is stretched over the whole item,
            // and the break lets the base procedure see the change too.
            const auto* size = static_cast<const float*>(msg);
            FrameSetRect(FrameGetChild(obj->frame, 0), FramePoint{0, 0},
                         FramePoint{size[0], size[1]});
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The item takes exactly its text's size within the offered maximum, with no margin,
            // which fits the child being laid over the full rectangle.
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            *rec->size = FrameMeasure(FrameGetChild(obj->frame, 0),
                                      FramePoint{rec->maxWidth, rec->maxHeight});
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
