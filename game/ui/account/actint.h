// Pieces the account screens share: the typed text of a box, the wait
// dialog of a request, the result of a log-in server event, and a simple
// top-down arrangement of a dialog's children, and the procedure of a frame
// that shows only art. UI thread only.
#pragma once

#include "engine/controls/ctlbutton.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiactevent.h"
#include "game/ui/uierror.h"

#include <cstdint>
#include <string>

// A small dialog's buttons: the default one, greyed until the form is
// filled in, and the cancel one.
const uint32_t ACT_SUBMIT_STYLES = CTLBTN_STYLE_WIDTH_4_5 | UI_CTL_BTN_STYLE_BACKGROUND |
                                   CTLBTN_STYLE_DEFAULT | FRAME_STYLE_DISABLED;
const uint32_t ACT_CANCEL_STYLES =
    CTLBTN_STYLE_WIDTH_4_5 | UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL;

// The text of an edit box (at most chars - 1 characters).
std::u16string ActEditText(uint32_t edit, unsigned chars);
// Wipes a string's characters before it goes.
void ActWipe(std::u16string* text);
// The hidden net-wait dialog under the frame, with the frame's event
// messages registered.
uint32_t ActNetWaitOpen(uint32_t frame, uint32_t code);
// The request's answer came: the net-wait dialog goes and the frame's event
// messages with it.
void ActNetWaitClose(uint32_t frame, uint32_t code);
void ActDestroyChild(uint32_t frame, uint32_t code);
// The first word of an event's payload (the result), 0xffffffff without one.
uint32_t ActEventResult(const FrameEventMessageRec& rec);
// The error record of an event's payload.
UiErrorRecord ActEventRecord(const FrameEventMessageRec& rec);
// A child's creation helpers: coded text from a string id.
uint32_t ActCreateText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t text,
                       const char16_t* name);
uint32_t ActCreateButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t text,
                         const char16_t* name);
uint32_t ActCreateMarkup(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                         const char16_t* name);
uint32_t ActCreateEdit(uint32_t parent, uint32_t styles, uint32_t code, unsigned maxChars,
                       const char16_t* name);
// A frame list scrolled and clipped by a view with its bar on the right (the
// view is the child; it hands the list's messages to it); returns the list.
uint32_t ActCreateScrolledList(uint32_t parent, uint32_t code, const char16_t* name);
// Stacks the listed children from the top of a width x height client area,
// each at its measured height (or the given one) with a gap below it.
struct ActStackRow
{
    uint32_t code;
    float height; // 0: measured at the width
    float gap;
    float maxWidth; // 0: the whole width
};
void ActStackChildren(uint32_t frame, float width, float height, const ActStackRow* rows,
                      unsigned count);

// A screen's procedure: its base named on FRAME_MSG_GET_BASE (with styles
// added), the object of class T bound to the frame.
template <class T>
int32_t ActBoundProc(const FrameMsgHdr* hdr, void* msg, void* out, FrameProc base,
                     uint32_t addStyles = 0)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, base, addStyles);
    return UiCtlBoundProc<T>(hdr, msg, out);
}
// A pre-set control: a base procedure, styles added, a default text (string
// id, 0 for none) when the creator gives none.
int32_t ActPresetProc(const FrameMsgHdr* hdr, void* msg, void* out, FrameProc base, uint32_t styles,
                      uint32_t text);
// A dialog's two buttons side by side, 16 apart about the middle of its
// width, their lower edge at bottom.
void ActPlaceButtonPair(uint32_t frame, uint32_t left, uint32_t right, float width, float bottom,
                        FramePoint size);
// The procedure of a frame that shows only art: a plain frame that draws
// nothing itself; paint sets its art layers whenever its content is built
// (built.invalidLayers says which are to be set).
int32_t ActArtFrameProc(const FrameMsgHdr* hdr, void* msg, void* out,
                        void (*paint)(uint32_t frameId, const FrameContentBuiltRec& built));
