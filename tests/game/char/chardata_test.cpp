// The character data: appearance words, attribute costs, experience
// brackets, learning prices, pools and the earliest-deadline timer.
#include "game/char/chardata.h"

#include "engine/agent/agent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

// The mask table is the expected layout written out by hand, so the first loop checks the encoder
// against fixed positions, while the second walks the field numbers themselves and needs no table.
TEST(CharData, AppearanceFieldsPackAndUnpack)
{
    // Each named field owns the bits the stored and sent words have always
    // given it (the pickers, the composites and the servers read them so).
    const struct
    {
        unsigned field;
        uint32_t mask;
    } fields[] = {
        {CHAR_APPEARANCE_FACE, 0x1Fu << 15},      {CHAR_APPEARANCE_HAIR_COLOR, 0x1Fu << 10},
        {CHAR_APPEARANCE_HAIR_STYLE, 0x3Fu << 24}, {CHAR_APPEARANCE_PROFESSION, 0xFu << 20},
        {CHAR_APPEARANCE_RACE, 0x3u << 30},       {CHAR_APPEARANCE_BODY_SCALE, 0xFu << 1},
        {CHAR_APPEARANCE_SEX, 0x1u},              {CHAR_APPEARANCE_SKIN_COLOR, 0x1Fu << 5},
    };
    uint32_t all = 0;
    for (const auto& f : fields) {
        // A value of all ones is wider than any field, so the encoder has to cut it to the field's
        // width before shifting. What is left is the field's mask.
        EXPECT_EQ(CharDataAppearanceEncode(f.field, uint32_t(-1)), f.mask) << f.field;
        all |= f.mask;
    }
    // The widths 5, 5, 6, 4, 2, 4, 1 and 5 add up to 32. If the union is the full word, no two
    // fields can share a bit, so this one check proves both full cover and no overlap.
    EXPECT_EQ(all, 0xFFFFFFFFu);
    // The added 0xF000FFFF sets bits 0 to 15 and 28 to 31 around the 9 in bits 20 to 23. A reader
    // that forgot to shift or to mask would not give 9.
    EXPECT_EQ(CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, 9u << 20 | 0xF000FFFF), 9u);
    EXPECT_EQ(CharDataAppearanceEncode(CHAR_APPEARANCE_RACE, 3), 0xC0000000u);
    // Every field reads back what was written, and only its own bits.
    for (unsigned slot = 0; slot < CHAR_APPEARANCES; ++slot) {
        const uint32_t mask = CharDataAppearanceEncode(slot, uint32_t(-1));
        // 0xFFFF has 16 ones, still more than the widest field's 6, so it must encode to the same
        // word as the full 32 ones.
        const uint32_t word = CharDataAppearanceEncode(slot, 0xFFFFu);
        EXPECT_EQ(word, mask) << slot;
        EXPECT_EQ(CharDataAppearanceGet(slot, ~mask), 0u) << slot;
    }
}

TEST(CharData, AttributeCostsAndPrices)
{
    EXPECT_EQ(CharDataAttribGetLevelCost(0), 0);
    EXPECT_EQ(CharDataAttribGetLevelCost(12), 20);
    EXPECT_EQ(CharDataAttribGetNextCost(0), 1);
    // Level 12 has no next level, and the answer is -1 instead of a price, so a caller has to look
    // at the sign before spending.
    EXPECT_EQ(CharDataAttribGetNextCost(12), -1);
    EXPECT_EQ(CharDataSkillGetLearnCost(0), 50u);
    EXPECT_EQ(CharDataSkillGetLearnCost(20), 1000u);
    // The price is the same for 20 and 25, so it stops rising at 1000.
    EXPECT_EQ(CharDataSkillGetLearnCost(25), 1000u);
}

TEST(CharData, ExperienceBrackets)
{
    // The rows sit on both sides of a limit: 1999 is still in 0 to 2000, while 2000 opens 2000 to
    // 4600. The low end belongs to the bracket and the high end to the next one.
    const struct
    {
        uint32_t experience;
        uint64_t low, high;
    } cases[] = {
        {0, 0, 2000},
        {1999, 0, 2000},
        {2000, 2000, 4600},
        {168000, 168000, 182600},
        {182599, 168000, 182600},
        {182600, 182600, 197600},
        {197599, 182600, 197600},
        // The last bracket ends past the 32-bit range.
        {0xFFFFFFFFu, 4294952600u, 4294967600u},
    };
    for (const auto& c : cases) {
        // Both start at 1, so a call that failed to write its results could not pass the rows
        // whose low end is 0.
        uint64_t low = 1, high = 1;
        CharDataExperienceGetRange(c.experience, &low, &high);
        EXPECT_EQ(low, c.low) << c.experience;
        EXPECT_EQ(high, c.high) << c.experience;
    }
}

// The brackets against a table computed apart from the closed form (a
// search over the counts with unbounded integers; data/experience.py).
TEST(CharData, ExperienceBracketsMatchTheIndependentTable)
{
    std::ifstream in(std::string(TL_CHAR_TEST_DATA) + "/experience.txt");
    ASSERT_TRUE(in) << TL_CHAR_TEST_DATA;
    std::string line;
    unsigned rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        uint64_t experience = 0, count = 0, low = 0, high = 0;
        ASSERT_TRUE(words >> experience >> count >> low >> high) << line;
        uint64_t gotLow = 0, gotHigh = 0;
        CharDataExperienceGetRange(uint32_t(experience), &gotLow, &gotHigh);
        EXPECT_EQ(CharDataExperienceGetCount(uint32_t(experience)), count) << line;
        EXPECT_EQ(gotLow, low) << line;
        EXPECT_EQ(gotHigh, high) << line;
        ++rows;
    }
    // Without a least row count, a file cut short or holding just comments would pass with nothing
    // compared.
    EXPECT_GT(rows, 100u);
}

// The braces give value, ceiling, rate per second and the time in milliseconds at which the value
// held. Later values are worked out from these four.
TEST(CharData, PoolsDrainToTheirFloorAndFollowTheirCeiling)
{
    CharPool pool;
    CharPoolInit(&pool);
    EXPECT_EQ(pool.value, 1.0f);
    EXPECT_EQ(pool.max, 1.0f);

    pool = {50, 100, -10, 0};
    // 50 - 10 * 10 s is -50, which stops at 0. Asking for the value at a time leaves the stored
    // pool as it was.
    EXPECT_EQ(CharPoolValueAt(&pool, 10000), 0.0f);
    EXPECT_EQ(pool.value, 50.0f);
    EXPECT_EQ(CharPoolAdvance(&pool, 10000), 0.0f);
    pool = {-5, 100, -10, 0};
    // A value already below the floor is neither drained further nor lifted to 0.
    EXPECT_EQ(CharPoolAdvance(&pool, 10000), -5.0f);
    // The clock wraps: 1 ms after 0xffffffff is one millisecond later.
    pool = {50, 100, 1000, 0xFFFFFFFF};
    EXPECT_NEAR(CharPoolAdvance(&pool, 0), 51.0f, 1e-4);

    pool = {80, 100, 0, 0};
    // With the last argument true the value moves by the ceiling's change: 80 + (150 - 100) = 130.
    EXPECT_EQ(CharPoolSetMax(&pool, 0, 150, true), 1);
    EXPECT_EQ(pool.value, 130.0f);
    pool = {100, 100, 0, 0};
    CharPoolSetMax(&pool, 0, 110, true);
    EXPECT_EQ(pool.value, 110.0f);
    pool = {10, 100, 0, 0};
    CharPoolSetMax(&pool, 0, 50, true);
    // The shift has no floor: 10 + (50 - 100) = -40. A lowered ceiling can push a pool below 0.
    EXPECT_EQ(pool.value, -40.0f);
    EXPECT_EQ(CharPoolSetMax(&pool, 5, 50, true), 0);

    pool = {10, 100, 2, 0};
    EXPECT_EQ(CharPoolSetRate(&pool, 5000, 2), 0);
    EXPECT_EQ(pool.time, 0u); // not moved forward
    // A new rate first settles what the old one earned, 10 + 2 * 5 s = 20. Setting the same rate
    // again settles nothing, which is why the time above stays 0.
    EXPECT_EQ(CharPoolSetRate(&pool, 5000, 0), 1);
    EXPECT_EQ(pool.value, 20.0f);

    pool = {10, 100, 0, 0};
    // The third argument is the starting value and the fourth the change. With limits on, 10 - 30
    // stops at 0, a start of -5 stays at -5, and 90 + 30 stops at the ceiling of 100; with limits
    // off, 10 - 30 gives -20.
    EXPECT_EQ(CharPoolApply(&pool, 1, 10, -30, true), 0.0f);
    EXPECT_EQ(CharPoolApply(&pool, 1, -5, -30, true), -5.0f);
    EXPECT_EQ(CharPoolApply(&pool, 1, 90, 30, true), 100.0f);
    EXPECT_EQ(CharPoolApply(&pool, 1, 10, -30, false), -20.0f);
}

// Fractions and ceilings come from the server unchecked: a fraction above 1
// fills the pool, NaN and ceilings not above 0 change nothing.
TEST(CharData, PoolsRefuseBadServerValues)
{
    CharPool pool = {10, 100, 0, 0};
    CharPoolSetFraction(&pool, 7, 1.5f);
    EXPECT_EQ(pool.value, 100.0f);
    EXPECT_EQ(pool.time, 7u);
    CharPoolSetFraction(&pool, 9, 0.25f);
    EXPECT_EQ(pool.value, 25.0f);
    CharPoolSetFraction(&pool, 11, std::nanf(""));
    EXPECT_EQ(pool.value, 25.0f);
    EXPECT_EQ(pool.time, 9u);
    // NaN compares false with everything, so a refusal written as "max <= 0" would let it through.
    // It needs a test of its own here.
    for (float max : {0.0f, -3.0f, std::nanf("")}) {
        EXPECT_EQ(CharPoolSetMax(&pool, 20, max, true), 0) << max;
        EXPECT_EQ(pool.max, 100.0f);
        EXPECT_EQ(pool.value, 25.0f);
    }
}

namespace {

class CChardataTestTimer : public CAgentTimer
{
  public:
    void Fire() override { AgentTimerCancel(this); }
};

} // namespace

TEST(CharData, TimerTakesTheEarliestSelectedDeadline)
{
    AgentClearAll(false);
    const uint32_t t = AgentGetTime() + 100;
    CChardataTestTimer timer;
    const uint32_t deadlines[3] = {t, t - 5, t + 3};
    // Bit i of the mask selects deadlines[i]. 0b101 takes t and t + 3, so t wins although the
    // unselected t - 5 is earlier.
    CharTimerSetEarliest(&timer, 0b101, 3, deadlines);
    ASSERT_TRUE(timer.IsLinked());
    EXPECT_EQ(timer.GetTargetMs(), t);
    // The timer is already linked here, so the call has to move it to the new target.
    CharTimerSetEarliest(&timer, 0b110, 3, deadlines);
    EXPECT_EQ(timer.GetTargetMs(), t - 5);
    // An empty mask takes the timer off its list, which also leaves nothing pointing at this local
    // object when the test ends.
    CharTimerSetEarliest(&timer, 0, 3, deadlines);
    EXPECT_FALSE(timer.IsLinked());
}
