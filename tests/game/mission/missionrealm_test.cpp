// The mission client against the test realm's log-in and game servers on
// loopback: a travel through the log-in server, the connect, the map entry
// with its load and ready report, the map-ready step with the content
// versions, a lost connection's reconnect record and the reconnect that uses
// it; the answers to map loads that work or fail; and a stale mission's
// manifest whose files come from the realm's file server before the mission
// mask goes back.
#include "base/os/win32/exe/exeapi.h"
#include "game/download/dnbloat.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/file.h"
#include "base/services/url.h"
#include "game/download/dnapi.h"
#include "game/mission/missioncontent.h"
#include "net/filecli/fcapi.h"
#include "tools/content/contentidlist.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"
#include "game/const/constmission.h"
#include "game/mission/missionconfig.h"
#include "game/mission/missionmsg.h"
#include "game/mission/missionserver.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"
#include "tests/game/ui/uiprefenv.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmmission.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const unsigned WAIT_MS = 30000;
const uint32_t MAP_FILE_GOOD = 0x20010;
const uint32_t MAP_FILE_BAD = 0x20020;

struct CUiRecord
{
    uint32_t id;
    std::vector<uint32_t> words;
};
std::vector<CUiRecord> s_ui;
std::vector<uint32_t> s_loadedFiles;

// The UI's side: records the broadcasts and creates every map but the bad
// one (its handle is 1).
void MissionRealmOnUi(uint32_t msgId, const void* data, unsigned bytes)
{
    if (msgId == MISSION_UI_MSG_MAP_LOAD) {
        const auto* rec = static_cast<const MissionCliMapLoadRec*>(data);
        const uint32_t file = FileIdFromName(rec->fileName);
        s_loadedFiles.push_back(file);
        *rec->result = file == MAP_FILE_BAD ? 0 : 1;
        return;
    }
    CUiRecord r{msgId, std::vector<uint32_t>(bytes / 4)};
    if (bytes >= 4)
        std::memcpy(r.words.data(), data, r.words.size() * 4);
    s_ui.push_back(r);
}

class MissionRealmTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        s_ui.clear();
        s_loadedFiles.clear();
        m_accounts.AddAccount(u"ann@example.org", u"secret", {u"Ann Bell"});
        m_accounts.AddPortalUser(u"ann", u"pw", {u"ann@example.org"});
        MissionCliSetUiObserver(MissionRealmOnUi);
        MissionCliRegisterEvents();
    }

    void TearDown() override
    {
        if (m_fileServer) {
            DownloadCancelAll();
            FileCliShutdown();
            m_fileServer.reset();
            ExeLookupSetHostOverride("");
            m_apiOverride.reset();
        }
        MissionCliShutdown();
        MissionCliSetUiObserver(nullptr);
        GcApiClose();
        m_game.reset();
        m_auth.reset();
        m_env.TearDown();
    }

    // The log-in server names the game server, which plays the script to
    // every connection; the client logs in.
    void Start(const std::vector<RealmStep>& script,
               const std::map<uint32_t, std::vector<RealmStep>>& mapScripts = {})
    {
        for (int attempt = 0; attempt < 20 && !m_game; ++attempt) {
            RealmAuthOptions options;
            options.ip = 0x7F000003;
            m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
            ASSERT_TRUE(m_auth->Start());
            RealmGameOptions gameOptions;
            gameOptions.ip = 0x7F000004;
            gameOptions.port = m_auth->Port();
            gameOptions.script = script;
            gameOptions.mapScripts = mapScripts;
            m_game = std::make_unique<CRealmGameServer>(gameOptions);
            if (!m_game->Start())
                m_game.reset();
        }
        ASSERT_TRUE(m_game);
        ExeAddrSet(&m_gameAddress, 0x7F000004, m_game->Port());
        m_auth->SetGameAddress(m_gameAddress);
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.3"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        uint8_t userId[16], token[16];
        uint16_t error = 0;
        ASSERT_TRUE(m_accounts.PortalLogin(u"ann", u"pw", userId, &error));
        ASSERT_TRUE(m_accounts.IssueToken(userId, u"ann@example.org", token));
        GcApiLoginWithToken(u"ann@example.org", userId, token);
        ASSERT_TRUE(StepUntil([] { return GcApiIsAuthConnected() && GcApiGetCharacterCount(); }));
        const uint8_t key[16] = {0xa1, 0xa2};
        MissionCliSetCharKey(key);
        MissionCliSetCharName(u"Ann Bell");
    }

    // The realm's file server with the content and the file client on the
    // test's archive.
    void StartFiles(RealmContent content)
    {
        ExeApi api = ExeApiGet();
        api.hostResolve = [](const char*, uint32_t*, unsigned) -> unsigned { return 0; };
        m_apiOverride = std::make_unique<CExeApiOverride>(api);
        for (unsigned attempt = 0; attempt < 20 && !m_fileServer; ++attempt) {
            RealmFileOptions options;
            options.content = content.files;
            options.programFileId = content.programFileId;
            options.dependsFileId = content.dependsFileId;
            m_fileServer = std::make_unique<CRealmFileServer>(options);
            if (!m_fileServer->Start())
                m_fileServer.reset();
        }
        ASSERT_TRUE(m_fileServer);
        ASSERT_TRUE(DnsSetDomain(0, "realm.test"));
        ASSERT_TRUE(ExeLookupSetHostOverride("File1.realm.test=127.0.0.2"));
        FileCliSetPort(m_fileServer->Port());
        DownloadInstallExpander();
        FileCliStartup(ArchiveMgrFromFileObj(FileGetArchive(m_env.Archive())), 0);
    }

    bool StepUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_env.Context(), ExeTimeGetMs());
            if (m_fileServer) {
                // What the loading screen's progress poll does: runs the
                // file client and the finished downloads' callbacks.
                uint32_t speed = 0;
                DownloadGetSpeedBytes(&speed);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The game server's messages of an id, in order.
    std::vector<std::string> Received(unsigned id)
    {
        std::vector<std::string> out;
        for (const CRealmGameServer::Message& m : m_game->Messages())
            if (m.id == id)
                out.push_back(m.record);
        return out;
    }
    bool WaitReceived(unsigned id, unsigned count)
    {
        return StepUntil([&] { return Received(id).size() >= count; });
    }

    static const CUiRecord* Ui(uint32_t id, unsigned nth = 0)
    {
        for (const CUiRecord& r : s_ui)
            if (r.id == id && !nth--)
                return &r;
        return nullptr;
    }

    CUiPrefEnv m_env;
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmAuthServer> m_auth;
    std::unique_ptr<CRealmGameServer> m_game;
    ExeAddr m_gameAddress = {};
    std::unique_ptr<CExeApiOverride> m_apiOverride;
    std::unique_ptr<CRealmFileServer> m_fileServer;
};

} // namespace

TEST_F(MissionRealmTest, TravelConnectEnterReadyAndReconnectAfterALostConnection)
{
    // The realm answers a travel to map m with map m + 100; the player goes
    // to an instance that may be rejoined (mission type 2).
    uint32_t map = 100;
    while (map < MISSIONS && ConstMissionGetClientData(map)->mapType != 2)
        ++map;
    ASSERT_LT(map, MISSIONS);
    RealmMissionInstance entry;
    entry.player = 5;
    entry.mapId = map;
    entry.kind = MISSION_MAP_OUTPOST;
    entry.district = 3;
    entry.mapFileId = MAP_FILE_GOOD;
    entry.x = 10.0f;
    entry.y = -20.0f;
    entry.name = u"Ann Bell";
    Start({RealmStepMissionInstanceEntry(entry),
           RealmStepMissionMapEntry(5, map, MISSION_MAP_OUTPOST, 3, 0, 0), RealmStepWait(0x8f),
           RealmStepMissionConfigValue(u"MsgQueueFlushMs", 20), RealmStepMissionMapReady(),
           RealmStepMissionVersions({{1, 5}, {2, 7}}), RealmStepWait(0x91), RealmStepClose()});
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 7);

    // The log-in server's play answer names the game server.
    RedirectMission(1, map - 100, -3, 0, uint32_t(-1));
    EXPECT_TRUE(MissionCliIsBusy());
    ASSERT_TRUE(StepUntil([] { return Ui(MISSION_UI_MSG_CONNECT_RESULT) != nullptr; }));
    ASSERT_TRUE(Ui(MISSION_UI_MSG_CONNECT_START));
    EXPECT_EQ(Ui(MISSION_UI_MSG_CONNECT_START)->words, (std::vector<uint32_t>{map, 0, 1}));
    EXPECT_EQ(Ui(MISSION_UI_MSG_CONNECT_RESULT)->words[0], 0u);
    // The loading screen shows the game server's address.
    ExeAddr shown;
    MissionCliGetServerAddress(&shown);
    EXPECT_EQ(std::memcmp(&shown, &m_gameAddress, sizeof(shown)), 0);
    // The server counts the handshake on its own thread.
    EXPECT_TRUE(StepUntil([&] { return m_game->Handshakes() == 1; }));

    // The entry loads the map; the ready report goes out once, with the
    // languages of the preferences.
    ASSERT_TRUE(WaitReceived(0x8f, 1));
    EXPECT_EQ(s_loadedFiles, std::vector<uint32_t>{MAP_FILE_GOOD});
    const std::string ready = Received(0x8f)[0];
    ASSERT_EQ(ready.size(), 12u);
    uint32_t words[3];
    std::memcpy(words, ready.data(), sizeof(words));
    EXPECT_EQ(words[1], PrefGetValue(PREF_VALUE_LANGUAGE));
    EXPECT_EQ(words[2], 7u);
    EXPECT_TRUE(MissionCliIsConnected());
    EXPECT_EQ(MissionCliGetMapId(), map);
    EXPECT_EQ(MissionCliGetDistrict(), 3);
    EXPECT_EQ(MissionCliGetPlayerId(), 5u);
    EXPECT_EQ(std::u16string(MissionCliGetCharName()), u"Ann Bell");
    EXPECT_TRUE(Received(0x8e).empty()); // 0x1a3 is not acknowledged
    EXPECT_TRUE(Received(0x8a).empty());

    // Map ready: the content versions ask for the stale missions' manifests.
    ASSERT_TRUE(WaitReceived(0x91, 1));
    EXPECT_EQ(MissionCliPropGet("MsgQueueFlushMs", 16), 20);

    // The server closes without a reason: the reconnect record stays, the
    // modules are reset.
    ASSERT_TRUE(StepUntil([] { return Ui(MISSION_UI_MSG_CLOSED) != nullptr; }));
    EXPECT_EQ(Ui(MISSION_UI_MSG_CLOSED)->words, std::vector<uint32_t>{7});
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
    const uint8_t key[16] = {0xa1, 0xa2};
    EXPECT_TRUE(MissionCliHasReconnect(key));
    const uint8_t other[16] = {0xa1};
    EXPECT_FALSE(MissionCliHasReconnect(other));
    unsigned error = 0;
    HFile record = FileOpenById(MISSION_RECONNECT_FILE_ID, FILE_OPEN_READ, &error);
    ASSERT_TRUE(record);
    EXPECT_EQ(FileGetSize(record), MISSION_RECONNECT_BYTES);
    HandleClose(record);
    uint8_t handoff[MISSION_HANDOFF_BYTES];
    MissionCliGetReconnectHandoff(handoff);
    EXPECT_EQ(std::memcmp(handoff, &m_gameAddress, sizeof(handoff)), 0);

    // The reconnect uses it: the same game server, without a travel.
    s_ui.clear();
    const size_t travels = m_auth->Messages().size();
    ASSERT_EQ(MissionCliReconnect(), 1);
    ASSERT_TRUE(StepUntil([&] { return m_game->Handshakes() == 2; }));
    ASSERT_TRUE(StepUntil([] { return Ui(MISSION_UI_MSG_CONNECT_RESULT) != nullptr; }));
    EXPECT_EQ(Ui(MISSION_UI_MSG_CONNECT_START)->words, (std::vector<uint32_t>{map, 0, 0}));
    ASSERT_TRUE(WaitReceived(0x8f, 2));
    size_t plays = 0;
    for (size_t i = travels; i < m_auth->Messages().size(); ++i)
        plays += m_auth->Messages()[i].id == 41;
    EXPECT_EQ(plays, 0u);

    // Leaving on purpose deletes the record.
    MissionCliDisconnect();
    ASSERT_TRUE(StepUntil([] { return Ui(MISSION_UI_MSG_CLOSED) != nullptr; }));
    EXPECT_EQ(Ui(MISSION_UI_MSG_CLOSED)->words, std::vector<uint32_t>{1});
    EXPECT_FALSE(MissionCliHasReconnect(key));
}

TEST_F(MissionRealmTest, ATravelStepHandsTheClientToTheNextMapsScript)
{
    // Map 100's script sends the player on to map 101 on the same server,
    // whose connection plays map 101's script.
    RealmMissionInstance first;
    first.player = 5;
    first.mapId = 100;
    first.kind = MISSION_MAP_OUTPOST;
    first.mapFileId = MAP_FILE_GOOD;
    first.name = u"Ann Bell";
    RealmMissionInstance next = first;
    next.mapId = 101;
    next.x = 2400.0f;
    Start(
        {RealmStepMissionInstanceEntry(first),
         RealmStepMissionMapEntry(5, 100, MISSION_MAP_OUTPOST, 0, 0, 0), RealmStepWait(0x8f),
         RealmStepTravel(101)},
        {{101,
          {RealmStepMissionInstanceEntry(next),
           RealmStepMissionMapEntry(5, 101, MISSION_MAP_OUTPOST, 0, 0, 0), RealmStepWait(0x8f)}}});
    // The disconnect reset shows among the UI's records as one mark.
    const uint32_t RESET = 0;
    MissionCliSetResetObserver([](const char* step) {
        if (!std::strcmp(step, "content"))
            s_ui.push_back({0, {}});
    });
    RedirectMission(1, 0, -3, 0, uint32_t(-1));
    // The first connect's game type is the log-in server's answer.
    ASSERT_TRUE(StepUntil([] { return Ui(MISSION_UI_MSG_CONNECT_START) != nullptr; }));
    const uint32_t firstGameType = MissionCliGetContext()->connect.gameType;

    ASSERT_TRUE(StepUntil([&] { return m_game->Handshakes() == 2; }));
    ASSERT_TRUE(WaitReceived(0x8f, 2));
    MissionCliSetResetObserver(nullptr);
    // The first server's connection closed with its reset before the second
    // connect started, so the second one connects a client that is not
    // connected; the player is the same character.
    std::vector<uint32_t> order;
    for (const CUiRecord& r : s_ui)
        if (r.id == RESET || r.id == MISSION_UI_MSG_CLOSED ||
            r.id == MISSION_UI_MSG_CONNECT_START || r.id == MISSION_UI_MSG_CONNECT_RESULT)
            order.push_back(r.id);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{MISSION_UI_MSG_CONNECT_START, MISSION_UI_MSG_CONNECT_RESULT,
                                     RESET, MISSION_UI_MSG_CLOSED, MISSION_UI_MSG_CONNECT_START,
                                     MISSION_UI_MSG_CONNECT_RESULT}));
    ASSERT_TRUE(Ui(MISSION_UI_MSG_CLOSED));
    EXPECT_EQ(Ui(MISSION_UI_MSG_CLOSED)->words, std::vector<uint32_t>{1});
    ASSERT_TRUE(Ui(MISSION_UI_MSG_CONNECT_RESULT, 1));
    EXPECT_EQ(Ui(MISSION_UI_MSG_CONNECT_RESULT, 1)->words[0], 0u);
    EXPECT_TRUE(MissionCliIsConnected());
    EXPECT_EQ(std::u16string(MissionCliGetCharName()), u"Ann Bell");
    EXPECT_EQ(MissionCliGetMapId(), 101u);
    EXPECT_EQ(s_loadedFiles, (std::vector<uint32_t>{MAP_FILE_GOOD, MAP_FILE_GOOD}));
    EXPECT_TRUE(Received(0x8a).empty());
    // The second connect asked for map 101 with the game type of the first.
    const std::string connect = m_game->ConnectData();
    uint32_t gameType = 0, mapId = 0;
    std::memcpy(&gameType, connect.data() + REALM_GAME_CONNECT_GAME_TYPE_OFFSET, 4);
    std::memcpy(&mapId, connect.data() + REALM_GAME_CONNECT_MAP_OFFSET, 4);
    EXPECT_EQ(gameType, firstGameType);
    EXPECT_EQ(mapId, 101u);
    // Both connects were announced to the UI, the second one for map 101.
    ASSERT_TRUE(Ui(MISSION_UI_MSG_CONNECT_START, 1));
    EXPECT_EQ(Ui(MISSION_UI_MSG_CONNECT_START, 1)->words[0], 101u);
}

TEST_F(MissionRealmTest, AnObserveRequestHandsTheClientToTheObservedGamesMap)
{
    // The outpost lists two games to watch; the client asks to observe the
    // second, and the server hands it on to that game's map, whose script
    // enters the player as an observer. A key the server never listed
    // changes nothing.
    RealmMissionInstance outpost;
    outpost.player = 5;
    outpost.mapId = 100;
    outpost.kind = MISSION_MAP_OUTPOST;
    outpost.mapFileId = MAP_FILE_GOOD;
    outpost.name = u"Ann Bell";
    RealmMissionInstance game = outpost;
    game.mapId = 205;
    game.kind = 1;
    game.observer = 1;
    std::vector<RealmStep> list;
    std::string error;
    ASSERT_TRUE(RealmScriptParse(
        "send 0x19c 1001 101 12 2 0 0 1 0 2 0 0 0 0 0 0 0 \"Iron Wolves\"\n"
        "send 0x19c 1002 205 4 2 0 0 1 0 4 0 0 0 0 0 0 0 \"Salt Kings\"\n"
        "send 0x19d\n",
        &list, &error))
        << error;
    std::vector<RealmStep> first = {RealmStepMissionInstanceEntry(outpost),
                                    RealmStepMissionMapEntry(5, 100, MISSION_MAP_OUTPOST, 0, 0, 0),
                                    RealmStepWait(0x8f)};
    first.insert(first.end(), list.begin(), list.end());
    Start(first, {{205,
                   {RealmStepMissionInstanceEntry(game), RealmStepMissionMapEntry(5, 205, 1, 0, 0, 1),
                    RealmStepWait(0x8f)}}});
    RedirectMission(1, 0, -3, 0, uint32_t(-1));
    ASSERT_TRUE(StepUntil([] { return MissionCliObserveCount() == 2; }));

    const uint32_t unlisted[2] = {MISSION_MSG_OBSERVE, 7777};
    MissionCliSend(unlisted, sizeof(unlisted));
    ASSERT_TRUE(WaitReceived(MISSION_MSG_OBSERVE, 1));
    ASSERT_TRUE(StepUntil([&] { return !m_game->Notes().empty(); }));
    EXPECT_NE(m_game->Notes().back().find("game 7777, which was not listed"), std::string::npos);
    EXPECT_EQ(m_game->Handshakes(), 1u);

    MissionCliObserveGame(1002);
    ASSERT_TRUE(StepUntil([&] { return m_game->Handshakes() == 2; }));
    ASSERT_TRUE(WaitReceived(0x8f, 2));
    EXPECT_TRUE(Ui(MISSION_UI_MSG_OBSERVE_ANSWERED));
    EXPECT_EQ(MissionCliGetMapId(), 205u);
    uint32_t mapId = 0;
    std::memcpy(&mapId, m_game->ConnectData().data() + REALM_GAME_CONNECT_MAP_OFFSET, 4);
    EXPECT_EQ(mapId, 205u);
}

TEST_F(MissionRealmTest, MapLoadsAreAcknowledgedAndFailedOnesDropTheMapFile)
{
    RealmMissionInstance bad;
    bad.mapId = 100;
    bad.mapFileId = MAP_FILE_BAD;
    RealmMissionInstance outOfRange = bad;
    outOfRange.mapId = MISSIONS + 3;
    outOfRange.mapFileId = MAP_FILE_GOOD;
    Start({RealmStepMissionInstanceEntry(bad), RealmStepWait(0x8a),
           RealmStepMissionMapLoad(MAP_FILE_GOOD, 1.0f, 2.0f, 255, 0, 0), RealmStepWait(0x8e),
           RealmStepMissionInstanceEntry(outOfRange), RealmStepWait(0x8a)});
    // The bad map is in the archive: a failed load drops it.
    unsigned error = 0;
    HFile file = FileOpenById(MAP_FILE_BAD, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, "map", 3);
    HandleClose(file);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(MAP_FILE_BAD, name);
    ASSERT_TRUE(FileExists(name));

    MissionCliTravelDefault(0);
    ASSERT_TRUE(WaitReceived(0x8e, 1));
    EXPECT_EQ(Received(0x8a).size(), 1u);
    EXPECT_FALSE(FileExists(name));
    // 0x8e carries the log-in's key.
    uint8_t loginKey[16];
    GcApiGetLoginKey(loginKey);
    EXPECT_EQ(Received(0x8e)[0].substr(4), std::string(reinterpret_cast<char*>(loginKey), 16));
    // A map id out of range loads nothing and is answered with 0x8a.
    ASSERT_TRUE(WaitReceived(0x8a, 2));
    EXPECT_EQ(s_loadedFiles, (std::vector<uint32_t>{MAP_FILE_BAD, MAP_FILE_GOOD}));
}

TEST_F(MissionRealmTest, AStaleMissionsManifestIsDownloadedBeforeTheMissionMaskGoesBack)
{
    // Two files of the mission, on the realm's file server.
    const uint32_t bases[2] = {0x4400, 0x4401};
    RealmContent content = RealmContentBuild(RealmContentOptions());
    for (uint32_t base : bases) {
        const uint32_t fileId = base << 8 | 2;
        content.files[fileId] = "mission file " + std::to_string(base);
        content.items.push_back({base, fileId, fileId - 1, {}});
    }
    const std::vector<RealmContentItem> tableItems(content.items.begin() + 1, content.items.end());
    content.files[content.dependsFileId] = RealmContentDependsTable(tableItems);

    // Mission 7 is at version 4 on the server: the client has none, asks
    // for its manifest, fetches what it lists and reports its missions.
    const uint32_t mission = 7;
    RealmMissionInstance entry;
    entry.player = 5;
    entry.mapId = 100;
    entry.kind = MISSION_MAP_OUTPOST;
    entry.mapFileId = MAP_FILE_GOOD;
    entry.name = u"Ann Bell";
    Start({RealmStepMissionInstanceEntry(entry),
           RealmStepMissionMapEntry(5, entry.mapId, MISSION_MAP_OUTPOST, 0, 0, 0),
           RealmStepWait(0x8f), RealmStepMissionMapReady(),
           RealmStepMissionVersions({{mission, 4}}), RealmStepWait(0x91),
           RealmStepMissionManifestPhase(0), RealmStepMissionManifestData(ContentIdListWrite({})),
           RealmStepMissionManifestPhase(1),
           RealmStepMissionManifestData(ContentIdListWrite({bases[0], bases[1]})),
           RealmStepMissionManifestComplete(3, mission, 4), RealmStepWait(0x90)});
    ASSERT_NO_FATAL_FAILURE(StartFiles(content));
    MissionCliTravelDefault(0);

    // Map ready sends the mask of the missions already current; the
    // versions then ask for mission 7's manifest.
    ASSERT_TRUE(WaitReceived(0x91, 1));
    EXPECT_EQ(Received(0x91)[0], std::string("\x91\0\0\0\x07\0\0\0", 8));
    ASSERT_EQ(Received(0x90).size(), 1u);
    ASSERT_TRUE(WaitReceived(0x90, 2));
    // Both files arrived before the mask went out, and the mask marks the
    // mission as current.
    for (uint32_t base : bases) {
        unsigned error = 0;
        HFile file = FileOpenStream(m_env.Archive(), base, 0, FILE_OPEN_READ, &error);
        ASSERT_TRUE(file) << std::hex << base;
        EXPECT_EQ(FileGetSize(file), std::string("mission file " + std::to_string(base)).size());
        HandleClose(file);
    }
    const std::string before = Received(0x90)[0];
    const std::string after = Received(0x90)[1];
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GE(after.size(), MISSION_MASK_BYTES);
    const size_t at = after.size() - MISSION_MASK_BYTES + mission / 8;
    EXPECT_EQ(uint8_t(before[at]), 0u);
    EXPECT_EQ(uint8_t(after[at]), 1u << (mission % 8));
}
