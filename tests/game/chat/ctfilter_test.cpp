// The chat filter: the word-list rules (stand-alone and anywhere words,
// first occurrence only, suppression) and the player's "ChatFilter.ini":
// its entries, its reload a second after a change, and files that count as
// no list.
#include "game/chat/ctfilter.h"

#include "base/rtl/rtlstr.h"
#include "tests/game/chat/chattest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A finished word list from "mode word" entries.
std::u16string CtfilterList(std::initializer_list<std::u16string> entries)
{
    std::u16string list;
    for (const std::u16string& entry : entries) {
        list += entry;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

std::u16string CtfilterRun(std::u16string text, unsigned level = 0, int* result = nullptr)
{
    text.push_back(0);
    const int suppressed = ChatFilterText(text.data(), level);
    if (result)
        *result = suppressed;
    return text.c_str();
}

class ChatFilterTest : public testing::Test
{
  protected:
    void SetUp() override { m_env.SetUp(); }
    void TearDown() override { m_env.TearDown(); }

    CChatTestEnv m_env;
};

} // namespace

TEST(ChatFilterApplyTest, WordsAreFoundByTheirFirstOccurrence)
{
    struct Case
    {
        std::u16string list;
        bool censor;
        std::u16string text;
        std::u16string expected;
        int result;
    };
    const Case cases[] = {
        // A stand-alone word at the start, followed by a boundary.
        {CtfilterList({u"wdarn"}), true, u"darn, that hurt", u"----, that hurt", 0},
        {CtfilterList({u"wdarn"}), true, u"\"darn\"-ok", u"\"----\"-ok", 0},
        // Its first occurrence lies inside a word: not censored, even where
        // it stands alone later.
        {CtfilterList({u"wdarn"}), true, u"darned darn", u"darned darn", 0},
        {CtfilterList({u"wdarn"}), true, u"xdarn", u"xdarn", 0},
        // Anywhere, in upper case inside a longer word.
        {CtfilterList({u"abad"}), true, u"so BADly", u"so ---ly", 0},
        // Only the first occurrence of each word.
        {CtfilterList({u"abad", u"aug"}), true, u"bad ugh bad", u"--- --h bad", 0},
        // Suppression empties the text.
        {CtfilterList({u"wspam"}), false, u"buy spam now", u"", 1},
        {CtfilterList({u"wspam"}), false, u"spammer", u"spammer", 0},
        // An empty word matches nothing.
        {CtfilterList({u"a"}), false, u"anything", u"anything", 0},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        text.push_back(0);
        EXPECT_EQ(ChatFilterApply(text.data(), c.list.c_str(), c.censor), c.result);
        EXPECT_EQ(std::u16string(text.c_str()), c.expected);
    }
}

TEST_F(ChatFilterTest, TheUsersFileCensorsSuppressesAndSkipsEmptyWords)
{
    // No file: nothing filtered.
    EXPECT_EQ(CtfilterRun(u"heck no"), u"heck no");
    m_env.WriteUtf16("ChatFilter.ini",
                     u"[Other]\r\nheck=Suppress\r\n"
                     u"[ChatFilter]\r\n"
                     u"=Suppress\r\n"
                     u"heck=Censor,Word\r\n"
                     u"gosh\r\n"
                     u"spoiler=SUPPRESS,anywhere\r\n"
                     u"meh=Ignore\r\n",
                     1000000);
    TimeAdvance(CHAT_FILTER_CHECK_MS);
    EXPECT_EQ(CtfilterRun(u"heck no"), u"---- no");
    EXPECT_EQ(CtfilterRun(u"heckle"), u"heckle");
    EXPECT_EQ(CtfilterRun(u"oh GOSHes"), u"oh ----es");
    EXPECT_EQ(CtfilterRun(u"meh"), u"meh");
    int result = 0;
    EXPECT_EQ(CtfilterRun(u"the SPOILERS are", 0, &result), u"");
    EXPECT_EQ(result, 1);

    // A file whose lists would be too long counts as no list.
    std::u16string many = u"[ChatFilter]\r\n";
    for (unsigned i = 0; i <= CHAT_FILTER_MAX_WORDS; ++i)
        many += u"w" + std::u16string(1, char16_t(u'a' + i % 26)) +
                std::u16string(1, char16_t(u'a' + i / 26 % 26)) +
                std::u16string(1, char16_t(u'a' + i / 676)) + u"\r\n";
    TArray<char16_t> censor, suppress;
    EXPECT_FALSE(ChatFilterLoadText(many.c_str(), &censor, &suppress));
    EXPECT_EQ(censor.Count(), 0u);
}

TEST_F(ChatFilterTest, AChangedFileTakesEffectASecondAfterTheLastCheck)
{
    m_env.WriteUtf16("ChatFilter.ini", u"[ChatFilter]\r\nalpha\r\n", 1000000);
    EXPECT_EQ(CtfilterRun(u"alpha beta"), u"----- beta");
    m_env.WriteUtf16("ChatFilter.ini", u"[ChatFilter]\r\nbeta\r\n", 1000100);
    TimeAdvance(CHAT_FILTER_CHECK_MS - 1);
    EXPECT_EQ(CtfilterRun(u"alpha beta"), u"----- beta");
    TimeAdvance(1);
    EXPECT_EQ(CtfilterRun(u"alpha beta"), u"alpha ----");
    // A file that goes away leaves the last lists in force.
    ASSERT_EQ(remove(m_env.UserData("ChatFilter.ini").c_str()), 0);
    TimeAdvance(CHAT_FILTER_CHECK_MS);
    EXPECT_EQ(CtfilterRun(u"alpha beta"), u"alpha ----");
}

TEST_F(ChatFilterTest, AnUnchangedStampKeepsTheLoadedLists)
{
    m_env.WriteUtf16("ChatFilter.ini", u"[ChatFilter]\r\nalpha\r\n", 1000000);
    EXPECT_EQ(CtfilterRun(u"alpha beta"), u"----- beta");
    m_env.WriteUtf16("ChatFilter.ini", u"[ChatFilter]\r\nbeta\r\n", 1000000);
    TimeAdvance(CHAT_FILTER_CHECK_MS);
    EXPECT_EQ(CtfilterRun(u"alpha beta"), u"----- beta");
}
