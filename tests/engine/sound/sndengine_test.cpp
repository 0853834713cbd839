// The sound API and engine: volume conversion, options, device choice, and
// sounds played headless on the mute device.
#include "tests/engine/sound/sndtestutil.h"

#include "engine/sound/sndthread.h"
#include "platform/sndkit/sndmixer.h"

#include <cstring>

namespace {

// Checks the sound engine through its public calls, from pure conversions to sounds played in real
// engine runs. The first two tests need no engine; the rest use a fixture that starts one on a
// chosen device. Time there moves through Advance and WaitFor, so loading, fades and playback
// progress between the checks. Sound(h) looks behind a handle at the live sound, whose buffer
// appears some time after SndPlay has returned.
TEST(SndVolume, MillibelsFromLinear)
{
    struct Case
    {
        float v;
        int32_t mB;
    } cases[] = {{0.0f, -10000}, {0.005f, -10000}, {0.01f, -4000},
                 {0.5f, -602},   {0.8f, -193},     {1.0f, 0}};
    // The scale is 2000 * log10(v), cut toward zero: 0.8 gives -193.8 and so -193. Below 0.01 the
    // formula is dropped for the silence floor: 0.005 would be about -4602 but gives -10000.
    for (const Case& c : cases)
        EXPECT_EQ(SndVolumeToMillibels(c.v), c.mB) << c.v;
    EXPECT_NEAR(SndMillibelsToVolume(-602), 0.5f, 1e-3);
}

TEST(SndNameKey, PacksShortNames)
{
    struct Case
    {
        const char* name;
        uint32_t key;
    } cases[] = {{"abc", 0x30000439},   {"default", 0xD2FA8D3F},      {"music", 0x300A2B5B},
                 {"", 0x30000000},      {"fastbuf", SND_VAR_FASTBUF}, {"winmm", SND_VAR_WINMM},
                 {"asio", SND_VAR_ASIO}};
    for (const Case& c : cases)
        EXPECT_EQ(SndNameToKey(c.name), c.key) << c.name;
    // Keys are lossy: some neighbouring letters fall together, so two names can share one key.
    // Letter order still counts, as the "ab" and "ba" check shows.
    EXPECT_EQ(SndNameToKey("take"), SndNameToKey("taje"));
    EXPECT_EQ(SndNameToKey("v"), SndNameToKey("q"));
    EXPECT_NE(SndNameToKey("ab"), SndNameToKey("ba"));
    // The seventh character's weight is never used; an eighth is ignored.
    EXPECT_EQ(SndNameToKey("abcdefgh"), SndNameToKey("abcdefg"));
}

class SndEngine : public SndEngineTest
{
};

TEST_F(SndEngine, QualityClampsAndListenerMovesOnlyPastTheThreshold)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    // Quality is held to the range 0 to 4, so out-of-range requests land on the nearest end
    // instead of being refused.
    SndSetQuality(7);
    EXPECT_EQ(SndGetQuality(), 4);
    SndSetQuality(-3);
    EXPECT_EQ(SndGetQuality(), 0);
    SndSetQuality(2);
    EXPECT_EQ(SndGetVoiceLimit(), 44u);
    const float forward[3] = {0, 1, 0};
    // A move of 20 units from the origin is too small to be stored, while 25 units is enough. Code
    // that reads the listener position can therefore see a slightly old one.
    const float near[3] = {20, 0, 0};
    SndSetListener(near, forward);
    EXPECT_EQ(SndGetListenerPosition()[0], 0.0f);
    const float far[3] = {25, 0, 0};
    SndSetListener(far, forward);
    EXPECT_EQ(SndGetListenerPosition()[0], 25.0f);
    const float turned[3] = {0.5f, 0.866f, 0};
    SndSetListener(far, turned); // 30 degrees: beyond cos 12 degrees
    // Shows that the turn was stored. This call moves one unit and repeats the same direction, so
    // neither threshold is passed and x stays 25. Had the turn been dropped, the call would still
    // count as a 30 degree change.
    const float moved[3] = {26, 0, 0};
    SndSetListener(moved, turned);
    EXPECT_EQ(SndGetListenerPosition()[0], 25.0f);
}

TEST_F(SndEngine, DeviceChoice)
{
    struct Case
    {
        unsigned kind;
        bool window;
        bool on;
        const char* name;
    } cases[] = {
        {SND_DEVICE_MUTE, false, true, "Unknown Device"},
        {SND_DEVICE_NONE, true, false, "Unknown Device"},
        {SND_DEVICE_FMOD, true, true, "Software mixer"},
        {SND_DEVICE_AUTO, true, true, "Software mixer"}, // software voices: the kit device
        {SND_DEVICE_FMOD, false, false, "Unknown Device"},
        {SND_DEVICE_DSOUND, true, true, "Software mixer (DirectSound)"},
        {SND_DEVICE_DSOUND, false, false, "Unknown Device"},
    };
    SndKitSetOutput(SNDMIX_SINK_NONE, nullptr, false);
    for (const Case& c : cases) {
        // An arbitrary non-null value: the cases differ in whether a window is set, not in which
        // one.
        SndSetWindow(c.window ? reinterpret_cast<void*>(1) : nullptr);
        SndTestLog log;
        bool ok = Start(c.kind);
        EXPECT_EQ(!SndIsOff(), c.on) << c.kind;
        // Asking for no device is a successful start with sound off; a real device that can't open
        // is a failed one. Both leave SndIsOff true, so the two results are checked separately.
        EXPECT_EQ(ok, c.on || c.kind == SND_DEVICE_NONE) << c.kind;
        // A device object exists even after a failed start, so its name can be asked for without a
        // null check.
        EXPECT_STREQ(SndGetDevice()->GetDeviceName(), c.name) << c.kind;
        if (!ok) {
            EXPECT_TRUE(log.Contains("Sound failed to init")) << c.kind;
        }
        SndShutdown();
    }
}

TEST_F(SndEngine, CommandLineFlags)
{
    // Static because the callback below captures nothing and can still reach it. It holds three
    // flags, the most one run may pass.
    static const char* s_given[3];
    auto run = [](std::initializer_list<const char*> flags) {
        int i = 0;
        for (const char*& g : s_given)
            g = nullptr;
        for (const char* f : flags)
            s_given[i++] = f;
        // The kind must be reset before each run, because flags that choose no device leave it as
        // it was: "sndfastbuf" alone ends as AUTO.
        SndSetDeviceKind(SND_DEVICE_AUTO);
        SndApplyCommandLine([](const char* name) {
            for (const char* g : s_given)
                if (g && !strcmp(g, name))
                    return true;
            return false;
        });
        return SndGetDeviceKind();
    };
    // When several device flags are given, the order of precedence decides and not their order on
    // the command line: nosound beats mute, and mute beats dsound.
    EXPECT_EQ(run({"nosound", "mute"}), SND_DEVICE_NONE);
    EXPECT_EQ(run({"mute", "dsound"}), SND_DEVICE_MUTE);
    EXPECT_EQ(run({"dsound"}), SND_DEVICE_DSOUND);
    // With both flags given, sndwinmm wins and the fast-buffer variable stays 0. The combined case
    // further down therefore sets the two variables directly.
    EXPECT_EQ(run({"sndwinmm", "sndfastbuf"}), SND_DEVICE_FMOD);
    EXPECT_EQ(SndGetVariable(SND_VAR_WINMM), 1);
    EXPECT_EQ(SndGetVariable(SND_VAR_FASTBUF), 0);
    EXPECT_EQ(run({"sndfastbuf"}), SND_DEVICE_AUTO);
    EXPECT_EQ(SndGetVariable(SND_VAR_FASTBUF), 1);
    // Both given: the WinMM output with 10 mixing buffers.
    SndKitSetOutput(SNDMIX_SINK_NONE, nullptr, false);
    ASSERT_TRUE(Start(SND_DEVICE_FMOD));
    SndSetVariable(SND_VAR_WINMM, 1);
    SndSetVariable(SND_VAR_FASTBUF, 1);
    SndReinit();
    EXPECT_EQ(SndKitGetMixBufferCount(), 10u);
}

TEST_F(SndEngine, NullDeviceHandlesNeverPlay)
{
    ASSERT_TRUE(Start(SND_DEVICE_NONE));
    EXPECT_TRUE(SndIsOff());
    // Even with sound off a real handle comes back, which the caller must close. A null result is
    // what SND_FLAG_NO_HANDLE gives, so it does not signal an error.
    HSound h = SndPlay(u"missing.mp3", SND_TYPE_EFFECT);
    ASSERT_NE(h, nullptr);
    Advance(100);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(SndPlay(u"missing.mp3", SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE), nullptr);
    HandleClose(h);
}

TEST_F(SndEngine, MissingFileIsLoggedAndNeverPlays)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    SndTestLog log;
    std::u16string path = SndTestWide(SndTestContent::Get().Dir() + "nothere.mp3");
    HSound h = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    // The missing file comes to light after SndPlay has returned a handle, so time must pass
    // before the log is checked.
    Advance(60);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_TRUE(log.Contains("not found"));
    HandleClose(h);
}

TEST_F(SndEngine, OneShotPlaysForItsLengthOnTheMuteDevice)
{
    std::u16string file = SndTestContent::Get().Mp3("two.mp3", 22050, 1, 2.0, 64);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    HSound h = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    // Waiting for the buffer keeps loading and decoding time out of the measured length.
    ASSERT_TRUE(WaitFor([&] { return Sound(h) && Sound(h)->m_buffer; }, 1));
    uint32_t start = SndGetTime();
    EXPECT_TRUE(SndIsPlaying(h));
    ASSERT_TRUE(WaitFor([&] { return !SndIsPlaying(h); }, 20));
    uint32_t played = SndGetTime() - start;
    EXPECT_GE(played, 1900u);
    EXPECT_LE(played, 2400u);
    // Two seconds of 22050 Hz mono at 16 bits is 88200 bytes, a little above the limit tested.
    EXPECT_GT(SndGetStat(SND_STAT_CACHE_BYTES), 80000u); // the decoded sound stays cached
    HandleClose(h);

    // Without a handle: nothing comes back, and the sound still plays.
    EXPECT_EQ(SndPlay(file.c_str(), SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE), nullptr);
    Advance(20);
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 1u);
}

TEST_F(SndEngine, InactiveWindowSilencesWithoutStopping)
{
    std::u16string file = SndTestContent::Get().Mp3("two.mp3", 22050, 1, 2.0, 64);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    // Looping keeps the sound alive through the whole test, so a change in volume can't be
    // mistaken for its end.
    HSound h = SndPlay(file.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    ASSERT_TRUE(WaitFor([&] { return Sound(h) && Sound(h)->m_buffer; }, 1));
    EXPECT_EQ(Sound(h)->m_info.effectiveVolume, SndVolumeToMillibels(0.8f));
    SndSetActive(false);
    EXPECT_EQ(Sound(h)->m_info.effectiveVolume, -10000);
    // With global focus on, losing the active window no longer silences: the volume returns to the
    // default 0.8, which is -193.
    SndSetGlobalFocus(true);
    SndSetActive(false);
    EXPECT_EQ(Sound(h)->m_info.effectiveVolume, SndVolumeToMillibels(0.8f));
    SndSetGlobalFocus(false);
    SndSetActive(true);
    // Type volume and fades of the type scale.
    SndSetVolume(SND_TYPE_EFFECT, 0.5f);
    EXPECT_EQ(Sound(h)->m_info.effectiveVolume, -602);
    SndScaleType(SND_TYPE_EFFECT, 0.0f, 1000);
    Advance(500);
    // Halfway through a linear fade the scale is 0.5, and with the type volume 0.5 that makes
    // 0.25, about -1204.
    EXPECT_LT(Sound(h)->m_info.effectiveVolume, -1000);
    Advance(600);
    EXPECT_EQ(Sound(h)->m_info.effectiveVolume, -10000);
    // A sound faded to the floor is silent but still running, so volume can't be used to tell
    // whether it has ended.
    EXPECT_TRUE(SndIsPlaying(h));
    SndResetOptions();
    EXPECT_NEAR(SndGetVolume(SND_TYPE_EFFECT), 0.8f, 0.01f);
    // Closing the handle of a looping sound ends it.
    HandleClose(h);
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 0u);
}

TEST_F(SndEngine, StopWithFadeHandsTheBufferToTheDecodeThread)
{
    std::u16string file = SndTestContent::Get().Mp3("two.mp3", 22050, 1, 2.0, 64);
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    HSound h = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    ASSERT_TRUE(WaitFor([&] { return Sound(h) && Sound(h)->m_buffer; }, 1));
    SndStop(h, 100);
    // To the caller the sound is over at once, although its buffer is still fading for 100 ms as a
    // task of the decode thread.
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 0u);
    // The fade ends, is collected and gives its buffer back.
    EXPECT_TRUE(WaitFor([] { return SndThreadTaskCount() == 0; }, 50));
    HandleClose(h);
}

} // namespace
