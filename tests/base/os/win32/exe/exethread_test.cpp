/*
 * Tests named threads, their counters and the deadlock watchdog with real threads. A test hands a
 * ThreadProbe to ProbeEntry, waits until the thread runs, makes its checks, then sets release and
 * waits for the end before the probe leaves scope. The LogCapture fixture installs CollectLog as a
 * sink around its tests, so expected and forbidden messages are looked up in s_logged. The
 * watchdog belongs to the whole process, so a test that starts it also stops it. The last test
 * runs in a child process, because it needs a log that has no sink.
 */
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/osident.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Collects the log's messages while a test runs.
std::mutex s_logMutex;
// Guarded by s_logMutex, since messages can be logged from the watchdog or another thread while
// the test searches.
std::vector<std::u16string> s_logged;

// Stores a copy of the text, so nothing depends on how long the logger's buffer lives.
void CollectLog(int, const char16_t* text)
{
    std::lock_guard<std::mutex> lock(s_logMutex);
    s_logged.push_back(text);
}

bool LoggedContaining(const char16_t* part)
{
    std::lock_guard<std::mutex> lock(s_logMutex);
    for (const std::u16string& text : s_logged)
        if (text.find(part) != std::u16string::npos)
            return true;
    return false;
}

class LogCapture : public testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the sink is added, so messages of an earlier test cannot satisfy or spoil
        // a search.
        s_logged.clear();
        LogAddSink(CollectLog);
    }
    void TearDown() override { LogRemoveSink(CollectLog); }
};

// Must outlive its thread, which polls release until the test sets it.
struct ThreadProbe {
    char16_t name[EXE_THREAD_NAME_CHARS];
    // 16 is the Linux limit for a thread name with its terminator, hence 15 characters at most.
    char systemName[16];
    std::atomic<bool> release{false};
    void* data = nullptr;
};

unsigned ProbeEntry(ExeThread* thread)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(thread->m_data);
    StrCopy(probe->name, thread->m_name, EXE_THREAD_NAME_CHARS);
    pthread_getname_np(pthread_self(), probe->systemName, sizeof(probe->systemName));
    // Filled in after both names, since tests poll this field to learn that the thread is running.
    probe->data = thread->m_data;
    while (!probe->release.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 42;
}

} // namespace

using ExeThreadTest = LogCapture;

TEST_F(ExeThreadTest, NamesAreCutToFifteenCharactersAndThreadsAreCounted)
{
    struct Case {
        const char16_t* name;
        const char16_t* kept;
        const char* system;
    } cases[] = {
        {u"W9xWorker", u"W9xWorker", "W9xWorker"},
        {u"Fifteen_chars_x", u"Fifteen_chars_x", "Fifteen_chars_x"},
        {u"Sixteen_chars_xy", u"Sixteen_chars_x", "Sixteen_chars_x"},
    };
    for (const Case& c : cases) {
        // Both counters are compared with their values from before the start, because other
        // threads of the process may be counted too.
        int32_t started = ExeIoPerfGet(EXE_IOPERF_THREADS_STARTED);
        int32_t running = ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING);
        ThreadProbe probe;
        probe.name[0] = 0;
        ExeThreadHandle* handle = ExeThreadCreate(ProbeEntry, &probe, c.name);
        // ExeThreadCreate may return before the new thread has counted itself, so the running
        // count is checked only after this one moves.
        while (ExeIoPerfGet(EXE_IOPERF_THREADS_STARTED) == started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING), running + 1);
        // A wait that times out returns false and leaves the handle usable for the second wait.
        EXPECT_FALSE(ExeThreadWait(handle, 10)); // still running

        probe.release = true;
        EXPECT_TRUE(ExeThreadWait(handle, EXE_INFINITE));
        ExeThreadClose(handle);
        // Read only after the wait succeeded, when the thread can no longer write to the probe.
        // The 16-character name arrives without its final 'y' in both places.
        EXPECT_EQ(std::u16string(probe.name), c.kept);
        EXPECT_STREQ(probe.systemName, c.system);
        EXPECT_EQ(probe.data, &probe);
        EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING), running);
    }
}

TEST_F(ExeThreadTest, DumpIsLoggedWhileNamedThreadsRun)
{
    ThreadProbe probe;
    ExeThreadHandle* handle = ExeThreadCreate(ProbeEntry, &probe, u"ExeLookup");
    while (!probe.data)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The dump itself goes to the report's log file, here in a folder of
    // the test's own.
    char folder[] = "/tmp/tl_dump_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    char16_t wide[MAX_PATH];
    OsPathFromPosix(wide, folder, MAX_PATH);
    ErrSetReportFolder(wide);
    ExeThreadDump("Check Deadlock");
    // Undone before the folder is removed, so later reports do not go to a path that no longer
    // exists.
    ErrSetReportFolder(nullptr);
    EXPECT_TRUE(LoggedContaining(u"Check Deadlock"));
    std::filesystem::remove_all(folder);
    probe.release = true;
    ExeThreadWaitClose(handle);
}

TEST_F(ExeThreadTest, ShutdownWhereEveryThreadEndsInTimeLogsNothing)
{
    // The stop waits for every named thread and the test expects a count of 0 afterwards; a
    // leftover thread would spoil both.
    if (ExeThreadGetCount())
        GTEST_SKIP() << "named threads of other tests still run in this process";
    ThreadProbe probe;
    ExeThreadHandle* handle = ExeThreadCreate(ProbeEntry, &probe, u"Reader");
    while (!probe.data) // running, and so counted
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        probe.release = true;
    });
    auto start = std::chrono::steady_clock::now();
    // Has to wait for the named Reader as well as for the watchdog; Reader ends only when the
    // releaser lets it go, about 100 ms later.
    ExeDeadlockStop(EXE_INFINITE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    releaser.join();
    EXPECT_EQ(ExeThreadGetCount(), 0u);
    EXPECT_FALSE(LoggedContaining(u"Deadlock on shutdown"));
    ExeThreadClose(handle);
}

namespace {

// Whether a thread of this process has the given system name.
bool ThreadNamed(const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        FILE* f = std::fopen((entry.path() / "comm").c_str(), "r");
        // A thread can end between the listing and the open; its entry is then skipped.
        if (!f)
            continue;
        char comm[32] = {};
        // The comm file ends in a newline, so comparing with it matches the whole name and not
        // just a prefix.
        bool found = std::fgets(comm, sizeof(comm), f) && std::string(comm) == name + "\n";
        std::fclose(f);
        if (found)
            return true;
    }
    return false;
}

// Stands in for the table's sleep, so waits built from many short sleeps are over at once.
void NoSleep(unsigned) {}

std::atomic<bool> s_chordEntered{false};
std::atomic<bool> s_chordRelease{false};

// A key-state read that hangs until released.
bool HangingChord()
{
    // Tells the test that the watchdog is now inside the hanging call, the moment from which a
    // stop cannot end it in time.
    s_chordEntered = true;
    while (!s_chordRelease.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

} // namespace

TEST_F(ExeThreadTest, WatchdogStartsOnlyForANonZeroSetAndOnlyOnce)
{
    // Threads of earlier tests may still be ending: look for the watchdog by
    // name rather than counting the process's threads.
    auto watchdogs = [] {
        unsigned count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "ExeDeadlock")
                ++count;
        }
        return count;
    };
    // Both have to reach 0 first, or a thread still ending from an earlier test would be taken for
    // one started here.
    ASSERT_TRUE(TestWaitUntil([] { return ExeThreadGetCount() == 0; }));
    ASSERT_TRUE(TestWaitUntil([&] { return watchdogs() == 0; }));
    ExeDeadlockStart(0, EXE_DEADLOCK_CHORD_DUMP); // only clears bit 0
    EXPECT_EQ(watchdogs(), 0u);
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    // Polled, because the new thread shows up under its name only a little after the start.
    EXPECT_TRUE(TestWaitUntil([&] { return watchdogs() == 1; }));
    // Sets bit 1 and clears bit 0 in one call. The set stays non-zero, so the running watchdog
    // carries on and no second one appears.
    ExeDeadlockStart(0x2, EXE_DEADLOCK_CHORD_DUMP);
    EXPECT_EQ(watchdogs(), 1u);
    ExeDeadlockStop(EXE_INFINITE);
    // Checked without polling: a stop with EXE_INFINITE returns only after the watchdog has ended.
    EXPECT_EQ(watchdogs(), 0u);
    // It can be started again after a stop.
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    EXPECT_TRUE(TestWaitUntil([&] { return watchdogs() == 1; }));
    ExeDeadlockStop(EXE_INFINITE);
    EXPECT_FALSE(LoggedContaining(u"Deadlock on shutdown"));
}

TEST_F(ExeThreadTest, AWatchdogThatDoesNotEndInTimeKeepsItsEventUntilItEnds)
{
    // Shutdown waits for named threads in sleeps that add up to 10 s; here
    // they return at once.
    ExeApi api = ExeApiGet();
    api.sleep = NoSleep;
    CExeApiOverride noSleep(api);
    // The flags are static, so values left by an earlier run in this process would let the waits
    // below pass too soon.
    s_chordEntered = false;
    s_chordRelease = false;
    ExeDeadlockSetChordProc(HangingChord);
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    ASSERT_TRUE(TestWaitUntil([] { return s_chordEntered.load(); })); // the first wake: 5 s

    // The stop gives up on the watchdog, then waits for the thread-list lock
    // that the hanging watchdog holds: released once the stop has given up.
    std::thread releaser([] {
        TestWaitUntil([] { return LoggedContaining(u"the watchdog did not end"); });
        s_chordRelease = true;
    });
    // 10 ms is too short for the hanging watchdog, which forces the path that gives up on it.
    ExeDeadlockStop(10);
    releaser.join();
    // The watchdog wakes on its own event, sees the stop and ends.
    EXPECT_TRUE(TestWaitUntil([] { return !ThreadNamed("ExeDeadlock"); }));
    // Reset only after the old watchdog has gone, so the procedure is not changed under a running
    // call.
    ExeDeadlockSetChordProc(nullptr);

    // It starts again afterwards.
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    EXPECT_TRUE(TestWaitUntil([] { return ThreadNamed("ExeDeadlock"); }));
    ExeDeadlockStop(EXE_INFINITE);
    EXPECT_FALSE(ThreadNamed("ExeDeadlock"));
}

// StuckReader is still running when ExeDeadlockStop(0) is called, and NoSleep uses up the waiting
// at once, so the stop has to dump. The log must begin with the heading and name the thread, and
// the same line must reach standard error. Exit code 3 means that a sink was present, 2 that the
// log text was wrong.
TEST(ExeDeadlockStop, ADumpNobodyReadsGoesToStandardErrorAndTheLogFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CTestDir dir;
    EXPECT_EXIT(
        {
            // Nothing receives the log: the program's reader has closed.
            if (LogHasSink())
                std::exit(3);
            OsSetDataDir(dir.Path().c_str());
            ExeApi api = ExeApiGet();
            api.sleep = NoSleep;
            CExeApiOverride noSleep(api);
            ThreadProbe probe;
            ExeThreadHandle* handle = ExeThreadCreate(ProbeEntry, &probe, u"StuckReader");
            while (!probe.data)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ExeDeadlockStop(0);
            std::ifstream log(dir.Posix("Tallowin.log"));
            std::string text((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
            bool ok = text.find("Deadlock on shutdown\r\n") == 0 &&
                      text.find("Thread \"StuckReader\" id ") != std::string::npos;
            probe.release = true;
            ExeThreadWaitClose(handle);
            // The child's own folder: exiting skips its clean-up.
            std::remove(dir.Posix("Tallowin.log").c_str());
            rmdir(dir.Posix().c_str());
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "Thread \"StuckReader\" id ");
}
