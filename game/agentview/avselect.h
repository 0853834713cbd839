// Selection and targeting: the manual target, the automatic target the
// client chooses every other frame, the highlighted agent, their markers on
// the views, the server's copy of the pair, target cycling, the ground ring
// textures and the click-to-move cursor.
#pragma once

#include "engine/map/overlay/overlay.h"

#include <cstdint>

class AvAgent;

const unsigned SELECT_ART = 3;
// Type masks of the automatic target: hostile characters, and the nearest
// thing to interact with.
const uint32_t SELECT_MASK_HOSTILE = 0x1F808;
const uint32_t SELECT_MASK_INTERACT = 0x301FE80;
// UI message of a target change: {primary, primary changed, automatic,
// automatic changed, manual, manual changed}.
const uint32_t AV_MSG_TARGETS = 0x10000020;

struct AvTargetMsg
{
    uint32_t primary;
    uint32_t primaryChanged;
    uint32_t automatic;
    uint32_t automaticChanged;
    uint32_t manual;
    uint32_t manualChanged;
};

void AvSelectInit();
void AvSelectShutdown();
void AvSelectSetTargets(uint32_t manual, uint32_t automatic);
void AvSelectSetManual(uint32_t agentId);
void AvSelectSetHighlight(uint32_t agentId);
void AvSelectOnRemove(uint32_t agentId, bool wasChar);
void AvSelectOnCreate(uint32_t agentId);
void AvSelectRefresh(uint32_t agentId);
void AvSelectSuspend(bool saving);
void AvSelectStep(float seconds);
HMapOverlay AvSelectCreateRing(float radius, uint32_t art);
// Removes a view that goes away from the target cycle.
void AvSelectCycleRemove(AvAgent* view);

uint32_t AvSelectGetPending();
float AvSelectGetStickyTime();
// The camera (eye, target) and its unit direction and horizontal direction.
void AvSelectSetCamera(const float eye[3], const float target[3]);
const float* AvSelectGetEye();
