// The language ids: the offered order follows the user's locale (set
// through the environment, as a user would), the uses and the fallback of
// the audio language.
#include "game/lang/lang.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Sets the locale's environment for one test and takes the language from
// it again; the old environment comes back afterwards.
class LangTest : public testing::Test
{
  protected:
    void TearDown() override
    {
        // The flag tells a variable that was unset from one that was set to an empty string, so
        // each goes back exactly as it was.
        for (const auto& [name, value] : m_saved) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Runs after the loop, so the language is taken from the restored environment and not from
        // the test's last locale.
        LangStartup();
    }
    void UseLocale(const char* lang)
    {
        // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the shell
        // would hide the locale set below.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            // Only the first call saves: on a second call in the same test the environment already
            // holds the test's own value.
            if (!m_saved.count(name)) {
                const char* old = std::getenv(name);
                m_saved[name] = {old != nullptr, old ? old : ""};
            }
            unsetenv(name);
        }
        setenv("LANG", lang, 1);
        LangStartup();
    }
    static std::vector<unsigned> Order()
    {
        std::vector<unsigned> order;
        for (unsigned i = 0; i < LangGetCount(); ++i)
            order.push_back(LangEnumGet(i));
        return order;
    }

    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

} // namespace

TEST_F(LangTest, TheUsersLanguageIsOfferedFirst)
{
    // The user's language moves to the front and the rest keep ascending order: for Japanese, 8
    // leads and 7 is followed by 9.
    const struct
    {
        const char* locale;
        std::vector<unsigned> order;
    } cases[] = {
        {"ja_JP.UTF-8", {8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 17}},
        {"fr_FR.UTF-8", {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {"zh_CN.UTF-8", {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 17}},
        {"en_US.UTF-8", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {"sv_SE.UTF-8", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}}, // no language of ours
        {"C", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
    };
    for (const auto& c : cases) {
        UseLocale(c.locale);
        EXPECT_EQ(Order(), c.order) << c.locale;
    }
    // Twelve languages are offered, so 12 is the first index past the end.
    EXPECT_DEATH(LangEnumGet(12), "index < arrsize");
}

TEST_F(LangTest, AudioLanguageFallsBackToTheUsersWhenItServesAudio)
{
    UseLocale("fr_FR.UTF-8");
    EXPECT_EQ(LangResolve(9), 2u);
    EXPECT_EQ(LangResolve(3), 3u);
    EXPECT_EQ(LangResolve(7), 7u);
    EXPECT_EQ(LangResolve(17), 2u);
    UseLocale("ja_JP.UTF-8");
    // Japanese is 8, which does not serve audio either, so the fallback goes on to 0.
    EXPECT_EQ(LangResolve(9), 0u);
    EXPECT_EQ(LangResolve(4), 4u);
}

TEST(LangIds, UsesAndNames)
{
    for (unsigned language = 0; language <= LANGUAGES; ++language) {
        // Ids 11 to 16 are a gap: not offered, and without name or label texts.
        const bool offered = language <= 10 || language == 17;
        // 7 is offered and serves as alternate, yet is refused as primary.
        EXPECT_EQ(LangIsValidPrimary(language), offered && language != 7) << language;
        EXPECT_EQ(LangIsValidAlternate(language), language <= 5 || language == 7) << language;
        EXPECT_EQ(LangGetNameTextId(language) != LANG_TEXT_ID_UNKNOWN, offered) << language;
        EXPECT_EQ(LangGetLabelTextId(language) != LANG_TEXT_ID_UNKNOWN, offered) << language;
    }
    EXPECT_EQ(LangGetNameTextId(8), 57795u);
    EXPECT_EQ(LangGetLabelTextId(10), 58782u);
    EXPECT_EQ(LangGetNameTextId(17), 2572u);
}
