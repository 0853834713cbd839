// Portal log-in end to end: the project's portal library written from a
// test archive, checked against its pinned SHA-256 and loaded, driving the
// test realm's portal service and log-in server; every notification path,
// and the loader's refusals.
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcportal.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "net/msg/msgutil.h"
#include "net/services/vrlencrypt/vrlencrypt.h"
#include "engine/event/evtint.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmportal.h"
#include "platform/portal/portalbox.h"
#include "tests/support/wait/testwait.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the client's portal log-in against servers running on loopback inside the test process.
// The fixture puts the built library into a fresh archive, fills one account store that both
// servers share, and steps an event context on the test thread. Client notices pass through the
// message handler into a global list, from which LoginError takes them in order. Where the bytes
// on the wire matter, a relay sits between library and service and records them. Some tests leave
// the client out and call the library through dlsym or the account store directly.
const unsigned PORTAL_WAIT_MS = 30000;

// Pairs of notice code and payload, in order of arrival. SetUp empties the list, and LoginError
// walks it with m_taken.
std::vector<std::pair<uint32_t, std::string>> s_portalNotices;

void PortalOnMessage(const EventHdr* header, const void* data)
{
    // The message starts with three 32-bit words, 12 bytes. The second is the notice code and the
    // third the payload length. They are copied out with memcpy, so the data needs no particular
    // alignment.
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    if (head[1] != GC_NOTIFY_LOGIN && head[1] != GC_NOTIFY_PORTAL_STEP)
        return;
    // The stated length is capped by what the message really holds after the 12-byte head: with
    // 100 stated and 20 bytes in all, 8 are kept.
    const unsigned bytes = std::min<unsigned>(head[2], header->bytes - 12);
    s_portalNotices.push_back({head[1], std::string(static_cast<const char*>(data) + 12, bytes)});
}

// EventContextInit is given a start handler, but these tests have nothing to do at that point.
void PortalOnStart(const EventHdr*, const void*) {}

// Guards s_portalLog, because a line can be logged by a thread other than the one searching the
// list.
std::mutex s_portalLogMutex;
std::vector<std::u16string> s_portalLog;

void PortalLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> lock(s_portalLogMutex);
    s_portalLog.push_back(text);
}

// Waits for a log line holding the text.
bool PortalLogged(const std::u16string& text)
{
    // The line may be logged after the call that causes it has returned, so the search is repeated
    // until the deadline instead of being made once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PORTAL_WAIT_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(s_portalLogMutex);
            for (const std::u16string& line : s_portalLog)
                if (line.find(text) != std::u16string::npos)
                    return true;
        }
        // The lock's block has ended by now, so the sink can add lines while this thread sleeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string LibraryBytes()
{
    // Read in binary mode, since the archive copy must match the pinned hash byte for byte. If the
    // file can't be opened the result is an empty string, which the size check in SetUp catches.
    std::ifstream in(TL_BINARY_DIR "/libtlportal.so", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A loopback relay between the portal library and the portal service that
// keeps every byte it passes, both ways.
class CGcportalRelay : public CRealmServer
{
  public:
    explicit CGcportalRelay(unsigned targetPort) : m_target(targetPort) {}
    // Serving stops here and not in the base destructor, because ServeSession is an override that
    // uses this class's members, and these are gone by the time the base destructor runs.
    ~CGcportalRelay() override { StopServing(); }
    bool Start() { return StartServing(0x7F000001, 0, true); }
    std::string Capture()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_capture;
    }
    // From now on the answers to token requests reach the library with one
    // hexadecimal digit changed.
    void TamperTokenAnswers(bool on) { m_tamper = on; }
    // The first request line the library sent.
    std::string FirstRequest()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_firstRequest;
    }

  private:
    // Carries one session: opens its own connection to the target, then copies bytes both ways
    // until both sides have closed or the server is stopping. Index 0 is the library's side and
    // index 1 the service's.
    void ServeSession(int fd, unsigned) override
    {
        int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(m_target));
        addr.sin_addr.s_addr = htonl(0x7F000001);
        if (out < 0 || connect(out, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            if (out >= 0)
                close(out);
            return;
        }
        // Holds only what the library sent in this session. It tells the relay which kind of
        // request an answer belongs to, and becomes m_firstRequest if no earlier session filled
        // that.
        std::string request;
        pollfd fds[2] = {{fd, POLLIN, 0}, {out, POLLIN, 0}};
        bool open[2] = {true, true};
        while ((open[0] || open[1]) && !m_stop) {
            // The 100 ms limit lets the loop look at m_stop even when neither side sends anything;
            // otherwise an idle session would hold up the shutdown.
            if (poll(fds, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                // poll can go on reporting a hang-up for a closed side even with its events set to
                // 0, so the open flag is what keeps that side from being read again.
                if (!open[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = recv(fds[i].fd, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    open[i] = false;
                    fds[i].events = 0;
                    // Only the sending half toward the other side is closed. A library that has
                    // finished its request can thus still receive the answer through the opposite
                    // direction.
                    shutdown(fds[1 - i].fd, SHUT_WR);
                    continue;
                }
                // Only bytes from the service are changed, and only in a session whose request
                // began with the six characters "TOKEN ". Log-ins pass untouched while tampering
                // is on.
                if (i == 1 && m_tamper && request.compare(0, 6, "TOKEN ") == 0) {
                    const char* end = static_cast<const char*>(std::memchr(buffer, '\n', size_t(n)));
                    // Picks the byte before the newline, or the last byte of the chunk when it
                    // holds no newline. An answer ending in "a3" and a newline ends in "a0"
                    // instead; a final 0 becomes 1, so the digit changes in either case. A chunk
                    // starting with the newline gives -1 and is left alone.
                    const ssize_t last = (end ? end - buffer : n) - 1;
                    if (last >= 0)
                        buffer[last] = buffer[last] == '0' ? '1' : '0';
                }
                RealmSendAll(fds[1 - i].fd, buffer, unsigned(n));
                std::lock_guard<std::mutex> lock(m_mutex);
                m_capture.append(buffer, size_t(n));
                if (i == 0)
                    request.append(buffer, size_t(n));
            }
        }
        close(out);
        // The request is stored when its session ends, so FirstRequest returns an empty string
        // until one has finished. Later sessions do not replace it.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_firstRequest.empty())
            m_firstRequest = request;
    }

    unsigned m_target;
    std::atomic<bool> m_tamper{false};
    // Both are written by session threads and read by the test thread, so each access holds
    // m_mutex.
    std::string m_capture, m_firstRequest;
};

// Writes two digits for each byte, high half first: byte 0x4A gives "4a", or "4A" with upper set.
// The loop variable is unsigned so that a byte of 0x80 or more shifts to an index from 8 to 15 and
// not to a negative one.
std::string GcportalHex(const std::string& bytes, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Sends one request line to a port on loopback; the answer line.
std::string GcportalAsk(unsigned port, const std::string& line)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(0x7F000001);
    // Stays empty if connecting or sending fails, so callers see a failure as an answer that
    // doesn't match. The line must bring its own newline, as none is added here.
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        RealmSendAll(fd, line.data(), unsigned(line.size()))) {
        char c;
        // Reads byte by byte up to the newline, which is dropped, so an answer compares equal to
        // "ERR 42" exactly. Each byte may take up to 5 seconds; a timeout or a closed connection
        // ends the answer early.
        while (RealmWaitReadable(fd, 5000) && recv(fd, &c, 1, 0) == 1 && c != '\n')
            answer += c;
    }
    close(fd);
    return answer;
}

// Sets up what every test here shares: a runtime folder, an archive holding the library, the
// accounts and an event context. The servers are not started in SetUp, since several tests put a
// relay between them or leave the portal service out. Start() does the plain case.
class GcPortalTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_portalNotices.clear();
        // A private runtime folder of the test's own.
        m_runtime = m_dir.Posix("run");
        ASSERT_EQ(mkdir(m_runtime.c_str(), 0700), 0);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_oldRuntime = old ? old : "";
        // The client places its copy of the library in this folder, where the tests look for
        // libtlportal.so. Pointing the variable at the test's own directory keeps the user's real
        // runtime folder out of it.
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);

        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        const std::string library = LibraryBytes();
        // Stops the test here if the library was not built or could not be read, instead of
        // letting it fail later as a load error.
        ASSERT_GT(library.size(), 1000u);
        // The library is stored under the file number the client's loader uses. The stream is
        // closed before any test starts the client.
        HFile file = FileOpenStream(m_archive, GC_PORTAL_FILE_ID, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, library.data(), uint32_t(library.size()));
        HandleClose(file);

        // The portal users cover the outcomes of a log-in: one game account, two, none, and a user
        // whose log-in is answered with error 7. The first game account has two characters, so a
        // test can ask for the one that isn't first.
        m_accounts.AddAccount(u"ann@example.org", u"secret", {u"Ann Bell", u"Cor Dale"});
        m_accounts.AddAccount(u"bob@example.org", u"secret");
        m_accounts.AddPortalUser(u"ann", u"pw", {u"ann@example.org"});
        m_accounts.AddPortalUser(u"two", u"pw", {u"ann@example.org", u"bob@example.org"});
        m_accounts.AddPortalUser(u"none", u"pw", {});
        m_accounts.AddPortalUser(u"locked", u"pw", {u"ann@example.org"}, 7);

        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, PortalOnStart, 0, nullptr, nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        EventSetHandler(EVENT_MESSAGE, PortalOnMessage, -1);
    }

    // Undoes SetUp in an order that matters: the client is closed first, while the context and
    // archive it works with still exist; then the context is run to its end, and the archive is
    // closed after that.
    void TearDown() override
    {
        GcApiClose();
        // The addresses are settings: the next test starts without them.
        GcConnSetAuthHost(u"");
        GcApiSetPortalAddress(nullptr);
        EventContextPostQuit();
        // After the quit request the context is stepped until it returns zero, so that work
        // already queued is finished before its property set is dropped.
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
        if (m_archive)
            HandleClose(m_archive);
        // An empty saved value stands for a variable that was not set. One that was set but empty
        // is therefore unset here too.
        if (m_oldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
    }

    // Starts both servers and then the client, in that order, because the ports are known only
    // once the servers run. The portal address carries its port in the text, while the log-in
    // server's port goes to GcApiInit.
    void Start()
    {
        m_portal = std::make_unique<CRealmPortalService>(&m_accounts);
        ASSERT_TRUE(m_portal->Start());
        m_auth = std::make_unique<CRealmAuthServer>(RealmAuthOptions{}, &m_accounts);
        ASSERT_TRUE(m_auth->Start());
        const std::u16string address = u"127.0.0.1:" + Number(m_portal->Port());
        GcApiSetPortalAddress(address.c_str());
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.1"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
    }

    static std::u16string Number(unsigned n)
    {
        // Decimal digits are ASCII, so widening each char gives the right UTF-16 text: 6600
        // becomes u"6600".
        std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }

    // The next log-in result's error (or, for GC_NOTIFY_PORTAL_STEP, the
    // next step's reason).
    uint32_t LoginError(uint32_t notice = GC_NOTIFY_LOGIN)
    {
        // The search starts after the last notice taken, so two log-ins in a row each get their
        // own result.
        const size_t seen = m_taken;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PORTAL_WAIT_MS);
        while (std::chrono::steady_clock::now() < deadline) {
            for (size_t i = seen; i < s_portalNotices.size(); ++i)
                if (s_portalNotices[i].first == notice) {
                    // Notices of other kinds before the match are passed over for good. With a
                    // step at index 0 and a log-in result at 1, asking for the log-in result sets
                    // m_taken to 2, and the step can't be fetched afterwards.
                    m_taken = i + 1;
                    uint32_t error;
                    // The first four bytes of the payload hold the error, or for a portal step its
                    // reason.
                    std::memcpy(&error, s_portalNotices[i].second.data(), 4);
                    return error;
                }
            // The wait has to step the context itself, as no other thread does; the client's
            // notices reach the handler through it.
            EventContextStep(m_context, ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Marks a timeout. It matches none of the error codes the tests expect, so a missing
        // notice fails an equality check.
        return 0xdeadbeef;
    }

    CTestDir m_dir;
    std::string m_runtime, m_oldRuntime;
    HArchive m_archive = {};
    // Declared before the two servers, which keep a pointer to it. Members are destroyed in
    // reverse order, so the servers go first.
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmPortalService> m_portal;
    std::unique_ptr<CRealmAuthServer> m_auth;
    EventContext* m_context = nullptr;
    // Index of the first notice in s_portalNotices not yet taken. It starts at 0 for each test, as
    // gtest builds a new fixture object and SetUp clears the list.
    size_t m_taken = 0;
};

} // namespace

// Runs the log-in outcomes one after another on a single client, then the calls that need a
// completed log-in, and closes the client to see its library copy removed.
TEST_F(GcPortalTest, NotificationPaths)
{
    Start();
    ASSERT_TRUE(GcPortalIsLoaded());
    const std::string path = m_runtime + "/libtlportal.so";
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the copy is open to its owner
    // and to nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The successful log-in has to stay last. The character, account name and token checks after
    // the loop rely on the session it leaves behind.
    struct
    {
        const char16_t* user;
        const char16_t* password;
        uint32_t error;
    } cases[] = {
        {u"ann", u"wrong", GC_LOGIN_ERROR_PORTAL}, // the portal's 42
        {u"locked", u"pw", 7},
        {u"none", u"pw", GC_LOGIN_ERROR_NO_ACCOUNT},
        {u"two", u"pw", GC_LOGIN_ERROR_TOO_MANY_ACCOUNTS},
        {u"ann", u"pw", 0},
    };
    for (const auto& c : cases) {
        GcApiLogin(c.user, c.password, u"Cor Dale");
        // The first three characters of the user name label a failure, so a name added to the
        // table needs at least three.
        EXPECT_EQ(LoginError(), c.error) << std::string(c.user, c.user + 3);
    }
    // Cor Dale is the second character of the account, so this shows that the requested name was
    // used and not simply the first one.
    EXPECT_EQ(std::u16string(GcApiGetCurrentCharacter()), u"Cor Dale");
    // The last good address is kept in the archive; the machine identifier
    // (made once per run) stays the same.
    EXPECT_TRUE(FileArchiveQueryStream(m_archive, 2, 2));
    uint8_t id1[16], id2[16];
    GcApiGetMachineId(id1);
    GcApiGetMachineId(id2);
    EXPECT_EQ(std::memcmp(id1, id2, 16), 0);
    char16_t account[64];
    GcApiGetAccountName(account, 64);
    EXPECT_EQ(std::u16string(account), u"ann@example.org");

    // Without a password the game token is asked for at once: the portal
    // service sees one request (no log-in, no list).
    const unsigned before = m_portal->Requests();
    GcApiLogin(nullptr, nullptr, nullptr);
    EXPECT_EQ(LoginError(), 0u);
    EXPECT_EQ(m_portal->Requests(), before + 1);

    // The choose-account dialog picks an account the user does not have.
    GcApiPortalSelectAccount(u"carl@example.org");
    EXPECT_EQ(LoginError(), 44u);

    // The second authentication's code goes to the portal service; without
    // one the library refuses it as a failed log-in.
    GcApiPortalSecondaryAuth(nullptr, 9);
    EXPECT_EQ(LoginError(), GC_LOGIN_ERROR_PORTAL);

    // The copy goes away with the network client.
    GcApiClose();
    EXPECT_NE(stat(path.c_str(), &info), 0);
}

// Tries the password first in clear on the library itself, then through the client, and searches
// all that the relay recorded. The user is added here so that the password is a string unlikely to
// turn up in the capture by chance.
TEST_F(GcPortalTest, ThePasswordNeverCrossesTheNetwork)
{
    // The library is pointed at a relay that records the exchange.
    static const char16_t PASSWORD[] = u"Pz8secretRelay";
    m_accounts.AddPortalUser(u"carol", PASSWORD, {u"ann@example.org"});
    m_portal = std::make_unique<CRealmPortalService>(&m_accounts);
    ASSERT_TRUE(m_portal->Start());
    CGcportalRelay relay(m_portal->Port());
    ASSERT_TRUE(relay.Start());
    m_auth = std::make_unique<CRealmAuthServer>(RealmAuthOptions{}, &m_accounts);
    ASSERT_TRUE(m_auth->Start());
    // The library itself refuses a password in clear: nothing is sent.
    {
        void* module = dlopen(TL_BINARY_DIR "/libtlportal.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(module) << dlerror();
        auto init = reinterpret_cast<decltype(&PortalInitializeWithParams)>(
            dlsym(module, "PortalInitializeWithParams"));
        auto notify = reinterpret_cast<decltype(&PortalRegisterNotify)>(
            dlsym(module, "PortalRegisterNotify"));
        auto login = reinterpret_cast<decltype(&PortalLogin)>(dlsym(module, "PortalLogin"));
        auto destroy = reinterpret_cast<decltype(&PortalDestroy)>(dlsym(module, "PortalDestroy"));
        ASSERT_TRUE(init && notify && login && destroy);
        init(0, 0, 0x7F000001, relay.Port(), u"");
        // Static, because the callback is a lambda without captures and can reach nothing local.
        // -1 means that no notice has come yet; the record's error is unsigned, so a real one is 0
        // or more.
        static std::atomic<int> s_error{-1};
        notify(
            [](unsigned code, const PortalNotify* record, void*) {
                if (code == PORTAL_NOTIFY_LOGIN)
                    s_error = record->error;
            },
            nullptr);
        // The refusal shows twice: the call returns 0, and the notice callback gets the
        // credentials error.
        EXPECT_EQ(login(u"carol", PASSWORD, nullptr), 0);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(PORTAL_WAIT_MS);
        while (s_error < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(s_error, PORTAL_ERROR_CREDENTIALS);
        // The library is shut down before dlclose, since its code may be unmapped once the handle
        // is closed.
        destroy();
        dlclose(module);
        // Not even a connection was opened, which is stronger than finding no password in the
        // capture.
        EXPECT_EQ(relay.Sessions(), 0u);
    }

    // The client is set up by hand here because Start() would give it the service's own port and
    // bypass the relay.
    GcApiSetPortalAddress((u"127.0.0.1:" + Number(relay.Port())).c_str());
    ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.1"));
    EXPECT_FALSE(GcApiIsAuthConnected());
    ASSERT_TRUE(GcApiInit(m_auth->Port()));
    ASSERT_TRUE(GcPortalIsLoaded());
    GcApiLogin(u"carol", PASSWORD, u"Ann Bell");
    EXPECT_EQ(LoginError(), 0u);
    EXPECT_TRUE(GcApiIsAuthConnected());

    // No run of the password's bytes, as text or as hexadecimal digits.
    const std::string capture = relay.Capture();
    // Makes sure the log-in really went through the relay. With an empty capture the searches
    // below would pass without proving anything.
    ASSERT_NE(capture.find("LOGIN "), std::string::npos);
    // The password is searched for as single bytes and as UTF-16, each raw and as digits. Its
    // first letter P is 50 in hexadecimal, and as little-endian UTF-16 it is 5000, so one form
    // would not be found by searching for the other.
    const std::u16string wide = PASSWORD;
    const std::string narrow(wide.begin(), wide.end());
    const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    for (const std::string& run :
         {narrow, utf16, GcportalHex(narrow, false), GcportalHex(narrow, true),
          GcportalHex(utf16, false), GcportalHex(utf16, true)})
        EXPECT_EQ(capture.find(run), std::string::npos) << run;

    // The recorded log-in, sent again, is refused.
    const std::string request = relay.FirstRequest();
    ASSERT_EQ(request.compare(0, 6, "LOGIN "), 0);
    // Sent straight to the service, byte for byte as recorded. The answer carries 42, the same
    // portal code a wrong password gets.
    EXPECT_EQ(GcportalAsk(m_portal->Port(), request), "ERR 42");
}

// Puts the library in place before the client starts, and starts no portal service. Loading and
// reaching the service are separate: the library loads, and the failure shows only when a log-in
// is tried.
TEST_F(GcPortalTest, UnreachableServiceAndAnIdenticalCopy)
{
    // An identical copy already in place is used as it is.
    const std::string path = m_runtime + "/libtlportal.so";
    {
        const std::string library = LibraryBytes();
        std::ofstream out(path, std::ios::binary);
        out.write(library.data(), std::streamsize(library.size()));
    }
    chmod(path.c_str(), 0700);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    m_auth = std::make_unique<CRealmAuthServer>(RealmAuthOptions{}, &m_accounts);
    ASSERT_TRUE(m_auth->Start());
    GcApiSetPortalAddress(u"127.0.0.1:1"); // nothing listens there
    ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.1"));
    ASSERT_TRUE(GcApiInit(m_auth->Port()));
    ASSERT_TRUE(GcPortalIsLoaded());
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A copy replaced by a new file would have another inode, and one rewritten in place another
    // modification time, so the two checks together cover both ways.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    GcApiLogin(u"ann", u"pw", u"");
    EXPECT_EQ(LoginError(), PORTAL_ERROR_UNREACHABLE);
}

// Changes the hash the client expects and leaves the library as it is, which gives the same
// mismatch as a changed library would.
TEST_F(GcPortalTest, ALibraryWithAnotherHashIsNeverLoaded)
{
    uint8_t pinned[32];
    // Kept to be put back at the end, as the hash is a setting that outlives this test's client.
    GcPortalGetLibraryHash(pinned);
    uint8_t other[32];
    std::memcpy(other, pinned, 32);
    // Flips the lowest bit of the first byte, so the two hashes differ in one bit out of 256.
    other[0] ^= 1;
    uint8_t zero[32] = {};
    EXPECT_FALSE(GcPortalSetLibraryHash(zero));
    ASSERT_TRUE(GcPortalSetLibraryHash(other));
    // The hash must be set before this, because the library is checked while the client starts.
    // GcApiInit still succeeds without it; the log-in is what reports the missing portal.
    Start();
    EXPECT_FALSE(GcPortalIsLoaded());
    struct stat info;
    // The refused library leaves no copy in the runtime folder either.
    EXPECT_NE(stat((m_runtime + "/libtlportal.so").c_str(), &info), 0);
    GcApiLogin(u"ann", u"pw", u"");
    EXPECT_EQ(LoginError(), GC_LOGIN_ERROR_NO_PORTAL);
    // Without this, later tests in the same process would find their library refused.
    GcPortalSetLibraryHash(pinned);
}

// The second authentication's code travels sealed as the password does,
// and five wrong codes end the log-in attempt: the right code is refused
// after them until the next log-in.
TEST_F(GcPortalTest, TheSecondCodeTravelsSealedAndFiveWrongCodesEndTheAttempt)
{
    static const char16_t CODE[] = u"97531";
    m_accounts.AddPortalUser(u"sam", u"pw", {u"ann@example.org"});
    // With a second code set, the password alone doesn't complete the log-in: the client reports a
    // portal step and waits for the code.
    m_accounts.SetPortalSecondCode(u"sam", CODE);
    m_portal = std::make_unique<CRealmPortalService>(&m_accounts);
    ASSERT_TRUE(m_portal->Start());
    CGcportalRelay relay(m_portal->Port());
    ASSERT_TRUE(relay.Start());
    m_auth = std::make_unique<CRealmAuthServer>(RealmAuthOptions{}, &m_accounts);
    ASSERT_TRUE(m_auth->Start());
    GcApiSetPortalAddress((u"127.0.0.1:" + Number(relay.Port())).c_str());
    ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.1"));
    ASSERT_TRUE(GcApiInit(m_auth->Port()));
    ASSERT_TRUE(GcPortalIsLoaded());

    GcApiLogin(u"sam", u"pw", u"Ann Bell");
    // Any reason will do here; the value compared against is the one LoginError returns on a
    // timeout.
    ASSERT_NE(LoginError(GC_NOTIFY_PORTAL_STEP), 0xdeadbeef);
    // Each wrong code is answered before the next is sent, so the service counts exactly five.
    for (int i = 0; i < 5; ++i) {
        GcApiPortalSecondaryAuth(u"11111", 0);
        EXPECT_EQ(LoginError(), GC_LOGIN_ERROR_PORTAL) << i;
    }
    GcApiPortalSecondaryAuth(CODE, 0);
    EXPECT_EQ(LoginError(), GC_LOGIN_ERROR_PORTAL) << "the attempt ended with the fifth";

    // A new log-in begins a new attempt, and the same code that was just refused is now accepted.
    GcApiLogin(u"sam", u"pw", u"Ann Bell");
    ASSERT_NE(LoginError(GC_NOTIFY_PORTAL_STEP), 0xdeadbeef);
    GcApiPortalSecondaryAuth(CODE, 0);
    EXPECT_EQ(LoginError(), 0u);

    // No run of the code, as text or hexadecimal digits, crossed the relay.
    const std::string capture = relay.Capture();
    ASSERT_NE(capture.find("AUTH2 "), std::string::npos);
    const std::u16string wide = CODE;
    const std::string narrow(wide.begin(), wide.end());
    const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    // The upper-case forms are left out because they would be the same: the digits 97531 are
    // 3937353331 in hexadecimal, with no letters in it, and the UTF-16 form only adds zeros.
    for (const std::string& run :
         {narrow, utf16, GcportalHex(narrow, false), GcportalHex(utf16, false)})
        EXPECT_EQ(capture.find(run), std::string::npos) << run;
}

// The portal service hands a game token only to a completed log-in: a user
// id alone, or one whose last log-in failed, gets none.
TEST_F(GcPortalTest, AGameTokenNeedsACompletedLogIn)
{
    uint8_t userId[16], token[16];
    uint16_t error = 0;
    // Works on the account store alone, with no server or client, so the result depends on the
    // store's own rules.
    ASSERT_TRUE(m_accounts.PortalLogin(u"ann", u"pw", userId, &error));
    EXPECT_TRUE(m_accounts.IssueToken(userId, u"ann@example.org", token));
    // The same user now fails a log-in. The earlier success no longer counts, so the token call
    // that worked two lines above is refused, and the account list comes back empty.
    EXPECT_FALSE(m_accounts.PortalLogin(u"ann", u"wrong", userId, &error));
    EXPECT_FALSE(m_accounts.IssueToken(userId, u"ann@example.org", token));
    EXPECT_TRUE(m_accounts.GameAccounts(userId).empty());
}

// The built-in keys are the test realm's: the library talks to a loopback
// service only, and the client neither seals a password for a portal
// elsewhere nor connects to a log-in server elsewhere while the built-in
// keys are set, saying so in the log.
TEST_F(GcPortalTest, TheBuiltInKeysServeLoopbackAddressesOnly)
{
    {
        void* module = dlopen(TL_BINARY_DIR "/libtlportal.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(module) << dlerror();
        auto init = reinterpret_cast<decltype(&PortalInitializeWithParams)>(
            dlsym(module, "PortalInitializeWithParams"));
        ASSERT_TRUE(init);
        // The address is a number in host order, first part in the highest byte. A refused call
        // returns 0 and does not keep the next one, for loopback, from returning 1.
        EXPECT_EQ(init(0, 0, 0x0A010203, 6600, u""), 0); // 10.1.2.3
        EXPECT_EQ(init(0, 0, 0x7F000001, 6600, u""), 1);
        dlclose(module);
    }
    EXPECT_TRUE(MsgDhIsBuiltInParams());
    EXPECT_TRUE(VrlIsBuiltInKey());
    // Emptied before the sink is added, so a line left from earlier can't satisfy the searches
    // below.
    s_portalLog.clear();
    LogAddSink(PortalLogSink);

    m_auth = std::make_unique<CRealmAuthServer>(RealmAuthOptions{}, &m_accounts);
    ASSERT_TRUE(m_auth->Start());
    GcApiSetPortalAddress(u"10.1.2.3:6600");
    ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.1"));
    ASSERT_TRUE(GcApiInit(m_auth->Port()));
    ASSERT_TRUE(GcPortalIsLoaded());
    GcApiLogin(u"ann", u"pw", u"");
    // The refusal reaches the caller as an unreachable service; the log line checked next is what
    // tells the actual reason.
    EXPECT_EQ(LoginError(), PORTAL_ERROR_UNREACHABLE);
    EXPECT_TRUE(PortalLogged(u"Portal log-in refused: no credential key"));
    // The client is closed so that the second half can start it again with other addresses.
    GcApiClose();

    // A log-in server elsewhere: refused before any connection.
    m_portal = std::make_unique<CRealmPortalService>(&m_accounts);
    ASSERT_TRUE(m_portal->Start());
    GcApiSetPortalAddress((u"127.0.0.1:" + Number(m_portal->Port())).c_str());
    // Setting the host and starting the client both succeed with an address elsewhere. The refusal
    // comes only when the log-in needs that server.
    ASSERT_TRUE(GcApiSetAuthHost(u"10.1.2.3"));
    ASSERT_TRUE(GcApiInit(m_auth->Port()));
    GcApiLogin(u"ann", u"pw", u"");
    EXPECT_NE(LoginError(), 0u);
    EXPECT_TRUE(PortalLogged(u"the log-in server 10.1.2.3 refused"));
    EXPECT_FALSE(GcApiIsAuthConnected());
    LogRemoveSink(PortalLogSink);
}

namespace {

// What the library reported, on its own thread.
struct CGcportalNotice
{
    unsigned code;
    uint16_t error;
    // The 16 token bytes, copied out of the record so that they stay valid after the callback
    // returns.
    std::vector<uint8_t> token;
};
std::mutex s_gcportalNoticeMutex;
std::vector<CGcportalNotice> s_gcportalLibraryNotices;

// Called on the library's thread while the test thread searches the list, so the notice is added
// under the lock.
void GcportalOnLibraryNotice(unsigned code, const PortalNotify* record, void*)
{
    std::lock_guard<std::mutex> lock(s_gcportalNoticeMutex);
    s_gcportalLibraryNotices.push_back(
        {code, record->error, std::vector<uint8_t>(record->token, record->token + 16)});
}

// The next notice of a code the library sends.
bool GcportalNextNotice(unsigned code, size_t* seen, CGcportalNotice* out)
{
    return TestWaitUntil([&] {
        std::lock_guard<std::mutex> lock(s_gcportalNoticeMutex);
        // The cursor moves past notices with other codes and past the match itself. With a log-in
        // notice at 0 and a token notice at 1, asking for the log-in leaves it at 1, ready for the
        // token. It belongs to the caller and must start at 0 when the list is cleared.
        for (; *seen < s_gcportalLibraryNotices.size(); ++*seen)
            if (s_gcportalLibraryNotices[*seen].code == code) {
                *out = s_gcportalLibraryNotices[(*seen)++];
                return true;
            }
        return false;
    });
}

} // namespace

// The game token never crosses the socket in clear: the library's request
// carries the public half of a fresh key, the service's answer the token
// sealed for it and for the key of the log-in, which the library opens into
// the very token the service issued. One who saw the exchange and asks with
// the user id and a key of its own gets a token it cannot open; an answer
// changed on the way is refused and gives no token.
TEST_F(GcPortalTest, TheGameTokenTravelsSealedAndAChangedAnswerIsRefused)
{
    m_portal = std::make_unique<CRealmPortalService>(&m_accounts);
    ASSERT_TRUE(m_portal->Start());
    CGcportalRelay relay(m_portal->Port());
    ASSERT_TRUE(relay.Start());
    void* module = dlopen(TL_BINARY_DIR "/libtlportal.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module) << dlerror();
    auto init = reinterpret_cast<decltype(&PortalInitializeWithParams)>(
        dlsym(module, "PortalInitializeWithParams"));
    auto notify =
        reinterpret_cast<decltype(&PortalRegisterNotify)>(dlsym(module, "PortalRegisterNotify"));
    auto login = reinterpret_cast<decltype(&PortalLogin)>(dlsym(module, "PortalLogin"));
    auto userIdOf = reinterpret_cast<decltype(&PortalGetUserId)>(dlsym(module, "PortalGetUserId"));
    auto requestToken =
        reinterpret_cast<decltype(&PortalRequestGameToken)>(dlsym(module, "PortalRequestGameToken"));
    auto destroy = reinterpret_cast<decltype(&PortalDestroy)>(dlsym(module, "PortalDestroy"));
    ASSERT_TRUE(init && notify && login && userIdOf && requestToken && destroy);
    s_gcportalLibraryNotices.clear();
    size_t seen = 0;
    ASSERT_EQ(init(0, 0, 0x7F000001, relay.Port(), u""), 1);
    notify(GcportalOnLibraryNotice, nullptr);

    uint8_t block[PORTAL_SEALED_BYTES];
    // The library takes the password only in sealed form, so the test does the sealing that the
    // client would otherwise do.
    ASSERT_EQ(VrlEncryptCredentials(sizeof(block), block, u"ann", u"pw"), sizeof(block));
    const std::string hex = GcportalHex(std::string(block, block + sizeof(block)), false);
    // The block goes to the library as text, two hexadecimal digits for each byte.
    const std::u16string sealed(hex.begin(), hex.end());
    ASSERT_EQ(login(u"ann", sealed.c_str(), nullptr), 1);
    CGcportalNotice notice;
    ASSERT_TRUE(GcportalNextNotice(PORTAL_NOTIFY_LOGIN, &seen, &notice));
    ASSERT_EQ(notice.error, 0u);
    uint8_t userId[16];
    // Read after the successful log-in. The token check and the hand-made request below both need
    // this id.
    userIdOf(userId);

    ASSERT_EQ(requestToken(u"ann@example.org"), 1);
    ASSERT_TRUE(GcportalNextNotice(PORTAL_NOTIFY_GAME_TOKEN, &seen, &notice));
    ASSERT_EQ(notice.error, 0u);
    const std::string token(notice.token.begin(), notice.token.end());
    const std::string capture = relay.Capture();
    ASSERT_NE(capture.find("TOKEN "), std::string::npos);
    // The token is searched for raw and in both letter cases, since its digits can include a to f.
    for (const std::string& run :
         {token, GcportalHex(token, false), GcportalHex(token, true)})
        EXPECT_EQ(capture.find(run), std::string::npos);
    std::u16string account;
    // The account store accepts the opened token and names its account, so the library got the
    // very bytes that were issued and not merely 16 bytes of something.
    EXPECT_TRUE(m_accounts.TakeToken(userId, notice.token.data(), &account));
    EXPECT_EQ(account, u"ann@example.org");

    // A key pair unrelated to the log-in: the private half is fixed and the public half is derived
    // from it.
    const uint8_t observer[32] = {77};
    uint8_t observerPublic[32];
    PortalBoxPublic(observerPublic, observer);
    const std::u16string name = u"ann@example.org";
    // Builds the request by hand with three hexadecimal words: 32 digits for the user id, 60 for
    // the 15 UTF-16 characters of the name, and 64 for the public key. It goes directly to the
    // service, not through the relay.
    const std::string answer = GcportalAsk(
        m_portal->Port(),
        "TOKEN " + GcportalHex(std::string(userId, userId + 16), false) + " " +
            GcportalHex(std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2),
                        false) +
            " " + GcportalHex(std::string(observerPublic, observerPublic + 32), false) + "\n");
    // The service does answer, which is expected: what protects the token is that the answer can't
    // be opened, as checked below.
    ASSERT_EQ(answer.compare(0, 3, "OK "), 0) << answer;
    const std::string words = answer.substr(3);
    const size_t space = words.find(' ');
    ASSERT_NE(space, std::string::npos);
    std::vector<uint8_t> servicePublic, sealedToken;
    // Turns pairs of digits back into bytes. The first word has 64 digits, so i runs from 0 to 62
    // and gives 32 bytes; the second word starts one past the space.
    for (size_t i = 0; i + 1 < space; i += 2)
        servicePublic.push_back(uint8_t(std::stoi(words.substr(i, 2), nullptr, 16)));
    for (size_t i = space + 1; i + 1 < words.size(); i += 2)
        sealedToken.push_back(uint8_t(std::stoi(words.substr(i, 2), nullptr, 16)));
    ASSERT_EQ(servicePublic.size(), 32u);
    ASSERT_EQ(sealedToken.size(), PORTAL_BOX_SEALED_BYTES);
    uint8_t stolen[16];
    // Holds the same user id and name as the request, so a wrong context can't be the reason the
    // opening fails.
    const PortalBoxContext context = {userId, name.data(), name.size() * 2};
    // The observer's key fills both private key places, as it has nothing else to offer for the
    // log-in's key.
    EXPECT_FALSE(PortalBoxOpen(stolen, sealedToken.data(), servicePublic.data(), observer, observer,
                               PORTAL_BOX_SERVICE_KEY, context));

    // Switched on only now, so the log-in and the first token went through unchanged and this
    // answer is the only altered one.
    relay.TamperTokenAnswers(true);
    ASSERT_EQ(requestToken(u"ann@example.org"), 1);
    ASSERT_TRUE(GcportalNextNotice(PORTAL_NOTIFY_GAME_TOKEN, &seen, &notice));
    EXPECT_EQ(notice.error, PORTAL_ERROR_UNREACHABLE);
    // A refused answer leaves 16 zero bytes in the notice, neither a partly opened token nor the
    // earlier one.
    EXPECT_EQ(notice.token, std::vector<uint8_t>(16, 0));
    destroy();
    dlclose(module);
}
