// Texts over agents in the game view: names, party texts and speech bubbles
// that keep clear of each other, rising floaters and 3D numbers and texts.
// The game view creates them as its children and runs the module.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/game/agenttext/atfloat.h"
#include "game/ui/game/agenttext/atname.h"

#include <cstdint>

// Made when the game view is built, released when it goes.
void AgentTextInit();
void AgentTextDestroy();
// Lays out every name, party text and bubble after the camera and the agent
// views have moved, and pushes overlapping ones upward.
void AgentTextAvoidUpdate();
// Notices over the view (a stand-in until they land).
int32_t AgentTextProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The create record of a party text.
struct AgentTextMarkerRec
{
    uint32_t playerId;
    uint32_t linkValue;
    uint32_t color;
};
