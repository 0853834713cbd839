// Runs the effects trace tool: the counts of its opening steps follow the
// effects' rules, and a seed gives the same trace every time.
#include "tests/tools/tooltest.h"

#include <string>

namespace {

class EffecttraceTool : public CToolTest
{
};

} // namespace

TEST_F(EffecttraceTool, PrintsCountsPerStep)
{
    std::string output;
    ASSERT_EQ(ToolRun("effecttrace", {"--steps", "2"}, &output), 0) << output;
    // Four births in the first 0.35 s, aged by the rest of the frame; a 10 s
    // step births only what can still live (20 at most).
    EXPECT_NE(output.find("step 1 (0.350 s): 4 particles, 16 vertices, 24 indices"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("ages: 0.35 0.25 0.15 0.05"), std::string::npos) << output;
    // Two bolts of one segment in 0.5 s from a timer of 0.1 and period 0.2.
    EXPECT_NE(output.find("step 1 (0.500 s): 2 bolts, 8 vertices, 12 indices"), std::string::npos)
        << output;
    EXPECT_NE(output.find("source timer 0.200 s"), std::string::npos) << output;
    // Only the tip, then the old tip, two drops and the new tip.
    EXPECT_NE(output.find("ring of 7 drops"), std::string::npos) << output;
    EXPECT_NE(output.find("step 1 (0.100 s): 1 drops, 2 vertices, 0 indices"), std::string::npos)
        << output;
    EXPECT_NE(output.find("step 2 (0.600 s): 4 drops, 8 vertices, 18 indices"), std::string::npos)
        << output;

    std::string again;
    ASSERT_EQ(ToolRun("effecttrace", {"--steps", "2"}, &again), 0);
    EXPECT_EQ(again, output);
    std::string other;
    ASSERT_EQ(ToolRun("effecttrace", {"--steps", "2", "--seed", "99"}, &other), 0);
    EXPECT_NE(other, output);
    EXPECT_EQ(ToolRun("effecttrace", {"--bogus"}), 2);
}
