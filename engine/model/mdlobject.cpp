// Shared model objects: every model file yields at most one geometry and one
// skeleton object, shared by all its instances. An object whose last user
// goes is kept for a second on the unused list, so that a model dropped and
// made again at once is not read again; the instances are made here too.
#include "engine/model/mdlint.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TList<CModelFile> s_unused(LINK_OFFSET(CModelFile, m_unusedLink));
unsigned s_instanceCount;

} // namespace

CModelFile::CModelFile(uint32_t type, const char16_t* name) : m_type(type), m_name(name)
{
    m_nameHash = StrHashI(name);
}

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

CModelSkel::~CModelSkel()
{
    FreeContents();
    if (m_parent)
        ModelObjectRelease(m_parent, false);
}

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
    m_collisionLayers.clear();
    m_anim = MdlGeomAnim();
}

void ModelObjectAddRef(CModelFile* object)
{
    ASSERT_MSG(object, "node");
    if (object->m_unusedLink.IsLinked())
        object->m_unusedLink.Unlink();
    ++object->m_instanceCount;
}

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
        if (int32_t(now - oldest->m_expiry) <= 0)
            break;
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

void ModelTimesToUnits(void* values, unsigned count)
{
    uint8_t* bytes = static_cast<uint8_t*>(values);
    for (unsigned i = 0; i < count; ++i) {
        float seconds;
        std::memcpy(&seconds, bytes + i * 4, 4);
        const double units = std::trunc(double(seconds) * 100000.0);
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
    ModelObjectAddRef(m_geom);
    ModelObjectAddRef(m_skel);
    std::memcpy(m_position, position, sizeof(m_position));
    m_impostorDistanceSq = std::numeric_limits<float>::infinity();
    if (!(flags & MODEL_FLAG_NO_IMPOSTOR) && (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        m_impostorDistanceSq = skel->m_impostorDistance * skel->m_impostorDistance;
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
    for (MdlAttachSlot& slot : m_actionPoints) {
        if (!slot.m_links)
            continue;
        for (CModel* child : *slot.m_links) {
            child->m_parent = nullptr;
            child->DecRef();
        }
        delete slot.m_links;
    }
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
    ModelObjectRelease(m_geom, false);
    ModelObjectRelease(m_skel, false);
    ASSERT(s_instanceCount);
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
    if (textures) {
        for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
            if (textures[i])
                model->m_blitTextures[i] = HandleDuplicate(textures[i]);
        }
    }
    ModelBuildBasics(model);
    HandleCloseSafe(file);
    return HandleCreate<HModel>(model, "HModel", HANDLE_KEY_MODEL);
}

HModel ModelLoadDefault(const char16_t* fileName, const float position[3])
{
    return ModelLoad(fileName, position, 0, nullptr);
}
