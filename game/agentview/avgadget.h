// The gadget view (type 512): a placed object of the mission such as a
// chest, a door, a shrine or a launcher. It plays its idle, activation and
// launch animations, launches missiles at its launch animation's execute
// trigger and releases the projectile hits queued for them at the impact,
// carries team colours, and shows the items it drops once its activation
// reaches its execute trigger. The gadget client drives it through the
// AvGadget operations of agentview.h.
#pragma once

#include "base/rtl/list.h"
#include "game/agentview/avcharaction.h"
#include "game/agentview/avtrigger.h"
#include "game/agentview/avview.h"

#include <cstdint>

// Gadget flags in m_flags.
const uint32_t GADGET_FLAG_ACTIVATING = 0x8000;
const uint32_t GADGET_FLAG_UNSELECTABLE = 0x20000;

// Sequence codes.
const uint32_t GADGET_SEQ_IDLE = 0x36F05E31;
const uint32_t GADGET_SEQ_ACTIVATE = 0x35E6AE29;
const uint32_t GADGET_SEQ_LAUNCH = 0x6EBF21C4;
// The action point missiles leave from.
const uint32_t GADGET_LAUNCH_POINT = 0x884E;

// Trigger kinds of a gadget.
const uint32_t GADGET_TRIGGER_ACTIVATED = 0;
const uint32_t GADGET_TRIGGER_HIT = 14;
const uint32_t GADGET_TRIGGER_LAUNCH = 15;

class AvGadget : public AvAgent
{
  public:
    typedef IAgentView::ActionChar ActionChar;
    typedef IAgentView::CTrigger CTrigger;

    AvGadget(uint32_t agentId, uint32_t gadgetIndex);
    ~AvGadget() override;

    void GetSelectInfo(bool selected, AvSelectInfo* out) override;
    void GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second) override;
    void Flush() override;
    bool Render(bool culled, float seconds, TArray<HGrModel>* out) override;
    uint32_t MatchMask(uint32_t mask, float* penalty) override;
    void OnTrigger(CTrigger* trigger) override;

    void Activate(uint32_t playFlags);
    void SetIdle(uint32_t playFlags);
    void QueueProjectile(const float target[2], uint32_t plane, float seconds, uint32_t effectId,
                         uint32_t value);
    void QueueHit(uint32_t key, uint32_t weaponType);
    void Launch();
    void SetTeamColour(uint32_t colourId);
    void SetFromGameEntity(uint32_t key);
    void SetUnselectable(bool on);

    // The first unfired trigger of the kind, or null.
    CTrigger* FindTrigger(uint32_t kind) const;
    CTrigger* AddTrigger(uint32_t kind, float seconds, uint32_t value);
    // A pending action of the code, parked on the trigger.
    ActionChar* ParkAction(CTrigger* trigger, uint32_t code);
    // The model's sequence of the code (-1: none).
    int32_t PickSequence(uint32_t code) const;

    LIST_DECLARE(ActionChar, m_queueLink) m_actions;
    uint32_t m_gadgetIndex;
    uint32_t m_kind;
    LIST_DECLARE(CTrigger, m_ownerLink) m_triggers;
};

AvGadget* AvGadgetFind(uint32_t agent);
// Forgets the gadget drops (module shutdown).
void AvGadgetShutdown();
// Items whose drop waits for the gadget's activation (tests).
unsigned AvGadgetCountDrops(uint32_t gadgetAgent);
// Adds an item whose drop waits for the gadget's activation.
void AvGadgetAddDrop(uint32_t itemAgent, uint32_t gadgetAgent);
