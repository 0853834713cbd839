// Material sets: the graphics materials of every material of one model file,
// built for one effect key, one set of blit textures and one set of creation
// flags, shared by the instances that ask for the same and kept ten seconds
// of model time after their last user goes.
#include "base/rtl/rtllog.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexint.h"
#include "engine/model/mdldiag.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <cstring>
#include <list>

namespace {

// Sets nobody uses, oldest release first.
std::list<MdlMtlSet*> s_freeSets;
// Model time in units of 10 microseconds.
int32_t s_modelTime = 0;
// Depth of nested snapshot passes. While it is above zero, MdlMtlCreationFlags leaves out bit 0x2,
// so a set asked for during a pass does not match one made with that bit.
int s_snapshotCount = 0;

// Model time a released set is kept for.
const int32_t MDLMTL_SET_KEEP = 1000000;

// Blit textures match when they draw the same pixels: instances hold their
// own handles over one texture.
bool MdlMtlSameBlits(const HGrTexture* a, const HGrTexture* b)
{
    for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        if (!a[i] != !b[i])
            return false;
        // Different handles may still stand for one texture, so the data pointers decide. The null
        // test above has settled that both slots are filled or both empty, and two empty slots
        // count as equal.
        if (a[i] && a[i] != b[i] &&
            IGrTextureFromHandle(a[i])->m_data != IGrTextureFromHandle(b[i])->m_data)
            return false;
    }
    return true;
}

// Turns the instance bits that change how materials are made into creation flags, which are part
// of what MdlTexAcquireMaterialSet matches on. Instance flags 0xC0 give 0x1102 outside a snapshot
// pass (0x2, 0x1000 and 0x100) and 0x1100 within one.
uint32_t MdlMtlCreationFlags(uint32_t instanceFlags)
{
    uint32_t flags = 0;
    if (!(instanceFlags & 0x20) && !s_snapshotCount)
        flags |= 0x2;
    if (instanceFlags & 0x40)
        flags |= 0x1000;
    if (instanceFlags & 0x80)
        flags |= 0x100;
    if (instanceFlags & 0x100)
        flags |= 0x800;
    return flags;
}

// Ends a set without users: closes the handles it owns and takes it off its lists before deleting
// it. The callers that free the front entry until a list is empty rely on that removal to come to
// an end.
void MdlMtlFreeSet(MdlMtlSet* set)
{
    ASSERT_MSG(!set->m_refCount, "!refCount");
    for (HGrMaterial material : set->m_materials)
        HandleCloseSafe(material);
    for (HGrTexture texture : set->m_blits)
        HandleCloseSafe(texture);
    // Only a set marked free is on the free list; for any other the search would give the end
    // iterator, which must not be erased.
    if (set->m_free)
        s_freeSets.erase(std::find(s_freeSets.begin(), s_freeSets.end(), set));
    std::vector<MdlMtlSet*>& list = set->m_geom->m_materialSets;
    list.erase(std::find(list.begin(), list.end(), set));
    delete set;
}

// Makes one layered material for the key. The set owns the returned handle and closes it in
// MdlMtlFreeSet, so the built-in material is handed out as a duplicate. Keys without a case of
// their own go on as a number to the keyed call, the only one that is given resultFlags.
HGrMaterial MdlMtlBuildLayered(const CModelGeom* geom, const MdlLayeredMaterial& record,
                               int32_t key, const HGrTexture* blits, uint32_t flags,
                               uint32_t* resultFlags)
{
    switch (key) {
        case MDL_MTLSET_KEY_PLAIN:
            return MdlTexCreateLayeredMaterial(geom, record, blits, flags);
        case MDL_MTLSET_KEY_TRANSLUCENT:
            return MdlTexCreateTranslucentLayeredMaterial(geom, record, blits, flags);
        case MDL_MTLSET_KEY_EXTRA_LAYER:
            return MdlTexCreateExtraLayerMaterial(geom, record, blits, flags);
        case MDL_MTLSET_KEY_DIAGNOSTIC_PLAIN:
            return HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_PLAIN));
        case MDL_MTLSET_KEY_DIAGNOSTIC_MIP:
            return MdlDiagCreateMipMaterial(geom, record, flags);
        default:
            return MdlTexCreateLayeredMaterialKeyed(geom, record, uint32_t(key), blits, flags,
                                                    resultFlags);
    }
}

// Builds a set and links it to its file. Layered materials come first in m_materials and binary
// ones follow, with m_effectRecords running in parallel: after 3 layered records, binary record 0
// is entry 3 of both.
MdlMtlSet* MdlMtlBuildSet(CModelGeom* geom, int32_t key, const HGrTexture* blits,
                          uint32_t creationFlags)
{
    auto* set = new MdlMtlSet;
    set->m_geom = geom;
    set->m_key = key;
    for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        set->m_blits[i] = blits[i] ? GrTextureDuplicate(blits[i]) : nullptr;
    set->m_creationFlags = creationFlags;
    if (key == MDL_MTLSET_KEY_DIAGNOSTIC_MIP)
        MdlDiagLoadMipTextures(geom);
    for (const MdlLayeredMaterial& record : geom->m_layeredMaterials) {
        HGrMaterial material =
            MdlMtlBuildLayered(geom, record, key, blits, creationFlags, &set->m_resultFlags);
        ASSERT_MSG(material, "newMtls->mtls[i]");
        set->m_materials.push_back(material);
        set->m_effectRecords.push_back(nullptr);
    }
    // Binary materials take the record of the set's key from the effect
    // table, the translucent and extra-layer keys included (the effect file
    // carries their replacements too); without an effect table they draw
    // their plain form.
    const bool effectKey = key != MDL_MTLSET_KEY_PLAIN && key != MDL_MTLSET_KEY_DIAGNOSTIC_PLAIN &&
                           key != MDL_MTLSET_KEY_DIAGNOSTIC_MIP;
    const MatEffectTable* table =
        effectKey && !geom->m_binaryMaterials.empty() ? MdlTexGetEffectTable(geom) : nullptr;
    // A table without a header counts as none, and the binary materials below then take their
    // plain form.
    if (table && table->m_header)
        set->m_effectTable = table;
    for (const MdlBinaryMaterial& record : geom->m_binaryMaterials) {
        const uint8_t* entry = nullptr;
        HGrMaterial material;
        if (key == MDL_MTLSET_KEY_DIAGNOSTIC_PLAIN)
            material = HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_PLAIN));
        else if (set->m_effectTable && record.m_fileIndex < geom->m_materialFileNames.Count())
            material = MdlTexCreateEffectBinaryMaterial(geom, record, blits, creationFlags,
                                                        uint32_t(key), &entry);
        else
            material = MdlTexCreateBinaryMaterial(geom, record, blits, creationFlags);
        set->m_materials.push_back(material);
        set->m_effectRecords.push_back(entry);
    }
    // MdlMtlPutInSlot passes this flag on to the instance that takes the set.
    if (key == MDL_MTLSET_KEY_TRANSLUCENT)
        set->m_resultFlags |= MODEL_FLAG_COLOR_CHANGED;
    geom->m_materialSets.push_back(set);
    return set;
}

// Hands the caller's reference on the set over to the slot. The old set's result flags are cleared
// before the new ones are added, so a flag that both sets carry stays on.
void MdlMtlPutInSlot(MdlMtlSet** slot, MdlMtlSet* set, uint32_t* instanceFlags)
{
    if (*slot) {
        *instanceFlags &= ~(*slot)->m_resultFlags;
        MdlTexReleaseMaterialSet((*slot)->m_geom, *slot);
    }
    *instanceFlags |= set->m_resultFlags;
    *slot = set;
}

} // namespace

void MdlTexAcquireMaterialSet(CModelGeom* geom, int32_t key, const HGrTexture* blitTextures,
                              MdlMtlSet** slot, uint32_t* instanceFlags)
{
    ASSERT_MSG(blitTextures, "blitTexs");
    if (!MdlTexIsInitialized())
        MdlTexInitialize();
    const uint32_t creationFlags = MdlMtlCreationFlags(*instanceFlags);
    for (MdlMtlSet* set : geom->m_materialSets) {
        if (set->m_key != key || set->m_creationFlags != creationFlags ||
            !MdlMtlSameBlits(set->m_blits, blitTextures))
            continue;
        // An unused set has to leave the free list before it is used again, or trimming would free
        // it under its new user.
        if (!set->m_refCount) {
            s_freeSets.erase(std::find(s_freeSets.begin(), s_freeSets.end(), set));
            set->m_free = false;
        }
        // Counted before the slot lets go of its old set: if that is this same set, its count goes
        // 1, 2, 1 and it never becomes free. The release also reorders the vector this loop walks,
        // so the loop must end here.
        ++set->m_refCount;
        MdlMtlPutInSlot(slot, set, instanceFlags);
        return;
    }
    MdlMtlPutInSlot(slot, MdlMtlBuildSet(geom, key, blitTextures, creationFlags), instanceFlags);
}

void MdlTexReleaseMaterialSet(CModelGeom* geom, MdlMtlSet* set)
{
    ASSERT_MSG(set->m_refCount, "mtl->refCount");
    std::vector<MdlMtlSet*>& list = geom->m_materialSets;
    auto at = std::find(list.begin(), list.end(), set);
    ASSERT_MSG(at != list.end(), "m_lMtls.IsLinked(mtl)");
    // Each release moves the set to the back of the file's list, whether or not other users
    // remain.
    list.erase(at);
    list.push_back(set);
    if (--set->m_refCount)
        return;
    set->m_releaseStamp = s_modelTime;
    set->m_free = true;
    s_freeSets.push_back(set);
}

void MdlTexTrimMaterialSets(int32_t elapsed)
{
    // Added in 64 bits to catch the overflow: at 2147000000 an elapsed 1000000 gives 2148000000,
    // past INT32_MAX. The clock then restarts at 0 and all unused sets go, because their stamps
    // could lie far ahead of it and keep them much too long.
    const int64_t sum = int64_t(s_modelTime) + elapsed;
    if (sum < 0 || sum > INT32_MAX) {
        s_modelTime = 0;
        MdlTexFlushMaterialSets();
        return;
    }
    s_modelTime = int32_t(sum);
    // A set released at 500000 goes once the clock reaches 1500000. The front has been unused
    // longest, so the loop can stop at the first set that is too young.
    while (!s_freeSets.empty() &&
           s_modelTime - s_freeSets.front()->m_releaseStamp >= MDLMTL_SET_KEEP)
        MdlMtlFreeSet(s_freeSets.front());
}

void MdlTexFlushMaterialSets()
{
    while (!s_freeSets.empty())
        MdlMtlFreeSet(s_freeSets.front());
}

// The file's list holds used and unused sets alike, so every user must have released its set
// before this call; MdlMtlFreeSet asserts it.
void MdlTexFreeFileMaterialSets(CModelGeom* geom)
{
    while (!geom->m_materialSets.empty())
        MdlMtlFreeSet(geom->m_materialSets.front());
}

// Passes may nest: each begin needs its own end, and only the outermost end brings the normal
// creation flags back.
void ModelSetSnapshotPass(bool begin)
{
    if (begin) {
        ++s_snapshotCount;
    } else {
        ASSERT_MSG(s_snapshotCount > 0, "snapshot count");
        --s_snapshotCount;
    }
}

bool MdlTexIsSnapshotPass()
{
    return s_snapshotCount != 0;
}
