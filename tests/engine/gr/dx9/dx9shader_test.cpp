// State lists against the device's caches, the device state reset, the
// overlay state and the engine constant names.
#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

// Checks that state lists reach the device as the changes they make. A test gets its device from
// Context, applies lists or single states, and compares the recorded calls, which Take returns and
// clears. A list starts with mask words, two for render states and one for a sampler or texture
// stage, then holds a value for each set bit in ascending state order; the count passed with it
// covers masks and values. The device state reset, the overlay state and the lookup of constant
// names are checked too.
class Dx9StateList : public Fixture
{
  protected:
    void TearDown() override
    {
        // The context stays null if a test never called Context. The shader cache is destroyed
        // while the context that points to it still exists, and the field is cleared so that
        // DestroyDevice does not meet a stale pointer.
        if (m_context) {
            IDxShaderCacheDestroy(m_context->shaderCache);
            m_context->shaderCache = nullptr;
            DestroyDevice();
        }
        Fixture::TearDown();
    }
    DxContext* Context()
    {
        m_context = MakeDevice();
        // Drops the calls made while the device was created, so that a test's first Take holds its
        // own calls alone.
        D3d9Record::ClearCalls();
        return m_context;
    }
    static std::vector<std::string> Take()
    {
        std::vector<std::string> calls = D3d9Record::Calls();
        D3d9Record::ClearCalls();
        return calls;
    }
    DxContext* m_context = nullptr;
};

typedef std::vector<std::string> Calls;

TEST_F(Dx9StateList, RenderStatesAreSentOnChangeAndReturnToDefaults)
{
    DxContext* context = Context();
    // SRCBLEND 5, ALPHABLENDENABLE 1, STENCILFUNC 3.
    const uint32_t list[] = {1u << 19 | 1u << 27, 1u << (56 - 32), 5, 1, 3};
    IDxShaderApplyRenderStates(context, 5, list);
    EXPECT_EQ(Take(),
              (Calls{"SetRenderState(19, 5)", "SetRenderState(27, 1)", "SetRenderState(56, 3)"}));
    IDxShaderApplyRenderStates(context, 5, list);
    EXPECT_EQ(Take(), Calls{});

    // A changed value, a state dropped, and a default value not yet set
    // (CULLMODE counter-clockwise) which is still sent once.
    const uint32_t next[] = {1u << 19 | 1u << 22, 1u << (56 - 32), 6, 3, 3};
    // The dropped state goes back first (27 to 0), then the new values go out in state order.
    // State 56 still holds 3 and is skipped.
    IDxShaderApplyRenderStates(context, 5, next);
    EXPECT_EQ(Take(),
              (Calls{"SetRenderState(27, 0)", "SetRenderState(19, 6)", "SetRenderState(22, 3)"}));

    const uint32_t none[] = {0, 0};
    // Dropped states are sent without a comparison: 22 already holds 3, its default, and is sent
    // all the same.
    IDxShaderApplyRenderStates(context, 2, none);
    EXPECT_EQ(Take(),
              (Calls{"SetRenderState(19, 2)", "SetRenderState(22, 3)", "SetRenderState(56, 8)"}));
}

TEST_F(Dx9StateList, SamplerAndStageListsKeepOneCachePerStage)
{
    DxContext* context = Context();
    const uint32_t samplers[] = {1u << 1 | 1u << 7, 3, 2};
    IDxShaderApplySamplerStates(context, 2, 3, samplers);
    IDxShaderApplySamplerStates(context, 3, 3, samplers);
    // Stage 2 still remembers its own values after stage 3 was set, so this third call sends
    // nothing.
    IDxShaderApplySamplerStates(context, 2, 3, samplers);
    EXPECT_EQ(Take(), (Calls{"SetSamplerState(2, 1, 3)", "SetSamplerState(2, 7, 2)",
                             "SetSamplerState(3, 1, 3)", "SetSamplerState(3, 7, 2)"}));
    // Stage 2's coordinate index defaults to the stage number, its colour
    // operation to disabled; stage 0's to 0 and modulate.
    const uint32_t stages[] = {1u << 1 | 1u << 11, 4, 5};
    const uint32_t empty[] = {0};
    for (unsigned stage : {0u, 2u}) {
        IDxShaderApplyStageStates(context, stage, 3, stages);
        // The empty mask drops both states. Stage 0 already has 4 for state 1, yet that default is
        // sent again.
        IDxShaderApplyStageStates(context, stage, 1, empty);
    }
    EXPECT_EQ(Take(), (Calls{"SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 11, 5)",
                             "SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 11, 0)",
                             "SetTextureStageState(2, 1, 4)", "SetTextureStageState(2, 11, 5)",
                             "SetTextureStageState(2, 1, 1)", "SetTextureStageState(2, 11, 2)"}));
}

TEST_F(Dx9StateList, SingleRenderStateOutsideLists)
{
    DxContext* context = Context();
    IDxShaderSetRenderState(context, 22, 3); // already the default
    IDxShaderSetRenderState(context, 22, 2);
    IDxShaderSetRenderState(context, 22, 2);
    IDxShaderSetRenderState(context, 22, 3);
    IDxShaderSetRenderState(context, 22, 3);
    EXPECT_EQ(Take(), (Calls{"SetRenderState(22, 2)", "SetRenderState(22, 3)"}));
    // Bit 22 stays clear: a state set singly is not recorded in the mask, even after its value has
    // changed.
    EXPECT_EQ(context->renderStateMask[0], 0u);
}

TEST_F(Dx9StateList, ResetSetsDefaultsOnEveryStageAndEmptiesTheCaches)
{
    DxContext* context = Context();
    const uint32_t list[] = {1u << 19, 0, 5};
    IDxShaderApplyRenderStates(context, 3, list);
    const uint32_t samplers[] = {1u << 5, 2};
    IDxShaderApplySamplerStates(context, 6, 2, samplers);
    // The fields after the 7-entry masks: a stage-7 write would land here.
    context->samplerStates[0][0] = 77;
    context->stageStates[0][0] = 77;
    context->pixelShaderBound = 1;
    // Throws away the calls of the setup, so that the counts and positions below concern the reset
    // alone.
    Take();

    IDxShaderResetState(context);
    EXPECT_NE(context->shaderCache, nullptr);
    Calls calls = Take();
    auto has = [&](const std::string& line) {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    };
    unsigned rs = 0;
    for (const std::string& c : calls)
        rs += c.rfind("SetRenderState(", 0) == 0;
    EXPECT_EQ(rs, 11u);
    EXPECT_TRUE(has("SetSamplerState(7, 10, 1)"));
    EXPECT_TRUE(has("SetTextureStageState(7, 1, 1)"));
    EXPECT_TRUE(has("SetTextureStageState(0, 11, 0)"));
    // The reset sends coordinate index 0 for stage 0, but these stages must not get their stage
    // number sent.
    EXPECT_FALSE(has("SetTextureStageState(7, 11, 7)"));
    EXPECT_FALSE(has("SetTextureStageState(1, 11, 1)"));
    // The two constant calls close the reset in this order, so they are checked by position and
    // the others by search.
    EXPECT_EQ(calls.end()[-2], "SetPixelShaderConstantF(0, 0, 8)");
    EXPECT_EQ(calls.end()[-1], "SetVertexShaderConstantF(0, 0, 53)");
    EXPECT_EQ(context->samplerStates[0][0], 77u);
    EXPECT_EQ(context->stageStates[0][0], 77u);
    // The reset leaves the mark of a bound pixel shader as it was; the overlay state is what acts
    // on it.
    EXPECT_EQ(context->pixelShaderBound, 1u);

    // The caches start empty: the same lists are sent again.
    IDxShaderApplyRenderStates(context, 3, list);
    IDxShaderApplySamplerStates(context, 6, 2, samplers);
    EXPECT_EQ(Take(), (Calls{"SetRenderState(19, 5)", "SetSamplerState(6, 5, 2)"}));
}

TEST_F(Dx9StateList, OverlayStateUnbindsThePixelShaderOnce)
{
    DxContext* context = Context();
    // Marks a shader as bound so that there is one to unbind. The first call must clear the mark,
    // or the second would send SetPixelShader again.
    context->pixelShaderBound = 1;
    IDxShaderSetOverlayState(context);
    Calls first = Take();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], "SetPixelShader((nil))");
    EXPECT_EQ(first.size(), 1u + 3 + 2 + 5);
    IDxShaderSetOverlayState(context);
    EXPECT_EQ(Take(), Calls{});
}

// The lookup needs the whole name in its exact case, prefix included. A wrong case, a missing
// prefix, the prefix alone or an extra letter gives 54, the answer for no match, one past the slot
// of grBones.
TEST(Dx9ShaderConstants, NamesGiveEngineSlots)
{
    struct Case
    {
        const char* name;
        unsigned slot;
    } cases[] = {{"grProjection", 0}, {"grTime", 49}, {"grBones", 53}, {"grLightPtPos7", 38},
                 {"grtime", 54},      {"Time", 54},   {"gr", 54},      {"grTimeX", 54}};
    for (const Case& c : cases)
        EXPECT_EQ(IDxShaderFindConstant(c.name), c.slot) << c.name;
}

} // namespace
