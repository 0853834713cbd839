// Cube textures: six faces from memory or from DDS cube files (a cache of
// their own, loaded a little every frame like 2D files), never modified.
// This file sees the image library's format constants.
#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <string>

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

void GrPerfReportSlowBlit(const char* file, unsigned line, const char* label, unsigned sourceFormat,
                          unsigned destFormat, uint32_t bltFlags);

namespace {

class CTextureCube;

unsigned s_live;

inline ImgDims GrtexcubeToImg(GrDims d)
{
    return {d.x, d.y};
}

class CTexFileLoaderCube : public CIGrTexFileLoader
{
  public:
    CTexFileLoaderCube() : CIGrTexFileLoader("Cube texture") {}

  protected:
    bool Decode(uint32_t bytes, const void* data, void** pixels, unsigned* format, GrDims* dims,
                unsigned* levels) override;
    void FreePixels(void* pixels) override
    {
        if (pixels)
            MEM_FREE(pixels);
    }
    bool HasPixels(CIGrTextureData* texture) override;
    void SetPlaceholder(CIGrTextureData* texture) override;
    void SetPixels(CIGrTextureData* texture, void* pixels, unsigned format, GrDims dims,
                   unsigned levels) override;
};

CTexFileLoaderCube s_files;

class CTextureCube : public CIGrTextureData
{
  public:
    explicit CTextureCube(uint32_t flags)
    {
        flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
        if (flags & (GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
            flags |= GR_TEXTURE_NO_MIP_LEVELS;
        // Must follow the test above, which may set the very flag read here.
        if (flags & GR_TEXTURE_NO_MIP_LEVELS)
            flags |= GR_TEXTURE_SINGLE_LEVEL;
        m_flags = flags;
        ++s_live;
    }
    ~CTextureCube() override
    {
        if (m_faces)
            MEM_FREE(m_faces);
        // The loader's record points back at this texture; freeing it takes it out of the cache
        // and the queue, so no later frame loads into a deleted object.
        if (m_file)
            s_files.Free(m_file);
        --s_live;
    }

    CIGrTextureData* CloneForModification(uint32_t) override
    {
        ASSERT_MSG(false, "cube textures are never copied");
        return nullptr;
    }
    void GetInfo(GrDims* dims, unsigned* levels, uint32_t* flags) override
    {
        // Blocks only until the texture has something to show: a missing file leaves a placeholder
        // and m_ready set, so later calls do not wait for it again.
        if (!m_ready && m_file && m_file->pending)
            Load(true, nullptr);
        // Cleared after the load, because SetPixels leaves the device copy alone while this flag
        // is set.
        m_uploadPending = false;
        // Without pixels the answer has to match the single 4x4 level that DdiTextureCubeBlt
        // supplies. A render target has no pixels by design and reports its real size.
        if (!m_faces && !(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
            *dims = {4, 4};
            *levels = 1;
        } else {
            *dims = m_dims;
            *levels = m_levels;
        }
        *flags = m_flags;
    }
    unsigned GetFormat() override { return m_faces ? m_format : unsigned(GR_FORMAT_DXT1); }
    unsigned GetTextureType() const override { return DDI_TEXTURE_CUBE; }

    void SetPixels(ImgCubeLevels faces, unsigned format, GrDims dims, unsigned given,
                   bool transfer);
    void SetPlaceholder();
    bool Load(bool blocking, uint32_t* bytesRead);

    ImgCubeLevels m_faces = nullptr;
    CIGrTexFile* m_file = nullptr;
};

void CTextureCube::SetPixels(ImgCubeLevels faces, unsigned format, GrDims dims, unsigned given,
                             bool transfer)
{
    const unsigned chain = ImgCalcLevelCount(GrtexcubeToImg(dims));
    // Forcing wins over the no-mip flag and keeps the caller's count; with neither flag the full
    // chain is built. The clamp below then turns a forced 9 into 7 when the chain has 7 levels,
    // and 0 into 1.
    unsigned levels = (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS) ? given
                      : (m_flags & GR_TEXTURE_NO_MIP_LEVELS)  ? 1
                                                              : chain;
    levels = std::min(std::max(levels, 1u), chain);
    if (m_faces)
        MEM_FREE(m_faces);
    m_faces = nullptr;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    // A render target stores no faces, but a block handed over is still ours to free.
    if (m_flags & DDI_TEXTURE_RENDER_TARGET) {
        if (transfer && faces)
            MEM_FREE(faces);
    } else if (transfer && ImgMemIsValidCubeFormat(faces, format, GrtexcubeToImg(dims), levels)) {
        // The block is adopted only if it fits levels, not given, since ImgMipGenerate below may
        // write up to that many levels into it.
        m_faces = faces;
    } else {
        // Copies when the caller keeps the pixels or the handed-over block does not fit; a refused
        // block is freed only after it has been read.
        m_faces = ImgMemAllocCubeFormat(format, GrtexcubeToImg(dims), levels);
        for (unsigned f = 0; f < IMG_MEM_CUBE_FACES; ++f)
            ImgBlt(m_faces[f], nullptr, format, nullptr, faces[f], nullptr, format, nullptr,
                   GrtexcubeToImg(dims), std::min(levels, given), 0, nullptr);
        if (transfer) {
            LOG_AT(2,
                   "GrTextureCubeCreate(): Transfer of cube texture ownership rejected (%ux%u, "
                   "%u levels)",
                   dims.x, dims.y, levels);
            MEM_FREE(faces);
        }
    }
    // Only the levels the source did not bring are generated: with 2 given out of 5, the first 2
    // stay as they are and the rest are made.
    if (m_faces && given < levels)
        for (unsigned f = 0; f < IMG_MEM_CUBE_FACES; ++f)
            ImgMipGenerate(m_faces[f], format, GrtexcubeToImg(dims), nullptr, std::max(given, 1u),
                           levels);
    m_ready = true;
    if (!m_uploadPending)
        ReleaseDeviceCopy();
}

void CTextureCube::SetPlaceholder()
{
    // The loader sets this back to true once a file decodes properly.
    m_valid = false;
    const unsigned levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount({4, 4});
    if (m_faces)
        MEM_FREE(m_faces);
    m_faces = nullptr;
    m_format = GR_FORMAT_DXT1;
    m_dims = {4, 4};
    m_levels = levels;
    if (!(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
        m_faces = ImgMemAllocCubeFormat(GR_FORMAT_DXT1, {4, 4}, levels);
        for (unsigned f = 0; f < IMG_MEM_CUBE_FACES; ++f) {
            // One DXT1 block is 8 bytes and covers 4x4 texels, so this fills the whole top level,
            // with the same bytes DdiTextureCubeBlt uses when there are no faces.
            memset(m_faces[f][0], 0xFF, 8);
            if (levels > 1)
                ImgMipGenerate(m_faces[f], GR_FORMAT_DXT1, {4, 4}, nullptr, 1, levels);
        }
    }
    m_ready = true;
    ReleaseDeviceCopy();
}

bool CTextureCube::Load(bool blocking, uint32_t* bytesRead)
{
    return m_file ? s_files.Load(m_file, blocking, bytesRead) : true;
}

bool CTexFileLoaderCube::Decode(uint32_t bytes, const void* data, void** pixels, unsigned* format,
                                GrDims* dims, unsigned* levels)
{
    void*** faces = nullptr;
    // The faces are passed on even when decoding fails, so that the loader can give them to
    // FreePixels.
    const bool decoded = GrImageLoadCubeDds(bytes, data, &faces, format, dims, levels);
    *pixels = faces;
    return decoded;
}

bool CTexFileLoaderCube::HasPixels(CIGrTextureData* texture)
{
    // Lets the loader retry a missing file without building the placeholder anew on each attempt.
    return static_cast<CTextureCube*>(texture)->m_faces != nullptr;
}

void CTexFileLoaderCube::SetPlaceholder(CIGrTextureData* texture)
{
    static_cast<CTextureCube*>(texture)->SetPlaceholder();
}

void CTexFileLoaderCube::SetPixels(CIGrTextureData* texture, void* pixels, unsigned format,
                                   GrDims dims, unsigned levels)
{
    // Passing true hands the decoded block over: SetPixels keeps it or frees it, and the loader
    // must not touch it again.
    static_cast<CTextureCube*>(texture)->SetPixels(reinterpret_cast<ImgCubeLevels>(pixels), format,
                                                   dims, levels, true);
}

HGrTextureCube MakeHandle(CTextureCube* data)
{
    // Cube data is never modified, so callers of the same file can share one read-only handle
    // object.
    CIGrTexture* texture = data->m_readOnlyTexture;
    if (!texture)
        texture = IGrTextureCreateHandle(data, true);
    return reinterpret_cast<HGrTextureCube>(IGrTextureMakeHandle(texture));
}

} // namespace

HGrTextureCube GrTextureCubeCreate(void*** faces, unsigned format, GrDims dims, unsigned levels,
                                   uint32_t flags)
{
    ASSERT_MSG(faces, "bits");
    ASSERT_MSG(format < GR_FORMATS && !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
               "format < GR_FORMATS && !paletted");
    ASSERT_MSG(dims.x >= 4 && dims.y >= 4 && MathIsPow2(dims.x) && MathIsPow2(dims.y),
               "valid dims");
    ASSERT_MSG(levels >= 1, "levels");
    ASSERT_MSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION),
               "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    auto* data = new CTextureCube(flags);
    data->SetPixels(reinterpret_cast<ImgCubeLevels>(faces), format, dims, levels,
                    (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0);
    return MakeHandle(data);
}

HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* fileName, uint32_t flags)
{
    ASSERT_MSG(fileName, "fileName");
    ASSERT_MSG(!(flags & (GR_TEXTURE_CURSOR | GR_TEXTURE_TRANSFER_OWNERSHIP |
                          GR_TEXTURE_ENABLE_MODIFICATION)),
               "cube file flags");
    // The same file with and without mip levels needs different data, so the choice is part of the
    // cache key.
    const bool mipKey = !(flags & GR_TEXTURE_NO_MIP_LEVELS);
    CTextureCube* data;
    if (CIGrTexFile* found = s_files.Find(fileName, mipKey)) {
        data = static_cast<CTextureCube*>(found->texture);
        data->m_flags |= flags;
    } else {
        data = new CTextureCube(flags);
        // The record must exist before Load, which works through m_file. The load does not block:
        // a file that is not ready stays queued for IGrTextureCubeProcessFrame.
        data->m_file = s_files.Add(fileName, mipKey, data);
        data->Load(false, nullptr);
    }
    return MakeHandle(data);
}

void IGrTextureCubeProcessFrame()
{
    s_files.ProcessFrame();
}

unsigned IGrTextureCubeGetLiveCount()
{
    return s_live;
}

bool DdiTextureCubeBlt(uint32_t textureId, unsigned face, void* dest, unsigned destFormat,
                       int32_t destPitch, unsigned level)
{
    if (!IGrIdIsLive(DDI_ID_TEXTURE, textureId) || face >= IMG_MEM_CUBE_FACES)
        return false;
    auto* data = static_cast<CIGrTextureData*>(IGrIdLookup(DDI_ID_TEXTURE, textureId));
    // The id may belong to another kind of texture, so the type is checked before the downcast.
    if (data->GetTextureType() != DDI_TEXTURE_CUBE)
        return false;
    auto* cube = static_cast<CTextureCube*>(data);
    if (cube->m_flags & DDI_TEXTURE_RENDER_TARGET)
        return false;
    uint8_t placeholder[8];
    const uint8_t* source;
    unsigned format;
    ImgDims dims;
    if (cube->m_faces && level < cube->m_levels) {
        source = cube->m_faces[face][level];
        format = cube->m_format;
        dims = ImgCalcLevelDims(GrtexcubeToImg(cube->m_dims), level);
    } else if (!cube->m_faces && level < 1) {
        memset(placeholder, 0xFF, sizeof(placeholder));
        source = placeholder;
        format = GR_FORMAT_DXT1;
        dims = {4, 4};
    } else {
        return false;
    }
    // ImgBlt takes arrays with an entry for each level, so a single level is wrapped in arrays of
    // one.
    uint8_t* to[1] = {static_cast<uint8_t*>(dest)};
    const uint8_t* from[1] = {source};
    int32_t pitch[1] = {destPitch};
    uint32_t passes = 0;
    ImgBlt(to, nullptr, destFormat, pitch, from, nullptr, format, nullptr, dims, 1, 0, &passes);
    if (passes > 1)
        GrPerfReportSlowBlit(__FILE__, __LINE__, "DdiTextureCubeBlt()", format, destFormat, 0);
    return true;
}
