/*
 * Drives the file layer against real files in a temporary folder. Requests are queued on an
 * ExeFile, worker threads perform them, and Notify copies each completion record into
 * s_completions, where the test waits for the expected count before reading. The completion list,
 * the path and the hold flag are globals because Notify runs outside the fixture. Sharing tests
 * fork a child that holds a lock on the file, and the error tests provoke real failures through a
 * file size limit and an unreadable address.
 */
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtlcore.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Copy of one notification, kept after the callback returns.
struct Completion {
    unsigned operation;
    ExeIoCompletion record;
    uint64_t fileBytes; // size of the file on disk when notified
};

std::mutex s_mutex;
std::condition_variable s_changed;
std::vector<Completion> s_completions;
std::string s_posixPath;
// While true, Notify does not return, which keeps a task unfinished for as long as a test needs.
std::atomic<bool> s_holdNotify{false};

// Checks that the user data given at open comes back, then records the completion. The size is
// taken before the lock, at the moment of notification; st starts zeroed, so a failed stat records
// 0.
void Notify(ExeFile*, unsigned operation, ExeIoCompletion* completion, void** userData)
{
    EXPECT_EQ(*userData, &s_completions);
    while (s_holdNotify.load())
        std::this_thread::sleep_for(1ms);
    struct stat st = {};
    stat(s_posixPath.c_str(), &st);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_completions.push_back({operation, *completion, uint64_t(st.st_size)});
    s_changed.notify_all();
}

bool WaitForCompletions(size_t count)
{
    std::unique_lock<std::mutex> lock(s_mutex);
    return s_changed.wait_for(lock, TEST_WAIT_GUARD, [count] { return s_completions.size() >= count; });
}

class ExeIoTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a literal.
        char folder[] = "/tmp/tl_exeio_XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        m_folder = folder;
        s_posixPath = m_folder + "/file.bin";
        // The layer takes UTF-16 paths with backslashes, while the test's own system calls use the
        // POSIX form.
        OsPathFromPosix(m_path, s_posixPath.c_str(), MAX_PATH);
        std::lock_guard<std::mutex> lock(s_mutex);
        s_completions.clear();
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only an empty folder. Where no file was
        // created, unlink merely fails.
        unlink(s_posixPath.c_str());
        rmdir(m_folder.c_str());
    }

    ExeFile* Open(unsigned flags, unsigned* error, uint64_t* size = nullptr)
    {
        // Passes &s_completions as user data, the value Notify insists on.
        return ExeFileOpen(m_path, Notify, error, flags, &s_completions, size, nullptr);
    }

    // Writes with the C library, so a test's starting content does not depend on the layer under
    // test.
    void WriteFile(const std::string& bytes)
    {
        FILE* f = fopen(s_posixPath.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    std::string m_folder;
    char16_t m_path[MAX_PATH];
};

} // namespace

TEST_F(ExeIoTest, OpeningAMissingFileCreatesItOnlyWhenAsked)
{
    unsigned error = 99;
    EXPECT_EQ(Open(0, &error), nullptr);
    EXPECT_EQ(error, EXE_IO_NOT_FOUND);
    // The no-create flag wins when both are given.
    EXPECT_EQ(Open(EXE_FILE_OPEN_CREATE | EXE_FILE_OPEN_NO_CREATE, &error), nullptr);
    EXPECT_EQ(error, EXE_IO_NOT_FOUND);

    uint64_t size = 99;
    ExeFile* file = Open(EXE_FILE_OPEN_CREATE, &error, &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, EXE_IO_OK);
    EXPECT_EQ(size, 0u);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(access(s_posixPath.c_str(), F_OK), 0);

    // A folder is not a disk file.
    char16_t folder[MAX_PATH];
    OsPathFromPosix(folder, m_folder.c_str(), MAX_PATH);
    EXPECT_EQ(ExeFileOpen(folder, Notify, &error, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(error, EXE_IO_NOT_FOUND);
}

TEST_F(ExeIoTest, WritesAndReadsRoundTripAndReadsPastTheEndGiveZeros)
{
    unsigned error;
    ExeFile* file = Open(EXE_FILE_OPEN_CREATE, &error);
    ASSERT_NE(file, nullptr);
    const char text[] = "tallowin";
    // Writing 8 bytes at offset 4 leaves the first four bytes of the new file as a gap. The
    // address of error is only a token here, expected back in record.param.
    unsigned key = ExeFileWrite(file, text, 4, 8, EXE_FILE_IO_NOTIFY, &error);
    EXPECT_NE(key, 0u);
    EXPECT_TRUE(ExeWaitTask(file, key, EXE_INFINITE));
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(s_completions[0].operation, EXE_IO_OP_WRITE);
    EXPECT_EQ(s_completions[0].record.key, key);
    EXPECT_EQ(s_completions[0].record.param, &error);
    EXPECT_EQ(s_completions[0].record.result, EXE_IO_OK);

    char buffer[16];
    // Filled with 'x' so that zeros found later must have been put there by the read.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(ExeFileRead(file, buffer, 0, sizeof(buffer), EXE_FILE_IO_NOW | EXE_FILE_IO_NOTIFY,
                          nullptr),
              0u);
    ASSERT_TRUE(WaitForCompletions(2));
    EXPECT_EQ(s_completions[1].record.key, 0u); // performed at once
    EXPECT_EQ(s_completions[1].record.result, EXE_IO_OK);
    // The file is 12 bytes long and 16 were asked for: four zeros from the gap, the eight letters,
    // then four zeros past the end. The result is still EXE_IO_OK.
    EXPECT_EQ(std::memcmp(buffer, "\0\0\0\0tallowin\0\0\0\0", 16), 0);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeIoTest, MarkerIsNotifiedOnlyAfterTheWritesBeforeItWerePerformed)
{
    unsigned error;
    ExeFile* file = Open(EXE_FILE_OPEN_CREATE, &error);
    ASSERT_NE(file, nullptr);
    std::vector<char> block(100000, 'a');
    // Three blocks at 0, 100000 and 200000, queued without a notification, so the marker's is the
    // first to arrive.
    for (unsigned i = 0; i < 3; ++i)
        ExeFileWrite(file, block.data(), uint64_t(i) * block.size(), unsigned(block.size()), 0,
                     nullptr);
    unsigned key = ExeFileFlush(file, 1, nullptr);
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(s_completions[0].operation, EXE_IO_OP_MARKER);
    EXPECT_EQ(s_completions[0].record.key, key);
    // The size was read inside the marker's notification; 300000 shows that all three writes had
    // reached the file by then.
    EXPECT_EQ(s_completions[0].fileBytes, 3 * block.size());
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeIoTest, CloseCutsTheFileUnlessToldNotTo)
{
    WriteFile("0123456789");
    unsigned error;
    uint64_t size = 0;
    ExeFile* file = Open(0, &error, &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(size, 10u);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    file = Open(0, &error, &size);
    EXPECT_EQ(size, 10u);
    // The second argument is the final size: ten bytes become four.
    ExeFileClose(file, 4);
    file = Open(0, &error, &size);
    EXPECT_EQ(size, 4u);

    // Set size queues a cut and a flush; its completion carries the result.
    unsigned key = ExeFileSetSize(file, 1, 2, nullptr);
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(s_completions[0].operation, EXE_IO_OP_SET_SIZE);
    EXPECT_EQ(s_completions[0].record.key, key);
    EXPECT_EQ(s_completions[0].record.result, EXE_IO_OK);
    EXPECT_EQ(s_completions[0].fileBytes, 2u);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeIoTest, WaitingForTasks)
{
    EXPECT_TRUE(ExeWaitTask(nullptr, 0x7fff1234, EXE_INFINITE)); // never issued

    WriteFile("abcd");
    unsigned error;
    ExeFile* file = Open(0, &error);
    ASSERT_NE(file, nullptr);
    char buffer[4];
    s_holdNotify = true; // the task stays running while its notification runs
    // Notify is held from before the read is queued, so the two timed waits below must both run
    // out, whether the limit is 0 or 20 ms.
    unsigned key = ExeFileRead(file, buffer, 0, 4, EXE_FILE_IO_NOTIFY, nullptr);
    EXPECT_FALSE(ExeWaitTask(file, key, 0));
    EXPECT_FALSE(ExeWaitTask(file, key, 20));
    std::thread release([] {
        std::this_thread::sleep_for(30ms);
        s_holdNotify = false;
    });
    // The wait ends only after the notification has returned, and the buffer is compared after
    // that.
    EXPECT_TRUE(ExeWaitTask(file, key, EXE_INFINITE));
    release.join();
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
    // Closing with a request still queued keeps the file until it is done.
    key = ExeFileRead(file, buffer, 2, 2, 0, nullptr);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    // The key alone is enough to wait on, which matters because the file has already been closed.
    // The wait also keeps buffer alive until the queued read is done.
    EXPECT_TRUE(ExeWaitTask(nullptr, key, EXE_INFINITE));
}

namespace {

// A second process that holds the file open with a lock of the given kind
// until the returned pipe is closed.
pid_t HoldLockInChild(const std::string& path, int lockMode, int* release)
{
    // ready tells the parent that the lock is held; done keeps the child alive until the parent
    // closes its end.
    int ready[2], done[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (!child) {
        close(done[1]); // the parent's close must end the read below
        close(ready[0]);
        int fd = open(path.c_str(), lockMode == LOCK_EX ? O_RDWR : O_RDONLY);
        char ok = (fd >= 0 && flock(fd, lockMode) == 0) ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(done[0], &c, 1);
        // Leaves without running the exit handlers and test state copied from the parent.
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried its lock, so the caller starts with the lock in place.
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    close(ready[0]);
    close(ready[1]);
    close(done[0]);
    *release = done[1];
    return child;
}

void ReleaseChild(pid_t child, int release)
{
    // Closing must come before the wait: the child ends only when its read sees the pipe closed.
    // Its lock goes with it.
    close(release);
    int status;
    waitpid(child, &status, 0);
}

} // namespace

TEST_F(ExeIoTest, AWriterInAnotherProcessKeepsEveryoneElseOut)
{
    WriteFile("data");
    int release;
    pid_t child = HoldLockInChild(s_posixPath, LOCK_EX, &release);
    unsigned error = 0;
    // An exclusive lock shuts out readers too, so both kinds of open give no file.
    EXPECT_EQ(Open(0, &error), nullptr);
    EXPECT_EQ(error, EXE_IO_SHARING_VIOLATION);
    EXPECT_EQ(Open(EXE_FILE_OPEN_READ_ONLY, &error), nullptr);
    EXPECT_EQ(error, EXE_IO_SHARING_VIOLATION);
    ReleaseChild(child, release);

    // Once it is gone the file opens for writing.
    ExeFile* file = Open(0, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, EXE_IO_OK);
    // A second open in this process is a second writer too.
    unsigned second = 0;
    EXPECT_EQ(Open(0, &second), nullptr);
    EXPECT_EQ(second, EXE_IO_SHARING_VIOLATION);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeIoTest, AReaderInAnotherProcessLeavesReadOnlyAccess)
{
    WriteFile("data");
    int release;
    pid_t child = HoldLockInChild(s_posixPath, LOCK_SH, &release);
    unsigned error = 0;
    // A file is returned although error is not EXE_IO_OK, so success has to be judged by the
    // pointer.
    ExeFile* file = Open(0, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, EXE_IO_SHARING_VIOLATION); // why it has no write access
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(Open(EXE_FILE_OPEN_CREATE, &error), nullptr); // creating needs write access
    EXPECT_EQ(error, EXE_IO_SHARING_VIOLATION);
    file = Open(EXE_FILE_OPEN_READ_ONLY, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, EXE_IO_SHARING_VIOLATION);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    ReleaseChild(child, release);
}

TEST_F(ExeIoTest, WriteAndSizeErrorsReachTheCompletion)
{
    unsigned error;
    ExeFile* file = Open(EXE_FILE_OPEN_CREATE, &error);
    ASSERT_NE(file, nullptr);

    // The process may not grow files beyond 4 KiB while this runs.
    signal(SIGXFSZ, SIG_IGN);
    rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // Only the soft limit is lowered, so the previous value can be set again.
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    char data[16] = {};
    // With a limit of 4096, bytes 0 to 15 fit, while the write at 8192 and the growth to 100000
    // must fail.
    ExeFileWrite(file, data, 0, sizeof(data), EXE_FILE_IO_NOTIFY, nullptr);
    ExeFileWrite(file, data, 8192, sizeof(data), EXE_FILE_IO_NOTIFY, nullptr);
    ExeFileSetSize(file, 1, 100000, nullptr);
    // The limit stays until all three are finished; restored sooner, a request still queued might
    // succeed.
    ASSERT_TRUE(WaitForCompletions(3));
    setrlimit(RLIMIT_FSIZE, &previous);

    // The two workers may finish these in any order: find each by its
    // operation and offset.
    auto find = [](unsigned operation, uint64_t offset) -> const Completion* {
        for (const Completion& c : s_completions)
            if (c.operation == operation && c.record.offset == offset)
                return &c;
        return nullptr;
    };
    const Completion* inside = find(EXE_IO_OP_WRITE, 0);
    const Completion* past = find(EXE_IO_OP_WRITE, 8192);
    // For a change of size, the record's offset carries the size asked for.
    const Completion* setSize = find(EXE_IO_OP_SET_SIZE, 100000);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(past, nullptr);
    ASSERT_NE(setSize, nullptr);
    EXPECT_EQ(inside->record.result, EXE_IO_OK);
    EXPECT_NE(past->record.result, EXE_IO_OK);
    EXPECT_NE(setSize->record.result, EXE_IO_OK);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeIoTest, AFailedReadIsReportedAndLeavesNoData)
{
    // Reading this process's memory at address 0 fails with an I/O error.
    unsigned error;
    ExeFile* file = ExeFileOpen(u"\\proc\\self\\mem", Notify, &error, 0, &s_completions, nullptr,
                                nullptr);
    ASSERT_NE(file, nullptr);
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    ExeFileRead(file, buffer, 0, sizeof(buffer), EXE_FILE_IO_NOTIFY, nullptr);
    ASSERT_TRUE(WaitForCompletions(1));
    // The failed read's error is not one with a code of its own, so it arrives as the general
    // EXE_IO_PATH_NOT_FOUND.
    EXPECT_EQ(s_completions[0].record.result, EXE_IO_PATH_NOT_FOUND);
    // The buffer is zeroed on failure, so the 'x' filling does not survive.
    EXPECT_EQ(std::memcmp(buffer, "\0\0\0\0\0\0\0\0", 8), 0);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST(ExeIo, ErrorsMapToTheResultCodes)
{
    // Several system errors share one result code, so the mapping cannot be reversed.
    struct Case {
        int error;
        unsigned code;
    } cases[] = {
        {0, EXE_IO_OK},
        {ENOENT, EXE_IO_NOT_FOUND},
        {ENOTDIR, EXE_IO_PATH_NOT_FOUND},
        {ENAMETOOLONG, EXE_IO_PATH_NOT_FOUND},
        {EACCES, EXE_IO_ACCESS_DENIED},
        {EEXIST, EXE_IO_ACCESS_DENIED},
        {EWOULDBLOCK, EXE_IO_SHARING_VIOLATION},
        {EIO, EXE_IO_PATH_NOT_FOUND}, // unexpected: logged
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExeIoErrorFromErrno(c.error), c.code) << c.error;
}

TEST(ExeIo, ReadingNothingOrAPathThatIsNotFullIsAnAssertion)
{
    // The path is wrong here too, yet the null error pointer is what gets reported, so that check
    // comes first.
    EXPECT_EXIT(ExeFileOpen(u"relative\\path", Notify, nullptr, 0, nullptr, nullptr, nullptr),
                testing::ExitedWithCode(1), "error");
    unsigned error;
    EXPECT_EXIT(ExeFileOpen(u"relative\\path", Notify, &error, 0, nullptr, nullptr, nullptr),
                testing::ExitedWithCode(1), "StrCmpI");
    // 8 is not a valid file address; the zero byte count must be caught before the pointer is
    // followed.
    EXPECT_EXIT(ExeFileRead(reinterpret_cast<ExeFile*>(8), &error, 0, 0, 0, nullptr),
                testing::ExitedWithCode(1), "bytes");
}
