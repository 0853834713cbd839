// Core actions: what the player can do to another agent. The six world
// actions (attack, approach or talk, pick up, open, trade, use) depend on the
// agent's type, relation and state; the announce action tells the party
// about the agent. The status controls offer them in a drop menu
// (CoreActionProc) and the game view runs the default world action when the
// player clicks an agent in the world.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

const uint32_t CORE_ACTIONS = 31;
const uint32_t CORE_ACTION_ANNOUNCE = 3;
const uint32_t CORE_ACTION_WORLD_FIRST = 24;
const uint32_t CORE_ACTION_WORLD_TERM = 30;
const uint32_t WORLD_ACTIONS = 6;
// The default world action when there is none (GM_CORE_ACTION_NONE).
const uint32_t GM_CORE_WORLD_NONE = 6;

// Captions (coded text ids).
const uint32_t GM_CORE_CAPTION_ATTACK = 38887;
const uint32_t GM_CORE_CAPTION_ANNOUNCE = 38888;
const uint32_t GM_CORE_CAPTION_NONE = 38889;

// What the choice of world actions reads of an agent.
struct GmCoreAgentFacts
{
    uint32_t type;     // agent view type
    uint32_t relation; // 1..6 for a character
    uint32_t flags;    // character flags (0x10 used)
    uint32_t playerId; // 0 for a non-player character
    bool statusBit4;   // may join a party without being a player
    bool outpost;      // the map is an outpost
    bool canUseOnAlly; // GmCoreActionCanUseOnAlly
};
GmCoreAgentFacts GmCoreActionGetFacts(uint32_t agent);
// The world actions offered (bit n = world action n) and the default one
// (GM_CORE_WORLD_NONE for none).
void GmCoreActionChoose(const GmCoreAgentFacts& facts, uint32_t* offered, uint32_t* defaultAction);
// The core action ids of the offered world actions: the default first (when
// offered), then the others in display order.
void GmCoreActionOrder(uint32_t offered, uint32_t defaultAction, std::vector<uint32_t>* out);
// The world actions offered on the agent (the agent must be valid) and the
// default one.
uint32_t GmCoreActionGetOffered(uint32_t agent);
uint32_t GmCoreActionGetDefault(uint32_t agent);
// The controlled character holds nothing and wields an item that may be
// used on allies.
bool GmCoreActionCanUseOnAlly();
// The core action ids offered on the agent, the default world action first
// and the announce action last (empty for an invalid agent or an observer).
void GmCoreActionList(uint32_t agent, std::vector<uint32_t>* actionsList);
// Runs a core action (CORE_ACTION_ANNOUNCE or a world action's id).
void GmCoreActionRun(uint32_t action, uint32_t agent);
// Runs world action 0..5 on the agent; the request is announced to the
// party while the chat's call key is held, unless suppressAnnounce is set.
void GmCoreActionRunWorld(uint32_t action, uint32_t agent, bool suppressAnnounce);

// The core-action control: a drop menu button listing the actions on its
// agent.
int32_t CoreActionProc(const FrameMsgHdr* hdr, void* msg, void* out);
enum : uint32_t
{
    GM_CORE_MSG_SET_AGENT = 70,   // msg: agent id (valid)
    GM_CORE_MSG_SET_NAME = 71,    // msg: const char16_t* decoded name (< 20 characters)
    GM_CORE_MSG_SET_VALUE_A = 72, // msg: the value
    GM_CORE_MSG_SET_VALUE_B = 73, // msg: the value
    GM_CORE_MSG_REFRESH = 74,     // sent to the menu button on every change
};
const unsigned GM_CORE_NAME_CHARS = 20;
const uint32_t GM_CORE_CHILD_MENU = 0;

// Tests: while a hook is set, GmCoreActionGetDefault answers defaultAction
// and GmCoreActionRunWorld only hands its arguments to run.
typedef void (*GmCoreActionRunHook)(uint32_t action, uint32_t agent, bool suppressAnnounce);
void GmCoreActionSetTestHook(uint32_t defaultAction, GmCoreActionRunHook run);
void GmCoreActionClearTestHook();
