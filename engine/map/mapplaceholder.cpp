/*
 * The load step reports success without looking at its arguments, and both conversions leave the
 * output array alone, so the returned flag is all that a caller learns from them.
 */
#include "engine/map/mapplaceholder.h"

#include "base/rtl/rtllog.h"

void MapPlaceholderCreate(const float[2], unsigned, unsigned, Progress*, CMap*) {}

bool MapPlaceholderLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned, const void*,
                        const char16_t*, Progress*, CMap*)
{
    return true;
}

void MapPlaceholderDestroy(unsigned, CMap*) {}

bool MapPlaceholderBloat(unsigned targetStage, unsigned, unsigned, const void*, const char16_t*,
                         MapBloatState*, Progress*, TArray<uint8_t>*)
{
    // Only a step to MAP_STAGE_BLOAT is refused; for another target there is nothing to convert.
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    LogMsg(2, "Map chunk kind cannot be converted by this client");
    return false;
}

bool MapCopyBloat(unsigned, unsigned, unsigned, const void*, const char16_t*, MapBloatState*,
                  Progress*, TArray<uint8_t>*)
{
    return true; // nothing written: the pipeline copies the payload
}
