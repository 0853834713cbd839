#include "tools/realm/realmportal.h"

#include "tools/realm/realmnet.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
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
        out->push_back(char(hi << 4 | lo));
    }
    return true;
}

std::u16string RealmportalText(const std::string& hex)
{
    std::string bytes;
    if (!Unhex(hex, &bytes))
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

std::string Answer(CRealmAccounts* accounts, const std::vector<std::string>& words)
{
    const std::string bad = "ERR 50";
    if (words.empty())
        return bad;
    std::string id;
    if (words[0] == "LOGIN" && words.size() == 3) {
        uint8_t userId[16];
        uint16_t error = 0;
        if (!accounts->PortalLogin(RealmportalText(words[1]), RealmportalText(words[2]), userId, &error))
            return "ERR " + std::to_string(error);
        return "OK " + Hex(userId, 16);
    }
    if (words[0] == "LIST" && words.size() == 2 && Unhex(words[1], &id) && id.size() == 16) {
        std::string out = "OK";
        for (const std::u16string& a :
             accounts->GameAccounts(reinterpret_cast<const uint8_t*>(id.data())))
            out += " " + Hex(a.data(), a.size() * 2);
        return out;
    }
    if (words[0] == "TOKEN" && words.size() == 3 && Unhex(words[1], &id) && id.size() == 16) {
        uint8_t token[16];
        if (!accounts->IssueToken(reinterpret_cast<const uint8_t*>(id.data()), RealmportalText(words[2]),
                                  token))
            return "ERR 44";
        return "OK " + Hex(token, 16);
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
    while (line.size() < 4096 && RealmWaitReadable(fd, 2000) && recv(fd, &c, 1, 0) == 1 &&
           c != '\n')
        line += c;
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t space = line.find(' ', at);
        if (space == std::string::npos)
            space = line.size();
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    const std::string answer = Answer(m_accounts, words) + "\n";
    RealmSendAll(fd, answer.data(), unsigned(answer.size()));
    ++m_requests;
}
