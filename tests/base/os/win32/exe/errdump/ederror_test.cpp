/*
 * Crashes forked children on purpose and checks from the parent what the error reporter leaves:
 * the child's wait status, the text report Tallowin.log and the minidump Crash.dmp. A crash test
 * makes its own directory, names it to the reporter inside the child and reads the files after the
 * child has ended, so they no longer change. Handlers and settings made in a child end with it and
 * do not reach the test process. The message box and alternate stack tests need no crash and run
 * in the test process itself.
 */
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/osident.h"
#include "base/rtl/rtllog.h"
#include "platform/dbghelp/dbghelp.h"

#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "tests/base/os/win32/ostestdir.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

// Set up in the child: the data folder, the report, a log reader that keeps
// the queue, a logged message and an added section.
void PrepareChild(const CTestDir& dir)
{
    ErrSetReportFolder(dir.Path().c_str());
    ErrReportInstall();
    LogQueueOpen(0);
    // The 2 comes back as the "(2)" that the first test expects before the text under Error Logs.
    LogMsg(2, "archive %s opened", "Embervale.dat");
    LogMsg(2, "archive %s opened", "Embervale.dat"); // a repeat is printed once
    ErrReportAddSection("Open files", "Embervale.dat");
}

// Keeps what the crash dialog was given, for the parent to read.
std::string s_dialogFile;
// Runs in the crashing child, so what it sees can reach the parent only through a file. The path
// is set before the fork, which is how the child knows it.
void RecordDialog(const ErrCrashDialog* dialog)
{
    FILE* out = fopen(s_dialogFile.c_str(), "w");
    // Only mailText is written, not the full report text, so the checks for absent sections speak
    // of the mailable part. It goes last because it has many lines of its own.
    fprintf(out, "kind=%s\nline=%u\nmailEnabled=%d\n----\n%s", dialog->kind, dialog->line,
            int(dialog->mailEnabled), dialog->mailText);
    fclose(out);
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Outside the anonymous namespace, so that stack walks can name them.
__attribute__((noinline, no_sanitize("address", "undefined"))) void
CrashByWritingThroughNull(volatile int* target)
{
    *target = 7;
}

// Kept out of line so that it has a frame of its own, which the trace must name first. The line
// feed in the message is there to see how the report treats one.
__attribute__((noinline)) void FailAnAssertion()
{
    ASSERT_MSG(false, "first line\nsecond line");
}

TEST(ErrReport, NullPointerWriteMakesReportAndMiniDump)
{
    CTestDir dir;
    s_dialogFile = dir.Posix("dialog.txt");
    int status = RunChild([&] {
        PrepareChild(dir);
        ErrSetCrashDialogProc(RecordDialog);
        // The pointer itself is volatile, so the compiler must load it and cannot use the known
        // null to drop or change the write.
        volatile int* volatile target = nullptr;
        CrashByWritingThroughNull(target);
    });
    // The child must still die of the signal after reporting. If the handler swallowed it and the
    // body returned, RunChild would end the child with exit code 0.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::string log = ReadWholeFile(dir.Posix("Tallowin.log"));
    // Searching backwards from position 0 can match only at the start, so this tests a prefix
    // without scanning the log. c0000005 is the Windows code for an access violation.
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nException: c0000005 \r\n", 0), 0u)
        << log.substr(0, 200);
    // Each piece is looked for on its own, so a failure names the missing one; their order in the
    // report is not checked.
    const char* sections[] = {"Memory at address 00000000 could not be written\r\n",
                              "App: test_os\r\n",
                              "ProgramId: 1\r\nBuild: 37440\r\n",
                              "*--> System <--*\r\nName: ",
                              "*--> Thread 0x",
                              "\r\nrip=",
                              "*--> Code <--*\r\n",
                              "*--> Trace <--*\r\nPc:",
                              "CrashByWritingThroughNull",
                              "*--> Stack <--*\r\n",
                              "*--> Error Logs <--*\r\n(2) archive Embervale.dat opened\r\n\r\n",
                              "*--> Open files <--*\r\nEmbervale.dat\r\n"};
    for (const char* section : sections)
        EXPECT_TRUE(Has(log, section)) << section;
    // The repeated message appears once.
    EXPECT_EQ(log.find("opened"), log.rfind("opened"));
    // The report holds memory contents: the user's alone.
    struct stat info;
    ASSERT_EQ(stat(dir.Posix("Tallowin.log").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // What may be mailed has the trace but no raw memory.
    std::string dialog = ReadWholeFile(s_dialogFile);
    // No mail server is set in this child, hence mailEnabled=0.
    EXPECT_TRUE(Has(dialog, "kind=Exception\nline=1085\nmailEnabled=0\n"));
    EXPECT_TRUE(Has(dialog, "*--> Trace <--*"));
    EXPECT_TRUE(Has(dialog, "*--> Error Logs <--*"));
    EXPECT_FALSE(Has(dialog, "*--> Stack <--*"));
    EXPECT_FALSE(Has(dialog, "*--> Code <--*"));
    // "rax-32 " would begin a dump of the memory around a register, which counts as raw memory
    // too.
    EXPECT_FALSE(Has(dialog, "rax-32 "));

    CMiniDump dump(ReadWholeFile(dir.Posix("Crash.dmp")));
    // Checked before any lookup, because a dump that fails half way keeps the streams read so far
    // and Find would still return them.
    ASSERT_TRUE(dump.valid);
    const CMiniDump::Stream* exception = dump.Find(DBG_STREAM_EXCEPTION);
    const CMiniDump::Stream* threads = dump.Find(DBG_STREAM_THREAD_LIST);
    const CMiniDump::Stream* modules = dump.Find(DBG_STREAM_MODULE_LIST);
    const CMiniDump::Stream* system = dump.Find(DBG_STREAM_SYSTEM_INFO);
    ASSERT_TRUE(exception && threads && modules && system && dump.Find(DBG_STREAM_MEMORY_LIST));
    // The stream opens with the thread id and padding, 8 bytes, then the exception record: code at
    // 8, flags at 12, nested record at 16, address at 24, parameter count at 32 and the parameters
    // from 40.
    EXPECT_EQ(dump.U32(exception->rva + 8), DBG_EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(dump.U32(exception->rva + 32), 2u); // parameters
    EXPECT_EQ(dump.U64(exception->rva + 40), 1u); // a write
    EXPECT_EQ(dump.U64(exception->rva + 48), 0u); // at address 0
    // The architecture is a 16-bit field with the processor level right behind it, so the upper
    // half is masked off.
    EXPECT_EQ(dump.U32(system->rva) & 0xffff, DBG_PROCESSOR_AMD64);
    EXPECT_EQ(dump.U32(system->rva + 20), DBG_PLATFORM_LINUX);

    // The thread's context: its instruction pointer lies in a listed module
    // and its stack pointer in the dumped memory.
    ASSERT_EQ(dump.U32(threads->rva), 1u);
    // A thread list is a 4-byte count followed by the entries. Within an entry the context's size
    // is at 40 and its file offset at 44.
    uint32_t contextRva = dump.U32(threads->rva + 4 + 44);
    EXPECT_EQ(dump.U32(threads->rva + 4 + 40), DBG_CONTEXT_AMD64_BYTES);
    EXPECT_EQ(dump.U32(contextRva + 0x30), DBG_CONTEXT_AMD64_FLAGS);
    // 0xf8 and 0x98 are the places of Rip and Rsp in the AMD64 context record.
    uint64_t rip = dump.U64(contextRva + 0xf8), rsp = dump.U64(contextRva + 0x98);
    EXPECT_TRUE(dump.HoldsMemory(rsp));
    uint32_t moduleCount = dump.U32(modules->rva);
    bool ripInProgram = false;
    for (uint32_t i = 0; i < moduleCount; ++i) {
        // Module entries are 108 bytes after a 4-byte count, so entry 2 starts 4 + 216 = 220 bytes
        // into the stream. Base is at 0, image size at 8 and the offset of the name at 20.
        uint64_t at = modules->rva + 4 + 108ull * i;
        uint64_t base = dump.U64(at);
        uint32_t size = dump.U32(at + 8);
        if (rip >= base && rip < base + size)
            ripInProgram = dump.String(dump.U32(at + 20)).find("test_os") != std::string::npos;
    }
    EXPECT_TRUE(ripInProgram);
}

TEST(ErrReport, AssertionReportIsCutAtCapacityAndExitsWithOne)
{
    CTestDir dir;
    int status = RunChild([&] {
        PrepareChild(dir);
        // More text than a report holds.
        std::string big(ERR_REPORT_TEXT_CAPACITY, 'x');
        // Added after "Open files", so the cut falls in this section and the earlier one survives
        // whole.
        ErrReportAddSection("Big", big.c_str());
        FailAnAssertion();
    });
    // A failed assertion ends the process by an exit, unlike the crash above, which ends it by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);

    std::string log = ReadWholeFile(dir.Posix("Tallowin.log"));
    // Equality checks both ends: the text is filled up to the capacity and not one byte beyond it.
    EXPECT_EQ(log.size(), ERR_REPORT_TEXT_CAPACITY);
    // A bare line feed in the expression became a space.
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nAssertion: first line second line\r\n", 0), 0u);
    EXPECT_TRUE(Has(log, "ederror_test.cpp("));
    // The trace starts at the failing function.
    size_t trace = log.find("*--> Trace <--*\r\nPc:");
    ASSERT_NE(trace, std::string::npos);
    // The heading and its line end take 17 characters. Searching from 19 passes that line end and
    // finds the one that closes the first Pc line.
    std::string firstFrame = log.substr(trace, log.find("\r\n", trace + 19) - trace);
    EXPECT_TRUE(Has(firstFrame, "FailAnAssertion")) << firstFrame;
    EXPECT_TRUE(Has(log, "*--> Open files <--*\r\nEmbervale.dat\r\n*--> Big <--*\r\nxxxx"));

    CMiniDump dump(ReadWholeFile(dir.Posix("Crash.dmp")));
    ASSERT_TRUE(dump.valid);
    // No processor exception took place, so the dump has no such stream, though the threads are
    // still listed.
    EXPECT_FALSE(dump.Find(DBG_STREAM_EXCEPTION));
    EXPECT_TRUE(dump.Find(DBG_STREAM_THREAD_LIST));
}

TEST(ErrReport, WhileTypedSecretsAreHeldOnlyTheTraceAndTheStackAreKept)
{
    CTestDir dir;
    int status = RunChild([&] {
        PrepareChild(dir);
        // Switched on before the crash and not released, so the report is written while the hold
        // is in force.
        DbgHoldPrivateMemory(true);
        volatile int* volatile target = nullptr;
        CrashByWritingThroughNull(target);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const std::string log = ReadWholeFile(dir.Posix("Tallowin.log"));
    EXPECT_TRUE(Has(log, "CrashByWritingThroughNull")) << "the trace stays";
    EXPECT_FALSE(Has(log, "rax-32 ")) << "no memory near the registers";
    EXPECT_FALSE(Has(log, "*--> Stack <--*"));
    const CMiniDump dump(ReadWholeFile(dir.Posix("Crash.dmp")));
    ASSERT_TRUE(dump.valid);
    const CMiniDump::Stream* threads = dump.Find(DBG_STREAM_THREAD_LIST);
    const CMiniDump::Stream* memory = dump.Find(DBG_STREAM_MEMORY_LIST);
    ASSERT_TRUE(threads && memory);
    // The list starts with its count of ranges. One is left because a debugger needs the stack to
    // walk the thread, as the rsp check below confirms.
    EXPECT_EQ(dump.U32(memory->rva), 1u) << "the stack's range alone";
    const uint32_t contextRva = dump.U32(threads->rva + 4 + 44);
    EXPECT_TRUE(dump.HoldsMemory(dump.U64(contextRva + 0x98))) << "the walk's stack";
}

TEST(ErrReport, WithoutDialogTheHeadingGoesToStandardError)
{
    CTestDir dir;
    EXPECT_EXIT(
        {
            ErrSetReportFolder(dir.Path().c_str());
            ErrReportInstall();
            ErrAssert("frameId", nullptr, 7);
        },
        testing::ExitedWithCode(1),
        "Assertion failed: frameId\n  .*errassert\\.cpp\\(7\\)\nThe crash report was appended to "
        ".*Tallowin\\.log");
}

// Two flags make the handshake: s_spinning tells that the thread is in its entry, s_spin holds it
// there. The forked child changes its own copies, so the parent's keep their first values.
static std::atomic<bool> s_spin{true};
static std::atomic<bool> s_spinning{false};

__attribute__((noinline)) unsigned SpinningThreadEntry(ExeThread*)
{
    s_spinning = true;
    while (s_spin.load())
        sched_yield();
    return 0;
}

TEST(ErrReport, ThreadDumpWalksEveryNamedThread)
{
    CTestDir dir;
    int status = RunChild([&] {
        ErrSetReportFolder(dir.Path().c_str());
        ExeThreadHandle* handle = ExeThreadCreate(SpinningThreadEntry, nullptr, u"ExeLookup");
        while (!s_spinning.load()) // its id is recorded before its entry runs
            sched_yield();
        // Called while the thread is held in its loop, so that its stack has SpinningThreadEntry
        // on it. Clearing s_spin first would let the thread end before the walk, and waiting first
        // would never return.
        ExeThreadDump("Check Deadlock");
        s_spin = false;
        ExeThreadWaitClose(handle);
    });
    // The dump returns to its caller: the child goes on, joins the thread and leaves with 0.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string log = ReadWholeFile(dir.Posix("Tallowin.log"));
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: ", 0), 0u);
    EXPECT_TRUE(Has(log, "*--> ExeLookupThread 0x"));
    EXPECT_TRUE(Has(log, "SpinningThreadEntry")) << log;
    EXPECT_TRUE(Has(log, "*--> Stack <--*"));
    // A thread dump has no log or added sections.
    EXPECT_FALSE(Has(log, "Error Logs"));
}

TEST(ErrMessageBox, GoesToTheWindowLayerOrStandardError)
{
    // Static, so that the lambda can reach it without a capture; a lambda with captures does not
    // convert to a plain function pointer.
    static std::string shown;
    ErrSetMessageBoxProc([](const char* text, const char* caption, unsigned flags) {
        shown = std::string(caption) + "|" + text + "|" + std::to_string(flags);
    });
    ErrMessageBox("Disk full!", "Error", ERR_MB_OK | ERR_MB_ICONERROR | ERR_MB_SYSTEMMODAL);
    // The flags arrive unchanged as one number: 0x1000 + 0x10 + 0 = 4112.
    EXPECT_EQ(shown, "Error|Disk full!|4112");
    // Without a callback the message goes to standard error as "caption: text". This also keeps
    // later tests from calling the lambda.
    ErrSetMessageBoxProc(nullptr);
    testing::internal::CaptureStderr();
    ErrMessageBox("Uninstall Successful", "Embervale", ERR_MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Embervale: Uninstall Successful\n");
}

// Recurses until the stack runs out (the limit keeps the compiler from
// calling the recursion endless; no stack holds that many frames).
static volatile unsigned s_recursionLimit = 0xffffffffu;

__attribute__((noinline, no_sanitize("address", "undefined"))) unsigned
RecurseWithoutEnd(unsigned depth)
{
    // At least 512 bytes a call use the stack up quickly, and volatile keeps the array from being
    // optimised away.
    volatile char frame[512];
    frame[depth % sizeof(frame)] = char(depth);
    if (depth == s_recursionLimit)
        return frame[0];
    // The read of frame[1] comes after the inner call, so this is no tail call that could be
    // turned into a loop using no stack.
    return RecurseWithoutEnd(depth + 1) + frame[1];
}

// A failed ASSERT returns from this helper alone, so the caller's loop still goes on to its next
// case. c00000fd is the stack overflow code; an overflow also arrives as a memory fault, so the
// reporter has to tell the two apart.
static void EdErrorExpectOverflowReport(const CTestDir& dir, int status)
{
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::string log = ReadWholeFile(dir.Posix("Tallowin.log"));
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nException: c00000fd \r\n", 0), 0u)
        << log.substr(0, 200);
    EXPECT_TRUE(Has(log, "RecurseWithoutEnd"));
    // No register neighbourhoods after a stack overflow.
    EXPECT_FALSE(Has(log, "rax-32 "));
    CMiniDump dump(ReadWholeFile(dir.Posix("Crash.dmp")));
    ASSERT_TRUE(dump.valid);
    const CMiniDump::Stream* exception = dump.Find(DBG_STREAM_EXCEPTION);
    ASSERT_TRUE(exception);
    EXPECT_EQ(dump.U32(exception->rva + 8), DBG_EXCEPTION_STACK_OVERFLOW);
}

static unsigned EdErrorOverflowThread(ExeThread*)
{
    RecurseWithoutEnd(0);
    return 0;
}

// On the main thread and on a thread of the platform layer alike.
TEST(ErrReport, StackOverflowIsReportedFromTheAlternateStack)
{
    for (bool onThread : {false, true}) {
        SCOPED_TRACE(onThread ? "platform thread" : "main thread");
        CTestDir dir;
        int status = RunChild([&] {
            ErrSetReportFolder(dir.Path().c_str());
            ErrReportInstall();
            if (onThread)
                ExeThreadWaitClose(ExeThreadCreate(EdErrorOverflowThread, nullptr, u"Overflow"));
            else
                RecurseWithoutEnd(0);
            // Reached only if the overflow did not kill the child. The wait status is then 7 << 8
            // = 1792, an exit and not a signal, and the helper's first check fails.
            _exit(7);
        });
        EdErrorExpectOverflowReport(dir, status);
    }
}


// Every thread of the platform layer has an alternate stack of the report's
// size.
struct EdErrorAltStackSeen
{
    std::atomic<bool> done{false};
    stack_t stack{};
};

static unsigned EdErrorAltStackThread(ExeThread* thread)
{
    auto* seen = static_cast<EdErrorAltStackSeen*>(thread->m_data);
    // With a null first argument the call changes nothing and only reports the current setting. An
    // alternate stack belongs to one thread, so the question must be asked on the thread itself.
    sigaltstack(nullptr, &seen->stack);
    seen->done = true;
    return 0;
}

static void EdErrorAltStackPlain(void* param)
{
    auto* seen = static_cast<EdErrorAltStackSeen*>(param);
    sigaltstack(nullptr, &seen->stack);
    seen->done = true;
}

TEST(ErrReport, EveryPlatformThreadHasAnAlternateStack)
{
    EdErrorAltStackSeen named, plain;
    // The wait ends the thread before the result is read, and before the local it writes to can go
    // out of scope.
    ExeThreadWaitClose(ExeThreadCreate(EdErrorAltStackThread, &named, u"AltStackTest"));
    ExeThreadWaitClose(ExeThreadCreatePlain(EdErrorAltStackPlain, &plain));
    for (const EdErrorAltStackSeen* seen : {&named, &plain}) {
        EXPECT_TRUE(seen->done);
        EXPECT_FALSE(seen->stack.ss_flags & SS_DISABLE);
        EXPECT_GE(seen->stack.ss_size, ErrThreadAltStackBytes());
    }
}

TEST(ErrReport, BreakpointTrapIsSteppedOver)
{
    CTestDir dir;
    int status = RunChild([&] {
        ErrSetReportFolder(dir.Path().c_str());
        ErrReportInstall();
        // The trap leaves the instruction pointer behind the one-byte int3, so a handler that
        // simply returns continues at the next statement.
        __asm__ volatile("int3");
        // 5 differs from the 0 that RunChild gives when the body returns, so it proves that this
        // line was reached.
        _exit(5);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
    // If no log was written, ReadWholeFile gives an empty string and the check holds as well.
    EXPECT_FALSE(Has(ReadWholeFile(dir.Posix("Tallowin.log")), "Crash"));
}
