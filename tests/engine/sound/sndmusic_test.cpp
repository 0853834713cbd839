// Music streams and the interactive-music plug-in.
#include "tests/engine/sound/sndtestutil.h"

#include "engine/sound/artistry/sndplugin.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndthread.h"

namespace {

// Checks how music requests follow one another and how the music plug-in is loaded and fed. One
// piece is current while a newer request waits for it to end; state 2 shows while it plays and 3
// while it fades out. Handles outlive their music, so the tests close them even for pieces that
// have ended or never started. The plug-in tests choose a folder before starting the engine, and
// the last one also calls the plug-in layer directly.
class SndMusic : public SndEngineTest
{
  protected:
    void SetUp() override
    {
        SndEngineTest::SetUp();
        m_song = SndTestContent::Get().Mp3("song.mp3", 22050, 1, 1.0, 48);
    }
    // By default the plug-in is ruled out, so these tests take the engine's own stream whether or
    // not a plug-in is present.
    HMusic Play(const std::u16string& name, uint32_t flags = SND_FLAG_NO_PLUGIN)
    {
        SndInfo info;
        info.flags = flags;
        return SndMusicPlay(name.c_str(), info);
    }
    std::string PluginDir(const char* variant)
    {
        return std::string(TL_BINARY_DIR) + "/musicplugin/" + variant;
    }
    std::u16string m_song;
};

TEST_F(SndMusic, OnlyTheNewestWaitingRequestPlays)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    HMusic first = Play(m_song);
    // The first piece must be playing before the others are requested; while still waiting, it
    // would itself be replaced by the next request.
    ASSERT_TRUE(WaitFor([] { return SndMusicCurrentState() == 2; }, 20));
    HMusic a = Play(m_song);
    HMusic b = Play(m_song);
    HMusic c = Play(m_song);
    EXPECT_EQ(SndMusicCurrentState(), 3); // the first fades out
    ASSERT_TRUE(WaitFor([&] { return !SndMusicIsAlive(first); }, 20));
    // Each new request replaces the one still waiting, so a and b end without being heard and c
    // alone remains.
    EXPECT_FALSE(SndMusicIsAlive(a));
    EXPECT_FALSE(SndMusicIsAlive(b));
    EXPECT_TRUE(SndMusicIsAlive(c));
    EXPECT_EQ(SndMusicCount(), 1u);
    ASSERT_TRUE(WaitFor([] { return SndMusicCurrentState() == 2; }, 20));
    for (HMusic h : {first, a, b, c})
        HandleClose(h);
}

TEST_F(SndMusic, KeptMusicPlaysToItsEndBeforeTheNextOne)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    HMusic kept = Play(m_song, SND_FLAG_NO_PLUGIN | SND_FLAG_KEEP_MUSIC);
    ASSERT_TRUE(WaitFor([] { return SndMusicCurrentState() == 2; }, 20));
    HMusic next = Play(m_song);
    Advance(500);
    // Half a second after the new request the kept piece is still in state 2, where an ordinary
    // one would have begun to fade.
    EXPECT_EQ(SndMusicCurrentState(), 2);
    EXPECT_TRUE(SndMusicIsAlive(kept));
    // The stream plays its ring out (about four seconds), then the next one.
    ASSERT_TRUE(WaitFor([&] { return !SndMusicIsAlive(kept); }, 50));
    ASSERT_TRUE(WaitFor([] { return SndMusicCurrentState() == 2; }, 20));
    EXPECT_TRUE(SndMusicIsAlive(next));
    SndMusicFadeAll(5000);
    // Fade times are capped: the 5000 ms asked for become 3500.
    EXPECT_EQ(SndMusicFadeMs(), 3500u);
    HandleClose(kept);
    HandleClose(next);
}

TEST_F(SndMusic, MissingFileIsLoggedAndSkipped)
{
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    SndTestLog log;
    HMusic missing = Play(SndTestWide(SndTestContent::Get().Dir() + "nosong.mp3"));
    Advance(20);
    EXPECT_FALSE(SndMusicIsAlive(missing));
    // A request that failed to open must not block the queue, so a good one made after it still
    // reaches state 2.
    HMusic next = Play(m_song, SND_FLAG_NO_PLUGIN);
    ASSERT_TRUE(WaitFor([] { return SndMusicCurrentState() == 2; }, 20));
    EXPECT_TRUE(log.Contains("failed to open"));
    EXPECT_TRUE(SndMusicIsAlive(next));
    // Closing the handle stops the music with its fade.
    HandleClose(next);
    ASSERT_TRUE(WaitFor([] { return SndMusicCount() == 0; }, 20));
    // The handle of music that could not be opened stays valid and still has to be closed.
    HandleClose(missing);
}

TEST_F(SndMusic, PluginStatesByFolder)
{
    struct Case
    {
        const char* variant;
        int state;
    } cases[] = {{nullptr, SND_PLUGIN_NOT_INSTALLED},
                 {"nowhere", SND_PLUGIN_UNUSABLE},
                 {"partial", SND_PLUGIN_UNUSABLE}, // lacks its volume export
                 {"full", SND_PLUGIN_LOADED}};
    for (const Case& c : cases) {
        // The folder must be set before Start, where the plug-in is looked for. No folder at all
        // counts as not installed, while a folder without a working plug-in counts as unusable.
        SndSetPluginFolder(c.variant ? PluginDir(c.variant).c_str() : nullptr);
        ASSERT_TRUE(Start(SND_DEVICE_MUTE));
        EXPECT_EQ(SndPluginGetState(), c.state) << (c.variant ? c.variant : "none");
        // Shutting down lets the next case look for its plug-in afresh.
        SndShutdown();
    }
}

TEST_F(SndMusic, PluginMusicStreamsAndOldIdsAreIgnored)
{
    SndSetPluginFolder(PluginDir("full").c_str());
    ASSERT_TRUE(Start(SND_DEVICE_MUTE));
    // With no flags the plug-in may take the music, unlike the default of Play.
    HMusic h = Play(m_song, 0);
    ASSERT_TRUE(WaitFor([] { return SndMusicCurrentState() == 2; }, 20));
    EXPECT_EQ(SndPluginGetState(), SND_PLUGIN_STREAMING);
    SndMusicStopAll();
    ASSERT_TRUE(WaitFor([] { return SndMusicCount() == 0; }, 50));
    // Stopping the music leaves the plug-in loaded, so it can be started again below without
    // restarting the engine.
    EXPECT_EQ(SndPluginGetState(), SND_PLUGIN_LOADED);
    HandleClose(h);

    uint32_t params[SND_PLUGIN_PARAMS] = {1, 0, 0, 0, 0, 0};
    uint32_t older = SndPluginStart(params);
    uint32_t newer = SndPluginStart(params);
    EXPECT_EQ(newer, older + 1);
    uint8_t data[10000];
    // Starting again makes the earlier id stale. It yields 0 bytes instead of taking data from the
    // newer stream.
    EXPECT_EQ(SndPluginGetData(older, data, sizeof(data)), 0u);
    // A request may be larger than one plug-in block: 10000 bytes are gathered as 4096 + 4096 +
    // 1808.
    EXPECT_EQ(SndPluginGetData(newer, data, sizeof(data)), 10000u); // asks again past 4096
    EXPECT_EQ(SndPluginGetVolume(newer), -300);
    SndPluginStop(newer);
    EXPECT_EQ(SndPluginGetState(), SND_PLUGIN_LOADED);
}

} // namespace
