/*
 * Builds lower mipmap levels by averaging groups of two or four texels in a way chosen by the
 * texel format. ImgMipGenerate looks up one filter in s_shrinkTable and calls it once for each
 * missing level, the level just written serving as the next source. Uncompressed filters load,
 * combine and store texels directly, while block filters decode, combine and encode 4 x 4 blocks.
 * Both leave the averaging to Combine, which picks its branch from a Layout at compile time. The
 * constructors of the static filter objects fill the table, so a lookup finds a filter only after
 * they have run.
 */
#include "engine/gr/img/imgmip.h"

#include <cstring>

#include "engine/gr/img/imgconv.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgrtl.h"

namespace {

// Filters by format; zero before any dynamic initialisation runs, so the
// filters may register in any order.
const CMipShrink* s_shrinkTable[GR_FORMATS];

// How texels are averaged.
enum Family
{
    FAMILY_PLAIN,    // every field rounded: (sum + n / 2) / n
    FAMILY_WEIGHTED, // colours weighted by alpha where the alphas differ
    FAMILY_ONEBIT,   // alpha only on or off
};

// A bit field within a texel value. Width 0 means the field is absent; Get then yields 0 because
// its mask is empty.
struct Field
{
    uint8_t shift;
    uint8_t width;
};

inline uint32_t Get(uint32_t v, Field f)
{
    return (v >> f.shift) & ((1u << f.width) - 1);
}

// Does not mask, so the value must already fit the field. An average of values that fit also fits,
// which lets Combine OR the fields together.
inline uint32_t Put(uint32_t field, Field f)
{
    return field << f.shift;
}

// Texel layouts (bytes a texel; colour fields; alpha field, width 0 if none).
template <unsigned B, Family F, unsigned NC, Field C0, Field C1, Field C2, Field A>
struct Layout
{
    static constexpr unsigned BYTES = B;
    static constexpr Family FAMILY = F;
    static constexpr unsigned COLORS = NC;
    // Combine reads only the first COLORS entries; the one-colour layouts fill the rest with NONE.
    static constexpr Field COLOR[3] = {C0, C1, C2};
    static constexpr Field ALPHA = A;
};

constexpr Field NONE = {0, 0};
using LayoutArgb8888 =
    Layout<4, FAMILY_WEIGHTED, 3, Field{0, 8}, Field{8, 8}, Field{16, 8}, Field{24, 8}>;
using LayoutArgb4444 =
    Layout<2, FAMILY_WEIGHTED, 3, Field{0, 4}, Field{4, 4}, Field{8, 4}, Field{12, 4}>;
using LayoutArgb1555 =
    Layout<2, FAMILY_ONEBIT, 3, Field{0, 5}, Field{5, 5}, Field{10, 5}, Field{15, 1}>;
using LayoutRgb888 = Layout<3, FAMILY_PLAIN, 3, Field{0, 8}, Field{8, 8}, Field{16, 8}, NONE>;
using LayoutRgb565 = Layout<2, FAMILY_PLAIN, 3, Field{0, 5}, Field{5, 6}, Field{11, 5}, NONE>;
// Bit 15 is no field, so it is written as 0.
using LayoutRgb555 = Layout<2, FAMILY_PLAIN, 3, Field{0, 5}, Field{5, 5}, Field{10, 5}, NONE>;
using LayoutAl88 = Layout<2, FAMILY_WEIGHTED, 1, Field{0, 8}, NONE, NONE, Field{8, 8}>;
using LayoutAl44 = Layout<1, FAMILY_WEIGHTED, 1, Field{0, 4}, NONE, NONE, Field{4, 4}>;
using LayoutByte = Layout<1, FAMILY_PLAIN, 1, Field{0, 8}, NONE, NONE, NONE>;
// Decoded DXT texels (ARGB 8888) by filter family.
using LayoutDxtOneBit =
    Layout<4, FAMILY_ONEBIT, 3, Field{0, 8}, Field{8, 8}, Field{16, 8}, Field{24, 8}>;
using LayoutDxtPlain =
    Layout<4, FAMILY_PLAIN, 3, Field{0, 8}, Field{8, 8}, Field{16, 8}, Field{24, 8}>;

// Averages n (2 or 4) texels by the layout's family.
template <class L>
uint32_t Combine(const uint32_t* t, unsigned n)
{
    uint32_t result = 0;
    if constexpr (L::FAMILY == FAMILY_PLAIN) {
        for (unsigned c = 0; c < L::COLORS; ++c) {
            // Adding n / 2 rounds halves up: 10, 11, 11 and 12 give (44 + 2) / 4 = 11, and the
            // pair 10 and 11 gives 22 / 2 = 11.
            uint32_t sum = 0;
            for (unsigned i = 0; i < n; ++i)
                sum += Get(t[i], L::COLOR[c]);
            result |= Put((sum + n / 2) / n, L::COLOR[c]);
        }
        // Alpha is one more rounded field here and does not weight the colours.
        if constexpr (L::ALPHA.width != 0) {
            uint32_t sum = 0;
            for (unsigned i = 0; i < n; ++i)
                sum += Get(t[i], L::ALPHA);
            result |= Put((sum + n / 2) / n, L::ALPHA);
        }
        return result;
    } else {
        uint32_t alpha[4] = {};
        bool equal = true;
        for (unsigned i = 0; i < n; ++i) {
            alpha[i] = Get(t[i], L::ALPHA);
            equal &= alpha[i] == alpha[0];
        }
        // Equal alphas would weight all texels alike, so the colours take the rounded mean and
        // alpha is kept exactly. This branch also takes the case of all alphas 0, which would
        // divide by zero further down.
        if (equal) {
            for (unsigned c = 0; c < L::COLORS; ++c) {
                uint32_t sum = 0;
                for (unsigned i = 0; i < n; ++i)
                    sum += Get(t[i], L::COLOR[c]);
                result |= Put((sum + n / 2) / n, L::COLOR[c]);
            }
            return result | Put(alpha[0], L::ALPHA);
        }
        if constexpr (L::FAMILY == FAMILY_WEIGHTED) {
            // Differing alphas cannot all be 0, so a is at least 1. The weighted sums fit easily:
            // at most 4 * 255 * 255 = 260,100.
            uint32_t a = 0;
            for (unsigned i = 0; i < n; ++i)
                a += alpha[i];
            ASSERT(a);
            for (unsigned c = 0; c < L::COLORS; ++c) {
                uint32_t sum = 0;
                for (unsigned i = 0; i < n; ++i)
                    sum += Get(t[i], L::COLOR[c]) * alpha[i];
                // Truncated, not rounded. Colour 200 at alpha 255 and colour 0 at alpha 0 give
                // 51,000 / 255 = 200, so the invisible texel does not darken the result; alpha
                // becomes 255 / 2 = 127.
                result |= Put(sum / a, L::COLOR[c]);
            }
            return result | Put(a / n, L::ALPHA);
        } else {
            // One-bit alpha: of two, the opaque texel; of four, the truncated
            // average of the opaque ones, opaque when at least two are.
            if (n == 2)
                return alpha[0] ? t[0] : t[1];
            // One to three texels are opaque here, so the division is defined. Opaque colours 10,
            // 20 and 31 give 61 / 3 = 20; a single opaque texel passes on its colour, but with
            // alpha 0.
            uint32_t opaque = 0;
            for (unsigned i = 0; i < n; ++i)
                opaque += alpha[i] ? 1 : 0;
            for (unsigned c = 0; c < L::COLORS; ++c) {
                uint32_t sum = 0;
                for (unsigned i = 0; i < n; ++i)
                    if (alpha[i])
                        sum += Get(t[i], L::COLOR[c]);
                result |= Put(sum / opaque, L::COLOR[c]);
            }
            // Sets all alpha bits: 1 for a one-bit field, 255 for the 8-bit alpha of decoded DXT
            // texels.
            return result | (opaque >= 2 ? Put((1u << L::ALPHA.width) - 1, L::ALPHA) : 0);
        }
    }
}

// Filters of uncompressed formats; FX and FY are the factors each axis
// shrinks by (2 or 1), fixed per operation so that each loop is specialised.
template <class L>
class CPixelShrink : public CMipShrink
{
  public:
    using CMipShrink::CMipShrink;

    void ShrinkXY(uint8_t* dest, int32_t destStride, const ImgDims* nextDims, const uint8_t* source,
                  int32_t sourceStride) const override
    {
        Shrink<2, 2>(dest, destStride, nextDims, source, sourceStride);
    }
    void ShrinkX(uint8_t* dest, int32_t destStride, const ImgDims* nextDims, const uint8_t* source,
                 int32_t sourceStride) const override
    {
        Shrink<2, 1>(dest, destStride, nextDims, source, sourceStride);
    }
    void ShrinkY(uint8_t* dest, int32_t destStride, const ImgDims* nextDims, const uint8_t* source,
                 int32_t sourceStride) const override
    {
        Shrink<1, 2>(dest, destStride, nextDims, source, sourceStride);
    }

  private:
    // Reads FX * FY source texels for each destination texel, so the source must span FX * w by FY
    // * h texels. ImgMipGenerate ensures this by choosing the operation from the dimensions that
    // really shrink.
    template <unsigned FX, unsigned FY>
    static void Shrink(uint8_t* dest, int32_t destStride, const ImgDims* nextDims,
                       const uint8_t* source, int32_t sourceStride)
    {
        const uint32_t w = nextDims->x, h = nextDims->y;
        // Default strides mean rows packed without padding, the source width being derived from
        // the destination's: w = 8, FX = 2 and 3 bytes a texel give 48 bytes.
        if (!destStride)
            destStride = int32_t(w * L::BYTES);
        if (!sourceStride)
            sourceStride = int32_t(FX * w * L::BYTES);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = source;
            uint8_t* d = dest;
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t t[FX * FY];
                for (unsigned j = 0; j < FY; ++j)
                    for (unsigned i = 0; i < FX; ++i)
                        t[j * FX + i] = ImgConvLoad<L::BYTES>(s + j * sourceStride + i * L::BYTES);
                ImgConvStore<L::BYTES>(d, Combine<L>(t, FX * FY));
                s += FX * L::BYTES;
                d += L::BYTES;
            }
            // Rows advance by the stride and not from where d and s ended, so padding at a row's
            // end is skipped and left untouched.
            dest += destStride;
            source += FY * sourceStride;
        }
    }
};

// Truncating un-premultiply of a decoded texel (no rounding term).
uint32_t ImgMipUnpremultiply(uint32_t c)
{
    uint32_t a = c >> 24;
    // Alpha 0 leaves no colour to recover and would divide by zero.
    if (!a)
        return c;
    uint32_t out = c & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        // Colour 64 at alpha 128 gives 16,320 / 128 = 127. A colour above its alpha can pass 255
        // (200 at alpha 100 gives 510), and without the clamp it would spill into the next field.
        uint32_t v = ((c >> shift) & 0xFF) * 255 / a;
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

// Filters of block-compressed formats: decode each source block, filter the
// texels it gives, encode each destination block once its 16 texels are in.
template <class L, uint32_t ALPHA_ENC, uint32_t COLOR_ENC, bool PREMULTIPLIED>
class CBlockShrink : public CMipShrink
{
  public:
    using CMipShrink::CMipShrink;

    // Size of a stored block, which sets the default strides, the pointer steps and the number of
    // bytes FilterPart copies.
    static constexpr uint32_t BLOCK_BYTES =
        ALPHA_ENC == IMG_DXT_ALPHA_1BIT || COLOR_ENC == IMG_DXT_COLOR_NONE ? 8 : 16;
    // Premultiplied colour is decoded as plain because FilterPart divides the alpha out itself;
    // the encoder is still given COLOR_ENC.
    static constexpr uint32_t DECODE_COLOR =
        COLOR_ENC == IMG_DXT_COLOR_NONE ? IMG_DXT_COLOR_NONE : IMG_DXT_COLOR_PLAIN;

    void ShrinkXY(uint8_t* dest, int32_t destStride, const ImgDims* nextDims, const uint8_t* source,
                  int32_t sourceStride) const override
    {
        Shrink(dest, destStride, nextDims, source, sourceStride, 2, 2);
    }
    void ShrinkX(uint8_t* dest, int32_t destStride, const ImgDims* nextDims, const uint8_t* source,
                 int32_t sourceStride) const override
    {
        Shrink(dest, destStride, nextDims, source, sourceStride, 2, 1);
    }
    void ShrinkY(uint8_t* dest, int32_t destStride, const ImgDims* nextDims, const uint8_t* source,
                 int32_t sourceStride) const override
    {
        Shrink(dest, destStride, nextDims, source, sourceStride, 1, 2);
    }

  private:
    // fx, fy: the factor each axis shrinks by (2 or 1).
    void Shrink(uint8_t* dest, int32_t destStride, const ImgDims* nextDims, const uint8_t* source,
                int32_t sourceStride, uint32_t fx, uint32_t fy) const
    {
        const uint32_t w = nextDims->x, h = nextDims->y;
        // Rounded up, since a level 1, 2 or 3 texels wide still occupies a whole block.
        const uint32_t blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
        const uint32_t srcW = w * fx;
        // Strides here run from one row of blocks to the next, not between texel rows. With w = 6
        // and fx = 2 the source is 12 texels wide, so 3 blocks, or 48 bytes at 16 a block.
        if (!destStride)
            destStride = int32_t(blocksX * BLOCK_BYTES);
        if (!sourceStride)
            sourceStride = int32_t((srcW + 3) / 4 * BLOCK_BYTES);
        // A source block yields a part of the destination block: 2 x 2 texels
        // (both axes halved), 2 x 4 (width only) or 4 x 2 (height only).
        const uint32_t partW = 4 / fx, partH = 4 / fy;
        const unsigned n = fx * fy;

        for (uint32_t by = 0; by < blocksY; ++by) {
            // Each destination block row uses up fy source block rows. The product is formed in 64
            // bits so that large levels do not overflow it.
            const uint8_t* srcRow = source + int64_t(by) * fy * sourceStride;
            uint8_t* d = dest + int64_t(by) * destStride;
            for (uint32_t bx = 0; bx < blocksX; ++bx) {
                uint32_t texels[16];
                // The first part lies inside the level, as bx * 4 < w and by * 4 < h, so part is
                // computed before it is ever repeated and these zeros do not reach the encoder.
                uint32_t part[8] = {};
                for (uint32_t sy = 0; sy < fy; ++sy) {
                    for (uint32_t sx = 0; sx < fx; ++sx) {
                        // Destination texels of this part, relative to the level.
                        const uint32_t px = bx * 4 + sx * partW, py = by * 4 + sy * partH;
                        // This also keeps reads inside the source level: with w = 2 and fx = 2 the
                        // source is one block wide, and sx = 1 gives px = 2, so no second block is
                        // read.
                        if (px < w && py < h) {
                            const uint8_t* blockBytes = srcRow + int64_t(sy) * sourceStride +
                                                        int64_t(bx * fx + sx) * BLOCK_BYTES;
                            FilterPart(part, blockBytes, partW, partH, fx, fy, n);
                        }
                        // Outside the level: repeat the part last computed.
                        for (uint32_t y = 0; y < partH; ++y)
                            for (uint32_t x = 0; x < partW; ++x)
                                texels[(sy * partH + y) * 4 + sx * partW + x] = part[y * partW + x];
                    }
                }
                uint32_t words[4], count;
                ImgDxtEncodeBlock(words, &count, texels, ALPHA_ENC, COLOR_ENC);
                memcpy(d, words, count * 4);
                d += BLOCK_BYTES;
            }
        }
    }

    // Decodes one source block and reduces its 16 texels to partW x partH results, stored in rows
    // of partW. Shrink then places them in the destination block.
    static void FilterPart(uint32_t part[8], const uint8_t* blockBytes, uint32_t partW,
                           uint32_t partH, uint32_t fx, uint32_t fy, unsigned n)
    {
        uint32_t block[4], src[16];
        // Copying into a word array frees the source bytes from any alignment requirement.
        memcpy(block, blockBytes, BLOCK_BYTES);
        ImgDxtDecodeBlock(src, block, ALPHA_ENC, DECODE_COLOR);
        // Has to precede Combine, which weights colours by alpha itself; premultiplied colours
        // would be weighted twice.
        if constexpr (PREMULTIPLIED) {
            for (uint32_t& t : src)
                t = ImgMipUnpremultiply(t);
        }
        for (uint32_t y = 0; y < partH; ++y) {
            for (uint32_t x = 0; x < partW; ++x) {
                uint32_t t[4];
                unsigned k = 0;
                // Gathers the texels under one result: with fx = 2, fy = 1, x = 1 and y = 2 they
                // are src[10] and src[11].
                for (uint32_t j = 0; j < fy; ++j)
                    for (uint32_t i = 0; i < fx; ++i)
                        t[k++] = src[(y * fy + j) * 4 + x * fx + i];
                part[y * partW + x] = Combine<L>(t, n);
            }
        }
    }
};

// Operations shared by several formats serve each of them.
const CPixelShrink<LayoutArgb8888> s_shrinkArgb8888(GR_FORMAT_ARGB8888);
const CPixelShrink<LayoutArgb8888> s_shrinkXrgb8888(GR_FORMAT_XRGB8888);
const CPixelShrink<LayoutArgb4444> s_shrinkArgb4444(GR_FORMAT_ARGB4444);
const CPixelShrink<LayoutArgb1555> s_shrinkArgb1555(GR_FORMAT_ARGB1555);
const CPixelShrink<LayoutRgb888> s_shrinkRgb888(GR_FORMAT_RGB888);
const CPixelShrink<LayoutRgb565> s_shrinkRgb565(GR_FORMAT_RGB565);
const CPixelShrink<LayoutRgb555> s_shrinkRgb555(GR_FORMAT_RGB555);
const CPixelShrink<LayoutAl88> s_shrinkAl88(GR_FORMAT_AL88);
const CPixelShrink<LayoutAl44> s_shrinkAl44(GR_FORMAT_AL44);
// The next three formats hold a single 8-bit value a texel, so one layout with a rounded average
// serves them.
const CPixelShrink<LayoutByte> s_shrinkAl8(GR_FORMAT_AL8);
const CPixelShrink<LayoutByte> s_shrinkL8(GR_FORMAT_L8);
const CPixelShrink<LayoutByte> s_shrinkA8(GR_FORMAT_A8);
const CBlockShrink<LayoutDxtOneBit, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN, false>
    s_shrinkDxt1(GR_FORMAT_DXT1);
// The premultiplied colour mode must go together with the last argument true, as for DXT4, or the
// colours would be averaged with alpha still multiplied in.
const CBlockShrink<LayoutArgb8888, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED, true>
    s_shrinkDxt2(GR_FORMAT_DXT2);
const CBlockShrink<LayoutArgb8888, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, false>
    s_shrinkDxt3(GR_FORMAT_DXT3);
const CBlockShrink<LayoutArgb8888, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED, true>
    s_shrinkDxt4(GR_FORMAT_DXT4);
const CBlockShrink<LayoutArgb8888, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, false>
    s_shrinkDxt5(GR_FORMAT_DXT5);
// With no colour part, alpha is the content itself, so it is averaged with rounding and weights
// nothing.
const CBlockShrink<LayoutDxtPlain, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE, false>
    s_shrinkDxta(GR_FORMAT_DXTA);
// Brightness and colour are averaged and stored again as they are.
const CBlockShrink<LayoutDxtPlain, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, false>
    s_shrinkDxtl(GR_FORMAT_DXTL);

} // namespace

// Registers the object under its format, which must be in range and not yet taken. Only the
// pointer is stored, so it does no harm that the derived part is not constructed yet.
CMipShrink::CMipShrink(uint32_t format) : m_format(format)
{
    ASSERT(format < GR_FORMATS);
    ASSERT(!s_shrinkTable[format]);
    s_shrinkTable[format] = this;
}

// Clears the slot only while it holds this object, so that destroying one filter cannot drop
// another's entry.
CMipShrink::~CMipShrink()
{
    if (m_format < GR_FORMATS && s_shrinkTable[m_format] == this)
        s_shrinkTable[m_format] = nullptr;
}

// A format out of range gives null just like one without a filter, so callers have a single case
// to test.
const CMipShrink* ImgMipFindShrink(uint32_t format)
{
    return format < GR_FORMATS ? s_shrinkTable[format] : nullptr;
}

void ImgMipGenerate(uint8_t* const* bits, uint32_t format, const ImgDims& dims,
                    const int32_t* strides, uint32_t levelsProvided, uint32_t levelsRequested)
{
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const CMipShrink* shrink = ImgMipFindShrink(format);
    ASSERT(shrink);

    ImgDims prevDims;
    // Finds the size of the last level present, each dimension at least 1. The shift is checked
    // first because shifting a 32-bit value by 32 or more is undefined. For 64 x 16 with three
    // levels provided, shift is 2 and the size 16 x 4.
    const uint32_t shift = levelsProvided - 1;
    prevDims.x = shift < 32 && (dims.x >> shift) ? dims.x >> shift : 1;
    prevDims.y = shift < 32 && (dims.y >> shift) ? dims.y >> shift : 1;
    int32_t sourceStride = strides ? strides[levelsProvided - 1] : 0;
    // Levels must be made in order, each from the one before. From 16 x 4, levels 3 and 4 (8 x 2,
    // 4 x 1) use ShrinkXY, levels 5 and 6 (2 x 1, 1 x 1) ShrinkX. Equal level counts leave nothing
    // to do.
    for (uint32_t i = levelsProvided; i < levelsRequested; ++i) {
        // A dimension must be 1 or even; halving an odd one would leave its last column or row out
        // of the average.
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        ImgDims nextDims;
        nextDims.x = prevDims.x > 1 ? prevDims.x >> 1 : 1;
        nextDims.y = prevDims.y > 1 ? prevDims.y >> 1 : 1;
        const int32_t destStride = strides ? strides[i] : 0;
        if (nextDims.x < prevDims.x) {
            if (nextDims.y < prevDims.y)
                shrink->ShrinkXY(bits[i], destStride, &nextDims, bits[i - 1], sourceStride);
            else
                shrink->ShrinkX(bits[i], destStride, &nextDims, bits[i - 1], sourceStride);
        } else {
            // Fails when the source is already 1 x 1, so levelsRequested must not go beyond the
            // full chain.
            ASSERT(prevDims.y > nextDims.y);
            shrink->ShrinkY(bits[i], destStride, &nextDims, bits[i - 1], sourceStride);
        }
        prevDims = nextDims;
        sourceStride = destStride;
    }
}
