// Network diagnostics against servers on loopback: the web check, the
// connectivity test, look-up failures, cancelling, and outside programs
// started from argument lists.
#include "net/diaglib/diaglib.h"

#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

unsigned NoResolve(const char*, uint32_t*, unsigned)
{
    return 0;
}

// Starts from the current table, so the other entries keep working and only host look-up is
// replaced.
ExeApi NoResolverApi()
{
    ExeApi api = ExeApiGet();
    api.hostResolve = NoResolve;
    return api;
}

// A web server on 127.0.0.1 answering each request with one reply and
// closing; it keeps the last request.
class CEchoServer
{
  public:
    explicit CEchoServer(std::string reply) : m_reply(std::move(reply))
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0, so the system picks a free one; getsockname then tells which.
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Listening starts before the thread does, so a client that connects as soon as the
        // constructor returns waits in the queue instead of being refused.
        listen(m_fd, 8);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CEchoServer()
    {
        // The order matters: the thread uses m_fd until it sees the flag, so the socket may be
        // closed only after the join.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    unsigned Port() const { return m_port; }
    std::string LastRequest()
    {
        // Serve writes the string on its own thread, so the copy is made under the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_request;
    }

  private:
    void Serve()
    {
        while (!m_stop) {
            pollfd fd = {m_fd, POLLIN, 0};
            // accept alone would block until a client came. The 50 ms limit lets an idle loop
            // notice m_stop soon.
            if (poll(&fd, 1, 50) <= 0)
                continue;
            const int client = accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[1024];
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // the headers, or until five seconds of silence, an error or a close.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd in = {client, POLLIN, 0};
                if (poll(&in, 1, 5000) <= 0)
                    break;
                const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            // A client that connects and leaves without sending must not wipe the kept request:
            // connection tests may use the same port after the web check.
            if (!request.empty()) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_request = request;
            }
            // MSG_NOSIGNAL turns a send to a client that has gone into an error; otherwise SIGPIPE
            // could end the test program.
            if (!request.empty())
                send(client, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    std::string m_reply;
    int m_fd = -1;
    unsigned m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::string m_request;
};

// A loopback port nobody listens on.
unsigned ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 reserves a free port. The socket never listens and is closed again, so a
    // later connect is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class NetDiagTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ExeLookupSetHostOverride("Echo.diag.test=127.0.0.1 Srv.diag.test=127.0.0.1"));
        NetDiagSetTimeout(20000);
    }
    void TearDown() override
    {
        // Host overrides and ports outlive the fixture, so they are set back for the tests that
        // follow.
        ExeLookupSetHostOverride("");
        NetDiagSetPorts(6112, 80);
        NetDiagSetEchoPort(80);
    }
    std::string Run(const volatile bool* cancel = nullptr)
    {
        NetDiagRunOptions options;
        options.cancel = cancel;
        // The progress callback captures nothing and reaches m_rows through param. Later calls
        // overwrite earlier ones, so each row ends with its last reported state.
        options.param = m_rows;
        options.progress = [](void* param, unsigned row, unsigned state) {
            static_cast<unsigned*>(param)[row] = state;
        };
        EXPECT_TRUE(NetDiagRunReport(m_dir.Path(u"NetworkDiag.log").c_str(), options));
        // Binary mode keeps the CR LF pairs as written, which the line-ending check needs.
        std::ifstream in(m_dir.Posix("NetworkDiag.log"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    CExeApiOverride m_resolver{NoResolverApi()};
    CTestDir m_dir;
    unsigned m_rows[NETDIAG_TESTS] = {};
};

} // namespace

TEST_F(NetDiagTest, ReportsTheExternalAddressAndEachConnection)
{
    CEchoServer echo("HTTP/1.1 200 OK\r\n\r\n<html><body>192.0.2.7</body></html>");
    const unsigned closed = ClosedPort();
    NetDiagSetEchoPort(echo.Port());
    // One open and one closed port give the same host a success and a failure in a single run.
    NetDiagSetPorts(echo.Port(), closed);
    // The second name is missing from the override list, so its look-up fails; empty entries stand
    // for no server.
    const char* servers[NETDIAG_SERVER_HOSTS] = {"Srv.diag.test", "Nowhere.diag.test", "", ""};
    NetDiagSetHosts("Echo.diag.test", servers, "");
    const std::string report = Run();

    EXPECT_EQ(report.rfind("Tallowin diagnostic utility [37440]\r\n\r\n", 0), 0u);
    EXPECT_NE(report.find("= Discovering external address\r\n"), std::string::npos);
    EXPECT_NE(report.find("192.0.2.7\r\n\r\n"), std::string::npos) << report;
    EXPECT_NE(echo.LastRequest().find("GET /index.html HTTP/1.1\r\nHost: Echo.diag.test\r\n"
                                      "Connection: close\r\n\r\n"),
              std::string::npos);
    const std::string good = "127.0.0.1:" + std::to_string(echo.Port()) + " - connect succeeded";
    const std::string bad = "127.0.0.1:" + std::to_string(closed) + " - connect failed";
    EXPECT_NE(report.find("Srv.diag.test\r\n"), std::string::npos);
    EXPECT_NE(report.find(good), std::string::npos) << report;
    EXPECT_NE(report.find(bad), std::string::npos) << report;
    EXPECT_NE(report.find("Nowhere.diag.test - address lookup failed\r\n"), std::string::npos);
    EXPECT_NE(report.find("= Gathering system information\r\n"), std::string::npos);
    // Guards against string terminators being written to the log along with the text.
    EXPECT_EQ(report.find('\0'), std::string::npos);
    EXPECT_NE(report.find("Test complete\r\n<EOF>\r\n"), std::string::npos);
    // The refused port and the unknown host fail their step, and the
    // report and the window say so.
    EXPECT_EQ(m_rows[2], NETDIAG_ROW_COMPLETE);
    // Row 3 is the server connectivity step. One failed connection or look-up fails the whole
    // step, even though another connection succeeded.
    EXPECT_EQ(m_rows[3], NETDIAG_ROW_FAILED);
    EXPECT_EQ(m_rows[5], NETDIAG_ROW_COMPLETE);
    EXPECT_NE(report.find("address lookup failed\r\nFailed in "), std::string::npos) << report;
    EXPECT_NE(report.find("Failed: Checking server connectivity"), std::string::npos) << report;

    // Only the configured port: the same host answers, the step completes.
    const char* one[NETDIAG_SERVER_HOSTS] = {"Srv.diag.test", "", "", ""};
    NetDiagSetHosts(nullptr, one, nullptr);
    // A second port of 0 is skipped, so no failed connection may appear.
    NetDiagSetPorts(echo.Port(), 0);
    const std::string again = Run();
    EXPECT_NE(again.find(good), std::string::npos) << again;
    EXPECT_EQ(again.find(" - connect failed"), std::string::npos) << again;
    EXPECT_EQ(m_rows[3], NETDIAG_ROW_COMPLETE);
    // Every line ends in CR LF.
    for (size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
        ASSERT_EQ(report[at - 1], '\r') << at;
}

TEST_F(NetDiagTest, AReplyWithoutABodyAndACancelledRun)
{
    CEchoServer echo("HTTP/1.1 200 OK\r\n\r\nno markup here");
    NetDiagSetEchoPort(echo.Port());
    const char* servers[NETDIAG_SERVER_HOSTS] = {"", "", "", ""};
    NetDiagSetHosts("Echo.diag.test", servers, "");
    // The server did reply, but without markup there is no address to extract, which the report
    // must say.
    EXPECT_NE(Run().find("Invalid http response\r\n"), std::string::npos);

    // Set before the run starts: later sections are skipped, yet the report still gets its closing
    // lines, and Run expects success even so.
    volatile bool cancel = true;
    const std::string report = Run(&cancel);
    EXPECT_EQ(report.find("= Gathering adapter settings"), std::string::npos);
    EXPECT_NE(report.find("Test canceled\r\n<EOF>\r\n"), std::string::npos) << report;
}

TEST(NetDiagExec, ArgumentsReachTheProgramAsTheyAre)
{
    std::string text;
    // Characters special to a shell must come out unchanged, which shows that no shell reads the
    // arguments. The null pointer ends the list.
    const char* echo[] = {"echo", "a;b", "$(id)", "`x`", nullptr};
    NetDiagExec(echo, 10000, nullptr, &text, 1 << 20);
    EXPECT_EQ(text, "a;b $(id) `x`\n");

    text.clear();
    const char* failing[] = {"false", nullptr};
    NetDiagExec(failing, 10000, nullptr, &text, 1 << 20);
    // The program prints nothing itself, so the text is just the line added for a non-zero exit
    // code.
    EXPECT_EQ(text, "'false' exit code 1\n");

    text.clear();
    const char* missing[] = {"no-such-program-tl", nullptr};
    NetDiagExec(missing, 10000, nullptr, &text, 1 << 20);
    // 2 is ENOENT, no such file. Only the start is compared, so more text may follow.
    EXPECT_EQ(text.rfind("Exec() failed 2\n", 0), 0u) << text;

    text.clear();
    const char* sleeping[] = {"sleep", "30", nullptr};
    // The limit of 200 ms is far below the 30 seconds the program would sleep, so the call must
    // give up on it.
    NetDiagExec(sleeping, 200, nullptr, &text, 1 << 20);
    EXPECT_EQ(text, "'sleep' failed to end\n");

    // Output beyond the cap is dropped.
    text.clear();
    const char* many[] = {"seq", "1", "100000", nullptr};
    NetDiagExec(many, 10000, nullptr, &text, 1000);
    // The numbers 1 to 100000 with their line ends take 588895 bytes, so the cap is reached, and
    // the size is exactly the cap with nothing added after it.
    EXPECT_EQ(text.size(), 1000u);
}
