// Chat helpers.
#include "game/chat/ctapi.h"

#include "base/rtl/rtlcore.h"

namespace {

// Prepares players' names for display and mark-up. Trimming walks a name word by word and cuts it
// at a bracketed word; quoting puts the text's length in front of it.
bool CtapiIsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

void ChatTrimName(char16_t* dest, const char16_t* source, unsigned destChars)
{
    ASSERT(dest && source && destChars);
    unsigned out = 0;
    const char16_t* p = source;
    while (*p && out + 1 < destChars) {
        const char16_t* word = p;
        while (CtapiIsBlank(*word))
            ++word;
        // Tested before the copy, so the blanks in front of a bracketed word are left out too:
        // "Ann Lee [AB]" gives "Ann Lee".
        if (!*word || *word == u'(' || *word == u'[')
            break;
        const char16_t* end = word;
        while (*end && !CtapiIsBlank(*end))
            ++end;
        for (; p < end && out + 1 < destChars; ++p)
            dest[out++] = *p;
    }
    dest[out] = 0;
}

std::u16string ChatQuoteText(const char16_t* text)
{
    if (!text || !*text)
        return {};
    const std::u16string_view run(text);
    // "Ann" becomes "<quote=3>Ann".
    std::u16string out = u"<quote=";
    for (const char c : std::to_string(run.size()))
        out.push_back(char16_t(c));
    out.push_back(u'>');
    out.append(run);
    return out;
}
