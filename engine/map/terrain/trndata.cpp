/*
 * Converts a terrain payload between its map stages and builds a terrain object from the result.
 * TrnDataBloat walks the Stripped records in a fixed order, widens or copies each into the output
 * buffer, and computes the light intensities from the decoded heights. TrnDataImport reads the
 * Bloated records in the same order into a new CTerrain, then sets up its textures from the path
 * list. Both pass a cursor from helper to helper, so each step relies on the previous one having
 * left it just behind its own record. A helper that fails logs the reason or returns false, and
 * the whole conversion or import stops there.
 */
#include "engine/map/terrain/trndata.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/services/mstag.h"
#include "engine/map/terrain/trnbits.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trnwork.h"

#include <atomic>
#include <cmath>

namespace {

// One record step of the progress tracker.
struct Step
{
    // The task is pushed here and popped in the destructor, so an early return from the enclosing
    // block still leaves the tracker balanced. A null progress turns both into no-ops.
    Step(Progress* progress, float cost) : m_progress(progress)
    {
        if (m_progress)
            m_progress->PushTask(cost);
    }
    ~Step()
    {
        if (m_progress)
            m_progress->PopTask();
    }
    Progress* m_progress;
};

// Always returns false, so a caller can log the reason and fail in a single return statement.
bool Fail(const char* what)
{
    LogMsg(2, "Terrain: %s", what);
    return false;
}

// What later steps need from the header: the dimensions size every grid record, and the elevation
// gives the light direction for the intensities.
struct BloatContext
{
    TrnDims dims;
    float elevation;
};

// A Stripped bit-packed list widened to a Bloated count-and-bytes record.
bool BloatTileList(unsigned tag, const uint8_t** cursor, const uint8_t* end,
                   TArray<uint8_t>* buffer)
{
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, tag, nullptr))
        return Fail("tile list missing");
    // The reader keeps its own position and leaves *cursor at the start of the list, so the cursor
    // has to be advanced by a computed byte count further down.
    CTrnBitReader reader(*cursor, end);
    if (reader.Exhausted())
        return Fail("tile list truncated");
    unsigned count = reader.Read(8);
    // The count is read from 8 bits, so it is at most 255 and the values always fit.
    uint8_t values[256];
    if (count) {
        unsigned width = reader.Read(3);
        // With a width of zero the values would take no bits at all, so such a list is refused.
        if (!width)
            return Fail("tile list width");
        // The list takes 8 bits of count, 3 bits of width and count * width bits of values,
        // rounded up to whole bytes. Five values of 4 bits make 31 bits, so (11 + 20 + 7) / 8 = 4
        // bytes.
        unsigned bytes = (11 + count * width + 7) / 8;
        if (size_t(end - *cursor) < bytes)
            return Fail("tile list truncated");
        for (unsigned i = 0; i < count; ++i)
            values[i] = uint8_t(reader.Read(width));
        *cursor += bytes;
    } else {
        *cursor += 1;
    }
    // An empty list leaves the terrain without tiles: the import refuses it.
    if (!count)
        return Fail("tile list empty");
    // The Bloated record is one count byte followed by one byte per value, hence count + 1.
    // ImportList checks the same relation.
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, count + 1, nullptr, buffer);
    MsPutU8(buffer, uint8_t(count));
    buffer->Append(values, count);
    return true;
}

// Checks the packed header against the map rectangle, writes its fields out as full-width integers
// and floats, and leaves the dimensions and elevation in the context. Nothing is appended to the
// buffer unless all the checks pass.
bool BloatHeader(const TrnWorldRect& mapRect, const uint8_t** cursor, const uint8_t* end,
                 BloatContext* context, TArray<uint8_t>* buffer)
{
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, TRN_TAG_HEADER, nullptr) ||
        size_t(end - *cursor) < TRN_STRIP_HEADER_BYTES)
        return Fail("header missing");
    const uint8_t* p = *cursor;
    // The word packs several fields. For 0x03016085 the low six bits give range 5, the top bits of
    // that byte are 0x80 and the second byte is 96 as required, y is (1 + 1) * 32 = 64 and x is (3
    // + 1) * 32 = 128.
    uint32_t word = MsGetU32(p);
    if ((word & 0xC0) != 0x80 || ((word >> 8) & 0xFF) != 96)
        return Fail("header corrupt");
    unsigned range = word & 0x3F;
    TrnDims dims = {(((word >> 24) & 0xFF) + 1) * 32, (((word >> 16) & 0xFF) + 1) * 32};
    // The comparison is exact, with no tolerance: the rectangle must span precisely the sample
    // count times XY_DIST on both axes.
    if (float(dims.x) * XY_DIST != mapRect.x1 - mapRect.x0 ||
        float(dims.y) * XY_DIST != mapRect.y1 - mapRect.y0)
        return Fail("dimensions disagree with the map rectangle");
    unsigned elevationByte = p[4];
    uint16_t shadowColor = MsGetU16(p + 5);
    unsigned ambient = p[7], diffuse = p[8];
    *cursor += TRN_STRIP_HEADER_BYTES;

    context->dims = dims;
    // The byte becomes an angle in radians. 254 gives about 1.5708, which still equals
    // TRN_MAX_ELEVATION as a float, while 255 gives about 1.577, which ImportHeader refuses.
    context->elevation = float(double(elevationByte) * 282.74334716796875 / 45720.0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_HEADER, TRN_BLOAT_HEADER_BYTES, nullptr, buffer);
    MsPutU32(buffer, dims.x);
    MsPutU32(buffer, dims.y);
    MsPutF32(buffer, float(range) * 3072.0f);
    MsPutF32(buffer, context->elevation);
    MsPutU16(buffer, shadowColor);
    // Maps a byte onto 0 to 2, so 255 becomes 2.0. The diffuse value below is scaled the same way.
    MsPutF32(buffer, float(ambient) * 2.0f / 255.0f);
    MsPutF32(buffer, float(diffuse) * 2.0f / 255.0f);
    return true;
}

// For records that are identical in both stages. The caller supplies the size, because the
// Stripped tag is read here without a length; it must follow from the dimensions already checked.
bool CopyRecord(unsigned tag, size_t bytes, const uint8_t** cursor, const uint8_t* end,
                TArray<uint8_t>* buffer)
{
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, tag, nullptr) ||
        size_t(end - *cursor) < bytes)
        return Fail("record truncated");
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, uint32_t(bytes), nullptr, buffer);
    // Taken after the tag has been written, so it marks the start of the record's contents. The
    // pointer is fetched again after SetCount, since growing an array can move its storage.
    const unsigned pos = buffer->Count();
    buffer->SetCount(pos + unsigned(bytes));
    TrnWorkCopy(buffer->Ptr() + pos, *cursor, bytes);
    *cursor += bytes;
    return true;
}

// Reads a shadow table of `chunks` entries from [*cursor, end) and checks it.
bool CheckShadowTable(unsigned chunks, const uint8_t** cursor, const uint8_t* end)
{
    // A temporary manager set up just far enough to run the reader that the import uses, so both
    // stages accept the same tables. The mask array gets its full size before the entries take
    // pointers into it; resizing it afterwards could leave them dangling.
    CMapMgr table;
    table.m_quadMasks.SetCount(chunks * TRN_SHADOW_QUAD_BYTES);
    table.m_shadows.SetCount(chunks);
    for (unsigned i = 0; i < chunks; ++i)
        table.m_shadows[i] = {0, nullptr, table.m_quadMasks.Ptr() + i * TRN_SHADOW_QUAD_BYTES};
    return table.ReadShadowRecords(cursor, end);
}

} // namespace

// Each block below handles one record, and the order of the blocks is the order ImportSteps
// expects. On failure the buffer keeps whatever was already appended, so a caller must not use its
// contents after false.
bool TrnDataBloat(const TrnWorldRect& mapRect, const void* stripData, unsigned stripDataLength,
                  Progress* progress, TArray<uint8_t>* buffer, TArray<float>* outHeights)
{
    // Cleared before the first possible return; together with the swap at the very end this keeps
    // the array empty on every failure.
    if (outHeights)
        outHeights->Clear();
    ASSERT_MSG(!stripDataLength || stripData, "!stripDataLength || stripData");
    ASSERT_MSG(buffer, "buffer");
    const uint8_t* cursor = static_cast<const uint8_t*>(stripData);
    const uint8_t* end = cursor + stripDataLength;
    BloatContext context = {};
    {
        Step step(progress, 0.04f);
        // The length test comes first so that the two words are read only when eight bytes exist.
        if (stripDataLength < 8 || MsGetU32(cursor) != TRN_DATA_SIGNATURE ||
            MsGetU32(cursor + 4) != TRN_DATA_VERSION)
            return Fail("bad signature");
        // Both stages carry the same signature and version, so these eight bytes are copied
        // unchanged.
        buffer->Append(cursor, 8);
        cursor += 8;
    }
    {
        Step step(progress, 0.1f);
        if (!BloatHeader(mapRect, &cursor, end, &context, buffer))
            return false;
    }
    TrnDims dims = context.dims;
    // Each side is at most 256 * 32 = 8192 samples, so the product fits even in 32 bits. It is
    // checked against the limit before any allocation is sized from it.
    size_t samples = size_t(dims.x) * dims.y;
    if (samples > TRN_MAX_SAMPLES)
        return Fail("terrain too large");
    // Room for the whole Bloated payload: heights, two byte grids, the
    // variants, and the records copied from the Stripped payload.
    const size_t room = samples * 4 + samples * 2 + samples / 4 + stripDataLength + 1024;
    // A terrain of a single 32 x 32 chunk has 1024 samples and reserves 4096 + 2048 + 256 bytes,
    // plus the Stripped length and 1024. Reserving must come before the next call, which is given
    // the address of the space still to be filled.
    buffer->Reserve(buffer->Count() + unsigned(room));
    TrnWorkLargePages(buffer->Ptr() + buffer->Count(), room);
    TArray<float> heights;
    {
        Step step(progress, 0.1f);
        if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, TRN_TAG_HEIGHTS, nullptr))
            return Fail("heights missing");
        MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_HEIGHTS, uint32_t(samples * 4), nullptr, buffer);
        // Decoded row by row (the order the lighting and the path trace
        // read), stored chunk by chunk.
        heights.SetCount(unsigned(samples));
        TrnWorkZero(heights.Ptr(), samples * sizeof(float));
        if (!TrnHeightDecodeRows(&cursor, end, dims.x, dims.y, heights.Ptr()))
            return Fail("height stream corrupt");
        unsigned pos = buffer->Count();
        buffer->SetCount(pos + unsigned(samples * 4));
        uint8_t* out = buffer->Ptr() + pos;
        const float* in = heights.Ptr();
        const unsigned chunksX = dims.x / TRN_CHUNK_SIZE;
        // Every chunk writes its own separate range of the output, so the work can be split
        // without locking. Inside the lambda, begin and end are chunk indices and hide the
        // payload's end pointer.
        TrnWorkFor(unsigned(samples / TRN_CHUNK_SAMPLES), 64, [&](unsigned begin, unsigned end) {
            for (unsigned c = begin; c < end; ++c) {
                // Finds the chunk's first sample in the row-ordered heights. With 32-sample chunks
                // and dims.x = 128 there are 4 chunks across, so chunk 6 lies in row 1, column 2
                // and starts at 1 * 32 * 128 + 2 * 32 = 4160. Each further row of the chunk is
                // dims.x samples on.
                const float* from = in + size_t(c / chunksX) * TRN_CHUNK_SIZE * dims.x +
                                    size_t(c % chunksX) * TRN_CHUNK_SIZE;
                uint8_t* to = out + size_t(c) * TRN_CHUNK_SAMPLES * 4;
                for (unsigned row = 0; row < TRN_CHUNK_SIZE; ++row, from += dims.x)
                    for (unsigned x = 0; x < TRN_CHUNK_SIZE; ++x, to += 4) {
                        uint32_t bits;
                        // Copying the bytes gives the float's bit pattern without an invalid
                        // pointer cast, and MsSetU32 then stores it as bytes.
                        MemCopy(&bits, from + x, 4);
                        MsSetU32(to, bits);
                    }
            }
        });
    }
    {
        Step step(progress, 0.1f);
        if (!CopyRecord(TRN_TAG_TILE_IDS, samples, &cursor, end, buffer))
            return false;
    }
    {
        Step step(progress, 0.1f);
        if (!BloatTileList(TRN_TAG_TILE_TYPES, &cursor, end, buffer))
            return false;
    }
    {
        Step step(progress, 0.1f);
        if (!BloatTileList(TRN_TAG_TILE_VALUES, &cursor, end, buffer))
            return false;
    }
    {
        Step step(progress, 0.1f);
        if (!CopyRecord(TRN_TAG_VARIANTS, samples / 4, &cursor, end, buffer))
            return false;
    }
    {
        Step step(progress, 0.1f);
        // This record has no Stripped counterpart: the cursor does not move, and the bytes are
        // computed from the heights decoded above, one per sample.
        MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_INTENSITY, uint32_t(samples), nullptr, buffer);
        unsigned pos = buffer->Count();
        buffer->SetCount(pos + unsigned(samples));
        // The light lies in the x-z plane; elevation 0 gives (1, 0, 0). ImportHeader derives
        // lightDir by the same formula, so the two must change together.
        float dir[3] = {std::cos(context.elevation), 0, std::sin(context.elevation)};
        TrnComputeIntensityRows(dims, dir, heights.Ptr(), buffer->Ptr() + pos);
    }
    {
        Step step(progress, 0.1f);
        if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, TRN_TAG_SHADOWS, nullptr))
            return Fail("shadow table missing");
        const uint8_t* start = cursor;
        unsigned chunks = (dims.x / 32) * (dims.y / 32);
        // The table's size is not known beforehand. The check moves the cursor past the table, and
        // the distance from start is then the number of bytes to copy.
        if (!CheckShadowTable(chunks, &cursor, end))
            return Fail("shadow table corrupt");
        unsigned lengthPos;
        // The length is written as 0 and filled in by MsChunkPatchLength once the table has been
        // appended; lengthPos remembers where it sits.
        MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_SHADOWS, 0, &lengthPos, buffer);
        buffer->Append(start, unsigned(cursor - start));
        MsChunkPatchLength(MAP_STAGE_BLOAT, lengthPos, buffer);
    }
    {
        Step step(progress, 0.04f);
        // The record is optional, so the tag is tried on a copy and the real cursor stays put when
        // another tag follows. TRN_TAG_SHINY has the same value as TRN_TAG_VARIANTS; only the
        // position in the sequence tells them apart.
        const uint8_t* p = cursor;
        if (MsChunkReadTag(MAP_STAGE_STRIP, &p, end, TRN_TAG_SHINY, nullptr)) {
            cursor = p;
            if (size_t(end - cursor) < TRN_SHINY_BYTES)
                return Fail("shiny parameters truncated");
            MsChunkWriteTag(MAP_STAGE_BLOAT, TRN_TAG_SHINY, TRN_SHINY_BYTES, nullptr, buffer);
            buffer->Append(cursor, TRN_SHINY_BYTES);
            cursor += TRN_SHINY_BYTES;
        }
    }
    {
        Step step(progress, 0.04f);
        if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, MS_TAG_END, nullptr))
            return Fail("end record missing");
        MsChunkWriteTag(MAP_STAGE_BLOAT, MS_TAG_END, 0, nullptr, buffer);
    }
    if (outHeights)
        outHeights->Swap(heights);
    return true;
}

namespace {

// Passing all bits set as the expected size accepts any length, and the caller then checks
// outBytes itself. On a length mismatch the cursor has already moved past the tag, so a false
// result must end the import.
bool ReadRecord(const uint8_t** cursor, const uint8_t* end, unsigned tag, size_t expected,
                uint32_t* outBytes = nullptr)
{
    uint32_t bytes;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, tag, &bytes))
        return false;
    if (outBytes)
        *outBytes = bytes;
    return expected == size_t(~size_t(0)) || bytes == expected;
}

// All checks precede the allocation, so on false *out is untouched. Once the terrain exists it is
// handed to the caller through *out, which makes the caller responsible for destroying it if a
// later record fails.
bool ImportHeader(const uint8_t** cursor, const uint8_t* end, const TrnWorldRect& mapRect,
                  uint32_t mapFlags, bool dataOnly, CTerrain** out)
{
    if (!ReadRecord(cursor, end, TRN_TAG_HEADER, TRN_BLOAT_HEADER_BYTES))
        return Fail("header missing");
    const uint8_t* p = *cursor;
    TrnDims dims = {MsGetU32(p), MsGetU32(p + 4)};
    float viewDistance = MsGetF32(p + 8);
    float elevation = MsGetF32(p + 12);
    uint16_t shadowColor = MsGetU16(p + 16);
    float ambient = MsGetF32(p + 18);
    float diffuse = MsGetF32(p + 22);
    *cursor += TRN_BLOAT_HEADER_BYTES;
    // The product is taken in 64 bits because these are full 32-bit values: 65536 * 65536 would
    // wrap to 0 and slip under the limit.
    if (!dims.x || !dims.y || dims.x % 32 || dims.y % 32 ||
        uint64_t(dims.x) * dims.y > TRN_MAX_SAMPLES)
        return Fail("bad dimensions");
    // The comparisons are written as negated positives so that NaN, for which every ordered
    // comparison is false, is rejected too.
    if (!(viewDistance >= 0) || !(elevation >= 0 && elevation <= TRN_MAX_ELEVATION) ||
        !std::isfinite(ambient) || !std::isfinite(diffuse))
        return Fail("bad light or view parameters");

    CTerrain* terrain = new CTerrain;
    *out = terrain;
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = dims;
    terrain->m_gridDims = {dims.x / 32, dims.y / 32};
    terrain->mapFlags = mapFlags;
    terrain->worldRect = mapRect;
    terrain->dataOnly = dataOnly;
    terrain->mapMgr.Init(dims);
    terrain->chunkMgr.Init(terrain->m_gridDims);
    CTrnTexMgr& tex = terrain->texMgr;
    TrnTexInit(terrain);
    tex.alternateMaterials = (mapFlags & 0x20) != 0;
    terrain->updateMgr.SetViewRange(viewDistance);
    // Values of 0.01 or less, negative ones included, are raised to 0.01. The diffuse value is
    // treated likewise.
    tex.ambient = ambient > 0.01f ? ambient : 0.01f;
    tex.elevation = elevation;
    tex.lightDir[0] = std::cos(elevation);
    tex.lightDir[1] = 0;
    tex.lightDir[2] = std::sin(elevation);
    // The 16-bit colour is repeated in both halves of the word: 0x1234 becomes 0x12341234.
    tex.shadowColor = uint32_t(shadowColor) | uint32_t(shadowColor) << 16;
    tex.diffuse = diffuse > 0.01f ? diffuse : 0.01f;
    return true;
}

// Fills a block grid from a record of exactly one T per sample. Four-byte cells are decoded as
// floats; any other T is copied as TRN_BLOCK_CELLS bytes, so it must be one byte wide.
template <class T>
bool ImportGrid(const uint8_t** cursor, const uint8_t* end, unsigned tag, TTrnBlockGrid<T>* grid)
{
    size_t samples = size_t(grid->m_dims.x) * grid->m_dims.y;
    if (!ReadRecord(cursor, end, tag, samples * sizeof(T)))
        return false;
    // The record holds the chunks' blocks one after another: each goes
    // straight into its block of the grid, the blocks spread over the cores.
    const uint8_t* p = *cursor;
    const unsigned gridX = grid->m_dims.x / 32, gridY = grid->m_dims.y / 32;
    TrnWorkFor(gridX * gridY, 16, [&](unsigned begin, unsigned end) {
        for (unsigned b = begin; b < end; ++b) {
            // The record counts gridX blocks to a row but the grid's block table has rows of
            // m_blocksX, so the index is rebuilt from row and column. With gridX 4 and m_blocksX
            // 5, block 6 is row 1, column 2 and lands at 1 * 5 + 2 = 7.
            T* block = grid->m_blocks[(b / gridX) * grid->m_blocksX + b % gridX];
            const uint8_t* from = p + size_t(b) * TRN_BLOCK_CELLS * sizeof(T);
            if constexpr (sizeof(T) == 4) {
                for (unsigned i = 0; i < TRN_BLOCK_CELLS; ++i)
                    block[i] = MsGetF32(from + 4 * i);
            } else {
                MemCopy(block, from, TRN_BLOCK_CELLS);
            }
        }
    });
    // Runs after all blocks have been filled, since the edges are derived from the grid's
    // contents.
    grid->FillEdges();
    *cursor += samples * sizeof(T);
    return true;
}

// True when a tile id of the grid is `tiles` or more.
bool TileIdBeyond(const TTrnBlockGrid<uint8_t>& grid, unsigned tiles)
{
    const unsigned gridX = grid.m_dims.x / 32, gridY = grid.m_dims.y / 32;
    // Shared by all workers and only ever changed to true, so it does not matter which of them
    // sets it or how often.
    std::atomic<bool> beyond{false};
    TrnWorkFor(gridX * gridY, 64, [&](unsigned begin, unsigned end) {
        // The flag here merely cuts the remaining work short, so a relaxed load is enough; a
        // worker that sees it late just scans another block.
        for (unsigned b = begin; b < end && !beyond.load(std::memory_order_relaxed); ++b) {
            const uint8_t* block = grid.m_blocks[(b / gridX) * grid.m_blocksX + b % gridX];
            for (unsigned i = 0; i < TRN_BLOCK_CELLS; ++i)
                if (block[i] >= tiles) {
                    beyond = true;
                    break;
                }
        }
    });
    return beyond;
}

// Expects a count byte followed by exactly that many values, so three entries need a record of 4
// bytes. An empty list fails, as it does in BloatTileList.
bool ImportList(const uint8_t** cursor, const uint8_t* end, unsigned tag, TArray<uint8_t>* out)
{
    uint32_t bytes;
    if (!ReadRecord(cursor, end, tag, ~size_t(0), &bytes) || bytes < 1)
        return false;
    unsigned count = **cursor;
    if (bytes != count + 1 || !count)
        return false;
    out->SetCount(count);
    MemCopy(out->Ptr(), *cursor + 1, count);
    *cursor += bytes;
    return true;
}

// Reads the records in the order TrnDataBloat writes them. When it returns false, *out may already
// hold a partly filled terrain, which the caller has to destroy.
bool ImportSteps(const uint8_t* cursor, const uint8_t* end, const TrnWorldRect& mapRect,
                 uint32_t mapFlags, bool dataOnly, Progress* progress, CTerrain** out)
{
    {
        Step step(progress, 0.04f);
        if (size_t(end - cursor) < 8 || MsGetU32(cursor) != TRN_DATA_SIGNATURE ||
            MsGetU32(cursor + 4) != TRN_DATA_VERSION)
            return Fail("bad signature");
        cursor += 8;
    }
    {
        Step step(progress, 0.1f);
        if (!ImportHeader(&cursor, end, mapRect, mapFlags, dataOnly, out))
            return false;
    }
    CTerrain* terrain = *out;
    CMapMgr& map = terrain->mapMgr;
    {
        Step step(progress, 0.1f);
        if (!ImportGrid(&cursor, end, TRN_TAG_HEIGHTS, &map.heights))
            return Fail("heights corrupt");
        // Must follow the heights import, because the ranges are computed from the heights.
        map.ComputeAllRanges();
    }
    {
        Step step(progress, 0.1f);
        if (!ImportGrid(&cursor, end, TRN_TAG_TILE_IDS, &map.tileIds))
            return Fail("tile ids corrupt");
    }
    // Declared outside the blocks because the types are still needed when the surface values are
    // checked against them.
    TArray<uint8_t> types, values;
    {
        Step step(progress, 0.1f);
        if (!ImportList(&cursor, end, TRN_TAG_TILE_TYPES, &types))
            return Fail("tile types corrupt");
        map.SetTileTypes(types.Count(), types.Ptr());
    }
    {
        Step step(progress, 0.1f);
        if (!ImportList(&cursor, end, TRN_TAG_TILE_VALUES, &values))
            return Fail("tile surface values corrupt");
        // Every tile id indexes both lists.
        if (values.Count() != types.Count())
            return Fail("tile lists differ in length");
        TArray<uint32_t> wide;
        wide.SetCount(values.Count());
        // Drops the top bit of each value, so 0x85 is stored as 0x05.
        for (unsigned i = 0; i < values.Count(); ++i)
            wide[i] = values[i] & 0x7F;
        map.SetTileValues(wide.Count(), wide.Ptr());
        // The ids were imported before the tile lists, so this check has to wait until the tile
        // count is available. With three tiles, ids 0 to 2 pass and 3 fails.
        if (TileIdBeyond(map.tileIds, map.GetTileCount()))
            return Fail("tile id beyond the tile count");
    }
    {
        Step step(progress, 0.1f);
        uint32_t bytes;
        // One byte covers four samples, so a 32 x 32 chunk takes 256 bytes. ReadTileVariants gets
        // the end of the record as its limit and advances the cursor itself.
        if (!ReadRecord(&cursor, end, TRN_TAG_VARIANTS, size_t(map.dims.x) * map.dims.y / 4,
                        &bytes) ||
            !map.ReadTileVariants(&cursor, cursor + bytes))
            return Fail("tile variants corrupt");
    }
    {
        Step step(progress, 0.12f);
        if (!ImportGrid(&cursor, end, TRN_TAG_INTENSITY, &map.intensities))
            return Fail("intensities corrupt");
    }
    {
        Step step(progress, 0.12f);
        uint32_t bytes;
        if (!ReadRecord(&cursor, end, TRN_TAG_SHADOWS, ~size_t(0), &bytes))
            return Fail("shadow table missing");
        // The reader must stop exactly at the end of the record; bytes left over count as
        // corruption.
        const uint8_t* recordEnd = cursor + bytes;
        if (!map.ReadShadowRecords(&cursor, recordEnd) || cursor != recordEnd)
            return Fail("shadow table corrupt");
    }
    {
        Step step(progress, 0.04f);
        const uint8_t* p = cursor;
        uint32_t bytes;
        // Tried on a copy, as in TrnDataBloat, so that a missing record leaves the cursor on the
        // end tag.
        if (MsChunkReadTag(MAP_STAGE_BLOAT, &p, end, TRN_TAG_SHINY, &bytes)) {
            if (bytes != TRN_SHINY_BYTES)
                return Fail("shiny parameters corrupt");
            // The floats start after one leading byte, at offsets 1, 5, 9 and 13, which fills the
            // 17 bytes of the record.
            for (unsigned i = 0; i < 4; ++i)
                terrain->texMgr.shiny[i] = MsGetF32(p + 1 + 4 * i);
            terrain->texMgr.haveShiny = true;
            cursor = p + bytes;
        }
    }
    {
        Step step(progress, 0.12f);
        if (!ReadRecord(&cursor, end, MS_TAG_END, 0))
            return Fail("end record missing");
    }
    return true;
}

} // namespace

// The paths are zero-terminated strings laid end to end, with an empty string closing the list.
// The returned terrain belongs to the caller; each failure after its creation destroys it and
// returns null. A data-only import returns before the paths are read.
CTerrain* TrnDataImport(const TrnWorldRect& mapRect, uint32_t mapFlags, unsigned dataLength,
                        const void* data, const char16_t* paths, Progress* progress, bool dataOnly)
{
    ASSERT_MSG(!dataLength || data, "!dataLength || data");
    ASSERT_MSG(paths, "paths");
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    CTerrain* terrain = nullptr;
    if (!ImportSteps(cursor, cursor + dataLength, mapRect, mapFlags, dataOnly, progress,
                     &terrain)) {
        // Null when the signature or header was refused, since the terrain is created only after
        // those checks.
        if (terrain)
            TrnDestroy(terrain);
        return nullptr;
    }
    // A data-only terrain keeps no texture set.
    if (dataOnly)
        return terrain;
    const char16_t* name = paths;
    // With bit 0x08 set, the first path is the shiny one and is kept out of the tile textures and
    // their count. The test of *name leaves an empty list alone.
    if ((mapFlags & 0x08) && *name) {
        unsigned length = StrLen(name);
        terrain->texMgr.shinyPath.Append(name, length + 1);
        name += length + 1;
    }
    unsigned count = 0;
    while (*name) {
        unsigned length = StrLen(name);
        // length + 1 takes the terminator along, so the stored paths stay separate strings. Two
        // paths "a" and "bc" take 2 + 3 characters and give a count of 2.
        terrain->texMgr.texturePaths.Append(name, length + 1);
        name += length + 1;
        ++count;
    }
    // Tile paths come from downloaded maps: too many fail the import.
    terrain->texMgr.texturePaths.Push(0);
    if (!TrnTexSetBuild(&terrain->texMgr, count, terrain->texMgr.texturePaths.Ptr())) {
        Fail("too many tile textures");
        TrnDestroy(terrain);
        return nullptr;
    }
    // Removes the closing zero pushed for TrnTexSetBuild, so that afterwards the array holds just
    // the terminated paths.
    terrain->texMgr.texturePaths.Pop();
    if (terrain->texMgr.shinyPath.Count()) {
        const float* s = terrain->texMgr.shiny;
        // The stored floats are not in parameter order: the last two go first, in reverse,
        // followed by the first two.
        TrnSetShiny(terrain, terrain->texMgr.shinyPath.Ptr(), s[3], s[2], s[0], s[1]);
    }
    return terrain;
}
