// Timed events of the agent view and the record pools of the character
// view's actions and effects.
#include "game/agentview/avtrigger.h"

#include "base/rtl/blockpool.h"
#include "base/rtl/rtllog.h"

#include <cmath>
#include <new>

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

typedef TPriorityQueue<CTrigger, float> CTriggerQueue;

struct AvTriggerContext
{
    double clock = 0.0;
    // The pools come before the queue: a program that ends without the
    // view's shutdown drops the queue, which marks its triggers unqueued,
    // while the pool they live in still stands.
    CBlockPool triggerPool;
    CBlockPool actionPool;
    CBlockPool effectPool;
    PRIQ_DECLARE(CTrigger, m_priority) queue;
    unsigned count = 0;
    const AvViewAccess* access = nullptr;
};

AvTriggerContext s_trig;

float AvTriggerCheckDelay(float delay, uint32_t type)
{
    if (std::isfinite(delay) && delay >= 0.0f)
        return delay;
    LOG_AT(2, "Agent view: trigger of type %u with delay %g fires at once", type, double(delay));
    return 0.0f;
}

CTrigger* AvTriggerNew(uint32_t type, float delay, uint32_t value, void* object, uint32_t agentId,
                       IAgentView::TriggerProc callback)
{
    delay = AvTriggerCheckDelay(delay, type);
    void* block = BlockPoolAlloc(&s_trig.triggerPool, sizeof(CTrigger), "IAgentView::CTrigger");
    CTrigger* trigger = new (block) CTrigger;
    trigger->m_agentId = agentId;
    trigger->m_type = type;
    trigger->m_callback = callback;
    trigger->m_value = value;
    trigger->m_object = object;
    trigger->m_priority.m_value = float(float(s_trig.clock) + delay);
    s_trig.queue.Insert(trigger);
    ++s_trig.count;
    return trigger;
}

// Unqueues and unlinks a trigger that stays allocated.
void AvTriggerUnlink(CTrigger* trigger)
{
    if (trigger->m_priority.IsLinked())
        s_trig.queue.Remove(trigger);
    trigger->m_ownerLink.Unlink();
}

// Empties the action list (the actions stay with their owner) and returns
// the block.
void AvTriggerFree(CTrigger* trigger)
{
    trigger->m_actions.UnlinkAll();
    trigger->~CTrigger();
    BlockPoolFree(&s_trig.triggerPool, trigger);
    --s_trig.count;
}

void AvTriggerDispatch(CTrigger* trigger)
{
    if (trigger->m_agentId) {
        if (s_trig.access && s_trig.access->dispatchTrigger)
            s_trig.access->dispatchTrigger(trigger->m_agentId, trigger);
    } else if (trigger->m_callback) {
        trigger->m_callback(trigger);
    }
}

} // namespace

IAgentView::CTriggerLink::~CTriggerLink()
{
    if (m_priority.IsLinked())
        static_cast<CTriggerQueue*>(m_priority.m_queue)->Remove(static_cast<CTrigger*>(this));
}

void AvViewAccessSet(const AvViewAccess* access)
{
    s_trig.access = access;
}

const AvViewAccess* AvViewAccessGet()
{
    return s_trig.access;
}

CTrigger* AvTriggerCreate(uint32_t type, float delay, uint32_t value, void* object,
                          uint32_t agentId)
{
    return AvTriggerNew(type, delay, value, object, agentId, nullptr);
}

CTrigger* AvTriggerCreateCallback(uint32_t type, float delay, uint32_t value, void* object,
                                  IAgentView::TriggerProc callback)
{
    return AvTriggerNew(type, delay, value, object, 0, callback);
}

void AvTriggerCancel(CTrigger* trigger)
{
    ASSERT(trigger);
    AvTriggerUnlink(trigger);
    if (!trigger->m_fired)
        AvTriggerFree(trigger);
}

void AvTriggerFire(CTrigger* trigger)
{
    ASSERT(trigger);
    trigger->m_fired = true;
    AvTriggerDispatch(trigger);
    AvTriggerUnlink(trigger);
    AvTriggerFree(trigger);
}

void AvTriggerAdvance(float seconds)
{
    s_trig.clock += seconds;
    // Due times are 32-bit floats of the clock, so the clock is compared in
    // the same form: a trigger made with delay 0 during a dispatch is due.
    const float now = float(s_trig.clock);
    while (CTrigger* trigger = s_trig.queue.Top()) {
        if (trigger->m_priority.m_value > now)
            break;
        trigger->m_fired = true;
        AvTriggerDispatch(trigger);
        AvTriggerUnlink(trigger);
        AvTriggerFree(trigger);
    }
}

void AvTriggerInit()
{
    s_trig.clock = 0.0;
}

void AvTriggerShutdown()
{
    while (CTrigger* trigger = s_trig.queue.Dequeue()) {
        trigger->m_ownerLink.Unlink();
        AvTriggerFree(trigger);
    }
    s_trig.queue.Clear();
    BlockPoolDestroy(&s_trig.triggerPool);
}

double AvTriggerGetClock()
{
    return s_trig.clock;
}

unsigned AvTriggerGetCount()
{
    return s_trig.count;
}

ActionChar* ActionCharAlloc()
{
    void* block = BlockPoolAlloc(&s_trig.actionPool, sizeof(ActionChar), "IAgentView::ActionChar");
    return new (block) ActionChar;
}

void ActionCharFree(ActionChar* action)
{
    ASSERT(action);
    action->m_effects.UnlinkAll();
    action->~ActionChar();
    BlockPoolFree(&s_trig.actionPool, action);
}

EffectChar* EffectCharAlloc()
{
    void* block = BlockPoolAlloc(&s_trig.effectPool, sizeof(EffectChar), "IAgentView::EffectChar");
    return new (block) EffectChar;
}

void EffectCharFree(EffectChar* effect)
{
    ASSERT(effect);
    effect->~EffectChar();
    BlockPoolFree(&s_trig.effectPool, effect);
}

void AvCharPoolsDestroy()
{
    BlockPoolDestroy(&s_trig.actionPool);
    BlockPoolDestroy(&s_trig.effectPool);
}
