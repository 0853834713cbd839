// The tournament parties' stage, pairing and standings.
#include "game/ui/game/autotourn/atnpairs.h"

#include <gtest/gtest.h>

// Checks, with literal input and no window, the calculations behind the parties' display: the
// stage from a period and two counts, the row order with its pair values, and the padded standing
// text.
TEST(AtnPairs, StageOfPeriodAndCounts)
{
    EXPECT_EQ(AtnTournamentStage(1, 4, 2), 0u);
    // At period 2 the second count decides: 0 gives stage 1, 2 against 4 gives stage 2.
    EXPECT_EQ(AtnTournamentStage(2, 4, 0), 1u);
    EXPECT_EQ(AtnTournamentStage(2, 4, 2), 2u);
    EXPECT_EQ(AtnTournamentStage(3, 4, 4), 3u);
    // A second count past the first gives stage 3 even at period 0.
    EXPECT_EQ(AtnTournamentStage(0, 4, 9), 3u);
}

TEST(AtnPairs, MutualOpponentsPairInAlternatingBandsAndTheRestFollow)
{
    // 0 with 3 and 1 with 2; 4 names 0 one-sidedly; 5 and 6 are both out;
    // 7 names a party that does not exist.
    const std::vector<AtnPartyKey> parties = {
        {3, 1, false}, {2, 1, false}, {1, 1, false}, {0, 1, false},
        {0, 1, false}, {6, 5, false}, {5, 5, false}, {40, 1, false},
    };
    const std::vector<AtnPartyRow> rows = AtnArrangeParties(parties, 2, true);
    // Input index, then pair value: 0 and 3 name each other, so they lead with 0 and 1; 4 marks a
    // row without a partner.
    const std::vector<std::pair<unsigned, uint32_t>> expected = {{0, 0}, {3, 1}, {1, 2}, {2, 3},
                                                                 {4, 4}, {5, 4}, {6, 4}, {7, 4}};
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].party, expected[i].first) << i;
        EXPECT_EQ(rows[i].pair, expected[i].second) << i;
    }
}

TEST(AtnPairs, GroupOneLeavesOutKindTwoParties)
{
    const std::vector<AtnPartyKey> parties = {{1, 1, false}, {0, 1, true}, {-1, 1, false}};
    const std::vector<AtnPartyRow> single = AtnArrangeParties(parties, 1, false);
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[0].party, 0u);
    // The row keeps the input index, so leaving out party 1 does not renumber party 2.
    EXPECT_EQ(single[1].party, 2u);
    EXPECT_EQ(AtnArrangeParties(parties, 2, false).size(), 3u);
}

TEST(AtnPairs, StandingsKeepThreeDigitsAndNeverCut)
{
    EXPECT_EQ(AtnFormatStanding(7), u"007");
    EXPECT_EQ(AtnFormatStanding(42), u"042");
    EXPECT_EQ(AtnFormatStanding(1234), u"1234");
    EXPECT_EQ(AtnFormatStanding(4294967295u), u"4294967295");
}
