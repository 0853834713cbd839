// The string-file writer and the decode tool: files of 1,024 records, packed
// and protected strings, and a number shown by language.
#include "tests/tools/tooltest.h"

#include <filesystem>
#include <string>

namespace {

class StrFileTool : public CToolTest
{
  protected:
    int WriteStrings(const std::string& folder, const std::string& lines,
                     const std::vector<std::string>& options = {})
    {
        Write("strings.txt", lines);
        std::vector<std::string> args = {"--folder", Path(folder)};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("--input");
        args.push_back(Path("strings.txt"));
        return ToolRun("strfile", args);
    }

    std::string Decode(const std::string& folder, unsigned language,
                       const std::vector<std::string>& words)
    {
        std::vector<std::string> args = {"--folder", Path(folder), "--language",
                                         std::to_string(language)};
        args.insert(args.end(), words.begin(), words.end());
        std::string output;
        EXPECT_EQ(ToolRun("textdecode", args, &output), 0);
        return output;
    }
};

} // namespace

TEST_F(StrFileTool, WritesFilesOf1024Records)
{
    std::filesystem::create_directories(Path("en"));
    ASSERT_EQ(WriteStrings("en", "5\tab\n1030\tc\n"), 0);
    // File 0: 1,022 empty records of 6 bytes, "ab" (10) and ... 1,024 records.
    EXPECT_EQ(Read("en/0.str").size(), 1023u * 6 + 10);
    EXPECT_EQ(Read("en/1.str").size(), 1023u * 6 + 8);
    EXPECT_TRUE(Read("en/2.str").empty());
    // A character that does not fit the packed codes writes nothing.
    std::filesystem::create_directories(Path("bad"));
    EXPECT_NE(WriteStrings("bad", "1\tZ\n", {"--bits", "5", "--base", "100"}), 0);
    EXPECT_NE(WriteStrings("bad", "x\tZ\n"), 0);
}

TEST_F(StrFileTool, DecodesNumbersByLanguage)
{
    std::filesystem::create_directories(Path("en"));
    std::filesystem::create_directories(Path("fr"));
    ASSERT_EQ(WriteStrings("en", "5\tYou have %num1% gold coin[s].\n"), 0);
    ASSERT_EQ(WriteStrings("fr",
                           "5\tVous avez %num1% pi\xC3\xA8"
                           "ce[s] d'or.\n",
                           {"--bits", "9", "--base", "0x40", "--key", "123456789ab"}),
              0);
    // String 5 with the number 12,345 (0x3139 is 12,345 + 256).
    EXPECT_EQ(Decode("en", 0, {"0x0105", "0x0101", "0x3139"}), "You have 12,345 gold coins.\n");
    // The French file is protected: the string carries its key after the id.
    const std::vector<std::string> keyed = {"0x0105", "0x859F", "0xC111",
                                            "0x1BAB", "0x0101", "0x3139"};
    EXPECT_EQ(Decode("fr", 2, keyed), "Vous avez 12.345 pi\xC3\xA8"
                                      "ces d'or.\n");
    EXPECT_EQ(Decode("fr", 2, {"0x0105", "0x859F", "0xC111", "0x1BAB", "0x0101", "0x0101"}),
              "Vous avez 1 pi\xC3\xA8"
              "ce d'or.\n");
    // Not a coded string.
    EXPECT_NE(ToolRun("textdecode", {"--folder", Path("en"), "--language", "0", "0x0105", "0x4"}),
              0);
}
