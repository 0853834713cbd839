// Frame models and the art texture cache.
#include <cmath>

#include "base/rtl/hash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frmodel.h"

namespace {

// Builds the graphics models that frames draw: a rectangle and its texture coordinates become a
// geoset, which FinishModel turns into a tagged and sorted model. The art models first get a
// material from FrModelArtMaterial, which looks the file up in s_artCache and falls back on one
// shared placeholder while there is no texture. The cache owns its textures until
// FrModelFlushCache. FrModelArt, FrModelBorder and FrModelPattern close the material they made,
// while FrModelQuad leaves the caller's material open.
struct Vertex {
    // The field order follows GR_FVF_POSITION_TEX1, the format FinishModel names for the geoset:
    // three position floats, then one texture pair.
    float x, y, z, u, v;
};

// Texture flags of art textures and of the pattern texture.
const uint32_t ART_TEXTURE_FLAGS = 48;
// Layer flags the art material adds unless the texture is luminance-only.
const uint32_t ART_LAYER_ARGS = 0x12;
const uint32_t LAYER_FLAG_DXTL = 0x100000;
// FrModelArt and FrModelBorder add these to the caller's flags; a direct call of
// FrModelArtMaterial goes without them.
const uint32_t ART_MODEL_FLAGS = 0x180;
// Layer flags of the pattern material; the second one makes its pass draw
// wireframe.
const uint32_t PATTERN_LAYER_FLAGS = 0x312;
const uint32_t PATTERN_LAYER_WIREFRAME = 0x400000;

// One art file: its texture, shared by every model made from the file.
struct CArtEntry {
    CArtEntry(const char16_t* name);
    ~CArtEntry();
    // A copy would close the same texture and free the same name a second time.
    CArtEntry(const CArtEntry&) = delete;
    CArtEntry& operator=(const CArtEntry&) = delete;

    char16_t* m_name;
    HGrTexture m_texture = nullptr;
    bool m_missing = false; // the file could not be made into a texture yet
    CHashLink m_hashLink;
};

CArtEntry::CArtEntry(const char16_t* name) : m_name(StrDup(name))
{
}

CArtEntry::~CArtEntry()
{
    if (m_texture)
        HandleClose(m_texture);
    MEM_FREE(m_name);
}

THashTable<CArtEntry, int> s_artCache(LINK_OFFSET(CArtEntry, m_hashLink));
// Built at first use by Placeholder and closed by FrModelFlushCache. It is not stored in an entry:
// a null m_texture is what makes FindArt try the file again.
HGrTexture s_placeholder;

HGrTexture Placeholder()
{
    if (!s_placeholder)
        s_placeholder = GrBuildColorTextureEx(0x00000000, 0);
    return s_placeholder;
}

// Finds the entry for a name or adds one. An entry stays in the cache even when its file fails to
// load, so that the failure is logged once while each later request still retries the file.
CArtEntry* FindArt(const char16_t* fileName)
{
    // The hash and the comparison must both ignore case, or "Art" and "ART" could end up as two
    // entries with two textures.
    const uint32_t hash = StrHashI(fileName);
    CArtEntry* entry = s_artCache.FindIf(
        hash, [fileName](const CArtEntry* e) { return !StrCmpI(e->m_name, fileName); });
    if (!entry) {
        entry = MEM_NEW(CArtEntry, fileName);
        s_artCache.Add(entry, hash);
    }
    if (!entry->m_texture) {
        entry->m_texture = GrTextureCreateFromFile(fileName, ART_TEXTURE_FLAGS);
        if (!entry->m_texture && !entry->m_missing) {
            entry->m_missing = true;
            LogMsgAtW(1, __FILE__, __LINE__,
                      u"Frame: art file '%s' is missing; drawn blank until it arrives", fileName);
        }
        if (entry->m_texture)
            entry->m_missing = false;
    }
    return entry;
}

// Gives a new frame model its tag, sort group and identity transform.
HGrModel FinishModel(unsigned vertexCount, const Vertex* vertices, unsigned indexCount,
                     const uint16_t* indices, HGrMaterial material)
{
    // The geoset handle is local and closed once the model is made; the material is left open
    // because it belongs to the caller.
    HGrGeoset geoset = GrGeosetCreate(vertexCount, GR_FVF_POSITION_TEX1, vertices, indexCount,
                                      indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    HandleClose(geoset);
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetSort(model, FRAME_MODEL_SORT);
    // The world transform is reset first so that the model's transform 0 is the identity and not
    // whatever was set before.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

} // namespace

// The texture belongs to the cache or is the placeholder, so it is not closed here; the caller
// closes the returned material. A material made over the placeholder is not updated when the file
// arrives: a new one has to be requested.
HGrMaterial FrModelArtMaterial(const char16_t* fileName, unsigned texOp, uint32_t flags)
{
    CArtEntry* entry = FindArt(fileName);
    HGrTexture texture = entry->m_texture ? entry->m_texture : Placeholder();
    ASSERT_MSG(texture, "ptr->texture");
    // With the DXTL bit the caller's flags pass unchanged; otherwise 0x12 is added, so 0x180
    // becomes 0x192.
    const uint32_t layerFlags = (flags & LAYER_FLAG_DXTL) ? flags : flags | ART_LAYER_ARGS;
    return GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                            GR_MATERIAL_FLAGS_SCREEN, texOp >= 13 ? 12 : 0);
}

// Since v grows downwards, the bottom vertices take b.y and the top ones a.y. The indices differ
// from those of FrModelArt because the vertex order does; both wind clockwise for an unmirrored
// rectangle with y upwards.
HGrModel FrModelQuad(const FrameRect& r, FramePoint a, FramePoint b, HGrMaterial material)
{
    const Vertex vertices[4] = {{r.left, r.bottom, 0, a.x, b.y},
                                {r.right, r.bottom, 0, b.x, b.y},
                                {r.left, r.top, 0, a.x, a.y},
                                {r.right, r.top, 0, b.x, a.y}};
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return FinishModel(4, vertices, 6, indices, material);
}

// The art size comes from the caller, not from the texture, and must not be zero because the
// texture coordinates are divided by it.
HGrModel FrModelArt(const FrameRect& r, const char16_t* fileName, GrDims art, GrPos src,
                    GrDims size, unsigned texOp, uint32_t flags)
{
    HGrMaterial material = FrModelArtMaterial(fileName, texOp, flags | ART_MODEL_FLAGS);
    const float aw = float(art.x), ah = float(art.y);
    // The coordinates lie half a texel inside the source area, which keeps filtering from mixing
    // in neighbouring art. With art 256 wide, src.x 64 and size.x 32, u runs from 64.5 / 256 to
    // 95.5 / 256.
    const float lu = (float(src.x) + 0.5f) / aw;
    const float ru = (float(src.x + size.x) - 0.5f) / aw;
    const float tv = (float(src.y) + 0.5f) / ah;
    const float bv = (float(src.y + size.y) - 0.5f) / ah;
    const Vertex vertices[4] = {{r.left, r.bottom, 0, lu, bv},
                                {r.right, r.bottom, 0, ru, bv},
                                {r.right, r.top, 0, ru, tv},
                                {r.left, r.top, 0, lu, tv}};
    static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    HGrModel model = FinishModel(4, vertices, 6, indices, material);
    HandleClose(material);
    return model;
}

// Lays a grid of 4 by 4 vertices over the rectangle and draws its nine cells. A rectangle may be
// mirrored, with left greater than right or bottom greater than top; the insets then change sign
// so that they still point inwards.
HGrModel FrModelBorder(const FrameRect& r, const FrameRect& borders, const char16_t* fileName,
                       GrDims art, unsigned texOp, uint32_t flags)
{
    HGrMaterial material = FrModelArtMaterial(fileName, texOp, flags | ART_MODEL_FLAGS);
    const float aw = float(art.x), ah = float(art.y);
    const float c = 0.5f / aw, d = 0.5f / ah;
    const float bl = borders.left, bb = borders.bottom, br = borders.right, bt = borders.top;

    float x[4], u[4], y[4], v[4];
    x[0] = r.left;
    u[0] = c;
    x[3] = r.right;
    u[3] = 1 - c;
    const bool mirroredX = r.left > r.right;
    x[1] = mirroredX ? r.left - bl : r.left + bl;
    x[2] = mirroredX ? r.right + br : r.right - br;
    // One frame unit of side border takes one art texel, scaled into the range between the
    // half-texel insets. With aw 64 and bl 16, c is 0.0078125 and u[1] is 0.0078125 + 0.984375 *
    // 0.25 = 0.25390625.
    u[1] = c + (1 - 2 * c) * bl / aw;
    u[2] = c + (1 - 2 * c) * (1 - br / aw);
    // When the side borders meet or overlap, the middle column shrinks to a line that divides the
    // width in their proportion, and the art is cut off instead of squeezed. With width 20, bl 12,
    // br 36 and aw 64, the split lies 5 from the left, u[1] is 5 / 64 and u[2] is 1 - 15 / 64.
    if (mirroredX ? x[2] >= x[1] : x[2] <= x[1]) {
        const float split = bl + br > 0 ? r.left + (r.right - r.left) * bl / (bl + br) : r.left;
        x[1] = x[2] = split;
        u[1] = std::fabs(split - r.left) / aw;
        u[2] = 1 - std::fabs(r.right - split) / aw;
    }

    y[0] = r.bottom;
    v[0] = 1 - d;
    y[3] = r.top;
    v[3] = d;
    const bool mirroredY = r.bottom > r.top;
    y[1] = mirroredY ? r.bottom - bb : r.bottom + bb;
    y[2] = mirroredY ? r.top + bt : r.top - bt;
    v[1] = d + (1 - 2 * d) * (1 - bt / ah);
    v[2] = d + (1 - 2 * d) * bb / ah;
    if (mirroredY ? y[2] >= y[1] : y[2] <= y[1]) {
        const float split = bb + bt > 0 ? r.bottom + (r.top - r.bottom) * bb / (bb + bt) : r.bottom;
        y[1] = y[2] = split;
        v[1] = 1 - std::fabs(r.top - split) / ah;
        v[2] = std::fabs(split - r.bottom) / ah;
    }

    Vertex vertices[16];
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned col = 0; col < 4; ++col)
            vertices[row * 4 + col] = Vertex{x[col], y[row], 0, u[col], v[row]};
    }
    uint16_t indices[54];
    unsigned n = 0;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) {
            // Vertices are numbered row by row from the bottom: the cell at row 1, col 2 has the
            // corners 6, 7, 10 and 11. Nine cells of six indices fill the 54 places exactly.
            const uint16_t v00 = uint16_t(row * 4 + col), v10 = uint16_t(v00 + 1);
            const uint16_t v01 = uint16_t(v00 + 4), v11 = uint16_t(v00 + 5);
            const uint16_t quad[6] = {v00, v01, v10, v10, v01, v11};
            for (uint16_t i : quad)
                indices[n++] = i;
        }
    }
    HGrModel model = FinishModel(16, vertices, 54, indices, material);
    HandleClose(material);
    return model;
}

// Bit 0 is texel 0 and the 32 rows are alike: pattern 0x0000FFFF colours texels 0 to 15 and leaves
// 16 to 31 at zero, which is transparent. The caller closes the returned material.
HGrMaterial FrModelPatternMaterial(uint32_t color, uint32_t pattern, bool outline)
{
    const GrDims dims{32, 32};
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto* texels = static_cast<uint32_t*>(bits[0]);
    for (unsigned row = 0; row < 32; ++row) {
        for (unsigned i = 0; i < 32; ++i)
            texels[row * 32 + i] = ((pattern >> i) & 1) ? color : 0;
    }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, ART_TEXTURE_FLAGS);
    GrImageFree(bits);
    const unsigned texOp = GR_TEXOP_BLEND_ALPHA;
    // An outline's edges are degenerate triangles that only the wireframe
    // fill draws; an area is filled.
    const uint32_t layerFlags = PATTERN_LAYER_FLAGS | (outline ? PATTERN_LAYER_WIREFRAME : 0);
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                                            GR_MATERIAL_FLAGS_SCREEN, 0);
    HandleClose(texture);
    return material;
}

// Draws the four edges as separate lines. The corners are repeated because u starts at 0 on each
// edge and runs to w or h; v can stay 0 since the rows of the texture are alike.
HGrModel FrModelPattern(const FrameRect& r, uint32_t color, uint32_t pattern)
{
    HGrMaterial material = FrModelPatternMaterial(color, pattern, true);

    // One repeat of the pattern covers 32 frame units, so a width of 96 gives u from 0 to 3.
    const float w = (r.right - r.left) / 32;
    const float h = (r.top - r.bottom) / 32;
    const Vertex vertices[8] = {{r.left, r.bottom, 0, 0, 0},  {r.right, r.bottom, 0, w, 0},
                                {r.left, r.top, 0, 0, 0},     {r.right, r.top, 0, w, 0},
                                {r.left, r.bottom, 0, 0, 0},  {r.left, r.top, 0, h, 0},
                                {r.right, r.bottom, 0, 0, 0}, {r.right, r.top, 0, h, 0}};
    // Each triple repeats its last vertex, which makes a triangle without area that lies along one
    // edge.
    static const uint16_t indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = FinishModel(8, vertices, 12, indices, material);
    HandleClose(material);
    return model;
}

// An entry leaves the table before it is deleted because the table's link is a field of the entry.
// Clearing s_placeholder lets the next request build a new one.
void FrModelFlushCache()
{
    while (CArtEntry* entry = s_artCache.Head()) {
        s_artCache.Remove(entry);
        MEM_DELETE(entry);
    }
    if (s_placeholder) {
        HandleClose(s_placeholder);
        s_placeholder = nullptr;
    }
}

void FrameFlushModelCache()
{
    FrModelFlushCache();
}

// Nothing is loaded here, so a file that arrived after its last request still counts as missing.
// The missing pointer may be null.
unsigned FrModelGetCacheCount(unsigned* missing)
{
    unsigned count = 0, absent = 0;
    for (CArtEntry* e = s_artCache.Head(); e; e = s_artCache.Next(e)) {
        ++count;
        absent += e->m_texture ? 0 : 1;
    }
    if (missing)
        *missing = absent;
    return count;
}
