// Language ids: the client's languages, the order in which they are offered
// (the user's own language first), the text ids of their names, and which
// ids serve each of the two uses: primary (the language of the game's texts,
// preference Language) and alternate (spoken audio, preference
// LanguageAudio). Choosing and storing a language is the UI's business.
//
// Ids: 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish, 6
// Chinese (traditional), 7 Chinese (simplified), 8 Japanese, 9 Polish, 10
// Russian, 17 a language no system locale selects; 11 to 16 are unused.
// Every id is below LANGUAGES (18), which other modules use for "none".
#pragma once

#include "engine/text/text.h"

#include <cstdint>

const unsigned LANGUAGE_USES = 2;
const unsigned LANGUAGE_USE_PRIMARY = 0;
const unsigned LANGUAGE_USE_ALTERNATE = 1;
// The name text id of an id that is no language.
const uint32_t LANG_TEXT_ID_UNKNOWN = 100298;

// 12: the number of languages offered.
unsigned LangGetCount();
// The language id at a place of the offered order (index < LangGetCount()).
unsigned LangEnumGet(unsigned index);
uint32_t LangGetNameTextId(unsigned language);
uint32_t LangGetLabelTextId(unsigned language);
// Every id but 7 (and none that is no language).
bool LangIsValidPrimary(unsigned language);
// 0 to 5 and 7.
bool LangIsValidAlternate(unsigned language);
// A language usable for the alternate use: the language itself when valid
// for it, else the system default language when that is, else 0.
unsigned LangResolve(unsigned language);
// The system default language as taken at start-up (0 when the locale maps
// to none).
unsigned LangGetDefault();

// Takes the system default language from the user's locale again and
// rebuilds the offered order (done once before main; tests call it after
// changing the locale's environment).
void LangStartup();
