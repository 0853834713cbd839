/*
 * Passes downloaded data on for conversion: map files go to MapRebloatFile, which also stores the
 * result, and terrain textures to TrnTexBloatImage; empty input fails before any work is done.
 */
#include "engine/map/mapbloat.h"

#include "engine/map/mapdata.h"
#include "engine/map/terrain/trntex.h"

unsigned MapBloatFile(uint32_t fileId, uint32_t bytes, const void* data, unsigned, unsigned,
                      unsigned)
{
    if (!bytes || !data)
        return 0;
    Progress progress;
    progress.Init(nullptr, nullptr);
    TArray<uint8_t> scratch(256);
    return MapRebloatFile(fileId, MAP_TYPE_CLIENT, bytes, data, &scratch, &progress) ? 1 : 0;
}

bool MapBloatTexture(uint32_t bytes, const void* data, TArray<uint8_t>* newData)
{
    newData->Clear();
    if (!bytes || !data)
        return false;
    return TrnTexBloatImage(bytes, data, newData);
}
