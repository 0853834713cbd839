// What the mission panels share about their frames: the children of a panel
// in their order, which the match panel and the progress panel lay out one
// after another, and the query for the object bound to a window's frame.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>
#include <vector>

// The children of the frame, first to last.
inline std::vector<uint32_t> MissionFrameChildren(uint32_t frame)
{
    std::vector<uint32_t> children;
    for (uint32_t c = FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frame, FRAME_REL_NEXT_SIBLING, c))
        children.push_back(c);
    return children;
}

// The object query: a mission window's procedure answers
// MISSION_MSG_GET_OBJECT (out: T**) with MissionAnswerObject<T>, and
// MissionObjectOf<T> asks a frame of that procedure for it (null for a frame
// that is gone or of another class).
const uint32_t MISSION_MSG_GET_OBJECT = 0x7ffffffe;

template <class T>
int32_t MissionAnswerObject(const FrameMsgHdr* hdr, void* out)
{
    if (out)
        *static_cast<T**>(out) = UiCtlInstanceOf<T>(hdr);
    return 0;
}

template <class T>
T* MissionObjectOf(uint32_t frame, FrameProc proc)
{
    T* object = nullptr;
    if (frame && FrameIsValid(frame) && FrameHasClass(frame, proc))
        FrameSendMessage(frame, MISSION_MSG_GET_OBJECT, nullptr, &object);
    return object;
}
