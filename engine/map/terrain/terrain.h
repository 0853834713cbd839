// The terrain object of a map: its dimensions, world rectangle and decoded
// sample grids. Creation from a map's terrain chunk or blank, and
// destruction.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlrandom.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trntask.h"

#include <cstdint>

class Progress;

const int32_t TERRAIN_TYPE_CLIENT = 0;
const float XY_DIST = 96.0f;
const unsigned TRN_MAX_DIMS = 4096;
const unsigned TRN_MAX_SAMPLES = 0x1000000;

struct CTrnTexSet;

struct TrnWorldRect
{
    float x0, y0, x1, y1;
};

// Light and material parameters of the texturing.
struct CTrnTexMgr
{
    float ambient = 0.55f;
    float diffuse = 0.7f;
    float elevation = 0.6981317f;
    float lightDir[3] = {0.76604444f, 0, 0.64278761f};
    uint32_t shadowColor = 0;
    unsigned texQuality = 2;
    bool alternateMaterials = false;
    bool haveShiny = false;
    float shiny[4] = {1.0f, 0, 0, 0}; // normal scale, height, scale, strength
    // Tile texture names in tile-id order, each with its terminator.
    TArray<char16_t> texturePaths;
    TArray<char16_t> shinyPath;
    // The one-colour material of every chunk until chunk textures exist.
    HGrMaterial flatMaterial = nullptr;
    // Texturing state (trntex.h): display mode, overlay and shiny textures,
    // the images in flight between texture phases, the quad order cache,
    // the advanced material families, the variant generator, the set.
    uint32_t m_displayMode = 0;
    HGrTexture m_overlayTexture = nullptr;
    HGrTexture shinyTexture = nullptr;
    uint8_t* lightScratch = nullptr;
    uint8_t* shadowMask = nullptr;
    GrImageBits m_lightMap = nullptr;
    GrImageBits m_loResBuffer = nullptr;
    int32_t quadOrderChunk[2] = {-1, -1};
    uint8_t quadOrder[1024] = {};
    uint32_t advanced[3] = {1, 1, 1};
    RandLcg random = {0, 0};
    CTrnTexSet* texSet = nullptr;
};

// Vertex formats of the chunk geosets.
const uint32_t TRN_FVF_LOWRES = 261;
const uint32_t TRN_FVF_HIRES = 3845;
const uint32_t TRN_FLAT_COLOR = 0xFF8C8C78;

// The terrain's one-colour chunk material, made at first use.
HGrMaterial TrnFlatMaterial(CTerrain* terrain);

const uint32_t UPD_NEAR_PENDING = 0x1;
const uint32_t UPD_PAUSED = 0x2;
const uint32_t UPD_REFRESH = 0x4;
const uint32_t UPD_KEEP_BOOST = 0x8;

struct CUpdateMgr
{
    uint32_t m_lastValue = ~0u;
    TrnRect m_activeRect = {};
    uint32_t m_generation = 0;
    uint32_t m_boost = 3;
    uint32_t m_budget = 3;
    int32_t m_cachedCoord[2] = {-1, -1};
    float m_cameraPos[3] = {-50000, 50000, 0};
    float m_target[3] = {};
    int32_t m_cameraChunk[2] = {INT32_MIN, INT32_MIN};
    int32_t m_cameraCell[2] = {INT32_MIN, INT32_MIN};
    uint32_t m_flags = 0;
    uint32_t m_cursors[3] = {};
    TArray<TrnCoord> m_installList;
    TArray<TrnCoord> m_modelList;
    TArray<TrnCoord> m_triangulateList;
    TArray<TrnNotice> m_noticeList;
    TrnLowResVertex m_vertices[TRN_VERTICES];
    TrnHiResVertex* m_hiResVertices = nullptr;
    uint32_t m_viewRange = 21;

    void SetViewRange(float distance);
    // The frame's allowance in work units for a budget argument (0: the
    // larger of the budget and the boost), then the boost's decay.
    int32_t TakeAllowance(uint32_t budgetArg);
    void UpdateCamera(CTerrain* terrain, const float pos[3], const float target[3],
                      uint32_t doWork);
    void SetActiveRect(CTerrain* terrain, int32_t cx, int32_t cy);
    void QueueRebuild(CTerrain* terrain, const TrnRect& rect, uint32_t mode);
    // Built chunks only: mode bit 1 rebuilds high-resolution chunks (else
    // retextures), bit 2 relights.
    void QueueUpdate(CTerrain* terrain, const TrnRect& rect, uint32_t mode);
    // A new generation queueing the rectangle for building, and the two
    // columns to its right for retexturing.
    void Rebuild(CTerrain* terrain, const TrnRect& rect, uint32_t mode);
    // A new generation queueing the rectangle's built chunks for updating.
    void Update(CTerrain* terrain, const TrnRect& rect, uint32_t mode);
    // Runs every queued task.
    void Flush(CTerrain* terrain);
    // Runs tasks, even when paused, until the chunk's edges are finished.
    void WaitChunk(CTerrain* terrain, CChunk* chunk, uint32_t budgetArg);
    void ReleaseRect(CTerrain* terrain, const TrnRect& rect);
    // The task loop: runs task steps while the allowance lasts.
    void Run(CTerrain* terrain, uint32_t budgetArg);
    void Refresh(CTerrain* terrain);
    // The loop itself, for a given allowance of work units.
    void RunAllowance(CTerrain* terrain, int64_t allowance);

    CUpdateMgr() = default;
    CUpdateMgr(const CUpdateMgr&) = delete;
    CUpdateMgr& operator=(const CUpdateMgr&) = delete;
    ~CUpdateMgr() { delete[] m_hiResVertices; }
};

const uint32_t TRN_BUDGETS = 3;
// The budget argument of a flush: 5,000,000 units.
const uint32_t TRN_FLUSH_BUDGET = 5000;
// A work unit is about 0.1 us of a step's time. A frame's own update does
// at most this much work (about 4 ms) whatever its budget or boost, so a
// map enter or a camera jump fills the window over a few frames instead of
// stalling one; budget 2 and explicit budget arguments (flushes, waits for
// a chunk) still run everything they ask for.
const int64_t TRN_FRAME_WORK_MAX = 40000;
// The budget that takes no frame share: TrnSetBudget (terrain, 2).
const uint32_t TRN_BUDGET_UNBOUNDED = 5000000;
// No single step costs more than the smallest frame allowance (3,000
// units), so every step can run at every budget.
const int64_t TRN_STEP_COST_MAX = 3000;
const uint32_t TRN_PREF_REFLECTIONS_TERM = 4;
const uint32_t TRN_PREF_TEX_QUALITY_TERM = 5;
const uint32_t TRN_PREF_REFLECTIONS = 1;
const uint32_t TRN_PREF_TEX_QUALITY = 2;

struct CTerrain
{
    int32_t type = TERRAIN_TYPE_CLIENT;
    TrnDims dims = {};
    TrnDims m_gridDims = {};
    uint32_t mapFlags = 0;
    TrnWorldRect worldRect = {};
    CMapMgr mapMgr;
    CChunkMgr chunkMgr;
    CTaskMgr taskMgr;
    CTrnTexMgr texMgr;
    CUpdateMgr updateMgr;
    // Built into a conversion's state: grids and tables only.
    bool dataOnly = false;
};

// Terrain from a Bloated terrain payload; null (logged) on a bad payload.
// `deps` is the dependency list (names each ended by 0, then an empty one).
CTerrain* TrnCreate(const TrnWorldRect& mapRect, uint32_t mapFlags, unsigned bloatDataLength,
                    const void* bloatData, const char16_t* deps, Progress* progress,
                    bool dataOnly = false);
// Terrain without data for a map rectangle: flat at -100, one tile.
CTerrain* TrnCreateBlank(const TrnWorldRect& mapRect, uint32_t mapFlags);
void TrnComputeDims(const TrnWorldRect& mapRect, TrnDims* adjDims, TrnWorldRect* worldRect);
void TrnDestroy(CTerrain* terrain);

// Per-frame camera tracking: the camera's chunk picks the window of chunks
// kept built; chunks entering it are queued for building, chunks leaving it
// released.
void TrnUpdateCamera(CTerrain* terrain, const float cameraPos[3], const float target[3],
                     uint32_t doWork);
// Camera tracking, then, when doWork is non-zero, the frame's task work.
void TrnUpdate(CTerrain* terrain, const float cameraPos[3], const float target[3], uint32_t doWork);
void TrnSetBudget(CTerrain* terrain, uint32_t budget);
// Returns the update manager's new flags.
uint32_t TrnEnableUpdate(CTerrain* terrain, uint32_t enable);
// Appends the model of every visible installed chunk of the active window;
// visibility comes from the map's visibility grid of viewIndex.
void TrnCollectRenderModels(CTerrain* terrain, unsigned viewIndex, TArray<HGrModel>* models);
// Hands a changed texture quality preference to the terrain: the window is
// rebuilt at once.
void TrnApplyPrefs(CTerrain* terrain);
void TrnSetPref(uint32_t kind, uint32_t value);
uint32_t TrnGetPref(uint32_t kind);
void TrnSetRangeMultiplier(uint32_t value);

// Terrain lighting: the intensity of every sample of a dims.x x dims.y
// terrain whose heights are given in chunk order, written in chunk order.
void TrnComputeIntensity(TrnDims dims, const float lightDir[3], const float* heights, uint8_t* out);
// The same from heights given row by row (dims.x floats a row); the
// intensities are still written in chunk order.
void TrnComputeIntensityRows(TrnDims dims, const float lightDir[3], const float* heights,
                             uint8_t* out);
