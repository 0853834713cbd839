// "Root": window buttons, the screen switcher, the boxes that ask before
// quitting, leaving or opening a web page, and the per-frame services.
#include "game/ui/uiroot.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/osident.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/controls/ctlbutton.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frmodel.h"
#include "engine/gr/grgeom.h"
#include "base/rtl/handle.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/agentview/avui.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctapi.h"
#include "game/chat/ctchatedit.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/download/dnapi.h"
#include "game/guild/guildcli.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/dialog/dlgopt.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/uigame.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uiservices.h"
#include "game/ui/ui.h"
#include "game/ui/uilang.h"
#include "game/ui/uishot.h"
#include "game/ui/uitext.h"
#include "base/rtl/file.h"
#include "base/rtl/rtltime.h"
#include "game/const/programmer/consttime.h"
#include "game/net/cli/gcauth.h"
#include "game/agentview/agentview.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

// Runs the top frame of the UI. UiRootCreate makes it; UiRootProc then creates the window buttons
// and the game frame and handles the messages, with UirootKeyProc subclassed over it for the quit
// and options keys. Questions are asked in message boxes that are children with fixed codes, and
// their answers come back through UirootOnNotify. State lives in file-wide variables, so the code
// expects one root at a time. Until the first agent report or marker, and again after a game is
// left, the root also drives downloads, the text cache and sound on each update.
unsigned s_count;
// The leave request last received or confirmed: set by UI_MSG_LEAVE_REQUEST, set to 1 by the OK
// button of the leave box, and read by others through UI_MSG_GET_LEAVE.
uint32_t s_leaveRequest;
bool s_interfaceHidden;
bool s_overlayShown;
// The address the URL box asks about. It is kept here from the question to the answer and cleared
// when the box is destroyed.
std::string s_urlCopy;
UiRootUrlOpener s_opener;

// Key actions of the root.
const uint32_t UIROOT_KEY_OVERLAY = 41;
const uint32_t UIROOT_KEY_HIDE_UI = 72;
const uint32_t UIROOT_KEY_SCREENSHOT = 174;
const uint32_t UIROOT_KEY_QUIT = 135;
const uint32_t UIROOT_KEY_OPTIONS = 141;
const uint32_t UIROOT_KEY_OPTIONS_GAME = 193;

// Timers.
const uint32_t UIROOT_TIMER_RATING = 0;
const uint32_t UIROOT_TIMER_REMINDER = 1;
const uint32_t UIROOT_TIMER_GRAPHS = 2;
// This only sets how often the check runs, here every five minutes; the hour between two reminders
// is enforced by UiRootReminderText.
const float UIROOT_REMINDER_SECONDS = 300;
const float UIROOT_RATING_SECONDS = 3600;
const float UIROOT_RATING_SHOW_SECONDS = 3.5f;
const float UIROOT_FADE_SECONDS = 0.25f;
const float UIROOT_GRAPH_SECONDS = 1;
// The play-time reminder: at most one an hour; the longer text after two
// hours of play.
const uint32_t UIROOT_REMINDER_EVERY_MINUTES = 60;
const uint32_t UIROOT_REMINDER_LONG_MINUTES = 120;
const uint32_t UIROOT_REMINDER_CHANNEL = 2;
const uint32_t UIROOT_TEXT_REMINDER = UI_TEXT_PLAY_REMINDER;
const uint32_t UIROOT_TEXT_REMINDER_LONG = UI_TEXT_PLAY_REMINDER_LONG;
// The hourly rating notice shows for accounts of territory 1 that asked
// for it.
const uint32_t UIROOT_RATING_TERRITORY = 1;
const unsigned UIROOT_PREF_FLAG_RATING = 18;
const uint32_t UIROOT_CHILD_RATING = 6;
const uint32_t UIROOT_RATING_COLOR = 0xE0283848;
// The UI scale of small screens.
const float UIROOT_SMALL_WIDTH = 800;
const float UIROOT_SMALL_HEIGHT = 600;
// Ping samples averaged by the ping graph.
const unsigned UIROOT_PING_SAMPLES = 10;

// The three graphs are created and released together, so s_netGraph alone tells whether they
// exist.
HGrPerfGraph s_netGraph;
HGrPerfGraph s_pingGraph;
HGrPerfGraph s_cpuGraph;
// A ring of the latest non-zero pings; a zero entry is a slot not filled yet. s_pingNext is the
// slot to overwrite next.
uint32_t s_pingSamples[UIROOT_PING_SAMPLES];
unsigned s_pingNext;

// Texts.
const uint32_t UIROOT_TEXT_QUIT = 1145;
const uint32_t UIROOT_TEXT_QUIT_TO_SELECT = 58772;
const uint32_t UIROOT_TEXT_URL = 68604;
const uint32_t UIROOT_TEXT_URL_WIKI = 69099;
const uint32_t UIROOT_TEXT_URL_CHECK = 68605;
const uint32_t UIROOT_TEXT_LEAVE = 87737;
const uint32_t UIROOT_TEXT_CHAT_OBSERVER = 1644;
const uint32_t UIROOT_TEXT_CHAT_CHANNEL_1 = 36304;

// The per-frame send-queue flush interval.
const unsigned UIROOT_FLUSH_MS = 16;

// The window buttons: 21 units square at the top right, 2 apart.
const float UIROOT_BUTTON_SIZE = 21;
const float UIROOT_BUTTON_GAP = 2;
const uint32_t UIROOT_BUTTON_COLOR = 0xFF3A4450;
const uint32_t UIROOT_BUTTON_PUSHED_COLOR = 0xFF28303A;
const uint32_t UIROOT_GLYPH_COLOR = 0xFFE0E0E0;
const unsigned UIROOT_GLYPH_LAYER = 5;
// The placeholder pre-game's colour.
const uint32_t UIROOT_SCREEN_COLOR = 0xFF1C2838;
// Its model, kept to leave it out while a frame draws over the whole screen
// (the world: a full-screen fill of its own that cost about 9 ms a frame on
// a software rasteriser, all of it hidden).
HGrModel s_screenModel;
// Kept apart from the model because the model is replaced on each draw and may not exist yet;
// FRAME_MSG_DRAW applies this value to the new one.
bool s_screenCovered;

// Registered from creation until the first agent report or marker, then again when the game is
// left. The two ids besides the update are what ends the period: either one makes UiRootProc
// unregister the whole set.
const uint32_t s_perFrameMessages[] = {FRAME_MSG_UPDATE, UI_MSG_AGENT_REPORTED, AV_MSG_MARKER};
const uint32_t s_chatMessages[] = {COMM_UI_MSG_CODED_TEXT, CHAR_UI_MSG_CHAT_AGENT,
                                   CHAR_UI_MSG_CHAT_NAMED, CHAR_UI_MSG_CHAT_PLAYER};
const uint32_t s_chatEditMessages[] = {GUILD_UI_MSG_OWN_GUILD,      GUILD_UI_MSG_OWN_GUILD_CLEARED,
                                       GUILD_UI_MSG_MEMBER_ADDED,   GUILD_UI_MSG_MEMBER_REMOVED,
                                       GUILD_UI_MSG_MEMBER_CHANGED, PARTY_UI_MSG_OWN_PARTY,
                                       PARTY_UI_MSG_PLAYER_ADD,     PARTY_UI_MSG_PLAYER_REMOVE};

bool UirootIsWebAddress(const char* url)
{
    return !strncmp(url, "https://", 8) || !strncmp(url, "http://", 7);
}

// True when "wiki." occurs anywhere in the address, host or path. The answer selects the warning
// text and which of the two preference flags is read or cleared.
bool UirootIsWiki(const char* url)
{
    return strstr(url, "wiki.") != nullptr;
}

// An older box with the same code is destroyed first, so a question asked twice shows once and a
// lookup by code finds the newest box.
uint32_t UirootMessageBox(uint32_t root, uint32_t code, uint32_t styles, const char16_t* text)
{
    if (const uint32_t old = FrameGetChild(root, code))
        FrameDestroy(old);
    return UiCtlMsgBoxCreate(root, styles, code, text);
}

void UirootDestroyChild(uint32_t root, uint32_t code)
{
    if (const uint32_t child = FrameGetChild(root, code))
        FrameDestroy(child);
}

// The broadcast also reaches the root itself, which is registered for it: its handler holds back
// whispers, disconnects the mission client and takes up the per-frame work again. The quit box
// passes 1 for its character select button and 0 for yes.
void UirootLeave(uint32_t root, uint32_t toCharSelect)
{
    UiGameLeavingRec rec{1, toCharSelect};
    FrameBroadcastMessage(UI_MSG_GAME_LEAVING, &rec, nullptr);
    UirootDestroyChild(root, UI_ROOT_CHILD_OPTIONS);
}

void UirootShowLeaveBox(uint32_t root)
{
    const uint32_t box =
        UirootMessageBox(root, UI_ROOT_CHILD_LEAVE_BOX,
                         DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2,
                         TextEncodeId(UIROOT_TEXT_LEAVE));
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_5, TextEncodeId(UI_TEXT_OK));
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_2, TextEncodeId(UI_TEXT_CANCEL));
}

void UirootShowQuitBox(uint32_t root)
{
    const uint32_t state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
        state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_GAME_LEAVING)
        return;
    const bool inGame = state == UI_STATE_GAME;
    // 0x200000: a style bit the message box leaves alone.
    const uint32_t styles = 0x200000 | DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_ICON_1 |
                            DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4;
    const uint32_t box =
        UirootMessageBox(root, UI_ROOT_CHILD_QUIT, inGame ? styles | DLG_MSG_STYLE_BTN_2 : styles,
                         TextEncodeId(UIROOT_TEXT_QUIT));
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(UI_TEXT_YES));
    // Button 4 has two meanings. In a game it returns to character select and button 2 is no;
    // elsewhere it is no itself and button 2 is absent. UirootOnNotify tells them apart by the UI
    // state at the time of the click.
    if (inGame) {
        DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(UIROOT_TEXT_QUIT_TO_SELECT));
        DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_2, TextEncodeId(UI_TEXT_NO));
    } else {
        DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(UI_TEXT_NO));
    }
}

// One action both opens and closes: an options frame that exists is destroyed, whichever of the
// two actions asked. The game action is ignored outside a game, before the lookup, so there it
// does not close an open options frame either.
void UirootToggleOptions(uint32_t root, uint32_t action)
{
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    if (action == UIROOT_KEY_OPTIONS_GAME && state != UI_STATE_GAME)
        return;
    if (const uint32_t options = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(options);
        return;
    }
    // Three cases remain: the game action in a game opens the customise form, the plain action
    // outside a game opens the pre-game form, and the plain action in a game keeps the popup style
    // alone.
    uint32_t styles = FRAME_STYLE_POPUP_ROOT;
    if (action == UIROOT_KEY_OPTIONS_GAME && state == UI_STATE_GAME)
        styles = DLG_OPT_STYLE_CUSTOMIZE | FRAME_STYLE_POPUP_ROOT;
    else if (state != UI_STATE_GAME)
        styles = DLG_OPT_STYLE_PREGAME | FRAME_STYLE_POPUP_ROOT;
    UiScreenCreate(root, styles, UI_ROOT_CHILD_OPTIONS, UI_SCREEN_OPTIONS, nullptr);
}

// A web page asked for by the content: by URL id or by address.
void UirootOnOpenUrl(uint32_t root, const UiOpenUrlRec* rec)
{
    // An address takes precedence over an id. Id 0, an id from URL_ID_COUNT up and a missing
    // record leave the buffer empty, and an empty string is refused by the test below.
    char url[1024] = {};
    if (rec && rec->url)
        StrCopyA(url, rec->url, sizeof(url));
    else if (rec && rec->urlId && rec->urlId < URL_ID_COUNT)
        UrlGet(rec->urlId, "", sizeof(url), url);
    if (!url[0] || !UirootIsWebAddress(url)) {
        LOG_AT(1, "A web page was asked for without an http or https address; dropped");
        return;
    }
    const bool wiki = UirootIsWiki(url);
    // The flag means that the user is asked first. When it is clear the page opens without a box
    // and s_urlCopy is not touched.
    if (!PrefGetFlag(wiki ? PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI
                          : PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC)) {
        UiRootOpenUrl(url);
        return;
    }
    s_urlCopy = url;
    const char16_t* text = TextEncodeId(UIROOT_TEXT_URL);
    if (wiki)
        text = TextConcatCoded(text, TextEncodeId(UIROOT_TEXT_URL_WIKI));
    const uint32_t box = UirootMessageBox(root, UI_ROOT_CHILD_URL_BOX,
                                          DLG_MSG_STYLE_ICON_2 | DLG_MSG_STYLE_BTN_5 |
                                              DLG_MSG_STYLE_BTN_CHECK | DLG_MSG_STYLE_BTN_2,
                                          text);
    DlgMsgSetChecked(box, false);
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_CHECK, TextEncodeId(UIROOT_TEXT_URL_CHECK));
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_5, TextEncodeId(UI_TEXT_OK));
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_2, TextEncodeId(UI_TEXT_CANCEL));
}

void UirootOnUrlBoxNotify(uint32_t box, uint32_t notifyId)
{
    switch (notifyId) {
        case FRAME_NOTIFY_DESTROYED:
            s_urlCopy.clear();
            break;
        case DLG_MSG_NOTIFY_BTN_2: {
            // A local copy, because a handler of the broadcast may bring about the end of the box,
            // and FRAME_NOTIFY_DESTROYED clears s_urlCopy while the pointer is still in use.
            const std::string url = s_urlCopy;
            FrameBroadcastMessage(UI_MSG_URL_DECLINED, const_cast<char*>(url.c_str()), nullptr);
            break;
        }
        case DLG_MSG_NOTIFY_BTN_5: {
            ASSERT_MSG(!s_urlCopy.empty(), "urlCopy");
            const std::string url = s_urlCopy;
            // A tick clears the warning flag for this kind of page only: after ticking it for a
            // wiki page, other pages still ask. UirootOnOpenUrl reads the same flag the next time.
            if (DlgMsgIsChecked(box))
                PrefSetFlag(UirootIsWiki(url.c_str()) ? PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI
                                                      : PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC,
                            0);
            UiRootOpenUrl(url.c_str());
            break;
        }
        default:
            break;
    }
}

void UirootOnNotify(uint32_t root, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case UI_ROOT_CHILD_EXIT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                EventQuit();
            break;
        case UI_ROOT_CHILD_RESTORE:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && GrDeviceExists()) {
                // A borderless window already counts as windowed mode, so only its borderless
                // metric is cleared; full screen has to change the mode itself.
                if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
                    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 0);
                else
                    GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            }
            break;
        case UI_ROOT_CHILD_MINIMIZE:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && GrDeviceExists())
                OsWindowMinimize(OsWindowGetCurrent());
            break;
        case UI_ROOT_CHILD_QUIT: {
            const uint32_t state = UiGetState();
            if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
                state == UI_STATE_GAME_LEAVING)
                break;
            // The box was created with DLG_MSG_STYLE_KEEP_OPEN, so each of the three answers
            // destroys it here, before any leaving starts.
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_2) {
                UirootDestroyChild(root, UI_ROOT_CHILD_QUIT);
            } else if (rec.notifyId == DLG_MSG_NOTIFY_BTN_4) {
                UirootDestroyChild(root, UI_ROOT_CHILD_QUIT);
                if (state == UI_STATE_GAME)
                    UirootLeave(root, 1);
            } else if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6) {
                UirootDestroyChild(root, UI_ROOT_CHILD_QUIT);
                UirootLeave(root, 0);
            }
            break;
        }
        case UI_ROOT_CHILD_URL_BOX:
            UirootOnUrlBoxNotify(rec.childId, rec.notifyId);
            break;
        case UI_ROOT_CHILD_LEAVE_BOX:
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_5) {
                // Recorded before the broadcast, so a handler that asks with UI_MSG_GET_LEAVE
                // during it gets 1.
                s_leaveRequest = 1;
                UiGameLeavingRec leaving{1, 1};
                FrameBroadcastMessage(UI_MSG_GAME_LEAVING, &leaving, nullptr);
            }
            break;
        default:
            break;
    }
}

// Finds the buttons by code, so it must run after they are created; a missing button leaves its
// slot empty.
void UirootPlaceWindowButtons(uint32_t root)
{
    // Anchored to the top and right edges: the offsets count from them.
    const uint32_t codes[] = {UI_ROOT_CHILD_MINIMIZE, UI_ROOT_CHILD_RESTORE, UI_ROOT_CHILD_EXIT};
    for (unsigned i = 0; i < 3; ++i) {
        const uint32_t button = FrameGetChild(root, codes[i]);
        if (!button)
            continue;
        // Offsets count back from the right edge in steps of 21 + 2 = 23: minimise at -69, restore
        // at -46, exit at -23. The exit button thus ends 2 units short of the edge.
        const float x = -(3 - float(i)) * (UIROOT_BUTTON_SIZE + UIROOT_BUTTON_GAP);
        FrameSetAnchor(button, FramePoint{x, -UIROOT_BUTTON_SIZE - UIROOT_BUTTON_GAP},
                       FramePoint{UIROOT_BUTTON_SIZE, UIROOT_BUTTON_SIZE},
                       FRAME_PLACE_RIGHT | FRAME_PLACE_TOP);
    }
}

// The window buttons show while the game covers the screen (full screen or
// a borderless window), where the system's own are missing.
void UirootShowWindowButtons(uint32_t root)
{
    // Without a device the buttons are hidden. The borderless metric is tested on its own because
    // a borderless window still counts as windowed mode.
    bool show = false;
    if (GrDeviceExists())
        show = GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN ||
               GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS) != 0;
    for (uint32_t code : {UI_ROOT_CHILD_EXIT, UI_ROOT_CHILD_RESTORE, UI_ROOT_CHILD_MINIMIZE}) {
        if (const uint32_t button = FrameGetChild(root, code))
            FrameShow(button, show);
    }
}

// Starts each play state afresh: the comm client is cleared and the reminder timer killed even
// when the record is null or both of its flags are zero. Only with a flag set does it go on to
// chat and reminders.
void UirootOnPlayState(uint32_t root, const UiPlayStateRec* rec)
{
    CommCliClear();
    FrameKillTimer(root, UIROOT_TIMER_REMINDER);
    if (rec && (rec->active || rec->second)) {
        // The log is created before the root registers for chat lines, so it exists when the first
        // one arrives.
        ChatLogCreate();
        for (uint32_t id : s_chatMessages)
            FrameRegisterMessage(root, id);
        FrameSetTimer(root, UIROOT_TIMER_REMINDER, UIROOT_REMINDER_SECONDS);
    }
}

// The comm client and the character client post coded chat lines under one
// id, in one layout.
static_assert(offsetof(CharCliChatUi, channel) == offsetof(CommCliCodedTextRec, commType) &&
              offsetof(CharCliChatUi, text) == offsetof(CommCliCodedTextRec, codedText));

// A chat line as its sender records it: the comm client's coded texts, the
// character client's lines of agents, named senders and players.
void UirootLogChat(int32_t channel, const char16_t* coded)
{
    // Valid channels run from 0 to COMM_TYPES - 1. UirootOnChat casts channels to int32_t, so a
    // value such as 0xFFFFFFFF arrives as -1 and is dropped here.
    if (channel < 0 || channel >= COMM_TYPES) {
        LOG_AT(2, "A chat line on channel %d, which is not known; dropped", channel);
        return;
    }
    ChatLogAdd(coded, channel);
}

bool UirootChatTextValid(const char16_t* text)
{
    if (text && TextValidateCoded(text))
        return true;
    LOG_AT(2, "A chat line without a valid text; dropped");
    return false;
}

// The record type follows from the message id, so id and record must match. Each case validates
// the coded text, adds the speaker where the record has one and passes the result to
// UirootLogChat; a bad text drops that one line.
void UirootOnChat(uint32_t msgId, const void* msg)
{
    if (!msg) {
        LOG_AT(2, "A chat line without its record; dropped");
        return;
    }
    switch (msgId) {
        case COMM_UI_MSG_CODED_TEXT: {
            // The character client posts its own record under this id too; the static assertion
            // above keeps the cast valid for the two fields read here.
            const auto* rec = static_cast<const CommCliCodedTextRec*>(msg);
            if (UirootChatTextValid(rec->codedText))
                UirootLogChat(rec->commType, rec->codedText);
            break;
        }
        case CHAR_UI_MSG_CHAT_AGENT: {
            const auto* rec = static_cast<const CharCliChatAgentUi*>(msg);
            if (!UirootChatTextValid(rec->text) || !UirootChatTextValid(rec->codedName))
                break;
            UirootLogChat(int32_t(rec->channel),
                          TextEncode(UI_TEXT_CHAT_LINE, TEXT_PARAM_CODED_1, rec->codedName,
                                     TEXT_PARAM_CODED_2, rec->text, 0));
            break;
        }
        case CHAR_UI_MSG_CHAT_NAMED: {
            const auto* rec = static_cast<const CharCliChatNamedUi*>(msg);
            if (!UirootChatTextValid(rec->text))
                break;
            // Literal names and suffixes are the sender's own text: quoted,
            // so that the chat log's mark-up shows them as they are.
            const std::u16string name = ChatQuoteText(rec->name);
            // A sender with a tag is first combined with it through UI_TEXT_BRACKETED, and that
            // coded text is nested as the speaker. Null and empty tags take the shorter form, with
            // the name as a literal.
            if (rec->tag && rec->tag[0])
                UirootLogChat(
                    int32_t(rec->channel),
                    TextEncode(UI_TEXT_CHAT_LINE, TEXT_PARAM_CODED_1,
                               TextEncode(UI_TEXT_BRACKETED, TEXT_PARAM_LITERAL_1, name.c_str(),
                                          TEXT_PARAM_LITERAL_2, ChatQuoteText(rec->tag).c_str(), 0),
                               TEXT_PARAM_CODED_2, rec->text, 0));
            else
                UirootLogChat(int32_t(rec->channel),
                              TextEncode(UI_TEXT_CHAT_LINE, TEXT_PARAM_LITERAL_1, name.c_str(),
                                         TEXT_PARAM_CODED_2, rec->text, 0));
            break;
        }
        case CHAR_UI_MSG_CHAT_PLAYER: {
            const auto* rec = static_cast<const CharCliChatPlayerUi*>(msg);
            if (!UirootChatTextValid(rec->text))
                break;
            // The player's display name is a coded text and nests as one;
            // a name that is none (a plain one, or none at all) goes in as
            // literal text.
            const char16_t* name = CharCliPlayerGetName(rec->player);
            const bool coded = name && TextValidateCoded(name);
            // Channels 1 and 11 may use a format of their own; 11 does so only while
            // MissionCliIsObserver() holds. Everything else keeps the common line.
            uint32_t format = UI_TEXT_CHAT_LINE;
            if (rec->channel == 1)
                format = UIROOT_TEXT_CHAT_CHANNEL_1;
            else if (rec->channel == 11 && MissionCliIsObserver())
                format = UIROOT_TEXT_CHAT_OBSERVER;
            // The parameter kind and the pointer are chosen by the same flag and must agree. The
            // quoted name is a temporary that lives until the whole statement ends, so its c_str()
            // is still valid while TextEncode and UirootLogChat run.
            UirootLogChat(int32_t(rec->channel),
                          TextEncode(format,
                                     coded ? TEXT_PARAM_CODED_1 : TEXT_PARAM_LITERAL_1,
                                     coded ? name : ChatQuoteText(name).c_str(),
                                     TEXT_PARAM_CODED_2, rec->text, 0));
            break;
        }
        default:
            break;
    }
}

void UirootPerFrame(const FrameUpdateRec* update)
{
    if (DownloadIsEnabled())
        DownloadPump();
    // The elapsed time is in seconds and the cache is told milliseconds: 0.0166 becomes
    // lround(16.6) = 17. A missing record counts as no time passed.
    const float elapsed = update ? update->raw : 0;
    TextCacheUpdate(uint32_t(std::lround(elapsed * 1000)));
    GcApiSetFlushDelay(UIROOT_FLUSH_MS);
    SndUpdate();
}

// The play-time reminder: at most one an hour, in the chat.
void UirootOnReminder()
{
    UiContext* context = UiContextGet();
    const uint32_t now = TimeGetMinutes();
    const uint32_t text = UiRootReminderText(now, *context);
    if (!text)
        return;
    // Stored only when a reminder is written, so the checks in between do not push the next one
    // back.
    context->lastReminder = now;
    ChatLogAdd(TextEncode(text, TEXT_PARAM_CODED_1,
                          ConstTimeFormatElapsed((now - context->playStart) * 60), 0),
               int32_t(UIROOT_REMINDER_CHANNEL));
}

int32_t UirootRatingProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The hourly rating notice, for the accounts that asked for it.
void UirootOnRatingTimer(uint32_t root)
{
    // Set again before the tests, so the hourly check goes on for accounts that do not qualify
    // now; a preference switched on later is picked up at the next firing.
    FrameSetTimer(root, UIROOT_TIMER_RATING, UIROOT_RATING_SECONDS);
    if (GcApiGetAccountTerritory() != UIROOT_RATING_TERRITORY ||
        !PrefGetFlag(UIROOT_PREF_FLAG_RATING))
        return;
    uint32_t notice = FrameGetChild(root, UIROOT_CHILD_RATING);
    if (!notice)
        notice = FrameCreate(root, FRAME_STYLE_POPUP_ROOT, UIROOT_CHILD_RATING, UirootRatingProc,
                             nullptr, u"RatingKorea");
    FrameSetDepth(notice, 1);
    FrameFadeOpacity(notice, 0, 1, UIROOT_FADE_SECONDS, 0);
    FrameSetForm(root, u"UiRoot");
}

// The performance graphs: traffic always, the ping and the server's load
// beside it.
void UirootCreatePerfGraphs(uint32_t root)
{
    static const char16_t* const s_netSeries[] = {u"Bytes in", u"Bytes out"};
    static const uint32_t s_netColors[] = {0xFFCDCD00, 0xFF00CDCD};
    static const float s_netRange[2] = {0, 2000};
    static const char16_t* const s_pingSeries[] = {u"Current", u"Average"};
    static const uint32_t s_pingColors[] = {0xFF00CDCD, 0xFFFFFF00};
    static const float s_pingRange[2] = {0, 1000};
    static const char16_t* const s_cpuSeries[] = {u"Last CPU", u"Last Tick Rate"};
    static const uint32_t s_cpuColors[] = {0xFFCDCD00, 0xFF00C8E1};
    static const float s_cpuRange[2] = {0, 100};
    s_netGraph =
        GrPerfGraphCreate(u"Network Traffic", 2, s_netSeries, s_netColors, s_netRange, 0, nullptr);
    s_pingGraph =
        GrPerfGraphCreate(u"Ping (ms)", 2, s_pingSeries, s_pingColors, s_pingRange, 0, nullptr);
    s_cpuGraph =
        GrPerfGraphCreate(u"Srv Context Cpu", 2, s_cpuSeries, s_cpuColors, s_cpuRange, 0, nullptr);
    MemZero(s_pingSamples, sizeof(s_pingSamples));
    s_pingNext = 0;
    FrameSetTimer(root, UIROOT_TIMER_GRAPHS, UIROOT_GRAPH_SECONDS);
}

// Does nothing when the graphs were not made. The timer is killed along with them, since its
// handler adds samples to all three.
void UirootClosePerfGraphs(uint32_t root)
{
    if (!s_netGraph)
        return;
    for (HGrPerfGraph* graph : {&s_netGraph, &s_pingGraph, &s_cpuGraph})
        UiCtlRelease(graph);
    FrameKillTimer(root, UIROOT_TIMER_GRAPHS);
}

// One sample a second: the ping and the mean of the latest non-zero pings.
// The message layer keeps no traffic or server load figures: those graphs
// stay at zero.
void UirootUpdatePerfGraphs(uint32_t root)
{
    ASSERT_MSG(s_netGraph, "s_netGraph");
    FrameSetTimer(root, UIROOT_TIMER_GRAPHS, UIROOT_GRAPH_SECONDS);
    const float traffic[2] = {0, 0};
    GrPerfGraphAddSample(s_netGraph, traffic);
    uint32_t newest = 0, average = 0;
    GcApiGetLatency(&newest, &average);
    // A zero latency is not stored, so it neither overwrites a real sample nor lowers the mean;
    // the graph still gets the zero as its current value.
    if (newest) {
        s_pingSamples[s_pingNext] = newest;
        s_pingNext = (s_pingNext + 1) % UIROOT_PING_SAMPLES;
    }
    // Unfilled slots add nothing to the sum and are not counted. With the samples 80, 100 and 120
    // and seven zeros the mean is 300 / 3 = 100, not 30; with no samples at all it is 0.
    uint32_t sum = 0, count = 0;
    for (uint32_t sample : s_pingSamples) {
        sum += sample;
        count += sample ? 1 : 0;
    }
    const float ping[2] = {float(newest), count ? float(sum) / float(count) : 0};
    GrPerfGraphAddSample(s_pingGraph, ping);
    const float cpu[2] = {0, 0};
    GrPerfGraphAddSample(s_cpuGraph, cpu);
}

// The cursor shapes from their art: the default arrow as the pointer, the
// others after it.
void UirootDefineCursors()
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(UI_CURSOR_FILE_ID_FIRST, name);
    FrameDefineSystemCursor(1, name, GrPos{0, 0});
    // Shape 1 uses the first file, and from 2 up shape n uses the file n places after it. The file
    // one place after the first is left out here because UiRootCreate has given it to shape 0.
    for (unsigned shape = 2; shape < UI_CURSOR_SHAPES; ++shape) {
        FileIdToName(UI_CURSOR_FILE_ID_FIRST + shape, name);
        FrameDefineSystemCursor(shape, name, GrPos{16, 16});
    }
}

// The window's place in windowed mode.
void UirootSaveWindowPos(const EventHdr*, const void*)
{
    if (!GrDeviceExists() || GrDeviceGetMode(nullptr) != GR_MODE_WINDOWED)
        return;
    PrefSetValue(PREF_VALUE_WINDOW_POS_X,
                 GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    PrefSetValue(PREF_VALUE_WINDOW_POS_Y,
                 GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
}

// The window's mode and size kept for the next start.
void UirootSaveWindowMode()
{
    if (!GrDeviceExists())
        return;
    const unsigned mode = GrDeviceGetMode(nullptr);
    const bool windowed = mode == GR_MODE_WINDOWED;
    PrefSetFlag(PREF_FLAG_WINDOWED, windowed ? 1 : 0);
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS,
                 GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS));
    const uint32_t width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    if (!width || !height)
        return;
    // Windowed and full-screen sizes have separate preferences: a window of 1280 x 720 does not
    // overwrite a stored screen of 1920 x 1080.
    PrefSetValue(windowed ? PREF_VALUE_WINDOW_SIZE_X : PREF_VALUE_SCREEN_SIZE_X, width);
    PrefSetValue(windowed ? PREF_VALUE_WINDOW_SIZE_Y : PREF_VALUE_SCREEN_SIZE_Y, height);
}

} // namespace

void UiRootSetScreenCovered(uint32_t frameId)
{
    bool covered = false;
    // Frame id 0, a frame already destroyed and a hidden one all count as not covering, so passing
    // 0 uncovers the screen again.
    if (frameId && FrameIsValid(frameId) && FrameIsVisible(frameId)) {
        const FrameRect r = FrameGetVisibleRect(frameId);
        const FramePoint screen = FrameGetScreenSize();
        // Y grows upwards here, so bottom is tested against 0 and top against the screen height.
        // All four edges must reach: on a screen of 1024 x 768 a frame whose left edge is at 1
        // does not cover it.
        covered = r.left <= 0 && r.bottom <= 0 && r.right >= screen.x && r.top >= screen.y;
    }
    if (covered == s_screenCovered)
        return;
    // Remembered even when there is no model yet; the next FRAME_MSG_DRAW applies it to the model
    // it makes.
    s_screenCovered = covered;
    if (s_screenModel)
        GrModelSetSubmodelFlag(s_screenModel, covered ? 0 : 1);
}

// Puts one flat quad over draw->rect into the frame's layer draw->layer. The model handle passes
// to the caller when modelOut is set; otherwise it is closed here.
void UiRootDrawColor(uint32_t frameId, FrameDrawRec* draw, uint32_t color)
{
    HGrMaterial material = GrBuildColorMaterialEx(color, 0, 0);
    HGrModel model = FrModelQuad(draw->rect, FramePoint{0, 0}, FramePoint{1, 1}, material);
    HandleClose(material);
    // On failure modelOut is not written, so a caller that reads it must preset it, as UiRootProc
    // does with null.
    if (!model)
        return;
    FrameSetLayerModels(frameId, 1, &model, draw->layer);
    if (draw->modelOut)
        *draw->modelOut = model;
    else
        HandleClose(model);
}

uint32_t UiRootReminderText(uint32_t now, const UiContext& context)
{
    // Both differences are in minutes. With playStart 0 and lastReminder 60, now = 119 gives 59
    // and no text; now = 120 gives the normal text, because 120 is not above the limit of 120; now
    // = 121 gives the longer one.
    if (now - context.lastReminder < UIROOT_REMINDER_EVERY_MINUTES)
        return 0;
    return now - context.playStart > UIROOT_REMINDER_LONG_MINUTES ? UIROOT_TEXT_REMINDER_LONG
                                                                  : UIROOT_TEXT_REMINDER;
}

// Small screens (800 x 600 or less) get the smallest scale whatever the
// preference.
int32_t UiRootScaleForScreen(float width, float height, int32_t preferred)
{
    // Either side alone is enough: 1280 x 600 gives -1, while 1024 x 768 keeps the preferred
    // scale.
    return width <= UIROOT_SMALL_WIDTH || height <= UIROOT_SMALL_HEIGHT ? -1 : preferred;
}

namespace {

void UirootOnScreenSize(uint32_t root)
{
    UirootPlaceWindowButtons(root);
    UirootShowWindowButtons(root);
    const EventScreenSize screen = EventGetScreenSize();
    // Without a positive size there is nothing to judge the scale by, and a width of 0 would count
    // as a small screen. A scale already in effect is not set again.
    if (screen.width > 0 && screen.height > 0) {
        const int32_t scale = UiRootScaleForScreen(float(screen.width), float(screen.height),
                                                   int32_t(PrefGetEnum(PREF_ENUM_UI_SCALE)));
        if (scale != FrameRefreshUiScale())
            FrameSetUiScale(scale);
    }
    UirootSaveWindowMode();
}

int32_t UirootRatingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // Starts the showing time; the timer case below kills the timer at its first firing,
            // so the fade-out starts once.
            FrameSetTimer(frameId, 0, UIROOT_RATING_SHOW_SECONDS);
            return result;
        }
        case FRAME_MSG_TIMER:
            FrameKillTimer(frameId, 0);
            // Fades from the current opacity rather than from 1, so a fade-in still under way does
            // not jump.
            FrameFadeOpacity(frameId, FrameGetOpacity(frameId), 0, UIROOT_FADE_SECONDS, 0);
            return 0;
        case FRAME_MSG_DRAW:
            UiRootDrawColor(frameId, static_cast<FrameDrawRec*>(msg), UIROOT_RATING_COLOR);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Subclassed onto the root over UiRootProc, so it sees messages first; what it does not finish
// goes on through FrameCallBaseProc.
int32_t UirootKeyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t root = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_KEY_DOWN: {
            const auto* key = static_cast<const FrameKeyRec*>(msg);
            if (key->key == UIROOT_KEY_QUIT) {
                UirootShowQuitBox(root);
                return 0;
            }
            if (key->key == UIROOT_KEY_OPTIONS || key->key == UIROOT_KEY_OPTIONS_GAME) {
                UirootToggleOptions(root, key->key);
                return 0;
            }
            break;
        }
        case MISSION_UI_MSG_CONNECT_START:
            // Both frames go when a connection starts. The break then passes the message on,
            // unlike the cases that return 0.
            UirootDestroyChild(root, UI_ROOT_CHILD_QUIT);
            UirootDestroyChild(root, UI_ROOT_CHILD_OPTIONS);
            break;
        case UI_MSG_SHOW_QUIT:
            UirootShowQuitBox(root);
            return 0;
        case UI_MSG_TOGGLE_OPTIONS:
            UirootToggleOptions(root, UIROOT_KEY_OPTIONS);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

void UiRootSetUrlOpener(UiRootUrlOpener opener)
{
    s_opener = opener;
}

bool UiRootOpenUrl(const char* url)
{
    ASSERT_MSG(url, "url");
    ASSERT_MSG(url[0], "url[0]");
    // Only web pages open, through the browser with the address as its one
    // argument: never a file, a program or another scheme.
    if (!UirootIsWebAddress(url)) {
        LOG_AT(1, "Refused to open an address that is not an http or https page");
        return false;
    }
    // A full-screen game would cover the browser, so the window is minimised first; windowed and
    // borderless modes are left alone.
    if (GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        OsWindowMinimize(OsWindowGetCurrent());
    const bool opened = s_opener ? s_opener(url) : UrlOpenA(url);
    // Sent whether or not the page could be opened; the return value alone tells that.
    FrameBroadcastMessage(UI_MSG_URL_OPENED, const_cast<char*>(url), nullptr);
    return opened;
}

void UiRootCreate()
{
    char16_t arrow[FILE_ID_NAME_CHARS];
    FileIdToName(UI_CURSOR_FILE_ID_FIRST + 1, arrow);
    FrameDefineSystemCursor(0, arrow, GrPos{8, 0});
    // Character creation, which character select's create buttons lead to.
    CharCreateRegister();
    // Creating the frame runs FRAME_MSG_CREATE of UiRootProc, which builds the game frame below it
    // as well, so the cursor and character creation are registered first.
    FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, UiRootProc, nullptr, u"Root");
    FrameSetForm(0, u"SCREEN");
}

int32_t UiWindowButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlBtnProc);
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Bit n of invalidLayers stands for layer n: bit 0 is the background and bit 5, value
            // 32, the glyph. A layer whose bit is clear is not drawn again.
            if (built->invalidLayers & 1) {
                FrameDrawRec back = {0, 0, built->clientRect, 0, nullptr};
                UiRootDrawColor(frameId, &back,
                                CtlBtnIsPushed(frameId) ? UIROOT_BUTTON_PUSHED_COLOR
                                                        : UIROOT_BUTTON_COLOR);
            }
            if (!(built->invalidLayers & (1u << UIROOT_GLYPH_LAYER)))
                return result;
            // Plain glyphs: a low bar to minimise, an upper half block to
            // restore, a block to close.
            const FrameRect& r = built->clientRect;
            const float w = r.right - r.left, h = r.top - r.bottom;
            // The middle half of the button: for 21 x 21 units a margin of 5.25 leaves a square
            // from 5.25 to 15.75. Minimise keeps its lowest 3 units, 5.25 to 8.25; restore keeps
            // the upper half, 10.5 to 15.75; exit, which has neither style, keeps it whole.
            FrameRect glyph = {r.left + w * 0.25f, r.bottom + h * 0.25f, r.right - w * 0.25f,
                               r.top - h * 0.25f};
            if (hdr->styles & UI_WINDOW_BUTTON_STYLE_MINIMIZE)
                glyph.top = glyph.bottom + 3;
            else if (hdr->styles & UI_WINDOW_BUTTON_STYLE_RESTORE)
                glyph.bottom = glyph.top - (glyph.top - glyph.bottom) / 2;
            FrameDrawRec glyphDraw = {0, 0, glyph, UIROOT_GLYPH_LAYER, nullptr};
            UiRootDrawColor(frameId, &glyphDraw, UIROOT_GLYPH_COLOR);
            return result;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiRootProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t root = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            ASSERT_MSG(!s_count++, "!s_count++");
            EventSetHandler(EVENT_WINDOW_MOVE, UirootSaveWindowPos, 0);
            OsSetAppName(ProductGetName(), 0);
            UirootDefineCursors();
            FrameRegisterHotkey(root, UIROOT_KEY_SCREENSHOT,
                                FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
            FrameRegisterHotkey(root, UI_LANGUAGE_KEY_ACTION,
                                FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
            FrameRegisterHotkey(root, UIROOT_KEY_HIDE_UI,
                                FRAME_KEY_PRIORITY | FRAME_KEY_CONTROL | FRAME_KEY_SHIFT);
            FrameRegisterHotkey(root, UIROOT_KEY_OVERLAY, FRAME_KEY_PRIORITY | FRAME_KEY_SHIFT);
            for (uint32_t id : {UI_MSG_AGENT_REPORTED, AV_MSG_MARKER, UI_MSG_PLAY_STATE,
                                UI_MSG_GAME_LEAVING, UI_MSG_RESTART_RATING, UI_MSG_STOP_RATING,
                                UI_MSG_LEAVE_REQUEST, UI_MSG_GET_LEAVE})
                FrameRegisterMessage(root, id);
            FrameRegisterMessage(root, FRAME_MSG_UPDATE);
            FrameCreate(root, CTLBTN_STYLE_NO_BOX, UI_ROOT_CHILD_EXIT, UiWindowButtonProc, nullptr,
                        u"BtnExit");
            FrameCreate(root, UI_WINDOW_BUTTON_STYLE_RESTORE | CTLBTN_STYLE_NO_BOX,
                        UI_ROOT_CHILD_RESTORE, UiWindowButtonProc, nullptr, u"BtnRestore");
            FrameCreate(root, UI_WINDOW_BUTTON_STYLE_MINIMIZE | CTLBTN_STYLE_NO_BOX,
                        UI_ROOT_CHILD_MINIMIZE, UiWindowButtonProc, nullptr, u"BtnMin");
            UirootPlaceWindowButtons(root);
            UirootShowWindowButtons(root);
            const uint32_t game = FrameCreate(root, FRAME_STYLE_FILL_PARENT, UI_ROOT_CHILD_GAME,
                                              UiGameProc, nullptr, u"Game");
            FrameSetDepth(game, -1);
            // Subclassed before the quit and options hotkeys are registered, since UirootKeyProc
            // is what handles them.
            FrameSubclass(root, UirootKeyProc, 0);
            FrameRegisterHotkey(root, UIROOT_KEY_OPTIONS_GAME, FRAME_KEY_ANY_MODIFIERS);
            FrameRegisterHotkey(root, UIROOT_KEY_OPTIONS, FRAME_KEY_ANY_MODIFIERS);
            FrameRegisterHotkey(root, UIROOT_KEY_QUIT, FRAME_KEY_ANY_MODIFIERS);
            FrameSetForm(root, u"UiRoot");
            for (uint32_t id : s_chatEditMessages)
                FrameRegisterMessage(root, id);
            FrameRegisterMessage(root, UI_MSG_OPEN_URL);
            FrameRegisterMessage(root, MISSION_UI_MSG_CONNECT_START);
            FrameRegisterMessage(root, UI_MSG_SHOW_QUIT);
            FrameRegisterMessage(root, UI_MSG_TOGGLE_OPTIONS);
            FrameRegisterMessage(root, FRAME_MSG_SCREEN_SIZE);
            return result;
        }
        case FRAME_MSG_DESTROY:
            ASSERT_MSG(!--s_count, "!--s_count");
            // The model handle and the covered flag are file-wide, so both are reset for a root
            // created later.
            UiCtlRelease(&s_screenModel);
            s_screenCovered = false;
            EventClearHandler(EVENT_WINDOW_MOVE, UirootSaveWindowPos);
            ChatLogDestroy();
            UirootClosePerfGraphs(root);
            s_urlCopy.clear();
            if (s_interfaceHidden) {
                s_interfaceHidden = false;
                FrameSetSuspended(1);
                AvResume();
            }
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW: {
            // The placeholder colour behind the screens.
            auto* draw = static_cast<FrameDrawRec*>(msg);
            // The drawing goes through a copy of the record so that the root gets the model handle
            // for itself, while the caller's modelOut, if set, receives a duplicate. Each side
            // then holds a handle of its own to close.
            HGrModel model = nullptr;
            FrameDrawRec own = *draw;
            own.modelOut = &model;
            UiRootDrawColor(root, &own, UIROOT_SCREEN_COLOR);
            HandleCloseSafe(s_screenModel);
            s_screenModel = model;
            // A new model does not carry the covered state, so the flag is applied to it again.
            if (s_screenModel)
                GrModelSetSubmodelFlag(s_screenModel, s_screenCovered ? 0 : 1);
            if (draw->modelOut)
                *draw->modelOut = model ? HandleDuplicate(model) : nullptr;
            return 0;
        }
        case FRAME_MSG_SCREEN_SIZE:
            UirootOnScreenSize(root);
            return 0;
        case FRAME_MSG_UPDATE:
            UirootPerFrame(static_cast<const FrameUpdateRec*>(msg));
            return 0;
        case FRAME_MSG_POST_RENDER:
            FrameUnregisterMessage(root, FRAME_MSG_POST_RENDER);
            if (UiScreenshotIsPending())
                UiScreenshotTake();
            return 0;
        case FRAME_MSG_KEY_DOWN: {
            const auto* key = static_cast<const FrameKeyRec*>(msg);
            if (key->key == UIROOT_KEY_HIDE_UI) {
                // One key hides and shows again. The frame system and the agent view are switched
                // together with the flag, and FRAME_MSG_DESTROY relies on it to know what to undo.
                s_interfaceHidden = !s_interfaceHidden;
                if (s_interfaceHidden) {
                    FrameSetSuspended(0);
                    AvSuspend();
                } else {
                    FrameSetSuspended(1);
                    AvResume();
                }
                return 0;
            }
            if (key->key == UI_LANGUAGE_KEY_ACTION) {
                UiLanguageOverrideToggle();
                return 0;
            }
            if (key->key == UIROOT_KEY_SCREENSHOT) {
                // With Shift the shot leaves the interface out; it is taken
                // after the next rendered frame.
                UiScreenshotBegin(!(key->modifiers & 4));
                if (UiScreenshotIsPending())
                    FrameRegisterMessage(root, FRAME_MSG_POST_RENDER);
                return 0;
            }
            if (key->key == UIROOT_KEY_OVERLAY) {
                s_overlayShown = !s_overlayShown;
                if (GrDeviceExists())
                    GrDeviceSetDebugMode(nullptr, s_overlayShown ? 1 : 0);
                // The graphs are made on the first showing and kept when the overlay is hidden
                // again, so sampling goes on; they are released with the root.
                if (s_overlayShown && !s_netGraph)
                    UirootCreatePerfGraphs(root);
                return 0;
            }
            break;
        }
        case FRAME_MSG_KEY_UP:
            if (static_cast<const FrameKeyRec*>(msg)->key == UI_LANGUAGE_KEY_ACTION) {
                UiLanguageOverrideRestore();
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY:
            UirootOnNotify(root, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_TIMER:
            switch (static_cast<const FrameTimerRec*>(msg)->timerId) {
                case UIROOT_TIMER_REMINDER:
                    FrameSetTimer(root, UIROOT_TIMER_REMINDER, UIROOT_REMINDER_SECONDS);
                    UirootOnReminder();
                    break;
                case UIROOT_TIMER_RATING:
                    UirootOnRatingTimer(root);
                    break;
                case UIROOT_TIMER_GRAPHS:
                    if (s_netGraph)
                        UirootUpdatePerfGraphs(root);
                    break;
                default:
                    break;
            }
            return 0;
        case UI_MSG_AGENT_REPORTED:
        case AV_MSG_MARKER:
            // The first of these messages ends the root's per-frame work, and the root stops
            // listening for both until UI_MSG_GAME_LEAVING registers the set again.
            for (uint32_t id : s_perFrameMessages)
                FrameUnregisterMessage(root, id);
            // The whispers held while no game view showed them come now.
            if (!ChatLogIsCreated())
                ChatLogCreate();
            ChatLogEnableWhispers();
            return 0;
        case UI_MSG_PLAY_STATE:
            UirootOnPlayState(root, static_cast<const UiPlayStateRec*>(msg));
            return 0;
        case COMM_UI_MSG_CODED_TEXT:
        case CHAR_UI_MSG_CHAT_AGENT:
        case CHAR_UI_MSG_CHAT_NAMED:
        case CHAR_UI_MSG_CHAT_PLAYER:
            UirootOnChat(hdr->msgId, msg);
            return 0;
        case UI_MSG_GAME_LEAVING:
            // The counterpart of ChatLogEnableWhispers above: from here whispers are held until
            // that call is reached again.
            ChatLogQueueWhispers();
            MissionCliDisconnect();
            for (uint32_t id : s_perFrameMessages)
                FrameRegisterMessage(root, id);
            return 0;
        case UI_MSG_RESTART_RATING:
            // One second instead of an hour: the notice is checked soon after the request, and
            // UirootOnRatingTimer then sets the hourly interval.
            FrameSetTimer(root, UIROOT_TIMER_RATING, 1);
            return 0;
        case UI_MSG_STOP_RATING:
            FrameKillTimer(root, UIROOT_TIMER_RATING);
            return 0;
        case UI_MSG_OPEN_URL:
            UirootOnOpenUrl(root, static_cast<const UiOpenUrlRec*>(msg));
            return 0;
        case UI_MSG_LEAVE_REQUEST:
            s_leaveRequest = msg ? *static_cast<const uint32_t*>(msg) : 0;
            if (s_leaveRequest)
                UirootShowLeaveBox(root);
            return 0;
        case UI_MSG_GET_LEAVE:
            FrameAnswerValue<uint32_t>(out, s_leaveRequest);
            return 0;
        default:
            for (uint32_t id : s_chatEditMessages) {
                // Guild, party and friend changes: the whisper names offered.
                if (hdr->msgId == id)
                    ChatEditRebuild();
            }
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
