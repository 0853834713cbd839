// Rows of the kind table for components the client keeps no data of: their
// create, load and destroy keep nothing and succeed, and their conversion
// fails with a log line.
#pragma once

#include "engine/map/mapkind.h"

void MapPlaceholderCreate(const float dims[2], unsigned mapType, unsigned stage, Progress* progress,
                          CMap* map);
bool MapPlaceholderLoad(unsigned stage, const char16_t* fileName, unsigned mapType, unsigned flags,
                        unsigned bytes, const void* data, const char16_t* deps, Progress* progress,
                        CMap* map);
void MapPlaceholderDestroy(unsigned stage, CMap* map);
bool MapPlaceholderBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                         const char16_t* deps, MapBloatState* state, Progress* progress,
                         TArray<uint8_t>* out);
// A conversion that copies the payload unchanged.
bool MapCopyBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                  const char16_t* deps, MapBloatState* state, Progress* progress,
                  TArray<uint8_t>* out);
