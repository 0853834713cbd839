// The account editor (a menu by account type that leads to the account
// web pages, or the account's content for two types), the
// re-authentication dialog in which the player retypes the password of the
// account that is logged in, and the prompt other windows embed to open it.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// States of the account editor.
enum : uint32_t
{
    EDIT_STATE_RESET = 13,
    EDIT_STATE_TYPE_DEFAULT = 15,
    EDIT_STATE_CONTENT = 16,
    EDIT_STATE_TYPE_COIN_A = 18,
    EDIT_STATE_TYPE_COIN_B = 19,
    EDIT_STATE_TYPE_PORTAL = 21,
    EDIT_STATES = 24,
};
// Opened with this style, the editor shows the password-reset page.
const uint32_t ACT_EDIT_STYLE_RESET = 8192;

// Children of the editor.
enum : uint32_t
{
    ACT_EDIT_BOTTOM_BAR = 3,
    ACT_EDIT_BTN_CANCEL = 7,
    ACT_EDIT_BTN_NEXT = 10,
    ACT_EDIT_BTN_RESET = 12,
    ACT_EDIT_TITLE = 13,
    ACT_EDIT_PASSWORD_RESET = 16,
    ACT_EDIT_TYPE_EXPLAIN = 17,
    ACT_EDIT_TYPE_ACCOUNT_NAME = 18,
    ACT_EDIT_TYPE_PASSWORD = 20,
    ACT_EDIT_TYPE_ADDRESS = 21,
    ACT_EDIT_BORDER = 22,
    ACT_EDIT_VREL_EXPLAIN = 23,
    ACT_EDIT_CONTENT = 24,
    ACT_EDIT_ROWS = 25,
};
// Notifications to the parent: 6 done; 7 open the web store.
const uint32_t ACT_EDIT_NOTIFY_DONE = 6;
const uint32_t ACT_EDIT_NOTIFY_STORE = 7;
// The account web page Next opens.
const unsigned ACT_EDIT_URL_ACCOUNT = 17;

// The editor's first state for an account type.
uint32_t ActEditInitialState(uint32_t accountType, bool reset);
// The next state a type button sets in a state (child 18, 20 or 21).
uint32_t ActEditTypeButtonNext(uint32_t button, uint32_t state);
// The form of a state.
const char16_t* ActEditStateForm(uint32_t state);

// Children of the re-authentication dialog.
enum : uint32_t
{
    ACT_DLG_AUTH_TITLE = 0,
    ACT_DLG_AUTH_LOGIN = 1,
    ACT_DLG_AUTH_BTN_LOGIN = 2,
    ACT_DLG_AUTH_BTN_CANCEL = 3,
    ACT_DLG_AUTH_NET_WAIT = 4,
    ACT_DLG_AUTH_ERROR_PASSWORD = 5,
    ACT_DLG_AUTH_ERROR_3039 = 6,
    ACT_DLG_AUTH_ERROR_ACCOUNT = 7,
};
// Notifications: 6 logged in again; 7 cancelled.
const uint32_t ACT_DLG_AUTH_NOTIFY_DONE = 6;
const uint32_t ACT_DLG_AUTH_NOTIFY_CANCELLED = 7;

// The re-authentication dialog as an error box of code 14 (and the prompt)
// opens it: the dialog in the game dialog frame as child 0. Logged in
// again, it notifies its parent UI_ERROR_NOTIFY_CANCELLED (try the request
// again); cancelled, UI_ERROR_NOTIFY_CLOSED; either way it then destroys
// itself. Registered under the screen name UI_SCREEN_REAUTH.
const uint32_t UI_ERROR_AUTH_DIALOG = 0;

// The re-authentication prompt's children and its dialog.
const uint32_t UI_REAUTH_PROMPT_BUTTON = 0;
const uint32_t UI_REAUTH_PROMPT_TEXT = 1;
const uint32_t UI_REAUTH_PROMPT_DIALOG = 2;

int32_t ActEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActEditWebProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiErrorAuthProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiReauthPromptProc(const FrameMsgHdr* hdr, void* msg, void* out);
