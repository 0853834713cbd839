// The Direct3D 9 back end: executes the graphics layer's command buffers on a
// Direct3D 9 device (platform/d3d9). One context record per graphics-layer
// device; every call comes from one bound thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/blockpool.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grtexture.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9wnd.h"

// Results the layer's list leaves out.
const unsigned DDI_RESULT_MODE_FAILED = 1;
const unsigned DDI_RESULT_NO_MODE = 6;
const unsigned DDI_RESULT_OUT_OF_VIDEO_MEMORY = 8;

// Commands the layer's list leaves out.
const unsigned DDI_CMD_DESTROY_WINDOW = 2;
const unsigned DDI_CMD_GET_VENDOR = 7;

#pragma pack(push, 4)
struct DdiCmdGetVendor
{
    DdiCmdHeader hdr;
    uint32_t* driverCurrent; // 1 when the driver is not known to be out of date
    uint32_t nameChars;
    char16_t* name;
};
#pragma pack(pop)

// The back end's private window messages, queued as input events.
const unsigned DX9_MSG_DRIVER_ERROR = 0x8000;
const unsigned DX9_MSG_DEVICE_RESET = 0x8001;

// The graphics layer's texture-set bits of a vertex format (GR_FVF_*).
const uint32_t GR_FVF_TEX_MASK = GR_FVF_TEXCOORD_MASK;

// The back end's own vertex-format bits above the texture-set count.
const uint32_t D3DFVF_TANGENT = 0x10000;
const uint32_t D3DFVF_BITANGENT = 0x20000;
const uint32_t D3DFVF_TANGENT_FRAME = 0x40000;
const uint32_t D3DFVF_OWN_MASK = 0x70000;

// devCaps bits.
const uint32_t DX_CAPS_CUBE_MIPMAP = 0x1;
const uint32_t DX_CAPS_ANISOTROPY_4 = 0x2;
const uint32_t DX_CAPS_ANISOTROPY_8 = 0x4;
const uint32_t DX_CAPS_ANISOTROPY_16 = 0x8;
const uint32_t DX_CAPS_TRILINEAR = 0x10;
const uint32_t DX_CAPS_GAMMA = 0x20;
const uint32_t DX_CAPS_HAL = 0x40;
const uint32_t DX_CAPS_HW_RASTER = 0x80;
const uint32_t DX_CAPS_HW_TNL = 0x100;
const uint32_t DX_CAPS_AA_1 = 0x400;
const uint32_t DX_CAPS_AA_2 = 0x800;
const uint32_t DX_CAPS_AA_3 = 0x1000;
const uint32_t DX_CAPS_AA_4 = 0x2000;
const uint32_t DX_CAPS_NONPOW2 = 0x4000;
const uint32_t DX_CAPS_PS_11 = 0x8000;
const uint32_t DX_CAPS_PS_14 = 0x10000;
const uint32_t DX_CAPS_PS_20 = 0x20000;
const uint32_t DX_CAPS_REF = 0x40000;
const uint32_t DX_CAPS_STENCIL = 0x200000;
const uint32_t DX_CAPS_VS_USABLE = 0x400000;
const uint32_t DX_CAPS_VS_11 = 0x800000;
const uint32_t DX_CAPS_ALWAYS = 0x2000000;

// compatFlags bits.
const uint32_t COMPAT_NO_CLIP_PLANES = 0x1;
const uint32_t COMPAT_SWALLOW_SETCURSOR = 0x2;
const uint32_t COMPAT_NO_HAZE = 0x8;
const uint32_t COMPAT_NO_ANISOTROPY = 0x10;
const uint32_t COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40;
const uint32_t COMPAT_NO_LOCK_HINTS = 0x100;
const uint32_t COMPAT_NO_ANTIALIAS = 0x200;
const uint32_t COMPAT_NO_PIXEL_SHADERS = 0x800;
const uint32_t COMPAT_NO_RESET = 0x2000;
const uint32_t COMPAT_WINDOWED_D16 = 0x4000;
const uint32_t COMPAT_NO_VERTEX_SHADERS = 0x10000;
const uint32_t COMPAT_NO_MATRIX_PALETTE = 0x20000;
const uint32_t COMPAT_FORCE_FULLSCREEN = 0x40000;
const uint32_t COMPAT_DRIVER_OUT_OF_DATE = 0x400000;
const uint32_t COMPAT_EMULATE_VERTEX_SHADERS = 0x4000000;
const uint32_t COMPAT_VIDMEM_16MB = 0x8000000;
const uint32_t COMPAT_VIDMEM_64MB = 0x10000000;

// Dirty flags of DDI_CMD_VALIDATE.
const uint32_t DX_UPDATE_RECONFIGURE = 0x2B8D;
const uint32_t DX_UPDATE_BACK_END = 0x80;

// Typed forms of the callback slots the layer has not filled yet; a test or
// a later layer fills them with functions of exactly these types.
typedef unsigned (*DdiGeosetGetIndicesProc)(uint32_t geosetId, const uint16_t** indices,
                                            unsigned* vertexCount);
typedef unsigned (*DdiGeosetGetVerticesProc)(uint32_t geosetId, const void** vertices,
                                             uint32_t* fvf);
typedef uint32_t (*DdiDynamicGetProc)(uint32_t dynamicId);
typedef void (*DdiDynamicFillProc)(unsigned vertexCount, void* vertices, uint32_t fvf,
                                   unsigned indexCount, uint16_t* indices, uint32_t dynamicId,
                                   uint32_t viewId, const float* matrices, uint32_t* software,
                                   uint32_t itemFlags);
typedef void (*DdiFvfComputeDepthsProc)(float* depths, const void* vertices, uint32_t fvf,
                                        unsigned count, const float* planes);
typedef void (*DdiFvfConvertProc)(void* dest, uint32_t destFvf, const void* source,
                                  uint32_t sourceFvf, unsigned count, const float* matrices);
typedef const float* (*DdiTransformGetMatricesProc)(uint32_t modelId, unsigned submodel);
typedef const float* (*DdiTransformGetDepthPlanesProc)(uint32_t viewId, uint32_t modelId,
                                                       unsigned submodel);

#pragma pack(push, 4)
// A geometry draw item inside a draw batch (DDI_CMD_DRAW_STATIC for a geoset,
// DDI_CMD_DRAW_DYNAMIC for dynamic geometry).
struct DxCmdDrawItem
{
    DdiCmdHeader hdr;
    uint32_t modelId;
    uint32_t submodel;
    uint32_t geometryId;
    uint32_t viewId;
    uint32_t flags;
    uint32_t color;
    uint32_t orderGroup;
    uint32_t lightMask;
    const float* overrides;
    uint32_t overrideCount;
};
#pragma pack(pop)

#pragma pack(push, 4)
// Inside a batch: the shader of the items that follow (DDI_CMD_SET_MATERIAL).
struct DxCmdDrawShader
{
    DdiCmdHeader hdr;
    uint32_t shaderId;
    uint32_t flags;
};

// Inside a batch: the material (texture layers) of the items that follow
// (DDI_CMD_SET_COLLAGE).
struct DxCmdDrawMaterial
{
    DdiCmdHeader hdr;
    uint32_t materialId;
    float parameter;
};

// DDI_CMD_SET_LIGHT: colours in blue, green, red order.
struct DxCmdSetLight
{
    DdiCmdHeader hdr;
    uint32_t slot;
    uint32_t type;
    float diffuse[3];
    float ambient[3];
    float position[3];
    float unused;
    float range;
};

#pragma pack(pop)
static_assert(sizeof(DxCmdDrawShader) == 16);
static_assert(sizeof(DxCmdDrawMaterial) == 16);
static_assert(sizeof(DxCmdSetLight) == 60);

// The model's matrices for a submodel: `count` 3 x 4 matrices of 12 floats.
typedef const float* (*DdiModelGetMatricesProc)(uint32_t modelId, unsigned submodel,
                                                unsigned* count);
// The 2 x 2 perturbation matrices (4 floats each) of a model's texture
// transforms; ids of -1 are skipped.
typedef void (*DdiModelGetPerturbationsProc)(uint32_t modelId, unsigned count, const uint32_t* ids,
                                             float* out);
// The model's texture transforms as 4 x 4 matrices, arranged for 2D or 3D
// coordinates.
typedef void (*DdiModelGetTexMatricesProc)(uint32_t modelId, unsigned count, const uint32_t* ids,
                                           const uint32_t* threeD, float* out);

// Triangle sort keys of a draw item's flags.
const uint32_t DX_ITEM_SORT_MIN = 0x20000;
const uint32_t DX_ITEM_SORT_SUM = 0x40000;
const uint32_t DX_ITEM_SORT_MAX = 0x80000;
const uint32_t DX_ITEM_SORT_MASK = 0xE0000;

namespace IDx9 {

struct DxAdapterInfo
{
    uint32_t ordinal;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t devCaps;
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t maxClipPlanes;
    uint32_t vsConstants;
    uint32_t vsSecond;
    uint32_t nonMaskableAa;
    const uint32_t* aaQualityTable;
    uint32_t classValues[2];
    uint32_t pixelShaderVersion;
    uint32_t textureStages;
    char16_t vendorName[32];
    uint32_t vertexShaderVersion;
    uint32_t videoMemory;
};

struct DxBufferAllocator;
struct DxBufferAlloc;

struct DxGeosetIb
{
    DxBufferAlloc* index;
    uint32_t vertexCount;
};

struct DxGeosetVb
{
    DxBufferAlloc* vertex;
    uint32_t fvf;
    uint32_t software;
};

struct DxLight
{
    uint32_t type;
    float position[3]; // the direction of a directional light
    float diffuse[4];  // red, green, blue, 0
    float ambient[4];
    float invRange; // 32 / range
    float range;    // at most 1e19
};

// What the draw code keeps set between items and batches; every value is
// compared before the device is called.
struct DxDrawState
{
    ID3d9VertexBuffer* vertexBuffer;
    uint32_t stride;
    ID3d9IndexBuffer* indexBuffer;
    uint32_t fvf; // 0: nothing bound yet
    float camera[4];
    const DxCmdDrawMaterial* material;
    uint32_t colorWrite;
    uint32_t textureFactor;
    uint32_t depthBias;
    uint32_t depthFunc;
    uint32_t depthWrite;
    uint32_t depthTest;
    uint32_t viewId;
    const DxCmdDrawItem* item;
    float ambient[4];
    unsigned dirCount;
    unsigned dirSlots[8];
    unsigned pointCount;
    unsigned pointSlots[8];
    uint32_t fogFlags;
    float projection[4][4];
    float view[4][4];
    float viewProj[4][4];
    unsigned pass;
    const DxCmdDrawShader* shader;
    unsigned samplerCount;
    unsigned texCoordCount;
    uint32_t registers[54];
};

struct DxShaderCache;
struct DxContext;
class DxShader;
struct DxPerfHud;
struct DxPerfItem;

// A texture of the layer held on the device (dx9tex.cpp).
struct DxTexture
{
    ID3d9BaseTexture* texture = nullptr;
    ID3d9Texture* texture2d = nullptr; // the same object for a 2D texture
    ID3d9CubeTexture* cube = nullptr;
    ID3d9Texture* m_bufferStaging = nullptr; // reads a render target back
    DxContext* m_context = nullptr;
    float distance;
    uint32_t pool = 1; // 1 managed, 0 default (render targets)
    uint32_t width = 0, height = 0;
    uint32_t flags = 0;
    uint32_t m_format = 23;
    uint32_t bits = 0;
    uint32_t lastUsedFrame = 0;
    uint32_t levelCount = 0;
    uint32_t lod = 0;
    uint32_t m_textureId = 0;
    uint32_t m_type = 0;
    uint32_t byteSize = 0;
    TLink<DxTexture> m_link;
};

struct DxDeclEntry
{
    uint32_t fvf;
    ID3d9VertexDeclaration* decl;
    CHashLink hashLink;
    bool operator==(uint32_t key) const { return fvf == key; }
};

struct DxDisplayMode
{
    uint32_t width, height, refreshRate, format;
};

struct DxContext
{
    uint32_t clipPlanes;
    uint32_t deviceIndex;
    uint32_t depthDisabled;
    DxAdapterInfo adapter;
    ID3d9Device* device;
    uint32_t devLost;
    uint32_t drawInBatch;
    uint32_t devInternalError;
    uint32_t frameNumber;
    uint32_t textureBudget;
    uint32_t textureBytesFrame;
    uint32_t inScene;
    uint32_t boneMatrixCount;
    uint32_t multisampleQuality;
    uint32_t multisampleType;
    uint32_t techniqueLevel;
    uint32_t softwareVertexProcessing;
    uint32_t stencilPresent;
    uint32_t trilinear;
    uint32_t textureDetail;
    DxBufferAllocator* bufferAllocator;
    TArray<DxGeosetIb> geosetIb;
    TArray<DxGeosetVb> geosetVb;
    ID3d9Surface* backBuffer;
    D3d9SurfaceDesc backBufferDesc;
    TArray<float> clipPlaneArray; // four floats a plane
    uint32_t frustumId;
    D3d9Cursor cursor;
    int32_t cursorHotX, cursorHotY;
    uint32_t cursorTexture;
    uint32_t depthFormat;
    DxDisplayMode desktopMode;
    D3d9Rect workArea;
    DxDisplayMode deviceMode;
    uint64_t lastPresentTime;
    uint32_t minFramePeriod;
    uint32_t devMode;
    D3d9Rect backBufferRect;
    D3d9Rect frameMargins;
    uint32_t devRenderTarget;
    float viewport[4];
    D3d9Monitor monitor;
    D3d9Window devWindow;
    uint32_t pendingFlags;
    uint32_t ambient;
    DxDrawState drawState;
    THashTable<DxDeclEntry, uint32_t>* declCache;
    uint32_t dialogBoxMode;
    uint32_t gammaSet;
    // State caches of the state lists (dx9shader.cpp).
    uint32_t renderStateMask[2] = {};
    uint32_t renderStates[64] = {};
    uint32_t samplerStateMask[7] = {};
    uint32_t samplerStates[7][32] = {};
    uint32_t stageStateMask[7] = {};
    uint32_t stageStates[7][32] = {};
    uint32_t pixelShaderBound = 0;
    float vsConstants[53][4] = {};
    float psConstants[8][4] = {};
    DxShaderCache* shaderCache = nullptr;
    // Shader objects by shader id (dx9shader.cpp).
    TArray<DxShader*> shaderArray;
    ID3d9VertexShader* vertexShader = nullptr;
    ID3d9PixelShader* pixelShader = nullptr;
    // Fog, haze and lights (dx9frame.cpp, dx9draw.cpp).
    float fogColor[4] = {};
    uint32_t fogColorWord = 0;
    uint32_t fogEnabled = 0;
    float fogParams[4] = {};
    float hazeParams[4] = {};
    uint32_t hazeEnabled = 0;
    DxLight lights[32] = {};
    // Textures (dx9tex.cpp).
    TArray<DxTexture*> texArray;
    LIST_DECLARE(DxTexture, m_link) texList; // least recently used first
    uint32_t texSupportedFormats = 0;
    uint32_t texSupportedRenderTargets = 0;
    uint32_t globalLod = 0;
    uint32_t reducedCount = 0;
    uint32_t lastOverBudgetFrame = 0;
    unsigned boundSamplers = 0;
    uint32_t boundTextures[7] = {};
    // Render targets and read-back (dx9frame.cpp); `backBuffer` is the held
    // back-buffer surface.
    ID3d9Surface* savedDepth = nullptr;
    ID3d9Surface* extraDepth = nullptr;
    uint32_t extraDepthWidth = 0, extraDepthHeight = 0;
    ID3d9Surface* readBack = nullptr;
    uint32_t readBackWidth = 0, readBackHeight = 0, readBackFormat = 0;
    DxPerfHud* perfHud = nullptr;
};

// ---- executor (dx9ddi.cpp)
const DdiCallbacks& DxCallbacks();
// The context of a device index, or null.
DxContext* DxContextGet(uint32_t deviceIndex);
unsigned DxContextCount();

// Accessors for the frame, texture and draw code.
uint32_t IDxDeviceGetRenderTarget(const DxContext* context);
uint32_t IDxDeviceGetDisplayFormat(const DxContext* context);
uint32_t IDxDeviceGetFrustumId(const DxContext* context);

// ---- binding and failed calls (dx9bind.cpp)
ID3d9* IDxBindGetDirect3D();
bool IDxBindAcquire();
void IDxBindRelease();
unsigned IDxBindRefCount();
[[noreturn]] void IDxCheckResultFail(D3d9Result result, const char* path, unsigned line);
#define DX_CHECK(call)                                                                             \
    do {                                                                                           \
        D3d9Result dxCheckResult_ = (call);                                                        \
        if (D3d9Failed(dxCheckResult_))                                                            \
            IDx9::IDxCheckResultFail(dxCheckResult_, __FILE__, __LINE__);                          \
    } while (0)

// ---- adapters (dx9enum.cpp) and compatibility rules (dx9compat.cpp)
void IDxEnumAdapters(ID3d9* d3d);
void IDxEnumFree();
// The video memory figure: forced by the compatibility bits, else the display
// memory, else the memory available to 3D surfaces, else 0.
uint32_t IDxEnumQueryVideoMemory(ID3d9* d3d, uint32_t compatFlags);
unsigned IDxEnumCount();
bool IDxEnumCopyAdapter(unsigned index, DxAdapterInfo* dest);
const DxAdapterInfo* IDxEnumGetAdapter(unsigned index);
// Fills ordinal-independent rule results: compatFlags, class values, vendor
// name, device and vendor ids.
void IDxCompatApplyRules(ID3d9* d3d, DxAdapterInfo* info, uint32_t osVersion);
unsigned IDxCompatOsClass(uint32_t version);
void IDxCompatClassify(uint32_t vendorId, uint32_t deviceId, unsigned* vendorClass,
                       unsigned* deviceClass);
uint32_t IDxCompatRuleFlags(unsigned vendorClass, unsigned deviceClass, unsigned osClass,
                            uint64_t driverVersion);
unsigned DxCmdGetAdapter(const DdiCmdGetAdapter& cmd);
unsigned DxCmdEnumModes(const DdiCmdEnumModes& cmd);
unsigned DxCmdGetVendor(DxContext* context, const DdiCmdGetVendor& cmd);

// ---- device creation, reset and loss (dx9dev.cpp)
unsigned DxCmdCreateDevice(DxContext* context, const DdiCmdCreateDevice& cmd);
void DxCmdDestroyDevice(DxContext* context);
unsigned DxCmdDestroyWindow(DxContext* context);
unsigned DxCmdValidate(DxContext* context, const DdiCmdValidate& cmd);
unsigned DxCmdReset(DxContext* context);
unsigned DxCmdDisableCaps(DxContext* context, const DdiCmdDisableCaps& cmd);
unsigned DxCmdGetWindow(DxContext* context, const DdiCmdGetWindow& cmd);
// 0 when a scene is open or was begun, DDI_RESULT_DEVICE_LOST otherwise.
unsigned IDxDeviceBeginScene(DxContext* context);
void IDxDeviceEndScene(DxContext* context);
bool IDxDeviceModeUpdate(DxContext* context, uint32_t flags);
bool IDxDeviceReset(DxContext* context);
void IDxDeviceReleaseResources(DxContext* context, bool shaders);
void IDxDeviceReleaseSurfaces(DxContext* context, bool device);
void IDxDeviceRaiseInternalError(DxContext* context);
bool IDxDeviceGetMetric(DxContext* context, unsigned metric, uint32_t* value);
void IDxDeviceSetMetricAllModes(DxContext* context, unsigned metric, uint32_t value);
intptr_t IDxDeviceWindowProc(D3d9Window window, unsigned msg, uintptr_t wParam, intptr_t lParam);
int IDxDeviceWindowCount();
bool IDxDeviceIsUpdating();
void IDxDeviceComputeGammaRamp(uint32_t gammaMetric, D3d9GammaRamp* ramp);

// ---- frame commands the lost-device protocol runs through (dx9frame.cpp)
unsigned DxCmdClear(DxContext* context, const DdiCmdClear& cmd);
unsigned DxCmdPresent(DxContext* context, const DdiCmdPresent& cmd);
unsigned DxCmdSetClipPlanes(DxContext* context, const DdiCmdSetClipRects& cmd);
unsigned DxCmdSetViewport(DxContext* context, const DdiCmdSetViewport& cmd);
unsigned DxCmdSetFog(DxContext* context, const DdiCmdSetFog& cmd);
unsigned DxCmdSetHaze(DxContext* context, const DdiCmdSetFogRange& cmd);
unsigned DxCmdCopyBackBuffer(DxContext* context, const DdiCmdCopyBackBuffer& cmd);
unsigned DxCmdReadBack(DxContext* context, const DdiCmdReadBack& cmd);
unsigned DxCmdSetRenderTarget(DxContext* context, const DdiCmdSetRenderTarget& cmd);
unsigned DxCmdSetCursor(DxContext* context, const DdiCmdSetCursor& cmd);
unsigned DxCmdIme(DxContext* context, const DdiCmdIme& cmd);
// Makes the device window's cursor from the cursor texture (hidden without
// one); also run by the mode update.
void IDxFrameRebuildCursor(DxContext* context);
// Sets the context's clip planes on the device, carried by `matrix` when
// given; 7 when the device refused one.
unsigned IDxFrameApplyClipPlanes(DxContext* context, const float (*matrix)[4]);
void IDxFrameSetFrustum(DxContext* context, uint32_t frustumId, const float (*matrix)[4]);
unsigned IDxFrameApplyViewport(DxContext* context);
// Once per process: the adapter's section of every later crash report.
void IDxFrameWriteCrashSection(DxContext* context);

// ---- draw batches (dx9draw.cpp)
// 4 x 4 matrices, row-major, vectors as rows.
void IDxMatrixMultiply(const float a[4][4], const float b[4][4], float out[4][4]);
void IDxMatrixTranspose(const float m[4][4], float out[4][4]);
// The inverse by cofactors; a matrix whose determinant is within 1e-8 of
// zero gives the zero matrix. Mirroring matrices (negative determinants)
// invert like any other.
void IDxMatrixInvert(const float m[4][4], float out[4][4]);
unsigned DxCmdDrawBatch(DxContext* context, const DdiCmdDrawBatch& cmd);
void IDxDrawResetState(DxContext* context);
void IDxDrawForgetFormat(DxContext* context);
unsigned IDxDrawSetLight(DxContext* context, const DxCmdSetLight& cmd);
// Vertex-shader registers below 53 are cached: a register whose values match
// is not sent again. `word` is register | count << 16.
void IDxDrawSetVsConstant(DxContext* context, unsigned reg, const float value[4]);
void IDxDrawSetVsConstants(DxContext* context, uint32_t word, const float* values);
void IDxDrawSetPsConstant(DxContext* context, unsigned reg, const float value[4]);

// ---- textures (dx9tex.cpp)

uint32_t IDxTextureD3dFormat(uint32_t grFormat); // D3D9_FMT_UNKNOWN when none
unsigned IDxFormatBits(uint32_t d3dFormat);
void IDxTextureCheckFormats(DxContext* context);
// The texture object of an id, created and filled on first use.
DxTexture* IDxTextureGet(DxContext* context, uint32_t textureId);
void IDxTextureBindSamplers(DxContext* context, unsigned count, const uint32_t* ids,
                            float priority);
void IDxTextureUnbindAll(DxContext* context);
unsigned IDxTexturePreload(DxContext* context, const DdiCmdPreloadTextures& cmd);
unsigned IDxTextureUpdateRect(DxContext* context, const DdiCmdUpdateTexture& cmd);
void IDxTextureFree(DxContext* context, uint32_t textureId);
bool IDxTextureGetDims(DxContext* context, uint32_t textureId, uint32_t* width, uint32_t* height);
void IDxTextureBudget(DxContext* context, uint32_t otherBytes);
// The level-0 surface of a texture (for a read-back of a render target, a
// system-memory copy of it) with its format and size: DDI_RESULT_OK, or
// DDI_RESULT_UNSUPPORTED (not a render target when one is required, or the
// copy is not available), DDI_RESULT_OUT_OF_VIDEO_MEMORY, lost or driver
// failure with a null surface.
unsigned IDxTextureGetSurface(DxContext* context, uint32_t textureId, bool readBack,
                              bool renderTargetRequired, uint32_t* format, uint32_t* width,
                              uint32_t* height, ID3d9Surface** surface);
void IDxTextureSetGlobalLod(DxContext* context, uint32_t lod);
// Before a reset (render targets only) or at destruction (everything).
void IDxTextureReleaseAll(DxContext* context, bool all);
void IDxTextureRecreate(DxContext* context);

// ---- performance overlay (dx9perfhud.cpp)
DxPerfHud* IDxPerfHudCreate(ID3d9Device* device);
void IDxPerfHudDestroy(DxPerfHud* hud);
void IDxPerfHudEnable(DxPerfHud* hud, bool enable);
unsigned IDxPerfHudGraph(DxContext* context, const DdiCmdDrawPerfGraph& cmd);
void IDxPerfHudFree(DxContext* context, uint32_t graphId);
// Tab (backwards with Shift): the next or previous existing graph.
void IDxPerfHudSelect(DxPerfHud* hud, bool backwards);
// A typed digit or letter flips a toggle of the shown graph.
void IDxPerfHudToggle(DxPerfHud* hud, unsigned character);
void IDxPerfHudDraw(DxPerfHud* hud, ID3d9Device* device);
// A graph's rectangle (left, top, right, bottom), its vertices a series and
// the first vertex's height: false when the graph has no item.
bool IDxPerfHudGetRect(DxPerfHud* hud, uint32_t graphId, float rect[4], unsigned* perSeries,
                       float* firstY);
// The graph shown (0 before the first selection).
uint32_t IDxPerfHudGetCurrent(const DxPerfHud* hud);
unsigned DxCmdPerfHud(DxContext* context, const DdiCmdSetDebug& cmd);

// ---- vertex formats (dx9fvf.cpp)
uint32_t IDxFvfFromGr(uint32_t grFvf);
unsigned IDxFvfVertexSize(uint32_t grFvf);
void IDxFvfSet(DxContext* context, uint32_t fvf);
ID3d9VertexDeclaration* IDxFvfBuildDeclaration(DxContext* context, uint32_t fvf);
void IDxFvfFreeDeclarations(DxContext* context);

// ---- vertex and index buffers (dx9buffer.cpp)
const uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
const uint32_t BUFFER_GUARD_FREED = 0xDEADBEEF;
const uint32_t BUFFER_SHARED_SIZE = 0x40000;
const uint32_t BUFFER_IDLE_FRAMES = 600;

struct DxBuffer;

struct DxBufferAlloc
{
    DxBufferAlloc* ringNext;
    DxBufferAlloc* ringPrev;
    DxBuffer* buffer;
    uint32_t fvf;
    uint32_t guardValue;
    uint32_t offset;
    uint32_t size;
    uint32_t stride;
    uint32_t used;
    TLink<DxBufferAlloc> releaseLink;
    TLink<DxBufferAlloc> allLink;
};

struct DxBuffer
{
    ID3d9IndexBuffer* index;
    ID3d9VertexBuffer* vertex;
    uint32_t appendPos;
    uint32_t bytesInUse;
    uint32_t temporary;
    TLink<DxBuffer> allLink;
    TLink<DxBuffer> classLink;
    uint32_t lastBoundFrame;
    uint32_t lastLockedFrame;
    uint32_t capacity;
    DxBufferAlloc ring; // head of the allocation ring; its `buffer` is this buffer
};

struct DxBufferAllocator
{
    DxBufferAllocator();
    ~DxBufferAllocator();

    DxBufferAlloc* Alloc(DxContext* context, bool isVertex, uint32_t stride, uint32_t count,
                         bool temporary);
    DxBuffer* CreateBuffer(DxContext* context, bool isVertex, uint32_t capacity, bool temporary);
    void DestroyBuffer(DxBuffer* buffer);
    void* Lock(DxContext* context, DxBufferAlloc* alloc);
    void Unlock(DxBufferAlloc* alloc);
    void Touch(DxBufferAlloc* alloc);
    void QueueFree(DxBufferAlloc* alloc);
    void Tick();

    LIST_DECLARE(DxBufferAlloc, allLink) allAllocs;
    LIST_DECLARE(DxBuffer, allLink) allBuffers;
    LIST_DECLARE(DxBuffer, classLink)
    classLists[4]; // shared ib, dedicated ib, shared vb, dedicated vb
    LIST_DECLARE(DxBufferAlloc, releaseLink) releaseList;
    uint32_t frameCounter = 1;
    CBlockPool pool;
};

const unsigned DX_BUFFER_LIST_SHARED_IB = 0;
const unsigned DX_BUFFER_LIST_DEDICATED_IB = 1;
const unsigned DX_BUFFER_LIST_SHARED_VB = 2;
const unsigned DX_BUFFER_LIST_DEDICATED_VB = 3;

struct DxBufferPrepared
{
    uint32_t software;
    uint32_t fvf;
    DxBufferAlloc* vertex;
    DxBufferAlloc* index;
    uint32_t vertexCount;
};

void IDxBufferPrepareGeoset(DxContext* context, uint32_t drawFlags, const DxCmdDrawItem& item,
                            DxBufferPrepared* out);
void IDxBufferPrepareDynamic(DxContext* context, const DxCmdDrawItem& item, DxBufferPrepared* out);
void IDxBufferSetStreamSource(DxContext* context, DxDrawState* state, DxBufferAlloc* alloc);
void IDxBufferSetIndices(DxContext* context, DxDrawState* state, DxBufferAlloc* alloc);
void IDxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count);
uint32_t IDxBufferGetFvf(const DxBufferAlloc* alloc);
void IDxBufferFreeGeosetIndices(DxContext* context, uint32_t geosetId);
void IDxBufferFreeGeosetVertices(DxContext* context, uint32_t geosetId);
void IDxBufferTick(DxContext* context);
void IDxBufferDestroyAllocator(DxContext* context);
void IDxBufferSortTriangles(uint32_t geosetId, uint32_t viewId, uint32_t modelId, unsigned submodel,
                            uint32_t flags, unsigned vertexCount, unsigned indexCount,
                            uint16_t* indices);

// ---- vertex shader generator
// Engine constant slots of generated vertex shaders (ids 54 and up are
// material constants).
enum DxShaderSlot : unsigned
{
    DX_SLOT_PROJECTION = 0,
    DX_SLOT_VIEW = 1,
    DX_SLOT_VIEW_PROJ = 2,
    DX_SLOT_WORLD = 3,
    DX_SLOT_WORLD_VIEW = 4,
    DX_SLOT_WORLD_VIEW_PROJ = 5,
    DX_SLOT_LIGHT_AMBIENT = 6,
    DX_SLOT_LIGHT_DIR_DIFFUSE0 = 7,
    DX_SLOT_LIGHT_DIR_DIR0 = 15,
    DX_SLOT_LIGHT_PT_DIFFUSE0 = 23,
    DX_SLOT_LIGHT_PT_POS0 = 31,
    DX_SLOT_TEX_TRANS0 = 39,
    DX_SLOT_CAMERA_POSITION = 47,
    DX_SLOT_MODEL_COLOR = 48,
    DX_SLOT_TIME = 49,
    DX_SLOT_HAZE_COLOR = 50,
    DX_SLOT_HAZE_HEIGHT = 51,
    DX_SLOT_HAZE_PARAMS = 52,
    DX_SLOT_BONES = 53,
    DX_SLOT_ENGINE_COUNT = 54,
};

// Lighting word of a generator key.
const uint32_t DX_LIGHT_DIR_COUNT_MASK = 0x7;
const uint32_t DX_LIGHT_PT_COUNT_SHIFT = 3;
const uint32_t DX_LIGHT_HAZE_SHIFT = 6;
const uint32_t DX_LIGHT_DIFFUSE = 0x100;
const uint32_t DX_LIGHT_DUAL = 0x200;
const uint32_t DX_LIGHT_EYE_FACING = 0x400;
const uint32_t DX_LIGHT_WRAPPED = 0x800;
const uint32_t DX_LIGHT_HALVED = 0x1000;

// Texture-coordinate generation entries.
const uint32_t DX_TEXGEN_BLANK = 0xFFFFFFFF;
const uint32_t DX_TEXGEN_WRITE4 = 0x100;
const uint32_t DX_TEXGEN_WRITE3 = 0x200;
const uint32_t DX_TEXGEN_SPHERE = 0x400;
const uint32_t DX_TEXGEN_REFLECT = 0x2000;
const uint32_t DX_TEXGEN_TRANSFORM2 = 0x8000;
const uint32_t DX_TEXGEN_TRANSFORM3 = 0x10000;
const uint32_t DX_TEXGEN_COLOR = 0x20000;
const uint32_t DX_TEXGEN_SWAP_XW = 0x40000;

const unsigned CONST_FLOAT_OFFSET = 512;
const unsigned SHADER_MAX_VS_CONST = 53;

// Writes the vs_1_1 program of one key into `tokens` (emptied first) and
// appends (slot id, register | size << 16) pairs to `layout`. False when the
// program cannot be placed: a skinned program whose literal registers would
// reach the bone palette at c53.
bool IDxShaderGenBuild(TArray<uint32_t>* tokens, TArray<uint32_t>* layout, uint32_t lighting,
                       uint32_t fvf, unsigned texGenCount, const uint32_t* texGen,
                       unsigned boneCount);

// ---- vertex shader cache and shader data registry
struct DxShaderCache;
const uint32_t DX_NO_DATA_ID = 0xFFFFFFFF;

// A compiled shader record as material data carries it (offsets are signed
// byte distances from the offset field itself). The bytes are checked by the
// material code before a record is registered.
struct DxShaderRecordView
{
    const uint32_t* tokens;
    uint32_t tokenCount;
    uint32_t constCount;
    const uint32_t* constRegs; // register | count << 16
    const char* const* constNames;
};

DxShaderCache* IDxShaderCacheCreate(ID3d9Device* device);
// Releases every shader; null does nothing.
void IDxShaderCacheDestroy(DxShaderCache* cache);
// Registers a record (or finds an equal one) and adds a reference: its data id.
uint32_t IDxShaderCacheAddData(DxShaderCache* cache, const DxShaderRecordView& record);
void IDxShaderCacheReleaseData(DxShaderCache* cache, uint32_t dataId);
// Registered data ids (for tests): the data count, and whether an id is live.
unsigned IDxShaderCacheDataCount(const DxShaderCache* cache);
// The vertex shader of a key, made on first request: a material's own
// (`dataId` names its record) or a generated one (`dataId` DX_NO_DATA_ID).
// When the device refuses a generated program the key is reduced (point
// lights, then directional lights, then haze) until one is accepted; null
// when even the fully reduced program is refused, or when the device refuses
// a material's program. `layout` receives the shader's constant layout
// (slot id, register | count << 16 pairs).
ID3d9VertexShader* IDxShaderCacheGetVertexShader(DxShaderCache* cache,
                                                 const TArray<uint32_t>** layout, uint32_t dataId,
                                                 uint32_t lighting, uint32_t fvf,
                                                 unsigned texGenCount, const uint32_t* texGen,
                                                 unsigned boneCount);
// The pixel shader of a registered record, made on first request; null when
// the device refuses it.
ID3d9PixelShader* IDxShaderCacheGetPixelShader(DxShaderCache* cache,
                                               const TArray<uint32_t>** layout, uint32_t dataId);

// ---- state lists (dx9shader.cpp)
const unsigned SHADER_RS_COUNT = 64;
const unsigned SHADER_SAMPLER_STATE_COUNT = 32;
const unsigned SHADER_TSS_COUNT = 32;
const unsigned SHADER_MAX_STAGES = 7;
const uint32_t NODEF = 0xFFFFFFFF;
const unsigned DX_SLOT_NONE = 54;

// Lists: render states = two masks (states 0-31, 32-63) then one value per
// set bit, lowest first; sampler and stage states = one mask then the
// values. States a list no longer names go back to their defaults; states
// whose cached value already matches are not sent.
void IDxShaderApplyRenderStates(DxContext* context, unsigned count, const uint32_t* list);
void IDxShaderApplySamplerStates(DxContext* context, unsigned stage, unsigned count,
                                 const uint32_t* list);
void IDxShaderApplyStageStates(DxContext* context, unsigned stage, unsigned count,
                               const uint32_t* list);
void IDxShaderSetRenderState(DxContext* context, unsigned renderState, uint32_t value);
uint32_t IDxShaderGetRenderStateDefault(unsigned index);
uint32_t IDxShaderGetSamplerStateDefault(unsigned index);
uint32_t IDxShaderGetStageStateDefault(unsigned stage, unsigned index);
// After device creation and each reset: empty caches, device defaults and
// zeroed constant blocks.
void IDxShaderResetState(DxContext* context);
// Plain alpha-blended, point-sampled, textured state for overlays.
void IDxShaderSetOverlayState(DxContext* context);
// The engine constant slot of a name, or DX_SLOT_NONE.
unsigned IDxShaderFindConstant(const char* name);

// ---- shader objects (dx9shader.cpp, dx9shaderstage.cpp, dx9shaderbinary.cpp)
const unsigned SHADER_MAX_PASSES = 8;

// Pass flags read by the draw code.
const uint32_t DX_PASS_NO_COLOR = 0x4;
const uint32_t DX_PASS_ALPHA_ONLY = 0x8;
const uint32_t DX_PASS_DEPTH_LESSEQUAL = 0x10;
const uint32_t DX_PASS_NO_DEPTH_TEST = 0x20;
const uint32_t DX_PASS_NO_DEPTH_WRITE = 0x40;
const uint32_t DX_PASS_BUMP_MATRICES = 0x400;
const uint32_t DX_PASS_TEX_TRANSFORMS = 0x800;

// What applying a pass tells the draw code.
struct DxPassOut
{
    const TArray<uint32_t>* psConstants; // (slot, register) pairs, or null
    unsigned samplerCount;
    const int32_t* samplerLayers; // material layer of each sampler, -1 none
    unsigned texCoordCount;
    const uint32_t* texGen;     // generation entry of each coordinate set
    const uint32_t* transforms; // texture transform of each set, -1 none
    uint32_t passFlags;
};

class DxShader
{
  public:
    virtual ~DxShader() = default;
    // 1 when the pass was applied, 0 when there is no such pass.
    virtual unsigned ApplyPass(unsigned pass, DxPassOut* out) = 0;
    virtual unsigned GetPassCount() = 0;
    // The vertex shader key fields of a pass: data id (DX_NO_DATA_ID for a
    // generated shader), lighting flags and coordinate generation entries.
    virtual void GetPassInfo(unsigned pass, uint32_t* dataId, uint32_t* lighting,
                             unsigned* texCoordCount, const uint32_t** texGen) = 0;
    virtual bool IsUsable() = 0;
};

// The shader object of an id, made on first use: the material's compiled
// technique when it has a usable one, else the stage shader.
DxShader* IDxShaderGet(DxContext* context, uint32_t shaderId);
DxShader* IDxShaderStageCreate(DxContext* context, uint32_t shaderId);
// Null when the material's data has no technique this device can run.
DxShader* IDxShaderBinaryCreate(DxContext* context, uint32_t shaderId);
// 0 when the shader has no passes; else the shader's ApplyPass, with `last`
// set on its last pass.
unsigned IDxShaderApplyPass(DxContext* context, uint32_t shaderId, unsigned pass, DxPassOut* out,
                            bool* last);
// Binds the vertex shader and layout of a pass and uploads the material
// constants it uses; `registers` receives the register word of every
// engine constant slot (DDI_INVALID_ID when unused). False when no program
// could be made for the pass: the item is not drawn.
bool IDxShaderBindVertexShader(DxContext* context, uint32_t shaderId, uint32_t itemFlags,
                               unsigned pass, uint32_t fvf, unsigned dirLights,
                               unsigned pointLights, const float* overrides, unsigned overrideCount,
                               uint32_t registers[DX_SLOT_ENGINE_COUNT]);
unsigned IDxShaderValidate(DxContext* context, uint32_t shaderId);
void IDxShaderFree(DxContext* context, uint32_t shaderId);
// Every shader object, then the vertex shader cache.
void IDxShaderDestroyAll(DxContext* context);
// Binds a pixel shader (or none) when it differs from the bound one.
void IDxShaderSetPixelShader(DxContext* context, ID3d9PixelShader* shader);
// One material constant: the item's override record {id, four floats} of
// that index (records sorted by index), else the device's constant; false
// when neither has it.
bool IDxShaderFindMaterialConstant(DxContext* context, unsigned index, const float* overrides,
                                   unsigned overrideCount, float value[4]);

} // namespace IDx9

// ---- the back end's entries
// Runs a command buffer for a device; the result of the last record, with
// lost-device and driver-error results turned into success.
unsigned IDx9DdiExecute(uint32_t deviceIndex, uint32_t byteCount, const void* commands);
// Runs one record; `advance` receives the bytes to the next record.
unsigned IDx9DdiDispatch(uint32_t deviceIndex, IDx9::DxContext* context, const DdiCmdHeader* record,
                         uint32_t* advance);
// Makes this back end the graphics layer's hardware back end.
void Dx9Install();
