// Graphics materials from a model file's materials: layered materials become
// layer materials of the graphics layer, binary materials open their
// compiled material file; the global lighting mode changes the operations of
// lit layers.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlint.h"

namespace {

// Read whenever a material is created. Change it through ModelSetLightingMode, so that sets built
// under the other mode are flushed from the cache.
bool s_lightingMode = false;

// Texture flags of a lit layer, and what the lighting mode makes of them.
const uint32_t MDLMTL_LIT_LAYER = 0x22;
const uint32_t MDLMTL_LIT_FLAG = 0x02;
const uint32_t MDLMTL_LIGHTING_FLAG = 0x04;
const uint32_t MDLMTL_LIGHTING_MATERIAL = 0x2000;
const uint32_t MDLMTL_NO_LIGHTING_FILE = 0x4000;
// Material flags that materials from files do not take.
const uint32_t MDLMTL_FILE_REFUSED_FLAGS = 0x718418;
const uint32_t MDLMTL_EXTRA_LAYER_FLAGS = 0x10;
const unsigned MDLMTL_SORT_LATE = 11;

// A name is absolute when it starts with a slash or has a colon as its second character, as in
// "c:\a". An empty name counts as relative, and testing name[0] first keeps the colon test from
// reading past its terminator.
bool MdlMtlIsRelative(const char16_t* name)
{
    if (name[0] == u'\\' || name[0] == u'/')
        return false;
    return !(name[0] && name[1] == u':');
}

} // namespace

void MdlMtlPickLayers(const CModelGeom* geom, const MdlLayeredMaterial& record,
                      const HGrTexture* blitTextures, MdlMtlLayers* out)
{
    // The count must stay below the maximum, not merely reach it: MdlTexCreateExtraLayerMaterial
    // writes one more layer at index m_count.
    ASSERT_MSG(record.m_layerCount < MDL_MAX_MATERIAL_LAYERS,
               "layerCount < MDLEXP_MAX_MTL_SHADERS");
    out->m_count = record.m_layerCount;
    // Once an instance build has bound the file to its skeleton, layers
    // carry their texture-transform slots.
    const MdlGeomRecords* bound =
        geom->m_records && geom->m_records->m_bound ? geom->m_records : nullptr;
    for (unsigned i = 0; i < record.m_layerCount; ++i) {
        // The index counts through the layers of the whole geometry, and the bound arrays use the
        // same numbering. A record with first layer 4 and 2 layers reads entries 4 and 5 and fills
        // output places 0 and 1.
        const unsigned at = record.m_firstLayer + i;
        const MdlLayer& layer = geom->m_layers[at];
        out->m_textures[i] =
            MdlTexPickLayerTexture(geom, blitTextures, layer.m_texture, layer.m_blit);
        out->m_ops[i] = layer.m_op;
        out->m_flags[i] = bound ? bound->m_layerFlags[at] : layer.m_flags;
        out->m_coords[i] = bound ? bound->m_layerCoords[at] : layer.m_value;
        out->m_transforms[i] = bound ? bound->m_layerTransforms[at] : 0;
    }
}

// Setting the mode already in force keeps the cached sets; a real change flushes them, so that
// later requests build materials with the new operations.
void ModelSetLightingMode(bool mode)
{
    // Cached sets were built under the old mode.
    if (mode != s_lightingMode)
        MdlTexFlushMaterialSets();
    s_lightingMode = mode;
}

bool ModelGetLightingMode()
{
    return s_lightingMode;
}

// Yields one of two sort orders, 15 or 11. Kind 11 gives 15 whatever the operation; for other
// kinds the first operation decides, so kind 0 gives 15 with operation 1 and 11 with operation 0.
unsigned MdlTexSortOrder(unsigned kind, unsigned firstOp)
{
    if (kind == MDLMTL_SORT_LATE || firstOp == 1 || firstOp == 2 || firstOp == 7 || firstOp == 8)
        return 15;
    return MDLMTL_SORT_LATE;
}

// In the lighting mode the texture flags are rewritten in a local copy, so the caller's array
// stays as it was and can be used for another construction. Null texture flags go through as null,
// and the material flag is then not added either.
HGrMaterial MdlTexCreateMaterial(unsigned layerCount, const HGrTexture* textures,
                                 const unsigned* ops, const uint32_t* texFlags, const int* coords,
                                 const int* transforms, uint32_t materialFlags, unsigned sortOrder)
{
    ASSERT_MSG(layerCount <= MDL_MAX_MATERIAL_LAYERS, "layerCount");
    uint32_t flags[MDL_MAX_MATERIAL_LAYERS];
    const uint32_t* useFlags = texFlags;
    if (s_lightingMode && texFlags) {
        for (unsigned i = 0; i < layerCount; ++i) {
            flags[i] = texFlags[i];
            // Both bits of the lit mask must be set. Flags 0x22 become 0x24, while a layer with
            // only 0x20 keeps its flags.
            if ((flags[i] & MDLMTL_LIT_LAYER) == MDLMTL_LIT_LAYER)
                flags[i] = (flags[i] & ~MDLMTL_LIT_FLAG) | MDLMTL_LIGHTING_FLAG;
        }
        useFlags = flags;
        // Added for the whole material even when none of its layers is lit.
        materialFlags |= MDLMTL_LIGHTING_MATERIAL;
    }
    return GrMaterialCreate(layerCount, textures, ops, useFlags, coords, transforms, materialFlags,
                            sortOrder);
}

// Key 0 skips the effect step, the one place that uses the result flags, so the local value can be
// dropped.
HGrMaterial MdlTexCreateLayeredMaterial(const CModelGeom* geom, const MdlLayeredMaterial& record,
                                        const HGrTexture* blitTextures, uint32_t setFlags)
{
    uint32_t resultFlags = 0;
    return MdlTexCreateLayeredMaterialKeyed(geom, record, 0, blitTextures, setFlags, &resultFlags);
}

// Picks the record's layers, appends those of the effect key, then tries the program construction
// before the plain one. The result flags are passed on only when effect layers are appended, so
// the caller must set a starting value.
HGrMaterial MdlTexCreateLayeredMaterialKeyed(const CModelGeom* geom,
                                             const MdlLayeredMaterial& record, uint32_t key,
                                             const HGrTexture* blitTextures, uint32_t setFlags,
                                             uint32_t* resultFlags)
{
    MdlMtlLayers layers;
    MdlMtlPickLayers(geom, record, blitTextures, &layers);
    // Effect layers go on materials that are not drawn late or additive.
    uint32_t effectFlags = 0;
    if (key && record.m_shader != MDLMTL_SORT_LATE && (!layers.m_count || layers.m_ops[0] != 3)) {
        const MatEffectTable* table = MdlTexGetEffectTable(geom);
        const uint8_t* entry = nullptr;
        const int base = geom->m_records ? int(geom->m_records->m_texAnimCount) : 0;
        if (!MdlTexAppendEffectLayers(table, key, &layers, base, resultFlags, &entry)) {
            // An unknown key gives the error material instead of a null handle. It is duplicated
            // so that the caller can close its handle like that of a newly created material.
            LogMsg(2, "no effect found for 0x%x", unsigned(key));
            return HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
        }
        // The entry's first two bytes form a 16-bit value, low byte first: bytes 0x01, 0x02 give
        // 0x0201. The fixed multi-pass form reads bit 0 as its glow switch; the plain material
        // below does not use the value.
        effectFlags = entry ? (uint32_t(entry[0]) | uint32_t(entry[1]) << 8) : 0;
    }
    // A material with a pixel program takes the program construction when
    // the device can draw it.
    if (record.m_pixelShader == 1 || record.m_pixelShader == 2) {
        // A null result is not an error here: control drops to the plain layer material below,
        // built from the same layers, effect layers included.
        if (HGrMaterial material = MdlTexCreateProgramMaterial(layers, setFlags | record.m_word,
                                                               record.m_shader, effectFlags, false))
            return material;
    } else {
        ASSERT_MSG(!record.m_pixelShader,
                   "No valid case for switch variable 'mtlData->pixelShaderId'");
    }
    HGrMaterial material = MdlTexCreateMaterial(
        layers.m_count, layers.m_textures, layers.m_ops, layers.m_flags, layers.m_coords,
        layers.m_transforms, setFlags | record.m_word, record.m_shader);
    ASSERT_MSG(material, "material");
    return material;
}

// Builds the record's layers with a clear texture layer on top. The record's own material word is
// left out, so the flags come from the set and the extra-layer bit alone.
HGrMaterial MdlTexCreateExtraLayerMaterial(const CModelGeom* geom,
                                           const MdlLayeredMaterial& record,
                                           const HGrTexture* blitTextures, uint32_t setFlags)
{
    MdlMtlLayers layers;
    MdlMtlPickLayers(geom, record, blitTextures, &layers);
    const uint32_t flags = setFlags | MDLMTL_EXTRA_LAYER_FLAGS;
    // Taken before the count grows, so n is both the index of the added layer and the number of
    // layers the record itself had.
    const unsigned n = layers.m_count;
    layers.m_textures[n] = MdlTexGetBuiltin(MDL_TEX_CLEAR);
    layers.m_ops[n] = 1;
    layers.m_flags[n] = 0;
    layers.m_coords[n] = -1;
    layers.m_transforms[n] = 0;
    ++layers.m_count;
    if (record.m_pixelShader == 1 || record.m_pixelShader == 2) {
        if (HGrMaterial material =
                MdlTexCreateProgramMaterial(layers, flags, record.m_shader, 0, false))
            return material;
    } else {
        ASSERT_MSG(!record.m_pixelShader,
                   "No valid case for switch variable 'mtlData->pixelShaderId'");
    }
    // When the record's first operation is 0, the fallback is a single white layer that keeps that
    // layer's operation, flags, coordinates and transform. Otherwise the full list with the added
    // layer is used.
    if (n && layers.m_ops[0] == 0) {
        HGrTexture white = MdlTexGetBuiltin(MDL_TEX_WHITE);
        return MdlTexCreateMaterial(1, &white, layers.m_ops, layers.m_flags, layers.m_coords,
                                    layers.m_transforms, flags, 0);
    }
    return MdlTexCreateMaterial(layers.m_count, layers.m_textures, layers.m_ops, layers.m_flags,
                                layers.m_coords, layers.m_transforms, flags, 0);
}

HGrMaterial MdlTexCreateFileMaterial(const char16_t* modelFileName, const char16_t* materialName,
                                     unsigned textureCount, const HGrTexture* textures,
                                     unsigned transformCount, const int* transforms,
                                     uint32_t flags)
{
    char16_t path[MAX_PATH];
    // The name as given is the default path. It stays, with its case, when there is no model name,
    // the model name has a file id, the model has no folder or the material name is absolute.
    StrCopy(path, materialName, MAX_PATH);
    if (modelFileName && !FileIdFromName(modelFileName)) {
        char16_t folder[MAX_PATH];
        PathGetDir(folder, modelFileName, MAX_PATH);
        if (folder[0] && MdlMtlIsRelative(materialName)) {
            // A relative name is looked up beside the model, and the joined path is lowered as a
            // whole, folder included.
            PathAddFilename(path, folder, materialName, MAX_PATH);
            StrLower(path, MAX_PATH);
        }
    }
    if (!s_lightingMode)
        flags |= MDLMTL_NO_LIGHTING_FILE;
    // The material word comes from the model file: bits a material file
    // cannot carry are dropped rather than handed to the graphics layer.
    if (flags & MDLMTL_FILE_REFUSED_FLAGS) {
        // Logged before the mask is applied, so that the message shows the full word. The
        // no-lighting bit 0x4000 is outside the mask and survives: 0x4011 loses 0x10 and goes on
        // as 0x4001.
        LOG_AT_W(2, u"Model: material word 0x%x of '%s' drops 0x%x", unsigned(flags), path,
                 unsigned(flags & MDLMTL_FILE_REFUSED_FLAGS));
        flags &= ~MDLMTL_FILE_REFUSED_FLAGS;
    }
    return GrMaterialCreateFromFile(path, textureCount, textures, transformCount, transforms,
                                    flags);
}

// Resolves the record's run of texture slots, then opens the material file it names by index. The
// record's word joins the set flags here, and MdlTexCreateFileMaterial drops the bits that files
// do not take.
HGrMaterial MdlTexCreateBinaryMaterial(const CModelGeom* geom, const MdlBinaryMaterial& record,
                                       const HGrTexture* blitTextures, uint32_t setFlags)
{
    HGrTexture textures[256];
    for (unsigned i = 0; i < record.m_slotCount; ++i) {
        const MdlTextureSlot& slot = geom->m_textureSlots[record.m_firstSlot + i];
        textures[i] = MdlTexPickLayerTexture(geom, blitTextures, slot.m_texture, slot.m_blit);
    }
    const char16_t* modelName = geom->m_name.c_str();
    // Content from the archive names only archive files.
    if (record.m_fileIndex >= geom->m_materialFileNames.Count() ||
        (FileIdFromName(modelName) &&
         !FileIdFromName(geom->m_materialFileNames.m_strings[record.m_fileIndex].c_str()))) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Model: material file refused in '%s'", FileGetDisplayName(modelName, display));
        return HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
    }
    HGrMaterial material = MdlTexCreateFileMaterial(
        modelName, geom->m_materialFileNames.m_strings[record.m_fileIndex].c_str(),
        record.m_slotCount, textures, 0, nullptr, record.m_word | setFlags);
    ASSERT_MSG(material, "material");
    return material;
}
