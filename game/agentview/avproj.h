// Projectiles: missile models that fly a ballistic arc from a launch point
// to a target point in exactly their flight time, optionally trailing a
// streak and sounding their impact where they land. The flight has no
// collision; the launcher schedules the impact's own effects for the end of
// the flight. Projectiles cannot be cancelled; their records are kept for
// reuse until shutdown. World units, z pointing down; seconds.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grtypes.h"
#include "engine/model/model.h"
#include "game/agentview/avstreak.h"

#include <cstdint>

// Horizontal distances a missile may fly (inclusive).
const float PROJ_DISTANCE_MIN = 12.0f;
const float PROJ_DISTANCE_MAX = 5000.0f;
// Flight times of 60 s or more come from the server and are refused.
const float PROJ_SECONDS_MAX = 60.0f;
// Arcs longer than this clear the terrain between the ends.
const float PROJ_TERRAIN_SECONDS = 0.25f;
const float PROJ_CURVATURE = 720.0f;
const float PROJ_CURVATURE_MAX = 7200.0f;
const float PROJ_VERTICAL_SPEED_MAX = 5000.0f;
// A landing later than this past the flight time is silent.
const float PROJ_LATE_IMPACT = 1.0f;
const uint32_t PROJ_SEQUENCE = 0xF60D3909;

// An arc: at t seconds after launch the point is start + (vx t, vy t,
// vz t + curvature t^2).
struct AvProjArc
{
    float velocity[2]; // horizontal, units per second
    float vz;          // vertical start velocity
    float curvature;
};

struct AvProj
{
    HModel model;
    float start[3];
    float end[3];
    float duration;
    AvProjArc arc;
    float elapsed;
    uint32_t streakClass;
    TLink<AvProj> m_link;
};

// A missile of the model file from the launch point to the target; null
// (no missile) when the flight time is not a finite time in (0, 60 s), the
// model is still loading, an end is not a point, the ends lie closer than
// 12 or farther than 5,000 units apart, or no arc fits. The caller does
// not own the record.
AvProj* AvProjCreate(const char16_t* fileName, const float from[3], const float to[3],
                     float seconds);
// The streak class the missile trails from its first step (0: none).
void AvProjSetStreakClass(AvProj* proj, uint32_t streakClass);
// Advances every missile and appends new handles of the models to draw,
// which the caller closes.
void AvProjUpdateAll(float seconds, TArray<HGrModel>* out);
// Closes the flying missiles' models and frees every record.
void AvProjShutdown();

// The arc from start to end over the ground profile (samples from the
// start's point to the end's, x, y and ground z) in the seconds; false
// when no arc fits.
bool AvProjSolveArc(const CVec3* samples, unsigned count, const float start[3], const float end[3],
                    float seconds, AvProjArc* out);
// The arc's point and velocity at t seconds.
void AvProjArcPoint(const AvProjArc& arc, const float start[3], float t, float out[3]);
void AvProjArcVelocity(const AvProjArc& arc, float t, float out[3]);

// The flying missiles, oldest first (tests and traces).
unsigned AvProjCount();
const AvProj* AvProjGet(unsigned index);
