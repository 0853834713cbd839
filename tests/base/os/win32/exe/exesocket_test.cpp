// Sockets against real peers on loopback: an echo server, scripted servers,
// a refusing port and a listener that never completes a connection.
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/rtllog.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Upper bound of the timed waits in CClient and waitStage, so an event that never comes fails an
// assertion instead of hanging the run.
const auto WAIT = TEST_WAIT_GUARD;

// A listening socket on 127.0.0.1 with a free port.
int Listen(unsigned* port, int backlog = 8)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves sin_port at 0, which makes bind pick a free port; getsockname then
    // reads back the one chosen.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, backlog) != 0) {
        // On failure the caller gets -1 and *port stays as it was.
        close(fd);
        return -1;
    }
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// INADDR_LOOPBACK and the port go in as host-order values; peer.ip comes back in network order,
// hence the ntohl in the first test.
ExeAddr Loopback(unsigned port)
{
    ExeAddr addr;
    ExeAddrSet(&addr, INADDR_LOOPBACK, port);
    return addr;
}

// A test server: accepts one connection and runs a script on it.
class CServer
{
  public:
    // The script is copied into the thread, but whatever it captures by reference must be declared
    // before the server, so that it outlives the join in the destructor.
    explicit CServer(std::function<void(int fd)> script)
    {
        // Listening starts before the thread does: the thread reads m_listen, and a client may
        // connect as soon as the constructor returns.
        m_listen = Listen(&m_port);
        m_thread = std::thread([this, script] {
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd >= 0) {
                script(fd);
                close(fd);
            }
        });
    }
    // The join also waits for a running script, so a test has to end its connection or open its
    // gate before the server leaves scope. The listener is closed last, because its number could
    // otherwise be reused while accept still works on it.
    ~CServer()
    {
        shutdown(m_listen, SHUT_RDWR); // ends an accept that never got a client
        m_thread.join();
        close(m_listen);
    }
    unsigned Port() const { return m_port; }

  private:
    int m_listen;
    unsigned m_port = 0;
    std::thread m_thread;
};

// Echoes everything until the client shuts its side.
void Echo(int fd)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        // 0 means the client shut its sending side and a negative value an error; both end the
        // echo.
        if (n <= 0)
            return;
        // MSG_NOSIGNAL turns a send to a client that has gone into an error return; without it
        // SIGPIPE would end the test process.
        send(fd, buffer, size_t(n), MSG_NOSIGNAL);
    }
}

// What one socket's notification procedure saw.
struct CClient
{
    // Guards what the procedure writes on the socket thread while the test thread waits or copies.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<unsigned> m_events;
    std::vector<std::string> m_presented; // the data of each EXE_SOCKET_DATA
    std::string m_received;               // what was consumed
    std::vector<std::string> m_commands;
    // Set at EXE_SOCKET_CONNECTED and null again once the procedure has released the socket.
    ExeSocket* m_socket = nullptr;
    ExeSocketConnectRecord m_connect = {};
    std::thread::id m_thread;
    // Returned from EXE_SOCKET_CONNECTED; 0 refuses the connection.
    int m_resultAtConnect = 1;
    unsigned m_consumeUnit = 0; // consume whole units of this many bytes (0: everything)
    // When false the socket outlives its disconnection, and a test that still needs it calls
    // ExeSocketRelease itself.
    bool m_releaseAtDisconnect = true;

    // The predicate is checked once before sleeping, so an event that came earlier is not missed.
    // It runs with m_mutex held and must not call Events(), which locks it again. On a timeout the
    // result is the predicate's last value.
    template <class Pred>
    bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, WAIT, [&] { return pred(*this); });
    }
    bool WaitForEvent(unsigned event)
    {
        return WaitFor([event](CClient& c) {
            for (unsigned e : c.m_events)
                if (e == event)
                    return true;
            return false;
        });
    }
    bool WaitForReceived(size_t bytes)
    {
        return WaitFor([bytes](CClient& c) { return c.m_received.size() >= bytes; });
    }
    std::vector<unsigned> Events()
    {
        // Returns a copy made under the lock, so the caller can compare it while events still
        // arrive.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
};

int ExesocketNotify(ExeSocket* socket, unsigned event, void* record, void** userData)
{
    // *userData is filled in only at EXE_SOCKET_CONNECTED, so the two connect events find their
    // client through the record's param, the pointer that Connect passed in.
    CClient* client =
        event == EXE_SOCKET_CONNECT_FAILED || event == EXE_SOCKET_CONNECTED
            ? static_cast<CClient*>(static_cast<ExeSocketConnectRecord*>(record)->param)
            : static_cast<CClient*>(*userData);
    std::unique_lock<std::mutex> lock(client->m_mutex);
    client->m_thread = std::this_thread::get_id();
    // The event is listed before its case stores the details, but the lock is held to the end, so
    // a waiter that sees the event sees the details too.
    client->m_events.push_back(event);
    int result = 1;
    switch (event) {
        case EXE_SOCKET_CONNECT_FAILED:
            EXPECT_EQ(socket, nullptr);
            client->m_connect = *static_cast<ExeSocketConnectRecord*>(record);
            break;
        case EXE_SOCKET_CONNECTED:
            client->m_connect = *static_cast<ExeSocketConnectRecord*>(record);
            client->m_socket = socket;
            *userData = client;
            result = client->m_resultAtConnect;
            break;
        case EXE_SOCKET_DATA: {
            auto* data = static_cast<ExeSocketDataRecord*>(record);
            EXPECT_EQ(data->consumed, 0u);
            std::string text(reinterpret_cast<const char*>(data->data), data->bytes);
            client->m_presented.push_back(text);
            unsigned use = data->bytes;
            // Rounds down to whole units: 6 bytes with a unit of 4 give 6 - 2 = 4. Fewer bytes
            // than one unit give 0, so nothing is consumed.
            if (client->m_consumeUnit)
                use -= use % client->m_consumeUnit;
            client->m_received += text.substr(0, use);
            data->consumed = use;
            break;
        }
        case EXE_SOCKET_COMMAND: {
            auto* data = static_cast<ExeSocketDataRecord*>(record);
            // Joins the command's param, read as a C string, and its bytes: param "tag" with data
            // "cmd" is kept as "tag:cmd".
            client->m_commands.push_back(
                std::string(static_cast<const char*>(data->param)) + ":" +
                std::string(reinterpret_cast<const char*>(data->data), data->bytes));
            break;
        }
        case EXE_SOCKET_DISCONNECTED:
            EXPECT_EQ(record, nullptr);
            if (client->m_releaseAtDisconnect) {
                // After this call the socket must not be used again, so the pointer the tests
                // share is cleared under the same lock.
                ExeSocketRelease(socket);
                client->m_socket = nullptr;
            }
            break;
        default:
            ADD_FAILURE() << "event " << event;
    }
    // Notified with the lock still held: a waiter cannot return and destroy the client before
    // notify_all is done with it.
    client->m_changed.notify_all();
    return result;
}

// The client travels as the param that the connect events hand back. Those events come on another
// thread and may arrive before this function returns.
unsigned Connect(CClient* client, unsigned port, const std::string& initial = "")
{
    unsigned socketId = 0;
    ExeAddr addr = Loopback(port);
    ExeSocketConnect(&socketId, &addr, ExesocketNotify, 0, client, initial.data(), unsigned(initial.size()),
                     0, 0, 65535, 65535);
    EXPECT_NE(socketId, 0u);
    return socketId;
}

class ExeSocketTest : public testing::Test
{
  protected:
    // Runs after the locals of the test body are gone, so a test waits for its last event before
    // it returns. Stopping here gives the next test a fresh socket thread.
    void TearDown() override { ExeSocketStop(10000); }
};

} // namespace

TEST_F(ExeSocketTest, InitialDataLeavesFirstAndEverythingEchoesInOrder)
{
    CServer server(Echo);
    CClient client;
    // Sent before the connection exists: queued behind the initial data.
    Connect(&client, server.Port(), "HELLO");
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_CONNECTED));
    // The procedure runs on the layer's own thread, not on the one that called ExeSocketConnect.
    EXPECT_NE(client.m_thread, std::this_thread::get_id());
    EXPECT_EQ(client.m_connect.firstByte, uint32_t('H'));
    EXPECT_EQ(ntohl(client.m_connect.peer.ip), INADDR_LOOPBACK);
    EXPECT_EQ(ExeAddrGetPort(&client.m_connect.peer), server.Port());
    ExeSocketSetNoDelay(client.m_socket, false);

    std::string expected = "HELLO";
    for (int i = 0; i < 200; ++i) {
        // The sizes vary so that pieces straddle the buffers at changing places: i = 100 gives
        // 3700 % 3000 = 700 fill bytes, a piece of 705 with its number and brackets. The number
        // shows which piece is lost or out of order.
        std::string piece = "<" + std::to_string(i) + std::string(size_t(i * 37 % 3000), 'x') + ">";
        ASSERT_TRUE(ExeSocketSend(client.m_socket, piece.data(), unsigned(piece.size())));
        expected += piece;
    }
    ASSERT_TRUE(client.WaitForReceived(expected.size()));
    EXPECT_EQ(client.m_received, expected);

    ExeSocketShutdown(client.m_socket, true);
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_DISCONNECTED));
    EXPECT_EQ(client.Events().back(), EXE_SOCKET_DISCONNECTED);
    EXPECT_EQ(client.Events().front(), EXE_SOCKET_CONNECTED);
}

TEST_F(ExeSocketTest, LargeSendsWaitInTheBufferWithoutBlocking)
{
    // The server reads nothing until told, so the system's buffers fill.
    std::mutex gate;
    // Locked before the server exists, so its script cannot slip through to Echo early.
    gate.lock();
    CServer server([&](int fd) {
        std::lock_guard<std::mutex> wait(gate);
        Echo(fd);
    });
    CClient client;
    Connect(&client, server.Port());
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_CONNECTED));
    // The gate opens only after every send has returned: a send that waited
    // for the peer to read would never return.
    std::string block(64 * 1024, 'b');
    for (int i = 0; i < 64; ++i) {
        // 64 blocks of 64 KiB make 4 MiB. Each carries a letter in its first byte, starting over
        // at 'A' for i = 26. The same string is overwritten for every send, so the letters checked
        // below also show that each send kept its own copy.
        block[0] = char('A' + i % 26);
        ASSERT_TRUE(ExeSocketSend(client.m_socket, block.data(), unsigned(block.size())));
    }
    gate.unlock();
    ASSERT_TRUE(client.WaitForReceived(64 * block.size()));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(client.m_received[size_t(i) * block.size()], char('A' + i % 26));
    ExeSocketShutdown(client.m_socket, true);
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_DISCONNECTED));
}

TEST_F(ExeSocketTest, PartialConsumptionPresentsTheRestWithTheNextData)
{
    std::mutex step;
    std::condition_variable stepped;
    int stage = 0;
    // Waits for a stage rather than for a notification, so a stage set before the server gets here
    // still counts.
    auto waitStage = [&](int s) {
        std::unique_lock<std::mutex> lock(step);
        stepped.wait_for(lock, WAIT, [&] { return stage >= s; });
    };
    CServer server([&](int fd) {
        send(fd, "abcdef", 6, 0);
        waitStage(1);
        send(fd, "ghij", 4, 0);
        waitStage(2);
        // The peer closes: the procedure hears the disconnection.
    });
    CClient client;
    // With a unit of 4, "abcdef" yields "abcd" and leaves "ef"; "ghij" then makes "efghij", which
    // yields "efgh" and leaves "ij". That is why 8 of the 10 bytes are ever received.
    client.m_consumeUnit = 4;
    Connect(&client, server.Port());
    ASSERT_TRUE(client.WaitForReceived(4));
    {
        // The stage changes under the mutex that waitStage checks it with, so the wake-up cannot
        // fall between its check and its sleep.
        std::lock_guard<std::mutex> lock(step);
        stage = 1;
    }
    stepped.notify_all();
    ASSERT_TRUE(client.WaitForReceived(8));
    {
        std::lock_guard<std::mutex> lock(step);
        stage = 2;
    }
    stepped.notify_all();
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_DISCONNECTED));
    EXPECT_EQ(client.m_received, "abcdefgh");
    // "ef" waited in the buffer and came again in front of "ghij".
    ASSERT_GE(client.m_presented.size(), 2u);
    EXPECT_EQ(client.m_presented.back(), "efghij");
}

TEST_F(ExeSocketTest, ABufferLeftFullWithoutConsumingEndsTheConnection)
{
    CServer server([](int fd) {
        // Three times the receive buffer, so it fills up however the bytes are split on the way.
        std::string flood(3 * EXE_SOCKET_RECEIVE_BYTES, 'f');
        send(fd, flood.data(), flood.size(), MSG_NOSIGNAL);
        char c;
        recv(fd, &c, 1, 0); // until the client goes
    });
    CClient client;
    client.m_consumeUnit = 100000; // never consumes
    Connect(&client, server.Port());
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_DISCONNECTED));
    // The last presentation held the whole buffer: the connection ended because there was no room
    // left, not at the first refusal to consume.
    EXPECT_EQ(client.m_presented.back().size(), EXE_SOCKET_RECEIVE_BYTES);
}

TEST_F(ExeSocketTest, RefusedConnectionReportsFailureWithTheCallersValueAndNothingElse)
{
    unsigned port;
    // Listening first yields a port that was free a moment ago; once it is closed, a connect there
    // is refused.
    int fd = Listen(&port);
    close(fd); // nothing listens there now
    CClient client;
    Connect(&client, port, "Xyz");
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_CONNECT_FAILED));
    EXPECT_EQ(client.m_connect.param, &client);
    EXPECT_EQ(client.m_connect.firstByte, uint32_t('X'));
    // Leaves time for a wrong second event to show up before the list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client.Events(), std::vector<unsigned>{EXE_SOCKET_CONNECT_FAILED});
}

TEST_F(ExeSocketTest, ARefusalAtConnectedLeadsToDisconnectedRightAfter)
{
    CServer server(Echo);
    CClient client;
    // The procedure answers EXE_SOCKET_CONNECTED with 0. The disconnection must still be reported,
    // because that is where the socket gets released.
    client.m_resultAtConnect = 0;
    Connect(&client, server.Port());
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_DISCONNECTED));
    EXPECT_EQ(client.Events(),
              (std::vector<unsigned>{EXE_SOCKET_CONNECTED, EXE_SOCKET_DISCONNECTED}));
}

TEST_F(ExeSocketTest, SendAfterDisconnectionFailsAndCommandsRunInTurn)
{
    CServer server(Echo);
    CClient client;
    // The send after the disconnection needs a socket that is still valid, so the procedure leaves
    // the release to the end of this test.
    client.m_releaseAtDisconnect = false;
    Connect(&client, server.Port());
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_CONNECTED));
    static const char s_tag[] = "tag";
    // The tag pointer comes back as the param of EXE_SOCKET_COMMAND on the socket thread; being
    // static, it is valid whenever that happens.
    ASSERT_TRUE(ExeApiGet().socketSendCommand(client.m_socket, "cmd", 3, const_cast<char*>(s_tag)));
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_COMMAND));
    EXPECT_EQ(client.m_commands, std::vector<std::string>{"tag:cmd"});
    // The command's bytes are also sent to the peer, whose echo brings back these 3.
    ASSERT_TRUE(client.WaitForReceived(3));

    ExeSocketShutdown(client.m_socket, true);
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_DISCONNECTED));
    EXPECT_FALSE(ExeSocketSend(client.m_socket, "late", 4));
    ExeSocketRelease(client.m_socket);
}

TEST_F(ExeSocketTest, CancelFailsConnectingSocketsOfTheProcedureAndLeavesConnectedOnes)
{
    // A listener whose queue is full never completes a further connection.
    unsigned port;
    int listener = Listen(&port, 0);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect to the full queue would otherwise hang the test. Results
        // are ignored: some fillers complete and the rest stay pending.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    CServer server(Echo);
    CClient connected, waiting1, waiting2;
    Connect(&connected, server.Port());
    ASSERT_TRUE(connected.WaitForEvent(EXE_SOCKET_CONNECTED));
    Connect(&waiting1, port);
    unsigned id2 = Connect(&waiting2, port);
    // A wait long enough for a completed connection to be reported; silence means both sockets are
    // still connecting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(waiting1.Events().empty()) << "the full listener completed a connection";

    ExeSocketCancel(ExesocketNotify, id2); // by id: only that one
    ASSERT_TRUE(waiting2.WaitForEvent(EXE_SOCKET_CONNECT_FAILED));
    EXPECT_TRUE(waiting1.Events().empty());

    // An id of 0 selects by procedure alone. waiting1 is the only one still connecting, while the
    // connected socket shares the procedure and must survive.
    ExeSocketCancel(ExesocketNotify, 0); // every socket of the procedure
    ASSERT_TRUE(waiting1.WaitForEvent(EXE_SOCKET_CONNECT_FAILED));
    EXPECT_EQ(waiting1.m_connect.param, &waiting1);

    // The connected socket is unaffected.
    ASSERT_TRUE(ExeSocketSend(connected.m_socket, "still", 5));
    ASSERT_TRUE(connected.WaitForReceived(5));
    EXPECT_EQ(connected.Events(), (std::vector<unsigned>{EXE_SOCKET_CONNECTED, EXE_SOCKET_DATA}));
    ExeSocketShutdown(connected.m_socket, true);
    ASSERT_TRUE(connected.WaitForEvent(EXE_SOCKET_DISCONNECTED));

    for (int fd : fillers)
        close(fd);
    close(listener);
}

TEST_F(ExeSocketTest, ShutdownWithoutPostStillReportsTheDisconnection)
{
    CServer server(Echo);
    CClient client;
    Connect(&client, server.Port());
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_CONNECTED));
    ExeSocketShutdown(client.m_socket, false);
    ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_DISCONNECTED));
    // Catches a second disconnection or a late event after the first report.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(client.Events(),
              (std::vector<unsigned>{EXE_SOCKET_CONNECTED, EXE_SOCKET_DISCONNECTED}));
}

TEST_F(ExeSocketTest, TheThreadStopsAndStartsAgain)
{
    // The second round connects after a full stop, so ExeSocketConnect has to bring the thread up
    // again. TearDown then stops a layer that is already stopped.
    for (int round = 0; round < 2; ++round) {
        CServer server(Echo);
        CClient client;
        Connect(&client, server.Port(), "ping");
        ASSERT_TRUE(client.WaitForReceived(4));
        ExeSocketShutdown(client.m_socket, true);
        ASSERT_TRUE(client.WaitForEvent(EXE_SOCKET_DISCONNECTED));
        ExeSocketStop(10000);
    }
}

namespace {

// Death tests match their pattern against the child's standard error, so the log is sent there.
// Characters outside ASCII become '?'.
void PrintLog(int, const char16_t* text)
{
    std::string narrow;
    for (const char16_t* p = text; *p; ++p)
        narrow += char(*p < 128 ? *p : '?');
    std::fprintf(stderr, "log: %s\n", narrow.c_str());
}

// Set on the socket thread and polled by the test, which must not start the timed stop before the
// procedure hangs.
std::atomic<bool> s_exesocketStuck{false};

// Blocks the socket thread in its procedure until the process ends.
int NotifyStuck(ExeSocket*, unsigned event, void*, void**)
{
    if (event == EXE_SOCKET_CONNECTED) {
        s_exesocketStuck = true;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return 1;
}

} // namespace

TEST(ExeSocketShutdown, TheLayersShutdownStopsTheThreadAndLogsSocketsLeftOpen)
{
    // The threadsafe style runs the test binary anew for the child, so it does not inherit a copy
    // of a process whose other threads have vanished.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogAddSink(PrintLog);
            CServer server(Echo);
            CClient client;
            client.m_releaseAtDisconnect = false;
            Connect(&client, server.Port());
            if (!client.WaitForEvent(EXE_SOCKET_CONNECTED))
                std::exit(2);
            ExeDestroy();
            std::fprintf(stderr, "threads %u\n", ExeThreadGetCount());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "W9xSock stopped with 1 sockets not released(.|\n)*threads 0");
}

// ExeSocketStop must give up after its 300 ms although the procedure never returns; the 10 s limit
// only allows for a slow machine. The child leaves through _Exit, which runs no destructors: the
// server's would wait for an echo that never ends.
TEST(ExeSocketShutdown, AThreadStuckInItsProcedureIsWaitedForOnlySoLong)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogAddSink(PrintLog);
            CServer server(Echo);
            unsigned id;
            ExeAddr addr = Loopback(server.Port());
            ExeSocketConnect(&id, &addr, NotifyStuck, 0, nullptr, nullptr, 0, 0, 0, 0, 0);
            // The thread is in the procedure, however loaded the machine.
            while (!s_exesocketStuck)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            auto start = std::chrono::steady_clock::now();
            ExeSocketStop(300);
            auto waited = std::chrono::steady_clock::now() - start;
            std::fprintf(stderr, "waited %s\n",
                         waited < std::chrono::seconds(10) ? "briefly" : "too long");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "W9xSock did not stop within 300 ms(.|\n)*waited briefly");
}
