// Font objects: glyph ranges, coverage levels, measuring and band rendering.
#include "engine/gr/fnt/fntfont.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/fnt/fntbuiltin.h"
#include "engine/gr/fnt/fntsheets.h"

namespace {

// Keeps fonts as lists of glyph ranges, reads range files on first lookup, and measures and draws
// text from them as 8-bit coverage. Lookups go through IGrFontFindGlyph, which loads the range and
// stamps its last use; IGrFontUnloadIdleRanges drops ranges left idle. New glyph data sets
// m_dirty, and levels, kerning profiles and spacing are recomputed before those glyphs are laid
// out. IGrFontRenderBegin resets a state that IGrFontRenderBand carries from band to band, with
// the same pen steps as IGrFontMeasureText. All fonts share the frame time and the s_fonts list.
uint32_t s_frameTime;
uint32_t s_fontSerial;
TArray<CIGrFont*> s_fonts;

// Starting levels of a font; IGrFontUpdateLevels recomputes those whose metric flag is set.
const uint8_t FONT_DEFAULT_LEVELS[FONT_LEVELS_COUNT] = {0, 255, 255, 255};

// The table's glyphs were read from data and are drawn with it, so both go together.
void FreeRangeData(FontRange* range)
{
    range->data.Clear();
    range->table.Clear();
}

// Inserts the glyphs of a checked range's data under first, first + 1, ...
void IndexRange(FontRange* range, unsigned index)
{
    const uint8_t* data = range->data.Ptr();
    const uint32_t bytes = range->data.Count();
    uint32_t offset = 0;
    uint32_t ch = range->first;
    // The data holds no character codes: a glyph's size leads to the next one, and codes count up
    // from first. The asserts rely on FontRangeCheck having passed for this data and room.
    while (offset < bytes) {
        FontGlyph g = {};
        offset += FontGlyphGetSize(data, offset, index, &g);
        ASSERT_MSG(offset <= bytes, "index <= fileBytes");
        ASSERT_MSG(ch < range->termChar, "ch < range.termChar");
        range->table.Insert(uint16_t(ch), g);
        ++ch;
    }
}

// termChar is exclusive: the 94 built-in glyphs from 33 give termChar 127, so 126 is the last
// character held.
bool RangeHolds(const FontRange* range, uint32_t ch)
{
    return range->first <= ch && ch < range->termChar;
}

// The advance of a character without a glyph: a space, or the box.
uint32_t MissingAdvance(const CIGrFont* font, uint32_t ch)
{
    // Measuring and rendering both take the width from here, so a missing character moves the pen
    // equally in both.
    return IGrFontIsBlankChar(ch) ? font->m_spaceWidth : IGrFontReplacementWidth(font);
}

// Draws the replacement box of a character placed at x: an outline one
// column in from each side, from about the height of capitals to the
// baseline.
void DrawReplacementBox(const CIGrFont* font, uint8_t* buf, uint32_t stride, int64_t x,
                        const FontBandWindow& win, uint32_t top, uint32_t bottom)
{
    // In a cell 21 high the box advance is 10, so the outline covers columns x + 1 to x + 8 and
    // rows 6 to 15. Row `top` of the text is row 0 of buf.
    const int64_t left = x + 1, right = x + int64_t(IGrFontReplacementWidth(font)) - 1;
    const uint32_t r0 = font->m_cellHeight * 3 / 10, r1 = font->m_cellHeight * 4 / 5;
    for (uint32_t row = std::max(r0, top); row < std::min(r1, bottom); ++row) {
        uint8_t* line = buf + size_t(row - top) * stride;
        const bool edge = row == r0 || row + 1 == r1;
        for (int64_t c = left; c < right; ++c) {
            // Between the top and bottom rows just the two side columns are drawn.
            if (!edge && c != left && c + 1 != right)
                continue;
            const int64_t column = c - win.left;
            if (c >= win.left && c < win.right && column < int64_t(stride))
                line[column] = 255;
        }
    }
}

} // namespace

// With autoLevels all metrics are derived from the glyphs; otherwise just the extra advance and
// the space width are. The font enters s_fonts as a plain pointer without a reference, so the list
// does not keep it alive and the destructor has to take it out.
CIGrFont::CIGrFont(bool autoLevels, uint32_t cellWidth, uint32_t cellHeight)
    : m_serial(++s_fontSerial), m_cellWidth(cellWidth), m_cellHeight(cellHeight),
      m_metricFlags(autoLevels ? 0xFFFFFFFF : FONT_METRIC_ADVANCE | FONT_METRIC_SPACE), m_ranges(4)
{
    memcpy(m_levels, FONT_DEFAULT_LEVELS, sizeof(m_levels));
    m_sheets = IGrFontSheetsAcquire();
    s_fonts.Push(this);
}

CIGrFont::~CIGrFont()
{
    // Drops the ramps of all fonts, not just those used with this one; they are built again on
    // demand.
    FontAgeRamps(1);
    IGrFontSheetsRelease(m_sheets);
    m_sheets = nullptr;
    for (unsigned i = 0; i < s_fonts.Count(); ++i) {
        if (s_fonts[i] == this) {
            s_fonts.RemoveAt(i);
            break;
        }
    }
    // The font owns its ranges, which were allocated when they were added.
    for (FontRange* range : Ranges())
        delete range;
    m_ranges.Clear();
}

// Blank characters without a glyph advance by m_spaceWidth and draw nothing; others without one
// get the replacement box. The list covers control codes, the no-break space, the Unicode space
// and format characters, the ideographic space and the byte order mark.
bool IGrFontIsBlankChar(uint32_t ch)
{
    return ch <= 0x20 || (ch >= 0x7F && ch <= 0xA0) || (ch >= 0x2000 && ch <= 0x200F) ||
           (ch >= 0x2028 && ch <= 0x202F) || (ch >= 0x205F && ch <= 0x206F) || ch == 0x3000 ||
           ch == 0xFEFF;
}

uint32_t IGrFontReplacementWidth(const CIGrFont* font)
{
    // The minimum of 4 leaves the box two columns, one for each side, after its margins.
    return std::max(4u, font->m_cellHeight / 2);
}

CIGrFont* IGrFontCreate(bool autoLevels, uint32_t cellWidth, uint32_t cellHeight)
{
    CIGrFont* font = new CIGrFont(autoLevels, cellWidth, cellHeight);
    // This reference belongs to the caller.
    font->IncRef();
    return font;
}

unsigned IGrFontGetCount()
{
    return s_fonts.Count();
}

// The index must be below IGrFontGetCount(), and it can change meaning once a font is destroyed.
CIGrFont* IGrFontGetAt(unsigned index)
{
    return s_fonts[index];
}

void IGrFontSetFrameTime(uint32_t ms)
{
    s_frameTime = ms;
}

uint32_t IGrFontGetFrameTime()
{
    return s_frameTime;
}

CIGrFont* IGrFontCreateBuiltIn()
{
    CIGrFont* font = IGrFontCreate(false, FONT_BUILTIN_CELL_X, FONT_BUILTIN_CELL_Y);
    IGrFontAddMemoryRange(font, uint16_t(FONT_BUILTIN_FIRST), FontBuiltInGlyphs,
                          FONT_BUILTIN_BYTES);
    return font;
}

// The end of the range is not passed in but found by walking the glyphs, so the data must be well
// formed and end exactly after a glyph. The FONT_RANGE_IN_MEMORY state keeps the range out of both
// file loading and idle unloading, as it has no file to come back from.
void IGrFontAddMemoryRange(CIGrFont* font, uint16_t first, const uint8_t* data, uint32_t bytes)
{
    FontRange* range = new FontRange;
    range->state = FONT_RANGE_IN_MEMORY;
    range->first = first;
    range->lastUse = s_frameTime;
    range->data.Assign(data, bytes);
    // The count before the push is the index this range is about to get.
    const unsigned index = font->m_ranges.Count();
    uint32_t offset = 0;
    uint32_t ch = first;
    while (offset < bytes) {
        FontGlyph g = {};
        offset += FontGlyphGetSize(range->data.Ptr(), offset, index, &g);
        ASSERT_MSG(offset <= bytes, "index <= sourceBytes");
        range->table.Insert(uint16_t(ch), g);
        ++ch;
    }
    range->termChar = uint16_t(ch);
    font->m_ranges.Push(range);
    font->m_dirty = 1;
}

// Nothing is read here; the file is opened when a character of the range is first looked up.
// termChar is exclusive.
void IGrFontAddRange(CIGrFont* font, uint16_t first, uint16_t termChar, const char16_t* fileName)
{
    FontRange* range = new FontRange;
    range->state = FONT_RANGE_PENDING;
    range->first = first;
    range->termChar = termChar;
    range->lastUse = s_frameTime;
    // The extra element keeps the terminating zero, which FileOpen needs.
    range->fileName.Assign(fileName, StrLen(fileName) + 1);
    range->table.SetMask(
        CFontGlyphTable::MaskFor(termChar > first ? uint32_t(termChar) - first + 1 : 1));
    font->m_ranges.Push(range);
    // Forgets the two remembered ranges, so the next lookup searches the whole list.
    font->m_current = font->m_previous = -1;
}

// Pending and unloaded ranges are read and end as loaded or failed. A failed range stays failed,
// so a bad file is not opened again on each lookup.
void IGrFontLoadRange(CIGrFont* font, unsigned index)
{
    FontRange* range = font->m_ranges[index];
    if (range->state == FONT_RANGE_PENDING || range->state == FONT_RANGE_UNLOADED) {
        unsigned error = 0;
        HFile file = FileOpen(range->fileName.Ptr(), FILE_OPEN_READ, &error);
        if (!file) {
            LOG_AT(2, "Failed to load font range 0x%x - 0x%x", range->first, range->termChar);
            range->state = FONT_RANGE_FAILED;
        } else {
            uint32_t bytes = 0;
            const auto* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
            uint32_t glyphs = 0;
            const uint32_t room =
                range->termChar > range->first ? range->termChar - range->first : 0;
            // The check comes before indexing because IndexRange meets bad data with asserts
            // alone.
            if (data && FontRangeCheck(data, bytes, room, &glyphs)) {
                range->data.Assign(data, bytes);
                IndexRange(range, index);
                range->state = FONT_RANGE_LOADED;
                font->m_dirty = 1;
            } else {
                LOG_AT(2, "Invalid font range 0x%x - 0x%x", range->first, range->termChar);
                range->state = FONT_RANGE_FAILED;
            }
            FileRelease(file, data);
            HandleClose(file);
        }
    }
    // Stamped even when nothing had to be loaded, which keeps a range in use from being unloaded
    // as idle.
    range->lastUse = s_frameTime;
}

// Returns null for a space, for a character outside the ranges and for one its range has no glyph
// for; callers then use the space width or the box. *data is set once a range holds the character,
// even if the glyph is missing.
const FontGlyph* IGrFontFindGlyph(CIGrFont* font, uint32_t ch, const uint8_t** data)
{
    if (ch == ' ')
        return nullptr;
    int found = -1;
    if (font->m_current >= 0 && RangeHolds(font->m_ranges[unsigned(font->m_current)], ch)) {
        found = font->m_current;
    } else if (font->m_previous >= 0 &&
               RangeHolds(font->m_ranges[unsigned(font->m_previous)], ch)) {
        // Two ranges are remembered, so text that switches back and forth between two scripts
        // avoids the search. Swapping keeps the one just left as m_previous.
        std::swap(font->m_current, font->m_previous);
        found = font->m_current;
    } else {
        // Where ranges overlap, the search takes the first one added.
        for (unsigned i = 0; i < font->m_ranges.Count(); ++i) {
            if (RangeHolds(font->m_ranges[i], ch)) {
                font->m_previous = font->m_current;
                font->m_current = int(i);
                found = int(i);
                break;
            }
        }
    }
    if (found < 0)
        return nullptr;
    IGrFontLoadRange(font, unsigned(found));
    // Glyphs loaded just now get their kerning profiles before they are laid out.
    if (font->m_dirty)
        IGrFontUpdateLevels(font);
    FontRange* range = font->m_ranges[unsigned(found)];
    *data = range->data.Ptr();
    return range->table.Find(ch);
}

// Recomputes levels over all ranges, then the profiles of all glyphs, since the kerning threshold
// depends on the levels. m_dirty is cleared first.
void IGrFontUpdateLevels(CIGrFont* font)
{
    font->m_dirty = 0;
    const uint32_t f = font->m_metricFlags;
    uint8_t* lv = font->m_levels;
    uint8_t& l0 = lv[FONT_LEVEL_ALPHA_START];
    uint8_t& l1 = lv[FONT_LEVEL_ALPHA_FULL];
    uint8_t& h0 = lv[FONT_LEVEL_COLOR];
    uint8_t& h1 = lv[FONT_LEVEL_HIGHLIGHT];
    if (f & 0xF) {
        // The colour level starts at the top because the ranges lower it by minimum; the two below
        // start at 0 because the ranges raise them by maximum.
        if (f & FONT_METRIC_COLOR_LEVEL)
            h0 = 255;
        if (f & FONT_METRIC_ALPHA_FULL)
            l1 = 0;
        if (f & FONT_METRIC_HIGHLIGHT_LEVEL)
            h1 = 0;
        uint32_t hist[FONT_HIST_VALUES];
        for (FontRange* range : font->Ranges()) {
            FontHistBuild(hist, range->data.Ptr(), range->data.Ptr() + range->data.Count());
            if (f & FONT_METRIC_COLOR_LEVEL)
                h0 = std::min(h0, FontHistPeak(hist, FontHistPercentile(hist, 1, 254, 50), 254));
            // Splits the values around the colour level without leaving 0 to 255: at h0 = 200 the
            // full alpha level comes from 1 to 199 and the highlight from 201 to 255.
            const uint8_t lo = h0 > 1 ? uint8_t(h0 - 1) : h0;
            const uint8_t hi = h0 < 255 ? uint8_t(h0 + 1) : h0;
            if (f & FONT_METRIC_ALPHA_START)
                l0 = 0;
            if (f & FONT_METRIC_ALPHA_FULL)
                l1 = std::max(l1, FontHistPercentile(hist, 1, lo, 90));
            if (f & FONT_METRIC_HIGHLIGHT_LEVEL)
                h1 = std::max(h1, FontHistPercentile(hist, hi, 255, 95));
        }
    }
    // Halfway between the two alpha levels, 127 for 0 and 255, taken before l1 is raised to l0.
    font->m_kernThreshold = uint8_t((uint32_t(l0) + l1) / 2);
    // Keeps both pairs in order, so that neither ramp section ends below its start.
    l1 = std::max(l0, l1);
    h1 = std::max(h0, h1);
    for (FontRange* range : font->Ranges()) {
        uint16_t code = 0;
        for (FontGlyph* g = range->table.Next(nullptr, &code); g; g = range->table.Next(g, &code))
            FontGlyphComputeProfile(g, range->data.Ptr(), font->m_cellHeight, font->m_kernThreshold,
                                    FontIsKernLetter(code));
    }
    // Both values round up: a cell 21 high gets an extra advance of 1 and a space of 6.
    if (f & FONT_METRIC_ADVANCE)
        font->m_extraAdvance = (font->m_cellHeight + 23) / 24;
    if (f & FONT_METRIC_SPACE)
        font->m_spaceWidth = (font->m_cellHeight + 3) / 4;
}

// Ranges from memory are skipped, as they could not be read again. Glyph and data pointers from
// IGrFontFindGlyph into an unloaded range must not be used afterwards.
void IGrFontUnloadIdleRanges(CIGrFont* font)
{
    for (FontRange* range : font->Ranges()) {
        if (range->state == FONT_RANGE_LOADED &&
            s_frameTime - range->lastUse > FONT_RANGE_IDLE_MS) {
            FreeRangeData(range);
            range->state = FONT_RANGE_UNLOADED;
        }
    }
}

// Returns the width of the characters that fit into maxWidth, with *count set to how many were
// taken. Mnemonic markers count as characters but add no width, and a marker is counted even if
// the character after it no longer fits. Stops at end or at a zero character.
FontTextSize IGrFontMeasureText(CIGrFont* font, const char16_t* text, const char16_t* end,
                                uint32_t maxWidth, uint32_t flags, unsigned* count)
{
    if (count)
        *count = 0;
    if (font->m_dirty)
        IGrFontUpdateLevels(font);
    const uint32_t e = font->m_extraAdvance + ((flags & FONT_EFFECT_BOLD) ? 1 : 0);
    CFontPen pen;
    pen.Reset();
    // Starts true so that no extra advance is put in front of the first glyph.
    bool afterProfile = true;
    bool marked = false;
    uint32_t width = 0;
    for (const char16_t* p = text; p < end && *p; ++p) {
        // The first underscore is a marker; a second one right after it finds marked set and is
        // measured as a character.
        if (*p == u'_' && (flags & FONT_TEXT_MNEMONIC) && !marked) {
            marked = true;
            if (count)
                ++*count;
            continue;
        }
        const uint8_t* data = nullptr;
        const FontGlyph* g = IGrFontFindGlyph(font, *p, &data);
        uint32_t x;
        if (!g) {
            const uint32_t advance = MissingAdvance(font, *p);
            x = pen.Space(advance) + advance;
            afterProfile = true;
        } else {
            const bool v = g->profile.valid != 0;
            // A glyph with a profile adds the extra advance itself, so it is put in front here
            // just when the glyph before had no profile.
            pen.Place(g->profile, v && !afterProfile ? e : 0, afterProfile);
            x = pen.Advance(g->profile, v ? e : ((flags & FONT_EFFECT_BOLD) ? 1 : 0));
            afterProfile = v;
        }
        if (x > maxWidth)
            break;
        if (count)
            ++*count;
        width = x;
        marked = false;
    }
    return {width, font->m_cellHeight};
}

// Call this before the first band; the bands then continue from the state in order.
void IGrFontRenderBegin(FontRenderState* state, const char16_t* text)
{
    state->pos = text;
    state->pen.Reset();
    state->afterProfile = true;
}

// Draws the part of the text that falls into band i and returns 0 when there is no such band.
// Bands must be drawn in ascending order with the same state, as each resumes where the one before
// left off. *minTop and *maxBottom are widened, not set, so the caller has to start them off.
int IGrFontRenderBand(CIGrFont* font, CFontBand* layout, uint32_t i, const char16_t* end,
                      uint32_t flags, FontRenderState* state, uint32_t* minTop, uint32_t* maxBottom,
                      FontDims* bandSize, FontBandWindow* window)
{
    int32_t nextLeft;
    if (!layout->GetBand(i, bandSize, window, &nextLeft))
        return 0;
    if (font->m_dirty)
        IGrFontUpdateLevels(font);
    const FontBandWindow win = *window;
    uint8_t* buf = layout->ClearBuffer(*bandSize);
    const uint32_t e = font->m_extraAdvance + ((flags & FONT_EFFECT_BOLD) ? 1 : 0);
    const uint32_t top = uint32_t(win.top);
    const uint32_t bottom = std::min(uint32_t(win.bottom), font->m_cellHeight);
    // Works on a copy, since characters past nextLeft must be met again by the next band.
    FontRenderState s = *state;
    bool prevMarking = false, marked = false;
    int64_t ulStart = -1;
    uint32_t ulLength = 0;
    for (; s.pos < end && *s.pos; ++s.pos) {
        const char16_t ch = *s.pos;
        if (ch == u'_' && (flags & FONT_TEXT_MNEMONIC) && !prevMarking) {
            // A marker does not save the state, so a band that resumes in front of it reads it
            // again along with its character.
            prevMarking = true;
            marked = true;
            continue;
        }
        if (ch == u'_' && prevMarking)
            marked = false; // a doubled underscore is drawn and marks nothing
        prevMarking = false;
        const uint8_t* data = nullptr;
        const FontGlyph* g = IGrFontFindGlyph(font, ch, &data);
        int64_t x;
        if (g) {
            const bool v = g->profile.valid != 0;
            x = s.pen.Place(g->profile, v && !s.afterProfile ? e : 0, s.afterProfile);
            if (x + int64_t(font->m_cellWidth) > win.left && x < win.right) {
                // A glyph at x = 250 in a window from 254 skips its first 4 columns and lands in
                // buffer column 0.
                const uint32_t skip = uint32_t(std::max<int64_t>(0, win.left - x));
                const int64_t column = x + skip - win.left;
                const FontBlitClip clip = {skip, top, uint32_t(win.right - x), bottom};
                FontGlyphBlit(*g, buf + column, data, bandSize->x, clip);
                // Keeps the first marked glyph of the band; later marks do not move the underline.
                if (marked && ulStart < 0) {
                    ulStart = column;
                    ulLength = FontGlyphGetDims(*g, data).width;
                }
            }
            x = s.pen.Advance(g->profile, v ? e : ((flags & FONT_EFFECT_BOLD) ? 1 : 0));
            s.afterProfile = v;
        } else {
            x = s.pen.Space(MissingAdvance(font, ch));
            if (!IGrFontIsBlankChar(ch))
                DrawReplacementBox(font, buf, bandSize->x, x, win, top, bottom);
            s.afterProfile = true;
        }
        marked = false;
        // With nextLeft at 254, a glyph ending at 250 is finished, while one ending at 260 is
        // drawn again by the next band, whose window starts at 254.
        if (x <= nextLeft) {
            *state = s;
            ++state->pos;
        }
        if (x >= win.right)
            break;
    }
    const uint32_t rowBytes = std::min<uint32_t>(bandSize->x, uint32_t(std::max(win.right, 0)));
    // Without visible rows there is no last row, and bottom - top - 1 would wrap.
    if (bottom > top) {
        uint8_t* lastRow = buf + size_t(bottom - top - 1) * bandSize->x;
        // A full underline covers the same row, so the mnemonic one is left out.
        if (ulStart >= 0 && !(flags & FONT_TEXT_UNDERLINE)) {
            const int64_t room = std::min<int64_t>(int64_t(bandSize->x), win.right) - ulStart;
            memset(lastRow + ulStart, 255,
                   size_t(std::max<int64_t>(0, std::min<int64_t>(ulLength, room))));
        }
        if (flags & FONT_TEXT_UNDERLINE)
            memset(lastRow, 255, rowBytes);
        if (flags & FONT_TEXT_STRIKE)
            memset(buf + size_t((bottom - top) / 2) * bandSize->x, 255, rowBytes);
    }
    *minTop = std::min(*minTop, top);
    *maxBottom = std::max(*maxBottom, bottom);
    return 1;
}
