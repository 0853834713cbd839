// Named threads: every long-lived thread of the program (apart from the main
// thread, the deadlock watchdog and the crash-mail threads) is started here
// with a short name and kept in a process-wide list while it runs, so that
// its state can be dumped into the log on demand and at shutdown.
#pragma once

#include "base/rtl/list.h"

#include <cstdint>

struct ExeThread;
struct ExeThreadHandle;

// Takes the thread's record (its data value is in m_data) and returns the
// thread's exit code.
typedef unsigned (*ExeThreadProc)(ExeThread* thread);

const unsigned EXE_THREAD_NAME_CHARS = 16; // at most 15 characters and a terminator

// One per named thread, in the thread list while the thread runs.
struct ExeThread {
    TLink<ExeThread> m_link;
    ExeThreadProc m_entry;
    ExeThreadHandle* m_handle;
    void* m_data;
    uint32_t m_reserved; // all ones
    char16_t m_name[EXE_THREAD_NAME_CHARS];
    int32_t m_tid; // the kernel's id of the thread, for thread dumps
};

// Starts a named thread. The caller owns the handle and closes it.
ExeThreadHandle* ExeThreadCreate(ExeThreadProc entry, void* data, const char16_t* name);

// Waits up to ms (EXE_INFINITE: without limit) for the thread to end; true
// when it has ended.
bool ExeThreadWait(ExeThreadHandle* handle, unsigned ms);
// Closes the handle; a thread still running goes on without it.
void ExeThreadClose(ExeThreadHandle* handle);
// Waits for the thread to end, without time limit, and closes the handle.
void ExeThreadWaitClose(ExeThreadHandle* handle);

// Starts a plain thread (not listed, not counted) on the procedure; used for
// the watchdog and the crash-mail threads.
ExeThreadHandle* ExeThreadCreatePlain(void (*proc)(void* param), void* param);

// The number of named threads running now.
unsigned ExeThreadGetCount();

// Deadlock watchdog. Flag bit 0 enables the thread dump on the developer key
// chord (Ctrl, Alt, Shift, D and L held together).
const unsigned EXE_DEADLOCK_CHORD_DUMP = 0x1;

// flags := (flags | set) & ~clear; a non-zero set starts the watchdog when it
// does not run.
void ExeDeadlockStart(unsigned set, unsigned clear);
// Stops the watchdog (waiting up to ms; one that does not end keeps its wake
// event until it does), then waits at most 10 seconds for the named threads
// to end and dumps those still running into the log; when no sink receives
// the log, also to standard error and the data folder's "Tallowin.log".
void ExeDeadlockStop(unsigned ms);

// The input layer tells the watchdog whether the key chord is held.
void ExeDeadlockSetChordProc(bool (*isChordHeld)());

// Writes a dump of every listed thread into the log under the given title.
void ExeThreadDump(const char* title);
