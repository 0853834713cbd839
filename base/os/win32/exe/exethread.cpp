#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osevent.h"
#include "base/os/win32/osident.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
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

// One run of the watchdog: its wake event and stop flag. The watchdog and
// the side that stops it each hold a reference, and the last to let go
// closes the event: a watchdog that did not end in time may still wake on
// it later.
struct CDeadlockRun {
    OsEvent* m_event;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_refs{2};
};

static void DeadlockRunRelease(CDeadlockRun* run)
{
    if (run->m_refs.fetch_sub(1) != 1)
        return;
    OsEventClose(run->m_event);
    MEM_DELETE(run);
}

// Watchdog state.
static std::atomic<unsigned> s_deadlockFlags{0};
static std::atomic<uint32_t> s_deadlockStarted{0};
static std::atomic<bool (*)()> s_chordProc{nullptr};
static CDeadlockRun* s_deadlockRun;
static ExeThreadHandle* s_deadlockThread;

// The log file in the data folder that thread dumps are appended to.
static const char16_t EXE_LOG_FILE_NAME[] = u"Tallowin.log";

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
    ErrThreadAltStack altStack;
    ErrThreadAltStackInstall(&altStack);

    unsigned result = thread->m_entry(thread);
    ErrThreadAltStackRemove(&altStack);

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
    ErrThreadAltStack altStack;
    ErrThreadAltStackInstall(&altStack);
    call.m_proc(call.m_param);
    ErrThreadAltStackRemove(&altStack);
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

// The scheduler state of a thread as the system reports it ("R", "S", ...).
static char ExeThreadReadState(int32_t tid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/stat", int(tid));
    FILE* file = std::fopen(path, "r");
    if (!file)
        return '?';
    char line[512];
    char state = '?';
    if (std::fgets(line, sizeof(line), file)) {
        // The state follows the name, which is in parentheses.
        if (const char* close = StrRChrA(line, ')'); close && close[1] == ' ')
            state = close[2];
    }
    std::fclose(file);
    return state;
}

// Where a thread dump goes: always the log; when nothing receives the log
// (at shutdown, after the last reader has closed), also standard error and
// the data folder's log file, so that the dump is never lost.
class CThreadDumpOut {
public:
    CThreadDumpOut() : m_unheard(!LogHasSink()) {}
    ~CThreadDumpOut()
    {
        if (m_unheard && m_file.Count())
            AppendToLogFile();
    }

    void Line(const char* text)
    {
        LogMsg(2, "%s", text);
        if (!m_unheard)
            return;
        std::fprintf(stderr, "%s\n", text);
        m_file.Append(text, StrLenA(text));
        m_file.Append("\r\n", 2);
    }

private:
    void AppendToLogFile()
    {
        char16_t folder[MAX_PATH];
        char16_t path[MAX_PATH];
        OsGetDataDir(folder, MAX_PATH);
        PathMake(path, MAX_PATH, nullptr, folder, EXE_LOG_FILE_NAME, nullptr);
        int fd = OsOpenFile(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return;
        const char* data = m_file.Ptr();
        size_t left = m_file.Count();
        while (left) {
            ssize_t wrote = write(fd, data, left);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                break;
            data += wrote;
            left -= size_t(wrote);
        }
        close(fd);
    }

    bool m_unheard;
    TArray<char> m_file;
};

static void ExeThreadDumpLocked(const char* title, CThreadDumpOut* out)
{
    out->Line(title);
    for (ExeThread* thread = s_threads.Head(); thread; thread = s_threads.Next(thread)) {
        char name[EXE_THREAD_NAME_CHARS * 3];
        StrToUtf8(name, thread->m_name, sizeof(name));
        char line[EXE_THREAD_NAME_CHARS * 3 + 64];
        StrPrintfA(line, sizeof(line), "Thread \"%s\" id %d state %c", name, int(thread->m_tid),
                   ExeThreadReadState(thread->m_tid));
        out->Line(line);
    }
}

// A thread dump: the list of threads with their states (never lost, see
// above), then each listed thread's registers, code, stack walk and stack,
// read while the thread is held, in the log file.
static void ExeThreadDumpLocked(const char* title)
{
    {
        CThreadDumpOut out;
        ExeThreadDumpLocked(title, &out);
    }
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

static void ExeDeadlockLoop(void* param)
{
    CDeadlockRun* run = static_cast<CDeadlockRun*>(param);
    pthread_setname_np(pthread_self(), "ExeDeadlock");
    for (;;) {
        OsEventWait(run->m_event, DEADLOCK_WAKE_MS);
        if (run->m_stop.load())
            break;
        CCritSectLock lock(&s_threadLock);
        bool (*isChordHeld)() = s_chordProc.load();
        if ((s_deadlockFlags.load() & EXE_DEADLOCK_CHORD_DUMP) && isChordHeld && isChordHeld())
            ExeThreadDumpLocked("Check Deadlock");
    }
    DeadlockRunRelease(run);
}

void ExeDeadlockStart(unsigned set, unsigned clear)
{
    unsigned flags = s_deadlockFlags.load();
    while (!s_deadlockFlags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
    }
    if (!set || s_deadlockStarted.exchange(1))
        return;
    CDeadlockRun* run = MEM_NEW(CDeadlockRun);
    run->m_event = OsEventCreate(false, false);
    s_deadlockRun = run;
    s_deadlockThread = ExeThreadCreatePlain(ExeDeadlockLoop, run);
    // The watchdog would run at the highest normal priority; raising a
    // thread's priority needs privileges here, so it runs at the default one.
}

void ExeDeadlockStop(unsigned ms)
{
    if (s_deadlockThread) {
        CDeadlockRun* run = s_deadlockRun;
        run->m_stop = true;
        OsEventSet(run->m_event);
        if (!ExeThreadWait(s_deadlockThread, ms))
            LogMsg(2, "ExeDeadlock: the watchdog did not end");
        ExeThreadClose(s_deadlockThread);
        // A watchdog still running keeps its event until it ends.
        DeadlockRunRelease(run);
        s_deadlockRun = nullptr;
        s_deadlockThread = nullptr;
        s_deadlockStarted = 0;
    }

    for (unsigned waited = 0; ExeThreadGetCount() && waited < DEADLOCK_SHUTDOWN_WAIT_MS;
         waited += DEADLOCK_SHUTDOWN_POLL_MS)
        ExeSleep(DEADLOCK_SHUTDOWN_POLL_MS);

    CCritSectLock lock(&s_threadLock);
    if (!s_threads.Empty()) {
        CThreadDumpOut out;
        out.Line("Deadlock on shutdown");
        ExeThreadDumpLocked("Check Deadlock", &out);
    }
}
