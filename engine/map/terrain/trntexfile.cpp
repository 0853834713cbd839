// Tile texture files: the bloated file layout (the tile's full mip chain,
// then a chunk file with the low-resolution tile in blend cells and the
// solid colour, then a trailer), loading with the solid-white substitute,
// and the texture set with its tile atlas.
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"

#include <cstring>

// Prepares tile textures and gathers them into a set with one atlas. TrnTexSetBuild opens new
// paths, has TrnTexLoad fill a record for each and copies the high-resolution images into the
// atlas. TrnTexLoad converts a plain image through TrnTexBloatImage first and then reads both
// kinds through ReadBloated, so the writer and the reader must agree on the layout. A texture that
// can't be read becomes solid white, so tile ids keep their places. Records outlive a rebuild, but
// give up their high-resolution image once it is placed.
const uint16_t g_trnBlendShapes[16][2] = {
    {0x8000, 0x0000},           {0x8003, TRN_QUARTER_NONE}, {0x0001, TRN_QUARTER_NONE},
    {0x8000, TRN_QUARTER_NONE}, {0x8001, TRN_QUARTER_NONE}, {0x0002, TRN_QUARTER_NONE},
    {0x8001, 0x0001},           {0x0002, 0x0001},           {0x0003, TRN_QUARTER_NONE},
    {0x8003, 0x0003},           {0x8002, TRN_QUARTER_NONE}, {0x8000, 0x0003},
    {0x0000, TRN_QUARTER_NONE}, {0x0000, 0x8003},           {0x0000, 0x0001},
    {0x8002, 0x0002},
};

// Cells whose shape is a single unturned quarter, in the order 0 to 3: entry 12 of the shape table
// is 0x0000, entry 2 is 0x0001, 5 is 0x0002 and 8 is 0x0003. A change to the shape table must keep
// this match, or low- and high-resolution chunks show different base quarters.
const uint8_t g_trnBaseCells[4] = {12, 2, 5, 8};

namespace {

const unsigned DXT_BLOCK_BYTES = 16;

// Reads byte by byte, low byte first, so the position in the file needs no alignment.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// An image level narrower than 4 texels still occupies one block.
unsigned BlocksAcross(unsigned texels)
{
    return texels < 4 ? 1 : texels / 4;
}

uint8_t* Level(GrImageBits bits, unsigned level)
{
    return static_cast<uint8_t*>(bits[level]);
}

// The blocks of a 128 x 128 four-level tile rearranged between place order
// and cell order (toCells) or back.
void Rearrange(GrImageBits from, GrImageBits to, bool toCells)
{
    for (unsigned level = 0; level < LTILE_LEVELS; ++level) {
        const unsigned across = BlocksAcross(LTILE_TEXEL_CX >> level);
        const unsigned cell = across / 4;
        const uint8_t* src = Level(from, level);
        uint8_t* dst = Level(to, level);
        unsigned ordered = 0;
        for (unsigned m = 0; m < 16; ++m)
            for (unsigned r = 0; r < cell; ++r)
                for (unsigned c = 0; c < cell; ++c, ++ordered) {
                    // A level has 4 x 4 cells. At level 1 a row is 16 blocks and a cell 4 x 4
                    // blocks: block (0, 1) of cell 6 is at 4 * 16 + 2 * 4 + 1 = 73 in place order
                    // and at 6 * 16 + 1 = 97 in cell order.
                    unsigned placed = ((m / 4) * cell + r) * across + (m % 4) * cell + c;
                    const unsigned a = toCells ? placed : ordered;
                    const unsigned b = toCells ? ordered : placed;
                    MemCopy(dst + b * DXT_BLOCK_BYTES, src + a * DXT_BLOCK_BYTES, DXT_BLOCK_BYTES);
                }
    }
}

// A DXT3 block turned by 180 degrees: texel k moves to 15 - k.
void RotateBlock(const uint8_t* in, uint8_t* out)
{
    for (unsigned i = 0; i < 8; ++i) {
        uint8_t a = in[7 - i];
        // Reversing the bytes and swapping their nibbles reverses the 16 alpha values.
        out[i] = uint8_t(a << 4 | a >> 4);
    }
    // The two colours stay as they are; only the indices move.
    MemCopy(out + 8, in + 8, 4);
    for (unsigned i = 0; i < 4; ++i) {
        uint8_t v = in[15 - i];
        // Reverses the four 2-bit indices of a row: 0x1B becomes 0xE4.
        out[12 + i] = uint8_t((v & 3) << 6 | (v & 0xC) << 2 | (v & 0x30) >> 2 | v >> 6);
    }
}

void FillBlocks(uint8_t* level, unsigned blocks, const uint8_t block[DXT_BLOCK_BYTES])
{
    for (unsigned i = 0; i < blocks; ++i)
        MemCopy(level + i * DXT_BLOCK_BYTES, block, DXT_BLOCK_BYTES);
}

// Gives a new image with the same block at every level; the caller owns it.
GrImageBits SolidImage(GrDims dims, unsigned levels, const uint8_t block[DXT_BLOCK_BYTES])
{
    GrImageBits bits = GrImageAlloc(TRN_FORMAT_DXT3, dims, levels, nullptr);
    for (unsigned l = 0; l < levels; ++l)
        FillBlocks(Level(bits, l), BlocksAcross(dims.x >> l) * BlocksAcross(dims.y >> l), block);
    return bits;
}

// Clears the pointer as well, so a second call does nothing and a record never keeps a freed
// image.
void FreeImage(GrImageBits& bits)
{
    if (bits) {
        GrImageFree(bits);
        bits = nullptr;
    }
}

const uint8_t s_whiteBlock[DXT_BLOCK_BYTES] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
// Transparent, so the atlas layers a quad leaves unused can point here without showing. The colour
// bytes are TRN_BLANK_COLOR, low byte first.
const uint8_t s_blankBlock[DXT_BLOCK_BYTES] = {0,    0,    0,    0,    0, 0, 0, 0,
                                               0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};

// Copies all levels a tile image shares with the atlas to its tile place.
void CopyIntoAtlas(GrImageBits atlas, GrDims atlasTiles, GrImageBits tile, GrPos place)
{
    // The tile image has more levels than the atlas; the smaller ones are not used. At the last
    // level copied a tile is 8 texels, still whole blocks of its own.
    for (unsigned level = 0; level < TRN_ATLAS_LEVELS; ++level) {
        const unsigned tileBlocks = BlocksAcross(HTILE_TEXEL_CX >> level);
        const unsigned rowBlocks = tileBlocks * atlasTiles.x;
        const uint8_t* src = Level(tile, level);
        uint8_t* dst = Level(atlas, level);
        for (unsigned r = 0; r < tileBlocks; ++r)
            MemCopy(dst + ((place.y * tileBlocks + r) * rowBlocks + place.x * tileBlocks) *
                              DXT_BLOCK_BYTES,
                    src + r * tileBlocks * DXT_BLOCK_BYTES, tileBlocks * DXT_BLOCK_BYTES);
    }
}

// Decodes an image that must be DXT3 of the given size; null otherwise.
GrImageBits DecodeTile(uint32_t bytes, const void* data, GrDims want, unsigned wantLevels)
{
    GrImageBits bits = nullptr;
    unsigned format = 0, levels = 0;
    GrDims dims = {};
    if (!GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return nullptr;
    if (format != TRN_FORMAT_DXT3 || dims.x != want.x || dims.y != want.y ||
        (wantLevels && levels < wantLevels)) {
        FreeImage(bits);
        return nullptr;
    }
    return bits;
}

// Reads a bloated file's parts; false when any is unreadable.
bool ReadBloated(CTrnTexture* record, uint32_t bytes, const uint8_t* data)
{
    const uint32_t offset = Get32(data + bytes - TRN_TEX_TRAILER_BYTES);
    // The offset comes from the file, so it must leave at least one byte between the image and the
    // trailer for the chunk file.
    if (offset >= bytes - TRN_TEX_TRAILER_BYTES)
        return false;
    // Opened without a copy: `data` has to stay in place until the handle is closed below.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes - TRN_TEX_TRAILER_BYTES - offset, data + offset);
    if (!riff)
        return false;
    bool ok = false;
    unsigned dxtBytes = 0, solidBytes = 0;
    const void* dxt = RiffChunkLock(riff, TRN_TEX_CHUNK_DXT, &dxtBytes);
    const uint8_t* solid =
        static_cast<const uint8_t*>(RiffChunkLock(riff, TRN_TEX_CHUNK_SOLID, &solidBytes));
    if (dxt && solid && solidBytes == 2) {
        GrImageBits lo = DecodeTile(dxtBytes, dxt, {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, LTILE_LEVELS);
        GrImageBits hi =
            lo ? DecodeTile(offset, data, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS) : nullptr;
        if (lo && hi) {
            FreeImage(record->loRes);
            FreeImage(record->hiRes);
            record->loRes = lo;
            record->hiRes = hi;
            record->solidColor = uint16_t(solid[0] | solid[1] << 8);
            ok = true;
        } else {
            FreeImage(lo);
            FreeImage(hi);
        }
    }
    // A chunk is unlocked only if its lock gave a pointer, and before the handle is closed. The
    // images are separate by now, so the record does not depend on the file bytes.
    if (dxt)
        RiffChunkUnlock(riff, TRN_TEX_CHUNK_DXT);
    if (solid)
        RiffChunkUnlock(riff, TRN_TEX_CHUNK_SOLID);
    HandleClose(riff);
    return ok;
}

// Searches one by one and gives null for a path not yet loaded. The record stays owned by the set.
CTrnTexture* FindRecord(CTrnTexSet* set, const char16_t* path)
{
    for (unsigned i = 0; i < set->records.Count(); ++i)
        if (!StrCmpI(set->records[i]->path.Ptr(), path))
            return set->records[i];
    return nullptr;
}

} // namespace

CTrnTexture::~CTrnTexture()
{
    FreeImage(loRes);
    FreeImage(hiRes);
}

CTrnTexSet::~CTrnTexSet()
{
    // Only `records` owns the textures; `tiles` points to the same ones and may name one twice, so
    // nothing is deleted through it.
    for (unsigned i = 0; i < records.Count(); ++i)
        delete records[i];
    FreeImage(atlasBits);
    if (atlas)
        HandleClose(atlas);
}

GrDims TrnTexAtlasLayout(unsigned count)
{
    ASSERT_MSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    unsigned t = 1, k = 0;
    // Finds the smallest power of two that holds the tiles and the blank one, then splits it into
    // two sides, the width taking the odd factor. 5 tiles need 6 places, so t = 8, k = 3 and the
    // layout is 4 x 2; 63 tiles fill 8 x 8.
    while (t < count + 1) {
        t <<= 1;
        ++k;
    }
    return {1u << (k - k / 2), 1u << (k / 2)};
}

// Needs levels 2 to 5 of the image. At level 2 a quarter of the tile is 32 texels wide, just the
// size of a low-resolution cell.
void TrnTexBloatDds(HRiff riff, GrImageBits image)
{
    // Level 2 of the tile (64 x 64) and its copy turned by 180 degrees
    // quarter by quarter, each with its mips.
    const GrDims quarterDims = {64, 64};
    GrImageBits plain = GrImageAlloc(TRN_FORMAT_DXT3, quarterDims, LTILE_LEVELS, nullptr);
    GrImageBits turned = GrImageAlloc(TRN_FORMAT_DXT3, quarterDims, LTILE_LEVELS, nullptr);
    for (unsigned l = 0; l < LTILE_LEVELS; ++l)
        MemCopy(Level(plain, l), Level(image, l + 2),
                BlocksAcross(64 >> l) * BlocksAcross(64 >> l) * DXT_BLOCK_BYTES);
    const uint8_t* src = Level(image, 2);
    uint8_t* dst = Level(turned, 0);
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned c = 0; c < 16; ++c) {
            // Mirrors the block's place within its 8 x 8 block quarter and leaves the quarter
            // where it is: block (2, 9) goes to (5, 14). Together with RotateBlock this turns each
            // quarter about its own centre.
            unsigned tr = 7 - (r % 8) + 8 * (r / 8), tc = 7 - (c % 8) + 8 * (c / 8);
            RotateBlock(src + (r * 16 + c) * DXT_BLOCK_BYTES,
                        dst + (tr * 16 + tc) * DXT_BLOCK_BYTES);
        }
    // Only the largest level is turned block by block; the smaller ones are made from it.
    GrImageBuildMips(turned, nullptr, TRN_FORMAT_DXT3, quarterDims, 1, LTILE_LEVELS, 1.0f);

    // Each cell holds its corner mask's shape: the first quarter copied, the
    // second laid over it.
    const GrDims tileDims = {LTILE_TEXEL_CX, LTILE_TEXEL_CY};
    GrImageBits placed = GrImageAlloc(TRN_FORMAT_DXT3, tileDims, LTILE_LEVELS, nullptr);
    for (unsigned m = 0; m < 16; ++m)
        for (unsigned k = 0; k < 2; ++k) {
            // The cell number is the corner mask, and two words together cover the corners of
            // both: mask 7 uses 0x0002 and 0x0001, the words of masks 5 and 2. High-resolution
            // quads read the same table, so changing it also requires new low-resolution tiles in
            // files already bloated.
            uint16_t q = g_trnBlendShapes[m][k];
            if (q == TRN_QUARTER_NONE)
                continue;
            // Bit 0 moves the rectangle 32 texels right; bit 1 has the value 2, so times 16 moves
            // it 32 down.
            GrTexRect rect = {(q & 1) * 32u, (q & 2) * 16u, (q & 1) * 32u + 32, (q & 2) * 16u + 32};
            GrImageBltRect(placed, nullptr, TRN_FORMAT_DXT3, {(m % 4) * 32, (m / 4) * 32}, tileDims,
                           (q & TRN_QUARTER_ROTATED) ? turned : plain, nullptr, TRN_FORMAT_DXT3,
                           rect, quarterDims, LTILE_LEVELS, k ? 1 : 0);
        }
    GrImageBits cells = GrImageAlloc(TRN_FORMAT_DXT3, tileDims, LTILE_LEVELS, nullptr);
    // Placing needs the cells side by side as a picture; the blend wants the blocks of a cell in
    // one run.
    Rearrange(placed, cells, true);
    TArray<uint8_t>* out = RiffChunkBeginWrite(riff, TRN_TEX_CHUNK_DXT);
    GrImageSaveToMemory(out, u"tile.dds", cells, nullptr, TRN_FORMAT_DXT3, tileDims, LTILE_LEVELS);
    RiffChunkEndWrite(riff, TRN_TEX_CHUNK_DXT);
    GrImageFree(cells);
    GrImageFree(placed);
    GrImageFree(turned);
    GrImageFree(plain);
}

// Takes the colour of the 1 x 1 level, the average of the whole tile, from the first texel of its
// only block.
void TrnTexBloatSolid(HRiff riff, GrImageBits image)
{
    const uint8_t* block = Level(image, HTILE_LEVELS - 1);
    unsigned c0 = block[8] | block[9] << 8, c1 = block[10] | block[11] << 8;
    unsigned index = block[12] & 3;
    static const unsigned s_shift[3] = {11, 5, 0}, s_bits[3] = {5, 6, 5};
    unsigned packed = 0;
    for (unsigned ch = 0; ch < 3; ++ch) {
        unsigned bits = s_bits[ch], mask = (1u << bits) - 1;
        unsigned a = (c0 >> s_shift[ch]) & mask, b = (c1 >> s_shift[ch]) & mask;
        // Widens a channel to 8 bits by repeating its top bits: green 32 becomes 128 | 2 = 130.
        a = a << (8 - bits) | a >> (2 * bits - 8);
        b = b << (8 - bits) | b >> (2 * bits - 8);
        unsigned palette[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        unsigned v = palette[index];
        // Undoes the widening with rounding, so an unmixed colour comes back unchanged: 130 gives
        // (130 - 2 + 2) / 4 = 32.
        unsigned back = bits == 5 ? (v - v / 32 + 4) / 8 : (v - v / 64 + 2) / 4;
        packed |= back << s_shift[ch];
    }
    TArray<uint8_t>* out = RiffChunkBeginWrite(riff, TRN_TEX_CHUNK_SOLID);
    // The chunk must be exactly two bytes, low byte first, or ReadBloated rejects the file.
    out->Truncate(0);
    out->Push(uint8_t(packed));
    out->Push(uint8_t(packed >> 8));
    RiffChunkEndWrite(riff, TRN_TEX_CHUNK_SOLID);
}

bool TrnTexIsBloated(uint32_t bytes, const void* data)
{
    // The length is tested first, as the words are read back from the end. The offset in the
    // trailer is not judged here; ReadBloated does that.
    if (bytes < TRN_TEX_TRAILER_BYTES)
        return false;
    const uint8_t* end = static_cast<const uint8_t*>(data) + bytes;
    return Get32(end - 4) == TRN_TEX_MAGIC && Get32(end - 8) == 0;
}

bool TrnTexBloatImage(uint32_t bytes, const void* data, TArray<uint8_t>* out)
{
    out->Truncate(0);
    GrImageBits decoded = DecodeTile(bytes, data, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, 0);
    if (!decoded)
        return false;
    const GrDims dims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    GrImageBits image = GrImageAlloc(TRN_FORMAT_DXT3, dims, HTILE_LEVELS, nullptr);
    // Only the largest level of the source is kept. The others are rebuilt, so an image with any
    // number of levels ends up with a full chain.
    MemCopy(Level(image, 0), Level(decoded, 0), 64 * 64 * DXT_BLOCK_BYTES);
    GrImageFree(decoded);
    GrImageBuildMips(image, nullptr, TRN_FORMAT_DXT3, dims, 1, HTILE_LEVELS, 1.0f);
    bool ok =
        GrImageSaveToMemory(out, u"tile.tttx", image, nullptr, TRN_FORMAT_DXT3, dims, HTILE_LEVELS);
    if (ok) {
        // The chunk file begins where the image ends, so this is taken before anything is added.
        // ReadBloated uses the same number as the length of the image.
        const uint32_t offset = out->Count();
        HRiff riff = RiffCreate(TRN_TEX_RIFF_TYPE);
        TrnTexBloatDds(riff, image);
        TrnTexBloatSolid(riff, image);
        RiffSerialize(riff, out);
        HandleClose(riff);
        uint8_t trailer[TRN_TEX_TRAILER_BYTES];
        Put32(trailer, offset);
        Put32(trailer + 4, 0);
        Put32(trailer + 8, TRN_TEX_MAGIC);
        out->Append(trailer, TRN_TEX_TRAILER_BYTES);
    } else {
        out->Truncate(0);
    }
    GrImageFree(image);
    return ok;
}

// Replaces whatever the record held and leaves it complete, so the set can place it like a loaded
// tile.
void TrnTexMakeSolidWhite(CTrnTexture* record)
{
    FreeImage(record->loRes);
    FreeImage(record->hiRes);
    // Every block is the same, so place order is cell order.
    record->loRes = SolidImage({LTILE_TEXEL_CX, LTILE_TEXEL_CY}, LTILE_LEVELS, s_whiteBlock);
    record->hiRes = SolidImage({HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, s_whiteBlock);
    record->solidColor = 0xFFFF;
}

bool TrnTexLoad(CTrnTexture* record, HFile file, bool writable)
{
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    const uint8_t* content = static_cast<const uint8_t*>(data);
    TArray<uint8_t> bloated;
    bool ok = false;
    // An empty or unreadable file skips the conversion and falls through to the white substitute.
    if (data && bytes && !TrnTexIsBloated(bytes, content)) {
        char16_t shown[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(1, u"Bloating terrain texture: '%s'",
                FileGetDisplayName(record->path.Ptr(), shown));
        if (TrnTexBloatImage(bytes, content, &bloated)) {
            // Only the handle opened for writing rewrites the file; otherwise
            // the bloated bytes serve from memory.
            if (writable)
                FileWrite(file, bloated.Ptr(), bloated.Count());
            // From here `content` points into the local array, which must live until ReadBloated
            // has returned.
            content = bloated.Ptr();
            bytes = bloated.Count();
        } else {
            content = nullptr;
        }
    }
    // Tested again because a plain file has been replaced by its converted bytes, or by null if
    // the conversion failed.
    if (content && bytes && TrnTexIsBloated(bytes, content))
        ok = ReadBloated(record, bytes, content);
    // Released only now, as a file that was already bloated is read straight from these bytes.
    if (data)
        FileRelease(file, data);
    if (!ok)
        TrnTexMakeSolidWhite(record);
    return ok;
}

bool TrnTexSetBuild(CTrnTexMgr* mgr, unsigned count, const char16_t* paths)
{
    // Checked before anything changes, so a refused call leaves the old set in use.
    if (count > MAP_TILE_MAX_COUNT) {
        LogMsg(2, "Terrain: %u tile textures, more than %u.", count, MAP_TILE_MAX_COUNT);
        return false;
    }
    if (!mgr->texSet)
        mgr->texSet = new CTrnTexSet;
    CTrnTexSet* set = mgr->texSet;

    // Open every new path first for reading, then for reading and writing
    // to allow the bloat in place.
    struct Opened
    {
        const char16_t* path;
        HFile read, write;
    };
    TArray<Opened> opened;
    const char16_t* p = paths;
    TArray<const char16_t*> names;
    for (unsigned i = 0; i < count; ++i) {
        names.Push(p);
        // Only paths without a record are opened, and a path that appears twice in the list is
        // opened once. The entries point into the caller's path list.
        if (!FindRecord(set, p)) {
            bool seen = false;
            for (unsigned k = 0; k < opened.Count(); ++k)
                seen = seen || !StrCmpI(opened[k].path, p);
            if (!seen) {
                unsigned error = 0;
                HFile read = FileOpen(p, FILE_OPEN_READ, &error);
                HFile write =
                    read ? FileOpen(p, FILE_OPEN_READ | FILE_OPEN_WRITE, &error) : nullptr;
                opened.Push({p, read, write});
            }
        }
        p += StrLen(p) + 1;
    }

    // Tile order, colours and atlas are made anew for each build; the records stay, so known tiles
    // keep their low-resolution image.
    set->tiles.Truncate(0);
    set->colors.Truncate(0);
    FreeImage(set->atlasBits);
    if (set->atlas) {
        HandleClose(set->atlas);
        set->atlas = nullptr;
    }
    set->atlasTiles = TrnTexAtlasLayout(count ? count : 1);
    const GrDims atlasDims = {set->atlasTiles.x * HTILE_TEXEL_CX,
                              set->atlasTiles.y * HTILE_TEXEL_CY};
    set->atlasBits = SolidImage(atlasDims, TRN_ATLAS_LEVELS, s_blankBlock);

    auto place = [&](CTrnTexture* record, unsigned index) {
        // Places run row by row. In a 4 x 2 atlas tile 4 gets slot 5 and so position (1, 1).
        const unsigned slot = index + 1; // the blank tile comes first
        record->atlasPos = {slot % set->atlasTiles.x, slot / set->atlasTiles.x};
        if (record->hiRes) {
            CopyIntoAtlas(set->atlasBits, set->atlasTiles, record->hiRes, record->atlasPos);
            // The atlas now holds the pixels, so the record's copy can go. A null hiRes later
            // means "must be read again".
            FreeImage(record->hiRes);
        }
        set->tiles.Push(record);
        set->colors.Push(record->solidColor);
    };

    if (!count) {
        CTrnTexture* white = FindRecord(set, u"SolidWhite");
        if (!white) {
            white = new CTrnTexture;
            // The length of 11 includes the terminating 0 that FindRecord's comparison needs.
            white->path.Append(u"SolidWhite", 11);
            TrnTexMakeSolidWhite(white);
            set->records.Push(white);
        } else if (!white->hiRes) {
            // An earlier build gave the white image to its own atlas; it is made again for the new
            // one.
            TrnTexMakeSolidWhite(white);
        }
        place(white, 0);
    } else {
        for (unsigned k = 0; k < opened.Count(); ++k) {
            const Opened& o = opened[k];
            CTrnTexture* record = new CTrnTexture;
            record->path.Append(o.path, StrLen(o.path) + 1);
            // The writable handle is preferred, so a plain file is stored in its converted form
            // and needs no conversion next time.
            HFile file = o.write ? o.write : o.read;
            if (!file || !TrnTexLoad(record, file, o.write != nullptr)) {
                // TrnTexLoad has already filled in white when it fails; only a file that did not
                // open needs it here.
                if (!file)
                    TrnTexMakeSolidWhite(record);
                LogMsgW(2, u"Terrain texture '%s' failed to load.Solid texture substituted.",
                        o.path);
            }
            // Added even after a failure, so the lookup by name below finds a record for every
            // path.
            set->records.Push(record);
        }
        for (unsigned i = 0; i < count; ++i) {
            CTrnTexture* record = FindRecord(set, names[i]);
            ASSERT_MSG(record, "record");
            // A record placed before (by an earlier set) has given its
            // high-resolution image away: it is read again.
            if (!record->hiRes) {
                // A path listed twice also gets here the second time. The record then keeps the
                // later position, which both of its tile ids use.
                unsigned error = 0;
                HFile file = FileOpen(record->path.Ptr(), FILE_OPEN_READ, &error);
                if (!file || !TrnTexLoad(record, file, false))
                    TrnTexMakeSolidWhite(record);
                if (file)
                    HandleClose(file);
            }
            place(record, i);
        }
    }
    for (unsigned k = 0; k < opened.Count(); ++k) {
        const Opened& o = opened[k];
        if (o.read)
            HandleClose(o.read);
        if (o.write)
            HandleClose(o.write);
    }
    // The texture is created only in an interactive run; otherwise `atlas` stays null while the
    // atlas image is still built.
    if (PropIsInteractive())
        set->atlas =
            GrTextureCreate(set->atlasBits, TRN_FORMAT_DXT3, atlasDims, TRN_ATLAS_LEVELS, 0);
    return true;
}

void TrnTexSetFree(CTrnTexMgr* mgr)
{
    delete mgr->texSet;
    // Null tells TrnTexSetBuild to make a new set and TrnBlendHiChunk that there is nothing to
    // texture with.
    mgr->texSet = nullptr;
}
