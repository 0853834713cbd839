// Floating texts over agents: numbers, texts, speech bubbles and party
// markers, children of the game view that follow their agent on screen.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

void AgentTextInit();
void AgentTextDestroy();
// Keeps the floating texts from covering each other.
void AgentTextAvoidUpdate();
// Forgets the party markers of the previous map.
void AgentTextResetPartyMarkers();
// Procedures of the floating children.
int32_t AgentTextProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AgentTextMonologueProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AgentTextPartyMarkerProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The create record of a party marker.
struct AgentTextMarkerRec
{
    uint32_t playerId;
    uint32_t linkValue;
    uint32_t color;
};
