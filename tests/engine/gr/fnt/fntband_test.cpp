// Band layout of text images, colour ramps, effect converters and band quads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/fnt/fntband.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

const FontClipRect NO_CLIP = {-10000.0f, -10000.0f, 10000.0f, 10000.0f};

struct Layout
{
    uint32_t pages;
    FontDims full, last;
    uint32_t fullLevels, lastLevels;
};

Layout PageLayout(const CFontBand& band)
{
    Layout l;
    band.GetPageLayout(&l.pages, &l.full, &l.last, &l.fullLevels, &l.lastLevels);
    return l;
}

uint32_t CountBands(const CFontBand& band)
{
    FontDims size;
    FontBandWindow win;
    int32_t next;
    uint32_t n = 0;
    while (band.GetBand(n, &size, &win, &next))
        ++n;
    return n;
}

class FontRampTest : public testing::Test
{
  protected:
    void TearDown() override
    {
        FontAgeRamps(1);
        FontSetColorCallback(nullptr);
    }
};

} // namespace

TEST(FontBand, LayoutOfWideAndNarrowTexts)
{
    CFontBand band;
    // 300 pixels wide: two bands of 256 on one page of 256 x 64 with 32-row bands.
    band.Init(32.0f, 0.0f, 0.0f, NO_CLIP, 300, 31);
    EXPECT_EQ(band.BandDims().x, 256u);
    EXPECT_EQ(band.BandDims().y, 32u);
    Layout l = PageLayout(band);
    EXPECT_EQ(l.pages, 1u);
    EXPECT_EQ(l.last.x, 256u);
    EXPECT_EQ(l.last.y, 64u);
    EXPECT_EQ(CountBands(band), 2u);
    uint32_t page;
    FontDims pos;
    band.GetBandPlace(1, &page, &pos);
    EXPECT_EQ(page, 0u);
    EXPECT_EQ(pos.y, 32u);

    FontDims size;
    FontBandWindow win;
    int32_t next;
    ASSERT_TRUE(band.GetBand(0, &size, &win, &next));
    EXPECT_EQ(win.left, -1); // unclipped text starts one column left
    EXPECT_EQ(win.right, 255);
    EXPECT_EQ(next, 254);
    ASSERT_TRUE(band.GetBand(1, &size, &win, &next));
    EXPECT_EQ(win.left, 254); // bands share a column
    EXPECT_EQ(win.right, 301);
    EXPECT_EQ(size.x, 64u);

    // 100 x 21: one band of 128 x 32, one page of the same size.
    band.Init(21.0f, 0.0f, 0.0f, NO_CLIP, 100, 21);
    EXPECT_EQ(band.BandDims().x, 128u);
    EXPECT_EQ(band.BandDims().y, 32u);
    l = PageLayout(band);
    EXPECT_EQ(l.pages, 1u);
    EXPECT_EQ(l.last.x, 128u);
    EXPECT_EQ(l.last.y, 32u);
    EXPECT_EQ(l.full.x, 128u);

    // 2,000 pixels with 64-row bands: 8 bands, 4 a page, 2 full pages.
    band.Init(40.0f, 0.0f, 0.0f, NO_CLIP, 2000, 40);
    EXPECT_EQ(band.BandDims().y, 64u);
    l = PageLayout(band);
    EXPECT_EQ(CountBands(band), 8u);
    EXPECT_EQ(l.pages, 2u);
    EXPECT_EQ(l.full.x, 256u);
    EXPECT_EQ(l.full.y, 256u);
    EXPECT_EQ(l.last.x, 256u);
    EXPECT_EQ(l.last.y, 256u);
    band.GetBandPlace(5, &page, &pos);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(pos.y, 64u);
}

TEST(FontBand, ClipWindow)
{
    CFontBand band;
    // World height 20 for 10 rows: a world unit is half a pixel.
    band.Init(20.0f, 0.0f, 0.0f, FontClipRect{10.0f, 4.0f, 50.0f, 16.0f}, 100, 10);
    EXPECT_EQ(band.m_left, 5u);
    EXPECT_EQ(band.m_right, 25u);
    EXPECT_EQ(band.m_top, 2u);
    EXPECT_EQ(band.m_bottom, 8u);

    // A clip rectangle that misses the text: one empty band, one zero-height quad.
    band.Init(20.0f, 0.0f, 0.0f, FontClipRect{500.0f, 500.0f, 600.0f, 600.0f}, 100, 10);
    EXPECT_EQ(band.m_right, 0u);
    FontDims size;
    FontBandWindow win;
    int32_t next;
    ASSERT_TRUE(band.GetBand(0, &size, &win, &next));
    EXPECT_EQ(win.left, -1);
    EXPECT_EQ(win.top, 0);
    EXPECT_EQ(win.right, 1);
    EXPECT_EQ(win.bottom, 0);
    EXPECT_FALSE(band.GetBand(1, &size, &win, &next));

    TArray<FontBandVertex> v;
    TArray<uint16_t> ix;
    TArray<uint32_t> starts;
    FontBuildBandGeometry(20.0f, 0.0f, 0.0f, 1.0f, FontClipRect{500.0f, 500.0f, 600.0f, 600.0f},
                          100, 10, band, 1, &v, &ix, &starts);
    ASSERT_EQ(v.Count(), 4u);
    EXPECT_EQ(v[0].y, v[2].y);
}

TEST(FontBand, GeometryOfTwoBands)
{
    CFontBand band;
    band.Init(31.0f, 10.0f, 20.0f, NO_CLIP, 300, 31);
    TArray<FontBandVertex> v;
    TArray<uint16_t> ix;
    TArray<uint32_t> starts;
    FontBuildBandGeometry(31.0f, 10.0f, 20.0f, 5.0f, NO_CLIP, 300, 31, band, 2, &v, &ix, &starts);
    ASSERT_EQ(v.Count(), 8u);
    ASSERT_EQ(ix.Count(), 12u);
    ASSERT_EQ(starts.Count(), 2u);
    EXPECT_EQ(starts[1], 8u);
    // Band 0: 256 columns (-1..255), 31 rows, page 256 x 64 at y 0.
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    EXPECT_FLOAT_EQ(v[0].y, 51.0f);
    EXPECT_FLOAT_EQ(v[1].x, 265.0f);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FLOAT_EQ(v[3].v, 31.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].z, 5.0f);
    // Band 1 starts where band 0 ends, on the second row of the page.
    EXPECT_FLOAT_EQ(v[4].x, 265.0f);
    EXPECT_FLOAT_EQ(v[4].v, 0.5f);
    EXPECT_EQ((std::vector<uint16_t>(ix.Ptr() + 6, ix.Ptr() + 12)),
              (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
}

TEST_F(FontRampTest, RampsFollowLevelsAndAreCached)
{
    const uint8_t alpha[2] = {0, 255};
    const uint8_t color[2] = {255, 255};
    const uint32_t* r = FontGetRamp(GR_FORMAT_ARGB8888, 0xFF204080, alpha, color);
    EXPECT_EQ(r[FONT_RAMP_NORMAL + 0], 0x00204080u); // transparent, colour kept
    EXPECT_EQ(r[FONT_RAMP_NORMAL + 255], 0xFF204080u);
    EXPECT_EQ(r[FONT_RAMP_NORMAL + 51] >> 24, 51u);
    // Blended ramp 0 is the normal ramp; the strongest shadow darkens to opaque.
    EXPECT_EQ(memcmp(r, r + FONT_RAMP_BLENDED_BLACK, 256 * sizeof(uint32_t)), 0);
    EXPECT_EQ(r[256 * 16 + 0] >> 24, 240u);
    EXPECT_EQ(r[256 * 16 + 0] & 0xFFFFFF, 0u);

    EXPECT_EQ(FontGetRamp(GR_FORMAT_ARGB8888, 0xFF204080, alpha, color), r);
    EXPECT_NE(FontGetRamp(GR_FORMAT_ARGB4444, 0xFF204080, alpha, color), r);
    EXPECT_EQ(FontRampCount(), 2u);

    // A highlight level below 255 brightens the top of the ramp.
    const uint8_t highlight[2] = {128, 200};
    const uint32_t* h = FontGetRamp(GR_FORMAT_ARGB8888, 0xFF204080, alpha, highlight);
    EXPECT_EQ(h[255] & 0xFF, 0xEAu); // blue: (max(0x20, 0x40) + 5 * 0x80) / 3
    EXPECT_EQ(h[128], 0x80204080u);

    // Aging: used ramps stay, unused ones go after 6,000 frames.
    for (uint32_t i = 0; i < FONT_RAMP_MAX_AGE; ++i)
        FontAgeRamps(0);
    EXPECT_EQ(FontRampCount(), 3u);
    FontGetRamp(GR_FORMAT_ARGB8888, 0xFF204080, alpha, color);
    FontAgeRamps(0);
    EXPECT_EQ(FontRampCount(), 1u);
    FontAgeRamps(1);
    EXPECT_EQ(FontRampCount(), 0u);
}

TEST_F(FontRampTest, ConvertersByEffect)
{
    // Identity ramp: entry index itself, so each pixel shows the ramp index.
    std::vector<uint32_t> ramp(FONT_RAMP_COUNT * 256);
    for (uint32_t i = 0; i < ramp.size(); ++i)
        ramp[i] = i;
    // 4 x 4 band with one full pixel at (1, 1).
    uint8_t cov[16] = {};
    cov[5] = 255;
    uint8_t* bandLevels[1] = {cov};
    std::vector<uint32_t> dest(8 * 4);
    uint8_t* destLevels[1] = {reinterpret_cast<uint8_t*>(dest.data())};
    const FontDims size = {4, 4};

    struct Case
    {
        uint32_t effects;
        uint32_t at; // pixel index in the band
        uint32_t expect;
    };
    const Case cases[] = {
        {0, 5, 255},
        {FONT_EFFECT_INVERSE, 0, 255},
        {FONT_EFFECT_SHADOW, 10, 256 * (255 / 16 + 1) + 0},
        {FONT_EFFECT_SHADOW, 5, 255},
        {FONT_EFFECT_BOLD | FONT_EFFECT_SHADOW, 6, 0}, // no converter: plain
        {0x2 | 0x80, 5, 255},
    };
    for (const Case& c : cases) {
        std::fill(dest.begin(), dest.end(), 0xDEADu);
        CGrLogCapture log;
        FontConvert(destLevels, 2, 0, 8, bandLevels, size, 1, c.effects, ramp.data(), 4);
        const uint32_t x = c.at % 4 + 2, y = c.at / 4;
        EXPECT_EQ(dest[y * 8 + x], c.expect) << c.effects;
        EXPECT_EQ(dest[0], 0xDEADu); // left of the destination position
        const bool warned = log.Count("No converter available for effects 0x11") == 1;
        EXPECT_EQ(warned, c.effects == 0x11) << c.effects;
    }

    // 2-byte converters of the layered effects: outline rings the pixel.
    std::vector<uint16_t> d16(4 * 4);
    uint8_t* d16Levels[1] = {reinterpret_cast<uint8_t*>(d16.data())};
    FontConvert(d16Levels, 0, 0, 4, bandLevels, size, 1, FONT_EFFECT_OUTLINE, ramp.data(), 2);
    EXPECT_EQ(d16[0], uint16_t(256 * (255 / 32 + 1)));
    EXPECT_EQ(d16[15], 0u);
    FontConvert(d16Levels, 0, 0, 4, bandLevels, size, 1, FONT_EFFECT_SOFT_SHADOW, ramp.data(), 2);
    EXPECT_EQ(d16[15], uint16_t(256 * (21 / 16 + 1)));
    FontConvert(d16Levels, 0, 0, 4, bandLevels, size, 1, FONT_EFFECT_SHADOW_REVERSE, ramp.data(), 2);
    EXPECT_EQ(d16[0], uint16_t(256 * 16));
    FontConvert(d16Levels, 0, 0, 4, bandLevels, size, 1, FONT_EFFECT_BOLD, ramp.data(), 2);
    EXPECT_EQ(d16[6], 255);
    EXPECT_EQ(d16[4], 0);
    EXPECT_EQ(FontFindConverter(2, FONT_EFFECT_OUTLINE)->m_pixelBytes, 2u);
    EXPECT_EQ(FontFindConverter(4, FONT_EFFECT_OUTLINE), nullptr);
}
