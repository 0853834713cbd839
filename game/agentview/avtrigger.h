// Timed events of the agent view and the record pools of the character
// view's actions and effects.
//
// The agent view keeps its own clock (seconds since AvTriggerInit, advanced
// by every agent view update). A trigger fires once the clock reaches its
// due time and goes either to the view of its agent (the view's OnTrigger)
// or, for agent id 0, to its callback. The dispatcher frees every trigger it
// fired after the dispatch returns, whatever the receiver did with it.
#pragma once

#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "game/agentview/avcharaction.h"

#include <cstdint>

namespace IAgentView {

class CTrigger;

typedef void (*TriggerProc)(CTrigger* trigger);

// The queue link of a trigger: its queue, heap index and due time (seconds
// on the agent view clock). Destroying a still queued element removes it
// from its queue.
class CTriggerLink
{
  public:
    CTriggerLink() = default;
    CTriggerLink(const CTriggerLink&) = delete;
    CTriggerLink& operator=(const CTriggerLink&) = delete;
    virtual ~CTriggerLink();

    TPriority<float> m_priority;
};

class CTrigger : public CTriggerLink
{
  public:
    // How the owner (a character view, a ghost) keeps its triggers.
    TLink<CTrigger> m_ownerLink;
    uint32_t m_agentId = 0; // 0: a callback trigger
    bool m_fired = false;   // being dispatched
    uint32_t m_type = 0;    // chosen by the owner
    TriggerProc m_callback = nullptr;
    uint32_t m_value = 0;
    void* m_object = nullptr;
    // Actions the owner attached.
    LIST_DECLARE(ActionChar, m_triggerLink) m_actions;
};

} // namespace IAgentView

// What the triggers and the effects read of the agent views; the agent view
// manager fills it in at its initialisation (ManagerInit) and clears it at
// shutdown. Entries left null answer "no view".
struct AvViewState
{
    float pos[3];
    float height;
    float dir[2];  // facing direction, never (0, 0)
    bool rendered; // the view has drawn its model at least once
};

struct AvViewAccess
{
    // The state of an agent's view; false when the agent has no view.
    bool (*getView)(uint32_t agent, AvViewState* out) = nullptr;
    // The first action point with that key of the view's model (read only
    // when the view has rendered); false when there is no view or the model
    // has no such point.
    bool (*getModelActionPoint)(uint32_t agent, uint32_t key, float out[3]) = nullptr;
    // Hands a fired trigger to the view's OnTrigger; a missing view drops it.
    void (*dispatchTrigger)(uint32_t agent, IAgentView::CTrigger* trigger) = nullptr;
    // Whether the agent views are suspended (loading screens, cinematics).
    bool (*isSuspended)() = nullptr;
    // The ground's z at a point of a plane (the map context's grounding);
    // false when there is none.
    bool (*groundZ)(float x, float y, uint32_t plane, float* z) = nullptr;
};

void AvViewAccessSet(const AvViewAccess* access);
const AvViewAccess* AvViewAccessGet();

// Triggers. A negative or non-finite delay fires at once (logged).
IAgentView::CTrigger* AvTriggerCreate(uint32_t type, float delay, uint32_t value, void* object,
                                      uint32_t agentId);
IAgentView::CTrigger* AvTriggerCreateCallback(uint32_t type, float delay, uint32_t value,
                                              void* object, IAgentView::TriggerProc callback);
// Unqueues and unlinks the trigger; frees it unless it is being dispatched
// (the dispatcher frees it then).
void AvTriggerCancel(IAgentView::CTrigger* trigger);
// Dispatches the trigger now and frees it.
void AvTriggerFire(IAgentView::CTrigger* trigger);
// Advances the clock and fires every trigger due, earliest first; triggers
// created during a dispatch with delay 0 fire in the same call.
void AvTriggerAdvance(float seconds);
void AvTriggerInit();
// Frees every queued trigger without dispatching it.
void AvTriggerShutdown();
double AvTriggerGetClock();
unsigned AvTriggerGetCount();

// Record pools of the character view.
IAgentView::ActionChar* ActionCharAlloc();
// Unlinks the action's links and its effects (without freeing them).
void ActionCharFree(IAgentView::ActionChar* action);
IAgentView::EffectChar* EffectCharAlloc();
void EffectCharFree(IAgentView::EffectChar* effect);
void AvCharPoolsDestroy();
