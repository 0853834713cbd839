/*
 * Checks the registry calls against a store kept in a file instead of a real registry. The fixture
 * points the store at a file in a fresh folder before a test and detaches it afterwards, so no
 * test sees another's keys. Keys are created, written, read back and closed through the handles
 * the calls return. Reads that find nothing usable must still overwrite the caller's variable.
 */
#include "base/os/win32/osreg.h"
#include "platform/registry/registry.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class OsRegTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        const std::u16string file = m_dir.Path(u"registry");
        RegStoreSetFile(file.c_str());
    }
    // Runs before m_dir is destroyed, so the store has let go of its file by the time the folder
    // is removed.
    void TearDown() override { RegStoreSetFile(nullptr); }
    CTestDir m_dir;
};

} // namespace

TEST_F(OsRegTest, ValuesOfTheWrongTypeReadAsMissing)
{
    EXPECT_EQ(OsRegOpenKey(OS_HKEY_CURRENT_USER, u"Software\\Tallowin", OS_KEY_READ), nullptr);
    OsRegKey* key = OsRegCreateKey(OS_HKEY_CURRENT_USER, u"Software\\Tallowin", OS_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    OsRegWriteString(key, u"Path", u"C:\\Games\\Tallowin");
    OsRegWriteDword(key, u"Territory", 2);

    // Starts at 99 so that the 0 below proves a failed read clears the output.
    uint32_t n = 99;
    EXPECT_FALSE(OsRegReadDword(key, u"Path", &n));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(OsRegReadDword(key, u"Territory", &n));
    EXPECT_EQ(n, 2u);
    char16_t text[8] = u"junk";
    OsRegReadString(key, u"Territory", 8, text);
    EXPECT_EQ(std::u16string(text), u"");
    // Eight units hold seven characters and the terminator, which leaves "C:\Game".
    OsRegReadString(key, u"Path", 8, text); // longer than the buffer: cut
    EXPECT_EQ(std::u16string(text), u"C:\\Game");

    OsRegDeleteValue(key, u"Path");
    OsRegReadString(key, u"Path", 8, text);
    EXPECT_EQ(std::u16string(text), u"");

    // A subkey opened below an opened key.
    OsRegKey* sub = OsRegCreateKey(key, u"Chapters", OS_KEY_ALL_ACCESS);
    ASSERT_NE(sub, nullptr);
    OsRegCloseKey(sub);
    OsRegDeleteKey(OS_HKEY_CURRENT_USER, u"Software\\Tallowin"); // has a subkey: stays
    OsRegCloseKey(key);
    // Reaching Chapters by its full path shows that neither it nor its parent was deleted.
    key = OsRegOpenKey(OS_HKEY_CURRENT_USER, u"Software\\Tallowin\\Chapters", OS_KEY_READ);
    EXPECT_NE(key, nullptr);
    OsRegCloseKey(key);

    // Null keys do nothing.
    OsRegWriteDword(nullptr, u"X", 1);
    EXPECT_FALSE(OsRegReadDword(nullptr, u"X", &n));
    OsRegCloseKey(nullptr);
}

TEST_F(OsRegTest, GetStringPrefersTheMachineKey)
{
    char16_t dest[32] = u"junk";
    OsRegGetString(u"Tallowin", u"Path", dest, 32);
    EXPECT_EQ(std::u16string(dest), u"");

    OsRegKey* user = OsRegCreateKey(OS_HKEY_CURRENT_USER, u"Software\\Tallowin", OS_KEY_WRITE);
    OsRegWriteString(user, u"Path", u"user");
    OsRegCloseKey(user);
    OsRegGetString(u"Tallowin", u"Path", dest, 32);
    EXPECT_EQ(std::u16string(dest), u"user");

    // The user value is still stored here, so reading "machine" below shows which key wins.
    OsRegKey* machine = OsRegCreateKey(OS_HKEY_LOCAL_MACHINE, u"Software\\Tallowin", OS_KEY_WRITE);
    OsRegWriteString(machine, u"Path", u"machine");
    OsRegCloseKey(machine);
    OsRegGetString(u"Tallowin", u"Path", dest, 32);
    EXPECT_EQ(std::u16string(dest), u"machine");
}
