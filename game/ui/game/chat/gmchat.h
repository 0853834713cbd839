// The chat box of the HUD ("Chat", child 12 of the game view): the chat
// log, six channel tabs, the message and whisper-name lines, the channel
// filter buttons and the button that opens and closes the box. It puts the
// channel's designator in front of each typed line, marks the characters
// the territory refuses while the player types, keeps the unsent text as
// drafts across rebuilds of the HUD, runs a few slash words itself and
// hands every other line to the comm client. Runs on the thread of the
// client's event context.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"

#include <cstdint>
#include <string>

const uint32_t CHAT_TABS = 6;
// The tab code that stands for none (before the first state change).
const uint32_t GM_CHAT_TAB_NONE = CHAT_TABS;
// Tab codes.
enum : uint32_t
{
    GM_CHAT_TAB_ALL = 0,
    GM_CHAT_TAB_ALLIANCE = 1,
    GM_CHAT_TAB_GUILD = 2,
    GM_CHAT_TAB_TEAM = 3,
    GM_CHAT_TAB_TRADE = 4,
    GM_CHAT_TAB_WHISPER = 5,
};

// States of the box.
enum : uint32_t
{
    GM_CHAT_STATE_CLOSED = 0,
    GM_CHAT_STATE_FILTERS = 1, // open with the filter buttons
    GM_CHAT_STATE_OPEN = 2,    // open without them
    GM_CHAT_STATE_NEW = 3,     // only until the first state change
};

// Children of the box.
enum : uint32_t
{
    GM_CHAT_CHILD_STATE_SWITCH = 0,
    GM_CHAT_CHILD_EDIT_MESSAGE = 1,
    GM_CHAT_CHILD_EDIT_NAME = 2,
    GM_CHAT_CHILD_FILTERS = 3,
    GM_CHAT_CHILD_LOG = 4,
    GM_CHAT_CHILD_TABS = 5,
};

// Messages of the box (the game view's key actions send them).
enum : uint32_t
{
    GM_CHAT_MSG_CLOSE = 70,
    GM_CHAT_MSG_FOCUS = 71,
    GM_CHAT_MSG_IS_CLOSED = 72, // out: uint32_t, 1 while closed
    GM_CHAT_MSG_OPEN_FILTERS = 73,
    GM_CHAT_MSG_OPEN = 74,
    GM_CHAT_MSG_WHISPER = 75, // msg: the name (char16_t*) or null
};

// Messages of the box's two lines: the content changed (redraw in the
// tab's colour); the warning tip's coded text id (msg, 100298 removes it).
const uint32_t GM_CHAT_EDIT_MSG_INVALIDATE = 84;
const uint32_t GM_CHAT_EDIT_MSG_WARNING = 85;

// Lengths: the message line (a whisper line gives the name's length and a
// comma of it), the whisper name, the composed line with its terminator.
const uint32_t GM_CHAT_MESSAGE_CHARS = 121;
const uint32_t GM_CHAT_NAME_CHARS = 20;
const uint32_t GM_CHAT_LINE_CHARS = 122;

// Preference values and flags of the box.
const unsigned GM_CHAT_PREF_STATE = 1;       // value ChatState
const unsigned GM_CHAT_PREF_TAB = 2;         // value ChatTab
const unsigned GM_CHAT_PREF_FIRST_HINT = 47; // flag: first-use hint in outposts

// UI messages the box answers.
const uint32_t GM_CHAT_UI_MSG_INSERT_TEXT = 0x10000189; // msg: const char16_t*
// UI messages the box sends. It also sends the vote, GM_CHAT_UI_MSG_REPORT
// (msg: GmChatReportRec*), which the character client sends too and declares.
const uint32_t GM_CHAT_UI_MSG_HELP = 0x10000196;
const uint32_t GM_CHAT_UI_MSG_EXAMINE = 0x10000191;
const uint32_t GM_CHAT_UI_MSG_TOGGLE_EXAMINE = 0x10000192;

// The key action that opens the box with "/" typed, and the call key's.
const uint32_t GM_CHAT_KEY_ACTION_SLASH = 192;
const uint32_t GM_CHAT_KEY_ACTION_CALL = 148;
// The wiki's page opened by the wiki word without an argument.
const unsigned GM_CHAT_URL_WIKI = 20;
// The wiki word's search text is cut to fit an address of this many bytes.
const unsigned GM_CHAT_URL_CHARS = 256;

struct GmChatReportRec
{
    uint32_t zero;
    const char16_t* name;
};

// The box's procedure.
int32_t ChatProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The box's state and tab (GM_CHAT_STATE_NEW for a frame that is not the box).
uint32_t GmChatGetState(uint32_t chatFrame, uint32_t* tab);

// True while the call key is held (a click then is announced to the
// party); never while observing.
bool GmChatIsInputActive();

// Colours (ARGB) of a comm type's text and of its speakers' names, and the
// chat log's extra line spacing for a text language.
uint32_t GmChatGetTextColor(int32_t commType);
uint32_t GmChatGetNameColor(int32_t commType);
float GmChatGetLinePadding(unsigned language);

// The comm type of a tab (COMM_TYPES for none), its designator, and the tab
// an OS key code switches to (GM_CHAT_TAB_NONE for none).
int32_t GmChatTabToCommType(uint32_t tab);
char16_t GmChatTabDesignator(uint32_t tab);
uint32_t GmChatKeyToTab(uint32_t osKey);
// The colour of the typed text of a tab (white for slash lines and lines
// with refused characters).
uint32_t GmChatGetTypedColor(uint32_t tab, const char16_t* typed, uint32_t checkFlags);

// The line sent for a typed text: unchanged when it begins with a
// designator or "/", else the tab's designator, on the whisper tab the
// name and a comma, then the text.
std::u16string GmChatComposeText(uint32_t tab, const char16_t* typed, const char16_t* name);

// What a typed line does besides being sent.
enum GmChatWordResult : uint32_t
{
    GM_CHAT_WORD_SEND = 0, // not a word of the box: the line is sent
    GM_CHAT_WORD_DONE = 1, // run here: nothing is sent
};
// The slash words a game master runs locally, then every player's.
GmChatWordResult GmChatRunGmCommand(const char16_t* typed);
GmChatWordResult GmChatRunSlashWord(const char16_t* typed, uint32_t tab,
                                    const char16_t* whisperName);
