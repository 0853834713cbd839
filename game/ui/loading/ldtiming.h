// The road into the world timed as the player lives it: from Play (or the
// load screen of a travel) to the first frame that shows the world, with
// the map's load on the way, then the frames of the world's first five
// seconds. The process's first entry is said apart from the later ones,
// whose caches are warm. The clock is the machine's, never the event
// context's: a replay times itself.
#pragma once

#include <cstdint>

// The world's first seconds watched for hitches, and what a hitch is.
const uint32_t LD_TIMING_WORLD_MS = 5000;
const uint32_t LD_TIMING_SLOW_FRAME_MS = 100;

enum ELdTimingPhase : uint32_t
{
    LD_TIMING_IDLE,
    LD_TIMING_LOADING,     // Play or the load screen: the map and the world on their way
    LD_TIMING_FADE_ASKED,  // the load screen fades from this step's frame on, over the world
    LD_TIMING_WORLD,       // the world's first seconds
};

struct LdTimingReport
{
    bool firstEntry;       // the process's first entry into a world
    bool firstMapLoad;     // the map load on the way was the process's first
    uint32_t toWorldMs;    // start -> the first world frame drawn
    uint32_t mapLoadMs;    // the map's load on the way (0: none seen)
    uint32_t warmUpMs;     // what was prepared after the load, under the load screen
    uint32_t firstFrameMs; // the first world frame alone
    uint32_t frames;       // frames of the world's first seconds, the first one included
    uint32_t slowFrames;   // of them, the ones over LD_TIMING_SLOW_FRAME_MS
    uint32_t longestMs;
};

struct LdTiming
{
    ELdTimingPhase phase = LD_TIMING_IDLE;
    uint32_t entries = 0;  // entries whose first world frame was drawn
    uint32_t mapLoads = 0; // map loads of the process
    uint32_t startMs = 0, frameStartMs = 0, worldMs = 0, lastStepMs = 0;
    LdTimingReport report = {};
};

// The steps of an entry, each with the machine's clock in milliseconds.
// Play starts an entry; a load screen starts one when no Play did (a
// travel). A load screen starts to fade in the step whose frame is the
// first to show the world.
void LdTimingPlay(LdTiming* timing, uint32_t now);
void LdTimingScreenShown(LdTiming* timing, uint32_t now);
void LdTimingMapLoaded(LdTiming* timing, uint32_t loadMs, uint32_t warmUpMs);
void LdTimingFadeStart(LdTiming* timing);
// The load screen went without fading (the entry failed or was left): the
// entry is dropped, and the next load screen starts one of its own.
void LdTimingAbandon(LdTiming* timing);
// Once a step (a frame drawn between two calls). Returns 1 when the first
// world frame was just drawn, 2 when the world's first seconds are over
// (the report is whole), else 0.
unsigned LdTimingStep(LdTiming* timing, uint32_t now);

// The program's own entry timing, on the machine's clock, with its log
// lines ("Entering the world: ...").
void LdTimingOnPlay();
void LdTimingOnScreenShown();
void LdTimingOnMapLoaded(uint32_t loadMs, uint32_t warmUpMs);
void LdTimingOnFadeStart();
void LdTimingOnAbandon();
void LdTimingOnStep();
