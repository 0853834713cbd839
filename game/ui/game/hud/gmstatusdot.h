// The agent status dot: a strip of up to four status icons, one for each of
// four bits of a character's status flags, and one image of its combo state,
// packed against the right end of an agent's status bar.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t AgentStatusDotProc(const FrameMsgHdr* hdr, void* msg, void* out);

const uint32_t AGENT_STATUS_DOT_MSG_SET_AGENT = 70; // msg: agent id
// Children: 0 the combo image, 1..4 the dots.
const uint32_t AGENT_STATUS_DOT_CHILD_COMBO = 0;
const uint32_t AGENT_STATUS_DOT_CHILD_FIRST_DOT = 1;
const unsigned AGENT_STATUS_DOTS = 4;
// The status bits the dots show, dot 1 first.
const uint32_t AGENT_STATUS_DOT_BITS[AGENT_STATUS_DOTS] = {0x80, 0x2, 0x800, 0x8000};
const uint32_t AGENT_STATUS_DOT_MASK = 0x8882;
const uint32_t CHAR_COMBO_STATES = 4;
// The agent view's UI messages tell a character's status flags {agent,
// flags, changed mask} (AV_MSG_CHAR_STATUS) and its combo state {agent,
// state} (AV_MSG_STATUS_DOT).
