// The test realm's game server tool and the probe tool against each other
// on a free loopback port.
#include "tests/tools/tooltest.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class GameServerTool : public CToolTest
{
  protected:
    // Starts gamesrv on a free port for `seconds`; the port once it listens.
    unsigned StartServer(std::vector<std::string> extra, unsigned seconds = 10)
    {
        std::vector<std::string> args = {"--address",   "127.0.0.1", "--port",
                                         "0",           "--seconds", std::to_string(seconds),
                                         "--port-file", Path("port")};
        args.insert(args.end(), extra.begin(), extra.end());
        m_server =
            std::thread([this, args] { m_serverResult = ToolRun("gamesrv", args, &m_serverOut); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Read("port").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return unsigned(std::strtoul(Read("port").c_str(), nullptr, 10));
    }

    void TearDown() override
    {
        if (m_server.joinable())
            m_server.join();
        CToolTest::TearDown();
    }

    std::thread m_server;
    std::string m_serverOut;
    int m_serverResult = -1;
};

bool SrvHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(GameServerTool, TheProbeShowsHandshakeMessagesAndTraffic)
{
    unsigned port = StartServer({});
    ASSERT_NE(port, 0u);
    std::string out;
    EXPECT_EQ(
        ToolRun("netprobe",
                {"--address", "127.0.0.1", "--port", std::to_string(port), "--seconds", "1.5"},
                &out),
        0);
    EXPECT_TRUE(SrvHas(out, "handshake: ok\n")) << out;
    EXPECT_TRUE(SrvHas(out, "latency: 42 ms\n")) << out;
    EXPECT_TRUE(SrvHas(out, "text: 1 2 \"Welcome\" \"Test realm\"\n")) << out;
    EXPECT_TRUE(SrvHas(out, "traffic: received ")) << out;
    EXPECT_FALSE(SrvHas(out, "traffic: received 0 B/s")) << out;
    m_server.join();
    EXPECT_EQ(m_serverResult, 0);
    EXPECT_TRUE(SrvHas(m_serverOut, "1 connections, 1 handshakes")) << m_serverOut;
}

TEST_F(GameServerTool, ARefusedHandshakeIsReported)
{
    unsigned port = StartServer({"--refuse", "77"}, 4);
    ASSERT_NE(port, 0u);
    std::string out;
    EXPECT_EQ(ToolRun("netprobe", {"--address", "127.0.0.1", "--port", std::to_string(port)}, &out),
              1);
    EXPECT_TRUE(SrvHas(out, "handshake: failed, code 77\n")) << out;
}

TEST_F(GameServerTool, RefusesAddressesOutsideLoopback)
{
    EXPECT_EQ(ToolRun("gamesrv", {"--address", "10.0.0.1"}), 2);
}
