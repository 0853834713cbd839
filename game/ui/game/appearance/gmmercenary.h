// The mercenary roster: eight slots of heroes made from the player's own
// characters. The logged-in character becomes the mercenary of an empty
// slot with a chatter option; a filled slot's mercenary is dismissed after
// its name is typed into a confirmation dialog.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const unsigned MERCENARY_CHATTERS = 14;

enum : uint32_t
{
    MERCENARY_CHILD_APPLY = 0,
    MERCENARY_CHILD_CANCEL = 1,
    MERCENARY_CHILD_RANDOM = 2,
    MERCENARY_CHILD_PREVIEW = 3,
    MERCENARY_CHILD_SPINNER = 4,
    MERCENARY_CHILD_CHATTER = 5,
    MERCENARY_CHILD_INFO = 6,
    MERCENARY_CHILD_PICKER = 7,
    MERCENARY_CHILD_CONFIRM = 8,
};
// Roster messages: select a slot (msg: the slot as a value); step the
// chatter option (msg: +1 or -1 as an int32_t value); read the state (out:
// MercenaryState).
const uint32_t MERCENARY_MSG_SELECT = 70;
const uint32_t MERCENARY_MSG_CHATTER_STEP = 71;
const uint32_t MERCENARY_MSG_GET_STATE = 72;
struct MercenaryState
{
    uint32_t slot;
    uint32_t chatter;
    uint32_t chatterText;
    uint32_t infoText; // 0 when the info shows the hero's name
};

// The preview of the selected slot: an agent doll (child 0) that shows a
// filled slot's hero, or the logged-in character as an empty slot would
// make it, fading in over a second. Message 85 sets the slot.
const uint32_t MERCENARY_PREVIEW_CHILD_DOLL = 0;
const uint32_t MERCENARY_PREVIEW_MSG_SLOT = 85;
// The slot picker: one agent doll per slot (child code = slot), the
// selected one on a bright background inside its border; the heroes of
// filled slots fade in, empty slots stay clear. It notifies its window 8
// with the slot picked.
enum : uint32_t
{
    MERCENARY_PICKER_MSG_REFRESH = 84,
    MERCENARY_PICKER_MSG_SELECT = 85,    // msg: the slot as a value
    MERCENARY_PICKER_MSG_SET_COUNT = 86, // msg: the number of slots as a value
    MERCENARY_PICKER_MSG_REFRESH_ALL = 87,
};
const uint32_t MERCENARY_PICKER_NOTIFY_PICKED = 8;

// What a slot offers.
struct MercenarySlotView
{
    uint32_t infoText; // 0: the hero's name
    bool canAssign;    // "Random"
    bool canRelease;   // "Apply"
};
MercenarySlotView MercenaryGetSlotView(unsigned slot);
// The chatter option after a step, wrapping within 0 to 13.
uint32_t MercenaryChatterStep(uint32_t chatter, int32_t step);
uint32_t MercenaryChatterText(uint32_t chatter);

// Name confirmation: children, and the check of a typed name.
enum : uint32_t
{
    NAME_CONFIRM_CHILD_TEXT = 0,
    NAME_CONFIRM_CHILD_EDIT = 1,
    NAME_CONFIRM_CHILD_OK = 2,
    NAME_CONFIRM_CHILD_CANCEL = 3,
};
const uint32_t NAME_CONFIRM_NOTIFY_CONFIRMED = 6;
const uint32_t NAME_CONFIRM_NOTIFY_CANCELLED = 7;
// Whether the typed text names the expected name once white space and the
// letters' case are tidied.
bool NameConfirmMatches(const char16_t* typed, const char16_t* expected);

int32_t MercenaryRosterProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t MercenaryPreviewProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t MercenaryPickerProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Create parameter: const char16_t* the expected name.
int32_t NameConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out);
