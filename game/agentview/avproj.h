// Projectiles and streaks: none fly until their modules exist.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

inline void AvProjShutdown() {}
inline void AvProjUpdateAll(float, TArray<HGrModel>*) {}
inline void AvStreakShutdown() {}
inline void AvStreakUpdateAll(float, TArray<HGrModel>*) {}
