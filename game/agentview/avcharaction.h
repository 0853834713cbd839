// A queued action of a character view: a server event that needs an
// animation, played when the character's queue reaches it.
#pragma once

#include "base/rtl/list.h"
#include "game/agentview/avchareffect.h"

#include <cstdint>

namespace IAgentView {

struct ActionChar
{
    uint32_t code = 0;
    uint32_t agentId = 0;
    float queuedAt = 0;              // agent view clock when queued
    TLink<ActionChar> m_queueLink;   // in m_actionQueue or m_actionSidelineQueue
    TLink<ActionChar> m_link;        // in the global sequence list
    TLink<ActionChar> m_triggerLink; // on a trigger's action list
    LIST_DECLARE(EffectChar, m_actionLink) m_effects;
    CharParam params[6] = {};
    // A deferred callback (code 16) of the global sequence list.
    void (*callback)(void* param) = nullptr;
    void* callbackParam = nullptr;
};

} // namespace IAgentView
