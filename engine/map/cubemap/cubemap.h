// Environment cube maps sampled by the map's author at chosen points; props
// and terrain reflect the nearest one.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

const uint32_t CUBEMAP_SIGNATURE = 0x45425543; // "CUBE"
const uint32_t CUBEMAP_VERSION = 2;
// Sample flag: the sample's cube is offered to the character composites.
const uint32_t CUBEMAP_FLAG_COMPOSITE = 0x1;
// Colours of the cube of a map without samples and of undecodable samples.
const uint32_t CUBEMAP_DEFAULT_COLOR = 0xFF808080;
const uint32_t CUBEMAP_BROKEN_COLOR = 0xFFFFFFFF;

struct CubeMapSample
{
    float x, y, z;
    HGrTextureCube texture;
    uint32_t flags;
};

struct MapCubeMaps
{
    TArray<CubeMapSample> samples{12};
    HGrTextureCube defaultTexture = nullptr;
};

MapCubeMaps* CubeMapCreate();
// Null when the payload does not read.
MapCubeMaps* CubeMapImport(unsigned dataBytes, const void* data, const char16_t* deps);
// Whether the payload reads as the import reads it, without decoding the
// cubes (no graphics objects are made: any thread may ask).
bool CubeMapCheck(unsigned dataBytes, const void* data);
void CubeMapDestroy(MapCubeMaps* set);
// The cube of the nearest sample (the earlier one of equals); the default
// grey cube without samples. The set keeps the reference.
HGrTextureCube CubeMapFind(MapCubeMaps* set, const float point[3]);
// A new reference to the first sample's cube when `use` is 1 and the sample
// is marked for composites; otherwise null.
HGrTextureCube CubeMapGetFirst(MapCubeMaps* set, unsigned use);

// The current map's cube for a point: its nearest sample's, the map's grey
// default without samples, and a shared grey cube without a map. No
// reference is added.
HGrTextureCube MapGetCubeMap(const float position[3]);
// CubeMapGetFirst of the current map's cube maps; null without a map.
HGrTextureCube MapGetCubeMapFirst(unsigned use);
