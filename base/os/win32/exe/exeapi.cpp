// The platform operation table, the run loop's thin functions and the
// process entry's steps.
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>

// Constant-initialised: every slot holds its procedure before any static
// initialiser of the program runs.
constinit static ExeApi s_api = {
    W9xQuit,
    W9xRun,
    W9xInitialize,
    W9xDestroy,
    W9xSleep,
    W9xNotImplemented,
    W9xIoBufferAlloc,
    W9xIoBufferFree,
    W9xFileOpen,
    W9xFileOpenEx,
    W9xFileClose,
    W9xFileRead,
    W9xFileWrite,
    W9xFileSetSize,
    W9xProgramId,
    W9xWaitTask,
    W9xFileFlush,
    W9xFileSetTime,
    W9xSocketConnect,
    W9xSocketCancel,
    W9xSocketSend,
    W9xSocketSendCommand,
    W9xSocketShutdown,
    W9xSocketRelease,
    W9xSocketSetNotifyProc,
    W9xDoNothing,
    W9xSocketSetNoDelay,
    W9xReturnZero,
    W9xDoNothing,
    W9xDoNothing,
    W9xTimeGetMs,
    W9xTimeGetSystemTime,
    W9xPerfCounterGet,
    W9xPerfFrequencyGet,
    W9xHostResolve,
};

// Serialises the initialize slot; the first-use word registers ExeDestroy
// exactly once.
constinit static CritSect s_initLock;
static std::atomic<uint32_t> s_firstUse{1};

static std::atomic<int32_t> s_ioPerf[NUM_IOPERF_COUNTERS];
static std::atomic<void (*)()> s_dropTopmostProc{nullptr};
static std::atomic<int> s_exitCode{0};
// Each thread starts at 0 and sees only the value it set itself.
static thread_local unsigned s_tlsFailWaitCall = 0;

const ExeApi& ExeApiGet()
{
    return s_api;
}

// Swaps the whole table and hands back the old one, so that a caller can restore it later. The
// copy takes no lock, so no other thread may be calling through the table meanwhile.
ExeApi ExeApiReplace(const ExeApi& api)
{
    ASSERT(api.initialize && api.hostResolve);
    ExeApi previous = s_api;
    s_api = api;
    return previous;
}

void ExeRun()
{
    s_api.run();
}

void ExeQuit()
{
    s_api.quit();
}

void ExeSleep(unsigned ms)
{
    s_api.sleep(ms);
}

void ExeInitialize()
{
    // If two threads arrive together, exchange gives 1 to one, which registers the exit handler,
    // and 0 to the other. The initialize slot below still runs on every call, so its procedure
    // must bear repetition.
    if (s_firstUse.exchange(0) == 1)
        std::atexit(ExeDestroy);
    CCritSectLock lock(&s_initLock);
    s_api.initialize();
}

// The longest the shutdown waits for the look-up thread.
static const unsigned LOOKUP_STOP_LIMIT_MS = 10000;

// Stopping the look-ups fails those still pending, and their procedures run on the look-up thread
// during that step, before ExeTimerStop is called. That step returns at once when no look-up
// thread was started.
void ExeDestroy()
{
    s_api.destroy(EXE_INFINITE);
    ExeLookupStop(LOOKUP_STOP_LIMIT_MS);
    ExeTimerStop(EXE_INFINITE);
    ExeDeadlockStop(EXE_INFINITE);
}

void ExeFatal(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    StrPrintfVA(text, sizeof(text), format, args);
    va_end(args);
    ErrAssert(text, nullptr, 0);
}

int ExeEntryRun(void (*initProc)(), void (*shutdownProc)())
{
    ASSERT(initProc && shutdownProc);
    unsigned period = ExeTimerPeriodBegin();
    initProc();
    ExeRun();
    shutdownProc();
    if (period)
        ExeTimerPeriodEnd(period);
    // Read last, so a code set by shutdownProc still counts.
    return s_exitCode.load();
}

void ExeSetExitCode(int code)
{
    s_exitCode.store(code);
}

unsigned ExeTimerPeriodBegin()
{
    // Timers here already wait with the system's full resolution: the
    // minimum period, 1 ms, counts as granted without asking for anything.
    return 1;
}

void ExeTimerPeriodEnd(unsigned period)
{
    ASSERT(period);
}

void ExeDropTopmost()
{
    // One load serves both the test and the call, so a procedure cleared by another thread in
    // between cannot lead to a call through null.
    if (void (*proc)() = s_dropTopmostProc.load())
        proc();
}

void ExeSetDropTopmostProc(void (*proc)())
{
    s_dropTopmostProc.store(proc);
}

unsigned ExeGetFailWaitCall()
{
    return s_tlsFailWaitCall;
}

void ExeSetFailWaitCall(unsigned value)
{
    s_tlsFailWaitCall = value;
}

int32_t ExeIoPerfGet(unsigned id)
{
    ASSERT_MSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    return s_ioPerf[id].load();
}

void ExeIoPerfIncrement(unsigned id)
{
    ASSERT_MSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    ++s_ioPerf[id];
}

// The look-up code calls this after the asker's procedure has returned, so a look-up still counts
// as pending while its procedure runs.
void ExeIoPerfDecrement(unsigned id)
{
    ASSERT_MSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    --s_ioPerf[id];
}
