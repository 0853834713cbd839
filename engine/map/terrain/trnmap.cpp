/*
 * Holds a terrain's per-cell data and the per-chunk data derived from it. Cells live in 32 x 32
 * blocks reached through a pointer table, with one extra column and row that repeat the last real
 * ones, and TTrnRectIter walks any rectangle across block borders. CMapMgr::Init sizes everything
 * and must come first; the cells are then filled, edges included, before height ranges are
 * computed from them. The functions at the end give access through a CTerrain.
 */
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trnwork.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/map/terrain/terrain.h"

#include <limits>

namespace {

unsigned CeilDiv(unsigned a, unsigned b)
{
    // Rounds up: 33 over 32 gives 2, and 0 gives 0.
    return (a + b - 1) / b;
}

} // namespace

template <class T>
void TTrnBlockGrid<T>::Init(TrnDims dims)
{
    Destroy();
    m_dims = dims;
    // Dimensions are expected in multiples of 32, as any remainder is lost in the division.
    unsigned gridX = dims.x / 32, gridY = dims.y / 32;
    m_blocksX = gridX + 1;
    m_blocksY = gridY + 1;
    unsigned full = gridX * gridY;
    // Edge blocks need only one column or one row of cells, so up to 32 of them share a real
    // block. A 64 x 64 grid takes 4 full and 2 shared blocks instead of 9.
    unsigned packed = CeilDiv(gridY, 32) + CeilDiv(gridX + 1, 32);
    size_t cells = size_t(full + packed) * TRN_BLOCK_CELLS;
    m_storage = static_cast<T*>(MemAllocSimple(cells * sizeof(T)));
    // A large terrain's grids are first touched here.
    TrnWorkZero(m_storage, cells * sizeof(T));
    m_blocks.SetCount(m_blocksX * m_blocksY);
    for (unsigned by = 0; by < gridY; ++by)
        for (unsigned bx = 0; bx < gridX; ++bx)
            m_blocks[by * m_blocksX + bx] = m_storage + size_t(by * gridX + bx) * TRN_BLOCK_CELLS;
    // The last column: one real block carries 32 of them, a cell apart.
    T* column = m_storage + size_t(full) * TRN_BLOCK_CELLS;
    // These blocks overlap, each shifted by one cell, so only their local column 0 may be used;
    // local column 1 would be the next block's cell.
    for (unsigned by = 0; by < gridY; ++by)
        m_blocks[by * m_blocksX + gridX] = column + (by / 32) * TRN_BLOCK_CELLS + (by % 32);
    // The last row with the corner: 32 to a real block, a cell row apart.
    T* row = column + size_t(CeilDiv(gridY, 32)) * TRN_BLOCK_CELLS;
    // Here only local row 0 is valid, since the following row belongs to the next block. The loop
    // runs to gridX inclusive to cover the corner.
    for (unsigned bx = 0; bx <= gridX; ++bx)
        m_blocks[gridY * m_blocksX + bx] = row + (bx / 32) * TRN_BLOCK_CELLS + (bx % 32) * 32;
}

template <class T>
void TTrnBlockGrid<T>::Destroy()
{
    if (m_storage)
        MemFreeSimple(m_storage);
    m_storage = nullptr;
    m_blocks.Clear();
    m_blocksX = m_blocksY = 0;
    m_dims = {};
}

template <class T>
void TTrnBlockGrid<T>::FillEdges()
{
    unsigned w = m_dims.x, h = m_dims.y;
    if (!w || !h)
        return;
    for (unsigned y = 0; y < h; ++y)
        Cell(w, y) = Cell(w - 1, y);
    // Runs after the right column is filled and includes x = w, so the corner copies a value that
    // already exists.
    for (unsigned x = 0; x <= w; ++x)
        Cell(x, h) = Cell(x, h - 1);
}

template <class T>
void TTrnBlockGrid<T>::ImportChunkOrder(const T* cells)
{
    unsigned gridX = m_dims.x / 32, gridY = m_dims.y / 32;
    for (unsigned by = 0; by < gridY; ++by)
        for (unsigned bx = 0; bx < gridX; ++bx) {
            // The input holds whole blocks one after another, row by row of blocks, without the
            // extra edge; FillEdges derives that afterwards.
            MemCopy(m_blocks[by * m_blocksX + bx], cells, TRN_BLOCK_CELLS * sizeof(T));
            cells += TRN_BLOCK_CELLS;
        }
    FillEdges();
}

template <class T>
void TTrnRectIter<T>::Init(TTrnBlockGrid<T>* grid, const TrnRect& rect)
{
    m_grid = grid;
    m_rect = rect;
    Seek(rect.x0, rect.y0);
}

template <class T>
void TTrnRectIter<T>::Seek(unsigned x, unsigned y)
{
    unsigned slot = (y >> 5) * m_grid->m_blocksX + (x >> 5);
    // Stepping past the last cell can seek to a row beyond the grid. Falling back to cell (0, 0)
    // keeps the pointer on real storage.
    if ((x >> 5) >= m_grid->m_blocksX || slot >= m_grid->m_blocks.Count()) {
        x = y = 0;
        slot = 0;
    }
    m_x = x;
    m_y = y;
    m_slot = slot;
    // A run is the stretch of consecutive cells inside one block and the rectangle. From x = 30
    // with x1 = 40 the first run has 2 cells and the next, from 32, has 8.
    unsigned inBlock = 32 - (x & 31);
    m_run = m_rect.x1 > x ? m_rect.x1 - x : 0;
    if (m_run > inBlock)
        m_run = inBlock;
    // An empty stretch still gets a run of one, so m_last does not fall before m_cell.
    if (!m_run)
        m_run = 1;
    m_cell = m_grid->m_blocks[slot] + (y & 31) * 32 + (x & 31);
    m_last = m_cell + (m_run - 1);
}

template <class T>
void TTrnRectIter<T>::Next()
{
    if (m_cell != m_last) {
        ++m_cell;
        ++m_x;
        return;
    }
    // At the end of a run m_x is its last cell, so this is the first x after the run. There is no
    // end test: past the last row the walk goes on, and the caller must count its steps.
    unsigned x = (m_x - (m_run - 1)) + m_run;
    if (x < m_rect.x1)
        Seek(x, m_y);
    else
        Seek(m_rect.x0, m_y + 1);
}

template <class T>
void TTrnRectIter<T>::Skip(unsigned n)
{
    while (n--)
        Next();
}

// The member templates are defined here, so another cell type needs its own instantiation in this
// list.
template class TTrnBlockGrid<float>;
template class TTrnBlockGrid<uint8_t>;
template class TTrnRectIter<float>;
template class TTrnRectIter<uint8_t>;

void CMapMgr::Init(TrnDims newDims)
{
    // Also drops tile values and types, so those must be set after Init.
    Destroy();
    dims = newDims;
    heights.Init(dims);
    tileIds.Init(dims);
    intensities.Init(dims);
    ranges.SetCount(dims.x * dims.y / TRN_BLOCK_CELLS);
    for (unsigned i = 0; i < ranges.Count(); ++i)
        ranges[i] = {0, 0};
    m_gridDims = {dims.x / 32, dims.y / 32};
    unsigned chunks = m_gridDims.x * m_gridDims.y;
    m_quadMasks.SetCount(chunks * TRN_SHADOW_QUAD_BYTES);
    if (chunks)
        MemZero(m_quadMasks.Ptr(), m_quadMasks.Count());
    m_shadows.SetCount(chunks);
    // Each record points into m_quadMasks, so that array must not be resized while the records are
    // in use.
    for (unsigned i = 0; i < chunks; ++i)
        m_shadows[i] = {0, nullptr, m_quadMasks.Ptr() + i * TRN_SHADOW_QUAD_BYTES};
    variantDims = dims;
    // Four cells share one byte.
    tileVariants.SetCount(dims.x * dims.y / 4);
    if (tileVariants.Count())
        MemZero(tileVariants.Ptr(), tileVariants.Count());
}

void CMapMgr::Destroy()
{
    heights.Destroy();
    tileIds.Destroy();
    intensities.Destroy();
    ranges.Clear();
    tileValues.Clear();
    tileTypes.Clear();
    m_shadows.Clear();
    m_quadMasks.Clear();
    m_shadowData.Clear();
    tileVariants.Clear();
    dims = m_gridDims = variantDims = {};
}

void CMapMgr::SetTileValues(unsigned count, const uint32_t* values)
{
    tileValues.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        tileValues[i] = values[i];
}

void CMapMgr::SetTileTypes(unsigned count, const uint8_t* types)
{
    tileTypes.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        tileTypes[i] = types[i];
}

// The chunk bounds are inclusive at both ends.
void CMapMgr::ComputeChunkRanges(unsigned cx0, unsigned cy0, unsigned cx1, unsigned cy1)
{
    for (unsigned cy = cy0; cy <= cy1; ++cy)
        for (unsigned cx = cx0; cx <= cx1; ++cx) {
            TrnHeightRange range = {std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity()};
            TrnMapRectIter it;
            // Takes 33 x 33 samples, so the row and column shared with the next chunks count too.
            // On the map's far sides these come from the repeated edge, which must be filled
            // beforehand.
            it.Init(&heights, {32 * cx, 32 * cy, 32 * cx + 33, 32 * cy + 33});
            for (unsigned n = 0; n < 33 * 33; ++n, it.Next()) {
                float h = it.Value();
                range.minimum = h < range.minimum ? h : range.minimum;
                range.maximum = h > range.maximum ? h : range.maximum;
            }
            ranges[cy * m_gridDims.x + cx] = range;
        }
}

void CMapMgr::ComputeAllRanges()
{
    // Chunk rows are independent: spread them over the cores.
    if (m_gridDims.x && m_gridDims.y)
        TrnWorkFor(m_gridDims.y, 4, [&](unsigned begin, unsigned end) {
            // The worker's end is exclusive while ComputeChunkRanges wants the last row itself,
            // hence end - 1. Each call writes only its own rows of ranges.
            ComputeChunkRanges(0, begin, m_gridDims.x - 1, end - 1);
        });
}

TrnBox CMapMgr::GetChunkBox(unsigned cx, unsigned cy, float x0, float y1) const
{
    const TrnHeightRange& range = ranges[cy * m_gridDims.x + cx];
    TrnBox box;
    // x0 and y1 are the map's top-left corner, and y falls as cy grows. With both 0, chunk (1, 2)
    // spans x 3072 to 6144 and y -9216 to -6144.
    box.x0 = x0 + 3072.0f * float(cx);
    box.x1 = box.x0 + 3072.0f;
    box.y1 = y1 - 3072.0f * float(cy);
    box.y0 = box.y1 - 3072.0f;
    box.z0 = range.minimum;
    box.z1 = range.maximum;
    return box;
}

void CMapMgr::InitBlankShadows()
{
    TArray<uint8_t> mask;
    mask.SetCount(TRN_SHADOW_MASK_BYTES);
    MemZero(mask.Ptr(), mask.Count());
    m_shadowData.SetCount(TRN_SHADOW_MASK_BYTES);
    unsigned bytes = TrnShadowEncode(mask.Ptr(), TRN_SHADOW_BITS, TRN_SHADOW_BITS,
                                     TRN_SHADOW_ROW_BYTES, m_shadowData.Ptr(), m_shadowData.Term());
    ASSERT_MSG(bytes, "result");
    m_shadowData.Truncate(bytes);
    if (m_quadMasks.Count())
        MemZero(m_quadMasks.Ptr(), m_quadMasks.Count());
    for (unsigned i = 0; i < m_shadows.Count(); ++i) {
        m_shadows[i].length = bytes;
        // All chunks share the one encoded blank mask. The pointer is taken after the buffer has
        // reached its final length.
        m_shadows[i].data = m_shadowData.Ptr();
    }
}

bool CMapMgr::DecodeChunkShadow(unsigned cx, unsigned cy, uint8_t out[TRN_SHADOW_MASK_BYTES]) const
{
    const TrnShadowRecord& record = m_shadows[cy * m_gridDims.x + cx];
    return TrnShadowDecode(record.data, record.length, out, TRN_SHADOW_BITS, TRN_SHADOW_ROW_BYTES,
                           TRN_SHADOW_BITS);
}

// Writes each chunk as a four-byte length, lowest byte first, then the encoded mask and the quad
// mask. ReadShadowRecords expects the same layout.
void CMapMgr::WriteShadowRecords(TArray<uint8_t>* out) const
{
    for (unsigned i = 0; i < m_shadows.Count(); ++i) {
        const TrnShadowRecord& record = m_shadows[i];
        uint8_t length[4] = {uint8_t(record.length), uint8_t(record.length >> 8),
                             uint8_t(record.length >> 16), uint8_t(record.length >> 24)};
        out->Append(length, 4);
        if (record.length)
            out->Append(record.data, record.length);
        out->Append(record.quadMask, TRN_SHADOW_QUAD_BYTES);
    }
}

bool CMapMgr::ReadShadowRecords(const uint8_t** cursor, const uint8_t* end)
{
    const uint8_t* p = *cursor;
    unsigned chunks = m_shadows.Count();
    size_t available = size_t(end - p);
    // Every record needs at least its length and quad mask, so input too short for that is refused
    // before anything changes.
    if (available < size_t(chunks) * (4 + TRN_SHADOW_QUAD_BYTES))
        return false;
    size_t maxBytes = available - 4 * size_t(chunks);
    m_shadowData.SetCount(0);
    m_shadowData.Reserve(unsigned(maxBytes));
    TArray<uint32_t> offsets;
    offsets.SetCount(chunks);
    for (unsigned i = 0; i < chunks; ++i) {
        if (size_t(end - p) < 4)
            return false;
        uint32_t length =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        // The length is compared with the remaining bytes first, so the subtraction after it
        // cannot wrap.
        if (length > size_t(end - p) || size_t(end - p) - length < TRN_SHADOW_QUAD_BYTES ||
            size_t(m_shadowData.Count()) + length > maxBytes)
            return false;
        // Offsets are kept instead of pointers because the final resize may move the buffer; the
        // pointers are set once it has settled.
        offsets[i] = m_shadowData.Count();
        m_shadows[i].length = length;
        if (length)
            m_shadowData.Append(p, length);
        p += length;
        MemCopy(m_shadows[i].quadMask, p, TRN_SHADOW_QUAD_BYTES);
        p += TRN_SHADOW_QUAD_BYTES;
    }
    m_shadowData.ResizeExact(m_shadowData.Count());
    for (unsigned i = 0; i < chunks; ++i)
        m_shadows[i].data = m_shadowData.Ptr() + offsets[i];
    *cursor = p;
    return true;
}

bool CMapMgr::ReadTileVariants(const uint8_t** cursor, const uint8_t* end)
{
    size_t bytes = size_t(dims.x) * dims.y / 4;
    if (size_t(end - *cursor) < bytes)
        return false;
    const uint8_t* p = *cursor;
    unsigned rowBytes = dims.x / 4;
    for (unsigned cy = 0; cy < m_gridDims.y; ++cy)
        for (unsigned cx = 0; cx < m_gridDims.x; ++cx)
            for (unsigned row = 0; row < 32; ++row) {
                // Input comes chunk by chunk, 8 bytes for each of 32 rows, and is stored as full
                // map rows. With dims.x = 64, row 2 of chunk (1, 0) goes to byte 2 * 16 + 8 = 40.
                MemCopy(tileVariants.Ptr() + (32 * cy + row) * rowBytes + 8 * cx, p, 8);
                p += 8;
            }
    *cursor = p;
    return true;
}

void TrnMapRectInit(TrnMapRectIter* iter, CTerrain* terrain, const TrnRect& rect)
{
    ASSERT_MSG(terrain, "terrain");
    // The end is exclusive and may be one above the dimension, which lets a rectangle include the
    // repeated edge cells.
    ASSERT_MSG(rect.x1 <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERT_MSG(rect.y1 <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERT_MSG(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERT_MSG(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
    iter->Init(&terrain->mapMgr.heights, rect);
}

void TrnMapBitRectInit(TrnMapBitRectIter* iter, CTerrain* terrain, const TrnRect& rect)
{
    ASSERT_MSG(rect.x1 <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERT_MSG(rect.y1 <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERT_MSG(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERT_MSG(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
    iter->Init(&terrain->mapMgr.tileIds, rect);
}

const uint32_t* TrnMapGetTiles(CTerrain* terrain, unsigned* count)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(count, "count");
    *count = terrain->mapMgr.GetTileCount();
    // Points into the manager's own table, so it must not be kept across SetTileValues or Destroy.
    return terrain->mapMgr.tileValues.Ptr();
}

uint32_t TrnMapGetTileValue(CTerrain* terrain, unsigned x, unsigned y)
{
    ASSERT_MSG(terrain, "terrain");
    // The cell stores an index into the tile table, not the value itself.
    unsigned tileId = terrain->mapMgr.tileIds.Cell(x, y);
    ASSERT_MSG(tileId < terrain->mapMgr.GetTileCount(), "tileId < terrain->mapMgr.GetTileCount()");
    return terrain->mapMgr.tileValues[tileId];
}

TrnDims TrnMapCopyHeights(CTerrain* terrain, TArray<float>* out)
{
    ASSERT_MSG(terrain, "terrain");
    TrnDims dims = terrain->dims;
    // The result is plain row order without the repeated edge row and column.
    out->ResizeExact(dims.x * dims.y);
    TrnWorkLargePages(out->Ptr(), size_t(dims.x) * dims.y * sizeof(float));
    // Rows of 32 samples at a time from each block, the rows spread over the
    // cores.
    float* rows = out->Ptr();
    const CTrnHeightGrid& heights = terrain->mapMgr.heights;
    TrnWorkFor(dims.y, 64, [&](unsigned begin, unsigned end) {
        // x advances in steps of 32 from 0, so each copy stays within one row of one block, where
        // cells are consecutive.
        for (unsigned y = begin; y < end; ++y)
            for (unsigned x = 0; x < dims.x; x += 32)
                MemCopy(rows + size_t(y) * dims.x + x, &heights.Cell(x, y), 32 * sizeof(float));
    });
    return dims;
}
