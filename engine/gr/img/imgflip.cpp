/*
 * Flips the levels of an image in place, left to right, top to bottom or both. Static flipper
 * objects register themselves in a hash table under a block kind or a pixel size and a pair of
 * flip flags; ImgFlip turns the format into such a key and looks its flipper up. Levels made of
 * whole blocks along the flipped axes go through that flipper, and small levels that fit in one
 * block have their pixel fields moved inside it. What remains is converted to ARGB 8888, flipped
 * there and converted back. The flippers must have been constructed before ImgFlip is called.
 */
#include "engine/gr/img/imgflip.h"

#include <algorithm>
#include <cstring>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgconv.h"
#include "engine/gr/img/imgrtl.h"

namespace {

struct CImgFlipperKey
{
    uint32_t m_key, m_flipX, m_flipY;
    uint32_t GetHash() const
    {
        // The flags are added, so the X-only and the Y-only flipper of one key share a hash.
        // Lookups therefore have to compare all three fields as well.
        return (m_flipX + m_flipY) ^ (m_key << 2) ^ (m_key >= 8 ? MathHighBitPos(m_key) : 0);
    }
};

typedef HASHTABLE_DECLARE(CImgFlipper, CImgFlipperKey, m_hashLink) CFlipHash;

// Made with 8 slots by the first registration and destroyed at exit after
// the last registration has unlinked itself.
CFlipHash& FlipHash()
{
    // A local static is complete before the constructor of the first flipper that calls this
    // function, whatever the order of static initialisation. Statics are destroyed in reverse
    // order, so the table is still there when the flippers remove themselves.
    static CFlipHash s_flipHash;
    return s_flipHash;
}

// ---- Plain pixels ------------------------------------------------------------

inline void SwapPixels(uint8_t* a, uint8_t* b, unsigned bytes)
{
    // Room for the largest pixel, 4 bytes; a larger BYTES would need a larger buffer.
    uint8_t t[4];
    memcpy(t, a, bytes);
    memcpy(a, b, bytes);
    memcpy(b, t, bytes);
}

// Row a receives row b reversed and row b row a reversed; a row with itself
// is reversed in place.
template <unsigned BYTES>
void SwapReversed(uint8_t* a, uint8_t* b, uint32_t width)
{
    if (a == b) {
        // Stops at half the width, since going on would swap each pair back. With 5 pixels, 0 and
        // 4 then 1 and 3 change places and 2 stays.
        for (uint32_t x = 0; x < width / 2; ++x)
            SwapPixels(a + x * BYTES, a + (width - 1 - x) * BYTES, BYTES);
        return;
    }
    // Two different rows need the full width: each step settles one pixel of a and its mirror
    // pixel in b.
    for (uint32_t x = 0; x < width; ++x)
        SwapPixels(a + x * BYTES, b + (width - 1 - x) * BYTES, BYTES);
}

// Flips pixels of BYTES whole bytes, registered under their size in bits. The flags are template
// constants, so the choice of path is fixed for each instance.
template <unsigned BYTES, bool FLIP_X, bool FLIP_Y>
class CPlainFlipper : public CImgFlipper
{
  public:
    CPlainFlipper() : CImgFlipper(8 * BYTES, FLIP_X, FLIP_Y) {}

    void Flip(uint8_t* bits, const ImgDims& dims, uint32_t stride) const override
    {
        // Only the pixels of a row are exchanged in a vertical flip; bytes between rowBytes and
        // stride stay as they are.
        const size_t rowBytes = size_t(dims.x) * BYTES;
        if (!FLIP_Y) {
            for (uint32_t y = 0; y < dims.y; ++y) {
                uint8_t* row = bits + size_t(y) * stride;
                SwapReversed<BYTES>(row, row, dims.x);
            }
            return;
        }
        // From the outside in; the middle row of an odd height stays where it is.
        for (uint32_t y = 0; y < (dims.y + 1) / 2; ++y) {
            uint8_t* top = bits + size_t(y) * stride;
            uint8_t* bottom = bits + size_t(dims.y - 1 - y) * stride;
            // With 5 rows the pairs are 0 and 4, 1 and 3, 2 and 2. The middle row must still be
            // reversed when x is flipped too, but is skipped otherwise, because swap_ranges needs
            // ranges that do not overlap.
            if (FLIP_X)
                SwapReversed<BYTES>(top, bottom, dims.x);
            else if (top != bottom)
                std::swap_ranges(top, top + rowBytes, bottom);
        }
    }
};

// ---- DXT blocks ----------------------------------------------------------------

// A colour block's index word: a byte a row, 2 bits a pixel.
uint32_t MirrorColorIndices(uint32_t indices, bool flipX, bool flipY)
{
    // A row byte of 0xE4 holds indices 0, 1, 2, 3 from the lowest bits up and becomes 0x1B, which
    // holds 3, 2, 1, 0.
    if (flipX) {
        // Reverses the four 2-bit fields of every byte.
        indices = ((indices & 0x03030303) << 6) | ((indices & 0x0C0C0C0C) << 2) |
                  ((indices & 0x30303030) >> 2) | ((indices & 0xC0C0C0C0) >> 6);
    }
    // With one byte a row, reversing the bytes reverses the rows.
    if (flipY)
        indices = __builtin_bswap32(indices);
    return indices;
}

// Explicit alpha: a 16-bit word a row, 4 bits a pixel.
uint64_t MirrorExplicitAlpha(uint64_t alpha, bool flipX, bool flipY)
{
    // Reverses the four nibbles of each row word: 0x4321 becomes 0x1234.
    if (flipX) {
        alpha = ((alpha & 0x000F000F000F000Full) << 12) | ((alpha & 0x00F000F000F000F0ull) << 4) |
                ((alpha & 0x0F000F000F000F00ull) >> 4) | ((alpha & 0xF000F000F000F000ull) >> 12);
    }
    // Reverses the four 16-bit row words: the outer two trade places by 48 bits, the inner two by
    // 16.
    if (flipY) {
        alpha = (alpha << 48) | ((alpha & 0xFFFF0000ull) << 16) | ((alpha >> 16) & 0xFFFF0000ull) |
                (alpha >> 48);
    }
    return alpha;
}

// Interpolated alpha: alpha0 and alpha1 in the low bytes, then a 12-bit
// field a row, 3 bits a pixel.
uint64_t MirrorInterpAlpha(uint64_t alpha, bool flipX, bool flipY)
{
    // Drops the two alpha endpoints, leaving 48 bits of codes with row 0 in the lowest 12.
    uint64_t codes = alpha >> 16;
    if (flipX) {
        // Reverses the four 3-bit codes of each row: octal 3210 becomes octal 0123.
        codes = ((codes & 0x007007007007ull) << 9) | ((codes & 0x038038038038ull) << 3) |
                ((codes & 0x1C01C01C01C0ull) >> 3) | ((codes & 0xE00E00E00E00ull) >> 9);
    }
    if (flipY) {
        codes = ((codes & 0xFFF) << 36) | ((codes & 0xFFF000) << 12) | ((codes >> 12) & 0xFFF000) |
                (codes >> 36);
    }
    // The endpoints go back unchanged. Their order decides how the codes are read, so swapping
    // them would change the alpha values.
    return (alpha & 0xFFFF) | (codes << 16);
}

uint32_t KindBytes(uint32_t kind)
{
    // The colour-only and alpha-only kinds are one 8-byte part; the other kinds are an alpha part
    // followed by a colour part.
    return kind == IMG_FLIP_KIND_COLOR || kind == IMG_FLIP_KIND_ALPHA ? 8 : 16;
}

// Mirrors a whole block in place.
void MirrorBlock(uint8_t* block, uint32_t kind, bool flipX, bool flipY)
{
    uint64_t alpha;
    uint8_t* color = block;
    if (kind != IMG_FLIP_KIND_COLOR) {
        memcpy(&alpha, block, 8);
        alpha = kind == IMG_FLIP_KIND_EXPLICIT ? MirrorExplicitAlpha(alpha, flipX, flipY)
                                               : MirrorInterpAlpha(alpha, flipX, flipY);
        memcpy(block, &alpha, 8);
        color = block + 8;
    }
    if (kind != IMG_FLIP_KIND_ALPHA) {
        uint32_t indices;
        // Only the index word is touched. The two endpoint colours before it keep their order, and
        // with it the choice between four-colour and three-colour decoding.
        memcpy(&indices, color + 4, 4);
        indices = MirrorColorIndices(indices, flipX, flipY);
        memcpy(color + 4, &indices, 4);
    }
}

// Flips a level of DXT blocks without decoding it: blocks change places and the codes inside them
// are mirrored, so no colour or alpha value is recomputed.
template <uint32_t KIND, bool FLIP_X, bool FLIP_Y>
class CBlockFlipper : public CImgFlipper
{
  public:
    CBlockFlipper() : CImgFlipper(KIND, FLIP_X, FLIP_Y) {}

    // Block (c, r) goes to (columns - 1 - c when flipping x, rows - 1 - r
    // when flipping y), mirrored; each pair is exchanged once, from the
    // outside in, and a block that stays is mirrored in place.
    void Flip(uint8_t* bits, const ImgDims& dims, uint32_t stride) const override
    {
        // A flipped axis must be whole blocks. At 6 pixels wide, the last block's two padding
        // columns would otherwise end up inside the picture. An axis that is not flipped may end
        // in a partial block.
        if (FLIP_X)
            ASSERT(!(dims.x % DXT_BLOCK_CX));
        if (FLIP_Y)
            ASSERT(!(dims.y % DXT_BLOCK_CY));
        const uint32_t bytes = KindBytes(KIND);
        const uint32_t columns = (dims.x + 3) / 4, rows = (dims.y + 3) / 4;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c) {
                const uint32_t r2 = FLIP_Y ? rows - 1 - r : r, c2 = FLIP_X ? columns - 1 - c : c;
                // Blocks are numbered row by row, and the loop meets each pair from both ends;
                // only the lower number acts, or the second visit would undo the first. With one
                // row of 3 columns flipped in x, 0 pairs with 2 and 1 with itself.
                const uint64_t i = uint64_t(r) * columns + c, j = uint64_t(r2) * columns + c2;
                if (i > j)
                    continue;
                uint8_t* a = bits + size_t(r) * stride + size_t(c) * bytes;
                uint8_t* b = bits + size_t(r2) * stride + size_t(c2) * bytes;
                MirrorBlock(a, KIND, FLIP_X, FLIP_Y);
                // This block has been mirrored already; mirroring it again would restore the old
                // order.
                if (i == j)
                    continue;
                MirrorBlock(b, KIND, FLIP_X, FLIP_Y);
                std::swap_ranges(a, a + bytes, b);
            }
    }
};

// The 16 fields of bitCount bits at bit offset within a block's 64-bit part.
void GetFields(uint32_t fields[16], uint64_t part, uint32_t offset, uint32_t bitCount)
{
    // Pixel 5 of an interpolated alpha part (offset 16, 3 bits) is read from bit 31.
    for (uint32_t k = 0; k < 16; ++k)
        fields[k] = uint32_t(part >> (offset + bitCount * k)) & ((1u << bitCount) - 1);
}

uint64_t PutFields(uint64_t part, const uint32_t fields[16], uint32_t offset, uint32_t bitCount)
{
    // Clears and sets one field at a time, so bits below offset, such as endpoints, survive.
    for (uint32_t k = 0; k < 16; ++k) {
        const uint64_t mask = uint64_t((1u << bitCount) - 1) << (offset + bitCount * k);
        part = (part & ~mask) | (uint64_t(fields[k]) << (offset + bitCount * k));
    }
    return part;
}

// Moves the fields of the pixels inside dims (a level of one block) to
// their mirrored places; the others stay.
void MovePixels(uint64_t* part, uint32_t offset, uint32_t bitCount, const ImgDims& dims, bool flipX,
                bool flipY)
{
    uint32_t before[16], after[16];
    GetFields(before, *part, offset, bitCount);
    // Starting from a full copy keeps the fields of pixels outside dims, and reading from before
    // means no field is overwritten before it is used.
    memcpy(after, before, sizeof(after));
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            const uint32_t x2 = flipX ? dims.x - 1 - x : x, y2 = flipY ? dims.y - 1 - y : y;
            after[4 * y2 + x2] = before[4 * y + x];
        }
    *part = PutFields(*part, after, offset, bitCount);
}

// Flips a level that fits in one block inside that block.
void FlipInBlock(uint8_t* block, uint32_t kind, const ImgDims& dims, bool flipX, bool flipY)
{
    // Mirroring the whole block would be wrong for a level such as 2 x 2: its pixels would move to
    // the far corner and padding would take their place.
    ASSERT(dims.x <= DXT_BLOCK_CX && dims.y <= DXT_BLOCK_CY);
    uint64_t part;
    uint8_t* color = block;
    if (kind != IMG_FLIP_KIND_COLOR) {
        memcpy(&part, block, 8);
        // Explicit alpha fills the part from bit 0 with 4 bits a pixel; interpolated alpha has 3
        // bits a pixel after its 16 bits of endpoints.
        if (kind == IMG_FLIP_KIND_EXPLICIT)
            MovePixels(&part, 0, 4, dims, flipX, flipY);
        else
            MovePixels(&part, 16, 3, dims, flipX, flipY);
        memcpy(block, &part, 8);
        color = block + 8;
    }
    if (kind != IMG_FLIP_KIND_ALPHA) {
        memcpy(&part, color, 8);
        // The colour indices are the upper 32 bits of the part, 2 bits a pixel.
        MovePixels(&part, 32, 2, dims, flipX, flipY);
        memcpy(color, &part, 8);
    }
}

// The registry key of a format: its block kind, or its bit count.
uint32_t FlipKey(uint32_t format)
{
    // Flipping moves pixels without reading their channels, so formats of one layout share a key:
    // RGB565 and AL88 both use the 16-bit flipper. Block kinds and bit counts share one key space
    // and must not coincide.
    switch (format) {
        case GR_FORMAT_DXT1:
            return IMG_FLIP_KIND_COLOR;
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3:
            return IMG_FLIP_KIND_EXPLICIT;
        case GR_FORMAT_DXT4:
        case GR_FORMAT_DXT5:
        case GR_FORMAT_DXTL:
            return IMG_FLIP_KIND_INTERPOLATED;
        case GR_FORMAT_DXTA:
            return IMG_FLIP_KIND_ALPHA;
        case GR_FORMAT_ARGB8888:
        case GR_FORMAT_XRGB8888:
        case GR_FORMAT_ARGB4444:
        case GR_FORMAT_ARGB1555:
        case GR_FORMAT_RGB888:
        case GR_FORMAT_RGB565:
        case GR_FORMAT_RGB555:
        case GR_FORMAT_R32F:
        case GR_FORMAT_AL88:
        case GR_FORMAT_AL44:
        case GR_FORMAT_AL8:
        case GR_FORMAT_L8:
        case GR_FORMAT_A8:
        case GR_FORMAT_P8:
        case GR_FORMAT_VU88:
            return ImgFmtGetBitCount(format);
            DEFAULT_FATAL(format);
    }
}

inline ImgDims Halve(const ImgDims& d)
{
    // A side of 1 stays 1, so 5 x 3 is followed by 2 x 1 and then 1 x 1.
    return {d.x > 1 ? d.x / 2 : 1, d.y > 1 ? d.y / 2 : 1};
}

// Defines the three objects of one layout, whose constructors register them. There is none for "no
// flip", since ImgFlip returns before looking one up.
#define TL_FLIPPERS(name, flipper)                                                                 \
    const flipper<false, true> s_flip##name##Y;                                                    \
    const flipper<true, false> s_flip##name##X;                                                    \
    const flipper<true, true> s_flip##name##XY

// The macro supplies just the two flags, so these aliases bind the pixel size or block kind
// beforehand.
template <bool X, bool Y>
using CPlain8 = CPlainFlipper<1, X, Y>;
template <bool X, bool Y>
using CPlain16 = CPlainFlipper<2, X, Y>;
template <bool X, bool Y>
using CPlain24 = CPlainFlipper<3, X, Y>;
template <bool X, bool Y>
using CPlain32 = CPlainFlipper<4, X, Y>;
template <bool X, bool Y>
using CColorBlocks = CBlockFlipper<IMG_FLIP_KIND_COLOR, X, Y>;
template <bool X, bool Y>
using CExplicitBlocks = CBlockFlipper<IMG_FLIP_KIND_EXPLICIT, X, Y>;
template <bool X, bool Y>
using CInterpolatedBlocks = CBlockFlipper<IMG_FLIP_KIND_INTERPOLATED, X, Y>;
template <bool X, bool Y>
using CAlphaBlocks = CBlockFlipper<IMG_FLIP_KIND_ALPHA, X, Y>;

TL_FLIPPERS(Plain8, CPlain8);
TL_FLIPPERS(Plain16, CPlain16);
TL_FLIPPERS(Plain24, CPlain24);
TL_FLIPPERS(Plain32, CPlain32);
TL_FLIPPERS(ColorBlocks, CColorBlocks);
TL_FLIPPERS(ExplicitBlocks, CExplicitBlocks);
TL_FLIPPERS(InterpolatedBlocks, CInterpolatedBlocks);
TL_FLIPPERS(AlphaBlocks, CAlphaBlocks);

#undef TL_FLIPPERS

} // namespace

CImgFlipper::CImgFlipper(uint32_t key, uint32_t flipX, uint32_t flipY)
    : m_key(key), m_flipX(flipX), m_flipY(flipY)
{
    // Two flippers with the same key and flags would make the lookup ambiguous.
    ASSERT(!ImgFlipFind(key, flipX, flipY));
    FlipHash().Add(this, CImgFlipperKey{key, flipX, flipY}.GetHash());
}

CImgFlipper::~CImgFlipper()
{
    FlipHash().Remove(this);
}

// Flags are compared exactly with the registered 0 or 1, so callers must pass those values.
// Returns null when nothing matches.
const CImgFlipper* ImgFlipFind(uint32_t key, uint32_t flipX, uint32_t flipY)
{
    return FlipHash().FindIf(
        CImgFlipperKey{key, flipX, flipY}.GetHash(), [&](const CImgFlipper* f) {
            return f->m_key == key && f->m_flipX == flipX && f->m_flipY == flipY;
        });
}

void ImgFlip(uint8_t* const* levels, uint32_t format, uint32_t width, uint32_t height,
             uint32_t levelCount, uint32_t flipX, uint32_t flipY)
{
    if (!flipX && !flipY)
        return;
    // Any non-zero flag counts as set, but the registry holds only 0 and 1.
    flipX = flipX ? 1 : 0;
    flipY = flipY ? 1 : 0;
    const uint32_t key = FlipKey(format);
    const CImgFlipper* fullFlip = ImgFlipFind(key, flipX, flipY);
    ASSERT(fullFlip);
    ImgDims block;
    ImgFmtGetBlockSize(&block, format);
    const uint32_t bitCount = ImgFmtGetBitCount(format);

    // Whole levels, while every flipped dimension is whole blocks.
    ImgDims dims = {width, height};
    uint32_t level = 0;
    for (; level < levelCount; ++level, dims = Halve(dims)) {
        // Only flipped axes count, so a 4 x 2 level of 4 x 4 blocks still passes when just x is
        // flipped. A format with 1 x 1 blocks never breaks out here.
        if ((flipX && dims.x % block.x) || (flipY && dims.y % block.y))
            break;
        // Bytes in a row of blocks, not of pixels: at 4 bits a pixel and 4 x 4 blocks, a width of
        // 8 gives 8 * 4 * 4 / 8 = 16, two blocks of 8 bytes.
        const uint32_t stride =
            uint32_t(uint64_t(MathNextMultiplePow2(dims.x, block.x)) * bitCount * block.y / 8);
        fullFlip->Flip(levels[level], dims, stride);
    }
    // Levels that fit in their one block.
    for (; level < levelCount && dims.x <= DXT_BLOCK_CX && dims.y <= DXT_BLOCK_CY;
         ++level, dims = Halve(dims))
        FlipInBlock(levels[level], key, dims, flipX, flipY);
    // With 4 x 4 blocks, a 16 x 16 chain ends here: 16, 8 and 4 are whole blocks, 2 and 1 fit in
    // one. A 12 x 12 chain goes on, because 6 is neither, and its 3 x 3 and 1 x 1 levels then take
    // the buffer too.
    if (level == levelCount)
        return;

    // The rest through "ARGB 8888", in one buffer for the largest of them.
    const CImgFlipper* bufferedFlip = ImgFlipFind(32, flipX, flipY);
    ASSERT(bufferedFlip);
    // Sized for the current level, which is the largest left since Halve never enlarges a side
    // that is at least 1.
    uint8_t* buffer = static_cast<uint8_t*>(MEM_ALLOC(size_t(dims.x) * dims.y * 4));
    uint8_t* const bufferLevels[1] = {buffer};
    for (; level < levelCount; ++level, dims = Halve(dims)) {
        uint8_t* const levelBits[1] = {levels[level]};
        ImgBlt(bufferLevels, nullptr, GR_FORMAT_ARGB8888, nullptr, levelBits, nullptr, format,
               nullptr, dims, 1, 0, nullptr);
        bufferedFlip->Flip(buffer, dims, 4 * dims.x);
        // Codes the flipped pixels back over the level. For a compressed format this is a fresh
        // encoding, so values may change, unlike in the two loops before.
        ImgBlt(levelBits, nullptr, format, nullptr, bufferLevels, nullptr, GR_FORMAT_ARGB8888,
               nullptr, dims, 1, 0, nullptr);
    }
    MEM_FREE(buffer);
}
