// Font objects: the built-in font, range files (missing, broken, idle),
// measuring with mnemonics and band rendering with underlines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/gr/fnt/fntbuiltin.h"
#include "engine/gr/fnt/fntfont.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

class FontCoreTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IGrFontSetFrameTime(1000);
        m_font = IGrFontCreateBuiltIn();
    }
    void TearDown() override { m_font->DecRef(); }

    FontTextSize Measure(const std::u16string& text, uint32_t flags, unsigned* count,
                         uint32_t maxWidth = 0xFFFFFFFF)
    {
        return IGrFontMeasureText(m_font, text.data(), text.data() + text.size(), maxWidth, flags,
                                  count);
    }

    static void WriteBytes(const std::u16string& path, const uint8_t* data, size_t bytes)
    {
        const std::string narrow(path.begin(), path.end());
        FILE* f = fopen(narrow.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(data, 1, bytes, f);
        fclose(f);
    }

    // The coverage of the first band of a text laid out at its measured size.
    std::vector<uint8_t> RenderFirstBand(const std::u16string& t, uint32_t flags, FontDims* bd)
    {
        unsigned count = 0;
        const FontTextSize sz = Measure(t, flags, &count);
        const FontClipRect clip = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};
        CFontBand l;
        l.Init(float(sz.height), 0.0f, 0.0f, clip, sz.width, sz.height);
        FontRenderState st;
        IGrFontRenderBegin(&st, t.data());
        uint32_t top = 256, bottom = 0;
        FontBandWindow w;
        EXPECT_TRUE(IGrFontRenderBand(m_font, &l, 0, t.data() + t.size(), flags, &st, &top, &bottom,
                                      bd, &w));
        return std::vector<uint8_t>(l.Levels()[0], l.Levels()[0] + bd->x * bd->y);
    }

    CIGrFont* m_font = nullptr;
};

} // namespace

TEST_F(FontCoreTest, BuiltInFontMeasuresWithMnemonics)
{
    EXPECT_EQ(m_font->m_ranges.Count(), 1u);
    EXPECT_EQ(m_font->m_ranges[0]->termChar, 127u);
    unsigned count = 0;
    const FontTextSize ab = Measure(u"AB", 0, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ab.height, 21u);
    EXPECT_GT(ab.width, 20u);
    EXPECT_EQ(m_font->m_extraAdvance, 1u);
    EXPECT_EQ(m_font->m_spaceWidth, 6u);

    // The marking underscore takes no room but counts.
    FontTextSize s = Measure(u"A_B", FONT_TEXT_MNEMONIC, &count);
    EXPECT_EQ(s.width, ab.width);
    EXPECT_EQ(count, 3u);
    // A second underscore right after is drawn.
    s = Measure(u"A__B", FONT_TEXT_MNEMONIC, &count);
    EXPECT_GT(s.width, ab.width);
    EXPECT_EQ(count, 4u);

    // Characters without glyphs lay out as the replacement box; controls
    // such as a line feed, and space characters, as spaces.
    s = Measure(u"\u4e00\n\u4e01", 0, &count);
    EXPECT_EQ(IGrFontReplacementWidth(m_font), 10u);
    EXPECT_EQ(s.width, 2 * IGrFontReplacementWidth(m_font) + m_font->m_spaceWidth);
    s = Measure(u"\u00a0\u3000\u2009", 0, &count);
    EXPECT_EQ(s.width, 3 * m_font->m_spaceWidth);
    // A width below the first glyph fits nothing.
    s = Measure(u"W", 0, &count, 3);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(s.width, 0u);
}

TEST_F(FontCoreTest, MissingAndBrokenRangesShowTheReplacementBox)
{
    CGrTempDir dir;
    // Range file from the built-in glyphs of '!'..'~', offered for 0x121..0x17E.
    WriteBytes(dir.Path("good.rng"), FontBuiltInGlyphs, FONT_BUILTIN_BYTES);
    // Cut in the middle of the last glyph.
    WriteBytes(dir.Path("cut.rng"), FontBuiltInGlyphs, FONT_BUILTIN_BYTES - 3);
    IGrFontAddRange(m_font, 0x100, 0x110, dir.Path("missing.rng").c_str());
    IGrFontAddRange(m_font, 0x121, 0x17F, dir.Path("good.rng").c_str());
    IGrFontAddRange(m_font, 0x221, 0x27F, dir.Path("cut.rng").c_str());
    // Too many glyphs for its codes.
    IGrFontAddRange(m_font, 0x321, 0x330, dir.Path("good.rng").c_str());

    CGrLogCapture log;
    unsigned count = 0;
    const FontTextSize boxes = Measure(u"\u0101\u0102\u0222\u0322", 0, &count);
    EXPECT_EQ(boxes.width, 4 * IGrFontReplacementWidth(m_font));
    EXPECT_EQ(log.Count("Failed to load font range 0x100 - 0x110"), 1u);
    EXPECT_EQ(log.Count("Invalid font range 0x221 - 0x27f"), 1u);
    EXPECT_EQ(log.Count("Invalid font range 0x321 - 0x330"), 1u);
    EXPECT_EQ(log.Lines().size(), 3u);
    Measure(u"\u0101\u0222\u0322", 0, &count);
    EXPECT_EQ(log.Lines().size(), 3u); // tried once only
    EXPECT_EQ(m_font->m_ranges[1]->state, uint32_t(FONT_RANGE_FAILED));

    // The good range draws like the built-in one.
    unsigned a = 0, b = 0;
    EXPECT_EQ(Measure(u"\u0141\u0142", 0, &a).width, Measure(u"AB", 0, &b).width);
    EXPECT_EQ(m_font->m_ranges[2]->state, uint32_t(FONT_RANGE_LOADED));

    // Idle for five minutes and a millisecond: unloaded, then loaded again.
    IGrFontSetFrameTime(1000 + FONT_RANGE_IDLE_MS);
    IGrFontUnloadIdleRanges(m_font);
    EXPECT_EQ(m_font->m_ranges[2]->state, uint32_t(FONT_RANGE_LOADED));
    IGrFontSetFrameTime(1001 + FONT_RANGE_IDLE_MS);
    IGrFontUnloadIdleRanges(m_font);
    EXPECT_EQ(m_font->m_ranges[2]->state, uint32_t(FONT_RANGE_UNLOADED));
    EXPECT_EQ(m_font->m_ranges[0]->state, uint32_t(FONT_RANGE_IN_MEMORY));
    EXPECT_EQ(Measure(u"\u0141\u0142", 0, &a).width, Measure(u"AB", 0, &b).width);
    EXPECT_EQ(m_font->m_ranges[2]->state, uint32_t(FONT_RANGE_LOADED));
    EXPECT_EQ(m_font->m_dirty, 0u);
}

TEST_F(FontCoreTest, RendersBandsWithUnderlines)
{
    const std::u16string text = u"A_B";
    unsigned count = 0;
    const FontTextSize size = Measure(text, FONT_TEXT_MNEMONIC, &count);
    CFontBand layout;
    const FontClipRect clip = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};
    layout.Init(float(size.height), 0.0f, 0.0f, clip, size.width, size.height);
    FontRenderState state;
    IGrFontRenderBegin(&state, text.data());
    uint32_t minTop = 256, maxBottom = 0;
    FontDims band;
    FontBandWindow win;
    ASSERT_TRUE(IGrFontRenderBand(m_font, &layout, 0, text.data() + text.size(), FONT_TEXT_MNEMONIC,
                                  &state, &minTop, &maxBottom, &band, &win));
    EXPECT_EQ(minTop, 0u);
    EXPECT_EQ(maxBottom, 21u);
    const uint8_t* buf = layout.Levels()[0];
    // The last text row: a line under B only (its columns are right of A's).
    const uint8_t* last = buf + 20 * band.x;
    unsigned lit = 0, firstLit = band.x;
    for (unsigned x = 0; x < band.x; ++x) {
        if (last[x] == 255) {
            ++lit;
            firstLit = std::min(firstLit, x);
        }
    }
    EXPECT_GT(lit, 5u);
    EXPECT_GT(firstLit, 8u);
    EXPECT_FALSE(IGrFontRenderBand(m_font, &layout, 1, text.data() + text.size(),
                                   FONT_TEXT_MNEMONIC, &state, &minTop, &maxBottom, &band, &win));

    // Without the mnemonic flag nothing is underlined on that row... unless asked.
    IGrFontRenderBegin(&state, text.data());
    IGrFontRenderBand(m_font, &layout, 0, text.data() + text.size(), FONT_TEXT_UNDERLINE, &state,
                      &minTop, &maxBottom, &band, &win);
    EXPECT_EQ(buf[20 * band.x + 1], 255);

    // A doubled underscore is drawn as one and underlines nothing: the same
    // image as the text without the mnemonic flag.
    auto render = [&](const std::u16string& t, uint32_t flags) {
        FontDims bd;
        const std::vector<uint8_t> levels = RenderFirstBand(t, flags, &bd);
        return levels;
    };
    EXPECT_EQ(render(u"A__B", FONT_TEXT_MNEMONIC), render(u"A_B", 0));
    EXPECT_NE(render(u"A_B", FONT_TEXT_MNEMONIC), render(u"AB", 0));
}

// A character without a glyph draws an outlined box where it stands, never
// a gap; a blank character draws nothing.
TEST_F(FontCoreTest, MissingGlyphsDrawTheReplacementBox)
{
    auto render = [&](const std::u16string& t) {
        unsigned count = 0;
        const FontTextSize sz = Measure(t, 0, &count);
        FontDims bd;
        const std::vector<uint8_t> levels = RenderFirstBand(t, 0, &bd);
        std::vector<std::string> rows;
        for (uint32_t y = 0; y < std::min(bd.y, sz.height); ++y) {
            std::string row;
            for (uint32_t x = 0; x < std::min(bd.x, sz.width); ++x)
                row += levels[y * bd.x + x] ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    };
    // Cell 21: rows 6 to 15, columns 1 to 8 of the box's 10 (the band
    // starts one column left of the pen).
    const std::vector<std::string> box = render(u"\u00fc");
    ASSERT_EQ(box.size(), 21u);
    for (unsigned y = 0; y < 21; ++y) {
        std::string expected(10, '.');
        if (y == 6 || y == 15)
            expected.replace(2, 8, 8, '#');
        else if (y > 6 && y < 15)
            expected[2] = expected[9] = '#';
        EXPECT_EQ(box[y], expected) << "row " << y;
    }
    for (const std::string& row : render(u"\u00a0\t\u3000"))
        EXPECT_EQ(row.find('#'), std::string::npos);
}
