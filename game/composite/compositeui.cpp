// Monster models with their hue-shifted skins, and the interface textures of
// composite items (dyed through their masks).
#include "game/composite/compositeint.h"

#include "base/rtl/file.h"
#include "base/rtl/fileid.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlbloat.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/compositedata.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missioncli.h"

#include <cstring>
#include <unordered_map>

namespace {

// The hue shift rewrites a skin's pixels in place, so skin files are loaded modifiable.
const uint32_t COMPOSITEUI_SKIN_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
const uint32_t COMPOSITEUI_OUTPOST_SWITCH = 0xD0997AE3;
const uint32_t COMPOSITEUI_MODEL_FLAG_OUTPOST = 4;
const uint32_t COMPOSITEUI_LOAD_FLAGS = 0x22;
// A hue byte is signed, so the product runs from -8.04 (-128) to 7.98 (127).
const float COMPOSITEUI_HUE_STEP = 0.0628f;
const uint32_t COMPOSITEUI_TEXTURE_FLAGS = 0x70;
const uint32_t COMPOSITEUI_MASK_FLAGS = 2;
const uint32_t COMPOSITEUI_FLAG_COMPOSITE = 0x4;
const uint32_t COMPOSITEUI_FALLBACK_TEXTURE = 54560;
const uint32_t COMPOSITEUI_FALLBACK_MASK = 54561;
const unsigned COMPOSITEUI_DXT3 = GR_FORMAT_DXT3;
const unsigned COMPOSITEUI_SIZE = 64;
const unsigned COMPOSITEUI_RIFF_MODEL_TYPES[2] = {2, 5};

// Each entry owns one handle. The key is the class index alone, so later agents of a class get the
// skin made for the first one, whatever their own appearance word, until the cache is cleared.
std::unordered_map<uint32_t, HGrTexture> s_skins; // by class index

HGrTexture CompositeuiLoadFile(uint32_t fileId, uint32_t flags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return GrTextureCreateFromFile(name, flags);
}

HGrTexture CompositeuiStream(uint32_t fileId, unsigned stream, uint32_t flags)
{
    // Asking first lets an absent stream come back as null, which the callers read as "no such
    // image".
    if (!FileArchiveQueryStream(nullptr, fileId, stream))
        return nullptr;
    char16_t name[FILE_ID_STREAM_NAME_CHARS];
    FileIdStreamToName(fileId, stream, name);
    return GrTextureCreateFromFile(name, flags);
}

} // namespace

void CompositeSkinCacheClear()
{
    // The map holds bare handles and closes nothing itself, so each one is closed before clear()
    // forgets it.
    for (auto& entry : s_skins)
        HandleClose(entry.second);
    s_skins.clear();
}

HModel CompositeMonsterModelCreate(uint32_t agent, uint32_t classIndex, const float position[3])
{
    // The low three bytes are signed hue, saturation and value; the top byte is ignored.
    // 0x00F6140A gives hue 10, saturation 20 and value -10. All three zero means no shift.
    const uint32_t w = CompositeAgentGetAppearance(agent);
    const int8_t hue = int8_t(w & 0xFF);
    const int8_t saturation = int8_t((w >> 8) & 0xFF);
    const int8_t value = int8_t((w >> 16) & 0xFF);
    const bool shifted = hue || saturation || value;
    const CharCliClassRec* rec = CompositeAgentGetClass(classIndex);
    const uint32_t modelFile = CompositeAgentGetModelFile(classIndex);
    // A class without a record gets skin file 0 and no flags, so it takes the plain ModelLoad path
    // with no skin passed in.
    const uint32_t skinFile = rec ? rec->word[COMPOSITE_CLASS_WORD_SKIN] : 0;
    const uint32_t classFlags = rec ? rec->word[CHAR_CLASS_WORD_FLAGS] : 0;

    HGrTexture skin = nullptr;
    const auto cached = s_skins.find(classIndex);
    const bool fromCache = cached != s_skins.end();
    // The local handle is closed further down whichever branch ran. The duplicate keeps that close
    // from taking away the cache's own handle.
    if (fromCache)
        skin = HandleDuplicate(cached->second);
    else if (skinFile)
        skin = CompositeuiLoadFile(skinFile, COMPOSITEUI_SKIN_FLAGS);

    uint32_t modelFlags = 0;
    // The model flag needs both the class flag and the outpost map, while the switch set after
    // loading depends on the class flag alone.
    if ((classFlags & COMPOSITE_CLASS_FLAG_OUTPOST) && MissionCliGetMap() == MISSION_MAP_OUTPOST)
        modelFlags = COMPOSITEUI_MODEL_FLAG_OUTPOST;
    HGrTexture textures[6] = {skin};
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(modelFile, name);
    HModel model = nullptr;
    // A composite model is tried only when the agent really has geometry ids. With a count of
    // zero, or when creation fails, model stays null and the ordinary load below takes over.
    if (classFlags & COMPOSITE_CLASS_FLAG_GEOMETRY) {
        uint32_t ids[COMPOSITE_AGENT_GEOMETRY_MAX];
        const unsigned count = CompositeAgentGetGeometry(agent, ids);
        if (count) {
            model = ModelCreateComposite(name, position, modelFlags, textures);
            if (model)
                ModelSetGeometryIds(model, count, ids, nullptr);
        }
    }
    if (!model)
        model = ModelLoad(name, position, modelFlags | COMPOSITEUI_LOAD_FLAGS, textures);
    if (classFlags & COMPOSITE_CLASS_FLAG_OUTPOST)
        ModelSetSwitch(model, COMPOSITEUI_OUTPOST_SWITCH, 1);
    ModelSetSort(model, 1);
    HandleCloseSafe(skin);
    // A cached skin already carries its shift, and applying it again would double it. With neither
    // a shift nor a skin file there is nothing to adjust or store. An unshifted skin file still
    // goes on, so that it reaches the cache.
    if (fromCache || (!shifted && !skinFile))
        return model;

    HGrTexture texture = nullptr;
    // If the model has no texture in this slot, texture stays null: a requested shift is only
    // logged, nothing is cached, and the next creation for the class starts from the file again.
    ModelGetTexture(model, COMPOSITE_BLIT_SKIN, &texture, nullptr);
    if (shifted) {
        if (!texture) {
            LogMsg(1,
                   "Monster class %u specifies a hue shift but model does not use "
                   "MODEL_TEX_BLITID_SKIN.  FileId=%x.",
                   classIndex, modelFile);
        } else {
            // Saturation and value are percentages around 1. Bytes 10, 20 and -10 become 0.628,
            // 1.2 and 0.9; zero bytes would give 0, 1 and 1.
            const float values[5] = {0.0f, 1.0f, float(hue) * COMPOSITEUI_HUE_STEP,
                                     1.0f + float(saturation) * 0.01f,
                                     1.0f + float(value) * 0.01f};
            CompositeColor color;
            color.FromValues(values);
            color.Apply(texture);
            // The adjusted copy is the model's skin from now on.
            ModelSetBlitTexture(model, COMPOSITE_BLIT_SKIN, texture);
        }
    }
    // Cache hits have returned by now, so this class has no entry yet and no older handle is
    // overwritten unclosed.
    if (texture)
        s_skins[classIndex] = texture; // the cache keeps this handle
    return model;
}

// ---------------------------------------------------------------------------
// Interface textures

void UiTextureLoadFromModel(const char16_t* name, HGrTexture* texture, uint32_t textureFlags,
                            HGrTexture* mask, uint32_t maskFlags)
{
    // Both outputs are cleared first so that every early return leaves them null. Either pointer
    // may be null when the caller does not want that image.
    if (texture)
        *texture = nullptr;
    if (mask)
        *mask = nullptr;
    // A nonzero id means the name stands for an archive file, whose images are separate streams.
    // Otherwise the name is opened as a file and the image is looked for in a chunk.
    const uint32_t fileId = FileIdFromName(name);
    if (fileId) {
        // When the image stream is absent, the unpacker gets one chance. The streams are queried
        // again afterwards, so one that is still absent gives null.
        if (!FileArchiveQueryStream(nullptr, fileId, MDL_STREAM_UI_IMAGE) &&
            !IMdlDecompUnpackUiImpostor(fileId))
            return;
        if (texture)
            *texture = CompositeuiStream(fileId, MDL_STREAM_UI_IMAGE, textureFlags);
        if (mask)
            *mask = CompositeuiStream(fileId, MDL_STREAM_UI_IMAGE2, maskFlags);
        return;
    }
    // This path never produces a mask, so a caller that wants only the mask is done.
    if (!texture)
        return;
    unsigned error = 0;
    HFile file = FileOpen(name, FILE_OPEN_READ, &error);
    if (!file) {
        LogMsg(1, "Composite: model file for an interface image not opened (%u)", error);
        return;
    }
    uint32_t bytes = 0;
    const void* data = FileReadAll(file, &bytes);
    const unsigned type = RiffGetType(bytes, data);
    // A file of any other type leaves the texture null without a message, while a model file whose
    // image cannot be read yields plain white.
    if (type == COMPOSITEUI_RIFF_MODEL_TYPES[0] || type == COMPOSITEUI_RIFF_MODEL_TYPES[1]) {
        // The riff works on the file's bytes without a copy, so the order at the end matters:
        // unlock the chunk, close the riff, and only then release the data and close the file.
        HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
        unsigned chunkBytes = 0;
        const void* chunk = riff ? RiffChunkLock(riff, MDL_CHUNK_UI_IMAGE, &chunkBytes) : nullptr;
        unsigned offset = 0, length = 0;
        GrImageBits bits = nullptr;
        unsigned format = 0, levels = 0;
        GrDims dims = {};
        // The image is loaded only after offset and length have been found. On success the pixel
        // buffer passes to the texture, so it is not freed here.
        if (CompositeUiImageFind(chunk, chunkBytes, &offset, &length) &&
            GrImageLoadFromMemory(length, static_cast<const uint8_t*>(chunk) + offset, &bits,
                                  nullptr, &format, &dims, &levels)) {
            *texture = GrTextureCreate(bits, format, dims, levels,
                                       textureFlags | GR_TEXTURE_TRANSFER_OWNERSHIP);
        } else {
            LogMsg(1, "Composite: the interface image of a model file cannot be read");
            *texture = GrBuildColorTexture(0xFFFFFFFF);
        }
        if (chunk)
            RiffChunkUnlock(riff, MDL_CHUNK_UI_IMAGE);
        HandleCloseSafe(riff);
    }
    FileRelease(file, data);
    HandleClose(file);
}

namespace {

// Resolves the id to a model file, loads its picture and mask, and lays a dyed copy over the
// picture. The caller owns the returned handle. An id that cannot be resolved gives a white
// texture instead of null.
HGrTexture CompositeuiLoad(uint32_t geometry, uint32_t flags, uint32_t dye, uint32_t dyeMode)
{
    if (flags & COMPOSITEUI_FLAG_COMPOSITE) {
        // The composite id is kept for the message because geometry is overwritten. An id that is
        // not a composite item becomes 0 and shares the failure path.
        const uint32_t id = geometry;
        geometry = CompositeIsItem(id)
                       ? CICompositePlayer::GetCompositeGeometry(id, CompositeCurrentPlayer())
                       : 0;
        if (!geometry) {
            LogMsg(1, "LoadUiTexture(): Composite %u does not have geometry.", id);
            return GrBuildColorTexture(0xFFFFFFFF);
        }
    }
    // The file id comes from the server with the item.
    if (!FileIdIsValid(geometry)) {
        LogMsg(1, "LoadUiTexture(): no interface texture in file id 0x%x.", geometry);
        return GrBuildColorTexture(0xFFFFFFFF);
    }
    HGrTexture texture = nullptr;
    HGrTexture mask = nullptr;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(geometry, name);
    UiTextureLoadFromModel(name, &texture, COMPOSITEUI_TEXTURE_FLAGS, &mask,
                           COMPOSITEUI_MASK_FLAGS);
    // The placeholder picture brings its own mask, so it is dyed like a real one. The assertion
    // guards the mask handle, which the next assignments would otherwise lose.
    if (!texture) {
        ASSERT_MSG(!mask, "texture || !maskTexture");
        texture = CompositeuiLoadFile(COMPOSITEUI_FALLBACK_TEXTURE, COMPOSITEUI_TEXTURE_FLAGS);
        mask = CompositeuiLoadFile(COMPOSITEUI_FALLBACK_MASK, COMPOSITEUI_TEXTURE_FLAGS);
        LogMsg(1, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", geometry);
    }
    if (!mask)
        return texture;
    // A dye that changes nothing needs no blending, so the picture itself is returned and only the
    // mask is closed.
    if (ConstItemColorIsIdentity(dye, flags)) {
        HandleClose(mask);
        return texture;
    }
    float values[5];
    ConstItemColorDecode(dye, flags, dyeMode, values);
    CompositeColor color;
    color.FromValues(values);
    // Colouring works in place, so it is done on a duplicate; the undyed picture is still needed
    // as the base of the result.
    HGrTexture dyed = GrTextureDuplicate(texture);
    color.Apply(dyed);
    // The mask must be in the dyed copy before that copy is laid over the result, and the undyed
    // picture must go down first or it would cover the dye.
    GrTextureCopy(dyed, GrPos{0, 0}, mask, 4);
    HGrTexture result = GrTextureCreateEmpty(
        COMPOSITEUI_DXT3, GrDims{COMPOSITEUI_SIZE, COMPOSITEUI_SIZE}, 0, COMPOSITEUI_TEXTURE_FLAGS);
    GrTextureCopy(result, GrPos{0, 0}, texture, 0);
    GrTextureCopy(result, GrPos{0, 0}, dyed, 3);
    HandleClose(texture);
    HandleClose(dyed);
    HandleClose(mask);
    return result;
}

} // namespace

HGrTexture CompositeLoadUiTexture(uint32_t fileId)
{
    ASSERT_MSG(fileId, "fileId");
    return CompositeuiLoad(fileId, COMPOSITE_ITEM_FLAG_DYE, 0, 0);
}

HGrTexture CompositeLoadItemUiTexture(uint32_t fileId, uint32_t itemFlags)
{
    // The composite bit decides whether fileId is a composite id or a model file id. Zero is
    // accepted only without that bit, and is then left to the file id check in CompositeuiLoad.
    ASSERT_MSG(fileId || !(itemFlags & COMPOSITEUI_FLAG_COMPOSITE), "fileId");
    return CompositeuiLoad(fileId, itemFlags | COMPOSITE_ITEM_FLAG_DYE, 0, 0);
}

HGrTexture CompositeLoadDyedUiTexture(uint32_t fileId, uint32_t itemFlags, uint32_t dye,
                                      uint32_t dyeMode)
{
    ASSERT_MSG(fileId || !(itemFlags & COMPOSITEUI_FLAG_COMPOSITE), "fileId");
    return CompositeuiLoad(fileId, itemFlags | COMPOSITE_ITEM_FLAG_DYE, dye, dyeMode);
}

HGrTexture CompositeItemLoadUiTexture(uint32_t itemId)
{
    ASSERT_MSG(itemId, "itemId");
    const ItemCliData* data = ItemCliGetData(itemId);
    if (!data)
        return GrBuildColorTexture(0xFFFFFFFF);
    // The item's flags are passed unchanged, without the dye flag the other entry points add.
    // word1 serves as the dye and byte1 as the dye mode.
    return CompositeuiLoad(data->fileId, data->flags, data->word1, data->byte1);
}
