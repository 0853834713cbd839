// A cut-scene over a real game connection: the test realm's game server
// streams cine-play.txt (the script of cine-play.cin in 0x103 chunks), binds
// the walker, starts the scene and ends it when the client's skip request is
// granted. The test plays the game camera, which calls the client every step.
#include "tests/game/cinematic/cinetest.h"

#include "game/char/cli/charmsg.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"

#include "base/os/win32/exe/exetime.h"
#include "engine/event/evtint.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmscript.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace {

const unsigned CINEREALM_WAIT_MS = 20000;

void CinerealmOnStart(const EventHdr*, const void*) {}

std::string CinerealmRead(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CinematicRealm : public CineTest
{
  protected:
    // The game channel's tables are registered for the suite and taken out
    // after it, so that later suites in the binary can register them again.
    static void SetUpTestSuite() { GcGameChannelRegister(); }
    static void TearDownTestSuite() { GcGameChannelUnregister(); }
    void SetUp() override
    {
        CineTest::SetUp();
        // The skip request goes out on the game connection.
        static CineServices s_services = SERVICES;
        s_services.send = CineSvcGetProgram()->send;
        CineSvcSet(&s_services);
        m_event = EventContextInit(EVENT_CONTEXT_INTERACTIVE, CinerealmOnStart, 0, nullptr, nullptr,
                                   nullptr);
        PropContextSet(m_event->m_property);
        EventContextStep(m_event, ExeTimeGetMs());
        GcSrvInit();
    }
    void TearDown() override
    {
        CinematicCliReset();
        GcGameLeave();
        GcConnCloseKind(GC_CONN_KIND_GAME);
        StepUntil([] { return !GcApiGetGameConnection() && !GcGameIsConnectPending(); });
        GcConnShutdown();
        GcSrvShutdown();
        GcConnWaitIdle();
        EventContextPostQuit();
        while (EventContextStep(m_event, ExeTimeGetMs())) {
        }
        m_server.reset();
        CineTest::TearDown();
    }
    // Steps the client's context; while a cinematic runs, each step is a
    // frame of the game camera (dt seconds).
    bool StepUntil(const std::function<bool()>& done, float dt = 0.05f)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(CINEREALM_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_event, ExeTimeGetMs());
            Frame(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Frame(float dt)
    {
        if (!m_playing || !CinematicCliIsRunning())
            return;
        s_time += dt;
        uint32_t flags = 0;
        CinematicCliUpdate(dt, m_position, m_look, &m_fov, &flags);
        m_ended = m_ended || (flags & CINEMATIC_UPDATE_ENDED);
    }
    void Play(const char* script)
    {
        RealmGameOptions options;
        std::string error;
        ASSERT_TRUE(
            RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/" + script, &options.script, &error))
            << error;
        m_server = std::make_unique<CRealmGameServer>(options);
        ASSERT_TRUE(m_server->Start());
        GcConnInit(m_server->Port());
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000001, m_server->Port());
        uint8_t handOff[GC_GAME_CONNECT_BYTES] = {};
        GcGameConnect(0x99, &address, sizeof(handOff), handOff);
    }

    EventContext* m_event = nullptr;
    std::unique_ptr<CRealmGameServer> m_server;
    bool m_playing = false;
    bool m_ended = false;
    float m_position[3] = {}, m_look[3] = {}, m_fov = 0;
};

// The realm's streams are the assembled scripts, chunk for chunk: the cut-scene
// script's own and the HUD developer realm's.
TEST_F(CinematicRealm, TheStreamedChunksAreTheAssembledScript)
{
    const std::string dir = std::string(TL_REALM_SCRIPTS) + "/";
    const struct
    {
        std::string cin, realm;
    } scripts[] = {{dir + "cine-play.cin", dir + "cine-play.txt"},
                   {dir + "hud-dev.cin", dir + "../hud-dev.txt"}};
    for (const auto& script : scripts) {
        const std::vector<uint8_t> bytes = Assemble(CinerealmRead(script.cin));
        std::string streamed;
        std::istringstream lines(CinerealmRead(script.realm));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("send 0x103 ", 0) == 0)
                streamed += line + "\n";
        }
        EXPECT_EQ(streamed, CinScriptRealmLines(bytes)) << script.realm;
        if (script.cin == dir + "cine-play.cin") {
            EXPECT_GT(bytes.size(), 1024u); // two chunks
        }
    }
}

TEST_F(CinematicRealm, AStreamedCutSceneIsPlayedAndSkipped)
{
    s_agents[70] = {100, 0, 0, 100, 0, 100}; // walks east at 100 units a second
    Play("cine-play.txt");
    ASSERT_TRUE(StepUntil([] { return !Calls("ui 0x10000075").empty(); }));
    ASSERT_TRUE(CinematicCliIsRunning());
    CCineScript* script = CinematicCliGetScript();
    uint32_t agent = 0;
    ASSERT_TRUE(script->GetTokenAgent(7, &agent));
    EXPECT_EQ(agent, 70u);
    EXPECT_FALSE(script->ParseFailed());
    EXPECT_EQ(Calls("ui 0x10000075"), (std::vector<std::string>{"ui 0x10000075 1"}));
    EXPECT_EQ(Calls("DownloadSuspend"), (std::vector<std::string>{"DownloadSuspend 1"}));
    ASSERT_TRUE(StepUntil([&] { return script->GetSceneCount() && script->HasTimed(); }));

    // The game camera's frames: one second in, the camera looks from 180
    // degrees at the walker, who has walked 100 units.
    m_playing = true;
    ASSERT_TRUE(StepUntil([&] { return script->GetClock() >= 1.0f - 1e-4f; }));
    const float yaw = std::atan2(m_position[1] - m_look[1], m_position[0] - m_look[0]);
    EXPECT_NEAR(std::fabs(yaw), CINE_PI, 0.01f);
    EXPECT_NEAR(m_look[0], 100.0f + 100.0f * s_time, 0.5f);
    EXPECT_GE(m_fov, 60.0f * CINE_PI / 180.0f);
    // The group's fade ran at 0.5 s and again at 1.5 s and 2.5 s.
    ASSERT_TRUE(StepUntil([&] { return script->GetClock() >= 2.6f; }));
    EXPECT_EQ(Calls("ui 0x1000007c").size(), 3u);
    EXPECT_EQ(Calls("AvSetOpacity"), (std::vector<std::string>{"AvSetOpacity 70 0.5 500"}));

    // The player skips; the server grants it and the next frame ends it.
    CinematicCliRequestSkip();
    ASSERT_TRUE(StepUntil([&] { return m_ended; }));
    EXPECT_FALSE(CinematicCliIsRunning());
    EXPECT_LT(s_time, 60.0f);
    EXPECT_EQ(Calls("ui 0x10000079").size(), 1u);
    EXPECT_EQ(Calls("ui 0x1000007c").size(), 3u); // the far fade never came
    EXPECT_EQ(Calls("SndSetVolume").size(), SND_NUM_TYPES);
    EXPECT_EQ(Calls("MapEndCinematic").size(), 1u);
    EXPECT_EQ(Calls("AvCinematicEnd").size(), 1u);
    EXPECT_EQ(Calls("AvSetOpacity").back(), "AvSetOpacity 70 1 0");
    EXPECT_EQ(s_calls.back(), "DownloadSuspend 0");
    EXPECT_TRUE(GcApiGetGameConnection());
}

} // namespace
