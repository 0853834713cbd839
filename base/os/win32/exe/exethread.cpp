#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osevent.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

struct ExeThreadHandle {
    pthread_t m_thread;
    bool m_joined;
};

// The thread list and its lock. A thread dump holds the lock throughout, so
// no named thread starts or ends while the others are being read.
constinit static CritSect s_threadLock;
static LIST_DECLARE(ExeThread, m_link) s_threads;

// Watchdog state.
static std::atomic<unsigned> s_deadlockFlags{0};
static std::atomic<uint32_t> s_deadlockStarted{0};
static std::atomic<bool> s_deadlockStop{false};
static std::atomic<bool (*)()> s_chordProc{nullptr};
static OsEvent* s_deadlockEvent;
static ExeThreadHandle* s_deadlockThread;

static const unsigned DEADLOCK_WAKE_MS = 5000;
static const unsigned DEADLOCK_SHUTDOWN_WAIT_MS = 10000;
static const unsigned DEADLOCK_SHUTDOWN_POLL_MS = 10;

static void ExeThreadSetSystemName(const char16_t* name)
{
    // The system keeps 15 bytes of a thread's name.
    char utf8[EXE_THREAD_NAME_CHARS * 3];
    StrToUtf8(utf8, name, sizeof(utf8));
    utf8[15] = 0;
    pthread_setname_np(pthread_self(), utf8);
}

// Every named thread begins here.
static void* ExeThreadStart(void* param)
{
    ExeThread* thread = static_cast<ExeThread*>(param);
    ExeThreadSetSystemName(thread->m_name);
    thread->m_tid = int32_t(gettid());
    ExeIoPerfIncrement(EXE_IOPERF_THREADS_STARTED);
    ExeIoPerfIncrement(EXE_IOPERF_THREADS_RUNNING);

    unsigned result = thread->m_entry(thread);

    CritSectEnter(&s_threadLock);
    s_threads.Unlink(thread);
    MEM_DELETE(thread);
    ExeIoPerfDecrement(EXE_IOPERF_THREADS_RUNNING);
    CritSectLeave(&s_threadLock);
    return reinterpret_cast<void*>(uintptr_t(result));
}

ExeThreadHandle* ExeThreadCreate(ExeThreadProc entry, void* data, const char16_t* name)
{
    ASSERT(entry);
    ASSERT(name);
    ExeThread* thread = MEM_NEW(ExeThread);
    thread->m_entry = entry;
    thread->m_data = data;
    thread->m_reserved = 0xffffffffu;
    StrCopy(thread->m_name, name, EXE_THREAD_NAME_CHARS);

    ExeThreadHandle* handle = MEM_NEW(ExeThreadHandle);
    handle->m_joined = false;
    thread->m_handle = handle;

    // The lock keeps the new thread from ending before it is listed.
    CritSectEnter(&s_threadLock);
    int error = pthread_create(&handle->m_thread, nullptr, ExeThreadStart, thread);
    if (error) {
        CritSectLeave(&s_threadLock);
        LogMsg(2, "%s (%u)", __FILE__, unsigned(error));
        FATAL("_beginthreadex");
    }
    s_threads.LinkTail(thread);
    CritSectLeave(&s_threadLock);
    return handle;
}

struct ExePlainThreadCall {
    void (*m_proc)(void* param);
    void* m_param;
};

static void* ExeThreadStartPlain(void* param)
{
    ExePlainThreadCall call = *static_cast<ExePlainThreadCall*>(param);
    MEM_DELETE(static_cast<ExePlainThreadCall*>(param));
    call.m_proc(call.m_param);
    return nullptr;
}

ExeThreadHandle* ExeThreadCreatePlain(void (*proc)(void* param), void* param)
{
    ASSERT(proc);
    ExePlainThreadCall* call = MEM_NEW(ExePlainThreadCall, ExePlainThreadCall{proc, param});
    ExeThreadHandle* handle = MEM_NEW(ExeThreadHandle);
    handle->m_joined = false;
    int error = pthread_create(&handle->m_thread, nullptr, ExeThreadStartPlain, call);
    if (error)
        ExeFatal("_beginthreadex %#x", unsigned(error));
    return handle;
}

bool ExeThreadWait(ExeThreadHandle* handle, unsigned ms)
{
    ASSERT(handle);
    if (handle->m_joined)
        return true;
    int error;
    if (ms == EXE_INFINITE) {
        error = pthread_join(handle->m_thread, nullptr);
    } else {
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += ms / 1000;
        deadline.tv_nsec += long(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        error = pthread_timedjoin_np(handle->m_thread, nullptr, &deadline);
    }
    if (error)
        return false;
    handle->m_joined = true;
    return true;
}

void ExeThreadClose(ExeThreadHandle* handle)
{
    if (!handle)
        return;
    if (!handle->m_joined)
        pthread_detach(handle->m_thread);
    MEM_DELETE(handle);
}

void ExeThreadWaitClose(ExeThreadHandle* handle)
{
    ExeThreadWait(handle, EXE_INFINITE);
    ExeThreadClose(handle);
}

unsigned ExeThreadGetCount()
{
    return unsigned(ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING));
}

// Writes a thread dump of every listed thread (registers, code, stack walk
// and stack, each read while the thread is held) into the log file.
static void ExeThreadDumpLocked(const char* title)
{
    LogMsg(2, "%s", title);
    const unsigned MAX_DUMPED = 64;
    ErrDumpThread threads[MAX_DUMPED];
    unsigned count = 0;
    for (ExeThread* thread = s_threads.Head(); thread && count < MAX_DUMPED;
         thread = s_threads.Next(thread))
        threads[count++] = {thread->m_name, thread->m_tid};
    ErrDumpThreads(threads, count);
}

void ExeThreadDump(const char* title)
{
    CCritSectLock lock(&s_threadLock);
    ExeThreadDumpLocked(title);
}

void ExeDeadlockSetChordProc(bool (*isChordHeld)())
{
    s_chordProc.store(isChordHeld);
}

static void ExeDeadlockLoop(void*)
{
    for (;;) {
        OsEventWait(s_deadlockEvent, DEADLOCK_WAKE_MS);
        if (s_deadlockStop.load())
            return;
        CCritSectLock lock(&s_threadLock);
        bool (*isChordHeld)() = s_chordProc.load();
        if ((s_deadlockFlags.load() & EXE_DEADLOCK_CHORD_DUMP) && isChordHeld && isChordHeld())
            ExeThreadDumpLocked("Check Deadlock");
    }
}

void ExeDeadlockStart(unsigned set, unsigned clear)
{
    unsigned flags = s_deadlockFlags.load();
    while (!s_deadlockFlags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
    }
    if (!set || s_deadlockStarted.exchange(1))
        return;
    s_deadlockEvent = OsEventCreate(false, false);
    s_deadlockThread = ExeThreadCreatePlain(ExeDeadlockLoop, nullptr);
    // The watchdog would run at the highest normal priority; raising a
    // thread's priority needs privileges here, so it runs at the default one.
}

void ExeDeadlockStop(unsigned ms)
{
    if (s_deadlockThread) {
        s_deadlockStop = true;
        OsEventSet(s_deadlockEvent);
        ExeThreadWait(s_deadlockThread, ms);
        ExeThreadClose(s_deadlockThread);
        s_deadlockThread = nullptr;
        s_deadlockStop = false;
        s_deadlockStarted = 0;
    }
    if (s_deadlockEvent) {
        OsEventClose(s_deadlockEvent);
        s_deadlockEvent = nullptr;
    }

    for (unsigned waited = 0; ExeThreadGetCount() && waited < DEADLOCK_SHUTDOWN_WAIT_MS;
         waited += DEADLOCK_SHUTDOWN_POLL_MS)
        ExeSleep(DEADLOCK_SHUTDOWN_POLL_MS);

    CCritSectLock lock(&s_threadLock);
    if (!s_threads.Empty()) {
        LogMsg(2, "Deadlock on shutdown");
        ExeThreadDumpLocked("Check Deadlock");
    }
}
