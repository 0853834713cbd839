// The procedure the party's member lists share (the roster and the minions'
// roster): a CtlInstance class with a selection (m_selection), a changed
// flag (m_changed), OnNotify, OnEnable, Layout, Measure and OnUiMessage
// answers the messages here; the two message ids that read the selection and
// take the changed flag are the list's own.
#pragma once

#include "engine/controls/ctlinstance.h"
#include "engine/frame/frame.h"
#include "game/ui/game/party/party.h"

#include <cstdint>

template <class T>
int32_t PtRosterProc(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t selectionMsgId,
                     uint32_t takeChangedMsgId)
{
    int32_t result = 0;
    if (PtBind<T>(hdr, msg, out, &result))
        return result;
    T* roster = T::Ptr(hdr);
    if (hdr->msgId == selectionMsgId) {
        if (out)
            *static_cast<PtSelection*>(out) = roster->m_selection;
        return 0;
    }
    if (hdr->msgId == takeChangedMsgId) {
        if (out)
            *static_cast<uint32_t*>(out) = roster->m_changed ? 1 : 0;
        roster->m_changed = false;
        return 0;
    }
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            roster->OnNotify(*static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_ENABLE:
            roster->OnEnable(uintptr_t(msg) != 0);
            break;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            roster->Layout(size[0], size[1]);
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            *rec->size = FramePoint{rec->maxWidth, roster->Measure(rec->maxWidth)};
            return 1;
        }
        default:
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
                roster->OnUiMessage(hdr->msgId, msg);
                return 0;
            }
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
