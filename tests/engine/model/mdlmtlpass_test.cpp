// Layered material constructions over the recording back end: the program
// construction by device capability, the fixed multi-pass and single-pass
// forms with device validation, and the translucent construction list.
#include "engine/gr/grdev.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtexint.h"
#include "engine/model/mdlint.h"
#include "engine/gr/record/grddirecord.h"

#include <gtest/gtest.h>

namespace {

class MdlMtlPassTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        m_saved = ModelGetLightingMode();
    }
    void TearDown() override
    {
        ModelSetLightingMode(m_saved);
        CloseDevice();
        if (MdlTexIsInitialized())
            MdlTexDestroy();
        DdiRecord::Reset();
    }
    void OpenDevice(uint32_t caps)
    {
        CloseDevice();
        DdiRecord::SetAdapter(caps, 64u << 20, u"recorder");
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, 0);
    }
    void CloseDevice()
    {
        if (m_device)
            HandleClose(m_device);
        m_device = nullptr;
    }
    // n layers of the white texture with the given operations and flags.
    static MdlMtlLayers Layers(std::initializer_list<unsigned> ops, uint32_t flags = 0)
    {
        MdlMtlLayers layers;
        for (unsigned op : ops) {
            const unsigned i = layers.m_count++;
            layers.m_textures[i] = MdlTexGetBuiltin(i ? MDL_TEX_WHITE : MDL_TEX_MISSING);
            layers.m_ops[i] = op;
            layers.m_flags[i] = flags;
            layers.m_coords[i] = 0;
            layers.m_transforms[i] = 0;
        }
        return layers;
    }

    HGrDevice m_device = nullptr;
    bool m_saved = false;
};

enum MdlMtlPassKind
{
    MMP_NONE,
    MMP_PASSES, // explicit passes, validated
    MMP_PROGRAM,
    MMP_FILE,
};

MdlMtlPassKind MmpKindOf(HGrMaterial material)
{
    if (!material)
        return MMP_NONE;
    const CIGrMaterial* m = IGrMaterialFromHandle(material);
    if (m->m_shader->IsBinary() || !m->m_resolved)
        return MMP_FILE;
    if (m->m_shader->m_flags & GR_SHADER_PROGRAM)
        return MMP_PROGRAM;
    return MMP_PASSES;
}

} // namespace

TEST_F(MdlMtlPassTest, ProgramConstructionFollowsTheDeviceCapabilities)
{
    struct Case
    {
        uint32_t caps;
        std::initializer_list<unsigned> ops;
        bool lighting;
        MdlMtlPassKind kind;
    };
    const Case cases[] = {
        {0x40, {0, 3}, false, MMP_PASSES}, // no programs: fixed passes
        {0x40, {0, 3, 4}, false, MMP_PASSES},
        {0x8000 | 0x200, {0, 3}, false, MMP_PROGRAM}, // the glow program
        {0x8000 | 0x200, {0, 3, 4}, false, MMP_PASSES},
        {0x8000, {0, 3}, false, MMP_FILE}, // embedded material data
        {0x8000, {0, 3, 14}, true, MMP_FILE},
        {0x8000, {0, 3, 14}, false, MMP_PASSES},
        {0x8000, {0, 3, 13}, true, MMP_PASSES},
        {0x40, {0}, false, MMP_NONE}, // one layer: nothing to draw
    };
    for (const Case& c : cases) {
        OpenDevice(c.caps);
        ModelSetLightingMode(c.lighting);
        const unsigned validations = DdiRecord::CountOfType(DDI_CMD_VALIDATE_SHADER);
        HGrMaterial material = MdlTexCreateProgramMaterial(Layers(c.ops), 0, 2, 0, false);
        EXPECT_EQ(MmpKindOf(material), c.kind) << c.caps << " " << c.ops.size();
        // Only the fixed passes ask the device.
        EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_VALIDATE_SHADER) - validations,
                  c.kind == MMP_PASSES ? 1u : 0u);
        HandleCloseSafe(material);
    }
}

TEST_F(MdlMtlPassTest, PassesTheDeviceRefusesAreClosedAndNull)
{
    OpenDevice(0x40);
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, DDI_RESULT_UNSUPPORTED);
    EXPECT_FALSE(MdlTexCreateFixedMultiPass(Layers({0, 3, 7, 3}), 0, 2, 1, false));
    EXPECT_FALSE(MdlTexCreateSinglePass(Layers({0, 13}), 0, 2));
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, 0);
    HGrMaterial four = MdlTexCreateFixedMultiPass(Layers({0, 3, 7, 3}), 0, 2, 1, false);
    EXPECT_EQ(MmpKindOf(four), MMP_PASSES);
    HandleCloseSafe(four);
}

TEST_F(MdlMtlPassTest, SinglePassTakesLoadOpsFollowedByModulation)
{
    OpenDevice(0x40);
    struct Case
    {
        std::initializer_list<unsigned> ops;
        bool made;
    };
    const Case cases[] = {
        {{0, 13}, true}, {{7, 14, 13}, true}, {{8}, true},
        {{0, 5}, false}, {{3, 13}, false},    {{0, 13, 13, 13, 13}, false},
    };
    for (const Case& c : cases) {
        HGrMaterial material = MdlTexCreateSinglePass(Layers(c.ops, 0x22), 0, 2);
        EXPECT_EQ(material != nullptr, c.made) << c.ops.size() << " " << *c.ops.begin();
        if (material) {
            // Opaque first operations sort late, alpha-tested and blended ones last.
            const unsigned first = *c.ops.begin();
            EXPECT_EQ(IGrMaterialFromHandle(material)->m_sortOrder, first == 0 ? 11u : 15u);
        }
        HandleCloseSafe(material);
    }
}

TEST_F(MdlMtlPassTest, TranslucentListTriesTheLitPassBeforeTheLayerForm)
{
    OpenDevice(0x40);
    CModelGeom geom(u"mdlmtlpass_test");
    geom.m_textureNames.m_strings = {u"none"};
    geom.m_layeredMaterials = {{0, 2, 0, 0, 2, 0}, {0, 15, 0, 0, 3, 2}, {0, 15, 0, 0, 3, 5}};
    // Material 0: ops 0 and 5, the second layer lit (texture 127 is the
    // missing-texture colour). Materials 1 and 2: three adds, without and
    // with an argument flag.
    geom.m_layers = {{0, 0, 0, 0, 0, MDL_NO_BLIT},      {0x22, 127, 0, 5, 0, MDL_NO_BLIT},
                     {0, 127, 0, 3, 0, MDL_NO_BLIT},    {0, 127, 0, 3, 0, MDL_NO_BLIT},
                     {0, 127, 0, 3, 0, MDL_NO_BLIT},    {0x21, 127, 0, 3, 0, MDL_NO_BLIT},
                     {0x21, 127, 0, 3, 0, MDL_NO_BLIT}, {0x21, 127, 0, 3, 0, MDL_NO_BLIT}};
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    geom.m_baseTextures = {GrTextureDuplicate(MdlTexGetBuiltin(MDL_TEX_WHITE))};

    HGrMaterial lit =
        MdlTexCreateTranslucentLayeredMaterial(&geom, geom.m_layeredMaterials[0], blits, 0);
    ASSERT_EQ(MmpKindOf(lit), MMP_PASSES);
    // The lit second layer's texture comes first.
    const CIGrCollage* collage = IGrMaterialFromHandle(lit)->m_collage;
    ASSERT_EQ(collage->m_textures.size(), 2u);
    EXPECT_EQ(collage->m_textures[0], IGrTextureFromHandle(MdlTexGetBuiltin(MDL_TEX_MISSING)));
    EXPECT_EQ(collage->m_textures[1], IGrTextureFromHandle(MdlTexGetBuiltin(MDL_TEX_WHITE)));
    HandleClose(lit);

    // Three plain adds load (sort 11); with an argument flag the general
    // builder keeps the record's sort order (15).
    HGrMaterial load =
        MdlTexCreateTranslucentLayeredMaterial(&geom, geom.m_layeredMaterials[1], blits, 0);
    EXPECT_EQ(IGrMaterialFromHandle(load)->m_sortOrder, 11u);
    HGrMaterial general =
        MdlTexCreateTranslucentLayeredMaterial(&geom, geom.m_layeredMaterials[2], blits, 0);
    EXPECT_EQ(IGrMaterialFromHandle(general)->m_sortOrder, 15u);
    HandleClose(load);
    HandleClose(general);

    // Refused by the device, the lit pair falls to the layer form.
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, DDI_RESULT_UNSUPPORTED);
    HGrMaterial fallback =
        MdlTexCreateTranslucentLayeredMaterial(&geom, geom.m_layeredMaterials[0], blits, 0);
    EXPECT_TRUE(fallback);
    EXPECT_EQ(IGrMaterialFromHandle(fallback)->m_sortOrder, 2u);
    HandleClose(fallback);
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, 0);
    geom.FreeContents();
}
