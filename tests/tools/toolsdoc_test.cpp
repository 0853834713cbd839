// The tools' page (docs/tools.md) against the build: every tool it names is
// built, every tool built is named, and its commands need no test build.
#include "tests/tools/tooltest.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string ToolsdocText()
{
    std::ifstream in(TL_SOURCE_DIR "/docs/tools.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in the first cell of each row of the tool table
// ("| `a`, `b` | ...").
std::set<std::string> ToolsdocListed(const std::string& page)
{
    std::set<std::string> names;
    const size_t table = page.find("| tool | what it does |");
    if (table == std::string::npos)
        return names;
    std::istringstream lines(page.substr(table));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty() && line[0] == '|') {
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (size_t open = cell.find('`'); open != std::string::npos;) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos)
                break;
            names.insert(cell.substr(open + 1, close - open - 1));
            open = cell.find('`', close + 1);
        }
    }
    return names;
}

} // namespace

TEST(ToolsDoc, EveryToolIsListedAndEveryListedToolIsBuilt)
{
    const std::string page = ToolsdocText();
    ASSERT_FALSE(page.empty());
    const std::set<std::string> listed = ToolsdocListed(page);
    EXPECT_GT(listed.size(), 30u);
    for (const std::string& name : listed)
        EXPECT_TRUE(std::filesystem::is_regular_file(TL_BINARY_DIR "/tools/" + name)) << name;
    // A tool this build made (an executable file of build/tools) has a row.
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(TL_BINARY_DIR "/tools")) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.path().has_extension() ||
            (entry.status().permissions() & fs::perms::owner_exec) == fs::perms::none)
            continue;
        EXPECT_TRUE(listed.count(name)) << name << " is built but not in docs/tools.md";
    }
    // The tools are run from the program's build, configured without tests.
    EXPECT_EQ(page.find("build-test/tools"), std::string::npos);
    EXPECT_NE(page.find("cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF"),
              std::string::npos);
    EXPECT_NE(page.find("`build/tools/NAME`"), std::string::npos);
}
