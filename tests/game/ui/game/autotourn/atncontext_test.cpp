// The automated-tournament context: which instance a tournament opens on,
// what a reset forgets, and the inverted storage of the parties' sort mode.
#include "game/ui/game/autotourn/atncontext.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/ui.h"

#include <gtest/gtest.h>

class AtnContextTest : public testing::Test
{
  protected:
    void SetUp() override { AtnContextCreate(); }
    void TearDown() override { AtnContextDestroy(); }
};

TEST_F(AtnContextTest, InstanceChoiceRemembersAndFallsBack)
{
    struct Case
    {
        uint32_t tourn, wanted, count, registered, shown;
    } cases[] = {
        // Never seen: the registered instance, else 1.
        {7, 0, 4, 2, 2},
        {8, 0, 4, 0, 1},
        // Chosen, then reopened: the chosen one.
        {8, 3, 4, 0, 3},
        {8, 0, 4, 2, 3},
        // Remembered but no longer below the count: the registered one.
        {8, 0, 3, 2, 2},
        // A tournament id far up the range costs one entry.
        {0x80000000u, 0, 4, 0, 1},
        {0x80000000u, 4, 5, 0, 4},
        {0x80000000u, 0, 5, 0, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtnChooseInstance(c.tourn, c.wanted, c.count, c.registered), c.shown)
            << c.tourn << " " << c.wanted;
    AtnContextReset();
    EXPECT_EQ(AtnContextGetInstance(8), 0u);
    EXPECT_EQ(AtnChooseInstance(8, 0, 4, 0), 1u);
}

TEST(AtnPrefValueMap, PartySortIsStoredInverted)
{
    const PrefMapping* table = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(UiPrefGetMapping(PREF_VALUE_AUTO_TOURN_PARTY_SORT, &table, &count));
    ASSERT_EQ(count, 2u);
    // Client value 1 first: a stored value without a pair comes back as 1.
    EXPECT_EQ(table[0].value, 1u);
    EXPECT_EQ(table[0].code, 0u);
    EXPECT_EQ(table[1].value, 0u);
    EXPECT_EQ(table[1].code, 1u);
    // Another preference is not the tournament's.
    table = nullptr;
    count = 9;
    AtnGetPrefValueMap(PREF_VALUE_AUTO_TOURN_PARTY_SORT + 1, &table, &count);
    EXPECT_EQ(count, 9u);
}
