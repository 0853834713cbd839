// A second copy of the program finds the first one's window by its class
// and title on the X server (only with a display: tools/test.sh starts one).
#include "platform/sdl/sdlwnd.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

TEST(InstanceWindow, FoundByClassAndTitle)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no display";
    const std::string tool = TL_BINARY_DIR "/tools/inputprobe";
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("--seconds"),
                    const_cast<char*>("30"), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ), 0);

    bool found = false;
    const auto deadline = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        found = OsWndFindInstance(u"Tallowin input probe");
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(OsWndFindInstance(u"Tallowin input probe, another title"));

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}
