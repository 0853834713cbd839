// The agent doll in the game view's test world: its renderer follows the
// agent (shown with one, untouched when the same agent is set again,
// hidden with none), and the borders go to their overlay.
#include "game/ui/game/gmagentdoll.h"
#include "game/ui/game/gmdoll.h"
#include "tests/game/ui/game/gmmsgtest.h"

namespace {

class GmAgentDollTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        m_doll = FrameCreate(0, AGENT_DOLL_STYLE_HIGHLIGHT | AGENT_DOLL_STYLE_TOOLTIP, 906,
                             AgentDollProc, nullptr, u"Doll");
        FrameSetRect(m_doll, FramePoint{100, 100}, FramePoint{80, 120});
    }
    void TearDown() override
    {
        FrameDestroy(m_doll);
        GmMsgTest::TearDown();
    }
    uint32_t Renderer() const { return FrameGetChild(m_doll, AGENT_DOLL_CHILD_RENDERER); }
    uint32_t m_doll = 0;
};

TEST_F(GmAgentDollTest, TheRendererFollowsTheAgent)
{
    AddAgents();
    ASSERT_TRUE(Renderer());
    EXPECT_TRUE(FrameGetChild(m_doll, AGENT_DOLL_CHILD_HIGHLIGHT));
    EXPECT_FALSE(FrameIsShown(Renderer())); // nothing to show yet
    AgentDollSetAgent(m_doll, AGENT + 1);
    EXPECT_EQ(AgentDollGetAgent(m_doll), AGENT + 1);
    EXPECT_TRUE(FrameIsShown(Renderer()));

    // The same agent again changes nothing: what the renderer shows stays.
    const GmDollEquip equip = {77, 0, 0};
    FrameSendMessage(Renderer(), GM_DOLL_MSG_EQUIP, const_cast<GmDollEquip*>(&equip),
                     reinterpret_cast<void*>(uintptr_t(3)));
    GmDollState state = {};
    ASSERT_TRUE(GmDollGetState(Renderer(), &state));
    const uint32_t shown = state.items[3];
    AgentDollSetAgent(m_doll, AGENT + 1);
    ASSERT_TRUE(GmDollGetState(Renderer(), &state));
    EXPECT_EQ(state.items[3], shown);
    // Another agent starts from empty equipment slots.
    AgentDollSetAgent(m_doll, AGENT);
    ASSERT_TRUE(GmDollGetState(Renderer(), &state));
    EXPECT_EQ(state.items[3], 0u);

    // The figure is not covered by the frame system's placeholder background.
    Step();
    unsigned count = 0;
    FrContentGetLayer(FrameLookup(m_doll), 0, &count);
    EXPECT_EQ(count, 0u);
    FrContentGetLayer(FrameLookup(FrameGetChild(m_doll, AGENT_DOLL_CHILD_HIGHLIGHT)), 0, &count);
    EXPECT_EQ(count, 0u);

    // None hides the figure and takes its tooltip.
    AgentDollSetAgent(m_doll, 0);
    EXPECT_FALSE(FrameIsShown(Renderer()));
    EXPECT_FALSE(FrameHasTooltip(Renderer()));
}

TEST_F(GmAgentDollTest, TheBordersGoToTheirOverlayMadeOnFirstUse)
{
    EXPECT_FALSE(FrameGetChild(m_doll, AGENT_DOLL_CHILD_BORDERS));
    FrameSendMessage(m_doll, AGENT_DOLL_MSG_SELECT_BORDER, reinterpret_cast<void*>(1), nullptr);
    const uint32_t borders = FrameGetChild(m_doll, AGENT_DOLL_CHILD_BORDERS);
    ASSERT_TRUE(borders);
    FrameSendMessage(m_doll, AGENT_DOLL_MSG_HIGHLIGHT_BORDER, reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(FrameGetChild(m_doll, AGENT_DOLL_CHILD_BORDERS), borders);
    Step();
}

} // namespace
