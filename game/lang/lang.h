// The language tables: which language numbers serve as text and as audio
// languages, and the audio language of a text language. Until the language
// client's tables exist every language of the web pages (0 to 10) serves
// both ways, each speaking itself.
#pragma once

const unsigned LANG_TEXT_LANGUAGES = 11;

inline bool LangIsTextLanguage(unsigned language)
{
    return language < LANG_TEXT_LANGUAGES;
}

inline bool LangIsAudioLanguage(unsigned language)
{
    return language < LANG_TEXT_LANGUAGES;
}

inline unsigned LangGetAudioLanguage(unsigned textLanguage)
{
    return LangIsAudioLanguage(textLanguage) ? textLanguage : 0;
}
