// The test-only Layer III frame writer.
#include "tests/engine/sound/mp3/mp3framewriter.h"

#include "engine/sound/mp3/mp3huffcodes.h"
#include "engine/sound/mp3/mp3spectral.h"

#include <cmath>
#include <cstdlib>

namespace {

// Turns described frames into Layer III bytes, and fills granules with random content that can be
// encoded. Each granule is coded first, because its bit length is known only then. The main data
// is next laid out across the frames' slots, and headers and side information come last, since
// they must say how far back each frame's data begins. Small helpers derive sizes and layouts from
// a frame's fields, and the random filler uses the same region split as the coder, so its values
// fit the tables that will code them.
const uint32_t s_bitratesMpeg1[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                      112, 128, 160, 192, 224, 256, 320};
const uint32_t s_bitratesMpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// Rows are MPEG-1, MPEG-2 and MPEG-2.5; columns are samplingFrequency 0 to 2, and an index of 3
// would read past the row.
const uint32_t s_rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
// Bit lengths by MPEG-1 scalefac_compress: s_slen1 serves the lower bands, s_slen2 the upper. Code
// 11 gives 3 bits and 1 bit.
const uint8_t s_slen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const uint8_t s_slen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
const uint8_t s_scfsiBands[5] = {0, 6, 11, 16, 21};
// Indexed by table row, block kind (long, short, mixed) and group. The groups add up to 21 for
// long, 36 for short (12 bands of 3 windows) and 33 for mixed (6 long bands plus 9 of 3 windows),
// exactly the values WriteScalefactors collects.
const uint8_t s_sfbCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},  {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// m_bits counts the exact bits written, so a part's length is a difference of two readings, while
// the unused end of the last byte stays zero.
struct CBitWriter {
    std::vector<uint8_t> m_bytes;
    uint32_t m_bits = 0;

    // Writes the low n bits of value, highest first. Higher bits are dropped silently, and n = 0
    // writes nothing, which is how zero-length scale factors vanish. Put(5, 3) on an empty writer
    // leaves the byte 0xA0.
    void Put(uint32_t value, unsigned n)
    {
        for (unsigned i = n; i-- > 0;) {
            if (m_bits % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= uint8_t(0x80 >> (m_bits % 8));
            ++m_bits;
        }
    }
};

// The reserved version counts as MPEG-1 for sizes and layout; only its header code differs.
bool IsMpeg1(const Mp3WriterFrame& f)
{
    return f.version == MP3_WRITER_MPEG1 || f.version == MP3_WRITER_RESERVED;
}

uint32_t SampleRate(const Mp3WriterFrame& f)
{
    const unsigned row = IsMpeg1(f) ? 0 : f.version == MP3_WRITER_MPEG2 ? 1 : 2;
    return s_rates[row][f.samplingFrequency];
}

// The division rounds down and the header's padding bit stays 0, so the two agree: 320 kbps at
// 44100 Hz gives 144 * 320000 / 44100 = 1044 bytes. The factor halves for MPEG-2 because its frame
// has one granule instead of two.
uint32_t FrameBytes(const Mp3WriterFrame& f)
{
    const uint32_t kbps = IsMpeg1(f) ? s_bitratesMpeg1[f.bitrateIndex] : s_bitratesMpeg2[f.bitrateIndex];
    return (IsMpeg1(f) ? 144 : 72) * kbps * 1000 / SampleRate(f);
}

// These sizes must equal the bits Mp3WriteFrames puts in `side`. MPEG-1 stereo: 9 + 3 + 8 scfsi
// bits + 4 granules of 59 bits = 256 bits, or 32 bytes.
uint32_t SideBytes(const Mp3WriterFrame& f)
{
    const bool single = f.mode == 3;
    return IsMpeg1(f) ? (single ? 17 : 32) : (single ? 9 : 17);
}

const Mp3BandTable* Bands(const Mp3WriterFrame& f)
{
    return Mp3GetBands(IsMpeg1(f) ? 1 : 0, f.version == MP3_WRITER_MPEG25 ? 1 : 0,
                       f.samplingFrequency);
}

bool IsShort(const Mp3GranuleInfo& s)
{
    return s.window_switching_flag && s.block_type == 2;
}

bool Intensity(const Mp3WriterFrame& f)
{
    return f.mode == 1 && (f.modeExtension & 1);
}

// The MPEG-2 table row of a granule (0-2 normal, 3-5 intensity right channel).
unsigned Mpeg2Row(const Mp3WriterFrame& f, unsigned ch, const Mp3WriterGranule& g)
{
    if (g.sfRow >= 0)
        return unsigned(g.sfRow);
    // Intensity is tested before preflag, because the right channel then needs one of rows 3 to 5,
    // none of which carries a preflag.
    if (ch == 1 && Intensity(f))
        return 3;
    return g.side.preflag ? 2 : 0;
}

// Packs the group lengths into the 9-bit code, whose value range also tells the row: 0-399,
// 400-499 and 500-511 for rows 0 to 2. Lengths must stay within the radix used, so s[1] is at most
// 4 in row 0 and 2 in row 2. Row 0 with lengths 3, 2, 1, 0 gives (17 << 4) + 4 = 276. A length the
// formula leaves out must be 0 if its group has bands, or bits are written that the code does not
// announce.
uint32_t Mpeg2ScalefacCompress(const Mp3WriterFrame& f, unsigned ch, const Mp3WriterGranule& g)
{
    const unsigned* s = g.slen;
    switch (Mpeg2Row(f, ch, g)) {
        case 0:
            return ((s[0] * 5 + s[1]) << 4) | (s[2] << 2) | s[3];
        case 1:
            return 400 + ((s[0] * 5 + s[1]) << 2) + s[2];
        case 2:
            return 500 + s[0] * 3 + s[1];
        case 3:
            // Rows 3 to 5 fill only 0-255 before doubling, which frees the lowest bit for
            // intensityScale.
            return (s[0] * 36 + s[1] * 6 + s[2]) * 2 + g.intensityScale;
        case 4:
            return (180 + (s[0] << 4) + (s[1] << 2) + s[2]) * 2 + g.intensityScale;
        default:
            return (244 + s[0] * 3 + s[1]) * 2 + g.intensityScale;
    }
}

void WriteScalefactors(const Mp3WriterFrame& f, unsigned gr, unsigned ch,
                       const Mp3WriterGranule& g, CBitWriter* bw)
{
    const Mp3GranuleInfo& s = g.side;
    if (IsMpeg1(f)) {
        const unsigned slen1 = s_slen1[s.scalefac_compress];
        const unsigned slen2 = s_slen2[s.scalefac_compress];
        if (IsShort(s)) {
            unsigned first = 0;
            // An MPEG-1 mixed block has 8 long bands in place of short bands 0 to 2; the MPEG-2
            // branch below has 6.
            if (s.mixed_block_flag) {
                for (unsigned b = 0; b < 8; ++b)
                    bw->Put(g.scalefacLong[b], slen1);
                first = 3;
            }
            for (unsigned b = first; b < 12; ++b)
                for (unsigned w = 0; w < 3; ++w)
                    bw->Put(g.scalefacShort[b][w], b < 6 ? slen1 : slen2);
            return;
        }
        for (unsigned grp = 0; grp < 4; ++grp) {
            // A set scfsi flag makes the decoder reuse granule 0's factors for this group, so
            // writing them again would shift all the bits that follow. Short blocks returned
            // earlier and ignore the flag.
            if (gr == 1 && f.scfsi[ch][grp])
                continue;
            for (unsigned b = s_scfsiBands[grp]; b < s_scfsiBands[grp + 1]; ++b)
                bw->Put(g.scalefacLong[b], grp < 2 ? slen1 : slen2);
        }
        return;
    }
    const unsigned row = Mpeg2Row(f, ch, g);
    const unsigned kind = IsShort(s) ? (s.mixed_block_flag ? 2 : 1) : 0;
    std::vector<unsigned> values;
    if (kind == 0) {
        for (unsigned b = 0; b < 21; ++b)
            values.push_back(g.scalefacLong[b]);
    } else {
        unsigned first = 0;
        if (kind == 2) {
            for (unsigned b = 0; b < 6; ++b)
                values.push_back(g.scalefacLong[b]);
            first = 3;
        }
        for (unsigned b = first; b < 12; ++b)
            for (unsigned w = 0; w < 3; ++w)
                values.push_back(g.scalefacShort[b][w]);
    }
    unsigned n = 0;
    for (unsigned grp = 0; grp < 4; ++grp)
        for (unsigned k = 0; k < s_sfbCounts[row][kind][grp]; ++k)
            bw->Put(n < values.size() ? values[n++] : 0, g.slen[grp]);
}

// Works on a copy with bigPairs filled in, because side.big_values is set only at the end of
// WriteGranule, and the random filler needs the region ends before that.
void RegionEnds(const Mp3WriterFrame& f, const Mp3WriterGranule& g, uint32_t ends[3])
{
    Mp3GranuleInfo side = g.side;
    side.big_values = g.bigPairs;
    Mp3GetRegionEnds(side, Bands(f), f.version == MP3_WRITER_MPEG25, ends);
}

// Writes what follows the Huffman code for one value: the excess over 15, then the sign. With
// linbits 4, -20 becomes 0101 and then 1. Zero has no sign bit.
void PutValue(CBitWriter* bw, int32_t v, unsigned linbits, bool escaped)
{
    const uint32_t m = uint32_t(std::abs(v));
    if (escaped)
        bw->Put(m - 15, linbits);
    if (m)
        bw->Put(v < 0 ? 1 : 0, 1);
}

// Codes scale factors, big-value pairs and count1 quadruples in that order, then records the
// length and derived side fields in *g. It must therefore run before the side information is
// written.
void WriteGranule(const Mp3WriterFrame& f, unsigned gr, unsigned ch, Mp3WriterGranule* g,
                  CBitWriter* bw)
{
    const uint32_t start = bw->m_bits;
    WriteScalefactors(f, gr, ch, *g, bw);
    uint32_t ends[3];
    RegionEnds(f, *g, ends);
    uint32_t i = 0;
    for (unsigned r = 0; r < 3; ++r) {
        const unsigned table = g->side.table_select[r];
        const Mp3HuffCode* code = Mp3GetHuffCode(table);
        const unsigned linbits = Mp3GetLinbits(table);
        for (; i < ends[r]; i += 2) {
            // Table 0 spends no bits, so whatever its lines hold in `values` is not stored.
            if (table == 0)
                continue;
            const uint32_t x = uint32_t(std::abs(g->values[i]));
            const uint32_t y = uint32_t(std::abs(g->values[i + 1]));
            // With linbits, 15 is the escape mark and the rest goes out separately: x = 20, y = 3
            // in a table of size 16 uses index 15 * 16 + 3 = 243. Without linbits, both values
            // must be below the table's size.
            const uint32_t xc = linbits && x >= 15 ? 15 : x;
            const uint32_t yc = linbits && y >= 15 ? 15 : y;
            const unsigned index = xc * code->size + yc;
            bw->Put(code->codes[index], code->lengths[index]);
            PutValue(bw, g->values[i], linbits, linbits && x >= 15);
            PutValue(bw, g->values[i + 1], linbits, linbits && y >= 15);
        }
    }
    const Mp3HuffCode* quads =
        Mp3GetHuffCode(g->side.count1table_select ? MP3_HUFF_COUNT1_B : MP3_HUFF_COUNT1_A);
    // Continues at the line where the pairs stopped. The distance to count1End must be a multiple
    // of 4, or the last step would code lines beyond it.
    for (; i < g->count1End; i += 4) {
        unsigned index = 0;
        // The first line becomes the highest bit: 1, 0, -1, 0 gives index 10, followed by sign
        // bits 0 and 1. Magnitudes above 1 cannot be expressed here.
        for (unsigned k = 0; k < 4; ++k)
            index = index * 2 + (g->values[i + k] != 0);
        bw->Put(quads->codes[index], quads->lengths[index]);
        for (unsigned k = 0; k < 4; ++k)
            if (g->values[i + k])
                bw->Put(g->values[i + k] < 0 ? 1 : 0, 1);
    }
    g->side.part2_3_length = bw->m_bits - start;
    g->side.big_values = g->bigPairs;
    if (!IsMpeg1(f))
        g->side.scalefac_compress = Mpeg2ScalefacCompress(f, ch, *g);
}

// Takes a bit count rather than bytes and returns the running value, so header and side
// information can be chained as one message.
uint16_t Crc16(const uint8_t* data, uint32_t bits, uint16_t crc)
{
    for (uint32_t i = 0; i < bits; ++i) {
        const unsigned bit = (data[i / 8] >> (7 - i % 8)) & 1;
        const unsigned top = (crc >> 15) & 1;
        crc = uint16_t(crc << 1);
        if (top ^ bit)
            crc ^= 0x8005;
    }
    return crc;
}

} // namespace

unsigned Mp3WriterChannels(const Mp3WriterFrame& frame)
{
    return frame.mode == 3 ? 1 : 2;
}

unsigned Mp3WriterGranules(const Mp3WriterFrame& frame)
{
    return IsMpeg1(frame) ? 2 : 1;
}

bool Mp3WriteFrames(const std::vector<Mp3WriterFrame>& input, const Mp3WriterOptions& options,
                    std::vector<uint8_t>* out)
{
    // A copy, because WriteGranule stores computed side fields that are needed again when the
    // headers are written.
    std::vector<Mp3WriterFrame> frames = input;
    std::vector<std::vector<uint8_t>> mainData(frames.size());
    for (size_t n = 0; n < frames.size(); ++n) {
        Mp3WriterFrame& f = frames[n];
        // One writer serves the whole frame: granules and channels follow each other without byte
        // alignment, and only the frame's end is padded.
        CBitWriter bw;
        for (unsigned gr = 0; gr < Mp3WriterGranules(f); ++gr)
            for (unsigned ch = 0; ch < Mp3WriterChannels(f); ++ch)
                WriteGranule(f, gr, ch, &f.granule[gr][ch], &bw);
        mainData[n] = bw.m_bytes;
    }

    // Place each frame's main data in the stream of main-data slots.
    std::vector<uint32_t> slotStart(frames.size()), dataStart(frames.size());
    // Positions count only main-data bytes, skipping headers, CRCs and side information, as the
    // back pointer does.
    uint32_t slots = 0;
    uint32_t dataEnd = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
        const Mp3WriterFrame& f = frames[n];
        const uint32_t slot = FrameBytes(f) - (f.crc ? 6 : 4) - SideBytes(f);
        const uint32_t maxBack = IsMpeg1(f) ? 511 : 255;
        slotStart[n] = slots;
        uint32_t begin = options.reservoir ? dataEnd : slots;
        // The back pointer has 9 bits (8 for MPEG-2), which limits the reach. If the previous data
        // ends at 300 and this slot starts at 1008, the data begins at 497, 511 bytes back, and
        // bytes 300 to 496 stay zero.
        if (begin + maxBack < slots)
            begin = slots - maxBack;
        // Nothing has been appended yet, so a failure leaves `out` as it was.
        if (begin < dataEnd || begin > slots || begin + mainData[n].size() > slots + slot)
            return false;
        dataStart[n] = begin;
        dataEnd = begin + uint32_t(mainData[n].size());
        slots += slot;
    }
    std::vector<uint8_t> stream(slots, 0);
    for (size_t n = 0; n < frames.size(); ++n)
        std::copy(mainData[n].begin(), mainData[n].end(), stream.begin() + dataStart[n]);

    // Emission waits until all data is placed, since a frame's slot can hold the start of a later
    // frame's data.
    for (size_t n = 0; n < frames.size(); ++n) {
        const Mp3WriterFrame& f = frames[n];
        const bool mpeg1 = IsMpeg1(f);
        CBitWriter head;
        // Eleven sync bits, not twelve: the next bit belongs to the version code and is 0 for
        // MPEG-2.5.
        head.Put(0x7ff, 11);
        const unsigned version = f.version == MP3_WRITER_MPEG1      ? 3
                                 : f.version == MP3_WRITER_MPEG2    ? 2
                                 : f.version == MP3_WRITER_RESERVED ? 1
                                                                    : 0;
        head.Put(version, 2);
        head.Put(1, 2); // Layer III
        // The bit is inverted: 0 announces a CRC.
        head.Put(f.crc ? 0 : 1, 1);
        head.Put(f.bitrateIndex, 4);
        head.Put(f.samplingFrequency, 2);
        head.Put(0, 1); // padding
        head.Put(0, 1); // private
        head.Put(f.mode, 2);
        head.Put(f.modeExtension, 2);
        head.Put(0, 4); // copyright, original, emphasis

        CBitWriter side;
        const unsigned channels = Mp3WriterChannels(f);
        side.Put(slotStart[n] - dataStart[n], mpeg1 ? 9 : 8);
        side.Put(0, mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
        if (mpeg1)
            for (unsigned ch = 0; ch < channels; ++ch)
                for (unsigned b = 0; b < 4; ++b)
                    side.Put(f.scfsi[ch][b], 1);
        for (unsigned gr = 0; gr < Mp3WriterGranules(f); ++gr) {
            for (unsigned ch = 0; ch < channels; ++ch) {
                const Mp3GranuleInfo& s = f.granule[gr][ch].side;
                side.Put(s.part2_3_length, 12);
                side.Put(s.big_values, 9);
                side.Put(s.global_gain, 8);
                side.Put(s.scalefac_compress, mpeg1 ? 4 : 9);
                side.Put(s.window_switching_flag, 1);
                // Both branches take 22 bits, which keeps the side information at its fixed size.
                // A switched granule has no room for a third table or region counts.
                if (s.window_switching_flag) {
                    side.Put(s.block_type, 2);
                    side.Put(s.mixed_block_flag, 1);
                    side.Put(s.table_select[0], 5);
                    side.Put(s.table_select[1], 5);
                    for (unsigned w = 0; w < 3; ++w)
                        side.Put(s.subblock_gain[w], 3);
                } else {
                    for (unsigned r = 0; r < 3; ++r)
                        side.Put(s.table_select[r], 5);
                    side.Put(s.region0_count, 4);
                    side.Put(s.region1_count, 3);
                }
                // MPEG-2 has no preflag bit; a scalefac_compress of 500 or more implies it.
                if (mpeg1)
                    side.Put(s.preflag, 1);
                side.Put(s.scalefac_scale, 1);
                side.Put(s.count1table_select, 1);
            }
        }

        out->insert(out->end(), head.m_bytes.begin(), head.m_bytes.end());
        if (f.crc) {
            // The checksum skips the first two header bytes, starts from 0xffff and runs on over
            // the side information.
            uint16_t crc = Crc16(head.m_bytes.data() + 2, 16, 0xffff);
            crc = Crc16(side.m_bytes.data(), side.m_bits, crc);
            out->push_back(uint8_t(crc >> 8));
            out->push_back(uint8_t(crc));
        }
        out->insert(out->end(), side.m_bytes.begin(), side.m_bytes.end());
        const uint32_t slot = FrameBytes(f) - (f.crc ? 6 : 4) - SideBytes(f);
        out->insert(out->end(), stream.begin() + slotStart[n], stream.begin() + slotStart[n] + slot);
    }
    return true;
}

void Mp3WriterRandomGranule(std::mt19937* rng, const Mp3WriterFrame& frame, unsigned kind,
                            unsigned topLine, Mp3WriterGranule* g)
{
    // Draws come from the caller's generator in a fixed order, so a seed repeats its content, and
    // adding or moving a draw changes everything after it. n must not be 0.
    auto rnd = [&](unsigned n) { return unsigned((*rng)() % n); };
    *g = Mp3WriterGranule();
    Mp3GranuleInfo& s = g->side;
    const bool mpeg1 = IsMpeg1(frame);
    if (kind != 0) {
        s.window_switching_flag = 1;
        s.block_type = kind == 1 || kind == 2 ? 2 : kind == 3 ? 1 : 3;
        s.mixed_block_flag = kind == 2;
        for (unsigned w = 0; w < 3; ++w)
            s.subblock_gain[w] = IsShort(s) ? rnd(4) : 0;
    } else {
        // At most 11 and 6, so the first two regions span no more than 12 + 7 = 19 bands.
        s.region0_count = rnd(12);
        s.region1_count = rnd(7);
    }
    // Tables 4 and 14 are not assigned by the standard; avoid them here.
    auto table = [&]() {
        unsigned t;
        do
            t = rnd(32);
        while (t == 4 || t == 14);
        return t;
    };
    // Region 2 gets table 0 in a switched granule, whose side information names only two tables.
    for (unsigned r = 0; r < 3; ++r)
        s.table_select[r] = (kind != 0 && r == 2) ? 0 : table();
    s.count1table_select = rnd(2);
    s.scalefac_scale = rnd(2);

    if (topLine > 576)
        topLine = 576;
    g->bigPairs = topLine / 4 + rnd(topLine / 4 + 1);
    if (g->bigPairs > 288)
        g->bigPairs = 288;
    uint32_t c1 = 2 * g->bigPairs;
    const uint32_t room = topLine > c1 ? (topLine - c1) / 4 : 0;
    c1 += 4 * rnd(room + 1);
    g->count1End = c1 <= 576 ? c1 : 576 - ((576 - 2 * g->bigPairs) % 4);
    if (g->count1End > 576)
        g->count1End = 2 * g->bigPairs;

    uint32_t ends[3];
    RegionEnds(frame, *g, ends);
    uint32_t i = 0;
    double energy = 0;
    for (unsigned r = 0; r < 3; ++r) {
        const unsigned t = s.table_select[r];
        const Mp3HuffCode* code = Mp3GetHuffCode(t);
        const unsigned linbits = Mp3GetLinbits(t);
        for (; i < ends[r]; ++i) {
            int32_t m = 0;
            if (t != 0) {
                const unsigned top = code->size - 1;
                const unsigned pick = rnd(100);
                // Mostly small values, as in real spectra: 40% zeros, 45% from 1 to 3 where the
                // table allows, 12% over the whole table, and 3% escapes from 15 to at most 414.
                // Tables without linbits draw that last share from their own range.
                if (pick < 40)
                    m = 0;
                else if (pick < 85)
                    m = int32_t(1 + rnd(top < 3 ? top : 3));
                else if (pick < 97 || !linbits)
                    m = int32_t(rnd(top + 1));
                else
                    m = int32_t(15 + rnd(std::min(1u << linbits, 400u)));
            }
            g->values[i] = rnd(2) ? -m : m;
            // Dequantising raises a magnitude to the power 4/3, so its energy is the power 8/3.
            energy += std::pow(double(m), 8.0 / 3.0);
        }
    }
    for (; i < g->count1End; ++i) {
        const unsigned pick = rnd(3);
        g->values[i] = pick == 0 ? 0 : pick == 1 ? 1 : -1;
        energy += g->values[i] ? 1 : 0;
    }

    // Scale factors: MPEG-1 by scalefac_compress, MPEG-2 by lengths.
    unsigned slenOf[4];
    if (mpeg1) {
        s.scalefac_compress = rnd(16);
        s.preflag = kind == 1 || kind == 2 ? 0 : rnd(2);
        slenOf[0] = slenOf[1] = s_slen1[s.scalefac_compress];
        slenOf[2] = slenOf[3] = s_slen2[s.scalefac_compress];
    } else {
        s.preflag = rnd(4) == 0;
        for (unsigned k = 0; k < 4; ++k)
            g->slen[k] = rnd(4);
        // Row 2 packs only two lengths, the second in base 3, hence the tighter limits and the
        // zeros.
        if (s.preflag) {
            g->slen[0] = rnd(4);
            g->slen[1] = rnd(3);
            g->slen[2] = g->slen[3] = 0;
        }
        for (unsigned k = 0; k < 4; ++k)
            slenOf[k] = g->slen[k];
    }
    // Scale factors of each band from its group's length (long bands as
    // MPEG-1 groups them; close enough for MPEG-2, where only the ranges matter).
    auto cap = [&](unsigned len) { return len ? rnd(1u << len) : 0u; };
    for (unsigned b = 0; b < 21; ++b)
        g->scalefacLong[b] = uint8_t(cap(mpeg1 ? slenOf[b < 11 ? 0 : 2] : std::min(slenOf[0], slenOf[1])));
    for (unsigned b = 0; b < 12; ++b)
        for (unsigned w = 0; w < 3; ++w)
            g->scalefacShort[b][w] =
                uint8_t(cap(mpeg1 ? slenOf[b < 6 ? 0 : 2] : std::min(slenOf[0], slenOf[1])));
    if (!mpeg1) {
        // Keep every written value within its group's length.
        unsigned minLen = 31;
        // The shortest length bounds all the factors, since bands are not matched to groups here.
        // Lengths 3, 2, 1, 2 leave only 0 or 1, and a single zero length makes every factor 0.
        for (unsigned k = 0; k < 4; ++k)
            if (g->slen[k] < minLen)
                minLen = g->slen[k];
        for (unsigned b = 0; b < 21; ++b)
            g->scalefacLong[b] = uint8_t(minLen ? g->scalefacLong[b] % (1u << minLen) : 0);
        for (unsigned b = 0; b < 12; ++b)
            for (unsigned w = 0; w < 3; ++w)
                g->scalefacShort[b][w] =
                    uint8_t(minLen ? g->scalefacShort[b][w] % (1u << minLen) : 0);
    }

    // A modest level: the spectrum's RMS near a tenth of full scale.
    const double rms = std::sqrt(energy / 576.0) + 1e-9;
    // Four gain steps double the amplitude and 210 is unity, so this solves for an RMS of 0.03: an
    // rms of 1 gives 210 - 20 = 190. In an all-zero granule the 1e-9 keeps the division finite,
    // and the result, 309, is clamped to 255.
    const int gain = 210 + int(std::lround(4 * std::log2(0.03 / rms)));
    s.global_gain = unsigned(gain < 0 ? 0 : gain > 255 ? 255 : gain);
}
