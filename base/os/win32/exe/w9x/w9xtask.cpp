#include "base/os/win32/exe/w9x/w9xtask.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/exe/w9x/w9xthread.h"
#include "base/rtl/list.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlcore.h"

// A thread waiting for a task; lives on the waiting thread's stack.
struct W9xWaiter {
    TLink<W9xWaiter> m_link;
    OsEvent* m_event;
};

struct W9xTask {
    TLink<W9xTask> m_link; // in the pending or the running list
    ExeFile* m_file;       // holds one reference
    void* m_request;
    unsigned m_key;
    LIST_DECLARE(W9xWaiter, m_link) m_waiters;
};

// The task lock guards both lists, the key counter and the waiter lists. It
// may be held when a file's lock is entered, never the reverse.
constinit static CritSect s_taskLock;
static LIST_DECLARE(W9xTask, m_link) s_pendingTasks;
static LIST_DECLARE(W9xTask, m_link) s_runningTasks;
static unsigned s_taskKey;

static ExeThreadHandle* s_workers[W9X_WORKERS];
// -1 while nobody runs the idle procedures; the worker that raises it to 0
// holds the role.
static std::atomic<int32_t> s_runnerCount{-1};

// Shutdown waits are bounded whatever time-out the caller gives.
static const unsigned TASK_STOP_LIMIT_MS = 10000;
static const unsigned TASK_DRAIN_POLL_MS = 10;

// Called with the task lock held.
static void W9xTaskFileReleaseLocked(ExeFile* file)
{
    int32_t prevCount = file->m_refCount--;
    ASSERT(prevCount);
    if (prevCount == 1)
        file->Destroy();
}

void W9xTaskFileRelease(ExeFile* file)
{
    CCritSectLock lock(&s_taskLock);
    W9xTaskFileReleaseLocked(file);
}

unsigned W9xTaskQueue(ExeFile* file, void* request)
{
    W9xTask* task = MEM_NEW(W9xTask);
    task->m_file = file;
    task->m_request = request;
    {
        CCritSectLock lock(&s_taskLock);
        ASSERT_MSG(!W9xIsDestroying(), "!s_destroying");
        ++file->m_refCount;
        if (!++s_taskKey)
            s_taskKey = 1;
        task->m_key = s_taskKey;
        s_pendingTasks.LinkTail(task);
    }
    unsigned key = task->m_key;
    if (OsEvent* signal = W9xGetSignalEvent())
        OsEventSet(signal);
    return key;
}

// Runs the first pending task, if any; true when one ran.
static bool W9xTaskRunNext()
{
    CritSectEnter(&s_taskLock);
    W9xTask* task = s_pendingTasks.Head();
    if (!task) {
        CritSectLeave(&s_taskLock);
        return false;
    }
    s_runningTasks.LinkTail(task);
    // Execute enters the file's lock and leaves the task lock.
    task->m_file->Execute(task->m_request, &s_taskLock, task->m_key);
    task->m_file->FreeRequest(task->m_request);

    CritSectEnter(&s_taskLock);
    s_runningTasks.Unlink(task);
    while (W9xWaiter* waiter = task->m_waiters.Head()) {
        task->m_waiters.Unlink(waiter);
        OsEventSet(waiter->m_event);
    }
    W9xTaskFileReleaseLocked(task->m_file);
    CritSectLeave(&s_taskLock);
    MEM_DELETE(task);
    return true;
}

static unsigned W9xWorkerProc(ExeThread* thread)
{
    const unsigned worker = unsigned(uintptr_t(thread->m_data)) + 1;
    OsEvent* destroyEvent = W9xGetDestroyEvent();
    OsEvent* signalEvent = W9xGetSignalEvent();
    OsEvent* const events[] = {destroyEvent, signalEvent};

    ExePerfTimer stopwatch;
    ExePerfTimerStart(&stopwatch);
    bool runner = false;
    for (;;) {
        uint32_t wait = OS_WAIT_INFINITE;
        if (!runner) {
            if (++s_runnerCount == 0)
                runner = true;
            else
                --s_runnerCount;
        }
        if (runner) {
            wait = ExeIdleProcsRun(ExePerfTimerGetMs(&stopwatch), worker);
            if (wait) {
                --s_runnerCount;
                runner = false;
            }
        }
        // While the procedures answer 0 the runner keeps calling them and
        // leaves the tasks to the other worker.
        if (!runner && W9xTaskRunNext())
            wait = 0;

        if (!wait) {
            if (OsEventWait(destroyEvent, 0))
                break;
        } else if (OsEventWaitAny(events, 2, wait) == 0) {
            break;
        }
    }
    if (runner)
        --s_runnerCount;
    return 0;
}

void W9xWorkersStart()
{
    for (unsigned i = 0; i < W9X_WORKERS; ++i) {
        if (!s_workers[i])
            s_workers[i] = ExeThreadCreate(W9xWorkerProc, reinterpret_cast<void*>(uintptr_t(i)),
                                           u"W9xWorker");
    }
}

void W9xTasksDrain(std::atomic<bool>* destroying)
{
    CCritSectLock lock(&s_taskLock);
    for (unsigned waited = 0; !s_pendingTasks.Empty() || !s_runningTasks.Empty();
         waited += TASK_DRAIN_POLL_MS) {
        if (waited >= TASK_STOP_LIMIT_MS || !s_workers[0]) {
            unsigned pending = 0, running = 0;
            for (W9xTask* t = s_pendingTasks.Head(); t; t = s_pendingTasks.Next(t))
                ++pending;
            for (W9xTask* t = s_runningTasks.Head(); t; t = s_runningTasks.Next(t))
                ++running;
            LogMsg(2, "W9xDestroy: %u tasks pending and %u running left", pending, running);
            break;
        }
        CritSectLeave(&s_taskLock);
        ExeSleep(TASK_DRAIN_POLL_MS);
        CritSectEnter(&s_taskLock);
    }
    *destroying = true;
}

void W9xWorkersStop(unsigned ms)
{
    if (ms > TASK_STOP_LIMIT_MS)
        ms = TASK_STOP_LIMIT_MS;
    for (unsigned i = W9X_WORKERS; i-- > 0;) {
        if (!s_workers[i])
            continue;
        if (!ExeThreadWait(s_workers[i], ms))
            LogMsg(2, "W9xDestroy: worker %u did not end", i + 1);
        ExeThreadClose(s_workers[i]);
        s_workers[i] = nullptr;
    }
}

bool W9xWaitTask(ExeFile*, unsigned key, unsigned ms)
{
    CritSectEnter(&s_taskLock);
    W9xTask* task = nullptr;
    for (W9xTask* t = s_pendingTasks.Head(); t && !task; t = s_pendingTasks.Next(t))
        if (t->m_key == key)
            task = t;
    for (W9xTask* t = s_runningTasks.Head(); t && !task; t = s_runningTasks.Next(t))
        if (t->m_key == key)
            task = t;
    if (!task || !ms) {
        CritSectLeave(&s_taskLock);
        return !task;
    }

    W9xWaiter waiter;
    waiter.m_event = OsEventCreate(false, false);
    task->m_waiters.LinkTail(&waiter);
    CritSectLeave(&s_taskLock);

    bool done = OsEventWait(waiter.m_event, ms);
    if (!done) {
        CCritSectLock lock(&s_taskLock);
        // The task may have ended between the time-out and the lock.
        done = !waiter.m_link.IsLinked();
        if (!done)
            waiter.m_link.Unlink();
    }
    OsEventClose(waiter.m_event);
    return done;
}
