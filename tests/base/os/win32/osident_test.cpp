/*
 * Checks the identity calls: random GUIDs, computer and user names, file permissions, the data
 * folder and the application name. Expected names and modes come straight from POSIX (uname,
 * getpwuid, stat) and are compared with what the Os calls give. The data folder is process-wide
 * and keeps its first value, so both tests of it run in a child process and report through its
 * exit code.
 */
#include "base/os/win32/osident.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <sys/utsname.h>

TEST(OsIdent, GuidsAreRandomVersion4)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        OsGuid guid;
        ASSERT_EQ(OsCreateGuid(&guid), 1);
        // The version is the top four bits of data3, the variant the top two bits of data4[0], so
        // 0x80 to 0xBF pass there.
        EXPECT_EQ(guid.data3 >> 12, 4);
        EXPECT_EQ(guid.data4[0] & 0xC0, 0x80);
        seen.insert(std::string(reinterpret_cast<const char*>(&guid), sizeof(guid)));
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(sizeof(OsGuid), 16u);
}

TEST(OsIdent, ComputerAndUserNames)
{
    char16_t name[64];
    OsGetComputerName(name, 64);
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    // A longer host name is cut to its first 15 characters, so the expected value is cut the same
    // way.
    std::string expected(names.nodename, std::min<size_t>(15, std::strlen(names.nodename)));
    EXPECT_EQ(std::u16string(name), std::u16string(expected.begin(), expected.end()));
    EXPECT_LE(StrLen(name), 15u);

    OsGetUserName(name, 64);
    const passwd* user = getpwuid(geteuid());
    ASSERT_TRUE(user);
    std::string login = user->pw_name;
    EXPECT_EQ(std::u16string(name), std::u16string(login.begin(), login.end()));

    char16_t tiny[3];
    OsGetUserName(tiny, 3);
    // Three units leave room for two characters and the terminator.
    EXPECT_LE(StrLen(tiny), 2u);
}

TEST(OsIdent, FileSecurityGivesTheOwnerAccessAndNobodyElse)
{
    CTestDir dir;
    dir.WriteFile("written");
    // Starting from 0440 shows both halves: the owner gains write, while the group keeps read and
    // others still get nothing.
    ASSERT_EQ(chmod(dir.Posix("written").c_str(), 0440), 0);
    OsSetFileOpenSecurity(dir.Path(u"written").c_str());
    struct stat info;
    ASSERT_EQ(stat(dir.Posix("written").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    OsSetFileOpenSecurity(dir.Path(u"missing").c_str()); // nothing happens
}

TEST(OsIdent, DataFolderIsTheProgramsFolderUntilSet)
{
    // A re-executed child: nothing in it has read or set the data folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Not set yet: the program's folder.
            char16_t folder[MAX_PATH];
            char16_t program[MAX_PATH];
            PathGetProgramDir(program, MAX_PATH);
            OsGetDataDir(folder, MAX_PATH);
            bool ok = !StrCmp(folder, program);
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(OsIdent, DataFolderIsSetOnceAndCreated)
{
    // A forked child: the folder is set there and never in this process.
    CTestDir dir;
    // The second OsSetDataDir must neither replace the first folder nor create its own.
    EXPECT_EXIT(
        {
            std::u16string first = dir.Path(u"a\\b\\c");
            OsSetDataDir(first.c_str());
            OsSetDataDir(dir.Path(u"other").c_str());
            char16_t folder[MAX_PATH];
            OsGetDataDir(folder, MAX_PATH);
            struct stat info;
            bool ok = folder == first && stat(dir.Posix("a/b/c").c_str(), &info) == 0 &&
                      S_ISDIR(info.st_mode) && stat(dir.Posix("other").c_str(), &info) != 0;
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(OsIdent, AppNameAndFlags)
{
    OsSetAppName(u"Embervale", 0x15);
    EXPECT_EQ(OsGetAppFlags(), 0x15u);
    EXPECT_EQ(std::u16string(OsGetAppName()), u"Embervale");
}
