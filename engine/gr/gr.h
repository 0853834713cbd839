// The graphics layer's public interface: devices and their display modes,
// transform stacks, image memory, textures, materials, geometry sets, models
// and fonts. Objects travel as typed handles; a caller releases its reference
// with HandleClose. Every operation that takes an HGrDevice accepts none for
// the default device. All of it runs on the interactive thread.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

#include "engine/gr/grtypes.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grmaterial.h"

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
// Sends the material's shader and programs to the back end; true when the
// device can draw it (false while the material is not ready).
bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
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
// A texture as render target (drawing into it until the next flush), or none
// for the back buffer, which always uses the depth buffer.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer);
// Copies the back buffer into the texture; true when the back end did.
bool GrDeviceCopyBackBuffer(HGrDevice device, HGrTexture texture);
// Asks the device to make the textures resident with the next flush.
void GrDevicePreloadTextures(HGrDevice device, unsigned count, const HGrTexture* textures);
// A null texture with hot spot (0, 0) hides the hardware cursor.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, GrPos hotSpot);
// Adapter description and capability word (bit 0x40: hardware cursor).
bool GrDeviceGetAdapterInfo(unsigned interfaceId, unsigned adapter, unsigned nameChars,
                            char16_t* name, uint32_t* capsOut, uint64_t* videoMemoryOut);

// Interface ids of GrDeviceCreate: 0 chooses, 1 the hardware back end, 2 the
// null back end.
HGrDevice GrDeviceCreate(unsigned interfaceId, void* window, HGrDevice source);
void GrDeviceSetDefault(HGrDevice device);
bool GrDeviceExists();
// The device's interface id; 3 when there is no device.
unsigned GrDeviceGetInterface(HGrDevice device);
bool GrDeviceEnumModes(unsigned interfaceId, unsigned adapter, unsigned modeIndex,
                       uint32_t* width, uint32_t* height, uint32_t* colorBits,
                       uint32_t* refreshRate);
bool GrDeviceFlush(HGrDevice device);
// Flushes, ends the scene and returns the back end's result code.
unsigned GrDeviceEndScene(HGrDevice device);
// Grows with every end of scene and every device reset: images made by the
// device are rebuilt when it differs from the value stored with them.
uint32_t GrDeviceGetEpoch(HGrDevice device);
// Grows with every device reset only: render targets kept between frames are
// checked again when it differs from the value stored with them.
uint32_t GrDeviceGetResetCount(HGrDevice device);
void* GrDeviceGetWindow(HGrDevice device);

const unsigned GR_MODE_NONE = GR_MODES;

const unsigned GR_METRIC_COLOR_BITS = 0;
const unsigned GR_METRIC_RESERVED_1 = 1;
const unsigned GR_METRIC_MAX_FRAME_RATE = 3;
const unsigned GR_METRIC_GAMMA = 4;
const unsigned GR_METRIC_WINDOW_X = 6;
const unsigned GR_METRIC_WINDOW_Y = 7;
const unsigned GR_METRIC_REFRESH_RATE = 8;
const unsigned GR_METRIC_SHADER_QUALITY = 9;
const unsigned GR_METRIC_TEXTURE_FILTER = 12;
const unsigned GR_METRIC_TEXTURE_LOD = 13;
const unsigned GR_METRIC_SHADER_OPTION = 14;
const unsigned GR_METRIC_VERTICAL_SYNC = 15;
const unsigned GR_METRIC_BORDERLESS = 16;
const unsigned GR_METRIC_DEVICE_ID = 17;
const unsigned GR_METRIC_VENDOR_ID = 18;
const unsigned GR_METRIC_VERTEX_LEVEL = 20;
const unsigned GR_METRIC_PIXEL_LEVEL = 21;
const unsigned GR_METRIC_DISPLAY_REFRESH_RATE = 22;
const unsigned GR_METRIC_TEXTURE_MAX_CX = 23;
const unsigned GR_METRIC_TEXTURE_MAX_CY = 24;
const unsigned GR_METRIC_VIDEO_MEMORY = 25;

// Pending-change bits that are not metric changes.
const uint32_t GR_CHANGE_CLIP_RECTS = 0x2;
const uint32_t GR_CHANGE_FOG = 0x40;
const uint32_t GR_CHANGE_TITLE = 0x10000;
const uint32_t GR_CHANGE_VIEWPORT = 0x40000;

const unsigned GR_DEBUGS = 6;

uint32_t GrDeviceGetMetric(HGrDevice device, unsigned metric);
// Shader quality of the current mode (3 when it has none) of a device by id.
uint32_t GrDeviceGetMaterialDetail(uint32_t deviceId);
// Clip rectangles in pixels {left, top, right, bottom}.
void GrDeviceSetClipRects(HGrDevice device, unsigned count, const int32_t (*rects)[4]);
// User clip planes (a, b, c, d): a point p is kept where a px + b py + c pz + d
// >= 0; a count of 0 turns them off.
void GrDeviceSetClipPlanes(HGrDevice device, unsigned count, const float (*planes)[4]);
void GrDevicePushFog(HGrDevice device);
void GrDevicePopFog(HGrDevice device);
void GrDeviceSetFog(HGrDevice device, const uint32_t* color, float start, float end);
void GrDeviceSetFogRange(HGrDevice device, float start, float end);
void GrDeviceSetConstant(HGrDevice device, unsigned index, const float values[4]);
void GrDeviceSetDebugMode(HGrDevice device, unsigned mode);
unsigned GrDeviceGetDebugMode(HGrDevice device);
void GrDeviceSetTitle(HGrDevice device, const char16_t* title);
void GrDeviceDisableCaps(HGrDevice device, uint32_t caps);
// Sub-commands of GrDeviceImeCommand, passed on to the window's input method.
enum : unsigned
{
    GR_IME_DISABLE = 0,
    GR_IME_ENABLE = 1,
    GR_IME_CLOSE_CANDIDATES = 2,
    GR_IME_SELECT_CANDIDATE = 3,
    GR_IME_SELECT_CANDIDATE_IMM = 4,
    GR_IME_CANCEL = 5,
    GR_IME_COMPLETE = 6,
};
bool GrDeviceImeCommand(HGrDevice device, unsigned subCommand, uint32_t arg0, uint32_t arg1);

// ---------------------------------------------------------------------------
// Performance counters and graphs

HANDLE_DECLARE(HGrPerfGraph);

const unsigned GR_COUNTERS = 18;
const unsigned GR_COUNTER_RENDER_CALLS = 0;
const unsigned GR_COUNTER_MATRICES = 1;
const unsigned GR_COUNTER_DRAW_CALLS = 2;
const unsigned GR_COUNTER_FONT_SHEETS = 3;
const unsigned GR_COUNTER_FRAMES = 4;
const unsigned GR_COUNTER_LIGHTS_PER_MODEL = 5;
const unsigned GR_COUNTER_MATERIALS = 6;
const unsigned GR_COUNTER_MATERIAL_PASSES = 7;
const unsigned GR_COUNTER_MODELS = 8;
const unsigned GR_COUNTER_PARTICLES = 9;
const unsigned GR_COUNTER_SUBMODELS = 10;
const unsigned GR_COUNTER_SUBMODELS_DRAWN = 11;
const unsigned GR_COUNTER_TRIANGLES = 12;
const unsigned GR_COUNTER_VERTICES = 13;
const unsigned GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14;
const unsigned GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15;
const unsigned GR_COUNTER_VIDMEM_RESOURCES = 16;
const unsigned GR_COUNTER_VIDMEM_TOTAL = 17;

const unsigned GR_PERIODS = 5;
const unsigned GR_PERIOD_AVERAGE = 0;
const unsigned GR_PERIOD_CURRENT = 1;
const unsigned GR_PERIOD_LAST_FRAME = 2;
const unsigned GR_PERIOD_WINDOW = 3;
const unsigned GR_PERIOD_TOTAL = 4;

uint32_t GrPerfGetCounter(unsigned counter, unsigned period);
HGrPerfGraph GrPerfGraphCreate(const char16_t* title, unsigned seriesCount,
                               const char16_t* const* seriesNames, const uint32_t* seriesColors,
                               const float range[2], unsigned toggleCount,
                               const char16_t* const* toggleNames);
// One sample per series.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float* samples);
void GrPerfReportSlowBlit(const char* file, unsigned line, const char* label,
                          unsigned sourceFormat, unsigned destFormat, uint32_t bltFlags);

// The event layer's hold on the device: keeps a duplicate of the handle until
// the interactive context ends and validates the device.
void EventSetGrDevice(HGrDevice device);
// Closes that hold; run once when the interactive context is torn down.
void EventReleaseGrDevice();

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

// A 3 x 4 affine matrix, row-major: a point p maps to (row_i . (p, 1)); the
// last column is the translation.
struct GrMatrix
{
    float m[3][4];
    uint32_t flags;
};

const uint32_t GR_MATRIX_ROTATION = 0x1;          // an off-diagonal 3 x 3 term is non-zero
const uint32_t GR_MATRIX_SCALE = 0x2;             // a row is not of unit length
const uint32_t GR_MATRIX_NON_UNIFORM_SCALE = 0x4; // the rows differ in length
const uint32_t GR_MATRIX_SHEAR = 0x8;             // not a scaled rotation
const uint32_t GR_MATRIX_ORTHOGRAPHIC = 0x10;     // an orthographic projection

// Parts of GrMatrixStrip.
const uint32_t GR_STRIP_TRANSLATION = 0x1;
const uint32_t GR_STRIP_ROTATION = 0x2;
const uint32_t GR_STRIP_SCALE = 0x4;

// (nx, ny, nz, d): the signed distance of p is n . p + d, positive outside.
struct GrPlane
{
    float nx, ny, nz, d;
};

struct GrSphere
{
    float x, y, z, r;
};

// A sphere and an axis-aligned box (half sizes) around one centre; a radius
// of 0 marks an empty record.
struct GrBounds
{
    GrVec3 m_center;
    float m_sphereRadius;
    GrVec3 m_boxExtent;
};

void GrBoundsClear(GrBounds* b);
void GrBoundsFromBox(GrBounds* b, const GrVec3& minimum, const GrVec3& maximum);
void GrBoundsFromPoints(GrBounds* b, unsigned count, const GrVec3* first, unsigned stride);
void GrBoundsFromSpheres(GrBounds* b, unsigned count, const GrSphere* spheres);
bool GrBoundsTouchBox(const GrBounds& b, const GrVec3& boxMin, const GrVec3& boxMax);
// Tests the bounds against a view volume of five planes (sides 0 to 3, far
// plane 4), its far distance and its occluders (five planes each). True when
// visible; then the depth key (1/1024 near .. 1 far) is stored.
bool GrBoundsCullView(const GrBounds& b, const GrPlane volume[5], float farDistance,
                      unsigned occluderCount, const GrPlane* occluders, float* depth);
float GrPlaneDistance(const GrVec3& point, const GrPlane& plane);
bool GrSphereTouchCone(const GrSphere& sphere, const GrVec3& apex, const GrVec3& axis,
                       float slope);
float GrSphereRayDistance(const GrSphere& sphere, const GrVec3& origin,
                          const GrVec3& direction);
// The plane through three points, its normal (c - b) x (a - b) normalised.
void GrPlaneFromPoints(GrPlane* out, const GrVec3& a, const GrVec3& b, const GrVec3& c);

void GrMatrixIdentity(GrMatrix* m);
void GrMatrixSetRows(GrMatrix* m, const float row0[4], const float row1[4], const float row2[4]);
// Rows (a, b, 0, tx), (c, d, 0, ty), (0, 0, 1, 0) from r0 = (a, b, tx), r1 = (c, d, ty).
void GrMatrixSet2d(GrMatrix* m, const float r0[3], const float r1[3]);
// out = a x b (b applies first); out may be a or b.
void GrMatrixMultiply(GrMatrix* out, const GrMatrix& a, const GrMatrix& b);
void GrMatrixPreMultiplyRows(GrMatrix* out, const float row0[4], const float row1[4],
                             const float row2[4], uint32_t flags, const GrMatrix& m);
void GrMatrixPostMultiplyRows(GrMatrix* out, const GrMatrix& m, const float row0[4],
                              const float row1[4], const float row2[4], uint32_t flags);
void GrMatrixInvert(GrMatrix* m);
void GrMatrixInvertOrthogonal(GrMatrix* m);
float GrMatrixGetMaxScale(const GrMatrix& m);
void GrMatrixStrip(GrMatrix* m, uint32_t parts);
void GrMatrixTranslateWorld(GrMatrix* out, const GrMatrix& m, const GrVec3& offset);
void GrMatrixTranslateLocal(GrMatrix* out, const GrMatrix& m, const GrVec3& offset);
void GrMatrixLookAlong(GrMatrix* m, const GrVec3& eye, const GrVec3& direction, const GrVec3& up);
// The inverse of a matrix without non-uniform scale applied to a point or a
// vector.
GrVec3 GrMatrixInvTransformPoint(const GrMatrix& m, float x, float y, float z);
GrVec3 GrMatrixInvTransformVector(const GrMatrix& m, float x, float y, float z);
GrVec3 GrMatrixTransformPoint(const GrMatrix& m, const GrVec3& p);

void GrTransformIdentity(unsigned transform);
void GrTransformLoad(unsigned transform, const GrMatrix& matrix);
const GrMatrix* GrTransformGetTop(unsigned transform);
void GrTransformMultiply(unsigned transform, const float row0[4], const float row1[4],
                         const float row2[4]);
void GrTransformTranslate(unsigned transform, const GrVec3& offset);
void GrTransformRotate(unsigned transform, const GrVec3& axis, float angle);
void GrTransformScale(unsigned transform, const GrVec3& scale);
void GrTransformScaleUniform(unsigned transform, float scale);
void GrTransformScaleTranslate(unsigned transform, const GrVec3& scale, const GrVec3& offset);
void GrTransformLookAt(unsigned transform, const GrVec3& eye, const GrVec3& target,
                       const GrVec3& up);
void GrTransformSetFrustum(unsigned transform, const GrRect& farRect, float farDistance);
void GrTransformSetOrtho(unsigned transform, const GrRect& rect, float depth);
void GrTransformSetWindow(unsigned transform, const GrRect& source, const GrRect& dest,
                          GrVec2 offset, GrVec2 scale, bool depth);
void GrTransformPopInverse(unsigned transform);
void GrTransformMultiplyInverseView(unsigned transform);
void GrTransformStrip(unsigned transform, uint32_t parts);
void GrTransformPush(unsigned transform);
void GrTransformPop(unsigned transform, unsigned count);
void GrTransformPopPush(unsigned transform, unsigned count);
void GrTransformPoints(unsigned transform, bool inverse, unsigned count, GrVec3* points);
void GrTransformVectors(unsigned transform, bool inverse, unsigned count, GrVec3* vectors);
// Points of four floats through the projection in its back-end form.
void GrTransformProjectPoints(unsigned count, float (*points)[4]);
void GrTransformGetProjectionSlopes(float out[2]);
void GrTransformUnproject(GrVec3* out, float x, float y, bool unitScale);
void GrTransformScreenToDirection(GrVec3* out, float x, float y);
void GrTransformSetPerspective(unsigned transform, float fov, float farDistance, float aspect,
                               EGrPerspectiveType type);
void GrTransformSetPerspectiveForDevice(unsigned transform, float fov, float farDistance,
                                        EGrPerspectiveType type);
float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType fromType,
                            EGrPerspectiveType toType);

// A frozen projection and view with their view volume and occluders.
class CGrTransformState;
CGrTransformState* GrTransformStateGet();
void GrTransformStateRelease(CGrTransformState* state);
// Occluders as quadrilaterals of four corner points each.
void GrTransformSetOccluders(unsigned count, const GrVec3 (*quads)[4]);
struct GrTransformStateInfo
{
    uint32_t id;
    const GrPlane* planes; // five
    float farDistance;
    unsigned occluderCount;
    const GrPlane* occluders; // five per occluder
};
void GrTransformStateGetVolume(const CGrTransformState* state, const GrPlane** planes,
                               const GrVec3** points);
void GrTransformStateGetInfo(const CGrTransformState* state, GrTransformStateInfo* info);
// The view matrix, followed in memory by the projection matrix.
const GrMatrix* GrTransformStateGetMatrices(const CGrTransformState* state);

// ---------------------------------------------------------------------------
// Grid culling

struct GrIntRange
{
    int min, max;
};

// Cells first .. end - 1 of one grid row.
struct GrCellSpan
{
    int first, end;
};

struct GrCellRect
{
    int x0, y0, x1, y1;
};

// The grid cells the current view can see: for each row of rowRange the span
// between the view's ground boundaries, and the cell rectangle around it.
void GrCullGridSpans(GrVec2 gridStep, GrIntRange rowRange, GrCellSpan* rowSpans,
                     GrCellRect* overallBounds);

// ---------------------------------------------------------------------------
// Pixel formats: the image library's numbers (engine/gr/img/imgfmt.h)

// A 4 x 4 texture of one colour, and a one-layer material of one colour.
HGrTexture GrBuildColorTextureEx(uint32_t color, uint32_t textureFlags);
HGrMaterial GrBuildColorMaterialEx(uint32_t color, uint32_t materialFlags, uint32_t textureFlags);

// ---------------------------------------------------------------------------
// Materials, geometry sets and models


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
const uint32_t GR_FONT_INVERSE = 0x4;
const uint32_t GR_FONT_OUTLINE = 0x8;
const uint32_t GR_FONT_SHADOW = 0x10;
const uint32_t GR_FONT_SHADOW_REVERSE = 0x20;
const uint32_t GR_FONT_SOFT_SHADOW = 0x40;
const uint32_t GR_FONT_STRIKE = 0x80;
const uint32_t GR_FONT_UNDERLINE = 0x100;

HGrFont GrFontCreate(bool autoLevels, GrDims cellSize);
HGrFont GrFontCreateBuiltIn();
void GrFontAddRange(HGrFont font, char16_t firstChar, char16_t termChar,
                    const char16_t* fileName);
void GrFontGetCellSize(GrDims* sizeOut, HGrFont font);
// Once per presented frame (the device calls it): counts the font sheets and
// the frame's text builds, and stamps the frame time that range use is
// measured against.
void GrFontFrameUpdate();
// Frees the glyph ranges unused for five minutes; they load again on use.
void GrFontUnloadIdleRanges();
void GrFontMeasure(HGrFont font, const char16_t* text, unsigned count, float maxWidth,
                   float height, uint32_t flags, unsigned* charsOut, float* widthOut);
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, unsigned count, float height,
                          const GrVec3& position, const GrRect& clip, uint32_t color,
                          uint32_t flags);
