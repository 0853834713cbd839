// Inside the OpenGL Direct3D 9 layer: the GL context, resource objects, the
// device with its state caches, and the program generators.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

struct SDL_Window;

namespace D3d9Gl {

class CDevice;

// ---------------------------------------------------------------------------
// GL contexts

class CContext
{
  public:
    virtual ~CContext() = default;
    virtual bool MakeCurrent() = 0;
    // Shows the default framebuffer (windows only).
    virtual void Swap() = 0;
    // The default framebuffer's size (0 when there is none).
    virtual void GetDrawableSize(int* width, int* height) = 0;
    // A window covers its display, at the back buffer's size, while its
    // device is full screen.
    virtual void SetFullScreen(bool /*fullScreen*/, int /*width*/, int /*height*/) {}
};

std::unique_ptr<CContext> ContextCreateHeadless(std::string* why);
std::unique_ptr<CContext> ContextCreateWindow(SDL_Window* window, std::string* why);

// ---------------------------------------------------------------------------
// Formats

struct FormatInfo
{
    uint32_t format;
    GLenum internal; // 0: no GL texture format
    GLenum glFormat;
    GLenum glType;
    unsigned bytes;   // bytes per pixel, or per 4 x 4 block when compressed
    bool compressed;  // DXT blocks
    bool convertA4L4; // expanded to two bytes before upload
    GLint swizzle[4]; // what the sampler returns for r, g, b, a
    bool renderable;
    bool depth;
};

// Null for a format the layer does not know.
const FormatInfo* FormatFind(uint32_t format);
// Bytes of one row (of blocks) and rows (of blocks) of a level.
unsigned FormatPitch(const FormatInfo& info, unsigned width);
unsigned FormatRows(const FormatInfo& info, unsigned height);

// ---------------------------------------------------------------------------
// Objects

class CObject
{
  public:
    explicit CObject(CDevice* device);
    virtual ~CObject();
    unsigned AddRefObject() { return m_container ? m_container->AddRefObject() : ++m_refs; }
    unsigned ReleaseObject();
    CDevice* Device() const { return m_device; }
    // The device is going: no GL calls from here on.
    void Orphan() { m_device = nullptr; }

    // A texture's level surface counts its references in its texture,
    // which holds it until the texture goes.
    CObject* m_container = nullptr;

  protected:
    CDevice* m_device;
    unsigned m_refs = 1;
};

class CTexture;
class CBuffer;

// A surface: the back buffer, a render target, a depth-stencil buffer, a
// system-memory surface or one level (and face) of a texture.
class CSurface final : public ID3d9Surface, public CObject
{
  public:
    enum Kind
    {
        KIND_COLOR,  // GL texture colour target (back buffer, render target)
        KIND_DEPTH,  // GL renderbuffer
        KIND_MEMORY, // offscreen plain or system memory
        KIND_LEVEL,  // a texture level
    };
    CSurface(CDevice* device, Kind kind, uint32_t format, unsigned width, unsigned height);
    ~CSurface() override;

    unsigned Release() override { return ReleaseObject(); }
    D3d9Result GetDesc(D3d9SurfaceDesc* desc) override;
    D3d9Result LockRect(D3d9LockedRect* locked, const D3d9Rect* rect, uint32_t flags) override;
    D3d9Result UnlockRect() override;

    // Attaches the surface to the bound draw or read framebuffer; false when
    // it cannot be a target.
    bool Attach(GLenum framebuffer, GLenum attachment);
    // CPU memory behind the surface (memory surfaces, system-memory texture
    // levels), else null.
    uint8_t* Memory(unsigned* pitch);

    Kind m_kind;
    uint32_t m_format;
    unsigned m_width, m_height;
    GLuint m_texture = 0;      // KIND_COLOR
    GLuint m_renderbuffer = 0; // KIND_DEPTH
    std::vector<uint8_t> m_memory;
    CTexture* m_parent = nullptr; // KIND_LEVEL (its container)
    unsigned m_face = 0, m_level = 0;
};

// Textures: 2D and cube, one class behind both interfaces.
class CTexture : public CObject
{
  public:
    CTexture(CDevice* device, bool cube, unsigned width, unsigned height, unsigned levels,
             uint32_t usage, uint32_t format, uint32_t pool);
    ~CTexture() override;
    bool Create();

    D3d9Result Desc(unsigned level, D3d9SurfaceDesc* desc);
    D3d9Result Surface(unsigned face, unsigned level, ID3d9Surface** surface);
    D3d9Result Lock(unsigned face, unsigned level, D3d9LockedRect* locked, const D3d9Rect* rect,
                    uint32_t flags);
    D3d9Result Unlock(unsigned face, unsigned level);
    uint32_t SetLod(uint32_t lod);
    // Uploads a level from its CPU copy.
    void Upload(unsigned face, unsigned level);
    // CPU memory of a level (system-memory and managed textures).
    uint8_t* Memory(unsigned face, unsigned level, unsigned* pitch);
    GLenum Target() const { return m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    unsigned LevelWidth(unsigned level) const { return std::max(1u, m_width >> level); }
    unsigned LevelHeight(unsigned level) const { return std::max(1u, m_height >> level); }

    bool m_cube;
    unsigned m_width, m_height, m_levels;
    uint32_t m_usage, m_format, m_pool;
    const FormatInfo* m_info;
    GLuint m_name = 0;
    uint32_t m_lod = 0;
    uint32_t m_priority = 0;
    // CPU copies, face * levels + level (none for render targets).
    std::vector<std::vector<uint8_t>> m_data;
    std::vector<uint8_t> m_locked; // per face * levels + level
    // The level surfaces handed out, face * levels + level (made on first
    // use: a render-target change each frame takes the same one).
    std::vector<CSurface*> m_surfaces;
};

class CTexture2D final : public ID3d9Texture, public CTexture
{
  public:
    using CTexture::CTexture;
    unsigned Release() override { return ReleaseObject(); }
    uint32_t GetLevelCount() override { return m_levels; }
    uint32_t SetLOD(uint32_t lod) override { return SetLod(lod); }
    uint32_t GetLOD() override { return m_lod; }
    uint32_t SetPriority(uint32_t priority) override;
    void PreLoad() override {}
    D3d9Result GetLevelDesc(uint32_t level, D3d9SurfaceDesc* desc) override
    {
        return Desc(level, desc);
    }
    D3d9Result GetSurfaceLevel(uint32_t level, ID3d9Surface** surface) override
    {
        return Surface(0, level, surface);
    }
    D3d9Result LockRect(uint32_t level, D3d9LockedRect* locked, const D3d9Rect* rect,
                        uint32_t flags) override
    {
        return Lock(0, level, locked, rect, flags);
    }
    D3d9Result UnlockRect(uint32_t level) override { return Unlock(0, level); }
    D3d9Result AddDirtyRect(const D3d9Rect* rect) override;
};

class CTextureCube final : public ID3d9CubeTexture, public CTexture
{
  public:
    using CTexture::CTexture;
    unsigned Release() override { return ReleaseObject(); }
    uint32_t GetLevelCount() override { return m_levels; }
    uint32_t SetLOD(uint32_t lod) override { return SetLod(lod); }
    uint32_t GetLOD() override { return m_lod; }
    uint32_t SetPriority(uint32_t priority) override;
    void PreLoad() override {}
    D3d9Result GetLevelDesc(uint32_t level, D3d9SurfaceDesc* desc) override
    {
        return Desc(level, desc);
    }
    D3d9Result GetCubeMapSurface(uint32_t face, uint32_t level, ID3d9Surface** surface) override
    {
        return Surface(face, level, surface);
    }
    D3d9Result LockRect(uint32_t face, uint32_t level, D3d9LockedRect* locked, const D3d9Rect* rect,
                        uint32_t flags) override
    {
        return Lock(face, level, locked, rect, flags);
    }
    D3d9Result UnlockRect(uint32_t face, uint32_t level) override { return Unlock(face, level); }
};

// The GL texture behind a base-texture interface (null for none).
CTexture* TextureFrom(ID3d9BaseTexture* texture);

// Vertex and index buffers: a CPU copy that locks write into, uploaded to
// the GL buffer at unlock.
class CBuffer : public CObject
{
  public:
    CBuffer(CDevice* device, uint32_t bytes, uint32_t usage, uint32_t pool);
    ~CBuffer() override;
    D3d9Result Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags);
    D3d9Result Unlock();

    std::vector<uint8_t> m_data;
    uint32_t m_usage, m_pool;
    GLuint m_name = 0;
    bool m_lockedNow = false;
    uint32_t m_lockOffset = 0, m_lockBytes = 0, m_lockFlags = 0;
};

class CVertexBuffer final : public ID3d9VertexBuffer, public CBuffer
{
  public:
    using CBuffer::CBuffer;
    unsigned Release() override { return ReleaseObject(); }
    D3d9Result Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override
    {
        return CBuffer::Lock(offset, bytes, data, flags);
    }
    D3d9Result Unlock() override { return CBuffer::Unlock(); }
};

class CIndexBuffer final : public ID3d9IndexBuffer, public CBuffer
{
  public:
    CIndexBuffer(CDevice* device, uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool)
        : CBuffer(device, bytes, usage, pool), m_format(format)
    {
    }
    unsigned Release() override { return ReleaseObject(); }
    D3d9Result Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override
    {
        return CBuffer::Lock(offset, bytes, data, flags);
    }
    D3d9Result Unlock() override { return CBuffer::Unlock(); }
    uint32_t m_format;
};

class CDeclaration final : public ID3d9VertexDeclaration, public CObject
{
  public:
    CDeclaration(CDevice* device, std::vector<D3d9VertexElement> elements)
        : CObject(device), m_elements(std::move(elements))
    {
    }
    unsigned Release() override { return ReleaseObject(); }
    std::vector<D3d9VertexElement> m_elements;
};

// A vs_1_1 or vs_2_0 program translated to GLSL.
struct VsProgram
{
    std::string glsl;
    // Input register n: its declared usage and index (usage 0xFF: none).
    uint8_t inputUsage[16];
    uint8_t inputIndex[16];
    uint32_t outputs = 0; // oPos 1, oFog 2, oD0 4, oD1 8, oTn 16 << n
    // def constants: register and value.
    std::vector<std::pair<unsigned, std::array<float, 4>>> defs;
};

class CVertexShader final : public ID3d9VertexShader, public CObject
{
  public:
    CVertexShader(CDevice* device, VsProgram program, unsigned id)
        : CObject(device), m_program(std::move(program)), m_id(id)
    {
    }
    ~CVertexShader() override;
    unsigned Release() override { return ReleaseObject(); }
    VsProgram m_program;
    unsigned m_id; // unique per device: the program cache's key
};

// ---------------------------------------------------------------------------
// Program generation

// Translates a vs_1_1 or vs_2_0 token program; false with `error` set when
// it cannot. `count` bounds the tokens read where the caller knows it (a
// device's caller only promises a program that ends with its end token).
bool VsTranslate(const uint32_t* tokens, VsProgram* out, std::string* error,
                 size_t count = SIZE_MAX);
// The vertex program of pre-transformed vertices (and of untransformed ones
// without a vertex shader: positions taken as clip space).
std::string VsFixed(bool pretransformed);

// What a pixel shader's GL program depends on beyond its tokens: for 1.x
// programs the cube textures bound (bit per stage), the stages whose
// lookups are projected, and each stage's coordinate set (all zero: none
// bound, none projected, coordinate set 0 everywhere).
struct PsOptions
{
    uint8_t cubeMask;
    uint8_t projMask;
    uint8_t coord[8];
};

// The fixed-function pixel pipeline's key: what the fragment program of the
// texture-stage states depends on.
struct StageKey
{
    struct Stage
    {
        uint8_t colorOp, colorArg0, colorArg1, colorArg2;
        uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
        uint8_t resultArg;
        uint8_t texCoord;  // coordinate set
        uint8_t texture;   // 0 none, 1 2D, 2 cube
        uint8_t projected; // 1: divide by the last coordinate
    };
    Stage stages[8];
    uint8_t stageCount; // stages before the first disabled colour operation
    uint8_t alphaFunc;  // 0: no alpha test, else the comparison
    uint8_t fog;        // 0 none, 1 vertex, 2 linear, 3 exp, 4 exp2 by depth
    uint8_t specular;
    // With a pixel shader: its id (0 none; the stages are then unused) and
    // what its GL program depends on.
    uint32_t pixelShader;
    PsOptions ps;

    bool operator<(const StageKey& other) const;
};

std::string FsGenerate(const StageKey& key);
// The end of every fragment program: alpha test and fog on `cur`, which
// then becomes the fragment's colour.
std::string FsTail(const StageKey& key);

// A pixel shader translated to GLSL: the program up to `cur` (the colour
// before alpha test and fog; FsTail finishes it).
struct PsProgram
{
    uint32_t version = 0; // 0x101 to 0x104, 0x200
    std::string glsl;
    uint8_t samplerKind[8] = {}; // per sampler read: 2 2D, 3 cube; 0 unused
    bool usesMatrixRows = false;
    size_t tokenCount = 0; // version to end token
};

// Translates a pixel shader token program; false with `error` set when it
// cannot. `count` bounds the tokens read, as for VsTranslate.
bool PsTranslate(const uint32_t* tokens, const PsOptions& options, PsProgram* out,
                 std::string* error, size_t count = SIZE_MAX);

class CPixelShader final : public ID3d9PixelShader, public CObject
{
  public:
    CPixelShader(CDevice* device, std::vector<uint32_t> tokens, uint32_t version, unsigned id)
        : CObject(device), m_tokens(std::move(tokens)), m_version(version), m_id(id)
    {
    }
    ~CPixelShader() override;
    unsigned Release() override { return ReleaseObject(); }
    std::vector<uint32_t> m_tokens;
    uint32_t m_version;
    unsigned m_id;         // unique per device: part of the program cache's key
    bool m_failed = false; // a draw could not make its GL program
};

// The overlay font: draws `text` (UTF-16) in FONT_WIDTH x FONT_HEIGHT cells
// into 32-bit pixels at (x, y), clipped to the image; returns the width drawn.
const int32_t FONT_WIDTH = 6;
const int32_t FONT_HEIGHT = 8;
int32_t FontDraw(uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x,
                 int32_t y, const char16_t* text, uint32_t color);

// ---------------------------------------------------------------------------
// The Direct3D object and the device

class CGammaPass;

const unsigned RS_COUNT = 256;
const unsigned SAMPLERS = 8;

class CDevice final : public ID3d9Device, public CObject
{
  public:
    CDevice(std::unique_ptr<CContext> context, const D3d9PresentParams& params);
    ~CDevice() override;
    bool Init(std::string* why);
    unsigned Release() override { return ReleaseObject(); }
    // Live resources: when the device goes, they stay as empty shells.
    void Register(CObject* object) { m_objects.insert(object); }
    void Unregister(CObject* object) { m_objects.erase(object); }
    // Makes the device's context current.
    void Use();

    D3d9Result TestCooperativeLevel() override;
    D3d9Result Reset(D3d9PresentParams* params) override;
    D3d9Result Present() override;
    D3d9Result BeginScene() override;
    D3d9Result EndScene() override;
    D3d9Result GetDisplayMode(unsigned swapChain, D3d9DisplayMode* mode) override;
    D3d9Result EvictManagedResources() override;
    void GetGammaRamp(unsigned swapChain, D3d9GammaRamp* ramp) override;
    void SetGammaRamp(unsigned swapChain, uint32_t flags, const D3d9GammaRamp* ramp) override;
    D3d9Result Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    D3d9Result GetBackBuffer(unsigned swapChain, unsigned index, ID3d9Surface** surface) override;
    D3d9Result CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  ID3d9VertexBuffer** buffer) override;
    D3d9Result CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                                 ID3d9IndexBuffer** buffer) override;
    D3d9Result CreateVertexDeclaration(const D3d9VertexElement* elements,
                                       ID3d9VertexDeclaration** declaration) override;
    D3d9Result CreateVertexShader(const uint32_t* tokens, ID3d9VertexShader** shader) override;
    D3d9Result CreatePixelShader(const uint32_t* tokens, ID3d9PixelShader** shader) override;
    D3d9Result SetRenderState(uint32_t state, uint32_t value) override;
    D3d9Result SetMaterial(const D3d9Material* material) override;
    D3d9Result SetFVF(uint32_t fvf) override;
    D3d9Result SetVertexDeclaration(ID3d9VertexDeclaration* declaration) override;
    D3d9Result SetStreamSource(unsigned stream, ID3d9VertexBuffer* buffer, uint32_t offset,
                               uint32_t stride) override;
    D3d9Result SetIndices(ID3d9IndexBuffer* buffer) override;
    D3d9Result SetSamplerState(unsigned sampler, uint32_t state, uint32_t value) override;
    D3d9Result SetTextureStageState(unsigned stage, uint32_t state, uint32_t value) override;
    D3d9Result SetPixelShader(ID3d9PixelShader* shader) override;
    D3d9Result SetVertexShaderConstantF(unsigned reg, const float* values, unsigned count) override;
    D3d9Result SetPixelShaderConstantF(unsigned reg, const float* values, unsigned count) override;
    D3d9Result SetRenderTarget(unsigned index, ID3d9Surface* surface) override;
    D3d9Result GetRenderTarget(unsigned index, ID3d9Surface** surface) override;
    D3d9Result GetDepthStencilSurface(ID3d9Surface** surface) override;
    D3d9Result SetDepthStencilSurface(ID3d9Surface* surface) override;
    D3d9Result CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                  uint32_t multiSampleType, uint32_t multiSampleQuality,
                                  bool lockable, ID3d9Surface** surface) override;
    D3d9Result CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t multiSampleType, uint32_t multiSampleQuality,
                                         bool discard, ID3d9Surface** surface) override;
    D3d9Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                           uint32_t pool, ID3d9Surface** surface) override;
    D3d9Result StretchRect(ID3d9Surface* source, const D3d9Rect* sourceRect, ID3d9Surface* dest,
                           const D3d9Rect* destRect, uint32_t filter) override;
    D3d9Result GetRenderTargetData(ID3d9Surface* renderTarget, ID3d9Surface* dest) override;
    D3d9Result SetViewport(const D3d9Viewport* viewport) override;
    D3d9Result GetViewport(D3d9Viewport* viewport) override;
    D3d9Result SetClipPlane(unsigned index, const float* plane) override;
    D3d9Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             uint32_t format, uint32_t pool, ID3d9Texture** texture) override;
    D3d9Result CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                 uint32_t pool, ID3d9CubeTexture** texture) override;
    D3d9Result SetTexture(unsigned sampler, ID3d9BaseTexture* texture) override;
    D3d9Result SetVertexShader(ID3d9VertexShader* shader) override;
    D3d9Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    D3d9Result DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                    uint32_t vertexCount, uint32_t startIndex,
                                    uint32_t primitiveCount) override;
    D3d9Result DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data,
                               uint32_t stride) override;
    D3d9Result RenderTextLines(const char16_t* const* lines, unsigned count, uint32_t width,
                               uint32_t height, uint8_t* intensity) override;

    // Counters the tests read: GL state changes made for render, sampler
    // and stage states, and fragment programs generated.
    struct Stats
    {
        unsigned glStateChanges = 0;
        unsigned samplerChanges = 0;
        unsigned programsBuilt = 0;
    };
    Stats m_stats;
    // A texture is going away: forget its bindings.
    void ForgetTexture(CTexture* texture);
    void ForgetSurface(CSurface* surface);
    void ForgetBuffer(CBuffer* buffer);
    // A vertex shader is going: its GL programs go with it.
    void ForgetVertexShader(unsigned id);
    // A pixel shader is going: its GL programs go with it.
    void ForgetPixelShader(unsigned id);
    // Binds `texture` to the scratch unit for uploads.
    void BindForUpload(CTexture* texture);
    bool m_hasS3tc = false;
    // A software rasteriser (llvmpipe, softpipe): anisotropic samplers read
    // trilinearly (see Init).
    bool m_software = false;
    // DXT textures are held decoded (see Upload): on a software rasteriser.
    bool m_expandDxt = false;
    bool m_hasAniso = false;
    // The pipeline-statistics query of the frame's fragments (0: GL has
    // none) and whether it runs.
    GLuint m_fragmentQuery = 0;
    bool m_fragmentQueryActive = false;

  private:
    struct Stream
    {
        CVertexBuffer* buffer = nullptr;
        uint32_t offset = 0, stride = 0;
    };
    struct Program
    {
        GLuint program = 0;
        GLint uConst = -1, uScreen = -1, uClip = -1, uTFactor = -1, uFogColor = -1, uFogParams = -1,
              uAlphaRef = -1, uBump = -1, uStageConst = -1, uPsConst = -1, uBumpL = -1;
        unsigned constSerial = ~0u; // the constant upload last seen
    };

    void ApplyTargets();
    void ApplyRenderStates();
    void ApplySamplers();
    Program* SelectProgram(bool* pretransformed);
    bool SetupVertices(const uint8_t* upData, uint32_t upStride, bool pretransformed);
    D3d9Result Draw(uint32_t type, uint32_t primitiveCount, bool indexed, int32_t baseVertex,
                    uint32_t startIndex, uint32_t startVertex, const void* upData,
                    uint32_t upStride);
    GLuint CompileShader(GLenum kind, const std::string& source);
    void ReadRenderTarget(CSurface* target);

    std::unique_ptr<CContext> m_context;
    D3d9PresentParams m_params;
    D3d9GammaRamp m_gamma;
    std::unique_ptr<CGammaPass> m_gammaPass; // made when a ramp first shows
    bool m_inScene = false;

    CSurface* m_backBuffer = nullptr;
    CSurface* m_autoDepth = nullptr;
    CSurface* m_target = nullptr; // referenced
    CSurface* m_depth = nullptr;  // referenced
    bool m_targetsDirty = true;
    GLuint m_fbo = 0, m_readFbo = 0, m_drawFbo = 0;
    GLuint m_vao = 0, m_upBuffer = 0;
    GLuint m_samplers[SAMPLERS] = {};
    D3d9Viewport m_viewport = {};
    D3d9Viewport m_appliedViewport = {};

    // Render states: the values set, and those applied to GL.
    uint32_t m_rs[RS_COUNT] = {};
    bool m_rsDirty = true;
    uint32_t m_samp[SAMPLERS][14] = {};
    uint32_t m_sampDirty = 0xFF;
    uint32_t m_tss[8][33] = {};
    CTexture* m_textures[SAMPLERS] = {};
    // Bound GL texture per unit (for state-change elision).
    GLuint m_boundTex[SAMPLERS + 1] = {};

    uint32_t m_fvf = 0;
    CDeclaration* m_decl = nullptr;
    Stream m_streams[4];
    CIndexBuffer* m_indices = nullptr;
    CVertexShader* m_vs = nullptr;
    CPixelShader* m_ps = nullptr; // referenced
    float m_vsConst[256][4] = {};
    // The constant file with a vertex shader's own definitions over it.
    float m_constScratch[256][4] = {};
    // The elements of each fixed vertex format drawn with.
    std::map<uint32_t, std::vector<D3d9VertexElement>> m_fvfElements;
    float m_psConst[32][4] = {};
    unsigned m_constSerial = 0;
    float m_clipPlanes[6][4] = {};
    D3d9Material m_material = {};

    std::map<std::pair<unsigned, StageKey>, Program> m_programs;
    std::map<StageKey, GLuint> m_fragments;
    std::map<unsigned, GLuint> m_vertexPrograms;
    GLuint m_fixedVs[2] = {};
    unsigned m_nextShaderId = 3;
    std::set<CObject*> m_objects;

    // Last GL values applied by ApplyRenderStates (elided when equal).
    struct Applied
    {
        int blend = -1, srcRgb = -1, dstRgb = -1, srcA = -1, dstA = -1, eqRgb = -1, eqA = -1;
        int depthTest = -1, depthWrite = -1, depthFunc = -1;
        int cull = -1, cullFace = -1, fill = -1;
        int stencil = -1, stencilFunc = -1, stencilRef = -1, stencilMask = -1, stencilWrite = -1,
            sFail = -1, sZFail = -1, sPass = -1;
        int colorMask = -1;
        uint32_t bias = ~0u, slope = ~0u;
        uint32_t clipEnable = ~0u;
        int scissor = -1;
    } m_applied;

    friend class CD3d9;
};

} // namespace D3d9Gl
