// The hero commander: one window per hero commander slot that picks the
// hero's AI mode, locks it on the current target or releases it, makes it
// drop a carried bundle, and shows its doll, bars, effects and skill bar.
// Also the pet commander: the same for an animal companion of the player's
// character or of one of its heroes.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children of the hero commander.
enum : uint32_t
{
    AGENT_COMMANDER_CHILD_AI_FIRST = 0, // .. 2
    AGENT_COMMANDER_CHILD_DOLL = 3,
    AGENT_COMMANDER_CHILD_EFFECTS = 4,
    AGENT_COMMANDER_CHILD_SKILL_BAR = 5,
    AGENT_COMMANDER_CHILD_ENERGY = 6,
    AGENT_COMMANDER_CHILD_HEALTH = 7,
    AGENT_COMMANDER_CHILD_TARGET = 8,
    AGENT_COMMANDER_CHILD_EFFECTS_SMALL = 9,
};
// Control messages: the window's agent (msg: const uint32_t*); an AI
// button's mode (msg: const uint32_t*); a button's state, or the window's
// title text, for tests and tools (out: AgentCommanderButtonState*).
const uint32_t AGENT_COMMANDER_MSG_SET_AGENT = 70;
const uint32_t AGENT_COMMANDER_MSG_SET_MODE = 71;
const uint32_t AGENT_COMMANDER_MSG_GET_STATE = 72;
const uint32_t AGENT_COMMANDER_MSG_CLICK = 73; // a button pressed as by the mouse
struct AgentCommanderButtonState
{
    uint32_t image;   // the image shown
    uint32_t tipText; // the tooltip's string id, 0 none
    bool enabled;
};
// UI messages: is the agent's commander open (msg: agent, out: flag); the
// commander took an agent; the player closed it; its title changed.
const uint32_t AGENT_COMMANDER_UI_MSG_CLOSED = 0x10000181;
const uint32_t AGENT_COMMANDER_UI_MSG_IS_OPEN = 0x10000182;
const uint32_t AGENT_COMMANDER_UI_MSG_OPENED = 0x10000183;
// The pet commander's: its number for an agent ({agent, out number}), it
// took an agent or was closed ({agent}), is the agent's open (msg: agent,
// out: flag).
const uint32_t PET_COMMANDER_UI_MSG_GET_NUMBER = 0x100001a4;
const uint32_t PET_COMMANDER_UI_MSG_CLOSED = 0x100001ab;
const uint32_t PET_COMMANDER_UI_MSG_IS_OPEN = 0x100001ac;
const uint32_t PET_COMMANDER_UI_MSG_OPENED = 0x100001ae;

// The target button's images.
enum : uint32_t
{
    AGENT_COMMANDER_TARGET_NONE = 0,
    AGENT_COMMANDER_TARGET_LOCKED = 1,
    AGENT_COMMANDER_TARGET_DISABLED = 2,
    AGENT_COMMANDER_TARGET_BUNDLE = 3,
};

int32_t AgentCommanderProc(const FrameMsgHdr* hdr, void* msg, void* out);
// True for a target a hero or pet may be locked on: a character view whose
// relation is 2 or 3.
bool AgentCommanderIsFlagTarget(uint32_t agent);

// The AI mode a pet's attack button stands for.
const uint32_t CHAR_AI_MODE_AGGRESSIVE = 0;

// Children of the pet commander, and its queries of its mode buttons.
enum : uint32_t
{
    PET_COMMANDER_CHILD_MODE_FIRST = 0, // .. 2
    PET_COMMANDER_CHILD_DOLL = 4,
    PET_COMMANDER_CHILD_EFFECTS = 5,
    PET_COMMANDER_CHILD_BAR = 6,
    PET_COMMANDER_CHILD_EFFECTS_SMALL = 7,
};
// Out: uint32_t, the pet (also the game view's query).
const uint32_t PET_COMMANDER_MSG_GET_PET = 70;
int32_t PetCommanderProc(const FrameMsgHdr* hdr, void* msg, void* out);
