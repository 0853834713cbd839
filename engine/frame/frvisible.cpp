// The part of a frame that lies on the screen.
#include <algorithm>
#include "engine/frame/frparts.h"

FrameRect FrameGetVisibleRect(uint32_t frameId)
{
    const FrameRect& r = FrameLookup(frameId)->rect.m_frame;
    const FramePoint screen = FrameGetScreenSize();
    FrameRect visible{std::max(r.left, 0.0f), std::max(r.bottom, 0.0f),
                      std::min(r.right, screen.x), std::min(r.top, screen.y)};
    visible.right = std::max(visible.right, visible.left);
    visible.top = std::max(visible.top, visible.bottom);
    return visible;
}
