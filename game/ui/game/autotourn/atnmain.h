// The automated-tournament window: the tournaments the mission client knows
// and, for a chosen one, the parties of one of its instances, asked for
// again every five seconds while shown.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Control message: open a tournament's parties view; msg: pointer to the
// tournament id.
const uint32_t AUTO_TOURN_MSG_SHOW = 70;
// Control message: out: AutoTournShown.
const uint32_t AUTO_TOURN_MSG_GET_SHOWN = 71;
const float AUTO_TOURN_REFRESH_SECONDS = 5;

// UI messages of the window.
const uint32_t AUTO_TOURN_UI_MSG_IS_OPEN = 0x10000186; // out: uint32_t shown
const uint32_t AUTO_TOURN_UI_MSG_OPENED = 0x10000188;  // msg: 1 opened, 0 closed

int32_t AutoTournProc(const FrameMsgHdr* hdr, void* msg, void* out);
void AutoTournRegister();

// What the window shows (for its owner and tests): the view (0 parties,
// 1 list, 2 none), the tournament and the instance.
struct AutoTournShown
{
    uint32_t view;
    uint32_t tournId;
    uint32_t instance;
};
AutoTournShown AutoTournGetShown(uint32_t window);
