// The creation scenario of the realm's game server.
#include "tools/realm/realmcreate.h"

#include "tools/realm/realmchar.h"
#include "tools/realm/realmscript.h"

#include <cstdio>
#include <cstring>

namespace {

// Two lowercase digits per byte without separators, the form the script lines below take their
// byte fields in: bytes 0x0a 0xff become "0aff".
std::string RealmcreateHex(const void* data, size_t bytes)
{
    std::string hex;
    char pair[3];
    for (size_t i = 0; i < bytes; ++i) {
        // The cast to uint8_t matters where char is signed: 0xc7 would widen to a negative int,
        // print as ffffffc7 and be cut to "ff" by the three-character buffer.
        std::snprintf(pair, sizeof(pair), "%02x", static_cast<const uint8_t*>(data)[i]);
        hex += pair;
    }
    return hex;
}

// Appends the steps of one script line. A line that does not parse is reported on stderr and adds
// nothing, and the caller carries on with the steps it has.
void RealmcreateAdd(std::vector<RealmStep>* steps, const std::string& line)
{
    std::vector<RealmStep> parsed;
    std::string error;
    if (!RealmScriptParse(line, &parsed, &error)) {
        std::fprintf(stderr, "realm creation scenario: %s: %s\n", line.c_str(), error.c_str());
        return;
    }
    steps->insert(steps->end(), parsed.begin(), parsed.end());
}

// Creation may start; the character exists on the server as the
// controlled agent of the local player.
std::vector<RealmStep> RealmcreateStart(const RealmCreateOptions& options)
{
    std::vector<RealmStep> steps;
    RealmcreateAdd(&steps, "send 0x189");
    steps.push_back(RealmStepCharPlayerName(options.player, u"New Character"));
    steps.push_back(RealmStepCharPlayer(options.player, options.agent, 0x00300000, 2, 0, u""));
    steps.push_back(RealmStepCharLocalPlayer(options.player));
    return steps;
}

// The created character (0x187): the name stays empty, the client keeps
// the one it asked for.
std::string RealmcreateCreatedLine(const RealmCreateOptions& options)
{
    std::string line = "send 0x187 " + RealmcreateHex(options.key, sizeof(options.key)) + " \"\" " +
                       std::to_string(options.mapWord);
    // An empty summary leaves the last field off the line altogether.
    if (!options.summary.empty())
        line += " " + RealmcreateHex(options.summary.data(), options.summary.size());
    return line;
}

// Offsets count from the record's start, id word included, so the first field is at 4. A record
// too short for the word reads as 0, which callers must take as a possible value.
uint32_t RealmcreateWord(const std::string& record, size_t offset)
{
    uint32_t word = 0;
    if (record.size() >= offset + 4)
        std::memcpy(&word, record.data() + offset, 4);
    return word;
}

} // namespace

// The fixed form of the scenario: each wait is answered with the next profession from the options,
// whatever the client asked for, and the request with the configured refusal or the created
// character. CRealmCreations::Answer reads the client's records instead.
std::vector<RealmStep> RealmCreateScript(const RealmCreateOptions& options)
{
    std::vector<RealmStep> steps = RealmcreateStart(options);
    for (uint32_t profession : options.professions) {
        steps.push_back(RealmStepWait(REALM_CREATE_MSG_PROFESSION));
        RealmcreateAdd(&steps, "send 0xb6 " + std::to_string(options.agent) + " " +
                                   std::to_string(profession) + " 0 0");
    }
    steps.push_back(RealmStepWait(REALM_CREATE_MSG_REQUEST));
    if (options.refuseCode) {
        RealmcreateAdd(&steps, "send 0x18a " + std::to_string(options.refuseCode));
    } else {
        RealmcreateAdd(&steps, RealmcreateCreatedLine(options));
    }
    return steps;
}

// Layout: id word (4 bytes), name of 20 UTF-16 units (40 bytes), then the appearance word at 44
// and one more word, so 52 bytes at least. A name filling all 20 units needs no terminator. On
// false the outputs are left untouched.
bool RealmCreateReadRequest(const std::string& record, std::u16string* name, uint32_t* appearance)
{
    const size_t nameBytes = 20 * sizeof(char16_t);
    if (record.size() < 4 + nameBytes + 8)
        return false;
    char16_t chars[20];
    std::memcpy(chars, record.data() + 4, nameBytes);
    name->clear();
    for (char16_t c : chars) {
        if (!c)
            break;
        *name += c;
    }
    std::memcpy(appearance, record.data() + 4 + nameBytes, sizeof(*appearance));
    return true;
}

// The duplicate check covers this account only; Answer checks the names of the others first. A
// name already present leaves the account unchanged and gives false.
bool RealmCreateAddCharacter(CRealmAccounts* accounts, const std::u16string& account,
                             const std::u16string& name, const std::string& summary)
{
    bool added = false;
    const bool found = accounts->With(account, [&](RealmAccount& a) {
        for (const RealmCharacter& c : a.characters)
            if (c.name == name)
                return;
        RealmCharacter c;
        c.name = name;
        std::memset(c.id, 0, sizeof(c.id));
        // Taken from the count before the push, so the first character gets 1 and the second 2.
        c.id[0] = uint8_t(a.characters.size() + 1);
        c.id[1] = 0xc7;
        c.summary = summary;
        a.characters.push_back(c);
        added = true;
    });
    return found && added;
}

CRealmCreations::CRealmCreations(CRealmAccounts* accounts, const RealmCreateOptions& options)
    : m_accounts(accounts), m_options(options), m_script(RealmcreateStart(options))
{
}

// The ticket is the base plus the list's size after the push: the first is base + 1, and its
// account sits at index ticket - base - 1. Entries must stay in place for earlier tickets to keep
// their account.
uint32_t CRealmCreations::Issue(const std::u16string& account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tickets.push_back(account);
    return REALM_CREATE_TICKET_BASE + uint32_t(m_tickets.size());
}

// Gives 0 for a ticket that was not issued, or a record too short to hold one. Testing against the
// base first keeps the unsigned subtraction from wrapping.
uint32_t CRealmCreations::Ticket(const std::string& connect)
{
    const uint32_t value = RealmcreateWord(connect, REALM_CREATE_TICKET_OFFSET);
    std::lock_guard<std::mutex> lock(m_mutex);
    return value > REALM_CREATE_TICKET_BASE && value - REALM_CREATE_TICKET_BASE <= m_tickets.size()
               ? value
               : 0;
}

// Answers one client record at a time, so professions and colours may come in any order and
// number. An id not handled here gets an empty list.
std::vector<std::string> CRealmCreations::Answer(uint32_t ticket, unsigned id,
                                                 const std::string& record)
{
    std::vector<RealmStep> steps;
    switch (id) {
        case REALM_CREATE_MSG_PROFESSION: {
            // {chapter, profession}: the agent takes the profession.
            const uint32_t profession = RealmcreateWord(record, 8);
            // A record cut short reads as profession 0 and is turned down here too.
            if (profession < 1 || profession > 10) {
                std::fprintf(stderr, "realm creation: profession %u asked; not answered\n",
                             profession);
                break;
            }
            RealmcreateAdd(&steps, "send 0xb6 " + std::to_string(m_options.agent) + " " +
                                       std::to_string(profession) + " 0 0");
            break;
        }
        case REALM_CREATE_MSG_COLOR: {
            // {equipment slot, colour}: the slot's item comes again (the
            // character made here wears none the client knows).
            const uint32_t item = 0x100 + (RealmcreateWord(record, 4) & 0xff);
            // Only the slot's low byte counts: slot 3 gives item 0x103, sent as "send 0x15a 259
            // 259".
            RealmcreateAdd(&steps,
                           "send 0x15a " + std::to_string(item) + " " + std::to_string(item));
            break;
        }
        case REALM_CREATE_MSG_REQUEST: {
            std::u16string name, account;
            uint32_t appearance = 0;
            {
                // The lock covers just the ticket lookup and is released before the accounts are
                // used.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (ticket > REALM_CREATE_TICKET_BASE &&
                    ticket - REALM_CREATE_TICKET_BASE <= m_tickets.size())
                    account = m_tickets[ticket - REALM_CREATE_TICKET_BASE - 1];
            }
            // An unreadable request or an empty name counts as taken, so it gets the same refusal
            // as a duplicate.
            bool taken = !RealmCreateReadRequest(record, &name, &appearance) || name.empty();
            for (const std::u16string& other : m_accounts->AccountNames())
                m_accounts->With(other, [&](const RealmAccount& a) {
                    for (const RealmCharacter& c : a.characters)
                        taken = taken || c.name == name;
                });
            uint32_t refusal = m_options.refuseCode;
            // The order matters: a configured refusal or a taken name stops the evaluation before
            // the character is added. A failed addition is also reported as a taken name.
            if (!refusal &&
                (taken || !RealmCreateAddCharacter(m_accounts, account, name, m_options.summary)))
                refusal = REALM_CREATE_NAME_TAKEN;
            RealmcreateAdd(&steps, refusal ? "send 0x18a " + std::to_string(refusal)
                                           : RealmcreateCreatedLine(m_options));
            break;
        }
        default:
            break;
    }
    // Only the record bytes go back, without the steps' kind; that is enough because every line
    // built above is a send.
    std::vector<std::string> answers;
    for (const RealmStep& step : steps)
        answers.push_back(step.bytes);
    return answers;
}
