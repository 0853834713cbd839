// The aggregate window: the four basic bags together in one scrolling list,
// either as separate titled bags or as one continuous grid (preference flag
// 87). Runs on the event context's thread.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/game/inventory/invbag.h"

#include <cstdint>

const uint32_t INV_AGGREGATE_CHILD_VIEW = 0;
const unsigned INV_AGGREGATE_PREF_CONTINUOUS = 87;
// The bag controls' styles in the two modes.
const uint32_t INV_AGGREGATE_BAG_STYLES_CONTINUOUS =
    INV_BAG_STYLE_NO_HEADER | INV_BAG_STYLE_WIDTH_COLUMNS | INV_BAG_STYLE_CONTINUOUS;
const uint32_t INV_AGGREGATE_BAG_STYLES_SEPARATE = INV_BAG_STYLE_WIDTH_COLUMNS;
// Gap between separate bags.
const float INV_AGGREGATE_GAP = 4;

// The height a bag of measured height `measured` takes in the list: a bag
// of the continuous grid that fits into the previous bag's last row takes
// none.
float InvAggregateItemHeight(bool continuous, float measured);
// The list's height for the measured heights of its bags.
float InvAggregateMeasure(bool continuous, const float* heights, unsigned count);

int32_t InvAggregateProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The list of bag controls inside the window (0 without one).
uint32_t InvAggregateGetList(uint32_t frameId);
