// The edit box: the engine's single-line text-entry control, with its
// character filter, case and word styles, limit, selection, clipboard, hint
// text, password display and caps-lock warning. Subclasses give it their look
// by answering the draw elements and messages 79 to 81.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctlbase.h"

const uint32_t CTL_EDIT_STYLE_ALPHA = 0x2000;
const uint32_t CTL_EDIT_STYLE_LOWERCASE = 0x4000;
const uint32_t CTL_EDIT_STYLE_UPPERCASE = 0x8000;
const uint32_t CTL_EDIT_STYLE_NO_PASTE = 0x10000;
const uint32_t CTL_EDIT_STYLE_ENABLE_IME = 0x20000;
const uint32_t CTL_EDIT_STYLE_NO_SCROLLBAR = 0x40000;
const uint32_t CTL_EDIT_STYLE_MULTILINE = 0x80000;
const uint32_t CTL_EDIT_STYLE_MULTIWORD = 0x100000;
const uint32_t CTL_EDIT_STYLE_NO_NEWLINE = 0x200000;
const uint32_t CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000;
const uint32_t CTL_EDIT_STYLE_NUMERIC = 0x800000;
const uint32_t CTL_EDIT_STYLE_PASSWORD = 0x1000000;
const uint32_t CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;

// The default limit: 65,534 characters and the terminator.
const uint32_t CTL_EDIT_MAX_CHARS_DEFAULT = 0xffff;

enum : uint32_t
{
    CTL_EDIT_MSG_IS_READ_ONLY = 70,    // out: uint32_t
    CTL_EDIT_MSG_GET_TEXT = 71,        // msg: CtlEditTextRec
    CTL_EDIT_MSG_GET_TEXT_LENGTH = 72, // out: uint32_t
    CTL_EDIT_MSG_SET_CHAR_MARKS = 73,  // msg: CtlEditMarksRec
    CTL_EDIT_MSG_SET_MAX_CHARS = 74,   // msg: the limit as a value
    CTL_EDIT_MSG_SET_READ_ONLY = 75,   // msg: the flag as a value
    CTL_EDIT_MSG_SET_HINT = 76,        // msg: coded string or null
    CTL_EDIT_MSG_SET_SELECTION = 77,   // msg: uint32_t[2] {caret, anchor}
    CTL_EDIT_MSG_SET_TEXT = 78,        // msg: text
    CTL_EDIT_MSG_DRAW_TEXT = 79,       // msg: FrameTextRec; draws into the text layer
    CTL_EDIT_MSG_CAPS_WARNING = 80,    // out: CtlEditCapsWarningRec
    CTL_EDIT_MSG_CHILD_PROCS = 81,     // out: CtlEditChildProcsRec
    CTL_EDIT_MSG_SET_SECRET = 82,      // msg: the flag as a value
};

// Notifications to the parent.
enum : uint32_t
{
    CTL_EDIT_NOTIFY_CHANGED = 6,
    CTL_EDIT_NOTIFY_FOCUS_GAINED = 7,
    CTL_EDIT_NOTIFY_FOCUS_LOST = 8,
    CTL_EDIT_NOTIFY_ENTER = 9,
    CTL_EDIT_NOTIFY_ESCAPE = 10,
    CTL_EDIT_NOTIFY_TAB = 11,
};

// Draw elements of the edit box (frame message 1).
enum : uint32_t
{
    CTL_EDIT_DRAW_BACKGROUND = 0,
    CTL_EDIT_DRAW_CARET = 1,
    CTL_EDIT_DRAW_MARK_FIRST = 3, // mark value v draws element v + 2
    CTL_EDIT_DRAW_IME_INDICATOR = 12,
    CTL_EDIT_DRAW_SELECTION = 13,
};

// Child codes of the edit box's children.
const uint32_t CTL_EDIT_CHILD_SCROLLBAR = 0;
const uint32_t CTL_EDIT_CHILD_IME_CANDIDATES = 1;
const uint32_t CTL_EDIT_CHILD_IME_READING = 2;
const uint32_t CTL_EDIT_CHILD_CAPS_WARNING = 3;

struct CtlEditTextRec
{
    uint32_t maxChars;
    char16_t* buffer;
};

struct CtlEditMarksRec
{
    uint32_t count;
    const uint32_t* marks;
};

// The answer of message 80: the creation parameter of the warning's static
// text (a coded string) and an optional procedure to subclass it with.
struct CtlEditCapsWarningRec
{
    const char16_t* createParam;
    FrameProc proc;
};

struct CtlEditChildProcsRec
{
    FrameProc candidateProc;
    FrameProc readingProc;
    FrameProc scrollProc;
};

int32_t CtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The filter of one character with the frame style word `styles`: the
// character as it is stored, or 0 when it is refused. `prev` is the character
// before the insertion point (0 at the start), `next` the one after it.
char16_t CtlEditFilterChar(uint32_t styles, char16_t ch, char16_t prev, char16_t next);
// Word boundaries over white space (9 to 13 and 32).
unsigned CtlEditNextWord(const char16_t* text, unsigned index);
unsigned CtlEditPrevWord(const char16_t* text, unsigned index);

bool CtlEditIsReadOnly(uint32_t frameId);
void CtlEditGetText(uint32_t frameId, uint32_t maxChars, char16_t* buffer);
uint32_t CtlEditGetTextLength(uint32_t frameId);
void CtlEditSetCharMarks(uint32_t frameId, uint32_t count, const uint32_t* marks);
void CtlEditSetMaxChars(uint32_t frameId, uint32_t maxCharCount);
void CtlEditSetReadOnly(uint32_t frameId, bool readOnly);
// Marks a box that takes a secret without a password's look (a code, a card
// answer, a payment field): while it has the keyboard focus the recording
// keeps stand-ins for what is typed, and its text is wiped wherever it goes.
void CtlEditSetSecret(uint32_t frameId, bool secret);
void CtlEditSetHint(uint32_t frameId, const char16_t* codedString);
void CtlEditSetSelection(uint32_t frameId, uint32_t cursorIndex, uint32_t selectionTermIndex);
void CtlEditSetText(uint32_t frameId, const char16_t* text);
