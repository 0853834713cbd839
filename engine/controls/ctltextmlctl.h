// The mark-up text control: a coded string whose decoded text carries the
// mark-up language, laid out by the control itself; plain runs are drawn
// into the text layer, anchors become text buttons that report clicks to the
// parent, images by index become image children.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctlbase.h"

const uint32_t CTLTEXTML_STYLE_SINGLE_LINE = 0x2000;     // layout flag 0x10 for every run
const uint32_t CTLTEXTML_STYLE_REPORT_ANCHORS = 0x4000;  // anchors hidden, reported after a decode
const uint32_t CTLTEXTML_STYLE_ANCHOR_ON_PRESS = 0x8000; // anchor buttons get style 0x2000

enum : uint32_t
{
    CTLTEXTML_MSG_FLUSH = 70,
    CTLTEXTML_MSG_GET_ANCHOR_TEXT = 71,  // msg: CtlTextMlAnchorQuery; out: char16_t buffer
    CTLTEXTML_MSG_GET_ANCHOR_PARAM = 72, // msg: CtlTextMlAnchorQuery; out: char16_t buffer
    CTLTEXTML_MSG_GET_TEXT = 73,         // out: TArray<char16_t>
    CTLTEXTML_MSG_GET_CODED = 74,        // out: TArray<char16_t>
    CTLTEXTML_MSG_SET_ANCHOR_COLOR = 75, // msg: const uint32_t*
    CTLTEXTML_MSG_SET_ANCHOR_VALUE = 76, // msg: the value
    CTLTEXTML_MSG_SET_HOVER_COLOR = 77,  // msg: const uint32_t*
    CTLTEXTML_MSG_SET_TEXT_COLOR = 78,   // msg: const uint32_t*
    CTLTEXTML_MSG_SET_FILTER = 79,       // msg: the flag
    CTLTEXTML_MSG_SET_TEXT_FLAGS = 80,   // msg: the flags
    CTLTEXTML_MSG_SET_CODED = 82,        // msg: coded string
    CTLTEXTML_MSG_SET_CODED_IMAGES = 83, // msg: const CtlTextMlCodedImagesRec*
};

// Notifications to the parent.
enum : uint32_t
{
    CTLTEXTML_NOTIFY_ANCHORS = 6, // data: const TArray<ArrayPair>* {anchor id, text}
    CTLTEXTML_NOTIFY_CLICKED = 7, // param: the anchor id, data: the click's data
    CTLTEXTML_NOTIFY_FILTER = 8,  // data: TArray<char16_t>* the decoded text to rewrite
    CTLTEXTML_NOTIFY_DECODED = 9, // param: the request value
};

// Child codes.
const uint32_t CTLTEXTML_CHILD_IMAGE = 0;
const uint32_t CTLTEXTML_CHILD_ANCHOR_IMAGE = 1;
const uint32_t CTLTEXTML_CHILD_ANCHOR = 2;

struct CtlTextMlAnchorQuery
{
    int32_t anchorId;
    uint32_t maxChars;
};

// A coded string with the image files its `<img=N` tags name by index.
struct CtlTextMlCodedImagesRec
{
    const char16_t* codedText;
    uint32_t imageCount;
    const char16_t* const* imageFilenames;
};

// Create parameter: an optional coded string.
int32_t CtlTextMlProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlTextMlFlush(uint32_t frameId);
void CtlTextMlGetAnchorText(uint32_t frameId, int32_t anchorId, uint32_t maxChars,
                            char16_t* buffer);
void CtlTextMlGetAnchorParam(uint32_t frameId, int32_t anchorId, uint32_t maxChars,
                             char16_t* buffer);
void CtlTextMlGetText(uint32_t frameId, TArray<char16_t>* decodedText);
void CtlTextMlGetCoded(uint32_t frameId, TArray<char16_t>* codedText);
void CtlTextMlSetAnchorColor(uint32_t frameId, uint32_t color);
void CtlTextMlSetAnchorValue(uint32_t frameId, uint32_t value);
void CtlTextMlSetHoverColor(uint32_t frameId, uint32_t color);
void CtlTextMlSetTextColor(uint32_t frameId, uint32_t color);
void CtlTextMlSetFilter(uint32_t frameId, bool filter);
void CtlTextMlSetTextFlags(uint32_t frameId, uint32_t flags);
void CtlTextMlSetCoded(uint32_t frameId, const char16_t* codedText);

void CtlTextMlSetCodedImages(uint32_t frameId, const char16_t* codedText, uint32_t imageCount,
                             const char16_t* const* imageFilenames);
// The list bullet of every mark-up text (null file name: none).
void CtlTextMlSetBullet(const char16_t* fileName, FramePoint artSize, FramePoint viewPos,
                        FramePoint viewSize, FramePoint offset);
