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
// Create parameter: const char16_t* the expected name.
int32_t NameConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out);
