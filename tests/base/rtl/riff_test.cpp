/*
 * Checks a chunk container: a five-byte header, made of the signature and a type, then chunks of a
 * little-endian id, a little-endian size and the data. PutChunk and Header build images byte by
 * byte, so expected results do not come from the code under test. Serialize also compares the
 * reported size with the bytes written. Log messages land in s_log, which the fixture empties
 * before each test.
 */
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

void PutLe32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

Bytes Header(uint8_t type)
{
    return Bytes{'f', 'f', 'l', 't', type};
}

void PutChunk(Bytes* out, uint32_t id, const std::string& data)
{
    PutLe32(out, id);
    PutLe32(out, uint32_t(data.size()));
    out->insert(out->end(), data.begin(), data.end());
}

std::string Chunk(HRiff riff, uint32_t id)
{
    // Starts at 99 so that a failed lock has to set the size to zero to pass.
    unsigned bytes = 99;
    const void* data = RiffChunkLock(riff, id, &bytes);
    if (!data) {
        EXPECT_EQ(bytes, 0u);
        return "<none>";
    }
    // The data has no terminator, so the length is passed, and it is copied before the unlock.
    std::string text(static_cast<const char*>(data), bytes);
    RiffChunkUnlock(riff, id);
    return text;
}

Bytes Serialize(HRiff riff)
{
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    EXPECT_EQ(out.Count(), RiffGetBytes(riff));
    return Bytes(out.Ptr(), out.Term());
}

std::vector<std::u16string> s_log;

void CaptureSink(int, const char16_t* text)
{
    s_log.push_back(text);
}

class RiffTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_log.clear();
        LogRepeatClear();
        ASSERT_GE(LogAddSink(CaptureSink), 0);
    }
    void TearDown() override { LogRemoveSink(CaptureSink); }
};

} // namespace

TEST_F(RiffTest, GetTypeChecksLengthSignatureAndType)
{
    Bytes good = Header(3);
    EXPECT_EQ(RiffGetType(unsigned(good.size()), good.data()), 3u);
    // Four bytes hold the signature but not the type.
    EXPECT_EQ(RiffGetType(4, good.data()), RIFF_TYPE_INVALID);
    Bytes type9 = Header(9);
    EXPECT_EQ(RiffGetType(5, type9.data()), RIFF_TYPE_INVALID);
    Bytes wrong = Header(1);
    wrong[0] = 'F';
    EXPECT_EQ(RiffGetType(5, wrong.data()), RIFF_TYPE_INVALID);
    // The bytes 66 66 6c 74 read as a little-endian number give 0x746c6666.
    EXPECT_EQ(RIFF_SIGNATURE, 0x746c6666u);
}

TEST_F(RiffTest, BadHeadersAreRefusedWithAnErrorNotACrash)
{
    Bytes type9 = Header(9);
    Bytes shortImage = Header(2);
    EXPECT_EQ(RiffOpen(0, 5, type9.data()), nullptr);
    EXPECT_EQ(RiffOpen(0, 4, shortImage.data()), nullptr);
    EXPECT_EQ(RiffOpen(0, 0, shortImage.data()), nullptr);
    ASSERT_EQ(s_log.size(), 3u);
    EXPECT_NE(s_log[0].find(u"Not a chunk file"), std::u16string::npos);
}

TEST_F(RiffTest, HeaderOnlyImageRoundTrips)
{
    Bytes image = Header(8);
    HRiff riff = RiffOpen(0, unsigned(image.size()), image.data());
    ASSERT_NE(riff, nullptr);
    EXPECT_EQ(RiffGetImageType(riff), 8u);
    EXPECT_EQ(Serialize(riff), image);
    EXPECT_EQ(Chunk(riff, 1), "<none>");
    HandleClose(riff);
}

TEST_F(RiffTest, OpenDropsEmptyAndTruncatedChunksAndKeepsFirstAppearanceOrder)
{
    Bytes image = Header(2);
    PutChunk(&image, 7, "seven");
    PutChunk(&image, 0, ""); // empty: logged and skipped
    PutChunk(&image, 3, "three");
    PutChunk(&image, 7, "SEVEN!"); // a repeated id replaces the earlier data in place
    Bytes truncated = image;
    PutChunk(&truncated, 9, "nine");
    // Chunk 9 still claims four bytes, but three are left, so it is dropped whole.
    truncated.pop_back(); // the last chunk runs past the end

    HRiff riff = RiffOpen(0, unsigned(truncated.size()), truncated.data());
    ASSERT_NE(riff, nullptr);
    EXPECT_EQ(Chunk(riff, 7), "SEVEN!");
    EXPECT_EQ(Chunk(riff, 3), "three");
    EXPECT_EQ(Chunk(riff, 0), "<none>");
    EXPECT_EQ(Chunk(riff, 9), "<none>");

    Bytes expected = Header(2);
    PutChunk(&expected, 7, "SEVEN!");
    PutChunk(&expected, 3, "three");
    EXPECT_EQ(Serialize(riff), expected);
    HandleClose(riff);

    // Two messages, for the empty chunk and the cut one; replacing chunk 7 logs nothing.
    ASSERT_EQ(s_log.size(), 2u);
    EXPECT_EQ(s_log[0], u"Riff: Discarding zero byte chunk 0");
    EXPECT_NE(s_log[1].find(u"Chunk 9"), std::u16string::npos);
}

TEST_F(RiffTest, HostileSizesAndTrailingBytesNeverReadPastTheImage)
{
    struct Case
    {
        const char* name;
        Bytes image;
    };
    Bytes huge = Header(1);
    PutLe32(&huge, 1);
    PutLe32(&huge, 0xFFFFFFFF);
    huge.push_back(1);
    Bytes nearWrap = Header(1);
    PutChunk(&nearWrap, 2, "ok");
    PutLe32(&nearWrap, 3);
    // Adding the 8-byte chunk header to this size wraps to 0 in 32 bits, so a bounds check that
    // adds would let it through.
    PutLe32(&nearWrap, 0xFFFFFFF8);
    Bytes trailing = Header(1);
    PutChunk(&trailing, 4, "data");
    // Three bytes are too few for an 8-byte chunk header.
    trailing.insert(trailing.end(), {1, 2, 3});
    for (Case& c :
         std::vector<Case>{{"huge", huge}, {"nearWrap", nearWrap}, {"trailing", trailing}}) {
        SCOPED_TRACE(c.name);
        // The bytes live in an exact-size heap block so that any over-read
        // is seen by the address sanitizer.
        std::vector<uint8_t> exact(c.image);
        // Without copying, the module reads the vector's own block, which must therefore outlive
        // riff; a copy would hide an over-read.
        HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(exact.size()), exact.data());
        ASSERT_NE(riff, nullptr);
        TArray<uint8_t> out;
        RiffSerialize(riff, &out);
        HandleClose(riff);
    }
}

TEST_F(RiffTest, CreateWriteRewriteAndReadBack)
{
    HRiff riff = RiffCreate(4);
    EXPECT_EQ(RiffGetBytes(riff), 5u);
    auto write = [&](uint32_t id, const std::string& text) {
        // Each begin hands out an empty buffer, so a second write to an id replaces its data. The
        // buffer is filled before RiffChunkEndWrite.
        TArray<uint8_t>* buffer = RiffChunkBeginWrite(riff, id);
        EXPECT_EQ(buffer->Count(), 0u);
        buffer->Append(reinterpret_cast<const uint8_t*>(text.data()), unsigned(text.size()));
        RiffChunkEndWrite(riff, id);
    };
    write(10, "ten");
    write(20, "twenty");
    write(30, "");        // empty: not written out
    write(10, "TEN-TEN"); // rewritten: keeps its place
    write(30, "thirty");  // an empty chunk rewritten counts only its new data
    write(20, "");        // and a chunk emptied stops counting
    write(20, "xx");

    // Chunk 20 was emptied and filled again after 30, yet stays ahead of it, because the first
    // write of an id fixes its place.
    Bytes expected = Header(4);
    PutChunk(&expected, 10, "TEN-TEN");
    PutChunk(&expected, 20, "xx");
    PutChunk(&expected, 30, "thirty");
    Bytes image = Serialize(riff);
    EXPECT_EQ(image, expected);
    HandleClose(riff);

    // The written image reads back through the same module.
    ASSERT_EQ(RiffGetType(unsigned(image.size()), image.data()), 4u);
    HRiff read = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(image.size()), image.data());
    EXPECT_EQ(Chunk(read, 20), "xx");
    EXPECT_EQ(Serialize(read), image);
    HandleClose(read);
    EXPECT_TRUE(s_log.empty());
}

TEST_F(RiffTest, OpenCopiesUnlessTold)
{
    Bytes image = Header(1);
    PutChunk(&image, 1, "abc");
    HRiff copy = RiffOpen(0, unsigned(image.size()), image.data());
    HRiff shared = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(image.size()), image.data());
    // 5 header bytes and 8 chunk header bytes put "a" at index 13, so index 15 is "c".
    image[15] = 'X';
    EXPECT_EQ(Chunk(copy, 1), "abc");
    EXPECT_EQ(Chunk(shared, 1), "abX");
    HandleClose(copy);
    HandleClose(shared);
}

TEST_F(RiffTest, MisuseFailsItsCheck)
{
    Bytes image = Header(1);
    PutChunk(&image, 1, "abc");
    HRiff riff = RiffOpen(0, unsigned(image.size()), image.data());
    // Opened with flags 0, the chunks cannot be written. The death checks run in a child process,
    // so riff is unchanged here.
    EXPECT_DEATH(RiffChunkBeginWrite(riff, 2), "RIFF_CREATE_WRITE \\| RIFF_CREATE_APPEND");
    EXPECT_DEATH(RiffChunkUnlock(riff, 1), "chunk->readLock");
    EXPECT_DEATH(RiffChunkUnlock(riff, 5), "chunk");
    HandleClose(riff);

    HRiff edit = RiffOpen(RIFF_CREATE_WRITE, unsigned(image.size()), image.data());
    unsigned bytes;
    // The read lock must be given back before a write can begin, and the write ended before the
    // next lock.
    ASSERT_NE(RiffChunkLock(edit, 1, &bytes), nullptr);
    EXPECT_DEATH(RiffChunkBeginWrite(edit, 1), "!chunk->readLock");
    RiffChunkUnlock(edit, 1);
    RiffChunkBeginWrite(edit, 1);
    EXPECT_DEATH(RiffChunkLock(edit, 1, &bytes), "CHUNK_FLAG_WRITE_LOCK");
    RiffChunkEndWrite(edit, 1);
    // RiffChunkBeginWrite emptied the chunk and nothing was added, so the old abc is gone.
    EXPECT_EQ(Chunk(edit, 1), "<none>");
    HandleClose(edit);

    // Append mode accepts new ids but refuses to rewrite one that exists.
    HRiff append = RiffOpen(RIFF_CREATE_APPEND, unsigned(image.size()), image.data());
    EXPECT_DEATH(RiffChunkBeginWrite(append, 1), "RIFF_CREATE_APPEND");
    RiffChunkBeginWrite(append, 2)->Push(7);
    RiffChunkEndWrite(append, 2);
    // 5 for the header, 8 + 3 for abc and 8 + 1 for the single byte pushed: 25 in all.
    EXPECT_EQ(RiffGetBytes(append), 5u + 11u + 9u);
    HandleClose(append);
    EXPECT_DEATH(RiffCreate(9), "type");
}
