// The buffs the server reports: per agent, those it maintains on others
// (sources) and those that lie on it (targets), each kept sorted by the
// server's buff id. Buffs leave only when the server removes them or the
// agent goes; nothing expires here.
#pragma once

#include <cstdint>

struct CharCliBuffSource
{
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t otherAgent;
};

struct CharCliBuffTarget
{
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t sourceAgent; // 0 for a timed buff
    float duration;       // seconds
    uint32_t startMs;     // the time clock's milliseconds at the last start
};

// The next entry of the agent at the cursor (start at 0), or null at the end
// or for an agent without buffs.
const CharCliBuffSource* CharCliBuffEnumSources(uint32_t agent, unsigned* cursor);
const CharCliBuffTarget* CharCliBuffEnumTargets(uint32_t agent, unsigned* cursor);
