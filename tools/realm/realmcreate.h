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
#include <mutex>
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

// The game message the client sends to create a character, the profession
// request and the equipment colour request.
const unsigned REALM_CREATE_MSG_REQUEST = 0x89;
const unsigned REALM_CREATE_MSG_PROFESSION = 0x5e;
const unsigned REALM_CREATE_MSG_COLOR = 0x82;
// The refusal code of a creation whose name another character holds.
const uint32_t REALM_CREATE_NAME_TAKEN = 29;

std::vector<RealmStep> RealmCreateScript(const RealmCreateOptions& options);

// The name and appearance of a creation request record (the message as the
// game server received it); false when the record is too short.
bool RealmCreateReadRequest(const std::string& record, std::u16string* name, uint32_t* appearance);

// Adds the character to the account (a new id, the summary); false when
// the account is unknown or already holds the name.
bool RealmCreateAddCharacter(CRealmAccounts* accounts, const std::u16string& account,
                             const std::u16string& name, const std::string& summary);

// The realm's character creations. The log-in server answers a travel for
// character creation (a travel home from a session whose client is in no
// world) with a ticket of the account as the game server's connect value;
// the client hands it to the game server in its connect data, and a
// connection with a ticket plays the creation scenario: its start comes
// from the script, and every profession, colour and creation request is
// answered as it comes. A creation request whose name no character of the
// realm holds adds the character to the ticket's account and is answered
// with the created character; any other is refused with
// REALM_CREATE_NAME_TAKEN (or the options' refusal code), so the player
// can try another name.
class CRealmCreations
{
  public:
    CRealmCreations(CRealmAccounts* accounts, const RealmCreateOptions& options = {});

    // Log-in server: a new ticket for a creation on the account.
    uint32_t Issue(const std::u16string& account);
    // Game server: the ticket in a connection's connect data; 0 for none.
    uint32_t Ticket(const std::string& connect);
    // The steps a creation connection plays before it answers requests.
    const std::vector<RealmStep>& Script() const { return m_script; }
    // The answers (message records) to a client message of a creation
    // connection; none for a message that takes none.
    std::vector<std::string> Answer(uint32_t ticket, unsigned id, const std::string& record);

  private:
    CRealmAccounts* m_accounts;
    RealmCreateOptions m_options;
    std::vector<RealmStep> m_script;
    std::mutex m_mutex;
    std::vector<std::u16string> m_tickets; // the account of ticket base + 1 + index
};

// The connect value of the first creation ticket; the word at this offset
// of the connect data carries it.
const uint32_t REALM_CREATE_TICKET_BASE = 0x43520000;
const unsigned REALM_CREATE_TICKET_OFFSET = 20;
