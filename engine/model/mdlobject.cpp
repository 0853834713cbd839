// Shared model objects: every model file yields at most one geometry and one
// skeleton object, shared by all its instances. An object whose last user
// goes is kept for a second on the unused list, so that a model dropped and
// made again at once is not read again; the instances are made here too.
#include "engine/model/mdlint.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlcombine.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Counts the users of shared geometry and skeleton objects, keeps unused ones for a while and
// builds the instances. An instance counts itself on both objects when constructed and lets go of
// them when destroyed. An object whose count falls to zero joins the tail of the unused list with
// an expiry time, and the next user takes it off again. Composite models have a skeleton copy and
// a geometry of their own, which ModelSetGeometries empties and refills from pieces. The end of
// the last instance clears the unused list unless unused objects are to be kept.
TList<CModelFile> s_unused(LINK_OFFSET(CModelFile, m_unusedLink));
// Instances alive now; the CModel constructor and destructor keep it, and its fall to zero starts
// the final cleanup.
unsigned s_instanceCount;

} // namespace

CModelFile::CModelFile(uint32_t type, const char16_t* name) : m_type(type), m_name(name)
{
    m_nameHash = StrHashI(name);
}

// The object must have no users left, and it is forgotten by the file lookup before its memory
// goes.
CModelFile::~CModelFile()
{
    ASSERT_MSG(!m_instanceCount, "!m_instanceCount");
    MdlForgetFile(this);
}

CModelSkel::CModelSkel(const char16_t* name) : CModelFile(MODEL_FILE_SKELETON, name)
{
    for (MdlCylinder& cylinder : m_cylinders)
        cylinder = {36.0f, 72.0f, 0.0f};
}

// Gives back the references on the lineage and on the parent. Released this way they are not
// deleted here but may join the unused list, even while that list is being purged.
CModelSkel::~CModelSkel()
{
    FreeContents();
    if (m_parent)
        ModelObjectRelease(m_parent, false);
}

// Empties the skeleton but leaves the object, its name and its parent reference in place. Lineage
// entries may be null, and each other one holds a reference that is given back before the list is
// cleared.
void CModelSkel::FreeContents()
{
    for (CModelSkel* lineage : m_lineage) {
        if (lineage)
            ModelObjectRelease(lineage, false);
    }
    m_lineage.clear();
    m_lineageNames.m_strings.clear();
    m_sequences.clear();
    m_seqTimes.clear();
    m_soundPaths.m_strings.clear();
    m_soundEventPaths.clear();
    m_soundEventSeqs.clear();
    m_soundEvents.clear();
    m_soundFileKeys.clear();
    m_eventModelNames.m_strings.clear();
    m_actionPoints.clear();
    MdlFreeSkelRecords(this);
    m_geoAnimCount = 0;
    m_visTrackCount = 0;
    m_skeletonFlags = 0;
    m_anim = MdlSkelAnim();
}

CModelGeom::CModelGeom(const char16_t* name) : CModelFile(MODEL_FILE_GEOMETRY, name) {}

CModelGeom::~CModelGeom()
{
    FreeContents();
}

// Empties the geometry so that the object can be filled again or destroyed. No instance may still
// hold one of its material sets, since freeing a set asserts that its count is zero.
void CModelGeom::FreeContents()
{
    MdlTexFreeFileMaterialSets(this);
    MdlFreeGeomRecords(this);
    m_textureNames.m_strings.clear();
    m_materialFileNames.m_strings.clear();
    m_layeredMaterials.clear();
    m_layers.clear();
    m_binaryMaterials.clear();
    m_textureSlots.clear();
    for (HGrTexture texture : m_baseTextures)
        HandleCloseSafe(texture);
    m_baseTextures.clear();
    for (HGrTexture texture : m_mipDebugTextures)
        HandleCloseSafe(texture);
    m_mipDebugTextures.clear();
    // These arrays keep their size, unlike the vectors above, so each entry is set to null after
    // closing. Otherwise the destructor, which runs this again, would close the same handles
    // twice.
    for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        HandleCloseSafe(m_defaultBlits[i]);
        HandleCloseSafe(m_secondaryBlits[i]);
        m_defaultBlits[i] = nullptr;
        m_secondaryBlits[i] = nullptr;
    }
    m_lightCount = 0;
    m_geoCount = 0;
    m_cloudCount = 0;
    m_emitterCount = 0;
    m_collisionCount = 0;
    for (MdlCollisionLayer& layer : m_collisionLayers)
        HandleCloseSafe(layer.geoset);
    m_collisionLayers.clear();
    m_anim = MdlGeomAnim();
}

// Adds a user. An object waiting on the unused list is taken off it, so that a purge cannot delete
// it while in use.
void ModelObjectAddRef(CModelFile* object)
{
    ASSERT_MSG(object, "node");
    if (object->m_unusedLink.IsLinked())
        object->m_unusedLink.Unlink();
    ++object->m_instanceCount;
}

// Drops a user. The last one either deletes the object at once or puts it at the tail of the
// unused list; as the keep time is the same for all, the head is the next to expire.
void ModelObjectRelease(CModelFile* object, bool destroyNow)
{
    ASSERT_MSG(object->m_instanceCount, "m_instanceCount");
    if (--object->m_instanceCount)
        return;
    ASSERT_MSG(!object->m_unusedLink.IsLinked(), "!s_unused.IsLinked(this)");
    if (destroyNow) {
        delete object;
        return;
    }
    object->m_expiry = TimeGetMs() + MODEL_UNUSED_KEEP_MS;
    s_unused.LinkTail(object);
}

void ModelObjectsPurgeExpired()
{
    const uint32_t now = TimeGetMs();
    while (CModelFile* oldest = s_unused.Head()) {
        // The signed difference stays right when the millisecond counter wraps: with an expiry of
        // 5 and a clock of 0xFFFFFFF0 it is -21, so the object stays. One whose expiry equals the
        // clock stays as well.
        if (int32_t(now - oldest->m_expiry) <= 0)
            break;
        // Unlinked before it is deleted. The destructor may add other objects at the tail, which
        // is why the loop asks for the head afresh each time.
        oldest->m_unusedLink.Unlink();
        delete oldest;
    }
}

void ModelObjectsPurgeAll()
{
    // Destroying a skeleton may release its lineage onto the list again.
    while (CModelFile* oldest = s_unused.Head()) {
        oldest->m_unusedLink.Unlink();
        delete oldest;
    }
}

unsigned ModelGetInstanceCount()
{
    return s_instanceCount;
}

// Converts float seconds to whole units of 10 microseconds in place, each integer taking the four
// bytes of its float. 1.5 becomes 150000 and 0.000025 becomes 2, as fractions are cut toward zero;
// 30000 seconds would be 3000000000 and becomes INT32_MAX. Calling it twice on the same values
// would read the integers as floats.
void ModelTimesToUnits(void* values, unsigned count)
{
    uint8_t* bytes = static_cast<uint8_t*>(values);
    for (unsigned i = 0; i < count; ++i) {
        float seconds;
        // Copied bytewise because the values may lie unaligned in file data.
        std::memcpy(&seconds, bytes + i * 4, 4);
        const double units = std::trunc(double(seconds) * 100000.0);
        // This zero remains only for a NaN, which fails every comparison below; infinities are
        // caught by the saturating branches.
        int32_t value = 0;
        // Out-of-range times saturate instead of overflowing.
        if (units >= double(std::numeric_limits<int32_t>::max()))
            value = std::numeric_limits<int32_t>::max();
        else if (units <= double(std::numeric_limits<int32_t>::min()))
            value = std::numeric_limits<int32_t>::min();
        else if (std::isfinite(units))
            value = int32_t(units);
        std::memcpy(bytes + i * 4, &value, 4);
    }
}

// ---------------------------------------------------------------------------
// Instances

CModel::CModel(CModelSkel* skel, CModelGeom* geom, uint32_t flags, const float position[3])
    : m_geom(geom), m_skel(skel), m_flags(flags | MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY)
{
    // The instance holds one reference on each object until its destructor gives it back.
    ModelObjectAddRef(m_geom);
    ModelObjectAddRef(m_skel);
    std::memcpy(m_position, position, sizeof(m_position));
    // Infinity means that no distance is great enough for the impostor. It stays unless the
    // skeleton offers one and the caller did not refuse it; the distance is kept squared, so 50 is
    // stored as 2500.
    m_impostorDistanceSq = std::numeric_limits<float>::infinity();
    if (!(flags & MODEL_FLAG_NO_IMPOSTOR) && (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        m_impostorDistanceSq = skel->m_impostorDistance * skel->m_impostorDistance;
    // The first sequence is the starting one, at its start time; a skeleton without sequences
    // leaves the slot as it was made.
    if (!skel->m_sequences.empty()) {
        m_slotA.m_sequence = &skel->m_sequences[0];
        m_slotA.m_time = skel->m_sequences[0].m_start;
    }
    m_materialParams[3][0] = 0.4f;
    m_materialParams[3][1] = 0.4f;
    m_materialParams[3][2] = 0.5f;
    m_materialParams[3][3] = 1.0f;
    ++s_instanceCount;
}

CModel::~CModel()
{
    ASSERT_MSG(!GetRefCount(), "!m_refCount");
    // Every link holds a reference on its child. The child's parent pointer is cleared before that
    // reference goes, so a child that lives on does not point at this dying model.
    for (MdlAttachSlot& slot : m_actionPoints) {
        if (!slot.m_links)
            continue;
        for (CModel* child : *slot.m_links) {
            child->m_parent = nullptr;
            child->DecRef();
        }
        delete slot.m_links;
    }
    // The sets belong to the geometry, so they must go back before the reference on it does.
    for (MdlMtlSet* set : {m_materialSet, m_translucentSet}) {
        if (set)
            MdlTexReleaseMaterialSet(m_geom, set);
    }
    for (HGrTexture& texture : m_blitTextures)
        HandleCloseSafe(texture);
    for (MdlSoundRecord& sound : m_sounds)
        HandleCloseSafe(sound.m_sound);
    MdlInstanceDestroyParts(this);
    HandleCloseSafe(m_grModel);
    HandleCloseSafe(m_overlayModel);
    ImpostorRemove(m_impostorId);
    m_impostorId = 0;
    ModelObjectRelease(m_geom, false);
    ModelObjectRelease(m_skel, false);
    ASSERT(s_instanceCount);
    // This instance is counted until here, so children destroyed above cannot bring the count to
    // zero early. The purge comes before MdlTexDestroy because deleting geometries still frees
    // their material sets.
    if (!--s_instanceCount && !ModelGetKeepUnused()) {
        ModelObjectsPurgeAll();
        if (MdlTexIsInitialized())
            MdlTexDestroy();
    }
}

namespace {

// The part of the build that this module does itself: the attach slots,
// and whether the model data is present.
void ModelBuildBasics(CModel* model)
{
    const CModelSkel* skel = model->m_skel;
    model->m_actionPoints.resize(skel->m_actionPoints.size());
    const float inf = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < skel->m_actionPoints.size(); ++i) {
        MdlAttachSlot& slot = model->m_actionPoints[i];
        slot = MdlAttachSlot{{inf, inf, inf}, {0, 0, 0}, 1, skel->m_actionPoints[i].m_key, nullptr};
    }
    if (!model->m_geom)
        return;
    MdlInstanceBuild(model);
    // Distant models may draw as pictures once the device can render them.
    if (!(model->m_flags & MODEL_FLAG_NO_IMPOSTOR) &&
        (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) && ImpostorsEnabled()) {
        model->m_impostorId = ImpostorCreate(model->m_geom, model->m_skel, model->m_position,
                                             model->m_forward, model->m_up, MODEL_IMPOSTOR_ANGLES,
                                             model->m_flags & MODEL_FLAG_IMPOSTOR_CREATE);
        model->m_flags |= MODEL_FLAG_IMPOSTOR;
    }
}

// The instance's own handles of the given override textures (none: all).
void ModelTakeTextures(CModel* model, const HGrTexture* textures)
{
    if (!textures)
        return;
    for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        if (textures[i])
            model->m_blitTextures[i] = HandleDuplicate(textures[i]);
    }
}

} // namespace

HModel ModelLoad(const char16_t* fileName, const float position[3], uint32_t flags,
                 const HGrTexture* textures)
{
    ASSERT_MSG(fileName, "fileName");
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    HFile file = nullptr;
    MdlLoadFile(fileName, &geom, &skel, &file);
    CModel* model = new CModel(skel, geom, flags, position);
    // The overrides are taken before the build so that they are in place when it runs. The file
    // handle stays open until the build is done.
    ModelTakeTextures(model, textures);
    ModelBuildBasics(model);
    HandleCloseSafe(file);
    return HandleCreate<HModel>(model, "HModel", HANDLE_KEY_MODEL);
}

HModel ModelLoadDefault(const char16_t* fileName, const float position[3])
{
    return ModelLoad(fileName, position, 0, nullptr);
}

HModel ModelCreateFromObjects(CModelSkel* skel, CModelGeom* geom, uint32_t flags,
                              const float position[3])
{
    CModel* model = new CModel(skel, geom, flags, position);
    ModelBuildBasics(model);
    return HandleCreate<HModel>(model, "HModel", HANDLE_KEY_MODEL);
}

// ---------------------------------------------------------------------------
// Composite models: a private skeleton filled with combined pieces

HModel ModelCreateComposite(const char16_t* skelFileName, const float position[3],
                            uint32_t flags, const HGrTexture* textures)
{
    ASSERT_MSG(skelFileName, "skelFileName");
    // ModelSetGeometries builds the instance anew each time, and without this flag each build
    // could create a further impostor and lose the id of the last.
    flags |= MODEL_FLAG_NO_IMPOSTOR;
    CModelSkel* shared = nullptr;
    MdlLoadFile(skelFileName, nullptr, &shared, nullptr);
    // The copy and the unnamed geometry belong to this model alone, so ModelSetGeometries can
    // empty and refill them without touching other instances.
    CModelSkel* skel = MdlSkelCreateCopy(shared);
    CModelGeom* geom = new CModelGeom(u"");
    CModel* model = new CModel(skel, geom, flags, position);
    ModelTakeTextures(model, textures);
    ModelBuildBasics(model);
    return HandleCreate<HModel>(model, "HModel", HANDLE_KEY_MODEL);
}

// Replaces all the pieces of a composite model. It lets go of what the last build made, empties
// the private skeleton and geometry, loads the pieces, combines them if all are usable, builds the
// instance again and puts linked children back on their points. out gets one word per piece and
// may be null.
void ModelSetGeometries(HModel handle, unsigned geomCount, const char16_t* const* geomFileNames,
                        uint32_t* out)
{
    ASSERT_MSG(geomCount, "geomCount");
    ASSERT_MSG(geomFileNames, "geomFileNames");
    CModel* model = ModelResolve(handle, "iModel");
    CModelSkel* skel = model->m_skel;
    CModelGeom* geom = model->m_geom;
    ASSERT_MSG((skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !skel->IsValid(),
               "(m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || "
               "!m_skel->IsValid()");
    ASSERT_MSG(skel->m_parent, "m_parent");
    std::vector<uint32_t> words;
    // The loop below and the combining step write through out, so a caller that wants no results
    // gets a local array.
    if (!out) {
        words.resize(geomCount);
        out = words.data();
    }

    // What the last build made goes.
    for (MdlMtlSet** set : {&model->m_materialSet, &model->m_translucentSet}) {
        // The sets must be back before FreeContents runs on the geometry, which frees them and
        // asserts that they have no users.
        if (*set)
            MdlTexReleaseMaterialSet(geom, *set);
        *set = nullptr;
    }
    MdlInstanceDestroyParts(model);
    HandleCloseSafe(model->m_grModel);
    HandleCloseSafe(model->m_overlayModel);
    model->m_grModel = nullptr;
    model->m_overlayModel = nullptr;
    // The links are kept aside here, because the build makes new slots without any.
    std::vector<MdlAttachSlot> oldSlots = std::move(model->m_actionPoints);
    model->m_actionPoints.clear();
    // Deformer entries name geo-anims of the old bone numbering.
    model->m_deformers.clear();
    model->m_pose.clear();

    MdlSkelResetCopy(skel);
    geom->FreeContents();
    geom->m_geometryFlags = 0;
    geom->m_modelSignature = geom->m_visSignature = geom->m_headerFlags = 0;
    geom->m_lightCount = geom->m_geoCount = geom->m_cloudCount = geom->m_emitterCount = 0;
    geom->m_collisionCount = 0;
    geom->m_anim = MdlGeomAnim();

    if (model->m_renderFlags & MODEL_RENDER_FADING)
        model->m_flags &= ~MODEL_FLAG_READY_CHECKED;
    model->m_renderFlags =
        (model->m_renderFlags & ~(0x2u | 0x4u | 0x10000000u | 0x20000000u | 0x40000000u)) | 0x1u;
    if (model->m_flags & MODEL_FLAG_NO_DEFAULT_BLITS)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_COMBINE;

    std::vector<CModelGeom*> pieces(geomCount, nullptr);
    // Combining needs a valid skeleton, a complete and valid lineage, and something to draw in
    // each piece. A single failure skips it for all, and the model is then built from the empty
    // geometry.
    bool complete = skel->IsValid();
    for (CModelSkel* kin : skel->m_lineage)
        complete = complete && kin && kin->IsValid();
    for (unsigned i = 0; i < geomCount; ++i) {
        MdlLoadFile(geomFileNames[i], &pieces[i], nullptr, nullptr);
        // Holds the piece until the combining is over. All pieces are loaded even after one has
        // failed, and each gets a zero in out, so an incomplete call reports zeros only.
        ModelObjectAddRef(pieces[i]);
        const MdlGeomRecords* r = MdlGeomGetRecords(pieces[i]);
        const bool components = r && (!r->m_geosets.empty() || pieces[i]->m_cloudCount ||
                                      r->m_clothCount || r->m_lightningCount || r->m_streakCount);
        complete = complete && components;
        out[i] = 0;
    }
    if (complete)
        MdlCombineGeometry(geom, geomCount, pieces.data(), skel, model->m_blitTextures, out);
    // Pieces without other users go to the unused list, so a call soon after with the same names
    // finds them still loaded.
    for (CModelGeom* piece : pieces)
        ModelObjectRelease(piece, false);

    ModelBuildBasics(model);
    ModelSetSortInternal(model, 1);
    // Things linked to an action point stay on the point of the same key.
    for (MdlAttachSlot& old : oldSlots) {
        if (!old.m_links)
            continue;
        MdlAttachSlot* slot = nullptr;
        for (MdlAttachSlot& candidate : model->m_actionPoints) {
            // A point that already has links is passed over, so equal keys pair off one to one.
            // With two linked old points of key 5 and one new one, the first keeps its children
            // and those of the second are let go.
            if (candidate.m_key == old.m_key && !candidate.m_links) {
                slot = &candidate;
                break;
            }
        }
        if (slot) {
            slot->m_links = old.m_links;
            slot->m_visible = 1;
            continue;
        }
        for (CModel* child : *old.m_links) {
            child->m_parent = nullptr;
            child->DecRef();
        }
        delete old.m_links;
    }
    model->m_visibilityBits = 0xFFFFFFFFu;
    model->m_flags |= MODEL_FLAG_DIRTY;
    // New parts know nothing of a changed alpha, so any value but 255 also marks the colour as
    // changed.
    if (model->m_currentAlpha != 255)
        model->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_COLOR_CHANGED;
}

void ModelSetGeometryIds(HModel model, unsigned geomCount, const uint32_t* geomFileIds,
                         uint32_t* out)
{
    ASSERT_MSG(geomFileIds, "geomFileIds");
    // Sized once and never grown, so the pointers into the names stay valid through the call.
    std::vector<std::array<char16_t, FILE_ID_NAME_CHARS>> names(geomCount);
    std::vector<const char16_t*> pointers(geomCount);
    for (unsigned i = 0; i < geomCount; ++i) {
        FileIdToName(geomFileIds[i], names[i].data());
        pointers[i] = names[i].data();
    }
    ModelSetGeometries(model, geomCount, pointers.data(), out);
}
