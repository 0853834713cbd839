// Key names and default key bindings.
#include "game/const/programmer/constkey.h"
#include "engine/text/text.h"

#include "game/const/data/key.inc"

// The string of a key's character: literal 1 holds the character.
static const uint32_t KEY_CHAR_TEXT = 8;

// Never null, because ConstKeySetLookup swaps null for the built-in layout; ConstKeyGetName
// therefore calls it unchecked.
static ConstKeyLookupProc s_lookup = ConstKeyLookupUsEnglish;

char16_t ConstKeyLookupUsEnglish(unsigned key)
{
    // Indexed by key code, with 0 for codes that produce no character: key 3 gives an apostrophe
    // and key 2 gives none.
    static const char s_punctuation[18] = {0, 0,   0, '\'', '\\', 0,   ',', '-', '=',
                                           0, '[', 0, '.',  ']',  ';', '/', 0,   '`'};
    if (key < arrsize(s_punctuation))
        return char16_t(s_punctuation[key]);
    if (key == 21)
        return u' ';
    if (key >= 48 && key <= 57)
        return char16_t(u'0' + (key - 48));
    if (key >= 65 && key <= 90)
        return char16_t(u'A' + (key - 65));
    return 0;
}

void ConstKeySetLookup(ConstKeyLookupProc proc)
{
    s_lookup = proc ? proc : ConstKeyLookupUsEnglish;
}

namespace {

// Commands named by one string with number parameters.
struct ConstKeyNumbered
{
    unsigned first, last;
    unsigned base;   // parameter 1 = code - base
    unsigned second; // parameter 2, 0 for none
};

// Subtracting the base gives the number shown: 199 - 189 = 10, and 230 gives number 2 with second
// number 1. The ranges do not overlap, so the order of the rows does not matter.
const ConstKeyNumbered s_numbered[] = {
    {129, 132, 128, 0}, {150, 157, 149, 0}, {164, 171, 163, 0}, {180, 181, 179, 0},
    {198, 201, 189, 0}, {229, 236, 228, 1}, {237, 244, 236, 2}, {245, 252, 244, 3},
    {262, 269, 261, 4}, {270, 277, 269, 5}, {278, 285, 277, 6}, {286, 293, 285, 7},
};

} // namespace

// The name of a command from the short or the long names.
static const char16_t* ConstKeyCommandName(unsigned key, bool longName)
{
    for (const ConstKeyNumbered& range : s_numbered) {
        if (key < range.first || key > range.last)
            continue;
        const ConstKeyInfo& info = s_keyInfo[key - CONST_KEY_FIRST];
        const uint32_t text = longName ? info.longName : info.shortName;
        if (range.second)
            return TextEncode(text, TEXT_PARAM_NUMBER_1, uint32_t(key - range.base),
                              TEXT_PARAM_NUMBER_2, uint32_t(range.second), TEXT_PARAM_END);
        return TextEncode(text, TEXT_PARAM_NUMBER_1, uint32_t(key - range.base), TEXT_PARAM_END);
    }
    // The subtraction is unsigned, so a code below CONST_KEY_FIRST wraps to a huge value and fails
    // the same test as one past the end.
    ASSERT_MSG(key - CONST_KEY_FIRST < arrsize(s_keyInfo),
               "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
    const ConstKeyInfo& info = s_keyInfo[key - CONST_KEY_FIRST];
    return TextEncodeId(longName ? info.longName : info.shortName);
}

const char16_t* ConstKeyGetLongName(unsigned key)
{
    ASSERT_MSG(key >= CONST_KEY_FIRST, "key >= CONST_KEY_FIRST");
    ASSERT_MSG(key < CONST_KEY_TERM, "key < CONST_KEY_TERM");
    return ConstKeyCommandName(key, true);
}

// No command has a longer description than its long name yet.
const char16_t* ConstKeyGetInfo(unsigned key)
{
    return ConstKeyGetLongName(key);
}

const char16_t* ConstKeyGetName(unsigned key)
{
    if (key < CONST_INPUT_KEYS) {
        // Codes 91 to 106 bypass the look-up and take their names from s_keyName, whatever layout
        // is installed.
        if (key < 91 || key > 106) {
            const char16_t ch = s_lookup(key);
            // Control characters, space and delete have nothing visible to show, so such keys fall
            // through to s_keyName. That is how key 21, which yields a space, gets a name.
            if (ch > 32 && ch != 127) {
                const char16_t text[2] = {ch, 0};
                return TextEncode(KEY_CHAR_TEXT, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END);
            }
        }
        // Three groups of keys share numbered strings: 32 to 43 count from 1 to 12, 95 to 104 from
        // 0 to 9, and 107 to 111 from 1 to 5. A character found above takes precedence over the
        // number.
        if (key >= 32 && key <= 43)
            return TextEncode(s_keyName[key], TEXT_PARAM_NUMBER_1, uint32_t(key - 31),
                              TEXT_PARAM_END);
        if (key >= 95 && key <= 104)
            return TextEncode(s_keyName[key], TEXT_PARAM_NUMBER_1, uint32_t(key - 95),
                              TEXT_PARAM_END);
        if (key >= 107 && key <= 111)
            return TextEncode(s_keyName[key], TEXT_PARAM_NUMBER_1, uint32_t(key - 106),
                              TEXT_PARAM_END);
        return TextEncodeId(s_keyName[key]);
    }
    return ConstKeyCommandName(key, false);
}

const int32_t* ConstKeyGetDefaultBindings()
{
    return s_keyDefaultBindings;
}
