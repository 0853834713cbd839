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
// The visited-spot grid: none yet.
inline const uint16_t* AvFootprintGetVisitedGrid(unsigned* width, unsigned* height)
{
    *width = 0;
    *height = 0;
    return nullptr;
}
