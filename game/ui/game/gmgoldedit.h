// The gold edit: an amount of gold between 0 and a maximum that follows a
// gold source chosen by style (the room in storage, the room on the
// character or the character's gold). This is its least form: one decimal
// edit box.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Styles choosing the maximum.
const uint32_t GOLD_EDIT_STYLE_DEPOSIT = 0x1000;   // room in storage
const uint32_t GOLD_EDIT_STYLE_WITHDRAW = 0x2000;  // room on the character
const uint32_t GOLD_EDIT_STYLE_CHARACTER = 0x4000; // the character's gold
// Control messages: 71 answers the amount, 74 takes the maximum.
const uint32_t GOLD_EDIT_MSG_GET_VALUE = 71;
const uint32_t GOLD_EDIT_MSG_TAKE_MAX = 74;
// Notifications to the parent: 6 {amount} changed, 7 {maximum} changed, 8
// the maximum fell below the minimum.
const uint32_t GOLD_EDIT_NOTIFY_VALUE = 6;
const uint32_t GOLD_EDIT_NOTIFY_MAX = 7;
const uint32_t GOLD_EDIT_NOTIFY_EMPTY = 8;
// The gold purses' caps.
const uint32_t GOLD_CHARACTER_MAX = 100000;
const uint32_t GOLD_STORAGE_MAX = 1000000;
// UI messages of the item client: the character's and storage's gold.
const uint32_t GOLD_UI_MSG_CHARACTER = 0x100000ea;
const uint32_t GOLD_UI_MSG_STORAGE = 0x100000eb;

uint32_t GoldGetMaxDeposit();
uint32_t GoldGetMaxWithdraw();
int32_t GoldEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
