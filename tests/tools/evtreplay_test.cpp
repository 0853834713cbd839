// Runs the event replay tool over record files it wrote itself.
#include "tests/tools/tooltest.h"

#include <string>

namespace {

class EvtreplayTool : public CToolTest
{
};

} // namespace

TEST_F(EvtreplayTool, ReplaysARecordingAndComparesItsTraceWithAGoldenFile)
{
    ASSERT_EQ(ToolRun("evtreplay", {"--record", Path("run.rec"), "--steps", "4"}), 0);
    std::string trace;
    ASSERT_EQ(ToolRun("evtreplay", {Path("run.rec"), "--write-golden", Path("run.trace")}, &trace),
              0);
    EXPECT_EQ(Read("run.trace"), trace);
    // The start, the recorded key with its source bit, the frames; no
    // difference in the step results.
    EXPECT_NE(trace.find("event 4 bytes 16 replayed source\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("event 25 bytes 12 replayed source\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("event 2 bytes 4 replayed source\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("event 7 "), std::string::npos) << trace;

    EXPECT_EQ(ToolRun("evtreplay", {Path("run.rec"), "--golden", Path("run.trace")}), 0);
    Write("other.trace", trace + "event 1 bytes 4\n");
    EXPECT_EQ(ToolRun("evtreplay", {Path("run.rec"), "--golden", Path("other.trace")}), 1);

    // A damaged file replays what comes before the damage and ends cleanly.
    std::string file = Read("run.rec");
    Write("cut.rec", file.substr(0, 8) + file.substr(8, 20) + "\x7f" + file.substr(28));
    std::string cut;
    EXPECT_EQ(ToolRun("evtreplay", {Path("cut.rec")}, &cut), 0);
    EXPECT_LT(cut.size(), trace.size());
    EXPECT_EQ(ToolRun("evtreplay", {Path("missing.rec")}), 0);
}
