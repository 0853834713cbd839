// Converters between block-compressed formats that work block by block
// without a pass through "ARGB 8888", and the alpha-only writes between
// blocks of one format.

#include <cstring>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgconv.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgrtl.h"

// The extern declaration comes first because a const at namespace scope otherwise has internal
// linkage; with it, other files can refer to the object by name.
extern const uint8_t g_imgBltBlockAnchor;
const uint8_t g_imgBltBlockAnchor = 0;

namespace {

// As the index word of a three-colour DXT1 block this makes all sixteen texels transparent.
const uint32_t FULL_INDICES = 0xFFFFFFFF; // every 2-bit index 3

// Calls f(destBlock, sourceBlock, columns, rows) for every block of the
// rectangle; blocks of a row follow one another, rows are pitches apart.
// A pixel-format source advances by 4 pixels of SOURCE_UNIT bytes a block and
// by four pitches a row of blocks.
template <unsigned DEST_BLOCK, unsigned SOURCE_UNIT, bool SOURCE_PIXELS, class F>
void ForEachBlock(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                  const ImgDims* dims, F f)
{
    // A pixel source spends four pitches on a row of blocks, a block source one. The product is
    // taken in 64 bits so that four pitches cannot overflow, and a negative pitch walks the rows
    // backwards in memory.
    const int64_t sourceRow = SOURCE_PIXELS ? 4 * int64_t(sourcePitch) : sourcePitch;
    const uint32_t sourceStep = SOURCE_PIXELS ? 4 * SOURCE_UNIT : SOURCE_UNIT;
    // Partial blocks at the right and bottom edges count as whole ones: a rectangle of 5 by 5
    // gives by and bx the values 0 and 1, so four calls. An empty rectangle gives none.
    for (uint32_t by = 0; by * 4 < dims->y; ++by) {
        uint8_t* d = dest + int64_t(by) * destPitch;
        const uint8_t* s = source + int64_t(by) * sourceRow;
        // The counts handed to f are what is left of the rectangle from this block on, not the
        // size of the block: for 10 columns f gets 10, 6 and 2.
        for (uint32_t bx = 0; bx * 4 < dims->x; ++bx, d += DEST_BLOCK, s += sourceStep)
            f(d, s, dims->x - bx * 4, dims->y - by * 4);
    }
}

// Going through memcpy lets p have any alignment. The words take the host's byte order, and the
// shifts and masks below expect the first byte in the low bits.
void Load(uint32_t* words, const uint8_t* p, unsigned count)
{
    memcpy(words, p, 4 * count);
}

void Store(uint8_t* p, const uint32_t* words, unsigned count)
{
    memcpy(p, words, 4 * count);
}

// Decodes a 16-byte block (its colour half plain) and codes it again as one
// DXT1 block.
void ReencodeAsDxt1(uint8_t* dest, const uint32_t block[4], uint32_t sourceAlphaEnc,
                    uint32_t alphaEnc, uint32_t colorEnc)
{
    // The encoder can return up to four words, so words has room for them, while a DXT1 block
    // fills two. The colours are fitted anew here, which can change them; that is why the callers
    // first try to carry the colour block over as it is.
    uint32_t px[16], words[4], resultCount;
    ImgDxtDecodeBlock(px, block, sourceAlphaEnc, IMG_DXT_COLOR_PLAIN);
    ImgDxtEncodeBlock(words, &resultCount, px, alphaEnc, colorEnc);
    ASSERT(resultCount == 2);
    Store(dest, words, 2);
}

// The alpha block for the 16 texels of a three-colour DXT1 block: opaque
// except index 3.
void ExplicitAlphaOfDxt1(uint32_t alpha[2], const uint32_t texels[16])
{
    // Four bits a texel, texel 0 lowest: if texel 1 alone is opaque, alpha[0] is 0xF0. Texels 8 to
    // 15 land in alpha[1]. A nonzero texel counts as opaque, which fits the caller's two values, 0
    // and 0xFF000000.
    uint64_t bits = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (texels[i])
            bits |= uint64_t(0xF) << (4 * i);
    alpha[0] = uint32_t(bits);
    alpha[1] = uint32_t(bits >> 32);
}

// DXT1 into DXT3 or DXT5: the colour block as it is, with an alpha block
// that is wholly opaque for a four-colour block.
template <void (*ALPHA_OF)(uint32_t[2], const uint32_t[16])>
void Dxt1ToAlphaFormat(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                       const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                       const ImgDims* dims)
{
    ForEachBlock<16, 8, false>(dest, destPitch, source, sourcePitch, dims,
                               [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
                                   // All ones mean opaque in both layouts. DXT3 sees sixteen
                                   // alphas of 15; DXT5 sees endpoints 255 and 255, which are not
                                   // in descending order, so code 7 stands for 255.
                                   uint32_t color[2], alpha[2] = {0xFFFFFFFF, 0xFFFFFFFF};
                                   Load(color, s, 2);
                                   // DXT1 tells its two modes apart by the order of the endpoints,
                                   // and index 3 is transparent in the three-colour mode. The
                                   // destination keeps alpha in a block of its own, so that
                                   // transparency has to be spelt out.
                                   if (!ImgDxtIsFourColour(color[0])) {
                                       uint32_t texels[16];
                                       // Texel i has its index in bits 2i and 2i + 1: an index
                                       // word of 0x0000000C gives texel 1 the index 3 and so alpha
                                       // 0, and the other texels alpha 255.
                                       for (unsigned i = 0; i < 16; ++i)
                                           texels[i] =
                                               ((color[1] >> (2 * i)) & 3) == 3 ? 0 : 0xFF000000;
                                       ALPHA_OF(alpha, texels);
                                   }
                                   // The 16-byte layouts hold alpha in bytes 0 to 7 and colour in
                                   // bytes 8 to 15.
                                   Store(d, alpha, 2);
                                   Store(d + 8, color, 2);
                               });
}

// Sorts the blocks by their two alpha words. Wholly opaque and wholly transparent blocks can be
// written without decoding; the others go through ReencodeAsDxt1, because 4-bit alpha has to come
// down to the one bit that DXT1 can express.
void Dxt3ToDxt1(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ForEachBlock<8, 16, false>(dest, destPitch, source, sourcePitch, dims,
                               [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
                                   uint32_t block[4];
                                   Load(block, s, 4);
                                   // Wholly opaque: the colour block as it is, unless it
                                   // is in three-colour order, which "DXT1" would read
                                   // as transparent at index 3; such blocks are coded
                                   // again from their texels.
                                   if (block[0] == 0xFFFFFFFF && block[1] == 0xFFFFFFFF &&
                                       ImgDxtIsFourColour(block[2])) {
                                       Store(d, block + 2, 2);
                                       return;
                                   }
                                   if (!block[0] && !block[1]) {
                                       // Wholly transparent: one colour in three-colour order.
                                       const uint32_t c0 = block[2] & 0xFFFF;
                                       // Equal endpoints count as three-colour order, since four
                                       // colours need the first to be above the second. A c0 of
                                       // 0x1234 gives 0x12341234, and index 3 is then transparent
                                       // for all texels.
                                       const uint32_t words[2] = {c0 | (c0 << 16), FULL_INDICES};
                                       Store(d, words, 2);
                                       return;
                                   }
                                   ReencodeAsDxt1(d, block, IMG_DXT_ALPHA_EXPLICIT,
                                                  IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
                               });
}

// Recodes the alpha half alone; block[2] and block[3] go back as they were loaded.
// DxtaAlphaIntoDxt3 relies on this when it sends the destination's own colour block through the
// converter for this pair.
void Dxt5ToDxt3(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ForEachBlock<16, 16, false>(dest, destPitch, source, sourcePitch, dims,
                                [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
                                    uint32_t block[4], px[16] = {};
                                    Load(block, s, 4);
                                    ImgDxtDecodeAlpha(px, block);
                                    uint64_t bits = 0;
                                    // Rounds to the nearest of sixteen levels: alpha 8 gives (120
                                    // + 128) / 255 = 0, alpha 9 gives (135 + 128) / 255 = 1, and
                                    // 255 gives 15. The shift needs 64 bits because texel 15
                                    // starts at bit 60.
                                    for (unsigned i = 0; i < 16; ++i)
                                        bits |= uint64_t(((px[i] >> 24) * 15 + 128) / 255)
                                                << (4 * i);
                                    block[0] = uint32_t(bits);
                                    block[1] = uint32_t(bits >> 32);
                                    Store(d, block, 4);
                                });
}

// The first half of the source block is a brightness laid out like a DXT5 alpha block. DXT1 has no
// place for it, so it must go into the colours, except where it is 255 or 0 throughout and a fixed
// answer will do.
void DxtlToDxt1(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ForEachBlock<8, 16, false>(dest, destPitch, source, sourcePitch, dims,
                               [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
                                   uint32_t block[4];
                                   Load(block, s, 4);
                                   // Bytes 0 and 1 are the endpoints, and the other six bytes hold
                                   // sixteen 3-bit codes. They are joined into one 48-bit number:
                                   // the upper half of the first word gives bits 0 to 15, the
                                   // second word bits 16 to 47.
                                   const uint32_t a0 = block[0] & 0xFF, a1 = (block[0] >> 8) & 0xFF;
                                   const uint64_t codes =
                                       (block[0] >> 16) | (uint64_t(block[1]) << 16);
                                   // These are the code numbers with 7 or 1 in all sixteen places;
                                   // four codes of 1 make 0x249. Code 0 picks a0 and code 1 picks
                                   // a1. Code 7 means 255 only when a0 is not above a1, hence the
                                   // a1 >= a0 test below.
                                   const uint64_t all7 = 0xFFFFFFFFFFFFull,
                                                  all1 = 0x249249249249ull;
                                   // Full brightness everywhere: the colour block as it is,
                                   // unless it is in three-colour order, whose index 3 is
                                   // an opaque midpoint here but transparent in "DXT1";
                                   // such blocks are coded again from their texels.
                                   if (((a0 == 255 && codes == 0) || (a1 >= a0 && codes == all7)) &&
                                       ImgDxtIsFourColour(block[2])) {
                                       Store(d, block + 2, 2);
                                       return;
                                   }
                                   // Zero brightness everywhere: black.
                                   if ((a1 == 0 && codes == all1) || (a0 == 0 && codes == 0)) {
                                       // Endpoints 1 and 0 are in four-colour order, and index 1
                                       // in all places picks the second, which is black. Two
                                       // endpoints of 0 would put the block in three-colour order
                                       // instead.
                                       const uint32_t words[2] = {1, 0x55555555};
                                       Store(d, words, 2);
                                       return;
                                   }
                                   ReencodeAsDxt1(d, block, IMG_DXT_ALPHA_INTERPOLATED,
                                                  IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PREMULTIPLIED);
                               });
}

// Writes only the transparency of the source into the destination block.
void Dxt1KeepColour(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                    const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                    const ImgDims* dims)
{
    ForEachBlock<8, 8, false>(dest, destPitch, source, sourcePitch, dims,
                              [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
                                  uint32_t src[2], dst[2];
                                  Load(src, s, 2);
                                  Load(dst, d, 2);
                                  const bool srcOpaque = ImgDxtIsFourColour(src[0]);
                                  const bool dstOpaque = ImgDxtIsFourColour(dst[0]);
                                  // Opaque over opaque changes no texel's transparency, so the
                                  // block keeps its exact bits.
                                  if (srcOpaque && dstOpaque)
                                      return;
                                  // Both blocks are wholly transparent already, so again there is
                                  // nothing to change.
                                  if (!srcOpaque && !dstOpaque && src[1] == FULL_INDICES &&
                                      dst[1] == FULL_INDICES)
                                      return;
                                  // Index 3 is transparent only when the first endpoint is not
                                  // above the second, so the pair is put in that order: 0xF800 and
                                  // 0x001F become 0x001F and 0xF800.
                                  uint32_t c0 = dst[0] & 0xFFFF, c1 = dst[0] >> 16;
                                  if (c0 > c1) {
                                      const uint32_t t = c0;
                                      c0 = c1;
                                      c1 = t;
                                  }
                                  uint32_t indices = 0;
                                  if (!srcOpaque)
                                      for (unsigned i = 0; i < 16; ++i)
                                          if (((src[1] >> (2 * i)) & 3) == 3)
                                              indices |= 3u << (2 * i);
                                  const uint32_t words[2] = {c0 | (c1 << 16), indices};
                                  Store(d, words, 2);
                              });
}

// DXT3 and DXT5 alone: the alpha half of the source over the destination's.
void CopyAlphaHalf(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                   const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    // A raw copy works because source and destination share one format. Between DXT3 and DXT5 the
    // same 8 bytes would mean different alphas.
    ForEachBlock<16, 16, false>(
        dest, destPitch, source, sourcePitch, dims,
        [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) { memcpy(d, s, 8); });
}

void Argb4444ToDxt5(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                    const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                    const ImgDims* dims)
{
    ForEachBlock<16, 2, true>(
        dest, destPitch, source, sourcePitch, dims,
        [&](uint8_t* d, const uint8_t* s, uint32_t columns, uint32_t rows) {
            uint32_t px[16], words[4], count;
            // Near the right and bottom edges columns or rows is below 4, yet px has to be
            // complete, because the encoder works on sixteen texels.
            ImgConvGatherBlock<2>(px, s, sourcePitch, columns, rows, ImgConvWidenArgb4444);
            ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
            Store(d, words, count);
        });
}

// The arguments run destination, source, flags, while the names of the objects put the source
// first.
const CImgConverterProc s_dxt1ToDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0,
                                     Dxt1ToAlphaFormat<ExplicitAlphaOfDxt1>);
const CImgConverterProc s_dxt1ToDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0,
                                     Dxt1ToAlphaFormat<ImgDxtEncodeAlpha>);
const CImgConverterProc s_dxt3ToDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, Dxt3ToDxt1);
const CImgConverterProc s_dxt5ToDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, Dxt5ToDxt3);
const CImgConverterProc s_dxtlToDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, DxtlToDxt1);
const CImgConverterProc s_argb4444ToDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0, Argb4444ToDxt5);
// These pairs have one format on both sides; the flag is what sets them apart from a plain copy.
const CImgConverterProc s_dxt1KeepColour(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB,
                                         Dxt1KeepColour);
const CImgConverterProc s_dxt3KeepColour(GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB,
                                         CopyAlphaHalf);
const CImgConverterProc s_dxt5KeepColour(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB,
                                         CopyAlphaHalf);

} // namespace
