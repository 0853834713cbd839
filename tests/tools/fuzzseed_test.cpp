// Runs the seed tool of the fuzz targets: it writes the committed seeds
// again, byte for byte, so that they stay what the writers write.
#include "tests/tools/tooltest.h"

#include <dirent.h>

#include <set>
#include <string>

namespace {

std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

std::string ReadPath(const std::string& path)
{
    std::string data;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            data.append(buffer, n);
        fclose(f);
    }
    return data;
}

class FuzzSeed : public CToolTest
{
};

} // namespace

TEST_F(FuzzSeed, WritesTheCommittedCorporaAgain)
{
    ASSERT_EQ(ToolRun("fuzzseed", {Path("corpus")}), 0);
    const std::string committed = std::string(TL_SOURCE_DIR) + "/fuzz/corpus";
    const std::set<std::string> targets = Names(committed);
    EXPECT_EQ(Names(Path("corpus")), targets);
    EXPECT_EQ(targets.size(), 27u);
    for (const std::string& target : targets) {
        const std::set<std::string> seeds = Names(Path("corpus/" + target));
        EXPECT_FALSE(seeds.empty()) << target;
        for (const std::string& file : seeds)
            EXPECT_TRUE(ReadPath(Path("corpus/" + target + "/" + file)) ==
                        ReadPath(committed + "/" + target + "/" + file))
                << target << "/" << file << " differs: run build-test/tools/fuzzseed fuzz/corpus";
        // Inputs a fuzzer added would be replayed by every run: besides the
        // seeds only the reproducers of mended faults belong ("repro-*").
        for (const std::string& file : Names(committed + "/" + target))
            EXPECT_TRUE(seeds.count(file) || file.rfind("repro-", 0) == 0) << target << "/" << file;
    }
    EXPECT_EQ(ToolRun("fuzzseed", {}), 2);
}
