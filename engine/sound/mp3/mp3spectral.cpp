// Layer III spectral decoding.
#include "engine/sound/mp3/mp3spectral.h"

#include "base/rtl/rtlcore.h"
#include "engine/sound/mp3/mp3huffcodes.h"

#include <cmath>

namespace {

// Rows: ID * 3 + sampling_frequency (22,050, 24,000, 16,000, 44,100, 48,000,
// 32,000 Hz), then the 8,000 Hz rate of MPEG-2.5, which has bands of its own.
// The other MPEG-2.5 rates use the 16,000 Hz row.
const unsigned BAND_ROWS = 7;
const unsigned BAND_ROW_16000 = 2;
const unsigned BAND_ROW_8000 = 6;
const Mp3BandTable s_bands[BAND_ROWS] = {
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464,
      522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464,
      540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464,
      522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342,
      418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330,
      384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448,
      550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570,
      572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

// MPEG-1 scale-factor lengths by scalefac_compress.
const uint8_t s_slen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
// The two lists are read with the same index. For a long block, scalefac_compress 12 gives 3 bits
// to each of the first 11 bands and 2 bits to each of the other 10: 53 bits when none are reused.
const uint8_t s_slen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
// Long bands of the four scfsi groups.
const uint8_t s_scfsiBands[5] = {0, 6, 11, 16, 21};
// Added to the scale factors of long bands when preflag is set, which lowers the upper bands
// further without sending larger factors.
const uint8_t s_pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// MPEG-2 scale factors per slen group: rows 0-2 normal, 3-5 the right channel
// under intensity stereo; block kinds long, short, mixed.
const uint8_t s_sfbCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// Huffman look-up: one entry per value of the next 8 bits. A leaf holds the
// code's length (bits 8-15) and value (bits 0-7: x + 16 * y, or the count1
// quadruple); a link (bit 31) holds a subtable's offset (bits 5-30) and the
// number of further bits that index it (bits 0-4).
const uint32_t HUFF_LINK = 0x80000000u;
const unsigned HUFF_ROOT_BITS = 8;

// One look-up: 256 root entries, followed by the subtables in the same allocation.
struct CHuffTable {
    uint32_t* m_entries;
};

// Entry 0 stays null because table 0 has no codes: Mp3DecodeHuffman writes zeros for it without a
// look-up. Several entries can share one allocation, which matters when they are freed.
CHuffTable s_huff[MP3_HUFF_TABLES];
float* s_pow43;              // i^(4/3) for the magnitudes 0 to 8,206
const unsigned POW43_SIZE = 8208;
// Indexed by shift times scale factor. A scale factor has at most 5 bits and the shift is 1 or 2,
// so indexes end at 62.
float s_pow2Half[256];       // 2^(-k/2)
float s_pow2Two[256];        // 2^(-2k)
float s_pow2Quarter[4];      // 2^(k/4)
// For each short-block line in stream order, its place in the order that the synthesis takes.
uint16_t s_reorder[BAND_ROWS][MP3_GRANULE_SAMPLES];
// Intensity factors (left, right): MPEG-1 by position 0 to 6; MPEG-2 by
// intensity scale and position.
float s_intensityMpeg1[7][2];
float s_intensityMpeg2[2][32][2];

const float MS_SCALE = 0.70710677f;

// Code words are stored by x * size + y, while a leaf needs x in the low and y in the high four
// bits. In a table of size 16, index 37 is x 2 and y 5, giving 2 + 16 * 5 = 82. Quadruples are
// their own index.
unsigned HuffValue(const Mp3HuffCode* code, unsigned index, bool quad)
{
    if (quad)
        return index;
    return index / code->size + 16 * (index % code->size);
}

// Builds the two-level look-up in three steps: find the longest code under each 8-bit prefix, lay
// out the subtables from that, then fill every entry whose leading bits match a code.
// CBitReader::Decode depends on this layout.
void HuffBuild(CHuffTable* table, const Mp3HuffCode* code, bool quad)
{
    const unsigned count = quad ? 16 : unsigned(code->size) * code->size;
    const unsigned rootSize = 1u << HUFF_ROOT_BITS;
    unsigned extra[256] = {};
    for (unsigned i = 0; i < count; ++i) {
        const unsigned len = code->lengths[i];
        if (len > HUFF_ROOT_BITS) {
            const unsigned prefix = code->codes[i] >> (len - HUFF_ROOT_BITS);
            // A subtable is sized for the longest code with its prefix. Codes of 10 and 12 bits
            // under one prefix give extra 4, so 16 entries.
            if (len - HUFF_ROOT_BITS > extra[prefix])
                extra[prefix] = len - HUFF_ROOT_BITS;
        }
    }
    unsigned total = rootSize;
    unsigned offsets[256];
    for (unsigned p = 0; p < rootSize; ++p) {
        offsets[p] = total;
        if (extra[p])
            total += 1u << extra[p];
    }
    uint32_t* entries = static_cast<uint32_t*>(MEM_ALLOC(total * sizeof(uint32_t)));
    // Every code table is complete; a pattern outside it still decodes (as
    // a zero value of one bit) rather than looping.
    for (unsigned e = 0; e < total; ++e)
        entries[e] = 1u << 8;
    // Links go in after the default fill and before the codes. As no code is the start of another,
    // the short codes below do not overwrite them.
    for (unsigned p = 0; p < rootSize; ++p)
        if (extra[p])
            entries[p] = HUFF_LINK | (offsets[p] << 5) | extra[p];
    for (unsigned i = 0; i < count; ++i) {
        const unsigned len = code->lengths[i];
        const unsigned value = HuffValue(code, i, quad);
        const unsigned bits = code->codes[i];
        if (len <= HUFF_ROOT_BITS) {
            // A short code owns every root entry that begins with it: the 3-bit code 101 fills the
            // 32 entries from 160 to 191.
            const unsigned first = bits << (HUFF_ROOT_BITS - len);
            for (unsigned k = 0; k < (1u << (HUFF_ROOT_BITS - len)); ++k)
                entries[first + k] = (len << 8) | value;
        } else {
            const unsigned rest = len - HUFF_ROOT_BITS;
            const unsigned prefix = bits >> rest;
            const unsigned sub = extra[prefix];
            const unsigned first = offsets[prefix] + ((bits & ((1u << rest) - 1)) << (sub - rest));
            // The leaf stores only the bits beyond the first 8, since Decode has moved past those
            // by then. With extra 4, a 10-bit code has rest 2 and fills 4 entries.
            for (unsigned k = 0; k < (1u << (sub - rest)); ++k)
                entries[first + k] = (rest << 8) | value;
        }
    }
    table->m_entries = entries;
}

// A reader over the reservoir that peeks up to 32 bits at once.
struct CBitReader {
    const uint8_t* m_buffer;
    uint32_t m_pos;

    // Eight bytes are loaded, because a position inside a byte loses up to 7 bits and four bytes
    // would then leave only 25. The swap makes the first byte the highest on a little-endian
    // machine. The load goes past the bits asked for, so the buffer needs room behind its data.
    uint32_t Peek32() const
    {
        uint64_t v;
        memcpy(&v, m_buffer + (m_pos >> 3), sizeof(v));
        v = __builtin_bswap64(v);
        return uint32_t((v << (m_pos & 7)) >> 32);
    }
    uint32_t Get(unsigned n)
    {
        // Zero-length fields are common, and shifting a 32-bit value by 32 is undefined.
        if (!n)
            return 0;
        const uint32_t v = Peek32() >> (32 - n);
        m_pos += n;
        return v;
    }
    // Looks up 8 bits, follows at most one link and moves on by the code's length alone. Extra
    // bits and signs are left for the caller.
    unsigned Decode(const uint32_t* entries)
    {
        const uint32_t bits = Peek32();
        uint32_t e = entries[bits >> (32 - HUFF_ROOT_BITS)];
        if (e & HUFF_LINK) {
            const unsigned sub = e & 31;
            const uint32_t rest = bits << HUFF_ROOT_BITS;
            e = entries[((e & ~HUFF_LINK) >> 5) + (rest >> (32 - sub))];
            m_pos += HUFF_ROOT_BITS;
        }
        m_pos += (e >> 8) & 0xff;
        return e & 0xff;
    }
};

bool IsShortBlock(const Mp3GranuleInfo& gi)
{
    return gi.window_switching_flag && gi.block_type == 2;
}

// Reads the scale factors in front of the Huffman data. Granule 1 can reuse long-band groups of
// granule 0 by scfsi, so granule 0 of the same channel must have been read first. A reused group
// takes no bits from the stream.
void ReadScalefacMpeg1(Mp3Decoder* mp, uint32_t gr, uint32_t ch, CBitReader* br)
{
    const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
    const unsigned slen1 = s_slen1[gi.scalefac_compress];
    const unsigned slen2 = s_slen2[gi.scalefac_compress];
    uint8_t* sfl = mp->m_scalefacLong[gr][ch];
    uint8_t(*sfs)[3] = mp->m_scalefacShort[gr][ch];
    if (IsShortBlock(gi)) {
        // In a mixed block, 8 long bands cover the first 36 lines and short bands follow from band
        // 3; at 44,100 Hz that band starts at 3 * 12 = 36.
        unsigned firstShort = 0;
        if (gi.mixed_block_flag) {
            for (unsigned b = 0; b < 8; ++b)
                sfl[b] = uint8_t(br->Get(slen1));
            firstShort = 3;
        }
        for (unsigned b = firstShort; b < 12; ++b)
            for (unsigned w = 0; w < 3; ++w)
                sfs[b][w] = uint8_t(br->Get(b < 6 ? slen1 : slen2));
        sfs[12][0] = sfs[12][1] = sfs[12][2] = 0;
        return;
    }
    for (unsigned g = 0; g < 4; ++g) {
        const unsigned slen = g < 2 ? slen1 : slen2;
        for (unsigned b = s_scfsiBands[g]; b < s_scfsiBands[g + 1]; ++b)
            sfl[b] = (gr == 1 && mp->scfsi[ch][g]) ? mp->m_scalefacLong[0][ch][b]
                                                   : uint8_t(br->Get(slen));
    }
    // No factor is sent for the last band, but Mp3Requantize reads one. It must be cleared, or the
    // band would be scaled by an old value.
    sfl[21] = 0;
    sfl[22] = 0;
}

// MPEG-2 packs up to four field lengths into the 9-bit scalefac_compress, and its range also
// selects the row of band counts. The preflag is not sent but follows from the same number, which
// is why the granule's record is changed here.
void ReadScalefacMpeg2(Mp3Decoder* mp, uint32_t gr, uint32_t ch, CBitReader* br)
{
    Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
    const bool intensity = mp->mode == 1 && (mp->mode_extension & 1) && ch == 1;
    const uint32_t sfc = gi.scalefac_compress;
    unsigned slen[4];
    unsigned row;
    if (!intensity) {
        if (sfc < 400) {
            // Example: 250 gives 250 >> 4 = 15, so lengths 3 and 0, then (250 & 15) >> 2 = 2 and
            // 250 & 3 = 2. In a long block the groups of 6, 5, 5 and 5 bands take 18 + 0 + 10 + 10
            // = 38 bits.
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            row = 0;
            gi.preflag = 0;
        } else if (sfc < 500) {
            const unsigned s = sfc - 400;
            slen[0] = (s >> 2) / 5;
            slen[1] = (s >> 2) % 5;
            slen[2] = s & 3;
            slen[3] = 0;
            row = 1;
            gi.preflag = 0;
        } else {
            const unsigned s = sfc - 500;
            slen[0] = s / 3;
            slen[1] = s % 3;
            slen[2] = 0;
            slen[3] = 0;
            row = 2;
            gi.preflag = 1;
        }
    } else {
        // Under intensity stereo the lowest bit picks the step between positions, and only the
        // other 8 bits describe the lengths. The right channel's scale factors then double as
        // positions in Mp3StereoReorder.
        mp->m_intensityScale = sfc & 1;
        const unsigned i = sfc >> 1;
        if (i < 180) {
            slen[0] = i / 36;
            slen[1] = (i % 36) / 6;
            slen[2] = (i % 36) % 6;
            slen[3] = 0;
            row = 3;
        } else if (i < 244) {
            const unsigned s = i - 180;
            slen[0] = (s & 63) >> 4;
            slen[1] = (s & 15) >> 2;
            slen[2] = s & 3;
            slen[3] = 0;
            row = 4;
        } else {
            const unsigned s = i - 244;
            slen[0] = s / 3;
            slen[1] = s % 3;
            slen[2] = 0;
            slen[3] = 0;
            row = 5;
        }
        gi.preflag = 0;
    }
    const unsigned kind = IsShortBlock(gi) ? (gi.mixed_block_flag ? 2 : 1) : 0;
    // Each row of counts adds up to 21 values for long, 36 for short and 33 for mixed blocks, so
    // 40 entries are enough. A change to s_sfbCounts must keep these sums.
    uint8_t values[40];
    uint8_t illegal[40];
    unsigned n = 0;
    for (unsigned g = 0; g < 4; ++g) {
        for (unsigned k = 0; k < s_sfbCounts[row][kind][g]; ++k) {
            values[n] = uint8_t(br->Get(slen[g]));
            // The all-ones position of a group is not intensity-coded.
            illegal[n] = uint8_t((1u << slen[g]) - 1);
            ++n;
        }
    }
    uint8_t* sfl = mp->m_scalefacLong[gr][ch];
    uint8_t(*sfs)[3] = mp->m_scalefacShort[gr][ch];
    if (kind == 0) {
        for (unsigned b = 0; b < 21; ++b) {
            sfl[b] = values[b];
            // Both channels write these arrays. The right one is decoded second, so its values are
            // the ones Mp3StereoReorder finds.
            mp->m_illegalPosLong[b] = illegal[b];
        }
        sfl[21] = sfl[22] = 0;
        mp->m_illegalPosLong[21] = mp->m_illegalPosLong[20];
        return;
    }
    unsigned v = 0;
    unsigned firstShort = 0;
    if (kind == 2) {
        // The 33 values of a mixed block are 6 long bands and 9 short bands with 3 windows each.
        for (unsigned b = 0; b < 6; ++b) {
            sfl[b] = values[b];
            mp->m_illegalPosLong[b] = illegal[b];
        }
        v = 6;
        firstShort = 3;
    }
    for (unsigned b = firstShort; b < 12; ++b) {
        for (unsigned w = 0; w < 3; ++w)
            sfs[b][w] = values[v + w];
        mp->m_illegalPosShort[b] = illegal[v];
        v += 3;
    }
    sfs[12][0] = sfs[12][1] = sfs[12][2] = 0;
    mp->m_illegalPosShort[12] = mp->m_illegalPosShort[11];
}

// A sign bit follows only a nonzero magnitude. Reading one after a zero would put every later code
// out of step.
int32_t Signed(CBitReader* br, int32_t v)
{
    return (v && br->Get(1)) ? -v : v;
}

} // namespace

void Mp3SpectralStartup()
{
    for (unsigned t = 1; t < MP3_HUFF_TABLES; ++t) {
        const Mp3HuffCode* code = Mp3GetHuffCode(t);
        // Tables sharing a code share its look-up.
        unsigned same = 1;
        // Looks for the first table with the same code array. That table was built in an earlier
        // turn, so its pointer can be copied; what differs between such tables is the linbits,
        // fetched at decoding time.
        while (same < t && Mp3GetHuffCode(same)->codes != code->codes)
            ++same;
        if (same < t)
            s_huff[t] = s_huff[same];
        else
            HuffBuild(&s_huff[t], code, t >= MP3_HUFF_COUNT1_A);
    }

    s_pow43 = static_cast<float*>(MEM_ALLOC(POW43_SIZE * sizeof(float)));
    // The division is done in single precision before it is widened, so larger entries differ
    // slightly from those of an exact 4/3.
    const double exponent = double(4.0f / 3.0f);
    for (unsigned i = 0; i < POW43_SIZE; ++i)
        s_pow43[i] = float(std::pow(double(i), exponent));
    for (unsigned k = 0; k < 256; ++k) {
        s_pow2Half[k] = float(std::pow(2.0, -0.5 * k));
        s_pow2Two[k] = float(std::pow(2.0, -2.0 * k));
    }
    for (unsigned k = 0; k < 4; ++k)
        s_pow2Quarter[k] = float(std::pow(2.0, 0.25 * k));

    for (unsigned row = 0; row < BAND_ROWS; ++row) {
        const uint16_t* sb = s_bands[row].shortBounds;
        unsigned i = 0;
        for (unsigned b = 0; b < 13; ++b) {
            const unsigned width = sb[b + 1] - sb[b];
            for (unsigned w = 0; w < 3; ++w)
                for (unsigned f = 0; f < width; ++f) {
                    const unsigned n = sb[b] + f;
                    s_reorder[row][i++] = uint16_t((n / 6) * 18 + w * 6 + n % 6);
                }
        }
    }

    const double pi = 3.14159265358979323846;
    for (unsigned p = 0; p < 7; ++p) {
        // Position 6 would need the tangent of a right angle, so its limit is entered directly:
        // everything to the left. Position 3 has the tangent 1 and gives each side one half.
        if (p == 6) {
            s_intensityMpeg1[p][0] = 1.0f;
            s_intensityMpeg1[p][1] = 0.0f;
            continue;
        }
        const double ratio = std::tan(p * pi / 12);
        s_intensityMpeg1[p][0] = float(ratio / (1 + ratio));
        s_intensityMpeg1[p][1] = float(1 / (1 + ratio));
    }
    for (unsigned scale = 0; scale < 2; ++scale) {
        const double base = scale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
        for (unsigned p = 0; p < 32; ++p) {
            double l = 1, r = 1;
            // Odd positions lower the left side, even ones the right. At scale 0, position 3 gives
            // left 2^(-0.25 * 2) = 0.707 and right 1; position 0 leaves both at 1.
            if (p & 1)
                l = std::pow(base, (p + 1) / 2);
            else
                r = std::pow(base, p / 2);
            s_intensityMpeg2[scale][p][0] = float(l);
            s_intensityMpeg2[scale][p][1] = float(r);
        }
    }
}

void Mp3SpectralShutdown()
{
    for (unsigned t = 1; t < MP3_HUFF_TABLES; ++t) {
        unsigned same = 1;
        while (same < t && s_huff[same].m_entries != s_huff[t].m_entries)
            ++same;
        // Only the first table of those sharing an allocation frees it. The pointers are cleared
        // in a separate loop, because clearing them here would hide the sharing and free a block
        // twice.
        if (same == t)
            MEM_FREE(s_huff[t].m_entries);
    }
    for (unsigned t = 0; t < MP3_HUFF_TABLES; ++t)
        s_huff[t].m_entries = nullptr;
    MEM_FREE(s_pow43);
    s_pow43 = nullptr;
}

static unsigned BandRow(uint32_t id, uint32_t mpeg25, uint32_t samplingFrequency)
{
    ASSERT(samplingFrequency < 3);
    // MPEG-2.5: 11,025 and 12,000 Hz share the bands of 16,000 Hz; 8,000 Hz
    // has its own.
    if (mpeg25 && !id)
        return samplingFrequency == 2 ? BAND_ROW_8000 : BAND_ROW_16000;
    // A set id wins over the MPEG-2.5 flag, so the reserved version code uses the MPEG-1 rows, as
    // it does for the sample rates.
    return (id ? 3 : 0) + samplingFrequency;
}

static unsigned BandRow(const Mp3Decoder* mp)
{
    return BandRow(mp->ID, mp->m_mpeg25, mp->sampling_frequency);
}

const Mp3BandTable* Mp3GetBands(uint32_t id, uint32_t mpeg25, uint32_t samplingFrequency)
{
    return &s_bands[BandRow(id, mpeg25, samplingFrequency)];
}

const Mp3BandTable* Mp3GetBandTable(const Mp3Decoder* mp)
{
    return &s_bands[BandRow(mp)];
}

// Gives the line at which each of the three code table regions ends. The ends never decrease and
// are always even, which the decoding in pairs relies on; a region may be empty.
void Mp3GetRegionEnds(const Mp3GranuleInfo& gi, const Mp3BandTable* bands, bool mpeg25,
                      uint32_t ends[3])
{
    // big_values counts pairs and has 9 bits, so it can claim 1,022 lines; a granule has 576.
    const uint32_t bigEnd = gi.big_values * 2 < 576 ? gi.big_values * 2 : 576;
    if (!gi.window_switching_flag) {
        // The region counts can point past the last band: clipped to it.
        const unsigned b1 = gi.region0_count + 1;
        const unsigned b2 = gi.region0_count + gi.region1_count + 2;
        ends[0] = bands->longBounds[b1 < 22 ? b1 : 22];
        ends[1] = bands->longBounds[b2 < 22 ? b2 : 22];
    } else {
        // Block type 2 (short or mixed) starts region 1 at the fourth short
        // band, except that mixed blocks of MPEG-2.5 start it at long band 8
        // (as encoders and the reference decoder have it); other types at long
        // band 8.
        const bool shortStart = gi.block_type == 2 && !(gi.mixed_block_flag && mpeg25);
        ends[0] = shortStart ? 3 * bands->shortBounds[3] : bands->longBounds[8];
        ends[1] = 576;
    }
    ends[0] = ends[0] < bigEnd ? ends[0] : bigEnd;
    ends[1] = ends[1] < bigEnd ? ends[1] : bigEnd;
    ends[2] = bigEnd;
}

// Reads one channel's part of a granule: scale factors, then pairs in three regions, then
// quadruples of -1, 0 and 1 until the declared bits are used up. The start comes from
// m_reservoirBitPos. The values array needs room for 580 entries.
void Mp3DecodeHuffman(Mp3Decoder* mp, uint32_t gr, uint32_t ch, int32_t* values)
{
    const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
    CBitReader br{mp->m_reservoir, mp->m_reservoirBitPos};
    // The declared length covers the scale factors too, so the end is fixed before they are read.
    const uint32_t end = br.m_pos + gi.part2_3_length;
    if (mp->ID)
        ReadScalefacMpeg1(mp, gr, ch, &br);
    else
        ReadScalefacMpeg2(mp, gr, ch, &br);

    uint32_t regionEnd[3];
    Mp3GetRegionEnds(gi, Mp3GetBandTable(mp), mp->m_mpeg25 != 0, regionEnd);

    uint32_t i = 0;
    for (unsigned r = 0; r < 3; ++r) {
        const unsigned table = gi.table_select[r];
        const uint32_t stop = regionEnd[r];
        if (table == 0) {
            for (; i < stop; ++i)
                values[i] = 0;
            continue;
        }
        const uint32_t* entries = s_huff[table].m_entries;
        const unsigned linbits = Mp3GetLinbits(table);
        for (; i < stop; i += 2) {
            const unsigned v = br.Decode(entries);
            int32_t x = int32_t(v & 15);
            int32_t y = int32_t(v >> 4);
            // A magnitude of 15 in a table with linbits is an escape: the extra bits are added, so
            // 13 bits reach at most 15 + 8,191 = 8,206, the last magnitude s_pow43 must serve. The
            // order is extra bits and sign of x, then those of y.
            if (x == 15 && linbits)
                x += int32_t(br.Get(linbits));
            x = Signed(&br, x);
            if (y == 15 && linbits)
                y += int32_t(br.Get(linbits));
            y = Signed(&br, y);
            values[i] = x;
            values[i + 1] = y;
        }
    }

    const uint32_t* quads = s_huff[gi.count1table_select ? MP3_HUFF_COUNT1_B : MP3_HUFF_COUNT1_A]
                                .m_entries;
    while (br.m_pos < end && i < 576) {
        const unsigned v = br.Decode(quads);
        values[i] = Signed(&br, (v >> 3) & 1);
        values[i + 1] = Signed(&br, (v >> 2) & 1);
        values[i + 2] = Signed(&br, (v >> 1) & 1);
        values[i + 3] = Signed(&br, v & 1);
        i += 4;
    }
    const uint32_t decoded = i < 576 ? i : 576;
    for (uint32_t k = decoded; k < 580; ++k)
        values[k] = 0;
    mp->m_nonzeroCount[ch] = decoded;
    mp->m_trailingZeros[ch] = 576 - decoded;
    // Set to the declared end even if the codes stopped short of it or ran over.
    mp->m_reservoirBitPos = end;
}

// Turns each value into sign * |value|^(4/3) * gain * band factor. Only the first m_nonzeroCount
// lines are computed, the rest is cleared. Short blocks stay in stream order, band by band and
// window by window, because the stereo step needs them that way.
void Mp3Requantize(Mp3Decoder* mp, uint32_t gr, uint32_t ch, const int32_t* values,
                   float* spectrum)
{
    const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
    const Mp3BandTable* bands = Mp3GetBandTable(mp);
    const uint32_t count = mp->m_nonzeroCount[ch];
    const int exponent = int(gi.global_gain) - 210;
    // The power of 2^(1/4) is split into a table value and a whole exponent. With global_gain 207
    // the exponent is -3, so -3 & 3 = 1 and -3 >> 2 = -1: 2^(1/4) / 2 = 2^(-3/4).
    const float gain = std::ldexp(s_pow2Quarter[exponent & 3], exponent >> 2);
    const unsigned shift = 1 + gi.scalefac_scale;
    const uint8_t* sfl = mp->m_scalefacLong[gr][ch];

    uint32_t line = 0;
    unsigned firstShort = 13;
    if (!IsShortBlock(gi)) {
        for (unsigned b = 0; b < 22 && line < count; ++b) {
            // Scale factor 4 gives 2^(-4/2) = 0.25 with scalefac_scale 0, and 2^(-8/2) = 0.0625
            // with scalefac_scale 1.
            const float factor = gain * s_pow2Half[shift * (sfl[b] + gi.preflag * s_pretab[b])];
            const uint32_t stop = bands->longBounds[b + 1] < count ? bands->longBounds[b + 1] : count;
            for (; line < stop; ++line) {
                const int32_t v = values[line];
                const float m = s_pow43[v < 0 ? -v : v] * factor;
                spectrum[line] = v < 0 ? -m : m;
            }
        }
    } else if (gi.mixed_block_flag) {
        // The two lowest subbands are long bands, the rest short bands from 3.
        for (unsigned b = 0; bands->longBounds[b] < 36 && line < count; ++b) {
            const float factor = gain * s_pow2Half[shift * (sfl[b] + gi.preflag * s_pretab[b])];
            const uint32_t bound = bands->longBounds[b + 1] < 36 ? bands->longBounds[b + 1] : 36;
            const uint32_t stop = bound < count ? bound : count;
            for (; line < stop; ++line) {
                const int32_t v = values[line];
                const float m = s_pow43[v < 0 ? -v : v] * factor;
                spectrum[line] = v < 0 ? -m : m;
            }
        }
        // The short part starts here even if the values ended earlier. Then the loop below does
        // nothing and the clearing starts at count, not at 36.
        line = 36;
        firstShort = 3;
    } else {
        firstShort = 0;
    }
    if (firstShort < 13) {
        const uint8_t(*sfs)[3] = mp->m_scalefacShort[gr][ch];
        for (unsigned b = firstShort; b < 13 && line < count; ++b) {
            const uint32_t width = bands->shortBounds[b + 1] - bands->shortBounds[b];
            for (unsigned w = 0; w < 3; ++w) {
                // Each window has its own gain in steps of a factor of 4: subblock_gain 2 scales
                // by 2^-4, one sixteenth.
                const float factor = gain * s_pow2Two[gi.subblock_gain[w]] *
                                     s_pow2Half[shift * sfs[b][w]];
                const uint32_t stop = line + width < count ? line + width : count;
                for (; line < stop; ++line) {
                    const int32_t v = values[line];
                    const float m = s_pow43[v < 0 ? -v : v] * factor;
                    spectrum[line] = v < 0 ? -m : m;
                }
            }
        }
    }
    // Lines of a mixed block's long part that were never reached, and all
    // lines from the last decoded value on, are 0.
    for (uint32_t k = line < count ? line : count; k < 576; ++k)
        spectrum[k] = 0;
}

// Undoes joint stereo in place, then copies each channel into xt with its short blocks sorted for
// the synthesis. The order matters: bands and positions refer to lines in stream order, which the
// sorting destroys.
void Mp3StereoReorder(Mp3Decoder* mp, uint32_t gr, Mp3GranuleData* data)
{
    const unsigned row = BandRow(mp);
    const uint32_t channels = mp->m_channels;
    if (channels == 2 && mp->mode == 1 && mp->mode_extension) {
        const bool midSide = (mp->mode_extension & 2) != 0;
        const bool intensity = (mp->mode_extension & 1) != 0;
        float* left = data->spectrum[0];
        float* right = data->spectrum[1];
        // Per line: 0xff outside intensity coding, else the line's position.
        uint8_t position[576];
        memset(position, 0xff, sizeof(position));
        if (intensity) {
            const Mp3BandTable* bands = &s_bands[row];
            const Mp3GranuleInfo& gi = mp->m_granule[gr][1];
            const int32_t* q = data->values[1];
            const uint8_t* sfl = mp->m_scalefacLong[gr][1];
            const uint8_t(*sfs)[3] = mp->m_scalefacShort[gr][1];
            const bool mpeg1 = mp->ID != 0;
            auto illegalLong = [&](unsigned b) -> unsigned {
                return mpeg1 ? 7 : mp->m_illegalPosLong[b];
            };
            // Marks the lines of a range of long bands with their position. Bands with the illegal
            // position stay at 0xff and so fall back to mid/side or plain stereo. MPEG-1 factors
            // can be as high as 15, but its table ends at position 6, hence the second test.
            auto markLong = [&](unsigned fromBand, unsigned toBand) {
                for (unsigned b = fromBand; b < toBand; ++b) {
                    // The last band takes the position of the band below.
                    const unsigned src = b < 21 ? b : 20;
                    const unsigned pos = sfl[src];
                    if (pos == illegalLong(src) || (mpeg1 && pos > 7))
                        continue;
                    for (unsigned l = bands->longBounds[b]; l < bands->longBounds[b + 1]; ++l)
                        position[l] = uint8_t(pos);
                }
            };
            if (IsShortBlock(gi)) {
                const unsigned firstBand = gi.mixed_block_flag ? 3 : 0;
                const uint32_t firstLine = gi.mixed_block_flag ? 36 : 0;
                const uint16_t* sb = bands->shortBounds;
                bool anyShort = false;
                // Intensity coding covers only the bands above the right channel's last nonzero
                // value, and in short blocks each window has its own limit. The first pass finds
                // the band after that value, the second marks from there.
                for (unsigned w = 0; w < 3; ++w) {
                    unsigned top = firstBand;
                    uint32_t start = firstLine;
                    for (unsigned b = firstBand; b < 13; ++b) {
                        const uint32_t width = sb[b + 1] - sb[b];
                        // Within a band the three windows lie one after another, each width lines
                        // long.
                        const int32_t* p = q + start + w * width;
                        for (uint32_t f = 0; f < width; ++f)
                            if (p[f]) {
                                top = b + 1;
                                break;
                            }
                        start += 3 * width;
                    }
                    if (top > firstBand)
                        anyShort = true;
                    start = firstLine;
                    for (unsigned b = firstBand; b < 13; ++b) {
                        const uint32_t width = sb[b + 1] - sb[b];
                        if (b >= top) {
                            // The highest band has no factor of its own and borrows from band 11.
                            const unsigned src = b < 12 ? b : 11;
                            const unsigned pos = sfs[src][w];
                            const unsigned illegal = mpeg1 ? 7 : mp->m_illegalPosShort[src];
                            if (pos != illegal && !(mpeg1 && pos > 7))
                                memset(position + start + w * width, int(pos), width);
                        }
                        start += 3 * width;
                    }
                }
                // The long part of a mixed block can be intensity-coded only if no window has a
                // nonzero value in the short part, since otherwise the limit lies above it.
                if (gi.mixed_block_flag && !anyShort) {
                    unsigned top = 0;
                    for (unsigned b = 0; bands->longBounds[b] < 36; ++b)
                        for (uint32_t l = bands->longBounds[b]; l < bands->longBounds[b + 1]; ++l)
                            if (q[l])
                                top = b + 1;
                    unsigned longBands = 0;
                    while (bands->longBounds[longBands] < 36)
                        ++longBands;
                    markLong(top, longBands);
                }
            } else {
                // A right channel of zeros leaves top at 0, so intensity applies from the first
                // band.
                unsigned top = 0;
                for (int l = 575; l >= 0; --l)
                    if (q[l]) {
                        unsigned b = 0;
                        while (bands->longBounds[b + 1] <= unsigned(l))
                            ++b;
                        top = b + 1;
                        break;
                    }
                markLong(top, 22);
            }
        }
        const float(*mpeg2)[2] = s_intensityMpeg2[mp->m_intensityScale & 1];
        for (unsigned l = 0; l < 576; ++l) {
            const unsigned pos = position[l];
            // In an intensity band the left spectrum carries the common signal and both sides are
            // scaled copies of it. Mid/side is left out for these lines even if it is on.
            if (pos != 0xff) {
                const float v = left[l];
                const float* k = mp->ID ? s_intensityMpeg1[pos] : mpeg2[pos & 31];
                left[l] = v * k[0];
                right[l] = v * k[1];
            } else if (midSide) {
                const float m = left[l];
                const float s = right[l];
                left[l] = (m + s) * MS_SCALE;
                right[l] = (m - s) * MS_SCALE;
            }
        }
    }

    for (uint32_t ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo& gi = mp->m_granule[gr][ch];
        const float* src = data->spectrum[ch];
        float* dst = data->xt[ch];
        // The test is made for each channel on its own, since the two may use different block
        // types in one granule.
        if (!IsShortBlock(gi)) {
            memcpy(dst, src, 576 * sizeof(float));
            continue;
        }
        uint32_t first = 0;
        if (gi.mixed_block_flag) {
            // The long part of a mixed block, two subbands of 18 lines, is already in order.
            memcpy(dst, src, 36 * sizeof(float));
            first = 36;
        }
        const uint16_t* order = s_reorder[row];
        for (uint32_t i = first; i < 576; ++i)
            dst[order[i]] = src[i];
    }
}
