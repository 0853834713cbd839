// The "Game" frame: the screen switcher of the client. It holds at most one
// main screen (pre-game, account screens, character creation, store, load
// screen, game view), answers which one is up, and turns the client-state
// broadcasts into screen changes, travel and play requests, errors and
// reconnect offers.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/ui/uierror.h"

#include <cstdint>

// Top-level UI states.
enum : uint32_t
{
    UI_STATE_ACCOUNT_EDIT = 0,
    UI_STATE_PREGAME_LOGIN = 1,
    UI_STATE_PREGAME_CHAR_SELECT = 2,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
    UI_STATE_CHAR_CREATE = 4,
    UI_STATE_PREGAME = 5,
    UI_STATE_STORE = 6,
    UI_STATE_LOADING = 7,
    UI_STATE_GAME = 8,
    UI_STATE_GAME_LEAVING = 9,
    UI_STATE_NONE = 10,
};

// Child codes of "Game".
enum : uint32_t
{
    CONTROL_LOAD = 0,
    CONTROL_ACCOUNT_CREATE = 1,
    CONTROL_ACCOUNT_EDIT = 2,
    CONTROL_CHAR_CREATE = 3,
    CONTROL_STORE = 4,
    CONTROL_PREGAME = 5,
    CONTROL_GAME_VIEW = 6,
    CONTROL_SKILL_TEXT_OFFER = 7,
    CONTROL_PLAY_WAIT = 8,
    CONTROL_RECONNECT = 9,
    CONTROL_RECONNECT_LOGIN = 10,
    CONTROL_MESSAGE = 11,
    CONTROL_QUESTION = 12,
    CONTROL_TRAVEL_WAIT = 13,
    CONTROL_ERROR_14 = 14,
    CONTROL_ERROR_16 = 16,
    CONTROL_ERROR_17 = 17,
};

// UI messages "Game" takes; the comment gives the record msg points to.
// It takes other modules' messages by their own names: the mission client's
// (the map to load, a connection's start, result and close, the summary, the
// texts, character creation allowed), the agent view's marker (AV_MSG_MARKER,
// which builds the game view when there is none), the cinematic client's start
// (CINEMATIC_UI_START, which finishes the load screen of a map entered for a
// cinematic) and the party client's result text (PARTY_UI_MSG_RESULT, shown
// as a question), and the character client's UI_MSG_AGENT_REPORTED.
const uint32_t UI_MSG_PLAY_STATE = 0x10000050;           // UiPlayStateRec
const uint32_t UI_MSG_LEAVE_GAME = 0x1000008D;           // none
const uint32_t UI_MSG_GAME_LEAVING = 0x1000009B;         // UiGameLeavingRec
const uint32_t UI_MSG_STOP_RATING = 0x10000143;          // none
const uint32_t UI_MSG_CREATE_CANCELLED = 0x10000167;     // out: uint32_t
const uint32_t UI_MSG_CREATE_WAITS = 0x10000168;         // out: uint32_t
const uint32_t UI_MSG_GET_STATE = 0x10000170;            // out: uint32_t
const uint32_t UI_MSG_TRAVEL_CANCELLED = 0x10000171;     // none
const uint32_t UI_MSG_TRAVEL_FIXED_MAP = 0x10000176;     // none: to UI_TRAVEL_FIXED_MAP
const uint32_t UI_MSG_TRAVEL_BY_KEY = 0x10000177;        // const uint8_t[16] (a hall key)
const uint32_t UI_MSG_TRAVEL_PLAYER_MAP = 0x10000178;    // none: to the player's own map
const uint32_t UI_MSG_TRAVEL_RETURN = 0x10000179;        // none
// The map UI_MSG_TRAVEL_FIXED_MAP travels to.
const uint32_t UI_TRAVEL_FIXED_MAP = 549;

struct UiPlayStateRec
{
    uint32_t active;
    uint32_t second;
};

struct UiGameLeavingRec
{
    uint32_t leaving;
    uint32_t toCharSelect;
};

// The mission client's map-load record seen from the UI: the map goes into
// *mapHandle (non-zero once created); a word left 0 tells the mission client
// that the map failed, which drops the map file from the archive.
struct UiMapEnterRec
{
    const char16_t* fileName;
    uint32_t soundMapVariable;
    uint32_t musicOff;
    float startX, startY;
    float startYaw;
    uint32_t connectFlags;
    uint32_t* mapHandle;
};

// Messages "Game" sends to the pre-game screen.
const uint32_t UI_PREGAME_MSG_FINISH = 70;
const uint32_t UI_PREGAME_MSG_CREATE_PREPARE = 71;
const uint32_t UI_PREGAME_MSG_GET_STATE = 78;  // out: uint32_t
const uint32_t UI_PREGAME_MSG_AUTO_LOGIN = 79; // msg: UiAutoLoginRec
const uint32_t UI_PREGAME_MSG_LOGGED_IN = 80;  // msg: the log-in result
const uint32_t UI_PREGAME_MSG_SHOW_PAGE = 83;  // msg: the show flag as the value

struct UiAutoLoginRec
{
    const char16_t* account;
    const char16_t* password;
    const char16_t* securityCharacterName;
};

// Notifications of the pre-game screen to "Game" (param and data below).
const uint32_t UI_PREGAME_NOTIFY_LOGGED_IN = 11; // data: const GcLoginResult*
const uint32_t UI_PREGAME_NOTIFY_PLAY = 12;      // data: const UiPlayCharacterRec*
const uint32_t UI_PREGAME_NOTIFY_ACCOUNT = 13;   // data: the account name
const uint32_t UI_PREGAME_NOTIFY_PLAY_WAIT = 14; // param: the PvP flag
const uint32_t UI_PREGAME_NOTIFY_STORE = 10;     // data: three uint32_t (the store's create words) or null

struct UiPlayCharacterRec
{
    uint8_t gameKey[16];
    const char16_t* name;
    uint32_t friendStatus;
    uint32_t data;
};

// Travel destinations.
const uint32_t UI_MAP_NONE = CONST_MAP_NONE;
enum : uint32_t
{
    UI_TRAVEL_BY_KEY = 0,
    UI_TRAVEL_BY_MAP = 1,
    UI_TRAVEL_RETURN = 2,
    UI_TRAVEL_NONE = 3,
};
struct UiTravelDest
{
    uint8_t key[16];
    uint32_t district; // 0: any
    int32_t language;  // -1: any
    uint32_t map;      // UI_MAP_NONE: none
    int32_t territory; // -3: any
    uint32_t kind;
};

// The state the "Game" frame answers (UI_STATE_NONE without one).
uint32_t UiGetState();
int32_t UiGameProc(const FrameMsgHdr* hdr, void* msg, void* out);

void UiGameShowPregame(uint32_t game);
void UiGameRestartPregame(uint32_t game);
void UiGameLogout(uint32_t game);
void UiGameRequestPlay(uint32_t game, uint32_t map, const uint8_t key[16], uint32_t friendStatus,
                       const char16_t* name, uint32_t data);
void UiGameTravel(uint32_t game, const UiTravelDest& dest, uint32_t flag);
void UiGameEnableScreens(uint32_t game, bool enable);
// The summary of the current character that the log-in server keeps for
// character select: the composite client's summary (profession 0 to 10,
// item ids) made into the record's bytes by the pending-character builder.
struct UiCharacterSummary
{
    uint32_t profession;
    unsigned itemCount;
    const uint32_t* items; // each non-zero
    const char16_t* name;  // the character's
    unsigned byteCount;
    const uint8_t* bytes;
};
const uint32_t UI_SUMMARY_PROFESSION_MAX = 10;
// The summary of the current character for the map (outpost: its kind
// keeps the character there); false without a current composite. None
// installed: no summary is sent.
typedef bool (*UiSummarySourceFunc)(uint32_t map, bool outpost, uint32_t value,
                                    UiCharacterSummary* out);
void UiGameSetSummarySource(UiSummarySourceFunc func);
// Sends the summary for the map (UI_MAP_NONE: the current map; nothing
// without one); a summary with a bad profession or item is logged and
// dropped.
void UiGameSendCharacterSummary(uint32_t map, uint32_t ignored, uint32_t value);

// The last travel destination.
const UiTravelDest& UiGameGetTravelDest();
// The download mode handed to the downloader last (0 none yet).
unsigned UiGameGetDownloadMode();
