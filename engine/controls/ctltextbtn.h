// Two text-only controls: the text button (a clickable line of coloured text
// with a hover colour, used for links) and the selectable text (a line that a
// list selects and activates, with an optional number column), plus the
// natural-order comparison that sorts such lists.
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctlbase.h"

// Text button.
const uint32_t CTLTEXTBTN_STYLE_ON_PRESS = 0x2000; // clicks on the press, not the release
const uint32_t CTLTEXTBTN_STYLE_MODELS = 0x4000;   // keeps its text models for recolouring

enum : uint32_t
{
    CTLTEXTBTN_MSG_CLICK = 70,
    CTLTEXTBTN_MSG_GET_COLOR = 71,
    CTLTEXTBTN_MSG_GET_HOVER_COLOR = 72,
    CTLTEXTBTN_MSG_GET_TEXT = 73, // msg: CtlTextBtnBuffer
    CTLTEXTBTN_MSG_GET_TEXT_LENGTH = 74,
    CTLTEXTBTN_MSG_SET_COLOR = 75,
    CTLTEXTBTN_MSG_SET_TEXT_LAYOUT = 76,
    CTLTEXTBTN_MSG_SET_HOVER_COLOR = 77,
    CTLTEXTBTN_MSG_SET_MODEL_COLOR = 78,
    CTLTEXTBTN_MSG_SET_CODED = 79,
    CTLTEXTBTN_MSG_SET_TEXT = 80, // msg: CtlTextBtnBuffer
};

const uint32_t CTLTEXTBTN_NOTIFY_CLICKED = 6;
const uint32_t CTLTEXTBTN_NOTIFY_FOCUS = 7;
const uint32_t CTLTEXTBTN_NOTIFY_DECODED = 8;

struct CtlTextBtnBuffer
{
    char16_t* text;
    unsigned chars;
};

int32_t CtlTextBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);

int32_t CtlTextBtnClick(uint32_t frameId);
uint32_t CtlTextBtnGetColor(uint32_t frameId);
uint32_t CtlTextBtnGetHoverColor(uint32_t frameId);
void CtlTextBtnGetText(uint32_t frameId, char16_t* text, unsigned chars);
unsigned CtlTextBtnGetTextLength(uint32_t frameId);
void CtlTextBtnSetColor(uint32_t frameId, uint32_t color);
void CtlTextBtnSetHoverColor(uint32_t frameId, uint32_t color);
void CtlTextBtnSetTextLayout(uint32_t frameId, uint32_t layoutValue);
void CtlTextBtnSetModelColor(uint32_t frameId, uint32_t color);
void CtlTextBtnSetCoded(uint32_t frameId, const char16_t* codedText);
void CtlTextBtnSetText(uint32_t frameId, const char16_t* text, unsigned maxChars);

// Selectable text.
const uint32_t CTLSELTEXT_STYLE_ON_RELEASE = 0x2000; // activates on the release
const uint32_t CTLSELTEXT_STYLE_ONE_LINE = 0x4000;   // one line, one line high even when empty
const uint32_t CTLSELTEXT_STYLE_HOVER_SELECT = 0x8000;

enum : uint32_t
{
    CTLSELTEXT_MSG_DESELECT = 70,
    CTLSELTEXT_MSG_SELECT = 71,
    CTLSELTEXT_MSG_GET_NUMBER = 72, // out: CtlTextSelectableNumber
    CTLSELTEXT_MSG_IS_SELECTABLE = 73,
    CTLSELTEXT_MSG_IS_SELECTED = 74,
    CTLSELTEXT_MSG_GET_TEXT = 75,   // out: TArray<char16_t>
    CTLSELTEXT_MSG_SET_NUMBER = 76, // msg: const CtlTextSelectableNumber*
    CTLSELTEXT_MSG_SET_SELECTABLE = 77,
    CTLSELTEXT_MSG_SET_CODED = 78,
    CTLSELTEXT_MSG_SET_TEXT = 79,
    CTLSELTEXT_MSG_DRAW_TEXT = 80,   // hook; msg: FrameTextRec
    CTLSELTEXT_MSG_DRAW_NUMBER = 81, // hook; msg: FrameTextRec
    CTLSELTEXT_MSG_DRAW_BACK = 82,   // hook; msg: FrameContentBuiltRec
};

const uint32_t CTLSELTEXT_NOTIFY_DESELECT = 6;
const uint32_t CTLSELTEXT_NOTIFY_SELECT = 7;
const uint32_t CTLSELTEXT_NOTIFY_ACTIVATE = 8; // value: the mouse record
const uint32_t CTLSELTEXT_NOTIFY_DECODED = 9;

struct CtlTextSelectableNumber
{
    int32_t number; // -1 for none
    float columnWidth;
};

int32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, void* msg, void* out);

CtlTextSelectableNumber CtlTextSelectableGetNumber(uint32_t frameId);
bool CtlTextSelectableIsSelectable(uint32_t frameId);
bool CtlTextSelectableIsSelected(uint32_t frameId);
void CtlTextSelectableGetText(uint32_t frameId, TArray<char16_t>* unencodedText);
void CtlTextSelectableSetNumber(uint32_t frameId, int32_t number, float columnWidth);
void CtlTextSelectableSetSelectable(uint32_t frameId, bool selectable);
void CtlTextSelectableSetCoded(uint32_t frameId, const char16_t* codedText);
void CtlTextSelectableSetText(uint32_t frameId, const char16_t* text);

// Natural order: 1 when a comes after b, -1 before, 0 equal. Runs of digits
// compare as numbers (a leading 0x reads hexadecimal, another leading 0 octal).
int CtlTextSelectableCompareText(const char16_t* a, const char16_t* b);
// Whether frame a's text comes after frame b's: a frame list's sort handler.
bool CtlTextSelectableSortHandler(uint32_t frameA, uint32_t frameB);
