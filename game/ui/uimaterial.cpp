// One-layer picture materials.
#include "game/ui/uimaterial.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"

HGrMaterial UiMaterialFromTexture(HGrTexture texture)
{
    if (!texture)
        return nullptr;
    const unsigned op = GR_TEXOP_LOAD;
    const uint32_t flags = 0;
    const int coords = 0, transform = -1;
    return GrMaterialCreate(1, &texture, &op, &flags, &coords, &transform,
                            GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
}

HGrMaterial UiMaterialFromArt(uint32_t fileId, uint32_t textureFlags)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    HGrTexture texture = GrTextureCreateFromFile(name, textureFlags);
    HGrMaterial material = UiMaterialFromTexture(texture);
    if (texture)
        HandleClose(texture);
    return material;
}
