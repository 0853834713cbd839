// The game connection end to end: the client's server connections and game
// protocol, on an event context stepped by the test, against the test
// realm's game server on a free loopback port.
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcsrv.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"
#include "net/msg/msgconn.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Upper limit for each StepUntil call of the fixture, not a fixed wait: a condition that comes
// true earlier ends the wait at once.
const unsigned GAME_WAIT_MS = 20000;

// What the handlers saw, in order of arrival, so that tests can compare whole lists and notice a
// doubled or missing event as well as a wrong value.
struct CSeen
{
    std::vector<std::pair<uint32_t, uint32_t>> transactions; // code, result
    std::vector<uint32_t> latency;
    std::vector<GcServerTextEvent> texts;
    std::vector<uint32_t> closed;
};
CSeen s_seen;

void OnTransaction(uint32_t code, uint32_t result)
{
    s_seen.transactions.push_back({code, result});
}

// Sorts the connection's events into s_seen. The payload follows the 12-byte head. A text event is
// copied as a whole structure, and only if the message is long enough to hold one.
void GameOnMessage(const EventHdr* header, const void* data)
{
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    const uint8_t* payload = static_cast<const uint8_t*>(data) + 12;
    if (head[1] == GC_EVENT_LATENCY_SAMPLE) {
        uint32_t ms;
        std::memcpy(&ms, payload, 4);
        s_seen.latency.push_back(ms);
    } else if (head[1] == GC_EVENT_SERVER_TEXT && header->bytes >= 12 + sizeof(GcServerTextEvent)) {
        GcServerTextEvent text;
        std::memcpy(&text, payload, sizeof(text));
        s_seen.texts.push_back(text);
    } else if (head[1] == GC_EVENT_GAME_CLOSED) {
        uint32_t status;
        std::memcpy(&status, payload, 4);
        s_seen.closed.push_back(status);
    }
}

// Guards s_log, because a line may be logged by a thread other than the one that runs the test and
// counts the lines.
std::mutex s_logMutex;
std::vector<std::u16string> s_log;

void LogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> lock(s_logMutex);
    s_log.push_back(text);
}

// Counts lines that contain the part, not occurrences: a line holding it twice still adds one.
unsigned LogCount(const std::u16string& part)
{
    std::lock_guard<std::mutex> lock(s_logMutex);
    unsigned n = 0;
    for (const std::u16string& line : s_log)
        n += line.find(part) != std::u16string::npos;
    return n;
}

void GameOnStart(const EventHdr*, const void*) {}

// The game channel's tables for one test, as GcApiInit and GcApiClose
// register and drop them.
struct CGameChannel
{
    CGameChannel() { GcGameChannelRegister(); }
    ~CGameChannel() { GcGameChannelUnregister(); }
    // A copy would unregister the channel in its own destructor, while the first object still
    // relies on it, so copying is ruled out.
    CGameChannel(const CGameChannel&) = delete;
    CGameChannel& operator=(const CGameChannel&) = delete;
};

// Ends a client in a fixed order: connections and server state first, then the wait for work in
// progress, then the context itself. The property context is cleared last because the steps before
// it still run on that context. The fixture and the replay test share this.
void EndClient(EventContext* context)
{
    GcConnShutdown();
    GcSrvShutdown();
    GcConnWaitIdle();
    EventContextPostQuit();
    while (EventContextStep(context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
}

// Runs a client on an event context that moves only when the test steps it, while a
// CRealmGameServer plays the other side. Server answers and closed connections therefore show up
// in s_seen or in the status only after further steps, which is why the tests wait with StepUntil.
class GcGameTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_seen = {};
        {
            std::lock_guard<std::mutex> lock(s_logMutex);
            s_log.clear();
        }
        LogRepeatClear();
        LogAddSink(LogSink);
        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, GameOnStart, 0, nullptr, nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        GcSrvInit();
        EventSetHandler(EVENT_MESSAGE, GameOnMessage, -1);
        GcGameSetTransactionProc(OnTransaction);
    }

    void TearDown() override
    {
        // A test may end with a connection open, still pending or already gone. Leaving and
        // closing the kind covers these cases, and the steps after it let the closing finish
        // before the client is shut down.
        GcGameLeave();
        GcConnCloseKind(GC_CONN_KIND_GAME);
        StepUntil([] { return !GcApiGetGameConnection() && !GcGameIsConnectPending(); });
        EndClient(m_context);
        // The sink and the transaction hook go last, so that they still receive what the shutdown
        // itself produces.
        LogRemoveSink(LogSink);
        GcGameSetTransactionProc(nullptr);
    }

    // Tests the condition first, then steps the context and sleeps briefly so that the server's
    // threads can work. A false result means that the time ran out, not that the connection
    // failed.
    bool StepUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GAME_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_context, ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Starts a connect to the loopback server and returns while it is still pending; the caller
    // has to step until the transaction is reported. The hand-off bytes count up in threes (0, 3,
    // 6, cut to a byte), so a lost or shifted byte would show when they are compared.
    void Connect(unsigned port, uint32_t transCode = 0x1234)
    {
        GcConnInit(port);
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000001, port);
        uint8_t handOff[GC_GAME_CONNECT_BYTES];
        for (unsigned i = 0; i < sizeof(handOff); ++i)
            handOff[i] = uint8_t(i * 3);
        // Kept so that a test can check that the server received exactly these bytes.
        m_handOff.assign(reinterpret_cast<char*>(handOff), sizeof(handOff));
        GcGameConnect(transCode, &address, sizeof(handOff), handOff);
        EXPECT_TRUE(GcGameIsConnectPending());
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the channel stays
    // registered for as long as the client runs.
    CGameChannel m_channel;
    EventContext* m_context = nullptr;
    std::string m_handOff;
};

} // namespace

TEST_F(GcGameTest, HandshakeBaseMessagesAndLeave)
{
    RealmGameOptions options;
    // The wait after the ping holds back the rest until the client has answered. 5001 lies just
    // above the 5,000 ms limit of the latency history, and the second text has 255 characters, the
    // longest that is accepted. The wait for the leave message keeps the server from closing
    // before the client leaves.
    options.script = {RealmStepPing(),
                      RealmStepWait(GC_GAME_MSG_FPS),
                      RealmStepLatency(42),
                      RealmStepLatency(5001),
                      RealmStepText(7, 8, u"Welcome", std::u16string(255, u'w')),
                      RealmStepReason(77),
                      RealmStepWait(GC_GAME_MSG_LEAVE),
                      RealmStepClose()};
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    Connect(server.Port());

    ASSERT_TRUE(StepUntil([] { return !s_seen.transactions.empty(); }));
    EXPECT_EQ(s_seen.transactions[0], (std::pair<uint32_t, uint32_t>{0x1234, 0}));
    EXPECT_FALSE(GcGameIsConnectPending());
    ASSERT_TRUE(GcApiGetGameConnection());
    EXPECT_EQ(server.ConnectData(), m_handOff);

    // The ping is answered with the frame rate (40 without a frame time).
    ASSERT_TRUE(StepUntil([&] { return server.WaitFor(GC_GAME_MSG_FPS, 1, 0); }));
    // The value follows the first four bytes of the record, in little-endian order: 0x28 is 40.
    // The explicit length is needed because the string contains zero bytes.
    EXPECT_EQ(server.Messages()[0].record.substr(4, 4), std::string("\x28\0\0\0", 4));

    ASSERT_TRUE(StepUntil([] { return s_seen.latency.size() == 2 && s_seen.texts.size() == 1; }));
    // Both samples are reported; only one within 5,000 ms enters the history.
    EXPECT_EQ(s_seen.latency, (std::vector<uint32_t>{42, 5001}));
    uint32_t history[GC_LATENCY_HISTORY];
    // Both samples have arrived by now, so finding 42 in the first entry also shows that 5001 did
    // not take its place.
    ASSERT_GE(GcGameGetLatencyHistory(history, GC_LATENCY_HISTORY), 1u);
    EXPECT_EQ(history[0], 42u);
    EXPECT_EQ(s_seen.texts[0].value1, 7u);
    EXPECT_EQ(std::u16string(s_seen.texts[0].text1), u"Welcome");
    EXPECT_EQ(std::u16string(s_seen.texts[0].text2), std::u16string(255, u'w'));

    ASSERT_TRUE(StepUntil([] { return GcGameGetStatus() == 77; }));
    // Leaving sends message 8 once; the server closes and its reason stays.
    GcGameLeave();
    // The second call comes while the first leave is still under way. The count of leave messages
    // at the end of the test shows that it sends nothing more.
    GcGameLeave();
    ASSERT_TRUE(StepUntil([] { return !GcApiGetGameConnection(); }));
    EXPECT_EQ(GcGameGetStatus(), 77u);
    EXPECT_EQ(s_seen.closed, std::vector<uint32_t>{77});
    // The zero lets WaitForEnded answer at once. A blocking wait on this thread would stop the
    // client from being stepped, and the server could wait for it in vain.
    ASSERT_TRUE(StepUntil([&] { return server.WaitForEnded(1, 0); }));
    unsigned leaves = 0;
    for (const auto& m : server.Messages())
        leaves += m.id == GC_GAME_MSG_LEAVE;
    EXPECT_EQ(leaves, 1u);
}

// The same conversation from a script: its messages reach the client's
// handlers through the message layer, and its waits follow the client.
TEST_F(GcGameTest, AScriptDrivesTheClient)
{
    RealmGameOptions options;
    std::string error;
    // Two pings: both answers may come in one read, and each wait takes one.
    ASSERT_TRUE(RealmScriptParse("send 12\n"
                                 "send 12\n"
                                 "wait 9\n"
                                 "wait 9\n"
                                 "send 13 0x2A\n"
                                 "send 10 0x1234 5\n"
                                 "send 14 7 8 \"caf\\u00e9 \\\"x\\\"\" \"\"\n"
                                 "delay 20\n"
                                 "send 11 77\n"
                                 "wait 8\n"
                                 "close\n",
                                 &options.script, &error))
        << error;
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    Connect(server.Port());

    ASSERT_TRUE(StepUntil([] { return GcGameGetStatus() == 77 && !s_seen.texts.empty(); }));
    // Needs no more steps: status 77 is sent after both waits, so once it has reached the client
    // both frame-rate answers are already at the server.
    ASSERT_TRUE(server.WaitFor(GC_GAME_MSG_FPS, 2, 0));
    // The script wrote this number as 0x2A, so the check also covers hexadecimal values: 2 * 16 +
    // 10 is 42.
    EXPECT_EQ(s_seen.latency, std::vector<uint32_t>{42});
    ASSERT_EQ(s_seen.texts.size(), 1u);
    EXPECT_EQ(s_seen.texts[0].value2, 8u);
    EXPECT_EQ(std::u16string(s_seen.texts[0].text1), u"caf\u00e9 \"x\"");
    EXPECT_EQ(std::u16string(s_seen.texts[0].text2), u"");
    // The handshake's transaction, then the scripted result.
    ASSERT_EQ(s_seen.transactions.size(), 2u);
    EXPECT_EQ(s_seen.transactions[1], (std::pair<uint32_t, uint32_t>{0x1234, 5}));

    GcGameLeave();
    ASSERT_TRUE(StepUntil([] { return !GcApiGetGameConnection(); }));
    EXPECT_EQ(s_seen.closed, std::vector<uint32_t>{77});
    ASSERT_TRUE(StepUntil([&] { return server.WaitForEnded(1, 0); }));
}

// A script's login-notices step hands over to the launcher's log-in server
// where it comes in the script: after the wait before it, once.
TEST_F(GcGameTest, AScriptAsksForTheLogInServersHeldNotices)
{
    RealmGameOptions options;
    // Atomic because the server runs its script on a thread of its own, while the test reads the
    // count here.
    std::atomic<unsigned> asked{0};
    options.onLoginNotices = [&asked] { ++asked; };
    std::string error;
    ASSERT_TRUE(RealmScriptParse("send 12\n"
                                 "wait 9\n"
                                 "login-notices\n"
                                 "send 11 77\n",
                                 &options.script, &error))
        << error;
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    Connect(server.Port());
    // The notices step stands before this status in the script, so when 77 arrives the callback
    // has already run and the count can be read.
    ASSERT_TRUE(StepUntil([] { return GcGameGetStatus() == 77; }));
    EXPECT_EQ(asked.load(), 1u);
    GcGameLeave();
    ASSERT_TRUE(StepUntil([&] { return server.WaitForEnded(1, 0); }));
}

// A script waits for message 0 (a trade request) as for any other: nothing
// after the wait goes out before the client sent it.
TEST_F(GcGameTest, AScriptWaitsForMessageZero)
{
    RealmGameOptions options;
    std::string error;
    ASSERT_TRUE(RealmScriptParse("wait 0x0\n"
                                 "send 11 78\n"
                                 "wait 8\n"
                                 "close\n",
                                 &options.script, &error))
        << error;
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    Connect(server.Port());
    ASSERT_TRUE(StepUntil([] { return !s_seen.transactions.empty(); }));
    // The handshake is over but message 0 has not been sent, so the script must still stand at its
    // first wait.
    EXPECT_NE(GcGameGetStatus(), 78u);

    // The first word is the message number, here 0, and one value follows. MsgConnSend takes the
    // size in bytes, which is 8 for the two words.
    const uint32_t request[] = {0, 8};
    MsgConnSend(GcApiGetGameConnection(), sizeof(request), request);
    ASSERT_TRUE(StepUntil([] { return GcGameGetStatus() == 78; }));
    GcGameLeave();
    ASSERT_TRUE(StepUntil([&] { return server.WaitForEnded(1, 0); }));
}

TEST_F(GcGameTest, AServerErrorRecordEndsTheTransaction)
{
    RealmGameOptions options;
    // Makes the server refuse the connect with this code, which has to come back unchanged as the
    // result of the client's transaction.
    options.refuseCode = 123;
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    Connect(server.Port());
    ASSERT_TRUE(StepUntil([] { return !s_seen.transactions.empty(); }));
    EXPECT_EQ(s_seen.transactions[0].second, 123u);
    // Waits for the connection to be gone and for a status other than zero, since the transaction
    // is reported before both are certain to hold.
    ASSERT_TRUE(StepUntil([] { return !GcApiGetGameConnection() && GcGameGetStatus(); }));
    EXPECT_EQ(GcGameGetStatus(), GC_GAME_STATUS_FAILED);
    EXPECT_TRUE(s_seen.closed.empty()); // never entered
}

TEST_F(GcGameTest, MalformedServerMessagesCloseTheConnection)
{
    struct Case
    {
        const char* what;
        // Bytes of one message as sent before encryption, starting with a 16-bit number, low byte
        // first. The explicit lengths keep the zero bytes. In the over-long case the length 00 01
        // is 256, and the 512 bytes behind it are that many two-byte characters.
        std::string plain;
    } cases[] = {
        // 0x7e: a gap in the character messages' ids
        {"unknown id", std::string("\x7e\x00\x01\x02", 4)},
        {"marked id", std::string("\x0c\x80", 2)},
        // message 14 with its first string at 256 characters (at most 255)
        {"over-long string", std::string("\x0e\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00\x01", 12) +
                                 std::string(512, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the events of the previous connection have to be dropped
        // before the next one starts.
        s_seen = {};
        RealmGameOptions options;
        options.splitWrites = true; // every byte in its own write
        // The valid latency message goes first. Its arrival proves that the connection worked and
        // that a good message is still delivered when the one behind it is malformed, even though
        // the bytes come in singly.
        options.script = {RealmStepLatency(9), RealmStepRaw(c.plain)};
        CRealmGameServer server(options);
        ASSERT_TRUE(server.Start());
        Connect(server.Port());
        ASSERT_TRUE(StepUntil([] { return !s_seen.latency.empty(); }));
        ASSERT_TRUE(StepUntil([] { return !GcApiGetGameConnection(); }));
        EXPECT_EQ(GcGameGetStatus(), GC_GAME_STATUS_FAILED);
        EXPECT_EQ(s_seen.closed, std::vector<uint32_t>{GC_GAME_STATUS_FAILED});
        EXPECT_TRUE(StepUntil([&] { return server.WaitForEnded(1, 0); }));
        EXPECT_EQ(s_seen.latency, std::vector<uint32_t>{9});
    }
}

TEST_F(GcGameTest, AFailedConnectIsRetriedTwice)
{
    // A port that was free a moment ago: nothing listens there.
    unsigned port = 0;
    {
        RealmGameOptions options;
        CRealmGameServer probe(options);
        // The server runs only to be given a free port. It is destroyed at the end of this block,
        // which closes the port again.
        ASSERT_TRUE(probe.Start());
        port = probe.Port();
    }
    // A transaction code other than the default shows that the caller's own code is reported back,
    // here together with result 5 for the failed connect.
    Connect(port, 0x55);
    ASSERT_TRUE(StepUntil([] { return !s_seen.transactions.empty(); }));
    EXPECT_EQ(s_seen.transactions[0], (std::pair<uint32_t, uint32_t>{0x55, 5}));
    EXPECT_EQ(GcGameGetStatus(), GC_GAME_STATUS_CONNECT_FAILED);
    EXPECT_FALSE(GcGameIsConnectPending());
    // Two retries follow the first attempt, so three attempts fail before the one transaction
    // result is reported.
    EXPECT_EQ(LogCount(u"Retrying game server connection"), 2u);
}

TEST_F(GcGameTest, ASecondConnectWhileOneWaitsStopsTheProgram)
{
    // Sockets and servers run threads: the child starts afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RealmGameOptions options;
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    // This connect is left pending on purpose: no step follows, so its transaction is still open
    // when the second connect starts.
    Connect(server.Port());
    // The threadsafe style runs the test from its beginning in a new process, with its own server
    // and first connect. The pattern has to match the text of the failed assertion on the error
    // output.
    EXPECT_DEATH(Connect(server.Port()), "!s_transId");
}

TEST_F(GcGameTest, LeavingWithoutAConnectionClosesPendingConnects)
{
    RealmGameOptions options;
    options.connectBytes = 1000; // never satisfied: the server waits
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    Connect(server.Port());
    GcGameLeave();
    // The status changes within the call itself, while the pending connect needs further steps to
    // disappear.
    EXPECT_EQ(GcGameGetStatus(), GC_GAME_STATUS_LEFT);
    ASSERT_TRUE(StepUntil([] { return !GcGameIsConnectPending() && !GcApiGetGameConnection(); }));
}

TEST(GcAccountValues, SortByKey)
{
    // The key is the low 16 bits: 5, 1, 0xFFFF and 3 sort to 1, 3, 5 and 0xFFFF. The high halves
    // are in ascending order at the start, so sorting by the whole value would leave the list as
    // it is. 0xFFFF coming last shows that keys compare as unsigned.
    uint32_t values[] = {0x00010005, 0x00020001, 0x0003FFFF, 0x00040003};
    GcAccountValuesSort(values, 4);
    EXPECT_EQ(values[0], 0x00020001u);
    EXPECT_EQ(values[1], 0x00040003u);
    EXPECT_EQ(values[2], 0x00010005u);
    EXPECT_EQ(values[3], 0x0003FFFFu);
}

namespace {

// The key seed of the connection's event, as the live run's handlers saw it.
std::string s_keySeed;

void KeepKeySeed(const EventHdr*, const void* data)
{
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    // The third word of the head is the payload's size. It must cover the whole structure before
    // that is copied out.
    if (head[1] == GC_EVENT_CONNECTED && head[2] >= sizeof(GcConnConnected)) {
        GcConnConnected connected;
        std::memcpy(&connected, static_cast<const uint8_t*>(data) + 12, sizeof(connected));
        s_keySeed.assign(reinterpret_cast<const char*>(connected.random), sizeof(connected.random));
    }
}

// The same handlers in the recorded run and in its replay.
void RecordedOnStart(const EventHdr*, const void*)
{
    // Set up in the start callback rather than after it, so that both contexts get their handlers
    // at the same point of their run.
    GcSrvInit();
    EventSetHandler(EVENT_MESSAGE, GameOnMessage, -1);
    EventSetHandler(EVENT_MESSAGE, KeepKeySeed, 1);
}

// Runs an exact number of steps, since the replay has to start its connect at the same place in
// the sequence as the live run did.
void Step(EventContext* context, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        EventContextStep(context, ExeTimeGetMs());
}

void ConnectGame(unsigned port)
{
    GcConnInit(port);
    ExeAddr address;
    ExeAddrSet(&address, 0x7F000001, port);
    uint8_t handOff[GC_GAME_CONNECT_BYTES] = {};
    GcGameConnect(0x77, &address, sizeof(handOff), handOff);
}

// Searches bytes, not text, so zero bytes in the record do not end the search early. An empty part
// would count as found in a file that is not empty.
bool Holds(const std::string& file, const std::string& part)
{
    return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

} // namespace

// A recorded run keeps what the game server sent as the connection decoded
// it, and no key: its replay, with no server and no key exchange, hands the
// client the same messages.
TEST(GcGameRecordTest, TheReplayOfARecordedConnectionGetsTheSameMessages)
{
    const CGameChannel channel;
    // The hooks are global. They are saved here and put back at the end, so that other tests in
    // the same process do not run with the recorder installed.
    const EventContextHooks hooks = EventGetContextHooks();
    EventSetContextHooks(EventContextHooks{});
    EventRecordInstallHooks();
    GcGameSetTransactionProc(OnTransaction);
    CTestDir dir;
    const std::u16string path = dir.Path(u"run.rec");

    s_seen = {};
    s_keySeed.clear();
    std::string connKey;
    {
        RealmGameOptions options;
        options.script = {RealmStepPing(),
                          RealmStepWait(GC_GAME_MSG_FPS),
                          RealmStepLatency(42),
                          RealmStepText(7, 8, u"Welcome", u"back"),
                          RealmStepReason(77),
                          RealmStepClose()};
        CRealmGameServer server(options);
        ASSERT_TRUE(server.Start());
        // The path in the last argument makes this run a recorded one. The replay further down
        // passes the opened record in the argument before it and no path.
        EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, RecordedOnStart, 0,
                                                 nullptr, nullptr, path.c_str());
        PropContextSet(context->m_property);
        Step(context, 3);
        ConnectGame(server.Port());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The server has to be finished, the connection gone and no connect pending, so that the
        // record holds the whole conversation up to its close.
        while (!server.WaitForEnded(1, 0) || GcApiGetGameConnection() || GcGameIsConnectPending()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            // The key can be read only while the connection exists, so it is copied again on each
            // turn and the last copy outlives the connection.
            if (MsgConn* conn = GcApiGetGameConnection())
                connKey.assign(reinterpret_cast<const char*>(conn->m_connKey), MSG_CONN_KEY_BYTES);
            Step(context, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EndClient(context);
    }
    // A copy, because s_seen is cleared for the replay and the two runs are compared at the end.
    const CSeen live = s_seen;
    ASSERT_EQ(live.texts.size(), 1u);
    EXPECT_EQ(live.latency, std::vector<uint32_t>{42});
    // Makes sure that a real key and seed were captured; without them, searching the record for
    // either would prove nothing.
    ASSERT_EQ(s_keySeed.size(), 20u);
    ASSERT_EQ(connKey.size(), 20u);

    std::ifstream in(dir.Posix("run.rec"), std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    // The decoded text stands in the record; no key, no key seed, and the
    // server's key record with its value zeroed.
    const std::u16string welcome = u"Welcome";
    // Seven characters of two bytes each make 14 bytes, compared as they lie in memory.
    EXPECT_TRUE(Holds(file, std::string(reinterpret_cast<const char*>(welcome.data()), 14)));
    EXPECT_FALSE(Holds(file, connKey));
    EXPECT_FALSE(Holds(file, s_keySeed));
    EXPECT_TRUE(Holds(file, std::string("\x01\x16", 2) + std::string(20, '\0')));

    s_seen = {};
    EventContext* context = EventContextInit(
        EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_END_QUITS,
        RecordedOnStart, 0, nullptr, EventPlaybackOpen(path.c_str()), nullptr);
    PropContextSet(context->m_property);
    // The replay's first step holds the live run's first two.
    Step(context, 2);
    // No server listens for this run. The port only completes the address, and what the client
    // receives comes from the record.
    ConnectGame(1);
    // The record may be read to its end while events from it still wait in the queue, so both have
    // to be used up. The limit counts steps, not time, and turns a replay that never ends into a
    // failure.
    for (unsigned steps = 0; context->m_playback || !EventQueueIsEmpty(&context->m_playbackQueue);
         ++steps) {
        ASSERT_LT(steps, 100000u);
        Step(context, 1);
    }
    EXPECT_FALSE(GcApiGetGameConnection());
    EndClient(context);
    // The live run's own results are the expected values, so transactions, latency and close
    // status must agree in number and order.
    EXPECT_EQ(s_seen.transactions, live.transactions);
    EXPECT_EQ(s_seen.latency, live.latency);
    ASSERT_EQ(s_seen.texts.size(), 1u);
    EXPECT_EQ(std::u16string(s_seen.texts[0].text1), u"Welcome");
    EXPECT_EQ(std::u16string(s_seen.texts[0].text2), u"back");
    EXPECT_EQ(s_seen.closed, live.closed);

    GcGameSetTransactionProc(nullptr);
    EventSetContextHooks(hooks);
}
