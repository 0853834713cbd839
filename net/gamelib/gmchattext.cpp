#include "net/gamelib/gmchattext.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"
#include "base/services/charcjk.h"

namespace {

const int SCRIPT_CONTROL = 0;
const int SCRIPT_IDEOGRAPH = 11;

struct CTerritoryMasks
{
    uint32_t scripts;
    uint8_t ideographs;
};

const CTerritoryMasks s_masks[8] = {
    {0x1e, 0},      {0x17c76, 0x3},  {0x1e, 0},       {0x16a76, 0x10},
    {0x1e9fe, 0xc}, {0x16856, 0xc0}, {0x16856, 0xc0}, {0xffffffff, 0xff},
};

// The script of the last character looked up.
char16_t s_lastChar = 0xffff;
int s_lastScript = -1;

int ScriptOf(char16_t ch)
{
    if (ch != s_lastChar) {
        s_lastChar = ch;
        s_lastScript = CharScriptOf(ch);
    }
    return s_lastScript;
}

int GroupOf(unsigned territory)
{
    return territory == 5 ? 6 : territory == 6 ? 7 : 0;
}

const unsigned s_languages[] = {0, 2, 3, 4, 5, 9, 10};
const unsigned s_defaultLanguage[] = {0};

} // namespace

unsigned GmChatTextCheck(char16_t* dst, const char16_t* src, unsigned maxDstChars,
                         unsigned territory, bool unrestricted, unsigned* failureFlags)
{
    const CTerritoryMasks& masks = s_masks[territory > 7 ? 0 : territory];
    unsigned failed = 0;
    unsigned i = 0;
    for (; i < maxDstChars; ++i) {
        const char16_t ch = src[i];
        if (!ch)
            break;
        const int script = ScriptOf(ch);
        bool allowed;
        if (script < 0 || script == SCRIPT_CONTROL) {
            allowed = false;
            failed |= CHAT_TEXT_FLAG_CONTROL;
        } else if (unrestricted) {
            allowed = true;
        } else if (script == SCRIPT_IDEOGRAPH) {
            allowed = (CharCjkClass(ch) & masks.ideographs) != 0;
        } else {
            allowed = (masks.scripts >> script) & 1;
        }
        if (!allowed && script > SCRIPT_CONTROL)
            failed |= CHAT_TEXT_FLAG_SCRIPT;
        dst[i] = allowed ? ch : u'#';
    }
    if (i == maxDstChars) {
        if (maxDstChars)
            dst[maxDstChars - 1] = 0;
        failed |= CHAT_TEXT_FLAG_TOO_LONG;
    } else {
        dst[i] = 0;
    }
    *failureFlags = failed;
    return failed ? CHAT_TEXT_FAILED : 0;
}

bool TerritoryIsCompatible(unsigned a, int b)
{
    if (a >= TERRITORIES)
        return false;
    if (b == TERRITORY_ANY)
        return a != 5 && a != 6;
    return b >= 0 && unsigned(b) < TERRITORIES && GroupOf(a) == GroupOf(unsigned(b));
}

unsigned TerritoryGetLanguage(unsigned territory, unsigned language)
{
    if (territory != 2)
        return 0;
    for (unsigned l : s_languages)
        if (l == language)
            return language;
    return 0;
}

const unsigned* TerritoryGetLanguages(unsigned territory, unsigned* count)
{
    if (territory == 2) {
        *count = arrsize(s_languages);
        return s_languages;
    }
    *count = 1;
    return s_defaultLanguage;
}
