// The character client's skill bars and the local character's unlocked
// skills with their copies. The UI reads them through these getters (and the
// slot, recharge and pending-use getters of charcliapi.h) and hears of every
// change through the UI messages below.
#pragma once

#include <cstdint>

// Slot of no active skill.
const unsigned CHAR_SKILL_NO_SLOT = 8;
// CharCliSkillBarGetRecharge of a slot disabled with no end.
const uint32_t CHAR_SKILL_RECHARGE_NO_END = 0x7FFFFFFF;

// UI messages of the skill bars.
const uint32_t CHAR_UI_MSG_SKILL_ADRENALINE_GAIN = 0x10000058; // CharCliSkillUiGain
const uint32_t CHAR_UI_MSG_SKILL_ADRENALINE = 0x10000059;      // {agent}
const uint32_t CHAR_UI_MSG_SKILL_DISABLED = 0x1000005a;        // CharCliSkillUiSlot
const uint32_t CHAR_UI_MSG_SKILL_PENDING = 0x1000005b;         // CharCliSkillUiCopy
const uint32_t CHAR_UI_MSG_SKILL_ACTIVE = 0x1000005c;          // CharCliSkillUiCopy
const uint32_t CHAR_UI_MSG_SKILL_RECHARGE = 0x1000005d;        // CharCliSkillUiRecharge
const uint32_t CHAR_UI_MSG_SKILL_BAR = 0x1000005e;             // {agent}
// A skill offered for a slot of the bar by an agent (CharCliSkillPlaceOpen).
const uint32_t UI_MSG_SKILL_PLACE_OPEN = 0x100000a3;
// UI messages of the unlocked skills.
const uint32_t CHAR_UI_MSG_SKILL_COPY_ADDED = 0x10000051;   // CharCliSkillUiInv {skill, copy, -1}
const uint32_t CHAR_UI_MSG_SKILL_REPLACED = 0x10000054;     // {target skill}
const uint32_t CHAR_UI_MSG_SKILL_UNLOCKED = 0x1000005f;     // no record
const uint32_t CHAR_UI_MSG_SKILL_COPY_REMOVED = 0x10000060; // CharCliSkillUiInv {skill, copy}

struct CharCliSkillUiGain
{
    uint32_t agent;
    float amount; // the adrenaline one strike is worth
};

struct CharCliSkillUiSlot
{
    uint32_t agent;
    uint32_t slot;
    uint32_t flag;
};

// flag: 1 added or active, 0 released or no longer active.
struct CharCliSkillUiCopy
{
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t flag;
};

struct CharCliSkillUiRecharge
{
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    float value;
    float seconds;
};

// unlocked: the skill is among the character's unlocked skills already.
struct CharCliSkillPlaceOpen
{
    uint32_t skill;
    uint32_t agent; // the agent that offers it
    uint32_t unlocked;
};

struct CharCliSkillUiInv
{
    uint32_t skill;
    uint32_t copy;
    int32_t value;
};

// Skill bar queries: a character without a bar answers 0 or false; a slot
// above 7 is a broken contract.
uint32_t CharCliSkillBarGetAdrenaline(uint32_t agent, unsigned hotKey);
bool CharCliSkillBarIsDisabled(uint32_t agent, unsigned hotKey);
bool CharCliSkillBarIsPending(uint32_t agent, unsigned hotKey);
bool CharCliSkillBarIsActive(uint32_t agent, unsigned hotKey);

// Skill bar requests. Use and UseOnTarget send only on a game map; SetSlot
// and Load are refused there (the map kind comes back) unless the client
// has no views; 0: sent.
int CharCliSkillBarUseOnTarget(uint32_t agent, unsigned hotKey, uint32_t target);
int CharCliSkillBarUse(uint32_t agent, unsigned hotKey);
int CharCliSkillBarSetSlot(uint32_t agent, unsigned hotKey, uint32_t skill, uint32_t copy);
int CharCliSkillBarLoad(uint32_t agent, unsigned count, const uint32_t* skills);
void CharCliSkillBarSwap(uint32_t agent, unsigned first, unsigned second);

// Unlocked skills: the lowest unlocked skill at or above *cursor with its
// copies (the cursor then moves past it), false when none is left (start
// with 0).
bool CharCliSkillInvEnum(uint32_t* cursor, uint32_t* skill, uint32_t* copies);
// Copies of a skill: 0 when it is locked.
uint32_t CharCliSkillInvGetCopies(uint32_t skill);
uint32_t CharCliSkillGetCopies(uint32_t skill);
// The second skill set the server sends beside the unlocked one.
bool CharCliSkillInvInSecondSet(uint32_t skill);

// The skills of a chapter and profession that are on offer (the skill
// table's availability byte is 1): the next such skill above *cursor, which
// moves to it; false when none is left (start with 0).
bool CharCliSkillNextOfChapter(uint32_t chapter, uint32_t profession, uint32_t* cursor,
                               uint32_t* skill);
