// Glyph cache: the coded glyph stream (4-bit units, run-length spans of
// coverage), the per-range glyph table, kerning profiles with the kerning pen,
// and coverage histograms. Coverage is one byte a pixel, 0 (no ink) to 255.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// The 16 coverage values a coded glyph can hold, by 4-bit level.
extern const uint8_t FONT_LEVELS[16];

const uint32_t FONT_GLYPH_MAX_DIM = 128;
const uint32_t FONT_KERN_ZONES = 4;
const uint32_t FONT_TABLE_MASK_DEFAULT = 2047;

struct FontKernProfile
{
    uint32_t left[FONT_KERN_ZONES];
    uint32_t width[FONT_KERN_ZONES];
    uint32_t valid;
};

struct FontGlyph
{
    uint32_t offset;
    FontKernProfile profile;
    uint32_t range;
    uint16_t character;
    uint32_t next;
};

// Reads one coded glyph. The data must have been checked (FontGlyphCheck);
// a stream that breaks the coding rules is a fatal check here.
class CFontRleReader
{
  public:
    void Open(const uint8_t* data);
    // 0 when no pixel is left; else the current pixel's value.
    int NextPixel(uint8_t* value);
    // 0 when no pixel is left; else the rest of the current span, whole.
    int NextSpan(uint8_t* value, uint32_t* count);
    // Steps over n pixels; 0 when the glyph ends first. 0xFFFFFFFF skips all.
    int Skip(uint32_t n);
    // The byte after the glyph.
    const uint8_t* End() const { return m_half ? m_pos + 1 : m_pos; }

    uint32_t Top() const { return m_top; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Type() const { return m_rleType; }

  private:
    uint32_t ReadNibble();
    uint32_t ReadShort();
    uint32_t ReadRun();
    void ReadSpan();

    const uint8_t* m_pos = nullptr;
    bool m_half = false;
    bool m_first = true;
    uint32_t m_top = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_remaining = 0;
    uint8_t m_value = 0;
    uint32_t m_spanCount = 0;
    uint32_t m_rleType = 0;
};

// Checks the coded glyph at data + offset against the `bytes` available
// without trusting it: a valid span type, spans that cover exactly
// width x height pixels and every nibble within the bytes. On success the
// glyph's byte size goes to *size.
bool FontGlyphCheck(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t* size);
// Checks a whole range: back-to-back glyphs using up exactly `bytes`, at most
// maxGlyphs of them. The glyph count goes to *glyphCount.
bool FontRangeCheck(const uint8_t* data, uint32_t bytes, uint32_t maxGlyphs, uint32_t* glyphCount);

// Stores offset and range index into the record and returns the glyph's size
// in bytes.
uint32_t FontGlyphGetSize(const uint8_t* data, uint32_t offset, uint32_t range, FontGlyph* glyph);
struct FontGlyphDims
{
    uint32_t top;
    uint32_t width;
    uint32_t height;
};
FontGlyphDims FontGlyphGetDims(const FontGlyph& glyph, const uint8_t* data);

// Clip of a glyph blit into a band buffer: columns cut off on the left, the
// first cell row the band holds, the columns available from the glyph's left
// edge and the cell rows the band holds (counted from the cell top).
struct FontBlitClip
{
    uint32_t leftSkip;
    uint32_t topRow;
    uint32_t rightLimit;
    uint32_t rowLimit;
};
// Draws the glyph with maximum blending; dest is band row 0 at the glyph's
// first drawn column.
void FontGlyphBlit(const FontGlyph& glyph, uint8_t* dest, const uint8_t* data, uint32_t destStride,
                   const FontBlitClip& clip);

// Letters for kerning: A-Z, a-z and U+00C0 to U+017F.
bool FontIsKernLetter(uint32_t ch);
void FontGlyphComputeProfile(FontGlyph* glyph, const uint8_t* data, uint32_t cellHeight,
                             uint8_t threshold, bool isLetter);

class CFontGlyphTable
{
  public:
    CFontGlyphTable() : m_records(4) {}

    void Insert(uint16_t code, const FontGlyph& glyph);
    FontGlyph* Find(uint32_t code);
    // The record after `previous` (or the first) with a non-zero code.
    FontGlyph* Next(const FontGlyph* previous, uint16_t* code);
    void SetMask(uint32_t mask) { m_mask = mask; }
    // The mask for a range of n characters: n - 1 rounded up to all ones.
    static uint32_t MaskFor(uint32_t n);
    uint32_t Mask() const { return m_mask; }
    unsigned Count() const { return m_records.Count(); }
    FontGlyph* Records() { return m_records.Ptr(); }
    void Clear() { m_records.Clear(); }

  private:
    TArray<FontGlyph> m_records;
    uint32_t m_mask = FONT_TABLE_MASK_DEFAULT;
};

// Kerning pen: pen x and the right edges of the cell's four zones.
class CFontPen
{
  public:
    void Reset() { Set(0); }
    void Set(uint32_t x);
    uint32_t Place(const FontKernProfile& profile, uint32_t extra, bool afterProfile);
    uint32_t Advance(const FontKernProfile& profile, uint32_t extra);
    uint32_t Space(uint32_t spaceWidth);
    uint32_t X() const { return m_x; }

  private:
    uint32_t m_x = 0;
    uint32_t m_edge[FONT_KERN_ZONES] = {0, 0, 0, 0};
};

const uint32_t FONT_HIST_VALUES = 256;
void FontHistBuild(uint32_t* histogram, const uint8_t* begin, const uint8_t* end);
uint8_t FontHistPeak(const uint32_t* histogram, uint8_t first, uint8_t last);
uint8_t FontHistPercentile(const uint32_t* histogram, uint8_t first, uint8_t last,
                           uint32_t percent);
