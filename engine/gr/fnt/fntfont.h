// The font object behind a font handle: a character cell, glyph ranges that
// load from range files on first use (checked while loading) and unload when
// idle, coverage levels derived from the glyphs, and the text layout that
// measures text and renders it band by band into coverage buffers.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grtypes.h"

const uint32_t FONT_METRIC_ALPHA_START = 0x1;
const uint32_t FONT_METRIC_ALPHA_FULL = 0x2;
const uint32_t FONT_METRIC_COLOR_LEVEL = 0x4;
const uint32_t FONT_METRIC_HIGHLIGHT_LEVEL = 0x8;
const uint32_t FONT_METRIC_ADVANCE = 0x10;
const uint32_t FONT_METRIC_SPACE = 0x20;

// Text flags of the layout (the values of the public text flags).
const uint32_t FONT_TEXT_MNEMONIC = 0x2;
const uint32_t FONT_TEXT_STRIKE = 0x80;
const uint32_t FONT_TEXT_UNDERLINE = 0x100;

enum EFontRangeState : uint32_t
{
    FONT_RANGE_LOADED = 0,
    FONT_RANGE_FAILED = 1,
    FONT_RANGE_PENDING = 2,
    FONT_RANGE_IN_MEMORY = 3,
    FONT_RANGE_UNLOADED = 4,
};

const uint32_t FONT_RANGE_IDLE_MS = 300000;

struct FontRange
{
    uint32_t state = FONT_RANGE_PENDING;
    TArray<char16_t> fileName;
    uint16_t first = 0;
    uint32_t lastUse = 0;
    uint16_t termChar = 0;
    TArray<uint8_t> data;
    CFontGlyphTable table;
};

enum EFontLevel
{
    FONT_LEVEL_ALPHA_START,
    FONT_LEVEL_ALPHA_FULL,
    FONT_LEVEL_COLOR,
    FONT_LEVEL_HIGHLIGHT,
    FONT_LEVELS_COUNT,
};

class CIGrFontSheets;

// Reference counted like every handle object; the last reference frees the
// cached colour ramps, drops the font's hold on the font sheets and takes
// the font out of the process's font list.
class CIGrFont : public CRefObj
{
  public:
    CIGrFont(bool autoLevels, uint32_t cellWidth, uint32_t cellHeight);
    ~CIGrFont() override;
    CIGrFont(const CIGrFont&) = delete;
    CIGrFont& operator=(const CIGrFont&) = delete;

    uint32_t m_dirty = 1;
    uint32_t m_serial = 0;
    int m_current = -1;
    int m_previous = -1;
    uint32_t m_cellWidth;
    uint32_t m_cellHeight;
    uint32_t m_metricFlags;
    uint8_t m_levels[FONT_LEVELS_COUNT];
    uint32_t m_extraAdvance = 0;
    uint32_t m_spaceWidth = 0;
    uint8_t m_kernThreshold = 0;
    TArray<FontRange*> m_ranges;
    CIGrFontSheets* m_sheets = nullptr;

    struct RangeList
    {
        FontRange** b;
        FontRange** e;
        FontRange** begin() const { return b; }
        FontRange** end() const { return e; }
    };
    RangeList Ranges() { return {m_ranges.Ptr(), m_ranges.Term()}; }
};

// The frame time stamp (milliseconds) that range use is measured against.
void IGrFontSetFrameTime(uint32_t ms);
uint32_t IGrFontGetFrameTime();

// A font with one reference for the caller (DecRef releases it).
CIGrFont* IGrFontCreate(bool autoLevels, uint32_t cellWidth, uint32_t cellHeight);
// The built-in font: cell 18 x 21, fixed levels, one in-memory range.
CIGrFont* IGrFontCreateBuiltIn();
// The live fonts, oldest first.
unsigned IGrFontGetCount();
CIGrFont* IGrFontGetAt(unsigned index);
void IGrFontAddMemoryRange(CIGrFont* font, uint16_t first, const uint8_t* data, uint32_t bytes);
void IGrFontAddRange(CIGrFont* font, uint16_t first, uint16_t termChar, const char16_t* fileName);
// Loads a pending or unloaded range; a file that cannot be read or whose
// glyphs do not add up leaves the range failed (its characters show the
// replacement box) with one log line.
void IGrFontLoadRange(CIGrFont* font, unsigned index);
// The glyph of ch and its range's coded data; none for a space or a
// character no loaded range holds. Such a character lays out as a space
// when it is blank (a control or a space character) and otherwise as the
// replacement box, an outline IGrFontReplacementWidth wide: never a gap.
const FontGlyph* IGrFontFindGlyph(CIGrFont* font, uint32_t ch, const uint8_t** data);
// Blank whatever the font: controls and the space characters.
bool IGrFontIsBlankChar(uint32_t ch);
uint32_t IGrFontReplacementWidth(const CIGrFont* font);
void IGrFontUpdateLevels(CIGrFont* font);
// Frees the loaded ranges unused for more than five minutes.
void IGrFontUnloadIdleRanges(CIGrFont* font);

struct FontTextSize
{
    uint32_t width;
    uint32_t height;
};
FontTextSize IGrFontMeasureText(CIGrFont* font, const char16_t* text, const char16_t* end,
                                uint32_t maxWidth, uint32_t flags, unsigned* count);

// Where the next band's layout resumes: text position and the whole pen.
struct FontRenderState
{
    const char16_t* pos;
    CFontPen pen;
    bool afterProfile;
};
void IGrFontRenderBegin(FontRenderState* state, const char16_t* text);
// Renders band i into the layout's buffer; 0 when band i does not exist.
int IGrFontRenderBand(CIGrFont* font, CFontBand* layout, uint32_t i, const char16_t* end,
                      uint32_t flags, FontRenderState* state, uint32_t* minTop, uint32_t* maxBottom,
                      FontDims* bandSize, FontBandWindow* window);

// ---------------------------------------------------------------------------
// Text models

class CIGrModel;
// The text model of text .. end: one submodel per page, one quad per band;
// one reference for the caller, none when its pages cannot be placed.
CIGrModel* IGrFontBuildModel(CIGrFont* font, const char16_t* text, const char16_t* end,
                             float height, const GrVec3& position, const GrRect& clip,
                             uint32_t color, uint32_t flags);
// The frame step at a given clock (GrFontFrameUpdate reads the clock).
void IGrFontFrameUpdateAt(uint32_t nowMs);
void IGrFontResetFrameStats();
uint32_t IGrFontGetPressure();
