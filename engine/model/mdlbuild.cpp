// Instance building: turns the shared geometry and skeleton of a model file
// into one instance's graphics objects: a render model whose submodels are
// the geometry's geosets, clouds, cloths, lightnings and streaks, with its
// materials, colours, texture-transform slots, lights and the ambient
// sounds of the skeleton. The first build of a geometry binds its materials
// to the skeleton's tracks and makes the level-of-detail geosets that every
// later instance shares.
#include "engine/model/mdlint.h"

#include "engine/gr/grmaterial.h"
#include "engine/model/mdlfvf.h"
#include "engine/gr/grfvf.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies an array out of a geoset record, which carries no alignment; an
// empty array (whose vector holds no storage) copies nothing.
void MdlbuildCopyOut(void* to, const uint8_t* from, size_t bytes)
{
    // memcpy must not be handed a null pointer even for zero bytes, so the size is tested first.
    if (bytes)
        std::memcpy(to, from, bytes);
}

// Instance flags the build sets.
const uint32_t MDLBUILD_FLAG_ANIMATED = 0x40000;
// Set once the ambient events have been walked, even when none of their sounds started.
const uint32_t MDLBUILD_FLAG_AMBIENT = 0x400000;
// Set together with the animated flag, as is the binary flag below.
const uint32_t MDLBUILD_FLAG_COLOUR_TRACKS = 0x40000000;
const uint32_t MDLBUILD_FLAG_BINARY = 0x80000000;
// Creation flags the build reads.
const uint32_t MDLBUILD_CREATE_NO_AMBIENT = 0x4;
// Tested in the instance's m_flags, the same word that receives the build's own flags above.
const uint32_t MDLBUILD_CREATE_READY = 0x20;
// Render flags.
const uint32_t MDLBUILD_RENDER_LOD1 = 0x1;
const uint32_t MDLBUILD_RENDER_READY = 0x20;
// Layer flag: the layer uses a texture transform.
const uint32_t MDLBUILD_LAYER_TRANSFORM = 0x800;
// Sound flags of an ambient sound and the sequence index of no sequence.
const uint32_t MDLBUILD_AMBIENT_SOUND_FLAGS = 0x811;

// The placeholder of a model without components.
HGrModel MdlBuildPlaceholder()
{
    // The local material handle is needed only for the create call and is closed straight after
    // it; the caller gets the model handle.
    HGrMaterial white = GrBuildColorMaterial(0xFFFFFFFF);
    HGrModel model =
        GrBuildCylinderModel(GrVec2{0.0f, 0.0f}, 36.0f, GrVec2{-72.0f, 0.0f}, 4, white);
    HandleClose(white);
    return model;
}

// The 1-based position of a hash among tracks, 0 when absent.
uint32_t MdlBuildFindTrack(const std::vector<MdlTrack>& tracks, uint32_t hash)
{
    // Hash 0 stands for "no track" and never reaches the search, so a track stored with hash 0
    // can't be matched by accident.
    if (!hash)
        return 0;
    // The first match wins when hashes repeat. Adding 1 keeps 0 free for "absent": a match at
    // index 2 returns 3.
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].m_hash == hash)
            return uint32_t(i + 1);
    }
    return 0;
}

// Binds the geometry's materials to the skeleton's tracks (once per
// geometry): colour tracks of animated materials and the texture-transform
// slot of each layer.
void MdlBuildBind(CModelGeom* geom, const CModelSkel* skel)
{
    MdlGeomRecords* r = geom->m_records;
    const MdlSkelRecords* sr = skel->m_records;
    // Empty records stand in for a skeleton without any, so every lookup below finds nothing and
    // the texture animation count is 0.
    static const MdlSkelRecords s_none;
    if (!sr)
        sr = &s_none;
    // MdlInstanceBuild tests this flag and binds only once, so the tables below follow the
    // skeleton of the first instance built with components from this geometry.
    r->m_bound = true;
    const unsigned materials =
        unsigned(geom->m_layeredMaterials.size() + geom->m_binaryMaterials.size());
    // One table serves both material kinds, layered ones first. With 3 layered and 2 binary
    // materials, the second binary material sits at index 4.
    r->m_materialColourTracks.assign(materials, 0);
    for (size_t i = 0; i < geom->m_layeredMaterials.size(); ++i)
        r->m_materialColourTracks[i] =
            MdlBuildFindTrack(sr->m_colourTracks, geom->m_layeredMaterials[i].m_word);
    for (size_t i = 0; i < geom->m_binaryMaterials.size(); ++i)
        r->m_materialColourTracks[geom->m_layeredMaterials.size() + i] =
            MdlBuildFindTrack(sr->m_colourTracks, geom->m_binaryMaterials[i].m_word);

    const unsigned texAnims = unsigned(sr->m_texAnimHashes.size());
    r->m_texAnimCount = texAnims;
    // This must agree with the slot order in step 13 of MdlInstanceBuild: animations, then the
    // optional identity slot, then projection. With 5 texture animations the projection slot is 6
    // if the identity slot is reserved and 5 if not.
    const unsigned projectionSlot =
        texAnims +
        ((geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
    const size_t layers = geom->m_layers.size();
    r->m_layerTransforms.assign(layers, 0);
    // Flags and coordinates are copied so that the adjustments below leave the layers of the
    // geometry as they were loaded.
    r->m_layerFlags.resize(layers);
    r->m_layerCoords.resize(layers);
    for (size_t i = 0; i < layers; ++i) {
        const MdlLayer& layer = geom->m_layers[i];
        r->m_layerFlags[i] = layer.m_flags;
        // The low byte is read as signed, so 0xFF becomes -1 while 2 stays 2. A negative result
        // marks projected coordinates in the test further down.
        r->m_layerCoords[i] = int8_t(layer.m_value) < 0 ? int8_t(layer.m_value) : layer.m_value;
        if (layer.m_transformHash) {
            // Slots count from 0 here, unlike the 1-based colour tracks, and a hash that is not
            // found also yields 0.
            const auto at = std::find(sr->m_texAnimHashes.begin(), sr->m_texAnimHashes.end(),
                                      layer.m_transformHash);
            r->m_layerTransforms[i] =
                at == sr->m_texAnimHashes.end() ? 0 : int(at - sr->m_texAnimHashes.begin());
        } else if (r->m_layerCoords[i] < 0 && !(layer.m_flags & MDLBUILD_LAYER_TRANSFORM)) {
            // Projected coordinates take the projection slot.
            r->m_layerTransforms[i] = int(projectionSlot);
            // The layer did not ask for a transform itself, so the flag is added to the copied
            // flags to make the projection slot count.
            r->m_layerFlags[i] |= MDLBUILD_LAYER_TRANSFORM;
        }
    }
}

// The colour word of every submodel.
} // namespace

// Packs the instance's alpha and the colour in row 3 of its material parameters as alpha, red,
// green, blue from the top byte down. Alpha 128 with colour (1.0, 0.5, 0.0) gives 0x80FF7F00,
// since 127.5 is cut to 127. MdlInstanceBuild gives this one word to all submodels.
uint32_t MdlInstanceColour(const CModel* model)
{
    auto channel = [](float value) {
        const float scaled = 255.0f * value;
        // Written as a negated comparison so that NaN also ends up as 0; converting NaN or a
        // negative value to unsigned would be undefined.
        if (!(scaled > 0.0f))
            return 0u;
        return scaled >= 255.0f ? 255u : unsigned(scaled);
    };
    const float* c = model->m_materialParams[3];
    return (std::min(model->m_currentAlpha, 255u) << 24) | (channel(c[0]) << 16) |
           (channel(c[1]) << 8) | channel(c[2]);
}

namespace {

// The lights of the geometry.
void MdlBuildLights(CModel* model, const MdlGeomRecords& r, MdlInstanceParts* parts)
{
    // Light records are 28 bytes each and packed back to back, with floats read through MdlRead.
    for (unsigned i = 0; i < r.m_lightCount; ++i) {
        const uint8_t* rec = r.m_lights + i * 28;
        // Only type 1 is directional; every other value becomes an omni light.
        const unsigned type = rec[0] == 1 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
        // The three colour bytes are handed over in reverse order, with a fixed fourth byte of
        // 255.
        const uint8_t colour[4] = {rec[3], rec[2], rec[1], 255};
        HGrLight light = GrLightCreate(type, colour, MdlRead<float>(rec + 4));
        const float range = MdlRead<float>(rec + 12);
        // A stored range of 0 leaves the light with whatever range it was created with.
        if (light && range != 0.0f)
            GrLightSetRange(light, MdlRead<float>(rec + 8), range);
        // A light that could not be created is stored as well, so the entries keep the order of
        // the records.
        parts->m_lights.push_back(light);
    }
    (void)model;
}

// The sounds of the skeleton's events that belong to no sequence.
void MdlBuildAmbientSounds(CModel* model, MdlInstanceParts* parts)
{
    const CModelSkel* skel = model->m_skel;
    const std::vector<uint32_t>& seqs = skel->m_soundEventSeqs;
    // Walks back from the end while the sequence index lies beyond the skeleton's sequences, so
    // ambient events must form the tail of the list. With 4 sequences and indices 0, 2, 0x10000,
    // 0x10000, first ends at 2 and the last two events are ambient.
    size_t first = seqs.size();
    while (first > 0 && seqs[first - 1] >= skel->m_sequences.size())
        --first;
    if (first == seqs.size())
        return;
    float rows[3][4];
    float right[3];
    const float* f = model->m_forward;
    const float* u = model->m_up;
    // Right is the cross product of forward and up.
    right[0] = f[1] * u[2] - f[2] * u[1];
    right[1] = f[2] * u[0] - f[0] * u[2];
    right[2] = f[0] * u[1] - f[1] * u[0];
    const float* p = model->m_position;
    // Each row holds three factors for the event's offset and, last, the model's position. With
    // forward (0, 1, 0) and up (0, 0, 1), right is (1, 0, 0), and an offset of (10, 20, 30) lands
    // at the position plus (-10, 20, -30).
    const float r0[4] = {-right[0], right[1], -right[2], p[0]};
    const float r1[4] = {-f[0], f[1], -f[2], p[1]};
    const float r2[4] = {-u[0], u[1], -u[2], p[2]};
    std::memcpy(rows[0], r0, sizeof(r0));
    std::memcpy(rows[1], r1, sizeof(r1));
    std::memcpy(rows[2], r2, sizeof(r2));
    // A skeleton named by file id has no folder, so relative sound paths are resolved only for one
    // loaded from a path.
    const bool fromArchive = FileIdFromName(skel->m_name.c_str()) != 0;
    for (size_t i = first; i < seqs.size(); ++i) {
        // Events are 18 bytes: the path index at 4, a float for the play call at 8 and three
        // 16-bit coordinates from 12 on.
        const uint8_t* event = skel->m_soundEvents.data() + i * 18;
        const uint32_t pathIndex = MdlRead<uint32_t>(event + 4);
        MdlInstanceParts::Ambient ambient{nullptr, {0, 0, 0}};
        // The stored position stays in model space; only the copy in world below is moved to where
        // the model stands now.
        for (unsigned k = 0; k < 3; ++k)
            ambient.m_position[k] = float(MdlRead<int16_t>(event + 12 + k * 2));
        // An index past the path list starts no sound, but the entry is still added with a null
        // handle, so entries stay in step with the ambient events.
        if (pathIndex < skel->m_soundPaths.Count()) {
            char16_t name[MAX_PATH];
            StrCopy(name, skel->m_soundPaths.m_strings[pathIndex].c_str(), MAX_PATH);
            // Only a plain relative name is placed in the skeleton's folder. File-id names and
            // paths starting with a slash or backslash are used as they are, and so is the name
            // when the skeleton's path has no folder.
            if (!fromArchive && !FileIdFromName(name) && name[0] != u'/' && name[0] != u'\\') {
                char16_t folder[MAX_PATH];
                PathGetDir(folder, skel->m_name.c_str(), MAX_PATH);
                if (folder[0])
                    PathAddFilename(name, folder, skel->m_soundPaths.m_strings[pathIndex].c_str(),
                                    MAX_PATH);
            }
            float world[3];
            for (unsigned k = 0; k < 3; ++k)
                world[k] = rows[k][0] * ambient.m_position[0] + rows[k][1] * ambient.m_position[1] +
                           rows[k][2] * ambient.m_position[2] + rows[k][3];
            ambient.m_sound = SndPlayAt(name, MDLBUILD_AMBIENT_SOUND_FLAGS, world,
                                        MdlRead<float>(event + 8));
            if (ambient.m_sound) {
                // Script parameters already stored on the instance are passed on, since this sound
                // did not exist when they were set.
                for (const auto& param : model->m_soundParams)
                    SndSetScriptParam(ambient.m_sound, param.first, param.second);
            }
        }
        parts->m_ambientSounds.push_back(ambient);
    }
    model->m_flags |= MDLBUILD_FLAG_AMBIENT;
}

// The file's textures and the instance's two material sets: the current
// one under its effect key and the translucent one (whose result flags
// stay out of the instance).
void MdlBuildAcquireSets(CModel* model)
{
    CModelGeom* geom = model->m_geom;
    // The file's textures are loaded before the two sets are acquired for the same geometry.
    MdlTexLoadFileTextures(geom, (model->m_flags & MODEL_FLAG_TEXTURE_CREATE) != 0,
                           model->m_blitTextures, model->m_flags);
    MdlTexAcquireMaterialSet(geom, MdlTexEffectKey(model), model->m_blitTextures,
                             &model->m_materialSet, &model->m_flags);
    uint32_t translucentFlags = model->m_flags;
    MdlTexAcquireMaterialSet(geom, MDL_MTLSET_KEY_TRANSLUCENT, model->m_blitTextures,
                             &model->m_translucentSet, &translucentFlags);
}

} // namespace

// Null before the first MdlInstanceBuild and again after MdlInstanceDestroyParts.
MdlInstanceParts* MdlInstanceGetParts(const CModel* model)
{
    return model->m_parts;
}

// Fills one table of three levels for all geosets: level L of geoset i is at L * count + i, so
// with 4 geosets, geoset 1 has entries 1, 5 and 9. A filled table is kept, which makes repeated
// calls from later instances cheap. A refused geoset leaves its three entries null, and
// MdlInstanceBuild skips it.
void MdlBuildLodGeosets(CModelGeom* geom)
{
    MdlGeomRecords* r = geom->m_records;
    if (!r || !r->m_lodGeosets.empty())
        return;
    const size_t count = r->m_geosets.size();
    r->m_lodGeosets.assign(count * 3, nullptr);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* h = r->m_geosets[i];
        // The header is 36 bytes, followed by up to three index arrays, the vertices, the group
        // counts and the transform indices, in that order. The walk below has to step over each in
        // turn, because no offsets are read.
        const uint32_t n0 = MdlRead<uint32_t>(h + 4), n1 = MdlRead<uint32_t>(h + 8),
                       n2 = MdlRead<uint32_t>(h + 12),
                       vertices = MdlRead<uint32_t>(h + 16);
        // The vertex stride below is taken from the converted format, so the conversion has to
        // come before the walk over the vertices.
        const uint32_t fvf = MdlConvertFileFvf(MdlRead<uint32_t>(h + 20));
        const uint32_t groups = MdlRead<uint32_t>(h + 24),
                       transforms = MdlRead<uint32_t>(h + 28);
        // The records carry no alignment: copy the arrays out.
        const uint8_t* p = h + 36;
        std::vector<uint16_t> i0(n0), i1, i2;
        MdlbuildCopyOut(i0.data(), p, size_t(n0) * 2);
        p += size_t(n0) * 2;
        // A level's indices are stored only when its count differs from that of the level before.
        // With counts 300, 300 and 120, the record holds 300 indices and then 120, and the middle
        // level shares the first.
        if (n1 != n0) {
            i1.resize(n1);
            MdlbuildCopyOut(i1.data(), p, size_t(n1) * 2);
            p += size_t(n1) * 2;
        }
        if (n2 != n1) {
            i2.resize(n2);
            MdlbuildCopyOut(i2.data(), p, size_t(n2) * 2);
            p += size_t(n2) * 2;
        }
        const uint8_t* vertexData = p;
        p += size_t(vertices) * GrFvfGetStride(fvf);
        std::vector<uint32_t> groupCounts(groups), transformIndices(transforms);
        MdlbuildCopyOut(groupCounts.data(), p, size_t(groups) * 4);
        p += size_t(groups) * 4;
        MdlbuildCopyOut(transformIndices.data(), p, size_t(transforms) * 4);
        // By now p has also passed the group counts, so stepping back over them gives the end of
        // the vertices; p has not moved past the transform indices.
        std::vector<uint8_t> vertexCopy(vertexData, p - size_t(groups) * 4);
        HGrGeoset level0 =
            GrGeosetCreateGrouped(vertices, fvf, vertexCopy.data(), n0, i0.data(), groups,
                                  groupCounts.data(), transforms, transformIndices.data(), 0);
        if (!level0) {
            LogMsgW(2, u"Model: geoset %u of '%s' refused", unsigned(i), geom->m_name.c_str());
            continue;
        }
        r->m_lodGeosets[i] = level0;
        // Duplicating the handle gives each table entry a handle of its own even where levels
        // share one geoset.
        HGrGeoset level1 = n1 == n0 ? HandleDuplicate(level0)
                                    : GrGeosetDuplicateWithIndices(level0, n1, i1.data(), 0);
        // A refused reduced level falls back to the finer one, so once level 0 exists the other
        // two are meant to be filled too.
        if (!level1)
            level1 = HandleDuplicate(level0);
        r->m_lodGeosets[count + i] = level1;
        // Equal counts mean the same indices as level 1, including any fallback made there.
        // Otherwise the new indices are applied to the vertices of level 0.
        HGrGeoset level2 = n2 == n1 ? HandleDuplicate(level1)
                                    : GrGeosetDuplicateWithIndices(level0, n2, i2.data(), 0);
        if (!level2)
            level2 = HandleDuplicate(level1);
        r->m_lodGeosets[2 * count + i] = level2;
    }
}

// Picks the translucent set for an untinted instance with alpha below 255, provided that set
// exists; otherwise the current set, which may be null and is tested by ModelApplyMaterialSet.
const MdlMtlSet* MdlInstanceMaterialSetInUse(const CModel* model)
{
    // A tinted instance keeps its own set: the tint drives its colours.
    const bool translucent = !(model->m_flags & MODEL_FLAG_TINT) && model->m_currentAlpha < 255;
    return translucent && model->m_translucentSet ? model->m_translucentSet
                                                  : model->m_materialSet;
}

// Puts the materials of the set now in use on the existing render model, without rebuilding it. A
// placeholder model is left alone, because its instance does not carry the valid flag.
void ModelApplyMaterialSet(CModel* model)
{
    MdlInstanceParts* parts = model->m_parts;
    if (!model->m_grModel || !parts || !(model->m_flags & MODEL_FLAG_VALID))
        return;
    const MdlMtlSet* set = MdlInstanceMaterialSetInUse(model);
    if (!set)
        return;
    // Entry i belongs to submodel i. An index the build replaced with -1 is past the end of any
    // set and so gets the error material again.
    for (size_t i = 0; i < parts->m_componentMaterials.size(); ++i) {
        const uint32_t index = parts->m_componentMaterials[i];
        GrModelSetMaterial(model->m_grModel, unsigned(i),
                           index < set->m_materials.size()
                               ? set->m_materials[index]
                               : MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
    }
    // The fixed constants of the set's effect records go with its materials.
    MdlTexApplyEffectConstants(model, set);
}

// Runs on an instance without a render model and with a skeleton object, even one that failed to
// load. Every path through it assigns m_grModel. The numbered steps depend on each other: shared
// data comes before the component list, materials are parallel to that list, and slots, tag and
// transforms need the finished render model.
void MdlInstanceBuild(CModel* model)
{
    ASSERT_MSG(!model->m_grModel, "!m_grModel");
    if (!model->m_parts)
        model->m_parts = new MdlInstanceParts;
    MdlInstanceParts* parts = model->m_parts;
    CModelGeom* geom = model->m_geom;
    CModelSkel* skel = model->m_skel;
    MdlGeomRecords* r = geom ? geom->m_records : nullptr;
    const MdlSkelRecords* sr = skel->m_records;

    // 1. A model without components, or with a skeleton that did not load,
    // draws as a white cylinder.
    const unsigned components = r ? unsigned(r->m_geosets.size()) + geom->m_cloudCount +
                                        r->m_clothCount + r->m_lightningCount + r->m_streakCount
                                  : 0;
    // A non-zero count implies that the geometry and its records exist, so the steps after this
    // return use both without testing them again.
    if (!components || !skel->IsValid()) {
        model->m_flags &= ~MODEL_FLAG_VALID;
        model->m_grModel = MdlBuildPlaceholder();
        // The file's materials stay at hand for the instance's queries.
        MdlBuildAcquireSets(model);
        return;
    }
    // 2, 3. Built with components; what animates.
    model->m_flags |= MODEL_FLAG_VALID;
    // The skeleton's records can be missing even here, hence the repeated tests of sr.
    const bool colourTracks = sr && !sr->m_colourTracks.empty();
    if ((skel->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) ||
        (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS) || r->m_lightCount ||
        r->m_lightAnimCount || r->m_clothCount || (sr && !sr->m_texAnimHashes.empty()) ||
        r->m_streakEmitterCount)
        model->m_flags |= MDLBUILD_FLAG_ANIMATED;
    if (colourTracks)
        model->m_flags |= MDLBUILD_FLAG_ANIMATED | MDLBUILD_FLAG_COLOUR_TRACKS;
    if (!geom->m_binaryMaterials.empty())
        model->m_flags |= MDLBUILD_FLAG_ANIMATED | MDLBUILD_FLAG_BINARY;

    // 4, 5. Shared per-geometry data.
    if (!r->m_bound)
        MdlBuildBind(geom, skel);
    // The component list below takes its geosets from this table, so it must be filled first.
    MdlBuildLodGeosets(geom);

    // 6. Components: geosets, clouds, cloths, lightnings, streaks. A
    // geoset the graphics layer refused is left out.
    std::vector<HGrGeoset> list;
    std::vector<uint32_t> materials;
    list.reserve(components);
    const size_t geosets = r->m_geosets.size();
    // Level 0 entries are the first ones of the table. Geosets and material indices are pushed
    // together to keep both lists parallel; the index is the first 16-bit word of the geoset
    // record.
    for (size_t i = 0; i < geosets; ++i) {
        if (!r->m_lodGeosets[i])
            continue;
        list.push_back(r->m_lodGeosets[i]);
        materials.push_back(MdlRead<uint16_t>(r->m_geosets[i]));
    }
    // Counts the geosets kept, not those stored: 5 records with one refused give 4.
    parts->m_geosetCount = unsigned(list.size());
    ASSERT_MSG(parts->m_cloths.empty(), "!m_iCloths");
    // Clouds come before the cloths.
    std::vector<HGrGeoset> effects;
    std::vector<uint32_t> effectMaterials;
    // The effects come back as one list with the clouds in front. With 2 clouds and 3 other
    // effects, entries 0 and 1 go in before the cloths and entries 2 to 4 after them.
    MdlBuildEffects(model, &effects, &effectMaterials);
    const size_t clouds = parts->m_clouds.size();
    list.insert(list.end(), effects.begin(), effects.begin() + long(clouds));
    materials.insert(materials.end(), effectMaterials.begin(),
                     effectMaterials.begin() + long(clouds));
    uint32_t at = 0;
    for (uint32_t i = 0; i < r->m_clothCount; ++i) {
        const uint8_t* record = r->m_cloths + at;
        const uint32_t size = MdlClothRecordSize(record, r->m_clothBytes - at);
        // Cloth records vary in size, so the offset moves on before the cloth is created; a
        // refused cloth then does not make the next one start at the wrong place.
        at += size;
        HGrCloth cloth = MdlClothCreate(record, size);
        if (!cloth)
            continue;
        parts->m_cloths.push_back(cloth);
        // This points into the geometry's own cloth data, not a copy, so it is usable only while
        // the geometry's records exist.
        parts->m_clothRecords.push_back(record);
        list.push_back(IGrGeometryHandle(cloth));
        // Word C of the record names the cloth's material.
        materials.push_back(MdlRead<uint32_t>(record + 8));
    }
    list.insert(list.end(), effects.begin() + long(clouds), effects.end());
    materials.insert(materials.end(), effectMaterials.begin() + long(clouds),
                     effectMaterials.end());

    // 7. Textures and material sets.
    MdlBuildAcquireSets(model);

    // 8. The material list, parallel to the components.
    const MdlMtlSet* set = model->m_materialSet;
    std::vector<HGrMaterial> grMaterials;
    grMaterials.reserve(list.size());
    unsigned refused = 0;
    for (uint32_t& index : materials) {
        if (index >= set->m_materials.size() || !set->m_materials[index]) {
            ++refused;
            grMaterials.push_back(MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
            // The bad index is overwritten in the list itself, which is kept below, so that a
            // later switch of sets shows the error material for this component too.
            index = uint32_t(-1);
        } else {
            grMaterials.push_back(set->m_materials[index]);
        }
    }
    if (refused) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Model: %u submodels of '%s' name no material", refused,
                FileGetDisplayName(geom->m_name.c_str(), display));
    }
    ASSERT_MSG(grMaterials.size() == list.size(), "grCompMtls.Count() == components.Count()");
    parts->m_componentMaterials = materials;

    // 9, 10. Colours and the render model.
    const std::vector<uint32_t> colours(list.size(), MdlInstanceColour(model));
    // The count in step 1 came from the records, so the list can still be empty here if every
    // component was refused. Clearing the valid flag keeps ModelApplyMaterialSet away from the
    // placeholder.
    if (list.empty()) {
        model->m_flags &= ~MODEL_FLAG_VALID;
        model->m_grModel = MdlBuildPlaceholder();
        return;
    }
    model->m_grModel = GrModelCreate(unsigned(list.size()), list.data(), grMaterials.data(),
                                     nullptr, colours.data());
    // The render model was created with the current set. Only a changed alpha can call for the
    // other one; at 255 the materials are already right and just the effect constants are missing.
    if (model->m_currentAlpha != 255)
        ModelApplyMaterialSet(model);
    else
        MdlTexApplyEffectConstants(model, model->m_materialSet);

    // 11, 12. Render flags and tag.
    model->m_renderFlags |= MDLBUILD_RENDER_LOD1;
    if (model->m_flags & MDLBUILD_CREATE_READY)
        model->m_renderFlags |= MDLBUILD_RENDER_READY;
    // The tag joins the skeleton's file id with top bits that tell whether the geometry has a
    // name: id 0x1234 becomes 0xF0001234 with a name and 0xE0001234 without.
    uint32_t tag = FileIdFromName(skel->m_name.c_str());
    tag |= geom->m_name.empty() ? 0xE0000000u : 0xF0000000u;
    GrModelSetTag(model->m_grModel, tag);

    // 13. Texture-transform slots after the texture animations.
    unsigned slot = sr ? unsigned(sr->m_texAnimHashes.size()) : 0;
    if (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(model->m_grModel, slot++);
    }
    if (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // Half scale, flipped y and a shift of one half are the usual map from -1..1 to texture
        // coordinates 0..1, where (-1, 1) goes to (0, 0).
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, 0.5f, 0.0f});
        GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, -0.5f, 1.0f});
        GrModelSetTextureTransform(model->m_grModel, slot);
    }

    // 14. The model's own frame for effects attached to it.
    if (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_EFFECTS) {
        // The caller's world transform is saved around the identity, which goes to transform 0 and
        // to the one just past the geometry's own transforms.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model->m_grModel, r->m_transformCount);
        GrModelSetTransform(model->m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }

    // 15, 16. Lights and ambient sounds.
    MdlBuildLights(model, *r, parts);
    if (!(model->m_flags & MDLBUILD_CREATE_NO_AMBIENT) && !skel->m_soundEventSeqs.empty())
        MdlBuildAmbientSounds(model, parts);
}

// Releases what the build stored in the parts, then the parts themselves. The render model and the
// material sets are not touched here. Calling it again does nothing.
void MdlInstanceDestroyParts(CModel* model)
{
    MdlInstanceParts* parts = model->m_parts;
    if (!parts)
        return;
    for (HGrLight light : parts->m_lights)
        HandleCloseSafe(light);
    for (MdlInstanceParts::Ambient& ambient : parts->m_ambientSounds) {
        // Entries without a sound exist for events whose path or playback failed. A playing sound
        // is stopped while its handle is still open.
        if (ambient.m_sound) {
            SndStop(ambient.m_sound, 0);
            HandleClose(ambient.m_sound);
        }
    }
    for (HGrCloth cloth : parts->m_cloths)
        HandleCloseSafe(cloth);
    // Clouds are closed last to first, and the handle is the second member of each pair.
    for (auto it = parts->m_clouds.rbegin(); it != parts->m_clouds.rend(); ++it)
        HandleCloseSafe(it->second);
    for (HGrLightning lightning : parts->m_lightnings)
        HandleCloseSafe(lightning);
    for (HGrStreak streak : parts->m_streaks)
        HandleCloseSafe(streak);
    delete parts;
    // Cleared so that a later build allocates fresh parts instead of using the deleted ones.
    model->m_parts = nullptr;
}
