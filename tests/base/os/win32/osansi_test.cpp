/*
 * Checks calls that take UTF-16 names with backslashes and carry them out on a POSIX file system,
 * from path conversion and attributes to listing, moving and the user's folders. Tests that need
 * files create them by POSIX name in a test folder and then reach them by their backslash name, so
 * both forms must lead to the same file. Failure shows in the return value and, in several cases,
 * in errno, which has to be read before another call can change it.
 */
#include "base/os/win32/osansi.h"
#include "ostestdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

TEST(OsPathToPosix, TurnsSeparatorsAtTheBoundary)
{
    char posix[OS_POSIX_PATH_BYTES];
    ASSERT_TRUE(OsPathToPosix(posix, u"\\home\\u\\caf\u00e9.txt", sizeof(posix)));
    EXPECT_EQ(std::string(posix), "/home/u/caf\xc3\xa9.txt");
    // The limit counts bytes with the terminator: "/abcdef" needs 8, so 4 is refused instead of
    // cutting the path short.
    EXPECT_FALSE(OsPathToPosix(posix, u"\\abcdef", 4));
    EXPECT_EQ(errno, ENAMETOOLONG);

    char16_t wide[MAX_PATH];
    OsPathFromPosix(wide, "/home/u/caf\xc3\xa9.txt", MAX_PATH);
    EXPECT_EQ(std::u16string(wide), u"\\home\\u\\caf\u00e9.txt");
}

TEST(OsGetFullPathName, LongSourcesAroundTheLimitNeverWritePastTheResult)
{
    // Sources of up to 521 characters are taken; a bare drive, server or share
    // gains a separator, so its result is one character longer than the source.
    struct Kind
    {
        // A source is the prefix plus a tail of "x"; the result is resultPrefix, the same tail and
        // resultSuffix. "C:xx" becomes "C:\xx", and "\\srv\xx" becomes "\\srv\xx\". A path from
        // the root stays as it is.
        std::u16string prefix;
        std::u16string resultPrefix;
        std::u16string resultSuffix;
    } kinds[] = {
        {u"C:", u"C:\\", u""},
        {u"\\\\", u"\\\\", u"\\"},
        {u"\\\\srv\\", u"\\\\srv\\", u"\\"},
        {u"\\", u"\\", u""},
    };
    for (const Kind& kind : kinds) {
        for (unsigned total = 515; total <= 526; ++total) {
            // Pads the source to exactly total characters. For "C:" and 521 the tail is 519 long
            // and the result 522; at 522 the source is refused.
            std::u16string tail(total - kind.prefix.size(), u'x');
            std::u16string source = kind.prefix + tail;
            char16_t dest[1024];
            // A marker that shows whether a refused call really writes an empty string, and
            // doesn't just leave the buffer alone.
            dest[0] = u'?';
            // The buffer has room for each result tried here, so a refusal comes from the length
            // of the source.
            unsigned length = OsGetFullPathName(dest, source.c_str(), 1024);
            if (total <= 521) {
                std::u16string expected = kind.resultPrefix + tail + kind.resultSuffix;
                EXPECT_EQ(length, expected.size()) << total;
                EXPECT_EQ(std::u16string(dest), expected) << total;
            } else {
                EXPECT_EQ(length, 0u) << total;
                EXPECT_EQ(dest[0], 0) << total;
            }
        }
    }
}

TEST(OsFileAttributes, KindsAndReadOnly)
{
    CTestDir dir;
    dir.WriteFile("plain");
    dir.WriteFile(".hidden");
    dir.MakeDir("folder");
    ASSERT_EQ(symlink(dir.Posix("folder").c_str(), dir.Posix("link").c_str()), 0);

    EXPECT_EQ(OsGetFileAttributes(dir.Path(u"plain").c_str()), OS_FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(OsGetFileAttributes(dir.Path(u".hidden").c_str()), OS_FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(OsGetFileAttributes(dir.Path(u"folder").c_str()), OS_FILE_ATTRIBUTE_DIRECTORY);
    // A link takes the kind of its target and is marked as a link as well.
    EXPECT_EQ(OsGetFileAttributes(dir.Path(u"link").c_str()),
              OS_FILE_ATTRIBUTE_DIRECTORY | OS_FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(OsGetFileAttributes(dir.Path(u"missing").c_str()), OS_INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(OsSetFileAttributes(dir.Path(u"plain").c_str(), OS_FILE_ATTRIBUTE_READONLY));
    // Read-only replaces the normal attribute instead of joining it; normal stands only where no
    // other attribute applies.
    EXPECT_EQ(OsGetFileAttributes(dir.Path(u"plain").c_str()), OS_FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(OsSetFileAttributes(dir.Path(u"plain").c_str(), OS_FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(OsGetFileAttributes(dir.Path(u"plain").c_str()), OS_FILE_ATTRIBUTE_NORMAL);
}

TEST(OsFileCalls, MoveNeverReplacesAndDeleteNeverTakesAFolder)
{
    CTestDir dir;
    dir.WriteFile("a", "first");
    dir.WriteFile("b", "second");
    // POSIX rename would silently replace "b", so the call has to refuse an existing target
    // itself.
    EXPECT_FALSE(OsMoveFile(dir.Path(u"a").c_str(), dir.Path(u"b").c_str()));
    EXPECT_EQ(errno, EEXIST);
    // Also shows that the refused move left "a" in place.
    EXPECT_TRUE(OsMoveFile(dir.Path(u"a").c_str(), dir.Path(u"c").c_str()));
    EXPECT_EQ(OsGetFileAttributes(dir.Path(u"a").c_str()), OS_INVALID_FILE_ATTRIBUTES);

    dir.MakeDir("folder");
    EXPECT_FALSE(OsDeleteFile(dir.Path(u"folder").c_str()));
    EXPECT_TRUE(OsDeleteFile(dir.Path(u"c").c_str()));
    EXPECT_TRUE(OsRemoveDirectory(dir.Path(u"folder").c_str()));
    // A null folder ends the process. The death test runs the call in a child process and looks
    // for "dir" in its error output.
    EXPECT_DEATH(OsSetCurrentDirectory(nullptr), "dir");
}

TEST(OsGetDiskFreeSpace, OfAnExistingFolder)
{
    CTestDir dir;
    EXPECT_GT(OsGetDiskFreeSpace(dir.Path().c_str()), 0u);
    EXPECT_EQ(OsGetDiskFreeSpace(dir.Path(u"missing").c_str()), 0u);
}

TEST(OsMatchWildcard, Patterns)
{
    struct Case
    {
        // "*.*" also matches a name without a dot, as on Windows, and "?" needs exactly one
        // character. For "abcbc" and "a*bc" the star can't stop at the first "bc", which would
        // leave "bc" over; the matcher has to go back and let the star take it.
        const char16_t *name, *pattern;
        bool match;
    } cases[] = {
        {u"readme.txt", u"*.txt", true},
        {u"README.TXT", u"*.txt", true},
        {u"readme.txt", u"*.dat", false},
        {u"noext", u"*.*", true},
        {u"a.b.c", u"*.c", true},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"abcbc", u"a*bc", true},
        {u"abcbd", u"a*bc", false},
        {u"x", u"*", true},
        {u"", u"*", true},
        {u"file", u"file", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsMatchWildcard(c.name, c.pattern), c.match);
}

TEST(OsFindFirstFile, ListsMatchingEntries)
{
    CTestDir dir;
    dir.WriteFile("one.txt", "12345");
    dir.WriteFile("TWO.TXT");
    dir.WriteFile("three.dat");
    dir.MakeDir("sub.txt");

    OsFindData data;
    std::vector<std::u16string> names;
    OsFind* find = OsFindFirstFile(dir.Path(u"*.txt").c_str(), &data);
    ASSERT_NE(find, nullptr);
    // The first call already fills data, so the entry is used before the next one is asked for.
    do {
        names.push_back(data.name);
        if (names.back() == u"one.txt") {
            EXPECT_EQ(data.size, 5u);
            EXPECT_EQ(data.attributes, OS_FILE_ATTRIBUTE_NORMAL);
            // Windows file times count steps of 100 ns from 1601. The 400 years up to 2001 are
            // 146097 days of 864000000000 steps, which gives this number.
            EXPECT_GT(data.lastWriteTime, 126227808000000000ull); // after 2001
        }
        if (names.back() == u"sub.txt") {
            EXPECT_EQ(data.attributes, OS_FILE_ATTRIBUTE_DIRECTORY);
        }
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
    // A folder is listed in no fixed order, so the names are sorted first; capitals come before
    // small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"TWO.TXT", u"one.txt", u"sub.txt"}));

    EXPECT_EQ(OsFindFirstFile(dir.Path(u"*.none").c_str(), &data), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(OsFindFirstFile(dir.Path(u"missing\\*").c_str(), &data), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(OsGetUserFolder, XdgFoldersAndTheirFallbacks)
{
    CTestDir dir;
    CEnvOverride home("HOME", dir.Posix().c_str());
    // XDG folders must be absolute paths, so this value is passed over and the data folder falls
    // back to ".local/share" under HOME.
    CEnvOverride data("XDG_DATA_HOME", "relative/is/ignored");
    CEnvOverride cache("XDG_CACHE_HOME", dir.Posix("cache").c_str());
    char16_t folder[MAX_PATH];

    ASSERT_TRUE(OsGetUserFolder(OS_FOLDER_DATA, folder, MAX_PATH, false));
    EXPECT_EQ(std::u16string(folder), dir.Path(u".local\\share"));
    ASSERT_TRUE(OsGetUserFolder(OS_FOLDER_CACHE, folder, MAX_PATH, true));
    EXPECT_EQ(std::u16string(folder), dir.Path(u"cache"));

    // A runtime folder that others can read is not used.
    dir.MakeDir("run");
    chmod(dir.Posix("run").c_str(), 0755);
    {
        // The block limits this override, so it's gone before the same variable is set again
        // below.
        CEnvOverride runtime("XDG_RUNTIME_DIR", dir.Posix("run").c_str());
        ASSERT_TRUE(OsGetUserFolder(OS_FOLDER_RUNTIME, folder, MAX_PATH, false));
        EXPECT_EQ(std::u16string(folder), dir.Path(u"cache\\tallowin-runtime"));
        struct stat st;
        ASSERT_EQ(stat(dir.Posix("cache/tallowin-runtime").c_str(), &st), 0);
        // The replacement folder must be open to its owner alone, the very thing the refused
        // folder lacked.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // The same folder is accepted once group and others have no access: only its mode has changed.
    chmod(dir.Posix("run").c_str(), 0700);
    CEnvOverride runtime("XDG_RUNTIME_DIR", dir.Posix("run").c_str());
    ASSERT_TRUE(OsGetUserFolder(OS_FOLDER_RUNTIME, folder, MAX_PATH, false));
    EXPECT_EQ(std::u16string(folder), dir.Path(u"run"));

    // Four characters can't hold the path, which must give a failure and not a shortened folder.
    EXPECT_FALSE(OsGetUserFolder(OS_FOLDER_CONFIG, folder, 4, false));
}
