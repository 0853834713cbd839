// Runs the graphics trace tool over the recording back end.
#include "tests/tools/tooltest.h"

#include <string>
#include <vector>

namespace {

class GrtraceTool : public CToolTest
{
};

// The positions of the lines, in order; npos when one is missing.
size_t FindInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        at = text.find(line, at);
        if (at == std::string::npos)
            return at;
        at += line.size();
    }
    return at;
}

} // namespace

TEST_F(GrtraceTool, PrintsEachFlushByQueue)
{
    std::string output;
    ASSERT_EQ(ToolRun("grtrace", {}, &output), 0) << output;
    // Creation, validation, a frame that draws both graphs, then the next
    // frame frees the closed graph in the release queue before anything else.
    EXPECT_NE(
        FindInOrder(output, {"create device", "queue 2", "CREATE_DEVICE (24)", "validate",
                             "VALIDATE (12) changes 0xfff7ffff", "frame 1: clear and present",
                             "CLEAR (16) flags 0x3", "DRAW_PERF_GRAPH (20) graph 2",
                             "DRAW_PERF_GRAPH (20) graph 1", "PRESENT (12)",
                             "frame 2: clear and present", "queue 0", "FREE_ID (16) type 6 id 2",
                             "queue 2", "PRESENT (12)", "close device", "DESTROY_DEVICE (8)"}),
        std::string::npos)
        << output;
    EXPECT_EQ(output.find("back-end problems"), std::string::npos);

    ASSERT_EQ(ToolRun("grtrace", {"--frames", "5"}, &output), 0);
    EXPECT_NE(output.find("frame 5: clear and present"), std::string::npos);
    EXPECT_EQ(ToolRun("grtrace", {"--frames", "x"}), 2);
}
