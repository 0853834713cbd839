// Agent shadows. Until the shadow module exists, only the shadow detail
// preference is kept; nothing is drawn.
#pragma once

#include <cstdint>

inline uint32_t& AvShadowDetail_()
{
    static uint32_t s_detail = 0;
    return s_detail;
}
inline void AvShadowInit() {}
inline void AvShadowShutdown() {}
inline uint32_t AvShadowGetDetail() { return AvShadowDetail_(); }
inline void AvShadowSetDetail(uint32_t detail) { AvShadowDetail_() = detail; }
inline void AvShadowAssignNear(uint32_t) {}
inline void AvShadowStepTransitions() {}
