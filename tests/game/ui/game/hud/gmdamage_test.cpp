// The damage monitor on the frame system's clock: hits of one skill merge,
// a fading entry is refreshed, a free entry is reused, the oldest is
// replaced when the monitor is full, and hits without a skill are ignored.
#include "game/ui/game/hud/gmdamage.h"

#include "game/ui/game/hud/gmeffectsvc.h"
#include "game/ui/game/dialogue/gmhelpguide.h"
#include "game/agentview/agentview.h"
#include "tests/game/ui/uitest.h"

class GmDamageTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        GmEffectSvcClear();
        HelpGuideCreate();
        m_monitor = FrameCreate(0, 0, 14, DamageMonitorProc, nullptr, u"DamageMonitor");
        // Room for two entries.
        const float height = GmDamageGetEntryHeight(m_monitor);
        FrameSetRect(m_monitor, FramePoint{8, 300}, FramePoint{200, 2 * height + 1});
        Step(0);
    }
    void TearDown() override
    {
        FrameDestroy(m_monitor);
        Step();
        HelpGuideDestroy();
        UiTest::TearDown();
    }
    void Hit(uint32_t skill, uint32_t amount = 10)
    {
        GmDamageHit hit{amount, skill};
        FrameBroadcastMessage(AV_MSG_PERSONAL_DAMAGE, &hit, nullptr);
        Step(0);
    }
    std::vector<GmDamageEntryState> Entries()
    {
        GmDamageEntryState states[8];
        const unsigned count = GmDamageGetEntries(m_monitor, states, 8);
        return std::vector<GmDamageEntryState>(states, states + std::min(count, 8u));
    }
    void StepFor(float seconds)
    {
        for (float t = 0; t + 0.125f < seconds; t += 0.25f)
            Step(0.25f);
    }
    uint32_t m_monitor = 0;
};

TEST_F(GmDamageTest, HitsOfOneSkillMergeAndAFadingEntryComesBack)
{
    Hit(0); // no skill: ignored
    EXPECT_TRUE(Entries().empty());
    Hit(5, 10);
    StepFor(1);
    Hit(5, 20);
    Hit(5, 30);
    std::vector<GmDamageEntryState> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].hits, 3u);
    EXPECT_EQ(entries[0].amount, 60u);
    EXPECT_EQ(HelpGuideGetRecentSkills(), std::vector<uint32_t>{5});

    // Quiet for more than 4.75 s it fades; a hit now shows it fully again.
    StepFor(4.5f);
    Step(0.2f);
    Step(0.1f);
    ASSERT_EQ(Entries()[0].skill, 5u);
    const uint32_t entry = FrameGetChild(FrameGetChild(m_monitor, GM_DAMAGE_CHILD_LIST), 1);
    EXPECT_LT(FrameGetOpacity(entry), 1.0f);
    Hit(5, 1);
    StepFor(0.5f);
    EXPECT_EQ(Entries()[0].hits, 4u);
    EXPECT_EQ(FrameGetOpacity(entry), 1.0f);

    // Once faded away the entry is free; the skill starts over at one hit.
    StepFor(6);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].skill, 0u);
    Hit(5, 7);
    entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].skill, 5u);
    EXPECT_EQ(entries[0].hits, 1u);
    EXPECT_EQ(entries[0].amount, 7u);
}

TEST_F(GmDamageTest, AThirdSkillReplacesTheOldestWhenTwoFit)
{
    Hit(5);
    StepFor(1);
    Hit(6);
    StepFor(1);
    Hit(6);
    Hit(7);
    const std::vector<GmDamageEntryState> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].skill, 7u);
    EXPECT_EQ(entries[0].hits, 1u);
    EXPECT_EQ(entries[1].skill, 6u);
}

// While the pointer rests on an entry's skill icon the entry does not fade;
// once it leaves, the quiet time runs out and the entry fades.
TEST_F(GmDamageTest, AnEntryUnderThePointerStays)
{
    Hit(5);
    const uint32_t entry = FrameGetChild(FrameGetChild(m_monitor, GM_DAMAGE_CHILD_LIST), 1);
    const uint32_t icon = FrameGetChild(entry, GM_DAMAGE_ENTRY_CHILD_ICON);
    ASSERT_TRUE(icon);
    FramePoint size;
    FrameGetGeometry(icon, nullptr, &size, nullptr, nullptr);
    const FramePoint centre = FrameConvertPoint(icon, FramePoint{size.x / 2, size.y / 2}, 0);
    const FramePoint screen = FrameGetScreenSize();
    FrameOnMouseMove(FrameMouseEvent{0, 0, centre.x / screen.x, centre.y / screen.y, 0, 0});
    StepFor(0.5f);
    ASSERT_TRUE(FrameHasMouseFocus(icon));
    StepFor(6);
    EXPECT_EQ(FrameGetOpacity(entry), 1.0f);
    EXPECT_EQ(Entries()[0].skill, 5u);

    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.9f, 0.9f, 0, 0});
    StepFor(0.5f);
    EXPECT_LT(FrameGetOpacity(entry), 1.0f);
}
