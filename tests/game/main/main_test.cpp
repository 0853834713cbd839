#include "game/main/main.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool WatchdogRuns()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "ExeDeadlock")
            return true;
    }
    return false;
}

} // namespace

TEST(MainInit, LogsTheVersionAndAsksTheProgramToEnd)
{
    // A reader from the head sees what start-up logged.
    LogQueueReader* reader = LogQueueOpen(0);
    ExeInitialize(); // the layer runs: only a quit request ends ExeRun
    MainInit();
    int severity = -1;
    const char16_t* text = LogQueueRead(reader, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Embervale build 37440");
    EXPECT_EQ(severity, 0);
    // The deadlock watchdog runs from start-up on (it names itself once running).
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!WatchdogRuns() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(WatchdogRuns());

    // The quit request stands: the run loop returns at once.
    ExeRun();
    MainShutdown();
    LogQueueClose(reader);
}

TEST(ExeEntryRun, TheProgramStartsAndEndsWithExitCodeZero)
{
    EXPECT_EQ(ExeEntryRun(MainInit, MainShutdown), 0);
}
