// Coded glyphs, range checking, glyph tables, the kerning pen and histograms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/fnt/fntbuiltin.h"
#include "engine/gr/fnt/fntglyph.h"

namespace {

// Packs nibbles low half first.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& nibbles)
{
    std::vector<uint8_t> out((nibbles.size() + 1) / 2, 0);
    for (size_t i = 0; i < nibbles.size(); ++i)
        out[i / 2] |= uint8_t((nibbles[i] & 0xF) << (i % 2 ? 4 : 0));
    return out;
}

void PushShort(std::vector<uint8_t>* n, uint32_t v)
{
    if (v < 8) {
        n->push_back(uint8_t(v));
    } else {
        n->push_back(uint8_t((v & 7) | 8));
        n->push_back(uint8_t(v >> 3));
    }
}

// Header nibbles of a glyph.
std::vector<uint8_t> Header(uint32_t top, uint32_t width, uint32_t height, uint32_t type)
{
    std::vector<uint8_t> n;
    PushShort(&n, top);
    PushShort(&n, width - 1);
    PushShort(&n, height - 1);
    n.push_back(uint8_t(type));
    return n;
}

std::vector<uint8_t> Decode(const uint8_t* data, CFontRleReader* reader)
{
    reader->Open(data);
    std::vector<uint8_t> px;
    uint8_t v;
    while (reader->NextPixel(&v))
        px.push_back(v);
    return px;
}

} // namespace

TEST(FontGlyph, BuiltInBlockDecodesIntoNinetyFourGlyphs)
{
    uint32_t count = 0;
    ASSERT_TRUE(FontRangeCheck(FontBuiltInGlyphs, FONT_BUILTIN_BYTES, 1000, &count));
    EXPECT_EQ(count, FONT_BUILTIN_GLYPHS);
    // One glyph fewer than the data holds is a bad range.
    EXPECT_FALSE(FontRangeCheck(FontBuiltInGlyphs, FONT_BUILTIN_BYTES, 93, &count));

    uint32_t offset = 0, glyphs = 0;
    while (offset < FONT_BUILTIN_BYTES) {
        FontGlyph g = {};
        const uint32_t size = FontGlyphGetSize(FontBuiltInGlyphs, offset, 7, &g);
        EXPECT_EQ(g.offset, offset);
        EXPECT_EQ(g.range, 7u);
        const FontGlyphDims d = FontGlyphGetDims(g, FontBuiltInGlyphs);
        EXPECT_LE(d.width, FONT_BUILTIN_CELL_X);
        EXPECT_LE(d.top + d.height, FONT_BUILTIN_CELL_Y);
        offset += size;
        ++glyphs;
    }
    EXPECT_EQ(offset, FONT_BUILTIN_BYTES);
    EXPECT_EQ(glyphs, 94u);

    // '!' is a narrow, tall glyph below the cell top.
    CFontRleReader r;
    r.Open(FontBuiltInGlyphs);
    EXPECT_LE(r.Width(), 4u);
    EXPECT_GE(r.Height(), 12u);
    EXPECT_GE(r.Top(), 1u);
}

TEST(FontGlyph, RunLengthsExtendWithFifteens)
{
    struct Case
    {
        std::vector<uint8_t> run;
        uint32_t length;
    };
    const Case cases[] = {
        {{0}, 1}, {{14}, 15}, {{15, 0}, 16}, {{15, 15, 0}, 31}, {{15, 15, 3}, 34}};
    for (const Case& c : cases) {
        // One row of c.length pixels in one empty run.
        std::vector<uint8_t> n = Header(0, c.length, 1, 0);
        n.insert(n.end(), c.run.begin(), c.run.end());
        const std::vector<uint8_t> data = Pack(n);
        uint32_t size = 0;
        ASSERT_TRUE(FontGlyphCheck(data.data(), uint32_t(data.size()), 0, &size)) << c.length;
        EXPECT_EQ(size, data.size());
        CFontRleReader r;
        r.Open(data.data());
        uint8_t v;
        uint32_t count;
        ASSERT_TRUE(r.NextSpan(&v, &count));
        EXPECT_EQ(count, c.length);
        EXPECT_EQ(v, 0);
        EXPECT_FALSE(r.NextSpan(&v, &count));
    }
}

TEST(FontGlyph, SpanTypesDecode)
{
    // Two-level runs starting full: 2 full, 1 empty, 3 full.
    std::vector<uint8_t> n = Header(1, 3, 2, 15);
    n.insert(n.end(), {1, 0, 2});
    std::vector<uint8_t> data = Pack(n);
    CFontRleReader r;
    EXPECT_EQ(Decode(data.data(), &r), (std::vector<uint8_t>{255, 255, 0, 255, 255, 255}));
    EXPECT_EQ(r.Top(), 1u);

    // Level spans: run of 2 empty, then single pixels of levels 1 and 8, then 2 full.
    n = Header(0, 3, 2, 1);
    n.insert(n.end(), {0, 1, 1, 8, 15, 1});
    data = Pack(n);
    EXPECT_EQ(Decode(data.data(), &r), (std::vector<uint8_t>{0, 0, 102, 198, 255, 255}));
}

TEST(FontGlyph, GlyphEndingOnLowNibbleLeavesHighNibbleUnused)
{
    // 7 nibbles: header (4) and three single-pixel level spans; then a second
    // glyph at the next byte.
    std::vector<uint8_t> first = Header(0, 3, 1, 1);
    first.insert(first.end(), {5, 6, 7});
    ASSERT_EQ(first.size() % 2, 1u);
    std::vector<uint8_t> data = Pack(first);
    data.back() |= 0xF0; // junk in the unused half
    std::vector<uint8_t> second = Header(2, 1, 1, 0);
    second.push_back(0);
    const std::vector<uint8_t> tail = Pack(second);
    data.insert(data.end(), tail.begin(), tail.end());

    FontGlyph g = {};
    const uint32_t size = FontGlyphGetSize(data.data(), 0, 0, &g);
    EXPECT_EQ(size, 4u);
    CFontRleReader r;
    r.Open(data.data() + size);
    EXPECT_EQ(r.Top(), 2u);
    uint32_t count = 0;
    EXPECT_TRUE(FontRangeCheck(data.data(), uint32_t(data.size()), 2, &count));
    EXPECT_EQ(count, 2u);
}

TEST(FontGlyph, RangeCheckRejectsBrokenData)
{
    std::vector<uint8_t> good = Header(0, 4, 1, 0);
    good.push_back(3);
    const std::vector<uint8_t> okData = Pack(good);
    uint32_t count = 0;
    ASSERT_TRUE(FontRangeCheck(okData.data(), uint32_t(okData.size()), 1, &count));

    std::vector<uint8_t> badType = Header(0, 4, 1, 2);
    badType.push_back(3);
    std::vector<uint8_t> overrun = Header(0, 4, 1, 0);
    overrun.push_back(5); // a run of 6 in a glyph of 4 pixels
    std::vector<uint8_t> truncated = Header(0, 40, 1, 0);
    truncated.push_back(15); // the run's continuation is missing
    std::vector<uint8_t> shortLevels = Header(0, 4, 2, 1);
    shortLevels.insert(shortLevels.end(), {3, 3, 3}); // 3 of 8 pixels
    const std::vector<std::vector<uint8_t>> bad = {badType, overrun, truncated, shortLevels};
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::vector<uint8_t> data = Pack(bad[i]);
        EXPECT_FALSE(FontRangeCheck(data.data(), uint32_t(data.size()), 10, &count)) << i;
    }
    // A good glyph followed by a cut-off one.
    std::vector<uint8_t> cut = okData;
    cut.push_back(0x00);
    EXPECT_FALSE(FontRangeCheck(cut.data(), uint32_t(cut.size()), 10, &count));
    // No bytes: no glyphs.
    EXPECT_TRUE(FontRangeCheck(okData.data(), 0, 10, &count));
    EXPECT_EQ(count, 0u);
}

TEST(FontGlyph, BlitClipsAndBlendsByMaximum)
{
    // 3 x 3 glyph at cell row 2 with a diagonal of ink.
    std::vector<uint8_t> n = Header(2, 3, 3, 1);
    n.insert(n.end(), {15, 0, 0, 2, 15, 0, 0, 1, 8, 15, 0});
    const std::vector<uint8_t> data = Pack(n);
    CFontRleReader r;
    ASSERT_EQ(Decode(data.data(), &r), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 198, 255}));

    FontGlyph g = {};
    FontGlyphGetSize(data.data(), 0, 0, &g);
    // Band holds cell rows 3..4 and columns 1.. of the glyph.
    uint8_t band[2 * 4];
    memset(band, 0, sizeof(band));
    band[1] = 77; // kept: more than the glyph's value there
    FontGlyphBlit(g, band, data.data(), 4, FontBlitClip{1, 3, 10, 5});
    EXPECT_EQ(std::vector<uint8_t>(band, band + 8),
              (std::vector<uint8_t>{255, 77, 0, 0, 198, 255, 0, 0}));

    // Nothing when the columns are cut off entirely.
    memset(band, 0, sizeof(band));
    FontGlyphBlit(g, band, data.data(), 4, FontBlitClip{3, 3, 3, 5});
    EXPECT_EQ(std::vector<uint8_t>(band, band + 8), std::vector<uint8_t>(8, 0));
}

TEST(FontGlyph, TableChainsCollidingCodes)
{
    CFontGlyphTable t;
    t.SetMask(CFontGlyphTable::MaskFor(5));
    EXPECT_EQ(t.Mask(), 7u);
    EXPECT_EQ(CFontGlyphTable::MaskFor(8), 7u);
    EXPECT_EQ(t.Find('A'), nullptr);
    FontGlyph g = {};
    g.offset = 10;
    t.Insert(1, g);
    g.offset = 20;
    t.Insert(9, g); // same home slot as 1
    ASSERT_NE(t.Find(9), nullptr);
    EXPECT_EQ(t.Find(9)->offset, 20u);
    EXPECT_EQ(t.Find(9), t.Records() + 1); // the newest sits in the home slot
    ASSERT_NE(t.Find(1), nullptr);
    EXPECT_EQ(t.Find(1)->offset, 10u);
    EXPECT_EQ(t.Find(17), nullptr);
    EXPECT_EQ(t.Find(0), nullptr);

    uint16_t code = 0;
    std::vector<uint16_t> codes;
    for (FontGlyph* p = t.Next(nullptr, &code); p; p = t.Next(p, &code))
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{9, 1}));
}

TEST(FontGlyph, ProfileZonesAndPen)
{
    // A 4 x 4 glyph at the top of an 8-row cell: rows 0-1 in zone 0, rows 2-3
    // in zone 1; ink only in the left column of rows 0-1 and the right column
    // of rows 2-3.
    std::vector<uint8_t> n = Header(0, 4, 4, 15);
    n.insert(n.end(), {0, 2, 0, 5, 0, 2, 0});
    const std::vector<uint8_t> data = Pack(n);
    FontGlyph g = {};
    FontGlyphGetSize(data.data(), 0, 0, &g);
    FontGlyphComputeProfile(&g, data.data(), 8, 128, true);
    EXPECT_EQ(g.profile.valid, 1u);
    EXPECT_EQ(g.profile.left[0], 0u);
    EXPECT_EQ(g.profile.width[0], 1u);
    EXPECT_EQ(g.profile.left[1], 3u);
    EXPECT_EQ(g.profile.width[1], 1u);
    EXPECT_EQ(g.profile.width[2], 0u); // no ink: never constrains Place
    EXPECT_EQ(g.profile.width[3], 0u);

    FontGlyph other = g;
    FontGlyphComputeProfile(&other, data.data(), 8, 128, false);
    EXPECT_EQ(other.profile.valid, 0u);
    EXPECT_EQ(other.profile.width[3], 4u);

    CFontPen pen;
    pen.Reset();
    EXPECT_EQ(pen.Place(g.profile, 0, true), 0u);
    EXPECT_EQ(pen.Advance(g.profile, 1), 5u); // zone 1 reaches 1 + 3 + 1
    // A second copy slides left under the first's overhang in zone 0.
    const uint32_t x = pen.Place(g.profile, 1, false);
    EXPECT_EQ(x, 4u);
    EXPECT_EQ(pen.Space(6), 5u); // the furthest edge (zone 1) before the space
    EXPECT_EQ(pen.X(), 11u);

    CFontPen plain;
    plain.Reset();
    EXPECT_EQ(plain.Place(other.profile, 1, false), 1u);
    EXPECT_EQ(plain.Advance(other.profile, 0), 5u);
    EXPECT_EQ(FontIsKernLetter('a'), true);
    EXPECT_EQ(FontIsKernLetter(0xC0), true);
    EXPECT_EQ(FontIsKernLetter('1'), false);
}

TEST(FontGlyph, Histograms)
{
    uint32_t h[FONT_HIST_VALUES];
    FontHistBuild(h, FontBuiltInGlyphs, FontBuiltInGlyphs); // no glyphs
    EXPECT_EQ(FontHistPercentile(h, 1, 254, 50), 1);
    FontHistBuild(h, FontBuiltInGlyphs, FontBuiltInGlyphs + FONT_BUILTIN_BYTES);
    EXPECT_GT(h[0], h[255]);
    EXPECT_GT(h[255], 0u);
    uint32_t total = 0;
    for (uint32_t v : h)
        total += v;
    uint32_t levels = 0;
    for (uint8_t v : FONT_LEVELS)
        levels += h[v];
    EXPECT_EQ(total, levels); // only the 16 levels occur

    memset(h, 0, sizeof(h));
    h[140] = 1000;
    for (uint32_t p : {0u, 10u, 50u, 99u})
        EXPECT_EQ(FontHistPercentile(h, 1, 254, p), 140) << p;
    h[100] = 1000;
    EXPECT_EQ(FontHistPeak(h, 1, 254), 100); // ties: the lowest
    EXPECT_EQ(FontHistPercentile(h, 1, 254, 25), 100);
    EXPECT_EQ(FontHistPercentile(h, 1, 254, 75), 140);
    EXPECT_EQ(FontHistPercentile(h, 1, 254, 100), 254);
}
