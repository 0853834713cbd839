// One-layer picture materials.
#include "game/ui/uimaterial.h"

#include "base/rtl/fileid.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/ui/controls/uictldlg.h"

namespace {

// Wraps one texture in a one-layer material. The public calls differ in where the texture comes
// from, a handle or an art file, and in the layer operation, load or alpha blend; they all end in
// this helper, which answers null for a null texture.
HGrMaterial UimaterialOfTexture(HGrTexture texture, unsigned op)
{
    if (!texture)
        return nullptr;
    const uint32_t flags = 0;
    const int coords = 0, transform = -1;
    return GrMaterialCreate(1, &texture, &op, &flags, &coords, &transform,
                            GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
}

// An id from a page definition or a server may name no file: refused before
// it is turned into a name.
HGrMaterial UimaterialOfArt(uint32_t fileId, uint32_t textureFlags, unsigned op)
{
    if (!FileIdIsValid(fileId))
        return nullptr;
    HGrTexture texture = UiCtlArtTexture(fileId, textureFlags);
    HGrMaterial material = UimaterialOfTexture(texture, op);
    // The texture handle belongs to this call, so it is closed whether or not a material was made;
    // it can still be null here.
    HandleCloseSafe(texture);
    return material;
}

} // namespace

HGrMaterial UiMaterialFromTexture(HGrTexture texture)
{
    return UimaterialOfTexture(texture, GR_TEXOP_LOAD);
}

HGrMaterial UiMaterialFromArt(uint32_t fileId, uint32_t textureFlags)
{
    return UimaterialOfArt(fileId, textureFlags, GR_TEXOP_LOAD);
}

HGrMaterial UiMaterialBlendedFromArt(uint32_t fileId, uint32_t textureFlags)
{
    return UimaterialOfArt(fileId, textureFlags, GR_TEXOP_BLEND_ALPHA);
}
