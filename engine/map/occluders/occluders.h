// Occluders: large invisible quads of the map behind which nothing needs to
// be drawn, kept in a ball tree on their centres for the query of those near
// the camera.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

const uint32_t OCCLUDERS_SIGNATURE = 0x46554342;
const uint32_t OCCLUDERS_VERSION = 1;
// Occluders whose centre lies farther from the eye are not returned.
const float OCCLUDERS_QUERY_RANGE = 20000.0f;
// Points of one occluder: a quad in order around its edge.
const unsigned OCCLUDER_POINTS = 4;

struct Occluder
{
    uint32_t id;
    GrVec3 points[OCCLUDER_POINTS];
    GrVec3 centre;
};

struct OccluderNode;
struct COccluders
{
    TArray<Occluder> occluders;
    TArray<OccluderNode*> nodes; // every node of the tree; nodes[0] is the root
    bool rebuild = false;
};

COccluders* OccludersCreate();
// Null when the payload does not read. Records that are not quads are
// skipped with a log line.
COccluders* OccludersImport(unsigned dataBytes, const void* data);
void OccludersDestroy(COccluders* occluders);
void OccludersAdd(COccluders* occluders, const Occluder& occluder);
// Appends the four points of every occluder whose centre lies within
// OCCLUDERS_QUERY_RANGE of the eye; `outCount` receives their number.
void OccludersQuery(COccluders* occluders, const GrVec3& eye, TArray<GrVec3>* points,
                    unsigned* outCount);
void OccludersShowPlanes();
// The occluders' own models for the frame: the planes are not drawn in this
// build, so nothing is added.
void OccludersRender(COccluders* occluders, TArray<HGrModel>* models);
