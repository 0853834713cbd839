// The agent label: one line with an agent's professions and level and its
// name (a player's, a character's, a gadget's or an item's), for status
// bars and the party texts over players.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"

#include <cstdint>

// The label and the commander windows follow the character client's
// GM_AGENT_UI_MSG_NAME and the agent view's AV_MSG_LEVEL and
// AV_MSG_PROFESSIONS.

// Styles.
const uint32_t AGENT_LABEL_STYLE_NO_LEVEL = 0x1000;
const uint32_t AGENT_LABEL_STYLE_NO_NAME = 0x2000;
const uint32_t AGENT_LABEL_STYLE_HALF_OPAQUE = 0x4000;
const uint32_t AGENT_LABEL_STYLE_CHARACTER = 0x8000;

enum : uint32_t
{
    AGENT_LABEL_MSG_SET_AGENT = 70,       // msg: the agent id as a value
    AGENT_LABEL_MSG_SET_COLOR = 71,       // msg: the lines' second colour as a value
    AGENT_LABEL_MSG_SET_SHOWN = 72,       // msg: the flag as a value
    AGENT_LABEL_MSG_SET_STYLE = 73,       // msg: the lines' mark-up style as a value
    AGENT_LABEL_MSG_SET_PLAYER = 74,      // msg: the player id as a value
    AGENT_LABEL_MSG_SET_TEXT = 75,        // msg: a coded text for the name line
    AGENT_LABEL_MSG_SET_PROFESSIONS = 76, // msg: const AgentLabelProfessions*
    AGENT_LABEL_MSG_GET_COLOR = 77,       // out: uint32_t, the colour last set
};

struct AgentLabelProfessions
{
    uint32_t primary;
    uint32_t secondary;
    int32_t level; // -1: none
};

int32_t AgentLabelProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The lines' second colour last set (0 before any).
uint32_t AgentLabelGetColor(uint32_t frameId);

// The professions and level as a coded text (level -1: none).
const char16_t* GmFormatProfessionText(uint32_t primary, uint32_t secondary, int32_t level);
const char16_t* GmFormatAgentProfessionText(uint32_t agent, bool withLevel);
