// Converting and blitting pixels between formats: a registry of converters,
// one per (destination format, source format, blit flags), filled before main
// by static objects and only read afterwards; whole-level blits and
// rectangle blits that keep the destination's mip chain consistent.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// Blit flags.
const uint32_t GR_BLT_BLEND = 1;               // blend the source over the destination by its alpha
const uint32_t GR_BLT_PRESERVE_DEST_ALPHA = 2; // write colour only
const uint32_t GR_BLT_PRESERVE_DEST_RGB = 4;   // write alpha only

// A blit handles fewer levels than this.
const uint32_t MAX_LEVEL_COUNT = 13;

// A rectangle in pixels, end exclusive.
struct ImgRect
{
    uint32_t x0, y0, x1, y1;
};

// One registration; the object links itself into the registry under its key
// when constructed and unlinks itself when destroyed. Registering one key
// twice is an assertion.
class CImgConverter
{
  public:
    CImgConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags);
    virtual ~CImgConverter();
    CImgConverter(const CImgConverter&) = delete;
    CImgConverter& operator=(const CImgConverter&) = delete;

    // Converts a rectangle of dims->x by dims->y pixels. dest and source are
    // its first pixel (or first 4 x 4 block); pitches are bytes from one row
    // (row of blocks) to the next; palettes are set only for "P 8" and
    // destInverse only for a "P 8" destination (65,537 bytes, see imgpal.h).
    virtual void Convert(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                         int32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                         int32_t sourcePitch, const ImgDims* dims) const = 0;

    uint32_t m_destFormat;
    uint32_t m_sourceFormat;
    uint32_t m_bltFlags;
    CHashLink m_hashLink; // in the registry, under the key's hash
};

typedef void (*ImgConvertProc)(uint8_t* dest, const uint32_t* destPalette,
                               const uint8_t* destInverse, int32_t destPitch, const uint8_t* source,
                               const uint32_t* sourcePalette, int32_t sourcePitch,
                               const ImgDims* dims);

// A registration served by a plain function.
class CImgConverterProc : public CImgConverter
{
  public:
    CImgConverterProc(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      ImgConvertProc proc)
        : CImgConverter(destFormat, sourceFormat, bltFlags), m_proc(proc)
    {
    }
    void Convert(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                 int32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                 int32_t sourcePitch, const ImgDims* dims) const override
    {
        m_proc(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims);
    }

  private:
    ImgConvertProc m_proc;
};

// The converter registered for exactly these three values, or null.
const CImgConverter* ImgBltFindConverter(uint32_t destFormat, uint32_t sourceFormat,
                                         uint32_t bltFlags);

// Picks one converter, or two through an "ARGB 8888" image; the same format
// with different palettes and no blending is always remapped in two passes.
// False when the registry holds no way between the two formats with these
// flags (the formats of files decide it: the caller refuses the blit).
bool ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      bool palettesEqual, const CImgConverter** passOne,
                      const CImgConverter** passTwo);

// As ImgBltFindPasses for a blit the caller knows is possible: no way is an
// assertion.
void ImgBltSelectPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                        bool palettesEqual, const CImgConverter** passOne,
                        const CImgConverter** passTwo);

// Default pitch of each level (rows of blocks for compressed formats).
void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, int32_t* pitches);

// Converts levels whole levels of two images of the same level-0 dims.
// Pitch arrays may be null (default pitches); passesUsed may be null.
void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
            const int32_t* destPitches, const uint8_t* const* sourceBits,
            const uint32_t* sourcePalette, uint32_t sourceFormat, const int32_t* sourcePitches,
            const ImgDims& dims, uint32_t levels, uint32_t bltFlags, uint32_t* passesUsed);

// Copies the level-0 rectangle sourceRect of the source to destPos in the
// destination and keeps the destination's first levels a mip chain of its
// level 0: whole pixels are copied from the source's own levels, partial
// ones rebuilt by mip filtering.
void ImgBltRect(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                const ImgDims& destPos, const ImgDims& destDims, const int32_t* destPitches,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, const ImgRect& sourceRect, const ImgDims& sourceDims,
                const int32_t* sourcePitches, uint32_t levels, uint32_t bltFlags,
                uint32_t* passesUsed);

// Recomputes a rectangle of one level (in block units of that level) from
// the level above with the format's mip filter.
void ImgBltRebuildRect(uint8_t* const* destBits, uint32_t format, const ImgDims& destDims,
                       const int32_t* pitches, const ImgDims& blockSize, uint32_t bytesPerBlock,
                       const ImgRect& rect, uint32_t level);
