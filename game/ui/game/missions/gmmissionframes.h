// What the mission panels share about their frames: the children of a panel
// in their order, which the match panel and the progress panel lay out one
// after another. UI thread only.
#pragma once

#include "engine/frame/frame.h"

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
