// Colour conversion. The thirds are the single-precision constants 0.333333
// and 0.666666 that the stored dye colours were made with, not exact thirds.
#include "base/services/color.h"

#include "base/rtl/rtlcore.h"

namespace {

const float COLOR_THIRD = 0.333333f;
const float COLOR_TWO_THIRDS = 0.666666f;

// Corrects by a single turn, so the input must lie within -1 to 2. Exactly 1 stays 1.
float Wrap(float t)
{
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    return t;
}

// One channel as a function of hue: it rises from p to q over the first sixth, holds q up to one
// half, falls back by two thirds and then stays at p.
float HueToChannel(float p, float q, float t)
{
    t = Wrap(t);
    float v;
    if (6.0f * t < 1.0f)
        v = p + (q - p) * 6.0f * t;
    else if (2.0f * t < 1.0f)
        v = q;
    else if (3.0f * t < 2.0f)
        v = p + (q - p) * (COLOR_TWO_THIRDS - t) * 6.0f;
    else
        v = p;
    // The shortened two-thirds constant can make the falling branch end slightly below p, which is
    // negative when p is 0.
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

} // namespace

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l)
{
    ASSERT(h && s && l);
    float max = r > g ? r : g;
    max = max > b ? max : b;
    float min = r < g ? r : g;
    min = min < b ? min : b;
    *l = (max + min) / 2.0f;
    // Greys leave here because the spread d would be 0 and is a divisor below.
    if (max == min) {
        *h = 0.0f;
        *s = 0.0f;
        return;
    }
    float d = max - min;
    *s = *l < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    // Each term is one half plus a sixth of the channel's relative distance from the maximum; the
    // halves cancel when two terms are subtracted.
    float dR = ((max - r) / 6.0f + d / 2.0f) / d;
    float dG = ((max - g) / 6.0f + d / 2.0f) / d;
    float dB = ((max - b) / 6.0f + d / 2.0f) / d;
    float hue;
    // The largest channel picks the base hue. Pure green has equal dR and dB, giving 0.333333. Red
    // with more blue than green goes negative, which Wrap brings back into range.
    if (r == max)
        hue = dB - dG;
    else if (g == max)
        hue = COLOR_THIRD + dR - dB;
    else
        hue = COLOR_TWO_THIRDS + dG - dR;
    *h = Wrap(hue);
}

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b)
{
    ASSERT(r && g && b);
    if (s == 0.0f) {
        *r = *g = *b = l;
        return;
    }
    // q is the highest channel and p the lowest, with l midway. For h 0, s 1, l 0.5 they are 1 and
    // 0, and the three calls give pure red.
    float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    float p = 2.0f * l - q;
    *r = HueToChannel(p, q, h + COLOR_THIRD);
    *g = HueToChannel(p, q, h);
    *b = HueToChannel(p, q, h - COLOR_THIRD);
}

void ColorAverageInverted(unsigned count, const uint8_t* triples, uint8_t* out)
{
    ASSERT_MSG(count, "count");
    ASSERT(triples && out);
    for (unsigned channel = 0; channel < 3; ++channel) {
        uint64_t sum = 0;
        for (unsigned i = 0; i < count; ++i)
            sum += 255u - triples[3 * i + channel];
        // The division truncates the inverted mean: 10 and 11 sum to 245 + 244 = 489, 489 / 2 is
        // 244, and the result is 11.
        out[channel] = uint8_t(255u - sum / count);
    }
}
