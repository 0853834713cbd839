// UI fonts: the table of font data by font set, scale level and font index,
// the graphics fonts built from it on first use, and the font set and UI
// scale changes that flush them.
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"
#include "engine/event/evtinput.h"

#include <algorithm>

namespace {

// Turns registered font data into graphics fonts on demand. FrFontAdd appends rows keyed by set,
// level and index, with file names and character ranges in flat side arrays. FrFontGet picks a row
// for the current set and scale, builds the font into s_cache and hands out duplicate handles.
// Changing the set or scale empties that cache, recomputes the screen scale and resolves the
// layout again. FrFontAdd does not flush, so a slot already filled keeps its font until the next
// flush.
struct FontData
{
    uint32_t set;
    int32_t level;
    uint32_t index;
    uint32_t renderFlags;
    GrDims extents;
    uint32_t fileCount;
    // Where the row's names start in s_names: fileCount zero-terminated strings, one after
    // another.
    uint32_t nameOffset;
    // Counts pairs, not values: the first range starts at s_ranges[2 * rangeIndex].
    uint32_t rangeIndex;
};

struct CacheSlot
{
    // Null until FrFontGet fills the slot. The slot owns this handle and FrFontFlush closes it.
    HGrFont font;
    uint32_t renderFlags;
    uint32_t height; // UI pixels
};

const uint32_t DEFAULT_FONT_HEIGHT = 14;

TArray<FontData> s_fonts;
TArray<char16_t> s_names;
TArray<uint32_t> s_ranges; // pairs {first, limit}
TArray<CacheSlot> s_cache;
// The set as requested; it may have no data, in which case ChooseLevel uses set 0.
uint32_t s_curSet;
// Negative levels shrink the UI by a tenth each and use the fonts of level 0.
int32_t s_curScale;

const FontData* Find(uint32_t set, int32_t level, uint32_t index)
{
    for (unsigned i = 0; i < s_fonts.Count(); ++i) {
        const FontData& d = s_fonts[i];
        if (d.set == set && d.level == level && d.index == index)
            return &d;
    }
    return nullptr;
}

// The number of scale levels of a set (0 when it has none).
unsigned LevelCount(uint32_t set)
{
    unsigned n = 0;
    // Takes the highest level plus one, so gaps count: rows for levels 0 and 2 give 3.
    for (unsigned i = 0; i < s_fonts.Count(); ++i) {
        if (s_fonts[i].set == set)
            n = std::max(n, unsigned(s_fonts[i].level) + 1);
    }
    return n;
}

unsigned FontCount(uint32_t set, int32_t level)
{
    unsigned n = 0;
    for (unsigned i = 0; i < s_fonts.Count(); ++i) {
        if (s_fonts[i].set == set && s_fonts[i].level == level)
            n = std::max(n, s_fonts[i].index + 1);
    }
    return n;
}

// The level list of a set and level: false when there is none.
bool ChooseLevel(uint32_t set, int32_t level, uint32_t* setOut, int32_t* levelOut)
{
    // A set without rows is replaced by set 0, then the level is clamped. With 3 levels, a request
    // for 4 gives 2 and one for -3 gives 0.
    unsigned levels = LevelCount(set);
    if (!levels) {
        set = 0;
        levels = LevelCount(0);
        if (!levels)
            return false;
    }
    *setOut = set;
    *levelOut = std::clamp(level, 0, int32_t(levels) - 1);
    return true;
}

// A height of 0 stands for a missing row, as FrFontAdd asserts that a row's height is non-zero.
uint32_t ExtentsHeight(uint32_t set, int32_t level, uint32_t index)
{
    const FontData* d = Find(set, level, index);
    return d ? d->extents.y : 0;
}

void FillSlot(CacheSlot* slot, const FontData& data)
{
    slot->renderFlags = data.renderFlags;
    // A row without files uses the built-in font and reports its declared height; with files the
    // height is the cell size of the font that was built.
    if (!data.fileCount) {
        slot->font = GrFontCreateBuiltIn();
        slot->height = data.extents.y;
        return;
    }
    slot->font = GrFontCreate(false, data.extents);
    const char16_t* name = s_names.Ptr() + data.nameOffset;
    for (unsigned f = 0; f < data.fileCount; ++f) {
        const unsigned len = StrLen(name);
        const uint32_t* range = s_ranges.Ptr() + 2 * (data.rangeIndex + f);
        // An empty name adds no range but is still stepped over, which keeps names and ranges in
        // step.
        if (len)
            GrFontAddRange(slot->font, char16_t(range[0]), char16_t(range[1]), name);
        name += len + 1;
    }
    GrDims cell{0, 0};
    GrFontGetCellSize(&cell, slot->font);
    slot->height = cell.y;
}

void ApplyScreen()
{
    const EventScreenSize screen = EventGetScreenSize();
    // Until the window has a real size, the scale is worked out for 1024 by 768. The scale must be
    // set before the rectangles are resolved from it.
    if (screen.width > 0 && screen.height > 0)
        FrRectComputeScale(unsigned(screen.width), unsigned(screen.height));
    else
        FrRectComputeScale(1024, 768);
    FrRectResolveAll();
}

float FontScale()
{
    return FrameGetUiScaleFactor();
}

} // namespace

void FrFontInstallHooks()
{
    FrGetPartHooks()->fontScale = FontScale;
}

void FrFontAdd(uint32_t fontSet, int32_t scaleLevel, uint32_t fontIndex, uint32_t renderFlags,
               GrDims extents, unsigned fileCount, const char16_t* const* fileNames,
               const uint32_t (*charRanges)[2])
{
    ASSERT_MSG(extents.y, "extents.y");
    ASSERT_MSG(!fileCount || fileNames, "!fileCount || filenames");
    ASSERT_MSG(!fileCount || charRanges, "!fileCount || charRange");
    ASSERT_MSG(scaleLevel >= 0, "scaleLevel >= 0");
    const FontData* existing = Find(fontSet, scaleLevel, fontIndex);
    ASSERT_MSG(!existing || !existing->extents.y, "data->fileCount == 0");
    // Built before the loop because the current counts are where this row's names and ranges will
    // start: 6 values in s_ranges make rangeIndex 3.
    FontData data{fontSet, scaleLevel,          fontIndex,       renderFlags,
                  extents, uint32_t(fileCount), s_names.Count(), s_ranges.Count() / 2};
    s_fonts.Push(data);
    for (unsigned f = 0; f < fileCount; ++f) {
        const char16_t* name = fileNames[f] ? fileNames[f] : u"";
        s_names.Append(name, StrLen(name));
        s_names.Push(0);
        s_ranges.Push(charRanges[f][0] & 0xFFFF);
        s_ranges.Push(charRanges[f][1] & 0xFFFF);
    }
}

void FrFontGet(uint32_t fontIndex, HGrFont* fontOut, float* heightOut, uint32_t* renderFlagsOut)
{
    if (fontIndex >= s_cache.Count() || !s_cache[fontIndex].font) {
        while (s_cache.Count() <= fontIndex)
            *s_cache.New() = CacheSlot{nullptr, 0, 0};
        uint32_t set;
        int32_t level;
        // Taken after the cache has grown; nothing below adds slots, so the reference stays good.
        CacheSlot& slot = s_cache[fontIndex];
        // With no font data at all, slot 0 gets the built-in font at the default height and other
        // slots get duplicates of it.
        if (!ChooseLevel(s_curSet, s_curScale, &set, &level)) {
            CacheSlot& first = s_cache[0];
            if (!first.font)
                first = CacheSlot{GrFontCreateBuiltIn(), 0, DEFAULT_FONT_HEIGHT};
            if (fontIndex)
                s_cache[fontIndex] =
                    CacheSlot{HGrFont(HandleDuplicate(first.font)), 0, first.height};
        } else {
            const unsigned count = FontCount(set, level);
            // An index past the end uses the last font, and a gap falls back to the next lower
            // index. With rows 0 and 2, a request for 5 gives 2 and one for 1 gives 0. As k never
            // exceeds fontIndex, slot k exists.
            uint32_t k = std::min(fontIndex, count ? count - 1 : 0);
            while (k && !ExtentsHeight(set, level, k))
                --k;
            const FontData* data = Find(set, level, k);
            ASSERT_MSG(data && data->extents.y, "(*fontDataArray)[fontDataIndex].height != 0");
            if (!s_cache[k].font)
                FillSlot(&s_cache[k], *data);
            if (k != fontIndex)
                slot = CacheSlot{HGrFont(HandleDuplicate(s_cache[k].font)), 0, s_cache[k].height};
        }
    }
    const CacheSlot& slot = s_cache[fontIndex];
    // The caller gets its own handle, separate from the one the cache closes on a flush.
    if (fontOut)
        *fontOut = HGrFont(HandleDuplicate(slot.font));
    if (heightOut)
        *heightOut = float(slot.height) * FrameGetPixelUnit();
    if (renderFlagsOut)
        *renderFlagsOut = slot.renderFlags;
}

void FrFontFlush()
{
    for (unsigned i = 0; i < s_cache.Count(); ++i) {
        if (s_cache[i].font)
            HandleClose(s_cache[i].font);
    }
    s_cache.Clear();
}

float FrameGetUiScaleFactor()
{
    ASSERT_MSG(s_curScale > -10, "s_curScale > -10");
    // Level -3 gives 0.7. The assertion above keeps the factor over zero, with -9 giving 0.1.
    if (s_curScale < 0)
        return 1 + 0.1f * float(s_curScale);
    uint32_t set, baseSet;
    int32_t level, baseLevel;
    if (!ChooseLevel(s_curSet, s_curScale, &set, &level) ||
        !ChooseLevel(0, 0, &baseSet, &baseLevel))
        return 1;
    const FontData* cur = Find(set, level, 0);
    const FontData* base = Find(baseSet, baseLevel, 0);
    if (!cur || !base || cur == base || !base->extents.y)
        return 1;
    // Font 0 of the current level is measured against font 0 of the base level: heights 21 and 14
    // give 1.5.
    return float(cur->extents.y) / float(base->extents.y);
}

void FrameSetUiScale(int32_t level)
{
    ASSERT_MSG(level > -10, "s_curScale > -10");
    // Stored before ApplyScreen, since the factor returned by FontScale depends on it.
    s_curScale = level;
    FrFontFlush();
    ApplyScreen();
}

int32_t FrameRefreshUiScale()
{
    return s_curScale;
}

bool FrameIsAutoUiScale()
{
    return false;
}

void FrameSetFontSet(uint32_t fontSet, uint32_t flags)
{
    // With the no-change flag the set, cache and layout stay as they are, but titles are still
    // decoded again and the message still goes out.
    if (!(flags & FRAME_FONTS_NO_CHANGE)) {
        s_curSet = fontSet;
        FrFontFlush();
        ApplyScreen();
    }
    FrNonClientRedecodeTitles();
    uint32_t rec[2] = {fontSet, (flags & FRAME_FONTS_FLAG) ? 1u : 0u};
    FrMsgBroadcast(FRAME_MSG_FONTS, rec, nullptr);
}

uint32_t FrameGetFontSet()
{
    return s_curSet;
}

// Drops the cached fonts and the rows and returns to set 0, level 0, without resolving the layout
// again.
void FrFontResetTable()
{
    FrFontFlush();
    s_fonts.Clear();
    s_names.Clear();
    s_ranges.Clear();
    s_curSet = 0;
    s_curScale = 0;
}
