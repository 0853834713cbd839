// The dialogs the log-in frame opens after the log-in dialog: the licence
// agreement ("Eula"), the matrix-card challenge ("MatrixCard"), the e-mail
// change ("Rename"), the e-mail validation notice ("ValidationError"), the
// choice of a game account ("ChooseAccount") and the portal's second
// authentication. Each is a child of the log-in frame, takes its creation
// parameter from it and reports with notifications the frame turns into
// the next step of the log-in.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>

// Notifications to the log-in frame.
enum : uint32_t
{
    ACT_DLG_EULA_NOTIFY_ACCEPTED = 6, // param: the licence version
    ACT_DLG_EULA_NOTIFY_DECLINED = 7,
    ACT_MATRIX_NOTIFY_CANCELLED = 6,
    ACT_MATRIX_NOTIFY_ANSWER = 7,        // data: the typed answer (const char16_t*)
    ACT_CHANGE_EMAIL_NOTIFY_CHANGED = 6, // data: the change result (ActChangeEmailResult*)
    ACT_CHANGE_EMAIL_NOTIFY_CANCELLED = 7,
    ACT_VALIDATION_NOTIFY_CHANGE = 6,
    ACT_VALIDATION_NOTIFY_LOGOUT = 7,
    ACT_VALIDATION_NOTIFY_GO_ON = 8,
    ACT_VALIDATION_NOTIFY_MAIL_SENT = 9,
    ACT_CHOOSE_ACCT_NOTIFY_CHOSEN = 6, // data: the name (const char16_t*)
    ACT_CHOOSE_ACCT_NOTIFY_CANCELLED = 7,
    ACT_SECOND_AUTH_NOTIFY_CLOSE = 6,
};

// Children of the licence dialog.
enum : uint32_t
{
    ACT_DLG_EULA_TITLE = 0,
    ACT_DLG_EULA_TEXT = 1,
    ACT_DLG_EULA_ACCEPT = 2,
    ACT_DLG_EULA_DECLINE = 3,
};

// Children of the matrix-card dialog.
enum : uint32_t
{
    ACT_MATRIX_TEXT = 0,
    ACT_MATRIX_CANCEL = 1,
    ACT_MATRIX_SUBMIT = 2,
    ACT_MATRIX_ANSWER = 3,
    ACT_MATRIX_HINT = 4,
    ACT_MATRIX_CARD = 5,
    ACT_MATRIX_KEYPAD = 6,
};

// Children of the e-mail change control.
enum : uint32_t
{
    ACT_CHANGE_EMAIL_TITLE = 0,
    ACT_CHANGE_EMAIL_EDIT1 = 1,
    ACT_CHANGE_EMAIL_EDIT2 = 2,
    ACT_CHANGE_EMAIL_PASSWORD = 3,
    ACT_CHANGE_EMAIL_SUBMIT = 7,
    ACT_CHANGE_EMAIL_CANCEL = 8,
    ACT_CHANGE_EMAIL_NET_WAIT = 9,
    ACT_CHANGE_EMAIL_BOX = 10,
};

// Children of the validation notice.
enum : uint32_t
{
    ACT_VALIDATION_TITLE = 0,
    ACT_VALIDATION_CHANGE = 1,
    ACT_VALIDATION_RESEND = 2,
    ACT_VALIDATION_GO_ON = 3,
    ACT_VALIDATION_LOGOUT = 4,
    ACT_VALIDATION_BOX = 5,
    ACT_VALIDATION_NET_WAIT = 6,
};

// Children of the choose-account dialog.
enum : uint32_t
{
    ACT_CHOOSE_ACCT_TEXT = 0,
    ACT_CHOOSE_ACCT_LIST = 1,
    ACT_CHOOSE_ACCT_CANCEL = 2,
    ACT_CHOOSE_ACCT_OK = 3,
};

// Children of the second-authentication dialog.
enum : uint32_t
{
    ACT_SECOND_AUTH_TEXT = 0,
    ACT_SECOND_AUTH_LINK = 1,
    ACT_SECOND_AUTH_LABEL = 2,
    ACT_SECOND_AUTH_CODE = 3,
    ACT_SECOND_AUTH_REMEMBER = 4,
    ACT_SECOND_AUTH_SUBMIT = 5,
    ACT_SECOND_AUTH_CANCEL = 6,
};

// E-mail validation status of the log-in: the address was refused, or mail
// to it came back. Only these two open the validation notice.
const uint32_t NET_MAIL_VALIDATION_REJECTED = 2;
const uint32_t NET_MAIL_VALIDATION_RETURNED = 3;
bool ActDlgValidationIsShown(uint32_t emailStatus);

// The licence text file of a territory (0 to 6) in a text language; 0 for
// no territory. Languages 11 and above read the file of language 0.
uint32_t ActDlgEulaGetFile(unsigned territory, unsigned language);
// The licence text of a file's bytes (UTF-8, a byte-order mark skipped).
std::u16string ActDlgEulaDecode(const void* data, unsigned bytes);

// Matrix card: 9 rows ("1" to "9") by 9 columns ("A" to "I"); a challenged
// cell is 0 to 80 and shows at index column + 10 * row + 11 of the 10 x 10
// card with its header row and column.
const unsigned MATRIX_ROW_COUNT = 9;
const unsigned MATRIX_COLUMN_COUNT = 9;
const unsigned ACT_MATRIX_CELLS = 3;
const unsigned ACT_MATRIX_CARD_CELLS = 100;
const unsigned ACT_MATRIX_NO_CELL = 0xffffffff;
// The card index of a challenged cell; ACT_MATRIX_NO_CELL above 80.
unsigned ActMatrixCardCellIndex(uint32_t cell);
// True when all three challenged cells lie on the card.
bool ActMatrixCardCellsValid(const uint32_t cells[ACT_MATRIX_CELLS]);
// The answer box takes at most 32 characters; the keypad adds a digit
// only while it holds at most 30.
const unsigned ACT_MATRIX_ANSWER_CHARS = 32;
const unsigned ACT_MATRIX_KEYPAD_LIMIT = 30;
// Keypad: ten digit buttons in shuffled positions and a clear button.
const unsigned ACT_MATRIX_DIGITS = 10;
const uint32_t ACT_MATRIX_KEY_CLEAR = 10;
// The operating system's random source (tests inject their own): fills
// the buffer, false when it cannot.
typedef bool (*ActRandomSource)(void* buffer, unsigned bytes);
void ActMatrixSetRandomSource(ActRandomSource source);
// Shuffles the digits' positions (Fisher-Yates, uniform draws).
void ActMatrixShuffle(uint8_t order[ACT_MATRIX_DIGITS]);
// The digit in each keypad position, as last laid out.
void ActMatrixGetKeypadOrder(uint32_t keypad, uint8_t order[ACT_MATRIX_DIGITS]);

// The e-mail change's result (payload of event 16): the result, the old and
// the new address.
#pragma pack(push, 4)
struct ActChangeEmailResult
{
    uint32_t result;
    char16_t oldAddress[64];
    char16_t newAddress[64];
};
#pragma pack(pop)
// The check before a change: 0 to send it, else the message's string:
// 1276 a refused address, 317 the address in use, 316 the boxes differ.
uint32_t ActCtlChangeEmailCheck(const char16_t* current, const char16_t* address,
                                const char16_t* again);

// Second-authentication results that close the dialog with its cancel
// button left as it was.
bool ActDlgSecondaryAuthIsKnownResult(uint32_t result);

int32_t ActDlgEulaProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActMatrixCardProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCtlChangeEmailProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActDlgChooseAcctProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActDlgSecondaryAuthProc(const FrameMsgHdr* hdr, void* msg, void* out);
