#include "base/rtl/rtlstr.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using std::u16string;

TEST(StrCopy, CutsAndAlwaysTerminates)
{
    char16_t buf[8];
    StrCopy(buf, u"abc", 3);
    EXPECT_EQ(u16string(buf), u"ab");
    StrCopy(buf, u"abc", 1);
    EXPECT_EQ(u16string(buf), u"");

    buf[0] = u'x';
    StrCopy(buf, u"abc", 0); // writes nothing
    EXPECT_EQ(buf[0], u'x');

    char narrow[4];
    StrCopyA(narrow, "abcdef", sizeof(narrow));
    EXPECT_STREQ(narrow, "abc");

    EXPECT_EQ(StrCopyLen(buf, u"hello world", 6), 5u);
    EXPECT_EQ(u16string(buf), u"hello");

    char16_t* end = StrCopyLower(buf, u"MiXeD\u00C9", 8);
    EXPECT_EQ(u16string(buf), u"mixed\u00C9"); // only A-Z fold
    EXPECT_EQ(end, buf + 6);
    EXPECT_EQ(*end, 0);

    char16_t lower[] = u"ABC DEF";
    StrLower(lower, 4); // within the first chars - 1 characters
    EXPECT_EQ(u16string(lower), u"abc DEF");
}

TEST(StrCat, StaysWithinTheBuffer)
{
    char16_t buf[8];
    StrCopy(buf, u"abc", 8);
    StrCat(buf, u"defghij", 8);
    EXPECT_EQ(u16string(buf), u"abcdefg");

    // No terminator within chars - 1: nothing is appended, the last
    // character becomes the terminator.
    char16_t full[4] = {u'a', u'b', u'c', u'd'};
    StrCat(full, u"x", 4);
    EXPECT_EQ(u16string(full), u"abc");

    char narrow[6] = "ab";
    StrCatA(narrow, "cdefg", sizeof(narrow));
    EXPECT_STREQ(narrow, "abcde");
}

TEST(StrCmp, OrdersAndBounds)
{
    struct
    {
        const char16_t* a;
        const char16_t* b;
        unsigned count;
        int cmp;
        int cmpI;
    } cases[] = {
        {u"abc", u"abc", STR_UNBOUNDED, 0, 0},
        {u"abc", u"abd", STR_UNBOUNDED, -1, -1},
        {u"abc", u"abd", 2, 0, 0},
        {u"abc", u"ab", STR_UNBOUNDED, 1, 1},
        {u"ABC", u"abc", STR_UNBOUNDED, -1, 0},
        {u"\u00E9", u"a", STR_UNBOUNDED, 1, 1},            // wide units are unsigned
        {u"Stra\u00DFe", u"STRASSE", STR_UNBOUNDED, 1, 1}, // only A-Z fold
        {u"\u00C9", u"\u00E9", STR_UNBOUNDED, -1, -1},
        {u"", u"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrCmp(c.a, c.b, c.count), c.cmp) << (const void*)c.a;
        EXPECT_EQ(StrCmp(c.b, c.a, c.count), -c.cmp);
        EXPECT_EQ(StrCmpI(c.a, c.b, c.count), c.cmpI);
    }
    // Narrow characters are signed: 0xE9 sorts before 'a'.
    EXPECT_EQ(StrCmpA("\xE9", "a"), -1);
    EXPECT_EQ(StrCmpIA("HeLLo", "hello", STR_UNBOUNDED), 0);
    EXPECT_EQ(StrCmpIA("HeLLo", "help", 3), 0);
    EXPECT_EQ(StrCmpIA("HeLLo", "help", 4), -1);
}

TEST(StrSearch, BoundsTerminatorAndFolding)
{
    const char16_t* s = u"a/b/c";
    EXPECT_EQ(StrChr(s, u'/'), s + 1);
    EXPECT_EQ(StrChr(s, u'/', 1), nullptr);
    EXPECT_EQ(StrChr(s, u'\0'), s + 5); // the terminator is found
    EXPECT_EQ(StrChr(s, u'z'), nullptr);
    EXPECT_EQ(StrRChr(s, u'/'), s + 3);
    EXPECT_EQ(StrRChr(s, u'\0'), nullptr);
    EXPECT_EQ(StrRChr(u"", u'a'), nullptr);
    EXPECT_EQ(StrStr(s, u""), s);
    EXPECT_EQ(StrStr(s, u"b/c"), s + 2);
    EXPECT_EQ(StrStr(s, u"b/d"), nullptr);
    const char16_t* hw = u"Hello World";
    EXPECT_EQ(StrStrI(hw, u"wOrLd"), hw + 6);
    EXPECT_EQ(StrStrI(u"\u00C9t\u00E9", u"\u00E9T"), nullptr); // U+00C9 does not fold

    const char* n = "path\\file.ext";
    EXPECT_EQ(StrChrA(n, '\\'), n + 4);
    EXPECT_EQ(StrRChrA(n, '.'), n + 9);
    EXPECT_EQ(StrStrA(n, "file"), n + 5);
    EXPECT_EQ(StrStrIA(n, "FILE.EXT"), n + 5);
}

TEST(StrLen, LengthsBytesAndDuplicates)
{
    EXPECT_EQ(StrLen(u"abc"), 3u);
    EXPECT_EQ(StrBytes(u"abc"), 8u);
    EXPECT_EQ(StrBytesA("abc"), 4u);
    EXPECT_EQ(StrLenA(""), 0u);

    char16_t* dup = StrDup(u"copy");
    EXPECT_EQ(u16string(dup), u"copy");
    MEM_FREE(dup);
    char* dupA = StrDupA("copy");
    EXPECT_STREQ(dupA, "copy");
    MEM_FREE(dupA);
}

TEST(StrListNext, WalksPackedStrings)
{
    const char16_t list[] = u"one\0two\0thr"; // the last one is not terminated
    const char16_t* cursor = list;
    const char16_t* end = list + 11;
    EXPECT_EQ(u16string(StrListNext(&cursor, end)), u"one");
    EXPECT_EQ(u16string(StrListNext(&cursor, end)), u"two");
    EXPECT_EQ(StrListNext(&cursor, end), nullptr);

    const char listA[] = "a\0bc\0";
    const char* c = listA;
    EXPECT_STREQ(StrListNextA(&c, listA + 5), "a");
    EXPECT_STREQ(StrListNextA(&c, listA + 5), "bc");
    EXPECT_EQ(StrListNextA(&c, listA + 5), nullptr);
}

TEST(StrHash, SeedWidthsAndFolding)
{
    EXPECT_EQ(StrHash(u""), 0x325D1EAEu);
    EXPECT_EQ(StrHashA(""), 0x325D1EAEu);
    EXPECT_EQ(StrHash(u"Interface\\Main"), StrHashA("Interface\\Main"));
    // The narrow form sign-extends bytes 0x80-0xFF.
    EXPECT_NE(StrHash(u"caf\u00E9"), StrHashA("caf\xE9"));
    EXPECT_EQ(StrHashI(u"Hello"), StrHashI(u"hELLO"));
    EXPECT_EQ(StrHashI(u"Hello"), StrHash(u"HELLO"));
    EXPECT_NE(StrHash(u"Hello"), StrHash(u"hello"));
    EXPECT_EQ(StrHash(u"abcdef", 3), StrHash(u"abc"));
    EXPECT_NE(StrHash(u"ab"), StrHash(u"ba"));
}

TEST(StrTokenize, DelimitersQuotesAndCuts)
{
    const char16_t* cursor = u"one \"two three\" four";
    char16_t token[16];
    ASSERT_TRUE(StrTokenize(&cursor, token, 16, u" \""));
    EXPECT_EQ(u16string(token), u"one");
    ASSERT_TRUE(StrTokenize(&cursor, token, 16, u" \""));
    EXPECT_EQ(u16string(token), u"two three");
    ASSERT_TRUE(StrTokenize(&cursor, token, 16, u" \""));
    EXPECT_EQ(u16string(token), u"four");
    EXPECT_FALSE(StrTokenize(&cursor, token, 16, u" \""));
    EXPECT_EQ(u16string(token), u"");

    // Two adjacent quotes are an empty token; without the quote among the
    // delimiters it is an ordinary character.
    cursor = u"  \"\" x";
    ASSERT_TRUE(StrTokenize(&cursor, token, 16, u" \""));
    EXPECT_EQ(u16string(token), u"");
    ASSERT_TRUE(StrTokenize(&cursor, token, 16, u" \""));
    EXPECT_EQ(u16string(token), u"x");
    cursor = u"a\"b c";
    ASSERT_TRUE(StrTokenize(&cursor, token, 16, u" "));
    EXPECT_EQ(u16string(token), u"a\"b");

    // A long token is cut to the buffer and the rest passed over.
    cursor = u"abcdefgh,ij";
    ASSERT_TRUE(StrTokenize(&cursor, token, 4, u","));
    EXPECT_EQ(u16string(token), u"abc");
    ASSERT_TRUE(StrTokenize(&cursor, nullptr, 0, u",")); // skip only
    EXPECT_EQ(*cursor, 0);
    EXPECT_FALSE(StrTokenize(&cursor, token, 4, u","));
}

TEST(StrUtf8, EncodeBoundsAndSizes)
{
    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(StrToUtf8(buf, u"\u20AC", 3), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(StrToUtf8(buf, u"\u20AC", 4), 3u);
    EXPECT_STREQ(buf, "\xE2\x82\xAC");
    EXPECT_EQ(StrToUtf8(buf, u"a\u00E9\u20AC", 8), 6u);
    EXPECT_STREQ(buf, "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(StrToUtf8(nullptr, u"abc", 0), 0u);

    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u20AC"), 7u);
    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u20AC", 2), 4u);
    EXPECT_EQ(StrUtf8Bytes(u"abc", 0), 1u);
}

// Characters above U+FFFF are one 4-byte sequence, never two 3-byte ones;
// a surrogate without its partner becomes U+FFFD. The sizes agree with what
// is written, and the decoder gives the pair back.
TEST(StrUtf8, SurrogatePairsAndLoneSurrogates)
{
    struct Case
    {
        std::u16string text;
        std::string utf8;
        std::u16string decoded; // when not the text itself
    } cases[] = {
        {u"\U0001F600", "\xF0\x9F\x98\x80", {}},
        {u"a\U00010000z\U0010FFFF", "a\xF0\x90\x80\x80z\xF4\x8F\xBF\xBF", {}},
        {u"\U0002A6A5\u20AC", "\xF0\xAA\x9A\xA5\xE2\x82\xAC", {}},
        {u"x\xD83D"
         u"y",
         "x\xEF\xBF\xBDy", u"x\uFFFDy"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\uFFFD\uFFFD"},
        {u"\xD83D", "\xEF\xBF\xBD", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        char buf[32];
        EXPECT_EQ(StrToUtf8(buf, c.text.c_str(), sizeof(buf)), c.utf8.size());
        EXPECT_EQ(std::string(buf), c.utf8);
        EXPECT_EQ(StrUtf8Bytes(c.text.c_str()), c.utf8.size() + 1);
        char16_t back[32];
        StrFromUtf8(back, buf, 32);
        EXPECT_EQ(u16string(back), c.decoded.empty() ? c.text : c.decoded);
    }

    // A pair is written whole or not at all, and needs room for both units
    // when decoded.
    char buf[8];
    EXPECT_EQ(StrToUtf8(buf, u"a\U0001F600", 5), 1u);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(StrToUtf8(buf, u"a\U0001F600", 6), 5u);
    EXPECT_EQ(StrUtf8Bytes(u"\U0001F600", 1), 4u); // the first unit alone
    char16_t out[4];
    EXPECT_EQ(StrFromUtf8(out, "a\xF0\x9F\x98\x80", 3), 1u);
    EXPECT_EQ(u16string(out), u"a");
    EXPECT_EQ(StrFromUtf8(out, "a\xF0\x9F\x98\x80", 4), 3u);
    EXPECT_EQ(u16string(out), u"a\U0001F600");
    // Above U+10FFFF.
    EXPECT_EQ(StrFromUtf8(out, "\xF7\xBF\xBF\xBF", 4), 1u);
    EXPECT_EQ(out[0], char16_t(0xFFFD));
}

TEST(StrUtf8, DecodeRulesAndCutSequences)
{
    char16_t out[16];
    EXPECT_EQ(StrFromUtf8(out, "a\xC3\xA9\xE2\x82\xAC", 16), 3u);
    EXPECT_EQ(u16string(out), u"a\u00E9\u20AC");

    // A stray continuation byte and a lead of five bytes or more are skipped
    // (the lead's continuation bytes then are stray too).
    EXPECT_EQ(StrFromUtf8(out,
                          "\x80"
                          "a\xF8\x88\x80\x80\x80"
                          "b",
                          16),
              2u);
    EXPECT_EQ(u16string(out), u"ab");

    // A following byte of another form is consumed and adds nothing.
    EXPECT_EQ(StrFromUtf8(out,
                          "\xC3"
                          "A"
                          "z",
                          16),
              2u);
    EXPECT_EQ(out[0], char16_t(0x03));
    EXPECT_EQ(out[1], u'z');

    // A sequence cut by the end of the text stops there; the heap copy lets
    // the address sanitizer catch any read past the terminator.
    char* cut = StrDupA("ab\xE2\x82");
    EXPECT_EQ(StrFromUtf8(out, cut, 16), 2u);
    EXPECT_EQ(u16string(out), u"ab");
    MEM_FREE(cut);

    EXPECT_EQ(StrFromUtf8(out, "abcdef", 4), 3u);
    EXPECT_EQ(u16string(out), u"abc");
    EXPECT_EQ(StrFromUtf8(nullptr, "abc", 0), 0u);
}

TEST(StrToNumber, CLibraryRulesOver32Bits)
{
    struct
    {
        const char16_t* text;
        int base;
        int32_t asInt;
        uint32_t asUnsigned;
        unsigned used;
    } cases[] = {
        {u"  42abc", 10, 42, 42, 4},
        {u"0x1F", 0, 31, 31, 4},
        {u"0x1F", 16, 31, 31, 4},
        {u"010", 0, 8, 8, 3},
        {u"0x", 16, 0, 0, 1}, // only the 0 is a number
        {u"0xg", 0, 0, 0, 1},
        {u"-1", 10, -1, 0xFFFFFFFFu, 2},
        {u"+7", 10, 7, 7, 2},
        {u"2147483648", 10, INT32_MAX, 0x80000000u, 10},
        {u"-2147483648", 10, INT32_MIN, 0x80000000u, 11},
        {u"99999999999", 10, INT32_MAX, 0xFFFFFFFFu, 11},
        {u"-99999999999", 10, INT32_MIN, 0xFFFFFFFFu, 12},
        {u"zz", 36, 1295, 1295, 2},
        {u"abc", 10, 0, 0, 0}, // no digits: the end is the text itself
        {u" -", 10, 0, 0, 0},
        {u"12", 1, 0, 0, 0}, // no such base
    };
    for (const auto& c : cases) {
        const char16_t* end = nullptr;
        EXPECT_EQ(StrToInt(c.text, &end, c.base), c.asInt) << (const void*)c.text;
        EXPECT_EQ(unsigned(end - c.text), c.used);
        EXPECT_EQ(StrToUnsigned(c.text, &end, c.base), c.asUnsigned);
        EXPECT_EQ(unsigned(end - c.text), c.used);
    }
    const char* endA = nullptr;
    EXPECT_EQ(StrToIntA("-0x10", &endA, 0), -16);
    EXPECT_EQ(*endA, 0);
    EXPECT_EQ(StrToUnsignedA("4294967295", nullptr, 10), 0xFFFFFFFFu);

    const char16_t* end = nullptr;
    EXPECT_EQ(StrToFloat(u" 1.5e3xyz", &end), 1500.0f);
    EXPECT_EQ(u16string(end), u"xyz");
    EXPECT_EQ(StrToFloat(u"0.1", nullptr), 0.1f); // the nearest float
    EXPECT_EQ(StrToFloat(u"3,5", &end), 3.0f);    // the C locale's point
    EXPECT_EQ(u16string(end), u",5");
    EXPECT_EQ(StrToFloat(u"x", &end), 0.0f);
    EXPECT_EQ(u16string(end), u"x");
}

TEST(StrChar, CaseAndClasses)
{
    EXPECT_EQ(StrHexDigit(0x1A), 'A');
    EXPECT_EQ(StrHexDigit(7), '7');
    EXPECT_EQ(StrCharToLower(u'Q'), u'q');
    EXPECT_EQ(StrCharToLower(0xC0), 0xE0);
    EXPECT_EQ(StrCharToLower(0xD6), 0xF6);
    EXPECT_EQ(StrCharToLower(0xD7), 0xD7); // multiplication sign
    EXPECT_EQ(StrCharToLower(0xD8), 0xD8);
    EXPECT_EQ(StrCharToLower(0xDD), 0xFD);
    EXPECT_EQ(StrCharToLower(0xDE), 0xDE);
    EXPECT_EQ(CharToUpperAscii(u'z'), u'Z');
    EXPECT_EQ(CharToUpperAscii(char16_t(0xE9)), 0xE9);
    EXPECT_EQ(CharToLowerAscii('['), '[');

    struct
    {
        char16_t ch;
        int script;
        bool letter;
    } cases[] = {
        {0x0000, 0, false},  {0x001F, 0, false},  {u' ', 1, false},    {u'A', 1, true},
        {0x007E, 1, false},  {0x007F, -1, false}, {0x00A0, -1, false}, {0x00A1, 2, false},
        {0x00C0, 2, true},   {0x017F, 2, true},   {0x0180, -1, false}, {0x0391, 3, true},
        {0x20AC, 4, false},  {0x3000, 6, false},  {0x3041, 7, true},   {0x30FE, 8, true},
        {0x3105, 9, true},   {0x318E, 10, true},  {0x4E00, 11, true},  {0x9FA6, -1, false},
        {0xAC00, 12, true},  {0xF900, 13, true},  {0xFF01, 14, false}, {0xFF21, 14, true},
        {0xFF65, 15, false}, {0xFFE6, 16, false}, {0xFFE7, -1, false}, {0xFFFF, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharScriptOf(c.ch), c.script) << std::hex << unsigned(c.ch);
        EXPECT_EQ(CharIsLetter(c.ch), c.letter) << std::hex << unsigned(c.ch);
    }
}

TEST(StrBufPrintf, AppendsAndKeepsTheTerminator)
{
    TArray<char16_t> wide;
    EXPECT_EQ(StrBufPrintf(&wide, u"%s=%d", u"x", 5), 3);
    EXPECT_EQ(wide.Count(), 4u);
    EXPECT_EQ(u16string(wide.Ptr()), u"x=5");
    StrBufPrintf(&wide, u";%S", "y");
    EXPECT_EQ(u16string(wide.Ptr()), u"x=5;y");
    EXPECT_EQ(wide.Count(), 6u);

    // Long text grows the room past the first 128 characters.
    TArray<char> narrow;
    std::string longText(1000, 'z');
    StrBufPrintfA(&narrow, "[%s]", longText.c_str());
    StrBufPrintfA(&narrow, "%d", 42);
    EXPECT_EQ(narrow.Count(), 1005u);
    EXPECT_EQ(std::string(narrow.Ptr()), "[" + longText + "]42");

    // Exactly the room: 127 characters fit the first try, 128 need another.
    TArray<char> exact;
    StrBufPrintfA(&exact, "%s", std::string(127, 'a').c_str());
    StrBufPrintfA(&exact, "%s", std::string(128, 'b').c_str());
    EXPECT_EQ(exact.Count(), 256u);
    EXPECT_EQ(std::string(exact.Ptr()), std::string(127, 'a') + std::string(128, 'b'));
}

namespace {

// Padding alone makes the text long: each field of the largest width the
// engine takes (2^27 - 1) adds that many characters and allocates nothing.
const int FIELD = 0x7FFFFFF;
#define FIELDS4 FIELD, "", FIELD, "", FIELD, "", FIELD, ""
#define FIELDS16 FIELDS4, FIELDS4, FIELDS4, FIELDS4
#define FIELDS33 FIELDS16, FIELDS16, FIELD, ""

template <class T>
std::basic_string<T> Fields(unsigned count, const T* field)
{
    std::basic_string<T> format;
    for (unsigned i = 0; i < count; ++i)
        format += field;
    return format;
}

} // namespace

TEST(StrBufPrintf, TextLargerThanAnArrayMayHoldIsRefused)
{
    // Narrow: 9 fields pass 1 GiB, where the room doubled past the largest
    // allocation; 17 pass 2^31, where doubling it wrapped to 0; 33 pass 2^32.
    for (unsigned count : {9u, 17u, 33u}) {
        TArray<char> narrow;
        StrBufPrintfA(&narrow, "keep");
        std::string format = Fields(count, "%*s");
        // Arguments past the format's own are never read.
        EXPECT_EQ(StrBufPrintfA(&narrow, format.c_str(), FIELDS33), -1) << count;
        EXPECT_EQ(std::string(narrow.Ptr()), "keep") << count;
        EXPECT_EQ(StrBufPrintfA(&narrow, "%d", 7), 1);
        EXPECT_EQ(std::string(narrow.Ptr()), "keep7");
    }
    // Wide: 5 fields take more than 1 GiB.
    TArray<char16_t> wide;
    StrBufPrintf(&wide, u"keep");
    std::u16string format = Fields(5, u"%*S");
    EXPECT_EQ(StrBufPrintf(&wide, format.c_str(), FIELDS16), -1);
    EXPECT_EQ(u16string(wide.Ptr()), u"keep");
    EXPECT_EQ(wide.Count(), 5u);
}

TEST(StrTokenizeToArray, TakesWholeTokens)
{
    const char16_t* cursor = u"alpha \"a much longer quoted token\" z";
    TArray<char16_t> token;
    ASSERT_TRUE(StrTokenizeToArray(&cursor, &token, u" \""));
    EXPECT_EQ(u16string(token.Ptr()), u"alpha");
    EXPECT_EQ(token.Count(), 6u);
    token.SetCount(0);
    ASSERT_TRUE(StrTokenizeToArray(&cursor, &token, u" \""));
    EXPECT_EQ(u16string(token.Ptr()), u"a much longer quoted token");
    token.SetCount(0);
    ASSERT_TRUE(StrTokenizeToArray(&cursor, &token, u" \""));
    EXPECT_EQ(u16string(token.Ptr()), u"z");
    token.SetCount(0);
    EXPECT_FALSE(StrTokenizeToArray(&cursor, &token, u" \""));
    EXPECT_EQ(u16string(token.Ptr()), u"");

    EXPECT_EXIT(StrTokenizeToArray(&cursor, &token, u" "), testing::ExitedWithCode(1),
                "!destArray->Count\\(\\)");
}
