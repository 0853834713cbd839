#include "engine/map/mapbloat.h"

#include "engine/map/mapdata.h"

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

void MapBloatTexture(uint32_t, const void*, TArray<uint8_t>* newData)
{
    // Terrain textures are read as they were downloaded until the terrain's
    // own texture files exist.
    newData->Clear();
}
