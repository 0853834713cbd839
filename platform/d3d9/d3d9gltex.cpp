// Formats, surfaces, textures and buffers of the OpenGL Direct3D 9 layer.
// Textures and buffers keep a CPU copy in Direct3D's layout (rows from the
// top, packed pixels little-endian, DXT blocks as stored): locks write into
// it and unlocks upload it. Rows from the top are GL's rows from t = 0, so
// texture coordinates need no flip; render targets are drawn upside down
// for GL to match (see the vertex programs).
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9glint.h"

namespace D3d9Gl {

namespace {

// These values come from the S3TC extension and serve as the internal format of the DXT rows in
// the table below. DxtExpand also compares against the DXT3 value to tell explicit alpha from
// interpolated alpha.
const GLenum GL_RGBA_DXT1 = 0x83F1;
const GLenum GL_RGBA_DXT3 = 0x83F2;
const GLenum GL_RGBA_DXT5 = 0x83F3;

#define SWZ(r, g, b, a)                                                                            \
    {                                                                                              \
        r, g, b, a                                                                                 \
    }
const GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, I = GL_ONE, O = GL_ZERO;

// The byte count is per pixel for plain formats and per 4x4 block for DXT ones, and FormatPitch
// depends on that difference. The swizzle rebuilds what Direct3D returns from the GL channels:
// A8L8 is stored as red and green, and red is repeated as luminance while green becomes alpha.
// DXT2 and DXT4 share the GL formats of DXT3 and DXT5, since their blocks are laid out alike.
const FormatInfo s_formats[] = {
    {D3D9_FMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false, false, SWZ(R, G, B, I), false,
     false},
    {D3D9_FMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, SWZ(R, G, B, A), true,
     false},
    {D3D9_FMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, SWZ(R, G, B, I), true,
     false},
    {D3D9_FMT_R5G6B5, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, false, SWZ(R, G, B, I),
     true, false},
    {D3D9_FMT_X1R5G5B5, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false,
     SWZ(R, G, B, I), true, false},
    {D3D9_FMT_A1R5G5B5, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false,
     SWZ(R, G, B, A), true, false},
    {D3D9_FMT_A4R4G4B4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false,
     SWZ(R, G, B, A), true, false},
    {D3D9_FMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, false, SWZ(R, I, I, I), true, false},
    {D3D9_FMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, false, SWZ(R, R, R, G), false,
     false},
    {D3D9_FMT_A4L4, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 1, false, true, SWZ(R, R, R, G), false, false},
    {D3D9_FMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, SWZ(R, R, R, I), false, false},
    {D3D9_FMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, SWZ(O, O, O, R), false, false},
    {D3D9_FMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, 2, false, false, SWZ(R, G, I, I), false, false},
    {D3D9_FMT_DXT1, GL_RGBA_DXT1, 0, 0, 8, true, false, SWZ(R, G, B, A), false, false},
    {D3D9_FMT_DXT2, GL_RGBA_DXT3, 0, 0, 16, true, false, SWZ(R, G, B, A), false, false},
    {D3D9_FMT_DXT3, GL_RGBA_DXT3, 0, 0, 16, true, false, SWZ(R, G, B, A), false, false},
    {D3D9_FMT_DXT4, GL_RGBA_DXT5, 0, 0, 16, true, false, SWZ(R, G, B, A), false, false},
    {D3D9_FMT_DXT5, GL_RGBA_DXT5, 0, 0, 16, true, false, SWZ(R, G, B, A), false, false},
    {D3D9_FMT_D16, GL_DEPTH_COMPONENT16, 0, 0, 2, false, false, SWZ(R, G, B, A), false, true},
    {D3D9_FMT_D24S8, GL_DEPTH24_STENCIL8, 0, 0, 4, false, false, SWZ(R, G, B, A), false, true},
};

#undef SWZ

// DXT blocks decoded to BGRA 8888 pixels, for a rasteriser that decodes a
// block for every texel it reads (a software one): a level of width x height
// pixels from its blocks, rows from the top.
uint32_t Dxt565(uint32_t c)
{
    // The top bits of each channel are repeated in its low bits so that full scale stays full
    // scale: a 5-bit 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132. A plain shift would
    // stop at 248.
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Weighted mean of two colours, channel by channel, rounded to nearest by adding half the divisor.
// With weights 2 and 1 over 3, 255 and 0 give (510 + 1) / 3 = 170.
uint32_t DxtMix(uint32_t a, uint32_t b, unsigned wa, unsigned wb, unsigned div)
{
    uint32_t out = 0;
    // Only the three colour bytes are mixed. The top byte stays 0, so callers have to set alpha
    // themselves.
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= ((((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb + div / 2) / div) << shift;
    return out;
}

// Builds the four-entry palette that the 2-bit pixel indices of a colour block select from.
void DxtColors(const uint8_t* block, bool fourAlways, uint32_t colors[4])
{
    const uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    colors[0] = Dxt565(c0) | 0xFF000000u;
    colors[1] = Dxt565(c1) | 0xFF000000u;
    // The order of the two stored colours selects the mode: c0 > c1 gives two blends at thirds,
    // otherwise there is one midpoint and a transparent black entry. The colour blocks of DXT2 to
    // DXT5 have no such switch, so fourAlways overrides the comparison for them.
    if (c0 > c1 || fourAlways) {
        colors[2] = DxtMix(colors[0], colors[1], 2, 1, 3) | 0xFF000000u;
        colors[3] = DxtMix(colors[0], colors[1], 1, 2, 3) | 0xFF000000u;
    } else {
        colors[2] = DxtMix(colors[0], colors[1], 1, 1, 2) | 0xFF000000u;
        colors[3] = 0;
    }
}

// Decodes block by block: a palette from DxtColors, then alpha by one of two schemes for the
// 16-byte formats, then the 16 pixels. The format must be one of the DXT rows, because the block
// size alone decides between DXT1 and the rest.
std::vector<uint32_t> DxtExpand(const FormatInfo& info, const std::vector<uint8_t>& data,
                                unsigned width, unsigned height)
{
    // Starts as transparent black, which is what remains in the blocks not reached if the data
    // runs out early.
    std::vector<uint32_t> out(size_t(width) * height);
    // Partial blocks count as whole ones: a width of 5 needs 2 blocks across. This must agree with
    // FormatPitch, or the block offsets drift from row to row.
    const unsigned bw = std::max(1u, (width + 3) / 4), bh = std::max(1u, (height + 3) / 4);
    const bool dxt1 = info.bytes == 8;
    const bool explicitAlpha = info.internal == GL_RGBA_DXT3;
    for (unsigned by = 0; by < bh; ++by)
        for (unsigned bx = 0; bx < bw; ++bx) {
            const size_t at = (size_t(by) * bw + bx) * info.bytes;
            if (at + info.bytes > data.size())
                return out;
            const uint8_t* block = data.data() + at;
            // The 16-byte formats put 8 bytes of alpha before the colour block, while a DXT1 block
            // is colour only.
            const uint8_t* color = dxt1 ? block : block + 8;
            uint32_t colors[4];
            DxtColors(color, !dxt1, colors);
            uint8_t alphas[8] = {};
            if (!dxt1 && !explicitAlpha) {
                alphas[0] = block[0];
                alphas[1] = block[1];
                // When the first alpha is the larger, the other six entries are blends in
                // sevenths: 255 and 0 give (6 * 255 + 0 + 3) / 7 = 219 for entry 2. Otherwise four
                // entries are blends in fifths and the last two are fixed at 0 and 255: 0 and 255
                // give (0 + 255 + 2) / 5 = 51 for entry 2.
                for (unsigned i = 2; i < 8; ++i)
                    alphas[i] = alphas[0] > alphas[1]
                                    ? uint8_t(((8 - i) * alphas[0] + (i - 1) * alphas[1] + 3) / 7)
                                : i < 6 ? uint8_t(((6 - i) * alphas[0] + (i - 1) * alphas[1] + 2) / 5)
                                : i == 6 ? uint8_t(0)
                                         : uint8_t(255);
            }
            uint64_t alphaBits = 0;
            // Gathers the 48 bits of alpha indices, three per pixel, lowest byte first. For DXT1
            // the read stays within its 8-byte block and the result is not used.
            for (unsigned i = 0; i < 6; ++i)
                alphaBits |= uint64_t(block[2 + i]) << (8 * i);
            // The cast on the last byte keeps the shift by 24 unsigned; as a plain int, a byte of
            // 128 or more would run into the sign bit.
            const uint32_t indices = color[4] | color[5] << 8 | color[6] << 16 | uint32_t(color[7]) << 24;
            for (unsigned y = 0; y < 4; ++y)
                for (unsigned x = 0; x < 4; ++x) {
                    const unsigned px = bx * 4 + x, py = by * 4 + y, i = y * 4 + x;
                    // A block always holds 16 pixels, but a level may be smaller or not a multiple
                    // of 4. In a 2x2 level, 12 of them fall outside and must not be written.
                    if (px >= width || py >= height)
                        continue;
                    uint32_t pixel = colors[(indices >> (2 * i)) & 3];
                    if (explicitAlpha) {
                        // Two pixels share a byte, the even one in the low nibble: pixel 5 is the
                        // high nibble of byte 2. Multiplying by 17 widens 0..15 to 0..255 exactly.
                        const uint32_t a = (block[i / 2] >> (4 * (i & 1))) & 0xF;
                        pixel = (pixel & 0xFFFFFF) | (a * 17) << 24;
                    } else if (!dxt1) {
                        pixel = (pixel & 0xFFFFFF) | uint32_t(alphas[(alphaBits >> (3 * i)) & 7]) << 24;
                    }
                    out[size_t(py) * width + px] = pixel;
                }
        }
    return out;
}

// Length of a full mip chain down to 1x1. The shorter side stays at 1 while the longer one goes on
// halving: 8x2, 4x1, 2x1, 1x1 makes 4 levels.
unsigned FullLevels(unsigned width, unsigned height)
{
    unsigned levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width >> 1);
        height = std::max(1u, height >> 1);
        ++levels;
    }
    return levels;
}

} // namespace

// Returns null for a format outside the table. CSurface and CTexture use the result without a
// check, so textures and memory surfaces have to be created with a format that is listed here.
const FormatInfo* FormatFind(uint32_t format)
{
    for (const FormatInfo& info : s_formats)
        if (info.format == format)
            return &info;
    return nullptr;
}

// Bytes from one row to the next in the CPU copy, with no padding. For DXT a row is a row of
// blocks: a DXT1 level 5 pixels wide has a pitch of 2 * 8 = 16.
unsigned FormatPitch(const FormatInfo& info, unsigned width)
{
    return info.compressed ? std::max(1u, (width + 3) / 4) * info.bytes : width * info.bytes;
}

// Number of rows that FormatPitch applies to, so pitch times rows is the size of a level. DXT
// levels 1 to 4 pixels high have a single row.
unsigned FormatRows(const FormatInfo& info, unsigned height)
{
    return info.compressed ? std::max(1u, (height + 3) / 4) : height;
}

// ---------------------------------------------------------------------------
// Objects

CObject::CObject(CDevice* device) : m_device(device)
{
    // The device keeps track of its objects from here until the destructor unregisters them.
    // Objects may also have no device, hence the null checks on m_device throughout.
    if (device)
        device->Register(this);
}

CObject::~CObject()
{
    if (m_device)
        m_device->Unregister(this);
}

unsigned CObject::ReleaseObject()
{
    // A texture level has no lifetime of its own: its references are counted on the texture that
    // contains it. This balances the AddRefObject in CTexture::Surface.
    if (m_container)
        return m_container->ReleaseObject();
    // The count is copied first because m_refs is gone once the object has deleted itself.
    unsigned refs = --m_refs;
    if (!refs)
        delete this;
    return refs;
}

// ---------------------------------------------------------------------------
// Surfaces

CSurface::CSurface(CDevice* device, Kind kind, uint32_t format, unsigned width, unsigned height)
    : CObject(device), m_kind(kind), m_format(format), m_width(width), m_height(height)
{
}

CSurface::~CSurface()
{
    // The device drops its references to the surface before the GL names are deleted. With no
    // device left, the GL calls are skipped altogether.
    if (m_device) {
        m_device->Use();
        m_device->ForgetSurface(this);
    }
    if (m_device && m_texture)
        glDeleteTextures(1, &m_texture);
    if (m_device && m_renderbuffer)
        glDeleteRenderbuffers(1, &m_renderbuffer);
}

D3d9Result CSurface::GetDesc(D3d9SurfaceDesc* desc)
{
    if (!desc)
        return D3D9_ERR_INVALID_CALL;
    desc->format = m_format;
    desc->width = m_width;
    desc->height = m_height;
    return D3D9_OK;
}

D3d9Result CSurface::LockRect(D3d9LockedRect* locked, const D3d9Rect* rect, uint32_t flags)
{
    // Level surfaces hold no pixels, so the texture does the work and keeps the lock state.
    if (m_kind == KIND_LEVEL)
        return m_parent->Lock(m_face, m_level, locked, rect, flags);
    // Colour and depth surfaces live only in GL and cannot be locked.
    if (m_kind != KIND_MEMORY || !locked)
        return D3D9_ERR_INVALID_CALL;
    const FormatInfo* info = FormatFind(m_format);
    unsigned pitch = FormatPitch(*info, m_width);
    size_t offset = 0;
    if (rect) {
        // The rectangle excludes its right and bottom edges, so right may equal the width, but an
        // empty or inverted one is refused. The sign checks come first, before the values are
        // converted to size_t.
        if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(m_width) ||
            rect->bottom > int32_t(m_height) || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3D9_ERR_INVALID_CALL;
        offset = size_t(rect->top) * pitch + size_t(rect->left) * info->bytes;
    }
    locked->pitch = int32_t(pitch);
    locked->bits = m_memory.data() + offset;
    return D3D9_OK;
}

D3d9Result CSurface::UnlockRect()
{
    if (m_kind == KIND_LEVEL)
        return m_parent->Unlock(m_face, m_level);
    // Memory surfaces record no lock and have nothing to upload, so there is nothing to undo.
    return m_kind == KIND_MEMORY ? D3D9_OK : D3D9_ERR_INVALID_CALL;
}

// The framebuffer argument is passed on as the GL binding target, not as an object name, so the
// framebuffer to change must already be bound there. False means that the surface cannot serve as
// this attachment.
bool CSurface::Attach(GLenum framebuffer, GLenum attachment)
{
    switch (m_kind) {
        case KIND_COLOR:
            glFramebufferTexture2D(framebuffer, attachment, GL_TEXTURE_2D, m_texture, 0);
            return true;
        case KIND_DEPTH:
            glFramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, m_renderbuffer);
            if (attachment == GL_DEPTH_STENCIL_ATTACHMENT || attachment == GL_DEPTH_ATTACHMENT)
                return true;
            return false;
        case KIND_LEVEL:
            // A level can be drawn to only if its texture has a GL object and was created as a
            // render target.
            if (!m_parent->m_name || !(m_parent->m_usage & D3D9_USAGE_RENDERTARGET))
                return false;
            // GL numbers the six cube faces consecutively from positive X, so the face index can
            // simply be added.
            glFramebufferTexture2D(framebuffer, attachment,
                                   m_parent->m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + m_face
                                                    : GL_TEXTURE_2D,
                                   m_parent->m_name, GLint(m_level));
            return true;
        case KIND_MEMORY:
            break;
    }
    return false;
}

// Direct access to the CPU copy without locking. Returns null, and leaves the pitch unset, for
// surfaces that exist only in GL.
uint8_t* CSurface::Memory(unsigned* pitch)
{
    if (m_kind == KIND_LEVEL)
        return m_parent->Memory(m_face, m_level, pitch);
    if (m_kind != KIND_MEMORY)
        return nullptr;
    *pitch = FormatPitch(*FormatFind(m_format), m_width);
    return m_memory.data();
}

// ---------------------------------------------------------------------------
// Textures

CTexture::CTexture(CDevice* device, bool cube, unsigned width, unsigned height, unsigned levels,
                   uint32_t usage, uint32_t format, uint32_t pool)
    : CObject(device), m_cube(cube), m_width(width), m_height(height), m_levels(levels),
      m_usage(usage), m_format(format), m_pool(pool), m_info(FormatFind(format))
{
    // Zero levels asks for the full chain. The render target test comes after it, so a target ends
    // up with one level whatever was requested.
    if (!m_levels)
        m_levels = FullLevels(width, height);
    if (usage & D3D9_USAGE_RENDERTARGET)
        m_levels = 1;
}

CTexture::~CTexture()
{
    // The level surfaces are deleted directly: releasing them would only be passed back to this
    // texture's own count.
    for (CSurface* surface : m_surfaces)
        delete surface;
    if (m_device) {
        m_device->Use();
        m_device->ForgetTexture(this);
        if (m_name)
            glDeleteTextures(1, &m_name);
    }
}

// Allocates the CPU copy first and then the GL levels, since compressed levels are filled from
// that copy. It has to run before locking or uploading, which index the arrays sized here.
bool CTexture::Create()
{
    unsigned faces = m_cube ? 6 : 1;
    // One entry per face and level, indexed face * m_levels + level: in a cube with 4 levels,
    // level 1 of face 2 is entry 9. The values are 0 for unlocked, 1 for a read-only lock and 2
    // for a lock that may write.
    m_locked.assign(faces * m_levels, 0);
    bool target = m_usage & D3D9_USAGE_RENDERTARGET;
    // Render targets get no CPU copy. The empty m_data is what later makes Lock fail and Memory
    // return null.
    if (!target) {
        m_data.resize(faces * m_levels);
        for (unsigned f = 0; f < faces; ++f)
            for (unsigned l = 0; l < m_levels; ++l)
                m_data[f * m_levels + l].assign(size_t(FormatPitch(*m_info, LevelWidth(l))) *
                                                    FormatRows(*m_info, LevelHeight(l)),
                                                0);
    }
    // System memory textures stop here with m_name still 0, and Unlock takes that as a sign not to
    // upload.
    if (m_pool == D3D9_POOL_SYSTEMMEM)
        return true;
    glGenTextures(1, &m_name);
    m_device->BindForUpload(this);
    GLenum targetKind = Target();
    glTexParameteri(targetKind, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far beyond a short chain. Without this limit, a texture whose
    // levels stop before 1x1 would be incomplete for mipmapped sampling.
    glTexParameteri(targetKind, GL_TEXTURE_MAX_LEVEL, GLint(m_levels - 1));
    glTexParameteriv(targetKind, GL_TEXTURE_SWIZZLE_RGBA, m_info->swizzle);
    for (unsigned f = 0; f < faces; ++f) {
        GLenum faceTarget = m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D;
        for (unsigned l = 0; l < m_levels; ++l) {
            if (m_info->compressed && m_device->m_expandDxt) {
                // Blocks of zeros, as a compressed level starts.
                glTexImage2D(faceTarget, GLint(l), GL_RGBA8, GLsizei(LevelWidth(l)),
                             GLsizei(LevelHeight(l)), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
                // Upload only replaces the contents of an existing level, so the storage has to be
                // allocated just before it.
                Upload(f, l);
            } else if (m_info->compressed)
                glCompressedTexImage2D(faceTarget, GLint(l), m_info->internal,
                                       GLsizei(LevelWidth(l)), GLsizei(LevelHeight(l)), 0,
                                       GLsizei(m_data[f * m_levels + l].size()),
                                       m_data[f * m_levels + l].data());
            else
                glTexImage2D(faceTarget, GLint(l), GLint(m_info->internal), GLsizei(LevelWidth(l)),
                             GLsizei(LevelHeight(l)), 0,
                             m_info->convertA4L4 ? GL_RG : m_info->glFormat, m_info->glType,
                             nullptr);
        }
    }
    // GL holds an error until it is read, so one check at the end covers all the levels.
    return glGetError() == GL_NO_ERROR;
}

D3d9Result CTexture::Desc(unsigned level, D3d9SurfaceDesc* desc)
{
    if (level >= m_levels || !desc)
        return D3D9_ERR_INVALID_CALL;
    desc->format = m_format;
    desc->width = LevelWidth(level);
    desc->height = LevelHeight(level);
    return D3D9_OK;
}

// Makes the surface of a level on first request and returns the same object afterwards. The
// texture owns it, and each successful call adds a reference to the texture instead.
D3d9Result CTexture::Surface(unsigned face, unsigned level, ID3d9Surface** surface)
{
    if (!m_device || !surface || level >= m_levels || face >= (m_cube ? 6u : 1u))
        return D3D9_ERR_INVALID_CALL;
    if (m_surfaces.empty())
        m_surfaces.assign((m_cube ? 6u : 1u) * m_levels, nullptr);
    // A reference to the slot, so that the new surface is stored for later calls.
    CSurface*& s = m_surfaces[face * m_levels + level];
    if (!s) {
        s = new CSurface(m_device, CSurface::KIND_LEVEL, m_format, LevelWidth(level),
                         LevelHeight(level));
        s->m_container = this;
        s->m_parent = this;
        s->m_face = face;
        s->m_level = level;
    }
    AddRefObject();
    *surface = s;
    return D3D9_OK;
}

// Hands out a pointer into the CPU copy. The lock is recorded only after all checks have passed,
// so a refused call leaves the level unlocked.
D3d9Result CTexture::Lock(unsigned face, unsigned level, D3d9LockedRect* locked,
                          const D3d9Rect* rect, uint32_t flags)
{
    if (!locked || level >= m_levels || face >= (m_cube ? 6u : 1u) || m_data.empty())
        return D3D9_ERR_INVALID_CALL;
    unsigned index = face * m_levels + level;
    if (m_locked[index])
        return D3D9_ERR_INVALID_CALL;
    unsigned pitch = FormatPitch(*m_info, LevelWidth(level));
    size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(LevelWidth(level)) ||
            rect->bottom > int32_t(LevelHeight(level)) || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3D9_ERR_INVALID_CALL;
        // DXT data is addressed by block, so the corner is rounded down to a multiple of 4. In a
        // 16-pixel-wide DXT1 level, left 6 and top 9 give 2 * 32 + 1 * 8 = 72.
        if (m_info->compressed)
            offset = size_t(rect->top / 4) * pitch + size_t(rect->left / 4) * m_info->bytes;
        else
            offset = size_t(rect->top) * pitch + size_t(rect->left) * m_info->bytes;
    }
    m_locked[index] = (flags & D3D9_LOCK_READONLY) ? 1 : 2;
    locked->pitch = int32_t(pitch);
    locked->bits = m_data[index].data() + offset;
    return D3D9_OK;
}

D3d9Result CTexture::Unlock(unsigned face, unsigned level)
{
    if (level >= m_levels || face >= (m_cube ? 6u : 1u) || m_data.empty())
        return D3D9_ERR_INVALID_CALL;
    unsigned index = face * m_levels + level;
    if (!m_locked[index])
        return D3D9_ERR_INVALID_CALL;
    bool written = m_locked[index] == 2;
    m_locked[index] = 0;
    // The whole level is uploaded even if only a rectangle was locked, as the rectangle is not
    // kept.
    if (written && m_name && m_device)
        Upload(face, level);
    return D3D9_OK;
}

// Sends one level from the CPU copy to GL, converted where needed. The caller must have checked
// that m_name and m_device exist and that face and level are in range.
void CTexture::Upload(unsigned face, unsigned level)
{
    m_device->BindForUpload(this);
    GLenum faceTarget = m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    const std::vector<uint8_t>& data = m_data[face * m_levels + level];
    GLsizei width = GLsizei(LevelWidth(level)), height = GLsizei(LevelHeight(level));
    // Rows in the CPU copy are tightly packed. With GL's default alignment of 4, a 3-pixel R8G8B8
    // row of 9 bytes would be read as 12 and the image would skew.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (m_info->compressed && m_device->m_expandDxt) {
        const std::vector<uint32_t> pixels =
            DxtExpand(*m_info, data, unsigned(width), unsigned(height));
        glTexSubImage2D(faceTarget, GLint(level), 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                        pixels.data());
    } else if (m_info->compressed) {
        glCompressedTexSubImage2D(faceTarget, GLint(level), 0, 0, width, height, m_info->internal,
                                  GLsizei(data.size()), data.data());
    } else if (m_info->convertA4L4) {
        // Low nibble luminance, high nibble alpha, each widened to 8 bits.
        std::vector<uint8_t> wide(data.size() * 2);
        // The byte 0xA5 becomes luminance 0x55 and alpha 0xAA, in the red and green order that the
        // swizzle expects.
        for (size_t i = 0; i < data.size(); ++i) {
            wide[2 * i] = uint8_t((data[i] & 0xF) * 17);
            wide[2 * i + 1] = uint8_t((data[i] >> 4) * 17);
        }
        glTexSubImage2D(faceTarget, GLint(level), 0, 0, width, height, GL_RG, GL_UNSIGNED_BYTE,
                        wide.data());
    } else {
        glTexSubImage2D(faceTarget, GLint(level), 0, 0, width, height, m_info->glFormat,
                        m_info->glType, data.data());
    }
}

// Returns the CPU copy without taking a lock. Writing through the pointer does not upload anything
// by itself.
uint8_t* CTexture::Memory(unsigned face, unsigned level, unsigned* pitch)
{
    if (m_data.empty() || level >= m_levels)
        return nullptr;
    *pitch = FormatPitch(*m_info, LevelWidth(level));
    return m_data[face * m_levels + level].data();
}

uint32_t CTexture::SetLod(uint32_t lod)
{
    uint32_t old = m_lod;
    // Only managed textures have a level of detail; for other pools the call changes nothing and
    // returns 0.
    if (m_pool != D3D9_POOL_MANAGED)
        return 0;
    // Clamped to the last level, so with 4 levels a request for 9 gives 3 and the base level stays
    // within the chain.
    m_lod = std::min(lod, m_levels - 1);
    if (m_name && m_device && m_lod != old) {
        m_device->BindForUpload(this);
        glTexParameteri(Target(), GL_TEXTURE_BASE_LEVEL, GLint(m_lod));
    }
    return old;
}

// The priority is only stored and handed back; nothing here acts on it.
uint32_t CTexture2D::SetPriority(uint32_t priority)
{
    uint32_t old = m_priority;
    m_priority = priority;
    return old;
}

uint32_t CTextureCube::SetPriority(uint32_t priority)
{
    uint32_t old = m_priority;
    m_priority = priority;
    return old;
}

D3d9Result CTexture2D::AddDirtyRect(const D3d9Rect* /*rect*/)
{
    // Locks without D3D9_LOCK_NO_DIRTY_UPDATE upload at unlock; a dirty rect
    // uploads every level now.
    if (!m_name || !m_device || m_data.empty())
        return D3D9_OK;
    // The rectangle is ignored, so even a small dirty area costs an upload of the full chain.
    for (unsigned l = 0; l < m_levels; ++l)
        Upload(0, l);
    return D3D9_OK;
}

// Goes through the concrete classes, so the casts find the CTexture part whatever its position in
// the object. An object of another class gives null, just as a null pointer does.
CTexture* TextureFrom(ID3d9BaseTexture* texture)
{
    if (!texture)
        return nullptr;
    if (auto* t = dynamic_cast<CTexture2D*>(texture))
        return t;
    if (auto* t = dynamic_cast<CTextureCube*>(texture))
        return t;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Buffers

CBuffer::CBuffer(CDevice* device, uint32_t bytes, uint32_t usage, uint32_t pool)
    : CObject(device), m_data(bytes), m_usage(usage), m_pool(pool)
{
    glGenBuffers(1, &m_name);
    // This binding point is not part of vertex array state, so using it leaves the current vertex
    // array object unchanged.
    glBindBuffer(GL_ARRAY_BUFFER, m_name);
    // Only reserves the storage, at the full size that later partial updates rely on. The CPU copy
    // starts as zeros, but they are not sent here.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr,
                 (usage & D3D9_USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

CBuffer::~CBuffer()
{
    if (m_device) {
        m_device->Use();
        m_device->ForgetBuffer(this);
        if (m_name)
            glDeleteBuffers(1, &m_name);
    }
}

// Allows one lock at a time and remembers its range and flags, because Unlock takes no arguments
// and decides from them what to upload.
D3d9Result CBuffer::Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags)
{
    if (!data || m_lockedNow || offset > m_data.size())
        return D3D9_ERR_INVALID_CALL;
    // Zero bytes means everything from the offset on: in a 100-byte buffer, offset 40 locks 60
    // bytes.
    if (!bytes)
        bytes = uint32_t(m_data.size()) - offset;
    // Compared by subtraction because offset + bytes could wrap around in 32 bits. The earlier
    // check on the offset keeps the difference from going negative.
    if (bytes > m_data.size() - offset)
        return D3D9_ERR_INVALID_CALL;
    m_lockedNow = true;
    m_lockOffset = offset;
    m_lockBytes = bytes;
    m_lockFlags = flags;
    *data = m_data.data() + offset;
    return D3D9_OK;
}

D3d9Result CBuffer::Unlock()
{
    if (!m_lockedNow)
        return D3D9_ERR_INVALID_CALL;
    m_lockedNow = false;
    // A read-only or empty lock leaves GL's copy current, so the upload is skipped, but the lock
    // has still been released above.
    if (m_lockFlags & D3D9_LOCK_READONLY || !m_lockBytes || !m_device)
        return D3D9_OK;
    m_device->Use();
    glBindBuffer(GL_ARRAY_BUFFER, m_name);
    // A discard sends the whole CPU copy and not just the locked range, because the new store
    // keeps nothing of the old contents.
    if (m_lockFlags & D3D9_LOCK_DISCARD) {
        // A new store for the whole buffer: draws still reading the old one
        // keep it.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_data.size()), m_data.data(), GL_DYNAMIC_DRAW);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(m_lockOffset), GLsizeiptr(m_lockBytes),
                        m_data.data() + m_lockOffset);
    }
    return D3D9_OK;
}

} // namespace D3d9Gl
