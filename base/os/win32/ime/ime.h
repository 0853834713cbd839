// Input-method editor support: the input method's composition, candidate
// lists, reading strings and state reach the game as OsMsg records, and the
// game's requests (enable, disable, select a candidate, close the list,
// cancel or complete the composition) go back to the input method.
//
// The input method itself is the platform's text-input layer
// (platform/ime): it reports compositions, results and candidate lists in
// the form of the classic input-method manager, whose messages this module
// filters and translates. Everything runs on the game window's thread.
#pragma once

#include "base/os/win32/osinput.h"

// Input language classes.
enum EImeLang : int32_t
{
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,
    IME_LANG_CHS = 3,
    IME_LANG_JPN = 4,
};

// Attributes of composition runs.
const int32_t IME_ATTR_INPUT = 0;
const int32_t IME_ATTR_TARGET_CONVERTED = 1;
const int32_t IME_ATTR_CONVERTED = 2;
const int32_t IME_ATTR_TARGET_NOTCONVERTED = 3;
const int32_t IME_ATTR_INPUT_ERROR = 4;
const int32_t IME_ATTR_FIXEDCONVERTED = 5;
const int32_t IME_ATTR_OTHER = 6;

// Composition record (data of OS_MSG_IME_COMPOSITION): eight 32-bit words,
// then the whole text (UTF-16, with its final 0) and the runs {start, end,
// attribute}.
struct ImeCompositionHdr
{
    int32_t selStart;
    int32_t selEnd;
    int32_t caret;
    int32_t composing;
    int32_t blockCaret;
    int32_t runCount;
    int32_t textBytes;
    int32_t runBytes;
};
const unsigned IME_MAX_RUNS = 256;
const unsigned IME_MAX_COMPOSITION = 255;

// Candidate record (data of OS_MSG_IME_CAND_SHOW and _REFRESH): 5,152 bytes.
struct ImeCandidateHdr
{
    int32_t style;
    int32_t total;
    int32_t layout;
    int32_t selected; // -1 for none
    int32_t pageStart;
    int32_t pageSize;
    int32_t stringCount;
    int32_t stringBytes;
};
const unsigned IME_CANDIDATE_RECORD_BYTES = 5152;
const unsigned IME_CANDIDATE_STRING_BYTES = 5120;
const unsigned IME_MAX_CANDIDATE_CHARS = 255;
const unsigned IME_MAX_PAGE = 10;

// Reading record (data of OS_MSG_IME_READING): four words, then one entry
// {character, 0} per character.
struct ImeReadingHdr
{
    int32_t horizontal;
    int32_t count;
    int32_t errorIndex; // -1 for none
    int32_t entryBytes;
};

// Notifications of OS_WM_IME_NOTIFY (wParam).
const uintptr_t IME_IMN_CLOSESTATUSWINDOW = 1;
const uintptr_t IME_IMN_OPENSTATUSWINDOW = 2;
const uintptr_t IME_IMN_CHANGECANDIDATE = 3;
const uintptr_t IME_IMN_CLOSECANDIDATE = 4;
const uintptr_t IME_IMN_OPENCANDIDATE = 5;
const uintptr_t IME_IMN_SETCONVERSIONMODE = 6;
const uintptr_t IME_IMN_SETOPENSTATUS = 8;
const uintptr_t IME_IMN_PRIVATE = 14;
// OS_WM_IME_COMPOSITION lParam bits.
const intptr_t IME_GCS_COMPSTR = 0x0008;
const intptr_t IME_GCS_CURSORPOS = 0x0080;
const intptr_t IME_GCS_RESULTSTR = 0x0800;

// Set up when the game window is made, undone when it is destroyed.
void ImeInit();
void ImeAttachWindow(OsWndId window);
void ImeRestoreContext(OsWndId window);
void ImeEnable(OsWndId window);
void ImeDisable(OsWndId window);
bool ImeIsEnabled();
void ImeCloseCandidates(OsWndId window, unsigned listIndex);
void ImeSelectCandidate(OsWndId window, unsigned listIndex, unsigned candidate);
void ImeSelectCandidateImm(OsWndId window, unsigned listIndex, unsigned candidate);
void ImeCancelComposition(OsWndId window);
void ImeCompleteComposition(OsWndId window);
void ImeSetGameDrawsUi(int flag);

// The edit control's text, caret and selection, and its text rectangle.
void OsInputImeSetText(const char16_t* text, unsigned count);
int OsInputImeSetCaret(int caret, int selStart, int selEnd);
void OsInputImeSetArea(int left, int top, int right, int bottom);

// The game's input-method requests, executed on the window's thread:
// 0 disable, 1 enable, 2 close candidates, 3 select, 4 select through the
// manager, 5 cancel, 6 complete.
void ImeCommand(OsWndId window, unsigned type, unsigned listIndex, unsigned candidate);

// The input queue's hooks: the filter runs before a message is queued (true:
// consumed); the translations fill an OsMsg when the message is read.
bool ImeFilterMsg(OsWndMsg* record);
int ImeTranslateMsg(const OsWndMsg* record, OsMsg* osMsg);
int ImeTranslateTsfMsg(const OsWndMsg* record, OsMsg* osMsg);
void ImeOnFocus(OsWndId window, bool gained);

// The current language class.
int32_t ImeGetLanguage();
// The conversion mode in the low 16 bits; for the Chinese input methods the
// input method's number in the high 16 bits.
uint32_t ImeGetConversionState();
