/*
 * Converts pixel images between formats and keeps a destination's mip levels in step when a
 * rectangle of it changes. Converters add themselves to a shared hash table as they are
 * constructed, and a blit looks up one direct converter, or two joined by a temporary 32-bit
 * image, once for its whole run. A full blit applies that choice level by level. A rectangle blit
 * copies the destination blocks that lie wholly inside the rectangle and filters the partly
 * covered ones from the level above, so levels must be worked from the largest down. Once the two
 * start positions no longer line up at a level, copying stops and the remaining levels are
 * filtered.
 */
#include "engine/gr/img/imgblt.h"

#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgrtl.h"

// The converters register themselves from static objects in files of their
// own. A static library leaves out object files that nothing refers to, so
// every blit refers to an anchor in each of those files.
extern const uint8_t g_imgConvAnchor;     // row converters
extern const uint8_t g_imgBltBlockAnchor; // block-to-block converters
extern const uint8_t g_imgBlendAnchor;    // blending, direct and partial-write converters

namespace {

// Nothing reads this array, so the attribute is what keeps it, and with it the references to the
// three anchors, in the object file. Without them the linker could drop those files and their
// registrations, and look-ups would find no converter.
[[gnu::used]] const void* const s_converterFiles[] = {&g_imgConvAnchor, &g_imgBltBlockAnchor,
                                                      &g_imgBlendAnchor};

// The registry key: ((source x 8) | destination) x 8 | flags, as shifts. The
// fields may overlap; the key only picks a chain, and a look-up compares all
// three values.
struct CImgConverterKey
{
    uint32_t m_destFormat, m_sourceFormat, m_bltFlags;
    // Distinct keys can share a hash: source 1 with destination 0 and source 1 with destination 8
    // both give 64 when the flags are 0.
    uint32_t GetHash() const { return (((m_sourceFormat << 3) | m_destFormat) << 3) | m_bltFlags; }
};

typedef HASHTABLE_DECLARE(CImgConverter, CImgConverterKey, m_hashLink) CConverterHash;

// Made with 8 slots by the first registration, whichever file it is in, and
// destroyed at exit after the last registration has unlinked itself.
CConverterHash& ConverterHash()
{
    // Being local, the table is constructed on first use, inside the constructor of the first
    // converter. It is therefore complete before that converter is, and static destruction, which
    // runs in reverse, reaches it later.
    static CConverterHash s_converterHash;
    return s_converterHash;
}

// Block geometry of a format.
struct BlockGeom
{
    ImgDims size;
    uint32_t maskX, maskY;
    uint32_t shiftX, shiftY;
    uint32_t bytes; // bytes per block
};

// The masks and shifts stand in for modulo and division, which holds only for block sides that are
// powers of two. An uncompressed format with 1 x 1 blocks gets mask 0 and shift 0, so the same
// arithmetic serves both kinds.
BlockGeom GetBlockGeom(uint32_t format)
{
    BlockGeom g;
    ImgFmtGetBlockSize(&g.size, format);
    g.maskX = g.size.x - 1;
    g.maskY = g.size.y - 1;
    g.shiftX = MathHighBitPos(g.size.x);
    g.shiftY = MathHighBitPos(g.size.y);
    // Multiplying before dividing keeps formats of less than a byte per pixel exact: 4 bits in a 4
    // x 4 block give 4 * 16 / 8 = 8 bytes.
    g.bytes = ImgFmtGetBitCount(format) * g.size.x * g.size.y / 8;
    return g;
}

// A palette counts only for a paletted format, and must then be given.
const uint32_t* DestPalette(const uint32_t* destPalette, uint32_t destFormat)
{
    if (!(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED))
        return nullptr;
    ASSERT(destPalette);
    return destPalette;
}

// Dropping a palette the format does not use also matters to the pass selection, which compares
// the two pointers: two unpaletted images both end up with null and so count as having equal
// palettes.
const uint32_t* SourcePalette(const uint32_t* sourcePalette, uint32_t sourceFormat)
{
    if (!(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED))
        return nullptr;
    ASSERT(sourcePalette);
    return sourcePalette;
}

// Everything one blit holds for its duration: the converters, the "ARGB
// 8888" image between two passes and the destination palette's inverse.
struct BltPasses
{
    const CImgConverter* passOne;
    const CImgConverter* passTwo;
    uint8_t* temp;
    uint8_t* inverse;
    const uint32_t* destPalette;
    const uint32_t* sourcePalette;

    // The order of the steps matters: the palettes decide the passes, and the passes decide
    // whether a temporary image is needed. The object owns temp and inverse and frees them in its
    // destructor; palettes and converters are only borrowed. tempDims must be the largest area
    // later given to Convert, since one buffer serves all levels.
    BltPasses(uint32_t destFormat, const uint32_t* destPal, uint32_t sourceFormat,
              const uint32_t* sourcePal, uint32_t bltFlags, const ImgDims& tempDims)
    {
        destPalette = destPal;
        sourcePalette = sourcePal;
        // Palettes are compared by address, so two arrays with the same colours still count as
        // different and force the remapping through two passes.
        ImgBltSelectPasses(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette,
                           &passOne, &passTwo);
        temp = passTwo ? static_cast<uint8_t*>(MEM_ALLOC(size_t(tempDims.x) * tempDims.y * 4))
                       : nullptr;
        inverse = destPalette ? ImgPalBuildInverse(destPalette) : nullptr;
    }

    ~BltPasses()
    {
        if (inverse)
            ImgPalFreeInverse(inverse);
        MEM_FREE(temp);
    }

    void Convert(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                 const ImgDims& dims) const
    {
        if (!passTwo) {
            passOne->Convert(dest, destPalette, inverse, destPitch, source, sourcePalette,
                             sourcePitch, &dims);
            return;
        }
        // Rows are packed to the width of the current call, not to that of the allocation, so a
        // smaller level simply uses the front of the buffer.
        const int32_t tempPitch = int32_t(4 * dims.x);
        // The intermediate image has no palette, so the source palette goes to the first pass
        // alone and the destination palette with its inverse to the second.
        passOne->Convert(temp, nullptr, nullptr, tempPitch, source, sourcePalette, sourcePitch,
                         &dims);
        passTwo->Convert(dest, destPalette, inverse, destPitch, temp, nullptr, tempPitch, &dims);
    }

    uint32_t Count() const { return passTwo ? 2 : 1; }
};

// Default pitches where the caller gave none.
const int32_t* PitchesOrDefault(const int32_t* pitches, int32_t* storage, uint32_t format,
                                uint32_t width, uint32_t levels)
{
    // The result may point into storage, which must hold an entry for each level and outlive the
    // use of the pitches; the callers keep it in their own frame.
    if (pitches)
        return pitches;
    ImgBltCalcPitches(format, width, levels, storage);
    return storage;
}

// One axis of a rectangle blit, in level-0 pixels: the destination's start
// and end and the source's start. At level L each is divided by 2^L and
// measured in blocks of its format.
struct Axis
{
    uint64_t destStart, destEnd, sourceStart;
    uint32_t destShift, sourceShift; // log2 of the block dimension
};

inline uint64_t FloorShift(uint64_t v, uint32_t k)
{
    return v >> k;
}
inline uint64_t CeilShift(uint64_t v, uint32_t k)
{
    // Rounds up: 5 with k = 2 gives (5 + 3) >> 2 = 2. The 64-bit type keeps the sum from wrapping
    // for coordinates near the 32-bit limit.
    return (v + (uint64_t(1) << k) - 1) >> k;
}

// What one level of one axis covers, in blocks of each format.
struct AxisLevel
{
    uint64_t affected0, affected1; // destination blocks touched
    uint64_t copy0, copy1;         // destination blocks copied whole
    uint64_t source0;              // first source block copied
};

// Rounding outward gives what is touched, rounding inward what can be copied whole. With one-pixel
// blocks, a destination of 3 to 10 at level 1 touches 1 to 5 and copies 2 to 5, leaving pixel 1 to
// be rebuilt. The source start is right only while StartsAlign holds for the level.
AxisLevel ComputeAxis(const Axis& a, uint32_t level)
{
    const uint32_t kd = a.destShift + level, ks = a.sourceShift + level;
    AxisLevel r;
    r.affected0 = FloorShift(a.destStart, kd);
    r.affected1 = CeilShift(a.destEnd, kd);
    r.copy0 = CeilShift(a.destStart, kd);
    r.copy1 = FloorShift(a.destEnd, kd);
    r.source0 = CeilShift(a.sourceStart, ks);
    // Both starts must fall on the same image position: the start in the
    // finer grid moves on as far as the coarser one moved past its exact
    // start (measured at level L in units of 2^-L pixels: moved = ceil * 2^k
    // - exact).
    if (a.destShift > a.sourceShift) {
        // Example: 4-pixel destination blocks, one-pixel source, destStart 12, sourceStart 4,
        // level 1. copy0 is 2, which is pixel 16 of level 0, so moved is 4 and source0 is (4 + 4)
        // >> 1 = 4, which is source pixel 8: both starts have advanced by 4.
        const uint64_t moved = (r.copy0 << kd) - a.destStart;
        r.source0 = (a.sourceStart + moved) >> ks;
    } else if (a.sourceShift > a.destShift) {
        const uint64_t moved = (r.source0 << ks) - a.sourceStart;
        r.copy0 = (a.destStart + moved) >> kd;
    }
    // A range inside a single block rounds to an inverted one: 5 to 7 at level 2 gives copy0 = 2
    // and copy1 = 1. Raising copy1 makes it plainly empty, so the unsigned difference cannot wrap.
    if (r.copy1 < r.copy0)
        r.copy1 = r.copy0;
    return r;
}

// Whether the two starts keep the same fraction at a level: in pixels, and
// when either format is block-compressed, in the finer format's blocks.
bool StartsAlign(const Axis& a, uint32_t level)
{
    // Starts of 2 and 4 with one-pixel blocks agree at level 1 (both 0 under mask 1) but not at
    // level 2 (2 against 0 under mask 3). The mask only grows with the level, so starts that
    // disagree once disagree at all later levels too.
    const uint32_t finer = a.destShift < a.sourceShift ? a.destShift : a.sourceShift;
    const uint64_t mask = (uint64_t(1) << (level + finer)) - 1;
    return (a.destStart & mask) == (a.sourceStart & mask);
}

void Rebuild(uint8_t* const* destBits, uint32_t format, const ImgDims& destDims,
             const int32_t* pitches, const BlockGeom& g, uint64_t x0, uint64_t y0, uint64_t x1,
             uint64_t y1, uint32_t level)
{
    // Empty strips are normal here, and ImgBltRebuildRect asserts against them. The test also lets
    // level 0 pass through, where the strips are empty and there is no level above to filter from.
    if (x1 <= x0 || y1 <= y0)
        return;
    const ImgRect rect = {uint32_t(x0), uint32_t(y0), uint32_t(x1), uint32_t(y1)};
    ImgBltRebuildRect(destBits, format, destDims, pitches, g.size, g.bytes, rect, level);
}

} // namespace

CImgConverter::CImgConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags)
    : m_destFormat(destFormat), m_sourceFormat(sourceFormat), m_bltFlags(bltFlags)
{
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    // The look-up has to come before Add, or the object would find itself.
    ASSERT(!ImgBltFindConverter(destFormat, sourceFormat, bltFlags));
    ConverterHash().Add(this, CImgConverterKey{destFormat, sourceFormat, bltFlags}.GetHash());
}

CImgConverter::~CImgConverter()
{
    // Unlinking needs the key fields and the table still alive, which the table's construction
    // during the first registration provides for static converters.
    ConverterHash().Remove(this);
}

const CImgConverter* ImgBltFindConverter(uint32_t destFormat, uint32_t sourceFormat,
                                         uint32_t bltFlags)
{
    const CImgConverterKey key = {destFormat, sourceFormat, bltFlags};
    return ConverterHash().FindIf(key.GetHash(), [&](const CImgConverter* c) {
        return c->m_destFormat == destFormat && c->m_sourceFormat == sourceFormat &&
               c->m_bltFlags == bltFlags;
    });
}

bool ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      bool palettesEqual, const CImgConverter** passOne,
                      const CImgConverter** passTwo)
{
    // Copying indices between images with different palettes would change the colours, so that
    // case skips the direct look-up. Blending is exempt from the skip. A direct look-up that finds
    // nothing falls through to the two-pass route.
    if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || palettesEqual) {
        *passOne = ImgBltFindConverter(destFormat, sourceFormat, bltFlags);
        *passTwo = nullptr;
        if (*passOne)
            return true;
    }
    *passOne = ImgBltFindConverter(GR_FORMAT_ARGB8888, sourceFormat, 0);
    *passTwo = ImgBltFindConverter(destFormat, GR_FORMAT_ARGB8888, bltFlags);
    // The flags go to the second pass alone, because it is the one that writes the real
    // destination; the first merely fills the temporary image. On failure either output may be
    // null, so callers must check the result before using them.
    return *passOne && *passTwo;
}

void ImgBltSelectPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                        bool palettesEqual, const CImgConverter** passOne,
                        const CImgConverter** passTwo)
{
    if (ImgBltFindPasses(destFormat, sourceFormat, bltFlags, palettesEqual, passOne, passTwo))
        return;
    // Reached only after a failed search. A null second pass is a valid result of a direct match,
    // so these checks cannot be made before the return above.
    ASSERT(*passOne);
    ASSERT(*passTwo);
}

void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, int32_t* pitches)
{
    ImgDims block;
    ImgFmtGetBlockSize(&block, format);
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    for (uint32_t level = 0; level < levels; ++level) {
        // Shifting a 32-bit value by 32 or more is undefined, hence the guard. Widths that run out
        // stay at one pixel.
        uint32_t w = level < 32 ? width >> level : 0;
        if (!w)
            w = 1;
        // The pitch covers a whole row of blocks: width 10 in 4 x 4 blocks of 4 bits rounds up to
        // 12, and 12 * 4 * 4 / 8 = 24 bytes, or three blocks of 8.
        pitches[level] =
            int32_t(uint64_t(MathNextMultiplePow2(w, block.x)) * block.y * bitCount / 8);
    }
}

void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
            const int32_t* destPitches, const uint8_t* const* sourceBits,
            const uint32_t* sourcePalette, uint32_t sourceFormat, const int32_t* sourcePitches,
            const ImgDims& dims, uint32_t levels, uint32_t bltFlags, uint32_t* passesUsed)
{
    destPalette = DestPalette(destPalette, destFormat);
    sourcePalette = SourcePalette(sourcePalette, sourceFormat);
    // The bound protects the fixed-size pitch arrays below.
    ASSERT(levels < MAX_LEVEL_COUNT);
    int32_t destDefault[MAX_LEVEL_COUNT], sourceDefault[MAX_LEVEL_COUNT];
    destPitches = PitchesOrDefault(destPitches, destDefault, destFormat, dims.x, levels);
    sourcePitches = PitchesOrDefault(sourcePitches, sourceDefault, sourceFormat, dims.x, levels);

    // Built once for all levels, so the converters and the inverse palette are not looked up or
    // computed again per level. Level 0 is the largest and sizes the temporary image.
    const BltPasses passes(destFormat, destPalette, sourceFormat, sourcePalette, bltFlags, dims);
    for (uint32_t level = 0; level < levels; ++level) {
        // Each side stops at 1 on its own: an 8 x 2 image is 2 x 1 at level 2.
        const ImgDims d = {dims.x >> level ? dims.x >> level : 1,
                           dims.y >> level ? dims.y >> level : 1};
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        passes.Convert(destBits[level], destPitches[level], sourceBits[level], sourcePitches[level],
                       d);
    }
    if (passesUsed)
        *passesUsed = passes.Count();
}

void ImgBltRect(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                const ImgDims& destPos, const ImgDims& destDims, const int32_t* destPitches,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, const ImgRect& sourceRectIn, const ImgDims& sourceDims,
                const int32_t* sourcePitches, uint32_t levels, uint32_t bltFlags,
                uint32_t* passesUsed)
{
    destPalette = DestPalette(destPalette, destFormat);
    sourcePalette = SourcePalette(sourcePalette, sourceFormat);
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    // Together with the check on y, this keeps the subtractions that clip the size from wrapping
    // below zero. A position equal to the size passes but leaves an empty rectangle.
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ImgRect sourceRect = sourceRectIn;
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) ||
           (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));

    const BlockGeom destBlock = GetBlockGeom(destFormat);
    const BlockGeom sourceBlock = GetBlockGeom(sourceFormat);
    const uint32_t destBlockMaskX = destBlock.maskX, destBlockMaskY = destBlock.maskY;
    const uint32_t sourceBlockMaskX = sourceBlock.maskX, sourceBlockMaskY = sourceBlock.maskY;
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    // Clip to the destination and to the source: a rectangle that runs past
    // the source's edge reads only the source's own pixels.
    if (sourceRect.x1 > sourceDims.x)
        sourceRect.x1 = sourceDims.x;
    if (sourceRect.y1 > sourceDims.y)
        sourceRect.y1 = sourceDims.y;
    // Example: source columns 40 to 100 of a 64-wide image are first cut to 24 columns; at
    // position 16 of a 32-wide destination only 16 fit, so w is 16 and the source range becomes 40
    // to 56.
    const uint32_t w = sourceRect.x1 - sourceRect.x0 < destDims.x - destPos.x
                           ? sourceRect.x1 - sourceRect.x0
                           : destDims.x - destPos.x;
    const uint32_t h = sourceRect.y1 - sourceRect.y0 < destDims.y - destPos.y
                           ? sourceRect.y1 - sourceRect.y0
                           : destDims.y - destPos.y;
    sourceRect.x1 = sourceRect.x0 + w;
    sourceRect.y1 = sourceRect.y0 + h;
    const ImgRect destRect = {destPos.x, destPos.y, destPos.x + w, destPos.y + h};
    ASSERT(levels);
    // The alignment is checked after clipping because clipping can move the ends. It means that
    // level 0 consists of whole blocks and never needs a rebuild, for which no larger level would
    // exist.
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));

    ASSERT(levels < MAX_LEVEL_COUNT);
    int32_t destDefault[MAX_LEVEL_COUNT], sourceDefault[MAX_LEVEL_COUNT];
    destPitches = PitchesOrDefault(destPitches, destDefault, destFormat, destDims.x, levels);
    sourcePitches =
        PitchesOrDefault(sourcePitches, sourceDefault, sourceFormat, sourceDims.x, levels);
    const BltPasses passes(destFormat, destPalette, sourceFormat, sourcePalette, bltFlags,
                           ImgDims{w, h});

    const Axis ax = {destRect.x0, destRect.x1, sourceRect.x0, destBlock.shiftX, sourceBlock.shiftX};
    const Axis ay = {destRect.y0, destRect.y1, sourceRect.y0, destBlock.shiftY, sourceBlock.shiftY};

    uint32_t level = 0;
    for (; level < levels; ++level) {
        const AxisLevel lx = ComputeAxis(ax, level), ly = ComputeAxis(ay, level);
        // No whole block is left on one of the axes, so this level goes to the second loop. That
        // also covers levels smaller than a block: a 4-wide image in 4-pixel blocks has copy1 = 4
        // >> 3 = 0 at level 1. At level 0 only an empty rectangle gets here, which is an
        // assertion.
        if (lx.copy1 <= lx.copy0 || ly.copy1 <= ly.copy0) {
            ASSERT(level);
            break;
        }
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        // The row is made signed before it meets the pitch; as an unsigned product, a negative
        // pitch would turn into a huge offset.
        uint8_t* dest =
            destBits[level] + lx.copy0 * destBlock.bytes + int64_t(ly.copy0) * destPitches[level];
        const uint8_t* source = sourceBits[level] + lx.source0 * sourceBlock.bytes +
                                int64_t(ly.source0) * sourcePitches[level];
        // The size is counted in destination blocks and turned back into pixels, the unit Convert
        // expects: three blocks of 4 pixels make 12.
        const ImgDims dims = {uint32_t((lx.copy1 - lx.copy0) << destBlock.shiftX),
                              uint32_t((ly.copy1 - ly.copy0) << destBlock.shiftY)};
        passes.Convert(dest, destPitches[level], source, sourcePitches[level], dims);

        // The partial blocks around the copy, rebuilt from the level above.
        Rebuild(destBits, destFormat, destDims, destPitches, destBlock, lx.affected0, ly.affected0,
                lx.affected1, ly.copy0, level);
        Rebuild(destBits, destFormat, destDims, destPitches, destBlock, lx.affected0, ly.copy1,
                lx.affected1, ly.affected1, level);
        Rebuild(destBits, destFormat, destDims, destPitches, destBlock, lx.affected0, ly.copy0,
                lx.copy0, ly.copy1, level);
        Rebuild(destBits, destFormat, destDims, destPitches, destBlock, lx.copy1, ly.copy0,
                lx.affected1, ly.copy1, level);

        // Looks one level ahead. This level is done, so the counter moves on before leaving; the
        // break above does not do that, because its level still has to be rebuilt.
        if (level + 1 < levels && (!StartsAlign(ax, level + 1) || !StartsAlign(ay, level + 1))) {
            ++level;
            break;
        }
    }
    // From where copying stopped, the whole changed area is rebuilt.
    for (; level < levels; ++level) {
        // Only the touched ranges are used, and these depend on the destination alone, so the
        // misaligned source start does no harm. Going upward in level lets each rebuild read the
        // one before it.
        const AxisLevel lx = ComputeAxis(ax, level), ly = ComputeAxis(ay, level);
        Rebuild(destBits, destFormat, destDims, destPitches, destBlock, lx.affected0, ly.affected0,
                lx.affected1, ly.affected1, level);
    }
    if (passesUsed)
        *passesUsed = passes.Count();
}

// Treats the rectangle and the area above it as a small mip chain of two levels, so the general
// mip generator can fill the lower one. Only the upper level's pixels are read as input, so it
// must be up to date.
void ImgBltRebuildRect(uint8_t* const* destBits, uint32_t format, const ImgDims& destDims,
                       const int32_t* pitches, const ImgDims& blockSize, uint32_t bytesPerBlock,
                       const ImgRect& rect, uint32_t level)
{
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    const uint32_t parentLevel = level - 1;
    // On a long, narrow image the shorter side can reach zero before the longer one does; it then
    // counts as one pixel.
    uint32_t parentW = destDims.x >> parentLevel, parentH = destDims.y >> parentLevel;
    if (!parentW)
        parentW = 1;
    if (!parentH)
        parentH = 1;
    // A block covers two by two blocks of the level above, except where that level is too small:
    // one 4 x 4 block over a 4-wide parent asks for 8 pixels and is cut to 4.
    ImgDims area = {blockSize.x * 2 * (rect.x1 - rect.x0), blockSize.y * 2 * (rect.y1 - rect.y0)};
    if (area.x > parentW)
        area.x = parentW;
    if (area.y > parentH)
        area.y = parentH;
    // Positions double from one level to the one above: block 3 here starts at block 6 there.
    uint8_t* chain[2] = {
        destBits[parentLevel] + uint64_t(2) * rect.x0 * bytesPerBlock +
            int64_t(2) * rect.y0 * pitches[parentLevel],
        destBits[level] + uint64_t(rect.x0) * bytesPerBlock + int64_t(rect.y0) * pitches[level],
    };
    const int32_t strides[2] = {pitches[parentLevel], pitches[level]};
    ImgMipGenerate(chain, format, area, strides, 1, 2);
}
