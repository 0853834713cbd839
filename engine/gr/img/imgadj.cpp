#include "engine/gr/img/imgadj.h"

#include <cmath>
#include <cstring>

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgconv.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"
#include "engine/gr/img/imgrtl.h"

namespace {

typedef HASHTABLE_DECLARE(CImgAdjuster, THashKeyVal<uint32_t>, m_hashLink) CAdjusterHash;

// Made with 8 slots by the first registration and destroyed at exit after
// the last registration has unlinked itself.
CAdjusterHash& AdjusterHash()
{
    static CAdjusterHash s_adjusterHash;
    return s_adjusterHash;
}

// ---- The pixel rule --------------------------------------------------------

// A channel of WIDTH bits (4, 5, 6 or 8) widened to 8 bits and back, by the
// precision table.
template <unsigned WIDTH, bool UP>
inline uint32_t Precision(uint32_t v)
{
    if constexpr (WIDTH == 8) {
        return v;
    } else {
        constexpr uint32_t up[3] = {IMG_PREC_UP_8_4, IMG_PREC_UP_8_5, IMG_PREC_UP_8_6};
        constexpr uint32_t down[3] = {IMG_PREC_DN_4_8, IMG_PREC_DN_5_8, IMG_PREC_DN_6_8};
        return g_imgPrecTable[(UP ? up : down)[WIDTH - 4] + v];
    }
}

template <unsigned WIDTH>
inline uint32_t Widen(uint32_t v)
{
    return Precision<WIDTH, true>(v);
}

template <unsigned WIDTH>
inline uint32_t Narrow(uint32_t v)
{
    return Precision<WIDTH, false>(v);
}

// Three 8-bit channels through the fixed-point matrix. The sums are taken
// in 64 bits: with large coefficients three products and an offset leave
// the 32-bit range, and the clamp must see the true value.
inline void Transform(const ImgAdjFixed& fixed, const uint32_t in[3], uint32_t out[3])
{
    for (unsigned k = 0; k < 3; ++k) {
        const int64_t* row = fixed.m[k];
        int64_t t = row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3];
        if (t < 0)
            t = 0;
        else if (t > 0xFFFFFF)
            t = 0xFFFFFF;
        out[k] = uint32_t(t) >> 16;
    }
}

// A packed value whose channels 0, 1 and 2 lie at S0, S1, S2 with widths W0,
// W1, W2; the bits in KEEP stay, all others not in a channel become 0.
template <unsigned S0, unsigned W0, unsigned S1, unsigned W1, unsigned S2, unsigned W2,
          uint32_t KEEP>
inline uint32_t AdjustColor(uint32_t v, const ImgAdjFixed& fixed)
{
    const uint32_t in[3] = {Widen<W0>((v >> S0) & ((1u << W0) - 1)),
                            Widen<W1>((v >> S1) & ((1u << W1) - 1)),
                            Widen<W2>((v >> S2) & ((1u << W2) - 1))};
    uint32_t out[3];
    Transform(fixed, in, out);
    return (v & KEEP) | (Narrow<W0>(out[0]) << S0) | (Narrow<W1>(out[1]) << S1) |
           (Narrow<W2>(out[2]) << S2);
}

// A luminance of WIDTH bits in the low bits feeds all three inputs; the
// three outputs fold back into one.
template <unsigned WIDTH, uint32_t KEEP>
inline uint32_t AdjustLuminance(uint32_t v, const ImgAdjFixed& fixed)
{
    const uint32_t l = Widen<WIDTH>(v & ((1u << WIDTH) - 1));
    const uint32_t in[3] = {l, l, l};
    uint32_t out[3];
    Transform(fixed, in, out);
    return (v & KEEP) | Narrow<WIDTH>((4701 * out[0] + 46649 * out[1] + 14443 * out[2]) >> 16);
}

inline uint32_t Adjust565(uint32_t c, const ImgAdjFixed& fixed)
{
    return AdjustColor<0, 5, 5, 6, 11, 5, 0>(c, fixed);
}

// ---- Adjusters ---------------------------------------------------------------

template <unsigned BYTES, uint32_t (*ADJUST)(uint32_t, const ImgAdjFixed&)>
class CPixelAdjuster : public CImgAdjuster
{
  public:
    using CImgAdjuster::CImgAdjuster;

    void Adjust(uint8_t* pixels, const ImgDims& dims, const ImgAdjFixed& fixed) const override
    {
        const size_t count = size_t(dims.x) * dims.y;
        for (size_t i = 0; i < count; ++i, pixels += BYTES)
            ImgConvStore<BYTES>(pixels, ADJUST(ImgConvLoad<BYTES>(pixels), fixed));
    }
};

// The colour blocks of a level, each COLOR_OFFSET bytes into a block of
// BLOCK_BYTES.
template <unsigned BLOCK_BYTES, unsigned COLOR_OFFSET, bool ALWAYS_FOUR_COLOUR>
class CEndpointAdjuster : public CImgAdjuster
{
  public:
    using CImgAdjuster::CImgAdjuster;

    void Adjust(uint8_t* pixels, const ImgDims& dims, const ImgAdjFixed& fixed) const override
    {
        const size_t count = size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t i = 0; i < count; ++i, pixels += BLOCK_BYTES) {
            uint32_t words[2];
            memcpy(words, pixels + COLOR_OFFSET, 8);
            AdjustBlock(words, fixed);
            memcpy(pixels + COLOR_OFFSET, words, 8);
        }
    }

  private:
    static void AdjustBlock(uint32_t words[2], const ImgAdjFixed& fixed)
    {
        const uint32_t c0 = words[0] & 0xFFFF, c1 = words[0] >> 16;
        const bool fourColour = ALWAYS_FOUR_COLOUR || c0 > c1;
        uint32_t n0 = Adjust565(c0, fixed), n1 = Adjust565(c1, fixed);
        uint32_t indices = words[1];
        // Keep the block's order: four-colour blocks need colour0 above
        // colour1, three-colour blocks colour0 not above colour1 (an equal
        // pair is three-colour already and stays as it is).
        if (fourColour ? n0 < n1 : n0 > n1) {
            const uint32_t t = n0;
            n0 = n1;
            n1 = t;
            if (fourColour)
                indices ^= 0x55555555; // 0 <-> 1, 2 <-> 3
            else
                indices ^= ~(indices >> 1) & 0x55555555; // 0 <-> 1; 2 and 3 stay
        }
        // An equal pair would read as three-colour, where index 3 is
        // transparent.
        if (fourColour && n0 == n1)
            indices = 0;
        words[0] = n0 | (n1 << 16);
        words[1] = indices;
    }
};

// "DXTL": each block decoded, its colours adjusted and coded again.
class CDxtlAdjuster : public CImgAdjuster
{
  public:
    using CImgAdjuster::CImgAdjuster;

    void Adjust(uint8_t* pixels, const ImgDims& dims, const ImgAdjFixed& fixed) const override
    {
        const size_t count = size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t i = 0; i < count; ++i) {
            uint32_t block[4], px[16], count4;
            memcpy(block, pixels, 16);
            ImgDxtDecodeBlock(px, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
            for (uint32_t& p : px)
                p = AdjustColor<0, 8, 8, 8, 16, 8, 0xFF000000>(p, fixed);
            ImgDxtEncodeBlock(block, &count4, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
            memcpy(pixels, block, 4 * count4);
            pixels += 4 * count4;
        }
    }
};

const CPixelAdjuster<4, AdjustColor<0, 8, 8, 8, 16, 8, 0xFF000000>>
    s_adjArgb8888(GR_FORMAT_ARGB8888);
const CPixelAdjuster<4, AdjustColor<0, 8, 8, 8, 16, 8, 0xFF000000>>
    s_adjXrgb8888(GR_FORMAT_XRGB8888);
const CPixelAdjuster<2, AdjustColor<0, 4, 4, 4, 8, 4, 0xF000>> s_adjArgb4444(GR_FORMAT_ARGB4444);
const CPixelAdjuster<2, AdjustColor<0, 5, 5, 5, 10, 5, 0x8000>> s_adjArgb1555(GR_FORMAT_ARGB1555);
const CPixelAdjuster<3, AdjustColor<0, 8, 8, 8, 16, 8, 0>> s_adjRgb888(GR_FORMAT_RGB888);
const CPixelAdjuster<2, Adjust565> s_adjRgb565(GR_FORMAT_RGB565);
const CPixelAdjuster<2, AdjustColor<0, 5, 5, 5, 10, 5, 0>> s_adjRgb555(GR_FORMAT_RGB555);
const CPixelAdjuster<2, AdjustLuminance<8, 0xFF00>> s_adjAl88(GR_FORMAT_AL88);
const CPixelAdjuster<1, AdjustLuminance<4, 0xF0>> s_adjAl44(GR_FORMAT_AL44);
const CPixelAdjuster<1, AdjustLuminance<8, 0>> s_adjAl8(GR_FORMAT_AL8);
const CPixelAdjuster<1, AdjustLuminance<8, 0>> s_adjL8(GR_FORMAT_L8);
const CEndpointAdjuster<8, 0, false> s_adjDxt1(GR_FORMAT_DXT1);
const CEndpointAdjuster<16, 8, true> s_adjDxt2(GR_FORMAT_DXT2);
const CEndpointAdjuster<16, 8, true> s_adjDxt3(GR_FORMAT_DXT3);
const CEndpointAdjuster<16, 8, true> s_adjDxt4(GR_FORMAT_DXT4);
const CEndpointAdjuster<16, 8, true> s_adjDxt5(GR_FORMAT_DXT5);
const CDxtlAdjuster s_adjDxtl(GR_FORMAT_DXTL);

void SetRows(ImgAdjMatrix* m, const float rows[3][4])
{
    memcpy(m->m, rows, sizeof(m->m));
}

} // namespace

CImgAdjuster::CImgAdjuster(uint32_t format) : m_format(format)
{
    ASSERT(format < GR_FORMATS);
    ASSERT(!ImgAdjFind(format));
    AdjusterHash().Add(this, THashKeyVal<uint32_t>(format).GetHash());
}

CImgAdjuster::~CImgAdjuster()
{
    AdjusterHash().Remove(this);
}

const CImgAdjuster* ImgAdjFind(uint32_t format)
{
    return AdjusterHash().FindIf(THashKeyVal<uint32_t>(format).GetHash(),
                                 [&](const CImgAdjuster* a) { return a->m_format == format; });
}

void ImgAdjMatrixIdentity(ImgAdjMatrix* matrix)
{
    const float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    SetRows(matrix, rows);
}

void ImgAdjMatrixConcat(const ImgAdjMatrix* next, ImgAdjMatrix* matrix)
{
    const float(*n)[4] = next->m;
    const float(*m)[4] = matrix->m;
    float r[3][4];
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned c = 0; c < 3; ++c)
            r[row][c] = n[row][0] * m[0][c] + n[row][1] * m[1][c] + n[row][2] * m[2][c];
        r[row][3] = n[row][0] * m[0][3] + n[row][1] * m[1][3] + n[row][2] * m[2][3] + n[row][3];
    }
    SetRows(matrix, r);
}

void ImgAdjMatrixBrightnessContrast3(float brightness0, float brightness1, float brightness2,
                                     float contrast, ImgAdjMatrix* matrix)
{
    const float rows[3][4] = {
        {contrast, 0, 0, 128 * (2 * brightness0 + 1 - contrast)},
        {0, contrast, 0, 128 * (2 * brightness1 + 1 - contrast)},
        {0, 0, contrast, 128 * (2 * brightness2 + 1 - contrast)},
    };
    ImgAdjMatrix next;
    SetRows(&next, rows);
    ImgAdjMatrixConcat(&next, matrix);
}

void ImgAdjMatrixBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* matrix)
{
    ImgAdjMatrixBrightnessContrast3(brightness, brightness, brightness, contrast, matrix);
}

void ImgAdjMatrixScale(float scale0, float scale1, float scale2, ImgAdjMatrix* matrix)
{
    const float rows[3][4] = {{scale0, 0, 0, 0}, {0, scale1, 0, 0}, {0, 0, scale2, 0}};
    ImgAdjMatrix next;
    SetRows(&next, rows);
    ImgAdjMatrixConcat(&next, matrix);
}

void ImgAdjMatrixHsv(float hue, float saturation, float value, ImgAdjMatrix* matrix)
{
    // Into a frame whose rows 0 and 1 span the colour plane and whose row 2
    // is the grey axis; turn and scale there; and back by the transpose.
    const float toGrey[3][4] = {
        {0.707107f, 0, -0.707107f, 0},
        {-0.408248f, 0.816497f, -0.408248f, 0},
        {0.57735f, 0.57735f, 0.57735f, 0},
    };
    const float c = saturation * std::cos(hue), s = saturation * std::sin(hue);
    const float turn[3][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, value, 0}};
    const float back[3][4] = {
        {0.707107f, -0.408248f, 0.57735f, 0},
        {0, 0.816497f, 0.57735f, 0},
        {-0.707107f, -0.408248f, 0.57735f, 0},
    };
    ImgAdjMatrix next;
    for (const float(*rows)[4] : {toGrey, turn, back}) {
        SetRows(&next, rows);
        ImgAdjMatrixConcat(&next, matrix);
    }
}

void ImgAdjMatrixToFixed(ImgAdjFixed* fixed, const ImgAdjMatrix* matrix)
{
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) {
            // Exact in double, truncated toward zero by the conversion.
            double v = double(matrix->m[r][c]) * 65536.0;
            if (!(v == v))
                v = 0;
            else if (v > double(IMG_ADJ_FIXED_LIMIT))
                v = double(IMG_ADJ_FIXED_LIMIT);
            else if (v < -double(IMG_ADJ_FIXED_LIMIT))
                v = -double(IMG_ADJ_FIXED_LIMIT);
            fixed->m[r][c] = int64_t(v);
        }
}

void ImgAdjApply(uint8_t* const* levels, uint32_t format, const ImgDims& dims, uint32_t levelCount,
                 const ImgAdjMatrix* matrix)
{
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelCount);
    ASSERT(matrix);
    const CImgAdjuster* adj = ImgAdjFind(format);
    ASSERT(adj);
    ImgAdjFixed fixed;
    ImgAdjMatrixToFixed(&fixed, matrix);
    for (uint32_t level = 0; level < levelCount; ++level)
        adj->Adjust(levels[level], ImgCalcLevelDims(dims, level), fixed);
}
