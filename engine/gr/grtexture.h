// Textures: 2D textures made from pixels in memory, read from image files (a
// little every frame, shared by file name) or made empty for drawing into,
// modified through blits within a per-frame budget, and the handles callers
// hold on them. Formats are the image library's numbers; palettised formats
// are not allowed and dimensions are powers of two of at least 4.
#pragma once

#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "engine/gr/grtypes.h"

const uint32_t GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1; // creation only: the texture takes the bits
const uint32_t GR_TEXTURE_BLIT_SOURCE = 0x2;        // keeps its pixels for blits from it
const uint32_t GR_TEXTURE_CURSOR = 0x4;             // a 32 x 32 cursor image
const uint32_t GR_TEXTURE_SINGLE_LEVEL = 0x10;      // added with GR_TEXTURE_NO_MIP_LEVELS
const uint32_t GR_TEXTURE_NO_MIP_LEVELS = 0x20;
const uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40;
const uint32_t GR_TEXTURE_FORCE_MIP_LEVELS = 0x100;
const uint32_t GR_TEXTURE_RENDER_TARGET_SECOND = 0x200;
const uint32_t DDI_TEXTURE_RENDER_TARGET = 0x10000;
const uint32_t DDI_TEXTURE_TRANSFER_DEVICE = 0x20000;

const unsigned DDI_TEXTURE_2D = 0;
const unsigned DDI_TEXTURE_CUBE = 2;

// Per-frame limits: modification units (a blit counts 1, or 10 for a blended
// blit from a source wider or taller than 64 texels), the file bytes read
// before the loader stops for the frame, and the frames between two tries of
// one pending file.
const unsigned GR_TEXTURE_MODIFICATION_BUDGET = 60;
const uint32_t GR_TEXTURE_FRAME_BYTES = 65536;
const unsigned GR_TEXTURE_RETRY_FRAMES = 10;

HGrTexture GrTextureCreate(GrImageBits bits, unsigned format, GrDims dims, unsigned levels,
                           uint32_t flags);
HGrTexture GrTextureCreateEmpty(unsigned format, GrDims dims, unsigned levels, uint32_t flags);
HGrTexture GrTextureCreateRenderTarget(GrDims dims, bool withAlpha);
HGrTexture GrTextureCreateRenderTargetEx(GrDims dims, unsigned format, bool secondKind);
void GrTextureResizeRenderTarget(HGrTexture texture, GrDims dims, unsigned format);
// The texture of an image file read by name; one texture is shared per file
// name (compared without regard to case) and mip choice. A missing or broken
// file shows a transparent 4 x 4 placeholder, is reported once and is tried
// again later.
HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t flags);
// A new handle: its own handle object over the same data for a modifiable
// texture (copied on its first change), else the same handle object.
HGrTexture GrTextureDuplicate(HGrTexture texture);
// Copies a rectangle of `source` into the modifiable `dest`; done before the next draw.
void GrTextureBlt(HGrTexture dest, GrPos destPos, HGrTexture source, const GrTexRect& sourceRect,
                  unsigned levelOffset, uint32_t bltFlags);
void GrTextureCopy(HGrTexture dest, GrPos destPos, HGrTexture source, uint32_t bltFlags);
// Drops level 0 of a modifiable texture (its dims halve).
void GrTextureRemoveLevel(HGrTexture texture, bool markWhole);
// Recolours every level of a modifiable texture: brightness is added (0
// leaves it; 1 is the whole 0-255 range), contrast scales about the middle
// grey, then hue turns the colours (radians) and saturation and value scale
// them (1 leaves them). Alpha never changes.
void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue,
                     float saturation, float value);
// Stretches one of the two 7-bit masks an alpha channel carries to the full
// range: flag 1 the lower half (0-127), flag 0 the upper (128-255).
void GrTextureUnpack(HGrTexture texture, uint32_t flag);
// The alpha (0-255) of the texel at uv (the unit square; outside reads the
// edge) in a level (beyond the last one reads the last). Waits for the
// texture's pixels and modifications.
uint32_t GrTextureSampleAlpha(HGrTexture texture, const CVec2& uv, unsigned level);
// Limited (the default): at most GR_TEXTURE_MODIFICATION_BUDGET units a frame.
void GrTextureSetModificationLimit(bool limited);
// Whether the texture's pixels are in and its modifications done.
bool GrTextureIsReady(HGrTexture texture);
// Dims, level count and format as the back end would see them now.
void GrTextureGetInfo(HGrTexture texture, GrDims* dims, unsigned* levels, unsigned* format);
// Writes the texture's pixels to an image file (format by extension).
bool GrTextureSave(HGrTexture texture, const char16_t* path);

// Cube textures: six square faces with their mip levels, read-only. `faces`
// is the image library's cube memory (a table of six face level tables).
HGrTextureCube GrTextureCubeCreate(void*** faces, unsigned format, GrDims dims, unsigned levels,
                                   uint32_t flags);
// A DDS cube map by name; shared per name and mip choice. A missing or
// broken file shows a transparent cube and is reported once.
HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* fileName, uint32_t flags);

// Texture sheets: many small rectangles packed into one large texture, each
// handed out as an ordinary texture handle whose release frees its
// rectangle. GrTextureSheetCreate makes a render-target sheet (ARGB 8888).
HGrTextureSheet GrTextureSheetCreate(GrDims dims);
// Places an empty rectangle; null when the sheet has no room for it.
HGrTexture GrTextureSheetReserve(HGrTextureSheet sheet, GrDims dims, GrTexRect* rectOut);
// Whether a rectangle would fit now (changes nothing). A rectangle of a
// quarter of the sheet or more is answered from the free area alone.
bool GrTextureSheetCanFit(HGrTextureSheet sheet, GrDims dims);
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
bool GrTextureSheetIsFull(HGrTextureSheet sheet);
