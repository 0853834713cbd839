// Colour ramps of text (coverage to pixel, plain and over a black shadow of
// growing strength), their cache, and the effect converters.
#include <algorithm>
#include <cstring>

#include "base/rtl/hash.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/img/imgfmt.h"

namespace {

// Turns 8-bit glyph coverage into pixels by table lookup. FontGetRamp finds or builds the table
// for one pixel format, colour and set of levels; FontConvert picks a converter by pixel size and
// effect, which maps a texel and its neighbours to an index into that table, one mip level at a
// time. The first 256 entries hold plain text, the 16 blocks after them the same text over
// stronger and stronger black, so effects need no blending per pixel. FontAgeRamps frees tables
// that go unused, so a ramp pointer must not be kept across that call.
struct FontRampKey
{
    uint32_t format;
    uint8_t color[4];  // blue, green, red, alpha
    uint8_t levels[4]; // alpha start, alpha full, colour level, highlight level

    uint32_t GetHash() const
    {
        // A plain sum ignores byte order: blue 10, green 20 hashes like blue 20, green 10. The
        // full compare in CFontRamp tells such keys apart.
        uint32_t sum = format;
        for (uint32_t i = 0; i < 4; ++i)
            sum += color[i] + levels[i];
        return sum;
    }
};

struct CFontRamp
{
    bool operator==(const FontRampKey& k) const
    {
        return key.format == k.format && !memcmp(key.color, k.color, 4) &&
               !memcmp(key.levels, k.levels, 4);
    }

    FontRampKey key;
    uint32_t m_ramp[FONT_RAMP_COUNT * 256];
    uint32_t age = 0;
    CHashLink link;
};

uint32_t DefaultColor(uint32_t format, uint32_t color)
{
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, color);
}

FontColorProc s_colorProc = DefaultColor;
HASHTABLE_DECLARE(CFontRamp, FontRampKey, link) s_ramps;

// Nothing is masked here, so a channel outside 0 to 255 would spill into its neighbour.
uint32_t Pack(uint32_t a, const int32_t c[3])
{
    return a << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
}

void BuildRamp(CFontRamp* ramp)
{
    const FontRampKey& k = ramp->key;
    const int32_t l0 = k.levels[0], l1 = k.levels[1], h0 = k.levels[2], h1 = k.levels[3];
    const int32_t a = k.color[3];
    int32_t color[3], dim[3], bright[3];
    for (int c = 0; c < 3; ++c) {
        color[c] = k.color[c];
        // Colour 200 with l1 = 100 and h0 = 200 dims to 100. With l1 at or above h0 the colour
        // stays whole, and h0 = 0 gives black instead of a division by zero.
        dim[c] = h0 ? color[c] * std::min(l1, h0) / h0 : 0;
    }
    // Each channel is boosted by itself and the larger of the other two: blue 30, green 60, red 90
    // become 80, 130 and 170.
    bright[0] = std::min(255, (std::max(color[1], color[2]) + 5 * color[0]) / 3);
    bright[1] = std::min(255, (std::max(color[0], color[2]) + 5 * color[1]) / 3);
    bright[2] = std::min(255, (std::max(color[0], color[1]) + 5 * color[2]) / 3);

    int32_t alpha[256];
    int32_t chan[256][3];
    for (int32_t j = 0; j < 256; ++j) {
        // The division runs only for l0 < j < l1, so equal or reversed levels cannot divide by
        // zero. With l0 = 50, l1 = 150 and a = 255, coverage 100 gives 127.
        alpha[j] = j <= l0 ? 0 : j >= l1 ? a : (j - l0) * a / (l1 - l0);
        for (int c = 0; c < 3; ++c) {
            int32_t v;
            // Rising coverage moves the channel from dim (up to l1) to the text colour (at h0) and
            // on to bright (from h1). The tests also hold for levels out of order: j > h0 is used
            // up by the first two cases, and the third implies l1 < h0, hence a non-zero divisor.
            if (j > h0 && j < h1) {
                v = color[c] + (bright[c] - color[c]) * (j - h0) / (h1 - h0);
            } else if (j >= h1 && j > h0) {
                v = bright[c];
            } else if (j > l1 && j <= h0) {
                ASSERT_MSG(h0 - l1, "denom");
                v = dim[c] + (color[c] - dim[c]) * (j - l1) / (h0 - l1);
            } else {
                v = dim[c];
            }
            chan[j][c] = v;
        }
        ramp->m_ramp[FONT_RAMP_NORMAL + j] =
            s_colorProc(k.format, Pack(uint32_t(alpha[j]), chan[j]));
    }
    for (int32_t m = 0; m < 16; ++m) {
        // Entry 0 of alpha is 0 for every l0, so block m = 0 has no shadow and must equal the
        // plain ramp, which the assert below checks.
        const int32_t s = alpha[16 * m];
        for (int32_t j = 0; j < 256; ++j) {
            // Text alpha over shadow alpha: what shows through is the product of both
            // transparencies. For s = 128 and alpha 128, keep is 63 and na 192; a channel of 200
            // becomes 200 * 128 / 192 = 133, as the black adds no colour of its own.
            const int32_t keep = (255 - s) * (255 - alpha[j]) / 255;
            const int32_t na = 255 - keep;
            uint32_t value;
            // Here na is 0 and could not be divided by; the colour is still stored under zero
            // alpha, as in the plain ramp.
            if (keep == 255) {
                value = s_colorProc(k.format, Pack(0, chan[j]));
            } else {
                int32_t mixed[3];
                for (int c = 0; c < 3; ++c)
                    mixed[c] = chan[j][c] * alpha[j] / na;
                value = s_colorProc(k.format, Pack(uint32_t(na), mixed));
            }
            // The last index is 256 * 16 + 255 = 4351, so m_ramp needs at least 17 blocks.
            const uint32_t index = 256 * uint32_t(m + 1) + uint32_t(j);
            ramp->m_ramp[index] = value;
            ASSERT_MSG(m || ramp->m_ramp[index] == ramp->m_ramp[uint32_t(j) + FONT_RAMP_NORMAL],
                       "blackIndex || (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == "
                       "m_ramp[index + FONT_RAMP_NORMAL])");
        }
    }
}

} // namespace

// Goes straight to the image library, so a callback set with FontSetColorCallback has no effect
// here.
uint32_t GrFontConvertColor(uint32_t format, uint32_t color)
{
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, color);
}

// Null restores the default conversion. The callback runs while a ramp is built, not when a cached
// one is found.
void FontSetColorCallback(FontColorProc callback)
{
    s_colorProc = callback ? callback : DefaultColor;
}

// Takes the colour as ARGB with blue in the low byte. The cache owns the returned table.
const uint32_t* FontGetRamp(uint32_t format, uint32_t color, const uint8_t alphaLevels[2],
                            const uint8_t colorLevels[2])
{
    FontRampKey key;
    key.format = format;
    key.color[0] = uint8_t(color);
    key.color[1] = uint8_t(color >> 8);
    key.color[2] = uint8_t(color >> 16);
    key.color[3] = uint8_t(color >> 24);
    key.levels[0] = alphaLevels[0];
    key.levels[1] = alphaLevels[1];
    key.levels[2] = colorLevels[0];
    key.levels[3] = colorLevels[1];
    if (CFontRamp* hit = s_ramps.Find(key)) {
        hit->age = 0;
        return hit->m_ramp;
    }
    CFontRamp* ramp = new CFontRamp;
    ramp->key = key;
    BuildRamp(ramp);
    s_ramps.Add(ramp, key.GetHash());
    return ramp->m_ramp;
}

void FontAgeRamps(int all)
{
    for (CFontRamp* r = s_ramps.Head(); r;) {
        // The successor is read first because r may be deleted below.
        CFontRamp* next = s_ramps.Next(r);
        // A ramp outlives FONT_RAMP_MAX_AGE calls without a lookup and goes on the next one; a hit
        // in FontGetRamp starts the count again.
        if (all || ++r->age > FONT_RAMP_MAX_AGE) {
            s_ramps.Remove(r);
            delete r;
        }
        r = next;
    }
}

unsigned FontRampCount()
{
    unsigned n = 0;
    for (CFontRamp* r = s_ramps.Head(); r; r = s_ramps.Next(r))
        ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Converters

namespace {

enum EFontRule
{
    RULE_PLAIN,
    RULE_BOLD,
    RULE_INVERSE,
    RULE_OUTLINE,
    RULE_SHADOW,
    RULE_SHADOW_REVERSE,
    RULE_SOFT_SHADOW,
};

// Strength runs from 1 to 16 and picks the block built with shadow alpha[16 * (strength - 1)].
uint32_t Shaded(uint32_t strength, uint32_t c)
{
    return 256 * strength + c;
}

// Gives the ramp index for the texel in row r, column k. Neighbours outside the w by h page are
// skipped or clamped away, and both sizes must be non-zero for h - 1 and w - 1 to hold.
template <EFontRule RULE>
uint32_t RampIndex(const uint8_t* cov, uint32_t w, uint32_t h, uint32_t r, uint32_t k)
{
    const uint32_t c = cov[r * w + k];
    switch (RULE) {
        case RULE_PLAIN:
            return c;
        case RULE_BOLD:
            // Taking the larger of a texel and its left neighbour widens strokes by one texel to
            // the right; column 0 has no such neighbour.
            return k ? std::max<uint32_t>(c, cov[r * w + k - 1]) : c;
        case RULE_INVERSE:
            return 255 - c;
        case RULE_OUTLINE: {
            uint32_t s = 0;
            // Sums the 3 x 3 neighbourhood: 300 gives strength 300 / 32 + 1 = 10, and 512 or more
            // is held at 16, the last block.
            for (uint32_t rr = r ? r - 1 : 0; rr <= std::min(r + 1, h - 1); ++rr)
                for (uint32_t kk = k ? k - 1 : 0; kk <= std::min(k + 1, w - 1); ++kk)
                    s += cov[rr * w + kk];
            if (s >= 512)
                return Shaded(16, c);
            if (s >= 2)
                return Shaded(s / 32 + 1, c);
            return c;
        }
        case RULE_SHADOW:
        case RULE_SHADOW_REVERSE: {
            uint32_t b = 0;
            // The texel up and to the left casts the shadow, so it falls down and to the right;
            // coverage 100 gives strength 7. The reverse rule looks the opposite way.
            if (RULE == RULE_SHADOW && r && k)
                b = cov[(r - 1) * w + k - 1];
            if (RULE == RULE_SHADOW_REVERSE && r + 1 < h && k + 1 < w)
                b = cov[(r + 1) * w + k + 1];
            return b ? Shaded(b / 16 + 1, c) : c;
        }
        case RULE_SOFT_SHADOW: {
            uint32_t s = 0;
            for (uint32_t rr = r >= 2 ? r - 2 : 0; rr <= std::min(r + 2, h - 1); ++rr)
                for (uint32_t kk = k >= 2 ? k - 2 : 0; kk <= std::min(k + 2, w - 1); ++kk)
                    s += cov[rr * w + kk];
            // The 5 x 5 sum can reach 6375, or 531 after the division, hence the cap; a sum of
            // 1200 gives q = 100 and strength 7.
            const uint32_t q = s / 12;
            if (q >= 256)
                return Shaded(16, c);
            if (q >= 1)
                return Shaded(q / 16 + 1, c);
            return c;
        }
    }
    return c;
}

template <uint32_t BYTES, EFontRule RULE>
class CFontRuleConverter final : public CFontConverter
{
  public:
    constexpr explicit CFontRuleConverter(uint32_t effect) : CFontConverter(BYTES, effect) {}
    void Convert(uint8_t* dest, uint32_t destStride, const uint8_t* coverage, const FontDims& size,
                 const uint32_t* ramp) const override
    {
        for (uint32_t r = 0; r < size.y; ++r) {
            // The destination stride counts pixels, while coverage rows are packed at size.x
            // bytes.
            uint8_t* p = dest + size_t(r) * destStride * BYTES;
            for (uint32_t k = 0; k < size.x; ++k, p += BYTES) {
                const uint32_t v = ramp[RampIndex<RULE>(coverage, size.x, size.y, r, k)];
                for (uint32_t b = 0; b < BYTES; ++b)
                    p[b] = uint8_t(v >> (8 * b));
            }
        }
    }
};

// Plain, inverse and shadow exist for 1, 2 and 4 bytes per pixel; the other effects only for 2.
const CFontRuleConverter<1, RULE_PLAIN> s_plain1(0);
const CFontRuleConverter<2, RULE_PLAIN> s_plain2(0);
const CFontRuleConverter<4, RULE_PLAIN> s_plain4(0);
const CFontRuleConverter<2, RULE_BOLD> s_bold2(FONT_EFFECT_BOLD);
const CFontRuleConverter<1, RULE_INVERSE> s_inverse1(FONT_EFFECT_INVERSE);
const CFontRuleConverter<2, RULE_INVERSE> s_inverse2(FONT_EFFECT_INVERSE);
const CFontRuleConverter<4, RULE_INVERSE> s_inverse4(FONT_EFFECT_INVERSE);
const CFontRuleConverter<2, RULE_OUTLINE> s_outline2(FONT_EFFECT_OUTLINE);
const CFontRuleConverter<1, RULE_SHADOW> s_shadow1(FONT_EFFECT_SHADOW);
const CFontRuleConverter<2, RULE_SHADOW> s_shadow2(FONT_EFFECT_SHADOW);
const CFontRuleConverter<4, RULE_SHADOW> s_shadow4(FONT_EFFECT_SHADOW);
const CFontRuleConverter<2, RULE_SHADOW_REVERSE> s_reverse2(FONT_EFFECT_SHADOW_REVERSE);
const CFontRuleConverter<2, RULE_SOFT_SHADOW> s_soft2(FONT_EFFECT_SOFT_SHADOW);

// The registrations, in order; the 4-byte ones are made twice.
const CFontConverter* const s_converters[] = {
    &s_plain1,   &s_plain2,   &s_plain4,   &s_plain4,   &s_bold2,   &s_inverse1,
    &s_inverse2, &s_inverse4, &s_inverse4, &s_outline2, &s_shadow1, &s_shadow2,
    &s_shadow4,  &s_shadow4,  &s_reverse2, &s_soft2,
};

} // namespace

// The effect must match as a whole, and the first match wins, so a repeated entry is never
// reached.
const CFontConverter* FontFindConverter(uint32_t pixelBytes, uint32_t effect)
{
    for (const CFontConverter* c : s_converters) {
        if (c->m_pixelBytes == pixelBytes && c->m_effect == effect)
            return c;
    }
    return nullptr;
}

void FontConvert(uint8_t* const* destLevels, uint32_t x, uint32_t y, uint32_t destWidth,
                 uint8_t* const* bandLevels, const FontDims& bandSize, uint32_t levelCount,
                 uint32_t effects, const uint32_t* ramp, uint32_t pixelBytes)
{
    ASSERT_MSG(destWidth >= bandSize.x, "destWidth >= bandDims.x");
    const uint32_t effect = effects & FONT_EFFECT_MASK;
    const CFontConverter* conv = FontFindConverter(pixelBytes, effect);
    // An effect without a converter is drawn as plain text. Plain exists for 1, 2 and 4 bytes
    // only, so other pixel sizes trip the assert.
    if (!conv) {
        LogMsg(2, "FontConvert(): No converter available for effects 0x%x", effect);
        conv = FontFindConverter(pixelBytes, 0);
    }
    ASSERT_MSG(conv, "conv");
    for (uint32_t i = 0; i < levelCount; ++i) {
        // Position and sizes halve per level: x = 40, y = 20 in a 256-wide target gives, at level
        // 2, stride 64 and pixel offset 5 * 64 + 10 = 330.
        const uint32_t stride = std::max(destWidth >> i, 1u);
        uint8_t* dest = destLevels[i] + size_t(pixelBytes) * (size_t(y >> i) * stride + (x >> i));
        const FontDims size = {std::max(bandSize.x >> i, 1u), std::max(bandSize.y >> i, 1u)};
        conv->Convert(dest, stride, bandLevels[i], size, ramp);
    }
}
