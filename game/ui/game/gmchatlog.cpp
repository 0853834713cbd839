// The chat box's parts: log, state button and tab pages.
#include "game/ui/game/gmchatlog.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "game/account/accountcli.h"
#include "game/account/accountcode.h"
#include "game/chat/ctchatlog.h"
#include "game/chat/ctfilter.h"
#include "game/comm/commcli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmchat.h"

#include <cstdio>

namespace {

// Draws the chat box's log, its state button and tab pages, and turns a decoded line into mark-up
// text. On update, GmChatLogProc has GmchatlogRefresh collect the latest visible lines and compare
// the log with the GmchatlogSeen kept behind the frame's parameter, so the child text frames are
// left alone while nothing changed. ChatLinePrepareText stands apart from that drawing: it filters
// the player's part first and then passes it in runs to GmchatlogQuoteRun, which writes links and
// counted quotes and adds to the shared link list.
const float GMCHATLOG_LINE_HEIGHT = 16;
const uint32_t GMCHATLOG_LINE_STYLES = CTLTEXT_STYLE_SINGLE_LINE;

// What the log showed last: the newest line and how many lines it had.
struct GmchatlogSeen
{
    // Compared by address, not by content.
    const char16_t* newest = nullptr;
    unsigned count = 0;
    unsigned hiddenMask = 0;
};

GmchatlogSeen* GmchatlogInstance(const FrameMsgHdr* hdr)
{
    return static_cast<GmchatlogSeen*>(*hdr->param);
}

unsigned GmchatlogHiddenMask()
{
    unsigned mask = 0;
    // One bit per channel type: with types 2 and 5 hidden the mask is 0x24. This needs COMM_TYPES
    // to be no more than the bits of an unsigned.
    for (int32_t type = 0; type < COMM_TYPES; ++type)
        if (ChatIsChannelHidden(type))
            mask |= 1u << type;
    return mask;
}

// The newest shown lines, newest first.
unsigned GmchatlogCollect(const char16_t** texts, int32_t* types, unsigned hiddenMask,
                          const char16_t** newest, unsigned* total)
{
    unsigned position = 0, count = 0;
    int32_t type = 0;
    *newest = nullptr;
    *total = 0;
    // The walk ends at the newest entry without knowing the number in advance, so the ring keeps
    // the last GM_CHAT_LOG_SHOWN visible ones. It holds the pointers it was given, not copies of
    // the text.
    const char16_t* ring[GM_CHAT_LOG_SHOWN];
    int32_t ringTypes[GM_CHAT_LOG_SHOWN];
    while (const char16_t* text = ChatLogGetEntry(&position, &type, nullptr)) {
        // Hidden lines count here too, so total and newest describe the whole log.
        ++*total;
        *newest = text;
        // The range check comes before the shift; a type outside the range is shown.
        if (type >= 0 && type < COMM_TYPES && (hiddenMask & (1u << type)))
            continue;
        ring[count % GM_CHAT_LOG_SHOWN] = text;
        ringTypes[count % GM_CHAT_LOG_SHOWN] = type;
        ++count;
    }
    const unsigned shown = count < GM_CHAT_LOG_SHOWN ? count : GM_CHAT_LOG_SHOWN;
    for (unsigned i = 0; i < shown; ++i) {
        // Unwinds the ring backwards. With 15 visible lines and room for 12, slot 14 % 12 = 2
        // holds the newest and slot 3 the oldest one kept. With a count of 0 the loop does not
        // run, so count - 1 cannot wrap.
        texts[i] = ring[(count - 1 - i) % GM_CHAT_LOG_SHOWN];
        types[i] = ringTypes[(count - 1 - i) % GM_CHAT_LOG_SHOWN];
    }
    return shown;
}

void GmchatlogRefresh(uint32_t frame, GmchatlogSeen* seen, bool force)
{
    const char16_t* texts[GM_CHAT_LOG_SHOWN];
    int32_t types[GM_CHAT_LOG_SHOWN];
    const char16_t* newest = nullptr;
    unsigned total = 0;
    const unsigned hiddenMask = GmchatlogHiddenMask();
    const unsigned shown = GmchatlogCollect(texts, types, hiddenMask, &newest, &total);
    // A size change comes with force set, because the line widths depend on the frame even when
    // the log is unchanged.
    if (!force && newest == seen->newest && total == seen->count && hiddenMask == seen->hiddenMask)
        return;
    seen->newest = newest;
    seen->count = total;
    seen->hiddenMask = hiddenMask;
    FramePoint pos, size;
    FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
    for (unsigned i = 0; i < GM_CHAT_LOG_SHOWN; ++i) {
        // The line's rank doubles as its child code, so a text frame is reused for whatever line
        // now has that rank.
        uint32_t line = FrameGetChild(frame, i);
        // Fewer visible lines, for example after another channel was hidden, leave surplus frames
        // to destroy.
        if (i >= shown) {
            if (line)
                FrameDestroy(line);
            continue;
        }
        if (!line)
            line = FrameCreate(frame, GMCHATLOG_LINE_STYLES, i, CtlTextProc, nullptr, nullptr);
        CtlTextSetCoded(line, texts[i]);
        CtlTextSetColor(line, GmChatGetTextColor(types[i]));
        FrameSetRect(line, FramePoint{4, 4 + i * GMCHATLOG_LINE_HEIGHT},
                     FramePoint{size.x > 8 ? size.x - 8 : 0, GMCHATLOG_LINE_HEIGHT});
    }
}

} // namespace

int32_t GmChatLogProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            *hdr->param = new GmchatlogSeen;
            // Registered so that the log is checked on update messages; GmchatlogRefresh returns
            // early when nothing changed.
            FrameRegisterMessage(hdr->frameId, FRAME_MSG_UPDATE);
            FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
            return 0;
        case FRAME_MSG_DESTROY:
            delete GmchatlogInstance(hdr);
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_UPDATE:
            GmchatlogRefresh(hdr->frameId, GmchatlogInstance(hdr), false);
            break;
        case FRAME_MSG_RECT_CHANGED:
            GmchatlogRefresh(hdr->frameId, GmchatlogInstance(hdr), true);
            break;
        case GM_CHAT_LOG_MSG_INTERACTIVE:
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmChatStateBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = UiCtlBtnProc;
            return 0;
        case FRAME_MSG_CREATE:
            // The sign of the closed state, shown until a state message arrives.
            CtlBtnSetText(hdr->frameId, u"+");
            return 0;
        case GM_CHAT_STATE_BTN_MSG_STATE:
            // The state travels in the pointer's value itself, so msg must not be dereferenced.
            CtlBtnSetText(hdr->frameId, uintptr_t(msg) == GM_CHAT_STATE_CLOSED ? u"+" : u"-");
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t GmChatTabsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = UiCtlPageProc;
            return 0;
        case GM_CHAT_TABS_MSG_STATE:
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// Preparing a line's text for the mark-up text

namespace {

const char16_t GMCHATLOG_PARAGRAPH[] = u"<p>";
const int32_t GMCHATLOG_CHANNEL_TEAM = 11;
const int32_t GMCHATLOG_CHANNEL_ALL = 3;
const int32_t GMCHATLOG_CHANNEL_TRADE = 12;

void GmchatlogAppendQuoted(std::u16string* out, std::u16string_view run)
{
    // An empty run leaves no quote tag behind, so callers need not check for text before, between
    // or after links.
    if (run.empty())
        return;
    char head[32];
    // The number counts UTF-16 units, so a surrogate pair counts as two and the text abc gets a
    // quote tag with 3.
    snprintf(head, sizeof(head), "<quote=%u>", unsigned(run.size()));
    for (const char* c = head; *c; ++c)
        out->push_back(char16_t(*c));
    out->append(run);
}

void GmchatlogAppendAscii(std::u16string* out, const char* text)
{
    // Widens one character at a time, which is right for plain ASCII such as the tags written
    // here.
    for (; *text; ++text)
        out->push_back(char16_t(*text));
}

// One run of the player's text: its template links, the rest quoted.
void GmchatlogQuoteRun(std::u16string* out, std::u16string_view run, bool withLinks,
                       uint32_t textColor, const char16_t* const disclaimers[2],
                       std::vector<ChatLineTemplateLink>* links)
{
    // A pass takes one link off the front of run; a break leaves run as it stands, so the last
    // call below quotes the remainder, brackets included. For hi [Build;ABC] yo, open is 3, semi 9
    // and close 13, which gives the name Build, the code ABC and yo with its leading space as the
    // rest.
    while (withLinks) {
        const size_t open = run.find(u'[');
        if (open == std::u16string_view::npos)
            break;
        const size_t semi = run.find(u';', open + 1);
        // A missing semicolon passes npos on to close, so one test covers both.
        const size_t close = semi == std::u16string_view::npos ? semi : run.find(u']', semi + 1);
        if (close == std::u16string_view::npos)
            break;
        const std::u16string name(run.substr(open + 1, semi - open - 1));
        const std::u16string code(run.substr(semi + 1, close - semi - 1));
        // A malformed or too long code ends the links; the rest is quoted.
        if (name.empty() || code.empty() || code.size() > ACCOUNT_TEMPLATE_CODE_MAX_CHARS ||
            name.find(u'[') != std::u16string::npos)
            break;
        // The code must yield a known template type, which also serves as the index into
        // disclaimers.
        const unsigned type = AccountCliTemplateCodeGetType(code.c_str());
        if (type >= ACCOUNT_TEMPLATE_TYPES)
            break;
        // Counts on across runs, since they share links: with one link already stored the next id
        // is 3.
        const uint32_t linkId = CHAT_LINE_FIRST_TEMPLATE_LINK + uint32_t(links->size());
        // Output begins after the checks have passed, so a rejected link leaves nothing half
        // written.
        GmchatlogAppendQuoted(out, run.substr(0, open));
        // Three anchors carry the same id: the opening bracket with the disclaimer, the name, and
        // the closing bracket. The disclaimer goes in unquoted as the caller's own text, while the
        // name is quoted because the player wrote it.
        char buffer[96];
        snprintf(buffer, sizeof(buffer), "<a=%u color=@Quest>[", unsigned(linkId));
        GmchatlogAppendAscii(out, buffer);
        if (disclaimers && disclaimers[type])
            out->append(disclaimers[type]);
        GmchatlogAppendAscii(out, "</a>");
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
    links->clear();
    // The first mark splits the line, so a mark typed by the player stays in the player's part.
    const size_t mark = text->find(CHAT_LINE_QUOTE_MARK);
    if (mark == std::u16string::npos)
        return !text->empty();
    // The player's text is filtered as the player wrote it, before any tag
    // is written around it.
    std::u16string player = text->substr(mark + std::char_traits<char16_t>::length(CHAT_LINE_QUOTE_MARK));
    // The filter works in place on a zero-terminated buffer, and the string is cut at the first
    // zero afterwards in case the text became shorter.
    player.push_back(0);
    ChatFilterText(player.data(), filterLevel);
    player.resize(std::char_traits<char16_t>::length(player.c_str()));
    // Drops the mark and the raw text. What is appended below comes from the filtered copy, which
    // must stay unchanged while rest views it.
    text->resize(mark);
    if (player.empty())
        return false;
    const bool withLinks = channel != GMCHATLOG_CHANNEL_ALL && channel != GMCHATLOG_CHANNEL_TRADE;
    std::u16string_view rest(player);
    if (channel == GMCHATLOG_CHANNEL_TEAM) {
        // The paragraph tags are dropped and the text between them forms separate runs, so a link
        // cannot span two paragraphs.
        for (size_t at; (at = rest.find(GMCHATLOG_PARAGRAPH)) != std::u16string_view::npos;) {
            GmchatlogQuoteRun(text, rest.substr(0, at), withLinks, textColor, disclaimers, links);
            rest = rest.substr(at + std::char_traits<char16_t>::length(GMCHATLOG_PARAGRAPH));
        }
    }
    GmchatlogQuoteRun(text, rest, withLinks, textColor, disclaimers, links);
    return true;
}
