// The recording Direct3D 9 layer and window layer (see d3d9record.h).
#include "tests/support/d3d9/d3d9record.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace D3d9Record {
namespace {

// A scripted answer. A positive times counts down with each use; zero or less keeps the answer in
// force until ClearFailures or Reset.
struct Failure
{
    D3d9Result result;
    int times;
};

// Everything a test can script and everything the layers log. Reset assigns a fresh State, so the
// initial values here are what each test starts from, and a new member needs its own initial
// value.
struct State
{
    std::vector<Adapter> adapters;
    FactoryMode factoryMode = FACTORY_OK;
    uint32_t displayMemoryMb = 256;
    uint32_t availableBytes = 0;
    bool availableOk = true;
    // Keyed by the bare call name that is passed to Scripted, such as "Reset", without arguments.
    std::map<std::string, Failure> failures;
    std::vector<std::string> calls;
    bool recording = true;
    // Counts COM-style objects and cursor handles together; windows are counted through their own
    // map.
    int live = 0;
    D3d9PresentParams lastParams = {};
    D3d9GammaRamp gamma = {};
    // windows
    uint32_t version = 0x0106; // the NT family, 6.1
    D3d9Rect workArea = {0, 0, 1920, 1040};
    bool monitorPresent = true;
    D3d9Rect monitorRect = {0, 0, 1920, 1080};
    D3d9Rect monitorWork = {0, 0, 1920, 1040};
    D3d9Rect frame = {4, 24, 4, 4};
    std::vector<InputMsg> inputs;
    bool quit = false;
    bool normalPriority = false;
    bool imeFocus = false;
    bool shiftHeld = false;
    void* lastWindow = nullptr;
    std::function<void(D3d9Window)> moveHook;
    std::function<D3d9Result(const uint32_t*)> shaderCheck;
    std::map<uint32_t, std::pair<bool, bool>> formatSupport; // texture, render target
};

// The one instance, shared by the Direct3D objects, the window layer and the functions that tests
// call.
State s;

// The attribute lets the compiler check the arguments against the format. GCC accepts it on a
// declaration but not on a definition, hence the separate line.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...)
{
    if (!s.recording)
        return;
    // vsnprintf cuts a longer entry at 255 characters, so a test should not compare text beyond
    // that.
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s.calls.emplace_back(line);
}

// The scripted answer of a call, D3D9_OK when none is due.
D3d9Result Scripted(const char* call)
{
    auto it = s.failures.find(call);
    if (it == s.failures.end())
        return D3D9_OK;
    D3d9Result result = it->second.result;
    // With times 2 the first use leaves 1, the second reaches 0 and removes the entry, and the
    // third call gets D3D9_OK. A count that starts at 0 skips the decrement and never runs out.
    if (it->second.times > 0 && !--it->second.times)
        s.failures.erase(it);
    return result;
}

// Supplies the reference count behind each recorded interface and keeps s.live in step with
// construction and destruction. An object starts with one reference, which belongs to whoever
// asked for it.
class CRecObject
{
  public:
    CRecObject() { ++s.live; }
    // Must be virtual: DoRelease deletes through this base, and the complete object has to go,
    // including its interface part and its memory.
    virtual ~CRecObject() { --s.live; }
    unsigned DoRelease()
    {
        // The count is copied to a local first because the member no longer exists after the
        // delete.
        unsigned left = --m_refs;
        if (!left)
            delete this;
        return left;
    }

  private:
    unsigned m_refs = 1;
};

// Where a locked rectangle starts in memory of 4 bytes a texel (null: the whole area).
size_t RectOffset(const D3d9Rect* rect, int32_t pitch)
{
    // With a pitch of 64, a rectangle at left 3, top 2 starts at 2 * 64 + 3 * 4 = 140 bytes. Right
    // and bottom play no part, and nothing is checked against the size of the surface.
    return rect ? size_t(rect->top) * size_t(pitch) + size_t(rect->left) * 4 : 0;
}

// A surface with a description and memory of its own. It is not linked to the texture or device
// that handed it out, so bytes written here do not show up in a texture level.
class CRecSurface final : public ID3d9Surface, public CRecObject
{
  public:
    explicit CRecSurface(const D3d9SurfaceDesc& desc) : m_desc(desc) {}
    unsigned Release() override { return DoRelease(); }
    D3d9Result GetDesc(D3d9SurfaceDesc* desc) override
    {
        *desc = m_desc;
        return D3D9_OK;
    }
    D3d9Result LockRect(D3d9LockedRect* locked, const D3d9Rect* rect, uint32_t flags) override
    {
        Record("LockSurface(%ux%u, 0x%x)", m_desc.width, m_desc.height, flags);
        if (D3d9Result r = Scripted("LockSurface"))
            return r;
        // Memory is made at the first lock; later locks ask for the same size, which keeps both
        // the contents and the address. The 4 extra bytes keep the vector from being empty for a
        // 0x0 surface.
        m_bits.resize(size_t(m_desc.width) * m_desc.height * 4 + 4);
        locked->pitch = int32_t(m_desc.width * 4);
        locked->bits = m_bits.data() + RectOffset(rect, locked->pitch);
        return D3D9_OK;
    }
    D3d9Result UnlockRect() override { return D3D9_OK; }

  private:
    D3d9SurfaceDesc m_desc;
    std::vector<uint8_t> m_bits;
};

// One body for vertex and index buffers. The kind becomes part of the logged name, giving
// "LockVB(" or "LockIB(", while both share the single script name "Lock". Only the pointer to the
// kind is kept, so it must outlive the buffer, as a string literal does.
template <class Base>
class CRecBuffer final : public Base, public CRecObject
{
  public:
    CRecBuffer(const char* kind, uint32_t bytes) : m_kind(kind), m_data(bytes) {}
    unsigned Release() override
    {
        Record("Release%s(%p)", m_kind, static_cast<void*>(this));
        return DoRelease();
    }
    D3d9Result Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override
    {
        Record("Lock%s(%p, %u, %u, 0x%x)", m_kind, static_cast<void*>(this), offset, bytes, flags);
        if (D3d9Result r = Scripted("Lock"))
            return r;
        // The sum is made in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 plus 0x20 bytes
        // would come to 0x10 in 32 bits and pass. A second lock before Unlock is refused too.
        if (m_locked || uint64_t(offset) + bytes > m_data.size())
            return D3D9_ERR_INVALID_CALL;
        m_locked = true;
        *data = m_data.data() + offset;
        return D3D9_OK;
    }
    D3d9Result Unlock() override
    {
        Record("Unlock%s(%p)", m_kind, static_cast<void*>(this));
        // An Unlock without a matching Lock is an error here, so tests notice unbalanced pairs.
        // Surfaces and textures do not keep such a flag.
        if (!m_locked)
            return D3D9_ERR_INVALID_CALL;
        m_locked = false;
        return D3D9_OK;
    }

  private:
    const char* m_kind;
    std::vector<uint8_t> m_data;
    bool m_locked = false;
};

class CRecDecl final : public ID3d9VertexDeclaration, public CRecObject
{
  public:
    unsigned Release() override { return DoRelease(); }
};

// Holds no code. The tokens are only counted and offered to the shader check when the device
// creates the shader.
template <class Base>
class CRecShader final : public Base, public CRecObject
{
  public:
    explicit CRecShader(const char* kind) : m_kind(kind) {}
    unsigned Release() override
    {
        Record("Release%s(%p)", m_kind, static_cast<void*>(this));
        return DoRelease();
    }

  private:
    const char* m_kind;
};

// Returns the length in tokens, end token included: two tokens followed by 0x0000FFFF give 3. The
// stream must hold that end token, as it is the only thing that stops the loop.
unsigned TokenCount(const uint32_t* tokens)
{
    unsigned n = 0;
    while (tokens[n] != 0x0000FFFF)
        ++n;
    return n + 1;
}

// Texture levels keep real memory (4 bytes a texel, whatever the format) so
// that fills and updates can be written.
struct RecLevels
{
    std::vector<std::vector<uint8_t>> levels;
    std::vector<uint32_t> pitches;
    unsigned lod = 0;
    // Appends count levels, so it is meant to be called once on an empty object.
    void Make(uint32_t width, uint32_t height, unsigned count)
    {
        for (unsigned l = 0; l < count; ++l) {
            // Each level halves the size but never goes below 1. For 8x2 and 4 levels the sizes
            // are 8x2, 4x1, 2x1 and 1x1, with pitches 32, 16, 8 and 4.
            uint32_t w = width >> l ? width >> l : 1, h = height >> l ? height >> l : 1;
            pitches.push_back(w * 4);
            levels.emplace_back(size_t(w) * 4 * h);
        }
    }
};

// A texture whose levels can be locked, written and read back through TextureLevel. The interface
// is the first base, so with the usual class layout the address logged here equals the one that
// SetTexture logs, and tests can match the two.
class CRecTexture final : public ID3d9Texture, public CRecObject
{
  public:
    CRecTexture(uint32_t width, uint32_t height, unsigned levels, uint32_t format)
        : m_width(width), m_height(height), m_format(format)
    {
        m_levels.Make(width, height, levels);
    }
    unsigned Release() override
    {
        Record("ReleaseTexture(%p)", static_cast<void*>(this));
        return DoRelease();
    }
    unsigned SetLOD(unsigned lod) override
    {
        Record("SetLOD(%p, %u)", static_cast<void*>(this), lod);
        unsigned old = m_levels.lod;
        // Stored as given, without a limit to the number of levels, so a test sees exactly the
        // value that was asked for.
        m_levels.lod = lod;
        return old;
    }
    unsigned GetLOD() override { return m_levels.lod; }
    unsigned GetLevelCount() override { return unsigned(m_levels.levels.size()); }
    D3d9Result GetLevelDesc(unsigned level, D3d9SurfaceDesc* desc) override
    {
        if (level >= m_levels.levels.size())
            return D3D9_ERR_INVALID_CALL;
        *desc = {m_format, m_width >> level ? m_width >> level : 1,
                 m_height >> level ? m_height >> level : 1};
        return D3D9_OK;
    }
    unsigned SetPriority(unsigned priority) override
    {
        Record("SetPriority(%p, %u)", static_cast<void*>(this), priority);
        return 0;
    }
    void PreLoad() override { Record("PreLoad(%p)", static_cast<void*>(this)); }
    // The scripted answer comes before the level check, and the call is logged before both, so
    // refused locks show up in the log as well. On failure the output is left untouched.
    D3d9Result LockRect(unsigned level, D3d9LockedRect* locked, const D3d9Rect* rect,
                        uint32_t flags) override
    {
        Record("LockRect(%p, %u, 0x%x)", static_cast<void*>(this), level, flags);
        if (D3d9Result r = Scripted("LockRect"))
            return r;
        if (level >= m_levels.levels.size())
            return D3D9_ERR_INVALID_CALL;
        locked->pitch = int32_t(m_levels.pitches[level]);
        locked->bits = m_levels.levels[level].data() + RectOffset(rect, locked->pitch);
        return D3D9_OK;
    }
    D3d9Result UnlockRect(unsigned level) override
    {
        Record("UnlockRect(%p, %u)", static_cast<void*>(this), level);
        return D3D9_OK;
    }
    // Each call makes a new surface with the size of that level, and the caller must release it,
    // or LiveObjects stays too high.
    D3d9Result GetSurfaceLevel(unsigned level, ID3d9Surface** surface) override
    {
        uint32_t w = m_width >> level ? m_width >> level : 1;
        uint32_t h = m_height >> level ? m_height >> level : 1;
        *surface = new CRecSurface({m_format, w, h});
        return D3D9_OK;
    }
    D3d9Result AddDirtyRect(const D3d9Rect* rect) override
    {
        // A null rectangle is logged as the whole top level, so a 64x32 texture gives 0, 0, 64,
        // 32.
        const D3d9Rect all = {0, 0, int32_t(m_width), int32_t(m_height)};
        if (!rect)
            rect = &all;
        Record("AddDirtyRect(%p, %d, %d, %d, %d)", static_cast<void*>(this), rect->left, rect->top,
               rect->right, rect->bottom);
        return D3D9_OK;
    }
    // The level must be below GetLevelCount(), and the pointer lasts only as long as the texture.
    const uint8_t* Level(unsigned level) const { return m_levels.levels[level].data(); }

  private:
    uint32_t m_width, m_height, m_format;
    RecLevels m_levels;
};

// Six independent sets of levels, one per face. Settings that hold for the whole cube, such as the
// LOD, are kept in the first face only. Locking has no scripted answer here, unlike the lock of a
// flat texture.
class CRecCubeTexture final : public ID3d9CubeTexture, public CRecObject
{
  public:
    CRecCubeTexture(uint32_t edge, unsigned levels, uint32_t format)
        : m_edge(edge), m_format(format)
    {
        for (auto& face : m_faces)
            face.Make(edge, edge, levels);
    }
    unsigned Release() override
    {
        Record("ReleaseCubeTexture(%p)", static_cast<void*>(this));
        return DoRelease();
    }
    unsigned SetLOD(unsigned lod) override
    {
        Record("SetLOD(%p, %u)", static_cast<void*>(this), lod);
        unsigned old = m_faces[0].lod;
        m_faces[0].lod = lod;
        return old;
    }
    unsigned GetLOD() override { return m_faces[0].lod; }
    unsigned GetLevelCount() override { return unsigned(m_faces[0].levels.size()); }
    D3d9Result GetLevelDesc(unsigned level, D3d9SurfaceDesc* desc) override
    {
        if (level >= m_faces[0].levels.size())
            return D3D9_ERR_INVALID_CALL;
        uint32_t edge = m_edge >> level ? m_edge >> level : 1;
        *desc = {m_format, edge, edge};
        return D3D9_OK;
    }
    D3d9Result GetCubeMapSurface(unsigned face, unsigned level, ID3d9Surface** surface) override
    {
        D3d9SurfaceDesc desc = {};
        // GetLevelDesc also serves as the level check, so a bad face or a bad level leaves the
        // output pointer untouched.
        if (face >= 6 || D3d9Failed(GetLevelDesc(level, &desc)))
            return D3D9_ERR_INVALID_CALL;
        *surface = new CRecSurface(desc);
        return D3D9_OK;
    }
    unsigned SetPriority(unsigned) override { return 0; }
    void PreLoad() override {}
    D3d9Result LockRect(unsigned face, unsigned level, D3d9LockedRect* locked, const D3d9Rect* rect,
                        uint32_t flags) override
    {
        Record("LockCubeRect(%p, %u, %u, 0x%x)", static_cast<void*>(this), face, level, flags);
        if (face >= 6 || level >= m_faces[face].levels.size())
            return D3D9_ERR_INVALID_CALL;
        locked->pitch = int32_t(m_faces[face].pitches[level]);
        locked->bits = m_faces[face].levels[level].data() + RectOffset(rect, locked->pitch);
        return D3D9_OK;
    }
    D3d9Result UnlockRect(unsigned, unsigned) override { return D3D9_OK; }

  private:
    uint32_t m_edge, m_format;
    RecLevels m_faces[6];
};

// Renders nothing. Most calls write their arguments to the log and then return what Scripted has
// for their name. Methods that return D3D9_OK directly, such as SetMaterial, cannot be made to
// fail through Fail. Creation calls set their output only on success and hand the caller an object
// with one reference. Bound objects are logged but not retained, so binding does not change their
// count.
class CRecDevice final : public ID3d9Device, public CRecObject
{
  public:
    CRecDevice(const D3d9PresentParams& params, const D3d9DisplayMode& desktop)
        : m_params(params), m_desktop(desktop)
    {
    }
    unsigned Release() override
    {
        Record("ReleaseDevice()");
        return DoRelease();
    }
    D3d9Result TestCooperativeLevel() override
    {
        Record("TestCooperativeLevel()");
        return Scripted("TestCooperativeLevel");
    }
    D3d9Result Reset(D3d9PresentParams* params) override
    {
        Record("Reset(%ux%u, fmt %u, depth %u, ms %u/%u, windowed %u, refresh %u, interval 0x%x)",
               params->backBufferWidth, params->backBufferHeight, params->backBufferFormat,
               params->autoDepthStencilFormat, params->multiSampleType, params->multiSampleQuality,
               params->windowed, params->fullScreenRefreshRate, params->presentationInterval);
        // Kept before the scripted answer, so a test can inspect the parameters of an attempt that
        // failed. The device's own copy changes only on success, and later size queries go by that
        // copy.
        s.lastParams = *params;
        if (D3d9Result r = Scripted("Reset"))
            return r;
        m_params = *params;
        return D3D9_OK;
    }
    D3d9Result Present() override
    {
        Record("Present()");
        return Scripted("Present");
    }
    D3d9Result BeginScene() override
    {
        Record("BeginScene()");
        return Scripted("BeginScene");
    }
    D3d9Result EndScene() override
    {
        Record("EndScene()");
        return Scripted("EndScene");
    }
    D3d9Result GetDisplayMode(unsigned, D3d9DisplayMode* mode) override
    {
        // A windowed device reports the desktop mode it was created with; a full-screen one
        // reports its back buffer. The mode is filled in even when a failure is scripted.
        if (m_params.windowed)
            *mode = m_desktop;
        else
            *mode = {m_params.backBufferWidth, m_params.backBufferHeight,
                     m_params.fullScreenRefreshRate, m_params.backBufferFormat};
        return Scripted("GetDisplayMode");
    }
    D3d9Result EvictManagedResources() override
    {
        Record("EvictManagedResources()");
        return D3D9_OK;
    }
    // The ramp lives in the shared state and not in the device, so it outlasts a released device
    // and is visible through DeviceGammaRamp until Reset.
    void GetGammaRamp(unsigned, D3d9GammaRamp* ramp) override { *ramp = s.gamma; }
    void SetGammaRamp(unsigned, uint32_t, const D3d9GammaRamp* ramp) override
    {
        // Three samples from the red channel stand for the ramp in the log; the full ramp is
        // stored on the next line.
        Record("SetGammaRamp(%u, %u, %u)", ramp->red[1], ramp->red[128], ramp->red[255]);
        s.gamma = *ramp;
    }
    D3d9Result Clear(uint32_t flags, uint32_t color, float, uint32_t) override
    {
        Record("Clear(0x%x, 0x%08x)", flags, color);
        return Scripted("Clear");
    }
    // Builds a new surface from the current parameters at each call. Two calls give two objects,
    // each to be released, and neither shares pixels with the other.
    D3d9Result GetBackBuffer(unsigned, unsigned, ID3d9Surface** surface) override
    {
        *surface = new CRecSurface(
            {m_params.backBufferFormat, m_params.backBufferWidth, m_params.backBufferHeight});
        return D3D9_OK;
    }
    D3d9Result CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  ID3d9VertexBuffer** buffer) override
    {
        Record("CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", bytes, usage, fvf, pool);
        if (D3d9Result r = Scripted("CreateVertexBuffer"))
            return r;
        *buffer = new CRecBuffer<ID3d9VertexBuffer>("VB", bytes);
        return D3D9_OK;
    }
    D3d9Result CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                                 ID3d9IndexBuffer** buffer) override
    {
        Record("CreateIndexBuffer(%u, 0x%x, %u, %u)", bytes, usage, format, pool);
        if (D3d9Result r = Scripted("CreateIndexBuffer"))
            return r;
        *buffer = new CRecBuffer<ID3d9IndexBuffer>("IB", bytes);
        return D3D9_OK;
    }
    D3d9Result CreateVertexDeclaration(const D3d9VertexElement* elements,
                                       ID3d9VertexDeclaration** declaration) override
    {
        std::string text = "CreateVertexDeclaration(";
        // The list ends at the element whose stream is 0xFF, which must be present. Elements are
        // written as offset:type:usage:index with a space between, so two of them might read
        // "0:2:0:0 12:4:5:0". The stream number is not logged.
        for (const D3d9VertexElement* e = elements; e->stream != 0xFF; ++e) {
            char item[48];
            snprintf(item, sizeof(item), "%s%u:%u:%u:%u", e == elements ? "" : " ", e->offset,
                     e->type, e->usage, e->usageIndex);
            text += item;
        }
        Record("%s)", text.c_str());
        if (D3d9Result r = Scripted("CreateVertexDeclaration"))
            return r;
        *declaration = new CRecDecl;
        return D3D9_OK;
    }
    D3d9Result CreateVertexShader(const uint32_t* tokens, ID3d9VertexShader** shader) override
    {
        Record("CreateVertexShader(%u)", TokenCount(tokens));
        if (D3d9Result r = Scripted("CreateVertexShader"))
            return r;
        // Runs only when no failure was scripted. Any result other than zero becomes the result of
        // the creation, and no shader object is made.
        if (s.shaderCheck)
            if (D3d9Result r = s.shaderCheck(tokens))
                return r;
        *shader = new CRecShader<ID3d9VertexShader>("VS");
        return D3D9_OK;
    }
    D3d9Result CreatePixelShader(const uint32_t* tokens, ID3d9PixelShader** shader) override
    {
        Record("CreatePixelShader(%u)", TokenCount(tokens));
        if (D3d9Result r = Scripted("CreatePixelShader"))
            return r;
        if (s.shaderCheck)
            if (D3d9Result r = s.shaderCheck(tokens))
                return r;
        *shader = new CRecShader<ID3d9PixelShader>("PS");
        return D3D9_OK;
    }
    D3d9Result SetRenderState(uint32_t state, uint32_t value) override
    {
        Record("SetRenderState(%u, %u)", state, value);
        return Scripted("SetRenderState");
    }
    D3d9Result SetMaterial(const D3d9Material* material) override
    {
        Record("SetMaterial(%g %g, %g)", double(material->diffuse[0]), double(material->ambient[0]),
               double(material->specular[0]));
        return D3D9_OK;
    }
    D3d9Result SetFVF(uint32_t fvf) override
    {
        Record("SetFVF(0x%x)", fvf);
        return Scripted("SetFVF");
    }
    D3d9Result SetVertexDeclaration(ID3d9VertexDeclaration* declaration) override
    {
        Record("SetVertexDeclaration(%p)", static_cast<void*>(declaration));
        return D3D9_OK;
    }
    D3d9Result SetStreamSource(unsigned stream, ID3d9VertexBuffer* buffer, uint32_t offset,
                               uint32_t stride) override
    {
        Record("SetStreamSource(%u, %p, %u, %u)", stream, static_cast<void*>(buffer), offset,
               stride);
        return D3D9_OK;
    }
    D3d9Result SetIndices(ID3d9IndexBuffer* buffer) override
    {
        Record("SetIndices(%p)", static_cast<void*>(buffer));
        return D3D9_OK;
    }
    D3d9Result SetSamplerState(unsigned sampler, uint32_t state, uint32_t value) override
    {
        Record("SetSamplerState(%u, %u, %u)", sampler, state, value);
        return Scripted("SetSamplerState");
    }
    D3d9Result SetTextureStageState(unsigned stage, uint32_t state, uint32_t value) override
    {
        Record("SetTextureStageState(%u, %u, %u)", stage, state, value);
        return Scripted("SetTextureStageState");
    }
    D3d9Result SetPixelShader(ID3d9PixelShader* shader) override
    {
        Record("SetPixelShader(%p)", static_cast<void*>(shader));
        return D3D9_OK;
    }
    // Logs only the first float and the register count, so values must point to at least one float
    // even when the count is 0. The pixel shader version does the same.
    D3d9Result SetVertexShaderConstantF(unsigned reg, const float* values, unsigned count) override
    {
        Record("SetVertexShaderConstantF(%u, %g, %u)", reg, double(values[0]), count);
        return D3D9_OK;
    }
    D3d9Result SetPixelShaderConstantF(unsigned reg, const float* values, unsigned count) override
    {
        Record("SetPixelShaderConstantF(%u, %g, %u)", reg, double(values[0]), count);
        return D3D9_OK;
    }
    D3d9Result CreateTexture(uint32_t width, uint32_t height, unsigned levels, uint32_t usage,
                             uint32_t format, uint32_t pool, ID3d9Texture** texture) override
    {
        Record("CreateTexture(%u, %u, %u, 0x%x, 0x%x, %u)", width, height, levels, usage, format,
               pool);
        if (D3d9Result r = Scripted("CreateTexture"))
            return r;
        *texture = new CRecTexture(width, height, levels ? levels : 1, format);
        return D3D9_OK;
    }
    D3d9Result CreateCubeTexture(uint32_t edge, unsigned levels, uint32_t usage, uint32_t format,
                                 uint32_t pool, ID3d9CubeTexture** texture) override
    {
        Record("CreateCubeTexture(%u, %u, 0x%x, 0x%x, %u)", edge, levels, usage, format, pool);
        if (D3d9Result r = Scripted("CreateCubeTexture"))
            return r;
        *texture = new CRecCubeTexture(edge, levels ? levels : 1, format);
        return D3D9_OK;
    }
    D3d9Result SetTexture(unsigned stage, ID3d9BaseTexture* texture) override
    {
        Record("SetTexture(%u, %p)", stage, static_cast<void*>(texture));
        return Scripted("SetTexture");
    }
    D3d9Result DrawPrimitiveUP(uint32_t type, uint32_t count, const void*, uint32_t stride) override
    {
        Record("DrawPrimitiveUP(%u, %u, %u)", type, count, stride);
        return D3D9_OK;
    }
    // Logs the lines joined with "|" and marks a few pixels in place of real glyphs, which lets
    // callers be tested without a font. The intensity buffer has one byte a pixel and rows of
    // width bytes.
    D3d9Result RenderTextLines(const char16_t* const* lines, unsigned count, uint32_t width,
                               uint32_t height, uint8_t* intensity) override
    {
        std::string text;
        for (unsigned i = 0; i < count; ++i) {
            if (i)
                text += "|";
            // Each UTF-16 unit is cut to one char, so the log is readable for ASCII text only.
            for (const char16_t* c = lines[i]; *c; ++c)
                text += char(*c);
        }
        Record("RenderTextLines(%s, %ux%u)", text.c_str(), width, height);
        // A block of full intensity at the start of each line.
        for (unsigned i = 0; i < count && 16 * i < height; ++i)
            intensity[size_t(16 * i) * width] = 255;
        return D3D9_OK;
    }
    D3d9Result SetRenderTarget(unsigned index, ID3d9Surface* surface) override
    {
        // The target must not be null, since its description is read for the log.
        // SetDepthStencilSurface accepts null and logs it as 0x0.
        D3d9SurfaceDesc d = {};
        surface->GetDesc(&d);
        Record("SetRenderTarget(%u, %ux%u)", index, d.width, d.height);
        return Scripted("SetRenderTarget");
    }
    D3d9Result SetDepthStencilSurface(ID3d9Surface* surface) override
    {
        D3d9SurfaceDesc d = {};
        if (surface)
            surface->GetDesc(&d);
        Record("SetDepthStencilSurface(%ux%u)", d.width, d.height);
        return D3D9_OK;
    }
    // Copies no pixels, so the target surface keeps what it held; only the filter is logged.
    // GetRenderTargetData likewise moves no data.
    D3d9Result StretchRect(ID3d9Surface*, const D3d9Rect*, ID3d9Surface*, const D3d9Rect*,
                           uint32_t filter) override
    {
        Record("StretchRect(%u)", filter);
        return Scripted("StretchRect");
    }
    D3d9Result GetRenderTargetData(ID3d9Surface*, ID3d9Surface*) override
    {
        Record("GetRenderTargetData()");
        return Scripted("GetRenderTargetData");
    }
    D3d9Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                           uint32_t pool, ID3d9Surface** surface) override
    {
        Record("CreateOffscreenPlainSurface(%u, %u, %u, %u)", width, height, format, pool);
        if (D3d9Result r = Scripted("CreateOffscreenPlainSurface"))
            return r;
        *surface = new CRecSurface({format, width, height});
        return D3D9_OK;
    }
    D3d9Result CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                  uint32_t, bool, ID3d9Surface** surface) override
    {
        Record("CreateRenderTarget(%u, %u)", width, height);
        if (D3d9Result r = Scripted("CreateRenderTarget"))
            return r;
        *surface = new CRecSurface({format, width, height});
        return D3D9_OK;
    }
    D3d9Result CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                         uint32_t, bool, ID3d9Surface** surface) override
    {
        Record("CreateDepthStencilSurface(%u, %u)", width, height);
        if (D3d9Result r = Scripted("CreateDepthStencilSurface"))
            return r;
        *surface = new CRecSurface({format, width, height});
        return D3D9_OK;
    }
    // Like GetBackBuffer, returns a new object for each call, made from the current parameters and
    // released by the caller.
    D3d9Result GetDepthStencilSurface(ID3d9Surface** surface) override
    {
        *surface = new CRecSurface(
            {m_params.autoDepthStencilFormat, m_params.backBufferWidth, m_params.backBufferHeight});
        return D3D9_OK;
    }
    D3d9Result SetVertexShader(ID3d9VertexShader* shader) override
    {
        Record("SetVertexShader(%p)", static_cast<void*>(shader));
        return Scripted("SetVertexShader");
    }
    D3d9Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) override
    {
        Record("DrawPrimitive(%u, %u, %u)", type, startVertex, count);
        return Scripted("DrawPrimitive");
    }
    D3d9Result DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                    uint32_t vertexCount, uint32_t startIndex,
                                    uint32_t count) override
    {
        Record("DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertex, minIndex,
               vertexCount, startIndex, count);
        return Scripted("DrawIndexedPrimitive");
    }
    D3d9Result SetClipPlane(unsigned index, const float* plane) override
    {
        Record("SetClipPlane(%u, %g, %g, %g, %g)", index, double(plane[0]), double(plane[1]),
               double(plane[2]), double(plane[3]));
        return Scripted("SetClipPlane");
    }
    D3d9Result SetViewport(const D3d9Viewport* v) override
    {
        Record("SetViewport(%u, %u, %u, %u)", v->x, v->y, v->width, v->height);
        return Scripted("SetViewport");
    }

  private:
    D3d9PresentParams m_params;
    D3d9DisplayMode m_desktop;
};

// The adapter-level object. Its answers come from s.adapters at the time of the call, so a test
// can change an adapter through Adapters() after this object exists.
class CRecD3d9 final : public ID3d9, public CRecObject
{
  public:
    unsigned Release() override
    {
        Record("ReleaseD3d9()");
        return DoRelease();
    }
    unsigned GetAdapterCount() override { return unsigned(s.adapters.size()); }
    D3d9Result GetAdapterIdentifier(unsigned adapter, uint32_t,
                                    D3d9AdapterIdentifier* identifier) override
    {
        if (adapter >= s.adapters.size())
            return D3D9_ERR_INVALID_CALL;
        *identifier = s.adapters[adapter].id;
        return D3D9_OK;
    }
    D3d9Result GetDeviceCaps(unsigned adapter, uint32_t deviceType, D3d9Caps* caps) override
    {
        if (adapter >= s.adapters.size())
            return D3D9_ERR_INVALID_CALL;
        if (D3d9Result r = Scripted("GetDeviceCaps"))
            return r;
        *caps = s.adapters[adapter].caps;
        // Overwrites the type in the copy, so the caller gets back the device type it asked about
        // while the stored adapter stays as it was.
        caps->deviceType = deviceType;
        return D3D9_OK;
    }
    unsigned GetAdapterModeCount(unsigned adapter, uint32_t format) override
    {
        // Modes are listed under this one format; another format, or an adapter out of range, has
        // zero modes. EnumAdapterModes itself does not look at the format, so callers should go by
        // the count.
        if (adapter >= s.adapters.size() || format != D3D9_FMT_X8R8G8B8)
            return 0;
        return unsigned(s.adapters[adapter].modes.size());
    }
    D3d9Result EnumAdapterModes(unsigned adapter, uint32_t, unsigned mode,
                                D3d9DisplayMode* displayMode) override
    {
        if (adapter >= s.adapters.size() || mode >= s.adapters[adapter].modes.size())
            return D3D9_ERR_INVALID_CALL;
        *displayMode = s.adapters[adapter].modes[mode];
        return D3D9_OK;
    }
    D3d9Result GetAdapterDisplayMode(unsigned adapter, D3d9DisplayMode* mode) override
    {
        Record("GetAdapterDisplayMode(%u)", adapter);
        if (D3d9Result r = Scripted("GetAdapterDisplayMode"))
            return r;
        *mode = s.adapters.at(adapter).desktop;
        return D3D9_OK;
    }
    D3d9Result CheckDeviceMultiSampleType(unsigned adapter, uint32_t, uint32_t, bool, uint32_t type,
                                          uint32_t* qualityLevels) override
    {
        const Adapter& a = s.adapters.at(adapter);
        if (type == D3D9_MULTISAMPLE_NONMASKABLE) {
            if (!a.nonMaskable)
                return D3D9_ERR_NOT_AVAILABLE;
            if (qualityLevels)
                *qualityLevels = a.nonMaskableQuality;
            return D3D9_OK;
        }
        // One bit per sample count. The default mask 0x14 has bits 2 and 4 set: type 4 gives 0x14
        // >> 4 & 1 = 1, which is available, and type 3 gives 0. The test for 32 comes first
        // because a wider shift would be undefined.
        return (type < 32 && (a.multisampleMask >> type & 1)) ? D3D9_OK : D3D9_ERR_NOT_AVAILABLE;
    }
    D3d9Result CreateDevice(unsigned adapter, uint32_t deviceType, void* focusWindow,
                            uint32_t flags, D3d9PresentParams* params,
                            ID3d9Device** device) override
    {
        Record("CreateDevice(%u, %u, %s, 0x%x, %ux%u, fmt %u, depth %u, ms %u/%u, windowed %u, "
               "refresh %u, interval 0x%x)",
               adapter, deviceType, focusWindow ? "window" : "null", flags, params->backBufferWidth,
               params->backBufferHeight, params->backBufferFormat, params->autoDepthStencilFormat,
               params->multiSampleType, params->multiSampleQuality, params->windowed,
               params->fullScreenRefreshRate, params->presentationInterval);
        // Stored before the outcome is known, so LastPresentParams also shows rejected attempts.
        s.lastParams = *params;
        D3d9Result r = Scripted("CreateDevice");
        // RESULT_THROW is not returned to the caller: it asks for a C++ exception, to test how the
        // caller copes with a driver that faults. Scripted has already counted this use.
        if (r == RESULT_THROW)
            throw std::runtime_error("driver fault");
        if (r)
            return r;
        *device = new CRecDevice(*params, s.adapters.at(adapter).desktop);
        return D3D9_OK;
    }
    uint32_t GetDisplayMemoryMegabytes() override
    {
        Record("GetDisplayMemoryMegabytes()");
        return s.displayMemoryMb;
    }
    D3d9Result GetAvailableVideoMemory(uint32_t* bytes) override
    {
        Record("GetAvailableVideoMemory()");
        if (!s.availableOk)
            return D3D9_ERR_NOT_AVAILABLE;
        *bytes = s.availableBytes;
        return D3D9_OK;
    }
    // Formats that no test has mentioned are supported for every use. After SetFormatSupport(f,
    // true, false), f passes as a texture and is refused when the usage includes the render target
    // bit.
    D3d9Result CheckDeviceFormat(unsigned, uint32_t, uint32_t, uint32_t usage, uint32_t,
                                 uint32_t format) override
    {
        auto it = s.formatSupport.find(format);
        if (it == s.formatSupport.end())
            return D3D9_OK;
        bool ok = (usage & D3D9_USAGE_RENDERTARGET) ? it->second.second : it->second.first;
        return ok ? D3D9_OK : D3D9_ERR_NOT_AVAILABLE;
    }
    D3d9Result CheckDepthStencilMatch(unsigned, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        return D3D9_OK;
    }
};

// Installed as the function that creates the Direct3D object. It logs the requested version first,
// so attempts that end in null or in an exception are counted too.
ID3d9* Factory(unsigned version)
{
    Record("Create(%u)", version);
    switch (s.factoryMode) {
        case FACTORY_OK:
            return new CRecD3d9;
        case FACTORY_NULL:
        case FACTORY_NONE:
            return nullptr;
        case FACTORY_THROWS:
            throw std::runtime_error("layer fault");
    }
    // Reached only for a mode value outside the enumeration.
    return nullptr;
}

// ---- windows

struct Window
{
    D3d9WindowProc proc;
    void* userData;
    uint32_t style;
    bool topmost;
    bool visible;
    bool iconic;
    D3d9Rect client; // screen coordinates
    std::string title;
    void* parent;
};

// Keeps windows as plain records and calls their procedures directly, without a message queue.
// Queries on an unknown handle give false, null or zero, and changes to one do nothing, which lets
// code run on with a window that is already destroyed.
class CRecWindows final : public ID3d9WindowSystem
{
  public:
    std::map<D3d9Window, std::unique_ptr<Window>> m_windows;
    // Handles are made from this counter and never dereferenced. It grows by 0x10 for each window,
    // so the first is 0x1010, and Reset does not turn it back, so an old handle is not mistaken
    // for a new window.
    uintptr_t m_next = 0x1000;

    Window* Find(D3d9Window window)
    {
        auto it = m_windows.find(window);
        return it == m_windows.end() ? nullptr : it->second.get();
    }

    // Stands in for window creation including its first message: the procedure gets D3D9_WM_CREATE
    // before this returns. A scripted failure gives null and sends nothing.
    D3d9Window CreateDeviceWindow(const char* title, uint32_t style, const D3d9Rect& rect,
                                  D3d9WindowProc proc, void* param) override
    {
        Record("CreateDeviceWindow(%s, 0x%x)", title ? title : "", style);
        if (Scripted("CreateDeviceWindow"))
            return nullptr;
        auto* id = reinterpret_cast<D3d9Window>(m_next += 0x10);
        // make_unique zeroes the record, so a new window is hidden, not iconic, not topmost, and
        // has no parent or user data.
        auto window = std::make_unique<Window>();
        window->proc = proc;
        window->style = style;
        window->title = title ? title : "";
        // The rectangle passed in is the outer one, and only the client area is stored. With the
        // default frame, {0, 0, 808, 628} becomes {4, 24, 804, 624}, which is 800x600.
        window->client = {rect.left + s.frame.left, rect.top + s.frame.top,
                          rect.right - s.frame.right, rect.bottom - s.frame.bottom};
        // Must come before the call of the procedure, which may store its user data or query the
        // window while handling the create message; Find would miss it otherwise.
        m_windows[id] = std::move(window);
        s.lastWindow = id;
        proc(id, D3D9_WM_CREATE, 0, reinterpret_cast<intptr_t>(param));
        return id;
    }
    void DestroyWindow(D3d9Window window) override
    {
        Record("DestroyWindow()");
        Window* w = Find(window);
        if (!w)
            return;
        // The record is removed only after this message, so the procedure can still reach its user
        // data while it cleans up.
        w->proc(window, D3D9_WM_DESTROY, 0, 0);
        m_windows.erase(window);
    }
    void SetUserData(D3d9Window window, void* data) override
    {
        if (Window* w = Find(window))
            w->userData = data;
    }
    void* GetUserData(D3d9Window window) override
    {
        Window* w = Find(window);
        return w ? w->userData : nullptr;
    }
    bool IsWindow(D3d9Window window) override { return Find(window) != nullptr; }
    bool IsWindowVisible(D3d9Window window) override
    {
        Window* w = Find(window);
        return w && w->visible;
    }
    bool IsIconic(D3d9Window window) override
    {
        Window* w = Find(window);
        return w && w->iconic;
    }
    void ShowWindow(D3d9Window window, bool show) override
    {
        Record("ShowWindow(%d)", show);
        if (Window* w = Find(window)) {
            w->visible = show;
            // Showing a window also restores it from the iconic state; hiding it leaves that state
            // alone.
            if (show)
                w->iconic = false;
        }
    }
    void SetWindowText(D3d9Window window, const char* title) override
    {
        Record("SetWindowText(%s)", title ? title : "");
        if (Window* w = Find(window))
            w->title = title ? title : "";
    }
    uint32_t GetWindowStyle(D3d9Window window) override
    {
        Window* w = Find(window);
        return w ? w->style : 0;
    }
    void SetWindowStyle(D3d9Window window, uint32_t style, bool topmost) override
    {
        Record("SetWindowStyle(0x%x, %d)", style, topmost);
        if (Window* w = Find(window)) {
            w->style = style;
            w->topmost = topmost;
        }
    }
    void SetParent(D3d9Window window, D3d9Window parent) override
    {
        Record("SetParent()");
        if (Window* w = Find(window))
            w->parent = parent;
    }
    // Takes the outer position and size and stores the client area. MoveWindow(100, 50, 808, 628)
    // with the default frame gives {104, 74, 904, 674}. No message is sent to the procedure.
    void MoveWindow(D3d9Window window, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        Record("MoveWindow(%d, %d, %d, %d)", x, y, width, height);
        if (Window* w = Find(window))
            w->client = {x + s.frame.left, y + s.frame.top, x + width - s.frame.right,
                         y + height - s.frame.bottom};
        // Runs after the new rectangle is stored, so the hook sees the moved window. It is called
        // for unknown handles as well.
        if (s.moveHook)
            s.moveHook(window);
    }
    void GetClientScreenRect(D3d9Window window, D3d9Rect* rect) override
    {
        Window* w = Find(window);
        *rect = w ? w->client : D3d9Rect{};
    }
    void GetWindowRect(D3d9Window window, D3d9Rect* rect) override
    {
        Window* w = Find(window);
        // The outer rectangle is worked out from the frame in force now, so SetFrame changes it
        // for existing windows. An unknown window gives the frame around an empty area, {-4, -24,
        // 4, 4} by default.
        D3d9Rect c = w ? w->client : D3d9Rect{};
        *rect = {c.left - s.frame.left, c.top - s.frame.top, c.right + s.frame.right,
                 c.bottom + s.frame.bottom};
    }
    // Calls the procedure at once and returns its answer, or 0 for an unknown window. The message
    // is logged, which sets it apart from Send.
    intptr_t SendMessage(D3d9Window window, unsigned msg, uintptr_t wParam,
                         intptr_t lParam) override
    {
        Record("SendMessage(%u, %lu, 0x%lx)", msg, static_cast<unsigned long>(wParam),
               static_cast<unsigned long>(lParam));
        Window* w = Find(window);
        return w ? w->proc(window, msg, wParam, lParam) : 0;
    }
    intptr_t DefWindowProc(D3d9Window, unsigned, uintptr_t, intptr_t) override { return 0; }
    void PostQuitMessage() override
    {
        Record("PostQuitMessage()");
        s.quit = true;
    }
    void SetNormalPriority() override { s.normalPriority = true; }
    void GetWorkArea(D3d9Rect* rect) override { *rect = s.workArea; }
    D3d9Monitor MonitorFromWindow(D3d9Window) override
    {
        // The single monitor is a fixed token that is only compared with null, whichever window is
        // asked about.
        return s.monitorPresent ? reinterpret_cast<D3d9Monitor>(uintptr_t(1)) : nullptr;
    }
    bool GetMonitorInfo(D3d9Monitor monitor, D3d9Rect* rect, D3d9Rect* workArea) override
    {
        if (!monitor)
            return false;
        *rect = s.monitorRect;
        *workArea = s.monitorWork;
        return true;
    }
    // Each creation returns the same fixed handle and only adds to the live count, so what a test
    // can check is that creations and DestroyCursor calls balance.
    D3d9Cursor CreateTransparentCursor() override
    {
        ++s.live;
        return reinterpret_cast<D3d9Cursor>(uintptr_t(0xC0));
    }
    void DestroyCursor(D3d9Cursor) override { --s.live; }
    void SetCursor(D3d9Cursor) override { Record("SetCursor()"); }
    void ClipCursor(const D3d9Rect* rect) override
    {
        if (rect)
            Record("ClipCursor(%d, %d, %d, %d)", rect->left, rect->top, rect->right, rect->bottom);
        else
            Record("ClipCursor(null)");
    }
    uint32_t GetVersion() override { return s.version; }
    intptr_t InputHandleMsg(D3d9Window window, unsigned msg, uintptr_t wParam,
                            intptr_t lParam) override
    {
        // Goes to its own list and not to the call log, so messages are kept even while recording
        // is off.
        s.inputs.push_back({window, msg, wParam, lParam});
        return 0;
    }
    void InputSwapBuffers(D3d9Window) override { Record("InputSwapBuffers()"); }
    void ImeInit() override {}
    void ImeAttachWindow(D3d9Window) override {}
    void ImeRestoreContext(D3d9Window) override {}
    void ImeSetFocus(bool fullScreen) override { s.imeFocus = fullScreen; }
    // The image must hold 32 * 32 pixels. The log gives the number of pixels with alpha 0xFF and
    // the first pixel, which is enough to tell images apart without storing them.
    D3d9Cursor CreateColorCursor(const uint32_t* argb, int32_t hotX, int32_t hotY) override
    {
        unsigned opaque = 0;
        for (unsigned i = 0; i < 32 * 32; ++i)
            opaque += (argb[i] >> 24) == 0xFF;
        Record("CreateColorCursor(%d, %d, %u opaque, 0x%08x)", hotX, hotY, opaque, argb[0]);
        ++s.live;
        return reinterpret_cast<D3d9Cursor>(uintptr_t(0xC1));
    }
    void ImeCommand(D3d9Window, unsigned command, uint32_t arg0, uint32_t arg1) override
    {
        Record("ImeCommand(%u, %u, %u)", command, arg0, arg1);
    }
    bool IsShiftHeld() override { return s.shiftHeld; }
};

// Kept apart from State because its handle counter has to carry on across Reset.
CRecWindows s_windows;

} // namespace

// Builds a capable default adapter, with version 2.0 shaders, 2x and 4x multisampling and two
// display modes. Tests change single fields of the result to describe weaker hardware.
Adapter MakeAdapter(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion)
{
    Adapter a = {};
    a.caps.caps2 = D3D9_CAPS2_FULLSCREEN_GAMMA;
    a.caps.devCaps = D3D9_DEVCAPS_HW_RASTERIZATION | D3D9_DEVCAPS_HW_TRANSFORM_AND_LIGHT;
    a.caps.textureCaps = D3D9_TEXCAPS_POW2 | D3D9_TEXCAPS_NONPOW2_CONDITIONAL;
    a.caps.textureFilterCaps =
        D3D9_FILTERCAPS_MIN_ANISOTROPIC | D3D9_FILTERCAPS_MIP_LINEAR | D3D9_FILTERCAPS_MIP_POINT;
    a.caps.cubeTextureFilterCaps = D3D9_FILTERCAPS_MIP_POINT;
    a.caps.maxAnisotropy = 16;
    a.caps.maxUserClipPlanes = 6;
    a.caps.vertexShaderVersion = D3d9VsVersion(2, 0);
    a.caps.maxVertexShaderConst = 256;
    a.caps.pixelShaderVersion = D3d9PsVersion(2, 0);
    a.caps.maxTextureBlendStages = 8;
    a.caps.maxSimultaneousTextures = 8;
    // For 0x1AF4 and 0x0100 this reads "Recorder 1AF4:0100".
    snprintf(a.id.description, sizeof(a.id.description), "Recorder %04X:%04X", vendorId, deviceId);
    a.id.vendorId = vendorId;
    a.id.deviceId = deviceId;
    a.id.driverVersion = driverVersion;
    a.modes = {{800, 600, 60, D3D9_FMT_X8R8G8B8}, {1920, 1080, 60, D3D9_FMT_X8R8G8B8}};
    a.desktop = {1920, 1080, 60, D3D9_FMT_X8R8G8B8};
    a.multisampleMask = 1u << 2 | 1u << 4;
    return a;
}

// Puts both layers in place and starts from clean state. It sets the factory again, which also
// undoes SetFactoryMode(FACTORY_NONE).
void Install()
{
    D3d9SetFactory(Factory);
    D3d9SetWindowSystem(&s_windows);
    Reset();
}

void SetFormatSupport(uint32_t format, bool texture, bool renderTarget)
{
    s.formatSupport[format] = {texture, renderTarget};
}

// Lets a test read what was written through LockRect. The texture must come from this recorder,
// since the cast is not checked.
const uint8_t* TextureLevel(ID3d9Texture* texture, unsigned level)
{
    return static_cast<CRecTexture*>(texture)->Level(level);
}

// Returns scripts, hooks, logs and window settings to their defaults and leaves one default
// adapter. Release recorded objects first: the live count restarts at 0, so a later destructor
// would take it below zero.
void Reset()
{
    // The records are dropped without D3D9_WM_DESTROY, so no procedure runs during a reset.
    s_windows.m_windows.clear();
    s = State{};
    s.adapters.push_back(MakeAdapter(0x1AF4, 0x0100, 0));
}

// Gives access to the list itself, so tests can add, remove or edit adapters. Pointers to single
// adapters end with the next change of size or Reset.
std::vector<Adapter>& Adapters()
{
    return s.adapters;
}

// FACTORY_NONE takes the factory away altogether, so a creation does not reach the log.
// FACTORY_NULL keeps it in place, logs the attempt and returns null.
void SetFactoryMode(FactoryMode mode)
{
    s.factoryMode = mode;
    D3d9SetFactory(mode == FACTORY_NONE ? nullptr : Factory);
}

void SetDisplayMemoryMegabytes(uint32_t megabytes)
{
    s.displayMemoryMb = megabytes;
}

// With ok false the query fails and the byte count is not used.
void SetAvailableVideoMemory(uint32_t bytes, bool ok)
{
    s.availableBytes = bytes;
    s.availableOk = ok;
}

void SetShaderCheck(std::function<D3d9Result(const uint32_t* tokens)> check)
{
    s.shaderCheck = std::move(check);
}

// Scripts a result for a call by its bare name; a second script for the same name replaces the
// first. The name must match one passed to Scripted, otherwise the entry is never used.
void Fail(const std::string& call, D3d9Result result, int times)
{
    s.failures[call] = {result, times};
}

void ClearFailures()
{
    s.failures.clear();
}

// A view of the live log, not a copy: it grows with each recorded call and is emptied by
// ClearCalls. Copy it to compare two moments.
const std::vector<std::string>& Calls()
{
    return s.calls;
}

// Drops the input messages too, so CountInputs restarts together with the call log. Scripts and
// live counts stay.
void ClearCalls()
{
    s.calls.clear();
    s.inputs.clear();
}

// Matches the start of each entry, so the prefix should include the bracket when names overlap:
// "SetTexture" also counts SetTextureStageState, while "SetTexture(" does not. An empty prefix
// counts everything.
unsigned CountCalls(const std::string& prefix)
{
    unsigned count = 0;
    for (const std::string& call : s.calls)
        count += call.compare(0, prefix.size(), prefix) == 0;
    return count;
}

// Uses the same match as CountCalls but returns copies in call order, which stay valid after
// ClearCalls.
std::vector<std::string> CallsStartingWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& call : s.calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(call);
    return out;
}

// Only the text log stops. Scripted answers, live counts, window state and input messages go on as
// before.
void SetRecording(bool on)
{
    s.recording = on;
}

// Zero after shutdown means that each recorded object and cursor made since the last Reset was let
// go.
int LiveObjects()
{
    return s.live;
}

const D3d9PresentParams& LastPresentParams()
{
    return s.lastParams;
}

const D3d9GammaRamp& DeviceGammaRamp()
{
    return s.gamma;
}

void SetVersion(uint32_t version)
{
    s.version = version;
}

void SetWorkArea(const D3d9Rect& rect)
{
    s.workArea = rect;
}

void SetMonitor(bool present, const D3d9Rect& rect, const D3d9Rect& workArea)
{
    s.monitorPresent = present;
    s.monitorRect = rect;
    s.monitorWork = workArea;
}

// Sets the border widths used to turn outer rectangles into client areas and back. Stored client
// areas of existing windows do not change.
void SetFrame(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    s.frame = {left, top, right, bottom};
}

// Sets the flag directly, without a message to the procedure; a test that needs the message uses
// Send.
void SetIconic(D3d9Window window, bool iconic)
{
    if (Window* w = s_windows.Find(window))
        w->iconic = iconic;
}

const std::vector<InputMsg>& Inputs()
{
    return s.inputs;
}

unsigned CountInputs(unsigned msg)
{
    unsigned count = 0;
    for (const InputMsg& input : s.inputs)
        count += input.msg == msg;
    return count;
}

bool QuitPosted()
{
    return s.quit;
}

bool NormalPriority()
{
    return s.normalPriority;
}

unsigned LiveWindows()
{
    return unsigned(s_windows.m_windows.size());
}

// Stays set after that window is destroyed, so check LiveWindows or IsWindow before relying on it.
D3d9Window LastWindow()
{
    return s.lastWindow;
}

uint32_t WindowStyle(D3d9Window window)
{
    Window* w = s_windows.Find(window);
    return w ? w->style : 0;
}

bool WindowTopmost(D3d9Window window)
{
    Window* w = s_windows.Find(window);
    return w && w->topmost;
}

bool WindowVisible(D3d9Window window)
{
    Window* w = s_windows.Find(window);
    return w && w->visible;
}

D3d9Rect WindowRect(D3d9Window window)
{
    D3d9Rect rect = {};
    s_windows.GetWindowRect(window, &rect);
    return rect;
}

bool ImeFocus()
{
    return s.imeFocus;
}

void SetShiftHeld(bool held)
{
    s.shiftHeld = held;
}

void SetMoveHook(std::function<void(D3d9Window)> hook)
{
    s.moveHook = std::move(hook);
}

// Delivers a message as the system would, straight to the procedure and without a log entry, so
// the log holds only what the code under test did in answer.
intptr_t Send(D3d9Window window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    Window* w = s_windows.Find(window);
    return w ? w->proc(window, msg, wParam, lParam) : 0;
}

} // namespace D3d9Record
