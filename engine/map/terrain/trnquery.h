// Terrain queries: the altitude and normal of the ground under a circle,
// ray and segment hits, sample look-ups, the ground profile along a line
// and the triangles under an overlay shape. Heights are z values growing
// downward: the highest ground is the smallest z.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grtypes.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trntask.h"

#include <cstdint>

struct CTerrain;
struct TrnWorldRect;

// Map elements: 0 the chunk (3072 x 3072), 1 the sample cell (96 x 96).
const unsigned TRN_MAP_ELEMENTS = 2;
// Segment and ray tests cover at most this many world units.
const float TRN_QUERY_MAX_LENGTH = 40000.0f;
// Vertices of one overlay's triangle list.
const unsigned TRN_OVERLAY_MAX_VERTICES = 16 * 1024 - 1;
// Profile points of a line query closer than this on every axis merge.
const float TRN_LINE_MERGE = 0.1f;

struct TrnCircle
{
    float x, y, radius;
};

// ---- Altitude ----

// The highest ground (smallest z) anywhere under the circle and, when asked,
// the normalised sum of the unit normals of the triangles it touches, from
// the full-resolution samples. A radius below 1 counts as 1. False (altitude
// 0) when the circle misses the terrain. A terrain whose map flag 0x1 is set
// reports nothing below z = 0: there the answer is 0 with the normal
// (0, 0, -1).
bool TrnQueryAltitude(CTerrain* terrain, const TrnCircle& circle, float* altitude,
                      CVec3* normal = nullptr);
// The same altitude over the triangles the terrain draws now: a built
// chunk's level-of-detail triangles (after its pending edge work is run),
// full resolution elsewhere.
bool TrnQueryAltitudeLod(CTerrain* terrain, const TrnCircle& circle, float* altitude);
// The nearest sample of a point within 48 units around the terrain of
// 32 x gridDims samples a side.
bool TrnPointToSample(const TrnWorldRect& rect, TrnDims gridDims, float x, float y,
                      TrnCoord* coord);

// ---- Basic and intersection ----

// The segment origin .. origin + direction x length (length capped at
// TRN_QUERY_MAX_LENGTH) against the ground; a hit shortens the length.
bool TrnQueryIntersect(CTerrain* terrain, const CVec3& origin, const CVec3& direction,
                       float* length);
// The segment a .. b against the ground (its first TRN_QUERY_MAX_LENGTH
// units); t is the fraction of a .. b to the hit.
bool TrnQuerySegment(CTerrain* terrain, const CVec3& a, const CVec3& b, float* t);
// Appends points to a point list; of more than two, a point whose next
// point lies within TRN_LINE_MERGE on all three axes is left out (the last
// always stays).
void TrnAppendPoints(const CVec3* points, unsigned count, TArray<CVec3>* out);
// 0: the chunk's size, 1: the cell's.
void TrnGetElementSize(float size[2], unsigned element);
// Every sample of the terrain: (0, 0, dims.x + 1, dims.y + 1).
void TrnGetGridRect(TrnRect* rect, const CTerrain* terrain);
// The sample rectangle covering a world rectangle whose centre is snapped
// to the 96-unit lattice, with the rectangle's start rounded down and end
// up to `alignment` (a power of two) when above 1. Optionally the centre's
// sample and the snapped rectangle's size in samples. False when the
// rectangle covers no sample.
bool TrnQueryVertexRect(CTerrain* terrain, const TrnWorldRect& worldRect, unsigned alignment,
                        TrnRect* vertexRect, int32_t centreSample[2] = nullptr,
                        TrnDims* size = nullptr);
bool TrnQuerySample(CTerrain* terrain, float x, float y, TrnCoord* coord);
// Whether the ground at (x, y) is in full light: the chunk's light texture
// shows no darkness there. False off the terrain (its right and top
// edges excluded) and for a chunk without a light texture.
bool TrnIsPointLit(CTerrain* terrain, float x, float y);

// ---- Geometry ----

// The unit normal of the plane under a point (clamped into the terrain).
// The plane is picked by the point's place across the cell's top-left to
// bottom-right diagonal; stored results such as the zone placements rely
// on exactly this choice.
void TrnQueryNormal(CTerrain* terrain, float x, float y, CVec3* normal);
// The normal over a circle: the samples inside it weighted by
// 1 - d^2 / r^2; a radius below 96 gives the normal under the centre.
void TrnQueryMeanNormal(CTerrain* terrain, const TrnCircle& circle, CVec3* normal);
// The first hit of the segment a .. b at a fraction of at least minT, on
// the ground's upward faces (and the plane z = 0 when map flag 0x1 is set).
bool TrnSegmentHitsTerrain(CTerrain* terrain, const CVec3& a, const CVec3& b, float minT, float* t);
// The drawn triangles touching a circle or a four-cornered area (corners in
// order) as a position-only geoset. `*geoset` and `*checksum` are the
// caller's: the geoset is remade only when the triangles changed (then
// *changed is true); an empty result releases it.
void TrnQueryOverlayCircle(CTerrain* terrain, const TrnCircle& circle, HGrGeoset* geoset,
                           uint32_t* checksum, bool* changed);
void TrnQueryOverlayQuad(CTerrain* terrain, const CVec2 corners[4], HGrGeoset* geoset,
                         uint32_t* checksum, bool* changed);

// ---- Lines ----

// The ground profile along the line start .. end as the drawn triangles
// shape it: where the line enters the terrain, every crossing of a triangle
// edge and the end, each with its height, appended to `lineVertices`. The
// array holds at least two points afterwards: a line that misses the terrain
// gives the start and end at height 0 (and false).
bool TrnQueryLine(CTerrain* terrain, const CVec2& start, const CVec2& end,
                  TArray<CVec3>* lineVertices);
