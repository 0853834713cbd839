// Timer queues (one per world, each the world's clock) and the notification
// queue that tells the owner modules what happened to their agents and
// deletes removed agents.
#include "engine/agent/agentint.h"

#include "base/rtl/rtllog.h"

namespace {

// Firings at one time, beyond one for each timer queued when the time was
// reached, past which a timer may no longer be put at that time, and the
// count that is fatal: a timer that keeps putting itself at the present time.
// A crowd of agents all due at one time is not such a loop.
const unsigned AGENTTIMER_REPS_WARN = 3071;
const unsigned AGENTTIMER_REPS_MAX = 0x1000;

// The unsigned difference stays right when the clock wraps: a target of 0x10 seen from 0xFFFFFFF0
// is 0x20 ms ahead. Callers cast the result to a signed value to detect a target that lies behind
// the clock.
uint32_t AgenttimerDelay(const CAgentTimerNode* node, uint32_t time)
{
    return node->m_priority.m_value.m_value - time;
}

} // namespace

// The owner pointer leads Advance from a heap node back to the object to fire. The order is stored
// once beside the target time; Reposition and SetTime rewrite only the target.
CAgentTimer::CAgentTimer(uint32_t order)
{
    m_node.m_owner = this;
    m_node.m_priority.m_value.m_tieBreak = order;
}

// The heap points at the node embedded in this object, so the node must be out of the heap before
// the memory goes away.
CAgentTimer::~CAgentTimer()
{
    AgentTimerCancel(this);
}

bool CAgentTimer::IsLinked() const
{
    return m_node.m_priority.IsLinked();
}

uint32_t CAgentTimer::GetTargetMs() const
{
    return m_node.m_priority.m_value.m_value;
}

CAgentTimerQueue::CAgentTimerQueue() : m_heap(LINK_OFFSET(CAgentTimerNode, m_priority)) {}

// Moves the clock from one due time to the next, so each timer fires with m_time equal to its own
// target. With 100 ms elapsed and timers 30 and 80 ms ahead, the clock stops at +30 and +80, then
// takes the last 20 ms without firing. Returns the ms until the next timer, or -1 when none is
// queued.
int CAgentTimerQueue::Advance(uint32_t elapsedMs)
{
    ASSERT_MSG(int32_t(elapsedMs) >= 0, "(int)elapsedMs >= 0");
    ASSERT_MSG(!m_advancing, "!m_advancing");
    m_advancing = true;
    AgentContext* context = AgentContextGet();
    unsigned repsAtTime = 0;
    unsigned queuedAtTime = m_heap.Count();
    for (;;) {
        // Flushing comes before the heap is read, because handlers may delete agents or move
        // timers. It also means the last firing is followed by a flush before the loop ends.
        context->notifyQueue.Flush();
        CAgentTimerNode* top = m_heap.Top();
        if (!top)
            break;
        const uint32_t delay = AgenttimerDelay(top, m_time);
        ASSERT_MSG(int32_t(delay) >= 0, "(int)delay >= 0");
        if (!delay) {
            ++repsAtTime;
            // With 10 timers queued on reaching this time, the 3082nd repetition sets the flag,
            // which makes Insert refuse targets at the present time, and the 4106th is fatal.
            m_errorRepsAtTime = repsAtTime > queuedAtTime + AGENTTIMER_REPS_WARN;
            ASSERT_MSG(repsAtTime < queuedAtTime + AGENTTIMER_REPS_MAX, "repsAtTime < 0x1000");
        } else if (delay > elapsedMs) {
            break;
        } else {
            m_time += delay;
            elapsedMs -= delay;
            repsAtTime = 0;
            queuedAtTime = m_heap.Count();
        }
        ++m_fireCount;
        // The loop leaves the node in the heap. Fire has to move or cancel its timer, or the same
        // node comes up again with a delay of 0.
        top->m_owner->Fire();
    }
    // The rest of the elapsed time reaches no further timer. Moving the clock past the crowded
    // moment also lifts the ban on inserting at the present time.
    if (elapsedMs) {
        m_time += elapsedMs;
        m_errorRepsAtTime = false;
    }
    m_advancing = false;
    if (CAgentTimerNode* top = m_heap.Top()) {
        const uint32_t delay = AgenttimerDelay(top, m_time);
        // The loop ends only on an empty heap or on a delay longer than the time left, so the next
        // timer is strictly in the future.
        ASSERT_MSG(delay, "delay");
        return int(delay);
    }
    return -1;
}

// The target must already be in the node. It may equal the present time, unless too many timers
// have fired at that time.
uint32_t CAgentTimerQueue::Insert(CAgentTimerNode* node)
{
    const int32_t delay = int32_t(AgenttimerDelay(node, m_time));
    ASSERT_MSG(delay >= 0, "(int)(timer->GetTargetMs() - m_time) >= 0");
    ASSERT_MSG(!m_errorRepsAtTime || delay > 0,
               "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
    m_heap.Insert(node);
    return uint32_t(delay);
}

void CAgentTimerQueue::Reposition(CAgentTimerNode* node, uint32_t target)
{
    // The node leaves the heap before its key changes, since a key altered in place could break
    // the heap order. The stored index means something only in the heap that holds the node, hence
    // the queue check.
    if (node->m_priority.IsLinked()) {
        ASSERT_MSG(node->m_priority.m_queue == &m_heap, "queue");
        m_heap.RemoveAt(node->m_priority.m_index);
    }
    node->m_priority.m_value.m_value = target;
    Insert(node);
}

void CAgentTimerQueue::Remove(CAgentTimerNode* node)
{
    if (node->m_priority.IsLinked())
        m_heap.Remove(node);
}

// Shifts every queued target by the same amount as the clock, so the delays survive: at clock 1000
// with a target of 1250, SetTime(5000) gives 5250, still 250 ms ahead.
void CAgentTimerQueue::SetTime(uint32_t time)
{
    const uint32_t shift = time - m_time;
    for (unsigned i = 0; i < m_heap.Count(); ++i)
        m_heap.At(i)->m_priority.m_value.m_value += shift;
    m_time = time;
    m_timeSet = true;
}

// Returns null for a node that is in no world's queue.
CAgentTimerQueue* AgentTimerQueueOf(AgentContext* context, const CAgentTimerNode* node)
{
    for (AgentWorld& world : context->world)
        if (world.timerQueue.Owns(node))
            return &world.timerQueue;
    return nullptr;
}

// A queued timer stays in its world's queue; one that is not queued goes into the sync world's.
// The target is an absolute time on that queue's clock, not a delay.
void AgentTimerReset(CAgentTimer* timer, uint32_t targetMs)
{
    ASSERT(timer);
    AgentContext* context = AgentContextGet();
    CAgentTimerQueue* queue = AgentTimerQueueOf(context, &timer->m_node);
    if (!queue)
        queue = &context->world[WORLD_SYNC].timerQueue;
    queue->Reposition(&timer->m_node, targetMs);
}

// Cancelling an idle timer does nothing, which the destructor relies on.
void AgentTimerCancel(CAgentTimer* timer)
{
    ASSERT(timer);
    if (!timer->IsLinked())
        return;
    CAgentTimerQueue* queue = AgentTimerQueueOf(AgentContextGet(), &timer->m_node);
    ASSERT_MSG(queue, "queue");
    queue->Remove(&timer->m_node);
}

// ---------------------------------------------------------------------------
// Notifications

void CAgentNotifyQueue::Register(uint32_t agent, AgentNotifyProc func, void* owner)
{
    ASSERT_MSG(agent, "agent");
    ASSERT_MSG(func, "func");
    // The registry is indexed by agent id: registering id 40 in an empty one makes 41 entries, the
    // gaps holding null functions.
    if (m_registry.size() <= agent)
        m_registry.resize(agent + 1, AgentNotifyEntry{nullptr, nullptr});
    m_registry[agent] = {func, owner};
}

// Only the slot is cleared. Events already posted carry their own copies of function and owner and
// are still delivered.
void CAgentNotifyQueue::Unregister(uint32_t agent)
{
    ASSERT_MSG(agent, "agent");
    if (agent < m_registry.size())
        m_registry[agent] = {nullptr, nullptr};
}

void CAgentNotifyQueue::Post(uint32_t code, const Agent* target, uint32_t other, uint32_t param)
{
    ASSERT_MSG(target, "target");
    AgentContext* context = target->m_context;
    // Nothing more is queued about an agent whose sync copy is being destroyed, whichever world's
    // copy was passed. That includes NOTIFY_DESTROY, which therefore has to be posted before that
    // state begins.
    const Agent* sync = AgentFind(context, WORLD_SYNC, target->m_id);
    if (sync && sync->IsDestroying())
        return;
    const Agent* otherAgent = nullptr;
    if (other) {
        const Agent* otherSync = AgentFind(context, WORLD_SYNC, other);
        if (otherSync && otherSync->IsDestroying())
            return;
        otherAgent = AgentFind(context, target->m_world, other);
    }
    // The target must have a registered function. The other agent need not: its owner is then
    // null, and its definition is 0 when it does not exist in the target's world.
    ASSERT_MSG(target->m_id < m_registry.size() && m_registry[target->m_id].func, "entry.func");
    const AgentNotifyEntry& entry = m_registry[target->m_id];
    AgentNotifyEvent event = {};
    event.func = entry.func;
    event.notify.code = code;
    event.notify.targetAgent = target->m_id;
    event.notify.targetDef = target->m_agentDef;
    event.notify.targetOwner = entry.owner;
    if (other) {
        event.notify.otherAgent = other;
        event.notify.otherDef = otherAgent ? otherAgent->m_agentDef : 0;
        event.notify.otherOwner = other < m_registry.size() ? m_registry[other].owner : nullptr;
    }
    event.notify.param = param;
    m_buffers[m_receiving].push_back(event);
}

void CAgentNotifyQueue::Process(unsigned buffer)
{
    AgentContext* context = AgentContextGet();
    // Handlers may post: new events go to the receiving buffer, never to
    // this one.
    for (size_t i = 0; i < m_buffers[buffer].size(); ++i) {
        // The handler gets this local copy, and the code is read from it again after the handler
        // returns.
        const AgentNotifyEvent event = m_buffers[buffer][i];
        event.func(&event.notify);
        if (event.notify.code != NOTIFY_DESTROY)
            continue;
        // The agents are deleted only after their NOTIFY_DESTROY handler has run, so the handler
        // can still look them up. Both worlds' copies must exist and go together.
        const uint32_t id = event.notify.targetAgent;
        Agent* sync = AgentFind(context, WORLD_SYNC, id);
        Agent* async = AgentFind(context, WORLD_ASYNC, id);
        ASSERT_MSG(sync && async, "agentPtr");
        MEM_DELETE(sync);
        MEM_DELETE(async);
    }
    m_buffers[buffer].clear();
}

// What handlers post during the first Process is delivered by the second. What they post during
// the second stays in the newly receiving buffer until the next Flush.
void CAgentNotifyQueue::Flush()
{
    // A flush from inside a notification function leaves the events to the
    // flush that runs.
    if (m_flushing)
        return;
    m_flushing = true;
    Process(1 - m_receiving);
    if (!m_buffers[m_receiving].empty()) {
        const unsigned full = m_receiving;
        // The buffers swap before delivery. Otherwise posts would land in the buffer being walked,
        // and a handler that posts each time would keep the loop going for ever.
        m_receiving = 1 - m_receiving;
        Process(full);
    }
    m_flushing = false;
}

// Undelivered events are dropped without calling their functions, so a pending NOTIFY_DESTROY
// deletes no agents here.
void CAgentNotifyQueue::Reset()
{
    m_registry.clear();
    m_registry.shrink_to_fit();
    m_buffers[0].clear();
    m_buffers[1].clear();
}
