// Glyph cache: the band layout of a text image (clip window, band buffers with
// their levels, pages), colour ramps with their cache, the effect converters
// that turn band coverage into page pixels, and the band quads.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

const uint32_t FONT_MAX_CX = 256;
const uint32_t FONT_MAX_CY = 256;

// Text effects that pick a converter (the values of the public text flags).
const uint32_t FONT_EFFECT_BOLD = 0x1;
const uint32_t FONT_EFFECT_INVERSE = 0x4;
const uint32_t FONT_EFFECT_OUTLINE = 0x8;
const uint32_t FONT_EFFECT_SHADOW = 0x10;
const uint32_t FONT_EFFECT_SHADOW_REVERSE = 0x20;
const uint32_t FONT_EFFECT_SOFT_SHADOW = 0x40;
const uint32_t FONT_EFFECT_MASK = 0x7D;

const uint32_t FONT_RAMP_NORMAL = 0;
const uint32_t FONT_RAMP_BLENDED_BLACK = 256;
const uint32_t FONT_RAMP_COUNT = 17;
const uint32_t FONT_RAMP_MAX_AGE = 6000;

struct FontDims
{
    uint32_t x;
    uint32_t y;
};

struct FontClipRect
{
    float x0, y0, x1, y1;
};

// A band's clip window in text pixels; the first band may start at -1.
struct FontBandWindow
{
    int32_t left, top, right, bottom;
};

class CFontBand
{
  public:
    void Init(float worldHeight, float x, float y, const FontClipRect& clip, uint32_t textWidth,
              uint32_t textHeight);
    uint32_t Resize(bool levels);
    int GetBand(uint32_t i, FontDims* bandSize, FontBandWindow* window, int32_t* nextLeft) const;
    uint32_t GetPageLayout(uint32_t* pageCount, FontDims* fullPage, FontDims* lastPage,
                           uint32_t* fullLevels, uint32_t* lastLevels) const;
    void GetBandPlace(uint32_t i, uint32_t* page, FontDims* position) const;
    uint8_t* ClearBuffer(const FontDims& bandSize);
    uint8_t* const* Levels() const { return m_levels.Ptr(); }
    uint32_t LevelCount() const { return m_levelCount; }
    FontDims BandDims() const { return m_bandDims; }
    // The text window: left, top, right, bottom (right and bottom exclusive).
    uint32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;

  private:
    FontDims m_bandDims = {4, 4};
    TArray<uint8_t> m_buffer;
    TArray<uint8_t*> m_levels;
    uint32_t m_levelCount = 0;
};

// Colour callback: (pixel format, 0xAARRGGBB) -> pixel value.
typedef uint32_t (*FontColorProc)(uint32_t format, uint32_t color);
void FontSetColorCallback(FontColorProc callback);
// The colour callback of text pages: the image library's conversion of a
// 32-bit ARGB colour into `format`.
uint32_t GrFontConvertColor(uint32_t format, uint32_t color);
// The 17 x 256 ramp for (format, colour as 0xAARRGGBB, alpha levels
// {start, full}, colour levels {colour, highlight}); lives until aged out.
const uint32_t* FontGetRamp(uint32_t format, uint32_t color, const uint8_t alphaLevels[2],
                            const uint8_t colorLevels[2]);
// Ages every ramp by one frame (freeing those unused for too long), or frees
// every ramp when `all` is set.
void FontAgeRamps(int all);
unsigned FontRampCount();

class CFontConverter
{
  public:
    constexpr CFontConverter(uint32_t pixelBytes, uint32_t effect)
        : m_pixelBytes(pixelBytes), m_effect(effect)
    {
    }
    virtual void Convert(uint8_t* dest, uint32_t destStride, const uint8_t* coverage,
                         const FontDims& size, const uint32_t* ramp) const = 0;

    uint32_t m_pixelBytes;
    uint32_t m_effect;

  protected:
    ~CFontConverter() = default;
};

// The converter of (pixel size, effect); none when it does not exist.
const CFontConverter* FontFindConverter(uint32_t pixelBytes, uint32_t effect);
void FontConvert(uint8_t* const* destLevels, uint32_t x, uint32_t y, uint32_t destWidth,
                 uint8_t* const* bandLevels, const FontDims& bandSize, uint32_t levelCount,
                 uint32_t effects, const uint32_t* ramp, uint32_t pixelBytes);

struct FontBandVertex
{
    float x, y, z;
    float u, v;
};
void FontBuildBandGeometry(float worldHeight, float x, float y, float z, const FontClipRect& clip,
                           uint32_t textWidth, uint32_t textHeight, const CFontBand& layout,
                           uint32_t bandCount, TArray<FontBandVertex>* vertices,
                           TArray<uint16_t>* indices, TArray<uint32_t>* pageStarts);
