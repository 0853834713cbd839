// The vote-kick window: names the player, offers the six reasons as a
// column of check buttons with the chosen one's description, and sends the
// vote with the chosen reason. The last chosen reason is remembered in a
// preference value.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The preference value that remembers the reason.
const unsigned VOTE_PREF_REASON = 29;
// The reason shown and sent in place of one that cannot be.
const uint32_t VOTE_REASON_FALLBACK = 2;

// Children: the reason buttons (top to bottom), cancel, vote, the icon,
// the description and the question.
enum : uint32_t
{
    VOTE_CHILD_REASON_FIRST = 0,
    VOTE_CHILD_CANCEL = 6,
    VOTE_CHILD_VOTE = 7,
    VOTE_CHILD_ICON = 8,
    VOTE_CHILD_DESCRIPTION = 9,
    VOTE_CHILD_QUESTION = 10,
};

// The button (child code) of a reason, and the reason of a button.
uint32_t VoteGetReasonButton(uint32_t reason);
uint32_t VoteGetButtonReason(uint32_t button);
// The reason the window shows and sends for the remembered one: the
// fallback for a value out of range, and for the leech reason where it is
// not allowed.
uint32_t VoteGetChosenReason(uint32_t remembered, bool leechAllowed);
// The description text of the reason the window shows.
uint32_t VoteGetShownDescription(uint32_t frame);

// Create parameter: const CharCliVoteUi* (the name is required).
int32_t VoteProc(const FrameMsgHdr* hdr, void* msg, void* out);
