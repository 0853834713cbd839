// Chat lines: another player's text (the input after its first byte, two
// bytes a character) in a line of the channel and filter level the first
// byte picks, prepared for the chat log's mark-up text and laid out by the
// mark-up parser. Nothing of the player's text may act as mark-up: read by
// the rewriter's own tags alone, the output holds no other tag and gives
// back the sender and the filtered player text (each link as the player
// wrote it), the parser shows exactly what that reading shows, and every
// link the parser sees is one the rewriter made.
#include "engine/controls/ctltextml.h"
#include "fuzz/fuzzcommon.h"
#include "game/chat/ctfilter.h"
#include "game/ui/game/chat/gmchatlog.h"

#include <string>
#include <vector>

namespace {

const char16_t FUZZCHAT_SENDER[] = u"Ada: ";
const int32_t FUZZCHAT_CHANNELS[] = {0, 3, 9, 11, 12, 14};
const char16_t* const FUZZCHAT_DISCLAIMERS[2] = {u"E:", u"S:"};

struct FuzzChatRuns
{
    std::u16string shown;
    std::vector<int32_t> linkValues;
};

unsigned FuzzChatSnippet(const CtlTextMl::MarkupStyle& style, const FrameRect&, FramePoint*,
                         FrameRect*, const char16_t* text, unsigned count, void* param)
{
    auto* runs = static_cast<FuzzChatRuns*>(param);
    runs->shown.append(text, count);
    if (style.linkFlag)
        runs->linkValues.push_back(style.linkValue);
    return count;
}

void FuzzChatImage(const CtlTextMl::MarkupImage&, void*)
{
    FUZZ_CHECK(!"the player's text made an image");
}

// The rewriter's output read by the tags it writes alone: "<quote=N>" and
// its N characters, "<a=K ...>" and "</a>" around a link's three pieces.
// What it shows goes to *shown; the text it was written from (each link
// as the player's "[name;code]") to *original. False on any other "<".
bool FuzzChatRead(const std::u16string& w, const std::vector<ChatLineTemplateLink>& links,
                  std::u16string* shown, std::u16string* original)
{
    auto startsWith = [&](size_t at, const char16_t* tag) {
        return w.compare(at, std::char_traits<char16_t>::length(tag), tag) == 0;
    };
    int32_t inLink = 0, lastLink = 0;
    for (size_t at = 0; at < w.size();) {
        if (startsWith(at, u"<quote=")) {
            size_t n = 0;
            at += 7;
            while (at < w.size() && w[at] >= u'0' && w[at] <= u'9')
                n = n * 10 + (w[at++] - u'0');
            if (at >= w.size() || w[at] != u'>' || !n || at + 1 + n > w.size())
                return false;
            const std::u16string run = w.substr(at + 1, n);
            *shown += run;
            if (!inLink)
                *original += run;
            at += 1 + n;
        } else if (startsWith(at, u"<a=")) {
            int32_t k = 0;
            at += 3;
            while (at < w.size() && w[at] >= u'0' && w[at] <= u'9')
                k = k * 10 + (w[at++] - u'0');
            const size_t close = w.find(u'>', at);
            const int32_t index = k - int32_t(CHAT_LINE_FIRST_TEMPLATE_LINK);
            if (close == std::u16string::npos || inLink || index < 0 ||
                index >= int32_t(links.size()))
                return false;
            if (k != lastLink) {
                const ChatLineTemplateLink& link = links[size_t(index)];
                *original += u"[" + link.name + u";" + link.code + u"]";
                lastLink = k;
            }
            inLink = k;
            at = close + 1;
        } else if (startsWith(at, u"</a>")) {
            if (!inLink)
                return false;
            inLink = 0;
            at += 4;
        } else if (w[at] == u'<' && !inLink) {
            return false; // a tag the rewriter did not write
        } else {
            shown->push_back(w[at]);
            if (!inLink)
                original->push_back(w[at]);
            ++at;
        }
    }
    return !inLink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    const int32_t channel = FUZZCHAT_CHANNELS[(data[0] & 0x7f) % 6];
    const unsigned level = data[0] >> 7;
    std::u16string player;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const char16_t c = char16_t(data[i] | data[i + 1] << 8);
        // Line breaks are the layout's; the player's text never has them.
        if (c && c != u'\n' && c != u'\r')
            player.push_back(c);
    }
    // The player's text as the rewriter filters it, and where a team
    // line's paragraph tags are cut.
    std::u16string filtered = player;
    filtered.push_back(0);
    ChatFilterText(filtered.data(), level);
    filtered.resize(std::char_traits<char16_t>::length(filtered.c_str()));
    if (channel == 11)
        for (size_t at = 0; (at = filtered.find(u"<p>", at)) != std::u16string::npos;)
            filtered.erase(at, 3);

    std::u16string text = FUZZCHAT_SENDER + (u"<quote>" + player);
    std::vector<ChatLineTemplateLink> links;
    const bool shown =
        ChatLinePrepareText(&text, channel, level, 0xffe0e0e0, FUZZCHAT_DISCLAIMERS, &links);
    if (!shown) {
        FUZZ_CHECK(filtered.empty());
        return 0;
    }
    for (size_t i = 0; i < links.size(); ++i) {
        FUZZ_CHECK(links[i].linkId == CHAT_LINE_FIRST_TEMPLATE_LINK + i);
        FUZZ_CHECK(links[i].templateType < 2);
        FUZZ_CHECK(channel != 3 && channel != 12);
    }

    FuzzChatRuns runs;
    CtlTextMl::MarkupStyle base = CtlTextMl::MarkupDefaultStyle();
    CtlTextMl::Markup(base, 16, FrameRect{0, 0, 1e6f, 1e6f}, nullptr, text.c_str(), nullptr, 0,
                      FuzzChatImage, FuzzChatSnippet, &runs);
    std::u16string expected, original;
    FUZZ_CHECK(FuzzChatRead(text, links, &expected, &original));
    FUZZ_CHECK(original == FUZZCHAT_SENDER + filtered);
    FUZZ_CHECK(runs.shown == expected);
    for (const int32_t value : runs.linkValues)
        FUZZ_CHECK(value >= int32_t(CHAT_LINE_FIRST_TEMPLATE_LINK) &&
                   value < int32_t(CHAT_LINE_FIRST_TEMPLATE_LINK + links.size()));
    return 0;
}
