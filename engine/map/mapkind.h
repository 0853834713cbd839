// The routines a chunk kind plugs into the pipeline, and each kind's entry
// points. Only the pipeline's kind table calls these.
#pragma once

#include "engine/map/mapdata.h"

// Creates a kind's component inside `map`. It returns nothing, so a caller gets no failure result.
// Here `mapType` comes before `stage`, while the load and convert types take the stage first; all
// are plain unsigned, so swapped arguments compile without an error. `dims` decays to a pointer,
// which means the compiler does not check that two floats are passed.
typedef void (*MapKindCreateProc)(const float dims[2], unsigned mapType, unsigned stage,
                                  Progress* progress, CMap* map);
// Receives the whole map instead of the component, so each routine finds its own pointer in CMap.
// That pointer is null until the kind has created or loaded it.
typedef void (*MapKindDestroyProc)(unsigned stage, CMap* map);
// Loads one kind's payload into `map`, with failure reported by the bool alone. `deps` is one run
// of names: "a" and "b" read by MapPathRead and then closed by its caller take five characters, a,
// 0, b, 0, 0. A reader that stops at the first zero sees just the first name.
typedef bool (*MapKindLoadProc)(unsigned stage, const char16_t* fileName, unsigned mapType,
                                unsigned flags, unsigned bytes, const void* data,
                                const char16_t* deps, Progress* progress, CMap* map);
// Converts one payload into `out`. There is no CMap parameter, which fits the rule that a
// conversion leaves the running map alone; what one kind passes to another travels through
// `state`.
typedef bool (*MapKindBloatProc)(unsigned targetStage, unsigned mapType, unsigned bytes,
                                 const void* data, const char16_t* deps, MapBloatState* state,
                                 Progress* progress, TArray<uint8_t>* out);

// Map Parameters, Mission and Light (mapsmall.cpp).
void MapParamsCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
// Needs the file name because the identity words are combined with its key, so the payload alone
// does not settle the identity.
bool MapParamsLoad(unsigned, const char16_t* fileName, unsigned, unsigned, unsigned bytes,
                   const void* data, const char16_t*, Progress*, CMap* map);
// Gets no file name, unlike the loader. MapBloatState pairs `params` with `haveParams`, so a kind
// converted later can tell whether the record has been filled in; zeroed bounds alone would not
// show that.
bool MapParamsBloat(unsigned, unsigned, unsigned bytes, const void* data, const char16_t*,
                    MapBloatState* state, Progress*, TArray<uint8_t>* out);
void MapMissionCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
// The mission is held in CMap by value, as the parameters are, so its start arrays are released
// with the map and the kind needs no destroy routine.
bool MapMissionLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                    const char16_t*, Progress*, CMap* map);
void MapLightCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapLightLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                  const char16_t*, Progress*, CMap* map);
// Unlike the parameters and the mission, the light set is held through a pointer, so deleting the
// map record alone would not release it.
void MapLightDestroy(unsigned stage, CMap* map);

// Collision (collision/collision.cpp).
void MapCollisionCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapCollisionLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                      const void* data, const char16_t*, Progress*, CMap* map);
void MapCollisionDestroy(unsigned stage, CMap* map);
// A collision component built during conversion belongs in `state->collision`, separate from the
// `collision` pointer of a loaded map.
bool MapCollisionBloat(unsigned, unsigned mapType, unsigned bytes, const void* data,
                       const char16_t*, MapBloatState* state, Progress*, TArray<uint8_t>* out);

// Locations (locations/locations.cpp).
void MapLocationsCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapLocationsLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                      const void* data, const char16_t*, Progress*, CMap* map);
void MapLocationsDestroy(unsigned stage, CMap* map);
// The dependency and state parameters stay in the list even though they are unnamed, because the
// signature has to match MapKindBloatProc exactly to fit a pointer of that type.
bool MapLocationsBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                       const char16_t*, MapBloatState*, Progress*, TArray<uint8_t>* out);

// The Map Parameters record of a payload; the identity words are combined
// with the key of the file name. False for a bad payload.
bool MapParamsRead(unsigned bytes, const void* data, const char16_t* fileName, MapParams* out);

// Occluders (occluders/occluders.cpp).
void MapOccludersCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapOccludersLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                      const void* data, const char16_t*, Progress*, CMap* map);
void MapOccludersDestroy(unsigned stage, CMap* map);

// Map sound (sound/mapsound.cpp).
void MapSoundKindCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapSoundKindLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                      const void* data, const char16_t* deps, Progress*, CMap* map);
void MapSoundKindDestroy(unsigned stage, CMap* map);

// Cube maps (cubemap/cubemap.cpp).
void MapCubeMapCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapCubeMapLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                    const void* data, const char16_t* deps, Progress*, CMap* map);
void MapCubeMapDestroy(unsigned stage, CMap* map);

// Terrain (terrain/trnkind.cpp).
void MapTerrainCreate(const float dims[2], unsigned mapType, unsigned stage, Progress*, CMap* map);
bool MapTerrainLoad(unsigned stage, const char16_t*, unsigned mapType, unsigned flags,
                    unsigned bytes, const void* data, const char16_t* deps, Progress* progress,
                    CMap* map);
void MapTerrainDestroy(unsigned stage, CMap* map);
// Leaves the terrain's heights in `state->terrainHeights`, row by row, for MapPathBloat. Terrain
// therefore has to come before path in a map type's kind order.
bool MapTerrainBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                     const char16_t* deps, MapBloatState* state, Progress* progress,
                     TArray<uint8_t>* out);

// Path maps (path/pathkind.cpp; the conversion in path/pathbloat.cpp).
void MapPathCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapPathLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                 const void* data, const char16_t*, Progress* progress, CMap* map);
void MapPathDestroy(unsigned stage, CMap* map);
// Builds from the heights that the terrain conversion left in `state`. They are dropped once the
// path chunk is converted, so a kind placed after path cannot rely on them.
bool MapPathBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                  const char16_t*, MapBloatState* state, Progress* progress, TArray<uint8_t>* out);

// The outside path library's mesh (path/pathextkind.cpp); its conversion
// copies the payload.
void MapPathExtCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
// Fills `map->pathEngine`, a separate field from the `path` that MapPathLoad fills, so one map can
// hold both.
bool MapPathExtLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                    const void* data, const char16_t*, Progress* progress, CMap* map);
void MapPathExtDestroy(unsigned stage, CMap* map);

// Props (props/propskind.cpp).
void MapPropsCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapPropsLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                  const void* data, const char16_t* deps, Progress* progress, CMap* map);
void MapPropsDestroy(unsigned stage, CMap* map);
// Props built here go in `state->props` as data only; registering them with process-wide systems
// would break the rule that a conversion changes no global setting.
bool MapPropsBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                   const char16_t* deps, MapBloatState* state, Progress* progress,
                   TArray<uint8_t>* out);

// Line of sight (sight/sightkind.cpp).
void MapSightCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapSightLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                  const void* data, const char16_t*, Progress* progress, CMap* map);
void MapSightDestroy(unsigned stage, CMap* map);
// Sight can draw on components that earlier kinds left in `state`, so moving it in the kind order
// changes what it finds there.
bool MapSightBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                   const char16_t* deps, MapBloatState* state, Progress* progress,
                   TArray<uint8_t>* out);
// Environment (env/envkind.cpp).
void MapEnvironmentCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapEnvironmentLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes,
                        const void* data, const char16_t* deps, Progress*, CMap* map);
// MapGetEnvironment hands out `map->environment` itself, so a pointer that a caller kept from it
// is no longer valid after this.
void MapEnvironmentDestroy(unsigned, CMap* map);
// Water (water/waterkind.cpp).
void MapWaterCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapWaterLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                  const char16_t* deps, Progress*, CMap* map);
// MapGetWaterLevel checks `map->water` only for null; on a map that is still current, a stale
// pointer would be passed on to WaterGetLevel.
void MapWaterDestroy(unsigned, CMap* map);
// Zones (zones/zoneschunk.cpp).
void MapZonesCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapZonesLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                  const void* data, const char16_t* deps, Progress*, CMap* map);
void MapZonesDestroy(unsigned stage, CMap* map);
// Shares its zones through `state->zones`, which lasts for one conversion, whereas MapZonesLoad
// fills the map's own `zones` pointer.
bool MapZonesBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                   const char16_t* deps, MapBloatState* state, Progress*, TArray<uint8_t>* out);
// Shores (shore/shorekind.cpp).
void MapShoreCreate(const float dims[2], unsigned, unsigned, Progress*, CMap* map);
bool MapShoreLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                  const void* data, const char16_t* deps, Progress*, CMap* map);
// `map->shore` is a component of its own beside `map->water`, so destroying the water does not
// cover it.
void MapShoreDestroy(unsigned stage, CMap* map);
