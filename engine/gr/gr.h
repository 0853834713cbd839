// The graphics layer's public interface: devices and their display modes,
// transform stacks, image memory, textures, materials, geometry sets, models
// and fonts. Objects travel as typed handles; a caller releases its reference
// with HandleClose. Every operation that takes an HGrDevice accepts none for
// the default device. All of it runs on the interactive thread.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

// ---------------------------------------------------------------------------
// Handles and small records

// Handle types; their access keys are the HANDLE_KEY_GR_* keys of the handle
// table: HGrDevice 'grdv', HGrGeoset 'grgm', HGrMaterial 'grmt', HGrModel
// 'grmd', HGrTexture 'grtx', HGrFont 'grfo'.
HANDLE_DECLARE(HGrDevice);
HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrFont);

struct GrVec2 {
    float x, y;
};

struct GrVec3 {
    float x, y, z;
};

// A rectangle by its corners, x0 <= x1 and y0 <= y1 where the operation needs it.
struct GrRect {
    float x0, y0, x1, y1;
};

// Whole-number dimensions and positions of images and textures.
struct GrDims {
    uint32_t x, y;
};

struct GrPos {
    uint32_t x, y;
};

// A texel rectangle; an x1 or y1 of 0xFFFFFFFF reaches the source's edge.
struct GrTexRect {
    uint32_t x0, y0, x1, y1;
};

// ---------------------------------------------------------------------------
// Devices, modes and metrics

const unsigned GR_MODES = 3;
const unsigned GR_MODE_FULLSCREEN = 0;
const unsigned GR_MODE_HIDDEN = 1;
const unsigned GR_MODE_WINDOWED = 2;

const unsigned GR_METRICS = 26;
const unsigned GR_METRIC_LOCKABLE_BACK_BUFFER = 2;
const unsigned GR_METRIC_MULTISAMPLE = 5;
const unsigned GR_METRIC_WIDTH = 10;
const unsigned GR_METRIC_HEIGHT = 11;
const unsigned GR_METRIC_CAPS = 19;

unsigned GrDeviceGetMode(HGrDevice device);
uint32_t GrDeviceGetModeMetric(HGrDevice device, unsigned mode, unsigned metric);
void GrDeviceSetModeMetric(HGrDevice device, unsigned mode, unsigned metric, uint32_t value);
void GrDeviceSetMode(HGrDevice device, unsigned mode);
bool GrDeviceValidate(HGrDevice device);
// Queues a clear of the render target; colour points at a 32-bit ARGB value.
void GrDeviceClear(HGrDevice device, uint32_t clearFlags, const uint32_t* color);
// Reads the render target back as uncompressed pixels of the format and size.
void GrDeviceReadBack(HGrDevice device, unsigned format, GrDims dims, void* bits);
void GrDevicePresent(HGrDevice device);
// Queues the models for drawing with the current viewport and transforms.
void GrDeviceRenderModels(HGrDevice device, unsigned count, const HGrModel* models,
                          unsigned passFlags);
// The viewport as fractions of the target: 0 <= x0 <= x1 <= 1, 0 <= y0 <= y1 <= 1.
void GrDeviceSetViewport(HGrDevice device, const GrRect& viewport);
// A null texture with hot spot (0, 0) hides the hardware cursor.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, GrPos hotSpot);
// Adapter description and capability word (bit 0x40: hardware cursor).
bool GrDeviceGetAdapterInfo(unsigned interfaceId, unsigned adapter, unsigned nameChars,
                            char16_t* name, uint32_t* capsOut, uint64_t* videoMemoryOut);

// The event layer's hold on the device: keeps a duplicate of the handle until
// the interactive context ends and validates the device.
void EventSetGrDevice(HGrDevice device);

// ---------------------------------------------------------------------------
// Transforms

const unsigned GR_TRANSFORMS = 5;
const unsigned GR_TRANSFORM_PROJECTION = 0;
const unsigned GR_TRANSFORM_VIEW = 1;
const unsigned GR_TRANSFORM_WORLD = 2;
const unsigned GR_TRANSFORM_TEXTURE = 3;
const unsigned GR_TRANSFORM_TEXTURE_SECONDARY = 4;

enum EGrPerspectiveType {
    GR_PERSPECTIVE_DIAGONAL = 0,
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL = 2,
};

void GrTransformIdentity(unsigned transform);
void GrTransformTranslate(unsigned transform, const GrVec3& offset);
void GrTransformScaleTranslate(unsigned transform, const GrVec3& scale, const GrVec3& offset);
void GrTransformUnproject(GrVec3* out, float x, float y, bool unitScale);
void GrTransformSetPerspective(unsigned transform, float fov, float farDistance, float aspect,
                               EGrPerspectiveType type);
float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType fromType,
                            EGrPerspectiveType toType);

// ---------------------------------------------------------------------------
// Image memory: a table of level pointers followed by the levels.

const unsigned GR_FORMATS = 23;
const unsigned GR_FORMAT_ARGB8888 = 0;
const unsigned GR_FORMAT_ARGB4444 = 2;
const unsigned GR_FORMAT_RGB888 = 4;

typedef void** GrImageBits;

GrImageBits GrImageAlloc(unsigned format, GrDims dims, unsigned levels, uint32_t** paletteOut);
void GrImageFree(GrImageBits bits);
void GrImageBlt(GrImageBits destBits, uint32_t* destPalette, unsigned destFormat,
                GrImageBits sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                GrDims dims, unsigned maxLevels, unsigned bltFlags);
// Writes the image to a file whose format follows the name's extension.
bool GrImageSave(const char16_t* path, GrImageBits bits, const uint32_t* palette,
                 unsigned format, GrDims dims, unsigned maxLevels);

// ---------------------------------------------------------------------------
// Textures

const uint32_t GR_TEXTURE_BLIT_SOURCE = 0x2;
const uint32_t GR_TEXTURE_NO_MIP_LEVELS = 0x20;
const uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40;

HGrTexture GrTextureCreate(GrImageBits bits, unsigned format, GrDims dims, unsigned levels,
                           uint32_t flags);
HGrTexture GrTextureCreateEmpty(unsigned format, GrDims dims, unsigned levels, uint32_t flags);
// The texture of an art file read by name; one texture is shared per file name.
HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t flags);
// Copies a rectangle of `source` into the modifiable `dest`; done before the next draw.
void GrTextureBlt(HGrTexture dest, GrPos destPos, HGrTexture source, const GrTexRect& sourceRect,
                  unsigned levelOffset, uint32_t bltFlags);
void GrTextureCopy(HGrTexture dest, GrPos destPos, HGrTexture source, uint32_t bltFlags);
HGrTexture GrTextureDuplicate(HGrTexture texture);

// A 4 x 4 texture of one colour, and a one-layer material of one colour.
HGrTexture GrBuildColorTextureEx(uint32_t color, uint32_t textureFlags);
HGrMaterial GrBuildColorMaterialEx(uint32_t color, uint32_t materialFlags, uint32_t textureFlags);

// ---------------------------------------------------------------------------
// Materials, geometry sets and models

const unsigned GR_SORTS = 17;
const unsigned GR_TEXOP_LOAD = 0;
const unsigned GR_TEXOP_BLEND_ALPHA = 7;

HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* textures,
                             const unsigned* texOps, const uint32_t* texFlags,
                             const int* texArray, const int* texTransform, uint32_t flags,
                             unsigned sortOrder);

// Vertex format 257: position and one texture coordinate pair (x, y, z, u, v).
const uint32_t GR_FVF_POSITION_TEX1 = 257;

HGrGeoset GrGeosetCreate(unsigned vertexCount, uint32_t vertexFormat, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, uint32_t flags);

// One submodel per geoset and material; enables and colours may be null.
HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t* enables, const uint32_t* colors);
void GrModelSetTag(HGrModel model, uint32_t tag);
void GrModelSetSort(HGrModel model, unsigned sortGroup);
void GrModelSetAlpha(HGrModel model, unsigned alpha);
void GrModelSetSubmodelFlag(HGrModel model, unsigned value);
void GrModelSetMaterial(HGrModel model, unsigned index, HGrMaterial material);
// Stores the current world matrix as world transform `index` of the model.
void GrModelSetTransform(HGrModel model, unsigned index);
void GrModelCaptureTransforms(HGrModel model);
void GrModelsCaptureTransforms(unsigned count, const HGrModel* models);
// The cached-draw count of each model; releasing below zero is a program error.
void GrModelsCacheAddRef(unsigned count, const HGrModel* models);
void GrModelsCacheRelease(unsigned count, const HGrModel* models);

// ---------------------------------------------------------------------------
// Fonts

const uint32_t GR_FONT_BOLD = 0x1;
const uint32_t GR_FONT_MNEMONIC = 0x2;
const uint32_t GR_FONT_UNDERLINE = 0x100;

HGrFont GrFontCreate(bool autoLevels, GrDims cellSize);
HGrFont GrFontCreateBuiltIn();
void GrFontAddRange(HGrFont font, char16_t firstChar, char16_t termChar,
                    const char16_t* fileName);
void GrFontGetCellSize(GrDims* sizeOut, HGrFont font);
void GrFontMeasure(HGrFont font, const char16_t* text, unsigned count, float maxWidth,
                   float height, uint32_t flags, unsigned* charsOut, float* widthOut);
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, unsigned count, float height,
                          const GrVec3& position, const GrRect& clip, uint32_t color,
                          uint32_t flags);
