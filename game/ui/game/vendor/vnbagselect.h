// Small controls of the vendor pages: the profession button (a check button
// with a profession's icon, a filter of the trader and unlock pages), the
// reward points display (the points the character has, or a cost and
// whether it can be met) and the bag selector (one check button for the
// equipped items and one per bag slot, kept in preference flags; the
// player-inventory panel lists the bags it selects).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Bag kinds: the five bag slots and the equipped items.
const uint32_t VN_BAG_KIND_SLOTS = 5;
const uint32_t VN_BAG_KIND_EQUIPPED = 21;
// The preference flag of a bag kind: 61, 62, 63, 64, 79 for the slots,
// PREF_FLAGS (none) for any other kind.
unsigned VnBagSelectGetPrefFlag(uint32_t bagKind);

// Bag selector. Style: the equipped-items button starts checked.
const uint32_t VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000;
const uint32_t VN_BAG_SELECT_MSG_IS_SELECTED = 70; // msg: bag kind; out: uint32_t
const uint32_t VN_BAG_SELECT_NOTIFY_SELECTED = 6;   // param: bag kind
const uint32_t VN_BAG_SELECT_NOTIFY_DESELECTED = 7; // param: bag kind
int32_t VnBagSelectProc(const FrameMsgHdr* hdr, void* msg, void* out);
bool VnBagSelectIsSelected(uint32_t frameId, uint32_t bagKind);
// The bag button's image: base by kind plus the state.
unsigned VnBagButtonImage(uint32_t bagKind, bool enabled, bool pushed, bool checked);

// Profession button: a check button of one profession (11 = none).
const uint32_t VN_PROF_BTN_MSG_GET = 81; // out: uint32_t profession
const uint32_t VN_PROF_BTN_MSG_SET = 82; // msg: profession
const uint32_t VN_PROF_NONE = 11;
int32_t VnProfessionButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The background image of a profession (the pushed image is the next one);
// a profession above 11 is logged and shows the no-profession image.
unsigned VnProfessionImage(uint32_t profession);

// Reward points display (character stat 11).
const uint32_t REWARD_POINTS_STYLE_COLOR = 0x1000;
const uint32_t REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL = 0x2000;
const uint32_t REWARD_POINTS_KIND_NONE = 4;
enum : uint32_t
{
    REWARD_POINTS_MSG_CAN_AFFORD = 70, // out: uint32_t
    REWARD_POINTS_MSG_SET_COST = 71,   // msg: the cost
    REWARD_POINTS_MSG_SET_KIND = 72,   // msg: the cost kind, 0..3 or 4 (none)
};
const uint32_t VN_REWARD_POINTS_STAT = 11;
int32_t VnRewardPointsProc(const FrameMsgHdr* hdr, void* msg, void* out);
