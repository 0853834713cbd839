// Streaks: fading ribbons that trail a moving model, a weapon's swing or a
// flying missile. A streak follows the model's two streak points (a blade's
// base and tip), lays down one quad a step between their last and current
// places and lets every quad fade out. Streaks are fire and forget: the
// module keeps them on its list until the last quad has faded, and each
// holds its own handle of the model, so that it outlives a missile.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtypes.h"
#include "engine/model/model.h"

#include <cstdint>

HANDLE_DECLARE(HStreak);

// Rows of the streak class table; row 0 means no streak.
const uint32_t STREAK_CLASSES = 12;
// The key of the two action points a streak follows (A, then B).
const uint32_t STREAK_POINT_KEY = 0x5D820664;
// Creation flag: no handle is returned (the list alone holds the streak).
const uint32_t STREAK_FLAG_NO_HANDLE = 0x1;
// Streaks of this many seconds or more are refused.
const float STREAK_DURATION_MAX = 60.0f;
// Vertex format of the ribbon: position, colour, one texture set.
const uint32_t STREAK_FVF = 265;
const unsigned STREAK_SEGMENT_VERTICES = 6;

// One ribbon vertex; only the alpha (colour[3]) of the colour is written.
struct AvStreakVertex
{
    float pos[3];
    uint8_t colour[4];
    float u, v;
};

// A streak of the class on the model for the seconds; null (nothing made)
// without a model, for no time, or when the model lacks its two streak
// points. The class must be below STREAK_CLASSES; durations of 60 s or
// more come from the server and are refused with a log line. Without
// STREAK_FLAG_NO_HANDLE the caller gets a handle, which it closes.
HStreak AvStreakCreate(uint32_t streakClass, HModel model, float seconds, uint32_t flags);
// Advances every streak, drops the finished ones and appends new handles
// of the others' graphics models, bound to the current transforms, which
// the caller closes; true when any were appended.
bool AvStreakUpdateAll(float seconds, TArray<HGrModel>* out);
// Drops the list's reference of every streak.
void AvStreakShutdown();

// What a streak shows (tests and traces).
struct AvStreakState
{
    uint32_t streakClass;
    float age;
    unsigned created;   // segments built so far
    unsigned allocated; // segments in the vertex set
    int32_t latest;     // the most recent segment, -1 for none
};
unsigned AvStreakCount();
// The index-th streak of the list, oldest first; false past the end.
bool AvStreakGetState(unsigned index, AvStreakState* out);
bool AvStreakGetState(HStreak streak, AvStreakState* out);
// A copy of the index-th streak's vertices, six a segment.
void AvStreakGetVertices(unsigned index, TArray<AvStreakVertex>* out);
