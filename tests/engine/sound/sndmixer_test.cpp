// The software mixer: gains, pan, looping, resampling, play positions, 3-D
// distance and side, and the WAV sink.
#include "platform/sndkit/sndmixer.h"
#include "tests/engine/sound/sndtestutil.h"
#include "tests/support/wait/testwait.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Runs the software mixer without audio hardware and checks the samples, gains and positions it
// produces. The fixture opens it with no sink and no thread of its own, so sound advances exactly
// by the frames a test renders. Sounds hold PCM data and are reference counted; voices play them
// and are named by ids. Tests usually drop their own reference right after SndMixPlay. The last
// two tests open the mixer themselves, for a WAV file and for real-time rendering.
class SndMixerTest : public ::testing::Test
{
  protected:
    // The output rate equals the default rate of Constant, so one source frame makes one output
    // frame and positions can be worked out by hand.
    void SetUp() override { ASSERT_TRUE(SndMixOpen(8000, SNDMIX_SINK_NONE, nullptr, false)); }
    void TearDown() override { SndMixClose(); }

    // A mono sound of `frames` samples of one value.
    SndMixSound* Constant(uint32_t frames, int16_t value, uint32_t rate = 8000)
    {
        std::vector<int16_t> pcm(frames, value);
        return SndMixSoundCreate(SndMixFormat{rate, 1}, frames * 2, pcm.data());
    }
    std::vector<int16_t> Render(uint32_t frames)
    {
        // Output is interleaved stereo: frame i has its left sample at 2 * i and its right one at
        // 2 * i + 1.
        std::vector<int16_t> out(frames * 2);
        SndMixRender(out.data(), frames);
        return out;
    }
};

TEST_F(SndMixerTest, VolumeAndPanScaleEachSide)
{
    struct Case
    {
        // Pan lowers the side it moves away from and leaves the other at full gain: 0.5 gives
        // 10000 * (1 - 0.5) = 5000 on the left and 10000 on the right.
        float gain, pan;
        int left, right;
    } cases[] = {{1.0f, 0.0f, 10000, 10000},
                 {0.5f, 0.0f, 5000, 5000},
                 {1.0f, -1.0f, 10000, 0},
                 {1.0f, 0.5f, 5000, 10000}};
    for (const Case& c : cases) {
        SndMixSound* s = Constant(100, 10000);
        SndMixVoice v = SndMixPlay(s, true, false);
        SndMixSoundRelease(s); // the voice keeps its own reference
        SndMixSetVolume(v, c.gain);
        SndMixSetPan(v, c.pan);
        std::vector<int16_t> out = Render(10);
        EXPECT_NEAR(out[0], c.left, 1) << c.gain << " " << c.pan;
        EXPECT_NEAR(out[1], c.right, 1) << c.gain << " " << c.pan;
        // The voice loops, so without this stop it would be added into the next case's output.
        SndMixStop(v);
    }
    EXPECT_EQ(SndMixGetPlayingCount(), 0u);
}

TEST_F(SndMixerTest, VoicesSumAndClip)
{
    SndMixSound* s = Constant(100, 20000);
    SndMixVoice a = SndMixPlay(s, true, false);
    SndMixVoice b = SndMixPlay(s, true, false);
    SndMixSoundRelease(s);
    std::vector<int16_t> out = Render(4);
    // The sum of 40000 is held at the 16-bit maximum instead of wrapping to a negative sample.
    EXPECT_EQ(out[0], 32767);
    SndMixSetVolume(b, 0.25f);
    out = Render(4);
    // Clipping applies to the sum and not to the voices: 20000 + 20000 * 0.25 = 25000 passes
    // unchanged.
    EXPECT_EQ(out[0], 25000);
    SndMixStop(a);
    SndMixStop(b);
}

TEST_F(SndMixerTest, OneShotEndsAndLoopWrapsWithBytePositions)
{
    SndMixSound* s = Constant(100, 1000);
    SndMixVoice once = SndMixPlay(s, false, false);
    SndMixVoice loop = SndMixPlay(s, true, false);
    SndMixSoundRelease(s);
    Render(60);
    uint32_t pos = 0;
    ASSERT_TRUE(SndMixGetPosition(once, &pos));
    EXPECT_EQ(pos, 120u); // bytes of 16-bit mono
    // Now 120 frames have been rendered of a 100-frame sound. The one-shot is over, and the loop
    // stands at frame 20, which is byte 40.
    Render(60);
    EXPECT_FALSE(SndMixIsPlaying(once));
    EXPECT_FALSE(SndMixGetPosition(once, &pos));
    ASSERT_TRUE(SndMixGetPosition(loop, &pos));
    EXPECT_EQ(pos, 40u);
    // Looping can be switched off while playing: the voice finishes its current pass, here the 80
    // frames left, and then ends.
    SndMixSetLooping(loop, false);
    Render(100);
    EXPECT_FALSE(SndMixIsPlaying(loop));
    // A stale id never reaches a voice that reuses the slot.
    SndMixSound* t = Constant(100, 1000);
    SndMixVoice reused = SndMixPlay(t, true, false);
    SndMixSoundRelease(t);
    EXPECT_FALSE(SndMixIsPlaying(once));
    EXPECT_TRUE(SndMixIsPlaying(reused));
    SndMixStop(reused);
}

TEST_F(SndMixerTest, FrequencyResamplesLinearly)
{
    std::vector<int16_t> ramp(200);
    for (int i = 0; i < 200; ++i)
        ramp[i] = int16_t(i * 100);
    SndMixSound* s = SndMixSoundCreate(SndMixFormat{8000, 1}, 400, ramp.data());
    SndMixVoice v = SndMixPlay(s, false, false);
    SndMixSoundRelease(s);
    // Half the output rate moves half a source frame per output frame. Output frame 3 lies between
    // the samples 100 and 200 and gives 150.
    SndMixSetFrequency(v, 4000);
    std::vector<int16_t> out = Render(10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(out[2 * i], i * 50, 1) << i;
    uint32_t pos = 0;
    ASSERT_TRUE(SndMixGetPosition(v, &pos));
    // Positions count source bytes, not output: 10 output frames used 5 source frames of 2 bytes.
    EXPECT_EQ(pos, 10u);
    SndMixStop(v);
}

TEST_F(SndMixerTest, PositionedVoiceFadesWithDistanceAndPansToItsSide)
{
    const float origin[3] = {0, 0, 0};
    const float forward[3] = {0, 1, 0};
    // With up along -z and forward along +y, the right-hand side is +x, the cross product of up
    // and forward. Flipping one of these vectors would swap the ears.
    const float up[3] = {0, 0, -1};
    SndMixSetListener(origin, forward, up);
    SndMixSetRolloff(1.0f);
    SndMixSound* s = Constant(100, 10000);
    SndMixVoice v = SndMixPlay(s, true, false);
    SndMixSoundRelease(s);
    // Closer than the minimum distance of 10, the gain stays at 1 instead of rising further.
    const float near[3] = {0, 5, 0};
    SndMixSet3d(v, true, near, 10, 1000, false);
    float l, r;
    ASSERT_TRUE(SndMixGetGains(v, &l, &r));
    EXPECT_FLOAT_EQ(l, 1.0f);
    EXPECT_FLOAT_EQ(r, 1.0f);
    const float far[3] = {0, 40, 0};
    SndMixSetPosition3d(v, far);
    SndMixGetGains(v, &l, &r);
    EXPECT_NEAR(l, 0.25f, 1e-5); // 10 / (10 + 30)
    // Exactly at the minimum distance, so distance takes nothing away and the difference between
    // the sides comes from direction alone.
    const float right[3] = {10, 0, 0};
    SndMixSetPosition3d(v, right);
    SndMixGetGains(v, &l, &r);
    EXPECT_LT(l, r);
    const float beyond[3] = {0, 2000, 0};
    // The last argument silences the voice past the maximum distance. Without it, the distance
    // formula would still leave 10 / (10 + 1990) = 0.005.
    SndMixSet3d(v, true, beyond, 10, 1000, true);
    SndMixGetGains(v, &l, &r);
    EXPECT_EQ(l + r, 0.0f);
    SndMixStop(v);
}

TEST_F(SndMixerTest, LockHandsOutTwoPartsWhenTheRegionWraps)
{
    SndMixSound* s = SndMixSoundCreate(SndMixFormat{8000, 2}, 400, nullptr);
    void *p1, *p2;
    uint32_t b1, b2;
    // The region runs from 300 to 500 in a 400-byte buffer: 100 bytes up to the end, then 100 from
    // the start. The second pointer is therefore the buffer's base.
    ASSERT_TRUE(SndMixSoundLock(s, 300, 200, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 100u);
    EXPECT_EQ(b2, 100u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 300);
    // An offset equal to the size is refused and does not wrap to 0.
    EXPECT_FALSE(SndMixSoundLock(s, 400, 10, &p1, &b1, &p2, &b2));
    SndMixSoundRelease(s);
}

TEST(SndMixerWav, WritesAPlayableStereoFile)
{
    CMp3TestDir dir;
    std::string path = dir.File("out.wav");
    ASSERT_TRUE(SndMixOpen(22050, SNDMIX_SINK_WAV, path.c_str(), false));
    std::vector<int16_t> pcm(2205, 3000);
    SndMixSound* s = SndMixSoundCreate(SndMixFormat{22050, 1}, 4410, pcm.data());
    SndMixPlay(s, false, false);
    SndMixSoundRelease(s);
    // Without an output array the frames go to the sink alone. 4410 frames are twice the sound's
    // length, so the second half of the file is silence.
    SndMixRender(nullptr, 4410);
    // Closing comes before reading, since that completes the file and its header sizes.
    SndMixClose();
    std::vector<uint8_t> wav = Mp3TestReadFile(path);
    ASSERT_EQ(wav.size(), 44u + 4410 * 4);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav[40] | wav[41] << 8 | wav[42] << 16, 4410 * 4);
    EXPECT_EQ(int16_t(wav[44] | wav[45] << 8), 3000);
    EXPECT_EQ(int16_t(wav[44 + 4 * 2205] | wav[45 + 4 * 2205] << 8), 0); // after the end
}

TEST(SndMixerRealTime, ThreadRendersWithoutTheCaller)
{
    ASSERT_TRUE(SndMixOpen(44100, SNDMIX_SINK_NONE, nullptr, true));
    std::vector<int16_t> pcm(441, 100);
    SndMixSound* s = SndMixSoundCreate(SndMixFormat{44100, 1}, 882, pcm.data());
    SndMixVoice v = SndMixPlay(s, false, false);
    SndMixSoundRelease(s);
    // The time limit keeps a stalled mixer thread from hanging the test; the check after the loop
    // then reports it.
    auto limit = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
    while (SndMixIsPlaying(v) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(SndMixIsPlaying(v));
    SndMixClose();
}

} // namespace
