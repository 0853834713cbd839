// Standalone files over real files: whole reads and writes, the write
// queue's order, sharing and the refusals.
#include "base/rtl/exe/standalone.h"
#include "base/os/win32/ospath.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/base/rtl/exe/iorecorder.h"
#include "tools/arctool/arclib.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

namespace {

// Exercises the standalone file calls through a fixture that gives each test a directory of its
// own and turns short names into full paths there. Writes settle after the call returns, so tests
// poll the disk size or content, or the recorder's log, before judging. Where order matters, a
// recorder is set up before the file is opened, because completions are logged only for files
// opened through its slots. StandaloneFind then turns the log into indexes, and comparing two
// indexes tells which event came first.
typedef std::vector<uint8_t> Bytes;

class Standalone : public testing::Test
{
  protected:
    // Each char is widened to char16_t on its own, so names must be plain ASCII.
    std::u16string Path(const std::string& name)
    {
        char16_t full[MAX_PATH];
        EXPECT_TRUE(PathFromString(
            full, m_dir.Path(std::u16string(name.begin(), name.end())).c_str(), MAX_PATH));
        return full;
    }

    CStandaloneFile* Open(const std::string& name, unsigned flags)
    {
        // Preset so that a failure message showing 99 means the call left the code untouched.
        unsigned error = 99;
        CStandaloneFile* file = StandaloneOpen(Path(name).c_str(), flags, &error);
        EXPECT_TRUE(file) << error;
        return file;
    }

    // Copies the content before handing the buffer back through ArchiveMgrReleaseData; the pointer
    // must not be used after that. A size of 0 gives an empty vector.
    Bytes ReadAll(CStandaloneFile* file)
    {
        uint32_t bytes;
        const uint8_t* data = static_cast<const uint8_t*>(StandaloneReadAll(file, &bytes));
        Bytes out(data, data + bytes);
        ArchiveMgrReleaseData(data);
        return out;
    }

    // The size on the disk once the queued work has settled.
    off_t SizeOnDisk(const std::string& name, off_t expect)
    {
        // Returns the last size seen even when the wait runs out, so the caller's comparison
        // reports the wrong value. Zeroed first, a file that can't be stat'ed counts as size 0.
        struct stat st = {};
        for (int i = 0; i < 30000; ++i) { // a minute at most, for a loaded machine
            stat(m_dir.Posix(name).c_str(), &st);
            if (st.st_size == expect)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return st.st_size;
    }

    CTestDir m_dir;
};

// The index of the first event matching, from `from` on; -1 when none.
long StandaloneFind(const std::vector<CIoEvent>& events, CIoEvent::Kind kind, unsigned operation,
          uint64_t offset, size_t from = 0)
{
    for (size_t i = from; i < events.size(); ++i) {
        const CIoEvent& e = events[i];
        // The operation counts only for DONE events and the offset only for the others, so callers
        // pass 0 for the one ignored. For SET_SIZE the offset is the requested size.
        if (e.kind == kind && (kind != CIoEvent::DONE || e.operation == operation) &&
            (kind == CIoEvent::DONE || e.offset == offset))
            return long(i);
    }
    return -1;
}

} // namespace

TEST_F(Standalone, ReadsWholeAndSharesOneObject)
{
    m_dir.WriteFile("a.txt", "hello standalone");
    CStandaloneFile* a = Open("a.txt", FILE_OPEN_READ);
    CStandaloneFile* b = Open("a.txt", FILE_OPEN_READ);
    // Two opens of one path give the same object, yet each open is paired with its own close
    // below.
    EXPECT_EQ(a, b);
    Bytes text = ReadAll(a);
    EXPECT_EQ(std::string(text.begin(), text.end()), "hello standalone");
    EXPECT_TRUE(StandaloneIsReady(b));
    EXPECT_NE(StandaloneGetTime(a), 0u);
    StandaloneClose(a);
    StandaloneClose(b);

    // The file doesn't exist yet: opening with the write flag creates it, while a read-only open
    // of a missing path is refused (see Refusals).
    CStandaloneFile* empty = Open("empty", FILE_OPEN_READ | FILE_OPEN_WRITE);
    EXPECT_TRUE(ReadAll(empty).empty());
    StandaloneClose(empty);
}

TEST_F(Standalone, WritesReplaceTheContentAndTheCloseCutsIt)
{
    m_dir.WriteFile("a.bin", std::string(100, 'x'));
    CStandaloneFile* f = Open("a.bin", FILE_OPEN_READ | FILE_OPEN_WRITE);
    StandaloneWrite(f, "0123456789", 10, false);
    // Read back at once, without waiting for the write.
    Bytes now = ReadAll(f);
    EXPECT_EQ(std::string(now.begin(), now.end()), "0123456789");
    StandaloneClose(f);
    EXPECT_EQ(SizeOnDisk("a.bin", 10), 10);

    // Grow-safe: cut by a size request before the close.
    m_dir.WriteFile("b.bin", std::string(100, 'x'));
    CIoRecorder recorder(-1, -1);
    f = Open("b.bin", FILE_OPEN_WRITE | FILE_OPEN_GROW_SAFE);
    StandaloneWrite(f, "0123456789", 10, true);
    StandaloneClose(f);
    EXPECT_EQ(SizeOnDisk("b.bin", 10), 10);
    auto events = recorder.Events();
    // The 10 is the size asked for, not a position. The recorder logs a request before passing it
    // on, so once the disk shows 10 bytes the event is already in the log.
    EXPECT_GE(StandaloneFind(events, CIoEvent::SET_SIZE, 0, 10), 0);
}

TEST_F(Standalone, GrowSafeWritesTheTailAndFlushesFirst)
{
    m_dir.WriteFile("g.bin", std::string(100, 'x'));
    Bytes content(150);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i);
    CIoRecorder recorder(-1, -1);
    // Opened without FILE_OPEN_GROW_SAFE: here the order is asked for by the true passed to
    // StandaloneWrite.
    CStandaloneFile* f = Open("g.bin", FILE_OPEN_WRITE);
    StandaloneWrite(f, content.data(), 150, true);
    StandaloneClose(f);
    ASSERT_EQ(SizeOnDisk("g.bin", 150), 150);
    // Wait for the last write to have landed, then check the order.
    std::vector<CIoEvent> events;
    TestWaitUntil(
        [&] {
            events = recorder.Events();
            return StandaloneFind(events, CIoEvent::WRITE, 0, 0) >= 0;
        },
        std::chrono::milliseconds(2));
    // The old file has 100 bytes and the new content 150, so the tail is bytes 100 to 149, written
    // past the old end. The old 100 bytes stay untouched until the head is written at offset 0.
    long tail = StandaloneFind(events, CIoEvent::WRITE, 0, 100);
    long flush = StandaloneFind(events, CIoEvent::SET_SIZE, 0, IO_FILE_DONT_TRUNCATE);
    // Searching from the flush skips completions logged before it. Had no flush been found, -1
    // becomes a huge start index and the search returns -1 as well.
    long flushed = StandaloneFind(events, CIoEvent::DONE, EXE_IO_OP_SET_SIZE, 0, size_t(flush));
    long head = StandaloneFind(events, CIoEvent::WRITE, 0, 0);
    ASSERT_GE(tail, 0);
    ASSERT_GE(flush, 0);
    ASSERT_GE(head, 0);
    EXPECT_LT(tail, flush);
    EXPECT_LT(flushed, head);
    EXPECT_EQ(events[size_t(tail)].data.size(), 50u);
    EXPECT_EQ(events[size_t(head)].data.size(), 100u);
    // The head's write lands on the disk.
    Bytes disk(150);
    // A write enters the log when it is issued, before it reaches the real slot, so finding the
    // head there doesn't prove it is on the disk. The content itself is polled instead.
    for (int i = 0; i < 30000; ++i) {
        FILE* file = fopen(m_dir.Posix("g.bin").c_str(), "rb");
        ASSERT_TRUE(file);
        EXPECT_EQ(fread(disk.data(), 1, 150, file), 150u);
        fclose(file);
        if (disk == content)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(disk, content);
}

TEST_F(Standalone, OneWriteInFlightAtATime)
{
    CIoRecorder recorder(-1, -1);
    CStandaloneFile* f = Open("q.bin", FILE_OPEN_WRITE);
    StandaloneWrite(f, "aaaa", 4, false);
    StandaloneWrite(f, "bbbb", 4, false);
    StandaloneWrite(f, "cccc", 4, false);
    StandaloneClose(f);
    std::vector<CIoEvent> events;
    for (int i = 0; i < 30000; ++i) {
        events = recorder.Events();
        size_t done = 0;
        for (auto& e : events)
            done += e.kind == CIoEvent::DONE;
        // Two completions are enough, as only the first two writes are compared.
        if (done >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    long first = StandaloneFind(events, CIoEvent::WRITE, 0, 0);
    long firstDone = StandaloneFind(events, CIoEvent::DONE, EXE_IO_OP_WRITE, 0, size_t(first));
    // All three writes go to offset 0, so the search must start one past the first write or it
    // would find that one again.
    long second = StandaloneFind(events, CIoEvent::WRITE, 0, 0, size_t(first + 1));
    ASSERT_GE(second, 0);
    EXPECT_LT(firstDone, second);
    // The second write still carries its own data: it was neither overtaken by nor merged with
    // "cccc".
    EXPECT_EQ(std::string(events[size_t(second)].data.begin(), events[size_t(second)].data.end()),
              "bbbb");
}

TEST_F(Standalone, Refusals)
{
    unsigned error = 0;
    EXPECT_FALSE(StandaloneOpen(Path("missing").c_str(), FILE_OPEN_READ, &error));
    // A missing path gives 2 when opened but 4 when deleted, as checked further down.
    EXPECT_EQ(error, 2u);

    // A path open as an archive, and an archive path open as a file.
    CArcFileObj* archive = ArcLibOpen(m_dir.Posix("a.dat"), true, &error);
    ASSERT_TRUE(archive);
    // Both kinds of file refuse each other's open paths, and deletion is refused while either
    // holds the path; all four cases report 5.
    EXPECT_FALSE(StandaloneOpen(Path("a.dat").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, 5u);
    EXPECT_FALSE(StandaloneDelete(Path("a.dat").c_str(), &error));
    EXPECT_EQ(error, 5u);
    CStandaloneFile* f = Open("s.txt", FILE_OPEN_WRITE);
    EXPECT_FALSE(ArchiveMgrOpenArchive(Path("s.txt").c_str(), FILE_OPEN_READ, &error, nullptr));
    EXPECT_EQ(error, 5u);
    EXPECT_FALSE(StandaloneDelete(Path("s.txt").c_str(), &error));
    EXPECT_EQ(error, 5u);
    StandaloneClose(f);
    ArcLibClose(archive);

    EXPECT_FALSE(StandaloneDelete(Path("missing").c_str(), &error));
    EXPECT_EQ(error, 4u);
    m_dir.WriteFile("gone.txt");
    EXPECT_TRUE(StandaloneDelete(Path("gone.txt").c_str(), &error));
    EXPECT_FALSE(PathFileExists(Path("gone.txt").c_str()));
}

TEST_F(Standalone, AFileTooLargeToHoldIsRefusedForReading)
{
    int fd = open(m_dir.Posix("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The size is 4294967297, two more than a uint32_t can hold, and StandaloneReadAll reports its
    // size in one: cut to 32 bits it would read as 1. The cast comes before the shift because
    // shifting a plain int by 32 is undefined.
    ASSERT_EQ(ftruncate(fd, (off_t(1) << 32) + 1), 0); // sparse: no disk space used
    close(fd);
    unsigned error = 0;
    EXPECT_FALSE(StandaloneOpen(Path("huge.bin").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_TOO_LARGE);
    // Without reading it opens.
    CStandaloneFile* f = StandaloneOpen(Path("huge.bin").c_str(), 0, &error);
    EXPECT_TRUE(f);
    StandaloneClose(f);
}

TEST_F(Standalone, PathsThatDifferOnlyInCaseAreDifferentFiles)
{
    // Needs a file system that tells case apart; otherwise the second WriteFile would replace the
    // first file's content.
    m_dir.WriteFile("README.txt", "upper");
    m_dir.WriteFile("readme.txt", "lower");
    CStandaloneFile* upper = Open("README.txt", FILE_OPEN_READ | FILE_OPEN_WRITE);
    CStandaloneFile* lower = Open("readme.txt", FILE_OPEN_READ);
    ASSERT_TRUE(upper && lower);
    EXPECT_NE(upper, lower);
    Bytes text = ReadAll(lower);
    EXPECT_EQ(std::string(text.begin(), text.end()), "lower");
    StandaloneClose(lower);

    // A write through the open upper-case file lands in that file only.
    StandaloneWrite(upper, "UPPER CASE", 10, false);
    // Waiting for the growth from 5 to 10 bytes makes sure the write has landed before the other
    // file is read again.
    EXPECT_EQ(SizeOnDisk("README.txt", 10), 10);
    lower = Open("readme.txt", FILE_OPEN_READ);
    text = ReadAll(lower);
    EXPECT_EQ(std::string(text.begin(), text.end()), "lower");
    // Must come before the delete below, which is refused for an open path.
    StandaloneClose(lower);

    // The other file is not open, so it may be deleted; the open one not.
    unsigned error = 0;
    EXPECT_TRUE(StandaloneDelete(Path("readme.txt").c_str(), &error)) << error;
    EXPECT_FALSE(StandaloneDelete(Path("README.txt").c_str(), &error));
    EXPECT_EQ(error, 5u);
    StandaloneClose(upper);
}
