// The map facade: the current map of the calling thread's property context
// (slot 5), its creation with fall-backs, the per-frame order of work, the
// cinematic mode and the map preferences. Every other subsystem reaches the
// map through these functions.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trnmap.h"

// Map preferences.
const unsigned MAP_PREF_VIS_DEBUG = 0;
const unsigned MAP_PREF_REFLECTIONS = 1;
const unsigned MAP_PREF_TEXTURE_QUALITY = 2;
const unsigned MAP_PREF_HIGH_DETAIL = 3;
const unsigned MAP_PREF_REFLECTIONS_TERM = 4;
const unsigned MAP_TERRAIN_BUDGETS = 3;

// Render flags of the map record.
const uint32_t MAP_RENDER_OVERLAYS = 0x1;
const uint32_t MAP_RENDER_WATER = 0x2;
// Update flags of the map record.
const uint32_t MAP_UPDATE_DONE = 0x1;
const uint32_t MAP_UPDATE_END_SCENE = 0x2;

// The side of the default map, in world units.
const float MAP_DEFAULT_DIMS = 6144.0f;
// How far in front of the target the sound listener sits.
const float MAP_LISTENER_OFFSET = 360.0f;

// Loads the named map (an archive file id's name, a path, or "(null)" for
// the default map) and makes it current; a map that cannot be loaded
// becomes the default map. True when a map was stored.
bool MapCreate(const char16_t* fileName, unsigned flag, ProgressProc callback, void* value);
// A map from the copy bytes, the default map, or the archive (stream 1,
// re-expanded from stream 0 once when it fails); null on failure.
CMap* MapLoadFile(const char16_t* fileName, unsigned mapType, unsigned flag, TArray<uint8_t>* copy,
                  Progress* progress);
void MapDestroy();
bool MapIsCreated();
uint32_t MapGetId();
void MapSetId(uint32_t id);
// The current map for the map's own components; null without one.
CMap* MapGetCurrent();

void MapUpdate(float elapsed, const float eye[3], const float target[3], const float up[3],
               float outDirection[3]);
// The water-reflection pass.
void MapPrepareRender(float elapsed, unsigned extraCount, const HGrModel* extraModels);
// The main pass: appends the map's models to `models`. With `outClear`, it
// receives whether the caller should clear to `*outClearColor`.
void MapRender(float elapsed, TArray<HGrModel>* models, const TArray<HGrModel>* extraModels,
               bool* outClear, uint32_t* outClearColor);
// Whether the main pass's models cover every pixel of the view (its sky
// dome is drawn): nothing drawn before them shows.
bool MapSkyCoversView();
// A still image of the map from a camera, into `target` or the back buffer.
void MapRenderSnapshot(const float eye[3], const float target[3], const float up[3],
                       HGrTexture renderTarget);

void MapBeginCinematic();
void MapEndCinematic();
void MapEnableTerrainUpdate(bool enable);
void MapSetTerrainBudget(unsigned budget);

unsigned MapGetPref(unsigned pref);
// Writes the current map's statistics to the log.
void MapLogStats();
void MapSetPref(unsigned pref, unsigned value);
void MapApplyTerrainPrefs();

// An iterator over the current map's terrain heights in a sample rectangle.
void MapTerrainRectInit(TrnMapRectIter* iter, const TrnRect& rect);
