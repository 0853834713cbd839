/*
 * Pins down the engine's own printf formatting for narrow and wide output: cutting to the buffer,
 * text that changes width on the way, precision limits, numbers and unknown conversions. Narrow
 * calls pass through small variadic wrappers that hand a va_list to the engine, while wide calls
 * use StrPrintf directly. The entry points differ in what they return when text is too long:
 * StrPrintf gives the characters stored, StrVsnprintfA a negative number and StrFormatVA the full
 * length. Number formats are compared with the C library's output, the rest with fixed text.
 */
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtlcore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

using std::u16string;

namespace {

// Maps each byte to one unit without decoding UTF-8, which is enough for the ASCII that numbers
// print as. The cast keeps bytes from 0x80 up from sign-extending to 0xFFxx.
u16string Widen(const char* s)
{
    u16string out;
    for (; *s; ++s)
        out.push_back(char16_t(static_cast<unsigned char>(*s)));
    return out;
}

// The engine's own narrow rules (%S wide, %hs, unknown conversions) are what
// these tests check, so they call the engine past the compiler's C printf
// check, which the declarations carry.
int EnginePrintfA(char* buf, unsigned chars, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = StrPrintfVA(buf, chars, format, args);
    va_end(args);
    return result;
}

} // namespace

TEST(StrPrintf, CutsToTheBuffer)
{
    char16_t buf[4];
    EXPECT_EQ(StrPrintf(buf, 4, u"%s", u"abcdef"), 3);
    EXPECT_EQ(u16string(buf), u"abc");
    EXPECT_EQ(StrPrintf(buf, 4, u"%s", u"abc"), 3);
    EXPECT_EQ(u16string(buf), u"abc");
    EXPECT_EQ(StrPrintf(buf, 4, u"%s", u"ab"), 2);
    EXPECT_EQ(u16string(buf), u"ab");

    buf[0] = u'x';
    EXPECT_EQ(StrPrintf(buf, 0, u"%s", u"abc"), 0);
    EXPECT_EQ(buf[0], u'x');

    char narrow[5];
    // The full text "1234-5678" has nine characters; four fit beside the terminator, and the
    // result counts those four.
    EXPECT_EQ(EnginePrintfA(narrow, 5, "%d-%d", 1234, 5678), 4);
    EXPECT_STREQ(narrow, "1234");
}

TEST(StrVsnprintf, ReportsOverflowAsNegative)
{
    auto print = [](char* buf, unsigned count, const char* format, ...) {
        va_list args;
        va_start(args, format);
        int result = StrVsnprintfA(buf, count, format, args);
        va_end(args);
        return result;
    };
    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(print(buf, 8, "%s", "abc"), 3);
    EXPECT_STREQ(buf, "abc");
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(print(buf, 3, "%s", "abc"), 3); // fits exactly, no terminator
    EXPECT_EQ(std::string(buf, 4), "abcx");
    EXPECT_EQ(print(buf, 2, "%s", "abc"), -1);

    auto format = [](char* buf, unsigned chars, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        unsigned result = StrFormatVA(buf, chars, fmt, args);
        va_end(args);
        return result;
    };
    EXPECT_EQ(format(buf, 4, "%s", "abcdefghij"), 10u); // the full length
    EXPECT_STREQ(buf, "abc");
    // With no buffer the call only measures: "00007" is five characters.
    EXPECT_EQ(format(nullptr, 0, "%05d", 7), 5u);
}

TEST(StrPrintf, StringWidthsSwapWithTheFormat)
{
    char16_t wide[64];
    // Plain %s and %c take the format's own width and %S and %C the other one, so their meaning
    // flips between the wide and narrow calls. The h, l and w prefixes fix the argument's width
    // whatever the format is.
    StrPrintf(wide, 64, u"%s|%S|%hs|%ls|%ws|%c|%C", u"wide", "narrow", "h", u"l", u"w", u'x', 'y');
    EXPECT_EQ(u16string(wide), u"wide|narrow|h|l|w|x|y");

    char narrow[64];
    EnginePrintfA(narrow, 64, "(%u) %S\r\n", 7u, u"log text");
    EXPECT_STREQ(narrow, "(7) log text\r\n");
    EnginePrintfA(narrow, 64, "%s|%S|%hs|%ls|%c|%C|%lc", "n", u"w", "h", u"l", 'c', u'C', u'L');
    EXPECT_STREQ(narrow, "n|w|h|l|c|C|L");

    EnginePrintfA(narrow, 64, "[%s][%S][%.2s]", (const char*)nullptr, (const char16_t*)nullptr,
               (const char*)nullptr);
    EXPECT_STREQ(narrow, "[(null)][(null)][(n]");
}

TEST(StrPrintf, TextCrossingWidthsIsUtf8)
{
    char16_t wide[32];
    StrPrintf(wide, 32, u"%S", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!");
    EXPECT_EQ(u16string(wide), u"\u00E9\u20AC\U0001F600!");
    // Malformed bytes become U+FFFD, one per bad byte, and decoding goes on.
    StrPrintf(wide, 32, u"%S",
              "a\xFF"
              "b\xE2\x28"
              "c\xC0\xAF");
    // E2 needs a continuation byte, so it alone is replaced and the 0x28 after it survives as "(".
    // C0 and AF are each bad and give one U+FFFD apiece.
    EXPECT_EQ(u16string(wide), u"a\uFFFDb\uFFFD(c\uFFFD\uFFFD");

    char narrow[32];
    EnginePrintfA(narrow, 32, "%S", u"\u00E9\u20AC\U0001F600!");
    EXPECT_STREQ(narrow, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EnginePrintfA(narrow, 32, "%S", lone);
    EXPECT_STREQ(narrow, "a\xEF\xBF\xBD"
                         "b\xEF\xBF\xBD");

    // Widths count output characters.
    EnginePrintfA(narrow, 32, "[%5S][%-4S]", u"\u00E9", u"ab");
    // U+00E9 takes two bytes in narrow output, so a width of 5 adds three spaces. In the wide case
    // below, the three-byte euro sign is one unit, and a width of 4 also adds three.
    EXPECT_STREQ(narrow, "[   \xC3\xA9][ab  ]");
    StrPrintf(wide, 32, u"[%4S]", "\xE2\x82\xAC");
    EXPECT_EQ(u16string(wide), u"[   \u20AC]");
}

TEST(StrPrintf, PrecisionNeverReadsPastIt)
{
    // Heap buffers without terminators: the address sanitizer reports any
    // read past the precision.
    char* bytes = static_cast<char*>(MEM_ALLOC(3));
    std::memcpy(bytes, "abc", 3);
    char16_t* units = static_cast<char16_t*>(MEM_ALLOC(3 * sizeof(char16_t)));
    std::memcpy(units, u"xyz", 3 * sizeof(char16_t));

    char narrow[16];
    char16_t wide[16];
    EnginePrintfA(narrow, 16, "%.3s|%.3S|%.*s", bytes, units, 2, bytes);
    EXPECT_STREQ(narrow, "abc|xyz|ab");
    StrPrintf(wide, 16, u"%.3s|%.3S", units, bytes);
    EXPECT_EQ(u16string(wide), u"xyz|abc");

    // A multi-unit character that does not fit the precision is left out whole.
    EnginePrintfA(narrow, 16, "[%.2S]", u"a\u00E9");
    // The precision counts bytes in both directions. After "a" one byte of the two is left, too
    // few for U+00E9, whether its bytes are being written here or read in the wide call below.
    EXPECT_STREQ(narrow, "[a]");
    StrPrintf(wide, 16, u"[%.2S]", "a\xC3\xA9");
    EXPECT_EQ(u16string(wide), u"[a]");
    StrPrintf(wide, 16, u"[%.1S]", "\xF0\x9F\x98\x80");
    EXPECT_EQ(u16string(wide), u"[]");
    MEM_FREE(bytes);
    MEM_FREE(units);
}

// Numbers must come out as the C library prints them, in both widths.
TEST(StrPrintf, NumbersMatchTheCLibrary)
{
    char expected[512];
    char narrow[512];
    char16_t wide[512];
// The empty u"" joins the narrow literal and makes the whole format wide, so fmt must be a string
// literal. The arguments are expanded three times and must have no side effects.
#define CHECK_FORMAT(fmt, ...)                                                                     \
    do {                                                                                           \
        std::snprintf(expected, sizeof(expected), fmt, __VA_ARGS__);                               \
        EnginePrintfA(narrow, 512, fmt, __VA_ARGS__);                                                 \
        EXPECT_STREQ(narrow, expected) << fmt;                                                     \
        StrPrintf(wide, 512, u"" fmt, __VA_ARGS__);                                                \
        EXPECT_EQ(u16string(wide), Widen(expected)) << fmt;                                        \
    } while (0)

    CHECK_FORMAT("%d|%i|%u", 0, -42, 42u);
    CHECK_FORMAT("%d|%d", INT32_MIN, INT32_MAX);
    CHECK_FORMAT("[%5d][%-5d][%05d][%+d][% d][%+05d]", 42, 42, -42, 42, 42, 7);
    // A precision of 0 prints no digits for the value 0, so the last two fields are empty and five
    // spaces.
    CHECK_FORMAT("[%.3d][%8.3d][%-8.3d][%.0d][%5.0d]", 7, -7, 7, 0, 0);
    CHECK_FORMAT("[%x][%X][%#x][%#X][%#x][%o][%#o][%#o][%#.0o]", 255u, 255u, 255u, 255u, 0u, 8u, 8u,
                 0u, 0u);
    CHECK_FORMAT("[%#010x][%-#10x][%#.5x]", 255u, 255u, 255u);
    CHECK_FORMAT("[%lld][%llu][%llx][%ld][%lu]", -1234567890123LL, 18446744073709551615ULL,
                 0xFEDCBA9876543210ULL, -5L, 5UL);
    // The prefixes narrow the value first: 300 becomes 44 in 8 bits, and 70000 becomes 4464 in 16.
    CHECK_FORMAT("[%hhd][%hhu][%hd][%hu]", 300, 300, 70000, 70000);
    CHECK_FORMAT("[%zu][%zd][%jd][%td]", size_t(77), ptrdiff_t(-77), intmax_t(-9), ptrdiff_t(9));
    // A negative width argument means left-justify: -6, 3, 4 prints "004" and three spaces.
    CHECK_FORMAT("[%*d][%-*d][%.*d][%*.*d]", 6, 1, 6, 2, 4, 3, -6, 3, 4);
    CHECK_FORMAT("[%.*d]", -1, 42); // a negative precision counts as none

    // 2.675 is stored slightly below its decimal value and prints as 2.67; 2.5 is an exact tie and
    // rounds to the even 2.
    CHECK_FORMAT("[%f][%.2f][%.0f][%#.0f][%10.3f][%-10.1f][%+08.2f][% f]", 3.14159, 2.675, 2.5, 2.0,
                 -1.5, 1.25, 3.5, 1.0);
    CHECK_FORMAT("[%e][%.3E][%.0e][%#.0e][%12.4e][%e]", 12345.678, 0.000123, 5.0, 5.0, -1e-300,
                 0.0);
    CHECK_FORMAT("[%g][%G][%g][%g][%g][%.3g][%.0g][%#g][%#.3g][%#g]", 100000.0, 1e-5, 1e6, 0.0001,
                 123.456, 1234.5, 0.5, 1.0, 1234.5, 0.0001);
    // Rounding comes before the choice of style: 9.9999999 to six digits carries over to 10.
    CHECK_FORMAT("[%g][%g][%.10g][%.17g]", 9.9999999, 1e100, 1.0 / 3, 0.1);
    CHECK_FORMAT("[%a][%A][%.2a][%#a]", 1.0, 3.0, 0.1, 2.0);
    // The 0 flag does not apply to infinities, which are padded with spaces.
    CHECK_FORMAT("[%f][%F][%8.2f][%-8e][%08g][%+f]", HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL,
                 HUGE_VAL, HUGE_VAL);
    CHECK_FORMAT("[%f][%e][%.0f]", 1e300, 1e-320, 0.5);
    CHECK_FORMAT("[%Lf][%Lg]", 1.5L, 2.5L);
    CHECK_FORMAT("[%.40f]", 1.0 / 3);
#undef CHECK_FORMAT

    // NaN is checked against fixed text because the C standard leaves a library some freedom in
    // spelling it, such as a sign.
    EnginePrintfA(narrow, 512, "%f|%F", std::nan(""), std::nan(""));
    EXPECT_STREQ(narrow, "nan|NAN");
}

TEST(StrPrintf, PointersLiteralsAndUnsupportedConversions)
{
    char narrow[64];
    EnginePrintfA(narrow, 64, "%p", reinterpret_cast<void*>(0xABCDEF));
    EXPECT_STREQ(narrow, "0000000000ABCDEF");

    // %n writes nothing; its pointer is passed over so later arguments stay in place.
    int written = -7;
    EnginePrintfA(narrow, 64, "%d%n%d", 1, &written, 2);
    EXPECT_STREQ(narrow, "12");
    EXPECT_EQ(written, -7);

    // Text that is not a conversion stands as written.
    EnginePrintfA(narrow, 64, "%y|%5k|100%%|50%", 1);
    // Unknown conversions are copied with their width and a lone % at the end stays, while %%
    // gives a single one.
    EXPECT_STREQ(narrow, "%y|%5k|100%|50%");

    char16_t wide[64];
    StrPrintf(wide, 64, u"%I64d|%I32u|%Iu|%wc", (long long)-5, 6u, size_t(7), u'w');
    EXPECT_EQ(u16string(wide), u"-5|6|7|w");

    // A character 0 is printed as one character.
    EXPECT_EQ(EnginePrintfA(narrow, 64, "a%cb", 0), 3);
}
