// The OpenGL Direct3D 9 layer's Direct3D object and device: targets,
// resources, state caches applied to GL only on change, programs chosen by
// vertex shader and texture-stage key, and drawing.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9glgamma.h"
#include "platform/d3d9/d3d9glint.h"
#include "platform/d3d9/d3d9wnd.h"

namespace D3d9Gl {

namespace {

// Off: every draw applies all state anew (D3d9GlSetStateCaching).
bool s_d3d9glStateCaching = true;

// Render states by their Direct3D numbers.
enum : uint32_t
{
    // These numbers index m_rs directly, so they must stay Direct3D's own. SetRenderState stores
    // whatever number below RS_COUNT it is given. A state takes effect through ApplyRenderStates,
    // the program key built in SelectProgram or the uniforms loaded in Draw.
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_CLIPPLANEENABLE = 152,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_MULTISAMPLEMASK = 162,
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174,
    RS_SLOPESCALEDEPTHBIAS = 175,
    RS_DEPTHBIAS = 195,
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    RS_BLENDOPALPHA = 209,
};

// Sampler states by their Direct3D numbers, counted up from 1 to SAMP_MAXANISOTROPY at 10.
// SAMP_COUNT is the bound SetSamplerState checks, so 11 to 13 are accepted and stored although
// they have no name here.
enum : uint32_t
{
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV,
    SAMP_ADDRESSW,
    SAMP_BORDERCOLOR,
    SAMP_MAGFILTER,
    SAMP_MINFILTER,
    SAMP_MIPFILTER,
    SAMP_MIPMAPLODBIAS,
    SAMP_MAXMIPLEVEL,
    SAMP_MAXANISOTROPY,
    SAMP_COUNT = 14,
};

// Texture stage states by their Direct3D numbers, with gaps where no name is given. The four
// TSS_BUMPENVMAT entries must stay consecutive (7 to 10), because Draw reads them as
// TSS_BUMPENVMAT00 + k.
enum : uint32_t
{
    TSS_COLOROP = 1,
    TSS_COLORARG1,
    TSS_COLORARG2,
    TSS_ALPHAOP,
    TSS_ALPHAARG1,
    TSS_ALPHAARG2,
    TSS_BUMPENVMAT00,
    TSS_BUMPENVMAT01,
    TSS_BUMPENVMAT10,
    TSS_BUMPENVMAT11,
    TSS_TEXCOORDINDEX,
    TSS_BUMPENVLSCALE = 22,
    TSS_BUMPENVLOFFSET = 23,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
    TSS_CONSTANT = 32,
    TSS_COUNT = 33,
};

// The stage operation that ends the chain: SelectProgram stops collecting stages at the first one
// whose colour operation is this.
const uint32_t GLDEV_TOP_DISABLE = 1;

// Direct3D passes float states as the raw bits of a 32-bit value. Copying the bytes keeps those
// bits, where a cast would convert the number: 0x3F800000 comes out as 1.0, not as 1065353216.0.
float Float(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// The inverse of Float, used to store float defaults among the integer render states.
uint32_t Bits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Splits a Direct3D colour, alpha in the top byte, into GL's red, green, blue, alpha order from 0
// to 1. For example 0x80FF0000 gives 1, 0, 0 and about 0.502.
void Color(uint32_t argb, float out[4])
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// Direct3D's comparisons run from 1 (never) to 8 (always) and index the table directly. Entry 0
// and numbers past 8 pass everything, so an unset or odd value does not make geometry vanish.
GLenum CompareFunc(uint32_t cmp)
{
    static const GLenum s_funcs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return cmp < 9 ? s_funcs[cmp] : GL_ALWAYS;
}

// Maps a Direct3D blend factor number to GL's. The numbers 12 and 13 stand for a source and a
// destination factor at once, so ApplyRenderStates splits them before it calls this for the colour
// factors. A number not listed gives GL_ONE.
GLenum BlendFactor(uint32_t blend)
{
    switch (blend) {
        case 1:
            return GL_ZERO;
        case 2:
            return GL_ONE;
        case 3:
            return GL_SRC_COLOR;
        case 4:
            return GL_ONE_MINUS_SRC_COLOR;
        case 5:
            return GL_SRC_ALPHA;
        case 6:
            return GL_ONE_MINUS_SRC_ALPHA;
        case 7:
            return GL_DST_ALPHA;
        case 8:
            return GL_ONE_MINUS_DST_ALPHA;
        case 9:
            return GL_DST_COLOR;
        case 10:
            return GL_ONE_MINUS_DST_COLOR;
        case 11:
            return GL_SRC_ALPHA_SATURATE;
        case 14:
            return GL_CONSTANT_COLOR;
        case 15:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

// Operation 1 is a plain add and shares the default with numbers that are not known.
GLenum BlendEquation(uint32_t op)
{
    switch (op) {
        case 2:
            return GL_FUNC_SUBTRACT;
        case 3:
            return GL_FUNC_REVERSE_SUBTRACT;
        case 4:
            return GL_MIN;
        case 5:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

// The naming crosses over between the two interfaces: GL_INCR and GL_DECR stop at the ends of the
// range and so stand for the saturating operations 4 and 5, while 7 and 8 wrap around. Zero and
// numbers past 8 keep the stencil value.
GLenum StencilOp(uint32_t op)
{
    static const GLenum s_ops[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? s_ops[op] : GL_KEEP;
}

// Mode 1 and unknown numbers repeat the texture. ApplySamplers calls this once for each of the
// three coordinate directions.
GLint AddressMode(uint32_t mode)
{
    switch (mode) {
        case 2:
            return GL_MIRRORED_REPEAT;
        case 3:
            return GL_CLAMP_TO_EDGE;
        case 4:
            return GL_CLAMP_TO_BORDER;
        case 5:
            return GL_MIRROR_CLAMP_TO_EDGE;
        default:
            return GL_REPEAT;
    }
}

// Vertex elements of a fixed vertex format.
std::vector<D3d9VertexElement> FvfElements(uint32_t fvf)
{
    // The format's bits have a fixed order in memory, so elements are appended in that order and
    // each one's offset is the sum of the sizes before it. For example 0x142 (position, diffuse,
    // one texture set) gives offsets 0, 12 and 16, and a vertex of 24 bytes.
    std::vector<D3d9VertexElement> e;
    uint16_t offset = 0;
    // Appends one element of stream 0 at the running offset, then moves the offset past it. The
    // byte count must match the type, or the elements that follow are read from the wrong place.
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t bytes) {
        e.push_back({0, offset, type, D3D9_DECLMETHOD_DEFAULT, usage, index});
        offset = uint16_t(offset + bytes);
    };
    uint32_t position = fvf & D3D9_FVF_POSITION_MASK;
    // A transformed position gets its own usage, POSITIONT, which is what SetupVertices asks for
    // when SelectProgram reports pretransformed vertices.
    if (position == D3D9_FVF_XYZRHW) {
        add(D3D9_DECLTYPE_FLOAT4, D3D9_DECLUSAGE_POSITIONT, 0, 16);
    } else if (position == D3D9_FVF_XYZW) {
        add(D3D9_DECLTYPE_FLOAT4, D3D9_DECLUSAGE_POSITION, 0, 16);
    } else if (position) {
        add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_POSITION, 0, 12);
        // The blended position formats step by two, so the count of extra values comes out of the
        // number itself: XYZB1 is 6 and gives (6 - 4) / 2 = 1, XYZB3 is 10 and gives 3.
        unsigned betas = position >= D3D9_FVF_XYZB1 ? (position - 4) / 2 : 0;
        // With either flag the last of the extra values is four packed bone indices instead of a
        // weight. XYZB3 with LASTBETA_UBYTE4 thus becomes two float weights (8 bytes) followed by
        // 4 index bytes.
        bool lastIndices = fvf & (D3D9_FVF_LASTBETA_UBYTE4 | D3D9_FVF_LASTBETA_COLOR);
        unsigned weights = lastIndices && betas ? betas - 1 : betas;
        if (weights)
            add(uint8_t(D3D9_DECLTYPE_FLOAT1 + weights - 1), D3D9_DECLUSAGE_BLENDWEIGHT, 0,
                uint16_t(4 * weights));
        if (lastIndices && betas)
            add((fvf & D3D9_FVF_LASTBETA_COLOR) ? uint8_t(D3D9_DECLTYPE_COLOR)
                                                : D3D9_DECLTYPE_UBYTE4,
                D3D9_DECLUSAGE_BLENDINDICES, 0, 4);
    }
    if (fvf & D3D9_FVF_NORMAL)
        add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3D9_FVF_PSIZE)
        add(D3D9_DECLTYPE_FLOAT1, D3D9_DECLUSAGE_PSIZE, 0, 4);
    if (fvf & D3D9_FVF_DIFFUSE)
        add(D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_COLOR, 0, 4);
    if (fvf & D3D9_FVF_SPECULAR)
        add(D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_COLOR, 1, 4);
    // The sets are capped at eight, the number of texture coordinate inputs SetupVertices knows,
    // though the count field can hold more.
    unsigned sets = (fvf & D3D9_FVF_TEXCOUNT_MASK) >> D3D9_FVF_TEXCOUNT_SHIFT;
    for (unsigned t = 0; t < sets && t < 8; ++t) {
        static const uint8_t s_types[4] = {D3D9_DECLTYPE_FLOAT2, D3D9_DECLTYPE_FLOAT3,
                                           D3D9_DECLTYPE_FLOAT4, D3D9_DECLTYPE_FLOAT1};
        static const uint16_t s_bytes[4] = {8, 12, 16, 4};
        // Two bits per set, from bit 16 up, give its size. The coding is not in order of size: 0
        // is two floats, 1 is three, 2 is four and 3 is a single float, which is why both tables
        // end with the smallest.
        unsigned code = (fvf >> (16 + 2 * t)) & 3;
        add(s_types[code], D3D9_DECLUSAGE_TEXCOORD, uint8_t(t), s_bytes[code]);
    }
    return e;
}

// Turns a declaration type into the arguments of glVertexAttribPointer. A size of 0 marks a type
// the layer does not feed to GL, and SetupVertices then treats the input as missing.
void AttribFormat(uint8_t type, GLint* size, GLenum* glType, GLboolean* normalized)
{
    *normalized = GL_FALSE;
    // The float types are numbered from 0, so the number plus one is the count of components:
    // FLOAT3 is 2 and gives 3. A packed colour passes GL_BGRA as its size, which makes GL swap red
    // and blue on reading; GL accepts that only with normalised unsigned bytes here.
    switch (type) {
        case D3D9_DECLTYPE_FLOAT1:
        case D3D9_DECLTYPE_FLOAT2:
        case D3D9_DECLTYPE_FLOAT3:
        case D3D9_DECLTYPE_FLOAT4:
            *size = type + 1;
            *glType = GL_FLOAT;
            break;
        case D3D9_DECLTYPE_COLOR:
            *size = GL_BGRA;
            *glType = GL_UNSIGNED_BYTE;
            *normalized = GL_TRUE;
            break;
        case D3D9_DECLTYPE_UBYTE4:
        case D3D9_DECLTYPE_UBYTE4N:
            *size = 4;
            *glType = GL_UNSIGNED_BYTE;
            *normalized = type == D3D9_DECLTYPE_UBYTE4N;
            break;
        case D3D9_DECLTYPE_SHORT2:
        case D3D9_DECLTYPE_SHORT4:
            *size = type == D3D9_DECLTYPE_SHORT2 ? 2 : 4;
            *glType = GL_SHORT;
            break;
        default:
            *size = 0;
            *glType = GL_FLOAT;
            break;
    }
}

// Gives GL's primitive mode and the number of vertices, since Direct3D counts primitives and GL
// counts vertices. Ten triangles take 30 vertices as a list and 12 as a strip or fan. An unknown
// type or a count of zero returns false, and Draw refuses the call.
bool PrimitiveInfo(uint32_t type, uint32_t count, GLenum* mode, GLsizei* vertices)
{
    switch (type) {
        case D3D9_PT_POINTLIST:
            *mode = GL_POINTS;
            *vertices = GLsizei(count);
            break;
        case D3D9_PT_LINELIST:
            *mode = GL_LINES;
            *vertices = GLsizei(count * 2);
            break;
        case D3D9_PT_LINESTRIP:
            *mode = GL_LINE_STRIP;
            *vertices = GLsizei(count + 1);
            break;
        case D3D9_PT_TRIANGLELIST:
            *mode = GL_TRIANGLES;
            *vertices = GLsizei(count * 3);
            break;
        case D3D9_PT_TRIANGLESTRIP:
            *mode = GL_TRIANGLE_STRIP;
            *vertices = GLsizei(count + 2);
            break;
        case D3D9_PT_TRIANGLEFAN:
            *mode = GL_TRIANGLE_FAN;
            *vertices = GLsizei(count + 2);
            break;
        default:
            return false;
    }
    return count > 0;
}

// A core profile no longer offers the single string of extension names, so they are asked for one
// by one. Needs a current context, and compares whole names, so a name that merely begins alike
// does not match.
bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (ext && !strcmp(ext, name))
            return true;
    }
    return false;
}

// The sampler parameter for the greatest anisotropy, used where Init found one of the two
// extensions that define it.
const GLenum GL_MAX_ANISOTROPY = 0x84FE;

// What the layer's adapter reports.
bool s_s3tc = true;
// Counted on the devices' thread (GL calls are made on one thread).
D3d9GlCounters s_counters;
// Fragment counting asked for (see D3d9GlSetFragmentCounting), and whether
// the last device made could count.
bool s_countFragments = false;
// Written by CDevice::Init and returned by D3d9GlSetFragmentCounting, so it is false until a
// device exists.
bool s_canCountFragments = false;
// The program of the last draw, across all devices. It serves the count of program switches alone:
// Draw calls glUseProgram whatever it holds.
GLuint s_lastProgram;
// Atomic, so that it can be set on one thread while another asks for the memory size.
std::atomic<uint32_t> s_videoMemoryMb{D3D9GL_DEFAULT_VIDEO_MEMORY_MB};

} // namespace

// ---------------------------------------------------------------------------
// The device

CDevice::CDevice(std::unique_ptr<CContext> context, const D3d9PresentParams& params)
    : CObject(nullptr), m_context(std::move(context)), m_params(params)
{
    // Starts with the ramp that changes nothing. Multiplying by 257 repeats the byte in both
    // halves of 16 bits, so 0 stays 0, 128 becomes 0x8080 and 255 becomes 65535.
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = uint16_t(i * 257);
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = v;
    }
}

// Tears down in an order that matters: the context is made current first, then the references are
// dropped while the program maps still exist, then remaining objects are cut loose, then the GL
// names are deleted. m_context itself goes after this body, so the GL calls here still have it.
CDevice::~CDevice()
{
    Use();
    m_gammaPass.reset();
    // Dropping the last reference destroys a shader, whose destructor calls back into
    // ForgetVertexShader or ForgetPixelShader. That is why shaders are released before the maps
    // below are emptied.
    if (m_vs)
        m_vs->ReleaseObject();
    if (m_ps)
        m_ps->ReleaseObject();
    m_ps = nullptr;
    if (m_decl)
        m_decl->ReleaseObject();
    m_vs = nullptr;
    m_decl = nullptr;
    // The target and the back buffer are counted separately even when they are the same surface,
    // so both references are given back; the same holds for the two depth pointers.
    if (m_target)
        m_target->ReleaseObject();
    if (m_depth)
        m_depth->ReleaseObject();
    m_target = m_depth = nullptr;
    if (m_backBuffer)
        m_backBuffer->ReleaseObject();
    if (m_autoDepth)
        m_autoDepth->ReleaseObject();
    // Whatever the caller still holds stays an empty shell.
    for (CObject* object : std::set<CObject*>(m_objects))
        object->Orphan();
    // The loop above walks a copy of the set, so an object that takes itself out of m_objects
    // while being orphaned does not upset the iteration.
    m_objects.clear();
    for (auto& entry : m_programs)
        glDeleteProgram(entry.second.program);
    for (auto& entry : m_fragments)
        glDeleteShader(entry.second);
    for (auto& entry : m_vertexPrograms)
        glDeleteShader(entry.second);
    // After a failed Init some of these names may still be zero. GL ignores zero in its delete
    // calls, so no step has to be checked here.
    glDeleteSamplers(SAMPLERS, m_samplers);
    glDeleteFramebuffers(1, &m_fbo);
    glDeleteFramebuffers(1, &m_readFbo);
    glDeleteFramebuffers(1, &m_drawFbo);
    glDeleteVertexArrays(1, &m_vao);
    glDeleteBuffers(1, &m_upBuffer);
    glDeleteQueries(1, &m_fragmentQuery);
}

// Makes this device's context current. Methods that touch GL call it first, because another device
// or other code on the thread may have switched contexts in between; the helpers that Draw and
// Clear call rely on it having been done. It costs little when the context is current already.
void CDevice::Use()
{
    m_context->MakeCurrent();
}

// Builds the GL objects that live as long as the device, then the back buffer and optional depth
// buffer, then Direct3D's starting states. On false the device is half made, and CreateDevice
// releases it, which runs the destructor over what exists.
bool CDevice::Init(std::string* why)
{
    Use();
    // Read before any texture is created: CreateTexture refuses compressed formats without it.
    m_hasS3tc = HasExtension("GL_EXT_texture_compression_s3tc");
    if (HasExtension("GL_ARB_pipeline_statistics_query"))
        glGenQueries(1, &m_fragmentQuery);
    // A query name of zero stands for "cannot count", and Draw tests it before it starts a query.
    s_canCountFragments = m_fragmentQuery != 0;
    m_hasAniso = HasExtension("GL_EXT_texture_filter_anisotropic") ||
                 HasExtension("GL_ARB_texture_filter_anisotropic");
    s_s3tc = m_hasS3tc;
    // A software rasteriser decodes a DXT block for every texel it reads, an
    // anisotropic read taking dozens: such a device holds them decoded. An
    // anisotropic read costs it five to six times a linear one at any level
    // from 2x (the run command's world: about 300 ms of CPU a frame against
    // 65-70), so there an anisotropic sampler reads trilinearly.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_software = renderer && (strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe") ||
                              strstr(renderer, "Software Rasterizer"));
    m_expandDxt = m_software;
    if (m_software)
        LogMsg(0, "d3d9gl: %s is a software rasteriser: DXT textures held decoded, anisotropic "
                  "filtering read as trilinear", renderer);
    // Three framebuffers with separate jobs: m_fbo carries the current targets and stays bound
    // between calls, while m_readFbo and m_drawFbo are for copies and reads, so that those do not
    // disturb the attachments of m_fbo.
    glGenFramebuffers(1, &m_fbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenFramebuffers(1, &m_drawFbo);
    // A core profile draws nothing without a vertex array object. One is bound here and left
    // bound; SetupVertices rewrites its attributes for each draw.
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_upBuffer);
    glGenSamplers(SAMPLERS, m_samplers);
    // The sampler objects stay bound to their units from here on, so ApplySamplers only has to
    // change their parameters. The unit after them, number SAMPLERS, gets none and is kept for
    // uploads.
    for (unsigned i = 0; i < SAMPLERS; ++i)
        glBindSampler(i, m_samplers[i]);

    if (!m_params.windowed && m_params.backBufferWidth && m_params.backBufferHeight)
        m_context->SetFullScreen(true, int(m_params.backBufferWidth),
                                 int(m_params.backBufferHeight));
    // A missing width or height takes both from the window. A headless context reports 0 by 0, so
    // such a device ends up at 640 by 480. The resolved values are kept in m_params, which Reset
    // and GetDisplayMode fall back on.
    if (!m_params.backBufferWidth || !m_params.backBufferHeight) {
        int width = 0, height = 0;
        m_context->GetDrawableSize(&width, &height);
        m_params.backBufferWidth = width > 0 ? unsigned(width) : 640;
        m_params.backBufferHeight = height > 0 ? unsigned(height) : 480;
    }
    // An unknown format means "whatever the desktop has" to Direct3D; here that is 32-bit colour
    // without alpha.
    if (m_params.backBufferFormat == D3D9_FMT_UNKNOWN)
        m_params.backBufferFormat = D3D9_FMT_X8R8G8B8;
    D3d9Result result = CreateRenderTarget(m_params.backBufferWidth, m_params.backBufferHeight,
                                           m_params.backBufferFormat, 0, 0, false,
                                           reinterpret_cast<ID3d9Surface**>(&m_backBuffer));
    if (D3d9Failed(result)) {
        *why = "no back buffer";
        return false;
    }
    // m_backBuffer and m_target each hold a reference. SetRenderTarget gives back the one of
    // m_target, and without the second reference that would destroy the back buffer Present still
    // needs.
    m_target = m_backBuffer;
    m_target->AddRefObject();
    if (m_params.enableAutoDepthStencil) {
        result = CreateDepthStencilSurface(m_params.backBufferWidth, m_params.backBufferHeight,
                                           m_params.autoDepthStencilFormat, 0, 0, false,
                                           reinterpret_cast<ID3d9Surface**>(&m_autoDepth));
        if (D3d9Failed(result)) {
            *why = "no depth buffer";
            return false;
        }
        // The same pairing as for the back buffer: m_autoDepth owns one reference and m_depth
        // another, so replacing the current depth surface leaves the automatic one alive.
        m_depth = m_autoDepth;
        m_depth->AddRefObject();
    }
    // Direct3D's initial states.
    m_rs[RS_ZENABLE] = m_params.enableAutoDepthStencil ? 1 : 0;
    // The values are Direct3D's numbers, read back through the mappings above: fill mode 3 is
    // solid, blend factors 2 and 1 are one and zero, cull mode 3 culls GL's back faces, and depth
    // function 4 is less-or-equal.
    m_rs[RS_FILLMODE] = 3;
    m_rs[RS_SHADEMODE] = 2;
    m_rs[RS_ZWRITEENABLE] = 1;
    m_rs[RS_LASTPIXEL] = 1;
    m_rs[RS_SRCBLEND] = 2;
    m_rs[RS_DESTBLEND] = 1;
    m_rs[RS_CULLMODE] = 3;
    m_rs[RS_ZFUNC] = 4;
    // Comparison 8 lets everything pass, here for the alpha test and below for the stencil test;
    // stencil operation 1 keeps the stored value.
    m_rs[RS_ALPHAFUNC] = 8;
    // Float states are held as bits like those the caller sets, so that Draw can read them back
    // with Float.
    m_rs[RS_FOGEND] = Bits(1.0f);
    m_rs[RS_FOGDENSITY] = Bits(1.0f);
    m_rs[RS_STENCILFAIL] = m_rs[RS_STENCILZFAIL] = m_rs[RS_STENCILPASS] = 1;
    m_rs[RS_STENCILFUNC] = 8;
    m_rs[RS_STENCILMASK] = m_rs[RS_STENCILWRITEMASK] = 0xFFFFFFFF;
    m_rs[RS_TEXTUREFACTOR] = 0xFFFFFFFF;
    m_rs[RS_CLIPPING] = 1;
    m_rs[RS_LIGHTING] = 1;
    m_rs[RS_COLORVERTEX] = 1;
    m_rs[RS_LOCALVIEWER] = 1;
    m_rs[RS_MULTISAMPLEANTIALIAS] = 1;
    m_rs[RS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    m_rs[RS_COLORWRITEENABLE] = 0xF;
    m_rs[RS_BLENDOP] = 1;
    m_rs[RS_SRCBLENDALPHA] = 2;
    m_rs[RS_DESTBLENDALPHA] = 1;
    m_rs[RS_BLENDOPALPHA] = 1;
    // Address mode 1 repeats the texture and filter 1 takes the nearest texel. The mip filter is
    // not set here, and a value of 0 makes ApplySamplers read the base level alone.
    for (unsigned s = 0; s < SAMPLERS; ++s) {
        m_samp[s][SAMP_ADDRESSU] = m_samp[s][SAMP_ADDRESSV] = m_samp[s][SAMP_ADDRESSW] = 1;
        m_samp[s][SAMP_MAGFILTER] = m_samp[s][SAMP_MINFILTER] = 1;
        m_samp[s][SAMP_MAXANISOTROPY] = 1;
    }
    // Stage 0 starts by multiplying its texture with the incoming colour and taking alpha from the
    // texture; the other stages start disabled. A program that sets no stage state therefore still
    // draws a lit or coloured texture. Each stage reads the coordinate set of its own number.
    for (unsigned t = 0; t < 8; ++t) {
        m_tss[t][TSS_COLOROP] = t ? GLDEV_TOP_DISABLE : 4;
        m_tss[t][TSS_ALPHAOP] = t ? GLDEV_TOP_DISABLE : 2;
        m_tss[t][TSS_COLORARG1] = m_tss[t][TSS_ALPHAARG1] = 2;
        m_tss[t][TSS_COLORARG2] = m_tss[t][TSS_ALPHAARG2] = 1;
        m_tss[t][TSS_COLORARG0] = m_tss[t][TSS_ALPHAARG0] = m_tss[t][TSS_RESULTARG] = 1;
        m_tss[t][TSS_TEXCOORDINDEX] = t;
    }
    m_viewport = {0, 0, m_params.backBufferWidth, m_params.backBufferHeight, 0.0f, 1.0f};
    // Marks the render states and the eight samplers as not yet sent, so the first draw applies
    // them in full.
    m_rsDirty = true;
    m_sampDirty = 0xFF;
    return glGetError() == GL_NO_ERROR || true;
}

// SetTexture takes no reference, so a texture that goes away has to be removed here or the next
// draw would follow a dangling pointer.
void CDevice::ForgetTexture(CTexture* texture)
{
    for (CTexture*& t : m_textures)
        if (t == texture)
            t = nullptr;
    // GL may hand the freed name to a new texture. Were the old name left in the cache, Draw would
    // take the new texture for bound and skip the call. Zero is right, since GL itself unbinds a
    // texture it deletes.
    for (GLuint& name : m_boundTex)
        if (name == texture->m_name)
            name = 0;
}

// Has the next draw or clear attach the targets to m_fbo again.
void CDevice::ForgetSurface(CSurface* surface)
{
    if (m_target == surface || m_depth == surface)
        m_targetsDirty = true;
}

// Without a device there is nothing to remove: the device's own destructor deletes the shaders and
// programs it made.
CVertexShader::~CVertexShader()
{
    if (m_device)
        m_device->ForgetVertexShader(m_id);
}

// A vertex shader may have been linked with many fragment programs, one per stage key drawn with,
// so the whole map is searched for its id before the compiled shader itself goes. Ids are counted
// up and not given out again, so a later shader does not meet leftovers of this one.
void CDevice::ForgetVertexShader(unsigned id)
{
    Use();
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->first.first == id) {
            glDeleteProgram(it->second.program);
            // erase returns the following entry; advancing the erased iterator instead would be
            // undefined.
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
    auto found = m_vertexPrograms.find(id);
    if (found != m_vertexPrograms.end()) {
        glDeleteShader(found->second);
        m_vertexPrograms.erase(found);
    }
}

CPixelShader::~CPixelShader()
{
    if (m_device)
        m_device->ForgetPixelShader(m_id);
}

// Like ForgetVertexShader, but one pixel shader can also own several compiled fragment shaders,
// one for each combination of alpha test, fog and lookup kinds it was drawn with. Both maps are
// therefore searched by the id inside the key.
void CDevice::ForgetPixelShader(unsigned id)
{
    Use();
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->first.second.pixelShader == id) {
            glDeleteProgram(it->second.program);
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_fragments.begin(); it != m_fragments.end();) {
        if (it->first.pixelShader == id) {
            glDeleteShader(it->second);
            it = m_fragments.erase(it);
        } else {
            ++it;
        }
    }
}

// Streams and indices are held without a reference, so this is what keeps them from dangling.
// Afterwards an input fed from that stream reads its constant default, and an indexed draw is
// refused until SetIndices is called again.
void CDevice::ForgetBuffer(CBuffer* buffer)
{
    for (Stream& s : m_streams)
        if (s.buffer == buffer)
            s.buffer = nullptr;
    if (m_indices == buffer)
        m_indices = nullptr;
}

void CDevice::BindForUpload(CTexture* texture)
{
    // Binds on the spare unit after the samplers, so that uploading between draws leaves the units
    // the programs read from as Draw's cache believes them to be. The unit stays active for the
    // upload calls that follow. m_boundTex must therefore have SAMPLERS + 1 entries.
    Use();
    glActiveTexture(GL_TEXTURE0 + SAMPLERS);
    glBindTexture(texture->Target(), texture->m_name);
    m_boundTex[SAMPLERS] = texture->m_name;
}

// This layer has no lost state, so a caller that polls for one before drawing always gets the
// go-ahead.
D3d9Result CDevice::TestCooperativeLevel()
{
    return D3D9_OK;
}

// Replaces the back buffer and the automatic depth buffer. The new surfaces are made before the
// old ones are released, so when creation fails the device keeps its surfaces and m_params. Render
// states, shaders and textures carry over untouched; the render target and viewport return to the
// whole new back buffer.
D3d9Result CDevice::Reset(D3d9PresentParams* params)
{
    if (!params)
        return D3D9_ERR_INVALID_CALL;
    Use();
    D3d9PresentParams p = *params;
    // A zero size takes the window's, and where there is no window (0 by 0) each dimension falls
    // back to the device's previous one.
    if (!p.backBufferWidth || !p.backBufferHeight) {
        int width = 0, height = 0;
        m_context->GetDrawableSize(&width, &height);
        p.backBufferWidth = width > 0 ? unsigned(width) : m_params.backBufferWidth;
        p.backBufferHeight = height > 0 ? unsigned(height) : m_params.backBufferHeight;
    }
    if (p.backBufferFormat == D3D9_FMT_UNKNOWN)
        p.backBufferFormat = D3D9_FMT_X8R8G8B8;
    m_context->SetFullScreen(!p.windowed, int(p.backBufferWidth), int(p.backBufferHeight));
    CSurface* back = nullptr;
    CSurface* depth = nullptr;
    if (D3d9Failed(CreateRenderTarget(p.backBufferWidth, p.backBufferHeight, p.backBufferFormat, 0,
                                      0, false, reinterpret_cast<ID3d9Surface**>(&back))))
        return D3D9_ERR_NOT_AVAILABLE;
    if (p.enableAutoDepthStencil &&
        D3d9Failed(CreateDepthStencilSurface(p.backBufferWidth, p.backBufferHeight,
                                             p.autoDepthStencilFormat, 0, 0, false,
                                             reinterpret_cast<ID3d9Surface**>(&depth)))) {
        // The new back buffer is not yet stored anywhere, so it has to be released here or it
        // would leak.
        back->ReleaseObject();
        return D3D9_ERR_NOT_AVAILABLE;
    }
    // Releases four references for four pointers, even where two of them name the same surface.
    // Surfaces the caller still holds live on outside the device.
    if (m_target)
        m_target->ReleaseObject();
    if (m_depth)
        m_depth->ReleaseObject();
    if (m_backBuffer)
        m_backBuffer->ReleaseObject();
    if (m_autoDepth)
        m_autoDepth->ReleaseObject();
    m_backBuffer = back;
    m_autoDepth = depth;
    m_target = back;
    m_target->AddRefObject();
    m_depth = depth;
    if (m_depth)
        m_depth->AddRefObject();
    // The framebuffer still carries the old attachments; ApplyTargets replaces them at the next
    // draw or clear.
    m_targetsDirty = true;
    m_params = p;
    m_viewport = {0, 0, p.backBufferWidth, p.backBufferHeight, 0.0f, 1.0f};
    *params = p;
    return D3D9_OK;
}

// Shows the back buffer: closes the frame's fragment query, copies the picture to the window and
// swaps. Headless, where the drawable size is 0 by 0, it only flushes GL's commands. The back
// buffer keeps its contents, being a separate texture.
D3d9Result CDevice::Present()
{
    Use();
    // Draw opens at most one query per frame and this ends it. Reading the result waits until GL
    // has finished the frame's drawing, which is why counting is off by default.
    if (m_fragmentQueryActive) {
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        m_fragmentQueryActive = false;
        GLuint64 fragments = 0;
        glGetQueryObjectui64v(m_fragmentQuery, GL_QUERY_RESULT, &fragments);
        s_counters.fragments += fragments;
    }
    int width = 0, height = 0;
    m_context->GetDrawableSize(&width, &height);
    if (width > 0 && height > 0 && m_backBuffer) {
        // The back buffer is attached to the read framebuffer for the copy, and framebuffer 0, the
        // window's own, becomes the destination.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
        m_backBuffer->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // A scissor left on by Clear would cut the copy, as it applies to blits too. The cache
        // holds 1, 0 or -1 for unknown, hence the test against 0 and the update along with the
        // call.
        if (m_applied.scissor != 0) {
            glDisable(GL_SCISSOR_TEST);
            m_applied.scissor = 0;
        }
        // Row 0 of the back buffer is the top of the window. A full-screen
        // device shows its gamma ramp.
        if (m_params.windowed || !m_gammaPass || m_gammaPass->IsIdentity() ||
            !m_gammaPass->Draw(m_backBuffer->m_texture, width, height))
            glBlitFramebuffer(0, 0, GLint(m_backBuffer->m_width), GLint(m_backBuffer->m_height), 0,
                              height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        m_context->Swap();
        // The copy gives its vertical range from height down to 0, which turns the picture over to
        // suit GL's bottom-up window. Binding m_fbo again keeps the rule ApplyTargets depends on:
        // between calls the layer's own framebuffer is the bound one.
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    } else {
        glFlush();
    }
    return D3D9_OK;
}

// Scenes are tracked just to refuse calls that do not pair up; drawing does not look at m_inScene.
D3d9Result CDevice::BeginScene()
{
    if (m_inScene)
        return D3D9_ERR_INVALID_CALL;
    m_inScene = true;
    return D3D9_OK;
}

D3d9Result CDevice::EndScene()
{
    if (!m_inScene)
        return D3D9_ERR_INVALID_CALL;
    m_inScene = false;
    return D3D9_OK;
}

// Reports the desktop's mode when SDL's video part is running and the device's back buffer size at
// 60 Hz otherwise. SDL gives a refresh rate of 0 when it does not know it, which also becomes 60.
D3d9Result CDevice::GetDisplayMode(unsigned /*swapChain*/, D3d9DisplayMode* mode)
{
    if (!mode)
        return D3D9_ERR_INVALID_CALL;
    *mode = {m_params.backBufferWidth, m_params.backBufferHeight, 60, D3D9_FMT_X8R8G8B8};
    SDL_DisplayMode desktop;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        *mode = {uint32_t(desktop.w), uint32_t(desktop.h),
                 uint32_t(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60), D3D9_FMT_X8R8G8B8};
    return D3D9_OK;
}

// Nothing to do: the GL driver decides by itself what stays in video memory.
D3d9Result CDevice::EvictManagedResources()
{
    return D3D9_OK;
}

void CDevice::GetGammaRamp(unsigned /*swapChain*/, D3d9GammaRamp* ramp)
{
    if (ramp)
        *ramp = m_gamma;
}

// Stores the ramp for GetGammaRamp and hands it to the pass that Present draws through in full
// screen.
void CDevice::SetGammaRamp(unsigned /*swapChain*/, uint32_t /*flags*/, const D3d9GammaRamp* ramp)
{
    if (!ramp)
        return;
    m_gamma = *ramp;
    // The pass is made at the first ramp that changes something, so devices that do not use gamma
    // pay nothing. Once it exists it is told of identity ramps too; otherwise going back to normal
    // would keep showing the previous ramp.
    if (!m_gammaPass && !GammaRampIsIdentity(*ramp))
        m_gammaPass = std::make_unique<CGammaPass>();
    if (m_gammaPass)
        m_gammaPass->SetRamp(*ramp);
}

// Brings GL's framebuffer and viewport in line with the device's. Draw and Clear call it before
// anything else that depends on the targets. Attachments are rebuilt only after a change, since
// the completeness check and the rebinding are costly for GL.
void CDevice::ApplyTargets()
{
    if (m_targetsDirty) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        // With no target, or one that cannot be attached, the colour attachment is emptied so that
        // the previous target is not drawn into by mistake.
        if (!m_target || !m_target->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0))
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        // Clears the depth and stencil attachments together before the new one is set. Going from
        // D24S8 to a depth-only format sets just the depth point, and the old buffer would
        // otherwise stay attached for stencil.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (m_depth)
            m_depth->Attach(GL_FRAMEBUFFER, m_depth->m_format == D3D9_FMT_D24S8
                                                ? GL_DEPTH_STENCIL_ATTACHMENT
                                                : GL_DEPTH_ATTACHMENT);
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
            LogMsg(2, "d3d9gl: incomplete framebuffer 0x%x", unsigned(status));
        // Cleared even when the framebuffer is incomplete, so the message appears once per change
        // of targets and not at each draw.
        m_targetsDirty = false;
    }
    // Otherwise the layer's framebuffer is still bound: every other use of
    // framebuffers binds it back.
    if (memcmp(&m_viewport, &m_appliedViewport, sizeof m_viewport)) {
        // The viewport passes to GL without turning y over: row 0 of an offscreen target is the
        // top of the picture, as in Direct3D, and only Present flips it.
        m_appliedViewport = m_viewport;
        glViewport(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width),
                   GLsizei(m_viewport.height));
        glDepthRange(m_viewport.minZ, m_viewport.maxZ);
    }
}

// Clears the viewport's part of the chosen buffers. GL's clear obeys the scissor and the write
// masks but not the viewport, so the scissor is set to the viewport and the masks are opened, and
// the caches are told that GL no longer matches the render states.
D3d9Result CDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    Use();
    // Asking to clear a buffer that is not there fails the whole call before anything is cleared,
    // so a caller does not get half a clear. Stencil needs the D24S8 format.
    if (!m_target && (flags & D3D9_CLEAR_TARGET))
        return D3D9_ERR_INVALID_CALL;
    if (!m_depth && (flags & (D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL)))
        return D3D9_ERR_INVALID_CALL;
    if (m_depth && m_depth->m_format != D3D9_FMT_D24S8 && (flags & D3D9_CLEAR_STENCIL))
        return D3D9_ERR_INVALID_CALL;
    ApplyTargets();
    // A clear fills the viewport whatever the write masks say.
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width),
              GLsizei(m_viewport.height));
    // Minus one is a value no render state produces, so the next ApplyRenderStates is sure to see
    // a difference and call GL. The colour, depth and stencil masks below use it the same way.
    m_applied.scissor = -1;
    GLbitfield mask = 0;
    if (flags & D3D9_CLEAR_TARGET) {
        float c[4];
        Color(color, c);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_applied.colorMask = -1;
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3D9_CLEAR_ZBUFFER) {
        glDepthMask(GL_TRUE);
        m_applied.depthWrite = -1;
        // Direct3D callers pass a float; the value is held to the 0 to 1 range of the depth
        // buffer.
        glClearDepth(std::clamp(double(z), 0.0, 1.0));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3D9_CLEAR_STENCIL) {
        glStencilMask(0xFF);
        m_applied.stencilWrite = -1;
        glClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask)
        glClear(mask);
    // Needed along with the -1 entries: ApplyRenderStates returns at once while this flag is off,
    // and the next draw would run with the scissor and masks of the clear.
    m_rsDirty = true;
    return D3D9_OK;
}

// There is one swap chain with one back buffer, so any other index is refused. The surface comes
// with a reference the caller has to release.
D3d9Result CDevice::GetBackBuffer(unsigned swapChain, unsigned index, ID3d9Surface** surface)
{
    if (!surface || swapChain || index || !m_backBuffer)
        return D3D9_ERR_INVALID_CALL;
    m_backBuffer->AddRefObject();
    *surface = m_backBuffer;
    return D3D9_OK;
}

// The vertex format hint is ignored, since the layout comes from SetFVF or the declaration at draw
// time. Use comes before the constructor so that the buffer is made in this device's context.
D3d9Result CDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t /*fvf*/,
                                       uint32_t pool, ID3d9VertexBuffer** buffer)
{
    if (!buffer || !bytes)
        return D3D9_ERR_INVALID_CALL;
    Use();
    *buffer = new CVertexBuffer(this, bytes, usage, pool);
    return D3D9_OK;
}

D3d9Result CDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format,
                                      uint32_t pool, ID3d9IndexBuffer** buffer)
{
    if (!buffer || !bytes || (format != D3D9_FMT_INDEX16 && format != D3D9_FMT_INDEX32))
        return D3D9_ERR_INVALID_CALL;
    Use();
    *buffer = new CIndexBuffer(this, bytes, usage, format, pool);
    return D3D9_OK;
}

D3d9Result CDevice::CreateVertexDeclaration(const D3d9VertexElement* elements,
                                            ID3d9VertexDeclaration** declaration)
{
    if (!elements || !declaration)
        return D3D9_ERR_INVALID_CALL;
    std::vector<D3d9VertexElement> list;
    // The list ends at an element with stream 0xFF. A list with no end mark is refused at its 65th
    // element instead of being read on without limit, and a stream of 4 or more is refused because
    // m_streams has four entries.
    for (unsigned i = 0; elements[i].stream != 0xFF; ++i) {
        if (i >= 64 || elements[i].stream >= 4)
            return D3D9_ERR_INVALID_CALL;
        list.push_back(elements[i]);
    }
    *declaration = new CDeclaration(this, std::move(list));
    return D3D9_OK;
}

// Translates the Direct3D tokens to GLSL and compiles them at once, so a shader that cannot run
// fails here and not in the middle of a frame. Linking waits for SelectProgram, which knows the
// fragment half.
D3d9Result CDevice::CreateVertexShader(const uint32_t* tokens, ID3d9VertexShader** shader)
{
    if (!tokens || !shader)
        return D3D9_ERR_INVALID_CALL;
    VsProgram program;
    std::string error;
    if (!VsTranslate(tokens, &program, &error)) {
        LogMsg(2, "d3d9gl: vertex shader refused: %s", error.c_str());
        return D3D9_ERR_INVALID_CALL;
    }
    Use();
    GLuint vs = CompileShader(GL_VERTEX_SHADER, program.glsl);
    if (!vs)
        return D3D9_ERR_INVALID_CALL;
    // Vertex and pixel shaders share this counter. SelectProgram reserves 1 and 2 for the fixed
    // vertex programs and 0 for "no pixel shader", so the ids given out have to start at 3 or
    // above.
    unsigned id = m_nextShaderId++;
    // The device owns the compiled shader under its id, while the CVertexShader object keeps the
    // translation's input usages and constant definitions, which SetupVertices and Draw read.
    m_vertexPrograms[id] = vs;
    *shader = new CVertexShader(this, std::move(program), id);
    return D3D9_OK;
}

D3d9Result CDevice::CreatePixelShader(const uint32_t* tokens, ID3d9PixelShader** shader)
{
    if (!shader)
        return D3D9_ERR_INVALID_CALL;
    *shader = nullptr;
    if (!tokens)
        return D3D9_ERR_INVALID_CALL;
    // Translated and compiled here so that a program the layer cannot run
    // fails its creation. The GL program is kept for draws with no alpha
    // test, no fog and (1.x) 2D textures, unprojected, on their own
    // coordinate sets; other draws translate it again.
    uint32_t version = tokens[0] & 0xFFFF;
    StageKey key;
    // The whole key is cleared, padding included, so that keys built for the same state agree in
    // every byte. SelectProgram does the same.
    memset(&key, 0, sizeof key);
    // The id is taken without advancing the counter, which moves on only when the object is made
    // at the end. The key and the object must carry the same number, and a refused shader uses
    // none up.
    key.pixelShader = m_nextShaderId;
    // Shaders below version 2.0 read texture i with coordinate set i. This is the key
    // SelectProgram builds when a vertex shader is set and no cube texture or projection is in
    // use, so the program compiled here is found again instead of being built twice.
    for (unsigned i = 0; i < 8 && version < 0x200; ++i)
        key.ps.coord[i] = uint8_t(i);
    PsProgram program;
    std::string error;
    if (!PsTranslate(tokens, key.ps, &program, &error)) {
        LogMsg(2, "d3d9gl: pixel shader refused: %s", error.c_str());
        return D3D9_ERR_INVALID_CALL;
    }
    Use();
    // The translated body gets its ending from FsTail, made from the same key. SelectProgram joins
    // the two in the same way for the other variants.
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, program.glsl + FsTail(key));
    if (!fs)
        return D3D9_ERR_INVALID_CALL;
    m_fragments[key] = fs;
    ++m_stats.programsBuilt;
    *shader = new CPixelShader(this, std::vector<uint32_t>(tokens, tokens + program.tokenCount),
                               program.version, m_nextShaderId++);
    return D3D9_OK;
}

// Only records the value; ApplyRenderStates compares it with what GL has at the next draw. Setting
// a state to the value it has does not even mark the states dirty. Numbers the layer does not act
// on are stored without complaint.
D3d9Result CDevice::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= RS_COUNT)
        return D3D9_ERR_INVALID_CALL;
    if (m_rs[state] != value) {
        m_rs[state] = value;
        m_rsDirty = true;
    }
    return D3D9_OK;
}

D3d9Result CDevice::SetMaterial(const D3d9Material* material)
{
    if (!material)
        return D3D9_ERR_INVALID_CALL;
    m_material = *material;
    return D3D9_OK;
}

// A vertex format and a declaration exclude each other, and the code that draws looks at m_decl
// first. The declaration is therefore dropped here, or the format would have no effect.
D3d9Result CDevice::SetFVF(uint32_t fvf)
{
    m_fvf = fvf;
    if (m_decl)
        m_decl->ReleaseObject();
    m_decl = nullptr;
    return D3D9_OK;
}

D3d9Result CDevice::SetVertexDeclaration(ID3d9VertexDeclaration* declaration)
{
    // The device keeps what it draws with.
    auto* decl = static_cast<CDeclaration*>(declaration);
    // The new reference is taken before the old one is given back. In the other order, setting the
    // declaration that is already set could destroy it in between. The shader, target and depth
    // setters follow the same order.
    if (decl)
        decl->AddRefObject();
    if (m_decl)
        m_decl->ReleaseObject();
    m_decl = decl;
    // A null declaration leaves the vertex format in force instead of clearing both.
    if (m_decl)
        m_fvf = 0;
    return D3D9_OK;
}

// Stores the buffer without a reference; ForgetBuffer clears the entry when the buffer goes away.
// Whether offset and stride fit the buffer is checked in Draw, where the vertex count is known. A
// null buffer empties the stream.
D3d9Result CDevice::SetStreamSource(unsigned stream, ID3d9VertexBuffer* buffer, uint32_t offset,
                                    uint32_t stride)
{
    if (stream >= 4)
        return D3D9_ERR_INVALID_CALL;
    m_streams[stream] = {static_cast<CVertexBuffer*>(buffer), offset, stride};
    return D3D9_OK;
}

D3d9Result CDevice::SetIndices(ID3d9IndexBuffer* buffer)
{
    m_indices = static_cast<CIndexBuffer*>(buffer);
    return D3D9_OK;
}

// Marks one bit per sampler, so ApplySamplers touches just the samplers that changed since the
// last draw.
D3d9Result CDevice::SetSamplerState(unsigned sampler, uint32_t state, uint32_t value)
{
    if (sampler >= SAMPLERS || state >= SAMP_COUNT)
        return D3D9_ERR_INVALID_CALL;
    if (m_samp[sampler][state] != value) {
        m_samp[sampler][state] = value;
        m_sampDirty |= 1u << sampler;
    }
    return D3D9_OK;
}

// There is no dirty flag here: SelectProgram reads the stage states into its key at each draw, and
// Draw loads the remaining ones as uniforms.
D3d9Result CDevice::SetTextureStageState(unsigned stage, uint32_t state, uint32_t value)
{
    if (stage >= 8 || state >= TSS_COUNT)
        return D3D9_ERR_INVALID_CALL;
    m_tss[stage][state] = value;
    return D3D9_OK;
}

// Null returns to the fixed texture stages. A shader that has lost its device is refused, because
// its compiled programs went with it.
D3d9Result CDevice::SetPixelShader(ID3d9PixelShader* shader)
{
    auto* ps = static_cast<CPixelShader*>(shader);
    if (ps && !ps->Device())
        return D3D9_ERR_INVALID_CALL;
    if (ps)
        ps->AddRefObject();
    if (m_ps)
        m_ps->ReleaseObject();
    m_ps = ps;
    return D3D9_OK;
}

// The bound is written as a subtraction so that a huge count cannot wrap round: from register 250
// a count of 6 is accepted and 7 is refused.
D3d9Result CDevice::SetVertexShaderConstantF(unsigned reg, const float* values, unsigned count)
{
    if (!values || reg >= 256 || count > 256 - reg)
        return D3D9_ERR_INVALID_CALL;
    if (memcmp(m_vsConst[reg], values, sizeof(float) * 4 * count)) {
        memcpy(m_vsConst[reg], values, sizeof(float) * 4 * count);
        // Each program remembers the serial its constants were loaded at, and Draw loads the 256
        // registers again only when the two differ. Setting equal values leaves the serial alone
        // and saves that upload.
        ++m_constSerial;
    }
    return D3D9_OK;
}

// Pixel constants carry no serial: Draw loads the 32 registers each time for a program that uses
// them.
D3d9Result CDevice::SetPixelShaderConstantF(unsigned reg, const float* values, unsigned count)
{
    if (!values || reg >= 32 || count > 32 - reg)
        return D3D9_ERR_INVALID_CALL;
    memcpy(m_psConst[reg], values, sizeof(float) * 4 * count);
    return D3D9_OK;
}

// Accepts a colour surface or a level of a texture made as a render target, as those have a GL
// texture to draw into. Null is refused, since target 0 must exist.
D3d9Result CDevice::SetRenderTarget(unsigned index, ID3d9Surface* surface)
{
    if (index != 0 || !surface)
        return D3D9_ERR_INVALID_CALL;
    auto* s = static_cast<CSurface*>(surface);
    const FormatInfo* info = FormatFind(s->m_format);
    if (!info || info->depth ||
        (s->m_kind != CSurface::KIND_COLOR &&
         !(s->m_kind == CSurface::KIND_LEVEL && (s->m_parent->m_usage & D3D9_USAGE_RENDERTARGET))))
        return D3D9_ERR_INVALID_CALL;
    s->AddRefObject();
    if (m_target)
        m_target->ReleaseObject();
    m_target = s;
    m_targetsDirty = true;
    // As in Direct3D, a new target resets the viewport to its full size, so a caller wanting
    // another viewport has to set it after the target.
    m_viewport = {0, 0, s->m_width, s->m_height, 0.0f, 1.0f};
    return D3D9_OK;
}

D3d9Result CDevice::GetRenderTarget(unsigned index, ID3d9Surface** surface)
{
    if (index != 0 || !surface || !m_target)
        return D3D9_ERR_INVALID_CALL;
    m_target->AddRefObject();
    *surface = m_target;
    return D3D9_OK;
}

// The pointer is written in either case, null when there is no depth surface, and a reference is
// added only when there is one.
D3d9Result CDevice::GetDepthStencilSurface(ID3d9Surface** surface)
{
    if (!surface)
        return D3D9_ERR_INVALID_CALL;
    *surface = m_depth;
    if (!m_depth)
        return D3D9_ERR_NOT_AVAILABLE;
    m_depth->AddRefObject();
    return D3D9_OK;
}

// Null is allowed and takes depth away; ApplyRenderStates then keeps depth and stencil tests off
// whatever the render states say.
D3d9Result CDevice::SetDepthStencilSurface(ID3d9Surface* surface)
{
    auto* s = static_cast<CSurface*>(surface);
    if (s && s->m_kind != CSurface::KIND_DEPTH)
        return D3D9_ERR_INVALID_CALL;
    if (s)
        s->AddRefObject();
    if (m_depth)
        m_depth->ReleaseObject();
    m_depth = s;
    m_targetsDirty = true;
    return D3D9_OK;
}

// Makes a colour surface backed by a GL texture, so that Present's gamma pass can sample it.
// Sample types above 1 are refused; the surface holds one sample per pixel. The new texture's
// contents are undefined until drawn or cleared.
D3d9Result CDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multiSampleType, uint32_t /*multiSampleQuality*/,
                                       bool /*lockable*/, ID3d9Surface** surface)
{
    const FormatInfo* info = FormatFind(format);
    if (!surface || !width || !height || !info || !info->renderable || multiSampleType > 1)
        return D3D9_ERR_INVALID_CALL;
    Use();
    auto* s = new CSurface(this, CSurface::KIND_COLOR, format, width, height);
    glGenTextures(1, &s->m_texture);
    glActiveTexture(GL_TEXTURE0 + SAMPLERS);
    glBindTexture(GL_TEXTURE_2D, s->m_texture);
    m_boundTex[SAMPLERS] = s->m_texture;
    // Only level 0 exists. GL would otherwise expect a full mip chain, and the texture would count
    // as incomplete when it is sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(info->internal), GLsizei(width), GLsizei(height), 0,
                 info->glFormat, info->glType, nullptr);
    // A GL error here is reported as lack of video memory. The surface has one reference at this
    // point, so releasing it frees the texture as well.
    if (glGetError() != GL_NO_ERROR) {
        s->ReleaseObject();
        return D3D9_ERR_OUT_OF_VIDEO_MEMORY;
    }
    *surface = s;
    return D3D9_OK;
}

// Depth surfaces are renderbuffers: they can be attached and copied but not sampled as textures.
// The format table supplies GL's format and tells depth formats from colour ones.
D3d9Result CDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSampleType,
                                              uint32_t /*multiSampleQuality*/, bool /*discard*/,
                                              ID3d9Surface** surface)
{
    const FormatInfo* info = FormatFind(format);
    if (!surface || !width || !height || !info || !info->depth || multiSampleType > 1)
        return D3D9_ERR_INVALID_CALL;
    Use();
    auto* s = new CSurface(this, CSurface::KIND_DEPTH, format, width, height);
    glGenRenderbuffers(1, &s->m_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s->m_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, info->internal, GLsizei(width), GLsizei(height));
    if (glGetError() != GL_NO_ERROR) {
        s->ReleaseObject();
        return D3D9_ERR_OUT_OF_VIDEO_MEMORY;
    }
    *surface = s;
    return D3D9_OK;
}

// A surface in plain memory, filled with zeros and made without GL, hence no Use. It is the kind
// of destination GetRenderTargetData needs, having memory to read into.
D3d9Result CDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t /*pool*/, ID3d9Surface** surface)
{
    const FormatInfo* info = FormatFind(format);
    if (!surface || !width || !height || !info || info->depth)
        return D3D9_ERR_INVALID_CALL;
    auto* s = new CSurface(this, CSurface::KIND_MEMORY, format, width, height);
    s->m_memory.assign(size_t(FormatPitch(*info, width)) * FormatRows(*info, height), 0);
    *surface = s;
    return D3D9_OK;
}

// Copies a rectangle between two surfaces, scaling when the sizes differ, through the two copy
// framebuffers so that m_fbo keeps its attachments. Both surfaces store their top row first, so
// nothing is turned over.
D3d9Result CDevice::StretchRect(ID3d9Surface* source, const D3d9Rect* sourceRect,
                                ID3d9Surface* dest, const D3d9Rect* destRect, uint32_t filter)
{
    auto* src = static_cast<CSurface*>(source);
    auto* dst = static_cast<CSurface*>(dest);
    if (!src || !dst)
        return D3D9_ERR_INVALID_CALL;
    Use();
    D3d9Rect sr =
        sourceRect ? *sourceRect : D3d9Rect{0, 0, int32_t(src->m_width), int32_t(src->m_height)};
    D3d9Rect dr =
        destRect ? *destRect : D3d9Rect{0, 0, int32_t(dst->m_width), int32_t(dst->m_height)};
    // Empty, reversed or overhanging rectangles are refused before GL is touched. GL itself would
    // accept reversed ones and mirror the picture.
    if (sr.left < 0 || sr.top < 0 || sr.right > int32_t(src->m_width) ||
        sr.bottom > int32_t(src->m_height) || sr.left >= sr.right || sr.top >= sr.bottom ||
        dr.left < 0 || dr.top < 0 || dr.right > int32_t(dst->m_width) ||
        dr.bottom > int32_t(dst->m_height) || dr.left >= dr.right || dr.top >= dr.bottom)
        return D3D9_ERR_INVALID_CALL;
    // Depth copies only to depth and colour only to colour. The attachment follows the source's
    // format, with stencil included for D24S8.
    bool depth = src->m_kind == CSurface::KIND_DEPTH;
    if (depth != (dst->m_kind == CSurface::KIND_DEPTH))
        return D3D9_ERR_INVALID_CALL;
    GLenum attachment = depth ? (src->m_format == D3D9_FMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                 : GL_DEPTH_ATTACHMENT)
                              : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    // A surface that GL cannot attach ends the copy, but m_fbo has to be bound again first because
    // ApplyTargets takes it for granted.
    if (!src->Attach(GL_READ_FRAMEBUFFER, attachment) ||
        !dst->Attach(GL_DRAW_FRAMEBUFFER, attachment)) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return D3D9_ERR_INVALID_CALL;
    }
    if (m_applied.scissor != 0) {
        glDisable(GL_SCISSOR_TEST);
        m_applied.scissor = 0;
    }
    // GL allows only nearest filtering when depth or stencil is copied, so the caller's filter
    // counts for colour alone.
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                      depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                      !depth && filter >= D3D9_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // Leave the attachments alone for the next copy's formats.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    return D3D9_OK;
}

// Reads a target back into a surface of the same size and format that has memory. Drawing issued
// so far has to finish before GL can deliver the pixels, so a call in each frame costs time.
D3d9Result CDevice::GetRenderTargetData(ID3d9Surface* renderTarget, ID3d9Surface* dest)
{
    auto* src = static_cast<CSurface*>(renderTarget);
    auto* dst = static_cast<CSurface*>(dest);
    if (!src || !dst || src->m_width != dst->m_width || src->m_height != dst->m_height ||
        src->m_format != dst->m_format)
        return D3D9_ERR_INVALID_CALL;
    const FormatInfo* info = FormatFind(src->m_format);
    unsigned pitch = 0;
    uint8_t* memory = dst->Memory(&pitch);
    // glReadPixels cannot deliver compressed blocks, and the depth and A4L4 formats have no direct
    // counterpart in this path.
    if (!memory || !info || info->compressed || info->depth || info->convertA4L4)
        return D3D9_ERR_INVALID_CALL;
    Use();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    if (!src->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0)) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return D3D9_ERR_INVALID_CALL;
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts the row length in pixels and the surface in bytes, hence the division: a pitch of
    // 400 bytes at 4 bytes per pixel gives 100. With the alignment at 1, GL adds no padding of its
    // own.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / info->bytes));
    glReadPixels(0, 0, GLsizei(src->m_width), GLsizei(src->m_height), info->glFormat, info->glType,
                 memory);
    // The row length is put back to 0 so that later reads follow their own width, and the
    // attachment is removed so that m_readFbo does not hold on to the target's texture.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    return glGetError() == GL_NO_ERROR ? D3D9_OK : D3D9_ERR_DRIVER_INTERNAL;
}

// Recorded here and sent by ApplyTargets at the next draw or clear. A viewport without area is
// refused.
D3d9Result CDevice::SetViewport(const D3d9Viewport* viewport)
{
    if (!viewport || !viewport->width || !viewport->height)
        return D3D9_ERR_INVALID_CALL;
    m_viewport = *viewport;
    return D3D9_OK;
}

D3d9Result CDevice::GetViewport(D3d9Viewport* viewport)
{
    if (!viewport)
        return D3D9_ERR_INVALID_CALL;
    *viewport = m_viewport;
    return D3D9_OK;
}

// The plane is loaded into the program at each draw; whether it clips is up to the bits of
// RS_CLIPPLANEENABLE.
D3d9Result CDevice::SetClipPlane(unsigned index, const float* plane)
{
    if (index >= 6 || !plane)
        return D3D9_ERR_INVALID_CALL;
    memcpy(m_clipPlanes[index], plane, sizeof m_clipPlanes[index]);
    return D3D9_OK;
}

// The checks come before Use, so a refused call leaves GL as it was. Compressed formats need the
// extension found in Init, and render targets need a drawable format in the default pool.
D3d9Result CDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, ID3d9Texture** texture)
{
    const FormatInfo* info = FormatFind(format);
    if (!texture || !width || !height || !info || info->depth || width > 8192 || height > 8192)
        return D3D9_ERR_INVALID_CALL;
    if (info->compressed && !m_hasS3tc)
        return D3D9_ERR_NOT_AVAILABLE;
    if ((usage & D3D9_USAGE_RENDERTARGET) && (!info->renderable || pool != D3D9_POOL_DEFAULT))
        return D3D9_ERR_INVALID_CALL;
    Use();
    auto* t = new CTexture2D(this, false, width, height, levels, usage, format, pool);
    if (!t->Create()) {
        t->ReleaseObject();
        return D3D9_ERR_OUT_OF_VIDEO_MEMORY;
    }
    *texture = t;
    return D3D9_OK;
}

// As CreateTexture, with one edge length for both dimensions of the six faces.
D3d9Result CDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                      uint32_t format, uint32_t pool, ID3d9CubeTexture** texture)
{
    const FormatInfo* info = FormatFind(format);
    if (!texture || !edge || !info || info->depth || edge > 8192)
        return D3D9_ERR_INVALID_CALL;
    if (info->compressed && !m_hasS3tc)
        return D3D9_ERR_NOT_AVAILABLE;
    if ((usage & D3D9_USAGE_RENDERTARGET) && (!info->renderable || pool != D3D9_POOL_DEFAULT))
        return D3D9_ERR_INVALID_CALL;
    Use();
    auto* t = new CTextureCube(this, true, edge, edge, levels, usage, format, pool);
    if (!t->Create()) {
        t->ReleaseObject();
        return D3D9_ERR_OUT_OF_VIDEO_MEMORY;
    }
    *texture = t;
    return D3D9_OK;
}

// Only notes the texture; Draw binds it. No reference is taken, and ForgetTexture removes it in
// time. A texture in system memory is refused, as Direct3D does not let one be drawn with.
D3d9Result CDevice::SetTexture(unsigned sampler, ID3d9BaseTexture* texture)
{
    if (sampler >= SAMPLERS)
        return D3D9_ERR_INVALID_CALL;
    CTexture* t = TextureFrom(texture);
    if (texture && (!t || t->m_pool == D3D9_POOL_SYSTEMMEM))
        return D3D9_ERR_INVALID_CALL;
    m_textures[sampler] = t;
    return D3D9_OK;
}

D3d9Result CDevice::SetVertexShader(ID3d9VertexShader* shader)
{
    auto* vs = static_cast<CVertexShader*>(shader);
    if (vs)
        vs->AddRefObject();
    if (m_vs)
        m_vs->ReleaseObject();
    m_vs = vs;
    // The definitions inside a shader are laid over the registers at upload, so without a new
    // serial a program could keep constants loaded for other circumstances.
    ++m_constSerial; // its constants overlay the file
    return D3D9_OK;
}

// Returns a GL shader the caller has to keep and delete, or 0 after logging what the driver said.
// The buffer starts zeroed and its last byte is held back, so a longer message is cut short but
// still ends properly.
GLuint CDevice::CompileShader(GLenum kind, const std::string& source)
{
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        LogMsg(2, "d3d9gl: %s program does not compile: %s",
               kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Sends GL the difference between the render states and m_applied, which mirrors what GL was last
// told. Code elsewhere that changes this GL state directly must update m_applied too, as Present
// does for the scissor, or mark it unknown, as Clear does.
void CDevice::ApplyRenderStates()
{
    if (!m_rsDirty)
        return;
    m_rsDirty = false;
    const Applied before = m_applied;
    // Records a value and tells whether it was new, so that a GL call is made only on a change.
    auto set = [](int& applied, int value) {
        if (applied == value)
            return false;
        applied = value;
        return true;
    };
    // Blending.
    int blend = m_rs[RS_ALPHABLENDENABLE] ? 1 : 0;
    if (set(m_applied.blend, blend))
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    // With blending off the factors are left as they are, both in GL and in the cache; they are
    // compared again once blending comes back on.
    if (blend) {
        uint32_t src = m_rs[RS_SRCBLEND], dst = m_rs[RS_DESTBLEND];
        // Alpha follows the colour factors and operation unless the separate-alpha state below
        // replaces them.
        uint32_t srcA = src, dstA = dst, opA = m_rs[RS_BLENDOP];
        // Source factors 12 and 13 set both sides at once and override the destination state: 12
        // means source alpha over its inverse (5 and 6), 13 the reverse.
        if (src == 12) { // both source alpha
            src = srcA = 5;
            dst = dstA = 6;
        } else if (src == 13) { // both inverse source alpha
            src = srcA = 6;
            dst = dstA = 5;
        }
        if (m_rs[RS_SEPARATEALPHABLENDENABLE]) {
            srcA = m_rs[RS_SRCBLENDALPHA];
            dstA = m_rs[RS_DESTBLENDALPHA];
            opA = m_rs[RS_BLENDOPALPHA];
        }
        // The results are joined with |= and not ||, because set must run for all four: a skipped
        // one would leave the cache behind GL after the single call that sets them together.
        bool a = set(m_applied.srcRgb, int(BlendFactor(src)));
        a |= set(m_applied.dstRgb, int(BlendFactor(dst)));
        a |= set(m_applied.srcA, int(BlendFactor(srcA)));
        a |= set(m_applied.dstA, int(BlendFactor(dstA)));
        if (a)
            glBlendFuncSeparate(BlendFactor(src), BlendFactor(dst), BlendFactor(srcA),
                                BlendFactor(dstA));
        bool e = set(m_applied.eqRgb, int(BlendEquation(m_rs[RS_BLENDOP])));
        e |= set(m_applied.eqA, int(BlendEquation(opA)));
        if (e)
            glBlendEquationSeparate(BlendEquation(m_rs[RS_BLENDOP]), BlendEquation(opA));
    }
    // Depth.
    int depthTest = m_rs[RS_ZENABLE] && m_depth ? 1 : 0;
    if (set(m_applied.depthTest, depthTest))
        depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    if (set(m_applied.depthWrite, m_rs[RS_ZWRITEENABLE] ? 1 : 0))
        glDepthMask(m_rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (set(m_applied.depthFunc, int(CompareFunc(m_rs[RS_ZFUNC]))))
        glDepthFunc(CompareFunc(m_rs[RS_ZFUNC]));
    uint32_t bias = m_rs[RS_DEPTHBIAS], slope = m_rs[RS_SLOPESCALEDEPTHBIAS];
    // Compared as raw bits, so equal settings are recognised without float comparisons.
    if (bias != m_applied.bias || slope != m_applied.slope) {
        m_applied.bias = bias;
        m_applied.slope = slope;
        if (bias || slope) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            // Direct3D's bias is in depth units; GL's in steps of the buffer.
            float steps = m_depth && m_depth->m_format == D3D9_FMT_D16 ? 65535.0f : 16777215.0f;
            // The factor is the number of steps the buffer has: 65535 for 16 bits, 16777215 for
            // 24. A bias of 0.0001 becomes about 1678 steps in a 24-bit buffer and about 6.6 in a
            // 16-bit one, the same distance in depth.
            glPolygonOffset(Float(slope), Float(bias) * steps);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
        }
    }
    // Culling: Direct3D's clockwise triangles are GL's counter-clockwise
    // ones once the y axis is flipped.
    int cull = m_rs[RS_CULLMODE] == 2 || m_rs[RS_CULLMODE] == 3 ? 1 : 0;
    if (set(m_applied.cull, cull))
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    // set is reached only while culling is on, so a change of side made while it is off is still
    // noticed later. Mode 3 drops GL's back faces and mode 2 the front ones.
    if (cull && set(m_applied.cullFace, m_rs[RS_CULLMODE] == 3 ? GL_BACK : GL_FRONT)) {
        glFrontFace(GL_CCW);
        glCullFace(m_rs[RS_CULLMODE] == 3 ? GL_BACK : GL_FRONT);
    }
    int fill = m_rs[RS_FILLMODE] == 1 ? GL_POINT : m_rs[RS_FILLMODE] == 2 ? GL_LINE : GL_FILL;
    if (set(m_applied.fill, fill))
        glPolygonMode(GL_FRONT_AND_BACK, GLenum(fill));
    // Stencil.
    int stencil = m_rs[RS_STENCILENABLE] && m_depth && m_depth->m_format == D3D9_FMT_D24S8;
    if (set(m_applied.stencil, stencil))
        stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    // Functions, operations and write mask are sent only while the stencil test is on. Reference
    // and masks are cut to the 8 bits a D24S8 buffer holds.
    if (stencil) {
        bool f = set(m_applied.stencilFunc, int(CompareFunc(m_rs[RS_STENCILFUNC])));
        f |= set(m_applied.stencilRef, int(m_rs[RS_STENCILREF] & 0xFF));
        f |= set(m_applied.stencilMask, int(m_rs[RS_STENCILMASK] & 0xFF));
        if (f)
            glStencilFunc(CompareFunc(m_rs[RS_STENCILFUNC]), GLint(m_rs[RS_STENCILREF] & 0xFF),
                          m_rs[RS_STENCILMASK] & 0xFF);
        bool o = set(m_applied.sFail, int(StencilOp(m_rs[RS_STENCILFAIL])));
        o |= set(m_applied.sZFail, int(StencilOp(m_rs[RS_STENCILZFAIL])));
        o |= set(m_applied.sPass, int(StencilOp(m_rs[RS_STENCILPASS])));
        if (o)
            glStencilOp(StencilOp(m_rs[RS_STENCILFAIL]), StencilOp(m_rs[RS_STENCILZFAIL]),
                        StencilOp(m_rs[RS_STENCILPASS]));
        if (set(m_applied.stencilWrite, int(m_rs[RS_STENCILWRITEMASK] & 0xFF)))
            glStencilMask(m_rs[RS_STENCILWRITEMASK] & 0xFF);
    }
    // Colour writes: bits red 1, green 2, blue 4, alpha 8.
    uint32_t mask = m_rs[RS_COLORWRITEENABLE] & 0xF;
    if (set(m_applied.colorMask, int(mask)))
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE,
                    mask & 4 ? GL_TRUE : GL_FALSE, mask & 8 ? GL_TRUE : GL_FALSE);
    // Draws run with the scissor off. It is on only while Clear bounds itself to the viewport, and
    // this undoes it.
    if (set(m_applied.scissor, 0))
        glDisable(GL_SCISSOR_TEST);
    uint32_t clip = m_rs[RS_CLIPPLANEENABLE] & 0x3F;
    // The exclusive or picks out the planes whose state differs. From planes 0 and 1 (binary 011)
    // to plane 0 alone (001) it leaves 010, so just plane 1 is switched off.
    if (clip != m_applied.clipEnable) {
        for (unsigned i = 0; i < 6; ++i)
            if ((clip ^ m_applied.clipEnable) & (1u << i))
                (clip & (1u << i)) ? glEnable(GL_CLIP_DISTANCE0 + i)
                                   : glDisable(GL_CLIP_DISTANCE0 + i);
        m_applied.clipEnable = clip;
    }
    // One count per GL call made.
    const Applied& a = m_applied;
    const Applied& b = before;
    const unsigned changesBefore = m_stats.glStateChanges;
    // Compares the cache before and after, with parameters that share one GL call joined by "or"
    // so that they count once. A new cached field needs its term here as well.
    m_stats.glStateChanges +=
        (a.blend != b.blend) +
        (a.srcRgb != b.srcRgb || a.dstRgb != b.dstRgb || a.srcA != b.srcA || a.dstA != b.dstA) +
        (a.eqRgb != b.eqRgb || a.eqA != b.eqA) + (a.depthTest != b.depthTest) +
        (a.depthWrite != b.depthWrite) + (a.depthFunc != b.depthFunc) +
        (a.bias != b.bias || a.slope != b.slope) + (a.cull != b.cull) + (a.cullFace != b.cullFace) +
        (a.fill != b.fill) + (a.stencil != b.stencil) +
        (a.stencilFunc != b.stencilFunc || a.stencilRef != b.stencilRef ||
         a.stencilMask != b.stencilMask) +
        (a.sFail != b.sFail || a.sZFail != b.sZFail || a.sPass != b.sPass) +
        (a.stencilWrite != b.stencilWrite) + (a.colorMask != b.colorMask) +
        (a.scissor != b.scissor) + (a.clipEnable != b.clipEnable);
    s_counters.stateChanges += m_stats.glStateChanges - changesBefore;
}

// Writes the parameters of the samplers marked dirty into their GL sampler objects, which Init
// bound for good. Whatever changed, all parameters of that sampler are sent, and the process-wide
// counter takes it as one change.
void CDevice::ApplySamplers()
{
    for (unsigned s = 0; s < SAMPLERS; ++s) {
        if (!(m_sampDirty & (1u << s)))
            continue;
        ++m_stats.samplerChanges;
        ++s_counters.stateChanges;
        const uint32_t* st = m_samp[s];
        GLuint sampler = m_samplers[s];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(st[SAMP_ADDRESSU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(st[SAMP_ADDRESSV]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(st[SAMP_ADDRESSW]));
        float border[4];
        Color(st[SAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        // Filter numbers 0 and 1 read the nearest texel; 2 (linear) and 3 (anisotropic) both
        // blend, with the anisotropy itself set further down.
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            st[SAMP_MAGFILTER] <= 1 ? GL_NEAREST : GL_LINEAR);
        bool linear = st[SAMP_MINFILTER] >= 2;
        // Where anisotropic filtering is not taken, its sampler blends the
        // two nearest mip levels: nearer its picture than the nearest level
        // alone (in the run command's world 0.5 % of the pixels differ
        // against 1 %, the level's changes showing as seams).
        uint32_t mip = st[SAMP_MINFILTER] == 3 && m_software && st[SAMP_MIPFILTER] == 1
                           ? 2
                           : st[SAMP_MIPFILTER];
        GLint min;
        // GL packs the filter within a level and the filter between levels into one value, so the
        // two Direct3D states are combined here. With a mip filter of 0 only the base level is
        // read.
        switch (mip) {
            case 1:
                min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
                break;
            case 2:
            case 3:
                min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
                break;
            default:
                min = linear ? GL_LINEAR : GL_NEAREST;
                break;
        }
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
        // The bias arrives as the bits of a float, but the greatest mip level is a plain integer.
        // It names the most detailed level allowed, so it becomes GL's lowest level of detail: 2
        // skips levels 0 and 1.
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, Float(st[SAMP_MIPMAPLODBIAS]));
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(st[SAMP_MAXMIPLEVEL]));
        // Without the extension GL would reject this parameter. Samplers that are not anisotropic
        // get 1, which also takes back an earlier setting.
        if (m_hasAniso)
            glSamplerParameterf(sampler, GL_MAX_ANISOTROPY,
                                st[SAMP_MINFILTER] == 3 && !m_software
                                    ? float(std::clamp(st[SAMP_MAXANISOTROPY], 1u, 16u))
                                    : 1.0f);
    }
    m_sampDirty = 0;
}

// Finds or builds the GL program for the current shaders and states. What changes the generated
// code goes into the key; what is just a number stays a uniform, loaded by Draw. Each program is
// built once, so a new combination costs a compile and link at its first draw. Null means the draw
// cannot go ahead. The map owns the result.
CDevice::Program* CDevice::SelectProgram(bool* pretransformed)
{
    StageKey key;
    memset(&key, 0, sizeof key);
    // A pixel shader whose GL program could not be made draws as if none
    // were set, never failing the draw.
    CPixelShader* const ps = m_ps && !m_ps->m_failed ? m_ps : nullptr;
    for (unsigned i = 0; i < 8 && ps; ++i) {
        // A pixel shader replaces the stages; its 1.x lookups still take the
        // bound textures' kinds, the stages' projection and coordinate sets
        // (the last only without a vertex shader).
        key.pixelShader = ps->m_id;
        // From version 2.0 on the shader's id is all the first part of the key needs, so the loop
        // ends after its first turn. Older versions leave the kind of texture to the state at draw
        // time, and a lookup in GLSL has to name it.
        if (ps->m_version >= 0x200)
            break;
        if (m_textures[i] && m_textures[i]->m_cube)
            key.ps.cubeMask |= uint8_t(1u << i);
        if (m_tss[i][TSS_TEXTURETRANSFORMFLAGS] & 0x100)
            key.ps.projMask |= uint8_t(1u << i);
        // With a vertex shader lookup i reads coordinate set i, and without one it reads the set
        // that stage state names; the lower three bits keep it between 0 and 7.
        key.ps.coord[i] = uint8_t(m_vs ? i : m_tss[i][TSS_TEXCOORDINDEX] & 7);
    }
    // Collects the fixed stages up to the first disabled one. Later stages stay zero in the key,
    // so leftover settings behind the end of the chain do not lead to extra programs. An operation
    // of 0 ends the chain too.
    for (unsigned i = 0; i < 8 && !ps; ++i) {
        const uint32_t* t = m_tss[i];
        if (t[TSS_COLOROP] == GLDEV_TOP_DISABLE || !t[TSS_COLOROP])
            break;
        StageKey::Stage& s = key.stages[i];
        s.colorOp = uint8_t(t[TSS_COLOROP]);
        s.colorArg0 = uint8_t(t[TSS_COLORARG0]);
        s.colorArg1 = uint8_t(t[TSS_COLORARG1]);
        s.colorArg2 = uint8_t(t[TSS_COLORARG2]);
        s.alphaOp = uint8_t(t[TSS_ALPHAOP]);
        s.alphaArg0 = uint8_t(t[TSS_ALPHAARG0]);
        s.alphaArg1 = uint8_t(t[TSS_ALPHAARG1]);
        s.alphaArg2 = uint8_t(t[TSS_ALPHAARG2]);
        s.resultArg = uint8_t(t[TSS_RESULTARG]);
        s.texCoord = uint8_t(t[TSS_TEXCOORDINDEX] & 7);
        // 0 stands for no texture, 1 for a 2D texture and 2 for a cube, as the generated lookup
        // differs between them.
        s.texture = m_textures[i] ? (m_textures[i]->m_cube ? 2 : 1) : 0;
        s.projected = (t[TSS_TEXTURETRANSFORMFLAGS] & 0x100) ? 1 : 0;
        key.stageCount = uint8_t(i + 1);
    }
    // Zero in the key means no alpha test. The clamp keeps an enabled test within 1 to 8, so it is
    // not mistaken for a disabled one.
    if (m_rs[RS_ALPHATESTENABLE])
        key.alphaFunc = uint8_t(std::clamp(m_rs[RS_ALPHAFUNC], 1u, 8u));
    // The key's fog code is 0 for none, 1 for fog without a table mode, 2 for linear (table mode
    // 3), 3 for exponential (table mode 1) and 4 for the remaining table modes.
    if (m_rs[RS_FOGENABLE])
        key.fog = m_rs[RS_FOGTABLEMODE] ? uint8_t(m_rs[RS_FOGTABLEMODE] == 3   ? 2
                                                  : m_rs[RS_FOGTABLEMODE] == 1 ? 3
                                                                               : 4)
                                        : 1;
    key.specular = m_rs[RS_SPECULARENABLE] && !ps ? 1 : 0;

    unsigned vsId;
    *pretransformed = false;
    // Without a vertex shader one of two fixed vertex programs is used, numbered 1 for vertices
    // already in screen space and 2 for the others. The declaration or the vertex format tells
    // which.
    if (m_vs) {
        vsId = m_vs->m_id;
    } else {
        bool t = false;
        if (m_decl) {
            for (const D3d9VertexElement& e : m_decl->m_elements)
                t |= e.usage == D3D9_DECLUSAGE_POSITIONT;
        } else {
            t = (m_fvf & D3D9_FVF_POSITION_MASK) == D3D9_FVF_XYZRHW;
        }
        *pretransformed = t;
        vsId = t ? 1 : 2;
    }
    auto found = m_programs.find({vsId, key});
    if (found != m_programs.end())
        return &found->second;

    GLuint vs;
    // The two fixed vertex programs are compiled at their first use and then shared by every key.
    if (vsId <= 2) {
        GLuint& fixed = m_fixedVs[vsId - 1];
        if (!fixed)
            fixed = CompileShader(GL_VERTEX_SHADER, VsFixed(vsId == 1));
        vs = fixed;
    } else {
        vs = m_vertexPrograms[vsId];
    }
    // Fragment shaders are kept apart from the linked programs, so one serves several vertex
    // shaders. The lookup inserts a 0 for a new key, and the reference lets the code below fill it
    // in.
    GLuint& fs = m_fragments[key];
    if (!fs && ps) {
        PsProgram program;
        std::string error;
        if (PsTranslate(ps->m_tokens.data(), key.ps, &program, &error))
            fs = CompileShader(GL_FRAGMENT_SHADER, program.glsl + FsTail(key));
        else
            LogMsg(2, "d3d9gl: pixel shader refused: %s", error.c_str());
        ++m_stats.programsBuilt;
        // A variant that cannot be made marks the shader as failed, and the call starts over with
        // the fixed stages. It recurses once at most, because the shader is then ignored. The
        // empty map entry is erased first, and fs must not be used after that.
        if (!fs) {
            m_fragments.erase(key);
            ps->m_failed = true;
            return SelectProgram(pretransformed);
        }
    } else if (!fs) {
        fs = CompileShader(GL_FRAGMENT_SHADER, FsGenerate(key));
        ++m_stats.programsBuilt;
    }
    if (!vs || !fs)
        return nullptr;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        LogMsg(2, "d3d9gl: program does not link: %s", log);
        glDeleteProgram(program);
        return nullptr;
    }
    Program p;
    p.program = program;
    // A name the linked program does not use gives location -1. Draw skips most such uniforms by
    // that sign, and GL ignores a load to -1 for the others.
    p.uConst = glGetUniformLocation(program, "c");
    p.uScreen = glGetUniformLocation(program, "uScreen");
    p.uClip = glGetUniformLocation(program, "uClip");
    p.uTFactor = glGetUniformLocation(program, "uTFactor");
    p.uFogColor = glGetUniformLocation(program, "uFogColor");
    p.uFogParams = glGetUniformLocation(program, "uFogParams");
    p.uAlphaRef = glGetUniformLocation(program, "uAlphaRef");
    p.uBump = glGetUniformLocation(program, "uBump");
    p.uStageConst = glGetUniformLocation(program, "uStageConst");
    p.uPsConst = glGetUniformLocation(program, "pc");
    p.uBumpL = glGetUniformLocation(program, "uBumpL");
    // glUniform1i works on the program in use, so it has to be selected first. Sampler "s0" reads
    // unit 0 and so on; this does not change later, so it is set once at linking.
    glUseProgram(program);
    for (unsigned i = 0; i < SAMPLERS; ++i) {
        std::string name = "s" + std::to_string(i);
        GLint location = glGetUniformLocation(program, name.c_str());
        if (location >= 0)
            glUniform1i(location, GLint(i));
    }
    return &(m_programs[{vsId, key}] = p);
}

// Points GL's 16 vertex inputs at the streams, or at the upload buffer for vertices passed by
// pointer. Each input asks for a usage and index, and the first element with that pair feeds it,
// whatever its place in the layout. upData is tested only for being there: Draw must have uploaded
// it before.
bool CDevice::SetupVertices(const uint8_t* upData, uint32_t upStride, bool pretransformed)
{
    const std::vector<D3d9VertexElement>* elements;
    if (m_decl) {
        elements = &m_decl->m_elements;
    } else {
        // Each vertex format's elements are worked out once.
        auto found = m_fvfElements.find(m_fvf);
        if (found == m_fvfElements.end())
            found = m_fvfElements.emplace(m_fvf, FvfElements(m_fvf)).first;
        elements = &found->second;
    }
    // Input location -> wanted usage and index.
    uint8_t usage[16], index[16];
    // 0xFF marks an input the program does not read. Those are switched off below, since the one
    // vertex array object still has what the previous draw enabled.
    memset(usage, 0xFF, sizeof usage);
    memset(index, 0, sizeof index);
    if (m_vs) {
        memcpy(usage, m_vs->m_program.inputUsage, sizeof usage);
        memcpy(index, m_vs->m_program.inputIndex, sizeof index);
    } else {
        // The inputs of the fixed vertex programs: 0 is the position, 1 and 2 are diffuse and
        // specular colour, and 3 to 10 are the eight texture coordinate sets. The generated vertex
        // code has to agree with these numbers.
        usage[0] = pretransformed ? D3D9_DECLUSAGE_POSITIONT : uint8_t(D3D9_DECLUSAGE_POSITION);
        usage[1] = usage[2] = D3D9_DECLUSAGE_COLOR;
        index[2] = 1;
        for (unsigned t = 0; t < 8; ++t) {
            usage[3 + t] = D3D9_DECLUSAGE_TEXCOORD;
            index[3 + t] = uint8_t(t);
        }
    }
    if (upData) {
        glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
    }
    for (unsigned loc = 0; loc < 16; ++loc) {
        const D3d9VertexElement* found = nullptr;
        if (usage[loc] != 0xFF)
            for (const D3d9VertexElement& e : *elements)
                if (e.usage == usage[loc] && e.usageIndex == index[loc]) {
                    found = &e;
                    break;
                }
        GLint size = 0;
        GLenum type = GL_FLOAT;
        GLboolean normalized = GL_FALSE;
        if (found)
            AttribFormat(found->type, &size, &type, &normalized);
        const Stream* stream = found ? &m_streams[found->stream] : nullptr;
        // Data passed by pointer stands in for stream 0 alone, so elements of other streams count
        // as missing then. A type AttribFormat does not know, with size 0, is missing too.
        bool bound = found && size && (upData ? found->stream == 0 : stream->buffer != nullptr);
        if (!bound) {
            glDisableVertexAttribArray(loc);
            // Missing colours are opaque white (diffuse) and black
            // (specular); anything else reads 0, 0, 0, 1.
            if (usage[loc] == D3D9_DECLUSAGE_COLOR && index[loc] == 0)
                glVertexAttrib4f(loc, 1.0f, 1.0f, 1.0f, 1.0f);
            else if (usage[loc] == D3D9_DECLUSAGE_COLOR)
                glVertexAttrib4f(loc, 0.0f, 0.0f, 0.0f, 0.0f);
            else
                glVertexAttrib4f(loc, 0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        uintptr_t offset = found->offset;
        GLsizei stride;
        if (upData) {
            stride = GLsizei(upStride);
        } else {
            // glVertexAttribPointer takes note of the buffer bound at that moment, so each input
            // binds its own stream's buffer just before. For uploaded vertices m_upBuffer was
            // bound above the loop.
            glBindBuffer(GL_ARRAY_BUFFER, stream->buffer->m_name);
            offset += stream->offset;
            stride = GLsizei(stream->stride);
        }
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, size, type, normalized, stride,
                              reinterpret_cast<const void*>(offset));
    }
    return true;
}

// The one path of all draw calls. It checks the arguments, brings targets, render states and
// samplers up to date, picks the program, loads its uniforms, binds textures and vertices, and
// draws. Targets come first, and the program must be in use before its uniforms are set.
D3d9Result CDevice::Draw(uint32_t type, uint32_t primitiveCount, bool indexed, int32_t baseVertex,
                         uint32_t startIndex, uint32_t startVertex, const void* upData,
                         uint32_t upStride)
{
    GLenum mode;
    GLsizei count;
    if (!PrimitiveInfo(type, primitiveCount, &mode, &count))
        return D3D9_ERR_INVALID_CALL;
    if (indexed && !m_indices)
        return D3D9_ERR_INVALID_CALL;
    if (!m_target)
        return D3D9_ERR_INVALID_CALL;
    Use();
    // Forgets what GL was told, so that everything is sent again for this draw. It sets the same
    // dirty flags and caches that normal changes do.
    if (!s_d3d9glStateCaching) {
        m_rsDirty = true;
        m_applied = Applied{};
        m_sampDirty = 0xFF;
        for (GLuint& name : m_boundTex)
            name = ~GLuint(0); // no texture's name: every unit is bound again
    }
    ApplyTargets();
    ApplyRenderStates();
    ApplySamplers();
    bool pretransformed = false;
    Program* program = SelectProgram(&pretransformed);
    if (!program)
        return D3D9_ERR_DRIVER_INTERNAL;
    // Any serial other than the current one makes the constants load again; one less serves even
    // when the counter wraps.
    if (!s_d3d9glStateCaching)
        program->constSerial = m_constSerial - 1;
    ++s_counters.draws;
    // One query spans the frame, from its first draw to Present, where it is closed and read.
    if (s_countFragments && m_fragmentQuery && !m_fragmentQueryActive) {
        glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, m_fragmentQuery);
        m_fragmentQueryActive = true;
    }
    if (program->program != s_lastProgram) {
        ++s_counters.programSwitches;
        s_lastProgram = program->program;
    }
    glUseProgram(program->program);
    // Constants: the file with the shader's own definitions over it.
    unsigned serial = m_constSerial;
    if (program->uConst >= 0 && program->constSerial != serial) {
        // The shader's own definitions win over the registers the caller set. They are laid over a
        // copy, so m_vsConst keeps the caller's values for the next shader.
        if (m_vs && !m_vs->m_program.defs.empty()) {
            float(&file)[256][4] = m_constScratch;
            memcpy(file, m_vsConst, sizeof file);
            for (const auto& def : m_vs->m_program.defs)
                memcpy(file[def.first], def.second.data(), sizeof(float) * 4);
            glUniform4fv(program->uConst, 256, &file[0][0]);
        } else {
            glUniform4fv(program->uConst, 256, &m_vsConst[0][0]);
        }
        program->constSerial = serial;
    }
    // Sent without a test, as most programs are expected to hold it: GL ignores location -1. The
    // viewport goes along as position and size in pixels.
    glUniform4f(program->uScreen, float(m_viewport.x), float(m_viewport.y), float(m_viewport.width),
                float(m_viewport.height));
    glUniform4fv(program->uClip, 6, &m_clipPlanes[0][0]);
    float v[4];
    if (program->uTFactor >= 0) {
        Color(m_rs[RS_TEXTUREFACTOR], v);
        glUniform4fv(program->uTFactor, 1, v);
    }
    if (program->uFogColor >= 0) {
        Color(m_rs[RS_FOGCOLOR], v);
        glUniform4fv(program->uFogColor, 1, v);
        // Start, end and density are stored as float bits, hence Float; the fog colour is an
        // ordinary packed colour.
        glUniform4f(program->uFogParams, Float(m_rs[RS_FOGSTART]), Float(m_rs[RS_FOGEND]),
                    Float(m_rs[RS_FOGDENSITY]), 0.0f);
    }
    // The reference is sent as 0 to 255, not scaled to 1, so the generated test has to compare on
    // that scale.
    if (program->uAlphaRef >= 0)
        glUniform1f(program->uAlphaRef, float(m_rs[RS_ALPHAREF] & 0xFF));
    if (program->uBump >= 0) {
        float bump[8][4];
        // The four matrix states of a stage are numbered in a row from TSS_BUMPENVMAT00, so k
        // walks through 00, 01, 10 and 11 into one vec4 per stage.
        for (unsigned i = 0; i < 8; ++i)
            for (unsigned k = 0; k < 4; ++k)
                bump[i][k] = Float(m_tss[i][TSS_BUMPENVMAT00 + k]);
        glUniform4fv(program->uBump, 8, &bump[0][0]);
    }
    if (program->uPsConst >= 0)
        glUniform4fv(program->uPsConst, 32, &m_psConst[0][0]);
    if (program->uBumpL >= 0) {
        // Luminance scale and offset of each stage.
        float lum[8][4] = {};
        for (unsigned i = 0; i < 8; ++i) {
            lum[i][0] = Float(m_tss[i][TSS_BUMPENVLSCALE]);
            lum[i][1] = Float(m_tss[i][TSS_BUMPENVLOFFSET]);
        }
        glUniform4fv(program->uBumpL, 8, &lum[0][0]);
    }
    if (program->uStageConst >= 0) {
        float constants[8][4];
        for (unsigned i = 0; i < 8; ++i)
            Color(m_tss[i][TSS_CONSTANT], constants[i]);
        glUniform4fv(program->uStageConst, 8, &constants[0][0]);
    }
    for (unsigned i = 0; i < SAMPLERS; ++i) {
        CTexture* t = m_textures[i];
        GLuint name = t ? t->m_name : 0;
        // Compares GL names with what the unit holds. ForgetTexture clears names that are deleted,
        // which keeps this comparison valid when GL reuses one.
        if (m_boundTex[i] == name)
            continue;
        glActiveTexture(GL_TEXTURE0 + i);
        ++s_counters.textureBinds;
        if (t) {
            glBindTexture(t->Target(), name);
        } else {
            // An empty unit clears both targets, as the texture bound before may have been 2D or a
            // cube.
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
        m_boundTex[i] = name;
    }
    if (upData) {
        glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
        // GL copies the vertices here, so the caller's memory is free once the draw returns. The
        // size comes from the vertex count: two triangles as a list with a stride of 24 take 6 *
        // 24 = 144 bytes. Giving the buffer new storage each time spares waiting for earlier draws
        // that still read the old one.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(count) * upStride), upData, GL_STREAM_DRAW);
    }
    SetupVertices(static_cast<const uint8_t*>(upData), upStride, pretransformed);
    if (indexed) {
        // This binding belongs to the vertex array object, which has to be bound already, as it
        // has been since Init.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->m_name);
        bool wide = m_indices->m_format == D3D9_FMT_INDEX32;
        size_t bytes = wide ? 4 : 2;
        // Refuses a range that runs past the index buffer. Start 6 and 3 indices of 2 bytes need
        // 18 bytes. The sum is made in size_t, so large arguments are not cut to 32 bits first.
        if ((size_t(startIndex) + size_t(count)) * bytes > m_indices->m_data.size())
            return D3D9_ERR_INVALID_CALL;
        glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t(startIndex) * bytes),
                                 baseVertex);
    } else {
        // Vertices beyond the bound buffers are refused before GL reads them.
        unsigned used = 1;
        if (m_decl)
            for (const D3d9VertexElement& e : m_decl->m_elements)
                used |= 1u << e.stream;
        for (unsigned i = 0; i < 4 && !upData; ++i) {
            const Stream& stream = m_streams[i];
            // With offset 0, start 4, 3 vertices and a stride of 24 the buffer must hold (4 + 3) *
            // 24 = 168 bytes. The arithmetic is 64 bits wide so that large starts do not wrap and
            // pass.
            if ((used & (1u << i)) && stream.buffer &&
                uint64_t(stream.offset) +
                        (uint64_t(startVertex) + uint64_t(count)) * stream.stride >
                    stream.buffer->m_data.size())
                return D3D9_ERR_INVALID_CALL;
        }
        glDrawArrays(mode, GLint(startVertex), count);
    }
    return D3D9_OK;
}

D3d9Result CDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    return Draw(type, primitiveCount, false, 0, 0, startVertex, nullptr, 0);
}

// The least index and the vertex count are hints for other drivers and not used; the index range
// is checked in Draw against the buffer's size.
D3d9Result CDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t /*minIndex*/,
                                         uint32_t /*vertexCount*/, uint32_t startIndex,
                                         uint32_t primitiveCount)
{
    return Draw(type, primitiveCount, true, baseVertex, startIndex, 0, nullptr, 0);
}

// Draws vertices straight from the caller's memory. Draw takes the data pointer as the sign to use
// the upload buffer, so null is refused here or the call would quietly read the bound streams.
D3d9Result CDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data,
                                    uint32_t stride)
{
    if (!data || !stride)
        return D3D9_ERR_INVALID_CALL;
    return Draw(type, primitiveCount, false, 0, 0, 0, data, stride);
}

// ---------------------------------------------------------------------------
// The Direct3D object

class CD3d9 final : public ID3d9
{
  public:
    // The object starts with one reference and deletes itself when the last is given back. The
    // count is kept in a local, as the member is gone after the delete.
    unsigned Release() override
    {
        unsigned refs = --m_refs;
        if (!refs)
            delete this;
        return refs;
    }
    unsigned GetAdapterCount() override { return 1; }
    D3d9Result GetAdapterIdentifier(unsigned adapter, uint32_t /*flags*/,
                                    D3d9AdapterIdentifier* identifier) override
    {
        if (adapter || !identifier)
            return D3D9_ERR_INVALID_CALL;
        memset(identifier, 0, sizeof *identifier);
        snprintf(identifier->description, sizeof identifier->description, "%s", "OpenGL 3.3 core");
        // The version is made of 16-bit parts with the highest at the top, so this reads as 3.3
        // and the two lower parts are 0.
        identifier->driverVersion = uint64_t(3) << 48 | uint64_t(3) << 32;
        return D3D9_OK;
    }
    // What a program may expect of the layer. The structure is zeroed first, so a capability not
    // named here reads as absent. The figures have to stay in step with the device: eight stages,
    // six clip planes, 256 vertex constants and anisotropy up to 16 are also the limits used
    // there.
    D3d9Result GetDeviceCaps(unsigned adapter, uint32_t deviceType, D3d9Caps* caps) override
    {
        if (adapter || !caps)
            return D3D9_ERR_INVALID_CALL;
        memset(caps, 0, sizeof *caps);
        caps->deviceType = deviceType;
        caps->caps2 = D3D9_CAPS2_FULLSCREEN_GAMMA;
        caps->devCaps = D3D9_DEVCAPS_HW_RASTERIZATION | D3D9_DEVCAPS_HW_TRANSFORM_AND_LIGHT;
        caps->textureCaps = 0; // any size
        caps->textureFilterCaps = caps->cubeTextureFilterCaps = D3D9_FILTERCAPS_MIN_ANISOTROPIC |
                                                                D3D9_FILTERCAPS_MIP_POINT |
                                                                D3D9_FILTERCAPS_MIP_LINEAR;
        caps->maxAnisotropy = 16;
        caps->maxUserClipPlanes = 6;
        caps->vertexShaderVersion = D3d9VsVersion(2, 0);
        caps->maxVertexShaderConst = 256;
        caps->pixelShaderVersion = D3d9PsVersion(2, 0);
        caps->maxTextureBlendStages = 8;
        caps->maxSimultaneousTextures = 8;
        return D3D9_OK;
    }
    // Builds the list anew at each call, since SDL may be started or the display changed in
    // between. The reference points to one shared list, so it is good until the next call.
    static const std::vector<D3d9DisplayMode>& Modes()
    {
        static std::vector<D3d9DisplayMode> s_modes;
        s_modes.clear();
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            int count = SDL_GetNumDisplayModes(0);
            for (int i = 0; i < count; ++i) {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(0, i, &mode) == 0)
                    s_modes.push_back({uint32_t(mode.w), uint32_t(mode.h),
                                       uint32_t(mode.refresh_rate), D3D9_FMT_X8R8G8B8});
            }
        }
        // Without a running SDL video part, or when it lists nothing, common sizes stand in so
        // that a program looking for a mode finds one.
        if (s_modes.empty())
            s_modes = {{640, 480, 60, D3D9_FMT_X8R8G8B8},   {800, 600, 60, D3D9_FMT_X8R8G8B8},
                       {1024, 768, 60, D3D9_FMT_X8R8G8B8},  {1280, 720, 60, D3D9_FMT_X8R8G8B8},
                       {1280, 1024, 60, D3D9_FMT_X8R8G8B8}, {1920, 1080, 60, D3D9_FMT_X8R8G8B8}};
        return s_modes;
    }
    // One display format is offered; for another the count is 0, and EnumAdapterModes refuses it
    // too.
    unsigned GetAdapterModeCount(unsigned adapter, uint32_t format) override
    {
        if (adapter || format != D3D9_FMT_X8R8G8B8)
            return 0;
        return unsigned(Modes().size());
    }
    D3d9Result EnumAdapterModes(unsigned adapter, uint32_t format, unsigned mode,
                                D3d9DisplayMode* displayMode) override
    {
        const auto& modes = Modes();
        if (adapter || format != D3D9_FMT_X8R8G8B8 || mode >= modes.size() || !displayMode)
            return D3D9_ERR_INVALID_CALL;
        *displayMode = modes[mode];
        return D3D9_OK;
    }
    // Like CDevice::GetDisplayMode, but there is no back buffer to fall back on yet, so 1024 by
    // 768 is given when SDL cannot say.
    D3d9Result GetAdapterDisplayMode(unsigned adapter, D3d9DisplayMode* mode) override
    {
        if (adapter || !mode)
            return D3D9_ERR_INVALID_CALL;
        *mode = {1024, 768, 60, D3D9_FMT_X8R8G8B8};
        SDL_DisplayMode desktop;
        if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
            *mode = {uint32_t(desktop.w), uint32_t(desktop.h),
                     uint32_t(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60),
                     D3D9_FMT_X8R8G8B8};
        return D3D9_OK;
    }
    // Only the type without multisampling is available, with one quality level, in line with
    // surfaces that hold a single sample per pixel.
    D3d9Result CheckDeviceMultiSampleType(unsigned adapter, uint32_t /*deviceType*/,
                                          uint32_t /*format*/, bool /*windowed*/,
                                          uint32_t multiSampleType,
                                          uint32_t* qualityLevels) override
    {
        if (adapter)
            return D3D9_ERR_INVALID_CALL;
        if (multiSampleType != D3D9_MULTISAMPLE_NONE)
            return D3D9_ERR_NOT_AVAILABLE;
        if (qualityLevels)
            *qualityLevels = 1;
        return D3D9_OK;
    }
    D3d9Result CheckDeviceFormat(unsigned adapter, uint32_t /*deviceType*/,
                                 uint32_t /*adapterFormat*/, uint32_t usage, uint32_t type,
                                 uint32_t format) override
    {
        const FormatInfo* info = FormatFind(format);
        if (adapter || !info)
            return D3D9_ERR_NOT_AVAILABLE;
        // A depth usage asks for a depth format and is settled here; past this point depth formats
        // are refused, as they cannot serve as textures.
        if (usage & D3D9_USAGE_DEPTHSTENCIL)
            return info->depth ? D3D9_OK : D3D9_ERR_NOT_AVAILABLE;
        if (info->depth)
            return D3D9_ERR_NOT_AVAILABLE;
        // s_s3tc is what the last device found. It starts as true, so before the first device
        // exists compressed formats are reported as available.
        if (info->compressed && !s_s3tc)
            return D3D9_ERR_NOT_AVAILABLE;
        if ((usage & D3D9_USAGE_RENDERTARGET) && !info->renderable)
            return D3D9_ERR_NOT_AVAILABLE;
        if (type != D3D9_RTYPE_TEXTURE && type != D3D9_RTYPE_CUBETEXTURE &&
            type != D3D9_RTYPE_SURFACE)
            return D3D9_ERR_NOT_AVAILABLE;
        return D3D9_OK;
    }
    D3d9Result CheckDepthStencilMatch(unsigned adapter, uint32_t /*deviceType*/,
                                      uint32_t /*adapterFormat*/, uint32_t renderTargetFormat,
                                      uint32_t depthFormat) override
    {
        const FormatInfo* target = FormatFind(renderTargetFormat);
        const FormatInfo* depth = FormatFind(depthFormat);
        if (adapter || !target || !depth || !target->renderable || !depth->depth)
            return D3D9_ERR_NOT_AVAILABLE;
        return D3D9_OK;
    }
    D3d9Result CreateDevice(unsigned adapter, uint32_t /*deviceType*/, void* focusWindow,
                            uint32_t /*flags*/, D3d9PresentParams* params,
                            ID3d9Device** device) override
    {
        if (adapter || !params || !device)
            return D3D9_ERR_INVALID_CALL;
        *device = nullptr;
        // The device window goes before the focus window, and with neither the device is headless.
        // The pointer's value is an SDL window id, not an address, and is not dereferenced.
        void* window = params->deviceWindow ? params->deviceWindow : focusWindow;
        std::string why;
        std::unique_ptr<CContext> context;
        if (window) {
            SDL_Window* sdlWindow =
                SDL_WasInit(SDL_INIT_VIDEO)
                    ? SDL_GetWindowFromID(uint32_t(reinterpret_cast<uintptr_t>(window)))
                    : nullptr;
            if (!sdlWindow) {
                LogMsg(2, "d3d9gl: the device window is no SDL window");
                return D3D9_ERR_NOT_AVAILABLE;
            }
            context = ContextCreateWindow(sdlWindow, &why);
        } else {
            context = ContextCreateHeadless(&why);
        }
        if (!context) {
            LogMsg(2, "d3d9gl: no GL context: %s", why.c_str());
            return D3D9_ERR_NOT_AVAILABLE;
        }
        // The device takes over the context, so from here on destroying the device also ends the
        // context.
        auto* created = new CDevice(std::move(context), *params);
        if (!created->Init(&why)) {
            LogMsg(2, "d3d9gl: device creation failed: %s", why.c_str());
            // Drops the only reference, so the half-made device cleans up after itself; *device
            // stays null.
            created->Release();
            return D3D9_ERR_NOT_AVAILABLE;
        }
        *device = created;
        return D3D9_OK;
    }
    uint32_t GetDisplayMemoryMegabytes() override { return s_videoMemoryMb; }
    D3d9Result GetAvailableVideoMemory(uint32_t* bytes) override
    {
        // From megabytes to bytes: 256 gives 268435456. The largest setting, 4095, gives
        // 4293918720, which still fits 32 bits, while 4096 would wrap to 0.
        if (bytes)
            *bytes = s_videoMemoryMb << 20;
        return D3D9_OK;
    }

  private:
    unsigned m_refs = 1;
};

} // namespace D3d9Gl

// Holds for all devices from their next draw on.
void D3d9GlSetStateCaching(bool on)
{
    D3d9Gl::s_d3d9glStateCaching = on;
}

// The wish is stored whatever the answer is. The answer comes from the last device initialised, so
// it is false before the first one; ask after creating a device. A query already running still
// ends at the next Present.
bool D3d9GlSetFragmentCounting(bool on)
{
    D3d9Gl::s_countFragments = on;
    return D3d9Gl::s_canCountFragments;
}

void D3d9GlGetCounters(D3d9GlCounters* counters)
{
    *counters = D3d9Gl::s_counters;
}

bool D3d9GlSetVideoMemoryMegabytes(unsigned megabytes)
{
    // The upper limit keeps the size in bytes within 32 bits, which GetAvailableVideoMemory relies
    // on.
    if (megabytes < 1 || megabytes > 4095)
        return false;
    D3d9Gl::s_videoMemoryMb = megabytes;
    return true;
}

// The object comes with one reference, which the caller gives back through Release.
ID3d9* D3d9GlCreate(unsigned version)
{
    if (version != D3D9_VERSION)
        return nullptr;
    return new D3d9Gl::CD3d9;
}

// Has to run before the program asks for its Direct3D object, since that request goes through the
// factory set here.
void D3d9GlInstall()
{
    D3d9SetFactory(D3d9GlCreate);
    D3d9SetWindowSystem(D3d9GlWindowSystem());
}

bool D3d9GlHeadlessAvailable(std::string* why)
{
    std::string reason;
    // The context is a temporary and is destroyed at the end of this statement, which leaves no
    // context current if the probe's was. A device drawing afterwards gets its own back through
    // Use.
    bool ok = D3d9Gl::ContextCreateHeadless(&reason) != nullptr;
    // Written in both cases: on success the reason is empty, because the context code fills it in
    // only when it fails.
    if (why)
        *why = reason;
    return ok;
}
