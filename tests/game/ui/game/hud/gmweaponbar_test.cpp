// The weapon-set bar: its grid, cycling over the shown sets, and one switch
// request outstanding at a time, read back from the game channel.
#include "game/ui/game/hud/gmweaponbar.h"

#include "game/item/itemclimsg.h"
#include "game/pref/pref.h"
#include "tests/game/ui/game/gmmsgtest.h"

TEST(GmWeaponBarGridTest, GridAndCycling)
{
    const struct
    {
        float w, h;
        WeaponBarGrid expected;
    } cases[] = {
        {200, 50, {4, 1, 50}}, // |4 - 16/4| = 0, min(200 / 3.25, 50)
        {50, 200, {1, 4, 50}},
        {100, 100, {2, 2, 57.142857f}},
        {200, 0, {4, 1, 0}},
    };
    for (const auto& c : cases) {
        const WeaponBarGrid g = WeaponBarGetGrid(c.w, c.h);
        EXPECT_EQ(g.columns, c.expected.columns) << c.w << "x" << c.h;
        EXPECT_EQ(g.rows, c.expected.rows) << c.w << "x" << c.h;
        EXPECT_NEAR(g.size, c.expected.size, 1e-3) << c.w << "x" << c.h;
    }
    // Only sets 1 and 3 shown.
    const uint32_t shown = 0xA;
    EXPECT_EQ(WeaponBarCycleFrom(1, true, shown), 3u);
    EXPECT_EQ(WeaponBarCycleFrom(3, true, shown), 1u);
    EXPECT_EQ(WeaponBarCycleFrom(1, false, shown), 3u);
    EXPECT_EQ(WeaponBarCycleFrom(2, true, 0x4), 2u);
}

class GmWeaponBarTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        for (unsigned set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
            PrefSetFlag(WEAPON_BAR_PREF_FIRST_SET + set, 1);
        m_bar = FrameCreate(m_listener, 0, 113, WeaponBarProc, nullptr, u"WeaponBar");
    }
    void TearDown() override
    {
        FrameDestroy(m_bar);
        GmMsgTest::TearDown();
    }
    void SwitchTo(uint32_t set) { FrameSendMessage(m_bar, WEAPON_BAR_MSG_SWITCH_TO, &set, nullptr); }
    uint32_t m_bar = 0;
};

TEST_F(GmWeaponBarTest, OneSwitchIsPendingUntilTheServerAnswers)
{
    ASSERT_TRUE(m_bar);
    EXPECT_TRUE(FrameGetChild(m_bar, WEAPON_BAR_SLOT_FIRST + 3));
    SwitchTo(2);
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x30, 2}}));
    // A second switch while the first is pending does nothing.
    SwitchTo(3);
    EXPECT_TRUE(m_channel.Sent().empty());
    uint32_t done[2] = {0, 2};
    FrameBroadcastMessage(ITEM_UI_MSG_ACTIVE_SET, done, nullptr);
    SwitchTo(3);
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x30, 3}}));
    // A refusal ends the request: the current set stays 2, so pressing it
    // asks nothing, and another set may be asked for again.
    FrameBroadcastMessage(ITEM_UI_MSG_E8, nullptr, nullptr);
    SwitchTo(2);
    EXPECT_TRUE(m_channel.Sent().empty());
    uint32_t next = 1;
    FrameSendMessage(m_bar, WEAPON_BAR_MSG_CYCLE, &next, nullptr);
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x30, 3}}));
}

TEST_F(GmWeaponBarTest, HiddenSetsHaveNoSlotAndAreSkipped)
{
    uint32_t rec[2] = {WEAPON_BAR_PREF_FIRST_SET + 1, 0};
    PrefSetFlag(WEAPON_BAR_PREF_FIRST_SET + 1, 0);
    FrameBroadcastMessage(0x1000013f, rec, nullptr);
    EXPECT_FALSE(FrameGetChild(m_bar, WEAPON_BAR_SLOT_FIRST + 1));
    SwitchTo(1);
    EXPECT_TRUE(m_channel.Sent().empty());
    uint32_t next = 1;
    FrameSendMessage(m_bar, WEAPON_BAR_MSG_CYCLE, &next, nullptr);
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x30, 2}}));
}
