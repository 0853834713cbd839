// The animation monitor: a developer window (child 0 "AnimMonitor" of the
// game view) that lists, per agent, its name, animation sequence and the
// animation it plays. The view creates it at the first report; afterwards it
// follows the reports and the agent views that go away itself.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// UI message: an agent's animation (GmAnimMonitorRec). The monitor follows
// the agent view's AV_MSG_VIEW_GONE too.
const uint32_t GM_ANIM_MONITOR_UI_REPORT = 0x10000015;
struct GmAnimMonitorRec
{
    uint32_t agent;
    const char16_t* name;      // coded
    const char16_t* sequence;  // coded
    const char16_t* animation; // coded
};
enum : uint32_t
{
    GM_ANIM_MONITOR_CHILD_LIST = 5,
};
enum : uint32_t
{
    GM_ANIM_ROW_CHILD_AGENT = 0,
    GM_ANIM_ROW_CHILD_NAME = 1,
    GM_ANIM_ROW_CHILD_SEQUENCE = 2,
    GM_ANIM_ROW_CHILD_ANIMATION = 3,
};

int32_t AnimMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AnimMonitorRowProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The row of an agent, 0 when none.
uint32_t GmAnimMonitorGetRow(uint32_t monitor, uint32_t agent);
