// The small tables: guild emblems, countries and states, promotions, the
// observer and tournament texts, guild services, glows, effects, auras,
// download manifests, the splash image, licence files, credits, feats,
// streak classes and music entries.
#pragma once

#include "game/const/const.h"

const unsigned CONST_EMBLEMS = 174;
const unsigned CONST_PATTERNS = 9;
const unsigned CONST_EMBLEM_BGS = 32;
const unsigned ACCOUNT_PROMOTIONS = 10;
const unsigned CONST_COUNTRIES = 196;
const unsigned CONST_STATES = 61;
const unsigned CONST_OBSERVE_CATEGORIES = 10;
const unsigned CONST_TICKETS = 32;
const unsigned GUILD_SERVICES = 15;
const unsigned CONST_GLOWS = 11;
const unsigned CONST_NPC_BANGS = 8;
const unsigned CONST_AURAS = 44;
const unsigned CONST_EULAS = 7;
const unsigned CONST_CREDITS = 209;
const unsigned CONST_STREAK_CLASSES = 12;
const unsigned CONST_MUSIC = 23;
const uint32_t CONST_SPLASH_FILE = 381425;

struct ConstPromotion
{
    uint32_t textA;
    uint32_t file;
    uint32_t textB;
};

struct ConstCodeText
{
    const char16_t* code;
    uint32_t text;
};

struct ConstGlow
{
    uint32_t index;
    uint32_t color; // 0xRRGGBB
};

struct ConstNpcBang
{
    uint32_t index;
    uint32_t files[3];
};

struct ConstEffect
{
    uint32_t effectId; // equals the row index
    uint32_t file;
    uint32_t value;
    uint32_t packed;
};

struct ConstAura
{
    uint32_t index;
    uint32_t file;
    uint32_t packed;
};

struct ConstEula
{
    uint32_t territory; // equals the row index
    uint32_t value;     // 24
    ConstFileRef files[11];
};

struct ConstCredit
{
    uint32_t category;
    uint32_t text[4];
};

struct ConstStreakClass
{
    uint32_t segments;
    float fadeTime; // seconds
    uint32_t file;  // 0: a plain texture
    int8_t hue;
    int8_t saturation;
    int8_t value;
    uint8_t alpha;
};

struct ConstMusic
{
    uint32_t kind;
    uint32_t key;
};

// Emblems, patterns and backgrounds answer their first entry for an index
// past the end.
unsigned ConstEmblemCount();
unsigned ConstEmblemCountUsable();
uint32_t ConstEmblemGetFile(unsigned index);
unsigned ConstPatternCount();
const uint32_t* ConstPatternGetFiles(unsigned index);
unsigned ConstEmblemBgCount();
uint32_t ConstEmblemBgGetFile(unsigned index);

// Promotion message kinds are 'N' to 'R'.
uint32_t ConstAccountPromotionGet(unsigned promotion);
uint32_t ConstAccountPromotionGetTextA(unsigned promotion, unsigned kind);
uint32_t ConstAccountPromotionGetTextB(unsigned promotion, unsigned kind);
uint32_t ConstAccountPromotionFormatActive(unsigned kind);
uint32_t ConstAccountPromotionFormatUpcoming(unsigned kind);
uint32_t ConstAccountPromotionFormatEnded(unsigned kind);
uint32_t ConstAccountPromotionGetFile(unsigned kind);

// Null past the end.
const char16_t* ConstCountryGetCode(unsigned index);
const char16_t* ConstCountryGetName(unsigned index); // coded string
const char16_t* ConstStateGetCode(unsigned index);
const char16_t* ConstStateGetName(unsigned index); // coded string

uint32_t ConstObserveGetCategoryName(unsigned category);
// The texts of match kinds 1..24 and 100..102; CONST_TEXT_NONE otherwise.
uint32_t ConstObserveGetCategoryText(unsigned index);
// The text of a match's state (0..4) with its two counts as numbers 1 and 2.
const char16_t* ConstObserveFormatMatch(unsigned state, uint32_t count1, uint32_t count2);
// A tournament's format text: the same texts by format (0..4, any other the
// fallback) with the tournament's two parameters.
const char16_t* ConstTournamentFormatText(unsigned format, uint32_t param1, uint32_t param2);
uint32_t ConstTournamentGetTicketName(unsigned ticketType);
void ConstGuildGetServicePrice(unsigned service, uint32_t* price, uint32_t* second);

const ConstGlow* ConstGlowGet(unsigned index);
const ConstNpcBang* ConstNpcBangGet(unsigned index);
const ConstEffect* ConstEffectGet(unsigned index);
const ConstAura* ConstAuraGet(unsigned index);
// The ascending file ids of manifest 0, 1 or 2.
const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count);
uint32_t ConstSplashGetFile();
const ConstEula* ConstEulaGet(unsigned index);
// Enumerates the credits of a category: start with *cursor 0; null after the
// last.
const ConstCredit* ConstCreditsFind(unsigned category, unsigned* cursor);
const ConstStreakClass* ConstStreakGetClass(unsigned index);
void ConstMusicGet(unsigned index, uint32_t* kind, uint32_t* key);
