// The graphics layer's effects on dynamic geometry: particle clouds,
// lightning and streaks, and the one random generator they share. Part of
// gr.h's public interface. Each effect is dynamic geometry (access key
// 'grgm'): a model takes it as geometry through IGrGeometryHandle.
//
// Ranges are given as (min, max); max below min, like the other
// preconditions named below, is a program error: the model loader checks
// file values before it hands them on. Unknown shapes and plane types are
// logged: such an emitter or end point has no spread, such a plane is left
// out.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grtypes.h"

HANDLE_DECLARE(HGrCloud);
HANDLE_DECLARE(HGrLightning);
HANDLE_DECLARE(HGrStreak);

struct GrRange
{
    float min, max;
};

// ---------------------------------------------------------------------------
// Random numbers of the effects

// The next value, 0 to 32767, of the generator every effect draws from.
unsigned Rand15();
void Rand15Seed(uint32_t seed);

// A range as it is drawn from: a minimum and the span above it.
struct GrRandRange
{
    float min, range;
};

// (min, max) -> (min, max - min); max below min is fatal.
GrRandRange GrRandRangeMake(const GrRange& range);
// min, or min + Rand15 x range / 32767 when the span is not 0.
float GrRandRangeDraw(const GrRandRange& range);
// Zero for (0, 0); a point in the ball of radius `range` for min 0;
// otherwise a random direction scaled by a length drawn from the range.
GrVec3 GrRandomVector(const GrRandRange& range);
// GrRandomVector turned to the side of `normal`.
GrVec3 GrRandomHemisphereVector(const GrRandRange& range, const GrVec3& normal);

// ---------------------------------------------------------------------------
// Particle clouds

const uint32_t GR_CLOUD_QUAD_GEOMETRY = 0x1;
// Quads turned by each particle's random bits (implies quads).
const uint32_t GR_CLOUD_RANDOM_ROTATION = 0x2;

const unsigned GR_CLOUD_SHAPE_DISC = 0;
const unsigned GR_CLOUD_SHAPE_LINE = 1;
const unsigned GR_CLOUD_SHAPE_MODEL = 2;
const unsigned GR_CLOUD_SHAPE_RECT = 3;
const unsigned GR_CLOUD_SHAPE_SPHERE = 4;
const unsigned GR_CLOUD_SHAPES = 5;

const unsigned GR_CLOUD_OBSTACLE_BOUNCE = 0;
const unsigned GR_CLOUD_OBSTACLE_DAMP = 1;
const unsigned GR_CLOUD_OBSTACLE_STOP = 2;
const unsigned GR_CLOUD_OBSTACLE_KILL = 3;
const unsigned GR_CLOUD_OBSTACLES = 4;

// Live particles of one cloud: four vertices each must fit 16-bit indices.
// Births beyond it are dropped.
const unsigned GR_CLOUD_MAX_PARTICLES = 16384;

// Particles live (min, max) seconds (min above 0); a rebirth probability
// needs a rebirth cloud, which the cloud holds but does not use.
HGrCloud GrCloudCreate(unsigned transformIndex, float particleSize, const GrVec3& force,
                       const GrVec3& gravity, float drag, const GrRange& particleLifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags);
// Births every `period` seconds (above 0); masses above 0. Returns the
// emitter's index.
unsigned GrCloudAddEmitter(HGrCloud cloud, unsigned shape, float period, const GrRange& size,
                           const GrVec3& baseVelocity, const GrRange& inherit,
                           const GrRange& outward, const GrRange& randomSpeed,
                           const GrRange& particleMass);
// The model and submodels that a GR_CLOUD_SHAPE_MODEL emitter emits from.
void GrCloudSetEmitterModel(HGrCloud cloud, unsigned emitter, HGrModel model,
                            unsigned submodelCount, const uint32_t* submodel);
// Places the emitter at the world stack's current matrix.
void GrCloudSetEmitterTransform(HGrCloud cloud, unsigned emitter);
// Planes (nx, ny, nz, d) with free space where n . p + d > 0, their
// GR_CLOUD_OBSTACLE_* types and dampings.
void GrCloudSetObstacles(HGrCloud cloud, unsigned count, const float (*planes)[4],
                         const uint32_t* types, const float* dampings);
// Moves the particles on by `elapsed` seconds and lets emitter i give
// births when enables[i] is non-zero; true while particles live. `context`
// is the caller's and is not read.
bool GrCloudUpdate(HGrCloud cloud, float elapsed, const void* context, unsigned enableCount,
                   const uint32_t* enables);
// Removes every emitter; returns the longest remaining particle life.
float GrCloudStopEmitters(HGrCloud cloud);
// Colour and size over particle life, keys at ascending times; colours are
// 32-bit ARGB values.
void GrCloudSetColorRamp(HGrCloud cloud, unsigned rampKeyCount, const float* rampTime,
                         const uint32_t* rampColor);
void GrCloudSetScaleRamp(HGrCloud cloud, unsigned rampKeyCount, const float* rampTime,
                         const float* rampScale);
// Particles (as quads) step through `frameCount` cells of a sheet of
// columns x rows from `firstFrame`.
void GrCloudSetTextureAnimation(HGrCloud cloud, unsigned columns, unsigned rows,
                                unsigned firstFrame, unsigned frameCount, float framesPerSecond);

// ---------------------------------------------------------------------------
// Lightning

// Source and target shapes: a circle in the x-y plane, a hemisphere facing
// the other end of the bolt, a ball.
const unsigned GR_LIGHTNING_SHAPE_CIRCLE = 0;
const unsigned GR_LIGHTNING_SHAPE_HEMISPHERE = 1;
const unsigned GR_LIGHTNING_SHAPE_SPHERE = 2;
const unsigned GR_LIGHTNING_SHAPES = 3;

const unsigned GR_LIGHTNING_MAX_TARGETS = 32;
// Bit 0 of the phase flag: each bolt's own texture phase.
const uint32_t GR_LIGHTNING_PHASE = 0x1;
// A bolt has at most this many segments, so that one bolt fits 16-bit
// indices; bolts beyond what fits are not fired.
const unsigned GR_LIGHTNING_MAX_SEGMENTS = 32767;

HGrLightning GrLightningCreate(unsigned transformIndex, const GrRange& boltLifetime,
                               float flickerRate, unsigned numSegments, float scrollRate,
                               float textureLength, float halfWidth, float jitter,
                               uint32_t phaseFlag);
// A source fires every `period` seconds (at least 0.01) at one of the
// enabled targets of its target mask. Returns the source's index.
unsigned GrLightningAddSource(HGrLightning lightning, unsigned shape, float period,
                              const GrRange& range, const GrVec3& position, uint32_t targetMask);
void GrLightningSetSource(HGrLightning lightning, unsigned index, unsigned shape, float period,
                          const GrRange& range, const GrVec3& position, uint32_t targetMask);
unsigned GrLightningAddTarget(HGrLightning lightning, unsigned shape, const GrRange& range,
                              const GrVec3& position);
void GrLightningSetTarget(HGrLightning lightning, unsigned index, unsigned shape,
                          const GrRange& range, const GrVec3& position);
void GrLightningSetColorRamp(HGrLightning lightning, unsigned rampKeyCount, const float* rampTime,
                             const uint32_t* rampColor);
// True while bolts live.
bool GrLightningUpdate(HGrLightning lightning, float elapsed, uint32_t sourceMask,
                       uint32_t targetMask);

// ---------------------------------------------------------------------------
// Streaks

const uint32_t GR_STREAK_NO_FADE = 0x1;
// Texture coordinates follow the distance travelled, not the drop's age.
const uint32_t GR_STREAK_WORLD_TEXTURE = 0x2;
// Drops and life follow the distance the first point moves, not time.
const uint32_t GR_STREAK_BY_DISTANCE = 0x4;

// Cross-sections of one streak (two vertices each) must fit 16-bit indices:
// the oldest drops make room beyond it.
const unsigned GR_STREAK_MAX_DROPS = 32768;

HGrStreak GrStreakCreate(unsigned transformIndex);
// A trail whose cross-sections live `lifeTime` and are dropped every
// `period` (both above 0). Returns the emitter's index.
unsigned GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale,
                            uint32_t flags);
void GrStreakSetEmitterColor(HGrStreak streak, unsigned emitter, uint32_t color);
// The trail's current edge points and their velocities.
void GrStreakUpdateEmitter(HGrStreak streak, unsigned emitter, float elapsed,
                           const GrVec3& firstPoint, const GrVec3& firstVelocity,
                           const GrVec3& secondPoint, const GrVec3& secondVelocity);
void GrStreakUpdateBounds(HGrStreak streak);

// Any effect where a model takes geometry.
inline HGrGeoset IGrGeometryHandle(HGrCloud cloud)
{
    return reinterpret_cast<HGrGeoset>(cloud);
}
inline HGrGeoset IGrGeometryHandle(HGrLightning lightning)
{
    return reinterpret_cast<HGrGeoset>(lightning);
}
inline HGrGeoset IGrGeometryHandle(HGrStreak streak)
{
    return reinterpret_cast<HGrGeoset>(streak);
}
