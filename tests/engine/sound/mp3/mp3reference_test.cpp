// Decoded output against the reference decoder (mpg123), on streams from an
// outside encoder (lame) and from our own test-only frame writer.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3spectral.h"
#include "engine/sound/mp3/mp3synth.h"
#include "tests/engine/sound/mp3/mp3framewriter.h"
#include "tests/engine/sound/mp3/mp3testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Within the standard's full-accuracy limits; our output scale (32,767 for
// full scale where the reference uses 32,768) costs a little of the margin.
const double MAX_RMS = 0.6;
const int MAX_ERROR = 2;

void ExpectMatchesReference(const CMp3TestDir& dir, const std::vector<uint8_t>& mp3,
                            size_t minSamples, int maxError = MAX_ERROR)
{
    const std::vector<int16_t> ref = Mp3TestReference(dir, mp3);
    const std::vector<int16_t> ours = Mp3TestDecode(mp3);
    ASSERT_GE(ref.size(), minSamples) << "the reference decoder (mpg123) gave too little output";
    EXPECT_EQ(ours.size(), ref.size());
    const Mp3TestDiff d = Mp3TestCompare(ours, ref);
    EXPECT_LE(d.rms, MAX_RMS);
    EXPECT_LE(d.max, maxError);
}

struct LameCase {
    uint32_t rate;
    const char* mode; // lame -m: s stereo, j joint, f forced mid/side, d dual, m mono
    bool crc;
    uint32_t kbps;
};

std::string LameCaseName(const testing::TestParamInfo<LameCase>& info)
{
    const LameCase& c = info.param;
    return std::to_string(c.rate) + "_" + c.mode + (c.crc ? "_crc" : "") + "_" +
           std::to_string(c.kbps);
}

class Mp3Lame : public testing::TestWithParam<LameCase> {
protected:
    void SetUp() override { Mp3Startup(); }
};

TEST_P(Mp3Lame, MatchesReferenceDecoder)
{
    const LameCase& c = GetParam();
    const uint32_t channels = c.mode[0] == 'm' ? 1 : 2;
    CMp3TestDir dir;
    const std::vector<int16_t> pcm = Mp3TestSignal(c.rate, channels, 0.3);
    std::vector<std::string> options = {"-m", c.mode, "-b", std::to_string(c.kbps)};
    if (c.crc)
        options.push_back("-p");
    const std::vector<uint8_t> mp3 = Mp3TestEncode(dir, pcm, c.rate, channels, options);
    ASSERT_FALSE(mp3.empty()) << "the encoder (lame) failed";
    // The encoder may leave out the last partial frame.
    ExpectMatchesReference(dir, mp3, pcm.size() / 2);
}

// Every version and sample rate, every channel mode, with and without CRC.
const LameCase s_lameCases[] = {
    {44100, "j", false, 128}, {44100, "s", true, 320},  {44100, "f", false, 192},
    {44100, "d", true, 128},  {44100, "m", false, 64},  {48000, "j", true, 256},
    {48000, "s", false, 128}, {48000, "m", true, 96},   {32000, "j", false, 96},
    {32000, "d", true, 64},   {32000, "m", false, 48},  {22050, "j", true, 64},
    {22050, "s", false, 160}, {22050, "m", true, 32},   {24000, "f", false, 64},
    {24000, "d", true, 96},   {24000, "m", false, 24},  {16000, "j", false, 48},
    {16000, "s", true, 32},   {16000, "m", true, 16},   {11025, "j", false, 32},
    {11025, "d", true, 32},   {11025, "m", false, 16},  {12000, "s", true, 48},
    {12000, "f", false, 24},  {12000, "m", true, 8},    {8000, "j", true, 24},
    {8000, "s", false, 16},   {8000, "m", false, 8},
};

INSTANTIATE_TEST_SUITE_P(Streams, Mp3Lame, testing::ValuesIn(s_lameCases), LameCaseName);

// Streams from the frame writer.
class Mp3Written : public testing::Test {
protected:
    void SetUp() override { Mp3Startup(); }

    // Random granules for every frame, each of one of the given block kinds.
    std::vector<Mp3WriterFrame> MakeFrames(const Mp3WriterFrame& base, unsigned count,
                                           const std::vector<unsigned>& kinds, unsigned topLine)
    {
        std::vector<Mp3WriterFrame> frames;
        for (unsigned n = 0; n < count; ++n) {
            Mp3WriterFrame f = base;
            for (unsigned gr = 0; gr < Mp3WriterGranules(f); ++gr)
                for (unsigned ch = 0; ch < Mp3WriterChannels(f); ++ch)
                    Mp3WriterRandomGranule(&m_rng, f, kinds[m_rng() % kinds.size()], topLine,
                                           &f.granule[gr][ch]);
            frames.push_back(f);
        }
        return frames;
    }

    // Turns the right channel into intensity positions above a random cut
    // (per window in short blocks); a position of all ones is not coded.
    void MakeIntensity(Mp3WriterFrame* f, unsigned gr, bool silentRight)
    {
        Mp3WriterGranule& g = f->granule[gr][1];
        const bool mpeg1 = f->version == MP3_WRITER_MPEG1;
        if (mpeg1) {
            g.side.scalefac_compress = 13 + 2 * (m_rng() % 2); // lengths (3, 3) or (4, 3)
        } else {
            // Lengths of 3 bits: the reference decoder takes position 7 as
            // the one not intensity-coded whatever the length, where the
            // standard takes the all-ones position of the length; with 3
            // bits the two agree.
            g.sfRow = 3;
            g.slen[0] = g.slen[1] = g.slen[2] = 3;
            g.slen[3] = 0;
            g.intensityScale = m_rng() % 2;
        }
        const unsigned top = 8;
        for (unsigned b = 0; b < 21; ++b)
            g.scalefacLong[b] = uint8_t(m_rng() % top);
        for (unsigned b = 0; b < 12; ++b)
            for (unsigned w = 0; w < 3; ++w)
                g.scalefacShort[b][w] = uint8_t(m_rng() % top);
        const Mp3BandTable* bands =
            Mp3GetBands(mpeg1 ? 1 : 0, f->version == MP3_WRITER_MPEG25 ? 1 : 0, f->samplingFrequency);
        const bool shortBlocks = g.side.window_switching_flag && g.side.block_type == 2;
        if (silentRight) {
            std::fill(std::begin(g.values), std::end(g.values), 0);
        } else if (!shortBlocks) {
            const unsigned cut = bands->longBounds[2 + m_rng() % 18];
            std::fill(g.values + cut, g.values + 576, 0);
        } else {
            // Short bands from the first short one: a cut per window.
            const unsigned first = g.side.mixed_block_flag ? 3 : 0;
            uint32_t line = g.side.mixed_block_flag ? 36 : 0;
            unsigned cut[3];
            for (unsigned w = 0; w < 3; ++w)
                cut[w] = first + m_rng() % (13 - first);
            for (unsigned b = first; b < 13; ++b) {
                const unsigned width = bands->shortBounds[b + 1] - bands->shortBounds[b];
                for (unsigned w = 0; w < 3; ++w)
                    if (b >= cut[w])
                        std::fill(g.values + line + w * width, g.values + line + (w + 1) * width, 0);
                line += 3 * width;
            }
        }
    }

    void ExpectWrittenMatches(const std::vector<Mp3WriterFrame>& frames, bool reservoir,
                              int maxError = MAX_ERROR)
    {
        Mp3WriterOptions options;
        options.reservoir = reservoir;
        std::vector<uint8_t> mp3;
        ASSERT_TRUE(Mp3WriteFrames(frames, options, &mp3));
        const size_t samples = frames.size() * Mp3WriterGranules(frames[0]) * 576 *
                               Mp3WriterChannels(frames[0]);
        ExpectMatchesReference(m_dir, mp3, samples, maxError);
    }

    std::mt19937 m_rng{12345};
    CMp3TestDir m_dir;
};

Mp3WriterFrame Frame(Mp3WriterVersion version, unsigned sf, unsigned bitrate, unsigned mode,
                     unsigned ext)
{
    Mp3WriterFrame f;
    f.version = version;
    f.samplingFrequency = sf;
    f.bitrateIndex = bitrate;
    f.mode = mode;
    f.modeExtension = ext;
    return f;
}

TEST_F(Mp3Written, EveryTableBlockKindAndScaleFactorReuseWithReservoirAndCrc)
{
    for (unsigned mode : {0u, 2u, 3u}) {
        Mp3WriterFrame base = Frame(MP3_WRITER_MPEG1, 1, 14, mode, 0);
        base.crc = mode != 2;
        std::vector<Mp3WriterFrame> frames = MakeFrames(base, 12, {0, 0, 1, 2, 3, 4}, 400);
        const unsigned groups[5] = {0, 6, 11, 16, 21};
        for (Mp3WriterFrame& f : frames)
            for (unsigned ch = 0; ch < 2; ++ch)
                for (unsigned b = 0; b < 4; ++b) {
                    // Scale factors are reused between long blocks only.
                    if (f.granule[0][ch].side.window_switching_flag ||
                        f.granule[1][ch].side.window_switching_flag)
                        continue;
                    f.scfsi[ch][b] = m_rng() % 2;
                    // Reused scale factors are those of the first granule.
                    if (f.scfsi[ch][b])
                        for (unsigned sfb = groups[b]; sfb < groups[b + 1]; ++sfb)
                            f.granule[1][ch].scalefacLong[sfb] = f.granule[0][ch].scalefacLong[sfb];
                }
        ExpectWrittenMatches(frames, true);
    }
}

TEST_F(Mp3Written, Mpeg1IntensityStereoInLongShortAndMixedBlocks)
{
    for (unsigned ext : {1u, 3u}) {
        for (unsigned kind : {0u, 1u, 2u, 3u}) {
            std::vector<Mp3WriterFrame> frames =
                MakeFrames(Frame(MP3_WRITER_MPEG1, 1, 14, 1, ext), 6, {kind}, 500);
            for (Mp3WriterFrame& f : frames)
                for (unsigned gr = 0; gr < 2; ++gr)
                    MakeIntensity(&f, gr, false);
            SCOPED_TRACE("mode extension " + std::to_string(ext) + ", block kind " +
                         std::to_string(kind));
            ExpectWrittenMatches(frames, false);
        }
    }
}

TEST_F(Mp3Written, Mpeg2AndMpeg25IntensityStereo)
{
    const std::pair<Mp3WriterVersion, unsigned> rates[] = {
        {MP3_WRITER_MPEG2, 0}, {MP3_WRITER_MPEG2, 1}, {MP3_WRITER_MPEG2, 2},
        {MP3_WRITER_MPEG25, 0}, {MP3_WRITER_MPEG25, 2}};
    // Mixed blocks under MPEG-2 intensity stereo are left out: where the
    // long part ends there is read differently by the reference decoder.
    for (const auto& [version, sf] : rates) {
        for (unsigned kind : {0u, 1u, 3u}) {
            std::vector<Mp3WriterFrame> frames = MakeFrames(Frame(version, sf, 14, 1, 1 + 2 * (kind & 1)),
                                                            8, {kind}, 400);
            for (Mp3WriterFrame& f : frames)
                MakeIntensity(&f, 0, false);
            SCOPED_TRACE("version " + std::to_string(version) + ", rate " + std::to_string(sf) +
                         ", block kind " + std::to_string(kind));
            ExpectWrittenMatches(frames, false);
        }
    }
}

TEST_F(Mp3Written, IntensityStereoWithSilentRightChannel)
{
    for (Mp3WriterVersion version : {MP3_WRITER_MPEG1, MP3_WRITER_MPEG2}) {
        std::vector<Mp3WriterFrame> frames = MakeFrames(Frame(version, 1, 14, 1, 1), 4, {0}, 300);
        for (Mp3WriterFrame& f : frames)
            for (unsigned gr = 0; gr < Mp3WriterGranules(f); ++gr)
                MakeIntensity(&f, gr, true);
        ExpectWrittenMatches(frames, false);
    }
}

TEST_F(Mp3Written, Mpeg2MixedBlocksAndReservoir)
{
    for (unsigned sf : {0u, 1u, 2u}) {
        std::vector<Mp3WriterFrame> frames =
            MakeFrames(Frame(MP3_WRITER_MPEG2, sf, 14, sf == 1 ? 3 : 0, 0), 10, {0, 1, 2, 3, 4}, 300);
        for (Mp3WriterFrame& f : frames)
            f.crc = sf != 2;
        ExpectWrittenMatches(frames, true);
    }
}

TEST_F(Mp3Written, LoudSignalClipsAtTheSixteenBitLimits)
{
    std::vector<Mp3WriterFrame> frames = MakeFrames(Frame(MP3_WRITER_MPEG1, 1, 14, 0, 0), 4, {0}, 200);
    for (Mp3WriterFrame& f : frames)
        for (unsigned gr = 0; gr < 2; ++gr)
            for (unsigned ch = 0; ch < 2; ++ch)
                f.granule[gr][ch].side.global_gain += 40;
    // Sums of very large values lose a few steps to single precision.
    ExpectWrittenMatches(frames, false, 8);

    std::vector<uint8_t> mp3;
    ASSERT_TRUE(Mp3WriteFrames(frames, Mp3WriterOptions(), &mp3));
    const std::vector<int16_t> pcm = Mp3TestDecode(mp3);
    EXPECT_NE(std::find(pcm.begin(), pcm.end(), int16_t(32767)), pcm.end());
    EXPECT_NE(std::find(pcm.begin(), pcm.end(), int16_t(-32768)), pcm.end());
}

} // namespace
