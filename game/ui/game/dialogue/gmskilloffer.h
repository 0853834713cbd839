// The dialogs through which a character gains skills: a defeated boss's
// skills offered for capture, a skill offered for a slot of the skill bar,
// and a tome that teaches one of a profession's unlocked skills.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charcliskill.h"

#include <cstdint>

// Create records. The capture offer as the character client broadcasts it
// (UI message 0x10000052); the place offer is the character client's
// CharCliSkillPlaceOpen (UI_MSG_SKILL_PLACE_OPEN); the tome {item,
// profession, elite}.
struct SkillCaptureOffer
{
    uint32_t zero;
    uint32_t bossCount;
    const uint32_t* bosses;
    uint32_t skillCount;
    const uint32_t* skills;
};
struct SkillTomeOffer
{
    uint32_t item;
    uint32_t profession;
    uint32_t elite;
};

// Children.
enum : uint32_t
{
    SKILL_CAPTURE_CHILD_CAPTURE = 0,
    SKILL_CAPTURE_CHILD_CANCEL = 1,
    SKILL_CAPTURE_CHILD_BOSSES = 2,
    SKILL_CAPTURE_CHILD_LIST = 3,
    SKILL_CAPTURE_CHILD_TITLE = 4,
    SKILL_CAPTURE_CHILD_STATUS = 5,
};
enum : uint32_t
{
    SKILL_PLACE_CHILD_TITLE = 0,
    SKILL_PLACE_CHILD_LEARNED = 1,
    SKILL_PLACE_CHILD_CARD = 2,
    SKILL_PLACE_CHILD_NO_ROOM = 3,
    SKILL_PLACE_CHILD_LATER = 4,
    SKILL_PLACE_CHILD_EQUIP = 5,
    SKILL_PLACE_CHILD_CANCEL = 6,
    SKILL_PLACE_CHILD_BORDER = 7,
    SKILL_PLACE_CHILD_OFFERED = 8,
    SKILL_PLACE_CHILD_SLOT_FIRST = 9, // .. 16
};
enum : uint32_t
{
    SKILL_TOME_CHILD_LEARN = 0,
    SKILL_TOME_CHILD_CLOSE = 1,
    SKILL_TOME_CHILD_LIST = 2,
    SKILL_TOME_CHILD_TEXT = 3,
};
// The state of an entry the character already owns.
const uint32_t SKILL_OFFER_OWNED = 3;
// The capture's status text and the place dialog's chosen slot (-1 none),
// for tests and tools (out: uint32_t*).
const uint32_t SKILL_OFFER_MSG_GET_STATE = 70;

int32_t DlgSkillCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DlgSkillPlaceProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t SkillTomeProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The skills a tome lists: the account's unlocked skills of the
// profession whose elite flag matches, in id order.
void SkillTomeListSkills(uint32_t profession, bool elite, TArray<uint32_t>* skills);
