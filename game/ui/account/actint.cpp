// Pieces the account screens share.
#include "game/ui/account/actint.h"

#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/uinetwait.h"

// Helpers the account dialogs call to read and wipe typed text, open and close the wait dialog of
// a request, unpack event payloads, and create and place child frames. They keep no state of their
// own: frames are named by id, and children are found again by parent and code. Text read from an
// edit box passes through a buffer that is wiped here, while the returned string is the caller's
// to wipe. Placement counts y upwards from the lower edge.
std::u16string ActEditText(uint32_t edit, unsigned chars)
{
    std::u16string text(chars, u'\0');
    if (edit)
        CtlEditGetText(edit, chars, text.data());
    const size_t length = StrLen(text.c_str());
    std::u16string result(text.c_str(), length);
    ActWipe(&text);
    return result;
}

// Overwrites before clearing, because clear alone drops the length and leaves the characters in
// the buffer. Null and empty strings are accepted.
void ActWipe(std::u16string* text)
{
    if (text && !text->empty())
        MemWipe(text->data(), text->size() * sizeof(char16_t));
    if (text)
        text->clear();
}

uint32_t ActNetWaitOpen(uint32_t frame, uint32_t code)
{
    // An earlier wait dialog under the same code goes first, so a repeated request does not leave
    // two.
    ActDestroyChild(frame, code);
    FrameRegisterMessage(frame, FRAME_MSG_EVENT_MESSAGE);
    return FrameCreate(frame, FRAME_STYLE_HIDDEN, code, DlgNetCancelProc, nullptr, nullptr);
}

void ActNetWaitClose(uint32_t frame, uint32_t code)
{
    ActDestroyChild(frame, code);
    FrameUnregisterMessage(frame, FRAME_MSG_EVENT_MESSAGE);
}

void ActDestroyChild(uint32_t frame, uint32_t code)
{
    if (const uint32_t child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

uint32_t ActEventResult(const FrameEventMessageRec& rec)
{
    uint32_t word = 0xffffffff;
    // A payload of 1 to 3 bytes counts as none. Copying makes no demand on the payload's
    // alignment.
    if (rec.data && rec.bytes >= 4)
        MemCopy(&word, rec.data, 4);
    return word;
}

UiErrorRecord ActEventRecord(const FrameEventMessageRec& rec)
{
    UiErrorRecord record = {};
    // A short payload fills the front of the record and leaves the rest zero; a long one is cut to
    // the record's size.
    if (rec.data)
        MemCopy(&record, rec.data,
                rec.bytes < sizeof(record) ? rec.bytes : unsigned(sizeof(record)));
    return record;
}

uint32_t ActCreateText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t text,
                       const char16_t* name)
{
    return FrameCreate(parent, styles, code, CtlTextProc, const_cast<char16_t*>(TextEncodeId(text)),
                       name);
}

uint32_t ActCreateButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t text,
                         const char16_t* name)
{
    return FrameCreate(parent, styles, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeId(text)), name);
}

uint32_t ActCreateMarkup(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                         const char16_t* name)
{
    return FrameCreate(parent, styles, code, CtlTextMlProc, const_cast<char16_t*>(coded), name);
}

uint32_t ActCreateEdit(uint32_t parent, uint32_t styles, uint32_t code, unsigned maxChars,
                       const char16_t* name)
{
    const uint32_t edit = FrameCreate(parent, styles, code, UiCtlEditProc, nullptr, name);
    CtlEditSetMaxChars(edit, maxChars);
    return edit;
}

uint32_t ActCreateScrolledList(uint32_t parent, uint32_t code, const char16_t* name)
{
    const uint32_t view =
        UiCtlFrameListViewCreate(parent, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, code, name);
    // The child found under code is the view, not the returned list; later callers reach the list
    // through CtlViewGetPage, as the licence dialog does.
    return view ? CtlViewGetPage(view) : 0;
}

void ActStackChildren(uint32_t frame, float width, float height, const ActStackRow* rows,
                      unsigned count)
{
    // Top is the upper edge of the next row. In a 300 x 200 area, a row 40 high with gap 10 and
    // maxWidth 200 lands at x 50, y 160, and the next starts at 150. A missing child takes neither
    // height nor gap.
    float top = height;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t child = FrameGetChild(frame, rows[i].code);
        if (!child)
            continue;
        const float w = rows[i].maxWidth > 0 && rows[i].maxWidth < width ? rows[i].maxWidth : width;
        float h = rows[i].height;
        if (h <= 0)
            h = FrameMeasure(child, FramePoint{w, 1e4f}).y;
        top -= h;
        FrameSetRect(child, FramePoint{(width - w) / 2, top}, FramePoint{w, h});
        top -= rows[i].gap;
    }
}

int32_t ActPresetProc(const FrameMsgHdr* hdr, void* msg, void* out, FrameProc base, uint32_t styles,
                      uint32_t text)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE) {
        FrameAnswerBase(msg, base, styles);
        auto* rec = static_cast<FrameGetBaseRec*>(msg);
        // The default text goes in only when the creator passed no parameter, so a caller's own
        // text wins.
        if (text && rec->baseCreateParam && !rec->createParam)
            *rec->baseCreateParam = const_cast<char16_t*>(TextEncodeId(text));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void ActPlaceButtonPair(uint32_t frame, uint32_t left, uint32_t right, float width, float bottom,
                        FramePoint size)
{
    // At width 560 and button width 128 the left button spans 144 to 272 and the right one starts
    // at 288.
    if (const uint32_t button = FrameGetChild(frame, left))
        FrameSetRect(button, FramePoint{width / 2 - (8 + size.x), bottom}, size);
    if (const uint32_t button = FrameGetChild(frame, right))
        FrameSetRect(button, FramePoint{width / 2 + 8, bottom}, size);
}
