// Error and message dialogs: a failed log-in-server transaction or a lost
// connection arrives as an error record; UiErrorFormat turns it into a coded
// text (with the code, extra numbers and server addresses where they help
// support) and UiErrorShow puts it into a small dialog whose links open help
// pages. The same dialog shows plain messages (UiErrorCreateFrame).
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "engine/frame/frame.h"

#include <cstdint>

// The result record of a failed transaction or a lost connection, as the
// network client fills it.
const unsigned UI_ERROR_TRANSACTION_BYTES = 180;
const unsigned UI_ERROR_FURTHER_BYTES = 72;
#pragma pack(push, 4)
struct UiErrorRecord
{
    uint32_t code;
    uint32_t subCode; // portal sub-code; a wide detail text starts here for some codes
    uint32_t third;
    uint32_t flag;
    uint8_t transaction[UI_ERROR_TRANSACTION_BYTES]; // the server's address record first
    uint32_t territory;
    int16_t extraA;
    uint16_t extraB;
    uint16_t extraC;
    int16_t extraD;
    uint8_t further[UI_ERROR_FURTHER_BYTES];
    uint32_t banMinutes;
    uint32_t banKind;
};
#pragma pack(pop)
static_assert(sizeof(UiErrorRecord) == 288);

// Error contexts: the kind of request that failed.
const unsigned UI_ERROR_CONTEXT_CONNECTION = 29;
const unsigned UI_ERROR_CONTEXT_MAP_LEAVE = 31;

// Notifications of the dialogs to their parent.
const uint32_t UI_ERROR_NOTIFY_CLOSED = 6;
const uint32_t UI_ERROR_NOTIFY_CANCELLED = 7;

// The coded text of an error code.
const char16_t* UiErrorCodeText(uint32_t code);
// The coded text of a ban of that many minutes and kind.
const char16_t* UiErrorBanText(uint32_t minutes, uint32_t kind);
// The coded text of a failed request of the context; the code to show goes
// to *code (portal errors show code x 10000 + sub-code).
const char16_t* UiErrorFormat(unsigned context, const UiErrorRecord& record, uint32_t* code);
// The message followed by the server addresses that help support.
const char16_t* UiErrorAddAddress(uint32_t code, const ExeAddr* address, const char16_t* message);

// Styles of the error dialog (UiErrorProc): its message box shows no icon;
// its message box is the wide one.
const uint32_t UI_ERROR_STYLE_NO_ICON = 0x1000;
const uint32_t UI_ERROR_STYLE_WIDE = 0x2000;

int32_t UiErrorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiErrorQuestionProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t UiErrorShow(uint32_t parent, uint32_t childCode, unsigned context,
                     const UiErrorRecord& record);
uint32_t UiErrorCreate(uint32_t parent, uint32_t childCode, const char16_t* text, uint32_t code);
uint32_t UiErrorShowCode(uint32_t parent, uint32_t childCode, uint32_t code);
uint32_t UiErrorShowCodeWithText(uint32_t parent, uint32_t childCode, uint32_t code,
                                 const char16_t* detail);
uint32_t UiErrorCreateFrame(uint32_t parent, uint32_t childCode, const char16_t* text,
                            bool styleFlag, bool modal);
