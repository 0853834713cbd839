/*
 * Checks conversion between UTF-16 and UTF-8, then the system error text and the command line.
 * Sizes passed in count the terminator, while returned lengths leave it out. Text that does not
 * fit is cut at a whole character, so the output stays well formed.
 */
#include "base/os/win32/osstr.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

TEST(StrWideToAnsi, EncodesUtf8WithSurrogatePairs)
{
    // a, e acute, euro sign, and U+1F600 as a surrogate pair.
    const char16_t text[] = u"a\u00e9\u20ac\U0001F600";
    char out[32];
    // The characters take 1 + 2 + 3 + 4 = 10 bytes.
    EXPECT_EQ(StrWideToAnsi(out, text, sizeof(out)), 10u);
    EXPECT_EQ(std::string(out), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(StrWideToAnsiBytes(text), 10u);

    char16_t back[32];
    EXPECT_EQ(StrAnsiToWide(back, out, 32), 5u);
    EXPECT_EQ(std::u16string(back), text);
}

TEST(StrWideToAnsi, CutsBeforeACharacterThatDoesNotFitWhole)
{
    char out[8] = "zzzzzzz";
    EXPECT_EQ(StrWideToAnsi(out, u"abc", 1), 0u);
    EXPECT_EQ(out[0], 0);
    // With size 0 there is no room even for a terminator, and the result is still 0.
    EXPECT_EQ(StrWideToAnsi(out, u"abc", 0), 0u);

    EXPECT_EQ(StrWideToAnsi(out, u"a\u20ac", 4), 1u); // the euro sign needs 3 more bytes
    EXPECT_EQ(std::string(out), "a");
    // One byte for a, three for the euro sign and one for the terminator make exactly 5.
    EXPECT_EQ(StrWideToAnsi(out, u"a\u20ac", 5), 4u);

    char16_t wide[4];
    EXPECT_EQ(StrAnsiToWide(wide, "a\xf0\x9f\x98\x80", 3), 1u); // the pair needs 2 units
    EXPECT_EQ(std::u16string(wide), u"a");
}

TEST(StrAnsiToWide, InvalidBytesBecomeReplacementCharacters)
{
    // Each rejected byte gives its own U+FFFD, so the four bytes starting with F5 give four.
    // Surrogates encoded as three bytes apiece are let through and form a pair again.
    struct Case
    {
        const char* text;
        std::u16string wide;
    } cases[] = {
        {"a\x80z", u"a\ufffdz"},                           // stray continuation byte
        {"\xc3", u"\ufffd"},                               // cut short by the end
        {"\xc0\xaf", u"\ufffd\ufffd"},                     // overlong form of '/'
        {"\xf5\x80\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"}, // beyond U+10FFFF
        {"\xed\xa0\xbd\xed\xb8\x80", u"\xd83d\xde00"},     // surrogates one by one
    };
    for (const Case& c : cases) {
        char16_t out[16];
        StrAnsiToWide(out, c.text, 16);
        EXPECT_EQ(std::u16string(out), c.wide) << c.text;
    }
}

TEST(StrWideToAnsi, ArgumentChecks)
{
    char out[4];
    // The second argument is a pattern matched against the child's error output, hence the escaped
    // parentheses.
    EXPECT_DEATH(StrWideToAnsi(out, u"a", unsigned(-1)), "destChars != \\(unsigned\\)-1");
    EXPECT_DEATH(StrWideToAnsi(nullptr, u"a", 4), "dest != NULL");
}

TEST(OsGetErrorText, GivesTheSystemMessageOnOneLine)
{
    char16_t text[128];
    OsGetErrorText(ENOENT, text, 128);
    EXPECT_EQ(std::u16string(text), u"No such file or directory");
    EXPECT_DEATH(OsGetErrorText(ENOENT, text, 0), "chars");
}

TEST(OsGetCommandLine, HoldsTheProgram)
{
    // Depends on the test binary being started under a name or path that contains test_os.
    std::u16string line = OsGetCommandLine();
    EXPECT_NE(line.find(u"test_os"), std::u16string::npos);
}
