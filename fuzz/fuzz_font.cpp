// Font range files: byte 0 gives the codes the range is offered for (1 to
// 256), the rest is the file. The range check decides; the font's loader
// must agree with it, each glyph must read back through the glyph reader to
// exactly its width x height pixels ending where the check said, and blits
// into a buffer of the glyph's size stay inside it. A loaded range is then
// measured and rendered band by band as text of all its characters.
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/fnt/fntfont.h"
#include "engine/gr/fnt/fntglyph.h"
#include "fuzz/fuzzcommon.h"

#include <string>
#include <vector>

namespace {

const uint16_t FONT_FUZZ_FIRST = 0x4E00;

void CheckGlyphs(const uint8_t* data, uint32_t bytes, uint32_t glyphs)
{
    uint32_t offset = 0;
    for (uint32_t n = 0; n < glyphs; ++n) {
        uint32_t checked = 0;
        FUZZ_CHECK(FontGlyphCheck(data, bytes, offset, &checked));
        FontGlyph glyph = {};
        const uint32_t size = FontGlyphGetSize(data, offset, 0, &glyph);
        FUZZ_CHECK(size == checked);
        CFontRleReader reader;
        reader.Open(data + offset);
        uint64_t pixels = 0;
        uint8_t value;
        while (reader.NextPixel(&value))
            ++pixels;
        FUZZ_CHECK(pixels == uint64_t(reader.Width()) * reader.Height());
        FUZZ_CHECK(reader.End() == data + offset + size);

        // A blit of the whole glyph, and one clipped on every side.
        const FontGlyphDims dims = FontGlyphGetDims(glyph, data);
        std::vector<uint8_t> cell(size_t(dims.width) * dims.height);
        const uint32_t bottom = dims.top + dims.height;
        FontGlyphBlit(glyph, cell.data(), data, dims.width, {0, dims.top, dims.width, bottom});
        if (dims.width > 2 && dims.height > 2)
            FontGlyphBlit(glyph, cell.data(), data, dims.width,
                          {1, dims.top + 1, dims.width - 1, bottom - 1});
        FontGlyphComputeProfile(&glyph, data, dims.top + dims.height, 128, true);
        offset += size;
    }
    FUZZ_CHECK(offset == bytes);
}

void MeasureAndRender(CIGrFont* font, const std::u16string& text)
{
    unsigned count = 0;
    const FontTextSize size = IGrFontMeasureText(font, text.data(), text.data() + text.size(), 0,
                                                 FONT_TEXT_UNDERLINE, &count);
    if (!size.width || !size.height)
        return;
    CFontBand layout;
    const FontClipRect clip = {-1e6f, -1e6f, 1e6f, 1e6f};
    layout.Init(float(size.height), 0.0f, 0.0f, clip, size.width, size.height);
    FontRenderState state;
    IGrFontRenderBegin(&state, text.data());
    uint32_t minTop = 256, maxBottom = 0;
    FontDims band;
    FontBandWindow window;
    for (uint32_t i = 0; i < 64; ++i)
        if (!IGrFontRenderBand(font, &layout, i, text.data() + text.size(), FONT_TEXT_UNDERLINE,
                               &state, &minTop, &maxBottom, &band, &window))
            break;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const uint32_t room = uint32_t(data[0]) + 1;
    const uint8_t* file = data + 1;
    const uint32_t bytes = uint32_t(size - 1);

    uint32_t glyphs = 0;
    const bool good = bytes && FontRangeCheck(file, bytes, room, &glyphs);
    if (good)
        CheckGlyphs(file, bytes, glyphs);

    // The font's loader reads the same file.
    const std::string path = FuzzWriteTemp("range", file, bytes);
    CIGrFont* font = IGrFontCreate(true, 24, 24);
    IGrFontAddRange(font, FONT_FUZZ_FIRST, uint16_t(FONT_FUZZ_FIRST + room),
                    FuzzSystemPath(path).c_str());
    IGrFontLoadRange(font, 0);
    if (bytes)
        FUZZ_CHECK(font->m_ranges[0]->state == (good ? FONT_RANGE_LOADED : FONT_RANGE_FAILED));
    if (good) {
        std::u16string text;
        for (uint32_t n = 0; n <= room && n < 64; ++n)
            text += char16_t(FONT_FUZZ_FIRST + n);
        text += u" _";
        MeasureAndRender(font, text);
    }
    font->DecRef();
    return 0;
}
