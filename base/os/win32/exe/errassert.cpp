#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

static std::atomic<ErrReportProc> s_reportProc{nullptr};

void ErrSetReportProc(ErrReportProc proc)
{
    s_reportProc.store(proc);
}

static void ErrReportToStderr(const char* kind, const char* expression, const char* path,
                              unsigned line)
{
    std::fprintf(stderr, "%s failed: %s\n  %s(%u)\n", kind, expression ? expression : "",
                 path, line);
    std::fflush(stderr);
}

[[noreturn]] void ErrAssert(const char* expression, const char* path, unsigned line)
{
    if (!path)
        path = __FILE__;
    ErrReportProc proc = s_reportProc.load();
    (proc ? proc : ErrReportToStderr)("Assertion", expression, path, line);

    // The runtime's exiting step, then end at once: no exit-time procedures
    // run and no other thread is waited for.
    HeapCliSetExiting();
    _exit(1);
}
