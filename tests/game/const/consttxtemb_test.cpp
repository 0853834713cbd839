// Embedded start-up texts and their language column.
#include "game/const/consttxtemb.h"

#include <gtest/gtest.h>

#include <string>

// Checks how a code page and a language pick a text column, how an id and a column pick a text,
// and that an id outside the table stops the program. Column 0 is English and also the fallback
// for pairs that do not fit.
TEST(ConstTxtEmb, ColumnNeedsACodePageThatShowsTheLanguage)
{
    // Language 3 gets column 3 under code page 1, but column 0 under code pages 6 and 0.
    const struct
    {
        int codePage, language;
        unsigned column;
    } cases[] = {
        {1, 3, 3}, {6, 3, 0}, {1, 1, 0}, {2, 1, 1}, {1, 2, 2},   {1, 5, 5}, {3, 6, 6},
        {4, 7, 7}, {4, 6, 0}, {5, 8, 8}, {6, 9, 9}, {7, 10, 10}, {0, 3, 0}, {7, 9, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConstTxtEmbGetColumn(c.codePage, c.language), c.column)
            << c.codePage << " " << c.language;
}

TEST(ConstTxtEmb, EnglishTexts)
{
    EXPECT_STREQ(ConstTxtEmbGetIn(0, 0), "Embervale is currently installed at this location:");
    EXPECT_STREQ(ConstTxtEmbGetIn(17, 0), "Downloading %u.%uMB (%uKB/sec)");
    EXPECT_STREQ(ConstTxtEmbGetIn(35, 0), "C:\\Program Files");
    EXPECT_STREQ(ConstTxtEmbGetIn(71, 0), "&View results");
    EXPECT_EQ(std::string(ConstTxtEmbGetIn(57, 0)).find("System\u2019s"), 33u);
    // Columns without a translation share the English text.
    EXPECT_EQ(ConstTxtEmbGetIn(61, 10), ConstTxtEmbGetIn(61, 0));
    EXPECT_NE(ConstTxtEmbGet(8), nullptr);
}

TEST(ConstTxtEmbDeathTest, IdOutOfRangeEvenWhenNegative)
{
    EXPECT_DEATH(ConstTxtEmbGet(72), "textEmb < TEXTEMBS");
    // -1 trips the same upper-bound check as 72, so no separate test for negatives is expected.
    EXPECT_DEATH(ConstTxtEmbGet(-1), "textEmb < TEXTEMBS");
}
