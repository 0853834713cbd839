// Diagnostic views of model instances, for checking art: textures whose mip
// levels show as solid colours, colours by part count, and one overlay model
// drawn with the instance (collision volumes, path outlines, vertex normals,
// bone influences, bounding cylinders, a light marker, sound events).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/gr.h"
#include "engine/model/model.h"

class CModel;
class CModelGeom;
struct MdlLayeredMaterial;
struct MdlBinaryMaterial;

// Overlay types.
const uint32_t MDL_OVERLAY_NONE = 0;
const uint32_t MDL_OVERLAY_COLLISION = 1;
const uint32_t MDL_OVERLAY_PATHS = 2;
const uint32_t MDL_OVERLAY_PATHS_COLLISION = 3;
const uint32_t MDL_OVERLAY_FLAT_PATHS = 4;
const uint32_t MDL_OVERLAY_NORMALS = 5;
const uint32_t MDL_OVERLAY_BONES = 6;
const uint32_t MDL_OVERLAY_CYLINDER_1 = 7;
const uint32_t MDL_OVERLAY_CYLINDER_2 = 8;
const uint32_t MDL_OVERLAY_LIGHTS = 9;
const uint32_t MDL_OVERLAY_SOUNDS = 10;
const uint32_t MDL_OVERLAY_COUNT = 11;

// The owner tag of an overlay model: this prefix with the file id.
const uint32_t MDL_OVERLAY_TAG = 0xd0000000;

// A texture of a model file whose DXT mip levels 1, 2 and 3 on show red,
// green and blue (white for an empty name, a file that fails to load or is
// not DXT). Log prefix "MdlTex:".
HGrTexture MdlTexLoadMipDebugTexture(const char16_t* modelFileName, const char16_t* textureName);
// Recolours the levels of DXT1, DXT3 or DXT5 bits in place (levels with at
// least 16 pixels from level 1 on); false for another format.
bool MdlTexColorMipLevels(void** levelBits, unsigned format, GrDims dims, unsigned levels);

// The mip-level textures of a geometry, loaded on first use (one per texture
// name), and the materials of the mip-level view built from them: layered
// materials take the mip-level texture of each layer's index, binary
// materials those of their texture slots.
void MdlDiagLoadMipTextures(CModelGeom* geom);
HGrMaterial MdlDiagCreateMipMaterial(const CModelGeom* geom, const MdlLayeredMaterial& record,
                                     uint32_t setFlags);
HGrMaterial MdlDiagCreateMipBinaryMaterial(const CModelGeom* geom, const MdlBinaryMaterial& record,
                                           uint32_t setFlags);

// Material modes: 0 the instance's own materials, 1 the mip-level view,
// 2 plain materials coloured by the file's part count. False (nothing
// changes) for another mode.
bool MdlTexSetDebugMode(CModel* model, uint32_t mode);
// The same through the handle; instance flag 0x1000 (colours driven) is set
// whenever mode 2 is the stored mode afterwards.
bool ModelSetDebugMaterialMode(HModel model, uint32_t mode);

// The colour (0xAARRGGBB) of a model by its part count: white, green,
// yellow, red as the count grows to 15.
uint32_t MdlDiagPartCountColor(unsigned parts);
// The colour of a collision shape by its flags.
uint32_t MdlDiagCollisionColor(uint32_t flags);
// The vertex colour of the bone-influence view: 1 bone white, 2 red,
// 3 green, 4 blue.
uint32_t MdlDiagBoneCountColor(uint32_t bones);
// The faces of one convex collision shape (planes of four floats: unit normal
// and distance, n.p + d = 0): a triangle list with position, normal and two
// zero floats per vertex; null when nothing is left. A plane whose point
// -d.n is not on it is skipped and logged with `fileName`.
// The vertices (eight floats each) and 16-bit indices of those faces.
void MdlDiagCollisionFaces(const float (*planes)[4], unsigned planeCount, const char16_t* fileName,
                           std::vector<float>* vertices, std::vector<uint16_t>* indices);
HGrGeoset MdlDiagBuildCollisionGeoset(const float (*planes)[4], unsigned planeCount,
                                      const char16_t* fileName);

// Closes the present overlay, stores the type and builds the new overlay
// (types above 10 are refused, logged).
void ModelSetOverlay(HModel model, uint32_t type);
// Builds the stored type again.
void ModelRefreshOverlay(HModel model);
// Builds the overlay of `type` into the instance; false when the type has
// none for this model.
bool MdlTexCreateOverlay(CModel* model, uint32_t type);
