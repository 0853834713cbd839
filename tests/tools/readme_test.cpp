// The README's tool list against the build: every tool it names is built,
// and its commands need no test build.
#include "tests/tools/tooltest.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string ReadmeText()
{
    std::ifstream in(TL_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ReadmeTools, EveryListedToolIsBuiltAndTheCommandsNeedNoTestBuild)
{
    const std::string readme = ReadmeText();
    ASSERT_FALSE(readme.empty());
    const size_t table = readme.find("| tool | what it does |");
    ASSERT_NE(table, std::string::npos);
    unsigned tools = 0;
    std::istringstream lines(readme.substr(table));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty() && line[0] == '|') {
        if (line.rfind("| `", 0) != 0)
            continue;
        const std::string name = line.substr(3, line.find('`', 3) - 3);
        struct stat st;
        EXPECT_EQ(stat((TL_BINARY_DIR "/tools/" + name).c_str(), &st), 0) << name;
        ++tools;
    }
    EXPECT_GT(tools, 30u);
    // The tools are run from the program's build, configured without tests.
    EXPECT_EQ(readme.find("build-test/tools"), std::string::npos);
    EXPECT_NE(readme.find("cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF"),
              std::string::npos);
    EXPECT_NE(readme.find("`build/tools/NAME`"), std::string::npos);
}
