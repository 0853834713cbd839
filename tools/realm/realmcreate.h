// The test realm's creation scenario: what the game server plays to a
// connection on which a character is made. It allows the creation (0x189),
// makes the player's character the controlled agent, answers each
// profession request (94) with the scenario's profession for the agent
// (0xb6), and answers the creation request (0x89) with the created
// character and its summary (0x187) or with a refusal code (0x18a). The
// realm's glue adds the created character to the account
// (RealmCreateAddCharacter), so that the log-in server plays it.
#pragma once

#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmgame.h"

#include <cstdint>
#include <string>
#include <vector>

struct RealmCreateOptions
{
    uint32_t player = 1;
    uint32_t agent = 1;
    // The professions the server reports, one per profession request.
    std::vector<uint32_t> professions = {1};
    // Non-zero: the creation is refused with this code.
    uint32_t refuseCode = 0;
    uint8_t key[16] = {0x63, 0x72, 0x65, 0x61, 0x74, 0x65, 0x64};
    uint32_t mapWord = 0;
    std::string summary = std::string("\x01\x00\x00\x00", 4);
};

// The game message the client sends to create a character, and the
// profession request.
const unsigned REALM_CREATE_MSG_REQUEST = 0x89;
const unsigned REALM_CREATE_MSG_PROFESSION = 0x5e;

std::vector<RealmStep> RealmCreateScript(const RealmCreateOptions& options);

// The name and appearance of a creation request record (the message as the
// game server received it); false when the record is too short.
bool RealmCreateReadRequest(const std::string& record, std::u16string* name, uint32_t* appearance);

// Adds the character to the account (a new id, the summary); false when
// the account is unknown or already holds the name.
bool RealmCreateAddCharacter(CRealmAccounts* accounts, const std::u16string& account,
                             const std::u16string& name, const std::string& summary);
