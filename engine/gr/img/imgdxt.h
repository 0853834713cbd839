// The DXT block coder: one 4 x 4 block of ARGB 8888 pixels to the words of
// an S3TC block and back, for DXT1 to DXT5 and the library's own DXTA, DXTL
// and DXTN. Pure computation on one block; reentrant.
#pragma once

#include <cstdint>

// How alpha is coded (alphaEnc).
const uint32_t IMG_DXT_ALPHA_NONE = 0;     // no alpha block, four-colour order
const uint32_t IMG_DXT_ALPHA_1BIT = 1;     // no alpha block, three-colour order when transparent
const uint32_t IMG_DXT_ALPHA_EXPLICIT = 2; // explicit 4-bit alpha block
const uint32_t IMG_DXT_ALPHA_INTERPOLATED = 3; // interpolated alpha block

// How colour relates to alpha (colorEnc).
const uint32_t IMG_DXT_COLOR_PLAIN = 0;         // colour stored as it is
const uint32_t IMG_DXT_COLOR_PREMULTIPLIED = 1; // colour stored multiplied by the coded alpha
const uint32_t IMG_DXT_COLOR_SCALED = 2;        // alpha holds max(R, G, B), colour divided by it
const uint32_t IMG_DXT_COLOR_NONE = 3;          // alpha block only

const uint32_t IMG_DXT_BLOCK_PIXELS = 16;

// Whether a colour block, given by its first word (colour0 in the low half,
// colour1 in the high half), is in four-colour order: colour0 above colour1.
// In three-colour order "DXT1" reads index 3 as transparent.
inline bool ImgDxtIsFourColour(uint32_t colorWord0)
{
    return (colorWord0 & 0xFFFF) > (colorWord0 >> 16);
}

// Entry n holds n * 17 in the alpha byte: a 4-bit alpha widened to 8 bits.
extern const uint32_t g_alphaExpandTable[16];

// Codes 16 pixels (row order; also working storage: on return they hold the
// values the colour block was fitted to) into words[0..resultCount-1];
// resultCount is 0, 2 or 4.
void ImgDxtEncodeBlock(uint32_t words[4], uint32_t* resultCount, uint32_t pixels[16],
                       uint32_t alphaEnc, uint32_t colorEnc);

// Fills 16 pixels from a block; alphaEnc must be 1, 2 or 3.
void ImgDxtDecodeBlock(uint32_t pixels[16], const uint32_t* block, uint32_t alphaEnc,
                       uint32_t colorEnc);

// The interpolated alpha block alone: the encoder reads only the alpha bytes,
// the decoder replaces only the alpha bytes.
void ImgDxtEncodeAlpha(uint32_t alphaBlock[2], const uint32_t pixels[16]);
void ImgDxtDecodeAlpha(uint32_t pixels[16], const uint32_t alphaBlock[2]);

// An interpolated alpha block whose 16 pixels decode to alpha (0 to 255).
void ImgDxtEncodeSolidAlpha(uint32_t alphaBlock[2], uint32_t alpha);

// A colour block whose 16 pixels decode to one colour close to color (its
// alpha byte ignored); three-colour order is allowed only for DXT1 blocks.
void ImgDxtEncodeSolidColor(uint32_t colorBlock[2], uint32_t color, bool allowThreeColour);
