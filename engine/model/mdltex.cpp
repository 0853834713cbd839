// Model textures: the textures a model file's materials draw with (loaded
// once per file and shared), the six blit textures of each instance, and the
// module's built-in colour textures and materials.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlint.h"

#include <cstring>

namespace {

// Set once the built-in textures and materials exist. The two getters look at it and build
// everything on first use.
bool s_texInitialized = false;
HGrTexture s_builtinTextures[MDL_TEX_BUILTIN_COUNT] = {};
HGrMaterial s_builtinMaterials[MDL_MTL_BUILTIN_COUNT] = {};

// Indexed by MdlBuiltinTexture, so the order has to follow that enum.
const uint32_t MDLTEX_BUILTIN_COLORS[MDL_TEX_BUILTIN_COUNT] = {
    0x00000000u, 0xff300000u, 0xffffffffu, 0x60ff0000u,
    0x6000ff00u, 0x600000ffu, 0xffff0000u, 0xff00ff00u,
};

// Describes a material of a single layer: m_op and m_textureFlags belong to the layer,
// m_materialFlags to the material as a whole.
struct MdlTexBuiltinMaterialDef
{
    MdlBuiltinTexture m_texture;
    unsigned m_op;
    uint32_t m_textureFlags;
    uint32_t m_materialFlags;
};

// Indexed by MdlBuiltinMaterial, so a new row has to go where its enum value points.
const MdlTexBuiltinMaterialDef MDLTEX_BUILTIN_MATERIALS[MDL_MTL_BUILTIN_COUNT] = {
    {MDL_TEX_RED, 0, 0, 0x80},
    {MDL_TEX_GREEN, 0, 0, 0x80},
    {MDL_TEX_WHITE, 0, 0, 0x80},
    {MDL_TEX_WHITE, 0, 0x400000, 0x80},
    {MDL_TEX_WHITE, 0, 0x400062, 0x80},
    {MDL_TEX_RED60, 7, 0, 0x80},
    {MDL_TEX_GREEN60, 7, 0, 0x80},
    {MDL_TEX_BLUE60, 7, 0, 0x80},
    {MDL_TEX_WHITE, 7, 26, 0},
};

// Graphics format of DXT1 blocks.
const unsigned MDLTEX_FORMAT_DXT1 = 15;

// A neutral grey 4x4 DXT1 texture, one 8-byte block a level: both end
// colours mid grey (RGB 565 0x8410), every index 0.
const uint8_t MDLTEX_PLACEHOLDER_BLOCKS[3][8] = {
    {0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0},
    {0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0},
    {0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0},
};

// A name counts as relative unless it starts with a slash of either kind or with a drive such as
// "c:". The test of name[0] keeps an empty name from being read past its terminator.
bool MdlTexIsRelative(const char16_t* name)
{
    if (name[0] == u'\\' || name[0] == u'/')
        return false;
    return !(name[0] && name[1] == u':');
}

// Whether a texture name from a model file may be opened.
bool MdlTexNameAllowed(const char16_t* modelFileName, const char16_t* textureName)
{
    // Content from the archive names only archive files.
    if (FileIdFromName(modelFileName))
        return FileIdFromName(textureName) != 0;
    return true;
}

} // namespace

void MdlTexInitialize()
{
    ASSERT_MSG(!s_texInitialized, "!s_texInitialized");
    // Textures come first because the materials below are built from their handles.
    for (unsigned i = 0; i < MDL_TEX_BUILTIN_COUNT; ++i)
        s_builtinTextures[i] = GrBuildColorTextureEx(MDLTEX_BUILTIN_COLORS[i], 0);
    for (unsigned i = 0; i < MDL_MTL_BUILTIN_COUNT; ++i) {
        const MdlTexBuiltinMaterialDef& def = MDLTEX_BUILTIN_MATERIALS[i];
        HGrTexture texture = s_builtinTextures[def.m_texture];
        const unsigned op = def.m_op;
        const uint32_t flags = def.m_textureFlags;
        s_builtinMaterials[i] =
            GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, def.m_materialFlags, 0);
    }
    s_texInitialized = true;
}

void MdlTexDestroy()
{
    // Taken down in the reverse order of building: material sets first, then the built-in
    // materials, then the textures they draw with. Handles are nulled and the flag cleared, so a
    // later MdlTexInitialize can start afresh.
    MdlTexFlushMaterialSets();
    for (HGrMaterial& material : s_builtinMaterials) {
        HandleCloseSafe(material);
        material = nullptr;
    }
    for (HGrTexture& texture : s_builtinTextures) {
        HandleCloseSafe(texture);
        texture = nullptr;
    }
    MdlTexReleasePrograms();
    ModelEffectsShutdown();
    s_texInitialized = false;
}

bool MdlTexIsInitialized()
{
    return s_texInitialized;
}

HGrTexture MdlTexGetBuiltin(MdlBuiltinTexture which)
{
    ASSERT_MSG(which < MDL_TEX_BUILTIN_COUNT, "which");
    if (!s_texInitialized)
        MdlTexInitialize();
    // This is the module's own handle, not a duplicate: the caller must not close it, and it is
    // gone after MdlTexDestroy.
    return s_builtinTextures[which];
}

HGrMaterial MdlTexGetBuiltinMaterial(MdlBuiltinMaterial which)
{
    ASSERT_MSG(which < MDL_MTL_BUILTIN_COUNT, "which");
    if (!s_texInitialized)
        MdlTexInitialize();
    return s_builtinMaterials[which];
}

HGrTexture MdlTexCreatePlaceholderTexture(uint32_t textureFlags)
{
    void* levels[3];
    // The three levels are 4x4, 2x2 and 1x1, and DXT1 stores each of them as one whole 8-byte
    // block.
    for (unsigned i = 0; i < 3; ++i)
        levels[i] = const_cast<uint8_t*>(MDLTEX_PLACEHOLDER_BLOCKS[i]);
    // The ownership flag is masked out because the levels are static constant data, which the
    // texture must not take over and free.
    return GrTextureCreate(levels, MDLTEX_FORMAT_DXT1, {4, 4}, 3,
                           textureFlags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTexture MdlTexLoadTexture(const char16_t* modelFileName, const char16_t* textureName, bool cube,
                             uint32_t textureFlags)
{
    if (!MdlTexNameAllowed(modelFileName, textureName)) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Model: texture name refused in '%s'",
                FileGetDisplayName(modelFileName, display));
        // The caller still gets a texture to draw with, and the modification flag is passed on so
        // that it can be written to like the one asked for.
        return MdlTexCreatePlaceholderTexture(textureFlags & GR_TEXTURE_ENABLE_MODIFICATION);
    }
    char16_t path[MAX_PATH];
    StrCopy(path, textureName, MAX_PATH);
    // For a model outside the archive, a relative name is taken from the model's folder:
    // "bark.dds" named by "c:\art\tree.mdl" becomes "c:\art\bark.dds", in lower case. Archive
    // models keep the name as it stands, as do absolute names.
    if (!FileIdFromName(modelFileName)) {
        char16_t folder[MAX_PATH];
        PathGetDir(folder, modelFileName, MAX_PATH);
        if (folder[0] && MdlTexIsRelative(textureName)) {
            PathAddFilename(path, folder, textureName, MAX_PATH);
            StrLower(path, MAX_PATH);
        }
    }
    if (cube) {
        // A cube texture stands wherever a material layer takes a texture.
        return reinterpret_cast<HGrTexture>(GrTextureCubeCreateFromFile(path, textureFlags));
    }
    return GrTextureCreateFromFile(path, textureFlags);
}

namespace {

// One layer or texture slot of the file's materials for an instance.
void MdlTexLoadLayer(CModelGeom* geom, HGrTexture* blitTextures, uint32_t instanceFlags,
                     uint8_t textureWord, uint8_t blitWord, uint32_t base, uint32_t blitFlags)
{
    const unsigned index = textureWord & MDL_TEXWORD_INDEX;
    const bool cube = (textureWord & MDL_TEXWORD_CUBE) != 0;
    const unsigned count = geom->m_textureNames.Count();
    // An index without a name loads nothing; MdlTexPickLayerTexture answers the same case with the
    // missing-texture colour.
    if (index >= count)
        return;
    const unsigned blitId = blitWord & MDL_BLITWORD_ID;
    const char16_t* fileName = geom->m_name.c_str();
    // An id below the limit makes this a blit slot, which each instance may fill differently. Any
    // other value means a base texture, shared by the instances of the file.
    if (blitId < MODEL_NUM_TEX_BLITIDS) {
        // A slot that is already filled is kept, so a texture set by the caller wins over the
        // file's default.
        if (blitTextures[blitId])
            return;
        // The default is loaded once and kept in the geometry; an instance gets a duplicate
        // handle, which it can close by itself. The first layer to get here therefore settles the
        // creation flags.
        if (!geom->m_defaultBlits[blitId] && !(instanceFlags & MODEL_FLAG_NO_DEFAULT_BLITS)) {
            const uint32_t flags =
                base | (cube ? 0u : GR_TEXTURE_ENABLE_MODIFICATION) | blitFlags;
            geom->m_defaultBlits[blitId] =
                MdlTexLoadTexture(fileName, geom->m_textureNames.m_strings[index].c_str(), cube,
                                  flags);
        }
        if ((blitWord & MDL_BLITWORD_SECONDARY) && !geom->m_secondaryBlits[blitId] &&
            index + 1 < count) {
            // The secondary texture has no index of its own: it is the name that follows the
            // layer's in the file's list, hence the check that one follows.
            geom->m_secondaryBlits[blitId] = MdlTexLoadTexture(
                fileName, geom->m_textureNames.m_strings[index + 1].c_str(), false, 0);
        }
        // With the default blit textures forbidden, the caller fills the
        // slot; a slot left empty draws with the missing-texture colour.
        if (geom->m_defaultBlits[blitId])
            blitTextures[blitId] = GrTextureDuplicate(geom->m_defaultBlits[blitId]);
        return;
    }
    // Sized to the whole name list, so a texture's place equals its name index. Growing it leaves
    // handles loaded earlier in place.
    if (geom->m_baseTextures.size() < count)
        geom->m_baseTextures.resize(count, nullptr);
    if (!geom->m_baseTextures[index]) {
        geom->m_baseTextures[index] =
            MdlTexLoadTexture(fileName, geom->m_textureNames.m_strings[index].c_str(), cube, base);
    }
}

} // namespace

// Walks the layers of both kinds of material and loads what is still absent. Slots and textures
// already there are skipped, so it can be run again after a blit texture changes, as
// MdlTexSetBlitTexture does.
void MdlTexLoadFileTextures(CModelGeom* geom, bool creationFlag80, HGrTexture* blitTextures,
                            uint32_t instanceFlags)
{
    const uint32_t blitFlags = creationFlag80 ? 0x80u : 0u;
    for (const MdlLayeredMaterial& material : geom->m_layeredMaterials) {
        const uint32_t base = (material.m_flags & 0x8) ? GR_TEXTURE_NO_MIP_LEVELS : 0u;
        for (unsigned i = 0; i < material.m_layerCount; ++i) {
            const MdlLayer& layer = geom->m_layers[material.m_firstLayer + i];
            MdlTexLoadLayer(geom, blitTextures, instanceFlags, layer.m_texture, layer.m_blit, base,
                            blitFlags);
        }
    }
    for (const MdlBinaryMaterial& material : geom->m_binaryMaterials) {
        for (unsigned i = 0; i < material.m_slotCount; ++i) {
            const MdlTextureSlot& slot = geom->m_textureSlots[material.m_firstSlot + i];
            MdlTexLoadLayer(geom, blitTextures, instanceFlags, slot.m_texture, slot.m_blit, 0,
                            blitFlags);
        }
    }
}

// Applies the same reading of the two words as MdlTexLoadLayer, which must have run before for
// this geometry and these blit slots. The handle returned is borrowed and not duplicated.
HGrTexture MdlTexPickLayerTexture(const CModelGeom* geom, const HGrTexture* blitTextures,
                                  uint8_t textureWord, uint8_t blitWord)
{
    const unsigned index = textureWord & MDL_TEXWORD_INDEX;
    if (index >= geom->m_textureNames.Count())
        return MdlTexGetBuiltin(MDL_TEX_MISSING);
    const unsigned blitId = blitWord & MDL_BLITWORD_ID;
    if (blitId < MODEL_NUM_TEX_BLITIDS) {
        if (blitTextures[blitId])
            return blitTextures[blitId];
        // A blit slot the caller was to fill and did not.
        if (!geom->m_defaultBlits[blitId])
            return MdlTexGetBuiltin(MDL_TEX_MISSING);
    }
    ASSERT_MSG(index < geom->m_baseTextures.size() && geom->m_baseTextures[index],
               "baseTexs[texPathIndex]");
    return geom->m_baseTextures[index];
}

// Material sets are acquired from the blit textures, so they are let go before the slot changes
// and acquired again after it. The caller keeps its own handle, as the slot stores a duplicate.
void MdlTexSetBlitTexture(CModel* model, unsigned blitId, HGrTexture texture)
{
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    CModelGeom* geom = model->m_geom;
    // Noted before the release clears the pointer. A model that had no material set yet does not
    // get one here.
    const bool hadSets = model->m_materialSet != nullptr;
    for (MdlMtlSet** slot : {&model->m_materialSet, &model->m_translucentSet}) {
        if (*slot) {
            // The flags that the old set gave the model are taken off, as the new set may not
            // bring them back.
            model->m_flags &= ~(*slot)->m_resultFlags;
            MdlTexReleaseMaterialSet(geom, *slot);
            *slot = nullptr;
        }
    }
    HandleCloseSafe(model->m_blitTextures[blitId]);
    model->m_blitTextures[blitId] = texture ? GrTextureDuplicate(texture) : nullptr;
    if (!geom)
        return;
    // Passing null empties the slot, and this call then fills it with the file's default texture
    // where one may be used.
    MdlTexLoadFileTextures(geom, (model->m_flags & MODEL_FLAG_TEXTURE_CREATE) != 0,
                           model->m_blitTextures, model->m_flags);
    if (hadSets) {
        MdlTexAcquireMaterialSet(geom, MdlTexEffectKey(model), model->m_blitTextures,
                                 &model->m_materialSet, &model->m_flags);
        // The translucent set's flags go to a local that is dropped, so the model's flags come
        // from the main set alone.
        uint32_t translucentFlags = 0;
        MdlTexAcquireMaterialSet(geom, MDL_MTLSET_KEY_TRANSLUCENT, model->m_blitTextures,
                                 &model->m_translucentSet, &translucentFlags);
        ModelApplyMaterialSet(model);
    }
}

void ModelSetBlitTexture(HModel handle, uint32_t blitId, HGrTexture texture)
{
    MdlTexSetBlitTexture(ModelResolve(handle, "model"), blitId, texture);
}

// Either output may be null if it is not wanted. Handles given out are duplicates for the caller
// to close; null means there is no such texture. The first comes from the instance, the secondary
// from the shared file data.
void ModelGetTexture(HModel handle, uint32_t blitId, HGrTexture* texture, HGrTexture* secondary)
{
    CModel* model = ModelResolve(handle, "model");
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    if (texture) {
        HGrTexture own = model->m_blitTextures[blitId];
        *texture = own ? GrTextureDuplicate(own) : nullptr;
    }
    if (secondary) {
        HGrTexture file = model->m_geom ? model->m_geom->m_secondaryBlits[blitId] : nullptr;
        *secondary = file ? GrTextureDuplicate(file) : nullptr;
    }
}

void ModelClearTexture(HModel handle, uint32_t blitId)
{
    CModel* model = ModelResolve(handle, "model");
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HGrTexture own = model->m_blitTextures[blitId];
    HGrTexture file = model->m_geom ? model->m_geom->m_defaultBlits[blitId] : nullptr;
    // Copies the file's pixels back into the instance's texture and keeps its handle, so material
    // sets need no rebuilding as they do in MdlTexSetBlitTexture. If the slot holds the file's
    // texture itself, there is nothing to copy.
    if (own && file && own != file)
        GrTextureCopy(own, {0, 0}, file, 0);
}
