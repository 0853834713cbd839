// The timing of the road into the world.
#include "game/ui/loading/ldtiming.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"

namespace {

// The LdTimingOn functions below share this one record, so a process times one entry at a time.
LdTiming s_timing;

// Only the report is cleared. entries, mapLoads and lastStepMs live on across entries, which is
// what lets the report tell the process's first entry and map load from repeats.
void LdTimingStart(LdTiming* timing, uint32_t now)
{
    timing->phase = LD_TIMING_LOADING;
    timing->startMs = now;
    timing->report = {};
}

// Slow frames of the world's first seconds said one by one, at most this
// many an entry.
const unsigned LD_TIMING_SLOW_LINES = 8;

const char* LdTimingWhich(bool first)
{
    return first ? "the process's first" : "a repeat";
}

} // namespace

void LdTimingPlay(LdTiming* timing, uint32_t now)
{
    LdTimingStart(timing, now);
}

void LdTimingScreenShown(LdTiming* timing, uint32_t now)
{
    if (timing->phase != LD_TIMING_LOADING)
        LdTimingStart(timing, now);
}

void LdTimingMapLoaded(LdTiming* timing, uint32_t loadMs, uint32_t warmUpMs)
{
    // Counted before the phase test, so a load outside any timed entry still uses up the title of
    // the process's first.
    const bool first = timing->mapLoads++ == 0;
    if (timing->phase != LD_TIMING_LOADING)
        return;
    timing->report.firstMapLoad = first;
    timing->report.mapLoadMs = loadMs;
    timing->report.warmUpMs = warmUpMs;
}

// No clock is passed in: the frame that will show the world is taken to begin at the last step,
// and the next LdTimingStep closes it. With a start at 1000, a last step at 9000 and the next step
// at 9150, toWorldMs is 8150 and firstFrameMs is 150, already one slow frame.
void LdTimingFadeStart(LdTiming* timing)
{
    if (timing->phase != LD_TIMING_LOADING)
        return;
    timing->phase = LD_TIMING_FADE_ASKED;
    timing->frameStartMs = timing->lastStepMs;
}

void LdTimingAbandon(LdTiming* timing)
{
    if (timing->phase == LD_TIMING_LOADING)
        timing->phase = LD_TIMING_IDLE;
}

unsigned LdTimingStep(LdTiming* timing, uint32_t now)
{
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // is 32.
    const uint32_t frameMs = now - timing->lastStepMs;
    timing->lastStepMs = now;
    LdTimingReport& report = timing->report;
    switch (timing->phase) {
        case LD_TIMING_FADE_ASKED:
            timing->phase = LD_TIMING_WORLD;
            timing->worldMs = now;
            report.firstEntry = timing->entries++ == 0;
            report.toWorldMs = now - timing->startMs;
            report.firstFrameMs = now - timing->frameStartMs;
            report.frames = 1;
            report.longestMs = report.firstFrameMs;
            report.slowFrames = report.firstFrameMs > LD_TIMING_SLOW_FRAME_MS ? 1 : 0;
            return 1;
        case LD_TIMING_WORLD:
            ++report.frames;
            if (frameMs > report.longestMs)
                report.longestMs = frameMs;
            if (frameMs > LD_TIMING_SLOW_FRAME_MS)
                ++report.slowFrames;
            // Tested after the counting, so the frame that crosses the five seconds is still part
            // of the report.
            if (now - timing->worldMs < LD_TIMING_WORLD_MS)
                return 0;
            timing->phase = LD_TIMING_IDLE;
            return 2;
        default:
            return 0;
    }
}

void LdTimingOnPlay()
{
    LdTimingPlay(&s_timing, TimeGetRealMs());
}

void LdTimingOnScreenShown()
{
    LdTimingScreenShown(&s_timing, TimeGetRealMs());
}

void LdTimingOnMapLoaded(uint32_t loadMs, uint32_t warmUpMs)
{
    LdTimingMapLoaded(&s_timing, loadMs, warmUpMs);
    LogMsg(0, "Entering the world: the map loaded in %u ms (%s map load), prepared in %u ms",
           unsigned(loadMs), LdTimingWhich(s_timing.mapLoads == 1), unsigned(warmUpMs));
}

void LdTimingOnFadeStart()
{
    LdTimingFadeStart(&s_timing);
}

void LdTimingOnAbandon()
{
    LdTimingAbandon(&s_timing);
}

void LdTimingOnStep()
{
    const LdTimingReport& report = s_timing.report;
    const uint32_t now = TimeGetRealMs();
    // Both values must be taken before the step, which overwrites lastStepMs and may raise
    // slowFrames. report is a reference and shows the new numbers afterwards.
    const uint32_t slowBefore = report.slowFrames;
    const uint32_t frameMs = now - s_timing.lastStepMs;
    const unsigned result = LdTimingStep(&s_timing, now);
    // Result 1 is left out because its own line below already gives the first frame's time. A slow
    // first frame still counts towards the eight, leaving seven lines; slow frames past the limit
    // appear only in the closing summary.
    if (report.slowFrames != slowBefore && report.slowFrames <= LD_TIMING_SLOW_LINES &&
        result != 1)
        LogMsg(0, "Entering the world: a frame of %u ms, %u ms into the world", unsigned(frameMs),
               unsigned(now - s_timing.worldMs));
    switch (result) {
        case 1:
            LogMsg(0,
                   "Entering the world: the first world frame drawn %u ms after the start (%s "
                   "entry; the map's load %u ms, its preparation %u ms, the frame %u ms)",
                   unsigned(report.toWorldMs), LdTimingWhich(report.firstEntry),
                   unsigned(report.mapLoadMs), unsigned(report.warmUpMs),
                   unsigned(report.firstFrameMs));
            break;
        case 2:
            LogMsg(0,
                   "Entering the world: its first %u s drew %u frames, the longest %u ms, %u over "
                   "%u ms (%s entry)",
                   unsigned(LD_TIMING_WORLD_MS / 1000), unsigned(report.frames),
                   unsigned(report.longestMs), unsigned(report.slowFrames),
                   unsigned(LD_TIMING_SLOW_FRAME_MS), LdTimingWhich(report.firstEntry));
            break;
        default:
            break;
    }
}
