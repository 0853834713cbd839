// The archive file manager over real files in a private folder: round trips
// across reopening, shared opens, decoding, corruption, deletion while open,
// copies between archives, and text conversion.
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/rtlcrc.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/base/rtl/logcapture.h"
#include "tools/arctool/arclib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

namespace {

typedef std::vector<uint8_t> Bytes;

// The seed fixes the content, so a test can rebuild the expected bytes later instead of keeping
// them. Such noise does not shrink when packed, so its stored size equals its length; the tests
// that damage a stored byte by offset depend on that. A shorter result is a prefix of a longer one
// with the same seed.
Bytes ArcmgrRandomBytes(unsigned seed, size_t n)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b)
        v = uint8_t(rng());
    return b;
}

// Repeatable text that packs well. Byte i depends on i alone, so two lengths share a prefix and a
// comparison between them fails only by size.
Bytes ArcmgrText(size_t n)
{
    const char words[] = "the quick brown archive jumps over the lazy stream ";
    Bytes b(n);
    // The phrase has 51 characters without its final zero. Stepping by 7 and slipping one place
    // every 13 bytes mixes the words: i = 1 takes index 7, and i = 13 takes (91 + 1) % 51 = 41.
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(words[(i * 7 + i / 13) % (sizeof(words) - 1)]);
    return b;
}

// Reads the whole file as raw bytes; one that cannot be opened comes back empty.
Bytes ReadPosix(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WritePosix(const std::string& path, const Bytes& data)
{
    // Opening this way truncates the old file. The temporary stream is closed at the end of the
    // statement, so the data has left its buffer before an archive opens the path again.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// googletest builds a new fixture for each test, so every test gets its own m_dir object, and the
// default name a.dat can be used in all of them.
class ArchiveMgr : public testing::Test
{
  protected:
    std::string Arc(const std::string& name = "a.dat") const { return m_dir.Posix(name); }

    // Repeated opens of one name while it is open give the same object, so a test that wants to
    // read from the file itself must close every opener first. Each successful call needs its own
    // ArcLibClose.
    CArcFileObj* Open(const std::string& name = "a.dat", bool writable = true)
    {
        // The preset 99 shows in the failure message when the library reports no error code of its
        // own.
        unsigned error = 99;
        CArcFileObj* archive = ArcLibOpen(Arc(name), writable, &error);
        EXPECT_TRUE(archive) << error;
        return archive;
    }

    // For streams that must exist: a failed read is reported here with the id in hex, and the
    // caller still gets a buffer to compare. Tests that expect a failure call ArcLibGet directly.
    Bytes Get(CArcFileObj* archive, uint32_t id, unsigned stream = 0)
    {
        Bytes data;
        EXPECT_TRUE(ArcLibGet(archive, id, stream, &data)) << std::hex << id;
        return data;
    }

    // Size as it lies in the archive, packed or raw, unlike ArchiveMgrGetFileSize, which gives the
    // length of the content. ~0u means absent, since 0 is a valid size for an empty stream.
    uint32_t StoredBytes(CArcFileObj* archive, uint32_t id, unsigned stream = 0)
    {
        // The list names a file by its lowest id only, so an alias must be translated first: with
        // 10 linked to 1, a search for 10 would find no record.
        uint32_t low, high;
        if (!ArchiveMgrGetIdRange(archive, id, &low, &high))
            return ~0u;
        for (const ArchiveFileRec& rec : ArcLibList(archive)) {
            if (rec.lowestId == low && rec.stream == stream)
                return rec.bytes;
        }
        return ~0u;
    }

    CTestDir m_dir;
};

} // namespace

TEST_F(ArchiveMgr, RoundTripsAcrossReopening)
{
    // Three kinds of content: text that packs well, noise that does not pack, and a long run of
    // zeros.
    const Bytes text = ArcmgrText(20000), noise = ArcmgrRandomBytes(1, 30000), zeros(50000, 0);
    CArcFileObj* a = Open();
    ArcLibPut(a, 1, 0, text);
    ArcLibPut(a, 2, 0, noise);
    ArcLibPut(a, 3, 0, zeros);
    // The last argument asks for raw storage, so this text keeps its full 20000 bytes although it
    // would pack well.
    ArcLibPut(a, 3, 7, text, true);
    ArcLibPut(a, 4, 0, Bytes());
    ArcLibPut(a, 0x80000005, 255, noise, true);
    EXPECT_TRUE(ArcLibLink(a, 10, 1));
    EXPECT_TRUE(ArcLibLink(a, 11, 3));
    EXPECT_TRUE(ArcLibRemove(a, 3)); // 11 still names it
    // The first removal took the id 3 away, so there is nothing left to remove even though the
    // data lives on under 11.
    EXPECT_FALSE(ArcLibRemove(a, 3));
    // Without this close the next Open would return the same shared object, and the checks would
    // not show what reached the file.
    ArcLibClose(a);

    a = Open("a.dat", false);
    EXPECT_EQ(Get(a, 1), text);
    EXPECT_EQ(Get(a, 10), text);
    EXPECT_EQ(Get(a, 2), noise);
    EXPECT_EQ(Get(a, 11), zeros);
    EXPECT_EQ(Get(a, 11, 7), text);
    EXPECT_EQ(Get(a, 4), Bytes());
    EXPECT_EQ(Get(a, 0x80000005, 255), noise);
    EXPECT_FALSE(ArchiveMgrQueryStream(a, 3, 0));

    // The writer's rule: compressed with its 8-byte record when that saves
    // at least 8 bytes; raw when asked or when it does not pay.
    EXPECT_LT(StoredBytes(a, 1), text.size() / 4);
    EXPECT_EQ(StoredBytes(a, 2), noise.size());
    EXPECT_EQ(StoredBytes(a, 11, 7), text.size());
    // An empty stream exists with size 0; it is not the same as an absent one, for which
    // StoredBytes gives ~0u.
    EXPECT_EQ(StoredBytes(a, 4), 0u);
    EXPECT_EQ(ArchiveMgrGetFileSize(a, 1, 0), text.size());
    EXPECT_EQ(ArchiveMgrGetFileSize(a, 2, 0), noise.size());
    EXPECT_EQ(ArchiveMgrGetFileSize(a, 99, 0), 0u);
    uint32_t low, high;
    EXPECT_TRUE(ArchiveMgrGetIdRange(a, 10, &low, &high));
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 10u);
    // A failed lookup also clears both outputs, so a caller does not go on with the range 1..10 of
    // the previous call.
    EXPECT_FALSE(ArchiveMgrGetIdRange(a, 99, &low, &high));
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 0u);
    ArcLibClose(a);
}

// A reopened archive reads its tables from a mapping of the file; the
// commits of later changes reuse the space where those tables lay while
// every file still reads back whole.
TEST_F(ArchiveMgr, ChangesAfterAReopenKeepEveryFile)
{
    // The expected state of the archive, changed in step with it. It ends with 300 - 20 + 40 = 320
    // files.
    std::map<uint32_t, Bytes> content;
    CArcFileObj* a = Open();
    // Sizes run from 201 to 500 bytes, so the files leave gaps of different lengths when removed.
    for (uint32_t id = 1; id <= 300; ++id)
        ArcLibPut(a, id, 0, content[id] = ArcmgrRandomBytes(id, 200 + id % 700), true);
    ArcLibClose(a);

    a = Open();
    // Removes the 20 ids 1, 4, ... 58. Waiting after each one lets its work finish before the next
    // change, instead of letting the changes gather.
    for (uint32_t id = 1; id <= 60; id += 3) {
        EXPECT_TRUE(ArcLibRemove(a, id));
        content.erase(id);
        ArchiveMgrWaitIdle(a);
    }
    for (uint32_t id = 1000; id < 1040; ++id) {
        ArcLibPut(a, id, 0, content[id] = ArcmgrRandomBytes(id, 300), true);
        ArchiveMgrWaitIdle(a);
    }
    // The first pass reads through the archive that made the changes, the second, after the
    // reopen, from what its commits left in the file.
    for (const auto& [id, data] : content)
        ASSERT_EQ(Get(a, id), data) << id;
    ArcLibClose(a);

    a = Open("a.dat", false);
    for (const auto& [id, data] : content)
        ASSERT_EQ(Get(a, id), data) << id;
    EXPECT_FALSE(ArchiveMgrQueryStream(a, 1, 0));
    ArcLibClose(a);
}

TEST_F(ArchiveMgr, OpensShareOneStreamAndOneArchive)
{
    CArcFileObj* a = Open();
    ArcLibPut(a, 1, 0, ArcmgrText(5000));
    CArcFileObj* b = Open();
    // One archive object serves both openers. Each still owes a close, and the first close below
    // must leave the object usable for the other.
    EXPECT_EQ(a, b);

    CArcStream* first = nullptr;
    CArcStream* second = nullptr;
    ASSERT_TRUE(ArchiveMgrOpenFile(a, 1, 0, FILE_OPEN_READ, &first));
    ASSERT_TRUE(ArchiveMgrOpenFile(a, 1, 0, FILE_OPEN_READ, &second));
    // Readers of one stream share a token as well, but each open is paired with its own
    // ArchiveMgrCloseFile.
    EXPECT_EQ(first, second);
    uint32_t bytes;
    void* data = ArchiveMgrReadFile(a, 1, 0, &bytes, first);
    // The data is copied before ArchiveMgrReleaseData, after which the pointer must not be used.
    EXPECT_EQ(Bytes((uint8_t*)data, (uint8_t*)data + bytes), ArcmgrText(5000));
    ArchiveMgrReleaseData(data);
    EXPECT_TRUE(ArchiveMgrIsFileReady(a, 1, 0, second));
    ArchiveMgrCloseFile(a, 1, 0, &first);
    // Closing clears the caller's pointer, while the second holder's token stays good until its
    // own close.
    EXPECT_FALSE(first);
    ArchiveMgrCloseFile(a, 1, 0, &second);

    // Absent streams: false for reading, true when writing is asked too.
    CArcStream* none = nullptr;
    EXPECT_FALSE(ArchiveMgrOpenFile(a, 2, 0, FILE_OPEN_READ, &none));
    EXPECT_TRUE(ArchiveMgrOpenFile(a, 2, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, &none));
    // Success with a null token: there is no stream to read yet, and the first write will create
    // one.
    EXPECT_FALSE(none);
    EXPECT_TRUE(ArchiveMgrOpenFile(a, 1, 0, 0, &none)); // neither: existence
    EXPECT_FALSE(ArchiveMgrOpenFile(a, 2, 0, 0, &none));

    ArcLibClose(b); // the other opener still works
    EXPECT_EQ(Get(a, 1), ArcmgrText(5000));
    ArcLibClose(a);
}

// File 5 does not exist at first, so the opening succeeds only because writing is asked for, and
// the first write supplies the token.
TEST_F(ArchiveMgr, AWriteIsSeenByTheNextReadAtOnce)
{
    CArcFileObj* a = Open();
    CArcStream* opened = nullptr;
    ASSERT_TRUE(ArchiveMgrOpenFile(a, 5, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, &opened));
    for (unsigned round = 0; round < 5; ++round) {
        // Even rounds write text and odd ones noise, with lengths 4000, 3001, 4002, 3003 and 4004.
        // Content left from the round before would therefore differ in both bytes and size.
        Bytes content = round % 2 ? ArcmgrRandomBytes(round, 3000 + round) : ArcmgrText(4000 + round);
        ArchiveMgrWriteFile(a, 5, 0, content.data(), uint32_t(content.size()), false, &opened);
        ASSERT_TRUE(opened);
        uint32_t bytes;
        void* data = ArchiveMgrReadFile(a, 5, 0, &bytes, opened);
        EXPECT_EQ(Bytes((uint8_t*)data, (uint8_t*)data + bytes), content);
        ArchiveMgrReleaseData(data);
    }
    ArchiveMgrCloseFile(a, 5, 0, &opened);
    ArcLibClose(a);
}

TEST_F(ArchiveMgr, CorruptStreamReadsEmptyAndIsRepairedAtTheNextOpen)
{
    CArcFileObj* a = Open();
    // Noise is stored raw, so offset + 100 surely falls inside the 4000 stored bytes.
    ArcLibPut(a, 1, 0, ArcmgrRandomBytes(3, 4000));
    ArcLibPut(a, 2, 0, ArcmgrText(3000));
    uint64_t offset = 0;
    // The position has to be taken while the archive is open, and the file patched only after the
    // close.
    for (const ArchiveFileRec& rec : ArcLibList(a)) {
        if (rec.lowestId == 1)
            offset = rec.offset;
    }
    ArcLibClose(a);

    Bytes image = ReadPosix(Arc());
    // An exclusive or with a nonzero value always changes the byte, whatever it was.
    image[offset + 100] ^= 0x55;
    WritePosix(Arc(), image);

    CLogCapture log;
    a = Open();
    Bytes data;
    // The archive itself opens normally; the damage comes to light when the stream is read.
    EXPECT_FALSE(ArcLibGet(a, 1, 0, &data));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(log.Contains("File 0x1 stream 0x0 is corrupt"));
    EXPECT_EQ(Get(a, 2), ArcmgrText(3000));
    ArcLibClose(a);

    // Drops the messages of the first open, so the repair message below must come from the second.
    log.Clear();
    a = Open();
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    // The repair drops the damaged file and leaves its neighbour whole.
    EXPECT_FALSE(ArchiveMgrQueryStream(a, 1, 0));
    EXPECT_EQ(Get(a, 2), ArcmgrText(3000));
    ArcLibClose(a);
}

// Small streams are read on the opener's thread, large ones by a worker:
// both check the stored CRC, and both are ready once read.
TEST_F(ArchiveMgr, SmallAndLargeStreamsAreReadAndCheckedAlike)
{
    struct Case
    {
        uint32_t id;
        size_t bytes;
        bool damaged;
    };
    // Each size appears once intact and once damaged, so a check that rejects everything fails as
    // surely as one that accepts everything.
    const Case cases[] = {
        {1, 4000, false}, {2, 4000, true}, {3, 200000, false}, {4, 200000, true},
    };
    CArcFileObj* a = Open();
    for (const Case& c : cases)
        ArcLibPut(a, c.id, 0, ArcmgrRandomBytes(c.id, c.bytes));
    std::map<uint32_t, uint64_t> offsets;
    for (const ArchiveFileRec& rec : ArcLibList(a))
        offsets[rec.lowestId] = rec.offset;
    ArcLibClose(a);

    Bytes image = ReadPosix(Arc());
    for (const Case& c : cases) {
        // The damage sits 10 bytes from the end, at 199990 in the large stream, so a CRC over only
        // the first part of the data would miss it.
        if (c.damaged)
            image[offsets[c.id] + c.bytes - 10] ^= 0x55;
    }
    WritePosix(Arc(), image);

    CLogCapture log;
    a = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CArcStream* opened = nullptr;
        ASSERT_TRUE(ArchiveMgrOpenFile(a, c.id, 0, FILE_OPEN_READ, &opened));
        uint32_t bytes = 0;
        void* data = ArchiveMgrReadFile(a, c.id, 0, &bytes, opened);
        EXPECT_TRUE(ArchiveMgrIsFileReady(a, c.id, 0, opened));
        // Copied out before the release and the close, since the comparison comes after both.
        const Bytes got(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes);
        ArchiveMgrReleaseData(data);
        ArchiveMgrCloseFile(a, c.id, 0, &opened);
        EXPECT_EQ(got, c.damaged ? Bytes() : ArcmgrRandomBytes(c.id, c.bytes));
        // The ids are below 10, so the decimal text here equals the hex number in the log.
        const std::string message = "File 0x" + std::to_string(c.id) + " stream 0x0 is corrupt";
        // The log gathers over the whole loop; the id in the message keeps one case from answering
        // for another.
        EXPECT_EQ(log.Contains(message), c.damaged);
    }
    ArcLibClose(a);
}

TEST_F(ArchiveMgr, DeletedOrRelinkedWhileOpenGivesACleanFailure)
{
    CArcFileObj* a = Open();
    ArcLibPut(a, 1, 0, ArcmgrText(3000));
    ArcLibPut(a, 2, 0, ArcmgrText(2000));
    ArcLibPut(a, 3, 0, ArcmgrText(1000));

    CLogCapture log;
    CArcStream* r1 = nullptr;
    CArcStream* r2 = nullptr;
    ASSERT_TRUE(ArchiveMgrOpenFile(a, 1, 0, FILE_OPEN_READ, &r1));
    ASSERT_TRUE(ArchiveMgrOpenFile(a, 2, 0, FILE_OPEN_READ, &r2));
    EXPECT_TRUE(ArchiveMgrDeleteFile(a, 1));
    // Id 2 now names the data of file 3, which is why it reads back as 1000 bytes at the end.
    EXPECT_TRUE(ArchiveMgrLinkFile(a, 2, 3)); // 2's old data goes

    // A new file takes the freed entry: the old readers never see it.
    ArcLibPut(a, 9, 0, ArcmgrText(10));
    for (auto [id, token] : {std::pair<uint32_t, CArcStream*>{1, r1}, {2, r2}}) {
        // A stream that is gone counts as ready, so a caller that polls before reading does not
        // wait for it forever.
        EXPECT_TRUE(ArchiveMgrIsFileReady(a, id, 0, token));
        // Preset to 1 so that the 0 below must have been written by the read.
        uint32_t bytes = 1;
        void* data = ArchiveMgrReadFile(a, id, 0, &bytes, token);
        EXPECT_EQ(bytes, 0u);
        // Even a result without data is a buffer to be released.
        ArchiveMgrReleaseData(data);
    }
    EXPECT_TRUE(log.Contains("File 0x1 stream 0x0 deleted while open for reading"));
    // Without the token the id is looked up again: file 1 is gone.
    EXPECT_TRUE(ArchiveMgrIsFileReady(a, 1, 0));
    // A token outlives its file and still has to be closed.
    ArchiveMgrCloseFile(a, 1, 0, &r1);
    ArchiveMgrCloseFile(a, 2, 0, &r2);

    // A writer whose file was deleted creates it anew with its next write.
    CArcStream* w = nullptr;
    ArchiveMgrWriteFile(a, 7, 0, "abc", 3, true, &w);
    EXPECT_TRUE(ArchiveMgrDeleteFile(a, 7));
    // The same token is used after the deletion. The result is exactly the four new bytes, with
    // nothing kept of the first write.
    ArchiveMgrWriteFile(a, 7, 0, "defg", 4, true, &w);
    ArchiveMgrCloseFile(a, 7, 0, &w);
    EXPECT_EQ(Get(a, 7), (Bytes{'d', 'e', 'f', 'g'}));
    EXPECT_EQ(Get(a, 2), ArcmgrText(1000));
    ArcLibClose(a);
}

TEST_F(ArchiveMgr, DataToText)
{
    CArcFileObj* a = Open();
    // Unmarked input of n bytes gives 2 + 2n bytes: the mark and one wide character per input
    // byte. In the last case two bytes decode to one character, and the place left over is filled
    // with zeros, so the size is still 6.
    struct
    {
        Bytes in;
        Bytes out;
    } cases[] = {
        {{'A', 'B'}, {0xFF, 0xFE, 'A', 0, 'B', 0}},                   // UTF-8 gets the mark
        {{0xFF, 0xFE, 'x', 0}, {0xFF, 0xFE, 'x', 0}},                 // already UTF-16
        {{0xFE, 0xFF, 0, 'x', 0, 'y'}, {0xFF, 0xFE, 'x', 0, 'y', 0}}, // swapped
        {{}, {0xFF, 0xFE}},
        {{'a'}, {0xFF, 0xFE, 'a', 0}},
        {{0xC3, 0xA9}, {0xFF, 0xFE, 0xE9, 0, 0, 0}}, // é, then zeros
    };
    uint32_t id = 1;
    for (auto& c : cases) {
        // Stored raw, so that the bytes under test lie in the archive exactly as listed.
        ArcLibPut(a, id, 0, c.in, true);
        CArcStream* opened = nullptr;
        ASSERT_TRUE(ArchiveMgrOpenFile(a, id, 0, FILE_OPEN_READ, &opened));
        uint32_t bytes, textBytes;
        void* data = ArchiveMgrReadFile(a, id, 0, &bytes, opened);
        // The conversion takes over the buffer it is given: only the returned text is released
        // afterwards, not data.
        uint8_t* text = static_cast<uint8_t*>(ArchiveMgrDataToText(data, bytes, &textBytes));
        EXPECT_EQ(Bytes(text, text + textBytes), c.out) << id;
        // The closing zero takes two bytes beyond textBytes and is not counted in it.
        EXPECT_EQ(text[textBytes], 0); // ends with a wide zero
        EXPECT_EQ(text[textBytes + 1], 0);
        ArchiveMgrReleaseData(text);
        ArchiveMgrCloseFile(a, id, 0, &opened);
        ++id;
    }
    ArcLibClose(a);

    // Narrow text of a read longer than a widened buffer may be (just over
    // 1 GiB) is refused as a failed read: no data. Only the count is read.
    for (uint32_t bytes : {0x3FFF8000u, 0x40000000u, 0xFFFFFFFFu}) {
        // textBytes starts at 99 to prove it is set. The largest count shows why the limit
        // matters: 2 * 0xFFFFFFFF + 2 is 0x200000000, which would wrap to 0 in 32 bits.
        uint32_t none = 0, textBytes = 99;
        void* data = ArchiveMgrNoData(&none);
        void* text = ArchiveMgrDataToText(data, bytes, &textBytes);
        ASSERT_TRUE(text) << bytes;
        EXPECT_EQ(textBytes, 0u) << bytes;
        ArchiveMgrReleaseData(text);
    }
}

//===========================================================================
// Copies.
//===========================================================================

namespace {

// CopyProgress ignores its user pointer and works through these globals instead. They outlast a
// test, so each test that passes the callback sets s_cancelAfter first.
bool s_cancelAfter = false;
uint64_t s_cancelAt = 0;
std::vector<std::pair<uint64_t, uint64_t>> s_copyProgress;

// Records every report; returning false asks the copy to stop. The report that reaches s_cancelAt
// is itself the one refused.
bool CopyProgress(void*, uint64_t done, uint64_t total)
{
    s_copyProgress.push_back({done, total});
    return !(s_cancelAfter && done >= s_cancelAt);
}

// Fills the caller's list and returns it, so that the call fits inside an argument list. The
// caller keeps ownership.
TArray<ArchiveFileRec>* ListOf(CArcFileObj* archive, TArray<ArchiveFileRec>* list)
{
    ArchiveMgrListFiles(archive, list);
    return list;
}

} // namespace

TEST_F(ArchiveMgr, CopyTakesFilesWithTheirIds)
{
    CArcFileObj* source = Open("src.dat");
    ArcLibPut(source, 100, 0, ArcmgrText(5000));
    ArcLibPut(source, 100, 1, ArcmgrRandomBytes(5, 2000));
    ArcLibLink(source, 105, 100);
    ArcLibPut(source, 200, 0, ArcmgrRandomBytes(6, 70000));
    ArcLibPut(source, 300, 0, ArcmgrText(10));
    CArcFileObj* destination = Open("dst.dat");
    ArcLibPut(destination, 300, 0, Bytes{1, 2, 3}); // held whole: not copied
    // The file 100..105 is partly present under its lowest id.
    ArcLibPut(destination, 100, 0, Bytes{9});

    TArray<ArchiveFileRec> list;
    bool canceled = true;
    s_copyProgress.clear();
    s_cancelAfter = false;
    ArchiveMgrCopyFiles(source, destination, ListOf(source, &list), CopyProgress, nullptr,
                        &canceled);
    EXPECT_FALSE(canceled);
    ASSERT_FALSE(s_copyProgress.empty());
    // The last report must reach the total exactly.
    EXPECT_EQ(s_copyProgress.back().first, s_copyProgress.back().second);
    ArcLibClose(destination);

    destination = Open("dst.dat", false);
    // The single byte 9 held before has been replaced by the source's file, along with its second
    // stream and its other id.
    EXPECT_EQ(Get(destination, 100), ArcmgrText(5000));
    EXPECT_EQ(Get(destination, 105, 1), ArcmgrRandomBytes(5, 2000));
    EXPECT_EQ(Get(destination, 200), ArcmgrRandomBytes(6, 70000));
    // The source has different content under 300, yet the destination keeps its own: presence
    // decides, not a comparison of the data.
    EXPECT_EQ(Get(destination, 300), (Bytes{1, 2, 3}));
    // While a file is being copied it lives under its id with the top bit set, 0x80000064 for 100.
    // None of these names may remain after a finished copy.
    for (uint32_t id : {100u, 105u, 200u, 300u})
        EXPECT_FALSE(ArchiveMgrQueryStream(destination, id | 0x80000000, 0)) << id;
    ArcLibClose(destination);
    ArcLibClose(source);
}

TEST_F(ArchiveMgr, CopyNeverLosesTheTemporaryCopyOfAFileItReplaces)
{
    // The destination already holds the file under the same highest id: the
    // removal of the old names must spare the temporary copy.
    CArcFileObj* source = Open("src.dat");
    ArcLibPut(source, 7, 0, ArcmgrText(3000));
    ArcLibPut(source, 7, 2, ArcmgrText(100));
    ArcLibLink(source, 9, 7);
    CArcFileObj* destination = Open("dst.dat");
    // The destination has both ids but lacks stream 0, so the file is incomplete and must be
    // replaced.
    ArcLibPut(destination, 7, 2, Bytes{1});
    ArcLibLink(destination, 9, 7);
    ArcLibPut(destination, 9 | 0x80000000, 0, Bytes{2}); // a stale temporary twin

    TArray<ArchiveFileRec> list;
    bool canceled;
    // The progress callback is optional.
    ArchiveMgrCopyFiles(source, destination, ListOf(source, &list), nullptr, nullptr, &canceled);
    EXPECT_EQ(Get(destination, 7), ArcmgrText(3000));
    EXPECT_EQ(Get(destination, 9, 2), ArcmgrText(100));
    // The twin is gone whether it was the stale one or the one this copy made.
    EXPECT_FALSE(ArchiveMgrQueryStream(destination, 9 | 0x80000000, 0));
    ArcLibClose(destination);
    ArcLibClose(source);
}

TEST_F(ArchiveMgr, CanceledCopyKeepsWhatItFinishedAndStillCommits)
{
    CArcFileObj* source = Open("src.dat");
    for (uint32_t id = 1; id <= 4; ++id) {
        ArcLibPut(source, id, 0, ArcmgrRandomBytes(id, 3000));
        ArcLibPut(source, id, 1, ArcmgrRandomBytes(id + 10, 3000));
    }
    CArcFileObj* destination = Open("dst.dat");
    TArray<ArchiveFileRec> list;
    bool canceled = false;
    s_cancelAfter = true;
    // Each file holds 2 * 3000 bytes, so two files make 12000, and 15000 is reached at the end of
    // the third file's stream 0, before its stream 1.
    s_cancelAt = 5 * 3000; // in the third file's first stream
    ArchiveMgrCopyFiles(source, destination, ListOf(source, &list), CopyProgress, nullptr,
                        &canceled);
    // Reset at once, so that a later copy using the same callback is not canceled.
    s_cancelAfter = false;
    EXPECT_TRUE(canceled);
    ArcLibClose(destination);

    destination = Open("dst.dat", false);
    unsigned whole = 0, temporary = 0;
    for (uint32_t id = 1; id <= 4; ++id) {
        // Stream 1 is the second of each file, so its presence under the plain id marks a finished
        // copy: files 1 and 2. Stream 0 under the temporary id marks a started one: file 3.
        whole += ArchiveMgrQueryStream(destination, id, 1);
        temporary += ArchiveMgrQueryStream(destination, id | 0x80000000, 0);
    }
    EXPECT_EQ(whole, 2u);
    EXPECT_EQ(temporary, 1u);
    ArcLibClose(destination);
    ArcLibClose(source);
}

//===========================================================================
// Stored streams whose trailer lies (with every CRC made to match).
//===========================================================================

namespace {

// Replaces the stored bytes of the stream at `offset` in the file and makes
// its entry's CRC and the table's CRC match again.
void PatchStored(const std::string& path, uint64_t offset, uint32_t at, const Bytes& bytes)
{
    Bytes image = ReadPosix(path);
    ArcHeader header;
    ArcHeaderDecode(&header, image.data());
    // Points into image, so encoding an entry changes the image directly. The vector must not be
    // resized while this pointer is in use.
    uint8_t* table = image.data() + header.mftOffset;
    uint32_t count = header.mftSize / ARC_ENTRY_BYTES;
    // Starts past the reserved entries, which describe the archive's own structures and not files.
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        ArcEntry entry;
        ArcEntryDecode(&entry, table + i * ARC_ENTRY_BYTES);
        // Entries of size 0 hold no stored bytes and are passed over even when their offset
        // matches.
        if (entry.offset != offset || !entry.size)
            continue;
        std::copy(bytes.begin(), bytes.end(), image.begin() + long(offset + at));
        // Has to follow the copy above, as the CRC must cover the new bytes.
        entry.crc = CrcCompute(0, image.data() + offset, entry.size);
        ArcEntryEncode(entry, table + i * ARC_ENTRY_BYTES);
    }
    // Comes last because the table's CRC depends on the entries just encoded again.
    ArcWrite32(table + INDEX_MFT * ARC_ENTRY_BYTES + 20, ArcMftCalcCrc(table, count));
    WritePosix(path, image);
}

} // namespace

TEST_F(ArchiveMgr, LyingTrailersReadAsCorruptStreams)
{
    // The real content is 20000 bytes long, so 30000 claims too much and 100 too little.
    struct
    {
        const char* what;
        uint32_t contentBytes; // what the 0x8001 record claims
    } cases[] = {
        {"larger than any buffer", 0xFFFFFFF0u},
        {"larger than the data decodes to", 30000},
        {"smaller than the data decodes to", 100},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an archive of its own, such as t100.dat, so damage from one does not
        // reach the next.
        std::string name = std::string("t") + std::to_string(c.contentBytes) + ".dat";
        CArcFileObj* a = Open(name);
        ArcLibPut(a, 1, 0, ArcmgrText(20000));
        ArchiveFileRec rec = ArcLibList(a).at(0);
        ArcLibClose(a);
        ASSERT_LT(rec.bytes, 20000u); // compressed, with its record
        uint32_t stored = rec.bytes - ARC_TRAILER_COMPRESSED_BYTES;
        Bytes trailer(ARC_TRAILER_COMPRESSED_BYTES);
        ArcTrailerEncodeCompressed(trailer.data(), c.contentBytes);
        PatchStored(Arc(name), rec.offset, stored - ARC_TRAILER_COMPRESSED_BYTES, trailer);

        CLogCapture log;
        a = Open(name);
        Bytes data;
        EXPECT_FALSE(ArcLibGet(a, 1, 0, &data));
        EXPECT_TRUE(data.empty());
        EXPECT_TRUE(log.Contains("File 0x1 stream 0x0 is corrupt"));
        ArcLibClose(a);
    }
}
