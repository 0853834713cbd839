// A queued effect of a character view: a change of what the character shows
// (damage, stat and status changes, effect models) that waits for its turn,
// or for the hit of the action it is attached to.
#pragma once

#include "base/rtl/list.h"

#include <cstdint>

namespace IAgentView {

struct ActionChar;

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
