// Fireworks of the night look: rockets rising around the camera, bursting
// into rings and spheres of coloured sparks, drawn as camera-facing quads in
// four particle rows and lighting the world with the latest burst's flash.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grtypes.h"
#include "engine/sound/sndapi.h"

#include <cstdint>

const unsigned FIREWORK_ROWS = 4;
const unsigned FIREWORK_KINDS = 3;
const unsigned FIREWORK_MAX_LIVE = 20;
const float FIREWORK_SKY_DISTANCE = 14036.0f;
const float FIREWORK_FLIGHT = 1.0f;

struct FireworkParticle
{
    float position[3];
    float velocity[3];
    float acceleration[3];
    float age;
    float lifetime;
    float startSize;
    float endSize;
    uint32_t color; // alpha, red, green, blue from the high byte
    uint32_t light;
    float fadeIn;
    float hold;
};

class CFireworks;

// One firework: a flash or a rocket. Update returns whether it lives on.
class CFirework
{
  public:
    CFirework();
    virtual ~CFirework();
    virtual bool Update(CFireworks* owner, float elapsed) = 0;

    CFirework* m_next = nullptr;
    // Live fireworks of the process.
    static unsigned s_live;
};

class CFireworks
{
  public:
    HGrDynaset m_sets[FIREWORK_ROWS] = {};
    HGrMaterial m_materials[FIREWORK_ROWS] = {};
    CFirework* m_live = nullptr;
    HGrLight m_light = nullptr;
    bool m_lightInUse = false;
    HGrModel m_model = nullptr;
    float m_timers[FIREWORK_KINDS] = {};
    TArray<FireworkParticle> m_rows[FIREWORK_ROWS];
    HSound m_sound = nullptr;
    unsigned m_mode = 0;
    // The light's last colour intensity, for the tests.
    float m_lightIntensity = 0;

    // Appends a particle; with a light request it carries the light when the
    // light is free.
    FireworkParticle* Add(unsigned row, const float position[3], float lifetime, float startSize,
                          float endSize, uint32_t color, float fadeIn, float hold,
                          bool lightRequest);
    uint32_t SparkColor() const;
    void RingBurst(const float at[3]);
    void SphereBurst(const float at[3]);
};

CFireworks* FireworksCreate(const char16_t* const particles[FIREWORK_ROWS], const char16_t* sound,
                            unsigned mode);
void FireworksUpdate(CFireworks* fireworks, float elapsed, const float target[3],
                     const float direction[3]);
void FireworksCollectRenderModels(CFireworks* fireworks, TArray<HGrModel>* models);
void FireworksDestroy(CFireworks* fireworks);
// Creates a firework of a kind (0 flash, 1 ring rocket, 2 sphere rocket).
CFirework* FireworkCreate(unsigned kind);
unsigned FireworksLiveCount(const CFireworks* fireworks);
// The alpha factor of a particle at a life fraction.
float FireworkAlphaFactor(float life, float fadeIn, float hold);
