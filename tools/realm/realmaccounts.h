// The test realm's accounts: portal users with their game accounts, the
// log-in server's accounts with their password digests and characters, and
// the game tokens the portal service hands out for the log-in server. One
// store is shared by the portal service and the log-in server; it is locked.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct RealmCharacter
{
    std::u16string name;
    uint8_t id[16];
    std::string summary;
    uint32_t status = 0; // 0 playable, 107 must be renamed before play
};

// The packed summary of the index-th character of a fixture account: a
// valid summary of a character of its own profession and looks, standing on
// the run command's map.
const uint32_t REALM_CHARACTER_MAP = 100;
const uint32_t REALM_CHARACTER_MAP_CODE = 0x6E657762;
std::string RealmCharacterSummary(unsigned index);
// The level the index-th character's summary carries (character select
// shows it; the game server enters the character at it).
uint32_t RealmCharacterLevel(unsigned index);

// The licence version of every territory's row in the client's tables.
const uint8_t REALM_EULA_VERSION = 24;

struct RealmAccount
{
    std::u16string name; // the game account (an e-mail address)
    uint8_t digest[20];  // PasswordHashCompute of the name and the password
    uint32_t territory = 0;
    std::vector<RealmCharacter> characters;
    std::string prefs;
    std::string payment;                 // the last decrypted payment block ("text:code")
    std::vector<std::u16string> friends; // sent after each log-in
    std::u16string storeLogin;           // the store account ("name:password")
    std::vector<std::u16string> billing; // the last store account details' texts
    // The clear fields of the last purchase: its five words (value, card
    // type, issue number, start month, start year) and its thirteen texts in
    // their order on the wire.
    std::vector<uint32_t> purchaseWords;
    std::vector<std::u16string> purchaseTexts;
    // Message 20: 2 or 3 = the address was refused (also what lets an
    // address change rename the account); an account made by AddAccount
    // starts with 2, the fixtures set their own.
    uint32_t emailStatus = 2;
    uint8_t eulaVersion = REALM_EULA_VERSION; // the licence version the account accepted
    // Account values by key (1 extra slots, 89 paid renames); an account
    // made by AddAccount starts with two sample values.
    std::map<uint16_t, uint16_t> values = {{7, 5}, {89, 2}};
    // A matrix card: the three challenged cells (0 to 80) and the answer
    // the card gives for them; no challenge while the answer is empty.
    uint32_t matrixCells[3] = {};
    std::u16string matrixAnswer;
    // The account kind the log-in reply carries (1 a plain account); the
    // account editor offers each kind its own menu.
    uint32_t kind = 1;
    // Set: a play request is answered "log in again" (14) until the
    // account logs in once more after such an answer.
    bool renewLogIn = false;
    bool renewAsked = false;
};

// The account preference record of the log-in reply with one flag set: its
// version, and a flag section whose present and set maps hold the flag's
// key (the record the client writes for the account location).
std::string RealmPrefsWithFlag(unsigned key);

// The realm's fixture accounts, each with a portal user of the same name
// and the demo password (RealmAccountsAddFixtures):
//   demo      the demo's characters (two by default), 2 extra slots, 1 paid rename
//   empty     no characters
//   full      at its slot limit: 1 extra slot and 3 characters
//   rename    a character that must be renamed before play (status 107)
//   unchecked an address the mail service refused (e-mail status 2)
// and the accounts of the log-in's follow-up steps:
//   returned  mail to its address came back (e-mail status 3)
//   oldeula   accepted an older licence version (20)
//   matrix    a matrix card: cells 3, 40 and 77, answered "517"
//   several   a portal user with three game accounts (several-a, -b, -c)
//   secure    a portal user who must pass a second authentication (code
//             "24680"; the portal service checks it)
// and the accounts of the account screens:
//   kind4, kind8, kind9, kind12  accounts of those kinds (the editor's
//             menus: kind 4 and 9 the two coin menus, 8 the portal's,
//             12 the content page)
//   reauth    two characters; a play request (of the one not played last)
//             asks the client to log in again (result 14) until it does
//   concise   stored preferences with the concise skill text offer pending
extern const char16_t REALM_ACCOUNT_DEMO[];
extern const char16_t REALM_ACCOUNT_EMPTY[];
extern const char16_t REALM_ACCOUNT_FULL[];
extern const char16_t REALM_ACCOUNT_RENAME[];
extern const char16_t REALM_ACCOUNT_UNCHECKED[];
extern const char16_t REALM_ACCOUNT_RETURNED[];
extern const char16_t REALM_ACCOUNT_OLD_EULA[];
extern const char16_t REALM_ACCOUNT_MATRIX[];
extern const char16_t REALM_ACCOUNT_SEVERAL[];
extern const char16_t REALM_ACCOUNT_SECURE[];
extern const char16_t REALM_ACCOUNT_REAUTH[];
extern const char16_t REALM_ACCOUNT_CONCISE[];
// The kind accounts: "kind<N>@tallowin.test" for each kind.
const uint32_t REALM_ACCOUNT_KINDS[] = {4, 8, 9, 12};
std::u16string RealmKindAccount(uint32_t kind);
// The result that asks the client to log in again.
const uint32_t REALM_RESULT_LOG_IN_AGAIN = 14;
// The key of the account preference flag of the pending concise skill
// text offer.
const unsigned REALM_PREF_KEY_CONCISE_OFFER = 79;
extern const char16_t REALM_MATRIX_ANSWER[];
extern const char16_t REALM_SECOND_AUTH_CODE[];
// The game-entry key of every log-in reply: a fixed test value, so that a
// session can check that no file it wrote holds it.
const uint8_t REALM_GAME_ENTRY_KEY[16] = {0xe0, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
                                          0xe8, 0xe9, 0xea, 0xeb, 0xec, 0xed, 0xee, 0xef};
const uint8_t REALM_EULA_OLD_VERSION = 20;
// The portal's reason of a second authentication it asks for.
const uint32_t REALM_SECOND_AUTH_REASON = 4;
extern const char16_t REALM_CHARACTER_RENAME[]; // the rename account's status-107 character
const uint16_t REALM_VALUE_EXTRA_SLOTS = 1;
const uint16_t REALM_VALUE_PAID_RENAMES = 89;
const uint32_t REALM_STATUS_MUST_RENAME = 107;

struct RealmPortalUser
{
    std::u16string user;
    std::u16string password;
    uint8_t userId[16];
    std::vector<std::u16string> gameAccounts;
    uint16_t loginError = 0; // scripted: the portal refuses the log-in
    // Non-empty: the log-in needs this code as a second authentication.
    std::u16string secondCode;
    bool secondPassed = false;
    // A log-in with the right password: what a token, the list and a
    // second authentication need. Five wrong codes end it.
    bool loggedIn = false;
    unsigned secondFailures = 0;
};
// Wrong second-authentication codes that end a log-in attempt.
const unsigned REALM_SECOND_AUTH_TRIES = 5;

class CRealmAccounts;

// What the log-in server kept of an account's store traffic for a test: the
// decrypted payment block, the purchase's clear fields and the store
// account's details. Taking it wipes the account's copies.
struct RealmStoreRecord
{
    std::string payment;
    std::vector<uint32_t> purchaseWords;
    std::vector<std::u16string> purchaseTexts;
    std::vector<std::u16string> billing;
};
RealmStoreRecord RealmTakeStoreRecord(CRealmAccounts* accounts, const std::u16string& account);
// Overwrites a text's characters before it is emptied.
void RealmWipe(std::string* text);
void RealmWipe(std::u16string* text);

// Adds the fixture accounts above with the password; demoCharacters replaces
// the demo's two characters when not empty.
void RealmAccountsAddFixtures(CRealmAccounts* accounts, const std::u16string& password,
                              const std::vector<std::u16string>& demoCharacters = {});

class CRealmAccounts
{
  public:
    // A game account with a password; characters are added by name.
    void AddAccount(const std::u16string& name, const std::u16string& password,
                    const std::vector<std::u16string>& characters = {});
    void AddPortalUser(const std::u16string& user, const std::u16string& password,
                       const std::vector<std::u16string>& gameAccounts, uint16_t loginError = 0);

    // Portal service side.
    bool PortalLogin(const std::u16string& user, const std::u16string& password, uint8_t userId[16],
                     uint16_t* error, bool* needsSecond = nullptr);
    // The second authentication of a user who logged in: true when the code
    // is the user's (the user's log-in is then complete).
    // A wrong code counts: the fifth ends the log-in, which must start again.
    bool PortalSecondAuth(const uint8_t userId[16], const std::u16string& code);
    // The portal user's name; empty for an unknown id.
    std::u16string PortalUserName(const uint8_t userId[16]);
    void SetPortalSecondCode(const std::u16string& user, const std::u16string& code);
    std::vector<std::u16string> GameAccounts(const uint8_t userId[16]);
    // A fresh single-use token for a game account of the user, once the
    // user's log-in is complete (password, and code where the user has one).
    bool IssueToken(const uint8_t userId[16], const std::u16string& account, uint8_t token[16]);

    // Log-in server side: the account a token was issued for (used once).
    bool TakeToken(const uint8_t userId[16], const uint8_t token[16], std::u16string* account);

    // Runs f on an account under the lock; false when it does not exist.
    template <class F>
    bool With(const std::u16string& name, F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (RealmAccount& a : m_accounts)
            if (a.name == name) {
                f(a);
                return true;
            }
        return false;
    }
    bool Create(const std::u16string& name, const uint8_t digest[20]);
    std::vector<std::u16string> AccountNames();

  private:
    std::mutex m_mutex;
    std::vector<RealmAccount> m_accounts;
    std::vector<RealmPortalUser> m_users;
    std::map<std::string, std::pair<std::string, std::u16string>>
        m_tokens; // token -> user, account
};
