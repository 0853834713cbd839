// The platform's input method, as the input-method support sees it. SDL's
// text-editing events (or a scripted input method in tests and the probe
// tool) become the notices of a classic input-method manager, posted as
// window messages to the attached window:
//   OS_WM_INPUTLANGCHANGE, OS_WM_IME_STARTCOMPOSITION,
//   OS_WM_IME_COMPOSITION (lParam: IME_GCS_* of what changed),
//   OS_WM_IME_ENDCOMPOSITION, OS_WM_IME_NOTIFY (open status, candidate
//   lists, reading strings), and OS_WM_TSF_READING_CLOSE;
// the queries and requests of that manager are answered here. Most Linux
// input methods draw their own candidate lists and report none; the scripted
// input method reports every kind.
//
// Everything runs on the thread of the attached window.
#pragma once

#include "platform/sdl/sdlwnd.h"

#include <cstdint>

// Layout handles: the language id in the low word, the device id in bits 16
// to 28 of the high word.
const uint32_t IME_LAYER_LANG_ENGLISH = 0x0409;
const uint32_t IME_LAYER_LANG_JAPANESE = 0x0411;
const uint32_t IME_LAYER_LANG_KOREAN = 0x0412;
const uint32_t IME_LAYER_LANG_CHT = 0x0404;
const uint32_t IME_LAYER_LANG_CHS = 0x0804;

// Conversion mode bit: native characters.
const uint32_t IME_LAYER_CMODE_NATIVE = 0x1;

void ImeLayerAttach(OsWndId window);
void ImeLayerDetach();
OsWndId ImeLayerGetWindow(); // 0 without an input context
// Whether compositions reach the game (the input context is associated).
void ImeLayerSetEnabled(bool enabled);
// The text's rectangle in client coordinates, for the input method's own
// windows.
void ImeLayerSetArea(int left, int top, int right, int bottom);
// The last rectangle given (all 0 before the first).
void ImeLayerGetArea(int* left, int* top, int* right, int* bottom);

// The manager's queries.
uint32_t ImeLayerGetLayout();
bool ImeLayerGetOpenStatus();
uint32_t ImeLayerGetConversionMode();
// The composition string (IME_GCS_COMPSTR) or the last result
// (IME_GCS_RESULTSTR): at most `max` units into dest; the string's length.
unsigned ImeLayerGetString(intptr_t which, char16_t* dest, unsigned max);
unsigned ImeLayerGetCursor();
// One attribute byte per composition character; the count.
unsigned ImeLayerGetAttributes(uint8_t* dest, unsigned max);
// The clause offsets (0, ends of clauses..., the length); the count.
unsigned ImeLayerGetClauses(uint32_t* dest, unsigned max);

struct ImeLayerCandidates
{
    unsigned count;
    unsigned selection;
    unsigned pageStart;
    unsigned pageSize;
    const char16_t* const* strings;
};
// False when no candidate list is shown.
bool ImeLayerGetCandidates(ImeLayerCandidates* list);
// The reading string: its length (at most max units copied), the error
// index (-1 for none) and whether it is written vertically.
unsigned ImeLayerGetReading(char16_t* dest, unsigned max, int* errorIndex, bool* vertical);

// Requests.
enum EImeLayerAction
{
    IME_LAYER_CLOSE_CANDIDATES,
    IME_LAYER_SELECT_CANDIDATE,
    IME_LAYER_SET_PAGE_START,
    IME_LAYER_CANCEL,
    IME_LAYER_COMPLETE,
};
void ImeLayerNotify(EImeLayerAction action, unsigned value);
// Pages the shown candidate list by whole pages (+1 down, -1 up).
void ImeLayerPageCandidates(int delta);

// The scripted input method: each call changes the input method's state as
// a user's typing would and posts the notices.
void ImeScriptSetLayout(uint32_t layout);
void ImeScriptSetOpen(bool open, uint32_t conversionMode);
// attributes: one per character (null: all input); clauses: offsets from 0
// to the length (null: one clause).
void ImeScriptCompose(const char16_t* text, unsigned cursor, const uint8_t* attributes,
                      const uint32_t* clauses, unsigned clauseCount);
void ImeScriptCommit(const char16_t* text);
void ImeScriptCancel();
void ImeScriptShowCandidates(const char16_t* const* strings, unsigned count, unsigned selection,
                             unsigned pageStart, unsigned pageSize);
void ImeScriptCloseCandidates();
void ImeScriptShowReading(const char16_t* text, int errorIndex, bool vertical);
void ImeScriptCloseReading();
