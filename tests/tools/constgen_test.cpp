// Runs the constant-table content generator: its output is the same on every
// run and is what game/const compiles in.
#include "tests/tools/tooltest.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Lets constgen write its tables into the test folder and compares each listed one byte for byte
// with its counterpart in the source tree, so a changed generator fails until the data files are
// regenerated.
class ConstgenTool : public CToolTest
{
};

// A generated file missing from this list is not compared.
const char* const FILES[] = {"skill.inc",  "sealeddeck.inc", "mission.inc", "store.inc",
                             "attrib.inc", "text.inc",       "item.inc",    "misc.inc",
                             "char.inc",   "key.inc",        "color.inc",   "account.inc"};

// A file that can't be opened gives an empty string, which then fails the comparison because the
// generated text is known not to be empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST_F(ConstgenTool, WritesTheCommittedDataFiles)
{
    ASSERT_EQ(ToolRun("constgen", {m_dir}), 0);
    for (const char* name : FILES) {
        const std::string made = Read(name);
        ASSERT_FALSE(made.empty()) << name;
        EXPECT_EQ(made, ReadFile(std::string(TL_SOURCE_DIR "/game/const/data/") + name))
            << name << " differs from the generator's output: run constgen game/const/data";
    }
}

TEST_F(ConstgenTool, RefusesBadArguments)
{
    EXPECT_EQ(ToolRun("constgen", {}), 2);
    EXPECT_EQ(ToolRun("constgen", {Path("missing/folder")}), 1);
}
