#include "engine/model/modeltexdetail.h"

#include "base/rtl/rtlcore.h"

#include <atomic>

namespace {

std::atomic<unsigned> s_textureDetail{0};
std::atomic<int> s_forceDetail{0};

} // namespace

void ModelSetTextureDetail(unsigned level)
{
    ASSERT(level <= 1);
    // No model texture cache exists yet, so a change has nothing to flush.
    s_textureDetail.store(level);
}

unsigned ModelGetTextureDetail()
{
    return s_textureDetail.load();
}

void ModelForceTextureDetail(int delta)
{
    ASSERT(delta == 1 || delta == -1);
    int before = s_forceDetail.fetch_add(delta);
    ASSERT(before + delta >= 0);
}

bool ModelIsTextureDetailForced()
{
    return s_forceDetail.load() > 0;
}
