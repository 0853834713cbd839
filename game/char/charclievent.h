// The character client's meters (energy, energy cap and health of every
// agent the server names in a character event), the pending arguments of
// the emote events and the positioned sounds the server starts.
#pragma once

#include "game/char/chardata.h"

#include <cstdint>

// The pools of an agent's meter record.
const unsigned CHAR_METER_ENERGY = 0;
const unsigned CHAR_METER_ENERGY_CAP = 1;
const unsigned CHAR_METER_HEALTH = 2;
const unsigned CHAR_METERS = 3;
// With this meter flag a changed maximum leaves the value alone, and the
// flag word zeroes every pool when it arrives.
const uint32_t CHAR_METER_FLAG_FROZEN = 0x10;

const unsigned CHAR_VIEW_EVENT_ARGS = 5;

// UI messages of the events: an instant skill used (event 48), {agent, skill};
// a bundle picked up {agent, item} and dropped {agent}, as the first hand
// slot's item changes.
const uint32_t SKILL_MONITOR_MSG_INSTANT = 0x10000025;
const uint32_t GM_BUNDLE_UI_PICKED_UP = 0x10000031;
const uint32_t GM_BUNDLE_UI_DROPPED = 0x10000032;

// The pool of an agent's meter (null when no event has named the agent).
const CharPool* CharCliMeterGetPool(uint32_t agent, unsigned meter);
// The pool's value at the agent clock's present time (0 without a record).
float CharCliMeterGetValue(uint32_t agent, unsigned meter);
uint32_t CharCliMeterGetFlags(uint32_t agent);
// The pending arguments of event types 23 to 27, in type order.
void CharCliGetViewEventArgs(uint32_t args[CHAR_VIEW_EVENT_ARGS]);
// The positioned sounds kept (each is closed once it has stopped and a new
// one arrives, or on reset).
unsigned CharCliSoundGetCount();
