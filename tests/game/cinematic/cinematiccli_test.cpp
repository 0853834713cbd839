// The cinematic client: a streamed script from its chunks to its end, what
// the start and the end switch in the rest of the client, a second script
// replacing the first, skips, the disconnect reset, and messages that come
// without a script.
#include "tests/game/cinematic/cinetest.h"

#include "game/cinematic/cinematicclireset.h"
#include "game/cinematic/cinematicmsg.h"

#include "engine/agent/agent.h"

namespace {

class CinematicCliTest : public CineTest
{
  protected:
    void Stream(const std::string& text)
    {
        const std::vector<uint8_t> bytes = Assemble(text);
        for (size_t at = 0; at < bytes.size(); at += 1024)
            CinematicCliHandleScriptData(unsigned(std::min<size_t>(1024, bytes.size() - at)),
                                         bytes.data() + at);
        CinematicCliHandleScriptData(0, nullptr);
    }
    uint32_t Update(float seconds)
    {
        float position[3], look[3], fov;
        uint32_t flags = 0xffffffff;
        EXPECT_TRUE(CinematicCliUpdate(seconds, position, look, &fov, &flags));
        return flags;
    }
};

const char CINEMATICCLI_SCRIPT[] = R"(format 0
angle 1 0 600 0 -20 0
sound-scale 1 100 1 40 0
fade-black 1 500 250
)";

TEST_F(CinematicCliTest, AStreamedScriptStartsPlaysAndEnds)
{
    // A long caption makes the script take two chunks.
    Stream("format 0\ncaption 1 200 \"" + std::string(700, 'x') + "\" \"y\" 100\n" +
           std::string(CINEMATICCLI_SCRIPT).substr(9));
    ASSERT_TRUE(CinematicCliIsRunning());
    EXPECT_EQ(CinematicCliGetScript()->GetStatementCount(), 4u);
    EXPECT_TRUE(CinematicCliGetContext()->received.empty());
    EXPECT_TRUE(Calls("ui").empty()); // not started yet

    CinematicCliHandleBindToken(7, 70, u"Actor");
    s_calls.clear();
    CinematicCliHandleStart();
    EXPECT_EQ(Calls("ui"), (std::vector<std::string>{"ui 0x10000075 1"}));
    EXPECT_EQ(Calls("MapBeginCinematic").size(), 1u);
    EXPECT_EQ(Calls("AvCinematicBegin").size(), 1u);
    EXPECT_EQ(s_calls.back(), "DownloadSuspend 1");

    CinematicCliHandlePlayScene(1);
    CinematicCliHandlePlayScene(9); // past the scenes: ignored
    CinematicCliHandleEndWhenDone();
    EXPECT_EQ(Update(0.1f), 0u);
    EXPECT_EQ(Update(0.3f), 0u); // the fade at 0.5 s is still due
    s_calls.clear();
    EXPECT_EQ(Update(0.2f), CINEMATIC_UPDATE_ENDED);
    EXPECT_FALSE(CinematicCliIsRunning());
    const std::vector<std::string> expected = {
        "ui 0x1000007c",
        // the volumes a statement changed come back
        Words("SndSetVolume", {0, 0.5}),
        Words("SndScaleType", {0, 1, 0}),
        Words("SndSetVolume", {1, 0.6}),
        Words("SndScaleType", {1, 1, 0}),
        Words("SndSetVolume", {2, 0.7}),
        Words("SndScaleType", {2, 1, 0}),
        Words("SndSetVolume", {3, 0.8}),
        Words("SndScaleType", {3, 1, 0}),
        Words("SndSetVolume", {4, 0.9}),
        Words("SndScaleType", {4, 1, 0}),
        "MapEndCinematic",
        "AvCinematicEnd",
    };
    ASSERT_GE(s_calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(s_calls.begin(), s_calls.begin() + expected.size()),
              expected);
    EXPECT_EQ(Calls("ui 0x10000079").size(), 1u);
    EXPECT_EQ(s_calls.back(), "DownloadSuspend 0");
    // Without a script the camera is the game's own.
    float position[3], look[3], fov;
    uint32_t flags = 5;
    EXPECT_FALSE(CinematicCliUpdate(0.1f, position, look, &fov, &flags));
    EXPECT_EQ(flags, 0u);
}

// The first chunk of a second script ends the running one before its bytes
// are taken.
TEST_F(CinematicCliTest, ASecondScriptEndsTheFirst)
{
    Stream(CINEMATICCLI_SCRIPT);
    CinematicCliHandleStart();
    CCineScript* first = CinematicCliGetScript();
    s_calls.clear();
    const std::vector<uint8_t> bytes = Assemble("format 0\nmarker 1 0 1\n");
    CinematicCliHandleScriptData(unsigned(bytes.size()), bytes.data());
    EXPECT_FALSE(CinematicCliIsRunning());
    EXPECT_EQ(Calls("ui"), (std::vector<std::string>{"ui 0x10000079"}));
    EXPECT_TRUE(Logged("Cinematic already running (map #100)"));
    CinematicCliHandleScriptData(0, nullptr);
    ASSERT_TRUE(CinematicCliIsRunning());
    EXPECT_NE(CinematicCliGetScript(), first);
    EXPECT_EQ(CinematicCliGetScript()->GetStatementCount(), 1u);

    // An empty cinematic replaces it as well, started at once without the
    // skip button when its flag says so.
    CinematicCliHandleStart();
    s_calls.clear();
    CinematicCliHandleStartEmpty(1);
    EXPECT_EQ(Calls("ui"),
              (std::vector<std::string>{"ui 0x10000079", "ui 0x10000075 0", "ui 0x1000007a"}));
    EXPECT_EQ(CinematicCliGetScript()->GetStatementCount(), 0u);
}

TEST_F(CinematicCliTest, ASkipEndsAtTheNextUpdateWithTheBaseCamera)
{
    Stream(std::string(CINEMATICCLI_SCRIPT) + "angle 1 5000 900 90 -20 1\n");
    CinematicCliHandleStart();
    CinematicCliHandlePlayScene(1);
    EXPECT_EQ(Update(1.0f), 0u);
    // Asking sends 0x61; the server's 0xfd grants it.
    CinematicCliRequestSkip();
    EXPECT_EQ(s_sent, (std::vector<uint32_t>{CINEMATIC_MSG_SKIP_REQUEST}));
    CinematicCliHandleSkip();
    float position[3], look[3], fov;
    uint32_t flags = 0;
    ASSERT_TRUE(CinematicCliUpdate(0.1f, position, look, &fov, &flags));
    EXPECT_EQ(flags, CINEMATIC_UPDATE_ENDED);
    // The base camera is the game camera's view it started from.
    EXPECT_NEAR(position[0], 600.0f, 1e-2);
    EXPECT_NEAR(position[2], -300.0f, 1e-2);
    EXPECT_FALSE(CinematicCliIsRunning());
    // No script, no request.
    CinematicCliRequestSkip();
    EXPECT_EQ(s_sent.size(), 1u);
}

// A camera on its own look-at point cannot be shown: the line is logged and
// the cinematic ends as a skip would.
TEST_F(CinematicCliTest, AZeroCameraDistanceEndsTheCinematic)
{
    Stream("format 0\nangle 1 0 0 0 0 0\nfade-black 1 9000 250\n");
    CinematicCliHandleStart();
    CinematicCliHandlePlayScene(1);
    s_calls.clear();
    EXPECT_EQ(Update(0.1f), CINEMATIC_UPDATE_ENDED);
    EXPECT_TRUE(Logged("Cinematic Camera: mission=100, t=0.1"));
    EXPECT_EQ(Calls("ui"), (std::vector<std::string>{"ui 0x10000079"}));
    EXPECT_FALSE(CinematicCliIsRunning());
}

TEST_F(CinematicCliTest, TheResetEndsWithoutUiMessages)
{
    s_agents[70] = {0, 0, 0, 0, 0, 100};
    Stream("format 0\nopacity 1 0 7 0 0\nsound-scale 1 0 0 10 0\n");
    CinematicCliHandleBindToken(7, 70, u"Actor");
    CinematicCliHandleStart();
    CinematicCliHandlePlayScene(1);
    Update(0.1f);
    CinematicCliGetContext()->agentId = 12;
    s_calls.clear();
    CinematicCliReset();
    EXPECT_FALSE(CinematicCliIsRunning());
    EXPECT_TRUE(Calls("ui").empty());
    EXPECT_EQ(Calls("SndSetVolume").size(), SND_NUM_TYPES);
    EXPECT_EQ(Calls("MapEndCinematic").size(), 1u);
    EXPECT_EQ(Calls("AvCinematicEnd").size(), 1u);
    EXPECT_EQ(Calls("AvSetOpacity"), (std::vector<std::string>{"AvSetOpacity 70 1 0"}));
    EXPECT_EQ(s_calls.back(), "DownloadSuspend 0");
    EXPECT_EQ(CinematicCliGetContext()->agentId, 0u);
    // Half a script is forgotten too.
    CinematicCliHandleScriptData(3, reinterpret_cast<const uint8_t*>("abc"));
    CinematicCliReset();
    EXPECT_TRUE(CinematicCliGetContext()->received.empty());
}

TEST_F(CinematicCliTest, MessagesWithoutAScriptAreIgnored)
{
    s_calls.clear();
    CinematicCliHandleBindToken(1, 2, u"x");
    CinematicCliHandleStart();
    CinematicCliHandleEndWhenDone();
    CinematicCliHandlePlayScene(1);
    CinematicCliHandleSkip();
    CinematicCliHandleNotify(1, 2);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(CountLogged("without a script ignored"), 4u);

    // 0xfe reaches the UI only while a script runs.
    Stream("format 0\n");
    CinematicCliHandleNotify(1, 2);
    EXPECT_TRUE(Calls("ui").empty());
    CinematicCliHandleStart();
    CinematicCliHandleNotify(3, 4);
    EXPECT_EQ(Calls("ui 0x10000074").size(), 1u);
}

// Received bytes stop at 1 MiB: the script is dropped, and the next one
// arrives as usual.
TEST_F(CinematicCliTest, ReceivedBytesAreCapped)
{
    std::vector<uint8_t> chunk(1024, 1);
    chunk[0] = 0;
    for (unsigned i = 0; i <= CINEMATIC_SCRIPT_BYTES_MAX / 1024; ++i)
        CinematicCliHandleScriptData(1024, chunk.data());
    EXPECT_TRUE(Logged("longer than 1048576 bytes"));
    EXPECT_TRUE(CinematicCliGetContext()->received.empty());
    CinematicCliHandleScriptData(0, nullptr);
    EXPECT_FALSE(CinematicCliIsRunning());
    Stream("format 0\nmarker 1 0 1\n");
    ASSERT_TRUE(CinematicCliIsRunning());
    EXPECT_EQ(CinematicCliGetScript()->GetStatementCount(), 1u);
}

// The cinematic agent: the id of the last one the server created.
TEST_F(CinematicCliTest, TheCinematicAgentIsRemembered)
{
    AgentFactoryResult result = {};
    CinematicCliAgentFactory(44, 0, 0, &result);
    ASSERT_TRUE(result.notifyFunc);
    EXPECT_EQ(CinematicCliGetContext()->agentId, 44u);
    AgentNotify note = {};
    note.code = NOTIFY_DESTROY;
    note.targetAgent = 44;
    result.notifyFunc(&note);
    EXPECT_EQ(CinematicCliGetContext()->agentId, 0u);
}

} // namespace
