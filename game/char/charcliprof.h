// Each agent's professions, the pets agents own and each agent's morale.
// Professions are numbered as in the constant tables; 11 stands for none.
#pragma once

#include <cstdint>

const uint32_t CHAR_PROFESSION_UNKNOWN = 11;
// The UI messages of an agent's professions.
const uint32_t CHAR_UI_MSG_PROF_UNLOCKED = 0x1000004d; // {agent, unlocked bits}
const uint32_t CHAR_UI_MSG_PROF_CHANGED = 0x1000004e;  // {agent, primary, secondary}
const unsigned CHAR_PET_NAME_CHARS = 32;
// The UI messages of the pets and the morale.
const uint32_t CHAR_UI_MSG_MORALE = 0x10000047;      // {agent, morale}
const uint32_t CHAR_UI_MSG_PET_REMOVED = 0x1000004a; // {agent}
const uint32_t CHAR_UI_MSG_PET_AI_MODE = 0x1000004b; // {agent, AI mode}
const uint32_t CHAR_UI_MSG_PET_TARGET = 0x1000004c;  // {agent, target}
const uint32_t CHAR_UI_MSG_PET_RENAMED = 0x100000ab; // {agent}
// A pet was added, {agent, AI mode}; the party window's agent summary takes it.
const uint32_t PT_UI_MSG_AGENT_SUMMARY = 0x10000049;

uint32_t CharCliAgentGetProfPrimary(uint32_t agent);
uint32_t CharCliAgentGetProfSecondary(uint32_t agent);
uint32_t CharCliAgentGetProfUnlocked(uint32_t agent);
uint32_t CharCliProfGetFlag(uint32_t agent);
bool CharCliProfHas(uint32_t agent, uint32_t profession);

struct CharCliPet
{
    uint32_t agent;
    uint32_t owner;
    char16_t name[CHAR_PET_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t aiMode;
    uint32_t target;
};

// Copies the next pet at the cursor (from 0) out; false at the end.
bool CharCliPetEnum(unsigned* cursor, CharCliPet* out);
// Copies the agent's pet record out (its owner among it); false when the
// agent is no pet.
bool CharCliAgentGetSummary(uint32_t agent, CharCliPet* out);

// The agent's morale, 0 until the server has reported one. Kept when the
// agent goes, until the character client's reset.
uint32_t CharCliMoraleGet(uint32_t agent);
