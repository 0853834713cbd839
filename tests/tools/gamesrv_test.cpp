// The test realm's game server tool and the probe tool against each other
// on a free loopback port.
#include "tests/tools/tooltest.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Tests that need a running server get it from StartServer and drive it with netprobe; those about
// refused arguments run gamesrv directly, because it has to exit by itself.
class GameServerTool : public CServerToolTest
{
  protected:
    // Takes the arguments by value so that it can append the loopback address before handing them
    // to the base class method it hides. The result is the port, and the tests treat 0 as a failed
    // start.
    unsigned StartServer(std::vector<std::string> extra)
    {
        extra.insert(extra.end(), {"--address", "127.0.0.1"});
        return CServerToolTest::StartServer("gamesrv", extra);
    }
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
    // The check above accepts any rate, so this one rules out a rate of zero.
    EXPECT_FALSE(SrvHas(out, "traffic: received 0 B/s")) << out;
    StopServer();
    // The exit code and the closing summary are read after StopServer, once the server's run is
    // over.
    EXPECT_EQ(m_serverResult, 0);
    EXPECT_TRUE(SrvHas(m_serverOut, "1 connections, 1 handshakes")) << m_serverOut;
}

TEST_F(GameServerTool, ARefusedHandshakeIsReported)
{
    unsigned port = StartServer({"--refuse", "77"});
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

TEST_F(GameServerTool, PlaysAScriptFile)
{
    Write("hello.txt", "# a scripted welcome\n"
                       "send 12\n"
                       "wait 9\n"
                       "send 13 17\n"
                       "send 14 3 4 \"Scripted\" \"realm\"\n");
    // The script's values must come back through the probe: 17 from message 13 as the latency, and
    // the fields of message 14 as the text line.
    unsigned port = StartServer({"--script", Path("hello.txt")});
    ASSERT_NE(port, 0u);
    std::string out;
    EXPECT_EQ(
        ToolRun("netprobe",
                {"--address", "127.0.0.1", "--port", std::to_string(port), "--seconds", "0.5"},
                &out),
        0);
    EXPECT_TRUE(SrvHas(out, "latency: 17 ms\n")) << out;
    EXPECT_TRUE(SrvHas(out, "text: 3 4 \"Scripted\" \"realm\"\n")) << out;
    // A script replaces the default welcome that the first test sees.
    EXPECT_FALSE(SrvHas(out, "Welcome")) << out;
}

TEST_F(GameServerTool, ABadScriptLineStopsTheServerWithItsNumber)
{
    Write("bad.txt", "send 12\n\nsend 13 forty\n");
    std::string out;
    EXPECT_EQ(ToolRunWithErrors("gamesrv", {"--port", "0", "--script", Path("bad.txt")}, &out), 2);
    EXPECT_TRUE(SrvHas(out, Path("bad.txt") + ":3: message 13, field 1: \"forty\" is not a number"))
        << out;
    // The script is checked before the server announces that it listens.
    EXPECT_FALSE(SrvHas(out, "listening")) << out;
}
