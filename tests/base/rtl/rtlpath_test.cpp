/*
 * Checks the path helpers that split, join and change the extension of UTF-16 paths. Tables of
 * function pointers run several helpers through one loop, and the remaining cases cover reuse of
 * the source buffer, cut results, the running program's folder and fatal arguments. Results use
 * backslashes even where the input has forward slashes.
 */
#include "base/rtl/rtlpath.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

#include <gtest/gtest.h>

#include <string>

using std::u16string;

TEST(Path, ExtensionsFoldersAndNames)
{
    char16_t buf[MAX_PATH];
    struct
    {
        void (*op)(char16_t*, const char16_t*, const char16_t*, unsigned);
        const char16_t* src;
        // The extension may come with or without its dot, and an empty one removes the last
        // extension: y.tar.gz becomes y.tar.
        const char16_t* ext;
        const char16_t* expected;
    } extCases[] = {
        {PathSetDefaultExt, u"a/b", u"txt", u"a\\b.txt"},
        {PathSetDefaultExt, u"a\\b.dat", u"txt", u"a\\b.dat"},
        {PathSetDefaultExt, u"a\\b", u".txt", u"a\\b.txt"},
        {PathSetDefaultExt, u"a.d\\b", u"txt", u"a.d\\b.txt"}, // the dot must follow the folder
        {PathSetExt, u"dir\\file.old", u".new", u"dir\\file.new"},
        {PathSetExt, u"dir\\file", u"new", u"dir\\file.new"},
        {PathSetExt, u"C:\\x\\y.tar.gz", u"", u"C:\\x\\y.tar"},
    };
    for (const auto& c : extCases) {
        c.op(buf, c.src, c.ext, MAX_PATH);
        // The source is printed as an address because standard narrow streams do not print
        // char16_t text.
        EXPECT_EQ(u16string(buf), c.expected) << (const void*)c.src;
    }

    struct
    {
        void (*op)(char16_t*, const char16_t*, unsigned);
        const char16_t* src;
        // PathGetDir keeps the final separator, or the drive colon in "C:", so a name can be
        // appended directly.
        const char16_t* expected;
    } cases[] = {
        {PathRemoveExt, u"C:\\x\\y.tar.gz", u"C:\\x\\y.tar"},
        {PathRemoveExt, u"\\x/y", u"\\x\\y"},
        {PathGetDir, u"file.txt", u""},
        {PathGetDir, u"\\a\\b\\c.txt", u"\\a\\b\\"},
        {PathGetDir, u"C:c.txt", u"C:"},
        {PathGetDir, u"\\\\server\\share\\f.txt", u"\\\\server\\share\\"},
        {PathGetFilename, u"\\a\\b\\c.txt", u"c.txt"},
        {PathGetFilename, u"\\a\\b\\", u""},
    };
    for (const auto& c : cases) {
        c.op(buf, c.src, MAX_PATH);
        EXPECT_EQ(u16string(buf), c.expected) << (const void*)c.src;
    }

    // A separator is added only when the folder lacks one, and an empty folder adds none.
    PathAddFilename(buf, u"\\a\\b", u"c.txt", MAX_PATH);
    EXPECT_EQ(u16string(buf), u"\\a\\b\\c.txt");
    PathAddFilename(buf, u"\\a\\b/", u"c", MAX_PATH);
    EXPECT_EQ(u16string(buf), u"\\a\\b\\c");
    PathAddFilename(buf, u"", u"c", MAX_PATH);
    EXPECT_EQ(u16string(buf), u"c");
}

TEST(Path, DestinationMayBeTheSourceAndResultsAreCut)
{
    char16_t buf[MAX_PATH];
    StrCopy(buf, u"\\data\\model.mdl", MAX_PATH);
    // Each call reads and writes the same buffer, so every step builds on the result before it.
    PathSetExt(buf, buf, u"tex", MAX_PATH);
    EXPECT_EQ(u16string(buf), u"\\data\\model.tex");
    PathGetDir(buf, buf, MAX_PATH);
    EXPECT_EQ(u16string(buf), u"\\data\\");
    PathAddFilename(buf, buf, u"x.bin", MAX_PATH);
    EXPECT_EQ(u16string(buf), u"\\data\\x.bin");

    // Six characters hold five and the terminator, so the folder "\abcdef\" is cut to "\abcd".
    char16_t small[6];
    PathGetDir(small, u"\\abcdef\\g", 6);
    EXPECT_EQ(u16string(small), u"\\abcd");
}

TEST(Path, ProgramFolder)
{
    char16_t program[MAX_PATH];
    char16_t dir[MAX_PATH];
    PathGetProgramPath(program, MAX_PATH);
    PathGetProgramDir(dir, MAX_PATH);
    // An empty folder must stop the test here, since length - 1 below would wrap around.
    ASSERT_TRUE(dir[0]);
    unsigned length = StrLen(dir);
    EXPECT_EQ(dir[length - 1], u'\\');
    EXPECT_EQ(StrCmp(program, dir, length), 0);
    // The folder is a prefix of the program path, and no separator follows it, so it is the
    // innermost folder.
    EXPECT_EQ(StrChr(program + length, u'\\'), nullptr);
}

TEST(Path, BadArgumentsAreFatal)
{
    char16_t buf[MAX_PATH] = u"a.b";
    EXPECT_EXIT(PathGetDir(nullptr, u"a", MAX_PATH), testing::ExitedWithCode(1), "dst");
    EXPECT_EXIT(PathGetDir(buf, nullptr, MAX_PATH), testing::ExitedWithCode(1), "src");
    EXPECT_EXIT(PathGetDir(buf, u"a", 0), testing::ExitedWithCode(1), "dstChars");
    // The destination may be the source, but never the extension.
    EXPECT_EXIT(PathSetExt(buf, u"a", buf, MAX_PATH), testing::ExitedWithCode(1), "dst != ext");
}
