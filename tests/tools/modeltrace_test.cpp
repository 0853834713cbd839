// Runs the model draw trace tool over its scene.
#include "tests/tools/tooltest.h"

#include <string>

namespace {

class ModeltraceTool : public CToolTest
{
};

} // namespace

TEST_F(ModeltraceTool, BatchesOfTheScene)
{
    std::string output;
    ASSERT_EQ(ToolRun("modeltrace", {}, &output), 0) << output;
    EXPECT_NE(output.find("scene: 200 models, 40 attenuated lights and a sun"), std::string::npos);
    // The two light clusters and the sun need 41 slots: one cut.
    EXPECT_NE(output.find("summary: 2 batches,"), std::string::npos) << output;
    EXPECT_NE(output.find("41 light commands, 1 batch cuts for lights"), std::string::npos)
        << output;
    EXPECT_NE(output.find("batch 2:"), std::string::npos);
    EXPECT_EQ(output.find("PROBLEM"), std::string::npos) << output;

    // Without the lights everything fits one batch.
    ASSERT_EQ(ToolRun("modeltrace", {"--lights", "0", "--quiet"}, &output), 0) << output;
    EXPECT_NE(output.find("summary: 1 batches,"), std::string::npos) << output;
    EXPECT_EQ(output.find("  draw"), std::string::npos);
    EXPECT_EQ(ToolRun("modeltrace", {"--models", "0"}), 2);
}
