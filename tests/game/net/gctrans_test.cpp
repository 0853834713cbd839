// The transaction list: strict one-at-a-time ordering, connection changes,
// cancellation and the session-state notice, against a scripted log-in
// connection status.
#include "game/net/cli/gctrans.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/event.h"
#include "engine/event/evtint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returned by FakeStatus: 0 lets requests go out, -1 keeps them waiting, and a positive value such
// as 58 ends them with that error.
int s_status;
// Identifies the connection. Changing it while a request is out plays a reconnect, even if
// s_status stays 0.
uint32_t s_serial;
std::vector<std::string> s_trace;
std::vector<uint32_t> s_sessionNotices;

int FakeStatus(uint32_t* serial)
{
    *serial = s_serial;
    return s_status;
}

// Constructing one is enough to list it: the tests call no add function, and they never delete
// one, since the list disposes of its entries. Each callback appends to s_trace, so the order of
// sends and results can be compared as a whole.
class CTestTrans : public CGcTransaction
{
  public:
    CTestTrans(const char* name, uint32_t code)
        : CGcTransaction(code, GC_TRANS_PROTOCOL_AUTH), m_name(name)
    {
    }
    bool Connect() override { return true; }
    void Send() override { s_trace.push_back(m_name + " send"); }
    void PostResult() override { s_trace.push_back(m_name + " post " + std::to_string(m_error)); }
    std::string m_name;
};

void TransOnMessage(const EventHdr*, const void* data)
{
    // The handler sees every EVENT_MESSAGE, so word 1 is tested for the notification code before
    // word 3 is kept as the value. The copy needs at least 16 bytes of message data.
    uint32_t head[4];
    std::memcpy(head, data, sizeof(head));
    if (head[1] == GC_NOTIFY_SESSION_STATE)
        s_sessionNotices.push_back(head[3]);
}

void TransOnStart(const EventHdr*, const void*) {}

class GcTransTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The statics outlive a test, so each one starts again from a healthy connection with
        // serial 5 and empty logs.
        s_status = 0;
        s_serial = 5;
        s_trace.clear();
        s_sessionNotices.clear();
        GcTransactionSetAuthStatusProc(FakeStatus);
        GcTransactionSetSessionProc([]() -> uint32_t { return 1; });
        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, TransOnStart, 0, nullptr, nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        EventSetHandler(EVENT_MESSAGE, TransOnMessage, 0);
    }
    void TearDown() override
    {
        // Transactions go while the status and session procs are still set. The context is then
        // stepped until it reports that it has quit, and only after that is its property context
        // unset.
        GcTransactionsDestroyAll();
        GcTransactionSetAuthStatusProc(nullptr);
        GcTransactionSetSessionProc(nullptr);
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }
    // Plays the arrival of a reply. The error is set before the reap, because that one call posts
    // the result and then starts the next request in the list.
    void Finish(CGcTransaction* trans, uint32_t error)
    {
        trans->m_error = error;
        trans->m_state = GC_TRANS_DONE;
        GcTransactionReap();
    }
    EventContext* m_context = nullptr;
};

} // namespace

TEST_F(GcTransTest, SecondRequestWaitsForFirstNotification)
{
    CTestTrans* a = new CTestTrans("a", 0x80000002);
    GcTransactionReap();
    CTestTrans* b = new CTestTrans("b", 0x80000003);
    GcTransactionReap();
    // The second reap found b listed, but a was still waiting for its reply, so b stayed
    // GC_TRANS_NEW.
    EXPECT_EQ(s_trace, (std::vector<std::string>{"a send"}));
    EXPECT_EQ(a->m_state, GC_TRANS_SENT);
    EXPECT_EQ(b->m_state, GC_TRANS_NEW);
    EXPECT_NE(a->m_serial, b->m_serial);
    EXPECT_EQ(GcTransactionFind(b->m_serial), b);

    Finish(a, 0);
    EXPECT_EQ(s_trace, (std::vector<std::string>{"a send", "a post 0", "b send"}));
    EXPECT_EQ(GcTransactionHead(), b);
    Finish(b, 33);
    EXPECT_EQ(s_trace.back(), "b post 33");
    EXPECT_EQ(GcTransactionCount(), 0u);
}

TEST_F(GcTransTest, ConnectionStatusDrivesTheWait)
{
    // Pending: nothing is sent; then a connection error ends the request.
    s_status = -1;
    new CTestTrans("a", 0x80000002);
    GcTransactionReap();
    EXPECT_TRUE(s_trace.empty());
    // The request was never sent, so the status itself becomes its error and the trace holds a
    // post without a send.
    s_status = 58;
    GcTransactionReap();
    EXPECT_EQ(s_trace, (std::vector<std::string>{"a post 58"}));

    // A reconnect between send and reply fails the request, even though the
    // new connection is healthy; so does a connection that is being made
    // again. A reconnect that failed reports the connection's own error.
    s_status = 0;
    s_trace.clear();
    new CTestTrans("b", 0x80000002);
    GcTransactionReap();
    // Only the serial moves, from 5 to 6, with the status still 0; that alone ends b with error 7.
    s_serial = 6;
    GcTransactionReap();
    new CTestTrans("c", 0x80000002);
    GcTransactionReap();
    // c went out under serial 6, which no longer changes, so here the status alone ends it, again
    // with 7.
    s_status = -1;
    GcTransactionReap();
    s_status = 0;
    new CTestTrans("d", 0x80000002);
    GcTransactionReap();
    s_status = 61;
    GcTransactionReap();
    EXPECT_EQ(s_trace, (std::vector<std::string>{"b send", "b post 7", "c send", "c post 7",
                                                 "d send", "d post 61"}));
}

TEST_F(GcTransTest, CancelledRequestBehindARunningOneWaitsItsTurn)
{
    CTestTrans* a = new CTestTrans("a", 0x80000002);
    new CTestTrans("b", 0x80000005);
    new CTestTrans("c", 0x80000004);
    GcTransactionReap();
    // By kind: only b; a keeps running, b stays listed behind it.
    GcTransactionsCancelMatching(0x5);
    // The low bits of b's code 0x80000005 match, yet its result may not overtake a, so this reap
    // posts nothing.
    GcTransactionReap();
    EXPECT_EQ(s_trace, (std::vector<std::string>{"a send"}));
    EXPECT_EQ(GcTransactionCount(), 3u);
    // One reap does three things: it posts a, posts the cancelled b with error 1 without ever
    // sending it, and sends c.
    Finish(a, 0);
    EXPECT_EQ(s_trace, (std::vector<std::string>{"a send", "a post 0", "b post 1", "c send"}));
    // By class bits: every log-in request.
    GcTransactionsCancelMatching(0x80000000 | GC_TRANS_KIND_MASK);
    GcTransactionReap();
    EXPECT_EQ(s_trace.back(), "c post 1");
}

TEST_F(GcTransTest, SessionChangeAndGameEntryCompletion)
{
    CTestTrans* a = new CTestTrans("a", 0x80000011);
    GcTransactionReap();
    // First way to cause a notice: the flag is added to the code of a request that then succeeds.
    // Below, b causes the second without the flag, through its error.
    a->m_code |= GC_TRANS_SESSION_CHANGED;
    Finish(a, 0);
    CTestTrans* b = new CTestTrans("b", 0x80000002);
    GcTransactionReap();
    Finish(b, GC_TRANS_ERROR_SESSION);
    EXPECT_EQ(GcTransactionCount(), 0u);
    // Notices arrive through the event queue, so the context has to be stepped. The limit of 1000
    // turns a missing notice into a failed comparison instead of a hang.
    for (int i = 0; i < 1000 && s_sessionNotices.size() < 2; ++i)
        EventContextStep(m_context, ExeTimeGetMs());
    EXPECT_EQ(s_sessionNotices, (std::vector<uint32_t>{1, 1}));

    // A completion reaches only a transaction that waits for its connection.
    s_status = -1;
    CTestTrans* c = new CTestTrans("c", 0xc0000010);
    GcTransactionReap();
    EXPECT_EQ(c->m_state, GC_TRANS_CONNECTING);
    // The code differs from c's in its last digit, so c is left alone; the exact code below ends
    // it with error 5 although the status is still -1.
    GcTransactionComplete(0xc0000011, 5);
    EXPECT_EQ(c->m_state, GC_TRANS_CONNECTING);
    GcTransactionComplete(0xc0000010, 5);
    GcTransactionReap();
    EXPECT_EQ(s_trace.back(), "c post 5");
}
