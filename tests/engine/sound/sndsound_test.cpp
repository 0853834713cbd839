// Sound instances: envelopes, the instance limit by priority class, voices
// of looping positioned sounds by category and distance, and unpositioned
// stereo files.
#include "tests/engine/sound/sndtestutil.h"

#include <algorithm>

namespace {

// Checks envelope interpolation and priority classes directly, then checks on a mute engine which
// sounds get to play. The engine tests share the SndSounds fixture, which makes a mono and a
// stereo file of one second each and closes the handles passed to Keep. The test clock stands
// still until Advance or WaitFor moves it, so a test decides when updates happen. Tests that
// depend on category limits load them before Start.
TEST(SndEnvelopeTest, InterpolatesBetweenKeys)
{
    SndEnvelope e;
    EXPECT_TRUE(e.Append(-10000, 0));
    EXPECT_TRUE(e.Append(0, 1000));
    // The refused key changes nothing: the values below still run straight from -10000 at 0 ms to
    // 0 at 1000 ms.
    EXPECT_FALSE(e.Append(-5, 999)); // earlier than the last key
    // Time adds up over the calls: 500 and then 250 reach 750 ms, where -10000 + 10000 * 750 /
    // 1000 = -2500.
    EXPECT_EQ(e.Advance(500, true), -5000);
    EXPECT_EQ(e.Advance(250, true), -2500);
    EXPECT_FALSE(e.Finished());
    EXPECT_EQ(e.Advance(5000, true), 0);
    EXPECT_TRUE(e.Finished());

    // A first key above 0 ms gets a key of the same value at 0 ms before it.
    SndEnvelope pitch;
    pitch.Append(1.5f, 400);
    pitch.Append(0.5f, 800);
    EXPECT_FLOAT_EQ(pitch.Value(false), 1.5f);
    // 600 ms is halfway between the keys at 400 and 800, so the result is the mean of 1.5 and 0.5.
    EXPECT_FLOAT_EQ(pitch.Advance(600, false), 1.0f);
}

// The class does not follow from the type alone: plain background is class 0, but looping lifts it
// to 6, above dialog. The priority flag lifts an effect from 1 to 2.
TEST(SndPriority, ClassesOfFlags)
{
    struct Case
    {
        uint32_t flags;
        unsigned cls;
    } cases[] = {{SND_FLAG_LOOPING | SND_TYPE_BACKGROUND, 6},
                 {SND_TYPE_DIALOG, 5},
                 {SND_TYPE_MUSIC, 4},
                 {SND_TYPE_UI | SND_FLAG_PRIORITY, 3},
                 {SND_TYPE_EFFECT | SND_FLAG_PRIORITY, 2},
                 {SND_TYPE_EFFECT, 1},
                 {SND_TYPE_BACKGROUND, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SndPriorityClass(c.flags), c.cls) << c.flags;
}

class SndSounds : public SndEngineTest
{
  protected:
    void SetUp() override
    {
        SndEngineTest::SetUp();
        m_mono = SndTestContent::Get().Mp3("mono1.mp3", 22050, 1, 1.0, 48);
        m_stereo = SndTestContent::Get().Mp3("stereo1.mp3", 22050, 2, 1.0, 64);
    }
    // Handles are closed while the engine still runs. The categories need their own call because
    // the base teardown does not remove them.
    void TearDown() override
    {
        for (HSound h : m_handles)
            HandleClose(h);
        SndEngineTest::TearDown();
        SndCategoriesDestroy();
    }
    void LoadCategories(const std::u16string& text)
    {
        SndLoadCategories(SndTestContent::Get().WriteProfile("cats.ini", text).c_str());
    }
    // The handle is closed at teardown, so a test must not close it as well.
    HSound Keep(HSound h)
    {
        m_handles.push_back(h);
        return h;
    }
    // Plays once and waits until the file is decoded and cached.
    void Preload(const std::u16string& file, uint32_t flags)
    {
        HSound h = SndPlay(file.c_str(), flags);
        ASSERT_TRUE(WaitFor([&] { return Sound(h) && Sound(h)->m_buffer; }, 1));
        SndStop(h, 0);
        HandleClose(h);
    }
    HSound Looping(const std::u16string& file, float x, uint32_t category)
    {
        SndInfo info;
        info.flags = SND_TYPE_BACKGROUND | SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_RANGE |
                     SND_FLAG_CATEGORY;
        info.position[0] = x;
        info.range = 1.0f; // audible within 100 units
        info.category = category;
        return Keep(SndCreate(file.c_str(), info));
    }

    std::u16string m_mono;
    std::u16string m_stereo;
    std::vector<HSound> m_handles;
};

TEST_F(SndSounds, LowestClassGivesWayWhenTheInstancesAreFull)
{
    // With 400 allowed, the category limit stays out of the way and the 255 instances run out
    // first.
    LoadCategories(u"[default]\nMinSounds=400\nMaxSounds=400\n");
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    Preload(m_mono, SND_TYPE_BACKGROUND);
    std::vector<HSound> background;
    // No update runs from here on, so none of these one-second sounds can end and free a place by
    // itself.
    for (int i = 0; i < 255; ++i)
        background.push_back(Keep(SndPlay(m_mono.c_str(), SND_TYPE_BACKGROUND)));
    for (HSound h : background)
        ASSERT_TRUE(SndIsPlaying(h));
    EXPECT_EQ(SndSoundsQueueCount(), 255u);

    // Another background sound finds a background sound at the head: refused.
    HSound refused = Keep(SndPlay(m_mono.c_str(), SND_TYPE_BACKGROUND));
    EXPECT_FALSE(SndIsPlaying(refused));
    // An effect outranks it: the oldest background sound makes room.
    HSound effect = Keep(SndPlay(m_mono.c_str(), SND_TYPE_EFFECT));
    EXPECT_TRUE(SndIsPlaying(effect));
    EXPECT_FALSE(SndIsPlaying(background[0]));
    EXPECT_TRUE(SndIsPlaying(background[1]));
    EXPECT_EQ(SndSoundsQueueCount(), 255u);
}

TEST_F(SndSounds, NearestLoopingSoundsOfACategoryGetTheVoices)
{
    LoadCategories(u"[default]\nMaxSounds=8\n[loop]\nMinSounds=3\nMaxSounds=3\n");
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    uint32_t loop = SndNameToKey("loop");
    // The first three created lie at 10, 50 and 20, so handing out voices in order of creation
    // would fail the check.
    const float distances[] = {10, 50, 20, 40, 30};
    std::vector<HSound> sounds;
    for (float d : distances)
        sounds.push_back(Looping(m_mono, d, loop));
    auto voiced = [&] {
        std::vector<float> out;
        for (size_t i = 0; i < sounds.size(); ++i)
            if (Sound(sounds[i]) && !Sound(sounds[i])->m_virtual && Sound(sounds[i])->m_buffer)
                out.push_back(distances[i]);
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_TRUE(WaitFor([&] { return voiced().size() == 3; }, 20));
    // The wait above counts voices but not whose they are; 15 more updates let the choice settle.
    Advance(300);
    EXPECT_EQ(voiced(), (std::vector<float>{10, 20, 30}));

    // Out of range: no voices, yet every sound lives on.
    m_listener[0] = 10000;
    // The sounds are now 9950 to 9990 units away, far past their 100. Advance hands the listener
    // to the engine, so the move counts from here.
    Advance(300);
    EXPECT_TRUE(voiced().empty());
    for (HSound h : sounds)
        EXPECT_TRUE(SndIsPlaying(h));
    // Back in range: voices again, without new handles.
    m_listener[0] = 0;
    Advance(300);
    EXPECT_EQ(voiced(), (std::vector<float>{10, 20, 30}));
}

TEST_F(SndSounds, StereoFilesPlayUnpositioned)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    const float far[3] = {100000, 0, 0};
    HSound stereo = Keep(SndPlayAt(m_stereo.c_str(), SND_TYPE_EFFECT, far, 1.0f));
    HSound mono = Keep(SndPlayAt(m_mono.c_str(), SND_TYPE_EFFECT, far, 1.0f));
    ASSERT_TRUE(WaitFor([&] { return Sound(stereo) && Sound(stereo)->m_buffer; }, 1));
    // The sound was requested with a position, but the flag is gone by the time the stereo buffer
    // exists.
    EXPECT_EQ(Sound(stereo)->m_info.flags & SND_FLAG_3D, 0u);
    ASSERT_TRUE(WaitFor([&] { return !SndIsPlaying(mono); }, 1)); // out of range: refused
}

TEST_F(SndSounds, VolumeEnvelopeAndTimedSound)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    SndSetVolume(SND_TYPE_EFFECT, 1.0f);
    // With the file already decoded, no WaitFor is needed below that would move the clock into the
    // envelope.
    Preload(m_mono, SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    SndInfo info;
    info.flags = SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENV;
    SndEnvKeysAppend(&info.volumeKeys, -10000, 0);
    SndEnvKeysAppend(&info.volumeKeys, 0, 1000);
    HSound h = Keep(SndCreate(m_mono.c_str(), info));
    ASSERT_NE(Sound(h), nullptr);
    EXPECT_EQ(Sound(h)->m_info.effectiveVolume, -10000);
    Advance(500);
    // The tolerance of 500 equals 50 ms of this envelope, or two and a half updates of 20 ms.
    EXPECT_NEAR(Sound(h)->m_info.effectiveVolume, -5000, 500);
    Advance(600);
    EXPECT_EQ(Sound(h)->m_info.effectiveVolume, 0);
    // 1100 ms is past the last key, so the finished envelope is dropped and its final volume
    // stays.
    EXPECT_EQ(Sound(h)->m_info.flags & SND_FLAG_VOLUME_ENV, 0u);

    SndInfo timed;
    timed.flags = SND_TYPE_EFFECT | SND_FLAG_TIMED;
    timed.timeLimit = 300;
    HSound t = Keep(SndCreate(m_mono.c_str(), timed));
    EXPECT_TRUE(SndIsPlaying(t));
    // Advance rounds up to whole steps of 20 ms, so this reaches 260 ms and the next call 360, on
    // either side of the limit of 300. The file lasts a second and cannot be what ends the sound.
    Advance(250);
    EXPECT_TRUE(SndIsPlaying(t));
    Advance(100);
    EXPECT_FALSE(SndIsPlaying(t));
}

} // namespace
