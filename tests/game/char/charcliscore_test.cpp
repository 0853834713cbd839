// The score history played from the realm's scripts into the character
// client.
#include "game/char/charcliscore.h"
#include "game/char/cli/charcliscoreint.h"
#include "tests/game/char/charcliplay.h"

namespace {

class CharCliScore : public CCharCliPlayTest
{
  protected:
    CharCliScore() : CCharCliPlayTest(CharCliScoreReset) {}
};

std::vector<uint32_t> CharcliscoreTestSeries(unsigned column, unsigned value)
{
    std::vector<uint32_t> series;
    CharCliScoreGetSeries(column, value, &series);
    return series;
}

} // namespace

// Mask 0b101 with 4 slices fills columns 0 and 2 in turn, column 1 stays
// empty; an appended slice of columns 1 and 2 fills column 1's gap with
// zero slices.
TEST_F(CharCliScore, HistoryAndAppendedSlice)
{
    CharCliPlayFile("char-score-history.txt");
    EXPECT_EQ(CharCliScoreGetSliceCount(), 5u);
    EXPECT_EQ(CharcliscoreTestSeries(0, 0), (std::vector<uint32_t>{1, 4, 7, 10}));
    EXPECT_EQ(CharcliscoreTestSeries(0, 2), (std::vector<uint32_t>{3, 6, 9, 12}));
    EXPECT_EQ(CharcliscoreTestSeries(1, 1), (std::vector<uint32_t>{0, 0, 0, 0, 8}));
    EXPECT_EQ(CharcliscoreTestSeries(2, 0), (std::vector<uint32_t>{101, 104, 107, 110, 17}));
    EXPECT_TRUE(CharcliscoreTestSeries(9, 0).empty());
    EXPECT_EQ(CharCliPlayUiOf(CHAR_UI_MSG_SCORE_HISTORY).size(), 1u);
    const std::vector<CCharCliPlayUi> appended = CharCliPlayUiOf(CHAR_UI_MSG_SCORE_SLICE);
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ(appended[0].As<uint32_t>(), 5u);

    // Column 0 and the end both give 0; the cursor tells them apart.
    unsigned cursor = 0;
    EXPECT_EQ(CharCliScoreEnumColumns(&cursor), 0u);
    EXPECT_EQ(cursor, 1u);
    EXPECT_EQ(CharCliScoreEnumColumns(&cursor), 1u);
    EXPECT_EQ(CharCliScoreEnumColumns(&cursor), 2u);
    EXPECT_EQ(CharCliScoreEnumColumns(&cursor), 0u);
    EXPECT_EQ(cursor, 3u);

    // A new history empties every column.
    CharCliPlay("send 0xc0 0 0");
    cursor = 0;
    CharCliScoreEnumColumns(&cursor);
    EXPECT_EQ(cursor, 3u);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 0u);
}

// Slices that do not match their values, their index or the limits change
// nothing; the last slice still arrives.
TEST_F(CharCliScore, BadSlicesAreDropped)
{
    CharCliPlayFile("char-score-bad.txt");
    EXPECT_TRUE(CharCliPlayUiOf(CHAR_UI_MSG_SCORE_HISTORY).empty());
    EXPECT_EQ(CharCliPlayUiOf(CHAR_UI_MSG_SCORE_SLICE).size(), 1u);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 1u);
    EXPECT_EQ(CharcliscoreTestSeries(3, 1), std::vector<uint32_t>{5});
    EXPECT_TRUE(CharcliscoreTestSeries(0, 0).empty());
}
