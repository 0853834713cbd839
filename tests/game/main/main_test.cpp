#include "game/main/main.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <string>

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

    // The quit request stands: the run loop returns at once.
    ExeRun();
    MainShutdown();
    LogQueueClose(reader);
}

TEST(ExeEntryRun, TheProgramStartsAndEndsWithExitCodeZero)
{
    EXPECT_EQ(ExeEntryRun(MainInit, MainShutdown), 0);
}
