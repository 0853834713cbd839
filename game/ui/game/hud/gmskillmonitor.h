// The skill monitor and the activation bar of the HUD. The monitor keeps a
// row of skill icons for every agent that uses skills (one per instant use
// and one per activation, each with its progress) and shows only the row of
// the player's selected target. The activation bar shows the progress of the
// controlled character's long activations.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charclievent.h"

#include <cstdint>

// Child codes: a monitor's row per agent (first + agent id), and inside a
// row the instant-use and activation icons; the activation bar's icons use
// the first range too.
const uint32_t SKILL_MONITOR_CHILD_AGENT_FIRST = 0x1000000;
const uint32_t SKILL_MONITOR_CHILD_AGENT_TERM = 0x2000000;
const uint32_t SKILL_MONITOR_CODE_INSTANT_FIRST = 0x1000000;
const uint32_t SKILL_MONITOR_CODE_INSTANT_TERM = 0x1ffffff;
const uint32_t SKILL_MONITOR_CODE_ACTIVATION_FIRST = 0x2000000;
const uint32_t SKILL_MONITOR_CODE_ACTIVATION_TERM = 0x2ffffff;

// The UI messages both follow: {agent, skill} and, for an activation, the
// activation time in seconds (float) as the third word: the character
// client's SKILL_MONITOR_MSG_INSTANT and the agent view's
// AV_MSG_SKILL_RELEASED, AV_MSG_SKILL_INTERRUPTED and AV_MSG_SKILL_TIMES.
struct SkillMonitorRec
{
    uint32_t agent;
    uint32_t skill;
    float seconds; // activations only
};

// Activations shorter than this are not on the activation bar (seconds).
const float SKILL_WARMUP_MIN_SECONDS = 1.5f;

// The code after a code of either icon range: the next one, back to the
// range's first after its last.
uint32_t SkillMonitorNextCode(uint32_t code);

int32_t SkillMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t SkillMonitorAgentProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t SkillWarmupProc(const FrameMsgHdr* hdr, void* msg, void* out);
