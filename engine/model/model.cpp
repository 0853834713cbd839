/*
 * Holds module-wide switches in atomics, so setting and reading them needs no lock. Overrides are
 * counts that callers raise and lower again, and a query reports one as active while its count is
 * above zero; the other settings are plain stored values. Model file expansion is handed to
 * MdlBloatFile, whose result becomes 1 or 0.
 */
#include "engine/model/model.h"

#include "engine/model/mdlbloat.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

#include <atomic>

namespace {

std::atomic<int> s_noCull;
std::atomic<int> s_highDetail;
std::atomic<bool> s_keepUnused;

} // namespace

void ModelSetNoCull(int delta)
{
    s_noCull += delta;
}

void ModelForceHighDetail(int delta)
{
    s_highDetail += delta;
}

bool ModelIsNoCull()
{
    return s_noCull > 0;
}

bool ModelIsHighDetailForced()
{
    return s_highDetail > 0;
}

void ModelSetKeepUnused(bool on)
{
    s_keepUnused = on;
}

bool ModelGetKeepUnused()
{
    return s_keepUnused;
}

unsigned ModelBloat(uint32_t fileId, uint32_t bytes, const void* data, void** stepState)
{
    return MdlBloatFile(fileId, bytes, data, stepState) ? 1 : 0;
}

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
    // fetch_add returns the old count, so the check below judges this call's own result even if
    // another thread changes the count in between.
    int before = s_forceDetail.fetch_add(delta);
    ASSERT(before + delta >= 0);
}

bool ModelIsTextureDetailForced()
{
    return s_forceDetail.load() > 0;
}
