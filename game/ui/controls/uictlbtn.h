// The game button and the game's looks of the engine controls: each is a thin
// procedure whose base is the engine control. It answers the base query with
// the engine procedure, draws the game's art when the engine control asks for
// a part, answers the border and size queries with the game's margins and
// hands everything else on. Also the panels, captions, sections and the small
// text looks the game windows are made of.
#pragma once

#include "engine/controls/ctlbutton.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

// Game button class flags.
const uint32_t UI_CTL_BTN_FLAG_CHECK = 0x01;     // check look
const uint32_t UI_CTL_BTN_FLAG_WIDTH_100 = 0x02; // minimum width 100 (wins over 120)
const uint32_t UI_CTL_BTN_FLAG_WIDTH_120 = 0x04; // minimum width 120
// Frame style: the button draws its background art and has its margins.
const uint32_t UI_CTL_BTN_STYLE_BACKGROUND = 0x20000;
// Frame styles that choose the second pushed art of the normal look: the
// buttons that Enter clicks.
const uint32_t UI_CTL_BTN_STYLE_DEFAULT_ART = CTLBTN_STYLE_ENTER_KEYS | CTLBTN_STYLE_DEFAULT;

// Panel class flags.
const uint32_t UI_CTL_PANEL_FLAG_ALT = 0x01; // art 144524 in layer 9 only
const uint32_t UI_CTL_PANEL_FLAG_DARK = 0x02;
const uint32_t UI_CTL_PANEL_FLAG_LIGHT = 0x04;
const uint32_t UI_CTL_PANEL_FLAG_INSET = 0x08;
const uint32_t UI_CTL_PANEL_FLAG_PLAIN = 0x10;
const uint32_t UI_CTL_PANEL_FLAG_FADED = 0x20; // tinted UI_COLOR_FADED

// The labelled edit box's query of its label colour; msg: const uint32_t*.
const uint32_t UI_CTL_EDIT_LABEL_MSG_SET_LABEL_COLOR = 83;

// The labelled edit box's create record.
struct UiCtlEditLabelCreate
{
    uint32_t editStyles;
    const char16_t* codedLabel;
};

// The procedure of a look that holds no state: its own work is done once,
// when its frame is made (Init gets the frame); every other message is the
// base procedures'.
template <void (*Init)(uint32_t frameId)>
int32_t UiCtlLookProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        Init(hdr->frameId);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlMsgBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A game view (UiCtlViewProc) whose page is a frame list; the view, or 0.
// CtlViewGetPage(view) is the list.
uint32_t UiCtlFrameListViewCreate(uint32_t parent, uint32_t styles, uint32_t childCode,
                                  const char16_t* name);
int32_t UiCtlScrollProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlSliderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDropListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlEditLabelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPanelThinProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlCaptionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlSectionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlTextStyle3Proc(const FrameMsgHdr* hdr, void* msg, void* out);

// The scroll bar look every game view hands its scroll bars
// (UiCtlScrollProc unless changed).
extern FrameProc s_viewScrollProc;
