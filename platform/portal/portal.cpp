// The account portal's client library (a loadable module of our own): it
// talks to the portal service of the test realm over TCP on loopback and
// reports each step through the registered notification callback, on its
// own worker thread. It depends on nothing but the C++ library, the system
// and the SHA-256 of base/crypt compiled in, so that it can be loaded into
// any process.
//
// The service protocol is one request line per connection and one answer
// line: "LOGIN user credentials session-key", "AUTH2 userid sealed-code
// remember", "LIST userid", "TOKEN userid account key" answered by "OK ..."
// or "ERR code"; texts travel as hexadecimal UTF-16. Neither the password
// nor the second authentication's code travels: each request carries the
// sealed block the caller passes in its place (see PortalLogin), which only
// the holder of the log-in server's private key can open; the game token
// comes back sealed for a key made for its request and the one made for
// the log-in (see portalbox.h). The service is on a loopback address,
// always: any other is refused. Every buffer that held a request, an
// answer, a key or a token is wiped before it is freed.
#include "platform/portal/portal.h"
#include "platform/portal/portalbox.h"

#include "base/os/win32/exe/errassert.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex s_mutex;
std::condition_variable s_wake;
std::deque<std::function<void()>> s_work;
std::thread s_worker;
bool s_stop;
bool s_cancelled;
uint32_t s_ip = 0x7F000001;
unsigned s_port = 6600;
PortalNotifyProc s_notify;
void* s_notifyParam;
uint8_t s_userId[16];
// The secret half of the key made for the last log-in: the service seals
// the session's tokens for it too. Wiped at the next log-in and at the end.
uint8_t s_sessionSecret[PORTAL_BOX_KEY_BYTES];
std::vector<std::u16string> s_accounts;
std::vector<char16_t> s_accountNames; // PORTAL_ACCOUNT_CHARS per account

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

std::string HexText(const char16_t* text)
{
    size_t n = 0;
    while (text && text[n])
        ++n;
    return n ? Hex(text, n * 2) : "-";
}

bool Unhex(const std::string& hex, std::string* out)
{
    if (hex == "-") {
        out->clear();
        return true;
    }
    if (hex.size() % 2)
        return false;
    out->clear();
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

void Wipe(void* data, size_t bytes)
{
    PortalBoxWipe(data, bytes);
}

void Wipe(std::string* text)
{
    Wipe(text->data(), text->capacity());
}

void WipeWords(std::vector<std::string>* words)
{
    for (std::string& w : *words)
        Wipe(&w);
    words->clear();
}

bool IsLoopback(uint32_t ip)
{
    return ip >> 24 == 127;
}

// One request, one answer line; false when the service cannot be reached.
bool Ask(const std::string& request, std::vector<std::string>* words)
{
    words->clear();
    if (!IsLoopback(s_ip))
        return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(s_port));
    addr.sin_addr.s_addr = htonl(s_ip);
    std::string line = request + "\n";
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
              send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size());
    std::string answer;
    char c;
    while (ok && answer.size() < 65536) {
        ssize_t n = recv(fd, &c, 1, 0);
        if (n <= 0 || c == '\n')
            break;
        answer += c;
    }
    close(fd);
    Wipe(&line);
    WipeWords(words);
    size_t at = 0;
    while (at < answer.size()) {
        size_t space = answer.find(' ', at);
        if (space == std::string::npos)
            space = answer.size();
        words->push_back(answer.substr(at, space - at));
        at = space + 1;
    }
    Wipe(&answer);
    return ok && !words->empty();
}

void Notify(unsigned code, uint16_t error, uint32_t value = 0, const uint8_t* token = nullptr)
{
    PortalNotify record = {};
    record.error = error;
    record.value = value;
    if (token)
        std::memcpy(record.token, token, 16);
    PortalNotifyProc notify;
    void* param;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        record.accountCount = uint32_t(s_accounts.size());
        notify = s_notify;
        param = s_notifyParam;
    }
    if (notify)
        notify(code, &record, param);
    Wipe(&record, sizeof(record));
}

uint16_t ErrorOf(bool reached, const std::vector<std::string>& words)
{
    if (!reached)
        return PORTAL_ERROR_UNREACHABLE;
    if (words[0] == "OK")
        return 0;
    // A damaged answer reads as an unreachable service.
    char* end = nullptr;
    const unsigned long code = words.size() > 1 ? std::strtoul(words[1].c_str(), &end, 10) : 0;
    return uint16_t(end && !*end && code && code <= 0xffff ? code : PORTAL_ERROR_UNREACHABLE);
}

void Queue(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_worker.joinable()) {
        s_stop = false;
        s_worker = std::thread([] {
            for (;;) {
                std::function<void()> next;
                {
                    std::unique_lock<std::mutex> lock(s_mutex);
                    s_wake.wait(lock, [] { return s_stop || !s_work.empty(); });
                    if (s_work.empty())
                        return;
                    next = std::move(s_work.front());
                    s_work.pop_front();
                }
                next();
            }
        });
    }
    s_work.push_back(std::move(work));
    s_wake.notify_all();
}

// The credential block as its hexadecimal text: exactly
// PORTAL_SEALED_CHARS lower-case digits.
bool PortalSealedText(const char16_t* text, std::string* out)
{
    out->clear();
    for (unsigned i = 0; text && text[i]; ++i) {
        const char16_t c = text[i];
        if (i == PORTAL_SEALED_CHARS || !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
        out->push_back(char(c));
    }
    return out->size() == PORTAL_SEALED_CHARS;
}

} // namespace

extern "C" {

int PortalInitialize(unsigned port)
{
    s_ip = 0x7F000001;
    s_port = port;
    return 1;
}

int PortalInitializeWithParams(unsigned programId, unsigned, uint32_t ip, unsigned port,
                               const char16_t*)
{
    (void)programId;
    if (!IsLoopback(ip))
        return 0; // the service is on loopback, always
    s_ip = ip;
    s_port = port;
    return 1;
}

void PortalStartCleanup()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_work.clear();
    s_cancelled = true;
}

void PortalDestroy()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_stop = true;
        s_work.clear();
        s_notify = nullptr;
    }
    s_wake.notify_all();
    if (s_worker.joinable())
        s_worker.join();
    Wipe(s_sessionSecret, sizeof(s_sessionSecret));
}

void PortalRegisterNotify(PortalNotifyProc callback, void* param)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_notify = callback;
    s_notifyParam = param;
}

int PortalLogin(const char16_t* user, const char16_t* password, const char* language)
{
    (void)language;
    uint8_t sessionPublic[PORTAL_BOX_KEY_BYTES];
    bool keyed;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_cancelled = false;
        keyed = getrandom(s_sessionSecret, sizeof(s_sessionSecret), 0) ==
                ssize_t(sizeof(s_sessionSecret));
        PortalBoxPublic(sessionPublic, s_sessionSecret);
    }
    // Anything but a sealed block (a password in clear, say) is refused
    // here and never sent.
    std::string sealed;
    if (!PortalSealedText(password, &sealed) || !keyed) {
        Wipe(&sealed);
        Queue([keyed] {
            Notify(PORTAL_NOTIFY_LOGIN, keyed ? PORTAL_ERROR_CREDENTIALS : PORTAL_ERROR_UNREACHABLE);
        });
        return 0;
    }
    std::string request =
        "LOGIN " + HexText(user) + " " + sealed + " " + Hex(sessionPublic, sizeof(sessionPublic));
    Wipe(&sealed);
    Queue([request]() mutable {
        std::vector<std::string> words;
        const bool reached = Ask(request, &words);
        Wipe(&request);
        // The service may ask for a second authentication first: "SECOND
        // <user id> <reason>".
        const bool second = reached && words.size() == 3 && words[0] == "SECOND";
        const uint16_t error = second ? 0 : ErrorOf(reached, words);
        std::string id;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_cancelled)
                return;
            if (!error && words.size() > 1 && Unhex(words[1], &id) && id.size() == 16)
                std::memcpy(s_userId, id.data(), 16);
        }
        Wipe(&id);
        if (second) {
            char* end = nullptr;
            const unsigned long reason = std::strtoul(words[2].c_str(), &end, 10);
            WipeWords(&words);
            Notify(PORTAL_NOTIFY_SECONDARY_AUTH, 0, uint32_t(reason));
            return;
        }
        WipeWords(&words);
        Notify(PORTAL_NOTIFY_LOGIN, error);
    });
    Wipe(&request);
    return 1;
}

// The second authentication's code goes to the service sealed as the
// password is ("user:code" with the log-in server's key: record is that
// block as PORTAL_SEALED_CHARS hexadecimal digits, a wide text); the
// service's answer completes the log-in or refuses it. Anything else (a
// code in clear) is refused here and never sent.
int PortalLoginSecondaryAuth(const void* record, uint32_t value)
{
    std::string sealed;
    if (!PortalSealedText(static_cast<const char16_t*>(record), &sealed)) {
        Wipe(&sealed);
        Queue([] { Notify(PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_CREDENTIALS); });
        return 0;
    }
    std::string request;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_cancelled = false;
        request = "AUTH2 " + Hex(s_userId, 16);
    }
    request += " " + sealed + " " + std::to_string(value ? 1 : 0);
    Wipe(&sealed);
    Queue([request]() mutable {
        std::vector<std::string> words;
        const bool reached = Ask(request, &words);
        Wipe(&request);
        const uint16_t error = ErrorOf(reached, words);
        WipeWords(&words);
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_cancelled)
                return;
        }
        Notify(PORTAL_NOTIFY_LOGIN, error);
    });
    Wipe(&request);
    return 1;
}

void PortalGetUserId(uint8_t userId[16])
{
    std::lock_guard<std::mutex> lock(s_mutex);
    std::memcpy(userId, s_userId, 16);
}

int PortalListGameAccounts(const char16_t*)
{
    Queue([] {
        std::string request;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            request = "LIST " + Hex(s_userId, 16);
        }
        std::vector<std::string> words;
        const uint16_t error = ErrorOf(Ask(request, &words), words);
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_accounts.clear();
            for (size_t i = 1; !error && i < words.size(); ++i) {
                std::string bytes;
                if (Unhex(words[i], &bytes))
                    s_accounts.emplace_back(reinterpret_cast<const char16_t*>(bytes.data()),
                                            bytes.size() / 2);
            }
        }
        Notify(PORTAL_NOTIFY_GAME_ACCOUNTS, error);
    });
    return 1;
}

// The token never travels in clear: the request carries the public half of
// a key made for this exchange, and the service's answer carries the token
// sealed for it (portalbox.h); an answer that does not open is refused.
int PortalRequestGameToken(const char16_t* account)
{
    std::string name = HexText(account);
    std::u16string accountText = account ? account : u"";
    Queue([name, accountText] {
        uint8_t secret[PORTAL_BOX_KEY_BYTES] = {}, publicKey[PORTAL_BOX_KEY_BYTES];
        uint16_t error = 0;
        if (getrandom(secret, sizeof(secret), 0) != ssize_t(sizeof(secret)))
            error = PORTAL_ERROR_UNREACHABLE;
        PortalBoxPublic(publicKey, secret);
        std::string request;
        uint8_t userId[16], session[PORTAL_BOX_KEY_BYTES];
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            std::memcpy(userId, s_userId, 16);
            std::memcpy(session, s_sessionSecret, sizeof(session));
        }
        request = "TOKEN " + Hex(userId, 16) + " " + name + " " + Hex(publicKey, sizeof(publicKey));
        std::vector<std::string> words;
        if (!error)
            error = ErrorOf(Ask(request, &words), words);
        Wipe(&request);
        uint8_t token[PORTAL_BOX_TOKEN_BYTES] = {};
        std::string servicePublic, sealed;
        if (!error) {
            const PortalBoxContext context = {userId, accountText.data(), accountText.size() * 2};
            const bool opened =
                words.size() == 3 && Unhex(words[1], &servicePublic) &&
                servicePublic.size() == PORTAL_BOX_KEY_BYTES && Unhex(words[2], &sealed) &&
                sealed.size() == PORTAL_BOX_SEALED_BYTES &&
                PortalBoxOpen(token, reinterpret_cast<const uint8_t*>(sealed.data()),
                              reinterpret_cast<const uint8_t*>(servicePublic.data()), secret,
                              session, PORTAL_BOX_SERVICE_KEY, context);
            if (!opened)
                error = PORTAL_ERROR_UNREACHABLE;
        }
        Wipe(secret, sizeof(secret));
        Wipe(session, sizeof(session));
        Wipe(&sealed);
        WipeWords(&words);
        Notify(PORTAL_NOTIFY_GAME_TOKEN, error, 0, error ? nullptr : token);
        Wipe(token, sizeof(token));
    });
    return 1;
}

void PortalCancelLogin()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_cancelled = true;
}

int PortalGetGameAccountList(PortalAccountList* list)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_accountNames.assign(s_accounts.size() * PORTAL_ACCOUNT_CHARS + 1, 0);
    for (size_t i = 0; i < s_accounts.size(); ++i)
        s_accounts[i].copy(&s_accountNames[i * PORTAL_ACCOUNT_CHARS], PORTAL_ACCOUNT_CHARS - 1);
    list->count = uint32_t(s_accounts.size());
    list->names = reinterpret_cast<const char16_t(*)[PORTAL_ACCOUNT_CHARS]>(s_accountNames.data());
    return 1;
}

} // extern "C"

// The SHA-256 compiled in checks its arguments; a failed check ends the
// process as the program's own would (the library's copy is hidden).
void ErrAssert(const char* expression, const char* path, unsigned line)
{
    std::fprintf(stderr, "Portal library: assertion failed: %s (%s:%u)\n", expression,
                 path ? path : "", line);
    std::abort();
}
