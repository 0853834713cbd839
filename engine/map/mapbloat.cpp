#include "engine/map/mapbloat.h"

unsigned MapBloatFile(uint32_t fileId, uint32_t bytes, const void* data, unsigned reserved1,
                      unsigned reserved2, unsigned reserved3)
{
    (void)fileId;
    (void)reserved1;
    (void)reserved2;
    (void)reserved3;
    return bytes && data ? 1 : 0;
}

void MapBloatTexture(uint32_t bytes, const void* data, TArray<uint8_t>* newData)
{
    (void)bytes;
    (void)data;
    newData->Clear();
}
