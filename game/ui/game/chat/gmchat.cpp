// The chat box: its children, states and tabs, the typed line's preview
// and sending, the keys of its two lines and the filter buttons.
#include "game/ui/game/chat/gmchat.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditauto.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/chat/ctapi.h"
#include "game/chat/ctchatedit.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictledit.h"
#include "game/ui/game/chat/gmchatlog.h"
#include "game/ui/uiroot.h"
#include "game/ui/uitip.h"
#include "game/const/const.h"
#include "game/guild/guildcli.h"
#include "net/gamelib/gmchattext.h"

#include <vector>

namespace {

// Coded texts.
const uint32_t GMCHAT_TEXT_NAME_HINT = 730;
const uint32_t GMCHAT_TEXT_FIRST_HINT = 728;
const uint32_t GMCHAT_TEXT_WHISPER_HINT = 729;
const uint32_t GMCHAT_TEXT_WARN_INVALID = 715;
const uint32_t GMCHAT_TEXT_WARN_4 = 713;
const uint32_t GMCHAT_TEXT_WARN_TERRITORY = 714;
const uint32_t GMCHAT_TEXT_INSERT_TOO_LONG = 63457;
const int32_t GMCHAT_SYSTEM_CHANNEL = 7;

// Children's creation styles.
const uint32_t GMCHAT_STATE_SWITCH_STYLES = CTLBTN_STYLE_ON_PRESS;
const uint32_t GMCHAT_MESSAGE_STYLES = CTL_EDIT_STYLE_KEEP_SELECTION | CTL_EDIT_STYLE_ENABLE_IME;
const uint32_t GMCHAT_NAME_STYLES = CTL_EDIT_STYLE_ENABLE_IME;
const uint32_t GMCHAT_FILTER_STYLES = CTLBTN_STYLE_CHECKBOX;
const uint32_t GMCHAT_TIP_STYLES = FRAME_STYLE_PARENT_QUEUE | FRAME_STYLE_POPUP_ROOT;
// Child code of the warning tip under the edit it belongs to; GmChatEditProc looks the tip up by
// it instead of keeping a handle.
const uint32_t GMCHAT_TIP_CODE = 0x1000000;

// Frame key codes.
const uint32_t GMCHAT_TAB_KEYS[] = {49, 50, 51, 52, 53, 3};

// Preference flags of the filters and the outpost hint.
const unsigned GMCHAT_REBUILD_FLAGS[] = {4, 7, 8, 9, 10};

const uint32_t GMCHAT_BACKGROUND = 0x80101820;

// The tab row: display order, captions and when a page is disabled.
const uint32_t GMCHAT_TAB_FLAG_OBSERVER = 1;
const uint32_t GMCHAT_TAB_FLAG_GUILD = 2;
struct GmchatTabRow
{
    uint32_t tab;
    uint32_t flags;
    uint32_t caption;
    // CONST_TEXT_NONE here means that an observer sees the normal caption.
    uint32_t observerCaption;
};
// Pages are added in this order but addressed by the tab value, not by the row. In the team row an
// observer reads text 724 and a player 725. The guild and alliance rows are disabled outside a
// guild, the all and trade rows for an observer. Team and whisper have no flag, so they stay
// choosable and GmChatChooseTab has a page to find.
const GmchatTabRow GMCHAT_TAB_ROWS[CHAT_TABS] = {
    {GM_CHAT_TAB_ALL, GMCHAT_TAB_FLAG_OBSERVER, 722, CONST_TEXT_NONE},
    {GM_CHAT_TAB_GUILD, GMCHAT_TAB_FLAG_GUILD, 723, CONST_TEXT_NONE},
    {GM_CHAT_TAB_TEAM, 0, 725, 724},
    {GM_CHAT_TAB_TRADE, GMCHAT_TAB_FLAG_OBSERVER, 726, CONST_TEXT_NONE},
    {GM_CHAT_TAB_ALLIANCE, GMCHAT_TAB_FLAG_GUILD, 16194, CONST_TEXT_NONE},
    {GM_CHAT_TAB_WHISPER, 0, 727, CONST_TEXT_NONE},
};

// The filter buttons.
struct GmchatFilterRow
{
    // Channel whose preference the button switches. The row's index is the button's child code,
    // which is how a notify finds its row again.
    int32_t commType;
    uint32_t caption;
    uint32_t observerCaption;
};
const GmchatFilterRow GMCHAT_FILTER_ROWS[CHAT_TABS] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};

// Forms: the whole box (360 x 180, y from the top), and the two lines' by tab.
// The tab row takes the box's whole width, so that the six captions fit.
const uint32_t GMCHAT_L = FRAME_FORM_LEFT, GMCHAT_R = FRAME_FORM_RIGHT, GMCHAT_T = FRAME_FORM_TOP,
               GMCHAT_B = FRAME_FORM_BOTTOM;
// The heights add up to the 180 of the box: tabs to 26, log to 130, filters to 152, a gap of 4,
// then the lines from 156 to 180. Only the log is tied to both top and bottom, so it takes up a
// change of height.
const FrameFormControl GMCHAT_FORM[] = {
    {GM_CHAT_CHILD_TABS, 0, 0, 360, 26, GMCHAT_L | GMCHAT_R | GMCHAT_T, 0, 0},
    {GM_CHAT_CHILD_LOG, 0, 26, 360, 104, GMCHAT_L | GMCHAT_R | GMCHAT_T | GMCHAT_B, 0, 0},
    {GM_CHAT_CHILD_FILTERS, 0, 130, 360, 22, GMCHAT_L | GMCHAT_R | GMCHAT_B, 0, 0},
    {GM_CHAT_CHILD_STATE_SWITCH, 0, 156, 24, 24, GMCHAT_L | GMCHAT_B, 0, 0},
    {GM_CHAT_CHILD_EDIT_MESSAGE, 28, 156, 332, 24, GMCHAT_L | GMCHAT_R | GMCHAT_B, 0, 0},
    {GM_CHAT_CHILD_EDIT_NAME, 28, 156, 100, 24, GMCHAT_L | GMCHAT_B, 0, 0},
};
const FrameFormControl GMCHAT_FORM_MESSAGE[] = {
    {GM_CHAT_CHILD_EDIT_MESSAGE, 28, 156, 332, 24, GMCHAT_L | GMCHAT_R | GMCHAT_B, 0, 0},
};
// The name takes 28 to 128 and keeps its width; after a gap of 4 the message runs from 132 to 360
// and stretches with the box.
const FrameFormControl GMCHAT_FORM_NAME[] = {
    {GM_CHAT_CHILD_EDIT_NAME, 28, 156, 100, 24, GMCHAT_L | GMCHAT_B, 0, 0},
    {GM_CHAT_CHILD_EDIT_MESSAGE, 132, 156, 228, 24, GMCHAT_L | GMCHAT_R | GMCHAT_B, 0, 0},
};
const GrDims GMCHAT_FORM_SIZE = {360, 180};

// State of the one chat box. GmChatSetState writes state and tab and brings the children into line
// with them; GmChatBuildTabs resets the two only to have them applied again. The typed text is not
// kept here but read from the edits when it is needed.
struct GmChat
{
    uint32_t frame = 0;
    // Set by the first line sent from this box, which stores its tab as the preference.
    uint32_t tabPrefWritten = 0;
    uint32_t state = GM_CHAT_STATE_NEW;
    uint32_t tab = GM_CHAT_TAB_NONE;
    // Handle of the box's subclass as returned by FrameSubclass; GmChatSetState swaps the
    // procedure behind it.
    unsigned stateClass = 0;
    // Flags from the last check of the composed line; while they are not zero, Enter does not
    // send.
    uint32_t checkFlags = 0;
    // Starts as 1, so the guild and alliance pages are usable until a message says that the own
    // guild was cleared.
    uint32_t inGuild = 1;
};

// Null outside the life of the box, so the edits' procedure tests it before use.
GmChat* s_chat;

int32_t GmChatPassiveProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatActiveProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatFiltersProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t GmchatChild(const GmChat& chat, uint32_t code)
{
    return FrameGetChild(chat.frame, code);
}

std::u16string GmchatEditText(uint32_t edit)
{
    if (!edit)
        return {};
    // The buffer has room for the terminator, and the string is then cut at the first null, so
    // size() counts the characters typed and nothing else.
    const uint32_t length = CtlEditGetTextLength(edit);
    std::u16string text(length + 1, u'\0');
    CtlEditGetText(edit, length + 1, text.data());
    text.resize(StrLen(text.c_str()));
    return text;
}

std::u16string GmchatMessageText(const GmChat& chat)
{
    return GmchatEditText(GmchatChild(chat, GM_CHAT_CHILD_EDIT_MESSAGE));
}

std::u16string GmchatNameText(const GmChat& chat)
{
    return GmchatEditText(GmchatChild(chat, GM_CHAT_CHILD_EDIT_NAME));
}

void GmchatSetEditText(uint32_t edit, const char16_t* text)
{
    if (!edit)
        return;
    // Null counts as empty text. The caret goes behind the new text, so that typing continues
    // after a recalled or inserted line.
    CtlEditSetText(edit, text ? text : u"");
    const uint32_t length = CtlEditGetTextLength(edit);
    CtlEditSetSelection(edit, length, length);
}

bool GmchatShowsHint()
{
    return MissionCliGetMap() == MISSION_MAP_OUTPOST && PrefGetFlag(GM_CHAT_PREF_FIRST_HINT);
}

// A tab's page exists and can be chosen.
bool GmchatPageUsable(const GmChat& chat, uint32_t tab)
{
    const uint32_t tabs = GmchatChild(chat, GM_CHAT_CHILD_TABS);
    return tabs && tab < CHAT_TABS && CtlPageGetPageFrame(tabs, tab) && CtlPageIsEnabled(tabs, tab);
}

uint32_t GmChatChooseTab(const GmChat& chat, uint32_t wanted)
{
    // A saved or current tab can have become unusable: the guild tab is disabled after the player
    // leaves the guild, and the search from tab 0 then takes the first page that can be chosen.
    // The pages must exist by then, or the assertion fails.
    if (GmchatPageUsable(chat, wanted))
        return wanted;
    uint32_t chosenTab = 0;
    while (chosenTab < CHAT_TABS && !GmchatPageUsable(chat, chosenTab))
        ++chosenTab;
    ASSERT_MSG(chosenTab != CHAT_TABS, "chosenTab != CHAT_TABS");
    return chosenTab;
}

uint32_t GmchatMessageLimit(const GmChat& chat, uint32_t tab)
{
    // A whisper carries the name in the same line, so the name's length and one more character
    // come off the limit: a name of 10 characters leaves GM_CHAT_MESSAGE_CHARS - 11. The
    // comparison comes first because the unsigned subtraction would wrap for a longer name.
    if (tab != GM_CHAT_TAB_WHISPER)
        return GM_CHAT_MESSAGE_CHARS;
    const uint32_t name = uint32_t(GmchatNameText(chat).size());
    return name < GM_CHAT_MESSAGE_CHARS - 1 ? GM_CHAT_MESSAGE_CHARS - 1 - name : 0;
}

// The characters the territory refuses in the composed line are marked
// and a tip says why; such a line cannot be sent.
void GmChatRefreshPreview(GmChat* chat, uint32_t tab)
{
    if (tab >= CHAT_TABS)
        return;
    // The check runs over the line as GmChatSend composes it, from the same tab, text and name, so
    // that it judges what would really be sent.
    const uint32_t edit = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE);
    const std::u16string typed = GmchatMessageText(*chat);
    const std::u16string line =
        GmChatComposeText(tab, typed.c_str(), GmchatNameText(*chat).c_str());
    // For a player, comm types 3, 11 and 12 are unrestricted only on a map with relaxed chat. The
    // other types, and an observer's lines, are checked as unrestricted on each map.
    const int32_t commType = GmChatTabToCommType(tab);
    bool unrestricted = true;
    if ((commType == 3 || commType == 11 || commType == 12) && !MissionCliIsObserver())
        unrestricted = MissionCliIsChatRelaxedMap();
    char16_t checked[GM_CHAT_LINE_CHARS] = {};
    unsigned flags = 0;
    GmChatTextCheck(checked, line.c_str(), GM_CHAT_LINE_CHARS, GcApiGetTerritory(), unrestricted,
                    &flags);
    // Marks for the typed text: the composed line's first characters are
    // the designator (and the whisper name), which the edit does not hold.
    const size_t offset = line.size() - typed.size();
    std::vector<uint32_t> marks(typed.size(), 0);
    bool any = false;
    const size_t checkedLength = StrLen(checked);
    // Each typed character is compared at its place in the composed line: 3 typed characters in a
    // line of 8 give an offset of 5, so typed[0] is held against position 5. A position beyond the
    // end of the checked text was cut off and is marked too.
    for (size_t i = 0; i < typed.size(); ++i) {
        const size_t at = offset + i;
        if (at >= checkedLength || checked[at] != line[at]) {
            marks[i] = 1;
            any = true;
        }
    }
    if (edit) {
        if (any)
            CtlEditSetCharMarks(edit, uint32_t(marks.size()), marks.data());
        else
            CtlEditSetCharMarks(edit, 0, nullptr);
    }
    // The warning is sent only when the flags change, so the tip is not set again at each
    // keystroke. Several flags can be set at once and the first match wins; flags of 0 send
    // CONST_TEXT_NONE, which removes the tip.
    if (flags != chat->checkFlags) {
        chat->checkFlags = flags;
        uint32_t warning = CONST_TEXT_NONE;
        if (flags & CHAT_TEXT_FLAG_CONTROL)
            warning = GMCHAT_TEXT_WARN_INVALID;
        else if (flags & 4)
            warning = GMCHAT_TEXT_WARN_4;
        else if (flags & CHAT_TEXT_FLAG_SCRIPT)
            warning = GMCHAT_TEXT_WARN_TERRITORY;
        else if (flags & CHAT_TEXT_FLAG_TOO_LONG)
            warning = GMCHAT_TEXT_INSERT_TOO_LONG; // a refused line always says why
        if (edit)
            FrameSendMessage(edit, GM_CHAT_EDIT_MSG_WARNING,
                             reinterpret_cast<void*>(uintptr_t(warning)), nullptr);
    }
}

void GmchatApplyLimit(GmChat* chat, uint32_t tab)
{
    // Must run again when the tab or the whisper name changes, as both enter into the limit.
    if (const uint32_t edit = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE))
        CtlEditSetMaxChars(edit, GmchatMessageLimit(*chat, tab));
}

// Moves the box to a state and a tab in one step: children are shown or hidden, form, procedure
// and hint are chosen, the children are told, and then the new values are stored and the
// preferences written. A call with the current pair does nothing, which is why GmChatBuildTabs
// first resets both when it needs the look applied afresh.
void GmChatSetState(GmChat* chat, uint32_t state, uint32_t tab)
{
    if (state == chat->state && tab == chat->tab)
        return;
    const uint32_t frame = chat->frame;
    const uint32_t message = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE);
    const uint32_t name = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_NAME);
    const uint32_t filters = GmchatChild(*chat, GM_CHAT_CHILD_FILTERS);
    const uint32_t tabs = GmchatChild(*chat, GM_CHAT_CHILD_TABS);
    // The passive procedure serves the closed and the open state; the filters state swaps in the
    // active one.
    FrameProc stateProc = GmChatPassiveProc;
    const char16_t* form = u"";
    const char16_t* hint = nullptr;
    switch (state) {
        case GM_CHAT_STATE_CLOSED:
            FrameShow(filters, 0);
            FrameShow(tabs, 0);
            FrameShow(message, 0);
            FrameShow(name, 0);
            break;
        case GM_CHAT_STATE_FILTERS:
            FrameShow(filters, 1);
            FrameShow(tabs, 1);
            stateProc = GmChatActiveProc;
            break;
        case GM_CHAT_STATE_OPEN:
            FrameShow(filters, 0);
            FrameShow(tabs, 1);
            break;
        default:
            // GM_CHAT_STATE_NEW marks a box that has no state yet and cannot be asked for; nothing
            // has been changed when this returns.
            ASSERT_MSG(false, "No valid case for switch variable 'state'");
            return;
    }
    // The closed state leaves the form name empty, so the hidden lines keep the places they had.
    // The name edit is shown for whispers alone, and the whisper hint goes before the first-time
    // hint.
    if (state != GM_CHAT_STATE_CLOSED) {
        ASSERT_MSG(tab < CHAT_TABS, "No valid case for switch variable 'tab'");
        const bool whisper = tab == GM_CHAT_TAB_WHISPER;
        FrameShow(message, 1);
        FrameShow(name, whisper ? 1 : 0);
        form = whisper ? u"GmChat-NameAndMessage" : u"GmChat-MessageOnly";
        if (whisper)
            hint = TextEncodeId(GMCHAT_TEXT_WHISPER_HINT);
        else if (GmchatShowsHint())
            hint = TextEncodeId(GMCHAT_TEXT_FIRST_HINT);
    }
    // The log is shown in the closed state as well. It is created hidden and appears with the
    // first state set; it is interactive only together with the filters.
    if (const uint32_t log = GmchatChild(*chat, GM_CHAT_CHILD_LOG)) {
        FrameShow(log, 1);
        FrameSendMessage(log, GM_CHAT_LOG_MSG_INTERACTIVE,
                         reinterpret_cast<void*>(uintptr_t(state == GM_CHAT_STATE_FILTERS)),
                         nullptr);
    }
    if (form[0])
        FrameSetForm(frame, form);
    // Needs stateClass, so GmchatOnCreate must have subclassed the frame before it sets the first
    // state.
    FrameSetClass(frame, chat->stateClass, stateProc, 0);
    FrameInvalidateContent(frame);
    FrameInvalidate(frame);
    if (const uint32_t button = GmchatChild(*chat, GM_CHAT_CHILD_STATE_SWITCH))
        FrameSendMessage(button, GM_CHAT_STATE_BTN_MSG_STATE,
                         reinterpret_cast<void*>(uintptr_t(state)), nullptr);
    if (tabs)
        FrameSendMessage(tabs, GM_CHAT_TABS_MSG_STATE, reinterpret_cast<void*>(uintptr_t(state)),
                         nullptr);
    if (message) {
        CtlEditSetHint(message, hint);
        FrameSendMessage(message, GM_CHAT_EDIT_MSG_INVALIDATE, nullptr, nullptr);
    }
    const uint32_t oldState = chat->state;
    const uint32_t oldTab = chat->tab;
    // Stored before the limit, the preview and the page selection follow. Should CtlPageSelect
    // send a selected notify, GmchatOnNotify calls this function with the same pair and the first
    // test ends it, instead of a recursion.
    chat->state = state;
    chat->tab = tab;
    GmchatApplyLimit(chat, tab);
    GmChatRefreshPreview(chat, tab);
    if (tab != oldTab && tabs && tab < CHAT_TABS && CtlPageGetCurrent(tabs) != int32_t(tab))
        CtlPageSelect(tabs, tab);
    if (state != oldState && state != GM_CHAT_STATE_NEW)
        PrefSetValue(GM_CHAT_PREF_STATE, state);
    // The tab is not saved when it was GM_CHAT_TAB_NONE before, that is at creation and after a
    // rebuild. A player moved off the guild tab by leaving the guild thus does not lose the saved
    // choice here; the first line sent from the box may still write it.
    if (oldTab != GM_CHAT_TAB_NONE && tab != oldTab)
        PrefSetValue(GM_CHAT_PREF_TAB, tab);
}

// Makes the tab row anew, because captions and disabled pages depend on whether the player is an
// observer or in a guild. The selection and visibility of the old row are carried over.
void GmChatBuildTabs(GmChat* chat)
{
    const uint32_t frame = chat->frame;
    uint32_t selected = GM_CHAT_TAB_NONE;
    bool shown = true;
    if (const uint32_t old = GmchatChild(*chat, GM_CHAT_CHILD_TABS)) {
        const int32_t current = CtlPageGetCurrent(old);
        selected = current >= 0 ? uint32_t(current) : GM_CHAT_TAB_NONE;
        shown = FrameIsShown(old);
        FrameDestroy(old);
    }
    const uint32_t tabs =
        FrameCreate(frame, 0, GM_CHAT_CHILD_TABS, ChatPageProc, nullptr, u"Tabs");
    FrameSetDepth(tabs, -1);
    // The new row gets its place from the form of the whole box. That also places the two lines,
    // which GmChatSetState arranges again by tab unless the box is closed.
    FrameSetForm(frame, u"GmChat");
    const bool observer = MissionCliIsObserver();
    for (const GmchatTabRow& row : GMCHAT_TAB_ROWS) {
        const uint32_t caption =
            observer && row.observerCaption != CONST_TEXT_NONE ? row.observerCaption : row.caption;
        CtlPageAdd(tabs, TextEncodeId(caption), 0, row.tab, nullptr, nullptr);
        if (((row.flags & GMCHAT_TAB_FLAG_OBSERVER) && observer) ||
            ((row.flags & GMCHAT_TAB_FLAG_GUILD) && !chat->inGuild))
            CtlPageDisable(tabs, row.tab);
    }
    if (GmchatPageUsable(*chat, selected))
        CtlPageSelect(tabs, selected);
    FrameShow(tabs, shown ? 1 : 0);
    // At creation there is no state to restore; GmchatOnCreate sets the first one itself.
    if (chat->state != GM_CHAT_STATE_NEW) {
        // The old tab may be gone: choose again, and force the state's look.
        const uint32_t state = chat->state;
        const uint32_t tab = GmChatChooseTab(*chat, chat->tab);
        chat->tab = GM_CHAT_TAB_NONE; // the state is applied again
        chat->state = GM_CHAT_STATE_NEW;
        GmChatSetState(chat, state, tab);
    }
}

uint32_t GmchatOpenState(const GmChat& chat)
{
    // A closed box opens without the filters; an open box stays as it is, with or without them.
    return chat.state == GM_CHAT_STATE_CLOSED ? GM_CHAT_STATE_OPEN : chat.state;
}

void GmchatFocusEnd(uint32_t edit)
{
    if (!edit)
        return;
    FrameSetFocus(edit);
    const uint32_t length = CtlEditGetTextLength(edit);
    CtlEditSetSelection(edit, length, length);
}

// Starts a whisper to the given name or, with null, to the name already in its box, else to the
// last one whispered to. The message line is emptied and gets the keyboard, except when no name is
// known: then the name box gets it.
void GmChatStartWhisper(GmChat* chat, const char16_t* name)
{
    if (!GmchatPageUsable(*chat, GM_CHAT_TAB_WHISPER))
        return;
    GmChatSetState(chat, GmchatOpenState(*chat), GM_CHAT_TAB_WHISPER);
    const uint32_t message = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE);
    const uint32_t nameEdit = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_NAME);
    GmchatSetEditText(message, u"");
    if (name) {
        // Leading blanks (the space and the control characters 9 to 13) are skipped here;
        // ChatTrimName then writes the name into a buffer of fixed size.
        while (*name == u' ' || (*name >= 9 && *name <= 13))
            ++name;
        char16_t trimmed[GM_CHAT_NAME_CHARS] = {};
        ChatTrimName(trimmed, name, GM_CHAT_NAME_CHARS);
        GmchatSetEditText(nameEdit, trimmed);
        FrameSetFocus(message);
    } else if (GmchatNameText(*chat).empty()) {
        if (const char16_t* current = ChatEditGetLastWhisperName()) {
            GmchatSetEditText(nameEdit, current);
            FrameSetFocus(message);
        } else {
            FrameSetFocus(nameEdit);
        }
    } else {
        FrameSetFocus(message);
    }
    // GmChatSetState may have returned early or worked with the old name, so limit and preview are
    // brought up to date once the name is in place.
    GmchatApplyLimit(chat, chat->tab);
    GmChatRefreshPreview(chat, chat->tab);
}

void GmChatSelectTab(GmChat* chat, uint32_t tab)
{
    if (!GmchatPageUsable(*chat, tab))
        return;
    if (tab == GM_CHAT_TAB_WHISPER) {
        GmChatStartWhisper(chat, nullptr);
        return;
    }
    // Choosing a tab this way empties the message line, whereas selecting a page in the tab row
    // keeps the typed text (see GmchatOnNotify).
    GmChatSetState(chat, GmchatOpenState(*chat), tab);
    const uint32_t message = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE);
    GmchatSetEditText(message, u"");
    FrameSetFocus(message);
}

bool GmchatHasContent(const std::u16string& line)
{
    // The first character is skipped as the channel's designator: a line of one designator and
    // blanks has nothing to send.
    for (size_t i = 1; i < line.size(); ++i) {
        const char16_t ch = line[i];
        if (!(ch == 32 || (ch >= 9 && ch <= 13)))
            return true;
    }
    return false;
}

void GmChatSend(GmChat* chat)
{
    const uint32_t tab = chat->tab;
    const std::u16string typed = GmchatMessageText(*chat);
    const std::u16string name = GmchatNameText(*chat);
    const std::u16string line = GmChatComposeText(tab, typed.c_str(), name.c_str());
    if (!typed.empty() && GmchatHasContent(line)) {
        // The text is remembered as typed and before commands are tried, so that a command can be
        // recalled with the arrow keys as well.
        ChatEditHistoryAdd(typed.c_str());
        // GM commands are tried first, then slash words. Either may consume the line; only a line
        // that both hand back with GM_CHAT_WORD_SEND is sent as chat.
        if (GmChatRunGmCommand(typed.c_str()) == GM_CHAT_WORD_SEND &&
            GmChatRunSlashWord(typed.c_str(), tab, name.c_str()) == GM_CHAT_WORD_SEND) {
            // Only a line starting with a slash carries a target, and only while a manual target
            // is set; otherwise 0 is passed.
            const uint32_t target = typed[0] == u'/' && AvGetManualTarget() ? AvGetTarget() : 0;
            if (!chat->tabPrefWritten) {
                PrefSetValue(GM_CHAT_PREF_TAB, tab);
                chat->tabPrefWritten = 1;
            }
            CommCliSendText(line.c_str(), target);
        }
    }
    // Enter retires the first-time hint even if the line was empty and nothing was sent.
    if (GmchatShowsHint()) {
        PrefSetFlag(GM_CHAT_PREF_FIRST_HINT, 0);
        if (const uint32_t message = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE))
            CtlEditSetHint(message, nullptr);
    }
}

// Leaves a line. The focus is dropped only if this edit still holds it, so a frame that took it
// meanwhile, for example through a command, keeps it. The open state closes; the filters state
// stays.
void GmchatEscape(GmChat* chat, uint32_t edit, bool clear)
{
    if (clear) {
        GmchatSetEditText(edit, u"");
        ChatEditHistoryReset();
    }
    if (FrameGetFocus() == edit)
        FrameSetFocus(0);
    if (chat->state == GM_CHAT_STATE_OPEN)
        GmChatSetState(chat, GM_CHAT_STATE_CLOSED, chat->tab);
}

// A key in one of the two lines; true when the box took it.
bool GmchatOnEditKey(GmChat* chat, uint32_t code, const FrameKeyRec& key)
{
    const uint32_t edit = GmchatChild(*chat, code);
    const uint32_t message = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE);
    const uint32_t name = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_NAME);
    const bool isMessage = code == GM_CHAT_CHILD_EDIT_MESSAGE;
    switch (key.key) {
        case CTL_KEY_ESCAPE:
            // Escape empties the message but leaves the whisper name in place.
            GmchatEscape(chat, edit, isMessage);
            return true;
        case CTL_KEY_ENTER:
        case CTL_KEY_PAD_ENTER:
            if (isMessage) {
                // A line the check refused stays for correction: the key is taken, but nothing is
                // sent or cleared.
                if (chat->checkFlags)
                    return true;
                GmChatSend(chat);
                // In the name box Enter moves on to the message once there is a name, and leaves
                // the box without one.
                GmchatEscape(chat, edit, true);
            } else if (!GmchatNameText(*chat).empty()) {
                FrameSetFocus(message);
            } else {
                GmchatEscape(chat, edit, false);
            }
            return true;
        case CTL_KEY_TAB:
            FrameSetFocus(isMessage ? name : message);
            return true;
        case CTL_KEY_DOWN:
        case CTL_KEY_UP:
            if (!isMessage)
                return false;
            // Without an entry to show, the line stays as it is; the key is taken all the same.
            if (const char16_t* entry =
                    key.key == CTL_KEY_DOWN ? ChatEditHistoryNewer() : ChatEditHistoryOlder()) {
                GmchatSetEditText(message, entry);
                GmChatRefreshPreview(chat, chat->tab);
            }
            return true;
        default:
            break;
    }
    const uint32_t tab = GmChatKeyToTab(key.key);
    // Shift with a tab key chooses a tab only while the line is empty; after the first character
    // the same key is left to the edit.
    if (tab != GM_CHAT_TAB_NONE && (key.modifiers & CTL_MOD_SHIFT) && !CtlEditGetTextLength(edit)) {
        GmChatSelectTab(chat, tab);
        // The character of the key is the tab's designator: not typed.
        FrameRegisterAnyKey(chat->frame, 5);
        return true;
    }
    return false;
}

void GmchatOnNotify(GmChat* chat, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case GM_CHAT_CHILD_STATE_SWITCH:
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            // The button toggles: a closed box opens with the filters, and both open states close.
            // The state without filters is reached in other ways, for example by a tab key, a
            // whisper or GM_CHAT_MSG_OPEN.
            switch (chat->state) {
                case GM_CHAT_STATE_CLOSED:
                    GmChatSetState(chat, GM_CHAT_STATE_FILTERS, chat->tab);
                    break;
                case GM_CHAT_STATE_FILTERS:
                case GM_CHAT_STATE_OPEN:
                    GmChatSetState(chat, GM_CHAT_STATE_CLOSED, chat->tab);
                    break;
                default:
                    ASSERT_MSG(false, "No valid case for switch variable 'm_state'");
            }
            return;
        // Both gaining and losing the focus save the text, together with whether the line has the
        // keyboard, so that GmchatRestoreDrafts can put text and caret back in the next box.
        case GM_CHAT_CHILD_EDIT_MESSAGE:
            if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                GmChatRefreshPreview(chat, chat->tab);
            else if (rec.notifyId == CTL_EDIT_NOTIFY_FOCUS_GAINED ||
                     rec.notifyId == CTL_EDIT_NOTIFY_FOCUS_LOST)
                ChatEditSaveMessageFragment(GmchatMessageText(*chat).c_str(),
                                            rec.notifyId == CTL_EDIT_NOTIFY_FOCUS_GAINED);
            return;
        case GM_CHAT_CHILD_EDIT_NAME:
            if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // A longer name shortens the message limit and changes the composed line, so both
                // are worked out again.
                GmchatApplyLimit(chat, chat->tab);
                GmChatRefreshPreview(chat, chat->tab);
            } else if (rec.notifyId == CTL_EDIT_NOTIFY_FOCUS_GAINED ||
                       rec.notifyId == CTL_EDIT_NOTIFY_FOCUS_LOST) {
                ChatEditSaveWhisperFragment(GmchatNameText(*chat).c_str(),
                                            rec.notifyId == CTL_EDIT_NOTIFY_FOCUS_GAINED);
            }
            return;
        case GM_CHAT_CHILD_LOG:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && rec.param)
                GmChatStartWhisper(chat, reinterpret_cast<const char16_t*>(rec.param));
            return;
        case GM_CHAT_CHILD_TABS: {
            // Selections made while the row is first built arrive before the box has a state and
            // are ignored.
            if (rec.notifyId != CTLPAGE_NOTIFY_SELECTED || chat->state == GM_CHAT_STATE_NEW)
                return;
            const uint32_t page = uint32_t(rec.param);
            if (page >= CHAT_TABS) {
                LOG_AT(2, "Chat tab %u, which is not known; ignored", page);
                return;
            }
            // The typed text is kept and checked again for the new channel. An empty whisper name
            // gets the keyboard before the message does.
            GmChatSetState(chat, chat->state, page);
            const uint32_t name = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_NAME);
            if (page == GM_CHAT_TAB_WHISPER && GmchatNameText(*chat).empty())
                FrameSetFocus(name);
            else
                FrameSetFocus(GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE));
            return;
        }
        default:
            return;
    }
}

// Puts a kept draft back in its box, the caret at its end where the box had
// the keyboard; false for an empty draft.
bool GmchatRestoreDraft(uint32_t edit, const TArray<char16_t>& draft, uint32_t hadFocus)
{
    // Reading the first element needs an array that is not empty: an empty draft still holds its
    // terminator, and the caller asserts the count.
    if (!draft[0])
        return false;
    GmchatSetEditText(edit, draft.Ptr());
    if (hadFocus)
        GmchatFocusEnd(edit);
    return true;
}

void GmchatRestoreDrafts(uint32_t message, uint32_t name)
{
    TArray<char16_t> draft;
    uint32_t hadFocus = 0;
    ChatEditGetMessageFragment(&draft, &hadFocus);
    ASSERT_MSG(draft.Count(), "fragmentMessage.Count()");
    GmchatRestoreDraft(message, draft, hadFocus);
    ChatEditGetWhisperFragment(&draft, &hadFocus);
    ASSERT_MSG(draft.Count(), "fragmentWhisperName.Count()");
    // Without a draft the name box shows whom the player whispered to last.
    if (!GmchatRestoreDraft(name, draft, hadFocus)) {
        if (const char16_t* current = ChatEditGetLastWhisperName())
            GmchatSetEditText(name, current);
    }
}

void GmchatOnCreate(uint32_t frame)
{
    ASSERT_MSG(!s_chat, "!obj");
    // Set together with its frame before the children are created: ChatProc and the edits'
    // procedure find the box through it when a child sends messages during creation.
    s_chat = new GmChat;
    GmChat* chat = s_chat;
    chat->frame = frame;

    FrameCreate(frame, GMCHAT_STATE_SWITCH_STYLES, GM_CHAT_CHILD_STATE_SWITCH, ChatBtnProc,
                nullptr, u"BtnStateSwitch");
    const uint32_t message = FrameCreate(frame, GMCHAT_MESSAGE_STYLES, GM_CHAT_CHILD_EDIT_MESSAGE,
                                         UiCtlEditProc, nullptr, u"EditMessage");
    const uint32_t name = FrameCreate(frame, GMCHAT_NAME_STYLES, GM_CHAT_CHILD_EDIT_NAME,
                                      UiCtlEditAutoProc, nullptr, u"EditName");
    FrameCreate(frame, 0, GM_CHAT_CHILD_FILTERS, GmChatFiltersProc, nullptr, u"Filters");
    const uint32_t log =
        FrameCreate(frame, FRAME_STYLE_HIDDEN, GM_CHAT_CHILD_LOG, ChatLogProc, nullptr, u"Log");
    FrameSetDepth(log, -1);
    // GmChatEditProc gets the messages of both lines first and hands on what it does not take.
    FrameSubclass(message, GmChatEditProc, 0);
    FrameSubclass(name, GmChatEditProc, 0);
    CtlEditSetMaxChars(name, GM_CHAT_NAME_CHARS);
    CtlEditSetHint(name, TextEncodeId(GMCHAT_TEXT_NAME_HINT));
    FrameDefineForm(frame, u"GmChat-MessageOnly", GMCHAT_FORM_SIZE,
                    sizeof(GMCHAT_FORM_MESSAGE) / sizeof(GMCHAT_FORM_MESSAGE[0]),
                    GMCHAT_FORM_MESSAGE);
    FrameDefineForm(frame, u"GmChat-NameAndMessage", GMCHAT_FORM_SIZE,
                    sizeof(GMCHAT_FORM_NAME) / sizeof(GMCHAT_FORM_NAME[0]), GMCHAT_FORM_NAME);
    FrameDefineForm(frame, u"GmChat", GMCHAT_FORM_SIZE,
                    sizeof(GMCHAT_FORM) / sizeof(GMCHAT_FORM[0]), GMCHAT_FORM);

    // The drafts of the last game view (none before the chat log exists).
    if (ChatLogIsCreated())
        GmchatRestoreDrafts(message, name);
    else if (const char16_t* current = ChatEditGetLastWhisperName())
        GmchatSetEditText(name, current);

    // The forms must be defined by now. The state is still new, so this only builds the row;
    // GmChatChooseTab below needs its pages, and GmChatSetState needs the subclass made next.
    GmChatBuildTabs(chat);
    chat->stateClass = FrameSubclass(frame, GmChatActiveProc, 0);

    uint32_t state = PrefGetValue(GM_CHAT_PREF_STATE);
    // A stored value that is not a real state falls back to closed. Likewise a whisper tab without
    // a name falls back to the all tab, which is why the drafts are restored before this point.
    if (state >= GM_CHAT_STATE_NEW)
        state = GM_CHAT_STATE_CLOSED;
    uint32_t tab = PrefGetValue(GM_CHAT_PREF_TAB);
    if (tab == GM_CHAT_TAB_WHISPER && GmchatNameText(*chat).empty())
        tab = GM_CHAT_TAB_ALL;
    tab = GmChatChooseTab(*chat, tab);
    // The first-time hint stands in the message line, which a closed box hides, so the box opens
    // to show it.
    if (state == GM_CHAT_STATE_CLOSED && GmchatShowsHint())
        state = GM_CHAT_STATE_OPEN;
    GmChatSetState(chat, state, tab);

    // The names known so far for completion; later sets arrive as CHAT_EDIT_UI_MSG_CANDIDATES.
    TArray<char16_t> candidates;
    ChatEditGetCandidates(&candidates);
    CtlEditAutoCompleteSetEntries(name, candidates.Ptr(), candidates.Count());

    for (uint32_t key : GMCHAT_TAB_KEYS)
        FrameRegisterHotkey(frame, key, FRAME_KEY_SHIFT);
    FrameRegisterHotkey(frame, GM_CHAT_KEY_ACTION_SLASH, FRAME_KEY_ANY_MODIFIERS);
    // ChatProc has a case for each id in this list; a new message needs an entry in both places.
    for (uint32_t id :
         {CHAT_EDIT_UI_MSG_CANDIDATES, GUILD_UI_MSG_OWN_GUILD, GUILD_UI_MSG_OWN_GUILD_CLEARED,
          PREF_MSG_FLAG_CHANGED, GM_CHAT_UI_MSG_INSERT_TEXT})
        FrameRegisterMessage(frame, id);
}

void GmchatInsertText(GmChat* chat, const char16_t* text)
{
    if (!text) {
        LOG_AT(2, "Text to insert into the chat line missing; dropped");
        return;
    }
    // The box opens before the length is tested, so it stays open even if the text is then
    // refused. The keyboard focus is not moved.
    if (chat->state == GM_CHAT_STATE_CLOSED)
        GmChatSetState(chat, GM_CHAT_STATE_FILTERS, chat->tab);
    const uint32_t message = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE);
    std::u16string typed = GmchatMessageText(*chat);
    // The sum must stay below GM_CHAT_MESSAGE_CHARS. A text that would reach it is dropped whole
    // rather than cut, and the system channel says so.
    if (typed.size() + StrLen(text) >= GM_CHAT_MESSAGE_CHARS) {
        CommCliShowCodedText(GMCHAT_SYSTEM_CHANNEL, TextEncodeId(GMCHAT_TEXT_INSERT_TOO_LONG));
        return;
    }
    typed += text;
    GmchatSetEditText(message, typed.c_str());
    GmchatApplyLimit(chat, chat->tab);
    GmChatRefreshPreview(chat, chat->tab);
}

void GmchatOnKey(GmChat* chat, uint32_t key)
{
    // The slash action opens a closed box on the current tab and replaces whatever was typed with
    // a single slash, ready for a command.
    if (key == GM_CHAT_KEY_ACTION_SLASH) {
        GmChatSetState(chat, GmchatOpenState(*chat), chat->tab);
        const uint32_t message = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE);
        GmchatSetEditText(message, u"/");
        FrameSetFocus(message);
        GmChatRefreshPreview(chat, chat->tab);
        return;
    }
    const uint32_t tab = GmChatKeyToTab(key);
    if (tab != GM_CHAT_TAB_NONE) {
        GmChatSelectTab(chat, tab);
        // Catches the character that belongs to the same key press; ChatProc drops it at
        // FRAME_MSG_CHAR, so it is not typed into the line that just got the focus.
        FrameRegisterAnyKey(chat->frame, 5);
    }
}

// The closed box and the open one without filters draw nothing of their
// own and let clicks through to the world.
int32_t GmChatPassiveProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_HIT_CLIENT:
        case FRAME_MSG_HIT_FRAME:
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// Hands everything on to the box's own procedure, so ChatProc draws its background in the filters
// state, where the passive procedure would stop the draw message.
int32_t GmChatActiveProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmChatEditProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_KEY_DOWN:
            // Returning 0 without calling the base procedure keeps a taken key from the edit;
            // other keys fall through to it.
            if (s_chat && msg &&
                GmchatOnEditKey(s_chat, FrameGetCode(hdr->frameId),
                                *static_cast<const FrameKeyRec*>(msg)))
                return 0;
            break;
        case CTL_EDIT_MSG_DRAW_TEXT:
            // The colour is written into the record before the base procedure gets it. The name
            // box keeps its own colour.
            if (s_chat && msg && FrameGetCode(hdr->frameId) == GM_CHAT_CHILD_EDIT_MESSAGE) {
                const std::u16string typed = GmchatMessageText(*s_chat);
                static_cast<FrameTextRec*>(msg)->color =
                    GmChatGetTypedColor(s_chat->tab, typed.c_str(), s_chat->checkFlags);
            }
            break;
        case GM_CHAT_EDIT_MSG_INVALIDATE:
            FrameInvalidateContent(hdr->frameId);
            return 0;
        case GM_CHAT_EDIT_MSG_WARNING: {
            // The text id travels in the message pointer itself and must not be followed as an
            // address. CONST_TEXT_NONE removes the tip; otherwise an existing tip is reused with
            // the new text.
            const uint32_t text = uint32_t(uintptr_t(msg));
            uint32_t tip = FrameGetChild(hdr->frameId, GMCHAT_TIP_CODE);
            if (text == CONST_TEXT_NONE) {
                if (tip)
                    FrameDestroy(tip);
                return 0;
            }
            // The game's tip: a text at most a tip's normal width.
            if (!tip)
                tip = FrameCreate(hdr->frameId, GMCHAT_TIP_STYLES, GMCHAT_TIP_CODE, UiTipTextProc,
                                  nullptr, u"Warning");
            CtlTextSetCoded(tip, TextEncodeId(text));
            break;
        }
        case FRAME_MSG_RECT_CHANGED:
            break;
        default:
            break;
    }
    // The base procedure runs first, so that the geometry read below is the one after the change.
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_RECT_CHANGED || hdr->msgId == GM_CHAT_EDIT_MSG_WARNING) {
        // The tip stands beside the edit, towards the middle of the screen,
        // as large as its text (at most a tip's width).
        if (const uint32_t tip = FrameGetChild(hdr->frameId, GMCHAT_TIP_CODE)) {
            FramePoint size;
            FrameGetGeometry(hdr->frameId, nullptr, &size, nullptr, nullptr);
            const FramePoint centre = FrameGetScreenCentre(hdr->frameId);
            const FramePoint screen = FrameGetScreenSize();
            const FramePoint tipSize = FrameMeasure(tip, FramePoint{UI_TIP_WIDTH_NORMAL, 0});
            // Positions are relative to the edit. In the left half of the screen the tip starts at
            // the edit's right edge, x = 332 for an edit 332 wide; in the right half a tip 200
            // wide starts at x = -200. The y position follows the same rule with the heights.
            const float x = centre.x < screen.x / 2 ? size.x : -tipSize.x;
            const float y = centre.y < screen.y / 2 ? size.y : -tipSize.y;
            FrameSetRect(tip, FramePoint{x, y}, tipSize);
        }
    }
    return result;
}

int32_t GmChatFiltersProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const bool observer = MissionCliIsObserver();
            for (uint32_t i = CHAT_TABS; i-- > 0;) {
                const GmchatFilterRow& row = GMCHAT_FILTER_ROWS[i];
                const uint32_t button =
                    FrameCreate(hdr->frameId, GMCHAT_FILTER_STYLES, i, UiCtlBtnProc,
                                const_cast<char16_t*>(
                                    TextEncodeId(observer ? row.observerCaption : row.caption)),
                                nullptr);
                // A checked button means a visible channel, while the preference flag means a
                // hidden one, so the value is inverted here and again in the notify below.
                CtlBtnSetChecked(button, !ChatIsChannelHidden(row.commType));
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode >= CHAT_TABS || (rec->notifyId != CTLBTN_NOTIFY_CHECKED &&
                                                rec->notifyId != CTLBTN_NOTIFY_UNCHECKED))
                return 0;
            const unsigned prefFilterFlag =
                ChatGetChannelPref(GMCHAT_FILTER_ROWS[rec->childCode].commType);
            // PREF_FLAGS would mean a channel without a preference, so each channel in
            // GMCHAT_FILTER_ROWS must have one.
            ASSERT_MSG(prefFilterFlag != PREF_FLAGS, "PREF_FLAGS != prefFilterFlag");
            PrefSetFlag(prefFilterFlag, rec->notifyId == CTLBTN_NOTIFY_CHECKED ? 0 : 1);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const FramePoint size = FrameRectChangedSize(msg);
            // The buttons share the width equally: 360 over six gives 60 each, with button 2 at x
            // = 120.
            const float width = size.x / CHAT_TABS, height = size.y;
            for (uint32_t i = 0; i < CHAT_TABS; ++i) {
                if (const uint32_t button = FrameGetChild(hdr->frameId, i))
                    FrameSetRect(button, FramePoint{i * width, 0}, FramePoint{width, height});
            }
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

int32_t ChatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Null for a message to a frame that is not the living box, as at creation; such messages go
    // to the base procedure unless they create or destroy.
    GmChat* chat = s_chat && s_chat->frame == hdr->frameId ? s_chat : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            GmchatOnCreate(hdr->frameId);
            return 0;
        case FRAME_MSG_DESTROY:
            if (chat) {
                delete chat;
                // Cleared along with the deletion, so that the edits' procedure sees no box and
                // the assertion in GmchatOnCreate holds for the next one.
                s_chat = nullptr;
            }
            return 0;
        default:
            break;
    }
    if (!chat)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            UiRootDrawColor(hdr->frameId, static_cast<FrameDrawRec*>(msg), GMCHAT_BACKGROUND);
            return 0;
        case FRAME_MSG_CHAR:
            // The character of the tab key has arrived and is swallowed here, so the any-key
            // registration made when the tab was chosen ends.
            FrameUnregisterAnyKey(hdr->frameId);
            return 0;
        case FRAME_MSG_KEY_DOWN:
            if (msg)
                GmchatOnKey(chat, static_cast<const FrameKeyRec*>(msg)->key);
            return 0;
        case FRAME_MSG_MEASURE:
            if (msg)
                FrameAnswerMeasureAll(msg);
            return 0;
        case FRAME_MSG_NOTIFY:
            GmchatOnNotify(chat, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case GM_CHAT_MSG_CLOSE:
            GmChatSetState(chat, GM_CHAT_STATE_CLOSED, chat->tab);
            return 0;
        case GM_CHAT_MSG_FOCUS: {
            const uint32_t name = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_NAME);
            const uint32_t message = GmchatChild(*chat, GM_CHAT_CHILD_EDIT_MESSAGE);
            // A whisper without a name needs the name first. In the closed state both lines are
            // hidden and the focus stays where it is.
            if (FrameIsShown(name) && GmchatNameText(*chat).empty())
                FrameSetFocus(name);
            else if (FrameIsShown(message))
                FrameSetFocus(message);
            return 0;
        }
        case GM_CHAT_MSG_IS_CLOSED:
            FrameAnswerValue<uint32_t>(out, chat->state == GM_CHAT_STATE_CLOSED);
            return 0;
        case GM_CHAT_MSG_OPEN_FILTERS:
        case GM_CHAT_MSG_OPEN:
            // An open box keeps its state: these messages do not switch between open and filters.
            if (chat->state == GM_CHAT_STATE_CLOSED)
                GmChatSetState(chat,
                               hdr->msgId == GM_CHAT_MSG_OPEN ? GM_CHAT_STATE_OPEN
                                                              : GM_CHAT_STATE_FILTERS,
                               chat->tab);
            return 0;
        case GM_CHAT_MSG_WHISPER:
            GmChatStartWhisper(chat, static_cast<const char16_t*>(msg));
            return 0;
        case CHAT_EDIT_UI_MSG_CANDIDATES:
            if (const auto* set = static_cast<const ChatEditCandidates*>(msg)) {
                CtlEditAutoCompleteEntriesRec entries = {set->words, set->count};
                FrameSendMessage(GmchatChild(*chat, GM_CHAT_CHILD_EDIT_NAME),
                                 CTL_EDIT_AUTOCOMPLETE_MSG_SET_ENTRIES, &entries, nullptr);
            }
            return 0;
        case GUILD_UI_MSG_OWN_GUILD:
        case GUILD_UI_MSG_OWN_GUILD_CLEARED:
            // Written before the rebuild, which reads it to disable the guild and alliance pages.
            chat->inGuild = hdr->msgId == GUILD_UI_MSG_OWN_GUILD;
            GmChatBuildTabs(chat);
            return 0;
        case PREF_MSG_FLAG_CHANGED:
            if (const auto* rec = static_cast<const uint32_t*>(msg)) {
                // {flag, value}: the flag leads.
                for (unsigned flag : GMCHAT_REBUILD_FLAGS)
                    if (rec[0] == flag) {
                        GmChatBuildTabs(chat);
                        break;
                    }
            }
            return 0;
        case GM_CHAT_UI_MSG_INSERT_TEXT:
            GmchatInsertText(chat, static_cast<const char16_t*>(msg));
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

uint32_t GmChatGetState(uint32_t chatFrame, uint32_t* tab)
{
    // GM_CHAT_STATE_NEW also answers for a frame that is not the living box. The tab is then left
    // unwritten, so a caller must test the state before using it.
    if (!s_chat || s_chat->frame != chatFrame)
        return GM_CHAT_STATE_NEW;
    if (tab)
        *tab = s_chat->tab;
    return s_chat->state;
}
