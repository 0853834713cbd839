// Chat-text rules: the scripts a territory allows in chat, the built-in
// word filter, and the territory questions of the
// account and district screens.
#pragma once

#include <cstdint>

const unsigned CHAT_TEXT_FAILED = 138;
// Failure bits of GmChatTextCheck.
const unsigned CHAT_TEXT_FLAG_TOO_LONG = 1;
const unsigned CHAT_TEXT_FLAG_CONTROL = 2;
const unsigned CHAT_TEXT_FLAG_SCRIPT = 8;

const unsigned TERRITORIES = 7;
const int TERRITORY_ANY = -2;

// Copies src into dst (at most maxDstChars places) with every character the
// territory does not allow in chat written as "#"; 0, or 138 when
// failureFlags is not 0. unrestricted allows every script.
unsigned GmChatTextCheck(char16_t* dst, const char16_t* src, unsigned maxDstChars,
                         unsigned territory, bool unrestricted, unsigned* failureFlags);

// Replaces the words of the built-in list in place by "-" (levels 1 to 3;
// other levels do nothing).
void ChatFilterApplyBuiltin(char16_t* text, unsigned level);

bool TerritoryIsCompatible(unsigned a, int b);
unsigned TerritoryGetLanguage(unsigned territory, unsigned language);
const unsigned* TerritoryGetLanguages(unsigned territory, unsigned* count);
