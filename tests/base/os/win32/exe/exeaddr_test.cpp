/*
 * Checks address parsing and printing, then the host look-up built on it. The look-up tests start
 * requests with ExeAddrLookup, and the answers come back on another thread through RecordAnswer,
 * which files them in the running fixture's CAnswers under the caller's param pointer. Tests that
 * must control timing swap the table's hostResolve slot for GatedResolve, which blocks on a shared
 * gate until OpenGate(true). The gate, its entry count and s_answers are process-wide, so a test
 * sets the gate before its first look-up, and TearDown opens it again before stopping the layer.
 */
#include "base/os/win32/exe/exeaddr.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Result of one parse, taken out of ExeAddr so that the tests can compare plain host-order
// numbers.
struct Parsed
{
    bool ok;
    uint32_t ip; // host order
    unsigned port;
    bool cleared; // family, port and address all 0
};

Parsed Parse(const char16_t* text, unsigned defaultPort = 80)
{
    ExeAddr addr;
    // The 0xAB fill makes a byte that the parser leaves unwritten visible: the 16 trailing bytes
    // must read zero afterwards, whether or not the text was accepted.
    std::memset(&addr, 0xAB, sizeof(addr));
    bool ok = ExeAddrFromString(&addr, text, defaultPort);
    static const uint8_t s_zero[16] = {};
    EXPECT_EQ(std::memcmp(addr.zero, s_zero, 16), 0);
    if (ok) {
        EXPECT_EQ(addr.family, EXE_ADDR_FAMILY_INET);
    }
    // The fields are read after a refusal too, because a refused text must leave family, port and
    // address zeroed rather than holding the 0xAB pattern.
    return {ok, ntohl(addr.ip), ExeAddrGetPort(&addr), !addr.family && !addr.port && !addr.ip};
}

std::u16string Print(const ExeAddr& addr, unsigned format)
{
    char16_t text[32];
    unsigned written = ExeAddrToString(&addr, text, 32, format);
    EXPECT_EQ(written, std::u16string(text).size());
    return text;
}

} // namespace

TEST(ExeAddr, ParsesDottedAddressesWithPorts)
{
    struct Case
    {
        const char16_t* text;
        uint32_t ip;
        unsigned port;
    };
    const Case good[] = {
        {u"10.0.0.1:6112", 0x0A000001, 6112},
        {u"10.0.0.1", 0x0A000001, 80},
        {u" \t10.0.0.1 trailing", 0x0A000001, 80},
        {u"0x7f.0.0.1", 0x7F000001, 80},
        {u"010.0.0.1", 0x08000001, 80},
        {u"10.5", 0x0A050000, 80},
        {u"10.5:0x1f", 0x0A050000, 31},
        {u"127.0.0.1:65535", 0x7F000001, 65535},
        {u"1.2.3.4:8\r\n", 0x01020304, 8},
    };
    for (const Case& c : good) {
        Parsed p = Parse(c.text);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.ip, c.ip);
        EXPECT_EQ(p.port, c.port);
    }
    for (const char16_t* text :
         {u"256.1.1.1", u"1.2.3.4.5", u"1.2.3.x", u"0.0.0.0", u"", u"a.b.c.d", u"1..2",
          u"1.2.3.4:0", u"1.2.3.4:65536", u"1.2.3.4:", u"1.2.3.4:80x", u"09.1.1.1", u"-1.2.3.4",
          u"1.2.3.4/8", u"99999999999999999999.1"}) {
        Parsed p = Parse(text);
        EXPECT_FALSE(p.ok);
        EXPECT_TRUE(p.cleared);
    }
    // The default port obeys the same range as a written one, so a good address still fails with 0
    // or 70000.
    EXPECT_FALSE(Parse(u"1.2.3.4", 0).ok);
    EXPECT_FALSE(Parse(u"1.2.3.4", 70000).ok);
}

TEST(ExeAddr, TextsPortsAndOrder)
{
    ExeAddr a, b;
    ExeAddrSet(&a, 0xC0A80102, 6112);
    EXPECT_EQ(Print(a, EXE_ADDR_FORMAT_IP), u"192.168.1.2");
    EXPECT_EQ(Print(a, EXE_ADDR_FORMAT_IP_PORT), u"192.168.1.2:6112");
    EXPECT_DEATH(Print(a, 2), "format < arrsize\\(s_fmts\\)");
    // The record as it goes on the wire.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&a);
    // Port 6112 is 0x17E0 and is stored high byte first at offset 2; the address follows at offset
    // 4, also high byte first.
    EXPECT_EQ(bytes[2], 0x17);
    EXPECT_EQ(bytes[3], 0xE0);
    EXPECT_EQ(bytes[4], 192);
    EXPECT_EQ(bytes[7], 2);

    b = a;
    ExeAddrSetPort(6113, &b);
    EXPECT_EQ(ExeAddrGetPort(&b), 6113u);
    // Equality of addresses ignores the port, while ExeAddrCompare takes it into account. The
    // order must also be antisymmetric, so swapping the arguments flips the sign.
    EXPECT_TRUE(ExeAddrEqualIp(&a, &b));
    EXPECT_NE(ExeAddrCompare(&a, &b), 0);
    EXPECT_EQ(ExeAddrCompare(&a, &b), -ExeAddrCompare(&b, &a));
    EXPECT_EQ(ExeAddrCompare(&a, &a), 0);
    ExeAddrSet(&b, 0xC0A80103, 6112);
    EXPECT_FALSE(ExeAddrEqualIp(&a, &b));
    // The stored words compare as unsigned numbers.
    EXPECT_EQ(ExeAddrCompare(&a, &b) < 0, a.ip < b.ip);
}

TEST(ExeLookup, HostOverrideMapsNamesToLoopbackOnly)
{
    ASSERT_TRUE(
        ExeLookupSetHostOverride("Auth1.game.example=127.0.0.2, File1.game.example.=127.0.0.3;"));
    // Results are in host order, with 0 meaning no override. Names match without regard to case or
    // one trailing dot, on either side, but a shortened name does not match.
    EXPECT_EQ(ExeLookupFindHostOverride("auth1.GAME.example"), 0x7F000002u);
    EXPECT_EQ(ExeLookupFindHostOverride("Auth1.game.example."), 0x7F000002u);
    EXPECT_EQ(ExeLookupFindHostOverride("File1.game.example"), 0x7F000003u);
    EXPECT_EQ(ExeLookupFindHostOverride("Auth2.game.example"), 0u);
    EXPECT_EQ(ExeLookupFindHostOverride("Auth1.game.exampl"), 0u);

    // Anything but loopback, or a malformed entry, refuses the whole text.
    for (const char* text : {"Auth1.game.example=10.0.0.1", "x=127.0.0.1:80", "=127.0.0.1",
                             "x 127.0.0.1", "x=", "x=localhost"})
        EXPECT_FALSE(ExeLookupSetHostOverride(text)) << text;
    // The refused texts above left the earlier table in force, so a bad setting cannot wipe a good
    // one.
    EXPECT_EQ(ExeLookupFindHostOverride("Auth1.game.example"), 0x7F000002u);
    EXPECT_TRUE(ExeLookupSetHostOverride(""));
    // An accepted text replaces the whole table instead of adding to it, so the former name is
    // gone.
    EXPECT_EQ(ExeLookupFindHostOverride("Auth1.game.example"), 0u);
}

namespace {

// Collects look-up answers from the "ExeLookup" thread.
struct CAnswers
{
    // Guards m_answers and m_thread, which the look-up thread writes while the test thread waits.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Answer
    {
        // Identifies the look-up: tests pass the address of a different local for each request,
        // and the value of that local is not read.
        void* param;
        std::u16string name;
        std::vector<ExeAddr> addrs;
    };
    std::vector<Answer> m_answers;
    std::thread::id m_thread;

    // Returns false if the count is not reached within TEST_WAIT_GUARD, so a lost answer fails the
    // test instead of hanging it.
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, TEST_WAIT_GUARD,
                                  [&] { return m_answers.size() >= count; });
    }
    // The pointer leads into m_answers and outlives the lock. A later push_back may move the
    // elements, so use it only while no further answer can arrive.
    const Answer* Find(void* param)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Answer& a : m_answers)
            if (a.param == param)
                return &a;
        return nullptr;
    }
};

// Collector of the running test. The look-up procedures are plain functions and their param serves
// as the key, so they reach the collector through this pointer.
CAnswers* s_answers;

// Copies the name and the addresses, so the stored answer does not depend on the callback's
// pointers. A count of 0, as for a cancelled look-up, gives an empty vector.
void RecordAnswer(void* param, const char16_t* name, unsigned count, const ExeAddr* addrs)
{
    std::lock_guard<std::mutex> lock(s_answers->m_mutex);
    s_answers->m_thread = std::this_thread::get_id();
    s_answers->m_answers.push_back({param, name, std::vector<ExeAddr>(addrs, addrs + count)});
    s_answers->m_changed.notify_all();
}

// A second procedure, for cancellation by procedure.
void RecordAnswerOther(void* param, const char16_t* name, unsigned count, const ExeAddr* addrs)
{
    // Records in the same way; only the function's own address differs, and that is what a cancel
    // by procedure matches.
    RecordAnswer(param, name, count, addrs);
}

// A resolver that blocks until released, answering 127.0.0.9 for every name.
std::mutex s_gateMutex;
// Signals both directions: a resolver has entered, or the gate has changed.
std::condition_variable s_gateChanged;
bool s_gateOpen;
// Grows over the whole process, so a test that calls WaitGateEntered sets it to 0 first.
int s_gateEntered;

unsigned GatedResolve(const char*, uint32_t* addrs, unsigned maxAddrs)
{
    std::unique_lock<std::mutex> lock(s_gateMutex);
    // Entry is announced before the wait, which lets a test know that the resolver is truly stuck.
    // The wait releases s_gateMutex, so OpenGate can still take it.
    ++s_gateEntered;
    s_gateChanged.notify_all();
    s_gateChanged.wait(lock, [] { return s_gateOpen; });
    if (!maxAddrs)
        return 0;
    addrs[0] = htonl(0x7F000009);
    return 1;
}

void OpenGate(bool open)
{
    std::lock_guard<std::mutex> lock(s_gateMutex);
    s_gateOpen = open;
    s_gateChanged.notify_all();
}

bool WaitGateEntered(int count)
{
    std::unique_lock<std::mutex> lock(s_gateMutex);
    return s_gateChanged.wait_for(lock, TEST_WAIT_GUARD,
                                  [&] { return s_gateEntered >= count; });
}

// A gated resolver that counts the resolver threads that used it as each
// one ends (its thread-local record is destroyed as the thread exits).
std::atomic<int> s_resolversEnded;

struct CResolverEnd
{
    ~CResolverEnd() { ++s_resolversEnded; }
};
// Built in a thread on its first use there and destroyed when that thread ends.
thread_local CResolverEnd t_resolverEnd;

unsigned CountedResolve(const char* name, uint32_t* addrs, unsigned maxAddrs)
{
    // Naming the variable here is what ties its destructor to this thread; without this use the
    // thread's end would not be counted.
    [[maybe_unused]] CResolverEnd* const end = &t_resolverEnd;
    return GatedResolve(name, addrs, maxAddrs);
}

// Ties the collector's lifetime to one test and leaves the look-up layer stopped for the next one.
class ExeLookupTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_answers = &m_answers;
        ExeLookupSetHostOverride("");
    }
    void TearDown() override
    {
        // The order matters. A resolver blocked at the gate could not end during the stop, and the
        // stop may itself deliver answers through RecordAnswer, which needs s_answers to be set
        // still.
        OpenGate(true);
        ExeLookupStop(10000);
        s_answers = nullptr;
    }
    CAnswers m_answers;
};

} // namespace

TEST_F(ExeLookupTest, LocalhostAndOverriddenNamesResolveOnTheLookupThread)
{
    ASSERT_TRUE(ExeLookupSetHostOverride("Auth1.game.example=127.0.0.2"));
    // The counters belong to the process, so only the difference from this reading means anything.
    int started = ExeIoPerfGet(EXE_IOPERF_LOOKUPS_STARTED);
    unsigned first = 0, second = 0;
    int a = 1, b = 2;
    ExeAddrLookup(&first, RecordAnswer, u"localhost:6112", 80, &a);
    ExeAddrLookup(&second, RecordAnswer, u"AUTH1.game.example.", 6112, &b);
    // Ids are odd and rise by 2, so an id cannot be 0, the value that ExeAddrLookupCancel takes as
    // "all look-ups of this procedure".
    EXPECT_EQ(first & 1, 1u);
    EXPECT_EQ(second, first + 2);
    EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_LOOKUPS_STARTED), started + 2);
    ASSERT_TRUE(m_answers.WaitForCount(2));
    EXPECT_NE(m_answers.m_thread, std::this_thread::get_id());

    const CAnswers::Answer* local = m_answers.Find(&a);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->name, u"localhost:6112"); // as the caller gave it
    // The system may give several addresses for localhost, so the test asks for at least one and
    // checks only the leading 127.
    ASSERT_GE(local->addrs.size(), 1u);
    EXPECT_EQ(ntohl(local->addrs[0].ip) >> 24, 127u);
    EXPECT_EQ(ExeAddrGetPort(&local->addrs[0]), 6112u);
    EXPECT_EQ(local->addrs[0].family, EXE_ADDR_FAMILY_INET);

    const CAnswers::Answer* overridden = m_answers.Find(&b);
    ASSERT_TRUE(overridden);
    ASSERT_EQ(overridden->addrs.size(), 1u);
    EXPECT_EQ(ntohl(overridden->addrs[0].ip), 0x7F000002u);
    EXPECT_EQ(ExeAddrGetPort(&overridden->addrs[0]), 6112u);
}

TEST_F(ExeLookupTest, PortsAfterTheNameReplaceTheDefaultUnlessZero)
{
    // A copy of the table with one slot changed; CExeApiOverride installs it and puts the old
    // table back when the test body ends.
    ExeApi api = ExeApiGet();
    api.hostResolve = GatedResolve;
    CExeApiOverride over(api);
    OpenGate(true);
    unsigned id;
    int a = 1, b = 2;
    ExeAddrLookup(&id, RecordAnswer, u"server.test:0", 6112, &a);
    ExeAddrLookup(&id, RecordAnswer, u"server.test:7000", 6112, &b);
    ASSERT_TRUE(m_answers.WaitForCount(2));
    // ":0" keeps the default 6112, while ":7000" wins over it.
    EXPECT_EQ(ExeAddrGetPort(&m_answers.Find(&a)->addrs.at(0)), 6112u);
    EXPECT_EQ(ExeAddrGetPort(&m_answers.Find(&b)->addrs.at(0)), 7000u);
    // Stopped here and not just in TearDown, because the override ends with this body and the
    // look-up threads should be gone before the table changes back.
    ExeLookupStop(10000);
}

TEST_F(ExeLookupTest, CancelAnswersAtOnceEvenWhileTheResolverIsBusy)
{
    ExeApi api = ExeApiGet();
    api.hostResolve = GatedResolve;
    CExeApiOverride over(api);
    OpenGate(false);
    s_gateEntered = 0;
    int pending = ExeIoPerfGet(EXE_IOPERF_LOOKUPS_PENDING);
    unsigned idA1, idA2, idB;
    int a1 = 1, a2 = 2, b = 3;
    ExeAddrLookup(&idA1, RecordAnswer, u"one.test", 1, &a1);
    ASSERT_TRUE(WaitGateEntered(1)); // the resolver is stuck on "one.test"
    ExeAddrLookup(&idA2, RecordAnswer, u"two.test", 1, &a2);
    ExeAddrLookup(&idB, RecordAnswerOther, u"three.test", 1, &b);
    EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_LOOKUPS_PENDING), pending + 3);

    // Id 0 cancels by procedure alone: it hits "one.test", already inside the resolver, and
    // "two.test", still queued. "three.test" has the other procedure and stays pending.
    ExeAddrLookupCancel(RecordAnswer, 0);
    ASSERT_TRUE(m_answers.WaitForCount(2));
    EXPECT_TRUE(m_answers.Find(&a1)->addrs.empty());
    EXPECT_TRUE(m_answers.Find(&a2)->addrs.empty());
    EXPECT_FALSE(m_answers.Find(&b));

    OpenGate(true);
    // Releasing the gate also lets the resolver return an address for the cancelled "one.test".
    // That late result must be dropped, which is why the total stays at 3.
    ASSERT_TRUE(m_answers.WaitForCount(3));
    ASSERT_EQ(m_answers.Find(&b)->addrs.size(), 1u);
    EXPECT_EQ(ntohl(m_answers.Find(&b)->addrs[0].ip), 0x7F000009u);
    EXPECT_EQ(m_answers.m_answers.size(), 3u); // each look-up reported once
    ExeLookupStop(10000);
    EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_LOOKUPS_PENDING), pending);
}

TEST_F(ExeLookupTest, CancelById)
{
    ExeApi api = ExeApiGet();
    api.hostResolve = GatedResolve;
    CExeApiOverride over(api);
    // With the gate closed neither look-up can finish by itself, so the first answer can only come
    // from the cancel.
    OpenGate(false);
    unsigned id1, id2;
    int a = 1, b = 2;
    ExeAddrLookup(&id1, RecordAnswer, u"one.test", 1, &a);
    ExeAddrLookup(&id2, RecordAnswer, u"two.test", 1, &b);
    ExeAddrLookupCancel(RecordAnswer, id2);
    ASSERT_TRUE(m_answers.WaitForCount(1));
    EXPECT_TRUE(m_answers.Find(&b));
    OpenGate(true);
    ASSERT_TRUE(m_answers.WaitForCount(2));
    EXPECT_EQ(m_answers.Find(&a)->addrs.size(), 1u);
    ExeLookupStop(10000);
}

// An idle resolver is waited for, not left running past the stop (where it
// could still be ending as the process exits): however slowly the machine
// schedules it, it has ended once the stop returns.
TEST_F(ExeLookupTest, StopEndsAnIdleResolverBeforeItReturns)
{
    ExeApi api = ExeApiGet();
    api.hostResolve = CountedResolve;
    CExeApiOverride over(api);
    OpenGate(true);
    const int ended = s_resolversEnded;
    unsigned id;
    int a = 1;
    ExeAddrLookup(&id, RecordAnswer, u"one.test", 1, &a);
    ASSERT_TRUE(m_answers.WaitForCount(1));
    EXPECT_EQ(m_answers.Find(&a)->addrs.size(), 1u);
    ExeLookupStop(10000);
    // The single look-up used one resolver thread, so exactly one record has been destroyed by the
    // time the stop returns.
    EXPECT_EQ(s_resolversEnded, ended + 1);
}

TEST_F(ExeLookupTest, StopAnswersWhatIsPendingWithNoAddresses)
{
    ExeApi api = ExeApiGet();
    api.hostResolve = GatedResolve;
    CExeApiOverride over(api);
    OpenGate(false);
    s_gateEntered = 0;
    unsigned id;
    int a = 1, b = 2;
    ExeAddrLookup(&id, RecordAnswer, u"one.test", 1, &a);
    ExeAddrLookup(&id, RecordAnswer, u"two.test", 1, &b);
    // Makes sure that the stop meets both cases: one look-up inside the resolver and one not yet
    // resolved.
    ASSERT_TRUE(WaitGateEntered(1));
    auto start = std::chrono::steady_clock::now();
    ExeLookupStop(5000); // the resolver is stuck: the stop does not wait for it
    // The 4-second bound lies below the 5000 ms allowed to the stop, so a stop that sat out its
    // whole time-out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    ASSERT_EQ(m_answers.m_answers.size(), 2u);
    EXPECT_TRUE(m_answers.Find(&a)->addrs.empty());
    EXPECT_TRUE(m_answers.Find(&b)->addrs.empty());

    // The stuck resolver ends by itself; a new look-up starts new threads.
    OpenGate(true);
    int c = 3;
    ExeAddrLookup(&id, RecordAnswer, u"three.test", 1, &c);
    ASSERT_TRUE(m_answers.WaitForCount(3));
    EXPECT_EQ(m_answers.Find(&c)->addrs.size(), 1u);
    ExeLookupStop(10000);
}

TEST_F(ExeLookupTest, MisuseFailsItsChecks)
{
    unsigned id;
    // The check fails in a child process, and the second argument must match the text it prints.
    EXPECT_DEATH(ExeAddrLookup(&id, nullptr, u"x", 1, nullptr), "lookupProc");
    EXPECT_DEATH(ExeAddrLookup(&id, RecordAnswer, nullptr, 1, nullptr), "name");
}
