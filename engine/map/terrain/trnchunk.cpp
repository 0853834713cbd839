/*
 * Manages the chunks of a terrain grid: their creation and reuse, their choice of detail from the
 * camera distance, and the swap of new geometry and materials into the drawn model. Classify sets
 * the distance band and the resolution flags, and Predecimate then picks the boxes and queues the
 * chunks to triangulate. New geosets and materials wait as pending handles until Install puts them
 * to use. Released chunks go to a free list with their field block and box maps, and GetOrCreate
 * resets them for another place in the grid.
 */
#include "engine/map/terrain/trnchunk.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"
#include "engine/map/terrain/trnlod.h"

#include <cmath>

namespace {

// 682 bytes of 16-bit peaks, 341 bytes of errors and one spare byte, 1024 in all.
const unsigned TRN_FIELD_BLOCK_BYTES = TRN_SPLIT_BOXES * 2 + TRN_SPLIT_BOXES + 1;

float SpanDistance(float v, float lo, float hi)
{
    if (v < lo)
        return lo - v;
    if (v > hi)
        return v - hi;
    return 0;
}

// Clears the handle after closing it, so closing it again does nothing.
template <class H>
void CloseSafe(H& handle)
{
    if (handle) {
        HandleClose(handle);
        handle = nullptr;
    }
}

} // namespace

// Prepares a new or a recycled chunk. It does not close graphics handles, so a recycled chunk must
// have been through ReleaseResources. The field block is kept with its old values, and the dirty
// flag set below marks them as stale.
void CChunk::Reset(CTrnChainBuffer* chainBuffer)
{
    m_coord = {};
    m_corner[0] = m_corner[1] = 0;
    for (CChunk*& n : m_neighbours)
        n = nullptr;
    m_cameraDistance = 0;
    for (float& c : m_corners)
        c = 0;
    m_largest = m_smallest = 0;
    if (!m_peakField) {
        ASSERT_MSG(!m_errorField, "!m_errorField");
        // One block: the peak field, then the error field.
        m_peakField = reinterpret_cast<uint16_t*>(new uint8_t[TRN_FIELD_BLOCK_BYTES]());
        m_errorField = reinterpret_cast<uint8_t*>(m_peakField + TRN_SPLIT_BOXES);
    }
    for (CBoxMap& map : m_boxMaps) {
        if (!map.m_boxMap)
            map.Init();
        map.Reset(chainBuffer);
    }
    m_boxMapInEffect = &m_boxMaps[0];
    // Assigning the whole word also drops CHUNK_FLAG_DESTROYED from a recycled chunk.
    m_flags = CHUNK_FLAG_EDGES_DIRTY | CHUNK_FLAG_FIELDS_DIRTY;
    // No real band has this value, so the first Classify sees a change of band.
    m_band = m_builtBand = ~0u;
    m_triangleCount = 0;
    m_incoming = m_splitsToBeSent = 0;
    for (TArray<uint16_t>& list : m_splitLists)
        list.Truncate(0);
    m_pendingIndices.Truncate(0);
    m_indices.Truncate(0);
    m_vertexSpan = 0;
    m_installed = false;
    m_terrainGrid = {};
    m_atlasLayers = 0;
}

// Returns the chain nodes to the shared buffer and closes the handles, but keeps the field block
// and the box maps for reuse. The setters assert that the chunk is not in this state.
void CChunk::ReleaseResources()
{
    for (CBoxMap& map : m_boxMaps)
        map.FreeChain();
    m_pendingIndices.Clear();
    m_indices.Clear();
    m_installed = false;
    CloseSafe(m_model);
    CloseSafe(m_debugModel);
    CloseSafe(m_geoset);
    CloseSafe(m_pendingGeoset);
    CloseSafe(m_material);
    CloseSafe(m_pendingMaterial);
    CloseSafe(m_texture);
    m_flags |= CHUNK_FLAG_DESTROYED;
}

// Holds its own duplicate, so the caller keeps its handle; null just drops the pending one. The
// resolution is recorded now because Classify may change CHUNK_FLAG_HIRES before Install runs.
void CChunk::SetPendingGeoset(HGrGeoset geoset)
{
    ASSERT_MSG(!FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseSafe(m_pendingGeoset);
    m_pendingGeoset = geoset ? HandleDuplicate(geoset) : nullptr;
    if (FlagTest(CHUNK_FLAG_HIRES))
        FlagSet(CHUNK_FLAG_PENDING_GEOSET_HIRES);
    else
        FlagClear(CHUNK_FLAG_PENDING_GEOSET_HIRES);
}

// Works like SetPendingGeoset, with a flag of its own so that Install can compare the two
// resolutions.
void CChunk::SetPendingMaterial(HGrMaterial material)
{
    ASSERT_MSG(!FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseSafe(m_pendingMaterial);
    m_pendingMaterial = material ? HandleDuplicate(material) : nullptr;
    if (FlagTest(CHUNK_FLAG_HIRES))
        FlagSet(CHUNK_FLAG_PENDING_MATERIAL_HIRES);
    else
        FlagClear(CHUNK_FLAG_PENDING_MATERIAL_HIRES);
}

void CChunk::SetTexture(HGrTexture texture)
{
    ASSERT_MSG(!FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseSafe(m_texture);
    m_texture = texture ? HandleDuplicate(texture) : nullptr;
}

// CHUNK_FLAG_HIRES is the resolution wanted, CHUNK_FLAG_HIRES_MATERIAL that of the drawn model.
// Without a model neither half fits alone, so the first install needs a pending pair of equal
// resolution.
void CChunk::Install()
{
    // A geoset or material of the other resolution than the drawn model's
    // waits for its partner; then the model is made again from both.
    bool modelHires = FlagTest(CHUNK_FLAG_HIRES_MATERIAL);
    bool newGeoset = false;
    bool geosetHires = FlagTest(CHUNK_FLAG_PENDING_GEOSET_HIRES);
    bool materialHires = FlagTest(CHUNK_FLAG_PENDING_MATERIAL_HIRES);
    bool geosetFits = m_pendingGeoset && m_model && geosetHires == modelHires;
    // New heights: the debug fences are made again at the next render.
    if (m_pendingGeoset)
        CloseSafe(m_debugModel);
    bool materialFits = m_pendingMaterial && m_model && materialHires == modelHires;
    if (geosetFits) {
        CloseSafe(m_geoset);
        // The pending handle changes owner here, so it is nulled rather than closed.
        m_geoset = m_pendingGeoset;
        m_pendingGeoset = nullptr;
        newGeoset = true;
    }
    if (materialFits) {
        CloseSafe(m_material);
        m_material = m_pendingMaterial;
        m_pendingMaterial = nullptr;
    }
    // Reached with both still pending when there is no model yet or the resolution switches.
    // Replacing them together keeps a geoset from being drawn with a material of the other
    // resolution.
    if (m_pendingGeoset && m_pendingMaterial && geosetHires == materialHires) {
        CloseSafe(m_geoset);
        CloseSafe(m_material);
        m_geoset = m_pendingGeoset;
        m_material = m_pendingMaterial;
        m_pendingGeoset = nullptr;
        m_pendingMaterial = nullptr;
        newGeoset = true;
        if (geosetHires)
            FlagSet(CHUNK_FLAG_HIRES_MATERIAL);
        else
            FlagClear(CHUNK_FLAG_HIRES_MATERIAL);
    }
    bool rebuildModel = newGeoset || (materialFits && m_model);
    // The index list: the high-resolution geoset brings its own. A
    // low-resolution list made while the high-resolution model is still
    // drawn is kept for the low-resolution geoset that waits for its
    // material.
    if (FlagTest(CHUNK_FLAG_HIRES))
        m_indices.Truncate(0);
    else if (m_pendingIndices.Count())
        m_indices.Swap(m_pendingIndices);
    // After a swap this empties the replaced list.
    m_pendingIndices.Truncate(0);
    m_triangleCount = m_indices.Count() / 3;
    if (m_geoset && !FlagTest(CHUNK_FLAG_HIRES_MATERIAL) && m_indices.Count())
        GrGeosetSetIndices(m_geoset, m_indices.Count(), m_indices.Ptr(), m_vertexSpan, 0);
    // A new geoset or material calls for a new model; changed indices alone were already set on
    // the geoset above.
    if (rebuildModel && m_geoset && m_material) {
        CloseSafe(m_model);
        m_model = GrModelCreate(1, &m_geoset, &m_material, nullptr, nullptr);
        GrModelSetSort(m_model, TRN_MODEL_SORT_GROUP);
        // Chunk vertices are in world units: an identity world transform.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    m_installed = true;
    FlagClear(CHUNK_FLAG_NEEDS_HIRES | CHUNK_FLAG_AWAITING_INSTALL);
    // A material spread over the whole terrain (display mode 1) reads the
    // chunk's own coordinates through its part of the terrain-wide texture.
    if (m_model && m_terrainGrid.x && m_terrainGrid.y) {
        // Scales by 1 / grid and shifts to the chunk's cell. For a grid 4 wide and coord.x = 2,
        // row0 is 0.25, 0, 0 and 0.5 - 1/256. The test above also keeps a zero grid out of these
        // divisions.
        const float gx = float(m_terrainGrid.x), gy = float(m_terrainGrid.y);
        const float row0[4] = {1 / gx, 0, 0, float(m_coord.x) / gx - 1 / (64 * gx)};
        const float row1[4] = {0, 1 / gy, 0, float(m_coord.y) / gy - 1 / (64 * gy)};
        const float row2[4] = {0, 0, 0, 0};
        GrMatrix m;
        GrMatrixSetRows(&m, row0, row1, row2);
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoad(GR_TRANSFORM_TEXTURE, m);
        GrModelSetTextureTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

// The corner is the one with the lowest x and the highest y, as world y falls while coord.y grows.
// With x0 = y1 = 0, chunk (2, 1) has its corner at (6144, -3072).
void CChunk::SetCoord(TrnCoord coord, float x0, float y1)
{
    ASSERT_MSG(!FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    m_coord = coord;
    m_corner[0] = x0 + 3072.0f * float(coord.x);
    m_corner[1] = y1 - 3072.0f * float(coord.y);
}

void CChunk::SetCorners(float tl, float tr, float bl, float br)
{
    m_corners[0] = tl;
    m_corners[1] = tr;
    m_corners[2] = bl;
    m_corners[3] = br;
}

// Returns what the caller has to renew. Distance is the larger of the x and y gaps to the chunk's
// square, cut to whole units and scaled by lodFactor; it is 0 with the camera over the chunk, and
// height plays no part.
unsigned CChunk::Classify(const float cameraPos[3], unsigned texQuality, float lodFactor)
{
    float dx = std::trunc(SpanDistance(cameraPos[0], m_corner[0], m_corner[0] + 3072));
    float dy = std::trunc(SpanDistance(cameraPos[1], m_corner[1] - 3072, m_corner[1]));
    float d = (dx > dy ? dx : dy) * lodFactor;
    m_cameraDistance = d;
    uint32_t band = 0;
    if (d != 0) {
        float threshold = texQuality < 2 ? 1535.6929f : 3071.6929f;
        float over = d - threshold;
        // Each further 3072 units is another band, up to 3. At quality 2 a distance of 5000 is
        // 1928.3 over the threshold and gives band 1; at quality 1 it is 3464.3 over and gives
        // band 2.
        float bands = std::ceil((over > 0 ? over : 0) / 3072.0f);
        band = bands < 3 ? uint32_t(bands) : 3;
    }
    // Has to be compared before m_band is overwritten.
    bool bandChanged = band != m_band;
    m_band = band;
    const uint32_t three = CHUNK_FLAG_NEAREST | CHUNK_FLAG_HIRES | CHUNK_FLAG_NEEDS_HIRES;
    // Low texture quality does without high resolution, so entering or leaving band 0 counts as a
    // plain band change here.
    if (texQuality < 2) {
        FlagClear(three);
        if (band == 0)
            FlagSet(CHUNK_FLAG_NEAREST);
        return bandChanged ? TRN_CLASSIFY_BAND : 0;
    }
    // Read before the flags change, since crossing the border of band 0 is what asks for new
    // geometry.
    bool wasNearest = FlagTest(CHUNK_FLAG_NEAREST);
    if (band == 0) {
        // Requested just on the step into high resolution; a chunk that already has the flag does
        // not ask again.
        if (!FlagTest(CHUNK_FLAG_HIRES))
            FlagSet(CHUNK_FLAG_NEEDS_HIRES);
        FlagSet(CHUNK_FLAG_HIRES | CHUNK_FLAG_NEAREST);
        return wasNearest ? 0 : TRN_CLASSIFY_GEOMETRY;
    }
    // Also withdraws a high-resolution request that has not been served yet.
    FlagClear(three);
    if (wasNearest)
        return TRN_CLASSIFY_GEOMETRY;
    return bandChanged ? TRN_CLASSIFY_BAND : 0;
}

// Overwrites the grid and the free list without releasing chunks, so a manager that already holds
// some needs Destroy first.
void CChunkMgr::Init(TrnDims gridDims)
{
    m_gridDims = gridDims;
    m_chunks.SetCount(gridDims.x * gridDims.y);
    for (unsigned i = 0; i < m_chunks.Count(); ++i)
        m_chunks[i] = nullptr;
    m_freeList = nullptr;
}

// The grid is stored row by row; an empty place gives null.
CChunk* CChunkMgr::GetChunk(TrnCoord coord)
{
    ASSERT_MSG(coord.x < m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_MSG(coord.y < m_gridDims.y, "coord.y < m_gridDims.y");
    return m_chunks[coord.y * m_gridDims.x + coord.x];
}

CChunk* CChunkMgr::GetOrCreate(TrnCoord coord)
{
    CChunk* chunk = GetChunk(coord);
    if (chunk)
        return chunk;
    if (m_freeList) {
        chunk = m_freeList;
        ASSERT_MSG(chunk->FlagTest(CHUNK_FLAG_DESTROYED), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
        m_freeList = chunk->m_nextFree;
        chunk->m_nextFree = nullptr;
    } else {
        chunk = new CChunk;
    }
    // Reset zeroes the coordinate, so it must come before the assignment below. The world corner
    // stays 0 until SetCoord is called.
    chunk->Reset(&m_chunkBuffer);
    chunk->m_coord = coord;
    m_chunks[coord.y * m_gridDims.x + coord.x] = chunk;
    return chunk;
}

// The chunk object stays allocated on the free list; only its place in the grid becomes empty.
void CChunkMgr::Release(TrnCoord coord)
{
    CChunk* chunk = GetChunk(coord);
    ASSERT_MSG(chunk, "chunk");
    chunk->ReleaseResources();
    chunk->m_nextFree = m_freeList;
    m_freeList = chunk;
    m_chunks[coord.y * m_gridDims.x + coord.x] = nullptr;
}

unsigned CChunkMgr::FreeCount() const
{
    unsigned n = 0;
    for (CChunk* c = m_freeList; c; c = c->m_nextFree)
        ++n;
    return n;
}

// Deletes the chunks in the grid and those on the free list. The latter pass through
// ReleaseResources a second time, which finds their handles already null.
void CChunkMgr::Destroy()
{
    auto destroy = [](CChunk* chunk) {
        chunk->ReleaseResources();
        ASSERT_MSG(chunk->m_peakField, "m_peakField");
        // The block was allocated as bytes and is deleted as bytes; the error field lies inside it
        // and needs no delete of its own.
        delete[] reinterpret_cast<uint8_t*>(chunk->m_peakField);
        delete chunk;
    };
    for (unsigned i = 0; i < m_chunks.Count(); ++i)
        if (m_chunks[i]) {
            destroy(m_chunks[i]);
            m_chunks[i] = nullptr;
        }
    while (CChunk* chunk = m_freeList) {
        // The link must be read before the chunk is deleted.
        m_freeList = chunk->m_nextFree;
        destroy(chunk);
    }
    m_chunks.Clear();
}

// Chooses the boxes for the new camera position and queues this chunk, and neighbours along
// changed edges, for triangulation.
void CChunk::Predecimate(const float cameraPos[3], TArray<TrnCoord>* triangulateList)
{
    CBoxMap& current = m_boxMaps[0];
    CBoxMap& previous = m_boxMaps[1];
    // Keeps the old bits for comparison and moves the chain along with them, so the current map
    // has none from here on.
    previous.CopyFrom(&current);
    bool changed;
    unsigned edgeMask;
    if (FlagTest(CHUNK_FLAG_NEAREST)) {
        // All ones is the checksum of a full map, so a chunk that was already full is not queued
        // again for its boxes.
        changed = previous.m_checksum != ~0u;
        current.SetFull();
        edgeMask = changed ? 15 : 0;
    } else {
        TrnLodChunkInput input = {m_corner[0],
                                  m_corner[1],
                                  {m_corners[0], m_corners[1], m_corners[2], m_corners[3]},
                                  m_errorField};
        edgeMask = TrnLodSelectBoxes(&current, previous, input, cameraPos, &changed);
    }
    // The splits of the previous round must have been sent before a new one starts.
    ASSERT_MSG(!m_splitsToBeSent, "!m_splitsToBeSent");
    if (FlagTest(CHUNK_FLAG_REBUILT)) {
        FlagClear(CHUNK_FLAG_REBUILT);
        changed = true;
    }
    // Treats all four sides as changed, whatever the selection reported.
    if (FlagTest(CHUNK_FLAG_EDGES_DIRTY))
        edgeMask = 15;
    if (changed) {
        // The installed triangulation still matches the previous map.
        m_boxMapInEffect = &previous;
        // The flag marks chunks already on the list and prevents a second entry.
        if (!FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
            triangulateList->Push(m_coord);
        }
    } else {
        // The boxes are the same, so the old chain is still right and goes back to the current
        // map.
        current.TakeChain(&previous);
    }
    // Bit 1 << side matches the edge bits: left 1, right 2, top 4, bottom 8. A built neighbour
    // along a changed edge is queued even if its own boxes stay the same.
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        CChunk* n = m_neighbours[side];
        if ((edgeMask & (1u << side)) && n && ChunkIsBuilt(n) &&
            !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            n->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
            triangulateList->Push(n->m_coord);
        }
    }
}

// Links a chunk with its built neighbours in both directions. One that is not built stays
// unlinked; calling this for it later sets both pointers, provided this chunk is built by then.
void TrnLinkNeighbours(CChunkMgr* mgr, TrnCoord coord)
{
    CChunk* chunk = mgr->GetChunk(coord);
    ASSERT_MSG(chunk, "chunk");
    static const int s_step[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (unsigned side = 0; side < DIRECTIONS; ++side) {
        // Signed 64-bit arithmetic turns a step left of column 0 into -1, which the range test
        // rejects, instead of a huge unsigned value.
        int64_t x = int64_t(coord.x) + s_step[side][0], y = int64_t(coord.y) + s_step[side][1];
        CChunk* n = nullptr;
        if (x >= 0 && y >= 0 && x < mgr->m_gridDims.x && y < mgr->m_gridDims.y)
            n = mgr->GetChunk({uint32_t(x), uint32_t(y)});
        if (n && ChunkIsBuilt(n)) {
            chunk->m_neighbours[side] = n;
            // Sides come in opposite pairs, 0 with 1 and 2 with 3, so side ^ 1 is the same edge
            // seen from the neighbour.
            n->m_neighbours[side ^ 1] = chunk;
            if (chunk->m_splitLists[side].Count())
                n->m_incoming |= uint8_t(1u << (side ^ 1));
            // Splits either chunk already holds for the shared edge are announced as incoming to
            // the other, since they may have been listed before the link existed.
            if (n->m_splitLists[side ^ 1].Count())
                chunk->m_incoming |= uint8_t(1u << side);
        } else {
            chunk->m_neighbours[side] = nullptr;
        }
    }
}
