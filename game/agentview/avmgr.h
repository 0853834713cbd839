// The agent view manager: owns every view of the current map in a table by
// agent id and two lists (characters and the rest), files them in a spatial
// partition for visibility and area queries, advances and draws them once a
// frame, picks the one under the mouse, and keeps the state all views share
// (controlled agent, focus point, filters, suspension, flags, alerts).
#pragma once

#include "game/agentview/avview.h"

const uint32_t MANAGER_FLAG_CINEMATIC = 0x1;
const uint32_t MANAGER_FLAG_OBSERVING = 0x4;
// The partition's chunks: 8 tiles of 96 units a side.
const unsigned MANAGER_CHUNK_TILES = 8;

void ManagerInit();
void ManagerShutdown();
// Removes and deletes every view the manager still holds.
void ManagerRemoveAll();
void ManagerAddAgent(AvAgent* view);
void ManagerRemoveAgent(AvAgent* view);
AvAgent* ManagerFindAgent(uint32_t agentId);
AvAgent* ManagerFindChar(uint32_t agentId);
AvAgent* ManagerFindGadget(uint32_t agentId);
AvAgent* ManagerFindItem(uint32_t agentId);
void ManagerEnumAgents(uint32_t mask, TArray<uint32_t>* out);
void ManagerQueryRect(const float rect[4], uint32_t mask, TArray<uint32_t>* out);
AvAgent* ManagerPickAgent(uint32_t mask, const AvRay& ray);
void ManagerStep(float seconds);
unsigned ManagerRender(float seconds, TArray<HGrModel>* out);
void ManagerDeferRelease(HModel model);
uint32_t ManagerGetControlledAgent();
void ManagerSetControlledAgent(uint32_t agentId);
void ManagerSetMarker(uint32_t markerId, const float point[2], uint32_t plane);
uint32_t ManagerGetMarker();
void ManagerGetFocusPoint(float out[3]);
void ManagerSetFocusPoint(const float point[3]);
void ManagerSetFilterA(uint32_t mask);
void ManagerSetFilterB(uint32_t mask);
void ManagerApplyFilters(AvAgent* view);
void ManagerSetFlags(uint32_t bits);
void ManagerClearFlags(uint32_t bits);
bool ManagerTestFlags(uint32_t bits);
bool ManagerIsObserving();
void ManagerAlertEnter();
void ManagerAlertLeave();
bool ManagerIsAlert();
void ManagerSuspend();
void ManagerResume();
bool ManagerIsActive();

// The camera eye and target of the frame (set by AvSetCamera).
const float* ManagerGetEye();
// The views in id order: the table's size and one entry (null where no view).
unsigned ManagerTableCount();
AvAgent* ManagerTableAt(unsigned index);
// The model handles the views put into the shared render array this frame.
const TArray<HGrModel>& ManagerGetRenderArray();
// Whether a view was found visible by the last render.
bool ManagerIsVisible(const AvAgent* view);
// The hover candidates (tests).
unsigned ManagerHoverCount();
