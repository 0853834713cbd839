// The screens' one-layer art materials: the plain and the blended form of an
// art file, and ids that name no file.
#include "game/ui/uimaterial.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtexture.h"
#include "tests/game/ui/uitest.h"

namespace {

class UiMaterialTest : public UiTest
{
};

const uint32_t UIMATERIAL_TEST_ART = 164461;

// The material the screens mean by each form: the art's texture, made with
// the caller's flags, in one layer of the operation, drawn from both sides.
HGrMaterial UimaterialTestReference(uint32_t fileId, uint32_t textureFlags, unsigned op)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    HGrTexture texture = GrTextureCreateFromFile(name, textureFlags);
    const uint32_t flags = 0;
    const int coords = 0, transform = -1;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, &coords, &transform,
                                            GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
    HandleClose(texture);
    return material;
}

} // namespace

// Equal materials are shared, so each form is the very material of its
// reference, with the caller's texture flags kept; the two forms differ.
TEST_F(UiMaterialTest, EachFormIsTheOneLayerMaterialOfItsOperation)
{
    struct Case
    {
        HGrMaterial (*make)(uint32_t, uint32_t);
        unsigned op;
        uint32_t textureFlags;
    };
    const Case cases[] = {
        {UiMaterialFromArt, GR_TEXOP_LOAD, 0},
        {UiMaterialFromArt, GR_TEXOP_LOAD, GR_TEXTURE_NO_MIP_LEVELS},
        {UiMaterialBlendedFromArt, GR_TEXOP_BLEND_ALPHA, 0},
        {UiMaterialBlendedFromArt, GR_TEXOP_BLEND_ALPHA,
         GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_NO_MIP_LEVELS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " flags " << c.textureFlags);
        HGrMaterial made = c.make(UIMATERIAL_TEST_ART, c.textureFlags);
        HGrMaterial reference = UimaterialTestReference(UIMATERIAL_TEST_ART, c.textureFlags, c.op);
        ASSERT_TRUE(made);
        EXPECT_EQ(IGrMaterialFromHandle(made), IGrMaterialFromHandle(reference));
        HandleClose(reference);
        HandleClose(made);
    }
    HGrMaterial plain = UiMaterialFromArt(UIMATERIAL_TEST_ART, 0);
    HGrMaterial blended = UiMaterialBlendedFromArt(UIMATERIAL_TEST_ART, 0);
    EXPECT_NE(IGrMaterialFromHandle(plain), IGrMaterialFromHandle(blended));
    HandleClose(blended);
    HandleClose(plain);
}

// An id from a page definition or a server that names no file gives no
// material in either form.
TEST_F(UiMaterialTest, AnIdThatNamesNoFileGivesNoMaterial)
{
    for (uint32_t fileId : {0u, FILE_ID_NAME_MAX + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(fileId);
        EXPECT_FALSE(UiMaterialFromArt(fileId, 0));
        EXPECT_FALSE(UiMaterialBlendedFromArt(fileId, 0));
    }
}
