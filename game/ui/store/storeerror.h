// A one-line status of the store's account pages: an icon that its owner
// switches between two states, followed by a text.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Create parameter: the coded text. Message 70 (msg: the flag): icon image 3
// when set, image 1 when not.
const uint32_t STORE_STATUS_MSG_SET = 70;
int32_t StoreStatusLineProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The icon image the line shows (tests).
int32_t StoreStatusLineImage(uint32_t frameId);
