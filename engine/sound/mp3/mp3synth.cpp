// Layer III synthesis: hybrid filterbank and polyphase synthesis.
#include "engine/sound/mp3/mp3synth.h"

#include "base/rtl/rtlcore.h"
#include "engine/sound/mp3/mp3spectral.h"

#include <cmath>
#include <cpuid.h>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

// The synthesis window of the standard for indexes 0 to 256, in units of
// 2^-16; the rest follows by symmetry.
const int32_t s_windowBase[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,
    -3,     -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,
    -10,    -11,    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    29,
    31,     35,     38,     41,     45,     49,     53,     58,     63,     68,     73,
    79,     85,     91,     97,     104,    111,    117,    125,    132,    139,    147,
    154,    161,    169,    176,    183,    190,    196,    202,    208,    -213,   -218,
    -222,   -225,   -227,   -228,   -228,   -227,   -224,   -221,   -215,   -208,   -200,
    -189,   -177,   -163,   -146,   -127,   -106,   -83,    -57,    -29,    2,      36,
    72,     111,    153,    197,    244,    294,    347,    401,    459,    519,    581,
    645,    711,    779,    848,    919,    991,    1064,   1137,   1210,   1283,   1356,
    1428,   1498,   1567,   1634,   1698,   1759,   1817,   1870,   1919,   1962,   2001,
    2032,   2057,   2075,   2085,   2087,   2080,   2063,   -2037,  -2000,  -1952,  -1893,
    -1822,  -1739,  -1644,  -1535,  -1414,  -1280,  -1131,  -970,   -794,   -605,   -402,
    -185,   45,     288,    545,    814,    1095,   1388,   1692,   2006,   2330,   2663,
    3004,   3351,   3705,   4063,   4425,   4788,   5153,   5517,   5879,   6237,   6589,
    6935,   7271,   7597,   7910,   8209,   8491,   8755,   8998,   9219,   9416,   9585,
    9727,   9838,   9916,   9959,   9966,   9935,   9863,   9750,   9592,   9389,   9139,
    8840,   8492,   8092,   7640,   7134,   -6574,  -5959,  -5288,  -4561,  -3776,  -2935,
    -2037,  -1082,  -70,    998,    2122,   3300,   4533,   5818,   7154,   8540,   9975,
    11455,  12980,  14548,  16155,  17799,  19478,  21189,  22929,  24694,  26482,  28289,
    30112,  31947,  33791,  35640,  37489,  39336,  41176,  43006,  44821,  46617,  48390,
    50137,  51853,  53534,  55178,  56778,  58333,  59838,  61289,  62684,  64019,  65290,
    66494,  67629,  68692,  69679,  70590,  71420,  72169,  72835,  73415,  73908,  74313,
    74630,  74856,  74992,  75038,
};

// Output scale: the standard's full scale maps to 32,767.
const double OUTPUT_SCALE = 32767.0;

// The window in the order the windowing reads it: 16 rows (one per age of a
// time slot, newest first) of 32 coefficients.
alignas(16) float s_synthWindow[512];

// Inverse MDCT tables: the 18- and 6-point cosine kernels (input major) and
// the windows of the four block types (type 2's row is not used).
alignas(16) float s_imdctLong[18][20];
float s_imdctShort[6][6];
float s_imdctWindow[4][36];
float s_shortWindow[12];

// Alias-reduction butterflies.
float s_aliasCs[8];
float s_aliasCa[8];

// Scales of the fast DCT: 1 / (2 cos(pi (2k + 1) / (2N))) for N = 32 to 2.
float s_dctScale32[16];
float s_dctScale16[8];
float s_dctScale8[4];
float s_dctScale4[2];
float s_dctScale2[1];

typedef void (*SynthWindowProc)(const float* history, unsigned slot, int16_t* out,
                                unsigned stride);
SynthWindowProc s_synthWindowProc;

template <int N>
const float* DctScale()
{
    if constexpr (N == 32)
        return s_dctScale32;
    else if constexpr (N == 16)
        return s_dctScale16;
    else if constexpr (N == 8)
        return s_dctScale8;
    else if constexpr (N == 4)
        return s_dctScale4;
    else
        return s_dctScale2;
}

// DCT-II, X[n] = sum x[k] cos(pi n (2k + 1) / 2N), by recursive halving: the
// even outputs are the half-size transform of the folded sums, the odd ones
// adjacent pairs of the half-size transform of the scaled differences.
template <int N>
inline void Dct2(const float* x, float* X)
{
    if constexpr (N == 1) {
        X[0] = x[0];
    } else {
        constexpr int H = N / 2;
        const float* scale = DctScale<N>();
        float e[H], o[H], E[H], O[H];
        for (int k = 0; k < H; ++k) {
            e[k] = x[k] + x[N - 1 - k];
            o[k] = (x[k] - x[N - 1 - k]) * scale[k];
        }
        Dct2<H>(e, E);
        Dct2<H>(o, O);
        for (int m = 0; m < H - 1; ++m) {
            X[2 * m] = E[m];
            X[2 * m + 1] = O[m] + O[m + 1];
        }
        X[N - 2] = E[H - 1];
        X[N - 1] = O[H - 1];
    }
}

// Matrixing of one time slot: the 64 values V[i] = sum S[k] cos((16 + i)(2k + 1) pi / 64)
// written into a history slot.
void Mp3Dct32(const float* samples, float* v)
{
    float x[32];
    Dct2<32>(samples, x);
    // V[i] = X[16 + i] for i < 16, V[16] = 0, V[16 + j] = -V[16 - j];
    // V[32 + r] = -X[16 - r] for r <= 16, V[48 + j] = V[48 - j].
    for (int i = 0; i < 16; ++i)
        v[i] = x[16 + i];
    v[16] = 0.0f;
    for (int j = 1; j < 16; ++j)
        v[16 + j] = -x[32 - j];
    for (int r = 0; r <= 16; ++r)
        v[32 + r] = -x[16 - r];
    for (int j = 1; j < 16; ++j)
        v[48 + j] = -x[j];
}

inline int16_t ToSample(float s)
{
    s = s > 32767.0f ? 32767.0f : s;
    s = s < -32768.0f ? -32768.0f : s;
    return int16_t(std::lrint(s));
}

// Windowing: each of the 32 samples sums one value of each of the 16 slots
// (the newest at `slot`) times its window coefficient.
void SynthWindowScalar(const float* history, unsigned slot, int16_t* out, unsigned stride)
{
    float acc[32] = {};
    for (unsigned age = 0; age < MP3_SYNTH_SLOTS; ++age) {
        const float* v = history + ((slot + age) & 15) * 64 + (age & 1) * 32;
        const float* c = s_synthWindow + age * 32;
        for (unsigned j = 0; j < 32; ++j)
            acc[j] += v[j] * c[j];
    }
    for (unsigned j = 0; j < 32; ++j)
        out[j * stride] = ToSample(acc[j]);
}

// The same sums four samples at a time; rounding to nearest and saturation
// by the conversion instructions.
void SynthWindowSse(const float* history, unsigned slot, int16_t* out, unsigned stride)
{
    __m128 acc[8];
    for (unsigned k = 0; k < 8; ++k)
        acc[k] = _mm_setzero_ps();
    for (unsigned age = 0; age < MP3_SYNTH_SLOTS; ++age) {
        const float* v = history + ((slot + age) & 15) * 64 + (age & 1) * 32;
        const float* c = s_synthWindow + age * 32;
        for (unsigned k = 0; k < 8; ++k)
            acc[k] = _mm_add_ps(acc[k], _mm_mul_ps(_mm_loadu_ps(v + 4 * k), _mm_load_ps(c + 4 * k)));
    }
    const __m128 hi = _mm_set1_ps(32767.0f);
    const __m128 lo = _mm_set1_ps(-32768.0f);
    alignas(16) int16_t samples[32];
    for (unsigned k = 0; k < 8; k += 2) {
        const __m128i a = _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(acc[k], hi), lo));
        const __m128i b = _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(acc[k + 1], hi), lo));
        _mm_store_si128(reinterpret_cast<__m128i*>(samples + 4 * k), _mm_packs_epi32(a, b));
    }
    if (stride == 1) {
        memcpy(out, samples, sizeof(samples));
        return;
    }
    for (unsigned j = 0; j < 32; ++j)
        out[j * stride] = samples[j];
}

// Overlap-add of a windowed 36-value transform: the first half plus the
// stored overlap is the output (odd samples negated in odd subbands, the
// frequency inversion); the second half is the next overlap.
void OverlapAdd(const float* z, uint32_t sb, float* out, unsigned stride, float* overlap)
{
    const float flip = (sb & 1) ? -1.0f : 1.0f;
    for (unsigned i = 0; i < 18; ++i) {
        const float s = z[i] + overlap[i];
        out[i * stride] = (i & 1) ? s * flip : s;
        overlap[i] = z[i + 18];
    }
}

// 36-point inverse MDCT of one subband with windowing, overlap-add and
// frequency inversion; outputs go `stride` floats apart.
void Mp3ImdctLong(const float* in, uint32_t sb, float* out, unsigned stride, float* overlap,
                  const float* window)
{
    // y[m] = sum X[k] cos(pi / 72 (2m + 1)(2k + 1)), m < 18, gives all 36
    // outputs: x[i] = y[i + 9] for i < 9, -y[26 - i] for i < 27, -y[i - 27].
    float y[20] = {};
    for (unsigned k = 0; k < 18; ++k) {
        const float xk = in[k];
        const float* c = s_imdctLong[k];
        for (unsigned m = 0; m < 20; ++m)
            y[m] += xk * c[m];
    }
    float x[36];
    for (unsigned i = 0; i < 9; ++i)
        x[i] = y[i + 9];
    for (unsigned i = 9; i < 27; ++i)
        x[i] = -y[26 - i];
    for (unsigned i = 27; i < 36; ++i)
        x[i] = -y[i - 27];
    float z[36];
    for (unsigned i = 0; i < 36; ++i)
        z[i] = x[i] * window[i];
    OverlapAdd(z, sb, out, stride, overlap);
}

// Three 12-point inverse MDCTs (one per short window) overlapped within the
// subband, then as the long transform.
void Mp3ImdctShort(const float* in, uint32_t sb, float* out, unsigned stride, float* overlap)
{
    float buf[36] = {};
    for (unsigned w = 0; w < 3; ++w) {
        float y[6] = {};
        for (unsigned k = 0; k < 6; ++k) {
            const float xk = in[6 * w + k];
            for (unsigned m = 0; m < 6; ++m)
                y[m] += xk * s_imdctShort[k][m];
        }
        float x[12];
        for (unsigned i = 0; i < 3; ++i)
            x[i] = y[i + 3];
        for (unsigned i = 3; i < 9; ++i)
            x[i] = -y[8 - i];
        for (unsigned i = 9; i < 12; ++i)
            x[i] = -y[i - 9];
        for (unsigned i = 0; i < 12; ++i)
            buf[6 + 6 * w + i] += x[i] * s_shortWindow[i];
    }
    OverlapAdd(buf, sb, out, stride, overlap);
}

void Mp3AliasReduce(const Mp3GranuleInfo& gi, float* xt, uint32_t limit)
{
    uint32_t boundaries;
    if (gi.window_switching_flag && gi.block_type == 2)
        boundaries = gi.mixed_block_flag ? 1 : 0;
    else
        boundaries = limit < 32 ? limit - 1 : 31;
    for (uint32_t s = 1; s <= boundaries; ++s) {
        float* lower = xt + 18 * (s - 1);
        float* upper = xt + 18 * s;
        for (unsigned i = 0; i < 8; ++i) {
            const float a = lower[17 - i];
            const float b = upper[i];
            lower[17 - i] = a * s_aliasCs[i] - b * s_aliasCa[i];
            upper[i] = b * s_aliasCs[i] + a * s_aliasCa[i];
        }
    }
}

} // namespace

unsigned Mp3GetCpuFeatures()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    if (!(d & (1u << 23)))
        return 0;
    unsigned features = MP3_CPU_MMX;
    if (d & (1u << 25))
        features |= MP3_CPU_SSE;
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000001u &&
        __get_cpuid(0x80000001u, &a, &b, &c, &d) && (d & (1u << 31)))
        features |= MP3_CPU_3DNOW;
    return features;
}

void Mp3SynthSetFeatures(unsigned features)
{
    s_synthWindowProc = (features & MP3_CPU_SSE) ? SynthWindowSse : SynthWindowScalar;
}

void Mp3SynthStartup()
{
    const double pi = 3.14159265358979323846;
    int32_t window[512];
    for (unsigned i = 0; i <= 256; ++i)
        window[i] = (i < 32 || i == 256) ? s_windowBase[i] : -s_windowBase[i];
    for (unsigned i = 257; i < 512; ++i)
        window[i] = (i % 64 == 0) ? window[512 - i] : -window[512 - i];
    for (unsigned i = 0; i < 512; ++i)
        s_synthWindow[i] = float(window[i] / 65536.0 * OUTPUT_SCALE);
    for (unsigned k = 0; k < 18; ++k)
        for (unsigned m = 0; m < 20; ++m)
            s_imdctLong[k][m] = m < 18 ? float(std::cos(pi / 72 * (2 * m + 1) * (2 * k + 1))) : 0.0f;
    for (unsigned k = 0; k < 6; ++k)
        for (unsigned m = 0; m < 6; ++m)
            s_imdctShort[k][m] = float(std::cos(pi / 24 * (2 * m + 1) * (2 * k + 1)));
    for (unsigned i = 0; i < 36; ++i) {
        const float normal = float(std::sin(pi / 36 * (i + 0.5)));
        s_imdctWindow[0][i] = normal;
        s_imdctWindow[2][i] = 0.0f;
        // Start window: normal, flat, short slope, zero.
        s_imdctWindow[1][i] = i < 18 ? normal
                              : i < 24 ? 1.0f
                              : i < 30 ? float(std::sin(pi / 12 * (i - 18 + 0.5)))
                                       : 0.0f;
        // Stop window: zero, short slope, flat, normal.
        s_imdctWindow[3][i] = i < 6    ? 0.0f
                              : i < 12 ? float(std::sin(pi / 12 * (i - 6 + 0.5)))
                              : i < 18 ? 1.0f
                                       : normal;
    }
    for (unsigned i = 0; i < 12; ++i)
        s_shortWindow[i] = float(std::sin(pi / 12 * (i + 0.5)));
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (unsigned i = 0; i < 8; ++i) {
        const double root = std::sqrt(1 + c[i] * c[i]);
        s_aliasCs[i] = float(1 / root);
        s_aliasCa[i] = float(c[i] / root);
    }
    auto scales = [&](float* dst, unsigned n) {
        for (unsigned k = 0; k < n / 2; ++k)
            dst[k] = float(1 / (2 * std::cos(pi * (2 * k + 1) / (2 * n))));
    };
    scales(s_dctScale32, 32);
    scales(s_dctScale16, 16);
    scales(s_dctScale8, 8);
    scales(s_dctScale4, 4);
    scales(s_dctScale2, 2);
    Mp3SynthSetFeatures(Mp3GetCpuFeatures());
}

void Mp3SynthGranule(Mp3Decoder* mp, uint32_t gr, Mp3GranuleData* data, int16_t* pcm)
{
    const uint32_t channels = mp->m_channels;
    // Subbands above the highest one holding a decoded value only play out
    // their overlap.
    uint32_t limit = 0;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
        uint32_t sbl = (int32_t(mp->m_nonzeroCount[ch]) - 1) / 18 + 2;
        if (gi.window_switching_flag && gi.block_type == 2)
            sbl = 32;
        limit = sbl > limit ? sbl : limit;
    }
    if (limit > 32)
        limit = 32;

    for (uint32_t ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
        float* xt = data->xt[ch];
        Mp3AliasReduce(gi, xt, limit);

        // Hybrid filterbank outputs, time slot major.
        alignas(16) float hybrid[18][32];
        const bool shortBlocks = gi.window_switching_flag && gi.block_type == 2;
        const unsigned type = gi.window_switching_flag ? gi.block_type : 0;
        const float* longWindow = s_imdctWindow[shortBlocks ? 0 : type];
        for (uint32_t sb = 0; sb < limit; ++sb) {
            float* overlap = mp->m_overlap[ch][sb];
            if (shortBlocks && (sb >= 2 || !gi.mixed_block_flag))
                Mp3ImdctShort(xt + 18 * sb, sb, &hybrid[0][sb], 32, overlap);
            else
                Mp3ImdctLong(xt + 18 * sb, sb, &hybrid[0][sb], 32, overlap, longWindow);
        }
        for (uint32_t sb = limit; sb < 32; ++sb) {
            float* overlap = mp->m_overlap[ch][sb];
            const float flip = (sb & 1) ? -1.0f : 1.0f;
            for (unsigned i = 0; i < 18; ++i) {
                hybrid[i][sb] = (i & 1) ? overlap[i] * flip : overlap[i];
                overlap[i] = 0.0f;
            }
        }

        float* history = &mp->m_synthHistory[ch][0][0];
        for (unsigned t = 0; t < 18; ++t) {
            const unsigned slot = (mp->m_synthSlot[ch] + MP3_SYNTH_SLOTS - 1) & 15;
            mp->m_synthSlot[ch] = slot;
            Mp3Dct32(hybrid[t], history + slot * 64);
            s_synthWindowProc(history, slot, pcm + t * 32 * channels + ch, channels);
        }
    }
}
