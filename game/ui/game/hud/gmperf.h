// The performance overlay (HUD child 7 "Perf", with command-line flag 21): a
// once-a-second text of the graphics counters and the network rate, and a
// graph of the sound statistics sampled every frame. All overlays share one
// graph and one timer.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const uint32_t GM_PERF_TEXT = 1115;

int32_t PerfProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Tests: whether the shared graph exists and how many overlays there are.
bool PerfHasGraph();
unsigned PerfGetOverlayCount();
// Tests: runs the once-a-second refresh now.
void PerfRefreshNow();
