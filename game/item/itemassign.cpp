#include "game/item/itemassign.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlcore.h"
#include "engine/agent/agent.h"
#include "game/agentview/agentview.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliint.h"

#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// A timer of pending events sorted by due time (agent world milliseconds),
// driven by the agent module's timer queue.
class CItemTimer : public CAgentTimer
{
  public:
    explicit CItemTimer(uint32_t key) : m_key(key) {}
    ~CItemTimer() override = default;

    // A delay of 0 runs the event at once.
    void Add(uint32_t arg1, uint32_t delayMs, uint32_t arg2)
    {
        if (!delayMs) {
            OnEvent(arg1, arg2);
            return;
        }
        const SEvent event = {AgentGetTime() + delayMs, arg1, arg2};
        size_t at = 0;
        while (at < m_events.size() && m_events[at].due < event.due)
            ++at;
        m_events.insert(m_events.begin() + at, event);
        if (at == 0)
            AgentTimerReset(this, event.due);
    }
    // Drops every pending event with on-cancel called for each.
    void CancelAll()
    {
        while (!m_events.empty()) {
            const SEvent event = m_events.front();
            m_events.erase(m_events.begin());
            OnCancel(event.arg1, event.arg2);
        }
        AgentTimerCancel(this);
    }
    void Fire() override
    {
        ASSERT_MSG(!m_events.empty(), "node");
        const SEvent event = m_events.front();
        m_events.erase(m_events.begin());
        if (m_events.empty())
            AgentTimerCancel(this);
        else
            AgentTimerReset(this, m_events.front().due);
        // The event may delete the timer: nothing of it is touched after.
        OnEvent(event.arg1, event.arg2);
    }

    const uint32_t m_key;

  protected:
    virtual void OnEvent(uint32_t arg1, uint32_t arg2) = 0;
    virtual void OnCancel(uint32_t, uint32_t) {}

  private:
    struct SEvent
    {
        uint32_t due;
        uint32_t arg1;
        uint32_t arg2;
    };
    std::vector<SEvent> m_events;
};

class CAssignTimer final : public CItemTimer
{
  public:
    using CItemTimer::CItemTimer;
    uint32_t m_assignValue = 0;

  protected:
    void OnEvent(uint32_t arg1, uint32_t arg2) override;
};

std::unordered_map<uint32_t, std::unique_ptr<CAssignTimer>>& ItemAssignTimers()
{
    thread_local std::unordered_map<uint32_t, std::unique_ptr<CAssignTimer>> timers;
    return timers;
}

void ItemAssignDeleteTimer(uint32_t itemId)
{
    auto& timers = ItemAssignTimers();
    const auto it = timers.find(itemId);
    if (it == timers.end())
        return;
    std::unique_ptr<CAssignTimer> timer = std::move(it->second);
    timers.erase(it);
    timer->CancelAll();
}

void CAssignTimer::OnEvent(uint32_t, uint32_t)
{
    const uint32_t itemId = m_key;
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (item && (item->state & ITEM_STATE_ASSIGNED)) {
        if (item->agentId)
            AvItemSetOwner(item->agentId, 0);
        item->state &= ~ITEM_STATE_ASSIGNED;
    }
    ItemAssignDeleteTimer(itemId); // deletes this
}

// Item agents: the record each agent of definition 4 carries.
struct ItemAgentRecord
{
    ItemAgentRecord(uint32_t agent, uint32_t item) : agentId(agent), itemId(item) {}
    uint32_t agentId;
    uint32_t itemId;
};

void ItemAgentNotify(const AgentNotify* notify)
{
    ItemAgentRecord* record = static_cast<ItemAgentRecord*>(notify->targetOwner);
    if (!record)
        return;
    if (notify->code == NOTIFY_CREATE) {
        record->agentId = notify->targetAgent;
        ItemCliItem* item = ItemCliFindItem(record->itemId);
        if (!item) {
            ItemCliDrop("Item: agent %u for unknown item %u", record->agentId, record->itemId);
            return;
        }
        item->agentId = record->agentId;
        AvCreateItem(record->agentId, record->itemId);
        if (item->state & ITEM_STATE_ASSIGNED) {
            const auto& timers = ItemAssignTimers();
            const auto it = timers.find(record->itemId);
            if (it != timers.end())
                AvItemSetOwner(record->agentId, it->second->m_assignValue);
        }
    } else if (notify->code == NOTIFY_DESTROY) {
        // The view goes with its agent, whatever became of the item: it may
        // have been redefined or removed first, or have a newer agent.
        ItemCliItem* item = ItemCliFindItem(record->itemId);
        if (item && item->agentId == record->agentId)
            item->agentId = 0;
        AvItemRemove(record->agentId);
        MEM_DELETE(record);
    }
}

void ItemAgentFactory(uint32_t agentId, uint32_t creationKey, uint32_t serverData,
                      AgentFactoryResult* result)
{
    if (serverData) {
        ItemCliDrop("Item: agent %u with server data refused", agentId);
        return;
    }
    result->notifyFunc = ItemAgentNotify;
    result->owner = MEM_NEW(ItemAgentRecord, 0u, creationKey);
}

} // namespace

uint32_t ItemCliAssignMs(float seconds)
{
    if (!(seconds > 0)) // NaN and negative values
        return 0;
    if (seconds > float(ITEM_ASSIGN_SECONDS_MAX))
        seconds = float(ITEM_ASSIGN_SECONDS_MAX);
    return uint32_t(std::lround(double(seconds) * 1000.0));
}

void ItemCliAssign(uint32_t itemId, uint32_t value, float seconds)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item || !item->IsDetailed()) {
        ItemCliDrop("Item: assignment of unknown item %u dropped", itemId);
        return;
    }
    if (item->state & ITEM_STATE_ASSIGNED)
        ItemCliUnassign(itemId);
    item->state |= ITEM_STATE_ASSIGNED;
    auto& slot = ItemAssignTimers()[itemId];
    if (!slot)
        slot = std::make_unique<CAssignTimer>(itemId);
    // The value is stored first: an assignment of 0 seconds ends (and frees
    // its timer) at once.
    CAssignTimer* timer = slot.get();
    timer->m_assignValue = value;
    timer->Add(0, ItemCliAssignMs(seconds), 0);
}

void ItemCliUnassign(uint32_t itemId)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item || !(item->state & ITEM_STATE_ASSIGNED))
        return;
    ItemAssignDeleteTimer(itemId);
    if (item->agentId)
        AvItemSetOwner(item->agentId, 0);
    item->state &= ~ITEM_STATE_ASSIGNED;
}

bool ItemCliIsAssigned(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item && (item->state & ITEM_STATE_ASSIGNED);
}

void ItemCliItemTaken(uint32_t itemId, uint32_t agentId)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item) {
        ItemCliDrop("Item: taking of unknown item %u dropped", itemId);
        return;
    }
    ItemCliUnassign(itemId);
    item->data.flags &= ~ITEM_FLAG_NO_GLOW;
    if (item->agentId)
        AvItemPickUp(item->agentId, agentId);
}

void ItemCliAgentRelay(uint32_t value, uint32_t agentId)
{
    // The item agent named by the value is kept hidden until the agent's
    // drop shows it (nothing when that agent has no view).
    AvItemHideUntilDropped(value, agentId);
}

void ItemCliAgentRegister()
{
    // Each property context has agent worlds of its own.
    AgentRegisterDef(ITEM_AGENT_DEF, ItemAgentFactory);
}

void ItemCliAssignReset()
{
    auto& timers = ItemAssignTimers();
    while (!timers.empty())
        ItemAssignDeleteTimer(timers.begin()->first);
}
