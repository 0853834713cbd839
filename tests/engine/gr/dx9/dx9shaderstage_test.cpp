// Stage shaders: the layer's stage definitions compiled into state lists,
// the stage budget's retries, blending, alpha testing, culling and fog.
#include <algorithm>

#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

typedef std::vector<std::string> Calls;

class Dx9StageShader : public Fixture
{
  protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_context = MakeDevice();
        D3d9Record::ClearCalls();
    }
    void TearDown() override
    {
        DestroyDevice();
        Fixture::TearDown();
    }
    // The calls applying pass `pass` of shader `id` makes.
    Calls Apply(uint32_t id, unsigned pass = 0, DxPassOut* out = nullptr)
    {
        D3d9Record::ClearCalls();
        DxPassOut local = {};
        bool last = false;
        EXPECT_EQ(IDxShaderApplyPass(m_context, id, pass, out ? out : &local, &last), 1u);
        Calls calls = D3d9Record::Calls();
        D3d9Record::ClearCalls();
        return calls;
    }
    unsigned Validate(uint32_t id)
    {
        DdiCmdValidateShader cmd = {{sizeof(cmd), DDI_CMD_VALIDATE_SHADER}, id};
        return Run1(1, cmd);
    }
    static bool Has(const Calls& calls, const std::string& line)
    {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    DxContext* m_context = nullptr;
};

TEST_F(Dx9StageShader, DefaultsAreLeftOutOfTheLists)
{
    // Stage 0: texture modulated with the current colour, alpha selected
    // from the texture: every colour and alpha state is the default.
    L().passes[1] = {{Stage(0x3, 13, 0), Stage(0, 0, 0)}};
    L().shaderFlags[1] = 0x4; // cull counter-clockwise: the default too
    Calls calls = Apply(1);
    for (const std::string& c : calls)
        EXPECT_EQ(c.rfind("SetTextureStageState", 0), std::string::npos) << c;
    EXPECT_FALSE(Has(calls, "SetRenderState(22, 3)"));
    EXPECT_TRUE(Has(calls, "SetSamplerState(0, 5, 2)"));
    EXPECT_EQ(Validate(1), DDI_RESULT_OK);
    EXPECT_EQ(L().markedShaders, (std::vector<uint32_t>{1}));

    L().passes[2] = {{Stage(0x3, 13, 0), Stage(0, 0, 0)}};
    L().shaderFlags[2] = 0x8;
    EXPECT_TRUE(Has(Apply(2), "SetRenderState(22, 2)"));
}

TEST_F(Dx9StageShader, ArgumentsComplementsAndSwaps)
{
    // Colour: texture factor and diffuse, complemented argument 1 under a
    // complementing operation (15: modulate, complement flag) cancels;
    // operation 19 swaps its arguments.
    L().passes[1] = {{Stage(0x4 | 0x40 | 0x400 | 0x8, 15, 19, 0, 0), Stage(0, 0, 0)}};
    Calls calls = Apply(1);
    EXPECT_TRUE(Has(calls, "SetTextureStageState(0, 2, 3)")); // TFACTOR, complements cancel
    EXPECT_TRUE(Has(calls, "SetTextureStageState(0, 3, 0)")); // DIFFUSE
    EXPECT_TRUE(Has(calls, "SetTextureStageState(0, 4, 18)"));
    EXPECT_TRUE(Has(calls, "SetTextureStageState(0, 6, 3)")); // alpha TFACTOR, swapped
    EXPECT_TRUE(Has(calls, "SetTextureStageState(0, 5, 1)"));
}

TEST_F(Dx9StageShader, StagesTheDeviceCannotDoLowerTheBudget)
{
    m_context->adapter.textureStages = 4;
    L().passes[1] = {{Stage(1, 1, 0, 0, 0), Stage(0, 0, 0)}}; // colour op 1: disabled
    EXPECT_EQ(Validate(1), DDI_RESULT_UNSUPPORTED);
    EXPECT_EQ(L().budgets, (std::vector<unsigned>{5, 4, 3, 2}));
    EXPECT_TRUE(L().markedShaders.empty());

    // More texture stages than the adapter has: retried with fewer.
    L().budgets.clear();
    m_context->adapter.textureStages = 1;
    std::vector<DdiStageDef> twoStages = {Stage(1, 13, 0, 0, 0), Stage(1, 13, 16, 0, 1, 1),
                                          Stage(0, 0, 0)};
    L().passes[2] = {twoStages};
    EXPECT_EQ(Validate(2), DDI_RESULT_UNSUPPORTED);
    EXPECT_EQ(L().budgets, (std::vector<unsigned>{2}));

    // A final definition with a program word other than -1 fails the pass.
    L().budgets.clear();
    m_context->adapter.textureStages = 4;
    DdiStageDef final = Stage(0, 0, 0);
    final.pixelProgramId = 0;
    L().passes[3] = {{Stage(1, 13, 0, 0, 0), final}};
    EXPECT_EQ(Validate(3), DDI_RESULT_UNSUPPORTED);
}

TEST_F(Dx9StageShader, AlphaTestReference)
{
    struct Case
    {
        int32_t blend;
        int32_t texFlags;
        const char* func;
        const char* ref;
    } cases[] = {
        {2, 0x40000, "SetRenderState(25, 4)", "SetRenderState(24, 63)"},
        {2, 0, "SetRenderState(25, 4)", "SetRenderState(24, 127)"},
        {1, 0, "SetRenderState(25, 7)", "SetRenderState(24, 128)"},
        {7, 0x40000, "SetRenderState(25, 7)", "SetRenderState(24, 192)"},
        {8, 0, "SetRenderState(25, 4)", "SetRenderState(24, 254)"},
        {5, 0, "SetRenderState(25, 7)", nullptr},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        L().passes[id] = {{Stage(3, 13, 13, c.texFlags, 0), Stage(0, c.blend, 0)}};
        IDxShaderResetState(m_context);
        Calls calls = Apply(id);
        EXPECT_TRUE(Has(calls, c.func)) << c.blend;
        EXPECT_TRUE(Has(calls, "SetRenderState(15, 1)")) << c.blend;
        if (c.ref) {
            EXPECT_TRUE(Has(calls, c.ref)) << c.blend;
        }
        ++id;
    }
}

TEST_F(Dx9StageShader, BlendModesOverrideTheFogColour)
{
    DdiCmdSetFog fog = {{sizeof(DdiCmdSetFog), DDI_CMD_SET_FOG}, 0xFF112233, 1.0f, 9.0f, 0};
    EXPECT_EQ(Run1(1, fog), DDI_RESULT_OK);
    L().passes[1] = {SimplePass(0)};
    L().passes[2] = {SimplePass(3)};
    EXPECT_TRUE(Has(Apply(1), "SetRenderState(34, " + std::to_string(0xFF112233u) + ")"));
    Calls calls = Apply(2);
    EXPECT_TRUE(Has(calls, "SetRenderState(34, 0)"));
    EXPECT_TRUE(Has(calls, "SetRenderState(20, 2)"));
    EXPECT_TRUE(Has(calls, "SetRenderState(27, 1)"));
    // Applied again: nothing changes on the device.
    EXPECT_TRUE(Apply(2).empty());
    // Without fog the colour is left alone.
    fog.end = 0;
    EXPECT_EQ(Run1(1, fog), DDI_RESULT_OK);
    EXPECT_FALSE(Has(Apply(1), "SetRenderState(34, " + std::to_string(0xFF112233u) + ")"));
}

TEST_F(Dx9StageShader, CoordinatesTransformsAndPassFlags)
{
    // Stage 0 samples layer 2 from a generated reflection with a bump
    // transform; stage 1 samples layer 0 through set 1 with a 2D transform.
    std::vector<DdiStageDef> pass = {
        Stage(1, 23, 16, 0x800000 | 0x80 | 0x100, 2, -3, 4),
        Stage(1 | 0x100, 13, 16, 0x80000, 0, 1, 5),
        Stage(0, 3, 0),
    };
    L().passes[1] = {SimplePass(0), pass};
    L().shaderFlags[1] = 0x40000000 | 0x40;
    m_context->adapter.textureStages = 4;
    DxPassOut out = {};
    Calls calls = Apply(1, 1, &out);
    EXPECT_EQ(out.samplerCount, 2u);
    EXPECT_EQ(out.texGen[0], 0x2028u | DX_TEXGEN_TRANSFORM2);
    EXPECT_EQ(out.texGen[1], 1u | DX_TEXGEN_TRANSFORM2);
    EXPECT_EQ(out.samplerLayers[0], 2);
    EXPECT_EQ(out.samplerLayers[1], 0);
    EXPECT_EQ(out.transforms[0], 4u | 0x100);
    EXPECT_EQ(out.transforms[1], 5u);
    // 0x10 is cleared by stage 1's texture flag; alpha writes only.
    EXPECT_EQ(out.passFlags, DX_PASS_ALPHA_ONLY | DX_PASS_BUMP_MATRICES | DX_PASS_TEX_TRANSFORMS);
    EXPECT_TRUE(Has(calls, "SetTextureStageState(0, 1, 22)")); // bump mapping
    EXPECT_TRUE(Has(calls, "SetSamplerState(0, 1, 3)"));       // clamped
    EXPECT_TRUE(Has(calls, "SetSamplerState(0, 2, 3)"));
    EXPECT_TRUE(Has(calls, "SetTextureStageState(2, 1, 1)") ||
                !Has(calls, "SetTextureStageState(2, 1, 4)"));
    uint32_t dataId = 0, lighting = 9;
    unsigned count = 0;
    const uint32_t* texGen = nullptr;
    IDxShaderGet(m_context, 1)->GetPassInfo(1, &dataId, &lighting, &count, &texGen);
    EXPECT_EQ(dataId, DX_NO_DATA_ID);
    EXPECT_EQ(lighting, 0u);
    EXPECT_EQ(count, 2u);
}

TEST_F(Dx9StageShader, BumpMappingIsRefusedWhereTheAdapterCannot)
{
    m_context->adapter.compatFlags |= 0x400;
    L().passes[1] = {{Stage(1, 23, 16, 0, 0), Stage(0, 0, 0)}};
    EXPECT_EQ(Validate(1), DDI_RESULT_UNSUPPORTED);
}

TEST_F(Dx9StageShader, FreeingTheIdDestroysTheObject)
{
    L().passes[1] = {SimplePass(0)};
    EXPECT_EQ(Validate(1), DDI_RESULT_OK);
    EXPECT_NE(m_context->shaderArray[1], nullptr);
    DdiCmdFreeId free = {{sizeof(DdiCmdFreeId), DDI_CMD_FREE_ID}, DDI_ID_SHADER, 1};
    EXPECT_EQ(Run1(1, free), DDI_RESULT_OK);
    EXPECT_EQ(m_context->shaderArray[1], nullptr);
    EXPECT_EQ(Run1(1, free), DDI_RESULT_OK);
}

} // namespace
