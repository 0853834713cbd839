// The collector page of the vendor window: the collector takes a number of
// one kind of item (a trophy) and gives one reward the player picks; some
// give a reward for nothing. The page shows the collector's words, the
// trophy and how many are still missing, follows the player's stacks of the
// trophy, and sends exactly the units wanted, smallest stacks first.
// Collect stays disabled while its request is out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

enum : uint32_t
{
    VN_COLLECT_TXT_COUNT = 0,
    VN_COLLECT_TXT_MISSING = 1,
    VN_COLLECT_TXT_WORDS = 2,
    VN_COLLECT_TROPHY = 3,
    VN_COLLECT_LIST = 4,
    VN_COLLECT_RECV_ITEM = 5,
    VN_COLLECT_BTN_COLLECT = 6,
    VN_COLLECT_BTN_EXIT = 7,
    VN_COLLECT_ERROR = 8,
};
// Whether the page's request is out (out uint32_t).
const uint32_t VN_COLLECT_MSG_IS_ISSUED = 90;

// The units to give from the player's stacks of the trophy: the stacks in
// ascending quantity, each giving what is still wanted, until `needed` is
// reached. False when the stacks hold too little or more than the 16 items
// of a transaction would be needed.
bool VnCollectChooseStacks(const std::vector<uint32_t>& stacks, uint32_t needed,
                           std::vector<uint32_t>* items, std::vector<uint32_t>* quantities);

int32_t VnCollectProc(const FrameMsgHdr* hdr, void* msg, void* out);
