// The observer browser's categories and the auto-observe round.
#include "game/ui/game/observe/obauto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// A fixed sequence of draws for the shuffles.
uint32_t s_obautoDraw = 0;
uint32_t ObautoTestRandom()
{
    s_obautoDraw = s_obautoDraw * 1103515245u + 12345u;
    return s_obautoDraw >> 8;
}

} // namespace

TEST(ObAutoTest, CategoriesByTypeAndEvent)
{
    // {type, event, category}
    const uint32_t cases[][3] = {{2, 0, 3},  {3, 0, 4},  {4, 0, 5},  {0, 5, 0},  {0, 24, 0},
                                 {0, 0, 10}, {0, 30, 12}, {1, 0, 7}, {5, 0, 8},  {6, 0, 9},
                                 {7, 0, 6},  {8, 0, 2},  {9, 0, 1},  {12, 0, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(ObGameCategory(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
    EXPECT_TRUE(ObGameIsShowable(2, 0, 2));
    EXPECT_TRUE(ObGameIsShowable(0, 24, 1));
    EXPECT_FALSE(ObGameIsShowable(10, 0, 2)); // no category of its own
    EXPECT_FALSE(ObGameIsShowable(0, 25, 2)); // no such event
    EXPECT_FALSE(ObGameIsShowable(2, 0, 3));  // no such team kind
    EXPECT_EQ(ObCategoryPrefFlag(0), 27u);
    EXPECT_EQ(ObCategoryPrefFlag(8), 35u);
    EXPECT_EQ(ObCategoryPrefFlag(9), 0u);
    EXPECT_EQ(ObCategoryPrefFlag(OB_CATEGORY_MAPPED_TERM), 0u);
}

TEST(ObAutoTest, VisitsEveryGameOnceBeforeAnyRepeats)
{
    for (uint32_t seed = 1; seed < 40; ++seed) {
        s_obautoDraw = seed;
        CObAutoObserve round;
        round.SetRandom(ObautoTestRandom);
        round.Refresh({11, 22, 33}, {});
        std::vector<uint32_t> picks;
        for (int i = 0; i < 9; ++i)
            picks.push_back(round.PickNext());
        // The first three picks visit every game once.
        const std::set<uint32_t> games(picks.begin(), picks.begin() + 3);
        EXPECT_EQ(games, (std::set<uint32_t>{11, 22, 33})) << "seed " << seed;
        for (size_t i = 1; i < picks.size(); ++i)
            EXPECT_NE(picks[i], picks[i - 1]) << "seed " << seed << " pick " << i;
        for (uint32_t p : picks)
            EXPECT_TRUE(p == 11 || p == 22 || p == 33);
    }
}

TEST(ObAutoTest, CollapsedGamesAreExcludedAtOnceAndNewGamesJoin)
{
    s_obautoDraw = 7;
    CObAutoObserve round;
    round.SetRandom(ObautoTestRandom);
    round.Refresh({1, 2}, {3});
    const uint32_t first = round.PickNext();
    const uint32_t second = round.PickNext();
    EXPECT_EQ((std::set<uint32_t>{first, second}), (std::set<uint32_t>{1, 2}));
    // Collapsing 1's category: only 2 remains, never 3.
    round.SetExcluded({1, 3});
    for (int i = 0; i < 4; ++i) {
        const uint32_t pick = round.PickNext();
        EXPECT_TRUE(pick == 2 || pick == 0) << pick;
    }
    // Expanding the other category: 3 joins the queue at the next
    // synchronisation and comes next; a game gone leaves the round.
    round.Refresh({2, 3}, {});
    EXPECT_EQ(round.PickNext(), 3u);
    EXPECT_EQ(std::count(round.m_history.begin(), round.m_history.end(), 1u), 0);
    // No games: nothing to pick.
    CObAutoObserve empty;
    EXPECT_EQ(empty.PickNext(), 0u);
}
