/*
 * Screens chat text in two separate ways and answers which territories and languages go together.
 * The script check copies text and replaces characters that the territory's mask row does not
 * admit, remembering the last script lookup in file-level variables that its callers share. The
 * word filter folds the text into a normalised copy of equal length, walks a word tree over it
 * with several cursors at once, and writes dashes into the original at the same indexes.
 */
#include "net/gamelib/gmchattext.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"
#include "base/services/charcjk.h"
#include "net/const/constfilterchat.h"

#include <vector>

namespace {

const int SCRIPT_CONTROL = 0;
const int SCRIPT_IDEOGRAPH = 11;

// Bit n of scripts admits script n; ideographs is a mask over the bits of CharCjkClass. An
// ideograph with only class bit 0x10 passes in territory 3 (mask 0x10) but not in 5 (mask 0xc0).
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
        // Comes first so that control characters fail even for unrestricted text, and so that a
        // negative script never reaches the shift below.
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
    // No terminator came within maxDstChars, so the last copied character gives way to one: "abcd"
    // with room for 4 becomes "abc" and fails.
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

namespace {

const unsigned FILTER_CURSORS = 17;

// Gives one character for one, so indexes into the copy and the text agree. Full-width forms are
// folded first so that the later tests see ASCII: U+FF21 becomes "A" and then "a".
char16_t Normalise(char16_t ch)
{
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        ch = char16_t(ch - 0xFEE0);
    if (ch >= 'A' && ch <= 'Z')
        return char16_t(ch + 32);
    if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
        (ch >= 0x7B && ch <= 0xBF) || (ch >= 0x3000 && ch <= 0x301F) ||
        (ch >= 0x2010 && ch <= 0x2670) || (ch >= 0xFF61 && ch <= 0xFF65))
        return u' ';
    if (ch >= 0x30A1 && ch <= 0x30F6)
        return char16_t(ch - 0x60);
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return CONST_FILTER_HALF_WIDTH_KANA[ch - 0xFF66];
    return ch;
}

// One match attempt that began at index start. first and count name the child nodes the next
// character may match; censorEnd is one past the longest match so far.
struct CCursor
{
    bool active;
    unsigned start;
    int censorEnd; // -1: none
    unsigned first;
    unsigned count;
    bool wordStart;
};

const ChatFilterNode* FindChild(const ChatFilterNode* nodes, unsigned first, unsigned count,
                                char16_t ch)
{
    // Lower-bound search, so siblings must be sorted by ch. With count 0 the range test fails
    // before a node is read.
    unsigned lo = first, hi = first + count;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (nodes[mid].ch < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < first + count && nodes[lo].ch == ch ? &nodes[lo] : nullptr;
}

} // namespace

void ChatFilterApplyBuiltin(char16_t* text, unsigned level)
{
    if (level < 1 || level > CHAT_FILTER_LEVELS)
        return;
    unsigned nodeCount, roots;
    const ChatFilterNode* nodes = ConstFilterChatNodes(&nodeCount, &roots);
    unsigned length = 0;
    while (text[length])
        ++length;
    std::vector<char16_t> norm(length + 1, 0);
    for (unsigned i = 0; i < length; ++i)
        norm[i] = Normalise(text[i]);

    // Each non-space character starts a cursor in the oldest slot, so a cursor follows at most 17
    // non-space characters.
    CCursor ring[FILTER_CURSORS] = {};
    unsigned next = 0;
    bool wordStart = true;
    auto hasSpace = [&](unsigned from, unsigned to) {
        for (unsigned k = from; k <= to; ++k)
            if (norm[k] == u' ')
                return true;
        return false;
    };
    // Runs to length inclusive: the final 0 matches no child, which ends the open cursors and
    // writes out their pending matches.
    for (unsigned i = 0; i <= length; ++i) {
        const char16_t c = norm[i];
        if (c == u' ') {
            wordStart = true;
            continue;
        }
        if (c) {
            ring[next] = {true, i, -1, 0, roots, wordStart};
            next = (next + 1) % FILTER_CURSORS;
            wordStart = false;
        }
        for (CCursor& cursor : ring) {
            if (!cursor.active)
                continue;
            const ChatFilterNode* node =
                c ? FindChild(nodes, cursor.first, cursor.count, c) : nullptr;
            // Censoring waits until the cursor can go no further, so the longest match wins. Only
            // text changes, not norm, so overlapping cursors still see the original letters.
            if (!node) {
                if (cursor.censorEnd >= 0)
                    for (unsigned k = cursor.start; k < unsigned(cursor.censorEnd); ++k)
                        if (norm[k] != u' ')
                            text[k] = u'-';
                cursor.active = false;
                continue;
            }
            cursor.first = node->firstChild;
            cursor.count = node->childCount;
            const bool ends = norm[i + 1] == 0 || norm[i + 1] == u' ';
            // Action 1 needs a match without spaces, 2 accepts spaces inside, 3 must also begin a
            // word, and 4 must begin and end one.
            switch (node->action[level - 1]) {
                case 1:
                    if (!hasSpace(cursor.start, i))
                        cursor.censorEnd = int(i + 1);
                    break;
                case 2:
                    cursor.censorEnd = int(i + 1);
                    break;
                case 3:
                case 4:
                    if (cursor.wordStart && !hasSpace(cursor.start, i) &&
                        (node->action[level - 1] == 3 || ends))
                        cursor.censorEnd = int(i + 1);
                    break;
                default:
                    break;
            }
        }
    }
}

// Territories 0 to 4 form one group while 5 and 6 each stand alone: 1 with 3 is true, 1 with 5 is
// false.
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
