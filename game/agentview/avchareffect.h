// A queued effect of a character view: a change of what the character shows
// (damage, stat and status changes, effect models) that waits for its turn,
// or for the hit of the action it is attached to.
#pragma once

#include "base/rtl/list.h"

#include <cstdint>

namespace IAgentView {

struct ActionChar;

// Effect codes; the parameters of each, in order:
enum : uint32_t
{
    EFFECT_AURA,          // aura id, on
    EFFECT_SHAKE,         // -
    EFFECT_DAMAGE,        // source agent, delta (float), applied (float), skill id, flags
    EFFECT_STATUS_DOT,    // value
    EFFECT_NUMBER_TEXT,   // number
    EFFECT_COLOURED_TEXT, // colour kind, number
    EFFECT_LEVEL,         // level
    EFFECT_ATTACK_RESULT, // source agent, result kind
    EFFECT_RELATION,      // relation
    EFFECT_MODEL,         // target agent, effect id
    EFFECT_AT_PLACE,      // -, effect id, x, y (floats), plane | time << 16 | team colour << 24
    EFFECT_CHANGE_STAT,   // source agent, stat, delta, applied (floats), skill id, flags
    EFFECT_STAT_CAP,      // stat, cap, capRate (floats)
    EFFECT_NUMBER,        // a, number
    EFFECT_STAT_MAX,      // stat, points
    EFFECT_STAT_RATE,     // stat, valueRate (float)
    EFFECT_ENERGY,        // stat, delta (float)
    EFFECT_SET_STATUS,    // status
    EFFECT_CHANGE_STATUS, // status
    EFFECT_STAGGER,       // seconds (float)
    EFFECT_CODES
};

// One parameter word of an action or effect: its meaning depends on the code.
union CharParam {
    uint32_t u;
    int32_t i;
    float f;
};

struct EffectChar
{
    uint32_t code = 0;
    uint32_t agentId = 0;           // the owning view's agent (0: the world view)
    ActionChar* action = nullptr;   // the action it is attached to, or none
    TLink<EffectChar> m_link;       // in the owner's m_effectQueue
    TLink<EffectChar> m_actionLink; // in its action's effect list
    CharParam params[6] = {};
};

} // namespace IAgentView
