// The terrain map: the decoded sample grids of a terrain (heights, tile ids,
// intensities, tile variants), its tile tables, per-chunk height ranges and
// per-chunk shadow records. Grids of (dims.x + 1) x (dims.y + 1) cells are
// kept as 32 x 32 blocks with one extra block column and row, so that every
// chunk reads its 33rd sample row and column from its neighbours.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/terrain/trnbits.h"
#include "engine/map/terrain/trnshadow.h"

#include <cstdint>

const unsigned TRN_BLOCK_CELLS = TRN_CHUNK_SIZE * TRN_CHUNK_SIZE;

struct TrnDims
{
    uint32_t x, y;
};

struct TrnRect
{
    uint32_t x0, y0, x1, y1;
};

struct TrnBox
{
    float x0, y0, z0, x1, y1, z1;
};

// A blocked grid of T cells.
template <class T>
class TTrnBlockGrid
{
  public:
    TTrnBlockGrid() = default;
    TTrnBlockGrid(const TTrnBlockGrid&) = delete;
    TTrnBlockGrid& operator=(const TTrnBlockGrid&) = delete;
    ~TTrnBlockGrid() { Destroy(); }

    void Init(TrnDims dims);
    void Destroy();

    T& Cell(unsigned x, unsigned y)
    {
        return m_blocks[(y >> 5) * m_blocksX + (x >> 5)][(y & 31) * 32 + (x & 31)];
    }
    const T& Cell(unsigned x, unsigned y) const
    {
        return m_blocks[(y >> 5) * m_blocksX + (x >> 5)][(y & 31) * 32 + (x & 31)];
    }
    // Fills the extra column and row from the last real column and row.
    void FillEdges();
    // Copies a whole terrain given in chunk order (32 x 32 cells per chunk).
    void ImportChunkOrder(const T* cells);

    TrnDims m_dims = {};
    uint32_t m_blocksX = 0;
    uint32_t m_blocksY = 0;
    TArray<T*> m_blocks;

  private:
    T* m_storage = nullptr;
};

// Walks a rectangle of a blocked grid row by row, left to right.
template <class T>
class TTrnRectIter
{
  public:
    void Init(TTrnBlockGrid<T>* grid, const TrnRect& rect);
    void Seek(unsigned x, unsigned y);
    void Next();
    void Skip(unsigned n);
    T& Value() { return *m_cell; }
    T PeekRight() const { return m_grid->Cell(m_x + 1, m_y); }
    T PeekLeft() const { return m_grid->Cell(m_x - 1, m_y); }
    T PeekBelow() const { return m_grid->Cell(m_x, m_y + 1); }
    T PeekAbove() const { return m_grid->Cell(m_x, m_y - 1); }
    unsigned X() const { return m_x; }
    unsigned Y() const { return m_y; }

  private:
    TTrnBlockGrid<T>* m_grid = nullptr;
    TrnRect m_rect = {};
    unsigned m_x = 0, m_y = 0;
    unsigned m_slot = 0;
    unsigned m_run = 0;
    T* m_cell = nullptr;
    T* m_last = nullptr;
};

typedef TTrnBlockGrid<float> CTrnHeightGrid;
typedef TTrnBlockGrid<uint8_t> CTrnByteGrid;
typedef TTrnRectIter<float> TrnMapRectIter;
typedef TTrnRectIter<uint8_t> TrnMapBitRectIter;

struct TrnShadowRecord
{
    uint32_t length;
    const uint8_t* data;
    uint8_t* quadMask;
};

struct TrnHeightRange
{
    float minimum, maximum;
};

class CMapMgr
{
  public:
    CMapMgr() = default;
    CMapMgr(const CMapMgr&) = delete;
    CMapMgr& operator=(const CMapMgr&) = delete;
    ~CMapMgr() { Destroy(); }

    void Init(TrnDims dims);
    void Destroy();

    unsigned GetTileCount() const { return tileTypes.Count(); }
    void SetTileValues(unsigned count, const uint32_t* values);
    void SetTileTypes(unsigned count, const uint8_t* types);

    // Chunk rectangle cx0..cx1, cy0..cy1, inclusive.
    void ComputeChunkRanges(unsigned cx0, unsigned cy0, unsigned cx1, unsigned cy1);
    void ComputeAllRanges();
    // Box of a chunk in world units, for a terrain whose world rectangle
    // starts at x0 and ends at y1.
    TrnBox GetChunkBox(unsigned cx, unsigned cy, float x0, float y1) const;

    void InitBlankShadows();
    // The chunk's 272 x 272-bit shadow mask, 34 bytes per row.
    bool DecodeChunkShadow(unsigned cx, unsigned cy, uint8_t out[TRN_SHADOW_MASK_BYTES]) const;
    void WriteShadowRecords(TArray<uint8_t>* out) const;
    // Reads the per-chunk records from [*cursor, end); false when a record
    // runs past the end or the run bytes exceed their bound.
    bool ReadShadowRecords(const uint8_t** cursor, const uint8_t* end);
    // Reads dims.x x dims.y / 4 bytes of tile variants given in chunk order.
    bool ReadTileVariants(const uint8_t** cursor, const uint8_t* end);

    TrnDims dims = {};
    CTrnHeightGrid heights;
    TArray<TrnHeightRange> ranges;
    CTrnByteGrid tileIds;
    TArray<uint32_t> tileValues;
    TArray<uint8_t> tileTypes;
    CTrnByteGrid intensities;
    TArray<TrnShadowRecord> m_shadows;
    TrnDims m_gridDims = {};
    TArray<uint8_t> m_quadMasks;
    TArray<uint8_t> m_shadowData{256};
    TrnDims variantDims = {};
    TArray<uint8_t> tileVariants;
    uint32_t debugGeometry = 0;
};

struct CTerrain;

void TrnMapRectInit(TrnMapRectIter* iter, CTerrain* terrain, const TrnRect& rect);
void TrnMapBitRectInit(TrnMapBitRectIter* iter, CTerrain* terrain, const TrnRect& rect);
const uint32_t* TrnMapGetTiles(CTerrain* terrain, unsigned* count);
uint32_t TrnMapGetTileValue(CTerrain* terrain, unsigned x, unsigned y);
// The dims.x x dims.y heights in row-major order (without the extra row and
// column).
TrnDims TrnMapCopyHeights(CTerrain* terrain, TArray<float>* out);
