// The weapon-set bar: the character's four weapon sets as overlapping
// square slots, the active one full size, the others at three quarters.
// Pressing a slot, a set's key or the cycle keys switches sets (one request
// outstanding at a time); a weapon dropped on a slot is equipped into that
// set; with the chat key held the set is announced.
#pragma once

#include "engine/frame/frame.h"
#include "game/item/itemcliinv.h"

#include <cstdint>

int32_t WeaponBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t WeaponSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ITEM_PLAYER_EQUIP_SETS: game/item/itemcliinv.h
enum : uint32_t
{
    WEAPON_BAR_MSG_SWITCH_TO = 70, // msg: set index
    WEAPON_BAR_MSG_CYCLE = 71,     // msg: non-zero next, 0 previous
};
// Slot children: code WEAPON_BAR_SLOT_FIRST + set, named "Slot1".."Slot4".
const uint32_t WEAPON_BAR_SLOT_FIRST = 0x10000000;
// Preference flags 13..16 show sets 0..3.
const unsigned WEAPON_BAR_PREF_FIRST_SET = 13;

struct WeaponBarGrid
{
    unsigned columns, rows;
    float size;
};
WeaponBarGrid WeaponBarGetGrid(float width, float height);
// The set a cycle reaches from `current` (step +1 or -1) among the shown
// sets (bit per set); `current` itself when no other is shown.
unsigned WeaponBarCycleFrom(unsigned current, bool next, uint32_t shownMask);
