// Transform stacks (internal side): the transform-state snapshot and the
// back-end forms of the matrices.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/grid.h"

class CGrTransformState : public CIGrIdObj
{
  public:
    float m_farDistance = 0;
    GrMatrix m_view = {};
    GrMatrix m_projection = {}; // directly behind m_view
    GrPlane m_planes[5] = {};
    GrVec3 m_points[5] = {}; // the eye, then the four far corners
    TArray<GrPlane> m_occluders{16};
    CGrTransformState* m_spareNext = nullptr;
};

// The current snapshot, made when there is none; a device must exist.
CGrTransformState* GrTransformGetState();
// Frees the spare snapshots (when the last device goes).
void IGrTransformFreeSpares();
// Spare snapshots waiting for reuse (diagnostics and tests).
unsigned IGrTransformGetSpareCount();
// Restores every stack to its start: the identity with no push level (tests).
void IGrTransformResetStacks();
// The top of the inverse-projection stack.
const GrMatrix* IGrTransformGetInverseProjection();

// A matrix in the back end's 4 x 4 row-vector form; the projection form maps
// view depth d / 1024 to 0 and the far distance d to 1.
void IGrMatrixToBackEnd(const GrMatrix& m, float out[16]);
void IGrProjectionToBackEnd(const GrMatrix& m, float out[16]);

void DdiTransformGetViewProjection(uint32_t stateId, float view[16], float projection[16],
                                   float eye[3]);
// The depth row of the snapshot's projection x view in the space of each
// transform of the model's submodel, 4 floats a transform, in a process-wide
// buffer reused by the next call.
const float* DdiTransformGetModelDepthPlanes(uint32_t stateId, uint32_t modelId, unsigned submodel);
