// 2D textures: pixels in system memory for every mip level, the file cache
// and its per-frame loader, the modification queues and their per-frame
// budget, dirty rectangles, and the back end's texture callbacks. This file
// sees the image library's format constants and so not the public graphics
// header.
#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgunpack.h"

// Keeps the pixels of 2D textures in system memory and carries changes to them towards the back
// end. The public calls build a ModRec for Submit, which applies it at once or queues it on both
// textures involved; IGrTextureProcessFrame works the queues off within the frame's budget, Update
// without regard to it. An applied change either grows a dirty rectangle, sent by
// IGrTextureFlushDirtyRects, or drops the device copy, and the Ddi callbacks then deliver the
// pixels anew. IGrTextureResetFrameBudget must run each frame, or the budget stays used up.
// Textures sharing data are separated before one of them is modified.
void GrPerfReportSlowBlit(const char* file, unsigned line, const char* label, unsigned sourceFormat,
                          unsigned destFormat, uint32_t bltFlags);

namespace {

class CTexture2d;

const unsigned MOD_ADJUST = 1;
const unsigned MOD_BLIT = 3;
const unsigned MOD_COPY_INTO_CLONE = 4;
const unsigned MOD_REMOVE_LEVEL = 7;
const unsigned MOD_UNPACK = 8;
const uint32_t RECT_TO_EDGE = 0xFFFFFFFF;

// While waiting, a record sits in the queues of both target and source, so later changes to either
// side cannot overtake it. Only blits and clone copies have a source, and each kind reads just its
// own fields.
struct ModRec
{
    unsigned kind;
    CTexture2d* target;
    CTexture2d* source; // counted reference, or null
    GrPos destPos;
    GrTexRect rect;
    // The source level that lands on the target's level 0; rect is measured in texels of that
    // level.
    unsigned levelOffset;
    uint32_t bltFlags;
    // Read when a level is removed: true drops the device copy, false marks the texture dirty
    // instead.
    bool markWhole;
    float adjust[5]; // brightness, contrast, hue, saturation, value
    uint32_t unpackLow;
};

// Cost spent since the last IGrTextureResetFrameBudget, by changes applied at once as well as by
// queued ones.
unsigned s_modCount;
bool s_modLimited = true;
// Raised when IGrTextureMakeExclusive puts other data, and so another id, behind an existing
// texture.
uint32_t s_generation;
unsigned s_liveCount;
// Textures with a queue that is not empty. m_onModList mirrors membership, so adding one needs no
// search for duplicates.
std::vector<CTexture2d*> s_modList;
std::vector<CTexture2d*> s_dirtyList;

inline ImgDims GrtextureToImg(GrDims d)
{
    return {d.x, d.y};
}

// Both sides must be powers of two and at least 4: 4 x 256 passes, 2 x 64 and 100 x 64 do not.
bool ValidDims(GrDims d)
{
    return d.x >= 4 && d.y >= 4 && MathIsPow2(d.x) && MathIsPow2(d.y);
}

// The tests build on each other, so their order counts: a cursor first gains the no-mip flag, and
// the next test then adds the single-level flag for it. Ownership transfer concerns the buffer of
// one call and is not kept in the texture.
uint32_t NormaliseFlags(uint32_t flags)
{
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_NO_MIP_LEVELS;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS)
        flags |= GR_TEXTURE_SINGLE_LEVEL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

// With the limit off, the largest unsigned value takes the place of the budget, so the comparisons
// with s_modCount need no special case.
unsigned ModBudget()
{
    return s_modLimited ? GR_TEXTURE_MODIFICATION_BUDGET : ~0u;
}

// Speaks up only when a conversion took more than one pass.
void GrtextureReportSlow(uint32_t passes, const char* label, unsigned sourceFormat,
                         unsigned destFormat, uint32_t bltFlags)
{
    if (passes > 1)
        GrPerfReportSlowBlit(__FILE__, __LINE__, label, sourceFormat, destFormat, bltFlags);
}

void RemoveFrom(std::vector<CTexture2d*>* list, CTexture2d* texture)
{
    auto it = std::find(list->begin(), list->end(), texture);
    if (it != list->end())
        list->erase(it);
}

// m_bits can be null in a working texture: its file has not arrived, its system copy was dropped,
// nothing was written to it yet, or it is a render target. m_ready tells whether queued changes
// may run on it; m_valid is false once the placeholder has replaced the picture.
class CTexture2d : public CIGrTextureData
{
  public:
    explicit CTexture2d(uint32_t flags)
    {
        m_flags = NormaliseFlags(flags);
        ++s_liveCount;
    }
    ~CTexture2d() override;

    void AddOwner(CIGrTexture* texture, bool readOnly) override;
    void ReleaseOwner(CIGrTexture* texture) override;
    void DropSystemCopy() override;
    CIGrTextureData* CloneForModification(uint32_t flags) override;
    void Update() override;
    void GetInfo(GrDims* dims, unsigned* levels, uint32_t* flags) override;
    unsigned GetFormat() override;
    unsigned GetTextureType() const override { return DDI_TEXTURE_2D; }
    bool IsReady() const override { return m_ready && m_queue.empty(); }
    bool MakeExclusive() override;
    bool Save(const char16_t* path) override;

    void SetPixels(ImgLevels bits, unsigned format, GrDims dims, unsigned given, bool transfer,
                   const char* rejectMessage);
    void SetPlaceholder();
    void FreeBits();
    // Brings the pixels in when a valid texture dropped them (blocking).
    void EnsurePixels();
    void Reload(bool blocking);
    void AddDirty(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    void AddDirtyWhole() { AddDirty(0, 0, m_dims.x, m_dims.y); }
    void ProcessQueue(bool forced);
    void Enqueue(ModRec* rec);

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }

    ImgLevels m_bits = nullptr;
    // Left, top, right and bottom of the box around the changes; meaningful only while
    // m_onDirtyList is set.
    uint32_t m_dirty[4] = {};
    bool m_onDirtyList = false;
    // Entry in the file loader. Null for textures made from memory, and after MakeExclusive has
    // cut the tie.
    CIGrTexFile* m_file = nullptr;
    // Records in which this texture is target or source, oldest first. Just the front one may be
    // applied.
    std::deque<ModRec*> m_queue;
    bool m_onModList = false;
};

// The one 8-byte DXT1 block of the placeholder: both end colours white and
// every index 3, so the texture is fully transparent.
ImgLevels MakePlaceholderBits()
{
    ImgLevels bits = ImgMemAllocFormat(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
    // Equal end colours select the DXT1 mode in which index 3 stands for transparent black. The
    // caller frees the block with MEM_FREE.
    memset(bits[0], 0xFF, 8);
    return bits;
}

// A record that is not in the queue is ignored. Emptying the queue also takes the texture off the
// per-frame list, so that list holds only textures with work left.
void UnlinkFromQueue(CTexture2d* texture, ModRec* rec)
{
    auto& q = texture->m_queue;
    auto it = std::find(q.begin(), q.end(), rec);
    if (it != q.end())
        q.erase(it);
    if (q.empty() && texture->m_onModList) {
        texture->m_onModList = false;
        RemoveFrom(&s_modList, texture);
    }
}

// Both queues must let go of the record before the source's reference is dropped: DecRef may
// destroy the source, whose destructor frees every record still in its queue.
void FreeRecord(ModRec* rec)
{
    UnlinkFromQueue(rec->target, rec);
    if (rec->source) {
        UnlinkFromQueue(rec->source, rec);
        rec->source->DecRef();
    }
    delete rec;
}

class CTexFileLoader2d : public CIGrTexFileLoader
{
  public:
    CTexFileLoader2d() : CIGrTexFileLoader("Texture") {}

  protected:
    bool Decode(uint32_t bytes, const void* data, void** pixels, unsigned* format, GrDims* dims,
                unsigned* levels) override
    {
        GrImageBits bits = nullptr;
        *format = GR_FORMATS;
        const bool decoded =
            GrImageLoadFromMemory(bytes, data, &bits, nullptr, format, dims, levels);
        *pixels = bits;
        return decoded;
    }
    void FreePixels(void* pixels) override { GrImageFree(static_cast<GrImageBits>(pixels)); }
    bool HasPixels(CIGrTextureData* texture) override
    {
        return static_cast<CTexture2d*>(texture)->m_bits != nullptr;
    }
    void SetPlaceholder(CIGrTextureData* texture) override
    {
        static_cast<CTexture2d*>(texture)->SetPlaceholder();
    }
    void SetPixels(CIGrTextureData* texture, void* pixels, unsigned format, GrDims dims,
                   unsigned levels) override
    {
        // Transfer is true, so the texture keeps or frees the pixels on every path and the loader
        // must not free them again. The null message keeps a rejected transfer out of the log.
        static_cast<CTexture2d*>(texture)->SetPixels(static_cast<ImgLevels>(pixels), format, dims,
                                                     levels, true, nullptr);
    }
};

CTexFileLoader2d s_grtextureFiles;

// ---------------------------------------------------------------------------
// Applying modifications

unsigned ApplyBlit(const ModRec& rec)
{
    CTexture2d* target = rec.target;
    CTexture2d* source = rec.source;
    // A blended blit from a 128 x 32 source costs 10, the same blit without blending 1, and a
    // blended one from 64 x 64 also 1. The cost is charged even if the blit is dropped below.
    unsigned cost =
        (rec.bltFlags & GR_BLT_BLEND) && (source->m_dims.x > 64 || source->m_dims.y > 64) ? 10 : 1;
    // A texture showing the placeholder neither receives nor supplies pixels; the change is
    // dropped.
    if (!target->m_valid || !source->m_valid)
        return cost;
    source->EnsurePixels();
    if (!source->m_bits || !target->m_ready)
        return cost;
    const unsigned level = rec.levelOffset;
    // Has to be ruled out before the level counts are subtracted further down, since an unsigned
    // difference would wrap.
    if (level >= source->m_levels) {
        LOG_AT(2, "ProcessBlt(): Level offset beyond available level data");
        return cost;
    }
    // The formats come from the files loaded: a pair the converters cannot
    // join with these flags is refused, the destination left as it is.
    const CImgConverter* passOne = nullptr;
    const CImgConverter* passTwo = nullptr;
    if (!ImgBltFindPasses(target->m_format, source->m_format, rec.bltFlags, true, &passOne,
                          &passTwo)) {
        LOG_AT(2, "ProcessBlt(): No conversion from format %u to format %u with flags 0x%x",
               source->m_format, target->m_format, rec.bltFlags);
        return cost;
    }
    const ImgDims sourceDims = ImgCalcLevelDims(GrtextureToImg(source->m_dims), level);
    // Clamping the position first keeps the room to the target's edge from wrapping. With a target
    // 256 wide and destPos.x 224 the room is 32, so a 64 wide source is cut to its first 32
    // columns; from 256 on the room is 0 and the blit is rejected as outside.
    GrPos pos{std::min(rec.destPos.x, target->m_dims.x), std::min(rec.destPos.y, target->m_dims.y)};
    uint32_t x0 = rec.rect.x0, y0 = rec.rect.y0;
    uint32_t x1 = std::min(rec.rect.x1, sourceDims.x), y1 = std::min(rec.rect.y1, sourceDims.y);
    if (x0 < x1)
        x1 = std::min(x1, x0 + (target->m_dims.x - pos.x));
    if (y0 < y1)
        y1 = std::min(y1, y0 + (target->m_dims.y - pos.y));
    if (x0 >= x1 || y0 >= y1) {
        LOG_AT(2, "ProcessBlt(): Rectangle entirely outside bounds");
        return cost;
    }
    const uint32_t w = x1 - x0, h = y1 - y0;
    const bool fresh = !target->m_bits;
    if (fresh) {
        target->m_bits = ImgMemAllocFormat(target->m_format, GrtextureToImg(target->m_dims),
                                           target->m_levels, nullptr);
        const bool coversAll =
            pos.x == 0 && pos.y == 0 && w == target->m_dims.x && h == target->m_dims.y;
        // Texels that the blit does not reach must start from zero, because the pixel memory has
        // just been allocated.
        if (!coversAll) {
            uint32_t bitCount = ImgFmtGetBitCount(target->m_format);
            ImgDims block;
            ImgFmtGetBlockSize(&block, target->m_format);
            for (unsigned l = 0; l < target->m_levels; ++l) {
                ImgDims d = ImgCalcLevelDims(GrtextureToImg(target->m_dims), l);
                // Sides are rounded up to whole blocks, as compressed levels are stored: a 2 x 2
                // level with 4 x 4 blocks at 4 bits a texel takes 4 * 4 * 4 / 8 = 8 bytes, not 2.
                size_t bytes = size_t((d.x + block.x - 1) / block.x * block.x) *
                               ((d.y + block.y - 1) / block.y * block.y) * bitCount / 8;
                memset(target->m_bits[l], 0, bytes);
            }
        }
    }
    // A 256 x 256 source with 9 levels, read from level 2, offers 7, just the full chain of a 64 x
    // 64 target. If the source offers fewer, a whole-surface copy generates the rest.
    const unsigned n = std::min(source->m_levels - level, target->m_levels);
    uint32_t passes = 0;
    // When the whole source level covers the whole target, the levels can be copied one to one;
    // any other shape needs the rectangle version.
    if (x0 == 0 && y0 == 0 && w == sourceDims.x && h == sourceDims.y && w == target->m_dims.x &&
        h == target->m_dims.y) {
        ImgBlt(target->m_bits, nullptr, target->m_format, nullptr, source->m_bits + level, nullptr,
               source->m_format, nullptr, sourceDims, n, rec.bltFlags, &passes);
        if (n < target->m_levels)
            ImgMipGenerate(target->m_bits, target->m_format, GrtextureToImg(target->m_dims),
                           nullptr, n, target->m_levels);
    } else {
        ImgBltRect(target->m_bits, nullptr, target->m_format, {pos.x, pos.y},
                   GrtextureToImg(target->m_dims), nullptr, source->m_bits + level, nullptr,
                   source->m_format, {x0, y0, x1, y1}, sourceDims, nullptr, target->m_levels,
                   rec.bltFlags, &passes);
    }
    GrtextureReportSlow(passes, "ProcessBlt()", source->m_format, target->m_format, rec.bltFlags);
    // Pixels that did not exist before may change what GetInfo reports, from the placeholder's 4 x
    // 4 to the real size, so a dirty rectangle would not be enough.
    if (fresh)
        target->ReleaseDeviceCopy();
    else if (level != 0)
        target->AddDirtyWhole();
    else
        target->AddDirty(pos.x, pos.y, pos.x + w, pos.y + h);
    return cost;
}

// Format, size and validity are read when the copy runs, not when the clone is made, since a load
// or earlier queued changes may alter the source in between. A source without pixels gives a clone
// without pixels.
void ApplyCopyIntoClone(const ModRec& rec)
{
    CTexture2d* clone = rec.target;
    CTexture2d* source = rec.source;
    source->EnsurePixels();
    clone->FreeBits();
    clone->m_format = source->m_format;
    clone->m_dims = source->m_dims;
    clone->m_valid = source->m_valid;
    // The level count follows the clone's own flags, so it can exceed what the source has; the
    // missing levels are generated below.
    clone->m_levels = (clone->m_flags & GR_TEXTURE_NO_MIP_LEVELS)
                          ? 1
                          : ImgCalcLevelCount(GrtextureToImg(source->m_dims));
    if (source->m_bits) {
        clone->m_bits = ImgMemAllocFormat(clone->m_format, GrtextureToImg(clone->m_dims),
                                          clone->m_levels, nullptr);
        unsigned n = std::min(source->m_levels, clone->m_levels);
        ImgBlt(clone->m_bits, nullptr, clone->m_format, nullptr, source->m_bits, nullptr,
               source->m_format, nullptr, GrtextureToImg(source->m_dims), n, 0, nullptr);
        if (n < clone->m_levels)
            ImgMipGenerate(clone->m_bits, clone->m_format, GrtextureToImg(clone->m_dims), nullptr,
                           n, clone->m_levels);
    }
    // Later records in the clone's queue wait for this flag. The copy itself is exempt from that
    // wait in ProcessQueue.
    clone->m_ready = true;
    clone->ReleaseDeviceCopy();
}

// Level 1 becomes the new level 0: a 256 x 64 texture with 9 levels ends up as 128 x 32 with 8.
void ApplyRemoveLevel(const ModRec& rec)
{
    CTexture2d* t = rec.target;
    if (!t->m_valid)
        return;
    t->EnsurePixels();
    ImgDims block;
    ImgFmtGetBlockSize(&block, t->m_format);
    // Neither side may shrink below one block, so with 4 x 4 blocks a 4 x 16 texture is left as it
    // is.
    if (t->m_levels <= 1 || t->m_dims.x == block.x || t->m_dims.y == block.y || !t->m_bits) {
        LOG_AT(2, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    GrDims dims{std::max(t->m_dims.x >> 1, 1u), std::max(t->m_dims.y >> 1, 1u)};
    // The smaller chain needs a block of its own, and the old one is freed only after the copy has
    // read from it.
    ImgLevels bits = ImgMemAllocFormat(t->m_format, GrtextureToImg(dims), t->m_levels - 1, nullptr);
    ImgBlt(bits, nullptr, t->m_format, nullptr, t->m_bits + 1, nullptr, t->m_format, nullptr,
           GrtextureToImg(dims), t->m_levels - 1, 0, nullptr);
    MEM_FREE(t->m_bits);
    t->m_bits = bits;
    t->m_dims = dims;
    --t->m_levels;
    if (rec.markWhole)
        t->ReleaseDeviceCopy();
    else
        t->AddDirtyWhole();
}

// Formats a colour change cannot be applied to are reported once each: the
// texture stays as it is.
bool CanChange(const CTexture2d* t, bool supported, const char* what, uint32_t* reported)
{
    // Each format has its own bit as long as format numbers stay below 32; the table in
    // DdiTextureGetFormatCandidate names 23. Adjusting and unpacking pass separate masks, so one
    // format can be reported by both.
    if (supported)
        return true;
    const uint32_t bit = 1u << (t->m_format % 32);
    if (!(*reported & bit)) {
        *reported |= bit;
        LOG_AT(2, "%s: Texture format %u not supported", what, t->m_format);
    }
    return false;
}

unsigned ApplyAdjust(const ModRec& rec)
{
    static uint32_t s_reported;
    CTexture2d* t = rec.target;
    if (!t->m_valid)
        return 1;
    t->EnsurePixels();
    if (!t->m_bits ||
        !CanChange(t, ImgAdjFind(t->m_format) != nullptr, "ProcessAdjust()", &s_reported))
        return 1;
    const float brightness = rec.adjust[0], contrast = rec.adjust[1];
    const float hue = rec.adjust[2], saturation = rec.adjust[3], value = rec.adjust[4];
    ImgAdjMatrix matrix;
    ImgAdjMatrixIdentity(&matrix);
    // Neutral settings, 0 for brightness and hue and 1 for the other three, leave the identity
    // matrix alone.
    if (brightness != 0 || contrast != 1)
        ImgAdjMatrixBrightnessContrast(brightness, contrast, &matrix);
    if (hue != 0 || saturation != 1 || value != 1)
        ImgAdjMatrixHsv(hue, saturation, value, &matrix);
    // Changes every level in place, so none has to be regenerated. A second adjustment starts from
    // the result of the first, not from the original picture.
    ImgAdjApply(t->m_bits, t->m_format, GrtextureToImg(t->m_dims), t->m_levels, &matrix);
    t->AddDirtyWhole();
    return 1;
}

unsigned ApplyUnpack(const ModRec& rec)
{
    static uint32_t s_reported;
    CTexture2d* t = rec.target;
    if (!t->m_valid)
        return 1;
    t->EnsurePixels();
    if (!t->m_bits || !CanChange(t, ImgUnpackFind(t->m_format, rec.unpackLow) != nullptr,
                                 "ProcessUnpack()", &s_reported))
        return 1;
    ImgUnpack(t->m_bits, t->m_format, GrtextureToImg(t->m_dims), t->m_levels, rec.unpackLow);
    t->AddDirtyWhole();
    return 1;
}

// Returns the cost to charge to the frame: 0 for a copy into a clone, 10 for a large blended blit,
// otherwise 1.
unsigned Apply(const ModRec& rec)
{
    switch (rec.kind) {
        case MOD_ADJUST:
            return ApplyAdjust(rec);
        case MOD_UNPACK:
            return ApplyUnpack(rec);
        case MOD_BLIT:
            return ApplyBlit(rec);
        case MOD_COPY_INTO_CLONE:
            ApplyCopyIntoClone(rec);
            return 0;
        case MOD_REMOVE_LEVEL:
            ApplyRemoveLevel(rec);
            return 1;
    }
    return 0;
}

// Applies a modification at once when its parties are ready and the budget
// allows, else queues it.
void Submit(ModRec* rec)
{
    CTexture2d* target = rec->target;
    CTexture2d* source = rec->source;
    // Anything already queued on either side has to run first, or this change would work on pixels
    // in the wrong state. Both branches take over the record and the source reference that comes
    // with it.
    const bool now = target->m_queue.empty() && target->m_ready &&
                     (!source || (source->m_queue.empty() && source->m_ready)) &&
                     s_modCount < ModBudget();
    if (now) {
        s_modCount += Apply(*rec);
        // The record never entered a queue, so it is released here by hand and not through
        // FreeRecord.
        if (source)
            source->DecRef();
        delete rec;
        return;
    }
    target->Enqueue(rec);
    if (source)
        source->Enqueue(rec);
    // The device copy shows the state before the change. When the back end next asks for the
    // texture's info, Update forces the queue through regardless of budget.
    target->ReleaseDeviceCopy();
}

CTexture2d* Data2d(CIGrTexture* texture)
{
    ASSERT_MSG(texture->m_data->GetTextureType() == DDI_TEXTURE_2D, "2D texture");
    return static_cast<CTexture2d*>(texture->m_data);
}

CTexture2d* LiveTexture(uint32_t id)
{
    // An id that is no longer live, or that belongs to another type of texture, gives null; the
    // type is checked before the cast to CTexture2d.
    if (!IGrIdIsLive(DDI_ID_TEXTURE, id))
        return nullptr;
    CIGrTextureData* data = static_cast<CIGrTextureData*>(IGrIdLookup(DDI_ID_TEXTURE, id));
    return data->GetTextureType() == DDI_TEXTURE_2D ? static_cast<CTexture2d*>(data) : nullptr;
}

// ---------------------------------------------------------------------------
// CTexture2d

CTexture2d::~CTexture2d()
{
    // A record that uses this texture as source holds a reference to it, so the ones left at this
    // point have it as their target.
    while (!m_queue.empty())
        FreeRecord(m_queue.back());
    if (m_onDirtyList)
        RemoveFrom(&s_dirtyList, this);
    FreeBits();
    if (m_file)
        s_grtextureFiles.Free(m_file);
    --s_liveCount;
}

void CTexture2d::FreeBits()
{
    if (m_bits)
        MEM_FREE(m_bits);
    m_bits = nullptr;
}

void CTexture2d::AddOwner(CIGrTexture* texture, bool readOnly)
{
    // Without modification, data has a single owner, and GrTextureCreateFromFile hands the same
    // texture object to every reader. Several owners are possible only where
    // IGrTextureMakeExclusive can separate them.
    ASSERT_MSG((m_flags & GR_TEXTURE_ENABLE_MODIFICATION) || !m_ownerCount,
               "(m_flags & GR_TEXTURE_ENABLE_MODIFICATION) || !m_ownerCount");
    CIGrTextureData::AddOwner(texture, readOnly);
}

void CTexture2d::ReleaseOwner(CIGrTexture* texture)
{
    // Records are dropped from the back up to the first one that reads from this texture. With
    // adjust, blit to another texture, adjust in the queue, just the last goes: the other texture
    // still needs the blit, and the blit needs the first adjust.
    if (m_ownerCount == 1) {
        // Nobody will see this texture again: changes still queued for it
        // need not happen.
        while (!m_queue.empty() && m_queue.back()->target == this)
            FreeRecord(m_queue.back());
    }
    CIGrTextureData::ReleaseOwner(texture);
}

void CTexture2d::DropSystemCopy()
{
    // The pixels may go only if the file can bring them back through EnsurePixels and nothing here
    // is going to read or change them: no blit source, no modification, no queued record.
    if ((m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
        !(m_flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION)) && m_file &&
        m_queue.empty())
        FreeBits();
}

// The record goes to the end of this texture's queue, so the clone contains the changes queued
// before the call and none made after it. If nothing is waiting, the copy runs at once and is not
// charged to the budget.
CIGrTextureData* CTexture2d::CloneForModification(uint32_t flags)
{
    ASSERT_MSG(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE),
               "!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
    auto* clone = new CTexture2d(flags);
    clone->m_valid = m_valid;
    auto* rec = new ModRec{};
    rec->kind = MOD_COPY_INTO_CLONE;
    rec->target = clone;
    rec->source = this;
    IncRef();
    if (!m_queue.empty() || !m_ready) {
        clone->Enqueue(rec);
        Enqueue(rec);
        clone->ReleaseDeviceCopy();
    } else {
        Apply(*rec);
        DecRef();
        delete rec;
    }
    return clone;
}

// Blocks until a pending file is loaded, then applies the queue without regard to the budget.
void CTexture2d::Update()
{
    if (m_file && m_file->pending)
        s_grtextureFiles.Load(m_file, true, nullptr);
    ProcessQueue(true);
}

void CTexture2d::EnsurePixels()
{
    // An invalid texture is not reloaded; it keeps its placeholder.
    if (!m_bits && m_valid && m_file && !IsRenderTarget())
        Reload(true);
}

void CTexture2d::Reload(bool blocking)
{
    if (!m_file)
        return;
    // Holds back queued changes until SetPixels or SetPlaceholder has put something in place
    // again.
    m_ready = false;
    s_grtextureFiles.Requeue(m_file);
    if (blocking)
        s_grtextureFiles.Load(m_file, true, nullptr);
}

void CTexture2d::GetInfo(GrDims* dims, unsigned* levels, uint32_t* flags)
{
    Update();
    EnsurePixels();
    // The back end is about to take a fresh copy, so from here on AddDirty has to record changes
    // again.
    m_uploadPending = false;
    // These values must agree with what DdiTextureBltRect delivers for a texture without pixels, a
    // single 4 x 4 level.
    if (!m_bits && !IsRenderTarget()) {
        *dims = {4, 4};
        *levels = 1;
    } else {
        *dims = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
}

unsigned CTexture2d::GetFormat()
{
    EnsurePixels();
    if (!m_bits && !IsRenderTarget())
        return GR_FORMAT_DXT1;
    return m_format;
}

bool CTexture2d::MakeExclusive()
{
    // Counts owners, not references: a queued blit that still reads these pixels does not force a
    // copy, because the new change lines up behind it in the queue. False makes
    // IGrTextureMakeExclusive clone the data.
    if (m_ownerCount > 1)
        return false;
    if (m_file) {
        // The pixels are about to differ from the file, so the cache must not hand them to others.
        // While the load is still pending the entry itself is kept, because the pixels arrive
        // through it.
        if (!m_file->pending) {
            s_grtextureFiles.Free(m_file);
            m_file = nullptr;
        } else {
            s_grtextureFiles.Uncache(m_file);
        }
    }
    return true;
}

bool CTexture2d::Save(const char16_t* path)
{
    Update();
    if (!m_bits)
        return false;
    return GrImageSave(path, reinterpret_cast<GrImageBits>(m_bits), nullptr, m_format, m_dims,
                       m_levels);
}

// With transfer set, the caller gives up bits on every path: they are adopted, or copied and
// freed, or just freed. A cursor of the wrong size leaves the texture as it was.
void CTexture2d::SetPixels(ImgLevels bits, unsigned format, GrDims dims, unsigned given,
                           bool transfer, const char* rejectMessage)
{
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != 32 || dims.y != 32)) {
        LOG_AT(2, "Cursor dimensions must be %ux%u", 32u, 32u);
        if (transfer && bits)
            MEM_FREE(bits);
        return;
    }
    const unsigned chain = ImgCalcLevelCount(GrtextureToImg(dims));
    // Forced levels win over the no-mip flag; with neither flag the full chain is used, whatever
    // number was given.
    unsigned levels = (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS) ? given
                      : (m_flags & GR_TEXTURE_NO_MIP_LEVELS)  ? 1
                                                              : chain;
    // For 64 x 64 the chain has 7 levels, so a forced 12 becomes 7 and a forced 0 becomes 1.
    levels = std::min(std::max(levels, 1u), chain);
    FreeBits();
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (IsRenderTarget() || !bits) {
        if (transfer && bits)
            MEM_FREE(bits);
    } else if (transfer && ImgMemIsValidFormat(bits, format, GrtextureToImg(dims), levels, false)) {
        m_bits = bits;
    } else {
        // Reached for bits that stay with the caller and for transferred ones whose memory layout
        // does not match; the latter are freed after copying.
        m_bits = ImgMemAllocFormat(format, GrtextureToImg(dims), levels, nullptr);
        uint32_t passes = 0;
        ImgBlt(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr,
               GrtextureToImg(dims), std::min(levels, given), 0, &passes);
        if (transfer) {
            if (rejectMessage)
                LOG_AT(2, rejectMessage, dims.x, dims.y, levels);
            MEM_FREE(bits);
        }
    }
    // With 1 level given and 7 wanted, levels 1 to 6 are generated.
    if (m_bits && given < levels)
        ImgMipGenerate(m_bits, format, GrtextureToImg(dims), nullptr, std::max(given, 1u), levels);
    // Must be set before ProcessQueue, which stops at once on a texture that is not ready. Changes
    // that waited for the pixels can run now, as far as the budget allows.
    m_ready = true;
    ReleaseDeviceCopy();
    ProcessQueue(false);
}

void CTexture2d::SetPlaceholder()
{
    // Turning m_valid off makes later changes drop out without effect, while m_ready lets the
    // queue drain instead of waiting forever.
    m_valid = false;
    FreeBits();
    m_bits = MakePlaceholderBits();
    m_format = GR_FORMAT_DXT1;
    m_dims = {4, 4};
    m_levels = 1;
    m_ready = true;
    ReleaseDeviceCopy();
}

void CTexture2d::AddDirty(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    // The whole texture is going to be fetched again, so single rectangles do not matter until
    // GetInfo clears the flag.
    if (m_uploadPending)
        return;
    if (!m_onDirtyList) {
        m_onDirtyList = true;
        s_dirtyList.push_back(this);
        m_dirty[0] = x0;
        m_dirty[1] = y0;
        m_dirty[2] = x1;
        m_dirty[3] = y1;
        return;
    }
    // One box covers all changes: 0,0-16,16 and 48,48-64,64 together become 0,0-64,64, including
    // the untouched texels between them.
    m_dirty[0] = std::min(m_dirty[0], x0);
    m_dirty[1] = std::min(m_dirty[1], y0);
    m_dirty[2] = std::max(m_dirty[2], x1);
    m_dirty[3] = std::max(m_dirty[3], y1);
}

void CTexture2d::Enqueue(ModRec* rec)
{
    m_queue.push_back(rec);
    if (!m_onModList) {
        m_onModList = true;
        s_modList.push_back(this);
    }
}

// Applies records from the front while this texture is ready, the budget lasts and the other party
// has the same record at its own front. When forced, the budget is ignored and the other party is
// brought up to that point first; otherwise the record waits for a later frame.
void CTexture2d::ProcessQueue(bool forced)
{
    if (m_queue.empty())
        return;
    IncRef(); // the queue's records may hold the last references
    while (!m_queue.empty()) {
        ModRec* rec = m_queue.front();
        // A clone becomes ready through this very record, so waiting for readiness would block it
        // for good.
        const bool copyIntoMe = rec->kind == MOD_COPY_INTO_CLONE && rec->target == this;
        if (!m_ready && !copyIntoMe)
            break;
        if (!forced && s_modCount >= ModBudget())
            break;
        CTexture2d* other = rec->target == this ? rec->source : rec->target;
        // Compares pointers before looking into the record. This matters on the second call, when
        // the record may already be freed and no longer stand at the front.
        auto otherOk = [&] {
            return !other ||
                   (!other->m_queue.empty() && other->m_queue.front() == rec &&
                    (other->m_ready || (rec->kind == MOD_COPY_INTO_CLONE && rec->target == other)));
        };
        // The other party is held while this record is worked on: processing
        // its queue may free the records that were its last references.
        if (other)
            other->IncRef();
        if (!otherOk()) {
            bool ready = false;
            if (forced) {
                if (other->m_file && other->m_file->pending)
                    s_grtextureFiles.Load(other->m_file, true, nullptr);
                if (other->m_queue.empty() || other->m_queue.front() != rec)
                    other->ProcessQueue(true);
                // (that may have applied and freed this record: then it is no
                // longer at the front of the other's queue)
                ready = otherOk();
            }
            if (!ready) {
                other->DecRef();
                break;
            }
        }
        s_modCount += Apply(*rec);
        FreeRecord(rec);
        if (other) {
            // The other queue was held up by the same record and may be able to go on now.
            other->ProcessQueue(forced);
            other->DecRef();
        }
    }
    DecRef();
}

} // namespace

// ---------------------------------------------------------------------------
// Handle objects

void CIGrTextureData::AddOwner(CIGrTexture* texture, bool readOnly)
{
    // Owners are texture objects, while references also come from queued records. The two counts
    // are separate so that MakeExclusive can ask about owners alone.
    ++m_ownerCount;
    IncRef();
    if (readOnly)
        m_readOnlyTexture = texture;
}

void CIGrTextureData::ReleaseOwner(CIGrTexture* texture)
{
    if (m_readOnlyTexture == texture)
        m_readOnlyTexture = nullptr;
    ASSERT_MSG(m_ownerCount, "m_ownerCount");
    --m_ownerCount;
    DecRef();
}

void CIGrTextureData::ReleaseDeviceCopy()
{
    // Everything will be fetched again, so a collected dirty box is obsolete and the texture
    // leaves the dirty list.
    m_uploadPending = true;
    if (GetTextureType() == DDI_TEXTURE_2D) {
        auto* self = static_cast<CTexture2d*>(this);
        if (self->m_onDirtyList) {
            self->m_onDirtyList = false;
            RemoveFrom(&s_dirtyList, self);
        }
    }
    IGrIdReleaseEverywhere(DDI_ID_TEXTURE, m_id);
}

CIGrTexture::~CIGrTexture()
{
    // The callback comes first, while the texture still has its data.
    if (m_releaseProc)
        m_releaseProc(this, m_userData);
    if (m_data)
        m_data->ReleaseOwner(this);
}

// The new object has no counted reference yet. The caller either adds one or puts the object
// behind a handle.
CIGrTexture* IGrTextureCreateHandle(CIGrTextureData* data, bool readOnly)
{
    auto* texture = new CIGrTexture;
    texture->m_data = data;
    data->AddOwner(texture, readOnly);
    return texture;
}

CIGrTexture* IGrTextureFromHandle(HGrTexture texture)
{
    ASSERT_MSG(texture, "texture");
    CRefObj* object = HandleLookup(texture, HANDLE_KEY_GR_TEXTURE);
    auto* ptr = dynamic_cast<CIGrTexture*>(object);
    ASSERT_MSG(ptr, "texturePtr");
    return ptr;
}

HGrTexture IGrTextureMakeHandle(CIGrTexture* texture)
{
    return HandleCreate<HGrTexture>(texture, "HGrTexture", HANDLE_KEY_GR_TEXTURE);
}

void IGrTextureMakeExclusive(CIGrTexture* texture)
{
    CIGrTextureData* data = texture->m_data;
    if (data->MakeExclusive())
        return;
    // The clone inherits the flags, so it stays modifiable. Its owner is added before the old data
    // is released; the old data lives on with its other owners.
    CIGrTextureData* clone = data->CloneForModification(data->m_flags);
    clone->AddOwner(texture, false);
    texture->m_data = clone;
    data->ReleaseOwner(texture);
    ++s_generation;
}

void IGrTextureUpdate(CIGrTexture* texture)
{
    texture->m_data->Update();
}

uint32_t IGrTextureGetId(const CIGrTexture* texture)
{
    return texture->m_data->m_id;
}

unsigned IGrTextureGetType(const CIGrTexture* texture)
{
    return texture->m_data->GetTextureType();
}

bool IGrTextureIsReady(const CIGrTexture* texture)
{
    return texture->m_data->IsReady();
}

uint32_t IGrTextureGetGeneration()
{
    return s_generation;
}

void IGrTextureSetReleaseCallback(CIGrTexture* texture, GrTextureReleaseProc proc, void* userData)
{
    texture->m_releaseProc = proc;
    texture->m_userData = userData;
}

unsigned IGrTextureGetLiveCount()
{
    return s_liveCount;
}

// ---------------------------------------------------------------------------
// Creation

namespace {

void CheckCreate(unsigned format, GrDims dims)
{
    ASSERT_MSG(format < GR_FORMATS && !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
               "format < GR_FORMATS && !paletted");
    ASSERT_MSG(ValidDims(dims), "valid dims");
}

CIGrTexture* CreateFromBits(GrImageBits bits, unsigned format, GrDims dims, unsigned levels,
                            uint32_t flags, const char* rejectMessage)
{
    ASSERT_MSG(bits, "bits");
    CheckCreate(format, dims);
    ASSERT_MSG(levels >= 1, "levels");
    auto* data = new CTexture2d(flags);
    data->SetPixels(reinterpret_cast<ImgLevels>(bits), format, dims, levels,
                    (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0, rejectMessage);
    // Readability alone makes this the shared read-only texture of its data; a modifiable one is
    // not recorded as such.
    CIGrTexture* texture =
        IGrTextureCreateHandle(data, !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    texture->IncRef();
    return texture;
}

HGrTexture HandOut(CIGrTexture* texture)
{
    HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->DecRef();
    return handle;
}

// Render targets take any size from 1 x 1 (a copy of the back buffer has the
// window's size); other textures take valid dims.
void CheckCreateTarget(unsigned format, GrDims dims)
{
    ASSERT_MSG(format < GR_FORMATS && !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
               "format < GR_FORMATS && !paletted");
    ASSERT_MSG(dims.x >= 1 && dims.y >= 1, "dims.x >= 1 && dims.y >= 1");
}

// Allocates no pixels: ApplyBlit or IGrTextureBltBits does so at the first write, and until then
// GetInfo reports the placeholder's size unless it is a render target. A level count matters only
// together with the force flag, and 0 leaves the choice to the other flags.
CTexture2d* NewEmpty(unsigned format, GrDims dims, unsigned levels, uint32_t flags)
{
    if (flags & DDI_TEXTURE_RENDER_TARGET)
        CheckCreateTarget(format, dims);
    else
        CheckCreate(format, dims);
    auto* data = new CTexture2d(flags);
    data->m_format = format;
    data->m_dims = dims;
    const unsigned chain = ImgCalcLevelCount(GrtextureToImg(dims));
    data->m_levels = (data->m_flags & GR_TEXTURE_FORCE_MIP_LEVELS) && levels
                         ? std::min(levels, chain)
                     : (data->m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1
                                                                  : chain;
    data->m_ready = true;
    data->ReleaseDeviceCopy();
    return data;
}

} // namespace

CIGrTexture* IGrTextureCreate(GrImageBits bits, unsigned format, GrDims dims, unsigned levels,
                              uint32_t flags)
{
    return CreateFromBits(bits, format, dims, levels, flags,
                          "IGrTextureCreate(): Transfer of texture ownership rejected (%ux%u, %u "
                          "levels)");
}

HGrTexture GrTextureCreate(GrImageBits bits, unsigned format, GrDims dims, unsigned levels,
                           uint32_t flags)
{
    return HandOut(CreateFromBits(
        bits, format, dims, levels, flags,
        "GrTextureCreate(): Transfer of texture ownership rejected (%ux%u, %u levels)"));
}

// Modification is switched on so that the data accepts several owners, which texture sheets rely
// on. The result has no owner yet; IGrTextureCreateHandle adds the first.
CIGrTextureData* IGrTextureCreateEmptyData(unsigned format, GrDims dims, unsigned levels,
                                           uint32_t flags)
{
    return NewEmpty(format, dims, levels, flags | GR_TEXTURE_ENABLE_MODIFICATION);
}

HGrTexture GrTextureCreateEmpty(unsigned format, GrDims dims, unsigned levels, uint32_t flags)
{
    ASSERT_MSG(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS),
               "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    CTexture2d* data = NewEmpty(format, dims, levels, flags | GR_TEXTURE_ENABLE_MODIFICATION);
    return IGrTextureMakeHandle(IGrTextureCreateHandle(data, false));
}

HGrTexture GrTextureCreateRenderTargetEx(GrDims dims, unsigned format, bool secondKind)
{
    uint32_t flags = secondKind ? 0x10310 : 0x10110;
    CTexture2d* data = NewEmpty(format, dims, 1, flags);
    return IGrTextureMakeHandle(IGrTextureCreateHandle(data, true));
}

HGrTexture GrTextureCreateRenderTarget(GrDims dims, bool withAlpha)
{
    return GrTextureCreateRenderTargetEx(dims, withAlpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888,
                                         false);
}

// There are no system pixels to convert, so changing the description and dropping the device copy
// is enough. The id stays the same.
void GrTextureResizeRenderTarget(HGrTexture texture, GrDims dims, unsigned format)
{
    CTexture2d* data = Data2d(IGrTextureFromHandle(texture));
    ASSERT_MSG(data->IsRenderTarget(), "render target");
    CheckCreateTarget(format, dims);
    data->m_dims = dims;
    data->m_format = format;
    data->ReleaseDeviceCopy();
}

HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t flags)
{
    ASSERT_MSG(fileName, "fileName");
    ASSERT_MSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP),
               "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    // Part of the cache key: the same file loaded with and without mip levels gives two separate
    // textures.
    const bool mipKey = !(flags & GR_TEXTURE_NO_MIP_LEVELS);
    CTexture2d* data;
    if (CIGrTexFile* found = s_grtextureFiles.Find(fileName, mipKey)) {
        data = static_cast<CTexture2d*>(found->texture);
        // The cached texture was allowed to drop its system copy, but this user needs the pixels.
        // They are requested again without blocking, and clearing the flag stops DropSystemCopy
        // from removing them later.
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            if (data->m_valid && !data->m_bits)
                data->Reload(false);
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
        }
        data->m_flags |= NormaliseFlags(flags);
    } else {
        data = new CTexture2d(flags);
        data->m_file = s_grtextureFiles.Add(fileName, mipKey, data);
        s_grtextureFiles.Load(data->m_file, false, nullptr);
    }
    const bool modifiable = (flags & GR_TEXTURE_ENABLE_MODIFICATION) != 0;
    CIGrTexture* texture;
    // Readers share one texture object, which the single-owner rule in AddOwner demands. A
    // modifiable user gets an object of its own that can be moved to a clone.
    if (modifiable || !data->m_readOnlyTexture)
        texture = IGrTextureCreateHandle(data, !modifiable);
    else
        texture = data->m_readOnlyTexture;
    return IGrTextureMakeHandle(texture);
}

HGrTexture GrTextureDuplicate(HGrTexture texture)
{
    CIGrTexture* ptr = IGrTextureFromHandle(texture);
    // The duplicate shares the data at first. The first change through either texture makes
    // ModifiableTarget split them.
    if (ptr->m_data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION)
        return IGrTextureMakeHandle(IGrTextureCreateHandle(ptr->m_data, false));
    return HandleDuplicate(texture);
}

// ---------------------------------------------------------------------------
// Modifications

namespace {

CTexture2d* ModifiableTarget(HGrTexture texture)
{
    CIGrTexture* ptr = IGrTextureFromHandle(texture);
    CTexture2d* data = Data2d(ptr);
    ASSERT_MSG(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION,
               "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_MSG(!data->IsRenderTarget(), "!render target");
    IGrTextureMakeExclusive(ptr);
    // Looked up again because IGrTextureMakeExclusive may have put a clone behind the handle.
    return Data2d(ptr);
}

} // namespace

void GrTextureBlt(HGrTexture dest, GrPos destPos, HGrTexture source, const GrTexRect& sourceRect,
                  unsigned levelOffset, uint32_t bltFlags)
{
    // The source is looked up before the target is made exclusive. If two duplicates share their
    // data, the target moves to a clone and the source keeps the old data, so the check below
    // holds.
    CTexture2d* sourceData = Data2d(IGrTextureFromHandle(source));
    ASSERT_MSG(!sourceData->IsRenderTarget(), "!source render target");
    CTexture2d* target = ModifiableTarget(dest);
    ASSERT_MSG(target != sourceData, "source != dest");
    auto* rec = new ModRec{};
    rec->kind = MOD_BLIT;
    rec->target = target;
    rec->source = sourceData;
    sourceData->IncRef();
    rec->destPos = destPos;
    rec->rect = sourceRect;
    rec->levelOffset = levelOffset;
    rec->bltFlags = bltFlags;
    Submit(rec);
}

void GrTextureCopy(HGrTexture dest, GrPos destPos, HGrTexture source, uint32_t bltFlags)
{
    // The far edges are cut to the source's size in ApplyBlit, so the size need not be known here,
    // where the file may still be loading.
    GrTextureBlt(dest, destPos, source, {0, 0, RECT_TO_EDGE, RECT_TO_EDGE}, 0, bltFlags);
}

void GrTextureRemoveLevel(HGrTexture texture, bool markWhole)
{
    auto* rec = new ModRec{};
    rec->kind = MOD_REMOVE_LEVEL;
    rec->target = ModifiableTarget(texture);
    rec->markWhole = markWhole;
    Submit(rec);
}

void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue,
                     float saturation, float value)
{
    auto* rec = new ModRec{};
    rec->kind = MOD_ADJUST;
    rec->target = ModifiableTarget(texture);
    rec->adjust[0] = brightness;
    rec->adjust[1] = contrast;
    rec->adjust[2] = hue;
    rec->adjust[3] = saturation;
    rec->adjust[4] = value;
    Submit(rec);
}

void GrTextureUnpack(HGrTexture texture, uint32_t flag)
{
    ASSERT_MSG(flag <= 1, "flag <= 1");
    auto* rec = new ModRec{};
    rec->kind = MOD_UNPACK;
    rec->target = ModifiableTarget(texture);
    rec->unpackLow = flag;
    Submit(rec);
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, const CVec2& uv, unsigned level)
{
    CTexture2d* t = Data2d(IGrTextureFromHandle(texture));
    t->Update();
    t->EnsurePixels();
    // Without pixels the texture shows the transparent placeholder.
    if (!t->m_bits || !t->m_levels)
        return 0;
    // A level beyond the last reads the smallest one.
    level = std::min(level, t->m_levels - 1);
    const ImgDims dims = ImgCalcLevelDims(GrtextureToImg(t->m_dims), level);
    // Coordinates outside the unit square read the nearest edge.
    auto clamp = [](float v) { return v >= 0 ? std::min(v, 1.0f) : 0.0f; };
    const CVec2 at{clamp(uv.x), clamp(uv.y)};
    if (t->m_format == GR_FORMAT_DXT5)
        return ImgSampleAlpha(t->m_bits[level], t->m_format, dims, at);
    // Other formats: convert the 4 x 4 block around the texel and read it.
    const uint32_t x = MathFloorToUnsigned(float(dims.x - 1) * at.x);
    const uint32_t y = MathFloorToUnsigned(float(dims.y - 1) * at.y);
    // Compressed formats are decoded in whole blocks, so the start is rounded down to a multiple
    // of 4. At u 0.5 in a 64 wide level, x is 31 and x0 is 28, which puts the texel in column 3 of
    // the block.
    const uint32_t x0 = x & ~3u, y0 = y & ~3u;
    const uint32_t x1 = std::min(x0 + 4, dims.x), y1 = std::min(y0 + 4, dims.y);
    uint32_t block[16] = {};
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(block)};
    const uint8_t* from[1] = {t->m_bits[level]};
    // Four ARGB8888 texels of 4 bytes each make a row of 16 bytes.
    const int32_t pitch[1] = {16};
    ImgBltRect(to, nullptr, GR_FORMAT_ARGB8888, {0, 0}, {4, 4}, pitch, from, nullptr, t->m_format,
               {x0, y0, x1, y1}, dims, nullptr, 1, 0, nullptr);
    return block[(y - y0) * 4 + (x - x0)] >> 24;
}

void GrTextureSetModificationLimit(bool limited)
{
    s_modLimited = limited;
}

bool GrTextureIsReady(HGrTexture texture)
{
    return IGrTextureFromHandle(texture)->m_data->IsReady();
}

void GrTextureGetInfo(HGrTexture texture, GrDims* dims, unsigned* levels, unsigned* format)
{
    CIGrTextureData* data = IGrTextureFromHandle(texture)->m_data;
    uint32_t flags;
    GrDims d;
    unsigned l;
    data->GetInfo(&d, &l, &flags);
    if (dims)
        *dims = d;
    if (levels)
        *levels = l;
    if (format)
        *format = data->GetFormat();
}

bool GrTextureSave(HGrTexture texture, const char16_t* path)
{
    return IGrTextureFromHandle(texture)->m_data->Save(path);
}

// ---------------------------------------------------------------------------
// Per-frame steps

void IGrTextureResetFrameBudget()
{
    // IGrTextureProcessFrame does not do this itself. Changes applied directly by Submit draw on
    // the same budget.
    s_modCount = 0;
}

void IGrTextureProcessFrame()
{
    // Files come first, so that changes waiting for newly arrived pixels can still run in this
    // frame.
    s_grtextureFiles.ProcessFrame();
    // A copy, since processing may take textures off the list; its storage
    // is kept from frame to frame.
    static std::vector<CTexture2d*> s_modScratch;
    std::vector<CTexture2d*> list;
    list.swap(s_modScratch);
    list.assign(s_modList.begin(), s_modList.end());
    for (CTexture2d* texture : list) {
        if (s_modCount >= ModBudget())
            break;
        // An earlier texture's processing may have emptied this one's queue or destroyed it. The
        // pointer is only compared until its place on the list is confirmed.
        if (std::find(s_modList.begin(), s_modList.end(), texture) != s_modList.end())
            texture->ProcessQueue(false);
    }
    list.clear();
    s_modScratch.swap(list);
}

void IGrTextureFlushDirtyRects()
{
    std::vector<CTexture2d*> list;
    // The global list is emptied first and each flag cleared before the update call, so a change
    // marked during the loop starts a new box for the next flush.
    list.swap(s_dirtyList);
    for (CTexture2d* texture : list) {
        texture->m_onDirtyList = false;
        IGrIdUpdateTexture(texture->m_id, texture->m_dirty);
    }
    // The list's storage serves the next frame's.
    if (s_dirtyList.empty()) {
        list.clear();
        s_dirtyList.swap(list);
    }
}

// ---------------------------------------------------------------------------
// Callbacks

void DdiTextureDropSystemCopy(uint32_t textureId)
{
    // An id whose texture is already gone is ignored.
    if (IGrIdIsLive(DDI_ID_TEXTURE, textureId))
        static_cast<CIGrTextureData*>(IGrIdLookup(DDI_ID_TEXTURE, textureId))->DropSystemCopy();
}

bool DdiTextureBltRect(uint32_t textureId, void* dest, unsigned destFormat, int32_t destPitch,
                       const uint32_t rect[4], unsigned level)
{
    CTexture2d* texture = LiveTexture(textureId);
    if (!texture || texture->IsRenderTarget())
        return false;
    texture->EnsurePixels();
    ImgLevels bits = texture->m_bits;
    ImgLevels placeholder = nullptr;
    unsigned format = texture->m_format;
    ImgDims dims = ImgCalcLevelDims(GrtextureToImg(texture->m_dims), level);
    // Without pixels the placeholder is delivered whatever level was asked for, in line with what
    // GetInfo and GetFormat report.
    if (!bits) {
        bits = placeholder = MakePlaceholderBits();
        format = GR_FORMAT_DXT1;
        dims = {4, 4};
        level = 0;
    } else if (level >= texture->m_levels) {
        return false;
    }
    // The rectangle is in texels of the requested level. If nothing remains after clamping, dest
    // is left untouched and the result is false.
    uint32_t x0 = std::min(rect[0], dims.x), y0 = std::min(rect[1], dims.y);
    uint32_t x1 = std::min(rect[2], dims.x), y1 = std::min(rect[3], dims.y);
    bool done = false;
    if (x0 < x1 && y0 < y1) {
        uint8_t* to[1] = {static_cast<uint8_t*>(dest)};
        const uint8_t* from[1] = {bits[level]};
        uint32_t passes = 0;
        if (x0 == 0 && y0 == 0 && x1 == dims.x && y1 == dims.y) {
            int32_t pitch[1] = {destPitch};
            ImgBlt(to, nullptr, destFormat, pitch, from, nullptr, format, nullptr, dims, 1, 0,
                   &passes);
        } else {
            int32_t pitch[1] = {destPitch};
            // The destination position equals the source position, so dest must point to the start
            // of the whole level, not to the rectangle's corner.
            ImgBltRect(to, nullptr, destFormat, {x0, y0}, dims, pitch, from, nullptr, format,
                       {x0, y0, x1, y1}, dims, nullptr, 1, 0, &passes);
        }
        GrtextureReportSlow(passes, "DdiTextureBlt()", format, destFormat, 0);
        done = true;
    }
    if (placeholder)
        MEM_FREE(placeholder);
    return done;
}

bool DdiTextureBlt(uint32_t textureId, void* dest, unsigned destFormat, int32_t destPitch,
                   unsigned level)
{
    // The far edges are clamped to the level's size, which turns this into a copy of the full
    // level.
    const uint32_t whole[4] = {0, 0, ~0u, ~0u};
    return DdiTextureBltRect(textureId, dest, destFormat, destPitch, whole, level);
}

void DdiTextureGetInfo(uint32_t textureId, uint32_t* width, uint32_t* height, unsigned* levels,
                       uint32_t* flags)
{
    auto* data = static_cast<CIGrTextureData*>(IGrIdLookup(DDI_ID_TEXTURE, textureId));
    GrDims dims;
    data->GetInfo(&dims, levels, flags);
    *width = dims.x;
    *height = dims.y;
}

bool DdiTextureGetFormatCandidate(uint32_t textureId, unsigned index, unsigned* format,
                                  unsigned* bits)
{
    // After the texture's own format, what the device may use instead, in order.
    static const uint8_t NONE = 0xFF;
    // The numbers are format numbers in the order of the rows, so 2 means ARGB4444. A row has room
    // for eight candidates and the end mark.
    static const uint8_t fallbacks[GR_FORMATS][9] = {
        /* ARGB8888 */ {2, NONE},
        /* XRGB8888 */ {5, 6, 3, 2, 4, 0, NONE},
        /* ARGB4444 */ {0, NONE},
        /* ARGB1555 */ {2, 0, NONE},
        /* RGB888   */ {0, 5, 6, 3, 2, NONE},
        /* RGB565   */ {6, 3, 2, 4, 1, 0, NONE},
        /* RGB555   */ {3, 5, 2, 4, 1, 0, NONE},
        /* R32F     */ {5, 6, 3, 2, 4, 1, 0, NONE},
        /* AL88     */ {2, 0, NONE},
        /* AL44     */ {8, 2, 0, NONE},
        /* AL8      */ {8, 2, 0, NONE},
        /* L8       */ {8, 5, 6, 3, 2, 4, 1, 0, NONE},
        /* A8       */ {2, 0, NONE},
        /* P8       */ {3, 2, 0, NONE},
        /* VU88     */ {NONE},
        /* DXT1     */ {17, 3, 2, 0, NONE},
        /* DXT2     */ {2, 0, NONE},
        /* DXT3     */ {2, 0, NONE},
        /* DXT4     */ {2, 0, NONE},
        /* DXT5     */ {2, 0, NONE},
        /* DXTA     */ {19, 2, 0, NONE},
        /* DXTL     */ {5, 6, 3, 2, 4, 1, 0, NONE},
        /* DXTN     */ {5, 6, 3, 2, 4, 1, 0, NONE},
    };
    auto* data = static_cast<CIGrTextureData*>(IGrIdLookup(DDI_ID_TEXTURE, textureId));
    const unsigned own = data->GetFormat();
    if (own >= GR_FORMATS)
        return false;
    unsigned f;
    if (index == 0) {
        f = own;
    } else {
        // Checks every entry up to the wanted one, so an index past the end mark returns false
        // before reading beyond the row. For DXT1, number 15, the indices 0 to 4 give 15, 17, 3, 2
        // and 0, and index 5 gives false.
        for (unsigned i = 0; i < index; ++i)
            if (fallbacks[own][i] == NONE)
                return false;
        f = fallbacks[own][index - 1];
    }
    *format = f;
    *bits = ImgFmtGetBitCount(f);
    return true;
}

unsigned DdiTextureGetType(uint32_t textureId)
{
    return static_cast<CIGrTextureData*>(IGrIdLookup(DDI_ID_TEXTURE, textureId))->GetTextureType();
}

bool DdiTextureIsLive(uint32_t textureId)
{
    return IGrIdIsLive(DDI_ID_TEXTURE, textureId);
}

// Writes at once, past the queue and the budget. The position and size are not clamped here, so
// the caller must keep them inside the texture, as the rectangles from a sheet's Place are.
void IGrTextureBltBits(CIGrTextureData* data, GrPos destPos, GrImageBits bits, unsigned format,
                       GrDims bitsDims, GrDims size, unsigned levels)
{
    ASSERT_MSG(data->GetTextureType() == DDI_TEXTURE_2D, "2D texture");
    auto* t = static_cast<CTexture2d*>(data);
    const bool fresh = !t->m_bits;
    if (fresh) {
        t->m_bits = ImgMemAllocFormat(t->m_format, GrtextureToImg(t->m_dims), t->m_levels, nullptr);
        uint32_t bitCount = ImgFmtGetBitCount(t->m_format);
        ImgDims block;
        ImgFmtGetBlockSize(&block, t->m_format);
        // Every level is cleared, because the copy fills just one rectangle and the rest of a
        // sheet may stay unused for long.
        for (unsigned l = 0; l < t->m_levels; ++l) {
            ImgDims d = ImgCalcLevelDims(GrtextureToImg(t->m_dims), l);
            memset(t->m_bits[l], 0,
                   size_t((d.x + block.x - 1) / block.x * block.x) *
                       ((d.y + block.y - 1) / block.y * block.y) * bitCount / 8);
        }
    }
    uint32_t passes = 0;
    ImgBltRect(t->m_bits, nullptr, t->m_format, {destPos.x, destPos.y}, GrtextureToImg(t->m_dims),
               nullptr, reinterpret_cast<ImgLevels>(bits), nullptr, format, {0, 0, size.x, size.y},
               GrtextureToImg(bitsDims), nullptr, std::min(t->m_levels, levels), 0, &passes);
    GrtextureReportSlow(passes, "ProcessBlt()", format, t->m_format, 0);
    // The first write brings pixels into being and needs a full fetch; later ones pass on just the
    // rectangle written.
    if (fresh)
        t->ReleaseDeviceCopy();
    else
        t->AddDirty(destPos.x, destPos.y, destPos.x + size.x, destPos.y + size.y);
}
