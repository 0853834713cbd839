// The log-in target: the host look-up through the hosts override, its
// result and the error codes the log-in client reads.
#include "game/net/cli/gcconn.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/event/evtint.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Number of calls to the hook that GcConnSetAuthAttemptProc installs. It is atomic, so a call made
// on another thread is counted correctly too.
std::atomic<int> s_attempts;
int s_lookupEvents;
std::vector<uint32_t> s_failedKinds;

void OnAttempt()
{
    ++s_attempts;
}

void ConnOnMessage(const EventHdr*, const void* data)
{
    // A message begins with three 32-bit words, 12 bytes in all, and the second word holds the
    // event code. memcpy reads them without assuming that data is aligned.
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    if (head[1] == GC_EVENT_LOOKUP_DONE)
        ++s_lookupEvents;
    if (head[1] == GC_EVENT_CONNECT_FAILED) {
        uint32_t kind;
        // The connection kind is the first word of the payload, so it starts at byte 12, right
        // behind the head.
        std::memcpy(&kind, static_cast<const uint8_t*>(data) + 12, 4);
        s_failedKinds.push_back(kind);
    }
}

void ConnOnStart(const EventHdr*, const void*) {}

// Gives each test its own event context, which runs only when the test steps it. The counters are
// file statics that outlive a test, so SetUp resets them.
class GcConnAuthTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_attempts = 0;
        s_lookupEvents = 0;
        s_failedKinds.clear();
        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, ConnOnStart, 0, nullptr, nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        EventSetHandler(EVENT_MESSAGE, ConnOnMessage, 0);
        // The domain is the second half of the name the tests override: Auth1 plus realm.test. The
        // override has to match the full name.
        ASSERT_TRUE(DnsSetDomain(0, "realm.test"));
        GcConnSetAuthAttemptProc(OnAttempt);
        GcConnInit(6112);
    }
    void TearDown() override
    {
        // Connections are shut down and waited for before the hook and the other settings are
        // reset, so that these do not change under work still in progress.
        GcConnShutdown();
        GcConnWaitIdle();
        GcConnSetAuthAttemptProc(nullptr);
        GcConnSetAuthHost(u"");
        ExeLookupSetHostOverride("");
        EventContextPostQuit();
        // The posted quit takes effect through further steps. Stepping goes on until the context
        // reports its end, and only then is the property context cleared.
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }
    // Checks the condition before each step, so one that already holds returns without stepping.
    // At the deadline it returns false, which lets ASSERT_TRUE end the test instead of hanging.
    // The short sleep gives other threads time to run.
    bool StepUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_context, ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    EventContext* m_context = nullptr;
};

} // namespace

TEST_F(GcConnAuthTest, TheGeneratedNameResolvesThroughTheOverride)
{
    ASSERT_TRUE(ExeLookupSetHostOverride("Auth1.realm.test=127.0.0.3"));
    EXPECT_EQ(GcConnSetAuthTarget(GC_AUTH_TARGET_SERVER, nullptr), 1);
    ASSERT_TRUE(StepUntil([] { return s_lookupEvents == 1; }));
    ExeAddr addresses[4];
    ASSERT_EQ(GcConnGetAuthAddresses(addresses, 4), 1u);
    EXPECT_EQ(ExeAddrGetPort(&addresses[0]), 6112u);
    ExeAddr expected;
    ExeAddrSet(&expected, 0x7F000003, 6112);
    EXPECT_TRUE(ExeAddrEqualIp(&addresses[0], &expected));
    EXPECT_EQ(s_attempts.load(), 1);
    // Addresses but no connection made.
    EXPECT_EQ(GcConnGetAuthError(), GC_AUTH_ERROR_CONNECT);
    // The same target again: no new look-up, a new attempt over the list.
    EXPECT_EQ(GcConnSetAuthTarget(GC_AUTH_TARGET_SERVER, nullptr), 0);
    EXPECT_EQ(s_attempts.load(), 2);
}

// A wish to connect before any log-in server was chosen (a game server's
// guild message can bring one) looks nothing up; choosing one then does.
TEST_F(GcConnAuthTest, AConnectWishBeforeATargetLooksNothingUp)
{
    ASSERT_TRUE(ExeLookupSetHostOverride("Auth1.realm.test=127.0.0.3"));
    // Without a target the call returns 0 and the attempt hook stays untouched. The next call
    // names a server and returns 1, the result for a look-up that was started.
    EXPECT_EQ(GcConnSetAuthTarget(GC_AUTH_TARGET_NONE, nullptr), 0);
    EXPECT_EQ(s_attempts.load(), 0);
    EXPECT_EQ(GcConnSetAuthTarget(GC_AUTH_TARGET_SERVER, nullptr), 1);
    ASSERT_TRUE(StepUntil([] { return s_lookupEvents == 1; }));
}

TEST_F(GcConnAuthTest, ANameWithoutAddressesGivesTheLookupError)
{
    GcConnSetAuthHost(u"nothing.invalid");
    GcConnSetAuthTarget(GC_AUTH_TARGET_SERVER, nullptr);
    ASSERT_TRUE(StepUntil([] { return GcConnGetAuthError() != GC_AUTH_ERROR_PENDING; }));
    EXPECT_EQ(GcConnGetAuthError(), GC_AUTH_ERROR_LOOKUP);
    EXPECT_EQ(s_attempts.load(), 1); // the attempt finds an empty list
}

TEST_F(GcConnAuthTest, AFailedLogInConnectIsRetriedOnceAndForgetsThePreferredAddress)
{
    // A port nothing listens on: bound, then closed again.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero from the initialiser, so bind picks a free one and getsockname reads it
    // back into the same structure.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    const unsigned port = ntohs(address.sin_port);

    // Replaces the 6112 from SetUp, so that the looked-up address and the preferred one both lead
    // to the closed port.
    GcConnInit(port);
    ExeAddr preferred;
    ExeAddrSet(&preferred, 0x7F000001, port);
    ASSERT_TRUE(ExeLookupSetHostOverride("Auth1.realm.test=127.0.0.1"));
    GcConnSetAuthTarget(GC_AUTH_TARGET_SERVER, &preferred);
    ASSERT_TRUE(StepUntil([] { return s_lookupEvents == 1; }));
    GcConnConnectAuth(&preferred, "0123456789abcdef", 16);
    // The attempt after the look-up may already have left an error behind; starting a log-in
    // connect puts the state back to pending.
    EXPECT_EQ(GcConnGetAuthError(), GC_AUTH_ERROR_PENDING);
    ASSERT_TRUE(StepUntil([] { return s_failedKinds.size() == 1; }));
    EXPECT_EQ(s_failedKinds[0], GC_CONN_KIND_AUTH);
    ExeAddr after;
    GcConnGetPreferredAddress(&after);
    // An address with ip 0 stands for no preferred address, which shows that the failure cleared
    // the one passed in above.
    EXPECT_EQ(after.ip, 0u);
    EXPECT_EQ(GcConnGetAuthError(), GC_AUTH_ERROR_CONNECT);
}
