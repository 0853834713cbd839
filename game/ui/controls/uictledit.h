// The game's look of the engine edit boxes: the border art by focus, the
// caret and selection colours, the input method's language indicator and the
// text colours; the game's auto-complete edit box with its candidate list and
// entries; and the game's input-method candidate and reading windows.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The look of every game edit box, added to its class chain with
// FrameSubclass (the game edit box adds it on creation).
int32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The game auto-complete edit box and the looks of its candidate list and
// entries.
int32_t UiCtlEditAutoProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlAutoListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlAutoEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The input method's candidate window (with its page buttons, entries and
// page label) and reading window.
int32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlImeNextProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlImePrevProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlImePageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlImeEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlImeLabelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The images of the input-method indicator.
const unsigned UI_CTL_EDIT_IME_INDICATOR_IMAGES = 24;
// The indicator image for an input-method language and conversion state
// (mode in the low half, the Chinese input methods' number in the high
// half); false when none is shown, also for a state the list has no image
// for.
bool UiCtlEditGetImeIndicator(int32_t language, uint32_t conversionState, unsigned* image);
