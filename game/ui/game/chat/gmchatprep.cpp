// A chat line's decoded text prepared for the mark-up text: the other
// player's text filtered, then quoted run by run, template codes as links.
#include "game/ui/game/chat/gmchatlog.h"

#include "game/account/accountcli.h"
#include "game/account/accountcode.h"
#include "game/chat/ctapi.h"
#include "game/chat/ctfilter.h"

#include <cstdio>

namespace {

// Splits a decoded line at its quote mark, filters the player's half and appends it back behind
// the program's half, so the same string is both input and result. ChatLinePrepareText cuts that
// half into runs and hands each to GmchatlogQuoteRun, which writes links and passes everything
// else through GmchatlogAppendQuoted. The runs share one links list, so link ids go on counting
// from run to run.
const char16_t GMCHATLOG_PARAGRAPH[] = u"<p>";
const int32_t GMCHATLOG_CHANNEL_TEAM = 11;
const int32_t GMCHATLOG_CHANNEL_ALL = 3;
const int32_t GMCHATLOG_CHANNEL_TRADE = 12;

void GmchatlogAppendQuoted(std::u16string* out, std::u16string_view run)
{
    // The view has no terminator of its own, so it is copied before it goes to a function that
    // takes a C string.
    out->append(ChatQuoteText(std::u16string(run).c_str()));
}

void GmchatlogAppendAscii(std::u16string* out, const char* text)
{
    for (; *text; ++text)
        out->push_back(char16_t(*text));
}

// One run of the player's text: its template links, the rest quoted.
void GmchatlogQuoteRun(std::u16string* out, std::u16string_view run, bool withLinks,
                       uint32_t textColor, const char16_t* const disclaimers[2],
                       std::vector<ChatLineTemplateLink>* links)
{
    // Each pass turns one "[name;code]" into a link. In "hi [Build;CODE] ok" the marks are at 3, 9
    // and 14, which gives the name "Build", the code "CODE" and " ok" for the next pass.
    while (withLinks) {
        const size_t open = run.find(u'[');
        if (open == std::u16string_view::npos)
            break;
        const size_t semi = run.find(u';', open + 1);
        const size_t close = semi == std::u16string_view::npos ? semi : run.find(u']', semi + 1);
        if (close == std::u16string_view::npos)
            break;
        const std::u16string name(run.substr(open + 1, semi - open - 1));
        const std::u16string code(run.substr(semi + 1, close - semi - 1));
        // A malformed or too long code ends the links; the rest is quoted.
        if (name.empty() || code.empty() || code.size() > ACCOUNT_TEMPLATE_CODE_MAX_CHARS ||
            name.find(u'[') != std::u16string::npos)
            break;
        // The type indexes disclaimers below, so one out of range must stop here.
        const unsigned type = AccountCliTemplateCodeGetType(code.c_str());
        if (type >= ACCOUNT_TEMPLATE_TYPES)
            break;
        // The id is the list position plus 2: links[0] has id 2. The entry must therefore be
        // pushed before the next id is taken.
        const uint32_t linkId = CHAT_LINE_FIRST_TEMPLATE_LINK + uint32_t(links->size());
        GmchatlogAppendQuoted(out, run.substr(0, open));
        // Only numbers are formatted here, at most 31 characters; the player's name never passes
        // through this buffer.
        char buffer[96];
        snprintf(buffer, sizeof(buffer), "<a=%u color=@Quest>[", unsigned(linkId));
        GmchatlogAppendAscii(out, buffer);
        if (disclaimers && disclaimers[type])
            out->append(disclaimers[type]);
        GmchatlogAppendAscii(out, "</a>");
        // The brackets and the name have different colours, so they are separate anchors that
        // share one id.
        snprintf(buffer, sizeof(buffer), "<a=%u color=%u>", unsigned(linkId), unsigned(textColor));
        GmchatlogAppendAscii(out, buffer);
        GmchatlogAppendQuoted(out, name);
        GmchatlogAppendAscii(out, "</a>");
        snprintf(buffer, sizeof(buffer), "<a=%u color=@Quest>]</a>", unsigned(linkId));
        GmchatlogAppendAscii(out, buffer);
        links->push_back({linkId, code, name, type});
        run = run.substr(close + 1);
    }
    GmchatlogAppendQuoted(out, run);
}

} // namespace

bool ChatLinePrepareText(std::u16string* text, int32_t channel, unsigned filterLevel,
                         uint32_t textColor, const char16_t* const disclaimers[2],
                         std::vector<ChatLineTemplateLink>* links)
{
    // Cleared before any return, so links of an earlier text never survive.
    links->clear();
    const size_t mark = text->find(CHAT_LINE_QUOTE_MARK);
    if (mark == std::u16string::npos)
        return !text->empty();
    // The player's text is filtered as the player wrote it, before any tag
    // is written around it.
    std::u16string player = text->substr(mark + std::char_traits<char16_t>::length(CHAT_LINE_QUOTE_MARK));
    player.push_back(0);
    ChatFilterText(player.data(), filterLevel);
    // The filter edits the buffer in place and may shorten it. Measuring up to the first
    // terminator also drops the one pushed above.
    player.resize(std::char_traits<char16_t>::length(player.c_str()));
    text->resize(mark);
    if (player.empty())
        return false;
    const bool withLinks = channel != GMCHATLOG_CHANNEL_ALL && channel != GMCHATLOG_CHANNEL_TRADE;
    // The view points into player, not into text, which may reallocate while the runs are
    // appended.
    std::u16string_view rest(player);
    if (channel == GMCHATLOG_CHANNEL_TEAM) {
        // "a<p>b" gives the runs "a" and "b", without the tag. A bad code ends the links of its
        // own run only.
        for (size_t at; (at = rest.find(GMCHATLOG_PARAGRAPH)) != std::u16string_view::npos;) {
            GmchatlogQuoteRun(text, rest.substr(0, at), withLinks, textColor, disclaimers, links);
            rest = rest.substr(at + std::char_traits<char16_t>::length(GMCHATLOG_PARAGRAPH));
        }
    }
    GmchatlogQuoteRun(text, rest, withLinks, textColor, disclaimers, links);
    return true;
}
