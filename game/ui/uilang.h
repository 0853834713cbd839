// The client's two language choices: the text language (use 0: all shown
// text, the web pages and the servers' texts) and the audio language (use
// 1: spoken dialogue). Every change is checked against the rules of the
// installation's and the account's territory, stored in the preferences
// and told to the text module, the frames, the web pages and the servers.
// A temporary language per use is never stored: holding the key of action
// 187 shows the interface in English (or in the default language while
// English is chosen), and the store shows its pages in the default language.
#pragma once

#include "game/lang/lang.h"

#include <cstdint>

const unsigned LANGUAGE_USE_TEXT = 0;
const unsigned LANGUAGE_USE_AUDIO = 1;
// The language only territories 5 and 6 speak; never a text language.
const unsigned UI_LANGUAGE_SEVEN = 7;
const uint32_t UI_LANGUAGE_NONE = 0xFFFFFFFF;
// The key action that shows English while held.
const unsigned UI_LANGUAGE_KEY_ACTION = 187;

// Why a language was refused.
enum : unsigned
{
    UI_LANGUAGE_REFUSED_NONE = 0,           // none given
    UI_LANGUAGE_REFUSED_SEVEN = 1,          // 7 outside territories 5 and 6
    UI_LANGUAGE_REFUSED_INVALID = 2,        // not a language of the use
    UI_LANGUAGE_REFUSED_STORE = 3,          // not offered by the store
    UI_LANGUAGE_REFUSED_TERRITORY_ONLY = 4, // territories 5 and 6 speak only 7 (audio also 0)
};

// What the rules read of the rest of the client and whom a change is told,
// installed by the UI at its start. Missing functions read as: UI state 10
// (none), not a game master, the installation's recorded territory
// (InGetTerritory), the account territory of the log-in client; a missing
// teller is skipped.
struct UiLanguageEnv
{
    unsigned (*getUiState)();
    bool (*isGameMaster)();
    int (*getInstallTerritory)();
    unsigned (*getAccountTerritory)();
    void (*setServerTextLanguage)(unsigned language); // the log-in server (ids <= 10)
    void (*setGameTextLanguage)(unsigned language);   // the game server (ids <= 10)
    void (*setGameAudioLanguage)(unsigned language);  // the game server
    // The frames' language; flags bit 1 a temporary change, bit 0 keeps the fonts.
    void (*setFrameLanguage)(unsigned language, uint32_t flags);
};
void UiLanguageSetEnv(const UiLanguageEnv& env);

bool UiLanguageIsValidPrimary(unsigned language);
bool UiLanguageIsValidAlternate(unsigned language);

unsigned UiLanguageGet(unsigned use);
unsigned UiLanguageGetEffective(unsigned use);
bool UiLanguageIsSeven(unsigned language);
bool UiLanguageIsAllowed(unsigned language, unsigned use, unsigned* reason);
bool UiLanguageSet(unsigned language, unsigned use, unsigned* reason);
void UiLanguageStore(unsigned language, unsigned use);
unsigned UiLanguageGetDefault();
void UiLanguageReset();
void UiLanguageOverrideToggle();
void UiLanguageOverrideRestore();
void UiLanguageOverrideDefault();
void UiLanguageOverrideCycle(unsigned primary, unsigned alternate, unsigned use);
// Start-up: text from the preference Language, else the first of 0 to 10
// allowed; audio likewise from LanguageAudio (from Language when the flag
// LanguageAudioMatchText is set).
void UiLanguageChooseAtStart();
// Start-up of the text module: the string files of each language, and the
// download of a string file that is missing.
void UiLanguageRegisterTextFiles();
// The chosen and temporary languages of this run forgotten (shut-down).
void UiLanguageShutdown();
