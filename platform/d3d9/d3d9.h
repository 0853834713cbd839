// The Direct3D 9 layer: the adapters, the device and the resources the
// renderer's back end drives, declared from what the back end calls and the
// results it relies on. The layer for players runs over OpenGL; tests run the
// back end over a recording device. Whatever implements the layer registers
// a factory with D3d9SetFactory; without one there is no Direct3D.
//
// Results are signed 32-bit codes: D3D9_OK or one of the failures below.
// Flag and format values are this layer's own, except where the back end
// composes them with its own bits (vertex formats, usages, lock flags).
#pragma once

#include <cstdint>

typedef int32_t D3d9Result;

const D3d9Result D3D9_OK = 0;
const D3d9Result D3D9_ERR_DEVICE_LOST = -0x72C30001;      // the device is lost
const D3d9Result D3D9_ERR_DEVICE_NOT_RESET = -0x72C30002; // lost, and may now be reset
const D3d9Result D3D9_ERR_DRIVER_INTERNAL = -0x72C30003;  // the device must be rebuilt
const D3d9Result D3D9_ERR_OUT_OF_VIDEO_MEMORY = -0x72C30004;
const D3d9Result D3D9_ERR_NOT_AVAILABLE = -0x72C30005; // a format or feature is missing
const D3d9Result D3D9_ERR_INVALID_CALL = -0x72C30006;
const D3d9Result D3D9_ERR_OUT_OF_MEMORY = -0x72C30007; // system memory

inline bool D3d9Failed(D3d9Result result)
{
    return result < 0;
}

// The version the back end asks the factory for.
const unsigned D3D9_VERSION = 32;

// ---------------------------------------------------------------------------
// Formats, types and flags

enum D3d9Format : uint32_t
{
    D3D9_FMT_UNKNOWN = 0,
    D3D9_FMT_R8G8B8,
    D3D9_FMT_A8R8G8B8,
    D3D9_FMT_X8R8G8B8,
    D3D9_FMT_R5G6B5,
    D3D9_FMT_X1R5G5B5,
    D3D9_FMT_D16,
    D3D9_FMT_D24S8,
    D3D9_FMT_INDEX16,
};

enum D3d9DeviceType : uint32_t
{
    D3D9_DEVTYPE_HAL = 1, // hardware
    D3D9_DEVTYPE_REF = 2, // reference rasteriser
};

// Multisample types: 0 none, 1 the non-maskable kind with quality levels,
// 2 to 16 that many samples.
const uint32_t D3D9_MULTISAMPLE_NONE = 0;
const uint32_t D3D9_MULTISAMPLE_NONMASKABLE = 1;

// Device creation flags.
const uint32_t D3D9_CREATE_SOFTWARE_VERTEXPROCESSING = 0x1;
const uint32_t D3D9_CREATE_HARDWARE_VERTEXPROCESSING = 0x2;
const uint32_t D3D9_CREATE_PUREDEVICE = 0x4;

// Presentation intervals.
const uint32_t D3D9_PRESENT_INTERVAL_DEFAULT = 0;
const uint32_t D3D9_PRESENT_INTERVAL_ONE = 1;
const uint32_t D3D9_PRESENT_INTERVAL_IMMEDIATE = 0x80000000;

const uint32_t D3D9_SWAPEFFECT_DISCARD = 1;

// Resource pools.
const uint32_t D3D9_POOL_DEFAULT = 0;
const uint32_t D3D9_POOL_MANAGED = 1;
const uint32_t D3D9_POOL_SYSTEMMEM = 2;

// Buffer usages and lock flags.
const uint32_t D3D9_USAGE_WRITEONLY = 0x8;
const uint32_t D3D9_USAGE_SOFTWAREPROCESSING = 0x10;
const uint32_t D3D9_USAGE_DYNAMIC = 0x200;
const uint32_t D3D9_LOCK_NOSYSLOCK = 0x800;
const uint32_t D3D9_LOCK_NOOVERWRITE = 0x1000;
const uint32_t D3D9_LOCK_DISCARD = 0x2000;

// Clear flags.
const uint32_t D3D9_CLEAR_TARGET = 0x1;
const uint32_t D3D9_CLEAR_ZBUFFER = 0x2;
const uint32_t D3D9_CLEAR_STENCIL = 0x4;

// Vertex format codes: position kinds, normal, diffuse, texture-set count.
const uint32_t D3D9_FVF_XYZ = 0x2;
const uint32_t D3D9_FVF_XYZB1 = 0x6;
const uint32_t D3D9_FVF_POSITION_MASK = 0x400E;
const uint32_t D3D9_FVF_NORMAL = 0x10;
const uint32_t D3D9_FVF_DIFFUSE = 0x40;
const uint32_t D3D9_FVF_TEXCOUNT_SHIFT = 8;
const uint32_t D3D9_FVF_LASTBETA_COLOR = 0x8000; // the last blend weight is a colour

// Render states the back end sets.
enum D3d9RenderState : uint32_t
{
    D3D9_RS_DITHERENABLE = 26,
    D3D9_RS_NORMALIZENORMALS = 143,
    D3D9_RS_LOCALVIEWER = 142,
    D3D9_RS_CLIPPLANEENABLE = 152,
};

// ---------------------------------------------------------------------------
// Capabilities

// CapsFlags of D3d9Caps::caps2.
const uint32_t D3D9_CAPS2_FULLSCREEN_GAMMA = 0x1;
// D3d9Caps::devCaps.
const uint32_t D3D9_DEVCAPS_HW_RASTERIZATION = 0x1;
const uint32_t D3D9_DEVCAPS_HW_TRANSFORM_AND_LIGHT = 0x2;
// D3d9Caps::textureCaps.
const uint32_t D3D9_TEXCAPS_POW2 = 0x1;
const uint32_t D3D9_TEXCAPS_NONPOW2_CONDITIONAL = 0x2;
// D3d9Caps::textureFilterCaps and cubeTextureFilterCaps.
const uint32_t D3D9_FILTERCAPS_MIN_ANISOTROPIC = 0x1;
const uint32_t D3D9_FILTERCAPS_MIP_POINT = 0x2;
const uint32_t D3D9_FILTERCAPS_MIP_LINEAR = 0x4;

// Shader versions: 0xFFFE0000 | major << 8 | minor for vertex shaders,
// 0xFFFF0000 | major << 8 | minor for pixel shaders.
constexpr uint32_t D3d9VsVersion(unsigned major, unsigned minor)
{
    return 0xFFFE0000u | major << 8 | minor;
}
constexpr uint32_t D3d9PsVersion(unsigned major, unsigned minor)
{
    return 0xFFFF0000u | major << 8 | minor;
}

struct D3d9Caps
{
    uint32_t deviceType;
    uint32_t caps2;
    uint32_t devCaps;
    uint32_t textureCaps;
    uint32_t textureFilterCaps;
    uint32_t cubeTextureFilterCaps;
    uint32_t maxAnisotropy;
    uint32_t maxUserClipPlanes;
    uint32_t vertexShaderVersion;
    uint32_t maxVertexShaderConst;
    uint32_t pixelShaderVersion;
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
};

struct D3d9AdapterIdentifier
{
    char description[512];
    uint32_t vendorId;
    uint32_t deviceId;
    uint64_t driverVersion; // product.version.sub-version.build, 16 bits each
};

struct D3d9DisplayMode
{
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    uint32_t format;
};

struct D3d9PresentParams
{
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    uint32_t backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t swapEffect;
    void* deviceWindow;
    uint32_t windowed;
    uint32_t enableAutoDepthStencil;
    uint32_t autoDepthStencilFormat;
    uint32_t flags;
    uint32_t fullScreenRefreshRate;
    uint32_t presentationInterval;
};

struct D3d9SurfaceDesc
{
    uint32_t format;
    uint32_t width;
    uint32_t height;
};

struct D3d9Material
{
    float diffuse[4];
    float ambient[4];
    float specular[4];
    float emissive[4];
    float power;
};

struct D3d9GammaRamp
{
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// One element of a vertex declaration; a stream of 0xFF ends the list.
struct D3d9VertexElement
{
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};

enum D3d9DeclType : uint8_t
{
    D3D9_DECLTYPE_FLOAT2 = 1,
    D3D9_DECLTYPE_FLOAT3 = 2,
    D3D9_DECLTYPE_COLOR = 4,
    D3D9_DECLTYPE_UNUSED = 17,
};
const uint8_t D3D9_DECLMETHOD_DEFAULT = 0;
enum D3d9DeclUsage : uint8_t
{
    D3D9_DECLUSAGE_POSITION = 0,
    D3D9_DECLUSAGE_BLENDINDICES = 2,
    D3D9_DECLUSAGE_NORMAL = 3,
    D3D9_DECLUSAGE_TEXCOORD = 5,
    D3D9_DECLUSAGE_TANGENT = 6,
    D3D9_DECLUSAGE_BINORMAL = 7,
    D3D9_DECLUSAGE_COLOR = 10,
};

// A rectangle in pixels: right and bottom lie just outside it.
struct D3d9Rect
{
    int32_t left, top, right, bottom;
};

struct D3d9LockedRect
{
    int32_t pitch; // bytes from one row (of blocks, for DXT) to the next
    void* bits;
};

struct D3d9Viewport
{
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

const D3d9VertexElement D3D9_DECL_END = {0xFF, 0, D3D9_DECLTYPE_UNUSED, 0, 0, 0};

// ---------------------------------------------------------------------------
// Interfaces. Every object is reference counted; Release drops one reference.

class ID3d9Unknown
{
  public:
    virtual unsigned Release() = 0;

  protected:
    ~ID3d9Unknown() = default;
};

class ID3d9Surface : public ID3d9Unknown
{
  public:
    virtual D3d9Result GetDesc(D3d9SurfaceDesc* desc) = 0;
    // Offscreen, system-memory and lockable surfaces; `rect` null locks the
    // whole surface.
    virtual D3d9Result LockRect(D3d9LockedRect* /*locked*/, const D3d9Rect* /*rect*/,
                                uint32_t /*flags*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result UnlockRect() { return D3D9_ERR_NOT_AVAILABLE; }
};

class ID3d9VertexBuffer : public ID3d9Unknown
{
  public:
    virtual D3d9Result Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) = 0;
    virtual D3d9Result Unlock() = 0;
};

class ID3d9IndexBuffer : public ID3d9Unknown
{
  public:
    virtual D3d9Result Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) = 0;
    virtual D3d9Result Unlock() = 0;
};

class ID3d9VertexDeclaration : public ID3d9Unknown
{
};

class ID3d9VertexShader : public ID3d9Unknown
{
};

class ID3d9PixelShader : public ID3d9Unknown
{
};

class ID3d9BaseTexture;
class ID3d9Texture;
class ID3d9CubeTexture;

class ID3d9Device : public ID3d9Unknown
{
  public:
    // Device life
    virtual D3d9Result TestCooperativeLevel() = 0;
    virtual D3d9Result Reset(D3d9PresentParams* params) = 0;
    virtual D3d9Result Present() = 0;
    virtual D3d9Result BeginScene() = 0;
    virtual D3d9Result EndScene() = 0;
    virtual D3d9Result GetDisplayMode(unsigned swapChain, D3d9DisplayMode* mode) = 0;
    virtual D3d9Result EvictManagedResources() = 0;
    virtual void GetGammaRamp(unsigned swapChain, D3d9GammaRamp* ramp) = 0;
    virtual void SetGammaRamp(unsigned swapChain, uint32_t flags, const D3d9GammaRamp* ramp) = 0;

    // Targets
    virtual D3d9Result Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    virtual D3d9Result GetBackBuffer(unsigned swapChain, unsigned index,
                                     ID3d9Surface** surface) = 0;

    // Resources
    virtual D3d9Result CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf,
                                          uint32_t pool, ID3d9VertexBuffer** buffer) = 0;
    virtual D3d9Result CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format,
                                         uint32_t pool, ID3d9IndexBuffer** buffer) = 0;
    virtual D3d9Result CreateVertexDeclaration(const D3d9VertexElement* elements,
                                               ID3d9VertexDeclaration** declaration) = 0;
    // From a token program ending with the end token 0x0000FFFF.
    virtual D3d9Result CreateVertexShader(const uint32_t* tokens, ID3d9VertexShader** shader) = 0;
    virtual D3d9Result CreatePixelShader(const uint32_t* tokens, ID3d9PixelShader** shader) = 0;

    // State and drawing
    virtual D3d9Result SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual D3d9Result SetMaterial(const D3d9Material* material) = 0;
    virtual D3d9Result SetFVF(uint32_t fvf) = 0;
    virtual D3d9Result SetVertexDeclaration(ID3d9VertexDeclaration* declaration) = 0;
    virtual D3d9Result SetStreamSource(unsigned stream, ID3d9VertexBuffer* buffer, uint32_t offset,
                                       uint32_t stride) = 0;
    virtual D3d9Result SetIndices(ID3d9IndexBuffer* buffer) = 0;
    virtual D3d9Result SetSamplerState(unsigned sampler, uint32_t state, uint32_t value) = 0;
    virtual D3d9Result SetTextureStageState(unsigned stage, uint32_t state, uint32_t value) = 0;
    virtual D3d9Result SetPixelShader(ID3d9PixelShader* shader) = 0;
    virtual D3d9Result SetVertexShaderConstantF(unsigned reg, const float* values,
                                                unsigned count) = 0;
    virtual D3d9Result SetPixelShaderConstantF(unsigned reg, const float* values,
                                               unsigned count) = 0;

    // Targets, textures and drawing. A device without them answers
    // D3D9_ERR_NOT_AVAILABLE.
    virtual D3d9Result SetRenderTarget(unsigned /*index*/, ID3d9Surface* /*surface*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result GetRenderTarget(unsigned /*index*/, ID3d9Surface** /*surface*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result GetDepthStencilSurface(ID3d9Surface** /*surface*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result SetDepthStencilSurface(ID3d9Surface* /*surface*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result CreateRenderTarget(uint32_t /*width*/, uint32_t /*height*/,
                                          uint32_t /*format*/, uint32_t /*multiSampleType*/,
                                          uint32_t /*multiSampleQuality*/, bool /*lockable*/,
                                          ID3d9Surface** /*surface*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result CreateDepthStencilSurface(uint32_t /*width*/, uint32_t /*height*/,
                                                 uint32_t /*format*/, uint32_t /*multiSampleType*/,
                                                 uint32_t /*multiSampleQuality*/, bool /*discard*/,
                                                 ID3d9Surface** /*surface*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result CreateOffscreenPlainSurface(uint32_t /*width*/, uint32_t /*height*/,
                                                   uint32_t /*format*/, uint32_t /*pool*/,
                                                   ID3d9Surface** /*surface*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    // Copies between render-target surfaces (and texture levels of render
    // targets); null rectangles mean whole surfaces.
    virtual D3d9Result StretchRect(ID3d9Surface* /*source*/, const D3d9Rect* /*sourceRect*/,
                                   ID3d9Surface* /*dest*/, const D3d9Rect* /*destRect*/,
                                   uint32_t /*filter*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    // Copies a render target into a system-memory surface of its size and format.
    virtual D3d9Result GetRenderTargetData(ID3d9Surface* /*renderTarget*/, ID3d9Surface* /*dest*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result SetViewport(const D3d9Viewport* /*viewport*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result GetViewport(D3d9Viewport* /*viewport*/) { return D3D9_ERR_NOT_AVAILABLE; }
    // A plane a, b, c, d in clip space (the vertex shader's output space):
    // points with ax + by + cz + dw >= 0 stay.
    virtual D3d9Result SetClipPlane(unsigned /*index*/, const float* /*plane*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }

    // Resources
    virtual D3d9Result CreateTexture(uint32_t /*width*/, uint32_t /*height*/, uint32_t /*levels*/,
                                     uint32_t /*usage*/, uint32_t /*format*/, uint32_t /*pool*/,
                                     ID3d9Texture** /*texture*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result CreateCubeTexture(uint32_t /*edge*/, uint32_t /*levels*/, uint32_t /*usage*/,
                                         uint32_t /*format*/, uint32_t /*pool*/,
                                         ID3d9CubeTexture** /*texture*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }

    // State and drawing
    virtual D3d9Result SetTexture(unsigned /*sampler*/, ID3d9BaseTexture* /*texture*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result SetVertexShader(ID3d9VertexShader* /*shader*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result DrawPrimitive(uint32_t /*type*/, uint32_t /*startVertex*/,
                                     uint32_t /*primitiveCount*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result DrawIndexedPrimitive(uint32_t /*type*/, int32_t /*baseVertex*/,
                                            uint32_t /*minIndex*/, uint32_t /*vertexCount*/,
                                            uint32_t /*startIndex*/, uint32_t /*primitiveCount*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result DrawPrimitiveUP(uint32_t /*type*/, uint32_t /*primitiveCount*/,
                                       const void* /*data*/, uint32_t /*stride*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    // Overlay text: renders `count` lines, line i in the 16 pixels from
    // (0, 16 i), in the layer's overlay font (up to 16 pixels high) into
    // `intensity` (width x height bytes, 0 none, 255 full), as the system's
    // text drawing would on a black area.
    virtual D3d9Result RenderTextLines(const char16_t* const* /*lines*/, unsigned /*count*/,
                                       uint32_t /*width*/, uint32_t /*height*/,
                                       uint8_t* /*intensity*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
};

class ID3d9 : public ID3d9Unknown
{
  public:
    virtual unsigned GetAdapterCount() = 0;
    virtual D3d9Result GetAdapterIdentifier(unsigned adapter, uint32_t flags,
                                            D3d9AdapterIdentifier* identifier) = 0;
    virtual D3d9Result GetDeviceCaps(unsigned adapter, uint32_t deviceType, D3d9Caps* caps) = 0;
    virtual unsigned GetAdapterModeCount(unsigned adapter, uint32_t format) = 0;
    virtual D3d9Result EnumAdapterModes(unsigned adapter, uint32_t format, unsigned mode,
                                        D3d9DisplayMode* displayMode) = 0;
    virtual D3d9Result GetAdapterDisplayMode(unsigned adapter, D3d9DisplayMode* mode) = 0;
    // Quality levels come back through `qualityLevels` (may be null).
    virtual D3d9Result CheckDeviceMultiSampleType(unsigned adapter, uint32_t deviceType,
                                                  uint32_t format, bool windowed,
                                                  uint32_t multiSampleType,
                                                  uint32_t* qualityLevels) = 0;
    virtual D3d9Result CreateDevice(unsigned adapter, uint32_t deviceType, void* focusWindow,
                                    uint32_t flags, D3d9PresentParams* params,
                                    ID3d9Device** device) = 0;

    // Video memory, in place of the system's display diagnostics and the
    // older drawing interface: the display memory of the first display
    // device in megabytes (0 when unknown), and the video memory available
    // to 3D surfaces in bytes (a failure when unknown).
    virtual uint32_t GetDisplayMemoryMegabytes() = 0;
    virtual D3d9Result GetAvailableVideoMemory(uint32_t* bytes) = 0;

    // Whether `format` can be a resource of `type` with `usage` on the
    // adapter, and whether a depth format goes with a render-target format
    // (D3D9_OK or D3D9_ERR_NOT_AVAILABLE).
    virtual D3d9Result CheckDeviceFormat(unsigned /*adapter*/, uint32_t /*deviceType*/,
                                         uint32_t /*adapterFormat*/, uint32_t /*usage*/,
                                         uint32_t /*type*/, uint32_t /*format*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
    virtual D3d9Result CheckDepthStencilMatch(unsigned /*adapter*/, uint32_t /*deviceType*/,
                                              uint32_t /*adapterFormat*/,
                                              uint32_t /*renderTargetFormat*/,
                                              uint32_t /*depthFormat*/)
    {
        return D3D9_ERR_NOT_AVAILABLE;
    }
};

// ---------------------------------------------------------------------------
// Textures, surfaces, targets, shaders and drawing

// Texture, target and depth formats beside those above.
const D3d9Format D3D9_FMT_A4R4G4B4 = D3d9Format(9);
const D3d9Format D3D9_FMT_A1R5G5B5 = D3d9Format(10);
const D3d9Format D3D9_FMT_R32F = D3d9Format(11);
const D3d9Format D3D9_FMT_A8L8 = D3d9Format(12);
const D3d9Format D3D9_FMT_A4L4 = D3d9Format(13);
const D3d9Format D3D9_FMT_L8 = D3d9Format(14);
const D3d9Format D3D9_FMT_A8 = D3d9Format(15);
const D3d9Format D3D9_FMT_V8U8 = D3d9Format(16);
const D3d9Format D3D9_FMT_DXT1 = D3d9Format(17);
const D3d9Format D3D9_FMT_DXT2 = D3d9Format(18);
const D3d9Format D3D9_FMT_DXT3 = D3d9Format(19);
const D3d9Format D3D9_FMT_DXT4 = D3d9Format(20);
const D3d9Format D3D9_FMT_DXT5 = D3d9Format(21);
const D3d9Format D3D9_FMT_INDEX32 = D3d9Format(22);

// Resource usages and kinds (format checks).
const uint32_t D3D9_USAGE_RENDERTARGET = 0x1;
const uint32_t D3D9_USAGE_DEPTHSTENCIL = 0x2;
const uint32_t D3D9_RTYPE_SURFACE = 1;
const uint32_t D3D9_RTYPE_TEXTURE = 3;
const uint32_t D3D9_RTYPE_CUBETEXTURE = 5;

// Lock flags beside those above.
const uint32_t D3D9_LOCK_READONLY = 0x10;
const uint32_t D3D9_LOCK_NO_DIRTY_UPDATE = 0x8000;

// More vertex format codes: pre-transformed positions, more blend weights,
// specular colour and the size code of texture set n (two bits at 16 + 2n:
// 0 two floats, 1 three, 2 four, 3 one).
const uint32_t D3D9_FVF_XYZRHW = 0x4;
const uint32_t D3D9_FVF_XYZW = 0x4002;
const uint32_t D3D9_FVF_PSIZE = 0x20;
const uint32_t D3D9_FVF_SPECULAR = 0x80;
const uint32_t D3D9_FVF_TEXCOUNT_MASK = 0xF00;
const uint32_t D3D9_FVF_LASTBETA_UBYTE4 = 0x1000;

// More declaration types and usages.
const uint8_t D3D9_DECLTYPE_FLOAT1 = 0;
const uint8_t D3D9_DECLTYPE_FLOAT4 = 3;
const uint8_t D3D9_DECLTYPE_UBYTE4 = 5;
const uint8_t D3D9_DECLTYPE_SHORT2 = 6;
const uint8_t D3D9_DECLTYPE_SHORT4 = 7;
const uint8_t D3D9_DECLTYPE_UBYTE4N = 8;
const uint8_t D3D9_DECLUSAGE_BLENDWEIGHT = 1;
const uint8_t D3D9_DECLUSAGE_PSIZE = 4;
const uint8_t D3D9_DECLUSAGE_POSITIONT = 9;
const uint8_t D3D9_DECLUSAGE_FOG = 11;

// Primitive types.
const uint32_t D3D9_PT_POINTLIST = 1;
const uint32_t D3D9_PT_LINELIST = 2;
const uint32_t D3D9_PT_LINESTRIP = 3;
const uint32_t D3D9_PT_TRIANGLELIST = 4;
const uint32_t D3D9_PT_TRIANGLESTRIP = 5;
const uint32_t D3D9_PT_TRIANGLEFAN = 6;

// StretchRect filters (the sampler filter values).
const uint32_t D3D9_TEXF_NONE = 0;
const uint32_t D3D9_TEXF_POINT = 1;
const uint32_t D3D9_TEXF_LINEAR = 2;
const uint32_t D3D9_TEXF_ANISOTROPIC = 3;

// Cube faces: +x, -x, +y, -y, +z, -z.
const uint32_t D3D9_CUBEMAP_FACE_POSITIVE_X = 0;

class ID3d9BaseTexture : public ID3d9Unknown
{
  public:
    virtual uint32_t GetLevelCount() = 0;
    // The first level the device samples; returns the previous value.
    virtual uint32_t SetLOD(uint32_t lod) = 0;
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual void PreLoad() = 0;
};

class ID3d9Texture : public ID3d9BaseTexture
{
  public:
    virtual D3d9Result GetLevelDesc(uint32_t level, D3d9SurfaceDesc* desc) = 0;
    // The level's surface, with its own reference.
    virtual D3d9Result GetSurfaceLevel(uint32_t level, ID3d9Surface** surface) = 0;
    virtual D3d9Result LockRect(uint32_t level, D3d9LockedRect* locked, const D3d9Rect* rect,
                                uint32_t flags) = 0;
    virtual D3d9Result UnlockRect(uint32_t level) = 0;
    // Marks a rectangle for the next upload (null: the whole texture).
    virtual D3d9Result AddDirtyRect(const D3d9Rect* rect) = 0;
};

class ID3d9CubeTexture : public ID3d9BaseTexture
{
  public:
    virtual D3d9Result GetLevelDesc(uint32_t level, D3d9SurfaceDesc* desc) = 0;
    virtual D3d9Result GetCubeMapSurface(uint32_t face, uint32_t level, ID3d9Surface** surface) = 0;
    virtual D3d9Result LockRect(uint32_t face, uint32_t level, D3d9LockedRect* locked,
                                const D3d9Rect* rect, uint32_t flags) = 0;
    virtual D3d9Result UnlockRect(uint32_t face, uint32_t level) = 0;
};

// ---------------------------------------------------------------------------
// Loading

// Makes the layer's Direct3D object for `version`; null when there is none.
// A factory may throw: the caller counts that as no Direct3D.
typedef ID3d9* (*D3d9FactoryProc)(unsigned version);

// Installs (or, with null, removes) the implementation.
void D3d9SetFactory(D3d9FactoryProc factory);
D3d9FactoryProc D3d9GetFactory();
