// Model combining: the pieces of a composite model are sorted into combos
// (one output material with its visibility track and everything drawn with
// it), their texture and material-effect paths are merged, and the combined
// material tables are written. The geometry side (mdlcombinegeo.cpp) builds
// each combo's vertices, palette and index lists; the skeleton side
// (mdlcombineskel.cpp) merges the action points, writes the visibility
// lists and drops the bones nothing uses. The result is written as one
// runtime geometry chunk and read back by the loader's own parser, so that a
// combined geometry is built and drawn like any other.
#include "engine/model/mdlcombineint.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlfvf.h"

#include <algorithm>
#include <cstring>

namespace {

// Describes the latest MdlCombineGeometry call only: each call resets it before collecting and
// fills it at the end.
MdlCombineReport s_combineReport;

// A leading slash of either kind or a drive letter such as "c:" makes a name absolute; everything
// else, the empty name included, counts as relative.
bool McIsRelative(const std::u16string& name)
{
    if (name.empty())
        return true;
    if (name[0] == u'\\' || name[0] == u'/')
        return false;
    return !(name.size() > 1 && name[1] == u':');
}

// A piece's path as the combined geometry names it: relative names of a
// piece read from a path are joined to that piece's folder.
std::u16string McPiecePath(const CModelGeom* piece, const std::u16string& name)
{
    // A piece named by an archive id has no folder to join to, so its names pass through
    // unchanged, as absolute names do.
    if (FileIdFromName(piece->m_name.c_str()) || !McIsRelative(name))
        return name;
    char16_t folder[MAX_PATH];
    PathGetDir(folder, piece->m_name.c_str(), MAX_PATH);
    if (!folder[0])
        return name;
    char16_t path[MAX_PATH];
    PathAddFilename(path, folder, name.c_str(), MAX_PATH);
    return path;
}

// The printable name of a model file: "%#08x" of an archive id, else the path.
std::u16string McPrintable(const std::u16string& name)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    return FileGetDisplayName(name.c_str(), display);
}

// The binary-material constants and uv animations of a piece, located in
// its runtime chunk (already checked by the loader).
void McLocateBinaryData(McPiece* piece)
{
    // Walks the chunk section by section from the end of its 84-byte header, because each section
    // starts where the one before it ends. The strides must stay equal to the ones WriteMaterials
    // writes, since a wrong one shifts everything read after it.
    const MdlGeomRecords* r = piece->m_records;
    const uint8_t* h = r->m_chunk.data();
    const uint8_t* p = h + 84;
    const bool option = MdlRead<uint32_t>(h + 32) != 0;
    p += size_t(h[48]) * 28;
    for (unsigned i = 0; i < MdlRead<uint16_t>(h + 80); ++i) {
        const uint8_t* head = p;
        // These records vary in size: a 24-byte head, 7 bytes for each item of the first count and
        // 8 for each of the other three. Counts of 2, 1, 0 and 3 give 24 + 14 + 32 = 70 bytes.
        p += 24 + size_t(MdlRead<uint32_t>(head + 8)) * 7 +
             (size_t(MdlRead<uint32_t>(head + 12)) + MdlRead<uint32_t>(head + 16) +
              MdlRead<uint32_t>(head + 20)) *
                 8;
    }
    // Eight bytes per layered material and nine per layer, plus a blit byte when the option word
    // is set. Two materials with five layers and the option take 16 + 50 = 66 bytes.
    if (h[24])
        p += size_t(h[24]) * 8 + size_t(h[28]) * (9 + (option ? 1 : 0));
    if (!h[25])
        return;
    const unsigned constants = MdlRead<uint16_t>(h + 26);
    p += size_t(h[25]) * 9 + size_t(h[29]) * (3 + (option ? 1 : 0));
    const uint8_t* values = p;
    p += size_t(constants) * 8;
    // The names are zero-terminated and differ in length, so the uv animations can be found only
    // after all the names have been walked.
    std::vector<std::string> names;
    for (unsigned i = 0; i < constants; ++i) {
        const char* name = reinterpret_cast<const char*>(p);
        names.emplace_back(name);
        p += names.back().size() + 1;
    }
    const uint8_t* uvAnims = p;
    unsigned constFirst = 0, uvFirst = 0;
    // Constants and uv animations are stored flat, and each material owns the next m_constCount
    // and m_uvAnimCount of them. One entry is pushed per binary material, even an empty one, so
    // that FindCombo can index m_binary by the material's binary index.
    for (const MdlBinaryMaterial& m : piece->m_geom->m_binaryMaterials) {
        McBinaryData data;
        for (unsigned c = 0; c < m.m_constCount && constFirst + c < constants; ++c) {
            std::array<uint8_t, 8> value;
            std::memcpy(value.data(), values + size_t(constFirst + c) * 8, 8);
            data.m_constants.push_back(value);
            data.m_constNames.push_back(names[constFirst + c]);
        }
        for (unsigned u = 0; u < m.m_uvAnimCount && uvFirst + u < MdlRead<uint16_t>(h + 30);
             ++u) {
            std::array<uint8_t, 8> value;
            std::memcpy(value.data(), uvAnims + size_t(uvFirst + u) * 8, 8);
            data.m_uvAnims.push_back(value);
        }
        constFirst += m.m_constCount;
        uvFirst += m.m_uvAnimCount;
        piece->m_binary.push_back(std::move(data));
    }
}

// Compares in full what the hash only hints at. The layer counts are compared before the loop,
// which lets one index run over both combos.
bool McLayersEqual(const McCombo& a, const McCombo& b)
{
    if (a.m_layered.m_flags != b.m_layered.m_flags ||
        a.m_layered.m_shader != b.m_layered.m_shader ||
        a.m_layered.m_word != b.m_layered.m_word ||
        a.m_layered.m_pixelShader != b.m_layered.m_pixelShader ||
        a.m_layers.size() != b.m_layers.size())
        return false;
    for (size_t i = 0; i < a.m_layers.size(); ++i) {
        const MdlLayer& x = a.m_layers[i];
        const MdlLayer& y = b.m_layers[i];
        if (a.m_texIndex[i] != b.m_texIndex[i] || x.m_texture != y.m_texture ||
            (x.m_blit & MDL_BLITWORD_ID) != (y.m_blit & MDL_BLITWORD_ID) ||
            x.m_blit != y.m_blit || x.m_flags != y.m_flags || x.m_value != y.m_value ||
            x.m_transformHash != y.m_transformHash || x.m_op != y.m_op)
            return false;
    }
    return true;
}

// The effect is compared by its index in the merged path table, so two pieces that name the same
// file after McPiecePath agree here even if their own file indexes differ. Constants must match in
// value, name and order.
bool McBinaryEqual(const McCombo& a, const McCombo& b)
{
    if (a.m_binaryRec.m_flags != b.m_binaryRec.m_flags || a.m_effectIndex != b.m_effectIndex ||
        a.m_binaryRec.m_word != b.m_binaryRec.m_word || a.m_slots.size() != b.m_slots.size() ||
        a.m_data.m_uvAnims.size() != b.m_data.m_uvAnims.size() ||
        a.m_data.m_constants.size() != b.m_data.m_constants.size())
        return false;
    for (size_t i = 0; i < a.m_slots.size(); ++i) {
        const MdlTextureSlot& x = a.m_slots[i];
        const MdlTextureSlot& y = b.m_slots[i];
        if (a.m_texIndex[i] != b.m_texIndex[i] || x.m_texture != y.m_texture ||
            x.m_blit != y.m_blit || x.m_flags != y.m_flags)
            return false;
    }
    return a.m_data.m_constants == b.m_data.m_constants &&
           a.m_data.m_constNames == b.m_data.m_constNames &&
           a.m_data.m_uvAnims == b.m_data.m_uvAnims;
}

// The visibility track is part of a combo's identity but not of its hash. One material drawn under
// tracks 0 and 2 therefore lands in one hash bucket and still gives two combos, which can be shown
// and hidden apart.
bool McCombosEqual(const McCombo& a, const McCombo& b)
{
    if (a.m_binary != b.m_binary || a.m_visibility != b.m_visibility)
        return false;
    return a.m_binary ? McBinaryEqual(a, b) : McLayersEqual(a, b);
}

} // namespace

// Returns the index of an equal path already in the table, or appends the path. Indexes are handed
// out in order and stored in combos, so entries may be removed only from the end. m_bytes counts
// the terminator as well: "ab" adds 6 bytes.
unsigned McPathTable::Resolve(const std::u16string& path)
{
    auto it = m_index.find(path);
    if (it != m_index.end())
        return it->second;
    const unsigned index = unsigned(m_paths.size());
    m_paths.push_back(path);
    m_index.emplace(path, index);
    m_bytes += (path.size() + 1) * sizeof(char16_t);
    return index;
}

// Undoes the newest Resolve calls. Indexes below `count` keep their meaning, and the map entry
// goes first because its key is read from the path about to be popped.
void McPathTable::Truncate(size_t count)
{
    while (m_paths.size() > count) {
        m_index.erase(m_paths.back());
        m_bytes -= (m_paths.back().size() + 1) * sizeof(char16_t);
        m_paths.pop_back();
    }
}

// Rotates left by three bits, so no bits are lost and the order of the mixed values counts:
// 0xE0000001 becomes 0x0000000F, the top three bits returning at the bottom.
uint32_t McRotl3(uint32_t h)
{
    return (h << 3) | (h >> 29);
}

// The texture index of one shader's texture word and blit word.
unsigned McPass::ResolveTexture(const McPiece& piece, uint8_t textureWord, uint8_t blitWord)
{
    // The first texture resolved for a blit id in range is bound to it for the whole pass. Later
    // layers and slots with that id get the same index, whatever texture their own piece names.
    // Ids of MODEL_NUM_TEX_BLITIDS and above are resolved by path each time.
    const unsigned blitId = blitWord & MDL_BLITWORD_ID;
    if (blitId < MODEL_NUM_TEX_BLITIDS) {
        // Counts distinct blit ids, not uses: three layers with the same id add one.
        if (!m_blitUsed[blitId]) {
            m_blitUsed[blitId] = true;
            ++m_blitIdsUsed;
        }
        // A negative entry means that the id is not bound yet.
        if (m_blitBound[blitId] >= 0)
            return unsigned(m_blitBound[blitId]);
    }
    // FindCombo has already checked this index against the piece's texture names; the lookup below
    // does not check it again.
    const unsigned local = textureWord & MDL_TEXWORD_INDEX;
    const std::u16string& name = piece.m_geom->m_textureNames.m_strings[local];
    const unsigned index = m_textures.Resolve(McPiecePath(piece.m_geom, name));
    if (blitId < MODEL_NUM_TEX_BLITIDS)
        m_blitBound[blitId] = int32_t(index);
    return index;
}

// Whether the instance leaves a blit id of the material without a texture
// while the geometry asks to drop such materials.
bool McPass::DropsBlit(uint8_t blitWord) const
{
    // Reads the flags merged so far, which CollectPiece extends with the current piece's flags
    // before it looks for combos. With the flag set, m_blitTextures must hold an entry for each id
    // below MODEL_NUM_TEX_BLITIDS.
    const unsigned blitId = blitWord & MDL_BLITWORD_ID;
    return (m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_COMBINE) &&
           blitId < MODEL_NUM_TEX_BLITIDS && !m_blitTextures[blitId];
}

// The combo of (piece, material, visibility track); null when the material
// is dropped or names nothing (`error` set for a bad index).
McCombo* McPass::FindCombo(const McPiece& piece, unsigned material, uint32_t visibility,
                           bool* error)
{
    // Materials are numbered with the layered ones first: with 3 layered and 2 binary materials,
    // material 4 is binary material 1 and material 5 is an error. All checks run before the first
    // Resolve, so a dropped or refused material adds nothing to the path tables.
    const CModelGeom* g = piece.m_geom;
    const unsigned layered = unsigned(g->m_layeredMaterials.size());
    const unsigned total = layered + unsigned(g->m_binaryMaterials.size());
    if (material >= total) {
        *error = true;
        return nullptr;
    }
    std::unique_ptr<McCombo> combo(new McCombo);
    combo->m_visibility = visibility;
    uint32_t hash;
    if (material < layered) {
        combo->m_binary = false;
        combo->m_layered = g->m_layeredMaterials[material];
        const MdlLayeredMaterial& m = combo->m_layered;
        if (m.m_layerCount >= MDL_MAX_MATERIAL_LAYERS ||
            m.m_firstLayer + m.m_layerCount > g->m_layers.size()) {
            *error = true;
            return nullptr;
        }
        // The combo takes its own copy of the layers, so the indexes resolved below line up with
        // them by position.
        combo->m_layers.assign(g->m_layers.begin() + m.m_firstLayer,
                               g->m_layers.begin() + m.m_firstLayer + m.m_layerCount);
        for (const MdlLayer& layer : combo->m_layers) {
            // Null without `error` means dropped: the callers leave out what is drawn with this
            // material and still combine the rest of the piece.
            if (DropsBlit(layer.m_blit))
                return nullptr;
            if ((layer.m_texture & MDL_TEXWORD_INDEX) >= g->m_textureNames.Count()) {
                *error = true;
                return nullptr;
            }
        }
        // Packs the three fields side by side: flags 1, shader 2 and pixel shader 3 give 0x030201
        // before the material word is mixed in.
        hash = uint32_t(m.m_flags) | uint32_t(m.m_shader) << 8 | uint32_t(m.m_pixelShader) << 16;
        hash ^= m.m_word;
        for (size_t i = 0; i < combo->m_layers.size(); ++i) {
            const MdlLayer& layer = combo->m_layers[i];
            combo->m_texIndex[i] = ResolveTexture(piece, layer.m_texture, layer.m_blit);
            // The resolved texture is left out of a layered hash. Layers that differ only there
            // share a bucket, and McLayersEqual tells them apart.
            hash = McRotl3(hash ^ layer.m_op ^ layer.m_flags);
        }
    } else {
        combo->m_binary = true;
        // Back from the common numbering to the index among the piece's binary materials.
        const unsigned index = material - layered;
        combo->m_binaryRec = g->m_binaryMaterials[index];
        const MdlBinaryMaterial& m = combo->m_binaryRec;
        if (m.m_firstSlot + m.m_slotCount > g->m_textureSlots.size() ||
            m.m_slotCount > MDL_MAX_MATERIAL_LAYERS ||
            m.m_fileIndex >= g->m_materialFileNames.Count()) {
            *error = true;
            return nullptr;
        }
        combo->m_slots.assign(g->m_textureSlots.begin() + m.m_firstSlot,
                              g->m_textureSlots.begin() + m.m_firstSlot + m.m_slotCount);
        for (const MdlTextureSlot& slot : combo->m_slots) {
            if (DropsBlit(slot.m_blit))
                return nullptr;
            if ((slot.m_texture & MDL_TEXWORD_INDEX) >= g->m_textureNames.Count()) {
                *error = true;
                return nullptr;
            }
        }
        // Needs one m_binary entry per binary material. That holds because CollectPiece looks for
        // combos only when the piece has records, and for such pieces McLocateBinaryData has run.
        combo->m_data = piece.m_binary[index];
        combo->m_effectIndex =
            m_effects.Resolve(McPiecePath(g, g->m_materialFileNames.m_strings[m.m_fileIndex]));
        // Effect and textures are hashed by their merged indexes, not the piece's own, so equal
        // materials from two pieces can meet in one bucket.
        hash = combo->m_effectIndex;
        for (size_t i = 0; i < combo->m_slots.size(); ++i) {
            const MdlTextureSlot& slot = combo->m_slots[i];
            combo->m_texIndex[i] = ResolveTexture(piece, slot.m_texture, slot.m_blit);
            hash = McRotl3(hash ^ combo->m_texIndex[i]);
        }
    }
    combo->m_hash = hash;
    // Equal hashes only nominate candidates; McCombosEqual decides. On a match the new combo is
    // thrown away and the existing one is shared.
    auto range = m_comboHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (McCombosEqual(*it->second, *combo))
            return it->second;
    }
    // m_combos owns the combo, while the hash map keeps a plain pointer. The combo's address does
    // not change when the vector grows, but its map entry must be erased before the combo is
    // destroyed.
    McCombo* made = combo.get();
    m_comboHash.emplace(hash, made);
    m_combos.push_back(std::move(combo));
    return made;
}

namespace {

// A runtime geoset of a piece, as combining reads it.
bool McReadGeoset(const uint8_t* head, McGeosetView* v)
{
    // Fills a view of pointers into the piece's chunk and copies no geometry, so the chunk must
    // outlive the view. The arrays follow the 36-byte head without gaps: index lists, vertices,
    // group sizes, bones, seams.
    v->m_head = head;
    for (unsigned d = 0; d < 3; ++d)
        v->m_counts[d] = MdlRead<uint32_t>(head + 4 + d * 4);
    v->m_vertexCount = MdlRead<uint32_t>(head + 16);
    v->m_fileFvf = MdlRead<uint32_t>(head + 20) & 0xFFFF;
    // The stride comes from the converted runtime format, not from the code in the file; it sets
    // where every array after the vertices begins.
    v->m_fvf = MdlConvertFileFvf(v->m_fileFvf);
    v->m_stride = GrFvfGetStride(v->m_fvf);
    v->m_groupCount = MdlRead<uint32_t>(head + 24);
    v->m_transformCount = MdlRead<uint32_t>(head + 28);
    v->m_seamCount = MdlRead<uint32_t>(head + 32);
    const uint8_t* p = head + 36;
    v->m_indices[0] = p;
    p += size_t(v->m_counts[0]) * 2;
    // A level with the same index count as the one above it has no list of its own and shares that
    // one. Counts of 300, 300 and 120 put level 0 at byte 36, let level 1 reuse it, and place
    // level 2 at 636 and the vertices at 876.
    v->m_indices[1] = v->m_indices[0];
    if (v->m_counts[1] != v->m_counts[0]) {
        v->m_indices[1] = p;
        p += size_t(v->m_counts[1]) * 2;
    }
    v->m_indices[2] = v->m_indices[1];
    if (v->m_counts[2] != v->m_counts[1]) {
        v->m_indices[2] = p;
        p += size_t(v->m_counts[2]) * 2;
    }
    v->m_vertices = p;
    p += size_t(v->m_vertexCount) * v->m_stride;
    v->m_groupCounts = p;
    p += size_t(v->m_groupCount) * 4;
    v->m_transforms = p;
    p += size_t(v->m_transformCount) * 4;
    v->m_seams = p;
    return true;
}

// Whether a piece geoset can be combined on a skeleton of `geoAnims` bones:
// the format carries position, group and normal but no colour, with at
// least one texture set; groups, indices, vertices and seams hold together.
const char* McCheckGeoset(const McGeosetView& v, uint32_t geoAnims)
{
    // Returns the reason for a refusal as text for the log, or null when the geoset passes. The
    // group tests come first because the vertex test relies on the group count.
    if ((v.m_fvf & (GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL)) !=
            (GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL) ||
        (v.m_fvf & GR_FVF_DIFFUSE) || !GR_FVF_TEXCOORD_COUNT(v.m_fvf))
        return "vertex format";
    uint32_t sum = 0;
    for (uint32_t g = 0; g < v.m_groupCount; ++g) {
        const uint32_t n = MdlRead<uint32_t>(v.m_groupCounts + g * 4);
        if (!n || n > MDL_COMBINE_MAX_TRANSFORMS)
            return "groups";
        sum += n;
    }
    // Each group takes the next run of bones from one shared list, so the sizes must add up
    // exactly: groups of 2 and 3 bones need a list of 5.
    if (sum != v.m_transformCount)
        return "groups";
    for (uint32_t t = 0; t < v.m_transformCount; ++t) {
        if (MdlRead<uint32_t>(v.m_transforms + t * 4) >= geoAnims)
            return "bones";
    }
    // Masking keeps the format bits below the group bit; the stride of those elements is the
    // offset of the group word in a vertex.
    const unsigned groupOffset = GrFvfGetStride(v.m_fvf & (GR_FVF_GROUP - 1));
    for (uint32_t i = 0; i < v.m_vertexCount; ++i) {
        if (MdlRead<uint32_t>(v.m_vertices + size_t(i) * v.m_stride + groupOffset) >=
            v.m_groupCount)
            return "vertex groups";
    }
    // A level that shares its list with the one above is tested again, which costs time but
    // changes nothing.
    for (unsigned d = 0; d < 3; ++d) {
        for (uint32_t i = 0; i < v.m_counts[d]; ++i) {
            if (MdlRead<uint16_t>(v.m_indices[d] + i * 2) >= v.m_vertexCount)
                return "indices";
        }
    }
    // Seam vertices must rise strictly, so 4, 9, 9 fails at the second 9. Starting at -1 in 64
    // bits lets vertex 0 come first and compares large unsigned values without a sign change.
    int64_t last = -1;
    for (uint32_t s = 0; s < v.m_seamCount; ++s) {
        const uint32_t vertex = MdlRead<uint32_t>(v.m_seams + s * 12);
        if (int64_t(vertex) <= last || vertex >= v.m_vertexCount)
            return "seams";
        last = vertex;
    }
    return nullptr;
}

// The combined chunk numbers its materials, layers, texture slots,
// constants and uv animations in byte fields, and its texture indexes in
// the low 7 bits of a texture word (bit 7 is the cube flag): the table that
// would pass one of these, or null when all fit.
const char* McByteLimitPassed(const McPass& pass)
{
    // The totals run over all combos collected so far, from earlier pieces too, because the header
    // counts cover the whole chunk. The piece that passes a limit is the one refused, and the
    // earlier ones stay.
    size_t layers = 0, slots = 0, constants = 0, uvAnims = 0;
    for (const std::unique_ptr<McCombo>& combo : pass.m_combos) {
        layers += combo->m_binary ? 0 : combo->m_layers.size();
        slots += combo->m_binary ? combo->m_slots.size() : 0;
        constants += combo->m_binary ? combo->m_data.m_constants.size() : 0;
        uvAnims += combo->m_binary ? combo->m_data.m_uvAnims.size() : 0;
    }
    if (pass.m_combos.size() > MC_MAX_COMBOS)
        return "too many materials";
    if (pass.m_textures.m_paths.size() > MC_MAX_TEXTURE_PATHS)
        return "too many textures";
    if (layers > MC_MAX_LAYERS)
        return "too many layers";
    if (slots > MC_MAX_BYTE_COUNT)
        return "too many texture slots";
    if (constants > MC_MAX_BYTE_COUNT)
        return "too many constants";
    if (uvAnims > MC_MAX_BYTE_COUNT)
        return "too many uv animations";
    if (pass.m_effects.m_paths.size() > MC_MAX_BYTE_COUNT)
        return "too many material files";
    return nullptr;
}

} // namespace

// Gathers one piece into the combos: false (nothing kept) when the piece
// cannot be combined.
bool McPass::CollectPiece(McPiece* piece, unsigned pieceIndex)
{
    // Works in two phases. The first checks the piece and resolves a combo for each cloud, cloth
    // and geoset, undoing its changes on a refusal; the second adds them to the combos and cannot
    // fail. New checks belong in the first phase. A piece may lack records, so `r` is tested
    // before use.
    const CModelGeom* g = piece->m_geom;
    const MdlGeomRecords* r = piece->m_records;
    const std::u16string name = McPrintable(g->m_name);
    // Enough by itself only while the pass is untouched. Once the geometry flags are merged below,
    // a refusal has to go through `rollback`.
    auto refuse = [&](const char* what) {
        LogMsgW(2, u"Model: piece '%s' not combined (%S)", name.c_str(), what);
        return false;
    };
    if (g->m_lightCount || (r && r->m_lightCount))
        return refuse("lights");
    if (r && (r->m_lightningCount || r->m_streakCount || r->m_streakEmitterCount))
        return refuse("lightning or streaks");

    // Visibility tracks of the geosets and clouds.
    const uint32_t clothCount = r ? r->m_clothCount : 0;
    // Zero means no track and track t is stored as t + 1, so an object in the first list gets 1.
    // An object named in several lists keeps the last one.
    std::vector<uint32_t> geosetVis(g->m_geoCount, 0), cloudVis(g->m_cloudCount, 0),
        clothVis(clothCount, 0);
    for (size_t t = 0; t < g->m_anim.m_visLists.size(); ++t) {
        for (const std::array<uint32_t, 2>& entry : g->m_anim.m_visLists[t]) {
            switch (entry[0]) {
            case MDL_VIS_GEOSET:
                // Entries that name an object past the count are ignored rather than refusing the
                // piece.
                if (entry[1] < geosetVis.size())
                    geosetVis[entry[1]] = uint32_t(t + 1);
                break;
            case MDL_VIS_CLOUD:
                if (entry[1] < cloudVis.size())
                    cloudVis[entry[1]] = uint32_t(t + 1);
                break;
            case MDL_VIS_CLOTH:
                if (entry[1] < clothVis.size())
                    clothVis[entry[1]] = uint32_t(t + 1);
                break;
            case MDL_VIS_LIGHT:
                return refuse("unsupported visobject");
            default:
                break;
            }
        }
    }

    // Resolve every element's combo first, so that a piece refused on the
    // way leaves the tables as they were.
    const size_t comboMark = m_combos.size();
    const size_t textureMark = m_textures.m_paths.size();
    const size_t effectMark = m_effects.m_paths.size();
    const std::array<int32_t, MODEL_NUM_TEX_BLITIDS> boundMark = m_blitBound;
    const std::array<bool, MODEL_NUM_TEX_BLITIDS> usedMark = m_blitUsed;
    const unsigned usedCountMark = m_blitIdsUsed;
    const uint32_t geomFlagsMark = m_geom->m_geometryFlags;
    // Merged ahead of the combo search because DropsBlit reads the flags from m_geom. Combos made
    // from earlier pieces are not examined again if this piece brings in the combine flag.
    m_geom->m_geometryFlags |= g->m_geometryFlags;
    // Puts the pass back to the marks taken above, then reports the reason. Combos shared with
    // earlier pieces lie below the mark and survive.
    auto rollback = [&](const char* what) {
        for (size_t i = comboMark; i < m_combos.size(); ++i) {
            // The map is cleaned while the new combos still exist, since their hash and address
            // are needed to find the entries. Comparing addresses spares an older combo with the
            // same hash.
            auto range = m_comboHash.equal_range(m_combos[i]->m_hash);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == m_combos[i].get()) {
                    m_comboHash.erase(it);
                    break;
                }
            }
        }
        m_combos.resize(comboMark);
        m_textures.Truncate(textureMark);
        m_effects.Truncate(effectMark);
        // The blit bindings go back along with the paths; a binding made by this piece could
        // otherwise point past the shortened texture table.
        m_blitBound = boundMark;
        m_blitUsed = usedMark;
        m_blitIdsUsed = usedCountMark;
        m_geom->m_geometryFlags = geomFlagsMark;
        return refuse(what);
    };

    bool error = false;
    std::vector<McCombo*> cloudCombos(g->m_cloudCount, nullptr);
    for (uint32_t c = 0; c < g->m_cloudCount && r && r->m_clouds; ++c) {
        const uint8_t* cloud = r->m_clouds + size_t(c) * 88;
        // A negative bone means that the cloud is not attached to one, and it passes the test
        // below.
        const int32_t attach = MdlRead<int32_t>(cloud + 4);
        if (attach >= 0 && uint32_t(attach) >= m_geoAnimCount)
            return rollback("cloud bone");
        // The emitters of all clouds lie in one run of 80-byte records, so a cloud's first one
        // follows those of the clouds before it: after clouds with 3 and 2 emitters, the third
        // starts at byte 400.
        const uint8_t* first = r->m_cloudEmitters;
        for (uint32_t k = 0; k < c; ++k)
            first += size_t(MdlRead<uint32_t>(r->m_clouds + size_t(k) * 88 + 80)) * 80;
        for (uint32_t e = 0; e < MdlRead<uint32_t>(cloud + 80); ++e) {
            if (MdlRead<uint32_t>(first + size_t(e) * 80) >= m_geoAnimCount)
                return rollback("emitter bone");
        }
        cloudCombos[c] = FindCombo(*piece, MdlRead<uint32_t>(cloud + 8), cloudVis[c], &error);
        if (error)
            return rollback("cloud material");
    }
    std::vector<McCombo*> clothCombos(clothCount, nullptr);
    std::vector<MdlClothBoneLists> clothBones(clothCount);
    std::vector<const uint8_t*> clothRecords(clothCount, nullptr);
    // Cloth records vary in size. `at` moves on by the size the parser reports, and the parser is
    // told how many bytes remain.
    for (uint32_t c = 0, at = 0; c < clothCount; ++c) {
        const uint8_t* record = r->m_cloths + at;
        if (!MdlClothGetBoneLists(record, r->m_clothBytes - at, &clothBones[c]))
            return rollback("cloth");
        at += clothBones[c].m_size;
        clothRecords[c] = record;
        const MdlClothBoneLists& bones = clothBones[c];
        for (uint32_t t = 0; t < bones.m_transformCount; ++t) {
            if (MdlRead<uint32_t>(record + bones.m_transforms + t * 4) >= m_geoAnimCount)
                return rollback("cloth bone");
        }
        for (uint32_t k = 0; k < bones.m_attachmentCount; ++k) {
            if (MdlRead<uint32_t>(record + bones.m_attachments + k * 36) >= m_geoAnimCount)
                return rollback("cloth bone");
        }
        clothCombos[c] = FindCombo(*piece, MdlRead<uint32_t>(record + 8), clothVis[c], &error);
        if (error)
            return rollback("cloth material");
    }
    std::vector<McGeosetView> views(r ? r->m_geosets.size() : 0);
    std::vector<McCombo*> geosetCombos(views.size(), nullptr);
    for (size_t i = 0; i < views.size(); ++i) {
        McReadGeoset(r->m_geosets[i], &views[i]);
        if (const char* what = McCheckGeoset(views[i], m_geoAnimCount))
            return rollback(what);
        // The visibility array is sized by m_geoCount and this loop by the records, so an index
        // beyond the array falls back to no track.
        geosetCombos[i] = FindCombo(*piece, MdlRead<uint16_t>(r->m_geosets[i]),
                                    i < geosetVis.size() ? geosetVis[i] : 0, &error);
        if (error)
            return rollback("geoset material");
    }
    // One vertex format per combo.
    for (size_t i = 0; i < views.size(); ++i) {
        McCombo* combo = geosetCombos[i];
        if (!combo)
            continue;
        // An earlier piece has already fixed the format if m_fvf is set. For a combo new to this
        // piece, the first of its geosets here sets it: if geosets 0 and 2 share the combo, 2 is
        // compared with 0. Zero can stand for not set because McCheckGeoset requires some format
        // bits.
        uint32_t fvf = combo->m_fvf;
        for (size_t j = 0; !fvf && j < i; ++j) {
            if (geosetCombos[j] == combo)
                fvf = views[j].m_fvf;
        }
        if (fvf && fvf != views[i].m_fvf)
            return rollback("vertex format differs");
    }
    // Output vertices are numbered by 16-bit indices.
    for (const std::unique_ptr<McCombo>& combo : m_combos) {
        // Counts what the combo already holds plus this piece's share, in 64 bits so the sum
        // cannot wrap. A combo with 40000 vertices refuses a piece that would add 30000, since
        // 70000 is over 65535.
        uint64_t vertices = combo->m_vertexCount;
        for (size_t i = 0; i < views.size(); ++i)
            vertices += geosetCombos[i] == combo.get() ? views[i].m_vertexCount : 0;
        if (vertices > 0xFFFF)
            return rollback("too many vertices");
    }
    if (const char* what = McByteLimitPassed(*this))
        return rollback(what);

    // From here on the piece is accepted and no path refuses it. A skipped or refused piece keeps
    // the 0 that MdlCombineGeometry stored for it.
    m_outFlags[pieceIndex] = g->m_headerFlags;
    m_geom->m_headerFlags |= g->m_headerFlags;

    // Clouds, with their emitters (each cloud owns the next ones) and planes.
    const uint8_t* emitter = r ? r->m_cloudEmitters : nullptr;
    uint32_t plane = 0;
    for (uint32_t c = 0; c < g->m_cloudCount && r && r->m_clouds; ++c) {
        const uint8_t* cloud = r->m_clouds + size_t(c) * 88;
        const uint32_t emitters = MdlRead<uint32_t>(cloud + 80);
        const uint32_t planes = MdlRead<uint32_t>(cloud + 84);
        // The entry points into the piece's chunk, so the pieces must stay loaded until WriteChunk
        // has run.
        if (McCombo* combo = cloudCombos[c]) {
            McCloud entry;
            entry.m_record = cloud;
            for (uint32_t e = 0; e < emitters; ++e)
                entry.m_emitters.push_back(emitter + size_t(e) * 80);
            entry.m_planeCount = planes;
            // Planes of 16 bytes come first for all clouds, then a 4-byte drag per plane, then a
            // 4-byte type per plane. With 10 planes in all, a cloud whose first plane is 3 finds
            // them at bytes 48, 172 and 212.
            entry.m_planes = r->m_cloudPlanes + size_t(plane) * 16;
            entry.m_drags = r->m_cloudPlanes + size_t(r->m_cloudPlaneCount) * 16 + plane * 4;
            entry.m_types = r->m_cloudPlanes + size_t(r->m_cloudPlaneCount) * 20 + plane * 4;
            combo->m_clouds.push_back(std::move(entry));
        }
        // Also moved on for a dropped cloud; otherwise the next cloud would get this one's
        // emitters and planes.
        emitter += size_t(emitters) * 80;
        plane += planes;
    }
    for (uint32_t c = 0; c < clothCount; ++c) {
        // m_cloths and m_clothBones grow together, so an index into one serves the other.
        if (McCombo* combo = clothCombos[c]) {
            combo->m_cloths.push_back(clothRecords[c]);
            combo->m_clothBones.push_back(clothBones[c]);
        }
    }
    for (size_t i = 0; i < views.size(); ++i) {
        McCombo* combo = geosetCombos[i];
        if (!combo)
            continue;
        // The first geoset fixes the combo's format and stride; the check above has made sure that
        // the later ones agree. A combo with clouds or cloths alone keeps them at zero.
        if (!combo->m_fvf) {
            combo->m_fvf = views[i].m_fvf;
            combo->m_fileFvf = views[i].m_fileFvf;
            combo->m_stride = views[i].m_stride;
        }
        combo->m_geosets.push_back(views[i]);
        combo->m_vertexCount += views[i].m_vertexCount;
        for (unsigned d = 0; d < 3; ++d)
            combo->m_indexCounts[d] += views[i].m_counts[d];
    }
    return true;
}

namespace {

// Grows the vector and copies the bytes in, so the value may land at any offset without an aligned
// store.
void McPut32(std::vector<uint8_t>* out, uint32_t value)
{
    const size_t at = out->size();
    out->resize(at + 4);
    std::memcpy(out->data() + at, &value, 4);
}

void McPut16(std::vector<uint8_t>* out, uint16_t value)
{
    const size_t at = out->size();
    out->resize(at + 2);
    std::memcpy(out->data() + at, &value, 2);
}

void McPutBytes(std::vector<uint8_t>* out, const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + bytes);
}

} // namespace

// The material sections of the runtime chunk: layered combos then binary
// combos, in combo order.
void McPass::WriteMaterials(std::vector<uint8_t>* out, uint8_t header[84])
{
    // Splitting m_ordered keeps its order within both lists. As it is sorted with layered combos
    // first, a combo's m_index equals its material number in the chunk.
    std::vector<const McCombo*> layered, binary;
    for (const McCombo* combo : m_ordered)
        (combo->m_binary ? binary : layered).push_back(combo);
    unsigned layerCount = 0, slotCount = 0, constCount = 0, uvCount = 0;
    for (const McCombo* c : layered)
        layerCount += unsigned(c->m_layers.size());
    for (const McCombo* c : binary) {
        slotCount += unsigned(c->m_slots.size());
        constCount += unsigned(c->m_data.m_constants.size());
        uvCount += unsigned(c->m_data.m_uvAnims.size());
    }
    // The narrow header fields hold these counts because CollectPiece refused any piece that took
    // them past the limits in McByteLimitPassed.
    header[24] = uint8_t(layered.size());
    header[25] = uint8_t(binary.size());
    // Copies the first two bytes of a 32-bit count, which are its low half in little-endian order.
    std::memcpy(header + 26, &constCount, 2);
    header[28] = uint8_t(layerCount);
    header[29] = uint8_t(slotCount);
    std::memcpy(header + 30, &uvCount, 2);
    const uint32_t option = 1; // every layer and slot carries its blit byte
    std::memcpy(header + 32, &option, 4);

    if (!layered.empty()) {
        // Eight bytes per material. The layers have no start index here; their position follows
        // from the counts of the materials before.
        for (const McCombo* c : layered) {
            out->push_back(c->m_layered.m_flags);
            out->push_back(c->m_layered.m_shader);
            McPut32(out, c->m_layered.m_word);
            out->push_back(c->m_layered.m_pixelShader);
            out->push_back(uint8_t(c->m_layers.size()));
        }
        // Layer fields are written as columns: the flags of all layers, then all texture words,
        // and so on. Each loop must visit combos and layers in the same order, or the columns no
        // longer describe the same layer.
        for (const McCombo* c : layered)
            for (const MdlLayer& l : c->m_layers)
                McPut16(out, l.m_flags);
        // The merged index replaces the piece's own index and the cube flag is kept: index 5 on a
        // cube texture is written as 0x85.
        for (const McCombo* c : layered)
            for (size_t i = 0; i < c->m_layers.size(); ++i)
                out->push_back(uint8_t(c->m_texIndex[i] | (c->m_layers[i].m_texture &
                                                           MDL_TEXWORD_CUBE)));
        for (const McCombo* c : layered)
            for (const MdlLayer& l : c->m_layers)
                McPut32(out, l.m_transformHash);
        for (const McCombo* c : layered)
            for (const MdlLayer& l : c->m_layers)
                out->push_back(l.m_op);
        for (const McCombo* c : layered)
            for (const MdlLayer& l : c->m_layers)
                out->push_back(l.m_value);
        for (const McCombo* c : layered)
            for (const MdlLayer& l : c->m_layers)
                out->push_back(l.m_blit);
    }
    if (!binary.empty()) {
        // Nine bytes per binary material, with the merged effect index in place of the piece's
        // file index.
        for (const McCombo* c : binary) {
            out->push_back(c->m_binaryRec.m_flags);
            out->push_back(uint8_t(c->m_effectIndex));
            McPut32(out, c->m_binaryRec.m_word);
            out->push_back(uint8_t(c->m_slots.size()));
            out->push_back(uint8_t(c->m_data.m_constants.size()));
            out->push_back(uint8_t(c->m_data.m_uvAnims.size()));
        }
        for (const McCombo* c : binary)
            for (const MdlTextureSlot& s : c->m_slots)
                McPut16(out, s.m_flags);
        for (const McCombo* c : binary)
            for (size_t i = 0; i < c->m_slots.size(); ++i)
                out->push_back(
                    uint8_t(c->m_texIndex[i] | (c->m_slots[i].m_texture & MDL_TEXWORD_CUBE)));
        for (const McCombo* c : binary)
            for (const MdlTextureSlot& s : c->m_slots)
                out->push_back(s.m_blit);
        for (const McCombo* c : binary)
            for (const std::array<uint8_t, 8>& value : c->m_data.m_constants)
                McPutBytes(out, value.data(), 8);
        // Names go between the constant values and the uv animations, each with its terminator,
        // which is how McLocateBinaryData finds the end of one.
        for (const McCombo* c : binary)
            for (const std::string& name : c->m_data.m_constNames)
                McPutBytes(out, name.c_str(), name.size() + 1);
        for (const McCombo* c : binary)
            for (const std::array<uint8_t, 8>& value : c->m_data.m_uvAnims)
                McPutBytes(out, value.data(), 8);
    }
}

void McPass::WriteChunk()
{
    // The header starts zeroed and is filled in while the sections are appended to `body`, because
    // their counts are known only then. The two are joined at the end.
    uint8_t header[84] = {};
    std::vector<uint8_t> body;
    const uint32_t version = MDL_FORMAT_VERSION;
    std::memcpy(header, &version, 4);
    // Bit 0x20 must tell whether a cloth section follows. The merged piece flags cannot decide
    // that, since a piece's cloths may all have been dropped, so the bit is set or cleared from
    // the combos themselves.
    bool cloths = false;
    for (const McCombo* combo : m_ordered)
        cloths = cloths || !combo->m_cloths.empty();
    const uint32_t flags = cloths ? m_geom->m_headerFlags | 0x20u : m_geom->m_headerFlags & ~0x20u;
    std::memcpy(header + 8, &flags, 4);
    std::memcpy(header + 12, &m_skel->m_modelSignature, 4);
    std::memcpy(header + 16, &m_skel->m_visSignature, 4);
    WriteMaterials(&body, header);
    if (cloths)
        WriteCloths(&body);
    WriteGeosets(&body, header);
    const uint32_t visLists = uint32_t(m_visLists.size());
    // Each list is written as its length followed by pairs of words, kind then object index, the
    // form CollectPiece reads back from m_visLists.
    std::memcpy(header + 72, &visLists, 4);
    for (const std::vector<std::array<uint32_t, 2>>& list : m_visLists) {
        McPut32(&body, uint32_t(list.size()));
        for (const std::array<uint32_t, 2>& entry : list) {
            McPut32(&body, entry[0]);
            McPut32(&body, entry[1]);
        }
    }
    WriteClouds(&body, header);

    std::vector<uint8_t> chunk(header, header + 84);
    chunk.insert(chunk.end(), body.begin(), body.end());
    CModelGeom* geom = m_geom;
    // The flags gathered from the pieces are saved here and merged back after the parse, whatever
    // the parser stores in that field.
    const uint32_t keepFlags = geom->m_geometryFlags;
    // The chunk refers to textures and effects by index only, so the merged path tables are handed
    // to the geometry separately.
    geom->m_textureNames.m_strings = m_textures.m_paths;
    geom->m_materialFileNames.m_strings = m_effects.m_paths;
    const unsigned code = MdlParseGeometry(geom, chunk.data(), unsigned(chunk.size()));
    geom->m_geometryFlags |= keepFlags;
    // Effects on the model's own frame take the slot after the matrices.
    if (!code && geom->m_records && (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_EFFECTS))
        geom->m_records->m_transformCount = m_matrixCount;
    if (code) {
        // Only a fault of this pass can get here: keep the model drawable.
        LogMsg(2, "Model: combined geometry refused (%u)", code);
        // The flags are held across the emptying, so the geometry ends up without contents but
        // with the flags merged from its pieces.
        const uint32_t keep = geom->m_geometryFlags;
        geom->FreeContents();
        geom->m_geometryFlags = keep;
    }
}

// Runs the whole pass on a geometry that holds no geosets yet. The steps depend on their order:
// collecting fixes the combos, ordering numbers them, the skeleton steps come before the chunk
// that stores their lists, and the report is read from the final tables. `out` needs room for
// pieceCount words.
void MdlCombineGeometry(CModelGeom* geom, unsigned pieceCount, CModelGeom* const* pieces,
                        CModelSkel* skel, const HGrTexture* blitTextures, uint32_t* out)
{
    ASSERT_MSG(geom && skel && out, "geom && skel && out");
    ASSERT_MSG(!geom->m_records || geom->m_records->m_geosets.empty(), "!geom->m_geoCount");
    McPass pass;
    pass.m_geom = geom;
    pass.m_skel = skel;
    pass.m_blitTextures = blitTextures;
    pass.m_outFlags = out;
    pass.m_geoAnimCount = uint32_t(skel->m_anim.m_geoAnims.size());

    // 1. The signatures of the skeleton.
    geom->m_modelSignature = skel->m_modelSignature;
    // Taken over before any piece is looked at, so they are set even when no piece can be
    // combined.
    geom->m_visSignature = skel->m_visSignature;
    s_combineReport = MdlCombineReport();

    // 2. Collect the pieces.
    pass.m_combos.reserve(size_t(pieceCount) * 2);
    for (unsigned i = 0; i < pieceCount; ++i) {
        // Cleared ahead of the skips below, so a null, mismatched or refused piece reads as 0.
        out[i] = 0;
        CModelGeom* g = pieces[i];
        if (!g)
            continue;
        if (g->m_modelSignature != skel->m_modelSignature ||
            g->m_visSignature != skel->m_visSignature) {
            // Made for another skeleton: left out without a report.
            continue;
        }
        // This object lives for one turn of the loop. The combos copy its constants and otherwise
        // point into the chunk that the geometry `g` owns.
        McPiece piece;
        piece.m_geom = g;
        piece.m_records = MdlGeomGetRecords(g);
        if (piece.m_records)
            McLocateBinaryData(&piece);
        // The result is not needed: a refused piece has logged its reason and undone its changes,
        // and the loop goes on with the others.
        pass.CollectPiece(&piece, i);
    }
    // Taken after the last piece, when no more combos can be added or rolled back.
    for (const std::unique_ptr<McCombo>& combo : pass.m_combos)
        pass.m_ordered.push_back(combo.get());
    // Layered combos first, then binary ones, each in creation order.
    std::stable_sort(pass.m_ordered.begin(), pass.m_ordered.end(),
                     [](const McCombo* a, const McCombo* b) { return !a->m_binary && b->m_binary; });
    // Combos created as layered, binary, layered therefore get the indexes 0, 2 and 1.
    for (size_t i = 0; i < pass.m_ordered.size(); ++i)
        pass.m_ordered[i]->m_index = int32_t(i);

    // 3, 4. Bones of the geometry, groups, vertices and seams.
    pass.m_remap.assign(pass.m_geoAnimCount, McTransformRemap());
    // The remap table must have its entry per skeleton bone before this point, as the steps from
    // here on work with it.
    pass.BuildClothGroups();
    pass.BuildGroups();
    pass.CollectVertices();
    pass.MergeSeamGroups();
    pass.NumberGroups();
    // 5 to 7. The skeleton side.
    pass.BuildActionPoints();
    pass.BuildVisibilityLists();
    pass.RemapTransforms();
    // 8 to 11. The tables and the geometry, read back as a runtime chunk.
    pass.WriteChunk();
    pass.FilterTexAnims();

    MdlCombineReport& report = s_combineReport;
    report.m_texturePaths = pass.m_textures.m_paths;
    report.m_effectPaths = pass.m_effects.m_paths;
    report.m_blitIdsUsed = pass.m_blitIdsUsed;
    // Vertex bytes are divided by at least 1, because a combo without geosets has a stride of
    // zero.
    for (const McCombo* combo : pass.m_ordered) {
        MdlCombineReport::Combo entry{combo->m_binary,
                                      combo->m_visibility,
                                      combo->m_hash,
                                      unsigned(combo->m_geosets.size()),
                                      unsigned(combo->m_clouds.size()),
                                      unsigned(combo->m_verts.size() / std::max(1u, combo->m_stride)),
                                      {}};
        for (const McGroup* group : combo->m_groupOrder) {
            // Groups without flags are left out of the reported palette.
            if (!group->m_flags)
                continue;
            std::vector<uint32_t> matrices;
            // Lists the group's bones as matrix numbers by way of the remap table, not as the
            // skeleton's own bone indexes.
            for (unsigned t = 0; t < group->m_count; ++t)
                matrices.push_back(uint32_t(pass.m_remap[group->m_transforms[t]].m_transform));
            entry.m_palette.push_back(std::move(matrices));
        }
        report.m_combos.push_back(std::move(entry));
    }
    report.m_seamVertices = unsigned(pass.m_seamVertices.size());
    report.m_weldedVertices = pass.m_welded;
    // Two parallel lists with one entry per skeleton bone: its new index and its matrix.
    for (const McTransformRemap& remap : pass.m_remap) {
        report.m_geoAnimIndex.push_back(remap.m_newIndex);
        report.m_geoAnimMatrix.push_back(remap.m_transform);
    }
    report.m_matrixCount = pass.m_matrixCount;
    report.m_actionPoints = skel->m_actionPoints;
}

// The reference stays valid but its contents change with the next MdlCombineGeometry call, so copy
// whatever has to be kept.
const MdlCombineReport& MdlCombineGetReport()
{
    return s_combineReport;
}
