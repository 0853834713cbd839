// The shared dispatch of the bound objects.
#include "game/ui/controls/uictlinstance.h"

namespace {

// What the operation running now asked of its message. An operation may
// destroy its own frame, and with it the object, so this lives with the
// dispatch, not in the object; dispatches nest (an operation sends messages
// to other frames), each with its own record.
struct UiCtlKeep {
    bool keep = false;
    int32_t result = 0;
};
thread_local UiCtlKeep* s_keep = nullptr;

} // namespace

void UiCtlInstance::KeepFromBase(int32_t result)
{
    ASSERT_MSG(s_keep, "KeepFromBase outside an operation");
    s_keep->keep = true;
    s_keep->result = result;
}

int32_t UiCtlInstance::OnMessage(const FrameMsgHdr* hdr, void* msg, void* out)
{
    UiCtlKeep keep;
    UiCtlKeep* const outer = s_keep;
    s_keep = &keep;
    Dispatch(hdr, msg, out);
    s_keep = outer;
    // The object may be gone here: an operation that destroyed its own
    // frame (a button's click closing the window) took the object with it,
    // and the base procedures of a frame that is gone hear nothing more.
    if (keep.keep)
        return keep.result;
    if (hdr->msgId != FRAME_MSG_DESTROY && hdr->frameId && !FrameIsValid(hdr->frameId))
        return 0;
    return FrameCallBaseProc(hdr, msg, out);
}

void UiCtlInstance::Dispatch(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_UPDATE:
            OnFrameUpdate(msg);
            break;
        case FRAME_MSG_TIME:
            OnFrameTime(msg);
            break;
        case FRAME_MSG_DRAW:
            OnDraw(msg);
            break;
        case FRAME_MSG_CHAR:
            OnKey(msg);
            break;
        case FRAME_MSG_CLOSE:
            OnCloseRequest(out);
            break;
        case FRAME_MSG_CONTENT_BUILT:
            OnBuildContent(msg);
            break;
        case FRAME_MSG_CREATE:
            OnCreate(msg);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy();
            break;
        case FRAME_MSG_ENABLE:
            OnEnable(msg);
            break;
        case FRAME_MSG_GET_MARGINS:
            OnGetBorder(out);
            break;
        case FRAME_MSG_KEY_DOWN:
            OnHotkey(msg);
            break;
        case FRAME_MSG_KEY_REMAP:
            OnKeyRemap();
            break;
        case FRAME_MSG_FONTS:
            OnLanguageChange(msg);
            break;
        case FRAME_MSG_BUTTON_DOWN:
            OnMouseDown(msg);
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            OnMouseHover(msg);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(msg);
            break;
        case FRAME_MSG_BUTTON_UP:
            OnMouseUp(msg);
            break;
        case FRAME_MSG_EVENT_MESSAGE:
            OnAppEvent(msg);
            break;
        case FRAME_MSG_NOTIFY:
            OnChildNotify(msg);
            break;
        case FRAME_MSG_NOTIFY_SELF:
            OnNotify(msg, out);
            break;
        case FRAME_MSG_MOVED:
            OnMove(msg);
            break;
        case FRAME_MSG_RENDER:
            OnFrameRender(msg);
            break;
        case FRAME_MSG_CACHE_LAYER:
            OnRender(msg);
            break;
        case FRAME_MSG_SHOW:
            OnShow(msg);
            break;
        case FRAME_MSG_RECT_CHANGED:
            OnSize(msg);
            break;
        case FRAME_MSG_MEASURE:
            OnMeasure(msg);
            break;
        case FRAME_MSG_TEXT_DECODED:
            OnTextDecoded(msg);
            break;
        case FRAME_MSG_TIMER:
            OnTimer(msg);
            break;
        default:
            break;
    }
}
