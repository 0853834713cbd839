// The auto-complete edit: an edit box that offers completions from the
// owner's entries in a list below itself; the first match is written into
// the box with the completed tail selected, Up and Down step through the
// shown entries and a click takes one.
#pragma once

#include <cstdint>

#include "engine/controls/ctledit.h"

// The list is shown also while the text is empty.
const uint32_t CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALL = 0x4000000;

enum : uint32_t
{
    CTL_EDIT_AUTOCOMPLETE_MSG_SET_ENTRIES = 82, // msg: CtlEditAutoCompleteEntriesRec
    CTL_EDIT_AUTOCOMPLETE_MSG_LIST_QUERY = 83,  // sent to itself; out: CtlEditAutoCompleteListRec
};

// The candidate list's child code.
const uint32_t CTL_EDIT_AUTOCOMPLETE_CHILD_LIST = 0;

struct CtlEditAutoCompleteEntriesRec
{
    const char16_t* strings;
    uint32_t length;
};

// Filled with the defaults before the query.
struct CtlEditAutoCompleteListRec
{
    FrameProc itemProc;
    FrameProc listProc;
    float leftInset, rightExtension, gapAbove, dropOffset;
    float maxHeight;
};

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Replaces the entries with the non-empty coded strings of a run of
// terminated strings `length` 16-bit words long in all.
void CtlEditAutoCompleteSetEntries(uint32_t frameId, const char16_t* strings, uint32_t length);
