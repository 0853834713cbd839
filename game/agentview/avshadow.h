// Agent shadows. Until the shadow module exists, only the shadow detail
// preference is kept; nothing is drawn.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

inline uint32_t& AvShadowDetail_()
{
    static uint32_t s_detail = 0;
    return s_detail;
}
inline void AvShadowInit() {}
inline void AvShadowShutdown() {}
inline uint32_t AvShadowGetDetail()
{
    return AvShadowDetail_();
}
inline void AvShadowSetDetail(uint32_t detail)
{
    AvShadowDetail_() = detail;
}
inline void AvShadowAssignNear(uint32_t) {}

// A character's shadow; none is made until the module exists.
struct AvShadow;
typedef AvShadow* HShadow;
inline HShadow AvShadowCreate(HModel, const float[3], bool /*nearest*/)
{
    return nullptr;
}
// True when the shadow advanced and drew the model's animation itself.
inline bool AvShadowUpdate(HShadow, HModel, const float[3], uint32_t /*plane*/, float /*seconds*/,
                           float /*speed*/, float /*distance*/)
{
    return false;
}
inline void AvShadowFadeOut(HShadow, float /*seconds*/) {}
inline void AvShadowRelease(HShadow) {}
inline void AvShadowStepTransitions() {}
