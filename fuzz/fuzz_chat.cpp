// Chat lines: another player's text (the input after its first byte, two
// bytes a character) in a line of the channel and filter level the first
// byte picks, prepared for the chat log's mark-up text and laid out by the
// mark-up parser. Nothing of the player's text may act as mark-up: the
// parser shows exactly the line's own text, the filtered player text and
// the template links the rewriter wrote, and every link it sees is one the
// rewriter made.
#include "engine/controls/ctltextml.h"
#include "fuzz/fuzzcommon.h"
#include "game/chat/ctfilter.h"
#include "game/ui/game/gmchatlog.h"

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

// What the line shows: the template links as "[", disclaimer, name, "]".
std::u16string FuzzChatExpected(std::u16string player,
                                const std::vector<ChatLineTemplateLink>& links)
{
    size_t from = 0;
    for (const ChatLineTemplateLink& link : links) {
        const std::u16string written = u"[" + link.name + u";" + link.code + u"]";
        const size_t at = player.find(written, from);
        FUZZ_CHECK(at != std::u16string::npos);
        const std::u16string shown =
            u"[" + std::u16string(FUZZCHAT_DISCLAIMERS[link.templateType]) + link.name + u"]";
        player.replace(at, written.size(), shown);
        from = at + shown.size();
    }
    return FUZZCHAT_SENDER + player;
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
        for (size_t at; (at = filtered.find(u"<p>")) != std::u16string::npos;)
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
    FUZZ_CHECK(runs.shown == FuzzChatExpected(filtered, links));
    for (const int32_t value : runs.linkValues)
        FUZZ_CHECK(value >= int32_t(CHAT_LINE_FIRST_TEMPLATE_LINK) &&
                   value < int32_t(CHAT_LINE_FIRST_TEMPLATE_LINK + links.size()));
    return 0;
}
