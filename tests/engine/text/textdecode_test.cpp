// Decoding through the string cache: strings cached or present finish inside
// TextDecode, missing files are asked for once and polled until they arrive,
// cancelling, eviction, packed and protected records, and broken input.
#include "base/crypt/crypt.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "engine/text/textint.h"
#include "tools/strfile/strfilelib.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// An archive in memory: a file may be present with size 0 and get its
// content later, as a downloaded file does.
struct MemArchive
{
    struct File
    {
        std::vector<uint8_t> bytes;
        unsigned opens = 0;
        unsigned reads = 0;
        unsigned openHandles = 0;
    };
    std::map<uint32_t, File> files;
    unsigned openTries = 0;
};
MemArchive* s_archive = nullptr;
std::vector<uint32_t> s_downloads;

void* MemOpen(const char16_t* name)
{
    ++s_archive->openTries;
    auto it = s_archive->files.find(FileIdFromName(name));
    if (it == s_archive->files.end())
        return nullptr;
    ++it->second.opens;
    ++it->second.openHandles;
    return &it->second;
}

uint32_t MemGetSize(void* file)
{
    return uint32_t(static_cast<MemArchive::File*>(file)->bytes.size());
}

const void* MemReadAll(void* file, uint32_t* bytes)
{
    MemArchive::File* f = static_cast<MemArchive::File*>(file);
    ++f->reads;
    *bytes = uint32_t(f->bytes.size());
    return f->bytes.data();
}

void MemRelease(void*, const void*) {}

void MemClose(void* file)
{
    --static_cast<MemArchive::File*>(file)->openHandles;
}

const TextFileSource s_memSource = {MemOpen, MemGetSize, MemReadAll, MemRelease, MemClose};

void RecordDownload(uint32_t fileId)
{
    s_downloads.push_back(fileId);
}

// Results as they arrive.
struct Results
{
    std::vector<std::u16string> texts;
};

void OnResult(void* param, const char16_t* text)
{
    static_cast<Results*>(param)->texts.emplace_back(text);
}

const uint32_t FIRST_FILE_ID = 500;

class TextDecodeTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_outer = PropContextGet();
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        s_archive = &m_archive;
        s_downloads.clear();
        TextSetFileSource(&s_memSource);
        TextSetDownloadFunc(RecordDownload, STRFILE_STRINGS_PER_FILE);
        SetFiles(TEXT_LANGUAGE_ENGLISH, 3);
        SetFiles(TEXT_LANGUAGE_FRENCH, 3);
    }

    void TearDown() override
    {
        PropContextSet(m_outer);
        PropContextDestroy(m_context);
        TextSetFileSource(nullptr);
        s_archive = nullptr;
    }

    static uint32_t FileId(unsigned language, unsigned n)
    {
        return FIRST_FILE_ID + language * 100 + n;
    }

    static void SetFiles(unsigned language, unsigned count)
    {
        std::vector<std::u16string> names;
        for (unsigned n = 0; n < count; ++n) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(FileId(language, n), name);
            names.emplace_back(name);
        }
        std::vector<const char16_t*> ptrs;
        for (const std::u16string& name : names)
            ptrs.push_back(name.c_str());
        TextSetLanguageFiles(language, count, ptrs.data());
    }

    // Puts file n of a language into the archive with these records (by
    // index within the file).
    void PutFile(unsigned language, unsigned n, const std::map<unsigned, StrFileRecord>& records)
    {
        std::vector<StrFileRecord> list(STRFILE_STRINGS_PER_FILE);
        for (const auto& r : records)
            list[r.first] = r.second;
        m_archive.files[FileId(language, n)].bytes = StrFileBuild(list);
    }

    void PutStrings(unsigned language, unsigned n, const std::map<unsigned, std::u16string>& texts)
    {
        std::map<unsigned, StrFileRecord> records;
        for (const auto& t : texts)
            records[t.first] = StrFileRecordPlain(t.second);
        PutFile(language, n, records);
    }

    MemArchive::File& File(unsigned language, unsigned n)
    {
        return m_archive.files[FileId(language, n)];
    }

    PropContext* m_outer = nullptr;
    PropContext* m_context = nullptr;
    MemArchive m_archive;
    Results m_results;
};

} // namespace

TEST_F(TextDecodeTest, PresentFileFinishesInsideTheCall)
{
    PutStrings(0, 0, {{5, u"You have %num1% gold[s]."}, {6, u"Hello"}});
    TextDecode(TextEncode(5, TEXT_PARAM_NUMBER_1, 12345u, TEXT_PARAM_END), OnResult, &m_results);
    ASSERT_EQ(m_results.texts.size(), 1u);
    EXPECT_EQ(m_results.texts[0], u"You have 12,345 golds.");
    EXPECT_EQ(s_downloads, std::vector<uint32_t>{FileId(0, 0)});

    // Now cached: no further read of the file.
    TextDecode(TextEncodeAppendId(TextEncodeId(6), 5), OnResult, &m_results);
    ASSERT_EQ(m_results.texts.size(), 2u);
    EXPECT_EQ(m_results.texts[1], u"HelloYou have  gold.");
    EXPECT_EQ(File(0, 0).reads, 1u);
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, MissingFileIsAskedForOnceAndPolledUntilItArrives)
{
    const char16_t* coded = TextEncodeId(1024 + 7);
    TextDecode(coded, OnResult, &m_results);
    TextDecode(coded, OnResult, &m_results);
    EXPECT_TRUE(m_results.texts.empty());
    EXPECT_EQ(s_downloads, std::vector<uint32_t>{FileId(0, 1)});

    // Polls: at once, then every 32 ms up to 256 ms, then every 128 ms.
    const unsigned triesAtStart = m_archive.openTries;
    for (unsigned ms = 0; ms < 256; ms += 16)
        TextCacheUpdate(16);
    EXPECT_EQ(m_archive.openTries - triesAtStart, 9u);
    for (unsigned ms = 0; ms < 512; ms += 16)
        TextCacheUpdate(16);
    EXPECT_EQ(m_archive.openTries - triesAtStart, 13u);

    // The file appears empty, then with its content.
    m_archive.files[FileId(0, 1)];
    for (unsigned i = 0; i < 4; ++i)
        TextCacheUpdate(128);
    EXPECT_TRUE(m_results.texts.empty());
    PutStrings(0, 1, {{7, u"Arrived"}});
    TextCacheUpdate(127);
    EXPECT_TRUE(m_results.texts.empty());
    TextCacheUpdate(1);
    EXPECT_EQ(m_results.texts, (std::vector<std::u16string>{u"Arrived", u"Arrived"}));
    EXPECT_EQ(File(0, 1).reads, 1u);
    EXPECT_EQ(File(0, 1).openHandles, 0u);
    EXPECT_EQ(s_downloads.size(), 1u);
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, CancelledDecodeCallsNothingButTheStringsAreCached)
{
    Results other;
    TextDecode(TextEncodeId(8), OnResult, &m_results);
    TextDecode(TextEncodeId(8), OnResult, &other);
    TextDecodeCancel(OnResult, &m_results);
    PutStrings(0, 0, {{8, u"Eight"}});
    TextCacheUpdate(32);
    EXPECT_TRUE(m_results.texts.empty());
    EXPECT_EQ(other.texts, std::vector<std::u16string>{u"Eight"});

    TextDecode(TextEncodeId(8), OnResult, &m_results);
    EXPECT_EQ(m_results.texts, std::vector<std::u16string>{u"Eight"});
    EXPECT_EQ(File(0, 0).reads, 1u);
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, UnusedStringsAreEvictedAfterAMinute)
{
    PutStrings(0, 0, {{1, u"One"}, {2, u"Two"}});
    TextDecode(TextEncodeId(1), OnResult, &m_results);
    TextCacheUpdate(60000);
    TextDecode(TextEncodeId(1), OnResult, &m_results);
    EXPECT_EQ(File(0, 0).reads, 1u); // 60 s exactly: still cached
    TextCacheUpdate(60001);
    TextDecode(TextEncodeId(1), OnResult, &m_results);
    EXPECT_EQ(File(0, 0).reads, 2u);
    EXPECT_EQ(m_results.texts.size(), 3u);

    // A string waited for stays, however old: its file is absent.
    TextDecode(TextEncodeId(1024 + 3), OnResult, &m_results);
    TextCacheUpdate(200000);
    PutStrings(0, 1, {{3, u"Three"}});
    TextCacheUpdate(128);
    EXPECT_EQ(m_results.texts.back(), u"Three");
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, SameStringTwiceAndNestedStrings)
{
    PutStrings(0, 0, {{1, u"<%str1%|%str2%>"}, {2, u"a"}, {3, u"(%str1%)"}});
    // Id 2 twice: requested twice, completed once.
    TextDecode(TextEncode(1, TEXT_PARAM_CODED_1, TextEncodeId(2), TEXT_PARAM_CODED_2,
                          TextEncodeId(2), TEXT_PARAM_END),
               OnResult, &m_results);
    EXPECT_EQ(m_results.texts, std::vector<std::u16string>{u"<a|a>"});
    // Three levels: the innermost first, then each outer string in turn.
    TextDecode(TextEncode(3, TEXT_PARAM_CODED_1,
                          TextEncode(3, TEXT_PARAM_CODED_1, TextEncodeId(2), TEXT_PARAM_END),
                          TEXT_PARAM_END),
               OnResult, &m_results);
    EXPECT_EQ(m_results.texts.back(), u"((a))");
    EXPECT_EQ(m_results.texts.size(), 2u);
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, LanguageAndGenderAreTakenAtTheStart)
{
    PutStrings(0, 0, {{4, u"%num1% [an] eagle"}});
    PutStrings(2, 0, {{4, u"%num1% [le][f] aigle"}});
    TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    const char16_t* coded = TextEncode(4, TEXT_PARAM_NUMBER_1, 1000u, TEXT_PARAM_END);
    TextDecode(coded, OnResult, &m_results);
    TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
    TextDecode(coded, OnResult, &m_results);
    EXPECT_EQ(m_results.texts, (std::vector<std::u16string>{u"1.000 l'aigle", u"1,000 an eagle"}));
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, PackedRecords)
{
    // 3 payload bytes at 5 bits give 5 codes, the fifth from the last 4 bits
    // and one zero bit; at 6 bits the fifth code is all zero bits.
    const std::vector<uint8_t> payload = {0x41, 0x8C, 0xFA};
    TArray<uint8_t> scratch;
    TArray<char16_t> templ;
    const StrFileRecord five = StrFileRecordRaw(9, 100, 5, payload);
    TextRecordUnpack(five.data(), 0, &scratch, &templ);
    std::vector<unsigned> codes;
    uint32_t bits = payload[0] | payload[1] << 8 | payload[2] << 16;
    for (unsigned i = 0; i < 5; ++i)
        codes.push_back((bits >> (5 * i)) & 31);
    ASSERT_EQ(templ.Count(), 6u);
    const char16_t alphabet[] = u"0123456strnum()[]<>%#/:-'\" ,.!\n";
    for (unsigned i = 0; i < 5; ++i) {
        const char16_t expected = codes[i] == 0   ? 0
                                  : codes[i] < 32 ? alphabet[codes[i] - 1]
                                                  : char16_t(100 + codes[i] - 32);
        EXPECT_EQ(templ[i], expected) << i;
    }
    EXPECT_EQ(codes[4], unsigned(payload[2] >> 4));

    const StrFileRecord six = StrFileRecordRaw(9, 100, 6, payload);
    TextRecordUnpack(six.data(), 0, &scratch, &templ);
    ASSERT_GE(templ.Count(), 5u);
    EXPECT_EQ(templ[4], 0);

    // Written by the tool, packed texts read back whole.
    StrFileRecord record;
    ASSERT_TRUE(StrFileRecordPacked(u"12 (rum) \u0130x", 9, 0x60, &record));
    PutFile(0, 0, {{9, record}});
    TextDecode(TextEncodeId(9), OnResult, &m_results);
    EXPECT_EQ(m_results.texts, std::vector<std::u16string>{u"12 (rum) \u0130x"});
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, ProtectedRecordsAreDecipheredWithTheStringsKey)
{
    // The stream cipher itself: RFC 6229, 40-bit key 0x0102030405, offset 0.
    const uint8_t key40[] = {1, 2, 3, 4, 5};
    const uint8_t zeros[16] = {};
    const uint8_t expected[16] = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27,
                                  0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8};
    HCryptKey cipher = CryptKeyCreate(CRYPT_RC4, sizeof(key40), key40);
    TArray<uint8_t> stream;
    CryptKeyApply(cipher, &stream, sizeof(zeros), zeros);
    HandleClose(cipher);
    ASSERT_EQ(stream.Count(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(stream.Ptr(), stream.Term()),
              std::vector<uint8_t>(expected, expected + 16));

    // A string protected under key 0x1234567890 (written with the key after
    // the id: base-32,512 digits, bit 15 on all but the last).
    const uint64_t key = 0x1234567890ull;
    StrFileRecord record = StrFileRecordPlain(u"Secret %num1%");
    StrFileProtect(&record, key);
    PutFile(0, 0, {{11, record}});
    std::vector<char16_t> coded = {0x010B};
    std::vector<char16_t> digits;
    for (uint64_t v = key; v; v /= TEXT_NUMBER_RADIX)
        digits.insert(digits.begin(), char16_t(v % TEXT_NUMBER_RADIX + WORD_VALUE_BASE));
    for (size_t i = 0; i + 1 < digits.size(); ++i)
        digits[i] |= WORD_BIT_MORE;
    coded.insert(coded.end(), digits.begin(), digits.end());
    coded.insert(coded.end(), {0x0101, 0x0103, 0});
    ASSERT_TRUE(TextValidateCoded(coded.data()));
    TextDecode(coded.data(), OnResult, &m_results);
    // Without the key the same record is noise.
    TextDecode(TextEncode(11, TEXT_PARAM_NUMBER_1, 3u, TEXT_PARAM_END), OnResult, &m_results);
    ASSERT_EQ(m_results.texts.size(), 2u);
    EXPECT_EQ(m_results.texts[0], u"Secret 3");
    EXPECT_NE(m_results.texts[1], u"Secret 3");
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, BrokenInputFinishesWithTheEmptyText)
{
    // A bad record: the strings before it are kept and delivered, the
    // decodes waiting for the rest finish with the empty text.
    std::vector<StrFileRecord> records(3);
    records[0] = StrFileRecordPlain(u"Zero");
    records[1] = StrFileRecordPlain(u"One");
    records[2] = StrFileRecordRaw(6, 0, 0, {}); // 0 bits
    std::vector<uint8_t> bytes;
    for (const StrFileRecord& r : records)
        bytes.insert(bytes.end(), r.begin(), r.end());
    Results zero;
    TextDecode(TextEncodeId(0), OnResult, &zero);
    TextDecode(TextEncodeAppendId(TextEncodeId(1), 5), OnResult, &m_results);
    m_archive.files[FileId(0, 0)].bytes = bytes;
    TextCacheUpdate(32);
    EXPECT_EQ(zero.texts, std::vector<std::u16string>{u"Zero"});
    EXPECT_EQ(m_results.texts, std::vector<std::u16string>{u""});

    // A string id past the language's files (a server's string).
    TextDecode(TextEncodeId(3 * 1024), OnResult, &m_results);
    EXPECT_EQ(m_results.texts.size(), 2u);
    EXPECT_EQ(m_results.texts[1], u"");

    // Control characters other than the line feed make the text empty; a
    // header-only record waited for is the empty template.
    PutStrings(0, 1, {{1, u"a\tb"}, {2, u"a\nb"}});
    TextDecode(TextEncodeId(1024 + 1), OnResult, &m_results);
    TextDecode(TextEncodeId(1024 + 2), OnResult, &m_results);
    TextDecode(TextEncodeId(1024 + 3), OnResult, &m_results);
    EXPECT_EQ(m_results.texts, (std::vector<std::u16string>{u"", u"", u"", u"a\nb", u""}));
    TextBufferRecycle();
}

// Coded strings from outside (servers, content) go through the checked
// form: a malformed one answers the empty text at once, a good one decodes.
TEST_F(TextDecodeTest, CheckedDecodeAnswersMalformedStringsWithTheEmptyText)
{
    PutStrings(0, 0, {{6, u"Hello"}});
    const char16_t literalFirst[] = {u'x', 0};
    const char16_t cutShort[] = {char16_t(WORD_VALUE_BASE + 6) | WORD_BIT_MORE, 0};
    TextDecodeChecked(literalFirst, OnResult, &m_results);
    TextDecodeChecked(cutShort, OnResult, &m_results);
    TextDecodeChecked(TextEncodeId(6), OnResult, &m_results);
    EXPECT_EQ(m_results.texts, (std::vector<std::u16string>{u"", u"", u"Hello"}));
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, ResultFunctionsMayStartDecodes)
{
    struct Chain
    {
        Results results;
        static void Next(void* param, const char16_t* text)
        {
            Chain* chain = static_cast<Chain*>(param);
            chain->results.texts.emplace_back(text);
            if (chain->results.texts.size() == 1)
                TextDecode(TextEncodeId(2), Next, chain);
        }
    } chain;
    TextDecode(TextEncodeId(1), Chain::Next, &chain);
    EXPECT_TRUE(chain.results.texts.empty());
    PutStrings(0, 0, {{1, u"One"}, {2, u"Two"}});
    TextCacheUpdate(32);
    EXPECT_EQ(chain.results.texts, (std::vector<std::u16string>{u"One", u"Two"}));
    TextBufferRecycle();
}

TEST_F(TextDecodeTest, ContextGoesWithDecodesPending)
{
    // Destroyed with a decode waiting: freed quietly, nothing called.
    TextDecode(TextEncodeId(1024 + 1), OnResult, &m_results);
    TextCacheUpdate(32);
    TextBufferRecycle();
    EXPECT_TRUE(m_results.texts.empty());
}

TEST_F(TextDecodeTest, AnyRecordIsSafe)
{
    // Random packed and plain records with every parameter kind: every
    // decode finishes, with some text or the empty text.
    std::mt19937 random(11);
    std::map<unsigned, StrFileRecord> records;
    for (unsigned i = 0; i < 200; ++i) {
        std::vector<uint8_t> payload(random() % 40);
        for (uint8_t& byte : payload)
            byte = uint8_t(random());
        const uint8_t bits = uint8_t(1 + random() % 16);
        records[i] =
            StrFileRecordRaw(uint16_t(6 + payload.size()), int16_t(random()), bits, payload);
    }
    PutFile(0, 0, records);
    for (unsigned i = 0; i < 200; ++i) {
        const char16_t* inner = TextEncode(random() % 200, TEXT_PARAM_NUMBER_1, 3u, TEXT_PARAM_END);
        TextDecode(TextEncode(i, TEXT_PARAM_NUMBER_1, uint32_t(random()), TEXT_PARAM_LITERAL_1,
                              u"x[y]", TEXT_PARAM_CODED_2, inner, TEXT_PARAM_END),
                   OnResult, &m_results);
        TextBufferRecycle();
    }
    EXPECT_EQ(m_results.texts.size(), 200u);
}
