/*
 * Answers a text protocol of one request line and one answer line a connection. ServeSession reads
 * the line and cuts it at spaces, and Answer picks the request by its first word and checks the
 * word count. LOGIN stores a session key under the user's id, and TOKEN fails without one, so a
 * log-in has to come first. LOGIN and AUTH2 share one set of spent credential blocks. The set and
 * the key map have no lock: Start asks for connections to be served in turn on the accepting
 * thread.
 */
#include "tools/realm/realmportal.h"

#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "platform/portal/portal.h"
#include "platform/portal/portalbox.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmkeys.h"
#include "tools/realm/realmrsa.h"

#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Hex(const void* data, size_t bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// A lone "-" stands for an empty value. Capital digits are refused, and after a failure *out may
// hold the bytes decoded so far.
bool Unhex(const std::string& hex, std::string* out)
{
    out->clear();
    if (hex == "-")
        return true;
    if (hex.size() % 2)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // "a7" gives 10 << 4 | 7 = 0xa7.
        out->push_back(char(hi << 4 | lo));
    }
    return true;
}

// The digits spell UTF-16 units as they lie in memory: on a little-endian host "41004200" is "AB".
// Malformed digits give an empty text, just as "-" does, and an odd last byte is dropped.
std::u16string RealmportalText(const std::string& hex)
{
    std::string bytes;
    if (!Unhex(hex, &bytes))
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

// A log-in's sealed credential block: "user:password" encrypted with the
// log-in server's public key. The user inside must be the one named; a
// block seen before (a replay) is refused.
bool RealmportalOpen(const std::u16string& user, const std::string& hex,
                     std::set<std::string>* seen, std::u16string* password)
{
    std::string block;
    // The size is tested before the insert, so a block of the wrong size is not remembered. One of
    // the right size is spent here, even if it then fails to decrypt or carries a wrong password.
    if (!Unhex(hex, &block) || block.size() != PORTAL_SEALED_BYTES || !seen->insert(block).second)
        return false;
    std::string first, second;
    if (!RealmDecryptCredentials(reinterpret_cast<const uint8_t*>(block.data()), &first, &second))
        return false;
    std::vector<char> name(StrUtf8Bytes(user.c_str()) + 1);
    StrToUtf8(name.data(), user.c_str(), unsigned(name.size()));
    // A UTF-8 text never needs more UTF-16 units than it has bytes, so its size plus one for the
    // closing zero is enough.
    std::vector<char16_t> text(second.size() + 1);
    StrFromUtf8(text.data(), second.c_str(), unsigned(text.size()));
    *password = text.data();
    MemWipe(second.data(), second.size());
    MemWipe(text.data(), text.size() * sizeof(char16_t));
    // *password is already filled when the names differ, so the caller has to wipe it after a
    // false result too.
    return first == name.data();
}

// Returns the answer without its newline. A request with an unknown verb, a wrong word count or a
// malformed id matches no branch and ends at the last line with "ERR 50".
std::string Answer(CRealmAccounts* accounts, std::set<std::string>* seen,
                   std::map<std::string, std::string>* sessionKeys,
                   const std::vector<std::string>& words)
{
    const std::string bad = "ERR 50";
    if (words.empty())
        return bad;
    std::string id;
    // "LOGIN user credentials session-key": the key the library made for
    // this log-in; the tokens of the session are sealed for it too.
    std::string sessionKey;
    if (words[0] == "LOGIN" && words.size() == 4) {
        // The exact size matters later: TOKEN hands this key to PortalBoxSeal as a bare pointer,
        // without a length.
        if (!Unhex(words[3], &sessionKey) || sessionKey.size() != PORTAL_BOX_KEY_BYTES)
            return bad;
        uint8_t userId[16];
        // Preset for a block that does not open: PortalLogin is then not called and cannot set a
        // code.
        uint16_t error = PORTAL_ERROR_CREDENTIALS;
        const std::u16string user = RealmportalText(words[1]);
        std::u16string password;
        const bool opened = RealmportalOpen(user, words[2], seen, &password);
        bool needsSecond = false;
        const bool ok =
            opened && accounts->PortalLogin(user, password, userId, &error, &needsSecond);
        MemWipe(password.data(), password.size() * sizeof(char16_t));
        // Leaves before the key is stored, so a failed log-in keeps the session key of an earlier
        // one.
        if (!ok)
            return "ERR " + std::to_string(error);
        (*sessionKeys)[std::string(reinterpret_cast<const char*>(userId), 16)] = sessionKey;
        // A user with a second authentication: the log-in waits for it.
        if (needsSecond)
            return "SECOND " + Hex(userId, 16) + " " + std::to_string(REALM_SECOND_AUTH_REASON);
        return "OK " + Hex(userId, 16);
    }
    // The code comes sealed as the password does: "user:code".
    if (words[0] == "AUTH2" && words.size() >= 3 && Unhex(words[1], &id) && id.size() == 16) {
        const uint8_t* userId = reinterpret_cast<const uint8_t*>(id.data());
        const std::u16string user = accounts->PortalUserName(userId);
        std::u16string code;
        // The block must name the user that the id belongs to. When no name is found for the id,
        // the test stops before the block is marked as spent.
        const bool ok = !user.empty() && RealmportalOpen(user, words[2], seen, &code) &&
                        accounts->PortalSecondAuth(userId, code);
        MemWipe(code.data(), code.size() * sizeof(char16_t));
        if (!ok)
            return "ERR " + std::to_string(PORTAL_ERROR_CREDENTIALS);
        return "OK " + Hex(userId, 16);
    }
    // Each account name follows as one hexadecimal word; a user without accounts gets a bare "OK".
    if (words[0] == "LIST" && words.size() == 2 && Unhex(words[1], &id) && id.size() == 16) {
        std::string out = "OK";
        for (const std::u16string& a :
             accounts->GameAccounts(reinterpret_cast<const uint8_t*>(id.data())))
            out += " " + Hex(a.data(), a.size() * 2);
        return out;
    }
    // "TOKEN user-id account library-key": the token goes back sealed for
    // the library's fresh key, "OK service-key sealed".
    if (words[0] == "TOKEN" && words.size() == 4 && Unhex(words[1], &id) && id.size() == 16) {
        std::string libraryKey;
        if (!Unhex(words[3], &libraryKey) || libraryKey.size() != PORTAL_BOX_KEY_BYTES)
            return bad;
        const std::u16string account = RealmportalText(words[2]);
        // Without a stored session key no token is issued at all: the test below stops before
        // IssueToken.
        const auto session = sessionKeys->find(id);
        uint8_t token[PORTAL_BOX_TOKEN_BYTES];
        if (session == sessionKeys->end() ||
            !accounts->IssueToken(reinterpret_cast<const uint8_t*>(id.data()), account, token))
            return "ERR 44";
        uint8_t fresh[PORTAL_BOX_KEY_BYTES], servicePublic[PORTAL_BOX_KEY_BYTES],
            sealed[PORTAL_BOX_SEALED_BYTES];
        // getrandom can fail or return fewer bytes; either way the seal below is skipped.
        const bool made = getrandom(fresh, sizeof(fresh), 0) == ssize_t(sizeof(fresh));
        // Holds pointers into id and account, which both outlive the call.
        const PortalBoxContext context = {reinterpret_cast<const uint8_t*>(id.data()),
                                          account.data(), account.size() * 2};
        const bool ok = made && PortalBoxSeal(sealed, servicePublic, REALM_PORTAL_PRIVATE, fresh,
                                              reinterpret_cast<const uint8_t*>(libraryKey.data()),
                                              reinterpret_cast<const uint8_t*>(session->second.data()),
                                              token, context);
        MemWipe(fresh, sizeof(fresh));
        MemWipe(token, sizeof(token));
        if (!ok)
            return bad;
        return "OK " + Hex(servicePublic, sizeof(servicePublic)) + " " + Hex(sealed, sizeof(sealed));
    }
    return bad;
}

} // namespace

CRealmPortalService::CRealmPortalService(CRealmAccounts* accounts, uint32_t ip, unsigned port)
    : m_accounts(accounts), m_ip(ip), m_startPort(port)
{
}

CRealmPortalService::~CRealmPortalService()
{
    // Must happen here: once the base destructor runs, the set and the map are gone and
    // ServeSession can no longer be reached.
    Stop();
}

bool CRealmPortalService::Start()
{
    // One request a connection: answered on the accepting thread in turn.
    return StartServing(m_ip, m_startPort, true);
}

void CRealmPortalService::Stop()
{
    StopServing();
}

void CRealmPortalService::ServeSession(int fd, unsigned)
{
    std::string line;
    char c;
    // Ends at a newline, at 4096 characters, when the peer closes, or after 2 seconds without
    // data; the wait is for each byte, not for the line. Whatever arrived by then is answered.
    while (line.size() < 4096 && RealmWaitReadable(fd, 2000) && recv(fd, &c, 1, 0) == 1 &&
           c != '\n')
        line += c;
    std::vector<std::string> words;
    size_t at = 0;
    // "LIST 00ff": the space at 4 gives "LIST" and moves at to 5; no further space, so "00ff" runs
    // to the end. Two spaces in a row give an empty word, which counts.
    while (at < line.size()) {
        size_t space = line.find(' ', at);
        if (space == std::string::npos)
            space = line.size();
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    const std::string answer = Answer(m_accounts, &m_sealedSeen, &m_sessionKeys, words) + "\n";
    RealmSendAll(fd, answer.data(), unsigned(answer.size()));
    // Counts refused requests too, and only after the answer went out, so a client can have its
    // answer before Requests() shows it.
    ++m_requests;
}
