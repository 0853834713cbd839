// The skill table, its energy table, value scaling and the bar conflicts.
#include "game/const/constskill.h"

#include <gtest/gtest.h>

// Checks the skill table row by row, then the functions that work on it: energy codes, scaling by
// rank, and the search for bar slots that clash with a skill about to be placed. The clash rules
// run on a small table built by a fixture, so that each rule can be tried apart from the real
// skill data. A short test then runs the same search over the full table.
TEST(ConstSkill, RowsAreIndexedByIdAndReservedRowsHoldTheirProperties)
{
    const TConstView<ConstSkill> skills = ConstSkillGetTable();
    ASSERT_EQ(skills.count, SKILLS);
    for (unsigned id = 0; id < SKILLS; ++id) {
        const ConstSkill& s = skills[id];
        // Lookups use the id as the row index, so a shifted row would answer for the wrong skill.
        // ASSERT ends the test at the first bad row instead of reporting thousands.
        ASSERT_EQ(s.skillId, id);
        ASSERT_LE(s.profession, 10u);
        ASSERT_LE(s.attribute, CHAR_ATTRIBS);
        ASSERT_LE(s.chapter, 5u);
        ASSERT_LT(s.smallB[1], SKILL_ENERGY_CODES);
        // SKILLS itself, one past the last id, is accepted next to real ids.
        ASSERT_TRUE(s.variantSkill == SKILLS || s.variantSkill < SKILLS);
        for (uint32_t effect : s.effects)
            ASSERT_LE(effect, EFFECTS);
    }
    const ConstSkill* empty = ConstSkillGet(0);
    EXPECT_EQ(empty->flags, 0u);
    EXPECT_EQ(empty->title, CONST_TITLE_NONE);
    EXPECT_EQ(empty->name, CONST_TEXT_NONE);
    EXPECT_TRUE(ConstSkillGet(3)->flags & SKILL_FLAG_ELITE);
    EXPECT_TRUE(ConstSkillGet(4)->flags & SKILL_FLAG_REPEATABLE);
    EXPECT_TRUE(ConstSkillGet(5)->flags & SKILL_FLAG_LIMITED_THREE);
    EXPECT_EQ(ConstSkillGet(6)->title, 5u);
    EXPECT_EQ(ConstSkillGet(7)->title, 6u);
    EXPECT_EQ(ConstSkillGet(12)->variantSkill, 13u);
    for (unsigned id : {8u, 9u, 10u, 11u})
        EXPECT_TRUE(ConstSkillIsSpecialType(ConstSkillGet(id)->type)) << id;
    EXPECT_EQ(ConstSkillGet(3432)->skillId, 3432u);
}

TEST(ConstSkill, EnergyAndSpecialTypes)
{
    EXPECT_EQ(ConstSkillGetEnergy(0), 0);
    EXPECT_EQ(ConstSkillGetEnergy(11), 15);
    EXPECT_EQ(ConstSkillGetEnergy(17), 200);
    EXPECT_EQ(ConstSkillGetEnergy(18), -1);
    for (unsigned type = 0; type < 30; ++type)
        EXPECT_EQ(ConstSkillIsSpecialType(type),
                  type == 3 || type == 15 || type == 16 || type == 20);
}

TEST(ConstSkill, ScalesValuesByRank)
{
    // The two values belong to ranks 0 and 15, with a straight line between them: 10 + 8 * (25 -
    // 10) / 15 = 18.
    EXPECT_EQ(ConstSkillScaleValue(8, 10, 25), 18u);
    EXPECT_EQ(ConstSkillScaleValue(0, 5, 50), 5u);
    EXPECT_EQ(ConstSkillScaleValue(15, 5, 50), 50u);
    // The line ends at -1 here; a result below zero becomes 0, as the return value is unsigned.
    EXPECT_EQ(ConstSkillScaleValue(15, -3, -1), 0u);
    EXPECT_EQ(ConstSkillScaleValue(7, 30, 0), 16u); // 30 + round(-14)
}

namespace {

// A small table: 0 empty, 1 and 2 elite, 3..6 limited to three, 7 repeatable,
// 8 title 5, 9 title 6, 10 plain.
class BarConflicts : public testing::Test
{
  protected:
    void SetUp() override
    {
        for (unsigned i = 0; i < 11; ++i) {
            m_rows[i] = {};
            m_rows[i].skillId = i;
            m_rows[i].title = CONST_TITLE_NONE;
        }
        m_rows[1].flags = m_rows[2].flags = SKILL_FLAG_ELITE;
        for (unsigned i = 3; i <= 6; ++i)
            m_rows[i].flags = SKILL_FLAG_LIMITED_THREE;
        m_rows[7].flags = SKILL_FLAG_REPEATABLE;
        m_rows[8].title = 5;
        m_rows[9].title = 6;
    }
    // Returns a mask in which bit n stands for slot n of the bar.
    unsigned Conflicts(unsigned skill, unsigned slot, const unsigned (&bar)[8])
    {
        return ConstSkillGetBarConflictsIn({m_rows, 11}, skill, slot, bar);
    }

    ConstSkill m_rows[11];
};

} // namespace

TEST_F(BarConflicts, EliteLimitedRepeatAndTitleRules)
{
    const unsigned elite[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(Conflicts(2, 5, elite), 1u << 2);
    // The elite in slot 2 is the one being replaced, so it does not count as a conflict.
    EXPECT_EQ(Conflicts(2, 2, elite), 0u);
    EXPECT_EQ(Conflicts(1, 5, elite), 1u << 2); // already on the bar

    const unsigned limited[8] = {0, 5, 0, 0, 0, 0, 4, 3};
    // Skills 5, 4 and 3 already make three, so a fourth must push one out. Only the first of them
    // is reported, slot 1.
    EXPECT_EQ(Conflicts(6, 0, limited), 1u << 1);

    const unsigned repeat[8] = {7, 0, 0, 7, 0, 0, 0, 10};
    EXPECT_EQ(Conflicts(7, 4, repeat), 0u);
    EXPECT_EQ(Conflicts(10, 4, repeat), 1u << 7);

    const unsigned titles[8] = {9, 0, 8, 0, 0, 0, 0, 0};
    // Titles 5 and 6 exclude each other as well as themselves: skill 8 clashes with its own copy
    // in slot 2 and with skill 9 in slot 0.
    EXPECT_EQ(Conflicts(8, 4, titles), 1u << 0 | 1u << 2);
    EXPECT_EQ(Conflicts(9, 4, titles), 1u << 0 | 1u << 2);
}

TEST(ConstSkill, BarConflictsOverTheTable)
{
    const unsigned bar[8] = {0, 0, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(ConstSkillGetBarConflicts(17, 5, bar), 1u << 2); // both elite
    // A skill placed on the slot it already holds reports that slot, unlike a different elite put
    // there.
    EXPECT_EQ(ConstSkillGetBarConflicts(3, 2, bar), 1u << 2);
}

TEST(ConstSkillDeathTest, IndexesOutOfRange)
{
    EXPECT_DEATH(ConstSkillGet(3433), "index < arrsize\\(s_skill\\)");
    EXPECT_DEATH(ConstSkillGetEnergy(19), "index < arrsize\\(s_energyTable\\)");
    // The bad id is in the last slot of the bar, so the bar's own entries are checked as well as
    // the new skill.
    const unsigned bar[8] = {0, 0, 0, 0, 0, 0, 0, 3433};
    EXPECT_DEATH(ConstSkillGetBarConflicts(1, 0, bar), "hotkeySkills\\[hotkey\\]");
}
