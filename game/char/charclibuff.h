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

// UI messages; an entry's record is {agent, the entry}.
const uint32_t CHAR_UI_MSG_BUFF_ADDED = 0x10000055;          // {agent, const CharCliBuffTarget*}
const uint32_t CHAR_UI_MSG_BUFF_EXTENDED = 0x10000056;       // {buffId, value, duration}
const uint32_t CHAR_UI_MSG_BUFF_REMOVED = 0x10000057;        // {buffId}
const uint32_t CHAR_UI_MSG_BUFF_SOURCE_ADDED = 0x10000062;   // {agent, const CharCliBuffSource*}
const uint32_t CHAR_UI_MSG_BUFF_SOURCE_REMOVED = 0x10000063; // {agent, buffId}

// The next entry of the agent at the cursor (start at 0), or null at the end
// or for an agent without buffs.
const CharCliBuffSource* CharCliBuffEnumSources(uint32_t agent, unsigned* cursor);
const CharCliBuffTarget* CharCliBuffEnumTargets(uint32_t agent, unsigned* cursor);
