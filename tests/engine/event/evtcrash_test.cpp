/*
 * Checks what a crash inside an event handler leaves in the error log. A child process installs
 * the error report and runs an interactive context whose handler sets a map id and then faults;
 * the parent reads the log afterwards.
 */
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/exe/exeapi.h"
#include "engine/event/event.h"

#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "tests/base/os/win32/ostestdir.h"

#include <csignal>

// Out of line and uninstrumented, so the fault arrives as a plain signal and not as a sanitizer
// report.
__attribute__((noinline, no_sanitize("address", "undefined"))) static void
WriteThrough(volatile int* target)
{
    *target = 1;
}

static void CrashingStart(const EventHdr*, const void*)
{
    EventContextSetMapId(77);
    // The pointer itself is volatile, so the compiler can't treat it as a known null and drop the
    // write.
    volatile int* volatile target = nullptr;
    WriteThrough(target);
}

TEST(EventCrashGuard, AFaultInTheInteractiveContextAddsTheGameContext)
{
    CTestDir dir;
    int status = RunChild([&] {
        ErrReportInstall();
        ErrSetReportFolder(dir.Path().c_str());
        EventContextCreate(CrashingStart, 0, nullptr, nullptr);
        ExeRun();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::string log = ReadWholeFile(dir.Posix("Tallowin.log"));
    EXPECT_NE(log.find("*--> Game Context <--*\r\nMapId: 77\r\nFlags: 0x"), std::string::npos)
        << log.substr(0, 400);
    EXPECT_NE(log.find("\r\nElapsedTime: 00:00:"), std::string::npos);
}
