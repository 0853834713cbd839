// The terrain chunk of a map file in its two client stages: the conversion
// of the compact Stripped payload into the Bloated one, and the import of a
// Bloated payload into a terrain object.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/terrain/terrain.h"

#include <cstdint>

const uint32_t TRN_DATA_SIGNATURE = 0x87821134;
const uint32_t TRN_DATA_VERSION = 17;

// Record tags of the terrain payload.
const unsigned TRN_TAG_HEADER = 0;
const unsigned TRN_TAG_HEIGHTS = 1;
const unsigned TRN_TAG_TILE_IDS = 2;
const unsigned TRN_TAG_VARIANTS = 3;
const unsigned TRN_TAG_TILE_TYPES = 4;
const unsigned TRN_TAG_TILE_VALUES = 5;
const unsigned TRN_TAG_SHADOWS = 7;
const unsigned TRN_TAG_INTENSITY = 9;
const unsigned TRN_TAG_SHINY = 3;

const unsigned TRN_STRIP_HEADER_BYTES = 9;
const unsigned TRN_BLOAT_HEADER_BYTES = 26;
const unsigned TRN_SHINY_BYTES = 17;
const float TRN_MAX_ELEVATION = 1.5707964f;

// Appends the Bloated payload for a Stripped one to `buffer`; false for a
// corrupt payload or one whose dimensions disagree with the map rectangle.
// `outHeights`, when given, receives the decoded heights row by row (dims.x
// floats a row, the values the payload stores), for the builds that read
// them next; it is left empty on failure.
bool TrnDataBloat(const TrnWorldRect& mapRect, const void* stripData, unsigned stripDataLength,
                  Progress* progress, TArray<uint8_t>* buffer, TArray<float>* outHeights = nullptr);
// A terrain from a Bloated payload; null for a corrupt one.
CTerrain* TrnDataImport(const TrnWorldRect& mapRect, uint32_t mapFlags, unsigned dataLength,
                        const void* data, const char16_t* paths, Progress* progress, bool dataOnly);
