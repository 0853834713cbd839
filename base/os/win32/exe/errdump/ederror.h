// Crash reports. A failed assertion, a fatal signal or an unrecoverable
// system failure all end here: a plain-text report is built in a block of
// its own (never on the heap), appended to "Tallowin.log" in the data folder,
// shown in the crash dialog (which may mail it), and "Crash.dmp" is written
// beside it; then the process ends. The same report machinery writes thread
// dumps for the deadlock watchdog, and other modules add text sections that
// every later report carries.
#pragma once

#include <cstdint>
#include <csignal>

// Report buffer: 4 bytes of text used, the log path (260 wide characters),
// the text and a zero byte after it.
const unsigned ERR_REPORT_BUFFER_BYTES = 524816;
const unsigned ERR_REPORT_TEXT_CAPACITY = 0x80000;
const unsigned ERR_REPORT_LOG_PATH_CHARS = 260;

// Takes over assertion reporting (ErrSetReportProc) and installs the fatal
// signal handlers, which run on an alternate signal stack so that a stack
// overflow can be reported. The program calls it before its entry function;
// calling it again changes nothing.
void ErrReportInstall();

// The alternate signal stack of one thread, on which the fatal signal
// handlers run so that a stack overflow on that thread is reported too.
// Every thread the platform layer creates installs one when it starts and
// removes it before it ends; a thread that has one of the report's size
// already keeps it.
struct ErrThreadAltStack
{
    void* memory;     // null when nothing was installed
    stack_t previous; // the stack it replaced
};
void ErrThreadAltStackInstall(ErrThreadAltStack* stack);
void ErrThreadAltStackRemove(ErrThreadAltStack* stack);
// The size of the stacks installed.
unsigned ErrThreadAltStackBytes();

// Appends "*--> name <--*" and the text to the sections that every later
// report copies after its "Error Logs" section. Any thread, any time.
void ErrReportAddSection(const char* name, const char* text);
// Forgets the added sections (tests).
void ErrReportClearSections();

// Called on a failing thread just before its crash report is written, so a
// module can add what it knows about the thread (the event system adds the
// "Game Context" section of the interactive context).
typedef void (*ErrCrashSectionProc)();
void ErrSetCrashSectionProc(ErrCrashSectionProc proc);

// The report for a fatal signal that a handler of another module caught
// (signal number, its information and the handler's ucontext). Writes the
// report, shows the dialog and writes the minidump; returns afterwards, and
// the caller ends the process.
void ErrExceptionRecordReport(int signal, const siginfo_t* info, void* ucontext);

// One named thread for a thread dump.
struct ErrDumpThread
{
    const char16_t* name;
    int32_t tid; // the kernel's thread id
};

// Writes a "Check Deadlock" report with a section for each listed thread
// (its registers, code, trace and stack, read while the thread is held in
// a signal handler) to the log file. The caller keeps the threads from
// ending meanwhile (the thread-list lock).
void ErrDumpThreads(const ErrDumpThread* threads, unsigned count);

// The log file's path (the report folder joined with "Tallowin.log").
void ErrGetLogPath(char16_t* dest, unsigned chars);
// The folder of the log file and "Crash.dmp": the data folder unless set
// here (tests and tools that run the report apart from the program).
void ErrSetReportFolder(const char16_t* folder);

// The report text of the current report with the raw-memory pieces (the
// memory near registers, code bytes and stack bytes) left out: what may leave
// the machine. Valid while the crash dialog is shown.
const char* ErrReportGetMailText();
