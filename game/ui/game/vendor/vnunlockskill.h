// The skill unlock page of the vendor window: the player picks a
// profession, the server answers with its skills unlocked and still locked,
// and the page unlocks the selected locked skill for reward points (more
// for an elite skill). Lists are asked for only when the player presses a
// profession button.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"

#include <cstdint>

enum : uint32_t
{
    VN_UNLOCK_SKILL_BTN_UNLOCK = 1,
    VN_UNLOCK_SKILL_BTN_DONE = 2,
    VN_UNLOCK_SKILL_ERROR = 3,
    VN_UNLOCK_SKILL_LIST = 4,
    VN_UNLOCK_SKILL_POINTS = 5,
    VN_UNLOCK_SKILL_COST = 6,
    VN_UNLOCK_SKILL_TXT_INTRO = 7,
    VN_UNLOCK_SKILL_PROF_FIRST = 8, // to 17
};
const uint32_t VN_UNLOCK_SKILL_PROF_BUTTONS = 10;
// Skill-list entry flags of an unlocked skill.
const uint32_t VN_UNLOCK_SKILL_FLAGS_UNLOCKED = 5;
// The broadcast of the skill lists.
struct VnUnlockListsUi
{
    uint32_t kind;
    uint32_t count0;
    const uint32_t* values0;
    uint32_t count1;
    const uint32_t* values1;
};
// Whether an unlock is out (out uint32_t).
const uint32_t VN_UNLOCK_MSG_IS_PENDING = 90;

// The reward points a locked skill costs and the cost kind the display
// shows.
uint32_t VnUnlockSkillCost(uint32_t skill, uint32_t* kind);
// The profession of a profession button's child code.
uint32_t VnUnlockSkillButtonProfession(uint32_t code);

int32_t VnUnlockSkillProc(const FrameMsgHdr* hdr, void* msg, void* out);
