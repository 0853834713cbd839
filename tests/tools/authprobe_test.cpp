// authprobe against its in-process test realm: every step of the log-in
// client is printed, the password never is.
#include "tests/tools/tooltest.h"

#include <gtest/gtest.h>

// Runs authprobe as a whole and looks for the expected lines in its output, from the session value
// to the manifest request. The log-in needs a password file, which the test writes first; the
// refused cases end with exit code 2.
class AuthProbeTest : public CToolTest
{
};

TEST_F(AuthProbeTest, LogsInAndEntersTheGameServersMap)
{
    Write("password", "s3cret-Demo\n");
    std::string out;
    ASSERT_EQ(ToolRun("authprobe", {"--password-file", Path("password")}, &out), 0) << out;
    // Each line is searched for on its own, so their order is not checked. The game server line
    // stops before the port, which leaves its value open.
    for (const char* line :
         {"session value: 77\n", "log-in result: 0, account demo@tallowin.test",
          "character: Ada Stone\n", "character: Bran Moss\n", "create Nova Quill: 0\n",
          "rename Nova Quill to Nova Reed: 0\n", "delete Nova Reed: 0\n",
          "preferences uploaded: 1300 bytes in 3 chunks: 0\n",
          "play Ada Stone: 0, game server 127.0.0.4:", "game server handshake: ok\n",
          "map load: file 0x20010 at (1200, -300)\n",
          "map entry: map 100, kind 0, district 3, language 0, player 1\n",
          "ready report: text language 0, audio language 0\n", "manifest asked for: mission 1\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // Searching for the beginning of the password also catches a partly printed one.
    EXPECT_EQ(out.find("s3cret"), std::string::npos);
}

TEST_F(AuthProbeTest, RefusesBadArguments)
{
    EXPECT_EQ(ToolRun("authprobe", {"--password", "x"}), 2);
    EXPECT_EQ(ToolRun("authprobe", {"--password-file", Path("missing")}), 2);
}
