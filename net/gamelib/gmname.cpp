/*
 * Checks and tidies names, guild tags, e-mail addresses and passwords. The name checks share one
 * routine: it classifies each character for the chosen mode, tests it against the class before it,
 * writes the character or "#" to dst, and then turns the collected classes and widths into failure
 * bits. Limits come from one table indexed by mode and kind (0 name, 1 guild name, 2 tag); two
 * more list the modes of a territory. No state is kept between calls.
 */
#include "net/gamelib/gmname.h"

#include "base/rtl/rtlcore.h"
#include "base/services/charcjk.h"

namespace {

const unsigned CLASS_REJECTED = 1;
const unsigned CLASS_SPACE = 2;
const unsigned CLASS_LOWER = 4;
const unsigned CLASS_UPPER = 8;
const unsigned CLASS_DIGIT = 16;
const unsigned CLASS_HANGUL = 32;
const unsigned CLASS_IDEOGRAPH = 64;
const unsigned CLASS_KANA = 128;
const unsigned CLASS_MIDDLE_DOT = 256;
const unsigned CLASS_PROLONGED = 512;
const unsigned CLASS_BAD_POSITION = 1024;
const unsigned CLASS_WIDE = CLASS_IDEOGRAPH | CLASS_KANA | CLASS_MIDDLE_DOT | CLASS_PROLONGED;
const unsigned ANY = 0xffffffff;

const char16_t REPLACEMENT = u'#';

// Limits are in width units: in mode 0 a name of 4 to 16 is 2 to 8 ideographs. For tags each
// character counts as one.
struct CModeRow
{
    unsigned rules;
    unsigned min[NAME_CREATOR_TYPES];
    unsigned max[NAME_CREATOR_TYPES];
};

// Rows stand in mode order. The English word 0x3b asks for two words and leaves spaces free; the
// Korean 0x17 leaves spaces and digits free.
const CModeRow s_modes[NAME_MODES] = {
    {0x77, {4, 4, 2}, {16, 16, 4}}, {0x77, {3, 3, 2}, {16, 16, 4}}, {0x3b, {3, 3, 2}, {19, 31, 4}},
    {0x77, {4, 4, 2}, {16, 16, 4}}, {0x17, {3, 3, 2}, {19, 31, 4}},
};

const unsigned s_modes0[] = {2};
const unsigned s_modes1[] = {4, 2};
const unsigned s_modes3[] = {1, 2};
const unsigned s_modes4[] = {3, 2};
const unsigned s_modes5[] = {0, 2};
const unsigned s_tag1[] = {4};
const unsigned s_tag3[] = {1};
const unsigned s_tag4[] = {3};
const unsigned s_tag5[] = {0};

struct CModeList
{
    const unsigned* modes;
    unsigned count;
};
// Indexed by territory. Where there are two modes, the native one comes first and English (2)
// second.
const CModeList s_nameModes[7] = {{s_modes0, 1}, {s_modes1, 2}, {s_modes0, 1}, {s_modes3, 2},
                                  {s_modes4, 2}, {s_modes5, 2}, {s_modes5, 2}};
const CModeList s_tagModes[7] = {{s_modes0, 1}, {s_tag1, 1}, {s_modes0, 1}, {s_tag3, 1},
                                 {s_tag4, 1},   {s_tag5, 1}, {s_tag5, 1}};

// How one character is treated: its class, the predecessor classes it may
// follow, whether it is written as "#" and whether it is position-checked.
struct CCharRule
{
    unsigned cls;
    unsigned allowedAfter;
    bool replaced;
    bool digitSeenAsRejected; // English digits: the next character sees class 1
};

bool IsChinese(unsigned mode)
{
    return mode == NAME_MODE_CHS || mode == NAME_MODE_CHT;
}

// Looks at one character only; the neighbour test is left to Check, which compares allowedAfter
// with the previous class. Unless capitals are allowed anywhere, one may follow only a space or a
// rejected character, so "AbCd" becomes "Ab#d".
CCharRule Classify(char16_t ch, unsigned mode, unsigned rules, unsigned checkFlags)
{
    const bool caps = (checkFlags & NAME_CHECK_CAPITALS_ANYWHERE) != 0;
    if (ch >= 'A' && ch <= 'Z') {
        unsigned after = CLASS_REJECTED | CLASS_SPACE;
        if (caps) {
            after |= CLASS_LOWER | CLASS_UPPER;
            if (IsChinese(mode))
                after |= CLASS_IDEOGRAPH;
            else if (mode == NAME_MODE_JPN)
                after |= CLASS_IDEOGRAPH | CLASS_KANA;
            else if (mode == NAME_MODE_KOREAN)
                after |= CLASS_HANGUL;
        }
        return {CLASS_UPPER, after, false, false};
    }
    if (ch >= 'a' && ch <= 'z') {
        unsigned after = CLASS_REJECTED | CLASS_LOWER | CLASS_UPPER;
        if (IsChinese(mode))
            after |= CLASS_IDEOGRAPH;
        else if (mode == NAME_MODE_JPN)
            after |= CLASS_IDEOGRAPH | CLASS_KANA;
        else if (mode == NAME_MODE_KOREAN)
            after |= CLASS_DIGIT | CLASS_HANGUL;
        return {CLASS_LOWER, after, false, false};
    }
    if (ch >= '0' && ch <= '9') {
        // The next character sees a rejected one, which letters of both cases may follow: "Ab1c"
        // becomes "Ab#c", not "Ab##".
        if (mode == NAME_MODE_ENGLISH)
            return {CLASS_DIGIT, ANY, true, true};
        if (mode == NAME_MODE_KOREAN)
            return {CLASS_DIGIT, ANY, (rules & NAME_RULE_FLAG_NO_DIGITS) != 0, false};
        return {CLASS_DIGIT, ANY, true, false};
    }
    if (ch == ' ') {
        // The position rule bars a space after a space. In the other modes a space is replaced
        // anyway, so it needs no such rule.
        if (mode == NAME_MODE_ENGLISH || mode == NAME_MODE_KOREAN)
            return {CLASS_SPACE, ANY & ~CLASS_SPACE, (rules & NAME_RULE_FLAG_NO_SPACES) != 0,
                    false};
        return {CLASS_SPACE, ANY, true, false};
    }
    switch (mode) {
        case NAME_MODE_CHS:
        case NAME_MODE_CHT:
            if (ch >= CHAR_CJK_FIRST && ch <= CHAR_CJK_LAST) {
                const uint8_t bit = mode == NAME_MODE_CHS ? 0x40 : 0x10;
                if (CharCjkClass(ch) & bit)
                    return {CLASS_IDEOGRAPH, ANY, false, false};
            }
            break;
        case NAME_MODE_JPN:
            if (ch >= CHAR_CJK_FIRST && ch <= CHAR_CJK_LAST && (CharCjkClass(ch) & 0x04))
                return {CLASS_IDEOGRAPH, ANY, false, false};
            if (ch == 0x30FB)
                return {CLASS_MIDDLE_DOT, 0x30FC, false, false};
            // U+30FC also lies in the kana range below, so it has to be tested first. It may
            // follow only an ideograph or kana, so the second of two in a row becomes "#".
            if (ch == 0x30FC)
                return {CLASS_PROLONGED, CLASS_IDEOGRAPH | CLASS_KANA, false, false};
            if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FC))
                return {CLASS_KANA, ANY, false, false};
            break;
        case NAME_MODE_KOREAN:
            if (ch >= 0xAC00 && ch <= 0xD7A3)
                return {CLASS_HANGUL, ANY, false, false};
            break;
        default:
            break;
    }
    // What no case accepted becomes "#" but may stand anywhere, and a letter of either case may
    // follow it.
    return {CLASS_REJECTED, ANY, true, false};
}

bool IsWide(unsigned mode, unsigned cls, unsigned checkFlags)
{
    return (IsChinese(mode) || mode == NAME_MODE_JPN) && (cls & CLASS_WIDE) &&
           !(checkFlags & NAME_CHECK_SINGLE_WIDTH);
}

// One pass over src fills dst and collects the classes; the failure bits are derived afterwards,
// and a second pass runs only for text that is too long. It reads at most cchMaxDst characters of
// src.
void Check(unsigned kind, char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned mode,
           unsigned* failedRuleFlags, unsigned* vacantEnglishCount)
{
    ASSERT_MSG(mode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
    ASSERT(cchMaxDst > 0);
    const CModeRow& row = s_modes[mode];
    const unsigned rules = kind == 2 ? NAME_RULE_FLAGS_GUILD_TAG : row.rules;
    const unsigned checkFlags =
        kind == 2 ? NAME_CHECK_CAPITALS_ANYWHERE | NAME_CHECK_SINGLE_WIDTH : 0;
    const unsigned minimum = row.min[kind];
    const unsigned maximum = row.max[kind];
    // Classify refuses digits outside Korean mode, and spaces outside English and Korean, whatever
    // the rule word says. The asserts for those modes keep the rule word in step with that.
    switch (mode) {
        case NAME_MODE_ENGLISH:
            ASSERT((rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE);
            break;
        case NAME_MODE_KOREAN:
            ASSERT(rules & 0x13);
            break;
        default:
            ASSERT((rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE);
            break;
    }

    // Text begins as if after a space: a capital may come first but a small letter may not, so
    // "bob" yields "#ob". Tags begin as if after a rejected character, which frees the case of the
    // first letter.
    unsigned prev = (checkFlags & NAME_CHECK_CAPITALS_ANYWHERE) ? CLASS_REJECTED : CLASS_SPACE;
    unsigned all = 0;
    unsigned vacant = maximum;
    unsigned chars = 0;
    unsigned count = 0;
    bool terminated = false;
    for (unsigned i = 0; i < cchMaxDst; ++i) {
        const char16_t ch = src[i];
        if (!ch) {
            dst[i] = 0;
            terminated = true;
            break;
        }
        CCharRule rule = Classify(ch, mode, rules, checkFlags);
        unsigned cls = rule.cls;
        char16_t out = rule.replaced ? REPLACEMENT : ch;
        if (!(prev & rule.allowedAfter)) {
            out = REPLACEMENT;
            // Added to the class rather than replacing it, so the next character is still judged
            // by the real neighbour: in "bob" the "o" passes after the refused "b".
            cls |= CLASS_BAD_POSITION;
        }
        dst[i] = out;
        all |= cls;
        prev = rule.digitSeenAsRejected ? CLASS_REJECTED : cls;
        const unsigned width = IsWide(mode, rule.cls, checkFlags) ? 2 : 1;
        const unsigned vacantWidth =
            (IsChinese(mode) || mode == NAME_MODE_JPN) && (rule.cls & CLASS_WIDE) ? 2 : 1;
        // Stops at 0, because the unsigned difference would wrap once the text is over the
        // maximum.
        vacant = vacant > vacantWidth ? vacant - vacantWidth : 0;
        ++chars;
        count += width;
    }

    unsigned failed = 0;
    if (count < minimum)
        failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
    // Has to return here, since chars - 1 below would wrap. An empty English name reports 0x0A:
    // too short and not two words.
    if (!chars) {
        failed |=
            mode == NAME_MODE_ENGLISH ? NAME_RULE_FLAG_TWO_WORDS : NAME_RULE_FLAG_NATIVE_CHARS;
        *failedRuleFlags = failed;
        *vacantEnglishCount = vacant;
        return;
    }
    if (count > maximum)
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    if (all & (CLASS_REJECTED | CLASS_BAD_POSITION))
        failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    if ((all & CLASS_DIGIT) && (mode != NAME_MODE_KOREAN || (rules & NAME_RULE_FLAG_NO_DIGITS)))
        failed |= NAME_RULE_FLAG_NO_DIGITS;

    const unsigned last = chars - 1;
    switch (mode) {
        case NAME_MODE_ENGLISH:
        case NAME_MODE_KOREAN:
            if (rules & NAME_RULE_FLAG_NO_SPACES) {
                if (all & CLASS_SPACE)
                    failed |= NAME_RULE_FLAG_NO_SPACES;
            } else if (src[last] == ' ') {
                dst[last] = REPLACEMENT;
                failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            }
            // A single space anywhere is enough. Tags are spared because their rule word forbids
            // spaces.
            if (mode == NAME_MODE_ENGLISH && !(all & CLASS_SPACE) &&
                !(checkFlags & NAME_CHECK_ONE_WORD) && !(rules & NAME_RULE_FLAG_NO_SPACES))
                failed |= NAME_RULE_FLAG_TWO_WORDS;
            if (mode == NAME_MODE_KOREAN && (rules & NAME_RULE_FLAG_NATIVE_CHARS) &&
                !(all & CLASS_HANGUL))
                failed |= NAME_RULE_FLAG_NATIVE_CHARS;
            break;
        case NAME_MODE_CHS:
        case NAME_MODE_CHT:
            if (all & CLASS_SPACE)
                failed |= NAME_RULE_FLAG_NO_SPACES;
            if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(all & CLASS_IDEOGRAPH))
                failed |= NAME_RULE_FLAG_NATIVE_CHARS;
            break;
        case NAME_MODE_JPN:
            if (src[last] == ' ' || src[last] == 0x30FB) {
                dst[last] = REPLACEMENT;
                failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            }
            if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(all & (CLASS_IDEOGRAPH | CLASS_KANA)))
                failed |= NAME_RULE_FLAG_NATIVE_CHARS;
            if (all & CLASS_SPACE)
                failed |= NAME_RULE_FLAG_NO_SPACES;
            break;
    }
    // The buffer filled before a terminator came, which counts as too long even when the width is
    // within the maximum.
    if (!terminated)
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS) {
        // Keep the excess visible: everything beyond the maximum is "#".
        const unsigned end = chars < cchMaxDst - 1 ? chars : cchMaxDst - 1;
        // The terminator has to fit into cchMaxDst, so with a full buffer the last character is
        // dropped.
        dst[end] = 0;
        unsigned width = 0;
        for (unsigned i = 0; i < end; ++i) {
            // Measures src, because in dst a wide character may already be a narrow "#". Nine
            // ideographs against a maximum of 16 reach width 18 at the last one, which becomes
            // "#".
            width +=
                IsWide(mode, Classify(src[i], mode, rules, checkFlags).cls, checkFlags) ? 2 : 1;
            if (width > maximum)
                dst[i] = REPLACEMENT;
        }
    }
    *failedRuleFlags = failed;
    *vacantEnglishCount = vacant;
}

} // namespace

void GmNameCheck(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                 unsigned* failedRuleFlags, unsigned* vacantEnglishCount)
{
    Check(0, dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

void GmGuildNameCheck(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                      unsigned* failedRuleFlags, unsigned* vacantEnglishCount)
{
    Check(1, dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

void GmGuildTagCheck(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                     unsigned* failedRuleFlags, unsigned* vacantEnglishCount)
{
    Check(2, dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

namespace {

// A mode out of range yields 0 for both limits, where the checks assert instead.
void Limits(unsigned kind, unsigned mode, unsigned* cchMin, unsigned* cchMax)
{
    *cchMin = mode < NAME_MODES ? s_modes[mode].min[kind] : 0;
    *cchMax = mode < NAME_MODES ? s_modes[mode].max[kind] : 0;
}

} // namespace

void GmNameGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax)
{
    Limits(0, nameMode, cchMin, cchMax);
}

void GmGuildNameGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax)
{
    Limits(1, nameMode, cchMin, cchMax);
}

void GmGuildTagGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax)
{
    Limits(2, nameMode, cchMin, cchMax);
}

unsigned GmNameGetRules(unsigned nameMode)
{
    return nameMode < NAME_MODES ? s_modes[nameMode].rules : 0;
}

// Tags have one rule word for every mode, the same one Check applies to kind 2.
unsigned GmGuildTagGetRules(unsigned)
{
    return NAME_RULE_FLAGS_GUILD_TAG;
}

// Returns a pointer into a static table, so the caller must not free it.
const unsigned* GmNameGetModes(unsigned territory, unsigned* nameModeCount)
{
    const CModeList& list = s_nameModes[territory > 6 ? 0 : territory];
    *nameModeCount = list.count;
    return list.modes;
}

const unsigned* GmGuildTagGetModes(unsigned territory, unsigned* count)
{
    const CModeList& list = s_tagModes[territory > 6 ? 0 : territory];
    *count = list.count;
    return list.modes;
}

// Works in place: out never passes i, as a run of white space is written as at most one space. "
// jOHN   smith " becomes "John Smith". Digits and signs count towards the 2 characters as well,
// and the text is rewritten even when the result is 27.
int GmNameFormat(char16_t* name)
{
    auto isSpace = [](char16_t ch) { return ch == ' ' || (ch >= 9 && ch <= 13); };
    unsigned out = 0;
    unsigned letters = 0;
    bool wordStart = true;
    bool pendingSpace = false;
    for (unsigned i = 0; name[i]; ++i) {
        char16_t ch = name[i];
        if (isSpace(ch)) {
            // The space is held back until another character follows, which trims the end; the
            // test of out trims the start.
            pendingSpace = out > 0;
            wordStart = true;
            continue;
        }
        if (pendingSpace) {
            name[out++] = ' ';
            pendingSpace = false;
        }
        if (wordStart && ch >= 'a' && ch <= 'z')
            ch = char16_t(ch - 32);
        else if (!wordStart && ch >= 'A' && ch <= 'Z')
            ch = char16_t(ch + 32);
        wordStart = false;
        name[out++] = ch;
        ++letters;
    }
    name[out] = 0;
    return letters < 2 ? NAME_RESULT_INCOMPLETE : NAME_RESULT_OK;
}

// Capitals are refused, so a caller has to lower them first, as GmEmailCheck does.
bool ValidateEmailChar(char16_t ch, unsigned flags)
{
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return true;
    switch (ch) {
        case '+':
        case '-':
        case '.':
        case '@':
        case '_':
            return true;
        case ';':
        case '\\':
            return (flags & EMAIL_FLAG_LIST) != 0;
        default:
            return false;
    }
}

int GmEmailCheck(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned flags)
{
    ASSERT_MSG(!ValidateEmailChar('*', 0), "!ValidateEmailChar(*state, 0)");
    ASSERT(cchMaxDst > 0);
    const bool needDot = !(flags & EMAIL_FLAG_NO_DOMAIN_DOT);
    bool seenAt = false;
    bool seenDot = false;
    int result = NAME_RESULT_OK;
    char16_t prev = 0;
    for (unsigned i = 0; i < cchMaxDst; ++i) {
        char16_t ch = src[i];
        if (ch >= 'A' && ch <= 'Z')
            ch = char16_t(ch + 32);
        if (!ch) {
            dst[i] = 0;
            return seenAt && (seenDot || !needDot) ? result : NAME_RESULT_INCOMPLETE;
        }
        const bool at = ch == '@' || ((flags & EMAIL_FLAG_LIST) && ch == '\\');
        // The bound keeps the look-ahead within cchMaxDst. The last character must be a letter or
        // digit, so the dot of "a@b." becomes "#".
        const bool isLast = i + 1 < cchMaxDst && src[i + 1] == 0;
        const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        const bool afterSeparator = prev == '.' || prev == '@' || prev == '\\';
        bool bad = !ValidateEmailChar(ch, flags) || (isLast && !alnum);
        if (!bad && ch == '+' && seenAt)
            bad = true;
        // A second "@", or one right after a dot, is a bad character; one at the very start is
        // kept but makes the address incomplete.
        if (!bad && at) {
            if (seenAt || afterSeparator)
                bad = true;
            else {
                if (i == 0)
                    result = NAME_RESULT_INCOMPLETE;
                seenAt = true;
            }
        } else if (!bad && ch == '.') {
            if (afterSeparator)
                bad = true;
            else if (seenAt)
                seenDot = true;
        }
        if (bad) {
            dst[i] = u'#';
            result = NAME_RESULT_BAD_CHAR;
        } else
            dst[i] = ch;
        // Holds the source character even where dst got "#", so a refused dot still counts as a
        // separator for the next one.
        prev = ch;
    }
    // No terminator came within cchMaxDst, so the last character gives way to one; this result
    // replaces an earlier bad-character result.
    dst[cchMaxDst - 1] = 0;
    return NAME_RESULT_TOO_LONG;
}

// Stops counting at 7, so a long password is not walked to its end.
bool GmPasswordIsLongEnough(const char16_t* password)
{
    unsigned n = 0;
    while (password[n] && n <= 6)
        ++n;
    return n > 6;
}
