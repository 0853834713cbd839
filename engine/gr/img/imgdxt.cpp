/*
 * Codes and decodes 4 x 4 texture blocks between sixteen "ARGB 8888" pixels and 32-bit words, two
 * for an alpha block and two for a colour block. Encoding writes the alpha first, because
 * premultiplied and scaled colour is prepared with the alpha read back from those words. The
 * colour is then fitted by a least-squares line and improved by a greedy search. Both directions
 * take their colours from PaletteColors, so the encoder measures its errors against what the
 * decoder gives. Blocks of one alpha or one colour have direct encoders without a search. Working
 * state lives on the stack.
 */
#include "engine/gr/img/imgdxt.h"

#include "base/rtl/rtlcore.h"
#include "engine/gr/img/imgargb.h"
#include "engine/gr/img/imgprec.h"

// Nibble n as the alpha byte 17 n, already in bits 24-31 so that it can be ORed onto a colour: 8
// gives 0x88000000.
const uint32_t g_alphaExpandTable[16] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000,
};

namespace {

// Colour of a palette entry or pixel in the encoder's luma/colour-difference
// space (BT.709 weights scaled so that 255 maps to 0xFFFFFF).
struct Ycc
{
    // Each fits 24 bits and is never negative, which lets the unsigned differences and sums below
    // stay in 32 bits.
    uint32_t y, cb, cr;
};

// Everything one colour-block encoding works on.
struct ColorFit
{
    uint32_t rgb[16]; // the block's pixels
    // Entries of the other pixels stay unset, so every reader must test opaqueMask first.
    Ycc ycc[16];      // of the opaque pixels
    // Bit i stands for pixel i, row by row as in the pixel array.
    uint32_t opaqueMask;
    uint32_t opaqueCount;
    bool transparent; // some pixel is below the threshold: three-colour order
    // Bounds over the opaque pixels, indexed as in ImgdxtAxis: y, cb, cr.
    uint32_t minVal[3], maxVal[3];
};

// One candidate pair of endpoints with what its palette gives.
struct Candidate
{
    // 565 values; their order selects the three- or four-colour palette, so it must agree with
    // ColorFit::transparent.
    uint32_t endpoint[2];
    // Two bits a pixel, pixel 0 lowest.
    uint32_t indices;
    uint32_t distance;
    int32_t error[3]; // blue, green, red: sum of pixel minus chosen entry
};

inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return ImgArgbMake(0, r, g, b);
}

// The offset 8388480 is 32896 * 255, the largest negative sum the weights can give, so cb and cr
// start at exactly 0 and end at 0xFFFFFF. A grey v gives cb = cr = 8388480 + v.
Ycc RgbToYcc(uint32_t c)
{
    int32_t r = int32_t(ImgArgbR(c)), g = int32_t(ImgArgbG(c)), b = int32_t(ImgArgbB(c));
    Ycc v;
    v.y = uint32_t(13992 * r + 47053 * g + 4748 * b);
    v.cb = uint32_t(32897 * b - 7540 * r - 25356 * g + 8388480);
    v.cr = uint32_t(32897 * r - 29881 * g - 3015 * b + 8388480);
    return v;
}

inline uint32_t AbsDiff(uint32_t a, uint32_t b)
{
    return a > b ? a - b : b - a;
}

// Luma counts double. One pixel stays below 2^26, so the sum over a block stays below 2^30.
inline uint32_t Distance(const Ycc& a, const Ycc& b)
{
    return 2 * AbsDiff(a.y, b.y) + AbsDiff(a.cb, b.cb) + AbsDiff(a.cr, b.cr);
}

// The 8-bit colour of a 565 value.
uint32_t Widen565(uint32_t c)
{
    return Rgb(g_imgPrecTable[IMG_PREC_UP_8_5 + (c >> 11)],
               g_imgPrecTable[IMG_PREC_UP_8_6 + ((c >> 5) & 0x3F)],
               g_imgPrecTable[IMG_PREC_UP_8_5 + (c & 0x1F)]);
}

uint32_t Narrow565(uint32_t c)
{
    return (g_imgPrecTable[IMG_PREC_DN_5_8 + ImgArgbR(c)] << 11) |
           (g_imgPrecTable[IMG_PREC_DN_6_8 + ImgArgbG(c)] << 5) |
           g_imgPrecTable[IMG_PREC_DN_5_8 + ImgArgbB(c)];
}

// The four colours of a colour block (alpha bytes 0): entries 2 and 3 by the
// order of the endpoints. The three channels sit in 10-bit lanes (red 20-29,
// green 10-19, blue 0-9) so that one sum serves all of them.
void PaletteColors(uint32_t colors[4], uint32_t endpoint0, uint32_t endpoint1)
{
    uint32_t c0 = Widen565(endpoint0), c1 = Widen565(endpoint1);
    colors[0] = c0;
    colors[1] = c1;
    // A lane holds at most 3 * 255 + 1 = 766, below 1024, so no sum carries into the next channel.
    auto lanes = [](uint32_t c) { return (ImgArgbR(c) << 20) | (ImgArgbG(c) << 10) | ImgArgbB(c); };
    auto unlane = [](uint32_t l, uint32_t div) {
        return Rgb(((l >> 20) & 0x3FF) / div, ((l >> 10) & 0x3FF) / div, (l & 0x3FF) / div);
    };
    uint32_t l0 = lanes(c0), l1 = lanes(c1);
    if (endpoint0 > endpoint1) {
        // 0x100401 adds 1 to each lane, which makes the division by 3 round to nearest: channels
        // 10 and 12 give (20 + 12 + 1) / 3 = 11.
        colors[2] = unlane(2 * l0 + l1 + 0x100401, 3);
        colors[3] = unlane(l0 + 2 * l1 + 0x100401, 3);
    } else {
        // Equal endpoints come here too. Entry 3 repeats the midpoint; the one-bit alpha decoder
        // clears only its alpha and keeps this colour.
        colors[2] = colors[3] = unlane(l0 + l1 + 0x100401, 2);
    }
}

// Palette in both forms: ycc chooses the nearest entry, color gives the signed channel errors that
// steer the search.
struct Palette
{
    uint32_t color[4];
    Ycc ycc[4];
};

void ImgDxtBuildPalette(Palette* pal, const uint32_t endpoint[2], bool transparent)
{
    // Equal endpoints are let through in either mode, since all four entries are then the same
    // colour.
    if (endpoint[0] != endpoint[1])
        ASSERT((endpoint[0] > endpoint[1]) == (!transparent));
    PaletteColors(pal->color, endpoint[0], endpoint[1]);
    for (unsigned i = 0; i < 4; ++i)
        pal->ycc[i] = RgbToYcc(pal->color[i]);
}

// Gives each opaque pixel its nearest entry, the lower index on a tie, and leaves the total
// distance and the signed errors for the search in ImgDxtEncodeColor.
void ImgDxtAssignIndices(Candidate* cand, const ColorFit& fit, const Palette& pal)
{
    // In three-colour order entry 3 means transparent, so an opaque pixel must not choose it.
    const unsigned entries = fit.transparent ? 3 : 4;
    uint32_t indices = 0, total = 0;
    int32_t err[3] = {0, 0, 0};
    for (unsigned i = 0; i < 16; ++i) {
        if (!(fit.opaqueMask & (1u << i))) {
            indices |= 3u << (2 * i);
            continue;
        }
        unsigned best = 0;
        uint32_t bestDist = Distance(fit.ycc[i], pal.ycc[0]);
        for (unsigned e = 1; e < entries; ++e) {
            uint32_t d = Distance(fit.ycc[i], pal.ycc[e]);
            if (d < bestDist) {
                bestDist = d;
                best = e;
            }
        }
        indices |= best << (2 * i);
        total += bestDist;
        uint32_t p = fit.rgb[i], c = pal.color[best];
        err[0] += int32_t(ImgArgbB(p)) - int32_t(ImgArgbB(c));
        err[1] += int32_t(ImgArgbG(p)) - int32_t(ImgArgbG(c));
        err[2] += int32_t(ImgArgbR(p)) - int32_t(ImgArgbR(c));
    }
    cand->indices = indices;
    cand->distance = total;
    cand->error[0] = err[0];
    cand->error[1] = err[1];
    cand->error[2] = err[2];
}

int32_t Clamp255(int64_t v)
{
    return v < 0 ? 0 : v > 255 ? 255 : int32_t(v);
}

// Back from the encoder's space to 8-bit RGB; the shifts are arithmetic.
uint32_t ImgDxtYccToRgb(uint32_t y, uint32_t cb, uint32_t cr)
{
    // Sums can be negative or overshoot, hence 64 bits and the clamp: white converted by RgbToYcc
    // gives 256 for red before clamping.
    int64_t Y = y, Cb = cb, Cr = cr;
    int32_t r = Clamp255((65536 * Y + 103197 * Cr - 865677082624LL) >> 32);
    int32_t g = Clamp255((65536 * Y - 12272 * Cb - 30688 * Cr + 360378793984LL) >> 32);
    int32_t b = Clamp255((65536 * Y + 121613 * Cb - 1020160638976LL) >> 32);
    return Rgb(uint32_t(r), uint32_t(g), uint32_t(b));
}

uint32_t ImgdxtAxis(const Ycc& v, unsigned axis)
{
    return axis == 0 ? v.y : axis == 1 ? v.cb : v.cr;
}

// First endpoints: least-squares lines along the block's dominant axis.
void ImgDxtFitEndpoints(uint32_t endpoint[2], const ColorFit& fit)
{
    // The luma range is doubled to match its weight in Distance: ranges 100, 150 and 180 compare
    // as 200, 150 and 180, so luma wins. A tie goes to the earlier axis.
    uint32_t range[3];
    for (unsigned k = 0; k < 3; ++k)
        range[k] = fit.maxVal[k] - fit.minVal[k];
    unsigned dom = 0;
    uint64_t domRange = 2 * uint64_t(range[0]);
    if (range[1] > domRange) {
        dom = 1;
    }
    if (range[2] > (domRange > range[1] ? domRange : range[1]))
        dom = 2;

    uint32_t lo[3], hi[3];
    lo[dom] = fit.minVal[dom];
    hi[dom] = fit.maxVal[dom];
    // At least 1, because a block without opaque pixels is coded before the fit.
    const double n = fit.opaqueCount;
    for (unsigned other = 0; other < 3; ++other) {
        if (other == dom)
            continue;
        double sumA = 0, sumB = 0;
        for (unsigned i = 0; i < 16; ++i) {
            if (fit.opaqueMask & (1u << i)) {
                sumA += ImgdxtAxis(fit.ycc[i], dom);
                sumB += ImgdxtAxis(fit.ycc[i], other);
            }
        }
        const double meanA = sumA / n, meanB = sumB / n;
        double p = 0, q = 0;
        for (unsigned i = 0; i < 16; ++i) {
            if (fit.opaqueMask & (1u << i)) {
                // The deviations d sum to zero, so multiplying by the raw value instead of its
                // deviation still gives the covariance sum.
                double d = double(ImgdxtAxis(fit.ycc[i], dom)) - meanA;
                p += d * d;
                q += d * double(ImgdxtAxis(fit.ycc[i], other));
            }
        }
        double s, c;
        // With almost no spread, or a slope beyond 100, the line means nothing and the mean is
        // used. Testing p first keeps a zero p out of the division.
        if (p < 1 || (q / p > 100 || q / p < -100)) {
            s = 0;
            c = meanB;
        } else {
            s = q / p;
            c = (sumB - s * sumA) / n;
        }
        // Converting a negative, NaN or too large double to uint32_t is undefined, so these are
        // caught first; the negated test also catches NaN.
        auto clampTrunc = [](double v) -> uint32_t {
            if (!(v > 0))
                return 0;
            if (v >= 4294967295.0)
                return 0xFFFFFFFFu;
            return uint32_t(v);
        };
        lo[other] = clampTrunc(s * double(lo[dom]) + c);
        hi[other] = clampTrunc(s * double(hi[dom]) + c);
    }

    uint32_t low = ImgDxtYccToRgb(lo[0], lo[1], lo[2]);
    uint32_t high = ImgDxtYccToRgb(hi[0], hi[1], hi[2]);
    // The low end rounds down and the high end up, so that the palette spans the fitted range: 100
    // in a 5-bit channel gives 12 here and 13 below.
    uint32_t low565 = ((31 * ImgArgbR(low) / 255) << 11) | ((63 * ImgArgbG(low) / 255) << 5) |
                      (31 * ImgArgbB(low) / 255);
    uint32_t high565 = (((31 * ImgArgbR(high) + 254) / 255) << 11) |
                       (((63 * ImgArgbG(high) + 254) / 255) << 5) |
                       ((31 * ImgArgbB(high) + 254) / 255);
    // Equal endpoints have no order to express the mode, so one moves a single blue step. At blue
    // 31 an increment would carry into green, so the low one steps down instead.
    if (low565 == high565) {
        if ((high565 & 0x1F) < 31)
            high565 += 1;
        else
            low565 -= 1;
    }
    uint32_t small = low565 < high565 ? low565 : high565;
    uint32_t large = low565 < high565 ? high565 : low565;
    // Smaller first selects three colours with a transparent entry, larger first four colours.
    endpoint[0] = fit.transparent ? small : large;
    endpoint[1] = fit.transparent ? large : small;
}

void Evaluate(Candidate* cand, const ColorFit& fit)
{
    Palette pal;
    ImgDxtBuildPalette(&pal, cand->endpoint, fit.transparent);
    ImgDxtAssignIndices(cand, fit, pal);
}

// Codes the colour block of 16 pixels; a pixel is opaque when its alpha is
// at least threshold.
void ImgDxtEncodeColor(uint32_t words[2], const uint32_t pixels[16], uint32_t threshold)
{
    ColorFit fit;
    fit.opaqueMask = 0;
    fit.opaqueCount = 0;
    for (unsigned i = 0; i < 16; ++i) {
        // Alpha is dropped here, so the pixel errors concern colour alone. A threshold of 0 makes
        // all pixels opaque.
        fit.rgb[i] = pixels[i] & 0x00FFFFFF;
        if (ImgArgbA(pixels[i]) >= threshold) {
            fit.opaqueMask |= 1u << i;
            ++fit.opaqueCount;
        }
    }
    fit.transparent = fit.opaqueCount < 16;

    // Nothing to fit: all indices are 3, and the endpoints only need ascending order near the
    // first pixel's colour. Colour 0 takes the pair 0 and 1, since c - 1 would wrap.
    if (!fit.opaqueCount) {
        uint32_t c = Narrow565(pixels[0]);
        uint32_t e1 = c, e0 = c - 1;
        if (!c) {
            e0 = 0;
            e1 = 1;
        }
        words[0] = e0 | (e1 << 16);
        words[1] = 0xFFFFFFFF;
        return;
    }

    for (unsigned k = 0; k < 3; ++k) {
        fit.minVal[k] = 0xFFFFFFFF;
        fit.maxVal[k] = 0;
    }
    // Transparent pixels are left out, so their hidden colour cannot stretch the range.
    for (unsigned i = 0; i < 16; ++i) {
        if (!(fit.opaqueMask & (1u << i)))
            continue;
        fit.ycc[i] = RgbToYcc(fit.rgb[i]);
        for (unsigned k = 0; k < 3; ++k) {
            uint32_t v = ImgdxtAxis(fit.ycc[i], k);
            if (v < fit.minVal[k])
                fit.minVal[k] = v;
            if (v > fit.maxVal[k])
                fit.maxVal[k] = v;
        }
    }

    Candidate cand;
    ImgDxtFitEndpoints(cand.endpoint, fit);

    // Greedy search over single 565 fields of either endpoint.
    static const uint32_t s_step[3] = {1, 32, 2048};
    // Blue, green, red, the same order as Candidate::error.
    static const uint32_t s_mask[3] = {0x1F, 0x7E0, 0xF800};
    Candidate best;
    best.distance = 0xFFFFFFFF;
    // 2^19 a pixel: a grey off by 3 levels scores 394764 and is good enough, one off by 4 scores
    // 526352 and is not.
    const uint32_t goodEnough = fit.opaqueCount << 19;
    unsigned move = 0;
    // Moves 0 to 5 step blue, green, then red, each for endpoint 0 and then 1. A gain undoes the
    // increment, so the same move is tried again; a failure goes on to the next from the best
    // pair. Each accepted pair must lower the distance, so the loop ends. The first pass scores
    // the fitted pair, which always beats the initial maximum.
    for (;;) {
        Evaluate(&cand, fit);
        if (cand.distance < best.distance) {
            best = cand;
            if (best.distance < goodEnough)
                break;
            if (move > 0)
                --move;
        }
        if (move == 6)
            break;
        cand = best;
        unsigned channel = move / 2, which = move % 2;
        uint32_t e = best.endpoint[which];
        uint32_t field = e & s_mask[channel];
        // A positive error means the pixels are brighter than their entries, so the field steps
        // up, otherwise down. The mask keeps a wrap inside the field (blue 31 + 1 becomes 0); such
        // a pair is scored like any other.
        field = (best.error[channel] > 0 ? field + s_step[channel] : field - s_step[channel]) &
                s_mask[channel];
        cand.endpoint[which] = (e & ~s_mask[channel]) | field;
        // A step can reverse the order and with it the palette mode, so the pair is swapped back;
        // Evaluate then computes new indices for it.
        if ((cand.endpoint[0] < cand.endpoint[1]) != fit.transparent) {
            uint32_t t = cand.endpoint[0];
            cand.endpoint[0] = cand.endpoint[1];
            cand.endpoint[1] = t;
        }
        ++move;
    }
    words[0] = best.endpoint[0] | (best.endpoint[1] << 16);
    words[1] = best.indices;
}

// Four bits a pixel, pixel 0 lowest, rounded to nearest: alpha 128 gives 2048 / 255 = 8, which
// reads back as 136.
void ImgDxtEncodeExplicitAlpha(uint32_t words[2], const uint32_t pixels[16])
{
    uint64_t bits = 0;
    for (unsigned i = 0; i < 16; ++i)
        bits |= uint64_t((15 * ImgArgbA(pixels[i]) + 128) / 255) << (4 * i);
    words[0] = uint32_t(bits);
    words[1] = uint32_t(bits >> 32);
}

// Replaces only the alpha bytes, so a decoder must write the colours first.
void ImgDxtDecodeExplicitAlpha(uint32_t pixels[16], const uint32_t words[2])
{
    uint64_t bits = words[0] | (uint64_t(words[1]) << 32);
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | g_alphaExpandTable[(bits >> (4 * i)) & 0xF];
}

void ImgDxtEncodeInterpAlpha(uint32_t words[2], const uint32_t pixels[16])
{
    // lo and hi cover all alphas, mn and mx only those strictly between 0 and 255; without any of
    // these mn stays above mx.
    uint32_t lo = 0xFFFFFFFF, hi = 0, mn = 255, mx = 0;
    bool any0 = false, any255 = false;
    for (unsigned i = 0; i < 16; ++i) {
        uint32_t a = ImgArgbA(pixels[i]);
        if (a < lo)
            lo = a;
        if (a > hi)
            hi = a;
        if (a == 0)
            any0 = true;
        else if (a == 255)
            any255 = true;
        else {
            if (a < mn)
                mn = a;
            if (a > mx)
                mx = a;
        }
    }
    if (any0)
        lo = 0;
    if (any255)
        hi = 255;

    uint32_t alpha0, alpha1;
    uint64_t codes = 0;
    // The eight-alpha form is taken when its step, (hi - lo) / 7, is no wider than the other
    // form's (mx - mn) / 5. Alphas 20 to 220 take it; 0, 100 to 150 and 255 do not, as 1275 > 350.
    // The first test also keeps r above zero.
    if (mx > mn && 5 * (hi - lo) <= 7 * (mx - mn)) {
        // From levels counted up from lo to block codes: code 1 is lo, code 0 is hi, and codes 2
        // to 7 descend from hi.
        static const uint32_t remapTable[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        alpha0 = hi;
        alpha1 = lo;
        uint32_t r = hi - lo;
        for (unsigned i = 0; i < 16; ++i) {
            // Adding r / 14, half a step, rounds to the nearest level: with lo 20 and hi 220,
            // alpha 100 gives 7 * 94 / 200 = 3, code 5, which reads back as 106.
            uint32_t index = 7 * (ImgArgbA(pixels[i]) - lo + r / 14) / r;
            ASSERT(index < arrsize(remapTable));
            codes |= uint64_t(remapTable[index]) << (3 * i);
        }
    } else {
        static const uint32_t remapTable[6] = {0, 2, 3, 4, 5, 1};
        // Keeps alpha0 < alpha1 <= 255, the order that selects this form, and r nonzero. A single
        // middle alpha 100 gives 100 and 101; a block of only 0 and 255 gives 254 and 255.
        alpha0 = mn < 254 ? mn : 254;
        alpha1 = mx > alpha0 + 1 ? mx : alpha0 + 1;
        uint32_t r = alpha1 - alpha0;
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t a = ImgArgbA(pixels[i]), code;
            // Codes 6 and 7 hold 0 and 255 exactly, so the two endpoints need to span only the
            // alphas between.
            if (a == 0) {
                code = 6;
            } else if (a == 255) {
                code = 7;
            } else {
                uint32_t index = 5 * (a - alpha0 + r / 10) / r;
                ASSERT(index <= 5);
                code = remapTable[index];
            }
            codes |= uint64_t(code) << (3 * i);
        }
    }
    // Endpoints in the two low bytes, then 48 bits of codes, three a pixel from pixel 0.
    uint64_t bits = alpha0 | (alpha1 << 8) | (codes << 16);
    words[0] = uint32_t(bits);
    words[1] = uint32_t(bits >> 32);
}

// The eight alphas that the codes of an interpolated block give.
void InterpAlphaValues(uint32_t values[8], uint32_t a0, uint32_t a1)
{
    values[0] = a0;
    values[1] = a1;
    // The order of the endpoints selects the form. Equal ones take the second, where code 0 still
    // gives a0 itself. The added 3 and 2 round to nearest.
    if (a0 > a1) {
        for (uint32_t k = 2; k < 8; ++k)
            values[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    } else {
        for (uint32_t k = 2; k < 6; ++k)
            values[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
}

void ImgDxtDecodeInterpAlpha(uint32_t pixels[16], const uint32_t words[2])
{
    uint64_t bits = words[0] | (uint64_t(words[1]) << 32);
    uint32_t values[8];
    InterpAlphaValues(values, uint32_t(bits & 0xFF), uint32_t((bits >> 8) & 0xFF));
    uint64_t codes = bits >> 16;
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | (values[(codes >> (3 * i)) & 7] << 24);
}

} // namespace

void ImgDxtEncodeAlpha(uint32_t alphaBlock[2], const uint32_t pixels[16])
{
    ImgDxtEncodeInterpAlpha(alphaBlock, pixels);
}

void ImgDxtDecodeAlpha(uint32_t pixels[16], const uint32_t alphaBlock[2])
{
    ImgDxtDecodeInterpAlpha(pixels, alphaBlock);
}

// Uses pixels as scratch space: scaled and premultiplied colour overwrite them. Up to four words
// are written, alpha before colour, and resultCount tells how many.
void ImgDxtEncodeBlock(uint32_t words[4], uint32_t* resultCount, uint32_t pixels[16],
                       uint32_t alphaEnc, uint32_t colorEnc)
{
    uint32_t count = 0;
    // The largest channel takes the place of the pixel's own alpha, which is lost, and serves as
    // the scale of the colour.
    if (colorEnc == IMG_DXT_COLOR_SCALED) {
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t c = pixels[i];
            uint32_t m = ImgArgbR(c) > ImgArgbG(c) ? ImgArgbR(c) : ImgArgbG(c);
            if (ImgArgbB(c) > m)
                m = ImgArgbB(c);
            pixels[i] = (c & 0x00FFFFFF) | (m << 24);
        }
    }

    bool alphaBlock = false;
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT) {
        ImgDxtEncodeExplicitAlpha(words, pixels);
        alphaBlock = true;
    } else if (alphaEnc == IMG_DXT_ALPHA_INTERPOLATED) {
        ImgDxtEncodeInterpAlpha(words, pixels);
        alphaBlock = true;
    }
    if (alphaBlock)
        count = 2;

    // Two words for an alpha block alone, none when the alpha would have been the colour block's
    // one bit.
    if (colorEnc == IMG_DXT_COLOR_NONE) {
        *resultCount = count;
        return;
    }

    if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED || colorEnc == IMG_DXT_COLOR_SCALED) {
        // Prepare the colour with exactly the alpha a reader will see.
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeExplicitAlpha(pixels, words);
        else if (alphaEnc == IMG_DXT_ALPHA_INTERPOLATED)
            ImgDxtDecodeInterpAlpha(pixels, words);
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t c = pixels[i], a = ImgArgbA(c);
            uint32_t ch[3] = {ImgArgbR(c), ImgArgbG(c), ImgArgbB(c)};
            for (uint32_t& v : ch) {
                if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED) {
                    v = (v * a + 128) / 255;
                } else if (!a) {
                    v = 0;
                } else {
                    // Divides by the scale as it reads back: channel 50 under a largest channel of
                    // 100 has explicit alpha 102 and becomes 125, which the decoder scales to 50
                    // again.
                    v = (v * 255 + a / 2) / a;
                    // The coded alpha can lie below the channel: 110 is read back as 102 and would
                    // give 275.
                    if (v > 255)
                        v = 255;
                }
            }
            pixels[i] = (a << 24) | Rgb(ch[0], ch[1], ch[2]);
        }
    }

    // Only one-bit alpha can make pixels transparent; threshold 0 forces the four-colour order for
    // the others.
    ImgDxtEncodeColor(words + count, pixels, alphaEnc == IMG_DXT_ALPHA_1BIT ? 128 : 0);
    *resultCount = count + 2;
}

// Reverses ImgDxtEncodeBlock in a fixed order: colours, then alpha over them, then the undoing of
// the premultiplication or scale, which needs that alpha.
void ImgDxtDecodeBlock(uint32_t pixels[16], const uint32_t* block, uint32_t alphaEnc,
                       uint32_t colorEnc)
{
    const uint32_t* colorBlock;
    switch (alphaEnc) {
        case IMG_DXT_ALPHA_1BIT:
            colorBlock = block;
            break;
        case IMG_DXT_ALPHA_EXPLICIT:
        case IMG_DXT_ALPHA_INTERPOLATED:
            colorBlock = block + 2;
            break;
            DEFAULT_FATAL(alphaEnc);
    }

    // Without colour the zero palette and indices make every pixel 0, and the colour words are not
    // read.
    uint32_t colors[4] = {0, 0, 0, 0};
    uint32_t indices = 0;
    if (colorEnc != IMG_DXT_COLOR_NONE) {
        uint32_t e0 = colorBlock[0] & 0xFFFF, e1 = colorBlock[0] >> 16;
        PaletteColors(colors, e0, e1);
        if (alphaEnc == IMG_DXT_ALPHA_1BIT) {
            for (uint32_t& c : colors)
                c |= 0xFF000000;
            // Entry 3 is transparent only in three-colour order, equal endpoints included.
            if (e0 <= e1)
                colors[3] &= 0x00FFFFFF;
        }
        indices = colorBlock[1];
    }
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = colors[(indices >> (2 * i)) & 3];

    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
        ImgDxtDecodeExplicitAlpha(pixels, block);
    else if (alphaEnc == IMG_DXT_ALPHA_INTERPOLATED)
        ImgDxtDecodeInterpAlpha(pixels, block);

    if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED) {
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t c = pixels[i], a = ImgArgbA(c);
            // With alpha 0 the division is impossible, so the pixel stays as decoded.
            if (!a)
                continue;
            uint32_t ch[3] = {ImgArgbR(c), ImgArgbG(c), ImgArgbB(c)};
            for (uint32_t& v : ch) {
                v = (v * 255 + a / 2) / a;
                // Colour and alpha are coded separately, so a channel can exceed its alpha and
                // needs the clamp.
                if (v > 255)
                    v = 255;
            }
            pixels[i] = (a << 24) | Rgb(ch[0], ch[1], ch[2]);
        }
    } else if (colorEnc == IMG_DXT_COLOR_SCALED) {
        for (unsigned i = 0; i < 16; ++i) {
            uint32_t c = pixels[i], a = ImgArgbA(c);
            // The alpha was only the scale, so the result is opaque.
            pixels[i] =
                0xFF000000 | Rgb((ImgArgbR(c) * a + 128) / 255, (ImgArgbG(c) * a + 128) / 255,
                                 (ImgArgbB(c) * a + 128) / 255);
        }
    }
}

// Equal endpoints and codes of 0 make every pixel read back as exactly this alpha.
void ImgDxtEncodeSolidAlpha(uint32_t alphaBlock[2], uint32_t alpha)
{
    ASSERT(alpha <= 0xff);
    alphaBlock[0] = alpha | (alpha << 8);
    alphaBlock[1] = 0;
}

// Gives all pixels one index and chooses endpoints whose blend at that index comes near the
// colour, which a single 565 value often cannot match.
void ImgDxtEncodeSolidColor(uint32_t colorBlock[2], uint32_t color, bool allowThreeColour)
{
    // Each channel is placed between two neighbouring levels of its width, in
    // twelfths of a step.
    static const uint32_t s_width[3] = {5, 6, 5}; // red, green, blue
    static const uint32_t s_shift[3] = {11, 5, 0};
    const uint32_t x8[3] = {ImgArgbR(color), ImgArgbG(color), ImgArgbB(color)};
    uint32_t endpoint0 = 0, endpoint1 = 0, sum = 0, j = 0;
    for (unsigned ch = 0; ch < 3; ++ch) {
        uint32_t w = s_width[ch], x = x8[ch];
        // The level at or below x: 100 in 5 bits gives (100 - 3) >> 3 = 12, and 255 gives the top
        // level, 31.
        uint32_t k = (x - (x >> w)) >> (8 - w);
        uint32_t upK = EQ_UP(8, w, k), upK1 = EQ_UP(8, w, k + 1);
        uint32_t t = 12 * (x - upK) / (upK1 - upK);
        uint32_t v0, v1;
        // The nearest of 0, 1/3, 2/3 and 1 of the step. For the middle two, v0 is the end nearer
        // to the colour, so one index near endpoint 0 can suit all channels.
        if (t < 2) {
            v0 = k;
            v1 = k;
        } else if (t < 6) {
            v0 = k;
            v1 = k + 1;
        } else if (t < 10) {
            v0 = k + 1;
            v1 = k;
        } else {
            v0 = k + 1;
            v1 = k + 1;
        }
        endpoint0 |= v0 << s_shift[ch];
        endpoint1 |= v1 << s_shift[ch];
        if (v0 != v1) {
            // Distance from endpoint 0 towards endpoint 1 in twelfths; its average over the j
            // channels that need a blend picks the index.
            sum += v0 == k ? t : 12 - t;
            ++j;
        }
    }
    uint32_t v = j ? (sum + j / 2) / j : 0;
    // 5 and 6 lie nearest the midpoint, which only the three-colour palette has. With j == 0 the
    // endpoints are equal and belong to that palette anyway.
    const bool threeColour = allowThreeColour && (v == 5 || v == 6 || j == 0);
    // Four-colour order needs unequal endpoints, so the unused one moves a step and v points at
    // the exact one: 0 for endpoint 0, 12 for endpoint 1. 0xFFFF cannot be raised, so there
    // endpoint 0 is lowered.
    if (j == 0 && !threeColour) {
        if (endpoint1 != 0xFFFF) {
            endpoint1 += 1;
            v = 0;
        } else {
            endpoint0 -= 1;
            v = 12;
        }
    }
    // The endpoint order must express the chosen palette. Swapping mirrors the position: v = 4,
    // index 2, becomes 8, index 3, the same blend.
    if (threeColour != (endpoint1 >= endpoint0)) {
        uint32_t t = endpoint0;
        endpoint0 = endpoint1;
        endpoint1 = t;
        v = 12 - v;
    }
    uint32_t index = threeColour ? 2 : v < 2 ? 0 : v < 6 ? 2 : v < 10 ? 3 : 1;
    colorBlock[0] = endpoint0 | (endpoint1 << 16);
    // Repeats the two-bit index for all sixteen pixels: 2 gives 0xAAAAAAAA.
    colorBlock[1] = index * 0x55555555u;
}
