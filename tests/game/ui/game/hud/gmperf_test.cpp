// The performance overlays share one graph and one timer; the last one
// closed stops both, and the text carries the counters.
#include "engine/controls/ctltext.h"
#include "game/ui/game/hud/gmperf.h"
#include "tests/game/ui/uitest.h"

class GmPerfTest : public UiTest
{
};

TEST_F(GmPerfTest, OverlaysShareOneGraphThatGoesWithTheLast)
{
    EXPECT_FALSE(PerfHasGraph());
    const uint32_t a = FrameCreate(0, 0, 7, PerfProc, nullptr, u"Perf");
    const uint32_t b = FrameCreate(0, 0, 8, PerfProc, nullptr, u"Perf2");
    EXPECT_TRUE(PerfHasGraph());
    EXPECT_EQ(PerfGetOverlayCount(), 2u);
    PerfRefreshNow();
    TArray<char16_t> coded;
    CtlTextGetCoded(FrameGetChild(b, 0), &coded);
    ASSERT_GT(coded.Count(), 1u);
    EXPECT_EQ(coded[0], TextEncodeId(GM_PERF_TEXT)[0]);
    Step();
    FrameDestroy(a);
    EXPECT_TRUE(PerfHasGraph());
    FrameDestroy(b);
    EXPECT_FALSE(PerfHasGraph());
    EXPECT_EQ(PerfGetOverlayCount(), 0u);
}
