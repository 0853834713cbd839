// The quest log's challenges as the game server describes them: kept in id
// order with the selected challenge and the set of finished challenge ids.
// Each change is announced with a UI message whose record is a
// CharCliChallengeUi, the id alone (removed) or nothing (nothing selected).
#pragma once

#include <cstdint>
#include <vector>

const uint32_t CHAR_UI_MSG_CHALLENGE_ADDED = 0x10000149;         // CharCliChallengeUi
const uint32_t CHAR_UI_MSG_CHALLENGE_DESCRIPTION = 0x1000014a;   // CharCliChallengeUi
const uint32_t CHAR_UI_MSG_CHALLENGE_NONE_SELECTED = 0x1000014b; // no record
const uint32_t CHAR_UI_MSG_CHALLENGE_SELECTED_MOVED = 0x1000014c; // CharCliChallengeUi
const uint32_t CHAR_UI_MSG_CHALLENGE_REMOVED = 0x1000014d;       // {id}
const uint32_t CHAR_UI_MSG_CHALLENGE_SELECTED = 0x1000014e;      // CharCliChallengeUi
const uint32_t CHAR_UI_MSG_CHALLENGE_LOCATION = 0x1000014f;      // CharCliChallengeUi

const uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 0x1;
const uint32_t CHAR_CHALLENGE_FLAG_LOCATION_FILLED = 0x2;
// Ids of finished challenges are kept below this (the bits 0x4a can carry);
// a done message for a higher id is logged and dropped.
const uint32_t CHAR_CHALLENGE_DONE_ID_LIMIT = 64 * 32;
// The most challenges the quest log holds; a further new one is dropped.
const unsigned CHAR_CHALLENGE_MAX = 1024;
// Map id of no location.
const uint32_t CHAR_CHALLENGE_NO_MAP = 877;

struct CharCliChallengeLocation
{
    float x, y; // +infinity when absent
    uint32_t plane;
    uint32_t fourth;
};

struct CharCliChallengeUi
{
    uint32_t id;
    CharCliChallengeLocation location;
    uint32_t map;
    uint32_t flags;
};

struct CharCliChallengeInfo
{
    const char16_t* name;
    const char16_t* secondName;
    uint32_t flags;
};

struct CharCliChallengeDesc
{
    const char16_t* desc;
    const char16_t* secondDesc;
    const char16_t* thirdName;
    uint32_t value;
};

// Requests about a challenge of the quest log (the id must be one).
void CharCliChallengeAction(uint32_t id);
void CharCliChallengeRequestDesc(uint32_t id);
void CharCliChallengeSelect(uint32_t id);
void CharCliChallengeSelectNone();

// The next challenge id in id order (iter starts at 0), -1 after the last.
uint32_t CharCliChallengeEnum(unsigned* iter);
void CharCliChallengeGetInfo(uint32_t id, CharCliChallengeInfo* out);
// False unless the descriptions are filled.
bool CharCliChallengeGetDesc(uint32_t id, CharCliChallengeDesc* out);
// True when the selection names a challenge; each output may be null.
bool CharCliChallengeGetSelected(uint32_t* id, CharCliChallengeLocation* location, uint32_t* map);
// Bit id set for each finished challenge id.
const std::vector<uint32_t>& CharCliGetChallengeDoneBits();
