// The small game controls.
#include "game/ui/controls/uictlsmall.h"

#include "engine/controls/ctllist.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiservices.h"

int32_t UiCtlListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = CtlListProc;
            return 0;
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element != CTL_LIST_DRAW_SELECTION)
                break;
            UiArtDrawHighlight(frameId, UiCtlRectAdd(draw->rect, -3, -1, 5, 1), 4, true, false,
                               draw->modelOut);
            return 0;
        }
        case CTL_LIST_MSG_GET_METRICS:
            *static_cast<CtlListMetrics*>(out) = CtlListMetrics{UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
            return 0;
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            const uint32_t color = hdr->msgId == CTL_LIST_MSG_DRAW_TEXT            ? 0xFFF0F0F0
                                   : hdr->msgId == CTL_LIST_MSG_DRAW_TEXT_DISABLED ? 0xFFA0A0A0
                                                                                   : 0xFFFFEAB8;
            FrameSetLayerText(frameId, rec->text, rec->count, rec->rect, rec->layoutFlags, -1,
                              rec->renderFlags | 0x10, color, rec->params, rec->models,
                              FRAME_TEXT_LAYER);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
