// The chat box's parts: log, line items, state button and tab pages.
#include "game/ui/game/chat/gmchatlog.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/event/evtinput.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/account/accountcode.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctapi.h"
#include "game/chat/ctchatlog.h"
#include "game/chat/ctfilter.h"
#include "game/comm/commcli.h"
#include "game/const/programmer/consttime.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/dialog/dlgoptgeneral.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/uitext.h"

#include <cmath>
#include <cstdio>

namespace {

// The view of the lines: a bar on the right while expanded, lines kept at
// the bottom while they do not fill it.
const uint32_t CHATLOG_VIEW_STYLES =
    FRAME_STYLE_FILL_PARENT | CTL_VIEW_STYLE_ALIGN_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// Turned on for the view and its list while the log is expanded; the view gets the wheel on top of
// these.
const uint32_t CHATLOG_MOUSE_EXPANDED = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
const uint32_t CHATLOG_MOUSE_COLLAPSED = FRAME_MOUSE_DROP | FRAME_MOUSE_WHEEL;
const float CHATLOG_LINE_STEP = 16;
// The mark-up text of a line: anchors act on the press, outlined and
// shadowed text, the sender's name in the channel's name colour.
const uint32_t CHATLINE_TEXT_STYLES = CTLTEXTML_STYLE_ANCHOR_ON_PRESS | FRAME_STYLE_PARENT_UPDATE;
const uint32_t CHATLINE_TEXT_FLAGS = 24;
// Holds until the line's first content arrives and sets the colour of its channel.
const uint32_t CHATLINE_TEXT_BASE_COLOR = 0xffff0000;
// The time stamp's colour, written as the decimal number the text takes.
const char16_t CHATLINE_STAMP_COLOR[] = u"3372220415";
// ChatLineComposeText puts an extra coded text before the lines of this channel.
const int32_t CHATLINE_CHANNEL_MARKED = 13;
// The key held while clicking a sender's name to target the sender, and the
// longest name that is looked up.
const unsigned CHATLINE_KEY_TARGET = 1; // Control
// Leaves out the terminator, so buffers for a trimmed name need one more.
const unsigned CHATLINE_NAME_CHARS = 20;

// The frame that keeps the lines. Its view holds a list whose items are CChatLine frames, filled
// first from the chat ring and then by the ring's listener. Every new line gets a timer on this
// frame that makes it old; expanded and old together decide what shows. The lines report back
// through child notifications, which ChatlogOnNotify sorts out.
class CChatLog : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnChildNotify(void* msg) override;
    void OnTextDecoded(void* msg) override;
    void OnTimer(void* msg) override;
    void OnLanguageChange(void* msg) override;

    // Grows up to CHAT_LOG_ITEMS and then stays, because from there on ChatlogAddLine reuses the
    // oldest item.
    uint32_t itemCount = 0;
    bool expanded = false;
    // Decoded texts by template type, empty until OnTextDecoded brings them; lines fetch them by
    // notification while they prepare their text.
    std::u16string disclaimers[ACCOUNT_TEMPLATE_TYPES];
    // The scroll range of the last layout: a view at its end stays there.
    uint32_t lastRangeMax = 0;
};

// One item of the log, with its mark-up text as child 0. The log drives it through the
// CHAT_LINE_MSG messages, and the text control calls back into ChatlineOnText, first to have the
// decoded text filtered and later for clicks on its links.
class CChatLine : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnGetBorder(void* out) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnLanguageChange(void* msg) override;
    void OnChildNotify(void* msg) override;

    // Used for the colours and the text filter. The log's visibility tests read the channel from
    // the item's user data instead, so ChatlogAddLine sets both.
    int32_t channel = 0;
    // Set when the line's time is up or when it came from the history; an old line shows in an
    // expanded log but not in a collapsed one.
    bool old = false;
    // Known after the filter has run; new content and a redecode clear it until then.
    bool empty = false;
    // A line that just reached the log: its first shown text is logged.
    bool announce = false;
    // Filled while the text is prepared and searched by link id when the player clicks.
    std::vector<ChatLineTemplateLink> links;
};

uint32_t ChatlogView(const CChatLog& log)
{
    return FrameGetChild(log.m_frameId, CHAT_LOG_CHILD_VIEW);
}

uint32_t ChatlogList(const CChatLog& log)
{
    const uint32_t view = ChatlogView(log);
    // The list is the page inside the view, so without a view there is none and callers get 0.
    return view ? CtlViewGetPage(view) : 0;
}

bool ChatlogChannelHidden(int32_t channel)
{
    // The range test comes first so that the filter is asked about real channels alone; any other
    // value counts as not hidden.
    return channel >= 0 && channel < COMM_TYPES && ChatIsChannelHidden(channel);
}

// A line shows while the box is expanded or it is new, it has text and its
// channel is not filtered out.
bool ChatlogLineShown(const CChatLog& log, uint32_t item)
{
    const bool old = FrameSendMessage(item, CHAT_LINE_MSG_IS_OLD, nullptr, nullptr) != 0;
    const bool hasText = FrameSendMessage(item, CHAT_LINE_MSG_HAS_TEXT, nullptr, nullptr) != 0;
    return (log.expanded || !old) && hasText &&
           !ChatlogChannelHidden(int32_t(FrameGetUserData(item)));
}

template <typename F> void ChatlogForEachItem(const CChatLog& log, F f)
{
    const uint32_t list = ChatlogList(log);
    if (!list)
        return;
    // The next sibling is read after the callback has run, so a callback must neither remove nor
    // reorder the item it is given.
    for (uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
         item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
        f(item);
}

void ChatlogScrollToEnd(const CChatLog& log)
{
    if (const uint32_t view = ChatlogView(log))
        CtlViewSetElement3Pos(view, 0xffffffff);
}

bool ChatlogAtEnd(const CChatLog& log)
{
    const uint32_t view = ChatlogView(log);
    if (!view)
        return true;
    CtlViewScrollData data{};
    CtlViewQueryElement3(view, &data);
    // One unit of slack counts as the end: with a range of 100 and a page of 9, position 90 gives
    // 100 and is at the end, 89 is not. A page size of 0, as before a layout, counts as the end
    // too.
    return !data.pageSize || data.pos + data.pageSize + 1 >= data.rangeMax;
}

// Puts one line at the end of the list, in a new item while there is room and in the oldest one
// after that. State goes in before the content, then the line's visibility and its timer are set
// afresh, because a reused item still carries those of its former line.
void ChatlogAddLine(CChatLog* log, int32_t channel, const char16_t* text, uint64_t time, bool old)
{
    const uint32_t list = ChatlogList(*log);
    if (!list || !text)
        return;
    uint32_t item = 0;
    if (log->itemCount < CHAT_LOG_ITEMS) {
        item = CtlFrameListAddItem(list, 0, log->itemCount, ChatLineProc, nullptr);
        FrameSetMouseFlags(item, 0, UI_CTL_MOUSE_ALL);
        ++log->itemCount;
    } else {
        // The oldest line makes room: its item moves to the end. While the
        // player reads back through the log, the view moves with it so that
        // the lines read stay in place.
        item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0);
        ASSERT_MSG(item, "itemFrameId");
        // A hidden oldest item is left out of this correction, and so is a view at its end, which
        // should follow the new line.
        if (log->expanded && FrameIsShown(item) && !ChatlogAtEnd(*log)) {
            const uint32_t view = ChatlogView(*log);
            CtlViewScrollData data{};
            CtlViewQueryElement3(view, &data);
            FramePoint size{0, 0};
            FrameGetGeometry(item, nullptr, &size, nullptr, nullptr);
            const uint32_t height = uint32_t(std::lround(size.y));
            // The position is unsigned, so it stops at 0 instead of wrapping: 100 with a line of
            // 16 becomes 84, and 10 becomes 0.
            CtlViewSetElement3Pos(view, data.pos > height ? data.pos - height : 0);
        }
        const uint32_t last = FrameGetRelative(list, FRAME_REL_LAST_CHILD, 0);
        // With a single item the oldest is also the last, and there is nothing to move behind.
        if (last != item)
            FrameSetSiblingOrder(item, 0, last);
    }
    // The item's code doubles as its timer id on the log frame, so each line ages by itself and
    // OnTimer can find the item from the id.
    const uint32_t code = FrameGetCode(item);
    FrameSetUserData(item, uint32_t(channel));
    FrameShow(item, ChatlogChannelHidden(channel) ? 0 : 1);
    // The old and announce flags go in before the content, because ChatlineOnText reads both once
    // the text is decoded.
    FrameSendMessage(item, CHAT_LINE_MSG_SET_OLD, reinterpret_cast<void*>(uintptr_t(old)), nullptr);
    FrameSendMessage(item, CHAT_LINE_MSG_ANNOUNCE, reinterpret_cast<void*>(uintptr_t(!old)),
                     nullptr);
    // The record lives on the stack and the line reads it while the message is handled. The cast
    // is there because messages take a plain pointer; the line does not write through it.
    const ChatLineContent content{text, channel, time};
    FrameSendMessage(item, CHAT_LINE_MSG_SET_CONTENT, const_cast<ChatLineContent*>(&content),
                     nullptr);
    // Also undoes the fade that a reused item went through with its former line.
    FrameSetOpacity(item, old ? 0.0f : 1.0f);
    if (old && !log->expanded)
        FrameShow(item, 0);
    if (!log->expanded)
        ChatlogScrollToEnd(*log);
    // A reused item may still have its former line's timer running, which would make the new line
    // old too early.
    FrameKillTimer(log->m_frameId, code);
    // Lines from the history start out old and need no timer.
    if (!old)
        FrameSetTimer(log->m_frameId, code, CHAT_LOG_LINE_SECONDS);
}

// The ring hands back the log that OnCreate registered; a line that comes this way is new, so it
// is announced and timed.
void ChatlogOnRingLine(void* param, const char16_t* text, int32_t commType, uint64_t time)
{
    ChatlogAddLine(static_cast<CChatLog*>(param), commType, text, time, false);
}

void ChatlogRequestDisclaimers(const CChatLog& log)
{
    // The template type serves as the decode key, so OnTextDecoded can use the key as the index of
    // the disclaimer.
    FrTextDecodeCoded(log.m_frameId, TextEncodeId(CHAT_LOG_TEXT_DISCLAIMER_SKILLS),
                      ACCOUNT_TEMPLATE_TYPE_SKILL);
    FrTextDecodeCoded(log.m_frameId, TextEncodeId(CHAT_LOG_TEXT_DISCLAIMER_EQUIP),
                      ACCOUNT_TEMPLATE_TYPE_EQUIP);
}

void ChatlogSetExpanded(CChatLog* log, bool expanded)
{
    // Set before the walk below, since ChatlogLineShown reads it for every item.
    log->expanded = expanded;
    const uint32_t view = ChatlogView(*log);
    const uint32_t list = ChatlogList(*log);
    if (view) {
        // Collapsed, clicks and the wheel go through to the world.
        FrameSetMouseFlags(view, expanded ? CHATLOG_MOUSE_EXPANDED | FRAME_MOUSE_WHEEL : 0,
                           expanded ? 0 : CHATLOG_MOUSE_EXPANDED | CHATLOG_MOUSE_COLLAPSED);
        CtlViewShowScrollBars(view, expanded);
    }
    if (list)
        FrameSetMouseFlags(list, expanded ? CHATLOG_MOUSE_EXPANDED : 0,
                           expanded ? 0 : CHATLOG_MOUSE_EXPANDED | CHATLOG_MOUSE_COLLAPSED);
    ChatlogForEachItem(*log, [&](uint32_t item) {
        // Lines that aged in the collapsed log have faded to nothing and need their opacity back.
        // Collapsing leaves opacity alone, because the old lines are hidden outright.
        if (expanded)
            FrameSetOpacity(item, 1.0f);
        FrameShow(item, ChatlogLineShown(*log, item) ? 1 : 0);
    });
    // A collapsed log has no scroll bar, so it goes back to the newest lines.
    if (!expanded)
        ChatlogScrollToEnd(*log);
}

// The channel filters changed: every line shows again at full opacity when
// its channel is let through.
void ChatlogRefreshFilters(const CChatLog& log)
{
    ChatlogForEachItem(log, [&](uint32_t item) {
        FrameSetOpacity(item, 1.0f);
        const bool hasText = FrameSendMessage(item, CHAT_LINE_MSG_HAS_TEXT, nullptr, nullptr) != 0;
        FrameShow(item, hasText && !ChatlogChannelHidden(int32_t(FrameGetUserData(item))) ? 1 : 0);
    });
}

// The filter or the disclaimers changed: every line is prepared again from
// its text. A line the filter emptied before may have text now, so each
// line shows as its state says; one the filter empties hides once its text
// is prepared.
void ChatlogRedecode(const CChatLog& log)
{
    ChatlogForEachItem(log, [&](uint32_t item) {
        // The message clears the line's empty flag, so the check that follows lets the line show
        // until the filter finds it empty again and reports it.
        FrameSendMessage(item, CHAT_LINE_MSG_REDECODE, nullptr, nullptr);
        FrameShow(item, ChatlogLineShown(log, item) ? 1 : 0);
    });
}

// Time stamps on or off: every line is given its text again, the ring's
// lines in the items' order.
void ChatlogRestamp(const CChatLog& log)
{
    const uint32_t list = ChatlogList(log);
    if (!list)
        return;
    unsigned position = 0;
    int32_t channel = 0;
    uint64_t time = 0;
    uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0);
    // Items and ring entries are walked in step, oldest first, and the walk ends with the shorter
    // of the two. Whether a stamp is added is not passed along: the line reads the preference
    // itself when it gets its content.
    while (item) {
        const char16_t* text = ChatLogGetEntry(&position, &channel, &time);
        if (!text)
            break;
        const ChatLineContent content{text, channel, time};
        FrameSendMessage(item, CHAT_LINE_MSG_SET_CONTENT, const_cast<ChatLineContent*>(&content),
                         nullptr);
        item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item);
    }
}

// Handles what comes up from the view: its own layout changes, and the reports of single lines,
// which arrive wrapped by the list.
void ChatlogOnNotify(CChatLog* log, const FrameNotifyRec& rec)
{
    if (rec.childCode != CHAT_LOG_CHILD_VIEW)
        return;
    if (rec.notifyId == CTLVIEW_NOTIFY_PAGE_SIZE) {
        // New lines keep the view at its end unless the player scrolled away.
        const auto* size = reinterpret_cast<const CtlViewPageSizeRec*>(rec.param);
        if (!size)
            return;
        const CtlViewScrollData& v = size->vertical;
        // Measured against the range before this layout, since the new line has already made the
        // new one longer. With an old range of 100, position 90 and page 9 the view was at its
        // end, even if the range is now 116. The first layout, with no old range, counts as at the
        // end.
        const bool wasAtEnd = !log->lastRangeMax || v.pos + v.pageSize + 1 >= log->lastRangeMax;
        // Stored after the test above, which needs the former value.
        log->lastRangeMax = v.rangeMax;
        if (!log->expanded || wasAtEnd)
            ChatlogScrollToEnd(*log);
        return;
    }
    // Gives null for a notification that is not from a list item, which ends the handling here.
    const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
    if (!item)
        return;
    const FrameNotifyRec& line = *item;
    switch (line.notifyId) {
        case CHAT_LINE_NOTIFY_DISCLAIMER: {
            ASSERT_MSG(line.param < ACCOUNT_TEMPLATE_TYPES,
                       "templateType < arrsize(m_decodedTemplateDisclaimers)");
            // The line passes the address of its own string and reads it as soon as the
            // notification returns, so the answer has to be written here and not later.
            auto* text = reinterpret_cast<std::u16string*>(line.data);
            ASSERT_MSG(text, "decodedDisclaimerText");
            *text = log->disclaimers[line.param];
            break;
        }
        case CHAT_LINE_NOTIFY_NAME:
            // The log passes the sender's name on as a click of its own. The pointer leads to a
            // buffer on the stack of ChatlineOnText, so the receiver must copy the name if it
            // keeps it.
            if (line.param)
                FrameNotifyParent(log->m_frameId, CTLBTN_NOTIFY_CLICKED, line.param, 0);
            break;
        case CHAT_LINE_NOTIFY_EMPTY:
            // The line names itself by its item code, from which the list finds the frame to hide.
            if (const uint32_t list = ChatlogList(*log))
                if (const uint32_t item = FrameGetChild(list, uint32_t(line.param)))
                    FrameShow(item, 0);
            break;
        default:
            break;
    }
}

// Builds the view, replays the ring as old lines and then starts listening. The log starts
// collapsed, so the replayed lines stay hidden until the box is expanded.
void CChatLog::OnCreate(void*)
{
    CChatLog* log = this;
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    const uint32_t view =
        UiCtlFrameListViewCreate(m_frameId, CHATLOG_VIEW_STYLES, CHAT_LOG_CHILD_VIEW, u"Lines");
    CtlViewSetLineStep(view, uint32_t(CHATLOG_LINE_STEP));
    // The history of earlier maps comes back as old lines.
    unsigned position = 0;
    int32_t channel = 0;
    uint64_t time = 0;
    while (const char16_t* text = ChatLogGetEntry(&position, &channel, &time))
        ChatlogAddLine(log, channel, text, time, true);
    // The flag is already false; the call is for the rest of the collapsed state, namely the mouse
    // flags, the scroll bar and the position.
    ChatlogSetExpanded(log, false);
    ChatlogRequestDisclaimers(*log);
    // The ring now holds a raw pointer to this log, which OnDestroy has to take back.
    ChatLogSetListener(ChatlogOnRingLine, log);
    // Both messages are handled in ChatLogProc before the bound procedure sees them.
    for (uint32_t id : {PREF_MSG_FLAG_CHANGED, DLG_OPT_MSG_CHAT_FILTER})
        FrameRegisterMessage(m_frameId, id);
}

void CChatLog::OnDestroy()
{
    // Without this the ring would go on calling ChatlogOnRingLine with a log that is gone.
    ChatLogClearListener(this);
}

void CChatLog::OnChildNotify(void* msg)
{
    ChatlogOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
    KeepFromBase();
}

void CChatLog::OnTextDecoded(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
    // The key is the template type given with the request; any other key is ignored before it can
    // index the array.
    if (!rec || rec->key >= ACCOUNT_TEMPLATE_TYPES)
        return;
    disclaimers[rec->key] = rec->text ? rec->text : u"";
    // Lines may have been prepared before this disclaimer was there, so all of them run through
    // the filter again.
    ChatlogRedecode(*this);
}

void CChatLog::OnTimer(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameTimerRec*>(msg);
    const uint32_t list = ChatlogList(*this);
    // The timer id is the item's code; without a record, a list or an item there is nothing to
    // age.
    const uint32_t item = rec && list ? FrameGetChild(list, rec->timerId) : 0;
    if (!item)
        return;
    // Each line ages once, so its timer goes as soon as it fires.
    FrameKillTimer(m_frameId, rec->timerId);
    FrameSendMessage(item, CHAT_LINE_MSG_SET_OLD, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    // In an expanded log the line stays fully visible and is merely marked old; collapsing the log
    // later hides it.
    if (!expanded)
        FrameFadeOpacity(item, 1.0f, 0.0f, CHAT_LOG_FADE_SECONDS, 0);
}

void CChatLog::OnLanguageChange(void*)
{
    // The new texts arrive in OnTextDecoded, which then has every line prepared again.
    ChatlogRequestDisclaimers(*this);
}

} // namespace

// Builds the coded text from left to right: the time stamp and a space if stamps are on, the extra
// text of channel 13, then the message. With stamps off on another channel the message is joined
// to the empty text alone.
const char16_t* ChatLineComposeText(const char16_t* codedText, int32_t channel, uint64_t time,
                                    bool timeStamps)
{
    // The joins below need a coded text to start from, so the empty one stands in until there is a
    // stamp.
    const char16_t* text = TextEncodeId(UI_TEXT_EMPTY);
    if (timeStamps) {
        const char16_t* clock = ConstTimeFormatClockOpt(time, OsGetTimeFormatFlags());
        text = TextEncode(CHAT_LOG_TEXT_TIME_STAMP, TEXT_PARAM_LITERAL_1, CHATLINE_STAMP_COLOR,
                          TEXT_PARAM_CODED_2, clock, TEXT_PARAM_END);
        text = TextConcatCoded(
            text, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u" ", TEXT_PARAM_END));
    }
    if (channel == CHATLINE_CHANNEL_MARKED)
        text = TextEncodeAppendId(text, CHAT_LOG_TEXT_CHANNEL_13);
    return TextConcatCoded(text, codedText);
}

int32_t ChatLogProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_CHAT_LOG_MSG_INTERACTIVE:
            // The message value itself is the flag, not a pointer to one.
            ChatlogSetExpanded(UiCtlInstanceOf<CChatLog>(hdr), uintptr_t(msg) != 0);
            return 0;
        case DLG_OPT_MSG_CHAT_FILTER:
            // The filter level is read while a line prepares its text, so the lines have to be
            // prepared again for a new level to show.
            ChatlogRedecode(*UiCtlInstanceOf<CChatLog>(hdr));
            return 0;
        case PREF_MSG_FLAG_CHANGED:
            if (const auto* rec = static_cast<const uint32_t*>(msg)) {
                // A channel filter changes which lines show and not what they say, so no text is
                // prepared again, whereas the time stamps below are part of the text.
                if (rec[0] >= CHAT_LOG_PREF_FILTER_FIRST && rec[0] <= CHAT_LOG_PREF_FILTER_LAST)
                    ChatlogRefreshFilters(*UiCtlInstanceOf<CChatLog>(hdr));
                else if (rec[0] == CHAT_LOG_PREF_TIME_STAMPS)
                    ChatlogRestamp(*UiCtlInstanceOf<CChatLog>(hdr));
            }
            return 0;
        default:
            return UiCtlBoundProc<CChatLog>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// A line of the log

namespace {

void ChatlineOnText(CChatLine* line, const FrameNotifyRec& rec)
{
    switch (rec.notifyId) {
        case CTLTEXTML_NOTIFY_FILTER: {
            auto* decoded = reinterpret_cast<TArray<char16_t>*>(rec.data);
            if (!decoded)
                return;
            // An array without elements may have no usable pointer, so it is read as empty text.
            std::u16string text(decoded->Count() ? decoded->Ptr() : u"");
            std::u16string disclaimers[ACCOUNT_TEMPLATE_TYPES];
            // The log fills each string through the address in the notification, before the call
            // returns.
            for (unsigned type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
                FrameNotifyParent(line->m_frameId, CHAT_LINE_NOTIFY_DISCLAIMER, type,
                                  uintptr_t(&disclaimers[type]));
            // Written out for two template types; a further type needs its entry here.
            const char16_t* const named[ACCOUNT_TEMPLATE_TYPES] = {disclaimers[0].c_str(),
                                                                   disclaimers[1].c_str()};
            const bool shown = ChatLinePrepareText(&text, line->channel, PrefGetChatFilterLevel(),
                                                   GmChatGetTextColor(line->channel), named,
                                                   &line->links);
            // The count includes the terminator, which the array has to hold as well.
            decoded->Assign(text.c_str(), uint32_t(text.size() + 1));
            line->empty = !shown || text.empty();
            if (line->empty) {
                // The line does not hide itself; the log does so when it gets the item's code.
                FrameNotifyParent(line->m_frameId, CHAT_LINE_NOTIFY_EMPTY, FrameGetCode(line->m_frameId), 0);
            } else if (line->announce && !line->old) {
                // Once a new line's text is there (sessions wait for it).
                line->announce = false;
                LogMsg(0, "Chat log: a new line shows on channel %d", int(line->channel));
            }
            return;
        }
        case CTLTEXTML_NOTIFY_CLICKED: {
            const uint32_t link = uint32_t(rec.param);
            if (link == CHAT_LINE_SENDER_LINK) {
                char16_t name[256] = {};
                // The limit of 255 leaves the last of the 256 zeroed characters as terminator.
                CtlTextMlGetAnchorText(rec.childId, int32_t(link), 255, name);
                if (!name[0])
                    return;
                // With Control held the sender's character becomes the target;
                // else the chat box starts a whisper to the sender.
                if (EventIsKeyDown(CHATLINE_KEY_TARGET)) {
                    char16_t trimmed[CHATLINE_NAME_CHARS + 1] = {};
                    ChatTrimName(trimmed, name, CHATLINE_NAME_CHARS + 1);
                    const uint32_t player = CharCliPlayerFindByName(trimmed);
                    // Each step gives 0 when it finds nothing: a name that belongs to no known
                    // player, or a player without an agent, leaves the target as it was.
                    const uint32_t agent = player ? CharCliPlayerGetAgent(player) : 0;
                    if (agent && AvValidate(agent)) {
                        FrameSetFocus(0);
                        AvSetManualTarget(agent);
                    }
                    return;
                }
                FrameNotifyParent(line->m_frameId, CHAT_LINE_NOTIFY_NAME, uintptr_t(name), 0);
                return;
            }
            for (const ChatLineTemplateLink& entry : line->links) {
                if (entry.linkId != link)
                    continue;
                ASSERT_MSG(entry.templateType < ACCOUNT_TEMPLATE_TYPES,
                           "ptr->templateType < ACCOUNT_TEMPLATE_TYPES");
                // The code and name pointers belong to the line's link entry and are good for the
                // length of the broadcast.
                ChatTemplateCodeRec open{0, entry.templateType, entry.code.c_str(),
                                         entry.name.c_str()};
                FrameBroadcastMessage(CHAT_UI_MSG_TEMPLATE_CODE_OPEN, &open, nullptr);
            }
            return;
        }
        default:
            return;
    }
}

} // namespace

// Creates the text as child 0, the code by which sizing, measuring and the line's messages find
// it. Turning on the filter makes the control hand over its decoded text before showing it.
void CChatLine::OnCreate(void*)
{
    const uint32_t text =
        FrameCreate(m_frameId, CHATLINE_TEXT_STYLES, 0, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    CtlTextMlSetFilter(text, true);
    CtlTextMlSetTextFlags(text, CHATLINE_TEXT_FLAGS);
    CtlTextMlSetTextColor(text, CHATLINE_TEXT_BASE_COLOR);
}

void CChatLine::OnGetBorder(void* out)
{
    // Of the four border values only the last is written, with padding that depends on the text
    // language.
    if (out)
        static_cast<float*>(out)[3] = GmChatGetLinePadding(TextGetLanguage());
    KeepFromBase();
}

void CChatLine::OnSize(void* msg)
{
    if (const uint32_t text = FrameGetChild(m_frameId, 0))
        FrameSetRect(text, FramePoint{0, 0}, FrameRectChangedSize(msg));
}

void CChatLine::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const uint32_t text = FrameGetChild(m_frameId, 0);
    if (text && rec && rec->size) {
        // The line is as large as its text needs within the room offered. The base is kept out
        // only when this answer was given.
        FrameAnswerMeasure(msg, FrameMeasure(text, FramePoint{rec->maxWidth, rec->maxHeight}));
        KeepFromBase();
    }
}

void CChatLine::OnLanguageChange(void*)
{
    FrameInvalidateContent(m_frameId);
    FrameUpdateRect(m_frameId);
}

void CChatLine::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec && rec->childCode == 0)
        ChatlineOnText(this, *rec);
    KeepFromBase();
}

int32_t ChatLineProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Frame messages go on before the instance is looked up; the line's own messages below need
    // it.
    if (hdr->msgId < FRAME_MSG_EX)
        return UiCtlBoundProc<CChatLine>(hdr, msg, out);
    CChatLine* line = UiCtlInstanceOf<CChatLine>(hdr);
    const uint32_t text = FrameGetChild(hdr->frameId, 0);
    switch (hdr->msgId) {
        case CHAT_LINE_MSG_REDECODE:
            // Whether the line is empty is known again once its text is
            // prepared.
            if (text) {
                // Cleared before the flush, since preparing the text again may set it once more.
                line->empty = false;
                CtlTextMlFlush(text);
            }
            return 0;
        case CHAT_LINE_MSG_IS_OLD:
            return line->old ? 1 : 0;
        case CHAT_LINE_MSG_SET_OLD:
            line->old = uintptr_t(msg) != 0;
            return 0;
        case CHAT_LINE_MSG_ANNOUNCE:
            line->announce = uintptr_t(msg) != 0;
            return 0;
        case CHAT_LINE_MSG_SET_CONTENT: {
            const auto* content = static_cast<const ChatLineContent*>(msg);
            if (!content || !text)
                return 0;
            line->empty = false;
            // Channel and colours are set before the text, because the filter reads the channel
            // when the text is decoded.
            line->channel = content->channel;
            CtlTextMlSetTextColor(text, GmChatGetTextColor(content->channel));
            CtlTextMlSetAnchorColor(text, GmChatGetNameColor(content->channel));
            CtlTextMlSetCoded(text, ChatLineComposeText(content->codedText, content->channel,
                                                        content->time,
                                                        PrefGetFlag(CHAT_LOG_PREF_TIME_STAMPS)));
            return 0;
        }
        case CHAT_LINE_MSG_HAS_TEXT:
            return line->empty ? 0 : 1;
        default:
            return UiCtlBoundProc<CChatLine>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// The state button and the tab pages

namespace {

// The state button's art: a plus (the box closed) and a minus (open), 40 x 32
// each in a 64 x 64 sheet, drawn over the button's face.
const uint32_t CHATBTN_ART = 143014;
const GrDims CHATBTN_ART_IMAGE = {40, 32};
const GrDims CHATBTN_ART_DIMS = {64, 64};
const unsigned CHATBTN_ART_LAYER = 5;
// The state that shows no image (the box has had no state yet).
const uint32_t CHATBTN_STATE_NONE = GM_CHAT_STATE_NEW;

// Draws the art of the box's state over the button's face. SetState stores the state and
// invalidates the content, and OnBuildContent then puts in the matching image when its layer is
// rebuilt.
class CChatBtn : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        m_images =
            UiCtlImageListFromArt(GR_FORMAT_ARGB4444, GR_TEXOP_BLEND_ALPHA, UI_CTL_IMAGE_FLAGS,
                                  CHATBTN_ART_IMAGE, CHATBTN_ART_DIMS, CHATBTN_ART, 2);
    }

    void OnDestroy() override { UiCtlRelease(&m_images); }

    void OnBuildContent(void* msg) override
    {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        // Draws nothing before the first real state, and skips builds in which the art's layer is
        // still valid.
        if (built && m_state != CHATBTN_STATE_NONE &&
            (built->invalidLayers & (1u << CHATBTN_ART_LAYER)))
            FrameSetLayerImage(m_frameId, built->clientRect, m_images,
                               m_state == GM_CHAT_STATE_CLOSED ? 0 : 1, CHATBTN_ART_LAYER,
                               nullptr);
    }

    void SetState(uint32_t state)
    {
        // CHATBTN_STATE_NONE is the highest state taken, and larger values are dropped. Setting
        // the current state again causes no redraw.
        if (state <= CHATBTN_STATE_NONE && state != m_state) {
            m_state = state;
            FrameInvalidateContent(m_frameId);
        }
    }

  private:
    HFrameImageList m_images = nullptr;
    // Starts without a state, so the first real one counts as a change and is drawn.
    uint32_t m_state = CHATBTN_STATE_NONE;
};

// The current tab's rim: 32 x 32, nine-sliced.
const uint32_t CHATTAB_ART_BORDER = 134756;
const unsigned CHATTAB_ART_TEXOP = GR_TEXOP_BLEND_ALPHA;
// The side value goes left and right of the caption, the end value above and below it.
const float CHATTAB_MARGIN_SIDE = 10, CHATTAB_MARGIN_END = 4;

class CChatPage : public UiCtlInstance
{
  public:
    void OnCreate(void*) override { FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL); }

    void SetState(uint32_t state)
    {
        // The content is redrawn only when the state differs from the stored one.
        if (UiCtlChange(&m_state, state))
            FrameInvalidateContent(m_frameId);
    }

  private:
    uint32_t m_state = CHATBTN_STATE_NONE;
};

// The tab buttons of the chat's pages: the current tab draws its rim, the
// others their caption alone over the world.
int32_t ChatPageTabProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The rim is added when layer 0 is rebuilt and the tab is the checked one. The message
            // still goes on to the base procedure.
            if (built && (built->invalidLayers & 1u) && CtlBtnGetChecked(hdr->frameId))
                UiCtlDrawBorderArt(hdr->frameId, built->frameRect, CHATTAB_ART_BORDER,
                                   GrDims{32, 32}, 0, nullptr, CHATTAB_ART_TEXOP);
            break;
        }
        case FRAME_MSG_DRAW:
            // Element 0 is swallowed here, while other elements are drawn by the base.
            if (static_cast<const FrameDrawRec*>(msg)->element == 0)
                return 0; // no face behind the caption
            break;
        case FRAME_MSG_GET_MARGINS:
            // Room round the caption, so that the captions stand apart and
            // the rim clears them.
            UiCtlSetBorder(out, CHATTAB_MARGIN_SIDE, CHATTAB_MARGIN_END, CHATTAB_MARGIN_SIDE,
                           CHATTAB_MARGIN_END);
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION:
            return UiCtlPageTabProc(hdr, msg, out); // the game tabs' caption
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

int32_t ChatBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_CHAT_STATE_BTN_MSG_STATE:
            // The state travels in the message value itself, so nothing is read through the
            // pointer.
            UiCtlInstanceOf<CChatBtn>(hdr)->SetState(uint32_t(uintptr_t(msg)));
            return 0;
        default:
            return UiCtlBoundProc<CChatBtn, UiCtlBtnProc>(hdr, msg, out);
    }
}

int32_t ChatPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CTLPAGE_MSG_GET_METRICS: {
            // The base fills in the metrics first; the tab procedure is replaced afterwards, since
            // the other order would let the base overwrite it.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            if (!msg && out)
                static_cast<CtlPageMetrics*>(out)->tabProc = ChatPageTabProc;
            return result;
        }
        case GM_CHAT_TABS_MSG_STATE:
            UiCtlInstanceOf<CChatPage>(hdr)->SetState(uint32_t(uintptr_t(msg)));
            return 0;
        default:
            return UiCtlBoundProc<CChatPage, UiCtlPageProc>(hdr, msg, out);
    }
}
