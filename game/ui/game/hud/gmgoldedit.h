// The gold edit: an amount of gold between a minimum and a maximum that can
// follow a gold source chosen by style (the room in storage, the room on
// the character or the character's gold), typed as platinum (thousands)
// and gold (the rest) in two boxes, or stepped by their spin buttons.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Styles choosing the maximum.
const uint32_t GOLD_EDIT_STYLE_DEPOSIT = 0x1000;   // room in storage
const uint32_t GOLD_EDIT_STYLE_WITHDRAW = 0x2000;  // room on the character
const uint32_t GOLD_EDIT_STYLE_CHARACTER = 0x4000; // the character's gold
// Control messages.
enum : uint32_t
{
    GOLD_EDIT_MSG_LISTEN = 70,    // msg: 1 follows the gold source, 0 stops
    GOLD_EDIT_MSG_GET_VALUE = 71, // answer (and out: uint32_t) the amount
    GOLD_EDIT_MSG_GET_MAX = 72,   // answer (and out: uint32_t) the maximum
    GOLD_EDIT_MSG_SET_VALUE = 73, // msg: the amount as a value
    GOLD_EDIT_MSG_TAKE_MAX = 74,
    GOLD_EDIT_MSG_SET_MAX = 75, // msg: the maximum as a value
    GOLD_EDIT_MSG_SET_MIN = 76, // msg: the minimum as a value
};
// Notifications to the parent: 6 {amount} changed, 7 {maximum} changed, 8
// the maximum fell below the minimum.
const uint32_t GOLD_EDIT_NOTIFY_VALUE = 6;
const uint32_t GOLD_EDIT_NOTIFY_MAX = 7;
const uint32_t GOLD_EDIT_NOTIFY_EMPTY = 8;
// Children.
enum : uint32_t
{
    GOLD_EDIT_CHILD_GOLD = 0,     // "EditGold", at most 4 characters
    GOLD_EDIT_CHILD_PLATINUM = 1, // "EditPlat", at most 5 characters
    GOLD_EDIT_CHILD_ICON_GOLD = 2,
    GOLD_EDIT_CHILD_ICON_PLATINUM = 3,
    GOLD_EDIT_CHILD_SPIN_GOLD = 4,     // steps by 1
    GOLD_EDIT_CHILD_SPIN_PLATINUM = 5, // steps by 1000
};
// The gold purses' caps.
const uint32_t GOLD_CHARACTER_MAX = 100000;
const uint32_t GOLD_STORAGE_MAX = 1000000;

uint32_t GoldGetMaxDeposit();
uint32_t GoldGetMaxWithdraw();
int32_t GoldEditProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The amount a step gives: a step below 0 keeps the value, an upward step
// past the top gives the maximum; the result is clamped to [minimum,
// maximum] with the minimum winning.
uint32_t GoldEditStepValue(uint32_t value, int64_t step, uint32_t minimum, uint32_t maximum);
// The amount a box's number gives: platinum replaces the thousands, gold
// the rest.
uint64_t GoldEditTypedValue(uint32_t value, uint32_t number, bool platinum);
