// The chat box's parts: the chat log (the latest lines of the log in their
// channels' colours, without the channels the filters hide), the button
// that opens and closes the box and the tab pages' look. Least forms: the
// log shows lines without scrolling or names to click.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Messages of the parts.
const uint32_t GM_CHAT_LOG_MSG_INTERACTIVE = 70; // msg: the flag as a value
const uint32_t GM_CHAT_STATE_BTN_MSG_STATE = 81; // msg: the state as a value
const uint32_t GM_CHAT_TABS_MSG_STATE = 79;      // msg: the state as a value
// The most lines the log shows.
const unsigned GM_CHAT_LOG_SHOWN = 12;

int32_t GmChatLogProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatStateBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatTabsProc(const FrameMsgHdr* hdr, void* msg, void* out);
