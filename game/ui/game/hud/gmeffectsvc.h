// What the effect monitors, status bars and core actions call of modules
// that have not landed yet (or lack the call): character-state queries and
// requests, the item flag of allied use, the
// walking input's walk to an agent, and the HUD pieces they embed (agent
// name, counter, tint frame). Each keeps its owner's name; gmeffectsvc.cpp holds the least
// form of each, to go when its owner lands.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

// Character client.
const char16_t* CharCliAgentGetText(uint32_t agent); // coded text or null
uint32_t CharCliMissionCount();
uint32_t CharCliMissionTotal();
int CharCliAnnounceEffect(uint32_t agent, uint32_t skill);
int CharCliAnnounceBuff(uint32_t sourceAgent, uint32_t buffId);

// HUD pieces.
// The tint frame behind a tooltip-style window: message 0x7fffffff colour.
int32_t GmTintFrameProc(const FrameMsgHdr* hdr, void* msg, void* out);
const uint32_t GM_TINT_MSG_SET_COLOR = 0x7fffffff;

// Tests: forget the answers set below.
void GmEffectSvcClear();
// Tests: the status text the character client answers for an agent (null
// removes it) and the mission-status counters.
void GmEffectSvcSetAgentText(uint32_t agent, const char16_t* codedText);
void GmEffectSvcSetMissionCounts(uint32_t count, uint32_t total);
