// The mission client on its own: the game-type table, the map entry's
// checks, the reconnect record (its window and its CRC against zlib's), the
// configuration values and observable games, the hand-off and the network
// results as event 35 delivers them (requests stay off the network), and the
// order of the disconnect reset.
#include "game/const/constmission.h"
#include "game/mission/missionconfig.h"
#include "game/mission/missiontravel.h"
#include "base/os/win32/exe/exeaddr.h"
#include "tests/game/ui/uiprefenv.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CBroadcast
{
    uint32_t id;
    std::vector<uint32_t> words;
};
std::vector<CBroadcast> s_broadcasts;
std::vector<std::string> s_resetSteps;

void MissionTestOnUi(uint32_t msgId, const void* data, unsigned bytes)
{
    CBroadcast b{msgId, std::vector<uint32_t>(bytes / 4)};
    if (bytes >= 4)
        std::memcpy(b.words.data(), data, b.words.size() * 4);
    s_broadcasts.push_back(b);
}

class MissionCliTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        s_broadcasts.clear();
        s_resetSteps.clear();
        MissionCliSetUiObserver(MissionTestOnUi);
        MissionCliSetResetObserver([](const char* step) { s_resetSteps.push_back(step); });
        MissionCliSetOffline(true);
        MissionCliRegisterEvents();
        MissionCliTakeRequests();
    }
    void TearDown() override
    {
        MissionCliShutdown();
        MissionCliSetOffline(false);
        MissionCliSetUiObserver(nullptr);
        MissionCliSetResetObserver(nullptr);
        m_env.TearDown();
    }

    // Event 35 as the network client posts it: {sender, kind, bytes, payload}.
    void Post(uint32_t kind, const std::vector<uint32_t>& payload)
    {
        EventPostMessage(m_env.Context(), 0, kind, payload.data(), unsigned(payload.size() * 4));
        EventContextStep(m_env.Context(), ExeTimeGetMs());
    }

    unsigned Broadcasts(uint32_t id) const
    {
        unsigned n = 0;
        for (const CBroadcast& b : s_broadcasts)
            n += b.id == id;
        return n;
    }

    CUiPrefEnv m_env;
};

// The first mission of a mission type, or MISSIONS when none has it.
uint32_t MissionOfType(uint32_t type)
{
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->mapType == type)
            return id;
    return MISSIONS;
}

} // namespace

TEST(MissionCliGameType, FollowsTheTableBySingleAndPartyMode)
{
    // {mission type, game type alone, game type in a party}; 17 is none.
    const uint32_t cases[][3] = {
        {0, 5, 6},    {1, 5, 6},    {2, 17, 1},   {3, 17, 10}, {4, 2, 17},  {5, 3, 4},
        {6, 5, 6},    {7, 5, 6},    {8, 3, 4},    {9, 3, 4},   {10, 3, 17}, {11, 3, 4},
        {12, 7, 8},   {13, 0, 17},  {14, 17, 1},  {15, 5, 17}, {16, 17, 6}, {18, 17, 1},
        {19, 15, 17}, {20, 17, 16}, {17, 17, 17},
    };
    unsigned tested = 0;
    for (const auto& c : cases) {
        const uint32_t mission = MissionOfType(c[0]);
        if (mission == MISSIONS)
            continue;
        ++tested;
        EXPECT_EQ(MissionCliGetGameType(mission, 0), c[1]) << "type " << c[0];
        EXPECT_EQ(MissionCliGetGameType(mission, 7), c[2]) << "type " << c[0];
    }
    EXPECT_GE(tested, 10u);
    EXPECT_EQ(MissionCliGetGameType(MISSIONS, 0), GAME_TYPES);
}

TEST(MissionCliReconnectRecord, IsValidForTenMinutesWithItsCrc)
{
    MissionCliConnect connect;
    connect.gameType = 0x23;
    connect.mapId = 120;
    connect.reconnectable = 1;
    for (unsigned i = 0; i < MISSION_HANDOFF_BYTES; ++i)
        connect.handoff[i] = uint8_t(i + 1);
    connect.connectValue = 9;
    connect.connectFlag = 1;
    const uint8_t key[16] = {7, 6, 5};
    const uint32_t m = 13000000;
    uint8_t record[MISSION_RECONNECT_BYTES];
    MissionCliReconnectBuild(connect, key, m, record);

    // The CRC-32 of bytes 0..68, as zlib computes it, little-endian at 69.
    const uint32_t crc = uint32_t(crc32(0, record, 69));
    EXPECT_EQ(record[69] | record[70] << 8 | record[71] << 16 | uint32_t(record[72]) << 24, crc);
    EXPECT_EQ(record[0], 1u);

    // Minutes m .. m + 10 are valid; m + 11 and a clock run backwards not.
    const struct
    {
        uint32_t now;
        bool valid;
    } window[] = {{m, true}, {m + 10, true}, {m + 11, false}, {m - 1, false}};
    for (const auto& w : window)
        EXPECT_EQ(MissionCliReconnectCheck(record, sizeof(record), w.now, nullptr, nullptr),
                  w.valid)
            << w.now - m;

    MissionCliConnect back;
    uint8_t backKey[16];
    ASSERT_TRUE(MissionCliReconnectCheck(record, sizeof(record), m + 3, &back, backKey));
    EXPECT_EQ(back.gameType, 0x23u);
    EXPECT_EQ(back.mapId, 120u);
    EXPECT_EQ(back.connectValue, 9u);
    EXPECT_EQ(back.connectFlag, 1u);
    EXPECT_EQ(std::memcmp(back.handoff, connect.handoff, MISSION_HANDOFF_BYTES), 0);
    EXPECT_EQ(std::memcmp(backKey, key, 16), 0);

    // A changed byte, another version or another length: not valid.
    uint8_t bad[MISSION_RECONNECT_BYTES];
    std::memcpy(bad, record, sizeof(bad));
    bad[30] ^= 1;
    EXPECT_FALSE(MissionCliReconnectCheck(bad, sizeof(bad), m, nullptr, nullptr));
    std::memcpy(bad, record, sizeof(bad));
    bad[0] = 2;
    const uint32_t fixed = uint32_t(crc32(0, bad, 69));
    std::memcpy(bad + 69, &fixed, 4);
    EXPECT_FALSE(MissionCliReconnectCheck(bad, sizeof(bad), m, nullptr, nullptr));
    EXPECT_FALSE(MissionCliReconnectCheck(record, sizeof(record) - 1, m, nullptr, nullptr));
}

TEST_F(MissionCliTest, MapEntriesKeepThePlayersMapWhileObservingAndDropBadMaps)
{
    ASSERT_TRUE(MissionCliOnMapEntry(5, 100, MISSION_MAP_OUTPOST, 3, 2, 0));
    EXPECT_EQ(MissionCliGetPlayerMapId(), 100u);
    EXPECT_EQ(MissionCliGetDistrict(), 3);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 2u);
    ASSERT_TRUE(MissionCliOnMapEntry(5, 200, MISSION_MAP_GAME, 1, 0, 1));
    EXPECT_TRUE(MissionCliIsObserver());
    EXPECT_EQ(MissionCliGetMapId(), 200u);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetPlayerMapId(), 100u);
    EXPECT_EQ(MissionCliGetContext()->playerMap, MISSION_MAP_OUTPOST);

    // A map id or kind out of range changes nothing.
    EXPECT_FALSE(MissionCliOnMapEntry(6, MISSIONS, MISSION_MAP_OUTPOST, 1, 0, 0));
    EXPECT_FALSE(MissionCliOnMapEntry(6, 10, MISSION_MAPS, 1, 0, 0));
    EXPECT_EQ(MissionCliGetMapId(), 200u);
    EXPECT_EQ(MissionCliGetPlayerId(), 5u);

    // An instance entry out of range loads nothing.
    MissionCliOnInstanceEntry(6, 900, 0, 1, 0, 0, 0x10000, 0, 0, 0, 0, u"Ann", 0);
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_MAP_LOAD), 0u);
    EXPECT_EQ(MissionCliGetMapId(), 200u);

    EXPECT_FLOAT_EQ(MissionCliFacingToAngle(0), 0.0f);
    EXPECT_FLOAT_EQ(MissionCliFacingToAngle(255), 2 * 3.1415927f);
}

TEST_F(MissionCliTest, ConfigurationValuesAreReadByNameAndCapped)
{
    EXPECT_EQ(MissionCliPropGet("MsgQueueFlushMs", 16), 16);
    MissionCliPropSet(u"MsgQueueFlushMs", 40);
    MissionCliPropSet(u"MsgQueueFlushMs", 25);
    EXPECT_EQ(MissionCliPropGet("MsgQueueFlushMs", 16), 25);
    for (unsigned i = 0; i < MISSION_CONFIG_NAMES_MAX + 5; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string name = u"name" + std::u16string(digits.begin(), digits.end());
        MissionCliPropSet(name.c_str(), int32_t(i));
    }
    EXPECT_EQ(MissionCliGetContext()->config.values.size(), MISSION_CONFIG_NAMES_MAX);
    // A known name still takes its new value.
    MissionCliPropSet(u"MsgQueueFlushMs", 30);
    EXPECT_EQ(MissionCliPropGet("MsgQueueFlushMs", 16), 30);
    // The values outlive the connection.
    MissionCliResetContext();
    EXPECT_EQ(MissionCliPropGet("MsgQueueFlushMs", 16), 30);
}

TEST_F(MissionCliTest, ObservableGamesShowOnceTheListIsClosed)
{
    const uint32_t bytes[3] = {1, 2, 3};
    MissionCliObserveTeamIn teams[2] = {{3, 4, {1, 2, 3, 4, 5, 6, 7}, u"Red"}, {0, 5, {}, u"Blue"}};
    MissionCliObserveOnGame(11, 100, 12, bytes, 2, teams);
    MissionCliObserveOnGame(12, 101, 3, bytes, 1, teams);
    EXPECT_EQ(MissionCliObserveCount(), 0u);
    EXPECT_EQ(MissionCliObserveGetGame(11), nullptr);
    MissionCliObserveOnComplete();
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_OBSERVE_LIST), 1u);
    ASSERT_EQ(MissionCliObserveCount(), 2u);
    EXPECT_EQ(*MissionCliObserveGetAt(1), 12u);
    const MissionCliObserveTable& table = MissionCliGetContext()->observeTable;
    const MissionCliObservedGame* two = table.shown[0].get();
    EXPECT_EQ(MissionCliObserveGetGame(11), &two->gameKey);
    EXPECT_EQ(two->teams[0].hasEmblem, 1u);
    EXPECT_EQ(two->teams[0].bit0, 1u);
    EXPECT_EQ(std::u16string(two->teams[1].name), u"Blue");
    const MissionCliObservedGame* one = table.shown[1].get();
    EXPECT_EQ(one->teams[1].name, nullptr);
    EXPECT_EQ(one->teams[1].colour, 0u);

    // A refresh asks once; again within 15 seconds only re-announces.
    MissionCliObserveRefresh();
    const uint32_t asked = MissionCliGetContext()->observeRefreshTime;
    EXPECT_NE(asked, 0u);
    MissionCliObserveRefresh();
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_OBSERVE_LIST), 2u);
    EXPECT_EQ(MissionCliGetContext()->observeRefreshTime, asked);

    // At most so many games wait for the close.
    for (unsigned i = 0; i < MISSION_OBSERVE_GAMES_MAX + 3; ++i)
        MissionCliObserveOnGame(100 + i, 1, 1, bytes, 0, nullptr);
    MissionCliObserveOnComplete();
    EXPECT_EQ(MissionCliObserveCount(), MISSION_OBSERVE_GAMES_MAX);
}

TEST_F(MissionCliTest, AnObserveRequestIsAnsweredOnceByTheServersNextMove)
{
    const uint32_t bytes[3] = {1, 2, 3};
    MissionCliObserveOnGame(11, 100, 12, bytes, 0, nullptr);
    MissionCliObserveOnComplete();
    // Nothing waits: a map entry answers nothing.
    MissionCliOnMapEntry(1, 100, MISSION_MAP_OUTPOST, 1, 0, 0);
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_OBSERVE_ANSWERED), 0u);
    // The request is answered by the map entry that follows, or by an
    // error redirect, and only once.
    MissionCliObserveGame(11);
    MissionCliOnMapEntry(1, 100, MISSION_MAP_GAME, 1, 0, 1);
    MissionCliOnMapEntry(1, 100, MISSION_MAP_GAME, 1, 0, 1);
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_OBSERVE_ANSWERED), 1u);
    MissionCliObserveGame(11);
    MissionCliOnErrorRedirect(MISSIONS + 3); // out of range, but an answer
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_OBSERVE_ANSWERED), 2u);
    // The disconnect reset forgets a request that waits.
    MissionCliObserveOnGame(11, 100, 12, bytes, 0, nullptr);
    MissionCliObserveOnComplete();
    MissionCliObserveGame(11);
    MissionCliResetContext();
    MissionCliOnMapEntry(1, 100, MISSION_MAP_GAME, 1, 0, 0);
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_OBSERVE_ANSWERED), 2u);
}

TEST_F(MissionCliTest, AHandOffDuringAConnectWaitsForTheFirstAnswer)
{
    ExeAddr first = {}, second = {};
    ExeAddrSet(&first, 0x7F000004, 6112);
    ExeAddrSet(&second, 0x7F000005, 6112);
    // A territory the log-in client does not know drops the hand-off.
    MissionCliOnHandoff(reinterpret_cast<const uint8_t*>(&first), 4, 9, 100, 0, 1);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "");

    MissionCliOnHandoff(reinterpret_cast<const uint8_t*>(&first), 4, -3, 100, 0, 1);
    EXPECT_TRUE(MissionCliIsBusy());
    MissionCliOnHandoff(reinterpret_cast<const uint8_t*>(&second), 5, -3, 101, 1, 2);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "connect 4 100\n");
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_CONNECT_START), 1u);

    // The first answer (a failure) is still announced, then the second
    // connect starts.
    Post(30, {5, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(Broadcasts(MISSION_UI_MSG_CONNECT_RESULT), 1u);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "connect 5 101\n");
    EXPECT_EQ(s_broadcasts.back().id, MISSION_UI_MSG_CONNECT_START);
    EXPECT_EQ(s_broadcasts.back().words, (std::vector<uint32_t>{101, 0, 1}));
    uint8_t handoff[MISSION_HANDOFF_BYTES];
    MissionCliGetConnectHandoff(handoff);
    EXPECT_EQ(std::memcmp(handoff, &second, sizeof(handoff)), 0);
    EXPECT_FALSE(MissionCliGetContext()->stateFlags & MISSION_STATE_CONNECT_PENDING);
}

// A hand-off or a play answer to a map the client has none of ("no map" and
// beyond, up to a 32-bit id) ends in a travel error, and nothing connects.
TEST_F(MissionCliTest, AConnectToAMapThatDoesNotExistIsRefused)
{
    ExeAddr address = {};
    ExeAddrSet(&address, 0x7F000004, 6112);
    MissionCliOnHandoff(reinterpret_cast<const uint8_t*>(&address), 4, -3, MISSIONS, 0, 1);
    MissionCliOnHandoff(reinterpret_cast<const uint8_t*>(&address), 4, -3, 0xFFFF, 0, 1);
    std::vector<uint32_t> answer(21, 0);
    answer[1] = 4;
    answer[2] = 0x80000001;
    Post(29, answer);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "");
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_CONNECT_START), 0u);
    ASSERT_EQ(Broadcasts(MISSION_UI_MSG_CONNECT_RESULT), 3u);
    for (const CBroadcast& b : s_broadcasts) {
        if (b.id == MISSION_UI_MSG_CONNECT_RESULT) {
            EXPECT_EQ(b.words[0], MISSION_CONNECT_REFUSED);
        }
    }
    EXPECT_FALSE(MissionCliIsBusy());
    // The map table has no row past its end.
    EXPECT_EQ(ConstMissionGetClientData(MISSIONS), nullptr);
    EXPECT_NE(ConstMissionGetClientData(MISSIONS - 1), nullptr);
}

TEST_F(MissionCliTest, TravelAnswersRetriesAndErrorRedirects)
{
    // An error redirect to a mission without a game type, or out of range,
    // is logged and ignored.
    MissionCliOnErrorRedirect(MISSIONS);
    const uint32_t none = MissionOfType(17);
    if (none != MISSIONS)
        MissionCliOnErrorRedirect(none);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "");
    const uint32_t party = MissionOfType(2);
    ASSERT_NE(party, MISSIONS);
    MissionCliOnErrorRedirect(party);
    const std::string redirect = "redirect 1 " + std::to_string(party) + " -3 0 -1\n";
    EXPECT_EQ(std::string(MissionCliTakeRequests()), redirect);
    MissionCliTravelRetry();
    EXPECT_EQ(std::string(MissionCliTakeRequests()), redirect);

    // Result 20 after a redirect falls back to the default redirect; result
    // 1 is silent; any other is announced.
    std::vector<uint32_t> answer(21, 0);
    answer[0] = 20;
    Post(29, answer);
    EXPECT_EQ(std::string(MissionCliTakeRequests()), "redirect 1 0 -3 0 -1\n");
    answer[0] = 1;
    Post(29, answer);
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_CONNECT_RESULT), 0u);
    answer[0] = 8;
    answer[3] = 4;
    Post(29, answer);
    ASSERT_EQ(Broadcasts(MISSION_UI_MSG_CONNECT_RESULT), 1u);
    EXPECT_EQ(s_broadcasts.back().words[0], 8u);
    EXPECT_EQ(s_broadcasts.back().words[7], 4u);
    EXPECT_FALSE(MissionCliIsBusy());
}

TEST_F(MissionCliTest, TheDisconnectResetRunsItsStepsInOrder)
{
    // Not connected: the close is announced, nothing is reset.
    Post(31, {1});
    EXPECT_EQ(Broadcasts(MISSION_UI_MSG_CLOSED), 1u);
    EXPECT_TRUE(s_resetSteps.empty());

    MissionCliContext* context = MissionCliGetContext();
    ASSERT_TRUE(MissionCliOnMapEntry(5, 100, MISSION_MAP_OUTPOST, 3, 2, 0));
    context->playerFlags |= PLAYER_FLAG_CONNECTED | PLAYER_FLAG_GAME_MASTER;
    MissionCliSetCharName(u"Ann");
    Post(31, {7});
    EXPECT_EQ(s_resetSteps,
              (std::vector<std::string>{"content", "mission", "account", "cinematic", "comm",
                                        "party", "character", "item", "guild", "trade"}));
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_FALSE(MissionCliIsGameMaster());
    EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
    EXPECT_EQ(MissionCliGetDistrict(), -1);
    EXPECT_EQ(std::u16string(MissionCliGetCharName()), u"");
    // The player's own map stays.
    EXPECT_EQ(MissionCliGetPlayerMapId(), 100u);
}
