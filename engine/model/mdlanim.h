// Animation playback of model instances: the key search and interpolation
// shared by every keyed track, quaternion blending, the pose pass over the
// skeleton's geo-anims (blends, deformers, billboards, action points,
// texture animations), visibility tracks and the two kinds of timed events
// (sounds at a point of the model, models attached for a while).
#pragma once

#include "engine/model/mdlint.h"

#include <array>
#include <cstdint>

// Key search over `count` >= 2 increasing times: the interpolation position
// between key *index and *index + 1 (0 at or before the first key, 1 at or
// after the last).
float AnimKeyFind(const int32_t* times, unsigned count, int32_t t, unsigned* index);
// The last key at or before t (0 before the first key).
unsigned AnimKeyFindStep(const int32_t* times, unsigned count, int32_t t);
// Interpolation between key `index` and the next with position f.
void AnimInterpVec3(const float* values, unsigned index, float f, float out[3]);
void AnimInterpQuat(const float* values, unsigned index, float f, float out[4]);
// Keys of four bytes (three colour bytes, then alpha); alpha is scaled by x.
void AnimInterpColor(const uint8_t* keys, unsigned index, float f, float x, uint8_t out[4]);
// A normalised linear blend of two quaternions (x, y, z, w) along the
// shorter way.
void QuatBlend(const float a[4], const float b[4], float t, float out[4]);
// The rotation of a unit quaternion with a translation, as 3 x 4 rows.
void QuatToMatrix(const float q[4], const float translation[3], float rows[3][4]);
void QuatBlendToMatrix(const float a[4], const float b[4], float t, float rows[3][4]);

// A vector track at time t (false when the track has no keys).
bool AnimSampleVec3(const MdlKeyTrack& track, int32_t t, float out[3]);
bool AnimSampleQuat(const MdlKeyTrack& track, int32_t t, float out[4]);

// The skeleton a sequence's times refer to (null when its source is
// missing).
const CModelSkel* ModelAnimSource(const CModel* model, const MdlSequence* sequence);

// The pose pass with the secondary slot's weight w; the world transform
// holds the instance's world matrix when it starts. Writes the transform
// slots (and the texture transforms) of the instance's graphics models and
// keeps them in m_pose and m_texPose.
void ModelAnimatePose(CModel* model, float w);
// Applies the visibility tracks of the primary slot's source.
void ModelUpdateVisibility(CModel* model);
// Events of the stretch [from, to) a slot covered: sound event times are
// relative to the sequence start, model event times are slot times.
void ModelFireSoundEvents(CModel* model, int32_t from, int32_t to, const MdlSeqSlot& slot);
void ModelFireModelEvents(CModel* model, int32_t from, int32_t to, const MdlSeqSlot& slot);
// Attaches the model of one model-event key (kind 0) to the instance.
void ModelAttachEventModel(CModel* model, int32_t time, const std::array<uint32_t, 2>& pair);

// A checksum of the last pose (every slot matrix rounded to 1/1024).
uint32_t ModelPoseChecksum(const CModel* model);
