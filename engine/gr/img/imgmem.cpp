/*
 * Lays out an image and its smaller levels in a single allocation: a table of level pointers, an
 * optional palette, then the levels from smallest to largest, each padded to 4 bytes. Allocation,
 * resizing and validation share one layout calculation, so they agree on the offsets. A null slot
 * ends the table, and the offset of the smallest level tells how many slots it has, so neither
 * count is stored. A cube block is a table of face pointers followed by faces of equal size, each
 * with its own level table.
 */
#include "engine/gr/img/imgmem.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgrtl.h"

namespace {

const uint32_t PTR = sizeof(void*);
// A block handed in may be this much larger than its layout needs.
const uint64_t SLACK_BYTES = 4096;
// Larger than any slot count a block can hold, so the callers' comparison with s / PTR rejects it.
const uint64_t NO_SLOTS = ~uint64_t(0);
// Each face of a cube block starts at this alignment, so that its level
// table (pointers) is aligned whatever its levels' sizes (each a multiple
// of 4 only).
const uint64_t CUBE_FACE_ALIGN = 16;

// A cube face's share of the block: its level table and levels, padded to
// the face alignment.
uint64_t CubeFaceBytes(uint32_t header, uint32_t data)
{
    // A header of 96 bytes and 20 bytes of levels make 116, padded to 128.
    return (uint64_t(header) + data + CUBE_FACE_ALIGN - 1) & ~(CUBE_FACE_ALIGN - 1);
}

uint32_t RoundUp4(uint64_t v)
{
    // Rounds in 64 bits so that an oversized level reaches the check instead of wrapping; 5
    // becomes 8.
    uint64_t r = (v + 3) & ~uint64_t(3);
    ASSERT(r < MAX_ALLOC);
    return uint32_t(r);
}

uint32_t LevelCountFor(const ImgDims& dims, uint32_t requested)
{
    uint32_t full = ImgCalcLevelCount(dims);
    // Zero asks for the full chain, and a request beyond the full chain is cut to it.
    return (!requested || requested > full) ? full : requested;
}

uint32_t SlotsFor(uint32_t levels)
{
    // Leaves at least 5 spare slots: up to 7 levels get 12 slots, 8 levels get 13. The spares hold
    // the null that ends the table and let ImgMemSetLevels add levels without moving the block.
    return levels + 5 > 12 ? levels + 5 : 12;
}

void CheckBlockSize(const ImgDims& blockSize)
{
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
}

void FormatBlock(uint32_t format, uint32_t* bitCount, ImgDims* blockSize)
{
    ASSERT(format < GR_FORMATS);
    *bitCount = ImgFmtGetBitCount(format);
    ImgFmtGetBlockSize(blockSize, format);
}

void CheckNotPaletted(uint32_t format)
{
    ASSERT(format < GR_FORMATS);
    // Cube blocks and ImgMemSetLevels have no place for a palette in their layouts.
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
}

// Checks one level table: level pointers at their laid-out offsets, spare slots
// null. Returns the table's slot count, or 0 when it does not match.
uint32_t CheckLevelTable(const uint8_t* const* table, uint32_t bitCount, const ImgDims& blockSize,
                         const ImgDims& dims, uint32_t levels, uint32_t paletteBytes,
                         uint32_t slots)
{
    // Only the header size is used here; the palette is left out of the layout because its bytes
    // are added on the next line.
    uint32_t header, pal, data;
    ImgMemCalcLayout(bitCount, blockSize, dims, levels, slots, false, &header, &pal, &data);
    uint64_t offset = header + paletteBytes;
    for (uint32_t i = levels; i-- > 0;) {
        if (table[i] != reinterpret_cast<const uint8_t*>(table) + offset)
            return 0;
        offset += RoundUp4(ImgCalcLevelSize64(bitCount, blockSize, dims, i));
    }
    for (uint32_t i = levels; i < slots; ++i)
        if (table[i])
            return 0;
    return slots;
}

// The slot count a table implies: the offset of its smallest level, less the
// palette, over the pointer size; NO_SLOTS when that level lies outside the
// block (a table too small for its levels is left to the layout's check).
uint64_t ImpliedSlots(const uint8_t* base, size_t s, const uint8_t* const* table, uint32_t levels,
                      uint32_t paletteBytes)
{
    const uint8_t* smallest = table[levels - 1];
    const uint8_t* start = reinterpret_cast<const uint8_t*>(table);
    // Tested before the subtraction below, which would otherwise wrap for a pointer that lies
    // before the end of the palette.
    if (smallest < start + paletteBytes || smallest >= base + s)
        return NO_SLOTS;
    // The division drops a remainder, so a misplaced pointer can still give a plausible count;
    // CheckLevelTable then compares the exact address.
    return uint64_t(smallest - start - paletteBytes) / PTR;
}

} // namespace

void ImgMemCalcLayout(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                      uint32_t levels, uint32_t levelSlots, bool palette, uint32_t* headerBytes,
                      uint32_t* paletteBytes, uint32_t* dataBytes)
{
    // Strictly more slots than levels, so that at least one null is left to end the table.
    ASSERT(levelSlots > levels);
    // Summed in 64 bits, so the total is checked before it is cut to 32.
    uint64_t data = 0;
    for (uint32_t i = levels; i-- > 0;)
        data += RoundUp4(ImgCalcLevelSize64(bitCount, blockSize, dims, i));
    ASSERT(data < MAX_ALLOC);
    *headerBytes = levelSlots * PTR;
    *paletteBytes = palette ? IMG_MEM_PALETTE_BYTES : 0;
    *dataBytes = uint32_t(data);
}

// Writes pointers only and leaves pixel memory alone. For a 4 x 4 image of 32 bits a pixel with 3
// levels, 12 slots of 8 bytes and no palette, smallestOffset is 96: level 2 (4 bytes) goes to 96,
// level 1 (16 bytes) to 100 and level 0 (64 bytes) to 116, ending at 180.
void ImgMemFillLevelTable(ImgLevels block, uint32_t bitCount, const ImgDims& blockSize,
                          const ImgDims& dims, uint32_t levels, uint32_t levelSlots,
                          uint32_t smallestOffset)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(block);
    uint64_t offset = smallestOffset;
    for (uint32_t i = levels; i-- > 0;) {
        block[i] = base + offset;
        offset += RoundUp4(ImgCalcLevelSize64(bitCount, blockSize, dims, i));
    }
    for (uint32_t i = levels; i < levelSlots; ++i)
        block[i] = nullptr;
}

// The palette argument does two jobs: when it is not null, room is reserved between the table and
// the smallest level, and the address of that room is stored through it. The palette and all
// levels belong to the returned block, so freeing the block ends them too.
ImgLevels ImgMemAlloc(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                      uint32_t levels, uint32_t** palette)
{
    CheckBlockSize(blockSize);
    const uint32_t n = LevelCountFor(dims, levels);
    ASSERT(n);
    const uint32_t slots = SlotsFor(n);
    uint32_t header, pal, data;
    ImgMemCalcLayout(bitCount, blockSize, dims, n, slots, palette != nullptr, &header, &pal, &data);
    ImgLevels block = static_cast<ImgLevels>(MEM_ALLOC(size_t(header) + pal + data));
    ImgMemFillLevelTable(block, bitCount, blockSize, dims, n, slots, header + pal);
    if (palette)
        *palette = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(block) + header);
    return block;
}

ImgLevels ImgMemAllocFormat(uint32_t format, const ImgDims& dims, uint32_t levels,
                            uint32_t** palette)
{
    uint32_t bitCount;
    ImgDims blockSize;
    FormatBlock(format, &bitCount, &blockSize);
    // Other formats must not reserve palette room, so the pointer is cleared for the caller and
    // then withheld from ImgMemAlloc.
    if (!(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        if (palette)
            *palette = nullptr;
        palette = nullptr;
    }
    return ImgMemAlloc(bitCount, blockSize, dims, levels, palette);
}

ImgCubeLevels ImgMemAllocCube(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                              uint32_t levels)
{
    CheckBlockSize(blockSize);
    const uint32_t n = LevelCountFor(dims, levels);
    ASSERT(n);
    const uint32_t slots = SlotsFor(n);
    uint32_t header, paletteBytes, data;
    ImgMemCalcLayout(bitCount, blockSize, dims, n, slots, false, &header, &paletteBytes, &data);
    ASSERT(!paletteBytes);
    const size_t faceBytes = size_t(CubeFaceBytes(header, data));
    const size_t tableBytes = IMG_MEM_CUBE_FACES * PTR;
    // Together with the padded face size, this keeps each face's offset in the block a multiple of
    // the alignment.
    static_assert(IMG_MEM_CUBE_FACES * PTR % CUBE_FACE_ALIGN == 0);
    ImgCubeLevels cube =
        static_cast<ImgCubeLevels>(MEM_ALLOC(tableBytes + IMG_MEM_CUBE_FACES * faceBytes));
    uint8_t* base = reinterpret_cast<uint8_t*>(cube);
    for (uint32_t f = 0; f < IMG_MEM_CUBE_FACES; ++f) {
        ImgLevels face = reinterpret_cast<ImgLevels>(base + tableBytes + f * faceBytes);
        // The offset counts from the start of the face, not of the cube, so all faces are filled
        // with the same arguments.
        ImgMemFillLevelTable(face, bitCount, blockSize, dims, n, slots, header);
        cube[f] = face;
    }
    return cube;
}

ImgCubeLevels ImgMemAllocCubeFormat(uint32_t format, const ImgDims& dims, uint32_t levels)
{
    CheckNotPaletted(format);
    uint32_t bitCount;
    ImgDims blockSize;
    FormatBlock(format, &bitCount, &blockSize);
    return ImgMemAllocCube(bitCount, blockSize, dims, levels);
}

// Changes the number of levels while keeping the small end of the chain; dims is the size of the
// new level 0. Going from 3 levels at 4 x 4 to 4 levels at 8 x 8, the old level 0 becomes level 1
// and the new level 0 is left for the caller to fill. The block may move, in which case the old
// one is freed, so the caller must go on with the returned pointer. It must not contain a palette.
ImgLevels ImgMemSetLevels(ImgLevels block, uint32_t bitCount, const ImgDims& blockSize,
                          const ImgDims& dims, uint32_t levels)
{
    CheckBlockSize(blockSize);
    const uint32_t n = LevelCountFor(dims, levels);
    ASSERT(n);
    uint32_t prevLevels = 0;
    // Relies on the spare slots being null, as ImgMemFillLevelTable leaves them.
    while (block[prevLevels])
        ++prevLevels;
    ASSERT(prevLevels);
    if (n == prevLevels)
        return block;

    uint8_t* base = reinterpret_cast<uint8_t*>(block);
    // With no palette, the smallest level starts right after the table, so its offset divided by
    // the pointer size is the slot count.
    const uint64_t oldSlots = uint64_t(block[prevLevels - 1] - base) / PTR;
    // One slot beyond the n levels must remain for the terminating null.
    if (oldSlots >= n + 1) {
        uint32_t header, pal, data;
        ImgMemCalcLayout(bitCount, blockSize, dims, n, uint32_t(oldSlots), false, &header, &pal,
                         &data);
        // The allocator "shrinks" in place by keeping the block as it is; such a
        // block is taken only while its spare bytes stay within what the
        // validity check allows, else the levels move to a block of their size.
        const size_t total = size_t(header) + data;
        if (MemRealloc(block, total, MEM_FLAG_INPLACE, __FILE__, __LINE__) &&
            MemSize(block) <= total + SLACK_BYTES) {
            // No pixels need copying: levels run from the smallest up and the slot count is
            // unchanged, so the kept levels have the same offsets as before. In the 4 x 4 example
            // above, growing to 8 x 8 leaves 96, 100 and 116 in place and puts the new level 0 at
            // 180.
            ImgMemFillLevelTable(block, bitCount, blockSize, dims, n, uint32_t(oldSlots), header);
            return block;
        }
    }

    ImgLevels next = ImgMemAlloc(bitCount, blockSize, dims, n, nullptr);
    if (n > prevLevels) {
        // Old level i moves up by the number of added levels, so its size is taken at the new
        // index.
        for (uint32_t i = 0; i < prevLevels; ++i)
            MemCopy(next[i + (n - prevLevels)], block[i],
                    ImgCalcLevelSize(bitCount, blockSize, dims, i + (n - prevLevels)));
    } else {
        // The largest prevLevels - n levels are dropped; the rest move down to index 0.
        for (uint32_t i = 0; i < n; ++i)
            MemCopy(next[i], block[i + (prevLevels - n)],
                    ImgCalcLevelSize(bitCount, blockSize, dims, i));
    }
    MEM_FREE(block);
    return next;
}

ImgLevels ImgMemSetLevelsFormat(ImgLevels block, uint32_t format, const ImgDims& dims,
                                uint32_t levels)
{
    CheckNotPaletted(format);
    uint32_t bitCount;
    ImgDims blockSize;
    FormatBlock(format, &bitCount, &blockSize);
    return ImgMemSetLevels(block, bitCount, blockSize, dims, levels);
}

// Rebuilds the layout that these arguments call for and compares the block with it, returning 1 on
// a match and 0 otherwise. Pixel contents are not looked at. The palette flag must say whether the
// block was allocated with one, since that shifts the levels; it is ignored for formats without a
// palette.
uint32_t ImgMemIsValidFormat(const void* block, uint32_t format, const ImgDims& dims,
                             uint32_t levels, bool palette)
{
    uint32_t bitCount;
    ImgDims blockSize;
    FormatBlock(format, &bitCount, &blockSize);
    CheckBlockSize(blockSize);
    if (!(ImgFmtClassify(format) & IMG_FMT_PALETTED))
        palette = false;
    if (!block)
        return 0;
    const uint32_t n = LevelCountFor(dims, levels);
    const size_t s = MemSize(const_cast<void*>(block));
    // Makes sure that the entry of the smallest level can be read before ImpliedSlots uses it.
    if (s <= size_t(n + 1) * PTR)
        return 0;

    const uint8_t* base = static_cast<const uint8_t*>(block);
    const uint8_t* const* table = static_cast<const uint8_t* const*>(block);
    const uint32_t paletteBytes = palette ? IMG_MEM_PALETTE_BYTES : 0;
    const uint64_t slots = ImpliedSlots(base, s, table, n, paletteBytes);
    if (slots > s / PTR)
        return 0;
    uint32_t header, pal, data;
    ImgMemCalcLayout(bitCount, blockSize, dims, n, uint32_t(slots), palette, &header, &pal, &data);
    const uint64_t total = uint64_t(header) + pal + data;
    // The lower bound comes before CheckLevelTable because that reads all the slots, which must
    // lie inside the block. The upper bound allows for an allocator that reports or keeps more
    // than was asked for.
    if (s < total || s > total + SLACK_BYTES)
        return 0;
    return CheckLevelTable(table, bitCount, blockSize, dims, n, paletteBytes, uint32_t(slots)) ? 1
                                                                                               : 0;
}

uint32_t ImgMemIsValidCube(const void* block, uint32_t bitCount, const ImgDims& blockSize,
                           const ImgDims& dims, uint32_t levels)
{
    CheckBlockSize(blockSize);
    if (!block)
        return 0;
    const uint32_t n = LevelCountFor(dims, levels);
    const size_t s = MemSize(const_cast<void*>(block));
    // Room for the face pointers, n levels and a terminating slot, so that the first face's table
    // can be read below.
    if (s <= size_t(n + 7) * PTR)
        return 0;

    const uint8_t* base = static_cast<const uint8_t*>(block);
    const uint8_t* const* const* faces = static_cast<const uint8_t* const* const*>(block);
    const size_t tableBytes = IMG_MEM_CUBE_FACES * PTR;
    const uint8_t* const* face0 = faces[0];
    // The pointer is compared with its expected place before ImpliedSlots follows it; a wrong one
    // could lead outside the block.
    if (reinterpret_cast<const uint8_t*>(face0) != base + tableBytes)
        return 0;
    const uint64_t slots = ImpliedSlots(base, s, face0, n, 0);
    if (slots > s / PTR)
        return 0;
    uint32_t header, pal, data;
    // The slot count of the first face stands for all faces, as ImgMemAllocCube gives them the
    // same one; a face with another count fails in CheckLevelTable.
    ImgMemCalcLayout(bitCount, blockSize, dims, n, uint32_t(slots), false, &header, &pal, &data);
    const uint64_t faceBytes = CubeFaceBytes(header, data);
    const uint64_t total = tableBytes + IMG_MEM_CUBE_FACES * faceBytes;
    if (s < total || s > total + SLACK_BYTES)
        return 0;
    for (uint32_t f = 0; f < IMG_MEM_CUBE_FACES; ++f) {
        // As with the first face, the address is confirmed before the table behind it is read.
        if (reinterpret_cast<const uint8_t*>(faces[f]) != base + tableBytes + f * faceBytes)
            return 0;
        if (!CheckLevelTable(faces[f], bitCount, blockSize, dims, n, 0, uint32_t(slots)))
            return 0;
    }
    return 1;
}

uint32_t ImgMemIsValidCubeFormat(const void* block, uint32_t format, const ImgDims& dims,
                                 uint32_t levels)
{
    CheckNotPaletted(format);
    uint32_t bitCount;
    ImgDims blockSize;
    FormatBlock(format, &bitCount, &blockSize);
    return ImgMemIsValidCube(block, bitCount, blockSize, dims, levels);
}
