// The timing of the road into the world: where an entry starts, when its
// first world frame is drawn, what the world's first seconds count, and the
// process's first entry and map load told from the repeats.
#include "game/ui/loading/ldtiming.h"

#include <gtest/gtest.h>

TEST(LdTiming, PlayToTheFirstWorldFrameAndTheWorldsFirstSeconds)
{
    LdTiming timing;
    // Steps before any entry count for nothing.
    EXPECT_EQ(LdTimingStep(&timing, 100), 0u);
    LdTimingFadeStart(&timing);
    EXPECT_EQ(LdTimingStep(&timing, 116), 0u);

    LdTimingPlay(&timing, 1000);
    // The load screen that Play brings keeps Play's start.
    LdTimingScreenShown(&timing, 1040);
    EXPECT_EQ(LdTimingStep(&timing, 1056), 0u);
    LdTimingMapLoaded(&timing, 300, 200);
    EXPECT_EQ(LdTimingStep(&timing, 1600), 0u);
    LdTimingFadeStart(&timing); // in the step that began at 1600
    EXPECT_EQ(LdTimingStep(&timing, 1720), 1u); // its frame took 120 ms
    const LdTimingReport& r = timing.report;
    EXPECT_TRUE(r.firstEntry);
    EXPECT_TRUE(r.firstMapLoad);
    EXPECT_EQ(r.toWorldMs, 720u);
    EXPECT_EQ(r.mapLoadMs, 300u);
    EXPECT_EQ(r.warmUpMs, 200u);
    EXPECT_EQ(r.firstFrameMs, 120u);

    // Frames of 16 ms, one of 101 ms and one of exactly 100 ms, until five
    // seconds after the first frame was drawn.
    uint32_t now = 1720;
    unsigned result = 0, steps = 0;
    while (!result) {
        now += steps == 10 ? 101 : steps == 20 ? 100 : 16;
        ++steps;
        result = LdTimingStep(&timing, now);
        ASSERT_LT(steps, 1000u);
    }
    EXPECT_EQ(result, 2u);
    EXPECT_GE(now - 1720, LD_TIMING_WORLD_MS);
    EXPECT_LT(now - 16 - 1720, LD_TIMING_WORLD_MS);
    EXPECT_EQ(r.frames, 1 + steps);
    EXPECT_EQ(r.slowFrames, 2u); // the first frame and the 101 ms one
    EXPECT_EQ(r.longestMs, 120u);
    // The entry is over: later steps say nothing.
    EXPECT_EQ(LdTimingStep(&timing, now + 5000), 0u);
}

TEST(LdTiming, ATravelIsARepeatThatStartsAtItsLoadScreen)
{
    LdTiming timing;
    // A map loaded outside an entry is still the process's first.
    LdTimingMapLoaded(&timing, 900, 0);
    EXPECT_EQ(timing.report.mapLoadMs, 0u);

    const uint32_t starts[][2] = {{0, 5000}, {20000, 20000}};
    for (unsigned entry = 0; entry < 2; ++entry) {
        if (entry == 0)
            LdTimingPlay(&timing, starts[entry][0]);
        // The travel's load screen starts its entry; the first one's keeps
        // Play's start.
        LdTimingScreenShown(&timing, starts[entry][1]);
        LdTimingMapLoaded(&timing, 50, 10);
        const uint32_t at = starts[entry][1] + 400;
        EXPECT_EQ(LdTimingStep(&timing, at), 0u);
        LdTimingFadeStart(&timing);
        EXPECT_EQ(LdTimingStep(&timing, at + 30), 1u);
        EXPECT_EQ(timing.report.firstEntry, entry == 0);
        EXPECT_FALSE(timing.report.firstMapLoad);
        EXPECT_EQ(timing.report.toWorldMs, at + 30 - starts[entry][0]);
        EXPECT_EQ(timing.report.mapLoadMs, 50u);
        // The world's seconds in one long step.
        EXPECT_EQ(LdTimingStep(&timing, at + 30 + LD_TIMING_WORLD_MS), 2u);
        EXPECT_EQ(timing.report.frames, 2u);
        EXPECT_EQ(timing.report.longestMs, LD_TIMING_WORLD_MS);
    }

    // A Play whose load screen went without reaching the world: the next
    // load screen times from its own start.
    LdTimingPlay(&timing, 30000);
    LdTimingScreenShown(&timing, 30050);
    LdTimingAbandon(&timing);
    LdTimingScreenShown(&timing, 40000);
    LdTimingStep(&timing, 40100);
    LdTimingFadeStart(&timing);
    EXPECT_EQ(LdTimingStep(&timing, 40150), 1u);
    EXPECT_EQ(timing.report.toWorldMs, 150u);
}
