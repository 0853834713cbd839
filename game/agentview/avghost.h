// Ghosts: free-standing effect models of the agent view (spell effects,
// splashes, the target cursor, flag markers). A ghost plays one sequence of
// its model at a point or following an agent, lives for a set time, may
// fade out at the end and is then recycled.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

const uint32_t GHOST_FLAG_CENTER_ON_BODY = 0x001;
const uint32_t GHOST_FLAG_NO_PRELOAD = 0x002;
const uint32_t GHOST_FLAG_MODEL_ALT = 0x004;
const uint32_t GHOST_FLAG_WATER_EFFECT = 0x008;
const uint32_t GHOST_FLAG_FADING = 0x010;
const uint32_t GHOST_FLAG_LINK_TARGET = 0x020;
const uint32_t GHOST_FLAG_DIRTY = 0x040;
const uint32_t GHOST_FLAG_FOLLOW_AGENT = 0x080;
const uint32_t GHOST_FLAG_FACE_TARGET = 0x100;

const uint32_t TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11;
const uint32_t TRIGGER_TYPE_GHOST_DESTROY_START = 12;

struct AvGhost;
typedef void (*AvGhostEndProc)(AvGhost* ghost);

// Lifetime in seconds: 0 the played sequence's length, +inf until destroyed.
AvGhost* AvGhostCreateAtPoint(HModel model, uint32_t sequenceKey, float lifetime,
                              const float point[3], uint32_t flags);
AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequenceKey, float lifetime, uint32_t agent,
                              uint32_t flags);
// Null when the file is not loaded yet (its load is queued), unless
// GHOST_FLAG_NO_PRELOAD.
AvGhost* AvGhostCreateFromFile(const char16_t* fileName, uint32_t sequenceKey, float lifetime,
                               const float point[3], uint32_t flags);
// Effect model instances are kept for reuse per file and creation flags. A
// model instance of the file at the point: one that a finished ghost of the
// same file and flags left behind, put back to its start, or else a new
// load. The caller owns the handle; a ghost made from it hands it back when
// it ends once AvGhostKeepModel names its file and flags (ghosts made by
// AvGhostCreateFromFile do so themselves). A ghost given a team colour
// closes its model instead.
HModel AvGhostTakeModel(const char16_t* fileName, const float point[3], uint32_t createFlags);
void AvGhostKeepModel(AvGhost* ghost, const char16_t* fileName, uint32_t createFlags);
// Instances kept for reuse of one file (null: of all files).
unsigned AvGhostCountShelved(const char16_t* fileName);
void AvGhostDestroy(AvGhost* ghost);
void AvGhostFollowAgent(AvGhost* ghost, uint32_t agent);
void AvGhostLinkToAgent(AvGhost* ghost, uint32_t target);
void AvGhostFaceAgent(AvGhost* ghost, uint32_t target);
void AvGhostSetFacing(AvGhost* ghost, float x, float y);
void AvGhostSetLifetime(AvGhost* ghost, float seconds);
void AvGhostPlaySequence(AvGhost* ghost, uint32_t sequenceKey);
void AvGhostSetScale(AvGhost* ghost, float scale);
void AvGhostSetTeamColor(AvGhost* ghost, uint32_t colourId);
// Called when the ghost's life ends; it must not destroy the ghost.
void AvGhostSetEndCallback(AvGhost* ghost, AvGhostEndProc callback);
AvGhost* AvGhostFindWaterEffect(uint32_t agent);
// Updates and draws every active ghost; true when the list grew. The models
// added are new references: the caller closes them after the frame.
bool AvGhostUpdateAll(float seconds, TArray<HGrModel>* renderList);
void AvGhostShutdown();

// Readers.
HModel AvGhostGetModel(const AvGhost* ghost);
uint32_t AvGhostGetFlags(const AvGhost* ghost);
void AvGhostGetPosition(const AvGhost* ghost, float out[3]);
void AvGhostGetFacing(const AvGhost* ghost, float* x, float* y);
bool AvGhostIsActive(const AvGhost* ghost);
unsigned AvGhostCountActive();
