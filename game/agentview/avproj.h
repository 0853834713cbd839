// Projectiles and streaks: none fly until their modules exist.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"
#include "engine/model/model.h"

#include <cstdint>

inline void AvProjShutdown() {}
inline void AvProjUpdateAll(float, TArray<HGrModel>*) {}
inline void AvStreakShutdown() {}
inline void AvStreakUpdateAll(float, TArray<HGrModel>*) {}

// A missile of a model file from a launch point to a target point; null
// while none fly. The caller does not own it.
struct AvProj;
inline AvProj* AvProjCreate(const char16_t* /*file*/, const float[3], const float[3],
                            float /*seconds*/)
{
    return nullptr;
}
inline void AvProjSetStreak(AvProj*, uint32_t /*streakClass*/) {}
const uint32_t STREAK_CLASSES = 12;
// A trail on a model's weapon points for a while (flag 0x1: no handle).
inline void AvStreakCreate(uint32_t /*streakClass*/, HModel, float /*seconds*/, uint32_t /*flags*/)
{
}
