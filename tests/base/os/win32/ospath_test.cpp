/*
 * Checks the path helpers: those that split, join, normalise and relate path strings, and those
 * that create, remove, list and find real files and folders. The string tests run tables of inputs
 * with their exact results. The disk tests work in a CTestDir, whose Path gives the backslashed
 * UTF-16 form for the helpers and whose Posix gives the form for the system calls that set up and
 * check the outcome. The current folder and the environment are shared by the whole process, so a
 * test that changes them puts them back.
 */
#include "base/os/win32/ospath.h"
#include "base/os/win32/osansi.h"
#include "ostestdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::u16string Cwd()
{
    char16_t cwd[MAX_PATH];
    EXPECT_TRUE(OsGetCurrentDirectory(cwd, MAX_PATH));
    return cwd;
}

std::u16string FullPath(const char16_t* path)
{
    char16_t out[MAX_PATH];
    // Turns a refusal into a text that no expected path equals, so that tables can list it like
    // any other result.
    return PathFromString(out, path, MAX_PATH) ? std::u16string(out) : u"<false>";
}

// stat follows symbolic links, so a link to a folder counts as a folder too.
bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(PathSplit, PartsOfPaths)
{
    // A server and share together form the drive part, and the folder part keeps its closing
    // separator. The extension starts at the last dot of the file name: "b.c.d" splits into "b.c"
    // and ".d", the dot in the folder "a.b" does not count, and ".profile" is all extension.
    struct Case
    {
        const char16_t* path;
        const char16_t *drive, *dir, *fname, *ext;
    } cases[] = {
        {u"\\\\server\\share\\dir\\file.txt", u"\\\\server\\share", u"\\dir\\", u"file", u".txt"},
        {u"//server/share", u"//server/share", u"", u"", u""},
        {u"C:\\a\\b.c.d", u"C:", u"\\a\\", u"b.c", u".d"},
        {u"a.b\\c", u"", u"a.b\\", u"c", u""},
        {u"\\home\\u\\.profile", u"", u"\\home\\u\\", u"", u".profile"},
        {u"name", u"", u"", u"name", u""},
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        char16_t drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], fname[PATH_PART_CHARS],
            ext[PATH_PART_CHARS];
        PathSplit(c.path, drive, dir, fname, ext);
        EXPECT_EQ(std::u16string(drive), c.drive) << "drive";
        EXPECT_EQ(std::u16string(dir), c.dir) << "dir";
        EXPECT_EQ(std::u16string(fname), c.fname) << "fname";
        EXPECT_EQ(std::u16string(ext), c.ext) << "ext";

        // Joined again it gives the path back (with backslashes).
        char16_t joined[MAX_PATH];
        PathMake(joined, MAX_PATH, drive, dir, fname, ext);
        // Slashes are expected back as backslashes, except in a path that starts with "//": its
        // drive part is returned as it was written.
        std::u16string expected = c.path;
        for (char16_t& ch : expected)
            ch = ch == u'/' && expected.find(u"//") != 0 ? u'\\' : ch;
        EXPECT_EQ(std::u16string(joined), expected);
    }
    // Outputs may be null; a part longer than its buffer is cut.
    PathSplit(u"a\\b.c", nullptr, nullptr, nullptr, nullptr);
    std::u16string longName(400, u'n');
    char16_t fname[PATH_PART_CHARS];
    PathSplit(longName.c_str(), nullptr, nullptr, fname, nullptr);
    // One unit of the buffer goes to the terminator, so PATH_PART_CHARS - 1 characters remain of
    // the 400.
    EXPECT_EQ(std::u16string(fname), longName.substr(0, PATH_PART_CHARS - 1));
}

TEST(PathMake, JoinsParts)
{
    // A separator or dot is added only where the parts lack one: "txt" gains its dot and ".z"
    // keeps its own, while "\x" and "\y" join with a single backslash. Null and empty parts add
    // nothing, and slashes inside a part become backslashes.
    struct Case
    {
        const char16_t *drive, *dir, *fname, *ext, *path;
    } cases[] = {
        {nullptr, u"a/b", u"file", u"txt", u"a\\b\\file.txt"},
        {u"C:", u"\\x", u"\\y", u".z", u"C:\\x\\y.z"},
        {u"", u"", u"name", u"", u"name"},
        {nullptr, u"dir\\", nullptr, nullptr, u"dir\\"},
        {nullptr, nullptr, u"sub/file", u"e", u"sub\\file.e"},
    };
    for (const Case& c : cases) {
        char16_t path[MAX_PATH];
        EXPECT_EQ(PathMake(path, MAX_PATH, c.drive, c.dir, c.fname, c.ext), 0);
        EXPECT_EQ(std::u16string(path), c.path);
    }
    char16_t small[6];
    PathMake(small, 6, nullptr, u"abc", u"def", u"g");
    // The whole result would be "abc\def.g"; six units hold five characters of it and the
    // terminator.
    EXPECT_EQ(std::u16string(small), u"abc\\d");

    char16_t path[MAX_PATH] = u"x";
    // The output may not double as an input, and the drive may not end in a separator. Both are
    // assertions, and the patterns match their text, so rewording a condition in PathMake breaks
    // these lines.
    EXPECT_DEATH(PathMake(path, MAX_PATH, nullptr, path, nullptr, nullptr), "path != dir");
    EXPECT_DEATH(PathMake(path, MAX_PATH, u"C:\\", nullptr, nullptr, nullptr),
                 "!IsSlash\\(path\\[-1\\]\\)");
}

TEST(PathFindFilename, FileNameAndExtensionPositions)
{
    // The name begins after the last separator or after the drive, so "C:file.txt" gives
    // "file.txt", while a bare server and share has no name at all. A missing extension is an
    // empty string, not null.
    struct Case
    {
        const char16_t* path;
        const char16_t* name;
        const char16_t* ext;
    } cases[] = {
        {u"\\a\\b.c\\d", u"d", u""},           {u"x.tar.gz", u"x.tar.gz", u".gz"},
        {u"C:file.txt", u"file.txt", u".txt"}, {u"a/b/", u"", u""},
        {u"\\\\srv\\shr", u"", u""},           {u"\\\\srv\\shr\\f.e", u"f.e", u".e"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(PathFindFilename(c.path)), c.name) << "name";
        EXPECT_EQ(std::u16string(PathFindExt(c.path)), c.ext) << "ext";
    }
}

TEST(PathIsRelative, EmptyAndPlainPathsAreRelative)
{
    EXPECT_TRUE(PathIsRelative(u""));
    EXPECT_TRUE(PathIsRelative(u"a\\b"));
    EXPECT_TRUE(PathIsRelative(u".\\a"));
    EXPECT_FALSE(PathIsRelative(u"\\a"));
    EXPECT_FALSE(PathIsRelative(u"/a"));
    // A drive alone is enough to make a path not relative.
    EXPECT_FALSE(PathIsRelative(u"C:"));
    EXPECT_DEATH(PathIsRelative(nullptr), "src");
}

TEST(PathFromString, NormalisesFullPaths)
{
    std::u16string cwd = Cwd();
    // ".." cannot climb above the root, be it a backslash, a drive or a server and share:
    // "\..\..\x" gives "\x" and "C:\a\..\..\b" gives "C:\b". Repeated separators collapse and a
    // closing one is kept. A relative path goes behind the current folder, whose backslash is not
    // doubled when that folder is the root itself. An empty path is refused.
    struct Case
    {
        const char16_t* path;
        std::u16string full;
    } cases[] = {
        {u"\\a\\.\\b\\..\\c\\", u"\\a\\c\\"},
        {u"/a//b/./c", u"\\a\\b\\c"},
        {u"\\..\\..\\x", u"\\x"},
        {u"/", u"\\"},
        {u"//", u"\\"},
        {u"\\a\\..", u"\\"},
        {u"\\\\srv\\shr\\..\\x", u"\\\\srv\\shr\\x"},
        {u"C:\\a\\..\\..\\b", u"C:\\b"},
        {u"x\\y", (cwd == u"\\" ? u"" : cwd) + u"\\x\\y"},
        {u".", cwd},
        {u"", u"<false>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FullPath(c.path), c.full);

    // A full path normalises to itself, so that the file layer, which checks
    // that it does, never meets one that does not (a colon after a separator
    // is a name, not a drive).
    const char16_t* stable[] = {u"\\\\\\:", u"\\:", u"/:/x", u"\\\\:", u"C:", u"\\a:b\\c"};
    for (const char16_t* p : stable) {
        // The first pass may change the spelling; what counts is that a second pass changes
        // nothing more.
        std::u16string once = FullPath(p);
        EXPECT_EQ(FullPath(once.c_str()), once) << std::string(once.begin(), once.end());
    }

    // In place, and refused when the result does not fit.
    char16_t path[MAX_PATH] = u"\\a\\b\\..";
    // Source and output are the same buffer here, which PathFromString has to allow.
    ASSERT_TRUE(PathFromString(path, path, MAX_PATH));
    EXPECT_EQ(std::u16string(path), u"\\a");
    // "\abcdef" needs eight units with its terminator. On refusal the output is emptied, not left
    // with a cut path.
    EXPECT_FALSE(PathFromString(path, u"\\abcdef", 5));
    EXPECT_EQ(path[0], 0);
    std::u16string tooLong = u"\\" + std::u16string(300, u'x');
    EXPECT_EQ(FullPath(tooLong.c_str()), u"<false>");
}

TEST(GetDir, JoinsWithTheBaseFolderWithoutChangingTheCurrentFolder)
{
    CTestDir dir;
    dir.MakeDir("sub");
    std::u16string before = Cwd();
    // If the two folders were the same, the test could not tell which of them the relative path
    // was joined to.
    ASSERT_NE(before, dir.Path());

    char16_t out[MAX_PATH];
    ASSERT_TRUE(GetDir(out, u"sub\\..\\f.txt", MAX_PATH, dir.Path().c_str()));
    EXPECT_EQ(std::u16string(out), dir.Path(u"f.txt"));
    // A base that already ends in a backslash must not lead to a doubled one.
    ASSERT_TRUE(GetDir(out, u"x", MAX_PATH, (dir.Path() + u"\\").c_str()));
    EXPECT_EQ(std::u16string(out), dir.Path(u"x"));
    // A full path ignores the base folder but is still normalised.
    ASSERT_TRUE(GetDir(out, u"\\abs\\.\\p", MAX_PATH, dir.Path().c_str()));
    EXPECT_EQ(std::u16string(out), u"\\abs\\p");
    EXPECT_EQ(Cwd(), before);

    // The base folder must exist as a folder.
    dir.WriteFile("file");
    // Both a missing base and a base that is a plain file are refused.
    EXPECT_FALSE(GetDir(out, u"x", MAX_PATH, dir.Path(u"missing").c_str()));
    EXPECT_EQ(out[0], 0);
    EXPECT_FALSE(GetDir(out, u"x", MAX_PATH, dir.Path(u"file").c_str()));
}

TEST(PathCreateDirectory, ResultsAndFlags)
{
    CTestDir dir;
    std::u16string nested = dir.Path(u"a\\b\\c");

    // Without flag 1 a missing parent makes it fail.
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), 0), PATH_CREATE_FAILED);
    // With PATH_CREATE_SYSTEM_ERROR the result is the errno value in place of a PATH_CREATE code.
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_SYSTEM_ERROR), ENOENT);

    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_ALL), PATH_CREATE_OK);
    EXPECT_TRUE(IsDir(dir.Posix("a/b/c")));
    // An existing folder counts as success unless PATH_CREATE_FAIL_EXISTS is given.
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_ALL), PATH_CREATE_OK);
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_ALL | PATH_CREATE_FAIL_EXISTS),
              PATH_CREATE_DIR_EXISTS);
    EXPECT_EQ(
        PathCreateDirectory(nested.c_str(), PATH_CREATE_FAIL_EXISTS | PATH_CREATE_SYSTEM_ERROR),
        EEXIST);
    EXPECT_EQ(PathCreateDirectory((nested + u"\\").c_str(), 0), PATH_CREATE_OK);

    dir.WriteFile("file");
    // A plain file in the way has its own result, even without flags.
    EXPECT_EQ(PathCreateDirectory(dir.Path(u"file").c_str(), 0), PATH_CREATE_FILE_EXISTS);

    // Flag 8: the path names a file whose folder is made.
    EXPECT_EQ(PathCreateDirectory(dir.Path(u"x\\y\\data.bin").c_str(),
                                  PATH_CREATE_ALL | PATH_CREATE_FILE_PATH),
              PATH_CREATE_OK);
    EXPECT_TRUE(IsDir(dir.Posix("x/y")));
    // The last part is taken as a file name, so no folder may appear under it.
    EXPECT_FALSE(IsDir(dir.Posix("x/y/data.bin")));

    if (geteuid() != 0) { // the superuser is never denied
        dir.MakeDir("locked");
        // 0500 lets the owner list and enter the folder but not create anything in it.
        chmod(dir.Posix("locked").c_str(), 0500);
        EXPECT_EQ(PathCreateDirectory(dir.Path(u"locked\\in").c_str(), 0),
                  PATH_CREATE_ACCESS_DENIED);
    }
}

TEST(PathRemoveDirectory, RemovesEmptyRealFoldersAndTheirParents)
{
    CTestDir dir;
    dir.MakeDir("keep");
    dir.WriteFile("keep/file");
    dir.MakeDir("keep/a");
    dir.MakeDir("keep/a/b");

    EXPECT_FALSE(PathRemoveDirectory(dir.Path(u"keep").c_str(), 0)); // not empty
    // The last part, "file", is dropped as a file name. Then b goes, then a, and the climb ends at
    // keep, which is not empty. The call still succeeds, since the folder it was asked for is
    // gone.
    EXPECT_TRUE(PathRemoveDirectory(dir.Path(u"keep\\a\\b\\file").c_str(),
                                    PATH_CREATE_ALL | PATH_CREATE_FILE_PATH));
    EXPECT_FALSE(IsDir(dir.Posix("keep/a")));
    EXPECT_TRUE(IsDir(dir.Posix("keep"))); // holds a file: the parents stop here

    dir.MakeDir("target");
    ASSERT_EQ(symlink(dir.Posix("target").c_str(), dir.Posix("link").c_str()), 0);
    // A link is refused, not followed, so the folder behind it stays.
    EXPECT_FALSE(PathRemoveDirectory(dir.Path(u"link").c_str(), 0));
    EXPECT_TRUE(IsDir(dir.Posix("target")));
}

TEST(PathMakeRelative, RelativePaths)
{
    // Without PATH_REL_FOLDER the last part of from is a file, so the way starts in its folder.
    // Each folder to leave costs one "..": from \a\b\c as a folder, c and b are left to reach \a,
    // which gives "..\..\x\y". Names match without regard to case. There is no result between
    // different drives or between a relative and a full path.
    struct Case
    {
        const char16_t* from;
        unsigned fromFlags;
        const char16_t* to;
        const char16_t* result; // null: false
    } cases[] = {
        {u"\\a\\b\\f1", 0, u"\\a\\b\\f2", u".\\f2"},
        {u"\\a\\b\\c", PATH_REL_FOLDER, u"\\a\\x\\y", u"..\\..\\x\\y"},
        {u"\\a\\b\\c\\", PATH_REL_FOLDER, u"\\a\\b\\c\\d", u".\\d"},
        {u"\\A\\B\\f", 0, u"\\a\\b\\g", u".\\g"},
        {u"\\x\\f", 0, u"\\y\\z", u"..\\y\\z"},
        {u"C:\\a\\f", 0, u"C:\\b", u"..\\b"},
        {u"a\\b\\f", 0, u"a\\c", u"..\\c"},
        {u"a\\b", 0, u"\\a\\b", nullptr},
        {u"f.txt", 0, u"\\a", nullptr},
        {u"C:\\a", 0, u"D:\\a", nullptr},
    };
    for (const Case& c : cases) {
        // Old contents show that a failure empties the output.
        char16_t out[MAX_PATH] = u"junk";
        bool ok = PathMakeRelative(out, c.from, c.fromFlags, c.to, 0, MAX_PATH);
        EXPECT_EQ(ok, c.result != nullptr);
        EXPECT_EQ(std::u16string(out), c.result ? c.result : u"");
    }
    char16_t small[4];
    // The result ".\long" does not fit in four units.
    EXPECT_FALSE(PathMakeRelative(small, u"\\a\\f", 0, u"\\a\\long", 0, 4));
}

TEST(PathFileExists, FilesButNotFolders)
{
    CTestDir dir;
    dir.WriteFile("f");
    EXPECT_TRUE(PathFileExists(dir.Path(u"f").c_str()));
    EXPECT_FALSE(PathFileExists(dir.Path().c_str()));
    EXPECT_FALSE(PathFileExists(dir.Path(u"missing").c_str()));
    EXPECT_TRUE(PathDeleteFile(dir.Path(u"f").c_str()));
    EXPECT_FALSE(PathFileExists(dir.Path(u"f").c_str()));
    // Deleting a file that is already gone reports failure.
    EXPECT_FALSE(PathDeleteFile(dir.Path(u"f").c_str()));
}

TEST(PathGetProgramPath, NamesThisProgramAndItsFolderBecomesCurrent)
{
    char16_t program[MAX_PATH];
    PathGetProgramPath(program, MAX_PATH);
    std::u16string path = program;
    EXPECT_EQ(path[0], u'\\');
    // Ties the test to the name of its executable, test_os; renaming the program means changing
    // this and the check below.
    EXPECT_EQ(path.substr(path.size() - 7), u"test_os");
    PathGetInstancePath(program, MAX_PATH);
    EXPECT_EQ(std::u16string(program), path);

    // Remembered because the next call moves the whole process, and later tests rely on the
    // current folder.
    std::u16string before = Cwd();
    OsSetCurrentDirToProgram();
    EXPECT_EQ(Cwd() + u"\\test_os", path);
    ASSERT_TRUE(OsSetCurrentDirectory(before.c_str()));

    PathGetProgramPath(program, 4); // does not fit
    EXPECT_EQ(program[0], 0);
}

TEST(PathGetTempDir, EndsInABackslash)
{
    CTestDir dir;
    {
        // The block limits this override, so that the second one below starts afresh.
        CEnvOverride tmp("TMPDIR", dir.Posix().c_str());
        char16_t temp[MAX_PATH];
        PathGetTempDir(temp, MAX_PATH);
        EXPECT_EQ(std::u16string(temp), dir.Path() + u"\\");
    }
    CEnvOverride tmp("TMPDIR", "relative");
    char16_t temp[MAX_PATH];
    PathGetTempDir(temp, MAX_PATH);
    // A TMPDIR that is not a full path is ignored in favour of /tmp.
    EXPECT_EQ(std::u16string(temp), u"\\tmp\\");
}

TEST(GetPersonalDir, TheDocumentsFolderIsFoundAndCreated)
{
    CTestDir dir;
    CEnvOverride home("HOME", dir.Posix().c_str());
    // Without this variable the settings are looked up in .config under HOME, which is where the
    // test writes them below.
    CEnvOverride config("XDG_CONFIG_HOME", nullptr);
    char16_t personal[MAX_PATH];
    GetPersonalDir(personal, MAX_PATH);
    EXPECT_EQ(std::u16string(personal), dir.Path(u"Documents"));
    EXPECT_TRUE(IsDir(dir.Posix("Documents")));

    dir.MakeDir(".config");
    dir.WriteFile(".config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n");
    GetPersonalDir(personal, MAX_PATH);
    // $HOME in the settings file is replaced by the folder, and the new setting wins although
    // Documents already exists.
    EXPECT_EQ(std::u16string(personal), dir.Path(u"My Papers"));
    EXPECT_TRUE(IsDir(dir.Posix("My Papers")));

    // The buffer size is an asserted precondition, not a case that returns failure.
    EXPECT_DEATH(GetPersonalDir(personal, 10), "chars>=MAX_PATH");
}

namespace {

// Searches under the test folder and returns the paths relative to it, in the order found. Each
// path must begin with the folder's own, or the cut would take the wrong characters.
std::vector<std::u16string> FoundNames(const CTestDir& dir, const char16_t* pattern, unsigned flags)
{
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, (dir.Path() + u"\\" + pattern).c_str(), flags);
    std::vector<std::u16string> names;
    std::u16string prefix = dir.Path() + u"\\";
    for (unsigned i = 0; i < entries.Count(); ++i) {
        std::u16string path = entries[i].path;
        EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0);
        names.push_back(path.substr(prefix.size()));
    }
    return names;
}

// The order of entries within a folder is up to the file system, so comparisons sort first.
std::vector<std::u16string> Sorted(std::vector<std::u16string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Gives names.size() for a missing name, so check that the names are present before comparing
// positions.
size_t IndexOf(const std::vector<std::u16string>& names, const std::u16string& name)
{
    return size_t(std::find(names.begin(), names.end(), name) - names.begin());
}

} // namespace

TEST(PathFindFiles, KindsHiddenEntriesAndSubFolders)
{
    CTestDir dir;
    dir.WriteFile("a.txt", "four");
    dir.WriteFile("b.dat");
    dir.WriteFile(".h.txt");
    dir.MakeDir("sub");
    dir.WriteFile("sub/c.txt");
    dir.MakeDir("sub/deep");
    dir.WriteFile("sub/deep/d.txt");
    dir.MakeDir(".hsub");
    dir.WriteFile(".hsub/e.txt");
    // A link to sub: if the recursive searches entered it, its files would be found a second time.
    ASSERT_EQ(symlink(dir.Posix("sub").c_str(), dir.Posix("link").c_str()), 0);

    using V = std::vector<std::u16string>;
    EXPECT_EQ(Sorted(FoundNames(dir, u"*.txt", PATH_FIND_FILE)), V{u"a.txt"});
    EXPECT_EQ(Sorted(FoundNames(dir, u"*.txt", PATH_FIND_FILE | PATH_FIND_HIDDEN)),
              (V{u".h.txt", u"a.txt"}));
    // A link to a folder is listed as a folder, although the recursive search does not enter it.
    EXPECT_EQ(Sorted(FoundNames(dir, u"*", PATH_FIND_FOLDER)), (V{u"link", u"sub"}));
    EXPECT_EQ(Sorted(FoundNames(dir, u"*", PATH_FIND_FOLDER | PATH_FIND_HIDDEN)),
              (V{u".hsub", u"link", u"sub"})); // never "." or ".."

    // Sub-folders after their parent's matches, depth first; hidden ones and
    // linked ones are not entered.
    V deep = FoundNames(dir, u"*.txt", PATH_FIND_FILE | PATH_FIND_RECURSE);
    EXPECT_EQ(Sorted(deep), (V{u"a.txt", u"sub\\c.txt", u"sub\\deep\\d.txt"}));
    EXPECT_LT(IndexOf(deep, u"a.txt"), IndexOf(deep, u"sub\\c.txt"));
    EXPECT_LT(IndexOf(deep, u"sub\\c.txt"), IndexOf(deep, u"sub\\deep\\d.txt"));
    // A doubled star at the start of the pattern recurses just as PATH_FIND_RECURSE does.
    EXPECT_EQ(Sorted(FoundNames(dir, u"**.txt", PATH_FIND_FILE)), Sorted(deep));
    // The five are a.txt, .h.txt, sub\c.txt, sub\deep\d.txt and .hsub\e.txt: the hidden flag also
    // opens hidden folders, while the link stays closed.
    EXPECT_EQ(
        FoundNames(dir, u"*.txt", PATH_FIND_FILE | PATH_FIND_HIDDEN | PATH_FIND_RECURSE).size(),
        5u);

    // The entry's details, and the array's grow step.
    TArray<PathFindEntry> entries(4);
    PathFindFiles(&entries, dir.Path(u"a.txt").c_str(), PATH_FIND_FILE);
    ASSERT_EQ(entries.Count(), 1u);
    EXPECT_EQ(entries[0].kind, PATH_FIND_FILE);
    // The four bytes of "four" written above.
    EXPECT_EQ(entries[0].size, 4u);
    EXPECT_GT(entries[0].lastWriteTime, 126227808000000000ull);
    // The array was made with a step of 4, so the search itself must have raised it.
    EXPECT_GE(entries.GrowStep(), 64u);

    // A missing folder adds nothing and leaves errno alone.
    errno = 1234;
    PathFindFiles(&entries, dir.Path(u"missing\\*").c_str(), PATH_FIND_FILE);
    // Results are added to the array without clearing it, so the entry from the search above is
    // still there.
    EXPECT_EQ(entries.Count(), 1u);
    EXPECT_EQ(errno, 1234);
}
