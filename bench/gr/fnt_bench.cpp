// Text images of 50 short lines with the built-in font: measuring, band
// rendering and conversion into 16-bit page pixels (the device-independent
// part of building text models), and a plain glyph decode.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/gr/fnt/fntbuiltin.h"
#include "engine/gr/fnt/fntfont.h"
#include "engine/gr/gr.h"

namespace {

// Times three parts of the text code: measuring and rendering lines into a page held in ordinary
// memory, building whole text models, and building the histogram table from the built-in glyph
// data. In the first, the measured size sets up the layout, and each rendered band is converted
// into the page before the next one is asked for. The second works through public handles and
// keeps releasing the models out of the measured time.
const unsigned TEXT_COUNT = 50;
const uint32_t PAGE_FORMAT_ARGB4444 = 2;

void BM_FontTextImages50(benchmark::State& st)
{
    CIGrFont* font = IGrFontCreateBuiltIn();
    std::vector<std::u16string> texts;
    // Letters repeat after 26 lines, so the 50 texts run from A to Z and then from A to X.
    for (unsigned i = 0; i < TEXT_COUNT; ++i)
        texts.push_back(u"Line " + std::u16string(1, char16_t(u'A' + i % 26)) +
                        u": the quick brown fox jumps over the lazy dog");
    const uint8_t alpha[2] = {0, 255}, color[2] = {255, 255};
    const uint32_t* ramp = FontGetRamp(PAGE_FORMAT_ARGB4444, 0xFFFFFFFF, alpha, color);
    std::vector<uint8_t> page(256 * 256 * 2);
    uint8_t* pageLevels[1] = {page.data()};
    // Bounds of 100,000 units each way lie far outside these lines, so clipping removes nothing.
    const FontClipRect clip = {-1e5f, -1e5f, 1e5f, 1e5f};
    for (auto _ : st) {
        for (const std::u16string& text : texts) {
            const char16_t* end = text.data() + text.size();
            const FontTextSize size =
                IGrFontMeasureText(font, text.data(), end, 0xFFFFFFFF, 0, nullptr);
            CFontBand layout;
            // The layout needs the measured width and height, so measuring has to come first.
            layout.Init(float(size.height), 0.0f, 0.0f, clip, size.width, size.height);
            FontRenderState state;
            IGrFontRenderBegin(&state, text.data());
            // The two row limits start at opposite extremes, ready to be narrowed as a running
            // minimum and maximum, and are set again for each text.
            uint32_t minTop = 256, maxBottom = 0, i = 0;
            FontDims band;
            FontBandWindow win;
            while (IGrFontRenderBand(font, &layout, i, end, 0, &state, &minTop, &maxBottom, &band,
                                     &win)) {
                uint32_t p;
                FontDims pos;
                layout.GetBandPlace(i, &p, &pos);
                // Row positions wrap at the page height, so a band at y = 260 starts at row 4. All
                // texts draw over the same page, which therefore never needs to grow.
                FontConvert(pageLevels, 0, pos.y % 256, 256, layout.Levels(), band, 1, 0, ramp, 2);
                ++i;
            }
            benchmark::DoNotOptimize(page.data());
        }
    }
    // This font was made as an internal object, not a handle, so its reference is dropped
    // directly.
    font->DecRef();
}
BENCHMARK(BM_FontTextImages50)->Unit(benchmark::kMicrosecond);

// Whole text models: pages placed on the font sheets, materials, geosets and
// the model, 50 a frame, released again (the sheets are reused).
void BM_FontBuildModels50(benchmark::State& st)
{
    HGrFont font = GrFontCreateBuiltIn();
    std::vector<std::u16string> texts;
    for (unsigned i = 0; i < TEXT_COUNT; ++i)
        texts.push_back(u"Line " + std::u16string(1, char16_t(u'A' + i % 26)) +
                        u": the quick brown fox jumps over the lazy dog");
    const GrRect clip = {-1e5f, -1e5f, 1e5f, 1e5f};
    std::vector<HGrModel> models(TEXT_COUNT);
    for (auto _ : st) {
        for (unsigned i = 0; i < TEXT_COUNT; ++i)
            models[i] = GrFontBuildModel(font, texts[i].data(), unsigned(texts[i].size()), 14.0f,
                                         GrVec3{0, float(i) * 16.0f, 0}, clip, 0xFFFFFFFF, 0);
        // The models are closed before the next iteration overwrites their handles, and the pause
        // keeps that cost out of the result.
        st.PauseTiming();
        for (HGrModel model : models)
            HandleClose(model);
        GrFontFrameUpdate();
        st.ResumeTiming();
    }
    HandleClose(font);
}
BENCHMARK(BM_FontBuildModels50)->Unit(benchmark::kMicrosecond);

void BM_FontDecodeBuiltIn(benchmark::State& st)
{
    uint32_t hist[FONT_HIST_VALUES];
    for (auto _ : st) {
        // The end pointer is one past the last glyph byte, so every iteration decodes the whole
        // built-in table.
        FontHistBuild(hist, FontBuiltInGlyphs, FontBuiltInGlyphs + FONT_BUILTIN_BYTES);
        benchmark::DoNotOptimize(hist);
    }
}
BENCHMARK(BM_FontDecodeBuiltIn)->Unit(benchmark::kMicrosecond);

} // namespace
