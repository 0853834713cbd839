#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/w9x/w9xthread.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osevent.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/priq.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"

#include <atomic>

struct ExeTimer {
    TPriority<uint32_t> m_priority; // the due time
    ExeTimerProc m_proc;
    void* m_param;
    PropContext* m_context;
    TLink<ExeTimer> m_deleteLink;
    bool m_negativeLogged;
};

// The timer lock guards the queue, the delete list, the running procedure and
// the starting of the thread; it is never held while a procedure runs.
constinit static CritSect s_timerLock;
static PRIQ_DECLARE(ExeTimer, m_priority) s_timerProcs;
static LIST_DECLARE(ExeTimer, m_deleteLink) s_deletedTimers;
static ExeTimerProc s_runningProc;
static ExeThreadHandle* s_timerThread;
static OsEvent* s_timerEvent;
static std::atomic<bool> s_timerRunning{false};

// Shutdown waits are bounded whatever time-out the caller gives.
static const unsigned TIMER_STOP_LIMIT_MS = 10000;

static void ExeTimerLogNegative(ExeTimer* timer)
{
    if (timer->m_negativeLogged)
        return;
    timer->m_negativeLogged = true;
    LogMsg(2, "ExeTimer: negative sleep from %p", reinterpret_cast<void*>(timer->m_proc));
}

// Called with the lock held.
static void ExeTimerFreeDeleted()
{
    while (ExeTimer* timer = s_deletedTimers.Head()) {
        s_deletedTimers.Unlink(timer);
        if (timer->m_priority.IsLinked())
            s_timerProcs.Remove(timer);
        MEM_DELETE(timer);
    }
}

// Queues the timer at `due`, or moves it there; wakes the thread when the
// timer became the earliest. Called with the lock held.
static void ExeTimerSchedule(ExeTimer* timer, uint32_t due)
{
    if (timer->m_priority.IsLinked())
        s_timerProcs.SetPriority(timer, due);
    else {
        timer->m_priority.m_value = due;
        s_timerProcs.Insert(timer);
    }
    if (s_timerProcs.Top() == timer)
        OsEventSet(s_timerEvent);
}

static unsigned ExeTimerThreadProc(ExeThread*)
{
    do {
        CritSectEnter(&s_timerLock);
        uint32_t now = ExeTimeGetMs();
        uint32_t wait;
        for (;;) {
            ExeTimerFreeDeleted();
            ExeTimer* timer = s_timerProcs.Top();
            if (!timer) {
                wait = OS_WAIT_INFINITE;
                break;
            }
            int32_t ahead = ExeTimeDiff(timer->m_priority.m_value, now);
            if (ahead > 0) {
                wait = uint32_t(ahead);
                break;
            }

            s_timerProcs.Remove(timer);
            s_runningProc = timer->m_proc;
            CritSectLeave(&s_timerLock);
            PropContextSet(timer->m_context);
            int32_t delay = timer->m_proc(timer->m_param);
            PropContextSet(nullptr);
            CritSectEnter(&s_timerLock);
            s_runningProc = nullptr;
            now = ExeTimeGetMs();

            if (delay == EXE_TIMER_STOP)
                continue;
            if (delay < 0) {
                ExeTimerLogNegative(timer);
                delay = EXE_TIMER_NEGATIVE_DELAY;
            }
            uint32_t due = now + uint32_t(delay);
            // Set again while it ran: the earlier of the two times holds.
            if (timer->m_priority.IsLinked()) {
                if (ExeTimeDiff(due, timer->m_priority.m_value) < 0)
                    s_timerProcs.SetPriority(timer, due);
            } else {
                timer->m_priority.m_value = due;
                s_timerProcs.Insert(timer);
            }
        }
        CritSectLeave(&s_timerLock);
        OsEventWait(s_timerEvent, wait);
    } while (s_timerRunning.load());
    return 0;
}

void ExeTimerCreate(ExeTimer** timerOut, ExeTimerProc proc, int32_t firstDelay, void* param,
                    PropContext* context)
{
    ASSERT(timerOut);
    ASSERT(proc);
    ExeTimer* timer = MEM_NEW(ExeTimer);
    timer->m_proc = proc;
    timer->m_param = param;
    timer->m_context = context;
    timer->m_negativeLogged = false;
    timer->m_priority.m_value = ExeTimeGetMs() + uint32_t(firstDelay);
    *timerOut = timer;

    CCritSectLock lock(&s_timerLock);
    if (!s_timerRunning.load()) {
        if (!s_timerEvent)
            s_timerEvent = OsEventCreate(false, false);
        s_timerRunning = true;
        s_timerThread = ExeThreadCreate(ExeTimerThreadProc, nullptr, u"ExeTimer");
    }
    if (firstDelay != EXE_TIMER_STOP)
        ExeTimerSchedule(timer, timer->m_priority.m_value);
}

void ExeTimerSet(ExeTimer* timer, int32_t delay, unsigned flags)
{
    ASSERT(timer);
    CCritSectLock lock(&s_timerLock);
    if (delay == EXE_TIMER_STOP) {
        if (!(flags & EXE_TIMER_SET_ONLY_EARLIER) && timer->m_priority.IsLinked())
            s_timerProcs.Remove(timer);
        return;
    }
    if (delay < 0) {
        ExeTimerLogNegative(timer);
        delay = EXE_TIMER_NEGATIVE_DELAY;
    }
    uint32_t due = ExeTimeGetMs() + uint32_t(delay);
    if (timer->m_priority.IsLinked() && (flags & EXE_TIMER_SET_ONLY_EARLIER) &&
        ExeTimeDiff(due, timer->m_priority.m_value) > 0)
        return;
    ExeTimerSchedule(timer, due);
}

void ExeTimerDelete(ExeTimer* timer, unsigned flags)
{
    ASSERT(timer);
    ASSERT_MSG(!timer->m_deleteLink.IsLinked(), "!timer->deleteLink.IsLinked()");
    ExeTimerProc proc = timer->m_proc;
    {
        CCritSectLock lock(&s_timerLock);
        s_deletedTimers.LinkTail(timer);
    }
    if (!(flags & EXE_TIMER_DELETE_WAIT))
        return;
    ASSERT_MSG(!ExeGetFailWaitCall(), "AssertCanWait");
    for (;;) {
        {
            CCritSectLock lock(&s_timerLock);
            if (s_runningProc != proc)
                return;
        }
        ExeSleep(1);
    }
}

// Idle procedures. The idle lock is held only to copy, add and remove.
constinit static CritSect s_idleLock;
static TArray<ExeIdleProc> s_idleProcs;

void ExeTimerStop(unsigned ms)
{
    if (ms > TIMER_STOP_LIMIT_MS)
        ms = TIMER_STOP_LIMIT_MS;
    s_timerRunning = false;
    // A thread that did not end in time may still be inside a procedure: it
    // keeps the wake event and the deleted timers (one may be the timer it
    // runs) for when it comes back. The process is ending, so they are left.
    bool ended = true;
    if (s_timerThread) {
        OsEventSet(s_timerEvent);
        ended = ExeThreadWait(s_timerThread, ms);
        if (!ended)
            LogMsg(2, "ExeTimer: the timer thread did not end");
        ExeThreadClose(s_timerThread);
        s_timerThread = nullptr;
    }

    CCritSectLock lock(&s_timerLock);
    if (ended)
        ExeTimerFreeDeleted();
    // Every module removes its timers and idle procedures before the process
    // exits; any left are reported and dropped so that the exit goes on.
    if (unsigned left = s_timerProcs.Count()) {
        for (unsigned i = 0; i < left; ++i)
            LogMsg(2, "ExeTimer: timer of %p left at exit",
                   reinterpret_cast<void*>(s_timerProcs.At(i)->m_proc));
        s_timerProcs.Clear();
    }
    if (s_timerEvent && ended) {
        OsEventClose(s_timerEvent);
        s_timerEvent = nullptr;
    }
    CCritSectLock idleLock(&s_idleLock);
    if (s_idleProcs.Count())
        LogMsg(2, "ExeTimer: %u idle procedures left at exit", s_idleProcs.Count());
}

void ExeIdleProcAdd(ExeIdleProc proc)
{
    ASSERT(proc);
    ExeInitialize();
    {
        CCritSectLock lock(&s_idleLock);
        s_idleProcs.Push(proc);
    }
    // Both workers may be asleep with nothing to do: wake one, so that the
    // new procedure runs without waiting for a task.
    if (OsEvent* signal = W9xGetSignalEvent())
        OsEventSet(signal);
}

void ExeIdleProcRemove(ExeIdleProc proc)
{
    CCritSectLock lock(&s_idleLock);
    for (unsigned i = 0; i < s_idleProcs.Count(); ++i) {
        if (s_idleProcs[i] == proc) {
            s_idleProcs[i] = s_idleProcs[s_idleProcs.Count() - 1];
            s_idleProcs.Truncate(s_idleProcs.Count() - 1);
            return;
        }
    }
}

unsigned ExeIdleProcCount()
{
    CCritSectLock lock(&s_idleLock);
    return s_idleProcs.Count();
}

uint32_t ExeIdleProcsRun(uint32_t nowMs, unsigned worker)
{
    PropContextSet(nullptr);

    // Procedures added or removed while the pass runs count from the next.
    const unsigned STACK_PROCS = 16;
    ExeIdleProc stackProcs[STACK_PROCS];
    ExeIdleProc* procs = stackProcs;
    unsigned count;
    {
        CCritSectLock lock(&s_idleLock);
        count = s_idleProcs.Count();
        if (count > STACK_PROCS)
            procs = static_cast<ExeIdleProc*>(MEM_ALLOC(count * sizeof(ExeIdleProc)));
        for (unsigned i = 0; i < count; ++i)
            procs[i] = s_idleProcs[i];
    }

    ExeSetFailWaitCall(0);
    uint32_t result = EXE_IDLE_NOTHING;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t wait = procs[i](nowMs, worker);
        if (wait < result)
            result = wait;
    }
    ExeSetFailWaitCall(1);
    PropContextSet(nullptr);

    if (procs != stackProcs)
        MEM_FREE(procs);
    return result;
}
