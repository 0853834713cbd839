// The DirectSound face of the mixer and the DirectSound device on it.
#include "tests/engine/sound/sndtestutil.h"

#include "platform/dsound/dsound.h"

namespace {

// The first test calls the DirectSound-style functions directly and reads gains off the rendered
// samples: the input is a constant 10000, so an output of 5000 means a gain of one half. The
// second reaches the same layer through the engine, by turning on the hardware option while it
// runs. Both open the mixer without a sink and not in real time, so playback moves only when the
// test renders.
TEST(SndDsFace, MillibelsPanAndDeferredPositions)
{
    ASSERT_TRUE(DsOpen(8000, SNDMIX_SINK_NONE, nullptr, false));
    EXPECT_EQ(DsCreateBuffer(DS_BUFFER_HARDWARE, SndMixFormat{8000, 1}, 100, nullptr), nullptr);
    std::vector<int16_t> pcm(100, 10000);
    DsBuffer* b = DsCreateBuffer(DS_BUFFER_CTRL_PAN, SndMixFormat{8000, 1}, 200, pcm.data());
    ASSERT_NE(b, nullptr);
    DsSetVolume(b, -602);
    // Volume -602 is -6.02 dB, a gain of one half, so the left gives 5000. Pan -5000 is expected
    // to halve the right again, to 2500.
    DsSetPan(b, -5000);
    DsPlay(b, true);
    std::vector<int16_t> out(8);
    SndMixRender(out.data(), 4);
    EXPECT_NEAR(out[0], 5000, 10);
    EXPECT_NEAR(out[1], 2500, 10);

    const float origin[3] = {0, 0, 0}, forward[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    DsBuffer* p = DsCreateBuffer(DS_BUFFER_CTRL_3D, SndMixFormat{8000, 1}, 200, pcm.data());
    DsSetListener(origin, forward, up);
    const float near[3] = {0, 1, 0};
    // Up to distance 10 the sound is at full level, so distance 1 gives 10000. Beyond that the
    // gain is 10 / distance: at 40 it is a quarter, 2500.
    DsSet3dDistances(p, 10, 1000);
    DsSet3dPosition(p, near);
    DsCommitDeferred();
    DsPlay(p, true);
    // Both buffers would otherwise be summed in the next render.
    DsStop(b);
    SndMixRender(out.data(), 4);
    EXPECT_NEAR(out[0], 10000, 10);
    const float far[3] = {0, 40, 0};
    DsSet3dPosition(p, far);
    SndMixRender(out.data(), 4);
    EXPECT_NEAR(out[0], 10000, 10); // not yet committed
    DsCommitDeferred();
    SndMixRender(out.data(), 4);
    EXPECT_NEAR(out[0], 2500, 10);

    DsBuffer* copy = DsDuplicateBuffer(p);
    // The source is still playing, but its duplicate starts stopped.
    EXPECT_FALSE(DsIsPlaying(copy));
    EXPECT_EQ(DsRelease(b), 0u);
    EXPECT_EQ(DsRelease(p), 0u);
    EXPECT_EQ(DsRelease(copy), 0u);
    DsClose();
}

class SndDsDevice : public SndEngineTest
{
  protected:
    void TearDown() override
    {
        SndEngineTest::TearDown();
        // These settings are not part of the fixture and would otherwise carry over into later
        // tests.
        SndEnableHardware3d(false);
        SndKitSetOutput(SNDMIX_SINK_NONE, nullptr, true);
    }
};

TEST_F(SndDsDevice, HardwareOptionMovesToDirectSoundAndSoundsPlay)
{
    SndKitSetOutput(SNDMIX_SINK_NONE, nullptr, false);
    std::u16string file = SndTestContent::Get().Mp3("ds.mp3", 22050, 1, 1.0, 48);
    ASSERT_TRUE(Start(SND_DEVICE_AUTO));
    EXPECT_STREQ(SndGetDevice()->GetDeviceName(), "Software mixer");
    SndEnableHardware3d(true);
    EXPECT_STREQ(SndGetDevice()->GetDeviceName(), "Software mixer (DirectSound)");
    EXPECT_EQ(SndGetVoiceMode(), 1u); // no hardware voices
    const float pos[3] = {0, 50, 0};
    HSound h = SndPlayAt(file.c_str(), SND_TYPE_EFFECT, pos, 10.0f);
    // The buffer may appear some time after the play call, and Sound(h) can be null while polling,
    // so it is tested first.
    ASSERT_TRUE(WaitFor([&] { return Sound(h) && Sound(h)->m_buffer; }, 1));
    EXPECT_TRUE(SndGetDevice()->IsPlaying(Sound(h)->m_buffer));
    SndMixRender(nullptr, 88200); // two seconds: the sound has played out
    EXPECT_TRUE(WaitFor([&] { return !SndIsPlaying(h); }, 20));
    HandleClose(h);
}

} // namespace
