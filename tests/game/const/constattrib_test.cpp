// Attributes by profession, titles, heroes.
#include "game/const/constattrib.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the attribute, title, hero and feat look-ups against fixed values, so a change to those
// tables must be matched here. The helper gathers one profession's attributes by calling
// ConstAttribFind with one cursor, started at 0 and carried from call to call, until CHAR_ATTRIBS
// marks the end. The tests compare that enumeration, run the search over a small hand-made index
// and provoke the range asserts.
std::vector<unsigned> Attributes(int profession)
{
    std::vector<unsigned> ids;
    unsigned cursor = 0;
    for (unsigned id; (id = ConstAttribFind(profession, &cursor)) != CHAR_ATTRIBS;)
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(ConstAttrib, EachProfessionEnumeratesItsAttributesInIndexOrder)
{
    const std::vector<unsigned> expected[12] = {
        {},
        {20, 21, 17, 19, 18},
        {25, 22, 23, 24},
        {16, 15, 13, 14},
        {6, 7, 5, 4},
        {0, 3, 1, 2},
        {11, 8, 10, 9, 12},
        {31, 35, 29, 30},
        {36, 32, 34, 33},
        {37, 39, 40, 38},
        {44, 41, 43, 42},
        {27, 26, 28, 45, 46, 47, 48, 49, 50},
    };
    for (int profession = 0; profession < 12; ++profession)
        EXPECT_EQ(Attributes(profession), expected[profession]) << profession;
    EXPECT_TRUE(Attributes(12).empty());
    unsigned cursor = 0;
    EXPECT_EQ(ConstAttribFind(0, &cursor), CHAR_ATTRIBS);

    // Indexed by profession, slot 0 being a filler. Profession 11 has no slot, so none of its
    // attributes may be primary, or the look-up below would read past the array. The match and the
    // count of 10 together give professions 1 to 10 exactly one primary each.
    const unsigned primary[11] = {0, 17, 23, 16, 6, 0, 12, 35, 36, 40, 44};
    unsigned primaries = 0;
    for (unsigned id = 0; id < CHAR_ATTRIBS; ++id) {
        if (ConstAttribIsPrimary(id)) {
            ++primaries;
            EXPECT_EQ(primary[ConstAttribGetProfession(id)], id);
        }
    }
    EXPECT_EQ(primaries, 10u);
    EXPECT_EQ(ConstAttribGetProfession(26), 11u);
}

TEST(ConstAttrib, FindOverASmallIndex)
{
    ConstAttrib rows[6] = {};
    const int professions[6] = {3, 1, 3, 2, 1, 3};
    for (unsigned i = 0; i < 6; ++i) {
        rows[i].attribId = i;
        rows[i].profession = professions[i];
    }
    const ConstAttrib* index[6];
    // The index orders the professions 3, 1, 3, 2, 1, 3 as 1, 1, 2, 3, 3, 3, so a search for 3
    // yields three rows, while 4 lies past the last row and ends at once.
    ConstAttribBuildIndex(index, rows, 6);
    for (unsigned i = 1; i < 6; ++i)
        EXPECT_LE(index[i - 1]->profession, index[i]->profession);
    unsigned cursor = 0;
    unsigned found = 0;
    while (ConstAttribFindIn(index, 6, 3, &cursor) != CHAR_ATTRIBS)
        ++found;
    EXPECT_EQ(found, 3u);
    cursor = 0;
    EXPECT_EQ(ConstAttribFindIn(index, 6, 4, &cursor), CHAR_ATTRIBS);
}

TEST(ConstAttrib, TitlesHeroesFeats)
{
    for (unsigned i = 0; i < TITLES; ++i)
        EXPECT_EQ(ConstTitleGet(i)->titleId, i);
    EXPECT_EQ(ConstHeroGet(0)->text[0], CONST_TEXT_NONE);
    EXPECT_EQ(ConstHeroGet(37)->heroId, 37u);
    EXPECT_EQ(ConstFeatGet(12)->index, 12u);
}

TEST(ConstAttribDeathTest, OutOfRange)
{
    EXPECT_DEATH(ConstAttribGetNameText(51), "index < arrsize\\(s_attrib\\)");
    EXPECT_DEATH(ConstTitleGet(48), "index < arrsize\\(s_titleClientData\\)");
    EXPECT_DEATH(ConstHeroGet(38), "index < arrsize\\(s_heroClientData\\)");
}
