// Account unlocks: account flags, unlocked skills and unlocked PvP equipment
// upgrades (each with its own modifier words), kept in the account context
// and announced to the UI on every change.
#pragma once

#include "base/rtl/bitarray.h"

#include <cstdint>

const uint32_t ACCOUNT_UI_MSG_FLAG_CLEARED = 0x100000A5;  // {flag id}
const uint32_t ACCOUNT_UI_MSG_PVP_REMOVED = 0x100000A6;   // {unlock id}
const uint32_t ACCOUNT_UI_MSG_SKILL_CLEARED = 0x100000A7; // {skill id}
const uint32_t ACCOUNT_UI_MSG_FLAG_SET = 0x100000BC;      // AccountCliFlagSet*
const uint32_t ACCOUNT_UI_MSG_FLAGS_REPLACED = 0x100000BD;
const uint32_t ACCOUNT_UI_MSG_PVP_SET = 0x100000BE; // AccountCliPvpSet*
const uint32_t ACCOUNT_UI_MSG_SKILL_SET = 0x100000C1; // {skill id, 0}
const uint32_t ACCOUNT_UI_MSG_SKILLS_REPLACED = 0x100000C2;
const uint32_t ACCOUNT_UI_MSG_PVP_COMMITTED = 0x100000FA;

const unsigned ACCOUNT_FLAG_WORDS = 8;
const unsigned ACCOUNT_SKILL_WORDS = 128;
const unsigned ACCOUNT_UNLOCK_WORDS_MAX = 64;

struct AccountCliFlagSet
{
    uint32_t flagId, value, value2, value3;
};
struct AccountCliPvpSet
{
    uint32_t unlockId;
    const char16_t* name;
    const char16_t* description;
    uint32_t key; // the first field of the unlock's table row
};

struct AccountCliUnlockEntry
{
    uint32_t id;
    uint32_t start; // index into the pool
    uint32_t count;
};

// One set of PvP unlocks: words end to end, entries sorted by id, and the
// ids as bits.
struct AccountCliPvpSetData
{
    TArray<uint32_t> pool;
    TArray<AccountCliUnlockEntry> entries;
    CBitArray ids;
};

struct AccountCliUnlocks
{
    CBitArray flags; // bit array, at most ACCOUNT_FLAG_WORDS words
    AccountCliPvpSetData live;
    AccountCliPvpSetData staging;
    CBitArray skills; // bit array, at most ACCOUNT_SKILL_WORDS words
    uint32_t state = 0;      // bit 0: a full PvP list was received
};

AccountCliUnlocks* AccountCliGetUnlocks();

// Name and description of a PvP unlock (< 390) with its words (the stored
// ones when unlocked, else the table row's); false for an id out of range.
bool AccountCliUnlockGetName(uint32_t unlockId, uint32_t detail, const char16_t** name,
                             const char16_t** description);
void AccountCliGetPvpUnlocks(const CBitArray** bits);
bool AccountCliPvpUnlocksReady();
void AccountCliGetUnlockState(const CBitArray** bits);
// The stored words of an unlocked PvP id, null when not unlocked.
const uint32_t* AccountCliUnlockGetWords(uint32_t unlockId, uint32_t* count);
// Empties the staging arrays (the account client's reset).
void AccountCliUnlocksReset();

// Handlers of the account channel's unlock rows (decoded records).
int AccountCliRecvFlagClear(const void* record, void* param);     // 0x10
int AccountCliRecvPvpRemove(const void* record, void* param);     // 0x11
int AccountCliRecvSkillClear(const void* record, void* param);    // 0x12
int AccountCliRecvFlagSet(const void* record, void* param);       // 0x17
int AccountCliRecvFlagsReplace(const void* record, void* param);  // 0x18
int AccountCliRecvPvpSet(const void* record, void* param);        // 0x19
int AccountCliRecvPvpStage(const void* record, void* param);      // 0x1A
int AccountCliRecvPvpCommit(const void* record, void* param);     // 0x1B
int AccountCliRecvSkillSet(const void* record, void* param);      // 0x1C
int AccountCliRecvSkillsReplace(const void* record, void* param); // 0x1D
