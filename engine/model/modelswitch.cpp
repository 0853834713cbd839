/*
 * Keeps two atomic counters for model drawing overrides; raises may nest or overlap, and an
 * override ends when the count is back at zero.
 */
#include "engine/model/modelswitch.h"

#include "base/rtl/rtlcore.h"

#include <atomic>

namespace {

std::atomic<int> s_noCull{0};
std::atomic<int> s_highDetail{0};

void Count(std::atomic<int>* counter, int delta)
{
    ASSERT(delta == 1 || delta == -1);
    int before = counter->fetch_add(delta);
    // fetch_add returns the old count, so the new one is worked out here.
    ASSERT(before + delta >= 0);
}

} // namespace

void ModelSetNoCull(int delta)
{
    Count(&s_noCull, delta);
}
void ModelForceHighDetail(int delta)
{
    Count(&s_highDetail, delta);
}
bool ModelIsNoCull()
{
    return s_noCull.load() > 0;
}
bool ModelIsHighDetailForced()
{
    return s_highDetail.load() > 0;
}
