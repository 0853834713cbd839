// Textures: the device texture of each of the layer's texture ids, made when
// the id is first bound or preloaded, in the first of the layer's candidate
// formats the device supports, and filled level by level through the layer.
// Also the per-frame video-memory budget that drops and restores mip levels,
// the global level of detail, and what textures do across a reset.
#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Bits of the flags the layer returns for a texture. FLAG_LOD_FINER keeps a texture one level more
// detailed than the global level, FLAG_FIXED_LOD shuts it out of SetLod, and FLAG_NO_BUDGET
// excludes it from both halves of the budget. FLAG_NO_DXT1 counts only together with
// COMPAT_AVOID_DXT1.
const uint32_t FLAG_LOD_FINER = 0x8, FLAG_FIXED_LOD = 0x10, FLAG_NO_BUDGET = 0x20,
               FLAG_NO_DXT1 = 0x80, FLAG_RESIDENT = 0x200;
// Adapter quirks. COMPAT_RT_16BIT and COMPAT_AVOID_DXT1 make Construct pass over a candidate
// format, while the other two keep formats out of the support masks in IDxTextureCheckFormats.
const uint32_t COMPAT_RT_16BIT = 0x4, COMPAT_NO_RENDER_TARGETS = 0x1000,
               COMPAT_NO_WIDE_TEXTURES = 0x8000, COMPAT_AVOID_DXT1 = 0x200000;
const uint32_t DX_CAPS_RT_TEXTURE = 0x80000, DX_CAPS_RT_ALPHA = 0x100000;
// Must stay equal to the index of the DXT1 entry in s_formats, because Construct compares it with
// the layer's format number.
const unsigned GR_FORMAT_DXT1_VALUE = 15;

// `alpha` is read only when deciding whether the device can render to a texture with alpha; it
// plays no part in choosing a texture's format.
struct FormatEntry
{
    uint32_t d3d;
    bool alpha;
};

// Indexed by the layer's format number, which is also the bit number in the two support masks, so
// the order cannot change and the count must stay within 32. An entry of D3D9_FMT_UNKNOWN is
// skipped by the support check, so its bit stays clear and Construct cannot pick it.
const FormatEntry s_formats[GR_FORMATS] = {
    {D3D9_FMT_A8R8G8B8, true},  {D3D9_FMT_X8R8G8B8, false}, {D3D9_FMT_A4R4G4B4, true},
    {D3D9_FMT_A1R5G5B5, true},  {D3D9_FMT_R8G8B8, false},   {D3D9_FMT_R5G6B5, false},
    {D3D9_FMT_X1R5G5B5, false}, {D3D9_FMT_R32F, false},     {D3D9_FMT_A8L8, true},
    {D3D9_FMT_A4L4, true},      {D3D9_FMT_UNKNOWN, false},  {D3D9_FMT_L8, false},
    {D3D9_FMT_A8, true},        {D3D9_FMT_UNKNOWN, false},  {D3D9_FMT_V8U8, false},
    {D3D9_FMT_DXT1, true},      {D3D9_FMT_DXT2, true},      {D3D9_FMT_DXT3, true},
    {D3D9_FMT_DXT4, true},      {D3D9_FMT_DXT5, true},      {D3D9_FMT_UNKNOWN, true},
    {D3D9_FMT_DXT5, false},     {D3D9_FMT_DXT5, false},
};

// Scratch list of the budget, shared by every context.
TArray<DxTexture*> s_candidates;

// Estimates the video memory a texture takes at its current lod. Its most detailed remaining level
// is measured and a third is added for the chain below it. A 256x256 texture of 32 bits takes
// 262144 * 4 / 3 = 349525 bytes at lod 0 and 65536 * 4 / 3 = 87381 at lod 1.
uint32_t ComputeBytes(const DxTexture* t)
{
    // The modulo keeps the shift below the width of the type. A texture with one level has nothing
    // to drop, so its lod is ignored.
    unsigned s = t->levelCount > 1 ? t->lod % 32 : 0;
    uint32_t w = std::max<uint32_t>(t->width >> s, 1), h = std::max<uint32_t>(t->height >> s, 1);
    // Widened to 64 bits before multiplying, since height * bits * width can pass 32 bits: 8192 *
    // 32 * 8192 is already 2^31.
    uint64_t size = uint64_t(h) * t->bits * w / 8;
    if (t->levelCount > 1)
        size = size * 4 / 3;
    return uint32_t(size);
}

// Pool 1 is Direct3D's managed pool, whose textures survive a reset and accept SetLOD. Construct
// sets the pool to 0 for render targets, which live in the default pool.
bool Managed(const DxTexture* t)
{
    return t->pool == 1;
}

// Has the layer write its pixels straight into the locked memory of each level, and of each face
// for a cube. A level that cannot be locked is skipped and the rest are still filled.
void Fill(DxContext* context, DxTexture* t)
{
    const DdiCallbacks& cb = DxCallbacks();
    if (t->texture2d) {
        for (unsigned level = 0; level < t->levelCount; ++level) {
            D3d9LockedRect locked = {};
            if (D3d9Failed(t->texture2d->LockRect(level, &locked, nullptr, 0)))
                continue;
            if (cb.textureBlt)
                cb.textureBlt(t->m_textureId, locked.bits, t->m_format, locked.pitch, level);
            t->texture2d->UnlockRect(level);
        }
    } else if (t->cube) {
        for (unsigned face = 0; face < 6; ++face)
            for (unsigned level = 0; level < t->levelCount; ++level) {
                D3d9LockedRect locked = {};
                if (D3d9Failed(t->cube->LockRect(face, level, &locked, nullptr, 0)))
                    continue;
                if (cb.textureCubeBlt)
                    cb.textureCubeBlt(t->m_textureId, face, locked.bits, t->m_format, locked.pitch,
                                      level);
                t->cube->UnlockRect(face, level);
            }
    }
    // Must come after the loops: the callbacks above need the layer's pixels, and this tells the
    // layer it may drop them.
    if ((t->flags & DDI_TEXTURE_TRANSFER_DEVICE) && cb.textureDropSystemCopy)
        cb.textureDropSystemCopy(t->m_textureId);
    (void)context;
}

// Makes the device object and stores it twice, as its own type for locking and as `texture` for
// calls common to both kinds. On failure both pointers are null, which is how other functions
// recognise a texture without a device object.
bool Create(DxContext* context, DxTexture* t, uint32_t d3dFormat, bool renderTarget)
{
    ID3d9Device* device = context->device;
    // Direct3D 9 does not allow render targets in the managed pool, so they go to the default pool
    // and have to be released before a reset.
    uint32_t usage = renderTarget ? D3D9_USAGE_RENDERTARGET : 0;
    uint32_t pool = renderTarget ? D3D9_POOL_DEFAULT : D3D9_POOL_MANAGED;
    if (t->m_type == DDI_TEXTURE_CUBE) {
        if (D3d9Failed(device->CreateCubeTexture(t->width, t->levelCount, usage, d3dFormat, pool,
                                                 &t->cube)))
            t->cube = nullptr;
        t->texture = t->cube;
    } else {
        if (D3d9Failed(device->CreateTexture(t->width, t->height, t->levelCount, usage, d3dFormat,
                                             pool, &t->texture2d)))
            t->texture2d = nullptr;
        t->texture = t->texture2d;
    }
    return t->texture != nullptr;
}

// Drops the device objects but keeps the DxTexture, its place in the list and its id. The pointers
// are cleared so that IDxTextureRecreate can find it by its null `texture`; texture2d and cube
// share that one reference and are not released separately.
void ReleaseDevice(DxTexture* t)
{
    if (t->m_bufferStaging)
        t->m_bufferStaging->Release();
    t->m_bufferStaging = nullptr;
    if (t->texture)
        t->texture->Release();
    t->texture = nullptr;
    t->texture2d = nullptr;
    t->cube = nullptr;
}

// Moves a texture's detail to `lod`; false when nothing changed.
bool SetLod(DxContext* context, DxTexture* t, uint32_t lod)
{
    // Textures no larger than 4x4 are left alone, as dropping a level there saves next to nothing.
    if (!t->texture || (t->flags & FLAG_FIXED_LOD) || !Managed(t) ||
        (t->width <= 4 && t->height <= 4) || t->lod == lod)
        return false;
    // Clamped so that at least the smallest level remains: with 3 levels, a request for lod 5
    // becomes 2. The clamp may land on the current lod, hence the second comparison.
    if (t->levelCount && lod > t->levelCount - 1)
        lod = t->levelCount - 1;
    if (lod == t->lod)
        return false;
    // reducedCount is the number of textures held coarser than the global level. It changes only
    // when a move crosses that level: with globalLod 1, going from 1 to 2 adds one, from 2 to 3
    // changes nothing, and from 2 back to 1 takes one away.
    bool wasAbove = t->lod > context->globalLod;
    t->lod = lod;
    t->texture->SetLOD(lod);
    t->byteSize = ComputeBytes(t);
    bool isAbove = t->lod > context->globalLod;
    if (isAbove && !wasAbove)
        ++context->reducedCount;
    else if (!isAbove && wasAbove && context->reducedCount)
        --context->reducedCount;
    return true;
}

// Asks the layer about the texture, picks a format, creates and fills the device object, then
// enters it in the array and the list. The entry is registered even if creation failed, so later
// lookups return it with a null `texture` instead of trying again; IDxTextureRecreate is what
// retries it.
DxTexture* Construct(DxContext* context, uint32_t id)
{
    const DdiCallbacks& cb = DxCallbacks();
    // Grows the array with nulls up to and including id, so ids may arrive in any order.
    while (context->texArray.Count() <= id)
        context->texArray.Push(nullptr);
    ASSERT_MSG(!context->texArray[id], "!context->texArray[textureId]");
    DxTexture* t = MEM_NEW(DxTexture);
    t->m_context = context;
    t->m_textureId = id;
    // Until a bind supplies a distance the texture counts as farthest away. Since lastUsedFrame is
    // already the current frame, the first bind takes the minimum of this and its own value, which
    // gives its own value.
    t->distance = INFINITY;
    t->lastUsedFrame = context->frameNumber;
    t->m_type = cb.textureGetType ? cb.textureGetType(id) : DDI_TEXTURE_2D;
    ASSERT_MSG(t->m_type == DDI_TEXTURE_2D || t->m_type == DDI_TEXTURE_CUBE, "0");
    unsigned levels = 1;
    cb.textureGetInfo(id, &t->width, &t->height, &levels, &t->flags);
    t->levelCount = levels ? levels : 1;
    // Without the device capability a cube map gets its top level only.
    if (t->m_type == DDI_TEXTURE_CUBE && !(context->adapter.devCaps & DX_CAPS_CUBE_MIPMAP))
        t->levelCount = 1;
    bool renderTarget = t->flags & DDI_TEXTURE_RENDER_TARGET;
    uint32_t compat = context->adapter.compatFlags;
    uint32_t backBufferFormat = context->deviceMode.format;
    bool wideBackBuffer = backBufferFormat == D3D9_FMT_A8R8G8B8 ||
                          backBufferFormat == D3D9_FMT_X8R8G8B8 ||
                          backBufferFormat == D3D9_FMT_R8G8B8;
    // Render targets are matched against their own mask, because a format that can be sampled need
    // not be one that can be rendered to.
    uint32_t mask =
        renderTarget ? context->texSupportedRenderTargets : context->texSupportedFormats;
    unsigned format = 0, bits = 0;
    // Candidates are tried in the layer's order of preference and the first that passes wins. The
    // loop ends when the callback reports no more, and m_format and bits then keep their initial
    // values.
    for (unsigned index = 0;
         cb.textureGetFormatCandidate && cb.textureGetFormatCandidate(id, index, &format, &bits);
         ++index) {
        if (format >= GR_FORMATS)
            continue;
        if (format == GR_FORMAT_DXT1_VALUE && (t->flags & FLAG_NO_DXT1) &&
            (compat & COMPAT_AVOID_DXT1))
            continue;
        if (renderTarget && bits == 16 && (compat & COMPAT_RT_16BIT) && wideBackBuffer)
            continue;
        if (mask & (1u << format)) {
            t->m_format = format;
            t->bits = bits;
            break;
        }
    }
    if (renderTarget && t->m_format < GR_FORMATS &&
        !(context->texSupportedRenderTargets & (1u << t->m_format))) {
        LogMsg(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x",
               t->m_format, backBufferFormat, context->texSupportedFormats,
               context->texSupportedRenderTargets, context->adapter.devCaps);
        ASSERT_MSG(false, "context->texSupportedRenderTargets & (1 << m_format)");
    }
    uint32_t d3dFormat = t->m_format < GR_FORMATS ? s_formats[t->m_format].d3d : 0;
    if (d3dFormat) {
        if (renderTarget)
            t->pool = 0;
        // A render target gets a second attempt after memory has been freed by evicting managed
        // textures and, outside a batch, destroying the buffer allocator. Other textures are tried
        // once, since the managed pool does its own eviction.
        for (unsigned attempt = 0; attempt < (renderTarget ? 2u : 1u); ++attempt) {
            if (Create(context, t, d3dFormat, renderTarget))
                break;
            if (renderTarget) {
                context->device->EvictManagedResources();
                // The allocator's buffers may be in use while a batch is being drawn, so they are
                // left in place then.
                if (!context->drawInBatch)
                    IDxBufferDestroyAllocator(context);
            }
        }
    } else {
        // No device format: a small placeholder that is never filled.
        t->flags &= ~DDI_TEXTURE_RENDER_TARGET;
        renderTarget = false;
        uint32_t w = t->width, h = t->height, n = t->levelCount;
        t->width = t->height = 4;
        t->levelCount = 1;
        Create(context, t, D3D9_FMT_A4R4G4B4, false);
        // The layer's real size is put back so that IDxTextureGetDims reports it, although the
        // device object is 4x4. levelCount stays 1 to match what was created.
        t->width = w;
        t->height = h;
        (void)n;
    }
    if (t->texture && (t->flags & FLAG_RESIDENT)) {
        t->texture->SetPriority(1);
        t->texture->PreLoad();
    }
    // A texture made after the global level was set has to start at that level. The conditions
    // match those of SetLod, and FLAG_LOD_FINER gives one level more detail: globalLod 2 becomes
    // lod 1.
    if (context->globalLod && Managed(t) && !(t->flags & FLAG_FIXED_LOD) &&
        (t->width > 4 || t->height > 4) && t->texture) {
        uint32_t lod = context->globalLod;
        if ((t->flags & FLAG_LOD_FINER) && lod)
            --lod;
        if (lod > t->levelCount - 1)
            lod = t->levelCount - 1;
        t->lod = lod;
        t->texture->SetLOD(lod);
        if (t->lod > context->globalLod)
            ++context->reducedCount;
    }
    if (t->texture && d3dFormat && !renderTarget)
        Fill(context, t);
    // Measured after the lod is settled, so that dropped levels are not counted.
    t->byteSize = ComputeBytes(t);
    context->texArray[id] = t;
    context->texList.LinkTail(t);
    if (cb.idMarkResident)
        cb.idMarkResident(context->deviceIndex, DDI_ID_TEXTURE, id);
    return t;
}

// Frees the texture entirely. It does not clear sampler stages, so the caller must unbind it first
// or reset the bindings, as IDxTextureFree and IDxTextureRecreate do.
void Destroy(DxContext* context, DxTexture* t)
{
    ASSERT_MSG(t == context->texArray[t->m_textureId], "this == m_context->texArray[m_textureId]");
    context->texArray[t->m_textureId] = nullptr;
    // Has to happen while the texture's lod can still be read, or the count would keep a texture
    // that no longer exists.
    if (t->lod > context->globalLod && context->reducedCount)
        --context->reducedCount;
    ReleaseDevice(t);
    context->texList.Unlink(t);
    MEM_DELETE(t);
}

// Marks the texture as used this frame and adds its size to the frame's total at most once,
// however often it is touched. Moving it to the tail keeps the list ordered from least to most
// recently used.
void Touch(DxContext* context, DxTexture* t)
{
    if (t->lastUsedFrame != context->frameNumber) {
        t->lastUsedFrame = context->frameNumber;
        context->textureBytesFrame += t->byteSize;
    }
    context->texList.LinkTail(t);
}

} // namespace

uint32_t IDx9::IDxTextureD3dFormat(uint32_t grFormat)
{
    return grFormat < GR_FORMATS ? s_formats[grFormat].d3d : 0;
}

unsigned IDx9::IDxFormatBits(uint32_t f)
{
    switch (f) {
        case D3D9_FMT_R8G8B8:
            return 24;
        case D3D9_FMT_A8R8G8B8:
        case D3D9_FMT_X8R8G8B8:
        case D3D9_FMT_R32F:
            return 32;
        case D3D9_FMT_R5G6B5:
        case D3D9_FMT_X1R5G5B5:
        case D3D9_FMT_A1R5G5B5:
        case D3D9_FMT_A4R4G4B4:
        case D3D9_FMT_V8U8:
        case D3D9_FMT_A8L8:
            return 16;
        case D3D9_FMT_A8:
        // These formats store a 4x4 block in 16 bytes, which is 128 / 16 = 8 bits a pixel. DXT1
        // uses 8 bytes a block, hence 4.
        case D3D9_FMT_DXT2:
        case D3D9_FMT_DXT3:
        case D3D9_FMT_DXT4:
        case D3D9_FMT_DXT5:
            return 8;
        case D3D9_FMT_DXT1:
            return 4;
        default:
            return 0;
    }
}

// Rebuilds both support masks and the two render-target capability bits. The answers depend on the
// display mode and the depth buffer, so it needs a device with a depth surface attached and runs
// again after a reset.
void IDx9::IDxTextureCheckFormats(DxContext* context)
{
    ID3d9Device* device = context->device;
    ID3d9Surface* depth = nullptr;
    DX_CHECK(device->GetDepthStencilSurface(&depth));
    ASSERT_MSG(depth, "depthBuffer");
    D3d9SurfaceDesc desc = {};
    DX_CHECK(depth->GetDesc(&desc));
    // GetDepthStencilSurface added a reference; the description is already copied, so the surface
    // can go.
    depth->Release();
    D3d9DisplayMode mode = {};
    DX_CHECK(device->GetDisplayMode(0, &mode));
    context->texSupportedFormats = context->texSupportedRenderTargets = 0;
    context->adapter.devCaps &= ~(DX_CAPS_RT_TEXTURE | DX_CAPS_RT_ALPHA);
    ID3d9* d3d = IDxBindGetDirect3D();
    uint32_t compat = context->adapter.compatFlags;
    for (unsigned f = 0; f < GR_FORMATS; ++f) {
        uint32_t d3dFormat = s_formats[f].d3d;
        // Indices 0, 1 and 4 are the 32-bit and 24-bit colour formats A8R8G8B8, X8R8G8B8 and
        // R8G8B8.
        if (!d3dFormat || ((compat & COMPAT_NO_WIDE_TEXTURES) && (f == 0 || f == 1 || f == 4)))
            continue;
        D3d9Result r = d3d->CheckDeviceFormat(context->adapter.ordinal, context->adapter.deviceType,
                                              mode.format, 0, D3D9_RTYPE_TEXTURE, d3dFormat);
        ASSERT_MSG(r == D3D9_OK || r == D3D9_ERR_NOT_AVAILABLE,
                   "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (r == D3D9_OK)
            context->texSupportedFormats |= 1u << f;
        if (compat & COMPAT_NO_RENDER_TARGETS)
            continue;
        // A render target must also work together with the current depth buffer, so the format has
        // to pass both checks.
        if (d3d->CheckDeviceFormat(context->adapter.ordinal, context->adapter.deviceType,
                                   mode.format, D3D9_USAGE_RENDERTARGET, D3D9_RTYPE_TEXTURE,
                                   d3dFormat) == D3D9_OK &&
            d3d->CheckDepthStencilMatch(context->adapter.ordinal, context->adapter.deviceType,
                                        mode.format, d3dFormat, desc.format) == D3D9_OK) {
            context->texSupportedRenderTargets |= 1u << f;
            context->adapter.devCaps |= DX_CAPS_RT_TEXTURE;
            if (s_formats[f].alpha)
                context->adapter.devCaps |= DX_CAPS_RT_ALPHA;
        }
    }
}

DxTexture* IDx9::IDxTextureGet(DxContext* context, uint32_t id)
{
    if (id < context->texArray.Count() && context->texArray[id])
        return context->texArray[id];
    DxTexture* t = Construct(context, id);
    ASSERT_MSG(t, "texture");
    return t;
}

// Makes the device's stages match ids, touching only those that differ. boundTextures mirrors the
// device, and boundSamplers is the number of stages the mirror covers; it does not shrink here, so
// a shorter call still clears what a longer one left. After four textures, a call with count 2
// sets stages 3 and 2 to null.
void IDx9::IDxTextureBindSamplers(DxContext* context, unsigned count, const uint32_t* ids,
                                  float priority)
{
    ASSERT_MSG(count <= SHADER_MAX_STAGES, "samplerCount <= SHADER_MAX_STAGES");
    while (context->boundSamplers < count)
        context->boundTextures[context->boundSamplers++] = DDI_INVALID_ID;
    for (unsigned i = context->boundSamplers; i-- > 0;) {
        if ((i >= count || ids[i] == DDI_INVALID_ID) &&
            context->boundTextures[i] != DDI_INVALID_ID) {
            DX_CHECK(context->device->SetTexture(i, nullptr));
            context->boundTextures[i] = DDI_INVALID_ID;
        }
    }
    for (unsigned i = count; i-- > 0;) {
        if (ids[i] == context->boundTextures[i] || ids[i] == DDI_INVALID_ID)
            continue;
        DxTexture* t = IDxTextureGet(context, ids[i]);
        // Keeps the smallest distance seen within a frame and starts afresh in the next: binds at
        // 30 and then 12 leave 12, and a bind at 50 one frame later gives 50. The test must
        // precede Touch, which updates lastUsedFrame.
        if (t->lastUsedFrame == context->frameNumber)
            t->distance = std::min(t->distance, priority);
        else
            t->distance = priority;
        Touch(context, t);
        if (t->texture)
            DX_CHECK(context->device->SetTexture(i, t->texture));
        context->boundTextures[i] = ids[i];
    }
}

void IDx9::IDxTextureUnbindAll(DxContext* context)
{
    for (unsigned i = context->boundSamplers; i-- > 0;)
        if (context->boundTextures[i] != DDI_INVALID_ID)
            context->device->SetTexture(i, nullptr);
    // With no stages covered, the next bind extends the mirror with invalid ids and so sets its
    // textures again.
    context->boundSamplers = 0;
}

// The record is followed by a bit mask with one bit for each texture id, 32 to a word. Each one
// named is created if necessary and counted as used this frame.
unsigned IDx9::IDxTexturePreload(DxContext* context, const DdiCmdPreloadTextures& cmd)
{
    // Never past the record, whatever its count says.
    uint32_t room = cmd.hdr.size > sizeof(cmd) ? (cmd.hdr.size - sizeof(cmd)) / 4 : 0;
    uint32_t words = cmd.wordCount < room ? cmd.wordCount : room;
    const auto* mask = reinterpret_cast<const uint32_t*>(&cmd + 1);
    // m &= m - 1 clears the lowest set bit, so the loop runs once per set bit and __builtin_ctz
    // never sees zero. A second word of 0x5 gives ids 32 and 34.
    for (uint32_t k = 0; k < words; ++k)
        for (uint32_t m = mask[k]; m; m &= m - 1) {
            uint32_t id = 32 * k + uint32_t(__builtin_ctz(m));
            Touch(context, IDxTextureGet(context, id));
        }
    return DDI_RESULT_OK;
}

// Rewrites part of a 2D texture on all its levels from the layer. An id with no entry yet needs
// nothing, because its pixels are fetched in full when it is made.
unsigned IDx9::IDxTextureUpdateRect(DxContext* context, const DdiCmdUpdateTexture& cmd)
{
    uint32_t id = cmd.textureId;
    if (id >= context->texArray.Count() || !context->texArray[id])
        return DDI_RESULT_OK;
    DxTexture* t = context->texArray[id];
    if (!t->texture)
        return DDI_RESULT_OK;
    ASSERT_MSG(t->m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    if (!Managed(t) || t->m_format >= GR_FORMATS)
        return DDI_RESULT_OK;
    // Clipped to the texture's size; a rectangle left empty, or lying wholly outside, ends the
    // call.
    uint32_t rect[4] = {cmd.x0, cmd.y0, std::min(cmd.x1, t->width), std::min(cmd.y1, t->height)};
    if (rect[0] >= rect[2] || rect[1] >= rect[3])
        return DDI_RESULT_OK;
    const DdiCallbacks& cb = DxCallbacks();
    for (unsigned level = 0; level < t->levelCount; ++level) {
        D3d9LockedRect locked = {};
        // The whole level is locked, so bits points at its first texel. The flag stops Direct3D
        // from marking the whole level as changed; the one AddDirtyRect below limits the upload to
        // the rectangle.
        DX_CHECK(t->texture2d->LockRect(level, &locked, nullptr, D3D9_LOCK_NO_DIRTY_UPDATE));
        ASSERT_MSG(locked.bits, "lock.pBits");
        // The rectangle stays in top-level coordinates for every level, and the level number goes
        // with it.
        if (cb.textureBltRect)
            cb.textureBltRect(id, locked.bits, t->m_format, locked.pitch, rect, level);
        t->texture2d->UnlockRect(level);
    }
    const D3d9Rect dirty = {int32_t(rect[0]), int32_t(rect[1]), int32_t(rect[2]), int32_t(rect[3])};
    DX_CHECK(t->texture2d->AddDirtyRect(&dirty));
    return DDI_RESULT_OK;
}

void IDx9::IDxTextureFree(DxContext* context, uint32_t id)
{
    if (id >= context->texArray.Count() || !context->texArray[id])
        return;
    ASSERT_MSG(id != IDxDeviceGetRenderTarget(context),
               "textureId != IDxDeviceGetRenderTarget(context)");
    // One texture may sit in several stages, so all are searched. The device holds a reference to
    // a bound texture, and an id left in the mirror would make a new texture with the same id look
    // already bound.
    for (unsigned i = 0; i < context->boundSamplers; ++i)
        if (context->boundTextures[i] == id) {
            context->device->SetTexture(i, nullptr);
            context->boundTextures[i] = DDI_INVALID_ID;
        }
    Destroy(context, context->texArray[id]);
}

// Gives the full size, whatever lod is in use, and does not create a texture that has no entry.
bool IDx9::IDxTextureGetDims(DxContext* context, uint32_t id, uint32_t* width, uint32_t* height)
{
    if (id < context->texArray.Count() && context->texArray[id]) {
        *width = context->texArray[id]->width;
        *height = context->texArray[id]->height;
        return true;
    }
    *width = *height = 0;
    return false;
}

// Compares the bytes of the textures used this frame, plus otherBytes, with the budget. When over
// it, a few textures lose a level; when well under it for long enough, one gets a level back. The
// work is spread over calls so that detail changes gradually.
void IDx9::IDxTextureBudget(DxContext* context, uint32_t otherBytes)
{
    uint32_t budget = context->textureBudget;
    uint64_t total = uint64_t(context->textureBytesFrame) + otherBytes;
    // When other uses take seven eighths of the budget, dropping texture detail could not help
    // much, so nothing is done. For a budget of 64 MB the limit is 56 MB.
    if (!budget || otherBytes >= uint32_t(uint64_t(budget) * 7 / 8))
        return;
    s_candidates.SetCount(0);
    if (total > budget) {
        context->lastOverBudgetFrame = context->frameNumber;
        // Only textures used this frame are in the total, so only they can lower it. They also
        // need a coarser level left to move to.
        for (DxTexture* t = context->texList.Head(); t; t = context->texList.Next(t))
            if (t->lastUsedFrame == context->frameNumber && Managed(t) &&
                !(t->flags & (FLAG_FIXED_LOD | FLAG_NO_BUDGET)) && t->lod + 1 < t->levelCount)
                s_candidates.Push(t);
        // Least reduced first, and among equals the farthest first, so loss of detail is shared
        // out and starts where it shows least.
        std::stable_sort(s_candidates.Ptr(), s_candidates.Ptr() + s_candidates.Count(),
                         [](const DxTexture* a, const DxTexture* b) {
                             if (a->lod != b->lod)
                                 return a->lod < b->lod;
                             return a->distance > b->distance;
                         });
        unsigned done = 0;
        // At most four textures drop one level each per call. Refusals by SetLod do not count
        // towards the four.
        for (unsigned i = 0; i < s_candidates.Count() && total > budget && done < 4; ++i) {
            DxTexture* t = s_candidates[i];
            uint32_t before = t->byteSize;
            if (SetLod(context, t, t->lod + 1)) {
                // SetLod has already rewritten byteSize, which is why the old size was saved.
                // Going from 349525 to 87381 takes 262144 off the total.
                total = total - before + t->byteSize;
                ++done;
            }
        }
        return;
    }
    // Detail returns only after more than 600 frames without going over and with over 1 MB to
    // spare, which stops textures from flipping between two levels. The test of budget against
    // 0x100000 also keeps the subtraction after it from wrapping below zero.
    if (!context->reducedCount || context->frameNumber - context->lastOverBudgetFrame <= 600 ||
        budget < 0x100000 || total >= budget - 0x100000)
        return;
    for (DxTexture* t = context->texList.Head(); t; t = context->texList.Next(t))
        if (t->lastUsedFrame == context->frameNumber && Managed(t) &&
            !(t->flags & (FLAG_FIXED_LOD | FLAG_NO_BUDGET)) && t->lod > context->globalLod)
            s_candidates.Push(t);
    // The reverse of the order for dropping: most reduced first, then nearest.
    std::stable_sort(s_candidates.Ptr(), s_candidates.Ptr() + s_candidates.Count(),
                     [](const DxTexture* a, const DxTexture* b) {
                         if (a->lod != b->lod)
                             return a->lod > b->lod;
                         return a->distance < b->distance;
                     });
    for (unsigned i = 0; i < s_candidates.Count() && total < budget - 0x100000; ++i) {
        DxTexture* t = s_candidates[i];
        DxTexture probe = {};
        probe.width = t->width;
        probe.height = t->height;
        probe.levelCount = t->levelCount;
        probe.bits = t->bits;
        probe.lod = t->lod - 1;
        uint32_t grown = ComputeBytes(&probe) - t->byteSize;
        // The first texture whose growth still leaves the 1 MB margin is restored and the search
        // ends, so a call gives back one level at most.
        if (total + grown < budget - 0x100000 && SetLod(context, t, t->lod - 1))
            break;
    }
}

// Moves textures to the new level, which also undoes reductions made by the budget. While the
// device is lost only the number is stored.
void IDx9::IDxTextureSetGlobalLod(DxContext* context, uint32_t lod)
{
    if (lod == context->globalLod)
        return;
    context->globalLod = lod;
    context->reducedCount = 0;
    if (context->devLost)
        return;
    // The check for a nonzero lod keeps lod - 1 from wrapping at full detail.
    for (DxTexture* t = context->texList.Head(); t; t = context->texList.Next(t))
        SetLod(context, t, (t->flags & FLAG_LOD_FINER) && lod ? lod - 1 : lod);
    // SetLod adjusted the count against the new level while older lods were still in place. The
    // textures it moved now sit at or below the global level, so the count starts again from zero.
    context->reducedCount = 0;
}

// With `all`, everything goes, entries included. Otherwise only default-pool textures lose their
// device objects, as Direct3D requires before a reset, and their entries stay for
// IDxTextureRecreate.
void IDx9::IDxTextureReleaseAll(DxContext* context, bool all)
{
    if (all) {
        // Destroy unlinks the texture it frees, so the head is read anew each time.
        while (DxTexture* t = context->texList.Head())
            Destroy(context, t);
        context->texArray.Clear();
        context->boundSamplers = 0;
        return;
    }
    for (DxTexture* t = context->texList.Head(); t; t = context->texList.Next(t))
        if (!Managed(t))
            ReleaseDevice(t);
}

// Rebuilds the textures that have no device object, whether released for the reset or never
// successfully created. The format check comes first because Construct chooses from its masks.
void IDx9::IDxTextureRecreate(DxContext* context)
{
    // A reset leaves no texture bound.
    context->boundSamplers = 0;
    IDxTextureCheckFormats(context);
    s_candidates.SetCount(0);
    for (DxTexture* t = context->texList.Head(); t; t = context->texList.Next(t))
        if (!t->texture)
            s_candidates.Push(t);
    // Render targets first, then resident textures, then the larger ones, so the allocations that
    // are hardest to place are made while most memory is free.
    std::stable_sort(s_candidates.Ptr(), s_candidates.Ptr() + s_candidates.Count(),
                     [](const DxTexture* a, const DxTexture* b) {
                         bool ra = a->flags & DDI_TEXTURE_RENDER_TARGET;
                         bool rb = b->flags & DDI_TEXTURE_RENDER_TARGET;
                         if (ra != rb)
                             return ra;
                         bool pa = a->flags & FLAG_RESIDENT, pb = b->flags & FLAG_RESIDENT;
                         if (pa != pb)
                             return pa;
                         return a->byteSize > b->byteSize;
                     });
    // Ids are copied because Destroy frees the objects s_candidates points to. Emptying that list
    // afterwards leaves no stale pointers in it.
    TArray<uint32_t> ids;
    for (unsigned i = 0; i < s_candidates.Count(); ++i)
        ids.Push(s_candidates[i]->m_textureId);
    s_candidates.SetCount(0);
    for (unsigned i = 0; i < ids.Count(); ++i) {
        // Construct insists on an empty slot, so the old entry goes first. Flags, size and format
        // are then asked of the layer again.
        Destroy(context, context->texArray[ids[i]]);
        Construct(context, ids[i]);
    }
}

// Hands out the top level's surface, or for reading back a render target, a copy in system memory.
// On success the surface carries a reference the caller must release; on failure it is null, while
// format and size are set either way.
unsigned IDx9::IDxTextureGetSurface(DxContext* context, uint32_t id, bool readBack,
                                    bool renderTargetRequired, uint32_t* format, uint32_t* width,
                                    uint32_t* height, ID3d9Surface** surface)
{
    DxTexture* t = IDxTextureGet(context, id);
    *format = t->m_format;
    *width = t->width;
    *height = t->height;
    *surface = nullptr;
    bool renderTarget = t->flags & DDI_TEXTURE_RENDER_TARGET;
    if (renderTargetRequired && !renderTarget)
        return DDI_RESULT_UNSUPPORTED;
    ASSERT_MSG(t == context->texArray[id], "this == m_context->texArray[m_textureId]");
    ASSERT_MSG(t->m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    if (!t->texture2d)
        return DDI_RESULT_OUT_OF_VIDEO_MEMORY;
    ID3d9Surface* level = nullptr;
    DX_CHECK(t->texture2d->GetSurfaceLevel(0, &level));
    ASSERT_MSG(level, "textureSurface");
    if (!(readBack && renderTarget)) {
        *surface = level;
        return DDI_RESULT_OK;
    }
    // GetRenderTargetData needs a system-memory surface of the same size and format. The staging
    // texture is made on first use and kept for later reads until ReleaseDevice frees it.
    if (!t->m_bufferStaging && D3d9Failed(context->device->CreateTexture(
                                   t->width, t->height, 1, 0, IDxTextureD3dFormat(t->m_format),
                                   D3D9_POOL_SYSTEMMEM, &t->m_bufferStaging))) {
        t->m_bufferStaging = nullptr;
        level->Release();
        return DDI_RESULT_OUT_OF_VIDEO_MEMORY;
    }
    ASSERT_MSG(t->m_bufferStaging, "m_bufferStaging");
    ID3d9Surface* staging = nullptr;
    DX_CHECK(t->m_bufferStaging->GetSurfaceLevel(0, &staging));
    ASSERT_MSG(staging, "stagingSurface");
    D3d9Result r = context->device->GetRenderTargetData(level, staging);
    // The copy has been made or has failed, so the target's surface is no longer needed on any
    // path below.
    level->Release();
    unsigned result = DDI_RESULT_OK;
    // Only an internal driver error is also raised on the device; a lost device or an unsupported
    // copy is just reported to the caller.
    if (r == D3D9_ERR_DRIVER_INTERNAL) {
        IDxDeviceRaiseInternalError(context);
        result = DDI_RESULT_DRIVER_FAILURE;
    } else if (r == D3D9_ERR_DEVICE_LOST) {
        result = DDI_RESULT_DEVICE_LOST;
    } else if (r == D3D9_ERR_NOT_AVAILABLE) {
        result = DDI_RESULT_UNSUPPORTED;
    } else {
        DX_CHECK(r);
    }
    if (result) {
        // Only the surface reference is dropped here; the staging texture itself stays with the
        // DxTexture.
        staging->Release();
        return result;
    }
    *surface = staging;
    return DDI_RESULT_OK;
}
