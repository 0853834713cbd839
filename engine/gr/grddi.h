// The interface between the graphics layer and its back ends. The layer writes
// command records into a device's three queues and hands each queue to the
// back end's entry in one call; the back end executes the records and reads the
// objects they name by id through the layer's table of callbacks.
//
// A command record is a run of 32-bit words: word 0 is the record's size in
// bytes, word 1 its type, then its fields. Fields that hold addresses take two
// words (a 64-bit value); nothing of a command is ever written to a file or the
// wire. Records follow each other with 4-byte alignment only, so the record
// structures below are packed to 4 bytes.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Ids

const unsigned DDI_IDS = 11;
const unsigned DDI_ID_COLLAGE = 0;
const unsigned DDI_ID_DEVICE = 1;
const unsigned DDI_ID_DYNAMIC = 2;
const unsigned DDI_ID_TRANSFORM_STATE = 3;
const unsigned DDI_ID_GEOSET = 4;
const unsigned DDI_ID_MODEL = 5;
const unsigned DDI_ID_PERF_GRAPH = 6;
const unsigned DDI_ID_SHADER = 7;
const unsigned DDI_ID_PIXEL_PROGRAM = 8;
const unsigned DDI_ID_VERTEX_PROGRAM = 9;
const unsigned DDI_ID_TEXTURE = 10;

const uint32_t DDI_INVALID_ID = uint32_t(-1);

// ---------------------------------------------------------------------------
// Result codes of a back end

const unsigned DDI_RESULT_OK = 0;
const unsigned DDI_RESULT_DEVICE_LOST = 2;
const unsigned DDI_RESULT_DRIVER_FAILURE = 3;
const unsigned DDI_RESULT_NO_DEVICE = 4;
const unsigned DDI_RESULT_NO_DIRECT3D = 5;
const unsigned DDI_RESULT_UNSUPPORTED = 7;
const unsigned DDI_RESULT_FAILURE = 9;

// ---------------------------------------------------------------------------
// Queues and command types

const unsigned GR_QUEUES = 3;
const unsigned GR_QUEUE_RELEASE = 0;
const unsigned GR_QUEUE_RESOURCE = 1;
const unsigned GR_QUEUE_FRAME = 2;

const unsigned DDI_CMD_CLEAR = 0;
const unsigned DDI_CMD_SET_CLIP_RECTS = 1;
const unsigned DDI_CMD_COPY_BACK_BUFFER = 3;
const unsigned DDI_CMD_SET_CURSOR = 4;
const unsigned DDI_CMD_DESTROY_DEVICE = 5;
const unsigned DDI_CMD_DISABLE_CAPS = 6;
const unsigned DDI_CMD_GET_WINDOW = 8;
const unsigned DDI_CMD_SET_FOG = 9;
const unsigned DDI_CMD_SET_FOG_RANGE = 10;
const unsigned DDI_CMD_IME = 11;
const unsigned DDI_CMD_CREATE_DEVICE = 12;
const unsigned DDI_CMD_END_SCENE = 13;
const unsigned DDI_CMD_SET_DEBUG = 14;
const unsigned DDI_CMD_PRESENT = 15;
const unsigned DDI_CMD_READ_BACK = 16;
const unsigned DDI_CMD_VALIDATE = 17;
const unsigned DDI_CMD_SET_RENDER_TARGET = 18;
const unsigned DDI_CMD_SET_VIEWPORT = 20;
const unsigned DDI_CMD_DRAW_BATCH = 21;
const unsigned DDI_CMD_SET_COLLAGE = 22;
const unsigned DDI_CMD_DRAW_DYNAMIC = 23;
const unsigned DDI_CMD_DRAW_STATIC = 24;
const unsigned DDI_CMD_SET_MATERIAL = 25;
const unsigned DDI_CMD_GET_ADAPTER = 26;
const unsigned DDI_CMD_ENUM_MODES = 27;
const unsigned DDI_CMD_FREE_ID = 28;
const unsigned DDI_CMD_SET_LIGHT = 29;
const unsigned DDI_CMD_DRAW_PERF_GRAPH = 30;
const unsigned DDI_CMD_VALIDATE_SHADER = 32;
const unsigned DDI_CMD_PRELOAD_TEXTURES = 33;
const unsigned DDI_CMD_UPDATE_TEXTURE = 34;
const unsigned DDI_CMDS = 35;

// Capability bits the back end reports as metric 19.
const uint32_t DDI_CAPS_NOT_USABLE = 0x40000; // the back end cannot drive this adapter
const uint32_t DDI_CAPS_DISABLE_ALLOWED = 0xC08000;

// The converter a read-back hands to the back end: converts (or, without
// source bits, clears) the destination image.
typedef void (*DdiReadBackConverter)(void* destBits, uint32_t destFormat, uint32_t destWidth,
                                     uint32_t destHeight, const void* sourceBits,
                                     uint32_t sourceFormat, uint32_t sourceWidth,
                                     uint32_t sourceHeight, int32_t sourcePitch);

#pragma pack(push, 4)

struct DdiCmdHeader
{
    uint32_t size; // bytes, this header included
    uint32_t type;
};

struct DdiCmdClear
{
    DdiCmdHeader hdr;
    uint32_t flags;
    uint32_t color; // ARGB
};

struct DdiRect
{
    int32_t left, top, right, bottom;
};

struct DdiCmdSetClipRects
{
    DdiCmdHeader hdr;
    uint32_t appliedNow;
    uint32_t count;
    // followed by count DdiRect
};

struct DdiCmdCopyBackBuffer
{
    DdiCmdHeader hdr;
    uint32_t textureId;
};

struct DdiCmdSetCursor
{
    DdiCmdHeader hdr;
    uint32_t textureId; // DDI_INVALID_ID hides the cursor image
    int32_t hotSpotX;
    int32_t hotSpotY;
};

struct DdiCmdDestroyDevice
{
    DdiCmdHeader hdr;
};

struct DdiCmdDisableCaps
{
    DdiCmdHeader hdr;
    uint32_t caps;
};

struct DdiCmdGetWindow
{
    DdiCmdHeader hdr;
    void** window; // the back end stores the device window here
};

struct DdiCmdSetFog
{
    DdiCmdHeader hdr;
    uint32_t color;
    float start;
    float end;
    uint32_t appliedNow;
};

struct DdiCmdSetFogRange
{
    DdiCmdHeader hdr;
    float start;
    float end;
    uint32_t appliedNow;
};

struct DdiCmdIme
{
    DdiCmdHeader hdr;
    uint32_t subCommand;
    uint32_t arg0;
    uint32_t arg1;
};

struct DdiCallbacks;

struct DdiCmdCreateDevice
{
    DdiCmdHeader hdr;
    void* window;
    const DdiCallbacks* callbacks;
};

struct DdiCmdEndScene
{
    DdiCmdHeader hdr;
};

struct DdiCmdSetDebug
{
    DdiCmdHeader hdr;
    uint32_t perfDisplay;
};

struct DdiCmdPresent
{
    DdiCmdHeader hdr;
    uint32_t resetPending;
};

struct DdiCmdReadBack
{
    DdiCmdHeader hdr;
    DdiReadBackConverter converter;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    void* bits;
};

struct DdiCmdValidate
{
    DdiCmdHeader hdr;
    uint32_t changes;
};

struct DdiCmdSetRenderTarget
{
    DdiCmdHeader hdr;
    uint32_t textureId; // DDI_INVALID_ID: the back buffer
    uint32_t useDepthBuffer;
};

struct DdiCmdSetViewport
{
    DdiCmdHeader hdr;
    float x0, y0, x1, y1;
    uint32_t appliedNow;
};

struct DdiCmdDrawBatch
{
    DdiCmdHeader hdr; // size 16: this header only
    uint32_t lightSlots;
    uint32_t batchBytes; // the whole batch with its draw commands
};

struct DdiCmdSetMaterial
{
    DdiCmdHeader hdr;
    uint32_t shaderId;
    uint32_t shaderFlags;
};

struct DdiCmdSetCollage
{
    DdiCmdHeader hdr;
    uint32_t collageId;
    float nearestDistance; // of the collage in this draw call
};

// One submodel inside a draw batch: DDI_CMD_DRAW_STATIC (a geoset) or
// DDI_CMD_DRAW_DYNAMIC (dynamic geometry).
struct DdiCmdDrawGeometry
{
    DdiCmdHeader hdr;
    uint32_t modelId;
    uint32_t submodel;
    uint32_t geometryId; // the geoset id, or the dynamic geometry id
    uint32_t snapshotId;
    uint32_t materialFlags;
    uint32_t color; // ARGB
    uint32_t sequence; // equal numbers: the back end may reorder within the run
    uint32_t lightMask;
    const void* constants; // entries {constant id, 4 floats}
    uint32_t constantCount;
};

struct DdiCmdSetLight
{
    DdiCmdHeader hdr;
    uint32_t slot;
    uint32_t lightType;
    float color[3];
    float secondary[3];
    float position[3]; // the direction of a directional light
    float nearDistance;
    float farDistance;
};

struct DdiCmdGetAdapter
{
    DdiCmdHeader hdr;
    uint32_t adapter;
    uint32_t nameChars;
    char16_t* name;
    uint32_t* caps;
    uint64_t* videoMemory;
};

struct DdiCmdEnumModes
{
    DdiCmdHeader hdr;
    uint32_t adapter;
    uint32_t modeIndex;
    uint32_t* width;
    uint32_t* height;
    uint32_t* colorBits;
    uint32_t* refreshRate;
};

struct DdiCmdFreeId
{
    DdiCmdHeader hdr;
    uint32_t idType;
    uint32_t id;
};

struct DdiCmdDrawPerfGraph
{
    DdiCmdHeader hdr;
    uint32_t graphId;
    const float* samples;
};

struct DdiCmdValidateShader
{
    DdiCmdHeader hdr;
    uint32_t shaderId;
};

struct DdiCmdPreloadTextures
{
    DdiCmdHeader hdr;
    uint32_t wordCount;
    // followed by wordCount words of a bit set over texture ids
};

struct DdiCmdUpdateTexture
{
    DdiCmdHeader hdr;
    uint32_t textureId;
    uint32_t x0, y0, x1, y1;
};

#pragma pack(pop)

static_assert(sizeof(DdiCmdClear) == 16);
static_assert(sizeof(DdiCmdSetClipRects) == 16);
static_assert(sizeof(DdiCmdCopyBackBuffer) == 12);
static_assert(sizeof(DdiCmdSetCursor) == 20);
static_assert(sizeof(DdiCmdGetWindow) == 16);
static_assert(sizeof(DdiCmdSetFog) == 24);
static_assert(sizeof(DdiCmdSetFogRange) == 20);
static_assert(sizeof(DdiCmdIme) == 20);
static_assert(sizeof(DdiCmdCreateDevice) == 24);
static_assert(sizeof(DdiCmdReadBack) == 36);
static_assert(sizeof(DdiCmdSetViewport) == 28);
static_assert(sizeof(DdiCmdDrawBatch) == 16);
static_assert(sizeof(DdiCmdGetAdapter) == 40);
static_assert(sizeof(DdiCmdSetMaterial) == 16);
static_assert(sizeof(DdiCmdSetCollage) == 16);
static_assert(sizeof(DdiCmdDrawGeometry) == 52);
static_assert(sizeof(DdiCmdSetLight) == 60);
static_assert(sizeof(DdiCmdEnumModes) == 48);
static_assert(sizeof(DdiCmdFreeId) == 16);
static_assert(sizeof(DdiCmdDrawPerfGraph) == 20);
static_assert(sizeof(DdiCmdUpdateTexture) == 28);

// ---------------------------------------------------------------------------
// Back-end entries

// Executes `bytes` bytes of command records for a device (id 0: no device, for
// the adapter and mode queries) and returns the result code of the last one.
typedef unsigned (*DdiExecuteProc)(uint32_t deviceId, uint32_t bytes, const void* commands);

// Interface ids.
const unsigned GR_INTERFACE_CHOOSE = 0;
const unsigned GR_INTERFACE_HARDWARE = 1;
const unsigned GR_INTERFACE_NULL = 2;
const unsigned GR_INTERFACE_NONE = 3;

// The entry of the hardware back end; until one is installed the hardware
// interface answers DDI_RESULT_NO_DIRECT3D to every call.
void GrDdiSetHardwareEntry(DdiExecuteProc entry);
// The null back end: DDI_RESULT_UNSUPPORTED for every buffer.
unsigned DdiNullExecute(uint32_t deviceId, uint32_t bytes, const void* commands);

// ---------------------------------------------------------------------------
// Callback table (44 slots, handed over with DDI_CMD_CREATE_DEVICE)

const unsigned DDI_CALLBACKS = 44;

// What a performance graph tells the back end (slot 21).
struct DdiPerfGraphInfo
{
    const char16_t* title;
    unsigned seriesCount;
    const char16_t* const* seriesNames;
    const uint32_t* seriesColors;
    float range[2];
    unsigned toggleCount;
    const char16_t* const* toggleNames;
    uint32_t toggleState;
};

// A stage record of a material pass: the stages of a pass, then a terminator
// (alphaOp 24) whose colorOp blends the pass into the frame buffer.
struct DdiStageDef
{
    int32_t inputs;  // DDI_STAGE_INPUT_* bits; INT_MAX in terminators made at creation
    int32_t colorOp; // a texture op, in a terminator the frame-blend op
    int32_t alphaOp;
    int32_t texFlags;
    int32_t texLayer;     // collage texture; -1 none
    int32_t texArray;     // coordinate set; -1 none, -2/-3 generated, INT_MAX no texture
    int32_t texTransform; // -1 none
    int32_t pixelProgramId;
    int32_t vertexProgramId;
};
static_assert(sizeof(DdiStageDef) == 36);

const int32_t DDI_STAGE_INPUT_TEXTURE_COLOR = 0x1;
const int32_t DDI_STAGE_INPUT_TEXTURE_ALPHA = 0x2;
const int32_t DDI_STAGE_INPUT_CONSTANT_COLOR = 0x4;
const int32_t DDI_STAGE_INPUT_CONSTANT_ALPHA = 0x8;
const int32_t DDI_STAGE_INPUT_VERTEX_COLOR = 0x10;
const int32_t DDI_STAGE_INPUT_VERTEX_ALPHA = 0x20;
const int32_t DDI_STAGE_INPUT_ARG_CONSTANT_COLOR = 0x100;
const int32_t DDI_STAGE_INPUT_ARG_CONSTANT_ALPHA = 0x200;
const int32_t DDI_STAGE_INPUT_ARG_VERTEX_COLOR = 0x400;
const int32_t DDI_STAGE_INPUT_ARG_VERTEX_ALPHA = 0x800;

// Slots whose modules the layer does not hold yet stay null; a back end calls
// only the slots that the commands it has been given lead to.
typedef void (*DdiUnfilledProc)();

struct DdiCallbacks
{
    // The collage's texture count and texture ids.
    void (*collageGetTextures)(uint32_t collageId, unsigned* count, const uint32_t** ids); // 0
    void (*report)(const char* text);                                                      // 1
    void (*deviceGetConstants)(uint32_t deviceId, unsigned* count, const float** records); // 2
    bool (*deviceGetMetric)(uint32_t deviceId, unsigned metric, uint32_t* value);          // 3
    bool (*deviceGetMode)(uint32_t deviceId, unsigned* mode);                              // 4
    void* (*deviceGetParentWindow)(uint32_t deviceId);                                     // 5
    const char* (*deviceGetTitle)(uint32_t deviceId);                                      // 6
    void (*deviceSetMetric)(uint32_t deviceId, unsigned mode, unsigned metric, uint32_t value,
                            bool notify);                                  // 7
    void (*deviceSetMode)(uint32_t deviceId, unsigned mode, bool markAll); // 8
    void (*deviceNotifyReset)(uint32_t deviceId);                          // 9
    DdiUnfilledProc dynamicGetFvf = nullptr;                               // 10
    DdiUnfilledProc dynamicGetIndexCount = nullptr;                        // 11
    DdiUnfilledProc dynamicGetVertexCount = nullptr;                       // 12
    DdiUnfilledProc dynamicOutput = nullptr;                               // 13
    DdiUnfilledProc fvfComputePlaneDistances = nullptr;                    // 14
    DdiUnfilledProc fvfConvert = nullptr;                                  // 15
    DdiUnfilledProc geosetGetIndices = nullptr;                            // 16
    DdiUnfilledProc geosetGetVertices = nullptr;                           // 17
    void (*idMarkResident)(uint32_t deviceId, unsigned type, uint32_t id); // 18
    DdiUnfilledProc modelGetTag = nullptr;                                 // 19
    void (*perfAddCounter)(unsigned counter, uint32_t amount);             // 20
    void (*perfGraphGetInfo)(uint32_t graphId, DdiPerfGraphInfo* info);    // 21
    void (*perfGraphSetToggles)(uint32_t graphId, uint32_t toggles);       // 22
    // Pass `pass` of a shader: stageCounts[p] holds, for every pass up to it,
    // the records the device allows (for earlier passes the counts earlier
    // calls returned); on return stageCounts[pass] is the records written.
    // False when the shader could not make the pass: the fallback pass was
    // written instead.
    bool (*shaderGetPass)(uint32_t shaderId, unsigned pass, unsigned* stageCounts,
                          DdiStageDef* records, uint32_t* shaderFlags, bool* last); // 23
    uint32_t (*matConstRegister)(const char* name, unsigned registerCount);         // 24
    const char* (*matConstGetName)(uint32_t constantId);                            // 25
    // The chunk with the tag in a binary shader's material data (null when
    // absent), with the shader's flags and its texture-transform list.
    const void* (*shaderGetChunk)(uint32_t shaderId, uint32_t tag, uint32_t* bytes,
                                  uint32_t* shaderFlags, unsigned* transformCount,
                                  const int32_t** transforms); // 26
    void (*pixelProgramGetData)(uint32_t programId, uint32_t* bytes, const void** byteCode,
                                unsigned* nameCount, const char* const** names); // 27
    void (*vertexProgramGetData)(uint32_t programId, uint32_t* bytes, const void** byteCode,
                                 unsigned* nameCount, const char* const** names); // 28
    bool (*shaderIsBinary)(uint32_t shaderId);                                    // 29
    // After an upload of a texture flagged DDI_TEXTURE_TRANSFER_DEVICE.
    void (*textureDropSystemCopy)(uint32_t textureId); // 30
    // Converts a level into the device's locked surface (its origin at dest).
    bool (*textureBlt)(uint32_t textureId, void* dest, unsigned destFormat, int32_t destPitch,
                       unsigned level); // 31
    // The same for the rectangle (x0, y0, x1, y1) of the level.
    bool (*textureBltRect)(uint32_t textureId, void* dest, unsigned destFormat, int32_t destPitch,
                           const uint32_t rect[4], unsigned level); // 32
    // Converts one face level of a cube texture into a locked surface.
    bool (*textureCubeBlt)(uint32_t textureId, unsigned face, void* dest, unsigned destFormat,
                           int32_t destPitch, unsigned level); // 33
    void (*textureGetInfo)(uint32_t textureId, uint32_t* width, uint32_t* height, unsigned* levels,
                           uint32_t* flags); // 34
    // Pixel formats to try in order (index 0 the texture's own) and their
    // bits per pixel; false when the list is exhausted.
    bool (*textureGetFormatCandidate)(uint32_t textureId, unsigned index, unsigned* format,
                                      unsigned* bits); // 35
    unsigned (*textureGetType)(uint32_t textureId);    // 36: DDI_TEXTURE_2D or _CUBE
    bool (*textureIsLive)(uint32_t textureId);         // 37
    // View and projection in the back end's 4 x 4 row-vector form, and the eye.
    void (*transformGetViewProjection)(uint32_t stateId, float view[16], float projection[16],
                                       float eye[3]);       // 38
    DdiUnfilledProc transformGetModelDepthPlanes = nullptr; // 39
    DdiUnfilledProc modelGetTransforms = nullptr;           // 40
    DdiUnfilledProc modelGetTransformMatrices = nullptr;    // 41
    DdiUnfilledProc modelGetTextureTransforms2D = nullptr;  // 42
    DdiUnfilledProc modelGetTextureMatrices = nullptr;      // 43
};

static_assert(sizeof(DdiCallbacks) == DDI_CALLBACKS * sizeof(void*));

// The layer's table.
const DdiCallbacks* GrDdiGetCallbacks();
