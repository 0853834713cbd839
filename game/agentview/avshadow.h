// Agent shadows: a map overlay under every character near the camera, either
// a round blob or a silhouette drawn from the sun into a pooled texture. The
// silhouette textures go to the shadows nearest the controlled character and
// pass between shadows with a short fade.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grtypes.h"
#include "engine/model/model.h"

#include <cstdint>

HANDLE_DECLARE(HShadow);

const uint32_t SHADOW_DETAIL_LEVELS = 5;
const int32_t SHADOW_GROUP_BLOB = -1;
// Device capability (metric GR_METRIC_CAPS) that silhouettes need.
const uint32_t SHADOW_CAPS_RENDER_TARGET = 0x80000;

void AvShadowInit();
void AvShadowShutdown();
uint32_t AvShadowGetDetail();
// Level 0..4; 0 and 1 draw blobs only.
void AvShadowSetDetail(uint32_t detail);

// A new shadow for a model at a point; the nearest flag marks the controlled
// character's shadow, which sorts first.
HShadow AvShadowCreate(HModel model, const float pos[3], bool nearest);
// Closes the caller's handle; the last one frees the shadow.
void AvShadowRelease(HShadow shadow);
// True when the shadow advanced and drew the model's animation itself (the
// caller then advances the model by 0).
bool AvShadowUpdate(HShadow shadow, HModel model, const float pos[3], uint32_t plane, float seconds,
                    float speed, float distance);
void AvShadowFadeOut(HShadow shadow, float seconds);
// Plans texture transitions around an agent's view (the origin without one).
void AvShadowAssignNear(uint32_t agent);
void AvShadowStepTransitions();
// The far distance of shadows: 2,500 at detail 4, else 1,500.
float AvShadowDistanceMax();

// What a shadow shows, for the tools and tests.
struct AvShadowInfo
{
    int32_t group;   // SHADOW_GROUP_BLOB or a texture group
    int32_t texture; // texture number within the pool, -1 for none
    int32_t pending; // transition target while in transition
    bool inTransition;
    float fade;
    float halfWidth;
    float height;
    float pos[3];
    uint32_t colour; // overlay colour, 0xAARRGGBB
    bool drawn;      // the overlay has ground to lie on
};
void AvShadowGetInfo(HShadow shadow, AvShadowInfo* info);
// The registered shadows (silhouette candidates), in their last order.
unsigned AvShadowCount();
bool AvShadowGetInfoAt(unsigned index, AvShadowInfo* info);
// A texture of the silhouette pool by its number (AvShadowInfo::texture),
// borrowed; null for a number outside the pool.
HGrTexture AvShadowPoolTexture(int32_t texture);
