// The pre-game scene: the lit 3D backdrop behind the log-in page, character
// select and the first page of character creation. It orbits a camera
// around a stand point and shows one of the account's characters there. The
// pages are its children; they tell the scene what to show through child
// notifications, and "Game" and character creation talk to it through the
// scene messages below.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/uigame.h"
#include "game/ui/uipregamecam.h"

#include <cstdint>

class CUiCharModel;
struct GcCharacter;

// Child codes of the scene's pages.
enum : uint32_t
{
    UI_PREGAME_CHILD_LOGIN = 0,
    UI_PREGAME_CHILD_SELECT = 1,
    UI_PREGAME_CHILD_PVPPVE = 2,
    UI_PREGAME_CHILD_DNSTAT = 3,
};

// The pages are found by name (UiScreenRegister): their modules register
// their procedures under these names; until then a titled stand-in shows.
extern const char16_t* const UI_PREGAME_PAGE_LOGIN;  // "ActFrLogin"
extern const char16_t* const UI_PREGAME_PAGE_SELECT; // "UiCharSelect"
extern const char16_t* const UI_PREGAME_PAGE_PVPPVE; // "CharCreate-PvpPvm"
extern const char16_t* const UI_PREGAME_PAGE_DNSTAT; // "DnStat"

// Scene messages besides those "Game" sends (uigame.h: 70, 71, 78, 79, 80
// and 83).
const uint32_t UI_PREGAME_MSG_GET_CREATE_HEIGHT = 72; // out: float
const uint32_t UI_PREGAME_MSG_GET_SCREEN_SPAN = 73;   // out: float[2] (low, high)
const uint32_t UI_PREGAME_MSG_SET_APPEARANCE = 74;    // msg: uint32_t appearance (by value)
const uint32_t UI_PREGAME_MSG_SET_COMPONENT = 75;     // msg: const UiPregameComponentRec*
const uint32_t UI_PREGAME_MSG_SHOW_CREATION = 76;     // msg: flag (by value)
const uint32_t UI_PREGAME_MSG_GET_CREATE_SLOT = 77;   // out: uint32_t
const uint32_t UI_PREGAME_MSG_SET_PRESET = 81;        // msg: preset 0..3 (by value)
const uint32_t UI_PREGAME_MSG_SELECT_REFRESH = 82;    // none

struct UiPregameComponentRec
{
    uint32_t value;
    uint32_t component; // 0..8
};

// Pages answered by UI_PREGAME_MSG_GET_STATE.
enum : uint32_t
{
    UI_PREGAME_PAGE_IS_LOGIN = 1,
    UI_PREGAME_PAGE_IS_SELECT = 2,
    UI_PREGAME_PAGE_IS_PVPPVE = 3,
    UI_PREGAME_PAGE_IS_NONE = 5,
};

// Notifications of the log-in page (child 0) to the scene.
const uint32_t UI_LOGIN_NOTIFY_DONE = 6;
const uint32_t UI_LOGIN_NOTIFY_CREATE_ACCOUNT = 7;
const uint32_t UI_LOGIN_NOTIFY_8 = 8;

// Notifications of the select page (child 1) to the scene.
const uint32_t UI_SELECT_NOTIFY_EDIT_ACCOUNT = 6;
const uint32_t UI_SELECT_NOTIFY_ADD_SLOT = 7;     // data: const UiPregameSlotRec*
const uint32_t UI_SELECT_NOTIFY_CREATE = 8;       // param: the slot index
const uint32_t UI_SELECT_NOTIFY_DROP_ALL = 9;     // none
const uint32_t UI_SELECT_NOTIFY_DROP_NAME = 10;   // data: const char16_t* name
const uint32_t UI_SELECT_NOTIFY_SHOW_LOGIN = 11;  // none
const uint32_t UI_SELECT_NOTIFY_12 = 12;          // data passed up
const uint32_t UI_SELECT_NOTIFY_RENAME = 13;      // data: const UiPregameRenameRec*
const uint32_t UI_SELECT_NOTIFY_PLAY = 14;        // data: the enter record, passed up
const uint32_t UI_SELECT_NOTIFY_SELECT_NAME = 15; // data: const char16_t* name or null
const uint32_t UI_SELECT_NOTIFY_16 = 16;          // data passed up

// Messages the scene sends the select page.
const uint32_t UI_SELECT_MSG_GET_SELECTED = 70; // out: uint32_t slot, preset to -1
const uint32_t UI_SELECT_MSG_SHOWN_NAME = 72;   // msg: const char16_t* name
const uint32_t UI_SELECT_MSG_REFRESH = 73;      // none

// Notifications of the PvP/PvE page (child 2) to the scene.
const uint32_t UI_PVPPVE_NOTIFY_BACK = 6;
const uint32_t UI_PVPPVE_NOTIFY_CHOICE = 7; // param: 0 PvE, 1 PvP

// Notifications of the scene to "Game" besides uigame.h's 11 to 14.
const uint32_t UI_PREGAME_NOTIFY_CREATE_ACCOUNT = 6;
const uint32_t UI_PREGAME_NOTIFY_EDIT_ACCOUNT = 7;
const uint32_t UI_PREGAME_NOTIFY_9 = 9;
const uint32_t UI_PREGAME_NOTIFY_10 = 10;

// Notification 7 of the select page: a character and its model view, or
// both null for an empty slot. The scene takes its own reference.
struct UiPregameSlotRec
{
    const GcCharacter* character;
    CUiCharModel* model;
};

struct UiPregameRenameRec
{
    const char16_t* oldName; // 20 wide characters at most
    const char16_t* newName;
};

// The scene's procedure, under the screen name "Pregame".
int32_t UiPregameProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Music and start sound of the scene.
const uint32_t UI_PREGAME_MUSIC_FILE = 134812;
const uint32_t UI_PREGAME_START_SOUND_FILE = 96693;
// The fog and clear colour.
const uint32_t UI_PREGAME_FOG_COLOR = 0xff111523;
