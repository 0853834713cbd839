// The language choice against the real preference store (in a scratch
// archive) and the text module, with the UI state, the territories and the
// servers scripted: the allow table, what a change tells and stores, the
// default from the system's locale (LANG) and key action 187.
#include "game/ui/uilang.h"

#include "base/services/url.h"
#include "engine/text/text.h"
#include "game/pref/pref.h"
#include "tests/game/ui/uiprefenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

unsigned s_langState;
bool s_langGameMaster;
int s_langInstall;
unsigned s_langAccount;
std::vector<std::string> s_langTold;

class UiLangTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_langState = 5;
        s_langGameMaster = false;
        s_langInstall = 0;
        s_langAccount = 0;
        s_langTold.clear();
        m_env.SetUp();
        UiLanguageEnv env = {};
        env.getUiState = [] { return s_langState; };
        env.isGameMaster = [] { return s_langGameMaster; };
        env.getInstallTerritory = [] { return s_langInstall; };
        env.getAccountTerritory = [] { return s_langAccount; };
        env.setServerTextLanguage = [](unsigned l) { Told("server", l); };
        env.setGameTextLanguage = [](unsigned l) { Told("game", l); };
        env.setGameAudioLanguage = [](unsigned l) { Told("audio", l); };
        env.setFrameLanguage = [](unsigned l, uint32_t flags) {
            Told("frames", l, " flags " + std::to_string(flags));
        };
        UiLanguageSetEnv(env);
        UiLanguageShutdown();
    }
    void TearDown() override
    {
        UiLanguageShutdown();
        UiLanguageSetEnv(UiLanguageEnv{});
        m_env.TearDown();
    }
    static void Told(const char* who, unsigned language, const std::string& more = "")
    {
        s_langTold.push_back(std::string(who) + " " + std::to_string(language) + more);
    }
    CUiPrefEnv m_env;
    // The system's locale: French.
    CEnvOverride m_all{"LC_ALL", nullptr};
    CEnvOverride m_messages{"LC_MESSAGES", nullptr};
    CEnvOverride m_lang{"LANG", "fr_FR.UTF-8"};
};

} // namespace

TEST_F(UiLangTest, AllowTable)
{
    struct Case
    {
        unsigned state;
        int install;
        unsigned account;
        bool gameMaster;
        unsigned language, use;
        bool allowed;
        unsigned reason;
    };
    const Case cases[] = {
        // Not a language of the use.
        {5, 0, 0, false, 7, LANGUAGE_USE_TEXT, false, 2},
        {5, 0, 0, false, 6, LANGUAGE_USE_AUDIO, false, 2},
        {5, 0, 0, false, 10, LANGUAGE_USE_TEXT, true, 0},
        // Languages the language tables do not have.
        {5, 0, 0, false, 12, LANGUAGE_USE_TEXT, false, 2},
        {5, 0, 0, false, 1, 2, false, 2},
        // Before log-in the installation's territory decides.
        {1, 0, 0, false, 3, LANGUAGE_USE_TEXT, true, 0},
        {1, 5, 0, false, 3, LANGUAGE_USE_TEXT, false, 0},
        {10, 6, 0, false, 0, LANGUAGE_USE_TEXT, false, 0},
        {10, 6, 0, false, 0, LANGUAGE_USE_AUDIO, true, 0},
        {1, 5, 0, false, 7, LANGUAGE_USE_AUDIO, true, 0},
        // Game masters may use any language of the use.
        {5, 0, 5, true, 3, LANGUAGE_USE_TEXT, true, 0},
        // The store offers no language 6 nor any above 10.
        {6, 0, 0, false, 6, LANGUAGE_USE_TEXT, false, 3},
        {6, 0, 0, false, 10, LANGUAGE_USE_TEXT, true, 0},
        // The account's territory.
        {5, 0, 5, false, 7, LANGUAGE_USE_AUDIO, true, 0},
        {5, 0, 6, false, 0, LANGUAGE_USE_AUDIO, true, 0},
        {5, 0, 6, false, 0, LANGUAGE_USE_TEXT, false, 4},
        {5, 0, 2, false, 7, LANGUAGE_USE_AUDIO, false, 1},
        {5, 0, 2, false, 9, LANGUAGE_USE_TEXT, true, 0},
    };
    for (const Case& c : cases) {
        s_langState = c.state;
        s_langInstall = c.install;
        s_langAccount = c.account;
        s_langGameMaster = c.gameMaster;
        unsigned reason = 99;
        EXPECT_EQ(UiLanguageIsAllowed(c.language, c.use, &reason), c.allowed)
            << "state " << c.state << " language " << c.language << " use " << c.use;
        EXPECT_EQ(reason, c.reason) << "state " << c.state << " language " << c.language;
    }
}

TEST_F(UiLangTest, AChangeIsStoredAndToldOnce)
{
    unsigned reason = 0;
    EXPECT_TRUE(UiLanguageSet(3, LANGUAGE_USE_TEXT, &reason));
    EXPECT_EQ(s_langTold, (std::vector<std::string>{"server 3", "game 3", "frames 3 flags 0"}));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
    EXPECT_EQ(TextGetLanguage(), 3u);
    EXPECT_EQ(UrlGetLanguage(), 3);
    // Unchanged: nothing told.
    EXPECT_TRUE(UiLanguageSet(3, LANGUAGE_USE_TEXT, &reason));
    EXPECT_EQ(s_langTold.size(), 3u);
    // Audio: the game server, then the preference.
    s_langTold.clear();
    EXPECT_TRUE(UiLanguageSet(4, LANGUAGE_USE_AUDIO, &reason));
    EXPECT_EQ(s_langTold, (std::vector<std::string>{"audio 4"}));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 4u);
    // A refused language changes nothing.
    s_langAccount = 2;
    EXPECT_FALSE(UiLanguageSet(7, LANGUAGE_USE_AUDIO, &reason));
    EXPECT_EQ(reason, 1u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 4u);
}

TEST_F(UiLangTest, TheDefaultFollowsTheLocaleWhereAllowed)
{
    EXPECT_EQ(UiLanguageGetDefault(), 2u);
    {
        CEnvOverride chinese("LANG", "zh_CN.UTF-8");
        // 7 is never a text language: the first allowed one.
        EXPECT_EQ(UiLanguageGetDefault(), 0u);
    }
    UiLanguageReset();
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 2u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 2u);
}

TEST_F(UiLangTest, Key187ShowsEnglishOrTheDefaultWhileHeld)
{
    unsigned reason = 0;
    ASSERT_TRUE(UiLanguageSet(3, LANGUAGE_USE_TEXT, &reason));
    s_langTold.clear();
    UiLanguageOverrideToggle();
    EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 0u);
    EXPECT_EQ(TextGetLanguage(), 0u);
    UiLanguageOverrideRestore();
    EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 3u);
    EXPECT_EQ(TextGetLanguage(), 3u);
    EXPECT_EQ(s_langTold, (std::vector<std::string>{"frames 0 flags 3", "frames 3 flags 2"}));
    // Nothing stored while held.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);

    // English chosen: the key shows the default language (French here).
    ASSERT_TRUE(UiLanguageSet(0, LANGUAGE_USE_TEXT, &reason));
    UiLanguageOverrideToggle();
    EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 2u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
    UiLanguageOverrideRestore();
    EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 0u);
}

TEST_F(UiLangTest, TheStoreShowsTheDefaultLanguageUntilRestored)
{
    unsigned reason = 0;
    ASSERT_TRUE(UiLanguageSet(9, LANGUAGE_USE_TEXT, &reason));
    s_langState = 6;
    UiLanguageOverrideDefault();
    EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 2u);
    UiLanguageOverrideRestore();
    EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 9u);
}

TEST_F(UiLangTest, StartUpTakesTheStoredLanguagesOrTheFirstAllowed)
{
    PrefSetValue(PREF_VALUE_LANGUAGE, 4);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 3);
    s_langState = 10;
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    UiLanguageChooseAtStart();
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 4u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 4u);
    UiLanguageShutdown();
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 0);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 3);
    UiLanguageChooseAtStart();
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 3u);
    // An installation of territory 5 allows no text language: the chosen
    // one stays what it was, the audio one becomes 0.
    UiLanguageShutdown();
    s_langInstall = 5;
    UiLanguageChooseAtStart();
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 4u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 0u);
    unsigned reason = 0;
    EXPECT_FALSE(UiLanguageSet(2, LANGUAGE_USE_TEXT, &reason));
}
