// The shared dispatch of the bound objects.
#include "game/ui/controls/uictlinstance.h"

int32_t UiCtlInstance::OnMessage(const FrameMsgHdr* hdr, void* msg, void* out)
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
    return FrameCallBaseProc(hdr, msg, out);
}
