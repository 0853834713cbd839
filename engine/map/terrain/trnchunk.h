// Chunk objects: the run-time form of one 32 x 32-sample square of the
// terrain, recycled through the chunk manager's free list, and their
// classification by distance to the camera.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/map/terrain/trnbox.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trntask.h"

#include <cstdint>

const uint32_t CHUNK_FLAG_NEEDS_HIRES = 0x1;
const uint32_t CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2;
const uint32_t CHUNK_FLAG_AWAITING_MODELING = 0x4;
const uint32_t CHUNK_FLAG_AWAITING_INSTALL = 0x8;
const uint32_t CHUNK_FLAG_BUILT = 0x10;
const uint32_t CHUNK_FLAG_VERTICES_PENDING = 0x20;
const uint32_t CHUNK_FLAG_LIGHTING = 0x40;
const uint32_t CHUNK_FLAG_TEXTURING = 0x80;
const uint32_t CHUNK_FLAG_DESTROYED = 0x100;
const uint32_t CHUNK_FLAG_FIELDS_DIRTY = 0x200;
const uint32_t CHUNK_FLAG_HIRES_MATERIAL = 0x400;
const uint32_t CHUNK_FLAG_EDGES_DIRTY = 0x800;
const uint32_t CHUNK_FLAG_REBUILT = 0x1000;
const uint32_t CHUNK_FLAG_HIRES = 0x2000;
const uint32_t CHUNK_FLAG_NEAREST = 0x4000;
const uint32_t CHUNK_FLAG_PENDING_GEOSET_HIRES = 0x8000;
const uint32_t CHUNK_FLAG_PENDING_MATERIAL_HIRES = 0x10000;
const uint32_t CHUNK_FLAG_BUILD_QUEUED = 0x20000;
const uint32_t CHUNK_FLAG_LIGHT_QUEUED = 0x40000;
const uint32_t CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000;
const uint32_t CHUNK_FLAG_TEXTURE_QUEUED = 0x100000;

// Sort group of the chunk models.
const unsigned TRN_MODEL_SORT_GROUP = 5;

// Sides, numbered the same way throughout the terrain.
const unsigned DIRECTIONS = 4;
const unsigned TRN_SIDE_LEFT = 0, TRN_SIDE_RIGHT = 1, TRN_SIDE_UP = 2, TRN_SIDE_DOWN = 3;

// Result bits of CChunk::Classify.
const unsigned TRN_CLASSIFY_GEOMETRY = 1;
const unsigned TRN_CLASSIFY_BAND = 2;

class CChunkMgr;
struct CTerrain;

class CChunk
{
  public:
    CChunk() = default;
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    bool FlagTest(uint32_t flag) const { return (m_flags & flag) != 0; }
    void FlagSet(uint32_t flag) { m_flags |= flag; }
    void FlagClear(uint32_t flag) { m_flags &= ~flag; }

    void Reset(CTrnChainBuffer* chainBuffer);
    // Frees the chunk's fields' contents, index lists and graphics objects.
    void ReleaseResources();
    // Keep their own reference to the handle; the previous pending one is
    // closed.
    void SetPendingGeoset(HGrGeoset geoset);
    void SetPendingMaterial(HGrMaterial material);
    // The chunk's light texture, made by the texturing (a duplicate is kept).
    void SetTexture(HGrTexture texture);
    // Makes the pending geoset, material and index list the drawn ones.
    void Install();
    void SetCoord(TrnCoord coord, float x0, float y1);
    void SetCorners(float tl, float tr, float bl, float br);
    // Band of the chunk at `texQuality`, from the camera's x and y; returns
    // TRN_CLASSIFY_* bits.
    unsigned Classify(const float cameraPos[3], unsigned texQuality, float lodFactor);
    // Chooses the chunk's boxes against the camera; queues it, and its
    // built neighbours along changed edges, for triangulation.
    void Predecimate(const float cameraPos[3], TArray<TrnCoord>* triangulateList);
    // Triangulates every leaf box of the current box map and stitches it to
    // the finer boxes around it; neighbours that must drop splits are queued
    // again, and splits the neighbours must make are collected in the split
    // lists (with a notice when the neighbour is built).
    void Triangulate(TrnDims gridDims, TArray<TrnCoord>* triangulateList,
                     TArray<TrnNotice>* noticeList);
    // Asks the neighbours holding splits for this chunk to send them.
    void PostIncomingNotices(TArray<TrnNotice>* noticeList);
    // Hands the split list of `direction` to the neighbour there.
    void SendSplits(CChunk* neighbour, unsigned direction, TrnDims gridDims,
                    TArray<TrnNotice>* noticeList);
    // Makes the area of `box` along `edge` as fine as the box.
    void ForceSplit(unsigned box, unsigned edge, TrnDims gridDims, TArray<TrnNotice>* noticeList);
    // The index list of the box map in effect into m_pendingIndices.
    void BuildIndexBuffer();
    // Makes or drops the chunk's debug fences by the terrain's switch.
    void UpdateDebugModel(const CTerrain* terrain);

    TrnCoord m_coord = {};
    float m_corner[2] = {};
    CChunk* m_neighbours[DIRECTIONS] = {};
    float m_cameraDistance = 0;
    float m_corners[4] = {};
    uint8_t* m_errorField = nullptr;
    uint16_t* m_peakField = nullptr;
    float m_largest = 0, m_smallest = 0;
    CBoxMap m_boxMaps[2];
    CBoxMap* m_boxMapInEffect = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_band = ~0u;
    uint32_t m_builtBand = ~0u;
    uint32_t m_triangleCount = 0;
    uint8_t m_incoming = 0;
    uint8_t m_splitsToBeSent = 0;
    CChunk* m_nextFree = nullptr;
    // Per side, the boxes of the neighbour there that this chunk's
    // triangulation needs split.
    TArray<uint16_t> m_splitLists[DIRECTIONS];
    // The index list: pending until installed.
    TArray<uint16_t> m_pendingIndices;
    TArray<uint16_t> m_indices;
    uint32_t m_vertexSpan = 0;
    bool m_installed = false;
    // Graphics objects: the drawn ones and those waiting for installation.
    HGrGeoset m_geoset = nullptr;
    HGrGeoset m_pendingGeoset = nullptr;
    HGrMaterial m_material = nullptr;
    HGrMaterial m_pendingMaterial = nullptr;
    HGrModel m_model = nullptr;
    // Fences along the chunk's edges while the terrain's debug switch is on.
    HGrModel m_debugModel = nullptr;
    HGrTexture m_texture = nullptr;
    // Chunks across and down of the terrain while the chunk's material is
    // spread over the whole terrain; zero otherwise.
    TrnDims m_terrainGrid = {};
    // Atlas layers a high-resolution chunk's quads use, from its last vertex
    // build (0: not built yet); its material samples no more than these.
    uint8_t m_atlasLayers = 0;
};

inline bool ChunkIsBuilt(const CChunk* chunk)
{
    return chunk->FlagTest(CHUNK_FLAG_BUILT);
}

// Links the chunk at `coord` with its built neighbours (both ways); sides
// without one get null.
void TrnLinkNeighbours(CChunkMgr* mgr, TrnCoord coord);

class CChunkMgr
{
  public:
    CChunkMgr() = default;
    CChunkMgr(const CChunkMgr&) = delete;
    CChunkMgr& operator=(const CChunkMgr&) = delete;
    ~CChunkMgr() { Destroy(); }

    void Init(TrnDims gridDims);
    CChunk* GetChunk(TrnCoord coord);
    CChunk* GetOrCreate(TrnCoord coord);
    void Release(TrnCoord coord);
    void Destroy();
    unsigned FreeCount() const;

    CTrnChainBuffer m_chunkBuffer;
    TArray<CChunk*> m_chunks;
    TrnDims m_gridDims = {};
    CChunk* m_freeList = nullptr;
};
