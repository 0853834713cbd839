// The displayed data of a character (guild, professions, level, team
// colour, energy and health bars, status) and the stored copy of it that
// every character agent has, with or without a view.
#pragma once

#include "game/agentview/agentview.h"

#include <cstdint>

// The status bits the interface hears about when they change.
const uint32_t AV_CHAR_STATUS_UI_MASK = 0x80008892;

namespace IAgentView {

// The clamped step of a bar fraction: new = old + delta, at most 1, and not
// below 0 (or below old itself when old is already at or below 0). The
// applied change goes to *applied when asked.
float CharStatStep(float old, float delta, float* applied);

struct CharStat
{
    float capRate = 0;   // change of cap per second
    float valueRate = 0; // change of value per second
    float cap = 1.0f;    // the part of the bar that can be filled
    float value = 1.0f;  // the current fill
    uint32_t max = 0;    // points of a full bar

    void Tick(float seconds);
    // Steps min(cap, value) by delta; returns the applied change.
    float Change(float delta);
    // A new number of points for a full bar (0 resets the stat).
    void SetMax(uint32_t points);
    // min(cap, value) clamped to 0..1.
    float Fraction() const;
    void Reset() { *this = CharStat(); }
};

struct CCharData
{
    uint16_t guildId = 0;
    uint8_t primary = 0;
    uint8_t secondary = 0;
    uint8_t level = 255; // 255: no data yet
    uint8_t teamColor = 0;
    uint8_t downPose = 0;
    CharStat stats[2]; // AV_CHAR_STAT_ENERGY, AV_CHAR_STAT_HEALTH
    uint32_t status = 0;

    bool TestStatus(uint32_t bits) const { return (status & bits) != 0; }
    void Tick(float seconds);
    // Back to the defaults; the down pose stays.
    void Reset();
};

} // namespace IAgentView

// The stored records, indexed by agent id: the record or null, and the
// record created on demand.
IAgentView::CCharData* AvCharDataFind(uint32_t agent);
IAgentView::CCharData* AvCharDataObtain(uint32_t agent);
// Advances every stored record except agent 0's.
void AvCharDataTickAll(float seconds);
// Frees every stored record and the table.
void AvCharDataShutdown();
// The query record of a stat (fraction, maximum, rate, cap, status) from a
// record; null answers a full bar with no points. From a view, a dead
// character reports a cap of 1.0.
void AvCharDataGetStat(const IAgentView::CCharData* data, uint32_t stat, bool fromView,
                       AvCharStat* out);
// Writes the status of the stored record; on death (newly, for a change)
// the rates and values of both stats become 0.
void AvCharDataSetStatus(uint32_t agent, uint32_t status, bool change);
// UI message 0x10000009 {agent, status, changed bits}, both masked to the
// bits the interface hears about.
void AvCharDataNotifyStatus(uint32_t agent, uint32_t status, uint32_t changed);
