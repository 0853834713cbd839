// The guild window's transaction manager: every guild request the window
// sends for the player is numbered here, remembered with its kind and the
// name it concerns, and its answer (UI message 0x100000dd, forwarded by the
// window) is told to the player: a chat line on success, an error box on
// failure. It exists while the guild window exists.
#pragma once

#include "game/guild/guildcli.h"

#include <cstdint>

enum : uint32_t
{
    TRANSACTION_NONE = 0,
    TRANSACTION_PROMOTE = 1,          // 0xb1, a member record
    TRANSACTION_DEMOTE = 2,           // 0xb2, a member record
    TRANSACTION_DISBAND = 3,          // 0xb9, the leader alone on the own row
    TRANSACTION_ACCEPT_ALLIANCE = 4,  // 0xb4, an invitation index
    TRANSACTION_ACCEPT_MEMBER = 5,    // 0xb4, an invitation index
    TRANSACTION_INVITE_GUILD = 6,     // 0xb3 kind 0, a guild name
    TRANSACTION_DECLINE_ALLIANCE = 7, // 0xb5, an invitation index
    TRANSACTION_DECLINE_MEMBER = 8,   // 0xb5, an invitation index
    TRANSACTION_INVITE_GUEST = 9,     // 0xb3 kind 1, a player name
    TRANSACTION_INVITE_MEMBER = 10,   // 0xb3 kind 2, a player name
    TRANSACTION_KICK_GUEST = 11,      // 0xb6, a member record
    TRANSACTION_REMOVE_GUILD = 12,    // 0xb7, a guild id
    TRANSACTION_KICK_MEMBER = 13,     // 0xb8, a member record
    TRANSACTION_LEAVE_ALLIANCE = 14,  // 0xba, nothing
    TRANSACTION_LEAVE = 15,           // 0xb9, nothing
    TRANSACTION_MAKE_OFFICER = 16,    // 0xbb, a member record
    TRANSACTION_WITHDRAW_GUILD = 17,  // 0xbd kind 0, a guild name
    TRANSACTION_WITHDRAW_MEMBER = 18, // 0xbd kind 2, a member record
    TRANSACTIONS = 19,
};

// What a request concerns: a name (member key name, guild or player name)
// or a number (invitation index, guild id), as its kind takes it.
struct GuildTransactionArg
{
    const char16_t* text = nullptr;
    uint32_t value = 0;
};

// The manager; error boxes open as children of the parent frame.
void GuildTransactionCreate(uint32_t parent);
void GuildTransactionDestroy();
bool GuildTransactionExists();

// Sends the request of the kind (1 to 18) and returns its transaction id, or
// 0 when it was already answered (a refusal by the guild client arrives
// before the request function returns). Kinds 3, 14 and 15 take no operand.
uint32_t TransactionStart(uint32_t kind, const GuildTransactionArg* operand, const char16_t* name);
// The answer to a request: reported and forgotten; an unknown id is ignored.
void GuildTransactionOnResult(const GuildCliResultRec* rec);
// Whether a transaction is still waiting for its answer.
bool GuildTransactionIsPending(uint32_t id);

// How the answer of a kind is told: the success line, or the error text
// and whether it is the generic one (kind name, name and code).
struct GuildTransactionReport
{
    uint32_t textId;
    bool generic;
};
GuildTransactionReport GuildTransactionGetReport(uint32_t kind, uint32_t code);
// The coded text that tells the answer (for a code 0 the chat line).
const char16_t* GuildTransactionReportText(uint32_t kind, uint32_t code, const char16_t* name);

// The child code of the error box.
const uint32_t GUILD_TRANSACTION_ERROR_CHILD = 0x47b;
