// The graphics layer's geometry and models: geometry sets, dynasets, models,
// lights and light zones, the procedural shapes and single-colour textures.
// Part of gr.h's public interface.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtypes.h"

// Both use the access key 'grgm', so a model takes either kind of geometry
// (pass a dynaset as IGrGeometryHandle(dynaset)).
HANDLE_DECLARE(HGrDynaset);
HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);
struct GrMatrix;

// ---------------------------------------------------------------------------
// Geometry sets

// Creation flags: adopt the caller's index block, its vertex block (both from
// the tracked allocator); otherwise both are copied.
const uint32_t GR_GEOSET_ADOPT_INDICES = 0x1;
const uint32_t GR_GEOSET_ADOPT_VERTICES = 0x2;

// Indices must lie below the vertex count and group fields below the group
// count: a geoset that breaks either is not made (none, logged).
HGrGeoset GrGeosetCreate(unsigned vertexCount, uint32_t vertexFormat, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, uint32_t flags);
HGrGeoset GrGeosetCreateGrouped(unsigned vertexCount, uint32_t vertexFormat, const void* vertices,
                                unsigned indexCount, const uint16_t* indices, unsigned groupCount,
                                const uint32_t* groupTransformCount, unsigned transformIndexCount,
                                const uint32_t* transformIndices, uint32_t flags);
HGrGeoset GrGeosetDuplicateWithIndices(HGrGeoset source, unsigned indexCount,
                                       const uint16_t* indices, uint32_t flags);
// New indices over the first activeVertexCount vertices; false (logged, the
// geoset unchanged) when an index reaches past them.
bool GrGeosetSetIndices(HGrGeoset geoset, unsigned indexCount, const uint16_t* indices,
                        unsigned activeVertexCount, uint32_t flags);
// The nearest hit along a ray (spread 0) or a cone of radius spread x z,
// respectively a cylinder of radius spread; true when *distance was lowered.
// Group matrices come from the world stack's current matrix.
bool GrGeosetSweepCone(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction,
                       float spread, float* distance);
bool GrGeosetSweepCylinder(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction,
                           float spread, float* distance);
// Appends the three stored positions of every triangle the ray (radius 0)
// or the cylinder touches.
void GrGeosetGatherTriangles(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction,
                             float radius, TArray<GrVec3>* points);

// ---------------------------------------------------------------------------
// Dynasets: vertices and indices the caller fills every frame

HGrDynaset GrDynasetCreate(uint32_t vertexFormat, unsigned transformIndex);
void* GrDynasetLockVertices(HGrDynaset dynaset, unsigned count);
void GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3& minimum, const GrVec3& maximum);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, unsigned count);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
void GrDynasetSetIndices(HGrDynaset dynaset, unsigned count, const uint16_t* indices);

// Any geometry handle where a model takes geometry.
inline HGrGeoset IGrGeometryHandle(HGrDynaset dynaset)
{
    return reinterpret_cast<HGrGeoset>(dynaset);
}

// ---------------------------------------------------------------------------
// Models

HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t* enables, const uint32_t* colors);
HGrModel GrModelCreateMerged(unsigned count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                             const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                             const float (*yTextureTransform)[3], uint32_t texFillCode);
HGrModel GrModelDuplicate(HGrModel model);
void GrModelSetTransform(HGrModel model, unsigned index);
void GrModelLoadTransform(HGrModel model, unsigned index);
void GrModelSetTextureTransform(HGrModel model, unsigned index);
void GrModelSetSecondaryTextureTransform(HGrModel model, unsigned index);
void GrModelSetColor(HGrModel model, const uint32_t& color);
void GrModelSetSubmodelColor(HGrModel model, unsigned index, const uint32_t& color);
void GrModelSetAlpha(HGrModel model, unsigned alpha);
void GrModelSetSubmodelFlag(HGrModel model, unsigned value);
void GrModelSetSubmodelFlagIndexed(HGrModel model, unsigned index, unsigned value);
void GrModelSetSort(HGrModel model, unsigned modelGroup);
void GrModelSetTag(HGrModel model, uint32_t tag);
void GrModelSetGeoset(HGrModel model, unsigned index, HGrGeoset geometry);
void GrModelSetGeosets(HGrModel model, unsigned count, const HGrGeoset* geometry);
void GrModelSetMaterial(HGrModel model, unsigned index, HGrMaterial material);
void GrModelSetMaterialAll(HGrModel model, HGrMaterial material);
void GrModelSetSubmodelConstant(HGrModel model, unsigned submodel, uint32_t constantId,
                                const float values[4]);
void GrModelCaptureTransforms(HGrModel model);
void GrModelsCaptureTransforms(unsigned count, const HGrModel* models);
void GrModelSetLightZone(unsigned count, const HGrModel* models, HGrLightZone zone);
void GrModelsSetCurrentLightZone(unsigned count, const HGrModel* models);
void GrModelsCacheAddRef(unsigned count, const HGrModel* models);
void GrModelsCacheRelease(unsigned count, const HGrModel* models);
// How far the models' submodel spheres reach horizontally from `point`, and
// the height range (low, high) they span: 0 and (+inf, -inf) for none.
void GrModelsGetExtent(unsigned count, const HGrModel* models, const GrVec2& point, float* reach,
                       float heightRange[2]);

// Sweep options.
const uint32_t GR_SWEEP_SKIP_TRANSLUCENT = 0x1;
// The nearest surface along a ray (spread 0) or a cone; true when *distance
// was lowered. The direction must be of unit length.
bool GrModelSweep(HGrModel model, const GrVec3& origin, const GrVec3& direction, float spread,
                  float* distance, uint32_t options);

// Pass flags of GrDeviceRenderModels.
const unsigned GR_RENDER_KEEP_DISTANCES = 0x1;
const unsigned GR_RENDER_GROUP_16_PASS = 0x2;

// ---------------------------------------------------------------------------
// Lights and light zones

const unsigned GR_LIGHT_DIRECTIONAL = 0;
const unsigned GR_LIGHT_OMNI = 1;
const unsigned GR_LIGHTTYPES = 2;
const unsigned GR_LIGHT_SLOTS = 32;
const uint32_t GR_LIGHT_ZONE_EXCLUSIVE = 0x1;

// Colours are bytes in memory order blue, green, red, alpha.
HGrLight GrLightCreate(unsigned type, const uint8_t color[4], float intensity);
HGrLight GrLightZoneCreateLight(HGrLightZone zone, unsigned type, const uint8_t color[4],
                                float intensity);
HGrLightZone GrLightZoneCreate(uint32_t flags);
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
void GrLightSetColor(HGrLight light, const uint8_t color[4], float intensity);
void GrLightSetSecondaryColor(HGrLight light, const uint8_t color[4], float intensity);
void GrLightSetDirection(HGrLight light, const GrVec3& direction, bool useWorld);
void GrLightSetPosition(HGrLight light, const GrVec3& position, bool useWorld);
void GrLightSetRange(HGrLight light, float nearDistance, float farDistance);
// The global zone is made by the first GrLightCreate. SelectGlobal and
// GetCurrent return a new handle of the zone, which the caller closes.
HGrLightZone GrLightZoneSelect(HGrLightZone zone);
HGrLightZone GrLightZoneSelectGlobal();
HGrLightZone GrLightZoneGetCurrent();
void GrLightZoneCreatePartition(HGrLightZone zone, const GrRect& rect, unsigned tilesPerChunk);
HGrLightZone GrLightZoneDuplicate(HGrLightZone zone);

// ---------------------------------------------------------------------------
// Procedural shapes and single-colour textures

const unsigned GR_BUILD_MAP_UNIT = 1;
// Position, normal and one texture set.
const uint32_t GR_FVF_BUILD = 261;

HGrGeoset GrBuildBoxGeoset(const GrVec3& minPoint, const GrVec3& maxPoint);
HGrModel GrBuildDiscModel(const GrVec3& center, float radius, unsigned segments, unsigned mapping,
                          HGrMaterial material);
HGrGeoset GrBuildCylinderGeoset(const GrVec2& center, float radius, const GrVec2& heightRange,
                                unsigned segments);
HGrModel GrBuildCylinderModel(const GrVec2& center, float radius, const GrVec2& heightRange,
                              unsigned segments, HGrMaterial material);
HGrGeoset GrBuildQuadGeoset(const GrRect& rect, float z, unsigned mapping);
HGrModel GrBuildQuadModel(const GrRect& rect, float z, unsigned mapping, HGrMaterial material);
HGrTexture GrBuildColorTexture(uint32_t color);
HGrTexture GrBuildColorTextureEx(uint32_t color, uint32_t textureFlags);
HGrTextureCube GrBuildColorTextureCube(uint32_t color, uint32_t textureFlags);
HGrMaterial GrBuildColorMaterial(uint32_t color);
HGrMaterial GrBuildColorMaterialEx(uint32_t color, uint32_t materialFlags, uint32_t textureFlags);
