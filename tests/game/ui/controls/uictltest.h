// Helpers of the game controls' tests: the art file a recorded model shows
// and the content file name of an art file id.
#pragma once

#include "base/rtl/file.h"
#include "engine/gr/record/grrecord.h"

#include <string>

namespace UiCtlTest {

inline std::u16string ArtName(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return name;
}

// The file of the model's first texture ("" for a texture not made from a
// file, "?" for no model).
inline std::u16string ArtOf(HGrModel model)
{
    const GrRecord::ModelInfo* info = model ? GrRecord::GetModel(model) : nullptr;
    if (!info)
        return u"?";
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(info->materialSerial);
    if (!material || material->textureSerials.empty())
        return u"";
    const GrRecord::TextureInfo* texture =
        GrRecord::GetTextureBySerial(material->textureSerials[0]);
    return texture ? texture->fileName : u"";
}

// The colour of a solid-colour model's material (0 for others).
inline uint32_t SolidColorOf(HGrModel model)
{
    const GrRecord::ModelInfo* info = model ? GrRecord::GetModel(model) : nullptr;
    const GrRecord::MaterialInfo* material =
        info ? GrRecord::GetMaterialBySerial(info->materialSerial) : nullptr;
    if (!material)
        return 0;
    if (material->color)
        return material->color;
    const GrRecord::TextureInfo* texture =
        material->textureSerials.empty()
            ? nullptr
            : GrRecord::GetTextureBySerial(material->textureSerials[0]);
    return texture ? texture->color : 0;
}

} // namespace UiCtlTest
