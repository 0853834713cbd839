// Assignment timers and items lying in the world. A lying item is an agent of
// agent definition 4; the game server can assign it to someone for a number of
// seconds, during which its agent view carries the assignment value. The
// timers run on the agent world's clock.
#pragma once

#include <cstdint>

const unsigned ITEM_AGENT_DEF = 4;
// The longest assignment: the milliseconds must stay within 0x3FFFFF.
const uint32_t ITEM_ASSIGN_SECONDS_MAX = 4194;

// The seconds of message 0x134 as milliseconds: clamped to
// [0, ITEM_ASSIGN_SECONDS_MAX], NaN as 0, rounded to the nearest.
uint32_t ItemCliAssignMs(float seconds);

// Message 0x134: the item (live and detailed, else dropped with a log line)
// is assigned to `value` for `seconds`; a running assignment is replaced.
void ItemCliAssign(uint32_t itemId, uint32_t value, float seconds);
// Ends an assignment without firing it (also run before an item is
// redefined or removed).
void ItemCliUnassign(uint32_t itemId);
bool ItemCliIsAssigned(uint32_t itemId);
// Message 0x158: unassigns the item, clears item flag 0x2000 and hands its
// view to the taking agent.
void ItemCliItemTaken(uint32_t itemId, uint32_t agentId);
// Message 0x167.
void ItemCliAgentRelay(uint32_t value, uint32_t agentId);
// Registers agent definition 4 in the current property context (the item
// context calls it when created).
void ItemCliAgentRegister();
// Deletes every timer (context reset and destruction).
void ItemCliAssignReset();
