/*
 * Tests a hash table that recognises a token at the head of a text, ignoring case, and maps it to
 * an id. The hash covers only as many characters as the shortest token has, so tokens with the
 * same beginning share a probe sequence and the order of the entries decides which one is found.
 * TokenTableInit must run before a lookup.
 */
#include "base/services/tokentable.h"

#include <gtest/gtest.h>

namespace {

const TokenEntry s_tags[] = {
    {u"b", 1}, {u"bold", 2}, {u"i", 3}, {u"color", 4}, {u"br", 5}, {u"Link", 6},
};

} // namespace

TEST(TokenTable, FindsTokensAtTheHeadIgnoringCase)
{
    CTokenTable table;
    TokenTableInit(&table, arrsize(s_tags), s_tags);
    // "b" and "i" are the shortest tokens, so one character is hashed.
    EXPECT_EQ(table.m_hashLength, 1u);
    EXPECT_EQ(table.m_textSlots.Count(), 16u);

    const char16_t* text = u"COLOR=red";
    int id = 0;
    ASSERT_TRUE(TokenTableFind(&table, &text, &id));
    EXPECT_EQ(id, 4);
    // A match moves the text pointer past the token, here by five characters; a miss leaves it
    // alone and sets the id to -1.
    EXPECT_EQ(std::u16string(text), u"=red");

    text = u"xyz";
    EXPECT_FALSE(TokenTableFind(&table, &text, &id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(std::u16string(text), u"xyz");

    EXPECT_TRUE(TokenTableFindExact(&table, u"LINK", &id));
    EXPECT_EQ(id, 6);
    // "Link" is only a prefix of this text, which the exact search does not accept.
    EXPECT_FALSE(TokenTableFindExact(&table, u"links", &id));
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(TokenTableFindExact(&table, u"bold", &id));
    EXPECT_EQ(id, 2);

    EXPECT_EQ(std::u16string(TokenTableGetText(&table, 5)), u"br");
    EXPECT_EQ(TokenTableGetText(&table, 99), nullptr);
}

TEST(TokenTable, TheFirstTokenInProbeOrderWinsAmongSharedPrefixes)
{
    // "b", "bold" and "br" share the one-character hash: "b" was placed
    // first, so it is met first and "bold" at the head of a text gives "b".
    CTokenTable table;
    TokenTableInit(&table, arrsize(s_tags), s_tags);
    const char16_t* text = u"bold";
    int id;
    ASSERT_TRUE(TokenTableFind(&table, &text, &id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(std::u16string(text), u"old");

    // Placed before "b", the longer token is found first.
    const TokenEntry reversed[] = {{u"bold", 2}, {u"b", 1}};
    CTokenTable other;
    TokenTableInit(&other, 2, reversed);
    text = u"bold";
    ASSERT_TRUE(TokenTableFind(&other, &text, &id));
    EXPECT_EQ(id, 2);
    text = u"b c";
    // "bold" is met first but does not match here, so the probe goes on to "b".
    ASSERT_TRUE(TokenTableFind(&other, &text, &id));
    EXPECT_EQ(id, 1);
}

TEST(TokenTable, MisuseFailsItsChecks)
{
    CTokenTable table;
    // An empty token would bring the hash length down to 0.
    const TokenEntry empty[] = {{u"", 1}};
    EXPECT_DEATH(TokenTableInit(&table, 0, s_tags), "count");
    EXPECT_DEATH(TokenTableInit(&table, 1, empty), "m_hashLength");
}
