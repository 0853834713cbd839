#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects the log's messages while a test runs.
std::mutex s_logMutex;
std::vector<std::u16string> s_logged;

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
        s_logged.clear();
        LogAddSink(CollectLog);
    }
    void TearDown() override { LogRemoveSink(CollectLog); }
};

struct ThreadProbe {
    char16_t name[EXE_THREAD_NAME_CHARS];
    char systemName[16];
    std::atomic<bool> release{false};
    void* data = nullptr;
};

unsigned ProbeEntry(ExeThread* thread)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(thread->m_data);
    StrCopy(probe->name, thread->m_name, EXE_THREAD_NAME_CHARS);
    pthread_getname_np(pthread_self(), probe->systemName, sizeof(probe->systemName));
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
        int32_t started = ExeIoPerfGet(EXE_IOPERF_THREADS_STARTED);
        int32_t running = ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING);
        ThreadProbe probe;
        probe.name[0] = 0;
        ExeThreadHandle* handle = ExeThreadCreate(ProbeEntry, &probe, c.name);
        while (ExeIoPerfGet(EXE_IOPERF_THREADS_STARTED) == started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING), running + 1);
        EXPECT_FALSE(ExeThreadWait(handle, 10)); // still running

        probe.release = true;
        EXPECT_TRUE(ExeThreadWait(handle, EXE_INFINITE));
        ExeThreadClose(handle);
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
    ErrSetReportFolder(nullptr);
    EXPECT_TRUE(LoggedContaining(u"Check Deadlock"));
    std::filesystem::remove_all(folder);
    probe.release = true;
    ExeThreadWaitClose(handle);
}

TEST_F(ExeThreadTest, ShutdownWhereEveryThreadEndsInTimeLogsNothing)
{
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
    ExeDeadlockStop(EXE_INFINITE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    releaser.join();
    EXPECT_EQ(ExeThreadGetCount(), 0u);
    EXPECT_FALSE(LoggedContaining(u"Deadlock on shutdown"));
    ExeThreadClose(handle);
}

namespace {
unsigned CountThreads()
{
    unsigned count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
} // namespace

TEST_F(ExeThreadTest, WatchdogStartsOnlyForANonZeroSetAndOnlyOnce)
{
    if (ExeThreadGetCount())
        GTEST_SKIP() << "named threads of other tests still run in this process";
    unsigned before = CountThreads();
    ExeDeadlockStart(0, EXE_DEADLOCK_CHORD_DUMP); // only clears bit 0
    EXPECT_EQ(CountThreads(), before);
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    EXPECT_EQ(CountThreads(), before + 1);
    ExeDeadlockStart(0x2, EXE_DEADLOCK_CHORD_DUMP);
    EXPECT_EQ(CountThreads(), before + 1);
    ExeDeadlockStop(EXE_INFINITE);
    EXPECT_EQ(CountThreads(), before);
    // It can be started again after a stop.
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    EXPECT_EQ(CountThreads(), before + 1);
    ExeDeadlockStop(EXE_INFINITE);
    EXPECT_FALSE(LoggedContaining(u"Deadlock on shutdown"));
}
