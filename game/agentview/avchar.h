// The character view: the view of a character agent (type 219). Here the
// part the agent view's module, manager and selection rely on: creation,
// the targeting filter, the ring and plate colours, control and the focus
// point. The character's actions, effects, animations and appearance come
// with the character view's own modules.
#pragma once

#include "game/agentview/avview.h"

class AvChar : public AvAgent
{
  public:
    AvChar(uint32_t agentId, uint32_t classId, uint32_t relation, uint32_t playerId);
    ~AvChar() override;

    void GetSelectInfo(bool selected, AvSelectInfo* out) override;
    void GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second) override;
    void Update(float seconds) override;
    bool Render(bool culled, float seconds, TArray<HGrModel>* out) override;
    uint32_t MatchMask(uint32_t mask, float* penalty) override;

    void SetControlled(bool on);
    bool IsControlled() const { return (m_charFlags & CHAR_FLAG_CONTROLLED) != 0; }
    bool IsSelectable() const;
    uint32_t GetClassFlags() const;
    // The relation colour (ARGB) with the alpha given.
    uint32_t GetRelationColor(uint8_t alpha) const;
    // Advances the model and forgets queued work (the action queue's).
    void Flush() override {}

    static const uint32_t CHAR_FLAG_CONTROLLED = 0x400000;

    uint32_t m_classId;
    uint32_t m_relation;
    uint32_t m_playerId;
    uint32_t m_charFlags = 0;
};

// The character module: start-up and shutdown with the agent view, and the
// per-frame work the manager does before it updates the views.
// The character view of an agent, or null; the required form treats an
// agent id of 0 or a missing view as a broken contract.
AvChar* AvCharFind(uint32_t agent);
AvChar* AvCharRequire(uint32_t agent);

void AvCharInit();
void AvCharShutdown();
void AvCharTickStoredStats(float seconds);
bool AvCharIsCongested();
void AvCharFlushWorld();
void AvCharPollPendingGhosts();
void AvCharPrepareFrame();
