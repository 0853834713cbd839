// The skill bars and the unlocked skills, fed the game server's records as
// the realm's scripts write them, with the UI broadcasts they cause.
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliskillint.h"
#include "game/char/cli/charmsg.h"
#include "tests/game/char/charclitest.h"

#include "game/agentview/avrecord.h"
#include "game/const/const.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"

#include "base/rtl/rtltime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class CharCliSkill : public CCharCliTest
{
  protected:
    void SetUp() override
    {
        CCharCliTest::SetUp();
        CharCliSkillReset();
        m_adrenaline = CharCliTestFindSkill([](const ConstSkill& s) { return s.adrenaline > 30; });
        m_plain = CharCliTestFindSkill([](const ConstSkill& s) { return !s.adrenaline; });
        ASSERT_NE(m_adrenaline, 0u);
        ASSERT_NE(m_plain, 0u);
        m_most = ConstSkillGet(m_adrenaline)->adrenaline;
    }
    void TearDown() override
    {
        CharCliSkillReset();
        CCharCliTest::TearDown();
    }

    // A bar of agent 5 with the flag set (fresh): skills in slot order.
    void Load(const std::vector<uint32_t>& skills, const std::vector<uint32_t>& copies, bool fresh)
    {
        Send("send 0xd9 5 " + CharCliTestHex(skills) + " " + CharCliTestHex(copies) +
             (fresh ? " 1" : " 0"));
    }
    uint32_t SlotSkill(unsigned slot, uint32_t* copy = nullptr)
    {
        uint32_t skill, c;
        CharCliSkillBarGetSlot(5, slot, &skill, &c);
        if (copy)
            *copy = c;
        return skill;
    }
    // Shows the adrenaline the view would show once its queued actions ran.
    void Publish() { AvRecordRunCallbacks(); }

    uint32_t m_adrenaline = 0, m_plain = 0, m_most = 0;
};

} // namespace

// Gain fills only slots that are ready and whose skill takes adrenaline, up
// to the skill's most; the UI sees it once the view's queue reaches it. A
// strike spends 25 from every other slot and empties the used one.
TEST_F(CharCliSkill, AdrenalineIsGainedAndSpent)
{
    const uint32_t a = m_adrenaline, p = m_plain;
    Load({a, p, a, a}, {0, 0, 1, 2}, true);
    Send("send 0xe4 5 " + std::to_string(a) + " 2 30"); // slot 3 recharges
    Send("send 0xce 5 " + std::to_string(m_most - 10));
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_ADRENALINE_GAIN, {5, 0x41c80000}));
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 0), 0u); // not shown yet
    Publish();
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_ADRENALINE, {5}));
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 0), m_most - 10);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 1), 0u); // takes none
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 3), 0u); // recharging
    Send("send 0xce 5 30");
    Publish();
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 0), m_most); // capped

    // Slot 2 strikes: it empties; slot 0 loses 25; a slot at 25 or less 0.
    Send("send 0xd0 5 " + std::to_string(a) + " 0 40");
    Send("send 0xd0 5 " + std::to_string(a) + " 1 90");
    Send("send 0xd0 5 " + std::to_string(a) + " 2 25");
    Send("send 0xd1 5 " + std::to_string(a) + " 1");
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 0), 15u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 2), 0u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 3), 0u);
    Send("send 0xcf 5");
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 0), 0u);
    // A reset before the view's queue ran leaves its step nothing to show.
    Send("send 0xce 5 10");
    CharCliSkillReset();
    Publish();
}

// A bar loaded again in another order keeps each skill's adrenaline and
// recharge; loaded with the flag set, every slot starts fresh.
TEST_F(CharCliSkill, AReloadKeepsEachSkillsState)
{
    const uint32_t a = m_adrenaline, p = m_plain;
    Load({a, p, a}, {0, 0, 1}, true);
    Send("send 0xd0 5 " + std::to_string(a) + " 1 20");
    Send("send 0xe4 5 " + std::to_string(p) + " 0 100");
    Send("send 0x63 5 1 1");
    Load({p, a, a}, {0, 1, 0}, false);
    uint32_t copy;
    EXPECT_EQ(SlotSkill(1, &copy), a);
    EXPECT_EQ(copy, 1u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 1), 20u);
    EXPECT_GT(CharCliSkillBarGetRecharge(5, 0), 90000u);
    EXPECT_FALSE(CharCliSkillBarIsDisabled(5, 1)); // the bits start over
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_BAR, {5}));
    Load({p, a, a}, {0, 1, 0}, true);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 1), 0u);
    EXPECT_EQ(CharCliSkillBarGetRecharge(5, 0), 0u);
    // Without the flag no bar is made for an agent that has none.
    Send("send 0xd9 6 " + CharCliTestHex({a}) + " 00000000 0");
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(6, 0), 0u);
    uint32_t skill;
    CharCliSkillBarGetSlot(6, 0, &skill, &copy);
    EXPECT_EQ(skill, 0u);
}

// Recharges: 0 seconds is ready; a running one counts down, 1 once its end
// has passed until the server says ready; 0xe6 disables with no end.
TEST_F(CharCliSkill, RechargesEndOnlyWhenTheServerSaysReady)
{
    const std::string a = std::to_string(m_adrenaline);
    Load({m_adrenaline, m_plain}, {0, 0}, true);
    Send("send 0xd0 5 " + a + " 0 30");
    Send("send 0xe4 5 " + a + " 0 0");
    EXPECT_EQ(CharCliSkillBarGetRecharge(5, 0), 0u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 0), 0u); // a recharge empties it
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_RECHARGE, {5, m_adrenaline, 0, 0, 0}));
    Send("send 0xe7 5 " + a + " 0 4 0.002");
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_RECHARGE, {5, m_adrenaline, 0, 0x40800000, 0x3b03126f}));
    const uint32_t start = TimeGetMs();
    while (TimeGetMs() - start < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CharCliSkillBarGetRecharge(5, 0), 1u);
    Send("send 0xe5 5 " + a + " 0");
    EXPECT_EQ(CharCliSkillBarGetRecharge(5, 0), 0u);
    Send("send 0xe6 5 " + a + " 0");
    EXPECT_EQ(CharCliSkillBarGetRecharge(5, 0), CHAR_SKILL_RECHARGE_NO_END);
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_RECHARGE, {5, m_adrenaline, 0, 0x7f800000, 0x7f800000}));
    // A time that is no time is dropped.
    Send("send 0xe7 5 " + a + " 0 1 nan");
    Send("send 0xe7 5 " + a + " 0 1 -3.0");
    EXPECT_EQ(CharCliSkillBarGetRecharge(5, 0), CHAR_SKILL_RECHARGE_NO_END);
}

// Pending uses count per copy; the UI hears the first added and the last
// released; the controlled character's own 0xe3 is not counted twice.
TEST_F(CharCliSkill, PendingUsesAreCounted)
{
    const std::string a = std::to_string(m_adrenaline);
    Load({m_adrenaline, m_adrenaline}, {0, 1}, true);
    Send("send 0xe3 5 " + a + " 1");
    Send("send 0xe3 5 " + a + " 1");
    EXPECT_TRUE(CharCliSkillBarIsPending(5, 1));
    EXPECT_FALSE(CharCliSkillBarIsPending(5, 0));
    EXPECT_EQ(Count(CHAR_UI_MSG_SKILL_PENDING), 1u);
    Send("send 0xe1 5 " + a + " 1");
    EXPECT_TRUE(CharCliSkillBarIsPending(5, 1));
    Send("send 0xe2 5 " + a + " 1");
    EXPECT_FALSE(CharCliSkillBarIsPending(5, 1));
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_PENDING, {5, m_adrenaline, 1, 0}));
    Send("send 0xe1 5 " + a + " 1"); // none left: logged, nothing changes
    EXPECT_EQ(Count(CHAR_UI_MSG_SKILL_PENDING), 2u);

    Send("send 0x58 7 5 0x300000 2 0 0 \"Ann\"");
    Send("send 0x5a 7");
    ASSERT_EQ(CharCliAgentGetControlled(), 5u);
    Send("send 0xe3 5 " + a + " 0");
    EXPECT_FALSE(CharCliSkillBarIsPending(5, 0));
    CharCliSkillBarAddPending(5, m_adrenaline, 0);
    EXPECT_TRUE(CharCliSkillBarIsPending(5, 0));
}

// Disabled bits, the active slot and single slots.
TEST_F(CharCliSkill, DisabledActiveAndSetSlots)
{
    const std::string a = std::to_string(m_adrenaline), p = std::to_string(m_plain);
    Load({m_adrenaline, m_plain}, {0, 0}, true);
    Send("send 0x64 5 0x05");
    EXPECT_TRUE(CharCliSkillBarIsDisabled(5, 0));
    EXPECT_TRUE(CharCliSkillBarIsDisabled(5, 2));
    EXPECT_EQ(Count(CHAR_UI_MSG_SKILL_DISABLED), 2u);
    Send("send 0x64 5 0x04");
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_DISABLED, {5, 0, 0}));
    EXPECT_EQ(Count(CHAR_UI_MSG_SKILL_DISABLED), 3u);
    Send("send 0x63 5 7 1");
    EXPECT_TRUE(CharCliSkillBarIsDisabled(5, 7));

    Send("send 0x67 5 " + a + " 0");
    Send("send 0x67 5 " + a + " 0"); // already active: nothing more
    Send("send 0x67 5 " + p + " 0");
    EXPECT_TRUE(CharCliSkillBarIsActive(5, 1));
    EXPECT_EQ(Count(CHAR_UI_MSG_SKILL_ACTIVE), 3u);
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_ACTIVE, {5, m_adrenaline, 0, 0}));
    Send("send 0x68 5");
    EXPECT_FALSE(CharCliSkillBarIsActive(5, 1));
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_ACTIVE, {5, m_plain, 0, 0}));

    Send("send 0xd8 5 4 " + p + " 3");
    uint32_t copy;
    EXPECT_EQ(SlotSkill(4, &copy), m_plain);
    EXPECT_EQ(copy, 3u);
}

// The player's own changes: refused on a game map, sent elsewhere with the
// bar changed at once; a loaded bar numbers repeated skills' copies.
TEST_F(CharCliSkill, ThePlayersChangesAreSentAndPredicted)
{
    const uint32_t a = m_adrenaline, p = m_plain;
    Load({}, {}, true);
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    const uint32_t skills[3] = {a, p, a};
    EXPECT_EQ(CharCliSkillBarLoad(5, 3, skills), int(MISSION_MAP_GAME));
    EXPECT_EQ(SlotSkill(0), 0u);
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    EXPECT_EQ(CharCliSkillBarLoad(5, 3, skills), 0);
    uint32_t copy;
    EXPECT_EQ(SlotSkill(2, &copy), a);
    EXPECT_EQ(copy, 1u);
    EXPECT_EQ(CharCliSkillBarSetSlot(5, 3, p, 1), 0);
    Send("send 0x63 5 3 1");
    CharCliSkillBarSwap(5, 3, 6);
    EXPECT_EQ(SlotSkill(6, &copy), p);
    EXPECT_EQ(copy, 1u);
    EXPECT_TRUE(CharCliSkillBarIsDisabled(5, 6));
    EXPECT_FALSE(CharCliSkillBarIsDisabled(5, 3));
    CharCliSkillBarSwap(5, 0, 6);
    EXPECT_EQ(SlotSkill(0), p);
}

// Bad values from the server are logged and dropped: skills outside the
// table, slots past the bar, spending on no skill.
TEST_F(CharCliSkill, BadValuesAreDropped)
{
    const std::string a = std::to_string(m_adrenaline);
    Load({m_adrenaline}, {0}, true);
    Send("send 0xd9 5 " + CharCliTestHex({3433}) + " 00000000 0"); // no such row
    Send("send 0xd8 5 0 5000 0");
    Send("send 0xd8 5 8 " + a + " 0"); // slot 8
    Send("send 0x63 5 9 1");
    EXPECT_EQ(SlotSkill(0), m_adrenaline);
    EXPECT_EQ(Count(CHAR_UI_MSG_SKILL_DISABLED), 0u);
    Send("send 0xd0 5 " + a + " 0 60");
    Send("send 0xd1 5 0 0"); // no skill
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 0), 60u);
    Send("send 0xd9 0 " + CharCliTestHex({m_adrenaline}) + " 00000000 1"); // agent 0
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(0, 0), 0u);
    // The agent's removal forgets its bar.
    CharCliSkillBarForget(5);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(5, 0), 0u);
    EXPECT_EQ(SlotSkill(0), 0u);
}

// The unlocked skills: a whole set, copies added, counted and removed, the
// second set stored; copy replacement follows onto the controlled bar.
TEST_F(CharCliSkill, UnlockedSkillsAndCopies)
{
    Send("send 0xda 0e00000001000000"); // skills 1, 2, 3 and 32; bit 0 dropped
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_UNLOCKED, {}));
    std::vector<uint32_t> seen;
    uint32_t cursor = 0, skill, copies;
    while (CharCliSkillInvEnum(&cursor, &skill, &copies))
        seen.push_back(skill);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 32}));
    EXPECT_EQ(skill, 0u);
    Send("send 0xd2 04000000");
    EXPECT_TRUE(CharCliSkillInvInSecondSet(2));
    EXPECT_FALSE(CharCliSkillInvInSecondSet(1));

    Send("send 0xdb 40 3");
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_COPY_ADDED, {40, 2, 0xffffffff}));
    EXPECT_EQ(CharCliSkillGetCopies(40), 3u);
    Send("send 0xdd 40");
    EXPECT_EQ(Words(CHAR_UI_MSG_SKILL_COPY_REMOVED),
              (std::vector<std::vector<uint32_t>>{{40, 2}, {40, 1}, {40, 0}}));
    EXPECT_EQ(CharCliSkillInvGetCopies(40), 0u);
    Send("send 0xdc 41 1");
    EXPECT_EQ(CharCliSkillInvGetCopies(41), 1u);
    Send("send 0xdc 41 0");
    EXPECT_EQ(CharCliSkillInvGetCopies(41), 0u);
    EXPECT_EQ(CharCliSkillInvGetCopies(100000), 0u);

    // Copy 1 of three becomes another skill on the controlled bar; copy 2
    // moves down.
    Send("send 0x58 7 5 0x300000 2 0 0 \"Ann\"");
    Send("send 0x5a 7");
    Send("send 0xdb 50 3");
    Load({50, 50, 50, 60}, {0, 1, 2, 0}, true);
    Clear();
    Send("send 0xd5 60 50 1");
    EXPECT_EQ(CharCliSkillInvGetCopies(50), 2u);
    EXPECT_EQ(CharCliSkillInvGetCopies(60), 1u);
    uint32_t copy;
    EXPECT_EQ(SlotSkill(1, &copy), 60u);
    EXPECT_EQ(copy, 0u);
    EXPECT_EQ(SlotSkill(2, &copy), 50u);
    EXPECT_EQ(copy, 1u);
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_COPY_REMOVED, {50, 1}));
    EXPECT_TRUE(Saw(CHAR_UI_MSG_SKILL_REPLACED, {60}));

    // Faults: no copies, a skill past the table, a copy the skill lacks, a
    // target that has copies, the skill replaced by itself.
    Clear();
    for (const char* line : {"send 0xdb 42 0", "send 0xdb 4000 1", "send 0xd5 61 50 2",
                             "send 0xd5 50 60 0", "send 0xd5 50 50 0", "send 0xdd 0"})
        Send(line);
    EXPECT_EQ(CharCliSkillInvGetCopies(42), 0u);
    EXPECT_EQ(CharCliSkillInvGetCopies(50), 2u);
    EXPECT_EQ(Count(CHAR_UI_MSG_SKILL_COPY_ADDED) + Count(CHAR_UI_MSG_SKILL_COPY_REMOVED), 0u);
}

// An agent's offer of a skill for the bar (0x81 {agent, skill}) opens the
// place dialog with the skill first, the agent second and whether the skill
// is unlocked already; a skill outside the table offers nothing.
TEST_F(CharCliSkill, AnOfferForTheBarSaysWhetherTheSkillIsUnlocked)
{
    Send("send 0xdb 42 1");
    Send("send 0x81 9 42");
    Send("send 0x81 9 43");
    EXPECT_EQ(Words(UI_MSG_SKILL_PLACE_OPEN),
              (std::vector<std::vector<uint32_t>>{{42, 9, 1}, {43, 9, 0}}));
    Clear();
    Send("send 0x81 9 0");
    Send("send 0x81 9 " + std::to_string(SKILLS));
    EXPECT_EQ(Count(UI_MSG_SKILL_PLACE_OPEN), 0u);
}
