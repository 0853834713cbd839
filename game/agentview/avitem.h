// The item view (type 1024): an item lying on the ground. It shows the
// item's model with its dye, a glow, a drop animation when another agent
// (a gadget or a character) drops it, appear and pick-up sounds, and its
// owner in the name plate. The item client drives it through the AvItem
// operations of agentview.h.
#pragma once

#include "game/agentview/avtrigger.h"
#include "game/agentview/avview.h"

#include <cstdint>

// Item flags in m_flags.
const uint32_t ITEM_VIEW_FLAG_SHOWN = 0x8000;
const uint32_t ITEM_VIEW_FLAG_PICKING_UP = 0x10000;

const uint32_t ITEM_SEQ_IDLE = 0x303E5306;
const uint32_t ITEM_GLOW_FILE = 23098;
const uint32_t ITEM_DROP_FILE = 84584;
// Where a drop model carries its item.
const uint32_t ITEM_DROP_KEY = 0x8EBF;
const uint32_t ITEM_TRIGGER_DROPPED = 20;
// The mask bit that leaves out items another living agent owns.
const uint32_t ITEM_MASK_UNOWNED = 0x1000000;
// Broadcast with the item id when the controlled agent picks an item up.
const uint32_t ITEM_MSG_PICKED_UP = 0x100000F4;

class AvItem : public AvAgent
{
  public:
    AvItem(uint32_t agentId, uint32_t itemId);
    ~AvItem() override;

    void GetSelectInfo(bool selected, AvSelectInfo* out) override;
    void GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second) override;
    void Update(float seconds) override;
    bool HitTest(const GrVec3& start, const GrVec3& dir, float* distance) override;
    bool Render(bool culled, float seconds, TArray<HGrModel>* out) override;
    uint32_t MatchMask(uint32_t mask, float* penalty) override;
    void OnTrigger(IAgentView::CTrigger* trigger) override;

    void SetOwner(uint32_t owner);
    void Refresh();
    // Shows the item, with the drop model's animation when asked.
    void Drop(bool animate);
    bool IsShown() const { return (m_flags & ITEM_VIEW_FLAG_SHOWN) != 0; }
    bool IsPickingUp() const { return (m_flags & ITEM_VIEW_FLAG_PICKING_UP) != 0; }
    // The item type (ITEM_TYPE_NONE without item data).
    uint32_t ItemType() const;

    void BuildModel();
    void Appear();
    void UpdatePassivePlate();
    // The owner counts while set and alive.
    bool OwnerCounts() const;

    uint32_t m_owner = 0;
    uint32_t m_itemId;
    HModel m_dropModel = nullptr;
    HModel m_glowModel = nullptr;
};

AvItem* AvItemFind(uint32_t agent);
// The character's pick-up animation reached its moment: its pick-ups end.
void AvItemPickUpDone(uint32_t picker);
// The source (a gadget or a character with a view) still has to show the
// item's drop: the item's view starts hidden.
void AvItemHideUntilDropped(uint32_t itemAgent, uint32_t sourceAgent);
// Forgets the hidden items and the pending pick-ups (module shutdown).
void AvItemShutdown();
// The appear and pick-up sounds of an item type (archive file ids).
void AvItemGetSounds(uint32_t itemType, uint32_t* appear, uint32_t* pickUp);
// Item agents hidden until dropped, and pending pick-ups (tests).
bool AvItemIsHidden(uint32_t itemAgent);
unsigned AvItemCountPickUps();
