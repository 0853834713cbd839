// The agent status dot: which icons show for an agent's status bits and
// combo state, and how they pack against the strip's right edge.
#include "game/ui/game/hud/gmstatusdot.h"

#include "tests/game/ui/game/gmmsgtest.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/agentview/agentview.h"

class GmStatusDotTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        AvCreateChar(AGENT, 0x30000000 + PLAYER);
        m_dot = FrameCreate(m_listener, 0, 5, AgentStatusDotProc, nullptr, u"StatusDot");
        FrameSendMessage(m_dot, AGENT_STATUS_DOT_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(AGENT)), nullptr);
    }
    void TearDown() override
    {
        FrameDestroy(m_dot);
        GmMsgTest::TearDown();
    }
    void Flags(uint32_t agent, uint32_t flags, uint32_t changed)
    {
        uint32_t rec[3] = {agent, flags, changed};
        FrameBroadcastMessage(AV_MSG_CHAR_STATUS, rec, nullptr);
    }
    void Combo(uint32_t agent, uint32_t state)
    {
        uint32_t rec[2] = {agent, state};
        FrameBroadcastMessage(AV_MSG_STATUS_DOT, rec, nullptr);
    }
    bool ChildShown(uint32_t code)
    {
        const uint32_t child = FrameGetChild(m_dot, code);
        return child && FrameIsShown(child);
    }
    // The rectangle of a child after laying the strip out at w x h.
    FramePoint Origin(uint32_t code, float w, float h, FramePoint* size)
    {
        FrameSetRect(m_dot, FramePoint{0, 0}, FramePoint{w, h});
        Step();
        FramePoint pos{};
        FrameGetGeometry(FrameGetChild(m_dot, code), &pos, size, nullptr, nullptr);
        return pos;
    }
    FramePoint Measure(float w, float h)
    {
        return FrameMeasure(m_dot, FramePoint{w, h});
    }
    uint32_t m_dot = 0;
};

TEST_F(GmStatusDotTest, DotsFollowTheirBitsAndPackRightward)
{
    Flags(AGENT, 0x2 | 0x8000, AGENT_STATUS_DOT_MASK);
    EXPECT_FALSE(ChildShown(1));
    EXPECT_TRUE(ChildShown(2));
    EXPECT_FALSE(ChildShown(3));
    EXPECT_TRUE(ChildShown(4));
    FramePoint size{};
    // Height 30: 16 x 16 icons at y 7; dot 2 at the right edge, dot 4 left of it.
    FramePoint pos = Origin(2, 100, 30, &size);
    EXPECT_FLOAT_EQ(pos.x, 84);
    EXPECT_FLOAT_EQ(pos.y, 7);
    EXPECT_FLOAT_EQ(size.x, 16);
    EXPECT_FLOAT_EQ(Origin(4, 100, 30, &size).x, 68);
    // Height 10: 10 x 10 icons at y 0.
    pos = Origin(2, 100, 10, &size);
    EXPECT_FLOAT_EQ(pos.x, 90);
    EXPECT_FLOAT_EQ(pos.y, 0);
    EXPECT_FLOAT_EQ(size.y, 10);
    EXPECT_FLOAT_EQ(Measure(100, 30).x, 32);

    // A change outside the mask, or of another agent, leaves the dots.
    Flags(AGENT, 0x80, 0x1);
    EXPECT_FALSE(ChildShown(1));
    Flags(AGENT + 1, 0x80, 0x80);
    EXPECT_FALSE(ChildShown(1));
}

TEST_F(GmStatusDotTest, ComboShowsRightmostAndUnknownStatesHideIt)
{
    Combo(AGENT, 2);
    EXPECT_TRUE(ChildShown(AGENT_STATUS_DOT_CHILD_COMBO));
    FramePoint size{};
    EXPECT_FLOAT_EQ(Origin(AGENT_STATUS_DOT_CHILD_COMBO, 100, 16, &size).x, 84);
    // Another agent's combo hides this strip's image.
    Combo(AGENT + 1, 1);
    EXPECT_FALSE(ChildShown(AGENT_STATUS_DOT_CHILD_COMBO));
    Combo(AGENT, 3);
    EXPECT_TRUE(ChildShown(AGENT_STATUS_DOT_CHILD_COMBO));
    // A state with no image is logged and hides the image.
    Combo(AGENT, 7);
    EXPECT_FALSE(ChildShown(AGENT_STATUS_DOT_CHILD_COMBO));
    EXPECT_EQ(Logged("Combo state 7 has no image"), 1u);
    // Binding no agent hides everything.
    Flags(AGENT, 0x8882, 0x8882);
    FrameSendMessage(m_dot, AGENT_STATUS_DOT_MSG_SET_AGENT, nullptr, nullptr);
    EXPECT_FLOAT_EQ(Measure(100, 16).x, 0);
}
