// The character data: appearance words, attribute costs, experience
// brackets, learning prices, pools and the earliest-deadline timer.
#include "game/char/chardata.h"

#include "engine/agent/agent.h"

#include <gtest/gtest.h>

TEST(CharData, AppearanceFieldsPackAndUnpack)
{
    EXPECT_EQ(CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, 9u << 20 | 0xF000FFFF), 9u);
    EXPECT_EQ(CharDataAppearanceEncode(CHAR_APPEARANCE_RACE, 3), 0xC0000000u);
    EXPECT_EQ(CharDataAppearanceEncode(CHAR_APPEARANCE_HAIR_COLOUR, uint32_t(-1)), 0x3Fu << 24);
    // Every field reads back what was written, and only its own bits.
    for (unsigned slot = 0; slot < CHAR_APPEARANCES; ++slot) {
        const uint32_t mask = CharDataAppearanceEncode(slot, uint32_t(-1));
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
    EXPECT_EQ(CharDataAttribGetNextCost(12), -1);
    EXPECT_EQ(CharDataSkillGetLearnCost(0), 50u);
    EXPECT_EQ(CharDataSkillGetLearnCost(20), 1000u);
    EXPECT_EQ(CharDataSkillGetLearnCost(25), 1000u);
}

TEST(CharData, ExperienceBrackets)
{
    const struct
    {
        uint32_t experience, low, high;
    } cases[] = {
        {0, 0, 2000},
        {1999, 0, 2000},
        {2000, 2000, 4600},
        {168000, 168000, 182600},
        {182599, 168000, 182600},
        {182600, 182600, 197600},
        {197599, 182600, 197600},
        {4000000000u, 0, 0}, // far into the linear part
    };
    for (const auto& c : cases) {
        uint32_t low = 1, high = 1;
        CharDataExperienceGetRange(c.experience, &low, &high);
        if (c.high) {
            EXPECT_EQ(low, c.low) << c.experience;
            EXPECT_EQ(high, c.high) << c.experience;
        }
        EXPECT_LE(low, c.experience);
        EXPECT_GT(high, c.experience);
    }
}

TEST(CharData, PoolsDrainToTheirFloorAndFollowTheirCeiling)
{
    CharPool pool;
    CharPoolInit(&pool);
    EXPECT_EQ(pool.value, 1.0f);
    EXPECT_EQ(pool.max, 1.0f);

    pool = {50, 100, -10, 0};
    EXPECT_EQ(CharPoolValueAt(&pool, 10000), 0.0f);
    EXPECT_EQ(pool.value, 50.0f);
    EXPECT_EQ(CharPoolAdvance(&pool, 10000), 0.0f);
    pool = {-5, 100, -10, 0};
    EXPECT_EQ(CharPoolAdvance(&pool, 10000), -5.0f);
    // The clock wraps: 1 ms after 0xffffffff is one millisecond later.
    pool = {50, 100, 1000, 0xFFFFFFFF};
    EXPECT_NEAR(CharPoolAdvance(&pool, 0), 51.0f, 1e-4);

    pool = {80, 100, 0, 0};
    EXPECT_EQ(CharPoolSetMax(&pool, 0, 150, true), 1);
    EXPECT_EQ(pool.value, 130.0f);
    pool = {100, 100, 0, 0};
    CharPoolSetMax(&pool, 0, 110, true);
    EXPECT_EQ(pool.value, 110.0f);
    pool = {10, 100, 0, 0};
    CharPoolSetMax(&pool, 0, 50, true);
    EXPECT_EQ(pool.value, -40.0f);
    EXPECT_EQ(CharPoolSetMax(&pool, 5, 50, true), 0);

    pool = {10, 100, 2, 0};
    EXPECT_EQ(CharPoolSetRate(&pool, 5000, 2), 0);
    EXPECT_EQ(pool.time, 0u); // not moved forward
    EXPECT_EQ(CharPoolSetRate(&pool, 5000, 0), 1);
    EXPECT_EQ(pool.value, 20.0f);

    pool = {10, 100, 0, 0};
    EXPECT_EQ(CharPoolApply(&pool, 1, 10, -30, true), 0.0f);
    EXPECT_EQ(CharPoolApply(&pool, 1, -5, -30, true), -5.0f);
    EXPECT_EQ(CharPoolApply(&pool, 1, 90, 30, true), 100.0f);
    EXPECT_EQ(CharPoolApply(&pool, 1, 10, -30, false), -20.0f);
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
    CharTimerSetEarliest(&timer, 0b101, 3, deadlines);
    ASSERT_TRUE(timer.IsLinked());
    EXPECT_EQ(timer.GetTargetMs(), t);
    CharTimerSetEarliest(&timer, 0b110, 3, deadlines);
    EXPECT_EQ(timer.GetTargetMs(), t - 5);
    CharTimerSetEarliest(&timer, 0, 3, deadlines);
    EXPECT_FALSE(timer.IsLinked());
}
