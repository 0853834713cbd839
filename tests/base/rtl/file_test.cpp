// Files and archives through HFile and HArchive: file-id names, opening by
// id, name and path, reading, writing, deleting and the default archive.
#include "base/rtl/file.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/arctool/arclib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef std::vector<uint8_t> Bytes;

// A test archive made the default for the test.
class FileTest : public testing::Test
{
  protected:
    // CorruptStreamReadsAsZeroBytes also calls this directly, so it has to work on a content.dat
    // that already holds files as well as on a new one. Because error starts at 99, a failure
    // message that shows 99 means the call wrote no code.
    void SetUp() override
    {
        unsigned error = 99;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
    }
    // A test that closes the archive itself has to set m_archive to null, or the handle would be
    // closed a second time here.
    void TearDown() override
    {
        if (m_archive)
            HandleClose(m_archive); // clears the default
    }

    // The bytes are copied out before FileRelease gives the buffer back, so the result does not
    // depend on the file. The handle stays open, and closing it is left to the caller.
    Bytes ReadAll(HFile file)
    {
        uint32_t bytes;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        Bytes out(data, data + bytes);
        FileRelease(file, data);
        return out;
    }

    // The handle is closed before returning, so a test that reads or deletes the file afterwards
    // has no writer still open. A failed ASSERT_TRUE leaves only this helper; the calling test
    // goes on.
    void Put(uint32_t id, const std::string& text, unsigned stream = 0)
    {
        unsigned error;
        HFile file = FileOpenStream(m_archive, id, stream, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, text.data(), uint32_t(text.size()));
        HandleClose(file);
    }

    // The fixture's members are destroyed after TearDown, so the archive in this directory is
    // closed before the directory object goes.
    CTestDir m_dir;
    HArchive m_archive = nullptr;
};

} // namespace

TEST(FileIdName, EncodesAndDecodes)
{
    char16_t name[FILE_ID_STREAM_NAME_CHARS];
    FileIdToName(1, name);
    // The name fits id - 1 written as two digits of base 0xFF00, low digit first, each raised by
    // 0x100. Id 1 gives digits 0 and 0; id 65281 gives 65280 = 0 + 1 * 0xFF00, hence 0x100, 0x101.
    EXPECT_EQ(std::u16string(name, 3), (std::u16string{0x100, 0x100, 0}));
    EXPECT_EQ(FileIdFromName(name), 1u);
    FileIdToName(65281, name);
    EXPECT_EQ(std::u16string(name, 3), (std::u16string{0x100, 0x101, 0}));
    EXPECT_EQ(FileIdFromName(name), 65281u);
    FileIdToName(FILE_ID_NAME_MAX, name);
    EXPECT_EQ(FileIdFromName(name), FILE_ID_NAME_MAX);
    FileIdToName(0x80000001, name);
    EXPECT_EQ(FileIdFromName(name), 0x80000001u);

    FileIdStreamToName(7, 2, name);
    // Id 7 gives the low digit 6, so 0x106 and 0x100; the stream follows as a third character,
    // 0x100 + 2.
    EXPECT_EQ(std::u16string(name, 4), (std::u16string{0x106, 0x100, 0x102, 0}));
    // Starting at 9 shows that the call really stores the stream number.
    unsigned stream = 9;
    EXPECT_EQ(FileIdStreamFromName(name, &stream), 7u);
    EXPECT_EQ(stream, 2u);
    // Stream 0 adds no third character, so its name is the same as the plain id name.
    FileIdStreamToName(7, 0, name);
    EXPECT_EQ(name[2], 0);

    // A result of 0 means that the text is no file id name, which is why an ordinary path or an
    // empty string has to give it.
    const char16_t ordinary[][5] = {
        {0x106, 0x100, 0x41, 0},     // third character below 0x100: an ordinary path
        {0x106, 0x100, 0x102, 0x41}, // three characters, then more
        {0x41, 0x100, 0},
        {0},
    };
    for (auto& text : ordinary)
        EXPECT_EQ(FileIdFromName(text), 0u);

    char16_t shown[FILE_DISPLAY_NAME_CHARS];
    FileIdToName(0x1234, name);
    // An id is shown in hexadecimal padded to six digits, while an ordinary path comes back as it
    // is.
    EXPECT_EQ(std::u16string(FileGetDisplayName(name, shown)), u"0x001234");
    EXPECT_EQ(std::u16string(FileGetDisplayName(u"a\\b.txt", shown)), u"a\\b.txt");
}

TEST_F(FileTest, OpensArchiveFilesByIdAndByName)
{
    unsigned error = 0;
    // No archive is passed, so the look-up goes to the default one that SetUp installed. Opening
    // for reading alone does not create a file, and the error is 2.
    EXPECT_FALSE(FileOpenById(42, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, 2u);

    // With read and write, an absent file opens; its first write makes it.
    HFile file = FileOpenById(42, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileIsReady(file));
    EXPECT_EQ(FileGetSize(file), 0u);
    EXPECT_TRUE(ReadAll(file).empty());
    FileWrite(file, "forty-two", 9);
    EXPECT_EQ(ReadAll(file), (Bytes{'f', 'o', 'r', 't', 'y', '-', 't', 'w', 'o'}));
    EXPECT_EQ(FileGetSize(file), 9u);
    EXPECT_NE(FileGetInfo(file), 0u);
    HandleClose(file);

    // Writing goes by id and stream, reading by the encoded name, so both routes must reach the
    // same stored stream.
    Put(7, "stream two", 2);
    char16_t name[FILE_ID_STREAM_NAME_CHARS];
    FileIdStreamToName(7, 2, name);
    file = FileOpen(name, FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    Bytes text = ReadAll(file);
    EXPECT_EQ(std::string(text.begin(), text.end()), "stream two");
    EXPECT_TRUE(FileExists(name));
    // Null stands for the default archive in these calls.
    EXPECT_TRUE(FileArchiveQueryStreamByName(nullptr, name));
    HandleClose(file);
    EXPECT_TRUE(FileExists(name)); // asking changes nothing
    // Existence is asked for the one stream: file 7 has stream 2, yet stream 3 is absent.
    FileIdStreamToName(7, 3, name);
    EXPECT_FALSE(FileExists(name));

    // Both start at 1 so that the zeros below prove that a failed call clears them.
    uint32_t low = 1, high = 1;
    EXPECT_FALSE(FileArchiveGetIdRange(nullptr, 99, &low, &high));
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 0u);
    // File 7 is in the archive too, but the range asked for around 42 starts at 42.
    EXPECT_TRUE(FileArchiveGetIdRange(m_archive, 42, &low, &high));
    EXPECT_EQ(low, 42u);
}

TEST_F(FileTest, DeletesAndAFileReadWhileItIsDeleted)
{
    Put(5, "five");
    unsigned error;
    // The reader has to be open before the delete, since the test is about a handle whose file
    // vanishes under it.
    HFile reader = FileOpenById(5, FILE_OPEN_READ, &error);
    ASSERT_TRUE(reader);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(5, name);
    EXPECT_TRUE(FileDelete(name, &error));
    EXPECT_FALSE(FileDelete(name, &error));
    EXPECT_EQ(error, 2u);
    EXPECT_FALSE(FileArchiveQueryStream(nullptr, 5, 0));
    // The open reader gets a clean, empty result.
    EXPECT_TRUE(FileIsReady(reader));
    EXPECT_TRUE(ReadAll(reader).empty());
    HandleClose(reader);

    Put(6, "six");
    EXPECT_TRUE(FileArchiveDeleteFile(m_archive, 6));
    // File 6 went with the call above, so the default archive has nothing left to delete and the
    // answer is false.
    EXPECT_FALSE(FileArchiveDeleteFile(nullptr, 6));
}

TEST_F(FileTest, OperatingSystemFiles)
{
    m_dir.WriteFile("a.txt", "plain text");
    unsigned error = 99;
    HFile file = FileOpen(m_dir.Path(u"a.txt").c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(FileGetSize(file), 10u);
    uint32_t bytes;
    const char16_t* text = static_cast<const char16_t*>(FileReadAllEx(file, &bytes));
    // The text is widened to UTF-16 with a byte order mark in front: (1 + 10) characters of 2
    // bytes make 22. The terminator that the string constructor below relies on is not counted.
    EXPECT_EQ(bytes, 22u);
    EXPECT_EQ(std::u16string(text), u"\xFEFFplain text");
    FileRelease(file, text);
    // Opening a file by path leaves the archive alone, so there is still no file 1 in it.
    EXPECT_TRUE(FileArchiveQueryStream(nullptr, 1, 0) == false);
    HandleClose(file);

    EXPECT_TRUE(FileExists(m_dir.Path(u"a.txt").c_str()));
    EXPECT_FALSE(FileExists(m_dir.Path(u"b.txt").c_str()));
    EXPECT_FALSE(FileOpen(m_dir.Path(u"b.txt").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, 2u);

    // Opening for writing alone succeeds although b.txt does not exist yet.
    file = FileOpen(m_dir.Path(u"b.txt").c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, "new", 3);
    HandleClose(file);
    EXPECT_TRUE(FileDelete(m_dir.Path(u"a.txt").c_str(), &error));
    EXPECT_FALSE(FileExists(m_dir.Path(u"a.txt").c_str()));
    EXPECT_FALSE(FileDelete(m_dir.Path(u"a.txt").c_str(), &error));
    // Deleting an absent path reports 4, unlike the 2 that an absent archive file gives and that
    // opening an absent path gives.
    EXPECT_EQ(error, 4u);
}

TEST_F(FileTest, CorruptStreamReadsAsZeroBytes)
{
    Put(3, std::string(5000, 'z'));
    // The archive is closed before its file is changed behind its back, and the null keeps
    // TearDown from closing it again if an assertion below fails.
    HandleClose(m_archive);
    m_archive = nullptr;

    // Damage the stored bytes of file 3.
    unsigned error;
    CArcFileObj* arc = ArcLibOpen(m_dir.Posix("content.dat"), false, &error);
    ASSERT_TRUE(arc);
    // File 3 is the one file put into this archive, so the first list entry gives its place on
    // disk.
    uint64_t offset = ArcLibList(arc).at(0).offset;
    ArcLibClose(arc);
    FILE* f = fopen(m_dir.Posix("content.dat").c_str(), "r+b");
    ASSERT_TRUE(f);
    fseek(f, long(offset) + 1, SEEK_SET);
    fputc(0x5A ^ fgetc(f), f);
    fclose(f);

    // Opens the damaged archive and makes it the default again, which FileOpenById below needs
    // because closing the archive cleared that.
    SetUp();
    HFile file = FileOpenById(3, FILE_OPEN_READ, &error);
    // The damage does not stop the open; it shows only when the content is read, as a size of
    // zero.
    ASSERT_TRUE(file);
    uint32_t bytes = 1;
    void* data = FileReadAll(file, &bytes);
    EXPECT_EQ(bytes, 0u);
    FileRelease(file, data);
    HandleClose(file);
}

TEST_F(FileTest, ArchivePathsAndTheFileIdGuard)
{
    unsigned error = 0;
    // An archive handle is accepted where a file handle is asked for.
    EXPECT_TRUE(FileGetArchive(m_archive));
    // Going from the file object to the archive manager and back must end at the same object, also
    // when the archive handle is passed as an HFile.
    EXPECT_EQ(FileGetArchive(m_archive), ArchiveMgrToFileObj(ArchiveMgrFromFileObj(
                                             FileGetArchive(reinterpret_cast<HFile>(m_archive)))));
    // A second open of the same path shares the archive.
    HArchive again =
        FileOpenArchive(m_dir.Path(u"content.dat").c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_TRUE(again);
    // The two handles differ in their open flags but lead to one archive object, and closing the
    // second leaves m_archive for TearDown to close.
    EXPECT_EQ(FileGetArchive(again), FileGetArchive(m_archive));
    HandleClose(again);
    // A file that holds no archive cannot be opened read-only.
    m_dir.WriteFile("junk.dat", "not an archive at all, clearly too short? no: long enough");
    EXPECT_FALSE(
        FileOpenArchive(m_dir.Path(u"junk.dat").c_str(), FILE_OPEN_SHARED_READ, &error, nullptr));
    // The file exists, so the error is 6 and not the 2 of an absent file.
    EXPECT_EQ(error, 6u);
}
