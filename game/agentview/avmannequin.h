// Mannequins (dressed figures the character client places by slot) and the
// flag markers the compass plants where the heroes are flagged. The client
// operations are declared in agentview.h.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

const unsigned AV_MANNEQUINS = 64;
const unsigned AV_FLAGS = 8;
// Mannequins farther than this from the eye are not drawn.
const float AV_MANNEQUIN_DRAW_DISTANCE = 5000.0f;

struct AvMannequinState
{
    float dir[2];
    float pos[3];
    bool dressed; // holds a composite and model
    HModel model;
};

// The composite service that dresses the mannequins; the composite client
// installs it. Without one a dressing is logged and leaves the slot bare.
struct AvCompositeOps
{
    // A player composite from its composite data (two words) at a point;
    // null on failure. The model it yields is the caller's to close.
    void* (*playerCreate)(const uint32_t data[2], const float position[3], HModel* model) = nullptr;
    void (*setItem)(void* composite, uint32_t compositeId, uint32_t dye, uint32_t flags) = nullptr;
    // The content files the composites need, at most `max`; the count.
    unsigned (*enumFiles)(unsigned count, const uint32_t* compositeIds, uint32_t* fileIds,
                          unsigned max) = nullptr;
    void (*close)(void* composite) = nullptr;
    // The content downloader's request for files.
    void (*requestFiles)(unsigned count, const uint32_t* fileIds, uint32_t flags) = nullptr;
};
void AvMannequinSetCompositeOps(const AvCompositeOps* ops);

// Draws every dressed mannequin nearer than 5,000 to the eye.
void AvMannequinRender(const float eye[3], float seconds, TArray<HGrModel>* models);
void AvMannequinShutdown();
// The slot's record; false when it was never placed or dressed.
bool AvMannequinGet(unsigned slot, AvMannequinState* out);

struct AvGhost;
AvGhost* AvFlagGetGhost(uint32_t flag);
void AvFlagShutdown();
