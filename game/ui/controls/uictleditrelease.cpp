// The focus-releasing edit box.
#include "game/ui/controls/uictleditrelease.h"

#include "engine/controls/ctledit.h"
#include "game/ui/controls/uictlbtn.h"

// Names UiCtlEditProc as its base, drops the focus on the Enter, Escape and Tab notifications
// unless the entry's flag for that key is set, and then passes the message on to the base
// procedures.
int32_t GmCtlEditReleaseFocusProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlEditProc);
        case FRAME_MSG_NOTIFY_SELF: {
            uint32_t keep = 0;
            switch (static_cast<const FrameNotifyRec*>(msg)->notifyId) {
                case CTL_EDIT_NOTIFY_ENTER:
                    keep = GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_ENTER;
                    break;
                case CTL_EDIT_NOTIFY_ESCAPE:
                    keep = GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_ESCAPE;
                    break;
                case CTL_EDIT_NOTIFY_TAB:
                    keep = GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_TAB;
                    break;
                default:
                    break;
            }
            // keep stays 0 for other notifications, so they leave the focus alone. With flags 0x1,
            // Enter keeps it and Escape drops it.
            if (keep && !(hdr->flags & keep))
                FrameSetFocus(0);
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
