/*
 * Tests the registry store that keeps its keys and values in a text file, both through its
 * functions and by looking at the file itself. The fixture points the store at a file in a test
 * folder, and its helpers read or plant raw text there, so a test can compare what the store
 * answers with what is on disk. The tests cover round trips and key rules, lines that cannot be
 * parsed, and a process that ends just before the new file replaces the old. The file path and the
 * hook belong to the store, so teardown must clear them.
 */
#include "platform/registry/registry.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/base/rtl/logcapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class RegStoreTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_file = m_dir.Path(u"registry");
        RegStoreSetFile(m_file.c_str());
    }
    void TearDown() override
    {
        RegStoreSetFile(nullptr);
        RegStoreSetBeforeReplaceHook(nullptr);
    }

    std::string Posix(const std::string& suffix = "") const
    {
        char posix[OS_POSIX_PATH_BYTES];
        OsPathToPosix(posix, m_file.c_str(), sizeof(posix));
        return posix + suffix;
    }
    // Gives the raw bytes of the store, or of a sibling such as ".tmp". A file that cannot be
    // opened reads as an empty string, so a search for text in it finds nothing.
    std::string FileText(const std::string& suffix = "") const
    {
        std::ifstream in(Posix(suffix), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the store reads it.
    void WriteFileText(const std::string& text) const
    {
        std::ofstream(Posix(), std::ios::binary) << text;
    }
    // Returns an empty string both for an empty value and for one that is not a string. Pass type
    // when the two must be told apart.
    std::u16string ReadString(const char16_t* path, const char16_t* name, int* type = nullptr)
    {
        // The preset text exposes a read that reports a string but never fills the buffer.
        char16_t buf[64] = u"unchanged";
        const int t = RegStoreReadValue(REG_ROOT_CURRENT_USER, path, name, buf, 64, nullptr);
        if (type)
            *type = t;
        return t == REG_TYPE_SZ ? std::u16string(buf) : std::u16string();
    }

    CTestDir m_dir;
    std::u16string m_file;
};

} // namespace

TEST_F(RegStoreTest, ValuesSurviveInTheFileAndKeysCompareWithoutCase)
{
    ASSERT_TRUE(RegStoreCreateKey(REG_ROOT_CURRENT_USER, u"Software\\Tallowin"));
    EXPECT_TRUE(RegStoreKeyExists(REG_ROOT_CURRENT_USER, u"software/TALLOWIN\\"));
    // Creating the nested key also made its parent.
    EXPECT_TRUE(RegStoreKeyExists(REG_ROOT_CURRENT_USER, u"Software"));
    EXPECT_FALSE(RegStoreKeyExists(REG_ROOT_LOCAL_MACHINE, u"Software\\Tallowin"));

    const char16_t* awkward = u"C:\\Games \"quoted\"\nline two\t\u00e9\u4e2d";
    ASSERT_TRUE(
        RegStoreWriteString(REG_ROOT_CURRENT_USER, u"Software\\Tallowin", u"Path", awkward));
    ASSERT_TRUE(
        RegStoreWriteDword(REG_ROOT_CURRENT_USER, u"Software\\Tallowin", u"Territory", 0xdeadbeef));
    ASSERT_TRUE(RegStoreWriteString(REG_ROOT_CURRENT_USER, u"Software\\Tallowin", u"a=b\"c", u""));
    // Writing a value does not create the key it names.
    EXPECT_FALSE(RegStoreWriteDword(REG_ROOT_CURRENT_USER, u"Software\\Missing", u"X", 1));

    EXPECT_EQ(ReadString(u"Software\\Tallowin", u"PATH"), awkward);
    EXPECT_EQ(ReadString(u"Software\\Tallowin", u"a=b\"c"), u"");
    uint32_t n = 0;
    EXPECT_EQ(RegStoreReadValue(REG_ROOT_CURRENT_USER, u"Software\\Tallowin", u"Territory", nullptr,
                                0, &n),
              REG_TYPE_DWORD);
    EXPECT_EQ(n, 0xdeadbeefu);
    EXPECT_NE(FileText().find("\"Territory\"=dword:deadbeef\n"), std::string::npos);

    // Replacing keeps one value of the name.
    ASSERT_TRUE(RegStoreWriteDword(REG_ROOT_CURRENT_USER, u"Software\\Tallowin", u"territory", 7));
    // The name differed only in case, so the old number must be gone and not sit beside the new
    // one.
    EXPECT_EQ(FileText().find("deadbeef"), std::string::npos);

    // A key with a subkey stays; a leaf goes.
    EXPECT_FALSE(RegStoreDeleteKey(REG_ROOT_CURRENT_USER, u"Software"));
    EXPECT_TRUE(RegStoreDeleteKey(REG_ROOT_CURRENT_USER, u"Software\\Tallowin"));
    EXPECT_TRUE(RegStoreDeleteKey(REG_ROOT_CURRENT_USER, u"Software"));
    EXPECT_FALSE(RegStoreKeyExists(REG_ROOT_CURRENT_USER, u"Software"));
}

TEST_F(RegStoreTest, UnparsableValuesAreRefusedWithAnErrorAndKept)
{
    // The bad lines differ in kind: digits that are not hex, too few digits, a missing end quote,
    // an unknown escape, an unknown type, and a key under an unknown root with a value below it.
    const std::string original = "[HKCU\\Software\\Tallowin]\n"
                                 "\"Good\"=sz:\"yes\"\n"
                                 "\"BadNumber\"=dword:12zz5678\n"
                                 "\"Short\"=dword:123\n"
                                 "\"Open\"=sz:\"no end\n"
                                 "\"Escape\"=sz:\"\\q\"\n"
                                 "\"Kind\"=binary:00ff\n"
                                 "[HKXX\\Elsewhere]\n"
                                 "\"Lost\"=sz:\"kept\"\n";
    WriteFileText(original);
    CLogCapture log;
    int type = -1;
    EXPECT_EQ(ReadString(u"Software\\Tallowin", u"Good"), u"yes");
    // The empty text alone would also fit a valid empty string, so the type is checked as well.
    for (const char16_t* name : {u"BadNumber", u"Short", u"Open", u"Escape", u"Kind"}) {
        EXPECT_EQ(ReadString(u"Software\\Tallowin", name, &type), u"");
        EXPECT_EQ(type, REG_TYPE_NONE);
    }
    EXPECT_TRUE(log.Contains("value refused, cannot be parsed"));
    EXPECT_TRUE(log.Contains("key refused, cannot be parsed"));

    // A change elsewhere loses none of the refused lines.
    ASSERT_TRUE(RegStoreWriteDword(REG_ROOT_CURRENT_USER, u"Software\\Tallowin", u"New", 1));
    const std::string text = FileText();
    for (const char* line :
         {"\"BadNumber\"=dword:12zz5678\n", "\"Short\"=dword:123\n", "\"Open\"=sz:\"no end\n",
          "\"Kind\"=binary:00ff\n", "[HKXX\\Elsewhere]\n", "\"Lost\"=sz:\"kept\"\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST_F(RegStoreTest, ACrashBeforeTheReplaceLeavesTheOldStore)
{
    ASSERT_TRUE(RegStoreCreateKey(REG_ROOT_CURRENT_USER, u"K"));
    ASSERT_TRUE(RegStoreWriteString(REG_ROOT_CURRENT_USER, u"K", u"V", u"old"));
    const std::string before = FileText();

    // The child must share this test's folder: fork, no re-execution.
    const std::string style = testing::FLAGS_gtest_death_test_style;
    testing::FLAGS_gtest_death_test_style = "fast";
    // The hook is set only in the forked child, so later writes in the parent run without it. If
    // the hook were not reached, the child would not exit with code 3 and the test would fail.
    EXPECT_EXIT(
        {
            RegStoreSetBeforeReplaceHook([] { _exit(3); });
            RegStoreWriteString(REG_ROOT_CURRENT_USER, u"K", u"V", u"new");
        },
        testing::ExitedWithCode(3), "");
    testing::FLAGS_gtest_death_test_style = style;

    // The new store was complete in the temporary file; the store itself is
    // the old one, and the next writer carries on over the leftover.
    EXPECT_NE(FileText(".tmp").find("\"new\""), std::string::npos);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(ReadString(u"K", u"V"), u"old");
    ASSERT_TRUE(RegStoreWriteString(REG_ROOT_CURRENT_USER, u"K", u"V", u"newer"));
    EXPECT_EQ(ReadString(u"K", u"V"), u"newer");
}
