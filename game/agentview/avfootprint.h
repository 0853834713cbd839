// Footprints and visited spots of the agents. Nothing is drawn or kept until
// the footprint module exists; the agent view's module calls these in its
// start, frame and end order.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

inline void AvFootprintInit() {}
inline void AvFootprintShutdown() {}
inline void AvFootprintCollect(TArray<HGrModel>*) {}
// A footprint of a foot (kind 0..3) at the foot's point.
inline void AvFootprintAdd(const float /*agentPoint*/[3], uint32_t /*plane*/, const float[3],
                           const float /*facing*/[2], float /*scale*/, uint32_t /*kind*/)
{
}
inline void AvVisitedMark(float /*x*/, float /*y*/) {}
// The visited-spot grid: none yet.
inline const uint16_t* AvFootprintGetVisitedGrid(unsigned* width, unsigned* height)
{
    *width = 0;
    *height = 0;
    return nullptr;
}
