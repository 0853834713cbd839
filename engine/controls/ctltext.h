// The static text control: one plain text or coded string (decoded by the
// control itself) in the frame's text style. With CTLTEXT_STYLE_MODEL the
// text's models are kept, so its colour changes without a new layout.
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctlbase.h"

const uint32_t CTLTEXT_STYLE_CENTER = 0x4000;       // layout flag 0x1
const uint32_t CTLTEXT_STYLE_RIGHT = 0x8000;        // layout flag 0x2
const uint32_t CTLTEXT_STYLE_BOTTOM = 0x10000;      // layout flag 0x8
const uint32_t CTLTEXT_STYLE_VCENTER = 0x20000;     // layout flag 0x4
const uint32_t CTLTEXT_STYLE_SINGLE_LINE = 0x80000; // layout flag 0x10; empty text is one line high
const uint32_t CTLTEXT_STYLE_MODEL = 0x100000;

enum : uint32_t
{
    CTLTEXT_MSG_GET_CODED = 70,       // out: TArray<char16_t>
    CTLTEXT_MSG_GET_COLOR = 71,       // out: uint32_t
    CTLTEXT_MSG_GET_TEXT = 72,        // out: TArray<char16_t>
    CTLTEXT_MSG_SET_MODEL_COLOR = 73, // msg: const uint32_t*
    CTLTEXT_MSG_SET_COLOR = 74,       // msg: const uint32_t*
    CTLTEXT_MSG_SET_FLAGS = 75,       // msg: the text flags as a value
    CTLTEXT_MSG_SET_CODED = 76,
    CTLTEXT_MSG_SET_TEXT = 77,
};

// Notification: the coded text was decoded (value: the request value).
const uint32_t CTLTEXT_NOTIFY_DECODED = 6;

// Create parameter: an optional coded string.
int32_t CtlTextProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlTextGetText(uint32_t frameId, TArray<char16_t>* decodedText);
void CtlTextGetCoded(uint32_t frameId, TArray<char16_t>* codedText);
// Colours are 0xAARRGGBB; alpha 0 takes the text style's colour. Message 74
// of other controls is sent the same way.
void CtlTextSetColor(uint32_t frameId, uint32_t color);
uint32_t CtlTextGetColor(uint32_t frameId);
void CtlTextSetModelColor(uint32_t frameId, uint32_t color);
void CtlTextSetFlags(uint32_t frameId, uint32_t textFlags);
void CtlTextSetCoded(uint32_t frameId, const char16_t* codedText);
void CtlTextSetText(uint32_t frameId, const char16_t* text);
