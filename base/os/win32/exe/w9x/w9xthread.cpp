// The run loop's slots and the task system's events. ExeRun wakes a worker
// and parks the calling thread until ExeQuit sets the shutdown event.
#include "base/os/win32/exe/w9x/w9xthread.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/exe/w9x/w9xtask.h"
#include "base/rtl/rtlcore.h"

#include <atomic>
#include <cerrno>
#include <ctime>

// Created by the first W9xInitialize, closed by W9xDestroy. Readers that may
// run on any thread (ExeQuit, ExeRun) load them atomically.
static std::atomic<OsEvent*> s_signalEvent{nullptr};   // auto-reset: wakes one worker
static std::atomic<OsEvent*> s_shutdownEvent{nullptr}; // manual-reset: set by ExeQuit
static std::atomic<OsEvent*> s_destroyEvent{nullptr};  // manual-reset: ends the workers
static std::atomic<bool> s_destroying{false};

OsEvent* W9xGetSignalEvent()
{
    return s_signalEvent.load();
}

OsEvent* W9xGetDestroyEvent()
{
    return s_destroyEvent.load();
}

bool W9xIsDestroying()
{
    return s_destroying.load();
}

static void ResetOrCreate(std::atomic<OsEvent*>& slot, bool manualReset)
{
    if (OsEvent* event = slot.load())
        OsEventReset(event);
    else
        slot.store(OsEventCreate(manualReset, false));
}

static void CloseEvent(std::atomic<OsEvent*>& slot)
{
    if (OsEvent* event = slot.exchange(nullptr))
        OsEventClose(event);
}

void W9xQuit()
{
    if (OsEvent* event = s_shutdownEvent.load())
        OsEventSet(event);
}

void W9xRun()
{
    if (OsEvent* event = s_signalEvent.load())
        OsEventSet(event);
    if (OsEvent* event = s_shutdownEvent.load())
        OsEventWait(event, OS_WAIT_INFINITE);
}

void W9xInitialize()
{
    s_destroying = false;
    ResetOrCreate(s_destroyEvent, true);
    if (!s_signalEvent.load())
        s_signalEvent.store(OsEventCreate(false, false));
    ResetOrCreate(s_shutdownEvent, true);
    W9xWorkersStart();
}

// The longest the task system's destroy waits for the socket thread.
static const unsigned SOCKET_STOP_LIMIT_MS = 10000;

void W9xDestroy(unsigned ms)
{
    // Lets the queued tasks finish, then marks the task system as being
    // destroyed under the task lock.
    W9xTasksDrain(&s_destroying);
    if (OsEvent* event = s_destroyEvent.load())
        OsEventSet(event);
    W9xWorkersStop(ms);
    ExeSocketStop(ms < SOCKET_STOP_LIMIT_MS ? ms : SOCKET_STOP_LIMIT_MS);
    CloseEvent(s_destroyEvent);
    CloseEvent(s_shutdownEvent);
    CloseEvent(s_signalEvent);
}

void W9xSleep(unsigned ms)
{
    do {
        unsigned step = ms == EXE_INFINITE ? 1000000u : ms;
        timespec request{time_t(step / 1000), long(step % 1000) * 1000000L};
        while (nanosleep(&request, &request) != 0 && errno == EINTR) {
        }
    } while (ms == EXE_INFINITE);
}

void W9xNotImplemented()
{
    FATAL("Not implemented");
}

unsigned W9xProgramId()
{
    return 1;
}

void W9xDoNothing()
{
}

int W9xReturnZero()
{
    return 0;
}
