// The map record and its file pipeline. A map file is a chunk file whose
// chunks each hold one kind (terrain, props, path, ...) of the map in one
// stage; a map type lists the kinds a map consists of, in the order they are
// loaded. Every component of a map is created, loaded, converted and
// destroyed through the kind table.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/services/mstag.h"

#include <cstdint>

// Chunk types of a kind within a stage.
const unsigned MAP_CHUNK_DATA = 0;
const unsigned MAP_CHUNK_DEPENDENCIES = 1;
const unsigned MAP_CHUNK_TYPE_SHIFT = 24;

// Chunk kinds.
const unsigned MAP_KIND_HEADER = 0;
const unsigned MAP_KIND_EDITOR_OLD = 1;
const unsigned MAP_KIND_TERRAIN = 2;
const unsigned MAP_KIND_ZONES = 3;
const unsigned MAP_KIND_PROPS = 4;
const unsigned MAP_KIND_OBSOLETE1 = 5;
const unsigned MAP_KIND_WATER = 6;
const unsigned MAP_KIND_MISSION = 7;
const unsigned MAP_KIND_PATH = 8;
const unsigned MAP_KIND_ENVIRONMENT = 9;
const unsigned MAP_KIND_LOCATIONS = 10;
const unsigned MAP_KIND_OBSOLETE2 = 11;
const unsigned MAP_KIND_PARAMS = 12;
const unsigned MAP_KIND_EDITOR = 13;
const unsigned MAP_KIND_COLLISION = 14;
const unsigned MAP_KIND_LIGHT = 15;
const unsigned MAP_KIND_SHORE = 16;
const unsigned MAP_KIND_SIGHT = 17;
const unsigned MAP_KIND_SOUND = 18;
const unsigned MAP_KIND_CUBEMAP = 19;
const unsigned MAP_KIND_VISDATA = 20;
const unsigned MAP_KIND_OCCLUDERS = 21;
const unsigned MAP_KIND_PATHENGINE = 22;
const unsigned MAP_KINDS = 23;

// Map types.
const unsigned MAP_TYPE_CLIENT = 0;
const unsigned MAP_TYPE_EDIT = 1;
const unsigned MAP_TYPE_SERVER = 2;
const unsigned MAP_TYPE_FULL = 3;
const unsigned MAP_TYPES = 4;

// Header chunk.
const uint32_t MAP_HEADER_SIGNATURE = 0x39871124;
const uint32_t MAP_HEADER_VERSION = 3;

// Dependency lists.
const uint32_t MAP_PATH_SIGNATURE = 0x29939830;
const uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;
const uint8_t MAP_PATH_VERSION = 1;
const unsigned MAP_PATH_MAX_CHARS = 259;

// One map is a whole number of terrain chunks of this many units.
const unsigned CHUNK_DIMS = 3072;
const unsigned MAP_MISSION_START_TYPES = 3;

// The map's world rectangle, flags (top byte: detail level) and identity.
struct MapParams
{
    float x0, y0, x1, y1;
    uint32_t flags;
    uint32_t identity[4];
};

struct MapStartPoint
{
    float x, y;
    float angle; // radians
    uint32_t value;
};

struct MapMission
{
    TArray<MapStartPoint> start[MAP_MISSION_START_TYPES];
    float eye[3];
    float target[3];
};

struct MapLightSet;
struct MapCollision;
struct MapLocations;
struct MapCubeMaps;
struct MapOccluders;
struct CMapSound;
struct COccluders;
class CMapPlaceholder;
struct CPathExt;
struct CProps;
struct CSight;
struct CTerrain;
struct PathState;
struct MapVisData;
struct CEnvironment;
struct CZones;
struct CWater;
struct CShore;
struct MapOverlayList;

// The map record. Component pointers stay null until their kind creates or
// loads them.
struct CMap
{
    unsigned type = 0;
    MapParams params = {};
    MapLocations* locations = nullptr;
    MapMission mission;
    PathState* path = nullptr;
    CPathExt* pathEngine = nullptr;
    CProps* props = nullptr;
    CSight* sight = nullptr;
    CTerrain* terrain = nullptr;
    MapCollision* collision = nullptr;
    uint32_t mapId = 0;
    uint32_t frame = 0;
    float eye[3] = {};
    float target[3] = {};
    float up[3] = {};
    bool cinematic = false;
    uint32_t updateFlags = 0;
    MapCubeMaps* cubeMap = nullptr;
    bool walkableDebug = false;
    CEnvironment* environment = nullptr;
    MapLightSet* light = nullptr;
    uint32_t renderFlags = ~0u;
    TArray<HGrModel> renderModels{64};
    unsigned terrainBudget = 0;
    bool terrainUpdate = true;
    COccluders* occluders = nullptr;
    CShore* shore = nullptr;
    CMapSound* sound = nullptr;
    MapVisData* visData = nullptr;
    CWater* water = nullptr;
    CZones* zones = nullptr;
    MapOverlayList* overlays = nullptr;
};

// What one conversion builds and shares between its kinds. Components built
// here are data only: a conversion never changes the running map or any
// process-wide setting.
struct MapBloatState
{
    MapParams params;
    bool haveParams;
    CProps* props;
    CZones* zones;
    CTerrain* terrain;
    MapCollision* collision;
    // The terrain's heights row by row, kept from its conversion for the
    // path build and dropped once the path chunk is converted.
    TArray<float> terrainHeights;
};

// Chunk id of a kind's chunk type in a stage.
uint32_t MapChunkId(unsigned kind, unsigned chunkType, unsigned stage);
const char16_t* MapGetKindName(unsigned kind);
const char16_t* MapGetStageName(unsigned stage);
// The RIFF type a map type is written as, and its stage.
unsigned MapGetTypeRiffType(unsigned mapType);
unsigned MapGetTypeStage(unsigned mapType);
// The kinds of a map type in order; `outFlags` receives each one's flag
// word (bit 0: a conversion drops the kind's dependency list).
unsigned MapGetTypeKinds(unsigned mapType, const uint8_t** outKinds, const uint8_t** outFlags);

// Builds a map from a whole map file in memory (not kept); null on failure
// with one logged message.
CMap* MapDataLoad(unsigned mapType, const char16_t* fileName, unsigned flags, unsigned dataBytes,
                  const void* data, Progress* progress);
// A map of the type with every kind created for the dimensions.
CMap* MapDataCreateDefault(unsigned mapType, const float dims[2], Progress* progress);
void MapDataDestroy(CMap* map);

typedef const char16_t* (*MapRenameProc)(const char16_t* name, unsigned chars, char16_t* scratch,
                                         void* param);
// Converts a map file to `targetStage`, serialising it into `outBuffer`.
// Conversions are serialised by one lock.
bool MapDataConvert(const char16_t* fileName, unsigned srcBytes, const void* srcData,
                    unsigned mapType, unsigned targetStage, Progress* progress,
                    TArray<uint8_t>* outBuffer, MapRenameProc renameProc, void* renameParam);
// Converts a file to the Bloated stage and stores it as stream 1 of the file
// in the default archive.
bool MapRebloatFile(uint32_t fileId, unsigned mapType, unsigned srcBytes, const void* srcData,
                    TArray<uint8_t>* outBuffer, Progress* progress);

// Dependency lists: `names` gains every name of the chunk with its
// terminator (the caller adds the final one).
bool MapPathRead(unsigned dataBytes, const void* data, TArray<char16_t>* names);
void MapPathWrite(const char16_t* names, TArray<uint8_t>* buffer);
bool MapPathValidateName(const char16_t* name, unsigned* outLength);

void MapDataLogChunkError(int severity, const char16_t* fileName, const char16_t* reason,
                          const char16_t* kindName, const char16_t* stageName,
                          const char16_t* chunkTypeName);
