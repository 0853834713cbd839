// The small tables.
#include "game/const/constmisc.h"
#include "base/rtl/rtlmem.h"
#include "engine/text/text.h"
#include "game/const/constint.h"

#include "game/const/data/misc.inc"

// Serves a group of unrelated small tables and expands the download manifests once during static
// initialisation. Bad indexes are treated in different ways: emblem art falls back to entry 0,
// countries and states give null, and most other lookups assert. Country and state names come back
// as coded strings, while many other texts are returned as bare string ids. The effect rows can be
// replaced later through the loader hook, and because they are overwritten in place, a pointer
// from ConstEffectGet then shows the new contents.
static const ConstStreakClass s_streakClass[CONST_STREAK_CLASSES] = {
    {0, 0.0f, 0, 0, 0, 0, 0},           {128, 0.1f, 0, 0, -100, 100, 32},
    {128, 0.1f, 0, 0, -100, 100, 64},   {128, 0.3f, 0, 19, 0, -10, 128},
    {128, 0.3f, 0, 6, 50, 10, 128},     {128, 0.2f, 9192, 35, 10, 30, 192},
    {128, 0.2f, 9192, 0, 0, 0, 192},    {128, 0.2f, 85014, 91, 4, -7, 192},
    {128, 0.2f, 85014, 39, 98, 0, 192}, {128, 1.5f, 9192, -120, -120, -120, 200},
    {128, 0.5f, 0, 46, 20, 125, 100},   {128, 1.0f, 9192, -2, 120, 120, 128},
};

// The manifests, expanded from their runs before the main function runs.
static const unsigned s_manifestCount[3] = {4703, 3659, 109};
// These arrays hold zeros until ConstMiscInit has filled them, so they are meant to be read from
// the main function on, not from another file's static initialiser, whose order relative to this
// one is not fixed.
static uint32_t s_manifest0[4703];
static uint32_t s_manifest1[3659];
static uint32_t s_manifest2[109];

// The runs are pairs of a first value and a length, which keeps long stretches of consecutive ids
// short in the data. The words {10, 3, 20, 2} expand to 10, 11, 12, 20, 21 and need a count of 5.
// Ascending output depends on the runs being in ascending order, as nothing is sorted here.
static void ConstManifestExpand(uint32_t* out, unsigned count, const uint32_t* runs, unsigned words)
{
    unsigned at = 0;
    for (unsigned i = 0; i + 1 < words; i += 2) {
        for (uint32_t j = 0; j < runs[i + 1]; ++j) {
            // Tested before each write, so that runs adding up to more than the array holds are
            // caught before they pass its end.
            ASSERT(at < count);
            out[at++] = runs[i] + j;
        }
    }
    // A smaller total would leave zero entries at the end that readers would take for ids. Whoever
    // changes the run data must change the counts here and in s_manifestCount too.
    ASSERT(at == count);
}

// The return value carries no result; it only gives the static below something to be initialised
// with.
static bool ConstMiscInit()
{
    ConstManifestExpand(s_manifest0, 4703, s_manifestRuns0, arrsize(s_manifestRuns0));
    ConstManifestExpand(s_manifest1, 3659, s_manifestRuns1, arrsize(s_manifestRuns1));
    ConstManifestExpand(s_manifest2, 109, s_manifestRuns2, arrsize(s_manifestRuns2));
    return true;
}

// Initialising this flag is what triggers the expansion.
static const bool s_miscInit = ConstMiscInit();

unsigned ConstEmblemCount()
{
    return CONST_EMBLEMS;
}

// Gives 172 of the 174 emblems. The last two, 172 and 173, still have files that
// ConstEmblemGetFile returns.
unsigned ConstEmblemCountUsable()
{
    return CONST_EMBLEMS - 2;
}

uint32_t ConstEmblemGetFile(unsigned index)
{
    return s_emblem[index < CONST_EMBLEMS ? index : 0];
}

unsigned ConstPatternCount()
{
    return CONST_PATTERNS;
}

const uint32_t* ConstPatternGetFiles(unsigned index)
{
    return s_pattern[index < CONST_PATTERNS ? index : 0];
}

unsigned ConstEmblemBgCount()
{
    return CONST_EMBLEM_BGS;
}

uint32_t ConstEmblemBgGetFile(unsigned index)
{
    return s_emblemBg[index < CONST_EMBLEM_BGS ? index : 0];
}

uint32_t ConstAccountPromotionGet(unsigned promotion)
{
    ASSERT_MSG(promotion < ACCOUNT_PROMOTIONS, "promotion < ACCOUNT_PROMOTIONS");
    return s_promotion[promotion].file;
}

uint32_t ConstAccountPromotionGetTextA(unsigned promotion, unsigned kind)
{
    // Answered before the promotion number is looked at, so for this kind any number is accepted.
    if (kind == 'O')
        return 82764;
    ASSERT_MSG(promotion < ACCOUNT_PROMOTIONS, "promotion < ACCOUNT_PROMOTIONS");
    return s_promotion[promotion].textA;
}

uint32_t ConstAccountPromotionGetTextB(unsigned promotion, unsigned kind)
{
    // Checked for every kind, even those with a fixed text below, unlike in
    // ConstAccountPromotionGetTextA.
    ASSERT_MSG(promotion < ACCOUNT_PROMOTIONS, "promotion < ACCOUNT_PROMOTIONS");
    switch (kind) {
        case 'O':
            return 82766;
        case 'Q':
            return 88083;
        case 'R':
            return 88082;
        default:
            return s_promotion[promotion].textB;
    }
}

uint32_t ConstAccountPromotionFormatActive(unsigned kind)
{
    if (kind == 'N')
        return 82404;
    // The bounds are character codes: 79 is 'O' and 97 is 'a'. So 'R' (82) gives 82405, while 'M'
    // (77) falls through to 81955. 'N' (78) lies just below the range and has been answered above.
    return kind >= 79 && kind <= 97 ? 82405 : 81955;
}

uint32_t ConstAccountPromotionFormatUpcoming(unsigned kind)
{
    return kind == 'N' ? 82799 : 81953;
}

uint32_t ConstAccountPromotionFormatEnded(unsigned kind)
{
    return kind == 'N' ? 82800 : 81954;
}

uint32_t ConstAccountPromotionGetFile(unsigned kind)
{
    switch (kind) {
        case 'O':
            return 345011;
        case 'P':
            return 344388;
        case 'Q':
            return 359267;
        case 'R':
            return 359265;
        default:
            // Zero means the kind has no file of its own, which includes 'N'.
            return 0;
    }
}

const char16_t* ConstCountryGetCode(unsigned index)
{
    return index < CONST_COUNTRIES ? s_country[index].code : nullptr;
}

const char16_t* ConstCountryGetName(unsigned index)
{
    return index < CONST_COUNTRIES ? TextEncodeId(s_country[index].text) : nullptr;
}

const char16_t* ConstStateGetCode(unsigned index)
{
    return index < CONST_STATES ? s_state[index].code : nullptr;
}

const char16_t* ConstStateGetName(unsigned index)
{
    return index < CONST_STATES ? TextEncodeId(s_state[index].text) : nullptr;
}

uint32_t ConstObserveGetCategoryName(unsigned category)
{
    ASSERT_MSG(category < arrsize(s_categoryName), "category < arrsize(s_categoryName)");
    return s_categoryName[category];
}

uint32_t ConstObserveGetCategoryText(unsigned index)
{
    // The two ranges of match kinds live in separate arrays, each shifted to start at 0: kind 24
    // reads entry 23 of the first and kind 101 entry 1 of the second. Kind 0, the gap from 25 to
    // 99 and everything above 102 have no text.
    if (index >= 1 && index <= 24)
        return s_observeMatchText[index - 1];
    if (index >= 100 && index <= 102)
        return s_observeMatchTextB[index - 100];
    return CONST_TEXT_NONE;
}

const char16_t* ConstObserveFormatMatch(unsigned state, uint32_t count1, uint32_t count2)
{
    static const uint32_t s_stateText[5] = {73504, 73499, 73500, 73501, 73497};
    // An unknown state is not an error: state 4 gives 73497, and 5 or more gives the general text
    // 73496.
    const uint32_t text = state < arrsize(s_stateText) ? s_stateText[state] : 73496;
    return TextEncode(text, TEXT_PARAM_NUMBER_1, count1, TEXT_PARAM_NUMBER_2, count2,
                      TEXT_PARAM_END);
}

const char16_t* ConstTournamentFormatText(unsigned format, uint32_t param1, uint32_t param2)
{
    return ConstObserveFormatMatch(format, param1, param2);
}

uint32_t ConstTournamentGetTicketName(unsigned ticketType)
{
    ASSERT_MSG(ticketType < arrsize(s_ticketName), "ticketType < arrsize(s_ticketName)");
    return s_ticketName[ticketType];
}

// Both outputs are required and both are written; the second is 0 for every service.
void ConstGuildGetServicePrice(unsigned service, uint32_t* price, uint32_t* second)
{
    ASSERT_MSG(service < GUILD_SERVICES, "service < GUILD_SERVICES");
    ASSERT(price && second);
    *price = s_guildServicePrice[service];
    *second = 0;
}

const ConstGlow* ConstGlowGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_glow), "index < arrsize(s_glow)");
    return &s_glow[index];
}

const ConstNpcBang* ConstNpcBangGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_npcBang), "index < arrsize(s_npcBang)");
    return &s_npcBang[index];
}

const ConstEffect* ConstEffectGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_effect), "index < arrsize(s_effect)");
    return &s_effect[index];
}

const ConstAura* ConstAuraGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_aura), "index < arrsize(s_aura)");
    return &s_aura[index];
}

// Hands out the expanded array itself with its length, so the caller must neither free it nor
// expect a private copy.
const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count)
{
    (void)s_miscInit;
    ASSERT(count);
    switch (manifest) {
        case 0:
            *count = s_manifestCount[0];
            return s_manifest0;
        case 1:
            *count = s_manifestCount[1];
            return s_manifest1;
        case 2:
            *count = s_manifestCount[2];
            return s_manifest2;
            DEFAULT_FATAL(manifest);
    }
}

uint32_t ConstSplashGetFile()
{
    return CONST_SPLASH_FILE;
}

const ConstEula* ConstEulaGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_eula), "index < arrsize(s_eula)");
    // The rows carry their own territory number, which guards against the data being reordered or
    // a row being dropped.
    ASSERT_MSG(s_eula[index].territory == index, "s_eula[index].territory == index");
    return &s_eula[index];
}

// The cursor holds the index of the next row to look at, with 0 meaning that the search has yet to
// start. After a hit it is at least 1, even when the hit was row 0, so the following call
// continues instead of searching again. The category must stay the same throughout one
// enumeration.
const ConstCredit* ConstCreditsFind(unsigned category, unsigned* cursor)
{
    ASSERT(cursor);
    if (!*cursor) {
        unsigned low = 0, high = CONST_CREDITS;
        // A binary search for the first row whose category is not below the wanted one, so the
        // table must be sorted by category. With categories 1, 1, 2, 2, 2 and a search for 2, mid
        // goes 2, 0, 1 and low ends at 2, the first match.
        while (low < high) {
            const unsigned mid = (low + high) / 2;
            if (s_credits[mid].category < category)
                low = mid + 1;
            else
                high = mid;
        }
        *cursor = low;
    }
    const unsigned position = *cursor;
    // Rows of one category are adjacent, so the first different category ends the enumeration. The
    // cursor is not moved on past this point, and repeating the call gives null again.
    if (position >= CONST_CREDITS || s_credits[position].category != category)
        return nullptr;
    *cursor = position + 1;
    return &s_credits[position];
}

const ConstStreakClass* ConstStreakGetClass(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_streakClass), "index < arrsize(s_streakClass)");
    return &s_streakClass[index];
}

void ConstMusicGet(unsigned index, uint32_t* kind, uint32_t* key)
{
    ASSERT_MSG(index < CONST_MUSIC, "index < CONST_MUSIC");
    ASSERT(kind && key);
    *kind = s_music[index].kind;
    *key = s_music[index].key;
}

void ConstEffectLoadRows(unsigned first, unsigned count, const void* rows)
{
    // The range is relied on here, having been checked in ConstTableLoad.
    MemCopy(&s_effect[first], rows, size_t(count) * sizeof(ConstEffect));
}
