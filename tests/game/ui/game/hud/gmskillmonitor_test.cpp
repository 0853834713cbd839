// The skill monitor's rows per agent and the activation bar of the
// controlled character, fed by the agent view's skill messages.
#include "game/ui/game/hud/gmskillmonitor.h"

#include "engine/event/evtinput.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliint.h"
#include "game/ui/controls/uictlskillprogress.h"
#include "game/ui/game/dialogue/gmhelpguide.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/agentview/agentview.h"

// The ranges are closed on themselves. The last code handed out ends in fffffe, so 0x1fffffe goes
// back to 0x1000000 without using 0x1ffffff, and neither range runs into the other.
TEST(GmSkillMonitorCodeTest, CodesWrapWithinTheirRange)
{
    const struct
    {
        uint32_t code, next;
    } cases[] = {
        {0x1000000, 0x1000001}, {0x1fffffd, 0x1fffffe}, {0x1fffffe, 0x1000000},
        {0x2000000, 0x2000001}, {0x2fffffe, 0x2000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkillMonitorNextCode(c.code), c.next) << std::hex << c.code;
}

// Both frames hang under the listener and are fed by broadcasts alone. The monitor holds one child
// row per agent with the icons inside it, while the activation bar holds its icon as a direct
// child, so the tests look these up by child code or as first child.
class GmSkillMonTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t OTHER = AGENT + 1;
    static constexpr uint32_t SKILL = 5;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        // Makes AGENT the player's own character, which is what lets the activation bar tell its
        // skills from OTHER's.
        CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->agent = AGENT;
        m_monitor = FrameCreate(m_listener, 0, 102, SkillMonitorProc, nullptr, u"SkillMonitor");
        m_warmup = FrameCreate(m_listener, 0, 104, SkillWarmupProc, nullptr, u"SkillWarmup");
        FrameSetRect(m_monitor, FramePoint{0, 0}, FramePoint{200, 40});
        FrameSetRect(m_warmup, FramePoint{0, 100}, FramePoint{200, 20});
        ASSERT_TRUE(m_monitor && m_warmup);
    }
    void TearDown() override
    {
        FrameDestroy(m_monitor);
        FrameDestroy(m_warmup);
        // The player's agent and the manual target live outside the two frames, so destroying
        // those does not undo them and a later test would inherit both.
        CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->agent = 0;
        AvSetManualTarget(0);
        GmMsgTest::TearDown();
    }
    static void Skill(uint32_t msgId, uint32_t agent, float seconds = 0)
    {
        // One record serves all skill messages; seconds stays 0 for those sent without a duration.
        SkillMonitorRec rec = {agent, SKILL, seconds};
        FrameBroadcastMessage(msgId, &rec, nullptr);
    }
    static void Target(uint32_t agent)
    {
        // The selection is set before the broadcast, so a handler that asks for the target during
        // the message finds the new one.
        AvSetManualTarget(agent);
        AvTargetMsg msg = {agent, 1, 0, 0, agent, 1};
        FrameBroadcastMessage(AV_MSG_TARGETS, &msg, nullptr);
    }
    uint32_t Row(uint32_t agent)
    {
        return FrameGetChild(m_monitor, SKILL_MONITOR_CHILD_AGENT_FIRST + agent);
    }
    uint32_t m_monitor = 0, m_warmup = 0;
};

TEST_F(GmSkillMonTest, ShortActivationsStayOffTheActivationBar)
{
    // 1.4 s: only the character's own row shows it.
    Skill(AV_MSG_SKILL_TIMES, AGENT, 1.4f);
    ASSERT_TRUE(Row(AGENT));
    EXPECT_TRUE(FrameGetChild(Row(AGENT), SKILL_MONITOR_CODE_ACTIVATION_FIRST));
    EXPECT_FALSE(FrameGetRelative(m_warmup, FRAME_REL_FIRST_CHILD, 0));
    Skill(AV_MSG_SKILL_RELEASED, AGENT);

    // 2 s: on the bar until it finishes; another agent's never.
    Skill(AV_MSG_SKILL_TIMES, OTHER, 2.0f);
    // Two seconds would be long enough for the bar, so only the agent keeps this one off.
    EXPECT_FALSE(FrameGetRelative(m_warmup, FRAME_REL_FIRST_CHILD, 0));
    Skill(AV_MSG_SKILL_TIMES, AGENT, 2.0f);
    const uint32_t icon = FrameGetRelative(m_warmup, FRAME_REL_FIRST_CHILD, 0);
    ASSERT_TRUE(icon);
    const uint32_t skill = FrameAsk<uint32_t>(icon, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL);
    EXPECT_EQ(skill, SKILL);
    // The row's second activation took the next code, the first one's icon
    // having been finished.
    EXPECT_TRUE(FrameGetChild(Row(AGENT), SKILL_MONITOR_CODE_ACTIVATION_FIRST + 1));
    Skill(AV_MSG_SKILL_INTERRUPTED, AGENT);
    // Runs past the full 2 s activation, so the interrupted icon is checked only after its time is
    // over.
    Step(2.1f);
    Step();
    EXPECT_FALSE(FrameIsValid(icon));
    // Icons fade 5 s after their activation ends.
    Step(6);
    // The 6 s step covers the wait of 5 s, and this one gives the fade time to finish.
    Step(1.1f);
    EXPECT_FALSE(FrameGetRelative(Row(AGENT), FRAME_REL_FIRST_CHILD, 0));

    // The bar's height: 8 % of its width, at least 20.
    EXPECT_EQ(FrameMeasure(m_warmup, FramePoint{200, 100}).y, 20.0f);
    EXPECT_EQ(FrameMeasure(m_warmup, FramePoint{1000, 100}).y, 80.0f);
    // The available height caps the result: 8 % of 1000 is 80, cut to 50. In the first case 8 % of
    // 200 is 16, raised to 20.
    EXPECT_EQ(FrameMeasure(m_warmup, FramePoint{1000, 50}).y, 50.0f);
}

TEST_F(GmSkillMonTest, OnlyTheTargetsRowShowsAndItsSkillsReachTheHelpGuide)
{
    Target(OTHER);
    Skill(SKILL_MONITOR_MSG_INSTANT, AGENT);
    Skill(SKILL_MONITOR_MSG_INSTANT, AGENT);
    Skill(SKILL_MONITOR_MSG_INSTANT, OTHER);
    ASSERT_TRUE(Row(AGENT) && Row(OTHER));
    Step(0.2f);
    EXPECT_EQ(FrameGetOpacity(Row(AGENT)), 0.0f);
    EXPECT_EQ(FrameGetOpacity(Row(OTHER)), 1.0f);
    // The untargeted row kept collecting its icons.
    EXPECT_TRUE(FrameGetChild(Row(AGENT), SKILL_MONITOR_CODE_INSTANT_FIRST + 1));
    // All three messages carry the same skill id, so the single entry is what shows that they were
    // not all recorded.
    EXPECT_EQ(HelpGuideGetRecentSkills(), std::vector<uint32_t>{SKILL});

    Target(AGENT);
    Step(0.15f);
    EXPECT_EQ(FrameGetOpacity(Row(AGENT)), 1.0f);
    EXPECT_EQ(FrameGetOpacity(Row(OTHER)), 0.0f);

    uint32_t removed = OTHER;
    FrameBroadcastMessage(AV_MSG_CHAR_REMOVED, &removed, nullptr);
    EXPECT_FALSE(Row(OTHER));
}

TEST_F(GmSkillMonTest, AgentIdsBeyondTheRowCodesAreDropped)
{
    // The first id that does not fit: added to the first row code it gives exactly the end code,
    // which is exclusive.
    const uint32_t huge = SKILL_MONITOR_CHILD_AGENT_TERM - SKILL_MONITOR_CHILD_AGENT_FIRST;
    const unsigned before = Logged("too large");
    Skill(SKILL_MONITOR_MSG_INSTANT, huge);
    Skill(AV_MSG_SKILL_TIMES, huge + 5, 2);
    Target(huge);
    FrameBroadcastMessage(AV_MSG_CHAR_REMOVED, const_cast<uint32_t*>(&huge), nullptr);
    EXPECT_FALSE(FrameGetRelative(m_monitor, FRAME_REL_FIRST_CHILD, 0));
    EXPECT_GT(Logged("too large"), before);
    // The last good target still stands.
    Skill(SKILL_MONITOR_MSG_INSTANT, AGENT);
    // No step runs in between, so the row of an untargeted agent must be hidden from its creation.
    EXPECT_EQ(FrameGetOpacity(Row(AGENT)), 0.0f);
}

TEST_F(GmSkillMonTest, AnIconClickedWithTheCallKeyHeldTellsThePartyTheSkill)
{
    Skill(SKILL_MONITOR_MSG_INSTANT, OTHER);
    const uint32_t icon = FrameGetChild(Row(OTHER), SKILL_MONITOR_CODE_INSTANT_FIRST);
    ASSERT_TRUE(icon);
    // Without the call key: nothing.
    FrameNotifyParent(icon, GM_CTL_SKILL_PROGRESS_NOTIFY_BUTTON_DOWN, 0, 0);
    EXPECT_TRUE(Sent().empty());
    uint32_t table[FRAME_KEY_CODES];
    // The whole table is read and written back with one entry changed, which keeps the other keys'
    // mappings.
    FrameGetKeyRemapTable(FRAME_KEY_CODES, table);
    table[OS_KEY] = 148;
    FrameSetKeyRemapTable(FRAME_KEY_CODES, table);
    EventKeyData key = {OS_KEY, 0, 0};
    // The click looks at the tracked key state, so the key must be down before the notification
    // and is released after it.
    EventTrackState(EVENT_KEY_DOWN, &key);
    FrameNotifyParent(icon, GM_CTL_SKILL_PROGRESS_NOTIFY_BUTTON_DOWN, 0, 0);
    EventTrackState(EVENT_KEY_UP, &key);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x22, OTHER, SKILL}}));
}
