// The decoder's API and frame stream: opening, the frame search, output room,
// the end of a stream and restarting, the vector forms, and damaged input.
#include "base/rtl/rtlcore.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3synth.h"
#include "tests/engine/sound/mp3/mp3framewriter.h"
#include "tests/engine/sound/mp3/mp3testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its allocator interface).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));
#endif

namespace {

// Builds MP3 streams in memory for the tests below. Frames fills frame descriptions with random
// granules, Write turns them into bytes, and a test decodes those either whole through
// Mp3TestDecode or step by step. In the stepwise form Mp3Open comes first, then Mp3Decode is
// called with a write pointer and the room left in bytes until it reports the end.
class Mp3Api : public testing::Test {
protected:
    void SetUp() override { Mp3Startup(); }

    std::vector<Mp3WriterFrame> Frames(Mp3WriterVersion version, unsigned mode, unsigned count,
                                       unsigned seed = 1)
    {
        // A fixed seed makes the content repeatable, so two calls with the same arguments describe
        // the same stream.
        std::mt19937 rng(seed);
        std::vector<Mp3WriterFrame> frames;
        for (unsigned n = 0; n < count; ++n) {
            Mp3WriterFrame f;
            f.version = version;
            // Index 1 is 48000 Hz for MPEG-1, as the wave format test checks.
            f.samplingFrequency = 1;
            f.mode = mode;
            // MPEG-1 frames have two granules and the lower-rate versions one, so the writer
            // helpers set the loop bounds.
            for (unsigned gr = 0; gr < Mp3WriterGranules(f); ++gr)
                for (unsigned ch = 0; ch < Mp3WriterChannels(f); ++ch)
                    Mp3WriterRandomGranule(&rng, f, rng() % 5, 300, &f.granule[gr][ch]);
            frames.push_back(f);
        }
        return frames;
    }

    static std::vector<uint8_t> Write(const std::vector<Mp3WriterFrame>& frames,
                                      bool reservoir = false)
    {
        Mp3WriterOptions options;
        // With the reservoir on, a frame's data may begin in the bytes of earlier frames. Tests
        // that cut or mix single frames leave it off unless that dependence is what they examine.
        options.reservoir = reservoir;
        std::vector<uint8_t> out;
        EXPECT_TRUE(Mp3WriteFrames(frames, options, &out));
        return out;
    }
};

TEST_F(Mp3Api, FrameBytesFollowRateAndChannels)
{
    // 1152 samples per channel at the MPEG-1 rates and 576 below them: 1152 * 2 channels * 2 bytes
    // is 4608, and 576 * 1 * 2 is 1152.
    EXPECT_EQ(Mp3GetFrameBytes(44100, 2, 2), 4608u);
    EXPECT_EQ(Mp3GetFrameBytes(22050, 1, 2), 1152u);
    EXPECT_EQ(Mp3GetFrameBytes(32000, 1, 2), 2304u);
    EXPECT_EQ(Mp3GetFrameBytes(8000, 2, 2), 2304u);
    // The failed check ends the process, so it runs in a child process. The bars are escaped
    // because the text is matched as a regular expression.
    EXPECT_EXIT(Mp3GetFrameBytes(44100, 3, 2), testing::ExitedWithCode(1),
                "channels==1 \\|\\| channels==2");
}

TEST_F(Mp3Api, OpenFillsTheWaveFormatOfTheFirstFrame)
{
    const std::vector<uint8_t> mp3 = Write(Frames(MP3_WRITER_MPEG1, 0, 2));
    Mp3WaveFormat fmt = {};
    const std::vector<int16_t> pcm = Mp3TestDecode(mp3, &fmt);
    EXPECT_EQ(fmt.formatTag, 1);
    EXPECT_EQ(fmt.channels, 2);
    EXPECT_EQ(fmt.samplesPerSec, 48000u);
    // 48000 samples * 4 bytes per stereo sample pair.
    EXPECT_EQ(fmt.avgBytesPerSec, 192000u);
    EXPECT_EQ(fmt.blockAlign, 4);
    EXPECT_EQ(fmt.bitsPerSample, 16);
    EXPECT_EQ(fmt.extraSize, 0);
    EXPECT_EQ(pcm.size(), 2u * 1152 * 2);

    std::unique_ptr<Mp3Decoder> mp(new Mp3Decoder);
    // Zero bytes contain no frame sync, so there is nothing to open.
    const uint8_t junk[64] = {};
    EXPECT_EQ(Mp3Open(mp.get(), junk, sizeof(junk), &fmt), 0);
    EXPECT_EQ(Mp3Open(mp.get(), nullptr, 0, nullptr), 0);
    uint8_t out[16];
    uint8_t* dst = out;
    uint32_t room = sizeof(out);
    // After a failed open the decoder must still answer, and it reports the end instead of
    // decoding.
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), MP3_DECODE_END);
}

TEST_F(Mp3Api, HeaderTooDeepIntoTheDataDoesNotOpen)
{
    const std::vector<uint8_t> mp3 = Write(Frames(MP3_WRITER_MPEG1, 3, 2));
    std::unique_ptr<Mp3Decoder> mp(new Mp3Decoder);
    // The last accepted header position is offset 4093; one byte further and the search gives up,
    // although a valid stream follows.
    for (const auto& [lead, opens] : {std::pair{4093u, 1}, std::pair{4094u, 0}}) {
        std::vector<uint8_t> data(lead, 0);
        data.insert(data.end(), mp3.begin(), mp3.end());
        EXPECT_EQ(Mp3Open(mp.get(), data.data(), uint32_t(data.size()), nullptr), opens) << lead;
    }
}

TEST_F(Mp3Api, StrayBytesOtherLayersAndTheLoopHeaderAreSkipped)
{
    const std::vector<Mp3WriterFrame> frames = Frames(MP3_WRITER_MPEG1, 0, 4);
    const std::vector<int16_t> clean = Mp3TestDecode(Write(frames));
    ASSERT_EQ(clean.size(), 4u * 2304);

    // The prefix also holds 0xff 0xfb, which looks like the start of a frame, so the search has to
    // get past a false sync too.
    std::vector<uint8_t> messy = {'A', 'M', 'P', 0x00, 0x04, 0, 0, 0xff, 0xfb, 0, 0};
    for (size_t n = 0; n < frames.size(); ++n) {
        // Written one at a time without the reservoir, no frame refers back into another, so the
        // bytes put between them can't disturb its data.
        const std::vector<uint8_t> one = Write({frames[n]});
        messy.insert(messy.end(), one.begin(), one.end());
        // A few stray bytes, then a Layer II header with nothing behind it.
        messy.insert(messy.end(), {0x00, 0xff, 0x12, 0xff, 0xfd, 0x94, 0x00, 0x55});
    }
    EXPECT_EQ(Mp3TestDecode(messy), clean);
}

TEST_F(Mp3Api, TooLittleRoomDropsTheFrameAndGoesOn)
{
    const std::vector<uint8_t> mp3 = Write(Frames(MP3_WRITER_MPEG1, 0, 3));
    const std::vector<int16_t> all = Mp3TestDecode(mp3);
    std::unique_ptr<Mp3Decoder> mp(new Mp3Decoder);
    ASSERT_EQ(Mp3Open(mp.get(), mp3.data(), uint32_t(mp3.size()), nullptr), 1);
    std::vector<int16_t> out(2304);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    // One byte less than a stereo MPEG-1 frame needs.
    uint32_t room = 4607;
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), MP3_DECODE_NO_ROOM);
    // A refused frame leaves both the pointer and the room as they were.
    EXPECT_EQ(dst, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(room, 4607u);
    room = 4608;
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), MP3_DECODE_OK);
    EXPECT_EQ(room, 0u);
    // The output is the second frame, so the first was consumed. An exact match also needs the
    // first frame's filter state, since MP3 synthesis overlaps neighbouring frames.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin() + 2304));
}

TEST_F(Mp3Api, EndRepeatsAndANewOpenRestarts)
{
    const std::vector<uint8_t> mp3 = Write(Frames(MP3_WRITER_MPEG2, 0, 3), true);
    std::unique_ptr<Mp3Decoder> mp(new Mp3Decoder);
    std::vector<int16_t> runs[2];
    for (std::vector<int16_t>& run : runs) {
        ASSERT_EQ(Mp3Open(mp.get(), mp3.data(), uint32_t(mp3.size()), nullptr), 1);
        // Holds the largest frame, 1152 stereo samples or 4608 bytes.
        int16_t frame[2304];
        for (;;) {
            uint8_t* dst = reinterpret_cast<uint8_t*>(frame);
            uint32_t room = sizeof(frame);
            if (Mp3Decode(mp.get(), &dst, &room) != MP3_DECODE_OK)
                break;
            // The room used gives the sample count: an MPEG-2 stereo frame leaves 2304 of 4608
            // bytes, so 2304 / 2 = 1152 samples are added.
            run.insert(run.end(), frame, frame + (sizeof(frame) - room) / 2);
        }
        uint8_t* dst = reinterpret_cast<uint8_t*>(frame);
        uint32_t room = sizeof(frame);
        // The loop above has already met the end once; asking again must not restart the stream or
        // change the answer.
        EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), MP3_DECODE_END);
        EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), MP3_DECODE_END);
    }
    EXPECT_EQ(runs[0].size(), 3u * 1152);
    // Equal runs show that opening clears the reservoir and filter state the first run left
    // behind.
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(Mp3Api, CutStreamSkipsFramesWhoseDataWentBeforeIt)
{
    // With the reservoir, later frames start their data in earlier frames.
    const std::vector<Mp3WriterFrame> frames = Frames(MP3_WRITER_MPEG1, 0, 6, 7);
    const std::vector<uint8_t> whole = Write(frames, true);
    // Written alone to learn how many bytes to take off the front.
    const std::vector<uint8_t> first = Write({frames[0]}, true);
    const std::vector<uint8_t> cut(whole.begin() + first.size(), whole.end());
    std::unique_ptr<Mp3Decoder> mp(new Mp3Decoder);
    ASSERT_EQ(Mp3Open(mp.get(), cut.data(), uint32_t(cut.size()), nullptr), 1);
    std::vector<int16_t> out(2304);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    uint32_t room = 4608;
    // One call is enough: the decoder passes over frames whose data is incomplete and returns the
    // first it can decode.
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), MP3_DECODE_OK);
}

TEST_F(Mp3Api, SilenceAfterSoundDecaysToExactZero)
{
    std::vector<Mp3WriterFrame> frames = Frames(MP3_WRITER_MPEG1, 3, 3);
    // Clears granules 2 to 5 of the mono stream, leaving sound in granules 0 and 1.
    for (unsigned n = 1; n < 3; ++n)
        for (unsigned gr = 0; gr < 2; ++gr)
            frames[n].granule[gr][0] = Mp3WriterGranule();
    const std::vector<int16_t> pcm = Mp3TestDecode(Write(frames));
    ASSERT_EQ(pcm.size(), 6u * 576);
    // Granule 1 must be audible, or the decay checked below would prove nothing.
    EXPECT_TRUE(std::any_of(pcm.begin() + 576, pcm.begin() + 1152, [](int16_t s) { return s; }));
    // Granule 2 plays out the tails; the second all-zero granule (3) ends in
    // zeros and everything after is zero.
    EXPECT_TRUE(std::any_of(pcm.begin() + 2 * 576, pcm.begin() + 3 * 576, [](int16_t s) { return s; }));
    // The last sample of granule 3, index 2303. Earlier samples of that granule may still carry
    // the filter's tail.
    EXPECT_EQ(pcm[4 * 576 - 1], 0);
    EXPECT_TRUE(std::all_of(pcm.begin() + 4 * 576, pcm.end(), [](int16_t s) { return !s; }));
}

TEST_F(Mp3Api, ReservedVersionAndUnassignedTablesDecodeAsTheirNeighbours)
{
    std::vector<Mp3WriterFrame> frames = Frames(MP3_WRITER_MPEG1, 0, 2);
    // The reference for the reserved version, which must decode exactly like MPEG-1.
    const std::vector<int16_t> base = Mp3TestDecode(Write(frames));
    for (Mp3WriterFrame& f : frames)
        f.version = MP3_WRITER_RESERVED;
    EXPECT_EQ(Mp3TestDecode(Write(frames)), base);

    // Tables 4 and 14 read the codes of 5 and 15.
    for (unsigned t : {5u, 15u}) {
        for (Mp3WriterFrame& f : frames)
            for (unsigned gr = 0; gr < 2; ++gr)
                for (unsigned ch = 0; ch < 2; ++ch) {
                    Mp3WriterGranule& g = f.granule[gr][ch];
                    g.side.table_select[0] = t;
                    // Limits the values to what the table codes directly, 3 for table 5 and 15 for
                    // table 15.
                    for (unsigned i = 0; i < 2 * g.bigPairs && i < 36; ++i)
                        g.values[i] = std::clamp(g.values[i], -int32_t(t == 5 ? 3 : 15),
                                                 int32_t(t == 5 ? 3 : 15));
                }
        const std::vector<int16_t> assigned = Mp3TestDecode(Write(frames));
        // The values stay the same and only the selector drops to 4 or 14, so a difference in the
        // samples would come from the table choice.
        for (Mp3WriterFrame& f : frames)
            for (unsigned gr = 0; gr < 2; ++gr)
                for (unsigned ch = 0; ch < 2; ++ch)
                    f.granule[gr][ch].side.table_select[0] = t - 1;
        EXPECT_EQ(Mp3TestDecode(Write(frames)), assigned) << t;
    }
}

TEST_F(Mp3Api, Mpeg2IntensityPositionOfAllOnesIsNotCoded)
{
    // Right channel silent, every band at one position: a coded position
    // sends the left signal to the right, the all-ones one leaves it silent.
    auto rightChannel = [&](unsigned position) {
        std::vector<Mp3WriterFrame> frames = Frames(MP3_WRITER_MPEG2, 1, 2, 3);
        for (Mp3WriterFrame& f : frames) {
            // Mode 1 with extension 1 is joint stereo with intensity coding on and mid/side coding
            // off.
            f.modeExtension = 1;
            // MPEG-2 frames have a single granule, so index 0 covers the whole frame; channel 1 is
            // the right one.
            Mp3WriterGranule& g = f.granule[0][1];
            g.sfRow = 3;
            // Four bits per position make 15 the all-ones value. 7 would be all ones in three bits
            // but is an ordinary position here.
            g.slen[0] = g.slen[1] = g.slen[2] = 4;
            g.slen[3] = 0;
            std::fill(std::begin(g.values), std::end(g.values), 0);
            std::fill(std::begin(g.scalefacLong), std::end(g.scalefacLong), uint8_t(position));
            for (auto& band : g.scalefacShort)
                std::fill(std::begin(band), std::end(band), uint8_t(position));
        }
        const std::vector<int16_t> pcm = Mp3TestDecode(Write(frames));
        std::vector<int16_t> right;
        // Samples are interleaved left then right, so the odd indices are the right channel.
        for (size_t i = 1; i < pcm.size(); i += 2)
            right.push_back(pcm[i]);
        return right;
    };
    const std::vector<int16_t> seven = rightChannel(7);
    EXPECT_TRUE(std::any_of(seven.begin(), seven.end(), [](int16_t s) { return s; }));
    const std::vector<int16_t> fifteen = rightChannel(15);
    EXPECT_TRUE(std::all_of(fifteen.begin(), fifteen.end(), [](int16_t s) { return !s; }));
}

TEST_F(Mp3Api, ChannelCountFollowsEachFrameFormatStaysTheFirst)
{
    // One mono frame followed by one stereo frame in the same stream.
    std::vector<Mp3WriterFrame> frames = Frames(MP3_WRITER_MPEG1, 3, 1);
    const std::vector<Mp3WriterFrame> stereo = Frames(MP3_WRITER_MPEG1, 0, 1);
    frames.push_back(stereo[0]);
    const std::vector<uint8_t> mp3 = Write(frames);
    std::unique_ptr<Mp3Decoder> mp(new Mp3Decoder);
    Mp3WaveFormat fmt;
    ASSERT_EQ(Mp3Open(mp.get(), mp3.data(), uint32_t(mp3.size()), &fmt), 1);
    EXPECT_EQ(fmt.channels, 1);
    // 9216 bytes, enough for both frames.
    std::vector<int16_t> out(2304 * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    uint32_t room = uint32_t(out.size() * 2);
    ASSERT_EQ(Mp3Decode(mp.get(), &dst, &room), MP3_DECODE_OK);
    // The mono frame takes 1152 * 2 = 2304 bytes.
    EXPECT_EQ(room, 9216u - 2304);
    // The pointer is not reset, so this frame is written behind the first; its 4608 bytes leave
    // 2304 free.
    ASSERT_EQ(Mp3Decode(mp.get(), &dst, &room), MP3_DECODE_OK);
    EXPECT_EQ(room, 9216u - 2304 - 4608);
}

TEST_F(Mp3Api, ScalarAndVectorFormsGiveTheSameSamples)
{
    const std::vector<uint8_t> mp3 = Write(Frames(MP3_WRITER_MPEG1, 0, 4, 9), true);
    // The feature choice is global, so it must be set before each decode and put back afterwards
    // for the other tests.
    Mp3SynthSetFeatures(MP3_CPU_MMX | MP3_CPU_SSE);
    const std::vector<int16_t> vector = Mp3TestDecode(mp3);
    Mp3SynthSetFeatures(0);
    const std::vector<int16_t> scalar = Mp3TestDecode(mp3);
    Mp3SynthSetFeatures(Mp3GetCpuFeatures());
    EXPECT_EQ(vector, scalar);
    // Without SSE on the machine the comparison above would say little about the vector code.
    EXPECT_TRUE(Mp3GetCpuFeatures() & MP3_CPU_SSE);
}

TEST_F(Mp3Api, TwoStreamsDecodeIndependently)
{
    const std::vector<uint8_t> a = Write(Frames(MP3_WRITER_MPEG1, 1, 3, 4), true);
    const std::vector<uint8_t> b = Write(Frames(MP3_WRITER_MPEG2, 1, 3, 5), true);
    // Each stream is first decoded by itself as the reference. The versions differ, so the two
    // decoders also work with different frame sizes.
    const std::vector<int16_t> alone[2] = {Mp3TestDecode(a), Mp3TestDecode(b)};
    std::unique_ptr<Mp3Decoder> mp[2] = {std::make_unique<Mp3Decoder>(),
                                         std::make_unique<Mp3Decoder>()};
    ASSERT_EQ(Mp3Open(mp[0].get(), a.data(), uint32_t(a.size()), nullptr), 1);
    ASSERT_EQ(Mp3Open(mp[1].get(), b.data(), uint32_t(b.size()), nullptr), 1);
    std::vector<int16_t> out[2];
    // Ends after a round in which neither stream produced a frame. A stream that finishes early is
    // simply asked again and reports the end.
    for (bool more = true; more;) {
        more = false;
        for (unsigned s = 0; s < 2; ++s) {
            int16_t frame[2304];
            uint8_t* dst = reinterpret_cast<uint8_t*>(frame);
            uint32_t room = sizeof(frame);
            if (Mp3Decode(mp[s].get(), &dst, &room) == MP3_DECODE_OK) {
                out[s].insert(out[s].end(), frame, frame + (sizeof(frame) - room) / 2);
                more = true;
            }
        }
    }
    EXPECT_EQ(out[0], alone[0]);
    EXPECT_EQ(out[1], alone[1]);
}

#if defined(__SANITIZE_ADDRESS__)
// Atomic because the hook runs on whichever thread allocates.
std::atomic<bool> s_counting;
std::atomic<int> s_allocations;
// Runs inside the allocator, so it must not allocate anything itself.
void CountAllocation(const volatile void*, size_t)
{
    if (s_counting)
        ++s_allocations;
}
void IgnoreFree(const volatile void*) {}
// The hooks stay installed (they cannot be removed); they count only while
// s_counting is set.
const bool s_hooked = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
#endif

TEST_F(Mp3Api, DecodingAllocatesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    const std::vector<uint8_t> mp3 = Write(Frames(MP3_WRITER_MPEG1, 1, 4, 11), true);
    // The decoder and the input are created before counting starts, so their memory isn't counted.
    std::unique_ptr<Mp3Decoder> mp(new Mp3Decoder);
    int16_t frame[2304];
    ASSERT_TRUE(s_hooked);
    // The hook sees an allocation of the test itself.
    s_allocations = 0;
    s_counting = true;
    // The volatile pointer keeps the compiler from removing an allocation that is otherwise
    // unused.
    void* volatile probe = MEM_ALLOC(16);
    s_counting = false;
    MEM_FREE(probe);
    ASSERT_GT(s_allocations, 0);
    s_allocations = 0;
    s_counting = true;
    int frames = 0;
    if (Mp3Open(mp.get(), mp3.data(), uint32_t(mp3.size()), nullptr)) {
        for (;;) {
            uint8_t* dst = reinterpret_cast<uint8_t*>(frame);
            uint32_t room = sizeof(frame);
            if (Mp3Decode(mp.get(), &dst, &room) != MP3_DECODE_OK)
                break;
            ++frames;
        }
    }
    // Counting stops before the checks, because the test framework may allocate on its own.
    s_counting = false;
    const int allocations = s_allocations;
    // Guards against a count of zero that only means nothing was decoded.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(allocations, 0);
#else
    GTEST_SKIP() << "allocations are counted in the sanitizer build";
#endif
}

TEST_F(Mp3Api, DamagedStreamsDecodeWithoutFault)
{
    // Random damage reaches the side information (big_values beyond the
    // granule, region counts past the last band, lengths past the data).
    const std::vector<uint8_t> good = Write(Frames(MP3_WRITER_MPEG1, 1, 4, 13), true);
    const std::vector<uint8_t> lsf = Write(Frames(MP3_WRITER_MPEG25, 1, 4, 14), true);
    // A fixed seed, so a round that fails can be repeated.
    std::mt19937 rng(99);
    std::unique_ptr<Mp3Decoder> mp(new Mp3Decoder);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> data = round % 2 ? good : lsf;
        // Between 1 and 20 changes per round. The mask is never zero, so each one alters the byte
        // it hits.
        for (int k = 0; k < 1 + round % 20; ++k)
            data[rng() % data.size()] ^= uint8_t(1 + rng() % 255);
        // Every seventh round also cuts the data at a random length, which may be zero.
        if (round % 7 == 0)
            data.resize(rng() % data.size());
        // Damage can destroy the first header, so refusing to open is a valid outcome.
        if (!Mp3Open(mp.get(), data.data(), uint32_t(data.size()), nullptr))
            continue;
        int16_t frame[2304];
        // Other results than the end don't stop the loop. The limit of 64 calls is far above the
        // four frames written and bounds the round. Nothing is compared: the test passes if each
        // call returns.
        for (int n = 0; n < 64; ++n) {
            uint8_t* dst = reinterpret_cast<uint8_t*>(frame);
            uint32_t room = sizeof(frame);
            if (Mp3Decode(mp.get(), &dst, &room) == MP3_DECODE_END)
                break;
        }
    }
}

} // namespace
