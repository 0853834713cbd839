// The "Game" frame driven by scripted client-state broadcasts: the screen
// sequence and the state answered, reconnect offers, connection errors,
// out-of-order reports, and the one automatic log-in.
#include "game/ui/store/store.h"
#include "game/ui/uilang.h"
#include "game/ui/uigame.h"

#include "base/rtl/file.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtltime.h"
#include "game/friend/friendui.h"
#include "game/mission/missiontravel.h"
#include "game/party/partycli.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actedit.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/ui.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uipregame.h"
#include "game/ui/uireconnect.h"
#include "game/ui/uiurl.h"
#include "game/mission/missionmsg.h"
#include "game/mission/missioncli.h"
#include "game/agentview/agentview.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "engine/controls/ctlbutton.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/map/map.h"
#include "tests/game/ui/uitest.h"
#include "tools/mapfile/mapfilelib.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The scripted pre-game: answers its page and records what it was told.
uint32_t s_uigameTestPage = UI_STATE_PREGAME_LOGIN;
std::vector<std::u16string> s_uigameTestAutoLogins;
std::vector<uint32_t> s_uigameTestPregameMessages;
std::vector<uintptr_t> s_uigameTestPageShown;
unsigned s_uigameTestLoadFinished;

int32_t UigameTestPregameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case UI_PREGAME_MSG_GET_STATE:
            *static_cast<uint32_t*>(out) = s_uigameTestPage;
            return 0;
        case UI_PREGAME_MSG_AUTO_LOGIN: {
            const auto* login = static_cast<const UiAutoLoginRec*>(msg);
            s_uigameTestAutoLogins.push_back(std::u16string(login->account) + u"|" +
                                             login->password + u"|" + login->securityCharacterName);
            return 0;
        }
        case UI_PREGAME_MSG_SHOW_PAGE:
            s_uigameTestPageShown.push_back(reinterpret_cast<uintptr_t>(msg));
            return 0;
        default:
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000) {
                s_uigameTestPregameMessages.push_back(hdr->msgId);
                return 0;
            }
            return FrameCallBaseProc(hdr, msg, out);
    }
}

std::vector<unsigned> s_uigameTestUrls;

// Stands for the root's confirmation: records the pages asked for.
int32_t UigameTestUrlProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == UI_MSG_OPEN_URL && msg) {
        s_uigameTestUrls.push_back(static_cast<const UiOpenUrlRec*>(msg)->urlId);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UigameTestLoadProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case UI_PREGAME_MSG_FINISH:
            ++s_uigameTestLoadFinished;
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

} // namespace

class UiGameTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_uigameTestPage = UI_STATE_PREGAME_LOGIN;
        s_uigameTestAutoLogins.clear();
        s_uigameTestPregameMessages.clear();
        s_uigameTestPageShown.clear();
        s_uigameTestLoadFinished = 0;
        m_pregameProc = UiScreenFind(UI_SCREEN_PREGAME);
        m_loadProc = UiScreenFind(UI_SCREEN_LOAD);
        UiScreenRegister(UI_SCREEN_PREGAME, UigameTestPregameProc);
        UiScreenRegister(UI_SCREEN_LOAD, UigameTestLoadProc);
        MainLoginRecord record = {};
        UiKeepLoginRecord(&record);
        UiContextCreate();
        MissionCliSetOffline(true);
    }

    void TearDown() override
    {
        if (m_game)
            FrameDestroy(m_game);
        Step();
        UiContextDestroy();
        *MissionCliGetContext() = MissionCliContext();
        MissionCliDeleteReconnect();
        MissionCliTakeRequests();
        MissionCliSetOffline(false);
        // The screens the later tests find are the program's own again.
        Restore(UI_SCREEN_PREGAME, m_pregameProc);
        Restore(UI_SCREEN_LOAD, m_loadProc);
        UiTest::TearDown();
    }

    void MakeGame()
    {
        m_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, UiGameProc, nullptr, u"Game");
        Step();
    }

    uint32_t Child(uint32_t code)
    {
        const uint32_t child = FrameGetChild(m_game, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }

    void NotifyFromPregame(uint32_t notifyId, uintptr_t param, uintptr_t data)
    {
        FrameNotifyParent(Child(CONTROL_PREGAME), notifyId, param, data);
    }

    // Plays a character from the character-select page.
    void Play(const uint8_t key[16])
    {
        UiPlayCharacterRec play = {};
        MemCopy(play.gameKey, key, 16);
        play.name = u"Ann Played";
        play.friendStatus = 4;
        NotifyFromPregame(UI_PREGAME_NOTIFY_PLAY, 0, reinterpret_cast<uintptr_t>(&play));
    }

    // The mission client keeps a reconnect record of the character's game
    // (as it does while the player is in a map).
    static void KeepReconnect(const uint8_t key[16])
    {
        MissionCliConnect connect;
        connect.reconnectable = 1;
        uint8_t record[MISSION_RECONNECT_BYTES];
        MissionCliReconnectBuild(connect, key, TimeGetMinutes(), record);
        unsigned error = 0;
        HFile file = FileOpenById(MISSION_RECONNECT_FILE_ID, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, record, sizeof(record));
        HandleClose(file);
    }

    // What the game server reported: the travel is over, the player is (or
    // was) connected, in an outpost of a district.
    static void Connected(uint32_t language, int territory, bool connected = true)
    {
        MissionCliContext* mission = MissionCliGetContext();
        mission->stateFlags = 0;
        mission->playerFlags = connected ? PLAYER_FLAG_CONNECTED : 0;
        mission->map = MISSION_MAP_OUTPOST;
        mission->districtLanguage = language;
        GcApiSetTerritory(territory);
    }

    static void Broadcast(uint32_t id, void* msg = nullptr)
    {
        FrameBroadcastMessage(id, msg, nullptr);
    }

    static void Restore(const char16_t* name, FrameProc proc)
    {
        UiScreenRegister(name, proc != UiScreenStandInProc ? proc : nullptr);
    }

    uint32_t m_game = 0;
    FrameProc m_pregameProc = nullptr;
    FrameProc m_loadProc = nullptr;
};

TEST_F(UiGameTest, TheScreensFollowPlayLoadMapAgentAndLeave)
{
    MakeGame();
    EXPECT_TRUE(Child(CONTROL_PREGAME));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    s_uigameTestPage = UI_STATE_PREGAME_CHAR_SELECT;
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);

    // Play: through the log-in server, with the travel wait.
    const uint8_t key[16] = {1, 2, 3};
    Play(key);
    EXPECT_TRUE(Child(CONTROL_TRAVEL_WAIT));
    EXPECT_FALSE(FrameIsEnabled(Child(CONTROL_PREGAME)));
    EXPECT_EQ(FriendGetPlayerStatus(), 1u); // 4 is sent as online
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "redirect 3 0 -3 0 -1\n");
    EXPECT_EQ(UiGameGetTravelDest().kind, UI_TRAVEL_BY_MAP);

    // The load screen replaces everything.
    uint32_t loadWords[3] = {7, 8, 9};
    Broadcast(MISSION_UI_MSG_CONNECT_START, loadWords);
    Step();
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
    EXPECT_FALSE(Child(CONTROL_PREGAME));
    EXPECT_FALSE(Child(CONTROL_TRAVEL_WAIT));
    Step();
    EXPECT_EQ(UiGameGetDownloadMode(), 3u);

    uint32_t mapHandle = 0;
    UiMapEnterRec enter = {u"map", 0, 0, 0, 0, 0, 0, &mapHandle};
    Broadcast(MISSION_UI_MSG_MAP_LOAD, &enter);
    EXPECT_EQ(UiGameGetDownloadMode(), 4u);
    EXPECT_TRUE(MapIsCreated()); // a map file that cannot be read gives the default map
    EXPECT_NE(mapHandle, 0u);

    // The controlled agent: the game view; the load screen is finished and
    // the outpost's district is kept.
    Connected(2, 3);
    KeepReconnect(key);
    Broadcast(UI_MSG_AGENT_REPORTED);
    Step();
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);
    EXPECT_TRUE(Child(CONTROL_GAME_VIEW));
    EXPECT_EQ(s_uigameTestLoadFinished, 1u);
    EXPECT_EQ(PrefGetValue(3), 2u);
    EXPECT_EQ(PrefGetValue(4), 3u);
    EXPECT_EQ(PrefGetValue(6), 3u);

    // Leaving to character select, then the map is left.
    UiGameLeavingRec leaving = {1, 1};
    Broadcast(UI_MSG_GAME_LEAVING, &leaving);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME_LEAVING);
    uint32_t reason = 0;
    Broadcast(MISSION_UI_MSG_CLOSED, &reason);
    Step();
    EXPECT_FALSE(Child(CONTROL_GAME_VIEW));
    EXPECT_FALSE(MapIsCreated());
    EXPECT_TRUE(Child(CONTROL_PREGAME));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_FALSE(Child(CONTROL_ERROR_17)); // reasons 0 and 1 show nothing

    // A map left for another reason shows it.
    Broadcast(MISSION_UI_MSG_CONNECT_START, loadWords);
    Broadcast(UI_MSG_AGENT_REPORTED);
    reason = 3;
    Broadcast(MISSION_UI_MSG_CLOSED, &reason);
    Step();
    EXPECT_TRUE(Child(CONTROL_ERROR_17));
}

// Account creation and the editor cover the pre-game: its page (the log-in
// dialog with the message of the day) is hidden while they are up and shown
// again when they end.
namespace {

std::vector<uint32_t> s_uigameTestSent;

void UigameTestOnSend(uint32_t, const void* data, unsigned bytes)
{
    uint32_t id = 0;
    if (bytes >= 4)
        MemCopy(&id, data, 4);
    s_uigameTestSent.push_back(id);
}

} // namespace

TEST_F(UiGameTest, TheMapsTheMissionClientLoadsAreCreatedAcknowledgedAndKept)
{
    // The map files are in the archive; each load is answered as created,
    // so the next map (or the same one again) loads from the archive.
    const uint32_t files[2] = {0x20010, 0x20011};
    for (uint32_t fileId : files) {
        unsigned error = 0;
        HFile file = FileOpenById(fileId, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, "map", 3);
        HandleClose(file);
    }
    MakeGame();
    s_uigameTestSent.clear();
    MissionCliSetSendObserver(UigameTestOnSend);
    MissionCliOnMapLoad(files[0], 10.0f, 20.0f, 0, 0, 0);
    MissionCliOnMapLoad(files[1], 10.0f, 20.0f, 0, 0, 0);
    MissionCliOnMapLoad(files[0], 10.0f, 20.0f, 0, 0, 0);
    MissionCliSetSendObserver(nullptr);
    EXPECT_TRUE(MapIsCreated());
    EXPECT_EQ(s_uigameTestSent, (std::vector<uint32_t>{0x8e, 0x8e, 0x8e}));
    for (uint32_t fileId : files) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(fileId, name);
        EXPECT_TRUE(FileExists(name)) << fileId;
    }
    MapDestroy();
}

namespace {

void UigameTestAgentNotify(const AgentNotify*) {}

void UigameTestAgentFactory(uint32_t, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = UigameTestAgentNotify;
}

void UigameTestAgentMsg(const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    for (const MsgRecvRow& row : AGENT_RECV_ROWS) {
        if (row.cmds[0] == id) {
            EXPECT_EQ(row.dispatch(record, nullptr), 1);
        }
    }
}

void UigameTestCreateAgent(uint32_t agent)
{
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = agent;
    m.agentDef = 8;
    m.dx = 1;
    m.facing = 1;
    m.moveSpeed = 1;
    m.boundingRadiusBits = std::bit_cast<uint32_t>(20.0f);
    m.teamRadiusBits = m.boundingRadiusBits;
    m.pointTime = AgentGetTime();
    m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
    UigameTestAgentMsg(&m);
}

} // namespace

// A map load while the last map's agents stand clears them before the agent
// worlds take the new map's size; moves that name them are dropped after.
TEST_F(UiGameTest, AnotherMapLoadClearsTheLastMapsAgents)
{
    const struct
    {
        uint32_t fileId;
        float side;
    } maps[2] = {{0x20012, 6144}, {0x20013, 24576}};
    for (const auto& map : maps) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(map.fileId, name);
        const MapBytes bytes = MapFileSample(MAP_STAGE_BLOAT, map.side, map.side, 3, name).Serialize();
        unsigned error = 0;
        HFile file = FileOpenById(map.fileId, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    MakeGame();
    AgentRegisterDef(8, UigameTestAgentFactory);
    for (unsigned load = 0; load < 3; ++load) {
        MissionCliOnMapLoad(maps[load % 2].fileId, 10.0f, 20.0f, 0, 0, 0);
        ASSERT_TRUE(MapIsCreated());
        EXPECT_FALSE(AgentIsValid(3)) << load;
        const AgentMsgMove move = {AGENT_MSG_MOVE, 3, 100.0f, 100.0f, 0, 0, 0};
        UigameTestAgentMsg(&move);
        UigameTestCreateAgent(3);
        EXPECT_TRUE(AgentIsValid(3)) << load;
    }
    AgentClearAll(true);
    MapDestroy();
}

TEST_F(UiGameTest, AccountScreensHideThePregamePageUntilTheyEnd)
{
    MakeGame();
    const struct
    {
        uint32_t notifyId, screen;
    } cases[] = {{UI_PREGAME_NOTIFY_CREATE_ACCOUNT, CONTROL_ACCOUNT_CREATE},
                 {8, CONTROL_ACCOUNT_CREATE},
                 {UI_PREGAME_NOTIFY_EDIT_ACCOUNT, CONTROL_ACCOUNT_EDIT},
                 {UI_PREGAME_NOTIFY_9, CONTROL_ACCOUNT_EDIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notifyId);
        s_uigameTestPageShown.clear();
        NotifyFromPregame(c.notifyId, 0, 0);
        Step();
        ASSERT_TRUE(Child(c.screen));
        EXPECT_EQ(s_uigameTestPageShown, std::vector<uintptr_t>{0});
        FrameNotifyParent(Child(c.screen),
                          c.screen == CONTROL_ACCOUNT_CREATE ? ACT_CREATE_NOTIFY_DONE
                                                             : ACT_EDIT_NOTIFY_DONE,
                          0, 0);
        Step();
        EXPECT_FALSE(Child(c.screen));
        EXPECT_EQ(s_uigameTestPageShown, (std::vector<uintptr_t>{0, 1}));
    }
    // The editor's content page asks for the web store.
    const uint32_t listener = FrameCreate(0, 0, 901, UigameTestUrlProc, nullptr, u"Urls");
    FrameRegisterMessage(listener, UI_MSG_OPEN_URL);
    s_uigameTestUrls.clear();
    NotifyFromPregame(UI_PREGAME_NOTIFY_EDIT_ACCOUNT, 0, 0);
    Step();
    FrameNotifyParent(Child(CONTROL_ACCOUNT_EDIT), ACT_EDIT_NOTIFY_STORE, 0, 0);
    EXPECT_EQ(s_uigameTestUrls, std::vector<unsigned>{UI_URL_WEB_STORE});
    EXPECT_TRUE(Child(CONTROL_ACCOUNT_EDIT)) << "the editor stays";
    FrameDestroy(listener);
}

// A log-in starts the account's preferences over from their defaults and
// the record the log-in brought (none here): a concise skill text offer left
// pending by the last account does not show for the next one.
TEST_F(UiGameTest, ALogInStartsTheAccountsPreferencesOver)
{
    MakeGame();
    const unsigned offerPending = 37;
    PrefSetFlag(offerPending, 1);
    GcLoginResult record = {};
    NotifyFromPregame(UI_PREGAME_NOTIFY_LOGGED_IN, 0, reinterpret_cast<uintptr_t>(&record));
    Step();
    EXPECT_EQ(PrefGetFlag(offerPending), 0);
    EXPECT_FALSE(Child(CONTROL_SKILL_TEXT_OFFER));
}

TEST_F(UiGameTest, LostConnectionsOfAKnownGameOfferAReconnect)
{
    MakeGame();
    const uint8_t key[16] = {9};
    Play(key);
    KeepReconnect(key);
    Connected(0, 0);
    Broadcast(MISSION_UI_MSG_CONNECT_START);
    Broadcast(UI_MSG_AGENT_REPORTED);
    Step();

    // The map left with reason 7 while the game is still known.
    uint32_t reason = 7;
    Broadcast(MISSION_UI_MSG_CLOSED, &reason);
    Step();
    EXPECT_TRUE(Child(CONTROL_RECONNECT));
    EXPECT_FALSE(Child(CONTROL_PREGAME));

    // Code 5 of a known game: a reconnect offer too.
    UiErrorRecord error = {};
    error.code = 5;
    Broadcast(MISSION_UI_MSG_CONNECT_RESULT, &error);
    Step();
    EXPECT_TRUE(Child(CONTROL_RECONNECT));
    EXPECT_FALSE(Child(CONTROL_ERROR_16));

    // Declined: the game is forgotten and the log-in page comes back; a
    // later error of code 5 shows the error dialog.
    FrameNotifyParent(Child(CONTROL_RECONNECT), UI_RECONNECT_NOTIFY_NO, 0, 0);
    Step();
    EXPECT_TRUE(Child(CONTROL_PREGAME));
    EXPECT_FALSE(MissionCliHasReconnect(key));
    Broadcast(MISSION_UI_MSG_CONNECT_RESULT, &error);
    Step();
    EXPECT_TRUE(Child(CONTROL_ERROR_16));

    // Code 0 only takes the travel wait down; code 1 logs out.
    Play(key);
    error.code = 0;
    Broadcast(MISSION_UI_MSG_CONNECT_RESULT, &error);
    Step();
    EXPECT_FALSE(Child(CONTROL_TRAVEL_WAIT));
    error.code = 1;
    Broadcast(MISSION_UI_MSG_CONNECT_RESULT, &error);
    Step();
    EXPECT_TRUE(Child(CONTROL_PREGAME));
    EXPECT_FALSE(Child(CONTROL_ERROR_16));
}

TEST_F(UiGameTest, ReportsOutOfOrderOrOutOfRangeAreLoggedAndDropped)
{
    MakeGame();
    // Character creation allowed without a play request, or outside its
    // preparation.
    Broadcast(MISSION_UI_MSG_CREATE_ALLOWED);
    NotifyFromPregame(UI_PREGAME_NOTIFY_PLAY_WAIT, 1, 0);
    EXPECT_TRUE(Child(CONTROL_PLAY_WAIT));
    s_uigameTestPage = UI_STATE_PREGAME_CHAR_SELECT;
    Broadcast(MISSION_UI_MSG_CREATE_ALLOWED);
    Step();
    EXPECT_FALSE(Child(CONTROL_CHAR_CREATE));
    EXPECT_EQ(Logged("Character creation allowed outside its preparation"), 1u);
    // ... and inside it: the creation screen.
    NotifyFromPregame(UI_PREGAME_NOTIFY_PLAY_WAIT, 1, 0);
    s_uigameTestPage = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    Broadcast(MISSION_UI_MSG_CREATE_ALLOWED);
    Step();
    EXPECT_TRUE(Child(CONTROL_CHAR_CREATE));
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);
    // A second allowance while creation runs changes nothing.
    const uint32_t create = Child(CONTROL_CHAR_CREATE);
    Broadcast(MISSION_UI_MSG_CREATE_ALLOWED);
    EXPECT_EQ(Child(CONTROL_CHAR_CREATE), create);
    FrameNotifyParent(create, CR_NOTIFY_CANCELLED, 0, 0);

    // The agent reported without a load screen: the game view comes anyway.
    Step();
    PrefSetValue(3, 5);
    Connected(18, 2, false); // a language out of range
    Broadcast(UI_MSG_AGENT_REPORTED);
    Step();
    EXPECT_TRUE(Child(CONTROL_GAME_VIEW));
    EXPECT_EQ(Logged("was received while there was no load screen"), 1u);
    EXPECT_EQ(Logged("out of range"), 1u);
    EXPECT_EQ(PrefGetValue(3), 5u);
    // Reported again: one view.
    const uint32_t view = Child(CONTROL_GAME_VIEW);
    Broadcast(AV_MSG_MARKER);
    Broadcast(UI_MSG_AGENT_REPORTED);
    EXPECT_EQ(Child(CONTROL_GAME_VIEW), view);

    // A territory out of range, and the international one.
    uint32_t reason = 0;
    Broadcast(MISSION_UI_MSG_CLOSED, &reason);
    Connected(1, 9, false);
    Broadcast(MISSION_UI_MSG_CONNECT_START);
    Broadcast(UI_MSG_AGENT_REPORTED);
    EXPECT_EQ(PrefGetValue(3), 5u);
    Broadcast(MISSION_UI_MSG_CLOSED, &reason);
    PrefSetValue(6, 4);
    Connected(1, -2, false);
    Broadcast(MISSION_UI_MSG_CONNECT_START);
    Broadcast(UI_MSG_AGENT_REPORTED);
    EXPECT_EQ(PrefGetValue(3), 1u);
    EXPECT_EQ(PrefGetValue(4), uint32_t(-2));
    EXPECT_EQ(PrefGetValue(6), 4u); // the last national district stays

    // Broadcasts without their records.
    Broadcast(MISSION_UI_MSG_CLOSED);
    Broadcast(MISSION_UI_MSG_CONNECT_RESULT);
    Broadcast(MISSION_UI_MSG_MAP_LOAD);
    Broadcast(MISSION_UI_MSG_TEXT);
    Step();
}

TEST_F(UiGameTest, TheStartupCredentialsServeOneAutomaticLogIn)
{
    MainLoginRecord record = {};
    StrCopy(record.email, u"ann@example.org", MAIN_EMAIL_CHARS);
    StrCopy(record.password, u"pa55word", MAIN_PASSWORD_CHARS);
    StrCopy(record.securityCharacterName, u"Ann Kept", MAIN_CHARACTER_CHARS);
    UiKeepLoginRecord(&record);
    MemWipe(&record, sizeof(record));
    MakeGame();
    ASSERT_EQ(s_uigameTestAutoLogins.size(), 1u);
    EXPECT_EQ(s_uigameTestAutoLogins[0], u"ann@example.org|pa55word|Ann Kept");
    // The UI's copy holds the account only.
    const MainLoginRecord* kept = UiGetLoginRecord();
    EXPECT_EQ(std::u16string(kept->email), u"ann@example.org");
    EXPECT_EQ(kept->password[0], 0);
    EXPECT_EQ(kept->securityCharacterName[0], 0);
    for (char16_t c : kept->password)
        ASSERT_EQ(c, 0);

    // After a log-out the log-in page comes back empty.
    UiGameLogout(m_game);
    Step();
    EXPECT_TRUE(Child(CONTROL_PREGAME));
    EXPECT_EQ(s_uigameTestAutoLogins.size(), 1u);
    EXPECT_EQ(FriendGetPlayerStatus(), 0u);
}

namespace {

// The scripted composite summary of the summary test.
UiCharacterSummary s_uigameTestSummary;
std::vector<uint32_t> s_uigameTestSummaryMaps;

bool UigameTestSummarySource(uint32_t map, bool, uint32_t, UiCharacterSummary* out)
{
    s_uigameTestSummaryMaps.push_back(map);
    *out = s_uigameTestSummary;
    return true;
}

} // namespace

TEST_F(UiGameTest, ASummaryWithABadProfessionOrItemIsDroppedAndNoMapSendsNone)
{
    UiGameSetSummarySource(UigameTestSummarySource);
    s_uigameTestSummaryMaps.clear();
    // Without a current map the summary of "the current map" is not asked.
    UiGameSendCharacterSummary(UI_MAP_NONE, 2, 0);
    EXPECT_TRUE(s_uigameTestSummaryMaps.empty());

    const uint32_t goodItems[2] = {5, 6}, badItems[2] = {5, 0};
    const uint8_t bytes[GC_CHAR_SUMMARY_BYTES + 1] = {};
    const struct
    {
        uint32_t profession;
        const uint32_t* items;
        unsigned byteCount;
        const char* logged;
    } cases[] = {
        {11, goodItems, 8, "profession invalid"},
        {3, badItems, 8, "item invalid"},
        {3, goodItems, GC_CHAR_SUMMARY_BYTES + 1, "not sent"},
    };
    for (const auto& c : cases) {
        s_uigameTestSummary = {c.profession, 2, c.items, u"Ann", c.byteCount, bytes};
        const unsigned before = Logged(c.logged);
        UiGameSendCharacterSummary(12, 0, 0);
        EXPECT_EQ(Logged(c.logged), before + 1) << c.logged;
    }
    EXPECT_EQ(s_uigameTestSummaryMaps, (std::vector<uint32_t>{12, 12, 12}));
    UiGameSetSummarySource(nullptr);
}

namespace {

bool UigameTestConnected()
{
    return true;
}

void UigameTestQuery(uint32_t, uint32_t, uint32_t) {}

} // namespace

TEST_F(UiGameTest, AnotherAccountStartsWithoutTheDistrictCounts)
{
    DistrictCountsEnv env = {};
    env.isAuthConnected = UigameTestConnected;
    env.sendQuery = UigameTestQuery;
    DistrictCountsSetEnv(env);
    DistrictCountsRequest(7, 2);
    EXPECT_NE(DistrictCountsGetStatus(7, 2), DISTRICT_COUNTS_NONE);
    const uint32_t sameKey[UI_ACCOUNT_KEY_WORDS] = {};
    UiContextSetAccount(sameKey);
    EXPECT_NE(DistrictCountsGetStatus(7, 2), DISTRICT_COUNTS_NONE);
    const uint32_t otherKey[UI_ACCOUNT_KEY_WORDS] = {1, 2, 3, 4};
    UiContextSetAccount(otherKey);
    EXPECT_EQ(DistrictCountsGetStatus(7, 2), DISTRICT_COUNTS_NONE);
    DistrictCountsSetEnv(DistrictCountsEnv{});
}

TEST_F(UiGameTest, TheDistrictSelectorsChoiceTravelsToThatDistrict)
{
    MakeGame();
    MissionCliTakeRequests();
    District district = {0, 2, 4, 3};
    Broadcast(UI_MSG_DISTRICT_TRAVEL, &district);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "redirect 3 0 2 3 4\n");
    EXPECT_EQ(UiGameGetTravelDest().kind, UI_TRAVEL_BY_MAP);
    EXPECT_EQ(UiGameGetTravelDest().district, 3u);
}

TEST_F(UiGameTest, TheWorldMapsHallAndReturnRequestsTravel)
{
    MakeGame();
    MissionCliTakeRequests();
    // A guild hall by its key.
    uint8_t key[16] = {};
    key[0] = 0xab;
    Broadcast(UI_MSG_TRAVEL_BY_KEY, key);
    EXPECT_EQ(UiGameGetTravelDest().kind, UI_TRAVEL_BY_KEY);
    EXPECT_EQ(UiGameGetTravelDest().key[0], 0xab);
    EXPECT_NE(std::string(MissionCliTakeRequests()), "");
    // Without a key nothing happens.
    Broadcast(UI_MSG_TRAVEL_BY_KEY, nullptr);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "");
    // The return.
    Broadcast(UI_MSG_TRAVEL_RETURN, nullptr);
    EXPECT_EQ(UiGameGetTravelDest().kind, UI_TRAVEL_RETURN);
    EXPECT_NE(std::string(MissionCliTakeRequests()), "");
}

TEST_F(UiGameTest, AnObserverGoesBackToItsOwnMapAndTheFixedMapIsTravelledTo)
{
    MakeGame();
    MissionCliTakeRequests();
    // No own map yet: leaving observer mode asks nothing.
    Broadcast(UI_MSG_TRAVEL_PLAYER_MAP, nullptr);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "");
    // Entered on map 100, then observing map 200: back to 100.
    ASSERT_TRUE(MissionCliOnMapEntry(5, 100, MISSION_MAP_OUTPOST, 3, 2, 0));
    ASSERT_TRUE(MissionCliOnMapEntry(5, 200, MISSION_MAP_GAME, 1, 0, 1));
    Broadcast(UI_MSG_TRAVEL_PLAYER_MAP, nullptr);
    EXPECT_EQ(UiGameGetTravelDest().kind, UI_TRAVEL_BY_MAP);
    EXPECT_EQ(UiGameGetTravelDest().map, 100u);
    EXPECT_NE(std::string(MissionCliTakeRequests()), "");
    Broadcast(UI_MSG_TRAVEL_FIXED_MAP, nullptr);
    EXPECT_EQ(UiGameGetTravelDest().kind, UI_TRAVEL_BY_MAP);
    EXPECT_EQ(UiGameGetTravelDest().map, UI_TRAVEL_FIXED_MAP);
    EXPECT_NE(std::string(MissionCliTakeRequests()), "");
}

// A play request the server never answers: the wait shows its dialog after
// three seconds, and its cancel gives the player the screens back.
TEST_F(UiGameTest, APlayWaitShowsItsCancelDialogAndTheCancelEndsTheWait)
{
    MakeGame();
    s_uigameTestPage = UI_STATE_PREGAME_CHAR_SELECT;
    MissionCliTakeRequests();
    NotifyFromPregame(UI_PREGAME_NOTIFY_PLAY_WAIT, 0, 0);
    const uint32_t wait = Child(CONTROL_PLAY_WAIT);
    ASSERT_TRUE(wait);
    EXPECT_FALSE(FrameIsEnabled(Child(CONTROL_PREGAME)));
    Step(2.5f);
    EXPECT_FALSE(FrameIsShown(wait)); // a short wait never shows it
    Step(1);
    EXPECT_TRUE(FrameIsShown(wait));

    const uint32_t cancel = FrameGetChild(wait, DLG_MSG_CHILD_BTN_2);
    ASSERT_TRUE(cancel);
    FrameNotifyParent(cancel, CTLBTN_NOTIFY_CLICKED, 0, 0);
    Step();
    EXPECT_FALSE(Child(CONTROL_PLAY_WAIT));
    EXPECT_TRUE(FrameIsEnabled(Child(CONTROL_PREGAME)));
    EXPECT_NE(std::string(MissionCliTakeRequests()).find("cancel"), std::string::npos);
}

// The select page's store notification opens the store over a disabled
// pre-game; the store's close gives the pre-game back.
TEST_F(UiGameTest, TheStoreCoversThePregameUntilItCloses)
{
    UiLanguageEnv env = {};
    env.getInstallTerritory = [] { return 0; };
    env.getAccountTerritory = [] { return 0u; };
    UiLanguageSetEnv(env);
    MakeGame();
    const uint32_t words[3] = {7, 0x10, 0};
    s_uigameTestPageShown.clear();
    NotifyFromPregame(UI_PREGAME_NOTIFY_STORE, 0, reinterpret_cast<uintptr_t>(words));
    Step();
    const uint32_t store = Child(CONTROL_STORE);
    ASSERT_TRUE(store);
    EXPECT_TRUE(FrameHasClass(store, StoreProc));
    EXPECT_FALSE(FrameIsEnabled(Child(CONTROL_PREGAME)));
    // It covers the whole "Game" frame, above the pre-game's scene.
    FramePoint storeSize{}, gameSize{};
    FrameGetGeometry(store, nullptr, &storeSize, nullptr, nullptr);
    FrameGetGeometry(m_game, nullptr, &gameSize, nullptr, nullptr);
    EXPECT_GT(gameSize.x, 0.0f);
    EXPECT_EQ(storeSize.x, gameSize.x);
    EXPECT_EQ(storeSize.y, gameSize.y);
    EXPECT_EQ(UiGetState(), UI_STATE_STORE);
    StoreCart* cart = StoreGetCart(store);
    ASSERT_TRUE(cart);
    EXPECT_EQ(cart->promoFlags, 0x10u);
    // A second notification opens no second store.
    NotifyFromPregame(UI_PREGAME_NOTIFY_STORE, 0, 0);
    EXPECT_EQ(Child(CONTROL_STORE), store);

    // Cancelling the wait for the server closes the store.
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NET_WAIT), DLG_NET_WAIT_NOTIFY_CANCEL, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(Child(CONTROL_PREGAME)));
    EXPECT_EQ(s_uigameTestPageShown, (std::vector<uintptr_t>{0, 1}));
    for (unsigned i = 0; i < 30; ++i)
        Step();
    EXPECT_FALSE(FrameIsValid(store)) << "destroyed when its fade ends";
    UiLanguageSetEnv(UiLanguageEnv{});
}

// A message the game shows stands in a box to acknowledge; a party's result
// asks a question with two answers.
TEST_F(UiGameTest, MessagesAndPartyResultsStandInTheirBoxes)
{
    MakeGame();
    Broadcast(MISSION_UI_MSG_TEXT, const_cast<char16_t*>(TextEncodeId(1272)));
    const uint32_t message = Child(CONTROL_MESSAGE);
    ASSERT_TRUE(message);
    EXPECT_TRUE(FrameGetChild(message, DLG_MSG_CHILD_BTN_5));
    EXPECT_FALSE(FrameGetChild(message, DLG_MSG_CHILD_BTN_6));

    PartyCliStatusRec result{0, TextEncodeId(1272)};
    Broadcast(PARTY_UI_MSG_RESULT, &result);
    Step();
    const uint32_t question = Child(CONTROL_QUESTION);
    ASSERT_TRUE(question);
    EXPECT_TRUE(FrameGetChild(question, DLG_MSG_CHILD_BTN_4));
    EXPECT_TRUE(FrameGetChild(question, DLG_MSG_CHILD_BTN_6));
    EXPECT_FALSE(FrameGetChild(question, DLG_MSG_CHILD_BTN_5));
}
