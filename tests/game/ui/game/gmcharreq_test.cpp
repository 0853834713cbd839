// The character client's requests of the game view and its walking input,
// read back from the game channel.
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliview.h"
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
    EXPECT_EQ(m_channel.Sent(2),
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
