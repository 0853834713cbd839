// Runs the texture and material trace tool and the material file writer.
#include "tests/tools/tooltest.h"

#include <string>
#include <vector>

namespace {

class MattraceTool : public CToolTest
{
};

// Each search starts where the previous match ended, so one piece of text cannot satisfy two
// entries: in "ab", the entries "ab" and "b" fail because nothing is left after the first. Other
// output may stand between the matches, and an entry may be just part of a line.
bool InOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        at = text.find(line, at);
        if (at == std::string::npos)
            return false;
        at += line.size();
    }
    return true;
}

} // namespace

TEST_F(MattraceTool, PrintsTextureCommandsAndPassPlans)
{
    std::string output;
    ASSERT_EQ(ToolRun("mattrace", {}, &output), 0) << output;
    EXPECT_TRUE(InOrder(output, {"texture file: id", "16x16, 5 levels", "preload textures",
                                 "PRELOAD_TEXTURES", "blit into the surface",
                                 "UPDATE_TEXTURE (28) texture 3 (8, 8)-(12, 12)",
                                 "material five adds", "pass 2:", "end    blend 3",
                                 "material file:", "binary", "material broken file: invalid",
                                 "release the surface", "FREE_ID (16) type 10 id 3"}))
        << output;
    // With room for six records a pass, the five added layers take one pass.
    ASSERT_EQ(ToolRun("mattrace", {"--stages", "6"}, &output), 0);
    EXPECT_TRUE(InOrder(output, {"material five adds", "pass 0:", "material load"})) << output;
    // Both searches look for the first "pass 1:" after their own heading. They meet at the same
    // place only if no such line lies between the two headings, which means that the five adds
    // needed no second pass.
    EXPECT_EQ(output.find("pass 1:", output.find("material five adds")),
              output.find("pass 1:", output.find("material multi-pass")));
    // A single stage is refused as a bad argument.
    EXPECT_EQ(ToolRun("mattrace", {"--stages", "1"}), 2);
}

TEST_F(MattraceTool, WriterMakesWholeAndBrokenFiles)
{
    const std::string whole = Path("whole.tmat");
    const std::string broken = Path("broken.tmat");
    std::string output;
    // Two ops must give two layers.
    ASSERT_EQ(ToolRun("matwrite", {whole, "--ops", "0,12", "--textures", "2"}, &output), 0)
        << output;
    EXPECT_NE(output.find("2 layers"), std::string::npos);
    ASSERT_EQ(ToolRun("matwrite", {broken, "--break", "size"}), 0);
    const std::string bytes = Read("whole.tmat");
    // Stops the test on a short file before the header bytes are indexed below.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), "TMAT");
    EXPECT_EQ(bytes[4], 4);
    // A deliberately broken file is still a successful write with content in it, unlike the
    // unknown op and unknown kind of break below, which exit with 2.
    EXPECT_GT(Read("broken.tmat").size(), 16u);
    EXPECT_EQ(ToolRun("matwrite", {whole, "--ops", "99"}), 2);
    EXPECT_EQ(ToolRun("matwrite", {whole, "--break", "nonsense"}), 2);
}
