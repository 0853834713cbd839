// The input method's candidate list drawn inside the game's UI: one page of
// candidates with their digit labels, paging buttons (side by side) or a
// scroll bar (vertical), and a page label. The edit box creates it as its
// child 1 while the input method shows candidates and forwards every list
// report to it as message 70.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t
{
    CTL_IMECAND_MSG_UPDATE = 70, // msg: const FrameImeCandidateRec*
    CTL_IMECAND_MSG_LAYOUT = 71, // out: CtlImeCandLayoutRec, preset with the defaults
};

// Children of the candidate window by child code.
const uint32_t CTL_IMECAND_CHILD_NEXT = 0;
const uint32_t CTL_IMECAND_CHILD_PREV = 1;
const uint32_t CTL_IMECAND_CHILD_CANDIDATE_FIRST = 2;
const uint32_t CTL_IMECAND_CHILD_CANDIDATE_TERM = 12;
const uint32_t CTL_IMECAND_CHILD_SCROLLBAR = 13;
const uint32_t CTL_IMECAND_CHILD_PAGE_LABEL = 14;

// The most candidates a page shows.
const uint32_t CTL_IMECAND_PAGE_MAX =
    CTL_IMECAND_CHILD_CANDIDATE_TERM - CTL_IMECAND_CHILD_CANDIDATE_FIRST;

struct CtlImeCandLayoutRec
{
    FrameProc nextProc;
    FrameProc prevProc;
    FrameProc candidateProc;
    FrameProc scrollProc;
    FrameProc pageLabelProc;
    float prevGap;      // after the previous button
    float scrollGap;    // after the scroll bar
    float pageLabelGap; // after the page label
    float numberWidth;  // number column, side by side
    float minListWidth; // vertical
    float numberWidthVertical;
};

int32_t CtlImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The reading window: the input method's reading strings side by side or one
// under the other, the selected one highlighted. The edit box's child 2.
enum : uint32_t
{
    CTL_IMEREADING_MSG_UPDATE = 70,    // msg: const FrameImeReadingRec*
    CTL_IMEREADING_MSG_DRAW_TEXT = 71, // hook; msg: FrameTextRec
};
const uint32_t CTL_IMEREADING_MAX = 20;

int32_t CtlImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out);
