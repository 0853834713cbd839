/*
 * Reads and writes texture files of DXT blocks and rebuilds a missing mip chain. Each level is one
 * record: a head with its size and flags, then optional bit-coded sections, then the raw words of
 * the blocks those sections left unmarked. Two bitmaps in Marks, one for alpha and one for colour,
 * tie the parts together: a marked block takes no raw words, so the reader and writer must set the
 * same marks and run the sections and raw passes in the same order. The rebuilding code loads a
 * file, scales the absent levels in ARGB 8888, converts them back and saves the full chain, either
 * in one call or a step per call.
 */
#include "engine/gr/img/imgttex.h"

#include <bit>
#include <cstring>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgrtl.h"
#include "engine/gr/img/imgscale.h"
#include "base/rtl/rtllog.h"

// Blocks in image memory are handled as 32-bit words of the host; the file's
// words are little-endian, and so is every host this program runs on.
static_assert(std::endian::native == std::endian::little);

namespace {

const uint32_t DXT_BLOCK_CX = 4;
const uint32_t DXT_BLOCK_CY = 4;

// The parts of a format's blocks.
struct TtexFormat
{
    uint32_t blockWords;   // 2 for 8-byte blocks, 4 for 16-byte blocks
    bool alphaPart;        // words 0-1 hold an alpha part (stored raw at least)
    int32_t colorWord;     // first word of the colour part, -1 without
    uint32_t alphaSection; // TTEX_FLAG_ALPHA4, TTEX_FLAG_ALPHA8 or 0
};

// By format, from GR_FORMAT_DXT1.
const TtexFormat s_imgttexFormats[] = {
    {2, false, 0, 0},                // DXT1
    {4, true, 2, TTEX_FLAG_ALPHA4},  // DXT2
    {4, true, 2, TTEX_FLAG_ALPHA4},  // DXT3
    {4, true, 2, TTEX_FLAG_ALPHA8},  // DXT4
    {4, true, 2, TTEX_FLAG_ALPHA8},  // DXT5
    {2, true, -1, TTEX_FLAG_ALPHA8}, // DXTA
    {4, true, 2, TTEX_FLAG_ALPHA8},  // DXTL
    {4, true, 2, 0},                 // DXTN
};

// The table is indexed by distance from GR_FORMAT_DXT1, so its rows must keep the order of the
// format constants up to GR_FORMAT_DXTN.
const TtexFormat& ImgttexFormatInfo(uint32_t format)
{
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    return s_imgttexFormats[format - GR_FORMAT_DXT1];
}

// Blocks of a level: per row and rows.
ImgDims LevelBlocks(const ImgDims& levelDims)
{
    // Rounds up, so partial blocks count: a 5 x 3 level has 2 x 1 blocks and a 1 x 1 level still
    // has one.
    return {(levelDims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX,
            (levelDims.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY};
}

// One bit per block column or row, repeating every 32 blocks; the shift is kept below 32 by the
// mask.
inline bool IsBorder(uint32_t c)
{
    return (TERRAIN_BORDERS >> (c & 31)) & 1;
}

// Whether a level leaves out its tile borders: a 256 x 256 level of DXT2 or
// DXT3.
bool HasBorders(uint32_t format, const ImgDims& levelDims)
{
    return (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) &&
           levelDims.x == TTEX_TERRAIN_SIZE && levelDims.y == TTEX_TERRAIN_SIZE;
}

// Marks the borders as done in both sets, so they take no raw words. Call it after Marks::Clear,
// which would wipe it.
void MarkBorders(uint32_t* alphaMarks, uint32_t* colorMarks, const ImgDims& grid)
{
    for (uint32_t y = 0; y < grid.y; ++y)
        for (uint32_t x = 0; x < grid.x; ++x)
            if (IsBorder(x) || IsBorder(y)) {
                TtexMarkSet(alphaMarks, y * grid.x + x);
                TtexMarkSet(colorMarks, y * grid.x + x);
            }
}

// Reverses the four 4-bit values of each 16-bit row of an explicit alpha word.
uint32_t MirrorAlphaRows(uint32_t w)
{
    // Each half word is one row, so the rows keep their places while the values in them turn
    // round: 0x1234 becomes 0x4321.
    return ((w & 0x000F000F) << 12) | ((w & 0x00F000F0) << 4) | ((w >> 4) & 0x00F000F0) |
           ((w >> 12) & 0x000F000F);
}

// Reverses the four 2-bit indices of each row byte.
uint32_t MirrorIndexRows(uint32_t w)
{
    // Works on all four rows at once: the byte 0x1B, indices 3, 2, 1, 0 from the low bits, becomes
    // 0xE4.
    return ((w & 0x03030303) << 6) | ((w & 0x0C0C0C0C) << 2) | ((w >> 2) & 0x0C0C0C0C) |
           ((w >> 6) & 0x03030303);
}

// Exchanges the two alpha rows held in one word.
inline uint32_t SwapHalves(uint32_t w)
{
    return (w << 16) | (w >> 16);
}

// Rebuilds every border block of a 64 x 64 grid of 16-byte blocks from its
// mirrored inner neighbour.
void RebuildBorders(uint32_t* words, const ImgDims& grid)
{
    for (uint32_t y = 0; y < grid.y; ++y)
        for (uint32_t x = 0; x < grid.x; ++x) {
            const bool bx = IsBorder(x), by = IsBorder(y);
            if (!bx && !by)
                continue;
            // Flipping the low two bits mirrors a position within its group of four: 0 and 3 trade
            // places, as do 1 and 2, so block 31 is taken from 28. The work is done in place, so
            // it relies on the mirrored position not being a border itself.
            const uint32_t sx = bx ? x ^ 3 : x, sy = by ? y ^ 3 : y;
            const uint32_t* src = words + 4 * (size_t(sy) * grid.x + sx);
            uint32_t a0 = src[0], a1 = src[1], endpoints = src[2], indices = src[3];
            if (bx) {
                a0 = MirrorAlphaRows(a0);
                a1 = MirrorAlphaRows(a1);
                indices = MirrorIndexRows(indices);
            }
            // Top to bottom, rows 0 to 3 must become 3 to 0. The alpha rows lie two to a word, so
            // the words trade places and so do their halves; the index rows are one byte each, so
            // a byte swap does it.
            if (by) {
                const uint32_t t = a0;
                a0 = SwapHalves(a1);
                a1 = SwapHalves(t);
                indices = __builtin_bswap32(indices);
            }
            uint32_t* dst = words + 4 * (size_t(y) * grid.x + x);
            dst[0] = a0;
            dst[1] = a1;
            // The endpoints are kept as they are: mirroring moves texels but does not change the
            // colours they choose from.
            dst[2] = endpoints;
            dst[3] = indices;
        }
}

// The two sets of completion marks, sized for level 0.
struct Marks
{
    explicit Marks(uint32_t blockCount) : words((blockCount + 31) / 32)
    {
        // Both sets share one allocation owned by alpha, with color pointing into it; 100 blocks
        // take 4 words per set. Clear must run before each level uses the marks.
        alpha = static_cast<uint32_t*>(MEM_ALLOC(size_t(words) * 2 * sizeof(uint32_t) + 8));
        color = alpha + words;
    }
    ~Marks() { MEM_FREE(alpha); }
    // A copy would free the same allocation twice.
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;

    // Clears only the words a level of blockCount blocks needs. The count must not exceed the one
    // given to the constructor.
    void Clear(uint32_t blockCount)
    {
        const size_t n = (blockCount + 31) / 32;
        MemZero(alpha, n * sizeof(uint32_t));
        MemZero(color, n * sizeof(uint32_t));
    }

    // Length of one set in 32-bit words.
    uint32_t words;
    uint32_t* alpha;
    uint32_t* color;
};

// Points the coders at the first word of the part to code, with the block size as the stride: for
// DXT5 colour that is word 2 and a step of 4. For the colour part the format must have one, as
// colorWord is -1 otherwise; callers test this first.
TtexBlocks SectionBlocks(uint32_t* words, const TtexFormat& info, bool colorPart, uint32_t count,
                         Marks& marks)
{
    return {words + (colorPart ? info.colorWord : 0), info.blockWords, count, marks.alpha,
            marks.color};
}

// Reads the raw words of a level record: the words from its raw start to
// its end, 0 beyond.
struct RawReader
{
    const uint8_t* start;
    uint64_t words;
    // Index of the next word. Get moves it on past the end too, so it can exceed words.
    uint64_t next = 0;

    uint32_t Get()
    {
        uint32_t v = next < words ? ImgLoadLe32(start + 4 * next) : 0;
        ++next;
        return v;
    }
};

// Reads partWords words (1 or 2) into word `first` of every block whose mark
// is clear, from the raw words in order. Whole runs of 32 unmarked blocks are
// copied without testing each mark when the record holds their words.
void ReadRaw(RawReader* raw, uint32_t* words, uint32_t blockWords, uint32_t first,
             uint32_t partWords, uint32_t count, const uint32_t* marks)
{
    uint32_t* dst = words + first;
    for (uint32_t base = 0; base < count; base += 32) {
        // The last group may be short: 70 blocks are handled as 32, 32 and 6.
        const uint32_t n = count - base < 32 ? count - base : 32;
        const uint32_t m = marks[base >> 5];
        // The position is compared with the end first because it may already lie beyond it, and
        // the unsigned difference would then wrap to a huge count. A record too short for the
        // group goes to the slow loop, where Get supplies zeros.
        if (!m && raw->next <= raw->words && raw->words - raw->next >= uint64_t(n) * partWords) {
            const uint8_t* src = raw->start + 4 * raw->next;
            for (uint32_t k = 0; k < n; ++k, src += 4 * partWords)
                memcpy(dst + size_t(base + k) * blockWords, src, 4 * partWords);
            raw->next += uint64_t(n) * partWords;
            continue;
        }
        // Marked blocks are stepped over without using up a raw word, since the writer stored none
        // for them.
        for (uint32_t k = 0; k < n; ++k)
            if (!((m >> k) & 1))
                for (uint32_t w = 0; w < partWords; ++w)
                    dst[size_t(base + k) * blockWords + w] = raw->Get();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Probe and reader

bool ImgTtexProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                  uint32_t* levelCount)
{
    // Also keeps the reads of the first 12 bytes below inside the data.
    if (byteCount < 20)
        return false;
    const uint32_t magic = ImgLoadLe32(data);
    if (magic != TTEX_MAGIC_TTEX && magic != TTEX_MAGIC_TTTX)
        return false;
    // GR_FORMATS is the answer for a code that names no format.
    const uint32_t f = ImgFileFormatFromFourCC(ImgLoadLe32(data + 4));
    if (f == GR_FORMATS)
        return false;
    const ImgDims d = {ImgLoadLe16(data + 8), ImgLoadLe16(data + 10)};
    // The rest of the library needs both dimensions; such a file has no
    // level to show.
    if (!d.x || !d.y)
        return false;
    uint64_t offset = TTEX_HEADER_BYTES;
    uint32_t n = 0;
    // Counts records until the data ends or the chain is complete: an 8 x 2 image stops after 4
    // levels, when both shifted dims are 0. Bytes after a complete chain are not looked at.
    while (offset != byteCount && ((d.x >> n) || (d.y >> n))) {
        // Data that ends inside a record head is damaged, not a short chain.
        if (byteCount - offset < TTEX_LEVEL_HEAD_BYTES)
            return false;
        const uint32_t bytes = ImgLoadLe32(data + offset);
        const uint32_t flags = ImgLoadLe32(data + offset + 4);
        // A record's size includes its head and must leave something after it. Since offset never
        // passes byteCount, the subtraction above cannot wrap. ImgTtexRead asserts the same size
        // rules instead of reporting them, so data should pass this probe first.
        if (bytes <= TTEX_LEVEL_HEAD_BYTES || offset + bytes > byteCount || flags >= 32)
            return false;
        offset += bytes;
        ++n;
    }
    *format = f;
    *dims = d;
    *levelCount = n;
    return true;
}

// Takes the format, dims and level count found by ImgTtexProbe. Each levelBits[n] must hold all
// blocks of its level and be aligned for 32-bit access.
uint32_t ImgTtexRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                     uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette)
{
    ASSERT_MSG(!palette, "!palette");
    const TtexFormat& info = ImgttexFormatInfo(format);
    const ImgDims grid0 = LevelBlocks(dims);
    // Sized for the largest level and reused for the smaller ones.
    Marks marks(grid0.x * grid0.y);
    uint64_t offset = TTEX_HEADER_BYTES;
    for (uint32_t n = 0; n < levelCount; ++n) {
        ASSERT_MSG(offset + TTEX_LEVEL_HEAD_BYTES < byteCount,
                   "offset + sizeof(TtexLevel) < bytes");
        const uint32_t bytes = ImgLoadLe32(data + offset);
        const uint32_t flags = ImgLoadLe32(data + offset + 4);
        ASSERT_MSG(bytes > TTEX_LEVEL_HEAD_BYTES, "levelInfo.bytes > sizeof(TtexLevel)");
        ASSERT_MSG(offset + bytes <= byteCount, "offset + levelInfo.bytes <= bytes");

        const ImgDims levelDims = ImgCalcLevelDims(dims, n);
        const ImgDims grid = LevelBlocks(levelDims);
        const uint32_t count = grid.x * grid.y;
        uint32_t* words = reinterpret_cast<uint32_t*>(levelBits[n]);
        marks.Clear(count);
        // The flag has an effect only where format and size allow borders; on any other level it
        // is ignored.
        const bool borders = (flags & TTEX_FLAG_BORDERS) && HasBorders(format, levelDims);
        if (borders)
            MarkBorders(marks.alpha, marks.color, grid);

        const uint8_t* body = data + offset + TTEX_LEVEL_HEAD_BYTES;
        const uint64_t bodyBytes = bytes - TTEX_LEVEL_HEAD_BYTES;
        uint64_t rawOffset = 0;
        // One bit reader runs through all the sections, so their order must be the one
        // ImgTtexWrite uses: clear blocks, alpha, colour. Raw words begin after the last whole
        // 32-bit word the reader used.
        if (flags & TTEX_FLAGS_CODED) {
            CTtexBitReader reader(body, body + bodyBytes);
            if ((flags & TTEX_FLAG_CLEAR) && format == GR_FORMAT_DXT1)
                ImgTtexDecodeClear(SectionBlocks(words, info, true, count, marks), &reader);
            if ((flags & TTEX_FLAG_ALPHA4) && info.alphaSection == TTEX_FLAG_ALPHA4)
                ImgTtexDecodeAlpha4(SectionBlocks(words, info, false, count, marks), &reader);
            if ((flags & TTEX_FLAG_ALPHA8) && info.alphaSection == TTEX_FLAG_ALPHA8)
                ImgTtexDecodeAlpha8(SectionBlocks(words, info, false, count, marks), &reader);
            if ((flags & TTEX_FLAG_COLOR) && info.colorWord >= 0)
                ImgTtexDecodeColor(SectionBlocks(words, info, true, count, marks), &reader,
                                   format == GR_FORMAT_DXT1);
            rawOffset = 4 * uint64_t(reader.WordsUsed());
        }
        // If the sections used up the body, the reader gets no words and every unmarked block is
        // filled with zeros. One to three odd bytes at the end are dropped by the division.
        RawReader raw = {body + rawOffset, rawOffset < bodyBytes ? (bodyBytes - rawOffset) / 4 : 0};
        // The raw words lie in planes: both alpha words block by block, then the first colour word
        // of every unmarked block, then the second. The three calls share one position, so they
        // cannot be reordered.
        if (info.alphaPart)
            ReadRaw(&raw, words, info.blockWords, 0, 2, count, marks.alpha);
        if (info.colorWord >= 0) {
            ReadRaw(&raw, words, info.blockWords, uint32_t(info.colorWord), 1, count, marks.color);
            ReadRaw(&raw, words, info.blockWords, uint32_t(info.colorWord) + 1, 1, count,
                    marks.color);
        }
        // Must come after all other parts, because it copies from finished inner blocks.
        if (borders)
            RebuildBorders(words, grid);
        // Steps by the record's stated size and not by what was consumed, so leftover bytes do not
        // shift the next level.
        offset += bytes;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Writer

bool ImgTtexWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                  const ImgDims& dims, uint32_t levelCount, uint32_t magic,
                  TArray<uint8_t>* outBytes)
{
    (void)palette;
    // Emptied first, so a refusal leaves an empty result rather than old contents.
    outBytes->SetCount(0);
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED))
        return false;
    // The header stores each dimension in 16 bits.
    if (!dims.x || !dims.y || dims.x >= 0x10000 || dims.y >= 0x10000 || !levelCount)
        return false;
    ASSERT(magic == TTEX_MAGIC_TTEX || magic == TTEX_MAGIC_TTTX);
    ASSERT(levelCount <= ImgCalcLevelCount(dims));
    const TtexFormat& info = ImgttexFormatInfo(format);
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    const ImgDims blockSize = {DXT_BLOCK_CX, DXT_BLOCK_CY};

    // Every level at its raw size plus a head. Records are asserted not to exceed this, so the
    // buffer never has to grow while pointers into it are in use. The sum is kept in 64 bits until
    // it has been compared with the limit.
    uint64_t worst = TTEX_HEADER_BYTES;
    for (uint32_t n = 0; n < levelCount; ++n)
        worst += ImgCalcLevelSize64(bitCount, blockSize, dims, n) + TTEX_LEVEL_HEAD_BYTES;
    if (worst > MAX_ALLOC)
        return false;
    outBytes->SetCount(uint32_t(worst));
    uint8_t* out = outBytes->Ptr();
    uint8_t* const outEnd = out + worst;
    ImgStoreLe32(out, magic);
    ImgStoreLe32(out + 4, ImgFileFourCCFromFormat(format));
    ImgStoreLe16(out + 8, dims.x);
    ImgStoreLe16(out + 10, dims.y);

    const ImgDims grid0 = LevelBlocks(dims);
    Marks marks(grid0.x * grid0.y);
    size_t pos = TTEX_HEADER_BYTES;
    for (uint32_t n = 0; n < levelCount; ++n) {
        ASSERT(levelBits[n]);
        // The head is filled in last, once the size and the flags of the record are known.
        const size_t record = pos;
        uint32_t flags = 0;
        const ImgDims levelDims = ImgCalcLevelDims(dims, n);
        const ImgDims grid = LevelBlocks(levelDims);
        const uint32_t count = grid.x * grid.y;
        // The coders only read the blocks of the image.
        uint32_t* words = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(levelBits[n]));
        marks.Clear(count);
        // Borders are left out only under this magic and only in level 0. The reader goes by the
        // record's flag alone.
        if (magic == TTEX_MAGIC_TTTX && n == 0 && HasBorders(format, levelDims)) {
            flags |= TTEX_FLAG_BORDERS;
            MarkBorders(marks.alpha, marks.color, grid);
        }

        // Starts behind the space kept for the head. All sections of the level share this writer,
        // in the order in which ImgTtexRead decodes them.
        CTtexBitWriter writer(out + record + TTEX_LEVEL_HEAD_BYTES, outEnd);
        if (format == GR_FORMAT_DXT1)
            ImgTtexEncodeClear(SectionBlocks(words, info, true, count, marks), &writer, &flags);
        if (info.alphaSection == TTEX_FLAG_ALPHA4)
            ImgTtexEncodeAlpha4(SectionBlocks(words, info, false, count, marks), &writer, &flags);
        if (info.alphaSection == TTEX_FLAG_ALPHA8)
            ImgTtexEncodeAlpha8(SectionBlocks(words, info, false, count, marks), &writer, &flags);
        if (info.colorWord >= 0)
            ImgTtexEncodeColor(SectionBlocks(words, info, true, count, marks), &writer, &flags,
                               format == GR_FORMAT_DXT1);
        // The raw words follow directly on the flushed sections.
        pos = record + TTEX_LEVEL_HEAD_BYTES + writer.Flush();

        auto put = [&](uint32_t w) {
            ASSERT(outEnd - (out + pos) >= 4);
            ImgStoreLe32(out + pos, w);
            pos += 4;
        };
        // Must match the three ReadRaw calls of the reader. For DXT1 with three blocks, the middle
        // one marked, the words come out as first word of block 0, first of block 2, second of
        // block 0, second of block 2.
        if (info.alphaPart)
            for (uint32_t i = 0; i < count; ++i)
                if (!TtexMarkTest(marks.alpha, i)) {
                    put(words[size_t(i) * info.blockWords]);
                    put(words[size_t(i) * info.blockWords + 1]);
                }
        if (info.colorWord >= 0)
            for (uint32_t k = 0; k < 2; ++k)
                for (uint32_t i = 0; i < count; ++i)
                    if (!TtexMarkTest(marks.color, i))
                        put(words[size_t(i) * info.blockWords + info.colorWord + k]);

        // Counts the head as well, as the probe expects.
        const uint32_t bytes = uint32_t(pos - record);
        ASSERT_MSG(bytes <= TTEX_LEVEL_HEAD_BYTES + ImgCalcLevelSize(bitCount, blockSize, dims, n),
                   "levelInfo->bytes <= 2 * sizeof(dword) + ImgCalcLevelSize(bitCount, "
                   "Coord2u(DXT_BLOCK_CX, DXT_BLOCK_CY), dims, level)");
        ImgStoreLe32(out + record, bytes);
        ImgStoreLe32(out + record + 4, flags);
    }
    // Gives back the space that coding saved against the worst case.
    outBytes->Truncate(uint32_t(pos));
    return true;
}

// ---------------------------------------------------------------------------
// Rebuilding the mip chain

// The scaler's sharpness for the rebuilt levels.
static const float TTEX_BLOAT_SHARPNESS = 1.0f;

// Carries a rebuild from one step to the next. It owns both images, which may be one and the same;
// the two counters and a null argbBits tell BloatStep what remains to be done.
struct ImgTtexBloatState
{
    ImgLevels fileBits; // the loaded image, full chain
    uint32_t format;
    ImgDims dims;
    uint32_t levelsProvided; // levels present in the file
    uint32_t levelCount;     // of the full chain
    uint32_t nextBuild;      // next level to build
    uint32_t nextConvert;    // next level to convert back
    ImgLevels argbBits;      // the ARGB 8888 working image, full chain
};

namespace {

// The two chains are compared so that a shared one is freed once.
void BloatDestroy(ImgTtexBloatState* state)
{
    if (state->argbBits && state->argbBits != state->fileBits)
        MEM_FREE(state->argbBits);
    if (state->fileBits)
        MEM_FREE(state->fileBits);
    MEM_DELETE(state);
}

// Step 1: the loaded file, or null when it cannot be rebuilt.
ImgTtexBloatState* BloatLoad(uint32_t byteCount, const uint8_t* data)
{
    ImgLevels bits = nullptr;
    uint32_t format, levels;
    ImgDims dims;
    // No palette is asked for, which suits the compressed formats accepted below.
    if (!ImgFileLoadFromMemory(byteCount, data, &bits, nullptr, &format, &dims, &levels))
        return nullptr;
    // Only a texture file's formats can be written back; and a downloaded
    // file carries one level unless it is DXTN.
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) ||
        (levels != 1 && format != GR_FORMAT_DXTN)) {
        LOG_AT(2, "Texture of %u levels in format %u cannot be rebuilt", levels, format);
        MEM_FREE(bits);
        return nullptr;
    }
    // Both counters start at the first absent level, so the levels that came with the file are
    // neither rebuilt nor converted back and keep their original blocks.
    ImgTtexBloatState* state = MEM_NEW(ImgTtexBloatState);
    *state = {bits, format, dims, levels, ImgCalcLevelCount(dims), levels, levels, nullptr};
    return state;
}

// Steps 2 to 4, one at a time; false when only the writing is left.
bool BloatStep(ImgTtexBloatState* s)
{
    // A null working image means that the first conversion is still to be done. Only the provided
    // levels are converted, as the others will be scaled from them.
    if (!s->argbBits) {
        if (s->format == GR_FORMAT_ARGB8888) {
            s->argbBits = s->fileBits;
        } else {
            s->argbBits = ImgMemAllocFormat(GR_FORMAT_ARGB8888, s->dims, 0, nullptr);
            ImgBlt(s->argbBits, nullptr, GR_FORMAT_ARGB8888, nullptr, s->fileBits, nullptr,
                   s->format, nullptr, s->dims, s->levelsProvided, 0, nullptr);
        }
        return true;
    }
    if (s->nextBuild < s->levelCount) {
        // Each level is made from the one directly above it, so the levels must be built in rising
        // order.
        const uint32_t n = s->nextBuild++;
        ImgScaleResample(s->argbBits[n], ImgCalcLevelDims(s->dims, n), s->argbBits[n - 1],
                         ImgCalcLevelDims(s->dims, n - 1), TTEX_BLOAT_SHARPNESS);
        return true;
    }
    // Begins only when the whole chain is built. Each call converts one level, addressed as a
    // one-level image by moving both level arrays on by n.
    if (s->nextConvert < s->levelCount) {
        const uint32_t n = s->nextConvert++;
        if (s->argbBits != s->fileBits)
            ImgBlt(s->fileBits + n, nullptr, s->format, nullptr, s->argbBits + n, nullptr,
                   GR_FORMAT_ARGB8888, nullptr, ImgCalcLevelDims(s->dims, n), 1, 0, nullptr);
        return true;
    }
    return false;
}

// Saves the full chain and frees the state whether or not the saving worked, so the caller must
// not touch it afterwards.
bool BloatWrite(ImgTtexBloatState* s, TArray<uint8_t>* outBytes)
{
    const bool written =
        ImgFileSave(outBytes, u"ttex", s->fileBits, nullptr, s->format, s->dims, s->levelCount);
    BloatDestroy(s);
    return written;
}

} // namespace

// With a null state pointer the whole rebuild runs in this call. Otherwise *state must be null on
// the first call, and the caller repeats the call while it returns true and *state is not null.
// True with a null *state means outBytes is complete; false means failure, with nothing left to
// free.
bool ImgTtexBloat(uint32_t byteCount, const uint8_t* data, TArray<uint8_t>* outBytes,
                  ImgTtexBloatState** state)
{
    if (!state) {
        ImgTtexBloatState* s = BloatLoad(byteCount, data);
        if (!s)
            return false;
        while (BloatStep(s)) {
        }
        return BloatWrite(s, outBytes);
    }
    // The first call only loads. With one level present out of three, call 2 converts it, calls 3
    // and 4 build levels 1 and 2, calls 5 and 6 convert them back, and call 7 writes.
    if (!*state) {
        *state = BloatLoad(byteCount, data);
        return *state != nullptr;
    }
    if (BloatStep(*state))
        return true;
    // The caller's pointer is cleared before writing because BloatWrite frees the state.
    ImgTtexBloatState* s = *state;
    *state = nullptr;
    return BloatWrite(s, outBytes);
}
