// The damage monitor ("DamageMonitor", child 14 of the game view): the skills
// that recently hurt the controlled character, one entry per skill with its
// icon, name and hit count. An entry fades 4.75 seconds after its last hit
// and is then reused by the next skill.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The agent view's report of a loss of health of the controlled character
// (AV_MSG_PERSONAL_DAMAGE).
struct GmDamageHit
{
    uint32_t amount;
    uint32_t skill; // 0: no skill
};
const uint32_t GM_DAMAGE_CHILD_LIST = 0;
enum : uint32_t
{
    GM_DAMAGE_ENTRY_CHILD_ICON = 0,
    GM_DAMAGE_ENTRY_CHILD_NAME = 1,
    GM_DAMAGE_ENTRY_CHILD_COUNT = 2,
};
const float GM_DAMAGE_QUIET_SECONDS = 4.75f;

// What an entry shows.
struct GmDamageEntryState
{
    uint32_t skill; // 0: free
    uint32_t amount;
    uint32_t hits;
    float age;
};

int32_t DamageMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DamageMonitorEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The entries of a monitor, first to last.
unsigned GmDamageGetEntries(uint32_t monitor, GmDamageEntryState* out, unsigned max);
// The height of one entry.
float GmDamageGetEntryHeight(uint32_t monitor);
