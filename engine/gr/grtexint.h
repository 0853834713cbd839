// Texture data and the handle objects between callers' handles and the data.
// Read-only textures share one handle object; each modifiable owner has its
// own, so that a handle whose data is shared gets a private copy before it
// changes it. Kept free of the image library's headers.
#pragma once

#include "base/rtl/file.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtexture.h"

#include <list>
#include <map>
#include <string>
#include <utility>

class CIGrTexture;

class CIGrTextureData : public CIGrIdObj
{
  public:
    CIGrTextureData() : CIGrIdObj(DDI_ID_TEXTURE) {}

    virtual void AddOwner(CIGrTexture* texture, bool readOnly);
    virtual void ReleaseOwner(CIGrTexture* texture);
    virtual void DropSystemCopy() {}
    virtual CIGrTextureData* CloneForModification(uint32_t flags) = 0;
    // Pending load and queued modifications.
    virtual void Update() {}
    virtual void GetInfo(GrDims* dims, unsigned* levels, uint32_t* flags) = 0;
    virtual unsigned GetFormat() = 0;
    virtual unsigned GetTextureType() const = 0;
    virtual bool IsReady() const { return m_ready; }
    virtual bool MakeExclusive() { return false; }
    virtual bool Save(const char16_t*) { return false; }

    // The device copy is out of date: every device drops it and reads the
    // whole texture again.
    void ReleaseDeviceCopy();

    GrDims m_dims{0, 0};
    uint32_t m_flags = 0;
    unsigned m_format = 23;
    unsigned m_levels = 0;
    unsigned m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
    bool m_ready = false;
    bool m_uploadPending = false;
    bool m_valid = true;
};

typedef void (*GrTextureReleaseProc)(CIGrTexture* texture, void* userData);

// The handle object.
class CIGrTexture : public CRefObj
{
  public:
    ~CIGrTexture() override;

    CIGrTextureData* m_data = nullptr;
    GrTextureReleaseProc m_releaseProc = nullptr;
    void* m_userData = nullptr;
};

// A texture's file: found again by name while its texture lives (unless
// taken out of the cache), read while it is pending.
struct CIGrTexFile
{
    std::u16string name;
    bool mipKey;
    unsigned stamp;
    CIGrTextureData* texture;
    HFile file = nullptr;
    bool pending = true;
    bool cached = true;
    bool reported = false;
};

// The file cache and per-frame loader of one kind of texture data (2D,
// cube). A file that is missing stays pending and is tried again (reported
// once); a broken one gives the texture its placeholder. The kind decodes
// the file and sets the pixels.
class CIGrTexFileLoader
{
  public:
    // label: how messages name the kind ("Texture").
    explicit CIGrTexFileLoader(const char* label) : m_label(label) {}
    virtual ~CIGrTexFileLoader() = default;

    // The cached record of a file, or null.
    CIGrTexFile* Find(const char16_t* name, bool mipKey);
    // A pending record of texture's file, cached and queued.
    CIGrTexFile* Add(const char16_t* name, bool mipKey, CIGrTextureData* texture);
    // Takes a record out of the cache; its texture keeps it.
    void Uncache(CIGrTexFile* file);
    // Makes a loaded record pending again.
    void Requeue(CIGrTexFile* file);
    void Free(CIGrTexFile* file);
    // Reads and decodes a pending record; false when the file is missing or
    // broken (the texture then shows the placeholder).
    bool Load(CIGrTexFile* file, bool blocking, uint32_t* bytesRead);
    // Tries queued records, each at most once, up to the frame's byte budget.
    void ProcessFrame();

  protected:
    virtual bool Decode(uint32_t bytes, const void* data, void** pixels, unsigned* format,
                        GrDims* dims, unsigned* levels) = 0;
    // Frees what a failed or rejected Decode left (pixels may be null).
    virtual void FreePixels(void* pixels) = 0;
    virtual bool HasPixels(CIGrTextureData* texture) = 0;
    virtual void SetPlaceholder(CIGrTextureData* texture) = 0;
    // Hands decoded pixels over to the texture.
    virtual void SetPixels(CIGrTextureData* texture, void* pixels, unsigned format, GrDims dims,
                           unsigned levels) = 0;

  private:
    typedef std::pair<std::u16string, bool> Key;
    static Key KeyOf(const char16_t* name, bool mipKey);

    const char* m_label;
    std::map<Key, CIGrTexFile*> m_cache;
    std::list<CIGrTexFile*> m_pending;
    unsigned m_frame = 0;
};

CIGrTexture* IGrTextureCreateHandle(CIGrTextureData* data, bool readOnly);
// The handle object of a texture (or cube texture) handle; stops on others.
CIGrTexture* IGrTextureFromHandle(HGrTexture texture);
HGrTexture IGrTextureMakeHandle(CIGrTexture* texture);
// Gives the handle object data of its own before a change.
void IGrTextureMakeExclusive(CIGrTexture* texture);
void IGrTextureUpdate(CIGrTexture* texture);
uint32_t IGrTextureGetId(const CIGrTexture* texture);
unsigned IGrTextureGetType(const CIGrTexture* texture);
bool IGrTextureIsReady(const CIGrTexture* texture);
// Raised whenever a handle object changes its data.
uint32_t IGrTextureGetGeneration();
void IGrTextureSetReleaseCallback(CIGrTexture* texture, GrTextureReleaseProc proc, void* userData);

// A 2D texture from pixels, as GrTextureCreate, returning the handle object
// with one reference for the caller.
CIGrTexture* IGrTextureCreate(GrImageBits bits, unsigned format, GrDims dims, unsigned levels,
                              uint32_t flags);
// Empty modifiable 2D data (no pixels, ready), for sheets.
CIGrTextureData* IGrTextureCreateEmptyData(unsigned format, GrDims dims, unsigned levels,
                                           uint32_t flags);
// Copies a rectangle of bits into 2D data at once (allocating its pixels).
void IGrTextureBltBits(CIGrTextureData* data, GrPos destPos, GrImageBits bits, unsigned format,
                       GrDims bitsDims, GrDims size, unsigned levels);

// Texture sheets (glyph caches use the object forms).
class CIGrRectangleSheet;
struct GrSheetAlloc;
CIGrRectangleSheet* IGrTextureSheetCreate(GrDims dims, unsigned format, uint32_t flags);
// Places a rectangle of imageDims and copies the bits into it; the handle
// object holds one reference for the caller, null when there is no room.
CIGrTexture* IGrTextureSheetAdd(CIGrRectangleSheet* sheet, GrDims imageDims, GrImageBits bits,
                                unsigned format, GrDims bitsDims, unsigned levels,
                                GrTexRect* rectOut);
void IGrTextureSheetRelease(GrSheetAlloc* alloc);
void IGrTextureSheetDestroy(CIGrRectangleSheet* sheet);
// Drops the creator's reference on a sheet.
void IGrTextureSheetClose(CIGrRectangleSheet* sheet);
unsigned IGrTextureSheetGetFreeTexels(const CIGrRectangleSheet* sheet);

// Per-frame steps of the device's present and flush.
void IGrTextureProcessFrame();
void IGrTextureResetFrameBudget();
void IGrTextureFlushDirtyRects();
void IGrTextureCubeProcessFrame();
// Live 2D texture data (diagnostics and tests).
unsigned IGrTextureGetLiveCount();

// Callbacks of the back end.
void DdiTextureDropSystemCopy(uint32_t textureId);
bool DdiTextureBlt(uint32_t textureId, void* dest, unsigned destFormat, int32_t destPitch,
                   unsigned level);
bool DdiTextureBltRect(uint32_t textureId, void* dest, unsigned destFormat, int32_t destPitch,
                       const uint32_t rect[4], unsigned level);
void DdiTextureGetInfo(uint32_t textureId, uint32_t* width, uint32_t* height, unsigned* levels,
                       uint32_t* flags);
bool DdiTextureGetFormatCandidate(uint32_t textureId, unsigned index, unsigned* format,
                                  unsigned* bits);
unsigned DdiTextureGetType(uint32_t textureId);
bool DdiTextureCubeBlt(uint32_t textureId, unsigned face, void* dest, unsigned destFormat,
                       int32_t destPitch, unsigned level);
unsigned IGrTextureCubeGetLiveCount();
bool DdiTextureIsLive(uint32_t textureId);
