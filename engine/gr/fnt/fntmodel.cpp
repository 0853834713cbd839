// Font handles and text models: a text is measured, rendered band by band,
// converted into 16-bit pages with the font's colour ramp, the pages placed
// on the shared font sheets, and shown as a model of one quad per band.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/fnt/fntfont.h"
#include "engine/gr/fnt/fntsheets.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexint.h"

namespace {

// Text pages are 16-bit ARGB 4:4:4:4 with one level.
const unsigned FONT_PAGE_FORMAT = GR_FORMAT_ARGB4444;
const uint32_t FONT_PAGE_BYTES = 2;
const unsigned FONT_MODEL_SORT_GROUP = 6;
// Modulated by the material's constant colour and alpha.
const uint32_t FONT_LAYER_FLAGS = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT |
                                  GR_TEXFLAG_ARG_ALPHA_CONSTANT | 0x80 | 0x100;
// A frame is heavy above this count; exactly 50 builds still make a light one.
const uint32_t FONT_HEAVY_FRAME_BUILDS = 50;
const uint32_t FONT_PRESSURE_LIMIT = 800;
const uint32_t FONT_PRESSURE_QUIET_MS = 100;

// Counts GrFontBuildModel calls since the last frame step; direct calls of IGrFontBuildModel are
// not included.
uint32_t s_frameBuilds;
// Rises by one on a heavy frame and falls by one on a light one, down to 0.
uint32_t s_heavyFrames;
uint32_t s_pressure;

CIGrFont* FontFromHandle(HGrFont font)
{
    return static_cast<CIGrFont*>(HandleLookup(font, HANDLE_KEY_GR_FONT));
}

HGrFont MakeFontHandle(CIGrFont* font)
{
    HGrFont handle = HandleCreate<HGrFont>(font, "HGrFont", HANDLE_KEY_GR_FONT);
    // The creator's reference is dropped only once the handle exists; the other way round the font
    // would be freed before it got a handle.
    font->DecRef();
    return handle;
}

// The common checks of measuring and building; a failed one is logged and
// the call does nothing.
CIGrFont* CheckTextCall(HGrFont font, const char16_t* text, float height)
{
    CIGrFont* ptr = FontFromHandle(font);
    if (!ptr) {
        LOG_AT(3, "Font call without a font: %s", "fontPtr");
        return nullptr;
    }
    if (!text) {
        LOG_AT(3, "Font call without a text: %s", "text");
        return nullptr;
    }
    // Written as a negated comparison so that a height that is not a number fails too.
    // GrFontMeasure divides by the height.
    if (!(height > 0.0f)) {
        LOG_AT(3, "Font call with a height of %g: %s", double(height), "height > 0");
        return nullptr;
    }
    return ptr;
}

// A page lives first as pixels in memory, then as a texture with its rectangle on a sheet.
struct FontPage
{
    std::vector<uint8_t> pixels;
    GrDims dims;
    GrTexRect rect;
    // One reference held by the page, or null while nothing is placed; ReleasePages drops it.
    CIGrTexture* texture;
};

void ReleasePages(std::vector<FontPage>* pages)
{
    for (FontPage& page : *pages) {
        if (page.texture)
            page.texture->DecRef();
        page.texture = nullptr;
    }
}

} // namespace

// Runs in fixed stages: measure, lay out pages, render and convert bands, place pages on sheets,
// build geometry, then wrap each page in a material and a geoset. The same measured size goes to
// the band layout and to the geometry, which keeps quads and rendered bands in step.
CIGrModel* IGrFontBuildModel(CIGrFont* font, const char16_t* text, const char16_t* end,
                             float height, const GrVec3& position, const GrRect& clip,
                             uint32_t color, uint32_t flags)
{
    const FontTextSize size = IGrFontMeasureText(font, text, end, 0xFFFFFFFF, flags, nullptr);
    const FontClipRect fontClip = {clip.x0, clip.y0, clip.x1, clip.y1};
    CFontBand layout;
    layout.Init(height, position.x, position.y, fontClip, size.width, size.height);
    uint32_t pageCount = 0, fullLevels = 0, lastLevels = 0;
    FontDims fullPage = {}, lastPage = {};
    layout.GetPageLayout(&pageCount, &fullPage, &lastPage, &fullLevels, &lastLevels);

    std::vector<FontPage> pages(pageCount);
    for (uint32_t p = 0; p < pageCount; ++p) {
        const FontDims d = p + 1 == pageCount ? lastPage : fullPage;
        pages[p].dims = {d.x, d.y};
        pages[p].pixels.assign(size_t(d.x) * d.y * FONT_PAGE_BYTES, 0);
        pages[p].texture = nullptr;
    }

    FontSetColorCallback(GrFontConvertColor);
    const uint8_t* lv = font->m_levels;
    const uint8_t alphaLevels[2] = {lv[FONT_LEVEL_ALPHA_START], lv[FONT_LEVEL_ALPHA_FULL]};
    const uint8_t colorLevels[2] = {lv[FONT_LEVEL_COLOR], lv[FONT_LEVEL_HIGHLIGHT]};
    const uint32_t* ramp = FontGetRamp(FONT_PAGE_FORMAT, color, alphaLevels, colorLevels);

    FontRenderState state;
    IGrFontRenderBegin(&state, text);
    // The bounds start inverted, so a text that draws nothing leaves maxBottom no greater than
    // minTop and rows becomes 0 below.
    uint32_t minTop = FONT_MAX_CY, maxBottom = 0, bands = 0;
    FontDims bandSize;
    FontBandWindow window;
    // The state carries text position and pen from one band to the next, so bands have to be
    // rendered in order from 0.
    while (IGrFontRenderBand(font, &layout, bands, end, flags, &state, &minTop, &maxBottom,
                             &bandSize, &window)) {
        uint32_t page = 0;
        FontDims at = {};
        layout.GetBandPlace(bands, &page, &at);
        // Stops before a band beyond the allocated pages is written. Such a band is not counted
        // either, so it gets no quad.
        if (page >= pageCount)
            break;
        uint8_t* dest[1] = {pages[page].pixels.data()};
        FontConvert(dest, at.x, at.y, pages[page].dims.x, layout.Levels(), bandSize, 1, flags, ramp,
                    FONT_PAGE_BYTES);
        ++bands;
    }

    // A single band needs only its own rows of the page.
    const uint32_t rows = maxBottom > minTop ? maxBottom - minTop : 0;
    // Rounds up to the next multiple of 4 above rows, which leaves at least one spare row: 13
    // gives 16, 12 also gives 16, and 0 gives 4.
    const uint32_t singleHeight = std::max((rows + 4) & ~3u, 4u);
    for (FontPage& page : pages) {
        GrDims placed = page.dims;
        if (bands < 2)
            placed.y = std::min(placed.y, singleHeight);
        void* bits[1] = {page.pixels.data()};
        page.texture =
            font->m_sheets->Alloc(placed, bits, FONT_PAGE_FORMAT, page.dims, 1, &page.rect);
        // The sheet has to be done with the pixels when Alloc returns, because they are freed
        // here, page by page, to keep memory low for long texts.
        page.pixels.clear();
        page.pixels.shrink_to_fit();
        if (!page.texture) {
            LOG_AT(2, "Text page of %u x %u does not fit a font sheet", placed.x, placed.y);
            // Pages placed earlier in this loop are given back as well, so a text is shown whole
            // or not at all.
            ReleasePages(&pages);
            return nullptr;
        }
    }

    TArray<FontBandVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> pageStarts;
    FontBuildBandGeometry(height, position.x, position.y, position.z, fontClip, size.width,
                          size.height, layout, bands, &vertices, &indices, &pageStarts);

    // Page coordinates onto the sheets, half a texel inside each quad.
    const float sheet = float(FONT_SHEET_SIZE);
    const float half = 0.5f / sheet;
    std::vector<CIGrIdObj*> geosets;
    std::vector<CIGrMaterial*> materials;
    uint32_t start = 0;
    bool failed = false;
    for (uint32_t p = 0; p < pageCount && !failed; ++p) {
        // Page p owns the vertices from start up to pageStarts[p + 1]. The maximum keeps the
        // unsigned stop - start from wrapping if that entry lies before start.
        const uint32_t stop = std::max(start, pageStarts[p + 1]);
        const FontPage& page = pages[p];
        for (uint32_t i = start; i < stop; ++i) {
            FontBandVertex& v = vertices[i];
            // Turns a page fraction into a sheet fraction. With u 0.5, a page 256 wide and x0 128
            // the texel is 256, then divided by the sheet size. The full page size is used even
            // when a shorter height was placed, because the geometry knows nothing of that trim.
            v.u = (v.u * float(page.dims.x) + float(page.rect.x0)) / sheet;
            v.v = (v.v * float(page.dims.y) + float(page.rect.y0)) / sheet;
            // Vertices come in fours: corners 0 and 2 move right and corners 1 and 3 move left.
            v.u += (i % 4 == 0 || i % 4 == 2) ? half : -half;
            v.v += half;
        }
        // A page without visible quads gets no submodel.
        if (stop == start)
            continue;
        HGrTexture texture = IGrTextureMakeHandle(page.texture);
        const unsigned op = GR_TEXOP_BLEND_ALPHA;
        const uint32_t layerFlags = FONT_LAYER_FLAGS;
        CIGrMaterial* material = IGrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr,
                                                   GR_MATERIAL_FLAGS_SCREEN, 0);
        // The handle serves only the create call above and is closed whether or not that
        // succeeded.
        HandleClose(texture);
        // Four vertices go with six indices. A page with vertices 8 to 19 passes 12 vertices and
        // 18 indices, starting at index 12.
        CIGrGeoset* geoset =
            IGrGeosetCreate(stop - start, GR_FVF_POSITION_TEX1, vertices.Ptr() + start,
                            (stop - start) / 4 * 6, indices.Ptr() + start / 4 * 6, 0);
        // Whichever of the two was created is released here, since it has not joined the lists;
        // those of earlier pages are released by the loops at the end.
        if (!material || !geoset) {
            if (material)
                material->DecRef();
            if (geoset)
                geoset->DecRef();
            failed = true;
            break;
        }
        materials.push_back(material);
        geosets.push_back(geoset);
        start = stop;
    }
    ReleasePages(&pages);

    CIGrModel* model = nullptr;
    // A text that yields no quads, for example one with no bands, also ends with a null model.
    if (!failed && !geosets.empty()) {
        model = IGrModelCreate(unsigned(geosets.size()), geosets.data(), materials.data(), nullptr,
                               nullptr);
        IGrModelSetGroup(model, FONT_MODEL_SORT_GROUP);
        IGrModelResetTransform(model, 0);
    }
    // The local references go on success and failure alike, and only after the model has been
    // created from them.
    for (CIGrIdObj* geoset : geosets)
        geoset->DecRef();
    for (CIGrMaterial* material : materials)
        material->DecRef();
    return model;
}

// ---------------------------------------------------------------------------
// Public calls

HGrFont GrFontCreate(bool autoLevels, GrDims cellSize)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return MakeFontHandle(IGrFontCreate(autoLevels, cellSize.x, cellSize.y));
}

HGrFont GrFontCreateBuiltIn()
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return MakeFontHandle(IGrFontCreateBuiltIn());
}

void GrFontAddRange(HGrFont font, char16_t firstChar, char16_t termChar, const char16_t* fileName)
{
    CIGrFont* ptr = FontFromHandle(font);
    if (!ptr || !fileName) {
        LOG_AT(3, "Font range 0x%x - 0x%x without a font or a file name", unsigned(firstChar),
               unsigned(termChar));
        return;
    }
    IGrFontAddRange(ptr, firstChar, termChar, fileName);
}

void GrFontGetCellSize(GrDims* sizeOut, HGrFont font)
{
    // A handle without a font gives 0 x 0, so the output is written in either case.
    CIGrFont* ptr = FontFromHandle(font);
    *sizeOut = ptr ? GrDims{ptr->m_cellWidth, ptr->m_cellHeight} : GrDims{0, 0};
}

void GrFontMeasure(HGrFont font, const char16_t* text, unsigned count, float maxWidth, float height,
                   uint32_t flags, unsigned* charsOut, float* widthOut)
{
    CIGrFont* ptr = CheckTextCall(font, text, height);
    // A failed check leaves both outputs as they were, so callers should set them beforehand.
    if (!ptr)
        return;
    if (!charsOut && !widthOut) {
        LOG_AT(3, "Font measure without an output: %s", "chars || width");
        return;
    }
    // The width limit in the font's pixels; beyond 32 bits it is no limit.
    const double limit =
        std::trunc(double(maxWidth) * double(ptr->m_cellHeight) / double(height) + 0.5);
    // A maxWidth of 50 at height 10 with a cell height of 21 gives 105 font pixels. The range
    // tests come before the cast because converting a double outside the 32-bit range is
    // undefined.
    uint32_t maxPixels;
    if (limit >= 4294967296.0)
        maxPixels = 0xFFFFFFFF;
    else if (limit >= 0.0)
        maxPixels = uint32_t(limit);
    else
        maxPixels = 0; // negative or not a number
    unsigned chars = 0;
    const FontTextSize size = IGrFontMeasureText(ptr, text, text + count, maxPixels, flags, &chars);
    if (charsOut)
        *charsOut = chars;
    // Scales back from font pixels to the caller's units: 105 wide and 21 high at height 10 gives
    // 50. A measured height of 0 gives width 0 instead of a division by zero.
    if (widthOut)
        *widthOut =
            size.height ? float(double(size.width) * double(height) / double(size.height)) : 0.0f;
}

HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, unsigned count, float height,
                          const GrVec3& position, const GrRect& clip, uint32_t color,
                          uint32_t flags)
{
    CIGrFont* ptr = CheckTextCall(font, text, height);
    if (!ptr)
        return nullptr;
    // Counted before the build, so builds that end without a model add to the pressure too.
    ++s_frameBuilds;
    CIGrModel* model =
        IGrFontBuildModel(ptr, text, text + count, height, position, clip, color, flags);
    return model ? IGrModelMakeHandle(model) : nullptr;
}

void IGrFontFrameUpdateAt(uint32_t nowMs)
{
    IGrPerfAddCounter(GR_COUNTER_FONT_SHEETS, IGrFontSheetsGetCount());
    const uint32_t builds = s_frameBuilds;
    if (builds > FONT_HEAVY_FRAME_BUILDS) {
        // A heavy frame adds its builds only if the heavy count is already above 0, so a single
        // burst costs nothing. Three frames of 60 builds leave the pressure at 0, 59 and 118, as
        // one is taken off at the end of a step.
        if (s_heavyFrames)
            s_pressure += builds;
        ++s_heavyFrames;
    } else {
        if (s_heavyFrames)
            --s_heavyFrames;
        s_pressure += builds;
    }
    s_frameBuilds = 0;
    // A stamp of 0 counts as no earlier frame, so the first step is not taken for a long gap. The
    // unsigned difference stays right when the millisecond clock wraps.
    const uint32_t previous = IGrFontGetFrameTime();
    if (s_pressure >= FONT_PRESSURE_LIMIT) {
        // Text models are meant to be built once and drawn often; a caller
        // that rebuilds them every frame only shows up here.
        s_pressure = 0;
    } else if (previous && nowMs - previous > FONT_PRESSURE_QUIET_MS) {
        // A gap of more than 100 ms between steps clears the pressure instead of letting it fall
        // by one.
        s_pressure = 0;
    } else if (s_pressure) {
        --s_pressure;
    }
    // Stored last, because the gap above needs the previous stamp. Range idle time is measured
    // against this value.
    IGrFontSetFrameTime(nowMs);
}

void GrFontFrameUpdate()
{
    IGrFontFrameUpdateAt(TimeGetMs());
}

// Clears the three counters but not the frame time, so the next step still measures its gap from
// the last one.
void IGrFontResetFrameStats()
{
    s_frameBuilds = s_heavyFrames = s_pressure = 0;
}

uint32_t IGrFontGetPressure()
{
    return s_pressure;
}

void GrFontUnloadIdleRanges()
{
    // Ages are taken from the stored frame time, not the clock, so ranges grow idle only while
    // frame steps keep running.
    for (unsigned i = 0; i < IGrFontGetCount(); ++i)
        IGrFontUnloadIdleRanges(IGrFontGetAt(i));
}
