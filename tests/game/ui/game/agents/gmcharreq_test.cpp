// The character client's requests of the game view and its walking input,
// read back from the game channel.
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliview.h"
#include "engine/map/locations/locations.h"
#include "engine/map/map.h"
#include "game/ui/game/dev/gmdev.h"
#include "tests/game/ui/game/gmmsgtest.h"

class GmCharReqTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
    }
    void TearDown() override
    {
        if (m_controlled) {
            AgentTimerCancel(m_controlled);
            CharCliContextGet()->playerControlledChar = nullptr;
            delete m_controlled;
        }
        GmMsgTest::TearDown();
    }
    // The controlled character of the character client over the agent.
    CharCliChar* Control()
    {
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContextGet()->playerControlledChar = m_controlled;
        CharCliContextGet()->lastSentPos = AGENT_INVALID_POSITION;
        return m_controlled;
    }
    CharCliChar* m_controlled = nullptr;
};

TEST_F(GmCharReqTest, RequestsGoOutAsTheirMessages)
{
    CharCliDropItem(5);
    CharCliDropItemCount(5, 3);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x2a, 5, 1}, {0x2a, 5, 3}}));
    CharCliDropGold(50);
    CharCliSelectPartyPlayer(PLAYER + 1);
    CharCliSelectPartyAgent(AGENT + 1);
    EXPECT_EQ(m_channel.Sent(),
              (GmChanTest::Records{{0x2d, 50}, {0x42, PLAYER + 1}, {0x40, AGENT + 1}}));
    // A count beyond one byte is refused, not cut.
    EXPECT_NE(CharCliDropItemCount(5, 300), 0);
    EXPECT_EQ(Logged("Dropping 300 of item 5"), 1u);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GmCharReqTest, CancelAndStopNeedALivingControlledCharacter)
{
    EXPECT_NE(CharCliCancelAction(), 0);
    EXPECT_NE(CharCliRequestTrade(AGENT + 1), 0);
    CharCliWalkStop();
    EXPECT_TRUE(Sent().empty());

    Control();
    EXPECT_EQ(CharCliCancelAction(), 0);
    const auto cancel = Sent();
    ASSERT_EQ(cancel.size(), 2u); // the cancel, then the position
    EXPECT_EQ(cancel[0][0], 0x26u);
    EXPECT_EQ(cancel[1][0], 0x45u);
    // The stop reports the position only when it changed since.
    CharCliContextGet()->lastSentPos = AGENT_INVALID_POSITION;
    CharCliWalkStop();
    ASSERT_EQ(Sent().size(), 1u);
    CharCliWalkStop();
    EXPECT_TRUE(Sent().empty());

    // A dead character is not turned.
    const float north[2] = {0, 1};
    CharCliSetFacing(north);
    float facing[2];
    CharCliGetFacing(facing);
    EXPECT_FLOAT_EQ(facing[1], 1.0f);
    m_controlled->m_status |= CHAR_STATUS_DEAD;
    const float east[2] = {1, 0};
    CharCliSetFacing(east);
    CharCliGetFacing(facing);
    EXPECT_FLOAT_EQ(facing[1], 1.0f);
    EXPECT_FALSE(CharCliIsMoveLocked());
}

// A game master's Control+Shift with keys 26 and 27 steps through the map's
// developer marker list, wrapping both ways, and walks the character to the
// marker; without markers (or without a map) the keys do nothing.
TEST_F(GmCharReqTest, DeveloperKeysWalkThroughTheMapsMarkers)
{
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    Create();
    Control();
    Sent();
    const FrameKeyRec down{26, 0, GM_DEV_MODIFIERS}, up{27, 0, GM_DEV_MODIFIERS};
    auto press = [](const FrameKeyRec& key) {
        FrameOnKeyDown(key);
        FrameOnKeyUp(key);
    };
    press(up);
    EXPECT_TRUE(Sent().empty()); // no map

    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    press(up);
    EXPECT_TRUE(Sent().empty()); // no markers
    TArray<MapLocation>& markers = MapGetCurrent()->locations->lists[GM_WALK_DEV_MARKER_LIST];
    markers.Push({100, 200, 0, 0});
    markers.Push({-300, 400, 0, 0});
    markers.Push({500, -600, 0, 0});
    auto moveTo = [](float x, float y) {
        return std::vector<uint32_t>{CHAR_MSG_MOVE_TO_POINT, std::bit_cast<uint32_t>(x),
                                     std::bit_cast<uint32_t>(y), 0}; // on plane 0
    };
    press(up);
    press(up);
    press(up);
    press(down);
    press(down);
    EXPECT_EQ(Sent(), (GmChanTest::Records{moveTo(-300, 400), moveTo(500, -600), moveTo(100, 200),
                                           moveTo(500, -600), moveTo(-300, 400)}));
    // Only with Control and Shift.
    press(FrameKeyRec{27, 0, 0});
    EXPECT_TRUE(Sent().empty());
    MapDestroy();
}
