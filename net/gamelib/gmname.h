// Name rules of the name-creation dialog (character names, guild names and
// guild tags), e-mail addresses and passwords. Every check writes a
// corrected copy of the text in which each rejected character is "#" and
// reports failure bits; nothing is rejected silently.
#pragma once

#include <cstdint>

// Name modes: the script whose rules apply.
const unsigned NAME_MODE_CHS = 0;
const unsigned NAME_MODE_CHT = 1;
const unsigned NAME_MODE_ENGLISH = 2;
const unsigned NAME_MODE_JPN = 3;
const unsigned NAME_MODE_KOREAN = 4;
const unsigned NAME_MODES = 5;
// Kinds of the name-creation dialog: character name, guild name, guild tag.
const unsigned NAME_CREATOR_TYPES = 3;

// Rule bits of a mode's rule word, also the failure bits of a check.
const unsigned NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01;
const unsigned NAME_RULE_FLAG_MINIMUM_CHARS = 0x02;
const unsigned NAME_RULE_FLAG_NATIVE_CHARS = 0x04;
const unsigned NAME_RULE_FLAG_TWO_WORDS = 0x08;
const unsigned NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10;
const unsigned NAME_RULE_FLAG_NO_DIGITS = 0x20;
const unsigned NAME_RULE_FLAG_NO_SPACES = 0x40;
const unsigned NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
const unsigned NAME_RULE_FLAGS_CHS_FORCE = 0x73;
const unsigned NAME_RULE_FLAGS_CHT_FORCE = 0x73;
const unsigned NAME_RULE_FLAGS_JPN_FORCE = 0x73;
const unsigned NAME_RULE_FLAGS_GUILD_TAG = 0x73;

// Check flags.
const unsigned NAME_CHECK_ONE_WORD = 1;
const unsigned NAME_CHECK_CAPITALS_ANYWHERE = 2;
const unsigned NAME_CHECK_SINGLE_WIDTH = 4;

// Results of the e-mail and format checks.
const int NAME_RESULT_OK = 0;
const int NAME_RESULT_INCOMPLETE = 27;
const int NAME_RESULT_BAD_CHAR = 28;
const int NAME_RESULT_TOO_LONG = 30;

// E-mail check flags.
const unsigned EMAIL_FLAG_NO_DOMAIN_DOT = 2; // the pattern is "*@*"
const unsigned EMAIL_FLAG_LIST = 4;          // ";" and "\" allowed, "\" counts as "@"

// The checks of the three kinds. dst receives cchMaxDst characters at most;
// vacantEnglishCount is the room left below the maximum in single-width
// characters.
void GmNameCheck(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                 unsigned* failedRuleFlags, unsigned* vacantEnglishCount);
void GmGuildNameCheck(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                      unsigned* failedRuleFlags, unsigned* vacantEnglishCount);
void GmGuildTagCheck(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                     unsigned* failedRuleFlags, unsigned* vacantEnglishCount);

void GmNameGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);
void GmGuildNameGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);
void GmGuildTagGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);
unsigned GmNameGetRules(unsigned nameMode);
unsigned GmGuildTagGetRules(unsigned nameMode);
// The modes offered in a territory (above 6 taken as 0).
const unsigned* GmNameGetModes(unsigned territory, unsigned* nameModeCount);
const unsigned* GmGuildTagGetModes(unsigned territory, unsigned* count);

// Collapses white space, trims and capitalises each word (ASCII letters);
// 27 when fewer than 2 non-space characters remain.
int GmNameFormat(char16_t* name);
// Copies src lower-cased and checks it against "*@*.*": 0, 27 (incomplete),
// 28 (a bad character, "#" in dst) or 30 (longer than dst).
int GmEmailCheck(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned flags);
bool ValidateEmailChar(char16_t ch, unsigned flags);
// More than 6 characters.
bool GmPasswordIsLongEnough(const char16_t* password);
