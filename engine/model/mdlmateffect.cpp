// Model effects: the up to four material effect ids an instance wears, kept
// in descending order and read as one effect key, which selects the
// instance's material set; adding or removing an id rebuilds the materials
// and applies the effect's fixed constants.
#include "engine/model/mdlint.h"

#include "engine/gr/grmaterial.h"

#include "base/rtl/rtllog.h"

#include <cstring>
#include <string>

namespace {

// Re-binds the instance's materials for its current key.
void MdlFxRefresh(CModel* model, bool added)
{
    CModelGeom* geom = model->m_geom;
    // MdlTexAcquireMaterialSet gets m_flags by address and the tint and projection tests below
    // read that field, so this call has to come first.
    MdlTexAcquireMaterialSet(geom, MdlTexEffectKey(model), model->m_blitTextures,
                             &model->m_materialSet, &model->m_flags);
    if (added && model->m_grModel) {
        if (model->m_flags & MODEL_FLAG_TINT) {
            const uint32_t colour = MdlInstanceColour(model);
            GrModelSetColor(model->m_grModel, colour);
        }
        if ((model->m_flags & MDL_SET_FLAG_PROJECTION) &&
            !(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)) {
            // The projection goes in the slot after the geometry's texture animations, or one
            // further when an identity transform is reserved: 3 animations give slot 3, or 4 with
            // the reserve.
            const MdlGeomRecords* r = geom->m_records;
            unsigned slot = r ? r->m_texAnimCount : 0;
            if (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
                ++slot;
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, 0.5f, 0.0f});
            GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, -0.5f, 1.0f});
            GrModelSetTextureTransform(model->m_grModel, slot);
        }
    }
    // The materials and the effect's fixed constants of the set in use.
    ModelApplyMaterialSet(model);
}

} // namespace

// Packs the ids lowest byte first, so 9, 5, 2, 0 give 0x00020509. As the ids stay sorted, the same
// ids give the same key in whatever order they were added.
int32_t MdlTexEffectKey(const CModel* model)
{
    uint32_t key = 0;
    for (unsigned i = 0; i < 4; ++i)
        key |= uint32_t(model->m_effectKey[i]) << (8 * i);
    return int32_t(key);
}

void MdlTexAddEffect(CModel* model, uint32_t id)
{
    ASSERT_MSG(id <= 255, "id<=255");
    if (!(model->m_flags & MODEL_FLAG_VALID))
        return;
    uint8_t* ids = model->m_effectKey;
    unsigned at = 0;
    while (at < 4 && ids[at] > id)
        ++at;
    // Nothing changes for an id already worn, or one lower than four ids already held. Id 0 also
    // ends here, since it matches an empty slot or runs past four used ones.
    if (at == 4 || ids[at] == id)
        return;
    // Opens a gap at the sorted place; the last id falls out when all four are used. Adding 8 to
    // 9, 7, 5, 2 leaves 9, 8, 7, 5.
    std::memmove(ids + at + 1, ids + at, 3 - at);
    ids[at] = uint8_t(id);
    MdlFxRefresh(model, true);
}

void MdlTexRemoveEffect(CModel* model, uint32_t id)
{
    ASSERT_MSG(id <= 255, "id<=255");
    if (!(model->m_flags & MODEL_FLAG_VALID))
        return;
    uint8_t* ids = model->m_effectKey;
    unsigned at = 0;
    while (at < 4 && ids[at] > id)
        ++at;
    // The search also stops at a lower id, so the match is checked here; 0 marks an empty slot and
    // cannot be removed.
    if (at == 4 || ids[at] != id || !id)
        return;
    // Closes the gap and empties the last slot, which would otherwise repeat its neighbour: 9, 7,
    // 5, 2 without 7 becomes 9, 5, 2, 0.
    std::memmove(ids + at, ids + at + 1, 3 - at);
    ids[3] = 0;
    MdlFxRefresh(model, false);
}

void ModelAddEffect(HModel model, uint32_t id)
{
    MdlTexAddEffect(ModelResolve(model, "model"), id);
}

void ModelRemoveEffect(HModel model, uint32_t id)
{
    MdlTexRemoveEffect(ModelResolve(model, "model"), id);
}

// Component i is also the submodel number. Its material index picks the effect record, and
// components with an index out of range or no record are skipped.
void MdlTexApplyEffectConstants(CModel* model, const MdlMtlSet* set)
{
    const MdlInstanceParts* parts = model->m_parts;
    if (!set || !parts || !model->m_grModel || !set->m_effectTable)
        return;
    std::vector<std::pair<std::string, std::array<float, 4>>> constants;
    for (size_t i = 0; i < parts->m_componentMaterials.size(); ++i) {
        const uint32_t index = parts->m_componentMaterials[i];
        if (index >= set->m_effectRecords.size() || !set->m_effectRecords[index])
            continue;
        constants.clear();
        MdlTexEffectConstants(set->m_effectRecords[index], set->m_effectTable, &constants);
        for (const auto& constant : constants)
            GrModelSetSubmodelConstant(model->m_grModel, unsigned(i),
                                       GrMatConstRegister(constant.first.c_str()),
                                       constant.second.data());
    }
}
