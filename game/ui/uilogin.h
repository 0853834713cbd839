// The log-in page: the frame "ActFrLogin" over the pre-game scene (banner,
// bottom bar, options button, hide-UI toggle, the message of the day, the
// rating notice) with its stack of dialogs; the log-in dialog "Login" in
// which the player types the account's address and password; and the log-in
// control with the two fields, which the re-authentication dialog reuses.
// After a log-in the frame runs the follow-up steps (e-mail validation
// notice, licence, matrix card) and hands the result to the pre-game scene.
#pragma once

#include "engine/frame/frame.h"
#include "game/net/cli/gcapi.h"

#include <cstdint>

// Children of the log-in frame.
enum : uint32_t
{
    ACT_FR_LOGIN_BOTTOM_BAR = 0,
    ACT_FR_LOGIN_MESSAGE_BOX = 0, // after a changed e-mail address
    ACT_FR_LOGIN_HIDE_UI = 1,
    ACT_FR_LOGIN_RATING = 2,
    ACT_FR_LOGIN_RATING_REASON = 3,
    ACT_FR_LOGIN_MOTD = 4,
    ACT_FR_LOGIN_OPTIONS = 5,
    ACT_FR_LOGIN_MAIL_SENT_BOX = 6,
    ACT_FR_LOGIN_MATRIX_ERROR = 7,
    ACT_FR_LOGIN_RATING_TEXT = 9,
};
const uint32_t ACT_FR_LOGIN_DIALOG_FIRST = 10; // dialog i is child 10 + i

// The dialog stack.
enum : uint32_t
{
    DLG_EULA = 0,
    DLG_LOGIN = 1,
    DLG_MATRIX_CARD = 2,
    DLG_RENAME = 3,
    DLG_VALIDATION_ERROR = 4,
    DLG_CHOOSE_ACCOUNT = 5,
    DLG_SECONDARY_AUTH = 6,
    DIALOGS = 7,
};

// Notifications of the frame to the pre-game scene: 6 log-in complete
// (data: the stored const GcLoginResult*), 7 create an account (param: the
// territory), 8 passed on from the dialog.
const uint32_t ACT_FR_LOGIN_NOTIFY_DONE = 6;
const uint32_t ACT_FR_LOGIN_NOTIFY_CREATE = 7;
const uint32_t ACT_FR_LOGIN_NOTIFY_8 = 8;

// Children of the log-in dialog.
enum : uint32_t
{
    ACT_DLG_LOGIN_PAGES = 1,
    ACT_DLG_LOGIN_BTN_LOGIN = 2,
    ACT_DLG_LOGIN_BTN_CREATE = 3,
    ACT_DLG_LOGIN_TERRITORY = 4,
    ACT_DLG_LOGIN_TERRITORY_TEXT = 5,
    ACT_DLG_LOGIN_BTN_FORGOT = 6,
    ACT_DLG_LOGIN_SUPPORT = 8,
    ACT_DLG_LOGIN_BTN_NET_DIAG = 9,
    ACT_DLG_LOGIN_ERROR_3039 = 10,
    ACT_DLG_LOGIN_NET_WAIT = 11,
    ACT_DLG_LOGIN_ERROR = 12,
};

// Messages of the log-in dialog: 70 log in with the fields' account name
// and this password (msg: const char16_t*); 71 clear both fields; 72 clear
// the password; 73 read the credentials (msg: ActLoginCredentials*).
const uint32_t ACT_DLG_LOGIN_MSG_SUBMIT = 70;
const uint32_t ACT_DLG_LOGIN_MSG_CLEAR = 71;
const uint32_t ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72;
const uint32_t ACT_DLG_LOGIN_MSG_READ = 73;

// Notifications of the dialog to the frame: 6 success (data: const
// ActLoginDone*), 7 create an account, 10 a second authentication (param:
// its reason).
const uint32_t ACT_DLG_LOGIN_NOTIFY_DONE = 6;
const uint32_t ACT_DLG_LOGIN_NOTIFY_CREATE = 7;
const uint32_t ACT_DLG_LOGIN_NOTIFY_8 = 8;
const uint32_t ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT = 9;
const uint32_t ACT_DLG_LOGIN_NOTIFY_SECOND_AUTH = 10;

struct ActLoginDone
{
    const GcLoginResult* record;
    uint32_t emailStatus;
};

// Children of the log-in control.
enum : uint32_t
{
    ACT_CTL_LOGIN_TXT_ACCOUNT = 0,
    ACT_CTL_LOGIN_ACCOUNT = 1,
    ACT_CTL_LOGIN_REMEMBER = 2,
    ACT_CTL_LOGIN_TXT_PASSWORD = 3,
    ACT_CTL_LOGIN_PASSWORD = 4,
};
// The account box's suffix label.
const uint32_t ACT_CTL_LOGIN_SUFFIX = 0;

// Control styles: the account box stays disabled; no Remember button.
const uint32_t ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT = 0x1000;
const uint32_t ACT_CTL_LOGIN_STYLE_NO_REMEMBER = 0x4000;

// Messages of the log-in control.
enum : uint32_t
{
    ACT_CTL_LOGIN_MSG_READ = 1070, // msg: ActLoginCredentials*
    ACT_CTL_LOGIN_MSG_CLEAR = 1071,
    ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD = 1072,
    ACT_CTL_LOGIN_MSG_IS_VALID = 1073, // out: uint32_t
    ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT = 1074,
    ACT_CTL_LOGIN_MSG_FOCUS = 1075,
    ACT_CTL_LOGIN_MSG_SET_TERRITORY = 1076, // msg: the index 0..2 (by value)
};
// The control's notification of its validity (param: non-zero when valid).
const uint32_t ACT_CTL_LOGIN_NOTIFY_VALIDITY = 6;

// The credentials record: the account name with its territory suffix and
// the password. Whoever fills one wipes it (ActLoginCredentialsWipe) once
// the log-in holds its copy.
struct ActLoginCredentials
{
    char16_t account[GC_ACCOUNT_CHARS];
    char16_t password[GC_PASSWORD_CHARS];
};
void ActLoginCredentialsWipe(ActLoginCredentials* credentials);

// The defaults the control shows (its page container's creation parameter).
struct ActLoginDefaults
{
    const char16_t* account;
    const char16_t* securityCharacterName;
};

// Territory choice: drop-list index 0, 1, 2 stand for territories 7 (none),
// 5 and 6; index 3 is none chosen.
const unsigned LOGIN_TERRITORIES = 3;
const unsigned ACT_LOGIN_TERRITORY_NONE = 7;

// Validity: an account name, and a password unless the name holds a
// backslash (a backslash account may log in with an empty password).
bool ActCtlLoginIsValid(const char16_t* account, const char16_t* password);
// The territory code of the account box's suffix (1, 3, 4, 5, 6, or 7 for
// none) for the territory index, the text language and the client
// territory (-1 unknown).
unsigned ActCtlLoginSuffixCode(unsigned territoryIndex, unsigned language, int32_t clientTerritory);
// The account domain suffix ("@...") of a territory code 1, 3, 4, 5 or 6;
// null for others. They are settings; each starts as a placeholder.
const char16_t* ActCtlLoginGetSuffix(unsigned code);
bool ActCtlLoginSetSuffix(unsigned code, const char16_t* suffix);
// Checks an account name as an address (a name, an at-sign and a domain,
// no dot needed, a backslash counting as the at-sign): 0 when well-formed;
// marked receives the name with refused characters as '#'.
int ActDlgLoginCheckAccount(const char16_t* account, char16_t marked[GC_ACCOUNT_CHARS]);

// The installation's territory the dialog reads (the UI's start connects
// InGetTerritory; null or unconnected: -1).
void ActDlgLoginSetInstallTerritoryFunc(int (*func)());

int32_t ActFrLoginProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActDlgLoginProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCtlLoginProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Logs in with the account name in the dialog's fields and the password.
void ActFrLoginSubmitPassword(uint32_t frame, const char16_t* password);
