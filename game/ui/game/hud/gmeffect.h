// The effect monitors: HUD strips of square icons showing what affects one
// agent. "Effects" shows the effects on the agent (one icon per skill, with
// every caster's entry), its morale, its status text and the mission-status
// effect; "SkillUpkeep" (style 0x2000) the buffs the agent maintains on
// others. Icons are kept in fixed sort groups, count down, blink before they
// expire, show skill tooltips, and answer clicks by selecting the caster or
// target and, with the chat's call key held, by announcing the effect.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const uint32_t GM_EFFECT_STYLE_KEEP_SIZE = 0x1000;
const uint32_t GM_EFFECT_STYLE_UPKEEP = 0x2000;
const uint32_t GM_EFFECT_STYLE_ICON_FLAG = 0x4000;

// Icon child codes.
const uint32_t CTL_EFFECT_MISSION = 1;
const uint32_t CTL_EFFECT_AGENT_TEXT = 2;
const uint32_t CTL_EFFECT_MORALE = 3;
const uint32_t CTL_EFFECT_SKILL_FIRST = 4;
const uint32_t CTL_EFFECT_SKILL_TERM = 0x1000004;
const uint32_t CTL_EFFECT_UPKEEP_FIRST = 0x1000004;
const uint32_t CTL_EFFECT_UPKEEP_TERM = 0x2000004;
// The skill whose effect is the mission status.
const uint32_t GM_EFFECT_SKILL_MISSION = 1912;
// The preference flag that turns the effect tooltips off.
const uint32_t GM_EFFECT_PREF_NO_TIPS = 51;
// Sort groups: 14 until assigned.
const uint32_t GM_EFFECT_GROUP_UNSET = 14;

enum : uint32_t
{
    GM_EFFECT_MSG_SET_AGENT = 70,     // msg: agent id (0: none)
    GM_EFFECT_MSG_SET_ICON_SIZE = 71, // msg: const float* edge
};
// Messages of the icons.
enum : uint32_t
{
    GM_EFFECT_ICON_MSG_ARRIVE = 70,
    GM_EFFECT_ICON_MSG_QUADRANT = 71, // msg: quadrant flags
    GM_EFFECT_ICON_MSG_ADD_BUFF = 72, // msg: const GmEffectBuffRec*
};
// Icon notifications to the monitor.
const uint32_t GM_EFFECT_NOTIFY_SORT = 6;
const uint32_t GM_EFFECT_NOTIFY_REMOVE = 7;

// A buff on the agent as the monitor takes it.
struct GmEffectBuffRec
{
    uint32_t skill;
    uint32_t level;
    uint32_t buffId;
    uint32_t caster;
    float duration;   // seconds, 0 untimed
    uint32_t startMs; // the clock's milliseconds at the start
};

int32_t GmEffectProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The sort group of an icon code (skill icons by their skill's type; 14 for
// a type the table does not know).
uint32_t GmEffectGetSortGroup(uint32_t code);
// Whether the current map's mission can be completed, uses medals and is
// complete.
void GmEffectGetMissionStatus(bool* missionCanBeCompleted, bool* missionUsesMedals,
                              bool* missionIsComplete);
// The tooltip anchor and side of the quadrant flags.
void GmEffectTipPlacement(uint32_t quadrant, uint32_t* anchor, uint32_t* side);

// What a skill icon shows of its countdown.
struct GmEffectCountdown
{
    float longest, elapsed, duration, nextBlink;
    float opacity;
    bool running;
};
// The countdown of a skill icon (null for another frame) and the level it
// shows.
const GmEffectCountdown* GmEffectIconGetCountdown(uint32_t icon);
uint32_t GmEffectIconGetLevel(uint32_t icon);
unsigned GmEffectIconGetEntryCount(uint32_t icon);

// The clock the monitors read buff start times against (milliseconds; the
// time clock's by default, null restores it).
typedef uint32_t (*GmEffectClock)();
void GmEffectSetClock(GmEffectClock clock);
