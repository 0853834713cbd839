// Composite textures: the component record, the shared texture cache with
// half-size placeholders for files still downloading, the empty model
// textures and the blits that paint components into them.
#include "game/composite/compositeint.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/map/cubemap/cubemap.h"
#include "game/composite/compositeconst.h"
#include "game/composite/compositedata.h"
#include "game/const/programmer/constcolor.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Marks the half-size variant in the cache key, so both sizes of one file can be cached together:
// file 0x1234 has the keys 0x1234 and 0x80001234.
const uint32_t COMPOSITETEX_KEY_HALF = 0x80000000; // FILE_ID_RESERVED_BIT
const uint32_t COMPOSITETEX_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
const uint32_t COMPOSITETEX_FLAG_HALF = 0x8;
const uint32_t COMPOSITETEX_CUBE_FILE = 296939;
const unsigned COMPOSITETEX_SCRATCH_FORMAT_BLIT = 1; // the DXT5 of blit id 1
const uint32_t COMPOSITETEX_BLT_MASK = 4;            // GR_BLT_PRESERVE_DEST_RGB
const uint32_t COMPOSITETEX_BLT_OVER = 3;

struct CompositeCacheEntry
{
    // True while the texture is an enlarged half-size file. Such an entry is replaced on the first
    // request made after the real file has arrived.
    bool placeholder;
    HGrTexture texture;
};

// The cache owns one handle per entry. Callers receive duplicates and close those themselves.
std::unordered_map<uint32_t, CompositeCacheEntry> s_cache;
CompositeTraceObserver s_observer = nullptr;

HGrTexture CompositetexFromFile(uint32_t fileId, uint32_t flags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return GrTextureCreateFromFile(name, flags);
}

// The half-size file enlarged to full size, with one more mip level; null
// when the half-size file cannot be read either.
HGrTexture CompositetexPlaceholder(uint32_t fileId)
{
    // The half-size version of a file is stored under the next file id.
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId + 1, name);
    GrImageBits bits = nullptr;
    unsigned format = 0, levels = 0;
    GrDims dims = {};
    if (!CompositeFilePresent(fileId + 1) ||
        !GrImageLoadFromFile(name, &bits, nullptr, &format, &dims, &levels))
        return nullptr;
    ASSERT_MSG(bits && bits[0], "srcBits");
    const GrDims big = {dims.x * 2, dims.y * 2};
    // One level more than the half-size file has: a 256x256 image with 9 levels becomes 512x512
    // with 10. Only level 0 has to be made by scaling; levels 1 to 9 are the file's own levels 0
    // to 8.
    GrImageBits image = GrImageAlloc(format, big, levels + 1, nullptr);
    ASSERT_MSG(image, "imgBits");
    GrImageScale(image[0], nullptr, format, big, bits[0], nullptr, format, dims, 0.0f);
    // Skipping the first level pointer lines the new image's level 1 up with level 0 of the loaded
    // one, as they have the same size.
    GrImageBits below = image + 1;
    GrImageBlt(below, nullptr, format, bits, nullptr, format, dims, levels, 0);
    GrImageFree(bits);
    // The ownership flag hands the image memory to the texture, which is why only the loaded bits
    // are freed here.
    HGrTexture texture = GrTextureCreate(image, format, big, levels + 1,
                                         COMPOSITETEX_FLAGS | GR_TEXTURE_TRANSFER_OWNERSHIP);
    ASSERT_MSG(texture, "texture");
    return texture;
}

// Finds the box around all rectangles of a component as left, top, right, bottom, scaled to the
// resolution. Rectangles at (0,0) sized 128x64 and at (128,64) sized 64x64 give 0, 0, 192, 128,
// and with a scale of 2 the result is 0, 0, 96, 64.
void CompositetexBounds(unsigned profession, unsigned sex, unsigned blitId, unsigned component,
                        unsigned resolution, uint32_t bounds[4],
                        const CompositeConstRect** rects, unsigned* count)
{
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < 6");
    ASSERT_MSG(component < COMPOSITE_COMPONENT_COUNT, "component < 8");
    ASSERT_MSG(profession < COMPOSITE_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERT_MSG(resolution < 2, "resolution < 2");
    *rects = CompositeConstGetBlit(profession, sex, blitId, component, count);
    // The minimums start at the full texture size and the maximums at 0. Without rectangles they
    // stay so, which leaves right <= left; CompositeTextureBlitColored tests for that.
    CompositeConstGetDims(blitId, &bounds[0], &bounds[1]);
    bounds[2] = 0;
    bounds[3] = 0;
    for (unsigned i = 0; i < *count; ++i) {
        const CompositeConstRect& r = (*rects)[i];
        bounds[0] = std::min(bounds[0], r.x);
        bounds[1] = std::min(bounds[1], r.y);
        bounds[2] = std::max(bounds[2], r.x + r.width);
        bounds[3] = std::max(bounds[3], r.y + r.height);
    }
    // Dividing after the union still fits the rectangles that CompositetexBlitRects divides one by
    // one: rounding down keeps their order, so no offset from the box goes below zero.
    const uint32_t s = COMPOSITE_SCALE_R[resolution];
    for (unsigned i = 0; i < 4; ++i)
        bounds[i] /= s;
}

void CompositetexTraceBlit(unsigned blitId, unsigned component, uint32_t x, uint32_t y,
                           const GrTexRect& source)
{
    if (!s_observer)
        return;
    CompositeTrace trace = {COMPOSITE_TRACE_BLIT, blitId, component, 0,
                            {x, y, source.x0, source.y0, source.x1, source.y1}, {}};
    s_observer(trace);
}

// Smallest power of two that isn't below v: 100 gives 128, 128 stays 128 and 0 gives 1. Needs v <=
// 0x80000000, because beyond that p would shift out to 0 and the loop would not end.
uint32_t CompositetexNextPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Blits the source into the model texture at each of the component's
// rectangles, then (when given) the scratch over it.
void CompositetexBlitRects(HModel model, HGrTexture source, HGrTexture over, unsigned profession,
                           unsigned sex, unsigned blitId, unsigned component, unsigned resolution,
                           uint32_t blitFlags, HGrTexture target)
{
    uint32_t bounds[4];
    const CompositeConstRect* rects = nullptr;
    unsigned count = 0;
    CompositetexBounds(profession, sex, blitId, component, resolution, bounds, &rects, &count);
    (void)model;
    const uint32_t s = COMPOSITE_SCALE_R[resolution];
    for (unsigned i = 0; i < count; ++i) {
        const CompositeConstRect& r = rects[i];
        const uint32_t x0 = r.x / s, y0 = r.y / s;
        // Source textures hold just the component's box with its corner at 0,0, while the
        // rectangles are placed in the model texture. Subtracting the corner converts between
        // them: in a box starting at x = 128, a rectangle from 192 to 256 reads the source from 64
        // to 128.
        const GrTexRect from = {x0 - bounds[0], y0 - bounds[1], (r.x + r.width) / s - bounds[0],
                                (r.y + r.height) / s - bounds[1]};
        if (source) {
            GrTextureBlt(target, GrPos{x0, y0}, source, from, 0, blitFlags);
            CompositetexTraceBlit(blitId, component, x0, y0, from);
        }
        if (over) {
            // Over a source painted just before, the scratch must blend so that the source stays
            // visible around it. Alone it is the main image and takes the caller's flags.
            GrTextureBlt(target, GrPos{x0, y0}, over, from, 0, source ? COMPOSITETEX_BLT_OVER
                                                                      : blitFlags);
            CompositetexTraceBlit(blitId, component, x0, y0, from);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Trace

void CompositeSetTraceObserver(CompositeTraceObserver observer)
{
    // There is one observer at a time; a new one replaces the last and null turns tracing off.
    s_observer = observer;
}

void CompositeTraceEmit(const CompositeTrace& trace)
{
    if (s_observer)
        s_observer(trace);
}

// ---------------------------------------------------------------------------
// Colours

void CompositeColor::FromRecord(const uint8_t* record)
{
    ConstColorDecodeAdjust(record, values);
    // Blit tints only with a colour that has been set; otherwise the component is painted with its
    // texture as it is.
    set = true;
}

void CompositeColor::FromValues(const float* five)
{
    // Reads exactly five floats, so the pointer must lead to at least that many.
    std::copy(five, five + 5, values);
    set = true;
}

// Adjusts the texture's own pixels, and a second call would adjust the result of the first.
// Callers here pass a scratch or a duplicate so that the cached texture stays untinted for its
// other users.
void CompositeColor::Apply(HGrTexture texture) const
{
    GrTextureAdjust(texture, values[0], values[1], values[2], values[3], values[4]);
    if (s_observer) {
        CompositeTrace trace = {COMPOSITE_TRACE_ADJUST, 0, 0, 0, {}, {}};
        std::copy(values, values + 5, trace.values);
        s_observer(trace);
    }
}

// ---------------------------------------------------------------------------
// Cache

bool CompositeFilePresent(uint32_t fileId)
{
    // Without a default archive every file counts as missing, and FileExists isn't asked.
    if (!FileHasDefaultArchive())
        return false;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return FileExists(name);
}

HGrTexture CompositeTextureGet(uint32_t fileId, uint32_t flags, bool* placeholder)
{
    ASSERT_MSG(fileId, "fileId");
    const bool half = (flags & COMPOSITE_CACHE_HALF) != 0;
    const uint32_t key = fileId | (half ? COMPOSITETEX_KEY_HALF : 0);
    // HALF alone goes to the half-size file under the next id. With PLACEHOLDER as well the full
    // file is read, and its size is reduced below.
    const uint32_t loaded = (flags & 3) == COMPOSITE_CACHE_HALF ? fileId + 1 : fileId;
    const bool present = CompositeFilePresent(loaded);
    auto it = s_cache.find(key);
    if (it != s_cache.end()) {
        if (!it->second.placeholder || half || !present) {
            if (placeholder)
                *placeholder = it->second.placeholder;
            return HandleDuplicate(it->second.texture);
        }
        HandleClose(it->second.texture);
        s_cache.erase(it);
    }
    HGrTexture texture = nullptr;
    bool standIn = false;
    if ((flags & COMPOSITE_CACHE_PLACEHOLDER) && half) {
        texture = CompositetexFromFile(loaded, COMPOSITETEX_FLAGS);
        GrTextureRemoveLevel(texture, false);
    } else if ((flags & COMPOSITE_CACHE_PLACEHOLDER) && !present) {
        texture = CompositetexPlaceholder(fileId);
        standIn = texture != nullptr;
    }
    if (!texture)
        texture = CompositetexFromFile(loaded, COMPOSITETEX_FLAGS);
    // The new handle stays with the cache, and the caller gets a duplicate, just as on a cache
    // hit.
    s_cache[key] = {standIn, texture};
    if (placeholder)
        *placeholder = standIn;
    return HandleDuplicate(texture);
}

// Gives up the cache's own handles; duplicates handed out earlier still have to be closed by their
// holders. The skin cache is emptied along with it.
void CompositeCacheClear()
{
    for (auto& entry : s_cache)
        HandleClose(entry.second.texture);
    s_cache.clear();
    CompositeSkinCacheClear();
}

// ---------------------------------------------------------------------------
// Model textures and blits

HGrTexture CompositeTextureCreate(unsigned blitId, unsigned resolution, uint32_t flags)
{
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < 6");
    ASSERT_MSG(resolution < 2, "resolution < 2");
    uint32_t width = 0, height = 0;
    CompositeConstGetDims(blitId, &width, &height);
    const uint32_t s = COMPOSITE_SCALE_R[resolution];
    // The half flag is added to whatever the caller passes, so callers needn't set it themselves.
    if (resolution == COMPOSITE_RES_HALF)
        flags |= COMPOSITETEX_FLAG_HALF;
    return GrTextureCreateEmpty(CompositeConstGetFormat(blitId), GrDims{width / s, height / s}, 0,
                                flags);
}

// Takes its size from the same blit id and scale that CompositeApplyTeamTexture uses to place the
// emblem, so the two fit when called with the same resolution.
HGrTexture CompositeCreateEmblemTexture(unsigned resolution)
{
    return CompositeTextureCreate(COMPOSITE_BLIT_EMBLEM, resolution, COMPOSITETEX_FLAGS);
}

HModel CompositeModelCreate(uint32_t skeletonFile, unsigned resolution, const float position[3],
                            uint32_t flags)
{
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    textures[COMPOSITE_BLIT_ARMOR] =
        CompositeTextureCreate(COMPOSITE_BLIT_ARMOR, resolution, COMPOSITETEX_FLAGS);
    // Bit 0 of flags leaves the emblem and skin slots null, so such a model gets only the armor
    // texture and the cube map. The blits return early when they find no target.
    if (!(flags & 1)) {
        textures[COMPOSITE_BLIT_EMBLEM] = CompositeCreateEmblemTexture(resolution);
        textures[COMPOSITE_BLIT_SKIN] =
            CompositeTextureCreate(COMPOSITE_BLIT_SKIN, resolution, COMPOSITETEX_FLAGS);
    }
    // Prefers a cube map of the current map and loads a fixed file only when there is none.
    HGrTextureCube cube = MapGetCubeMapFirst(1);
    if (!cube) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(COMPOSITETEX_CUBE_FILE, name);
        cube = GrTextureCubeCreateFromFile(name, 0);
    }
    // The array has a single handle type, so the cube map is cast to fit slot 4. The loop below
    // closes it with the other handles.
    textures[4] = reinterpret_cast<HGrTexture>(cube);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(skeletonFile, name);
    HModel model = ModelCreateComposite(name, position, flags, textures);
    // Closes the local handles once the model has been created. Slots that were not filled are
    // still null, hence the safe variant.
    for (HGrTexture texture : textures)
        HandleCloseSafe(texture);
    return model;
}

void CompositeTextureBlit(HModel model, HGrTexture source, unsigned profession, unsigned sex,
                          unsigned blitId, unsigned component, unsigned resolution,
                          uint32_t blitFlags)
{
    HGrTexture target = nullptr;
    ModelGetTexture(model, blitId, &target, nullptr);
    // A model without this texture is skipped silently, while CompositeTextureBlitColored logs the
    // same case.
    if (!target)
        return;
    CompositetexBlitRects(model, source, nullptr, profession, sex, blitId, component, resolution,
                          blitFlags, target);
    HandleClose(target);
}

// With a mask, the source is painted unchanged and a tinted copy, cut out by the mask's alpha,
// goes over it, so only the masked parts take the colour. Without a mask the whole source is
// tinted and painted once.
void CompositeTextureBlitColored(HModel model, HGrTexture source, unsigned profession,
                                 unsigned sex, unsigned blitId, unsigned component,
                                 unsigned resolution, uint32_t blitFlags,
                                 const CompositeColor& color, HGrTexture mask)
{
    HGrTexture target = nullptr;
    ModelGetTexture(model, blitId, &target, nullptr);
    if (!target) {
        LogMsg(1, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    HGrTexture scratch = nullptr;
    if (mask) {
        uint32_t bounds[4];
        const CompositeConstRect* rects = nullptr;
        unsigned count = 0;
        CompositetexBounds(profession, sex, blitId, component, resolution, bounds, &rects,
                           &count);
        if (bounds[2] <= bounds[0] || bounds[3] <= bounds[1]) {
            // No rectangles for this component: nothing to paint.
            HandleClose(target);
            return;
        }
        // Sizes the scratch to the component's box with both sides raised to powers of two, and
        // the width is never less than the height: 96x48 becomes 128x64, while 48x96 becomes
        // 128x128.
        const uint32_t w = CompositetexNextPow2(bounds[2] - bounds[0]);
        const uint32_t h = CompositetexNextPow2(bounds[3] - bounds[1]);
        // The scratch uses the format of blit id 1 whatever blitId is, because it needs an alpha
        // channel to carry the mask.
        scratch = GrTextureCreateEmpty(CompositeConstGetFormat(COMPOSITETEX_SCRATCH_FORMAT_BLIT),
                                       GrDims{std::max(w, h), h}, 0, COMPOSITETEX_FLAGS);
        // The source goes in first with its colours, then the mask replaces the alpha and leaves
        // the colours alone. In the other order the plain copy would overwrite the mask.
        GrTextureCopy(scratch, GrPos{0, 0}, source, 0);
        GrTextureCopy(scratch, GrPos{0, 0}, mask, COMPOSITETEX_BLT_MASK);
    } else {
        scratch = GrTextureDuplicate(source);
    }
    color.Apply(scratch);
    // The source is passed only when there is a mask. Otherwise it is null, and the tinted scratch
    // is painted as the main image with the caller's flags.
    CompositetexBlitRects(model, mask ? source : nullptr, scratch, profession, sex, blitId,
                          component, resolution, blitFlags, target);
    HandleClose(scratch);
    HandleClose(target);
}

// ---------------------------------------------------------------------------
// Components

void CICompositeComponent::SetId(uint32_t id, unsigned sex, unsigned resolution, bool* pending)
{
    ASSERT_MSG(id, "id");
    const CompositeDataItem* row = CompositeDataGetItem(id);
    // Releases the textures of the previous id and also resets both colours, so colours have to be
    // set after this call.
    Clear();
    // A row holds five file ids per sex: the geometry, then four textures. For a nonzero sex,
    // texture slot 2 is therefore file[5 + 1 + 2] = file[8].
    m_sexOffset = sex ? 5 : 0;
    m_flags = (row->word & COMPOSITE_ROW_OVERLAY) ? FLAG_OVERLAY : 0;
    if (resolution == COMPOSITE_RES_HALF)
        m_flags |= FLAG_HALF;
    // Types below the first item type can be tinted in both layers whatever files they have. An
    // item needs the mask file of the layer, and for the second layer the row's recolor bit will
    // do instead.
    if (CompositeGetType(id) < COMPOSITE_TYPE_ITEM_FIRST) {
        m_flags |= FLAG_DYE | FLAG_RECOLOR;
    } else {
        if (row->file[m_sexOffset + 2])
            m_flags |= FLAG_DYE;
        if (row->file[m_sexOffset + 4] || (row->word & COMPOSITE_ROW_RECOLOR))
            m_flags |= FLAG_RECOLOR;
    }
    m_id = id;
    m_geometry = row->file[m_sexOffset];
    if (s_observer) {
        CompositeTrace trace = {COMPOSITE_TRACE_COMPONENT, 0, id, m_geometry, {}, {}};
        s_observer(trace);
    }
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t file = row->file[m_sexOffset + 1 + i];
        if (!file)
            continue;
        bool standIn = false;
        m_texture[i] = CompositeTextureGet(
            file, (m_flags & FLAG_HALF) ? COMPOSITE_CACHE_HALF : COMPOSITE_CACHE_PLACEHOLDER,
            &standIn);
        // Each slot has its own pending bit, FLAG_PLACEHOLDER shifted by the slot number, so
        // ResolvePending can replace the textures one at a time as their files arrive.
        if (standIn)
            m_flags |= FLAG_PLACEHOLDER << i;
        if (s_observer) {
            CompositeTrace trace = {COMPOSITE_TRACE_FILE, i, file, standIn, {}, {}};
            s_observer(trace);
        }
    }
    if (pending)
        *pending = IsPending();
}

// Valid only after SetId has stored an id; Clear sets it back to 0.
uint32_t CICompositeComponent::GetGeometry(bool* overlay) const
{
    ASSERT_MSG(m_id, "m_id");
    ASSERT_MSG(overlay, "overlay");
    *overlay = (m_flags & FLAG_OVERLAY) != 0;
    return m_geometry;
}

bool CICompositeComponent::ResolvePending()
{
    if (!IsPending())
        return false;
    const CompositeDataItem* row = CompositeDataGetItem(m_id);
    for (unsigned i = 0; i < 4; ++i) {
        if (!(m_flags & (FLAG_PLACEHOLDER << i)))
            continue;
        const uint32_t file = row->file[m_sexOffset + 1 + i];
        ASSERT_MSG(file, "fileId");
        bool standIn = false;
        HGrTexture texture = CompositeTextureGet(
            file, (m_flags & FLAG_HALF) ? COMPOSITE_CACHE_HALF : 0, &standIn);
        if (standIn) {
            HandleClose(texture);
            continue;
        }
        ASSERT_MSG(m_texture[i], "m_texture[index]");
        // The old handle is released only once the real texture is at hand, so the slot is never
        // left empty.
        HandleClose(m_texture[i]);
        m_texture[i] = texture;
        m_flags &= ~(FLAG_PLACEHOLDER << i);
    }
    return IsPending();
}

// Slots 0 and 2 are the armor and skin images, slots 1 and 3 their masks. A layer is tinted only
// if its flag allows it and a colour has been set. The mask may be null, in which case the whole
// layer takes the colour.
void CICompositeComponent::Blit(HModel model, unsigned profession, unsigned sex,
                                unsigned component, unsigned resolution) const
{
    if (m_texture[2]) {
        if ((m_flags & FLAG_RECOLOR) && m_color2.set)
            CompositeTextureBlitColored(model, m_texture[2], profession, sex, COMPOSITE_BLIT_SKIN,
                                        component, resolution, 1, m_color2, m_texture[3]);
        else
            CompositeTextureBlit(model, m_texture[2], profession, sex, COMPOSITE_BLIT_SKIN,
                                 component, resolution, 1);
    }
    if (m_texture[0]) {
        if ((m_flags & FLAG_DYE) && m_color1.set)
            CompositeTextureBlitColored(model, m_texture[0], profession, sex,
                                        COMPOSITE_BLIT_ARMOR, component, resolution, 0, m_color1,
                                        m_texture[1]);
        else
            CompositeTextureBlit(model, m_texture[0], profession, sex, COMPOSITE_BLIT_ARMOR,
                                 component, resolution, 0);
    }
}

void CICompositeComponent::Clear()
{
    for (HGrTexture& texture : m_texture) {
        HandleCloseSafe(texture);
        // Nulling the slot keeps a second Clear from closing the same handle again, and Blit skips
        // null image slots.
        texture = nullptr;
    }
    m_flags = 0;
    m_sexOffset = 0;
    m_id = 0;
    m_geometry = 0;
    m_color1 = CompositeColor();
    m_color2 = CompositeColor();
}
