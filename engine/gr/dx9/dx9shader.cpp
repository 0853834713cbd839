// State lists: compact lists of render, sampler and texture-stage states
// turned into device calls, filtered against the context's caches; device
// state reset, overlay state and the engine constant names.
#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Direct3D values of the defaults.
const uint32_t FILL_SOLID = 3;
const uint32_t BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
const uint32_t CULL_CCW = 3;
const uint32_t DX9SHADER_CMP_ALWAYS = 8;
const uint32_t STENCILOP_KEEP = 1;
const uint32_t TADDRESS_WRAP = 1;
const uint32_t TEXF_NONE = 0, TEXF_POINT = 1;
const uint32_t TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_MODULATE = 4;
const uint32_t TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2;

const uint32_t RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
const uint32_t SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6;
const uint32_t TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4,
               TSS_ALPHAARG1 = 5, TSS_TEXCOORDINDEX = 11;

// The stages whose state is reset on the device; only the first
// SHADER_MAX_STAGES have caches.
const unsigned RESET_STAGES = 8;

// Defaults by Direct3D state number. NODEF marks a state without one; such a state must not appear
// in a state list, as there would be no value to return it to.
uint32_t RenderDefault(unsigned index)
{
    switch (index) {
        case 8:
            return FILL_SOLID;
        case 15:
            return 0;
        case 19:
            return BLEND_ONE;
        case 20:
            return BLEND_ZERO;
        case 22:
            return CULL_CCW;
        case 24:
            return 0;
        case 25:
            return DX9SHADER_CMP_ALWAYS;
        case 27:
            return 0;
        case 34:
            return 0;
        case 55:
            return STENCILOP_KEEP;
        case 56:
            return DX9SHADER_CMP_ALWAYS;
        default:
            return NODEF;
    }
}

uint32_t SamplerDefault(unsigned index)
{
    switch (index) {
        case 1:
        case 2:
            return TADDRESS_WRAP;
        case 5:
        case 6:
            return TEXF_POINT;
        case 7:
            return TEXF_NONE;
        case 8:
            return 0;
        case 10:
            return 1;
        default:
            return NODEF;
    }
}

// Defaults that depend on the stage: stage 0 modulates colour and passes its first alpha argument
// through, while later stages are disabled. State 11, the coordinate index, defaults to the
// stage's own number.
uint32_t StageDefault(unsigned stage, unsigned index)
{
    switch (index) {
        case 1:
            return stage ? TOP_DISABLE : TOP_MODULATE;
        case 2:
        case 5:
            return TA_TEXTURE;
        case 3:
        case 6:
            return TA_CURRENT;
        case 4:
            return stage ? TOP_DISABLE : TOP_SELECTARG1;
        case 7:
        case 8:
        case 9:
        case 10:
            return 0;
        case 11:
            return stage;
        case 24:
            return 0;
        default:
            return NODEF;
    }
}

// Number of set bits, which is the number of values that must follow a mask in a state list.
unsigned Bits(uint32_t mask)
{
    return unsigned(__builtin_popcount(mask));
}

// One 32-state mask: states leaving the mask go to their defaults, states
// in it are sent unless already cached with that value.
template <class SetFn, class DefaultFn>
const uint32_t* ApplyMask(uint32_t* currentMask, uint32_t* cache, unsigned base, uint32_t mask,
                          const uint32_t* values, SetFn set, DefaultFn def)
{
    // Clearing the lowest set bit each round visits the states in ascending order. Going from mask
    // 0b0110 to 0b0011 resets state 2, always sends state 0, and sends state 1 only if its value
    // changed.
    for (uint32_t gone = *currentMask & ~mask; gone; gone &= gone - 1) {
        unsigned bit = unsigned(__builtin_ctz(gone));
        set(base + bit, def(base + bit));
    }
    for (uint32_t m = mask; m; m &= m - 1) {
        unsigned bit = unsigned(__builtin_ctz(m));
        // Values are packed in ascending bit order without gaps, so one is consumed for each set
        // bit even when the device call is skipped.
        uint32_t value = *values++;
        // A cache entry counts only while its mask bit is set. After a state has gone back to its
        // default the entry still holds the old value, so comparing values alone could skip a
        // needed call.
        if (!((*currentMask >> bit) & 1) || cache[bit] != value)
            set(base + bit, value);
        cache[bit] = value;
    }
    *currentMask = mask;
    // Points just past the consumed values, which lets a caller continue with another mask and
    // check that the list's length was right.
    return values;
}

// Indexed by slot number: IDxShaderFindConstant returns the position of a name, so the order here
// has to follow the DX_SLOT_ values.
const char* const s_constNames[DX_SLOT_NONE] = {
    "grProjection",       "grView",
    "grViewProj",         "grWorld",
    "grWorldView",        "grWorldViewProj",
    "grLightAmbient",     "grLightDirDiffuse0",
    "grLightDirDiffuse1", "grLightDirDiffuse2",
    "grLightDirDiffuse3", "grLightDirDiffuse4",
    "grLightDirDiffuse5", "grLightDirDiffuse6",
    "grLightDirDiffuse7", "grLightDirDir0",
    "grLightDirDir1",     "grLightDirDir2",
    "grLightDirDir3",     "grLightDirDir4",
    "grLightDirDir5",     "grLightDirDir6",
    "grLightDirDir7",     "grLightPtDiffuse0",
    "grLightPtDiffuse1",  "grLightPtDiffuse2",
    "grLightPtDiffuse3",  "grLightPtDiffuse4",
    "grLightPtDiffuse5",  "grLightPtDiffuse6",
    "grLightPtDiffuse7",  "grLightPtPos0",
    "grLightPtPos1",      "grLightPtPos2",
    "grLightPtPos3",      "grLightPtPos4",
    "grLightPtPos5",      "grLightPtPos6",
    "grLightPtPos7",      "grTexTrans0",
    "grTexTrans1",        "grTexTrans2",
    "grTexTrans3",        "grTexTrans4",
    "grTexTrans5",        "grTexTrans6",
    "grTexTrans7",        "grCameraPosition",
    "grModelColor",       "grTime",
    "grHazeColor",        "grHazeHeight",
    "grHazeParams",       "grBones",
};

} // namespace

uint32_t IDx9::IDxShaderGetRenderStateDefault(unsigned index)
{
    ASSERT_MSG(index < SHADER_RS_COUNT, "index < SHADER_RS_COUNT");
    uint32_t result = RenderDefault(index);
    if (result == NODEF)
        LogMsg(2, "index %u", index);
    ASSERT_MSG(result != NODEF, "result != NODEF");
    return result;
}

uint32_t IDx9::IDxShaderGetSamplerStateDefault(unsigned index)
{
    ASSERT_MSG(index < SHADER_SAMPLER_STATE_COUNT, "index < SHADER_SAMPLER_STATE_COUNT");
    uint32_t result = SamplerDefault(index);
    ASSERT_MSG(result != NODEF, "result != NODEF");
    return result;
}

uint32_t IDx9::IDxShaderGetStageStateDefault(unsigned stage, unsigned index)
{
    ASSERT_MSG(index < SHADER_TSS_COUNT, "index < SHADER_TSS_COUNT");
    uint32_t result = StageDefault(stage, index);
    ASSERT_MSG(result != NODEF, "result != NODEF");
    return result;
}

// The list is two mask words, for states 0 to 31 and 32 to 63, followed by one value per set bit.
// It describes the complete set: a state set by an earlier list and absent from this one returns
// to its default.
void IDx9::IDxShaderApplyRenderStates(DxContext* context, unsigned count, const uint32_t* list)
{
    ASSERT_MSG(count >= 2, "count >= 2");
    ASSERT_MSG(count == 2 + Bits(list[0]) + Bits(list[1]), "count == 2 + bits");
    ID3d9Device* device = context->device;
    auto set = [device](unsigned state, uint32_t value) {
        DX_CHECK(device->SetRenderState(state, value));
    };
    const uint32_t* values = list + 2;
    // The second half continues reading where the first stopped, with state numbers and cache
    // entries shifted by 32.
    for (unsigned half = 0; half < 2; ++half)
        values = ApplyMask(&context->renderStateMask[half], context->renderStates + 32 * half,
                           32 * half, list[half], values, set, IDxShaderGetRenderStateDefault);
    ASSERT_MSG(values == list + count, "state == term");
}

// Like the render states, but with a single mask word and a separate mask and cache for each
// stage.
void IDx9::IDxShaderApplySamplerStates(DxContext* context, unsigned stage, unsigned count,
                                       const uint32_t* list)
{
    ASSERT(stage < SHADER_MAX_STAGES);
    ASSERT_MSG(count >= 1, "count >= 1");
    ASSERT_MSG(count == 1 + Bits(list[0]), "count == 1 + bits");
    ID3d9Device* device = context->device;
    auto set = [device, stage](unsigned state, uint32_t value) {
        DX_CHECK(device->SetSamplerState(stage, state, value));
    };
    const uint32_t* values =
        ApplyMask(&context->samplerStateMask[stage], context->samplerStates[stage], 0, list[0],
                  list + 1, set, IDxShaderGetSamplerStateDefault);
    ASSERT_MSG(values == list + count, "state == term");
}

void IDx9::IDxShaderApplyStageStates(DxContext* context, unsigned stage, unsigned count,
                                     const uint32_t* list)
{
    ASSERT(stage < SHADER_MAX_STAGES);
    ASSERT_MSG(count >= 1, "count >= 1");
    ASSERT_MSG(count == 1 + Bits(list[0]), "count == 1 + bits");
    ID3d9Device* device = context->device;
    auto set = [device, stage](unsigned state, uint32_t value) {
        DX_CHECK(device->SetTextureStageState(stage, state, value));
    };
    // ApplyMask passes a bare state number, so the stage that some defaults depend on has to be
    // captured here.
    auto def = [stage](unsigned state) { return IDxShaderGetStageStateDefault(stage, state); };
    const uint32_t* values = ApplyMask(&context->stageStateMask[stage], context->stageStates[stage],
                                       0, list[0], list + 1, set, def);
    ASSERT_MSG(values == list + count, "state == term");
}

// Changes one state outside the lists while keeping their bookkeeping valid: a state whose mask
// bit is clear is taken to be at its default on the device.
void IDx9::IDxShaderSetRenderState(DxContext* context, unsigned renderState, uint32_t value)
{
    ASSERT_MSG(renderState < SHADER_RS_COUNT, "renderState < SHADER_RS_COUNT");
    unsigned half = renderState / 32;
    uint32_t bit = 1u << (renderState % 32);
    uint32_t def = IDxShaderGetRenderStateDefault(renderState);
    uint32_t current =
        (context->renderStateMask[half] & bit) ? context->renderStates[renderState] : def;
    if (value == current)
        return;
    context->device->SetRenderState(renderState, value);
    // A default value is recorded by clearing the bit, not by caching it, so the next list does
    // not send a needless reset for this state.
    if (value == def) {
        context->renderStateMask[half] &= ~bit;
    } else {
        context->renderStateMask[half] |= bit;
        context->renderStates[renderState] = value;
    }
}

// Brings the device and the caches back into step: the masks are emptied and the matching defaults
// are sent. Both halves are needed, because an empty mask claims that the device holds the
// defaults.
void IDx9::IDxShaderResetState(DxContext* context)
{
    context->renderStateMask[0] = context->renderStateMask[1] = 0;
    for (unsigned stage = 0; stage < SHADER_MAX_STAGES; ++stage) {
        context->samplerStateMask[stage] = 0;
        context->stageStateMask[stage] = 0;
    }
    // Created on the first reset and kept through later ones; IDxShaderDestroyAll is what frees
    // it.
    if (!context->shaderCache)
        context->shaderCache = IDxShaderCacheCreate(context->device);
    for (uint32_t& value : context->renderStates)
        value = 0;
    // The device binds no shader after a reset; the bound flag stays, so the
    // next unbinding is still sent.
    context->vertexShader = nullptr;
    context->pixelShader = nullptr;

    ID3d9Device* device = context->device;
    // States without a default are left as the device has them. The tables are asked directly
    // here, as the public getters assert on NODEF.
    for (unsigned state = 0; state < SHADER_RS_COUNT; ++state)
        if (RenderDefault(state) != NODEF)
            DX_CHECK(device->SetRenderState(state, RenderDefault(state)));
    // Stage 7 gets the device defaults too; it has no cache entries.
    for (unsigned stage = 0; stage < RESET_STAGES; ++stage) {
        for (unsigned state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            if (SamplerDefault(state) != NODEF)
                DX_CHECK(device->SetSamplerState(stage, state, SamplerDefault(state)));
        for (unsigned state = 0; state < SHADER_TSS_COUNT; ++state) {
            // Sent for stage 0 only; on the other stages Direct3D's own default is already the
            // stage's number.
            if (state == TSS_TEXCOORDINDEX && stage)
                continue;
            if (StageDefault(stage, state) != NODEF)
                DX_CHECK(device->SetTextureStageState(stage, state, StageDefault(stage, state)));
        }
    }
    // Uploads the context's copies of the constants, 8 pixel and 53 vertex registers of four
    // floats each, so that the device matches them again.
    DX_CHECK(device->SetPixelShaderConstantF(0, &context->psConstants[0][0], 8));
    DX_CHECK(device->SetVertexShaderConstantF(0, &context->vsConstants[0][0], 53));
}

// Sets up alpha-blended drawing of texture times vertex colour through the fixed pixel pipeline.
// It goes through the normal list functions, so the caches stay correct for whatever is drawn
// next.
void IDx9::IDxShaderSetOverlayState(DxContext* context)
{
    // The fixed texture stages take effect only with no pixel shader bound, so a bound one is
    // removed first.
    if (context->pixelShaderBound) {
        context->pixelShaderBound = 0;
        context->pixelShader = nullptr;
        context->device->SetPixelShader(nullptr);
    }
    // The values follow ascending state numbers, 19, 20 and 27, not the order in which the mask is
    // written. Two masks and three values make the count of 5 that the callee asserts.
    const uint32_t renderList[] = {1u << RS_SRCBLEND | 1u << RS_DESTBLEND |
                                       1u << RS_ALPHABLENDENABLE,
                                   0, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1};
    IDxShaderApplyRenderStates(context, arrsize(renderList), renderList);
    const uint32_t samplerList[] = {1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER, TEXF_POINT,
                                    TEXF_POINT};
    IDxShaderApplySamplerStates(context, 0, arrsize(samplerList), samplerList);
    // The second alpha argument is not listed and so falls back to TA_CURRENT, which on stage 0 is
    // the vertex colour. Alpha is therefore texture times vertex alpha, just like the colour.
    const uint32_t stageList[] = {1u << TSS_COLOROP | 1u << TSS_COLORARG1 | 1u << TSS_COLORARG2 |
                                      1u << TSS_ALPHAOP | 1u << TSS_ALPHAARG1,
                                  TOP_MODULATE,
                                  TA_TEXTURE,
                                  TA_DIFFUSE,
                                  TOP_MODULATE,
                                  TA_TEXTURE};
    IDxShaderApplyStageStates(context, 0, arrsize(stageList), stageList);
}

// Returns the slot of an engine constant, or DX_SLOT_NONE for an unknown name. The prefix test
// spares other names the search through the table; an empty name fails at its first character.
unsigned IDx9::IDxShaderFindConstant(const char* name)
{
    if (name[0] != 'g' || name[1] != 'r')
        return DX_SLOT_NONE;
    for (unsigned slot = 0; slot < DX_SLOT_NONE; ++slot)
        if (!StrCmpA(s_constNames[slot], name))
            return slot;
    return DX_SLOT_NONE;
}

// ---- shader objects

DxShader* IDx9::IDxShaderGet(DxContext* context, uint32_t shaderId)
{
    TArray<DxShader*>& shaders = context->shaderArray;
    // Ids index the array directly, so it grows with empty slots up to the requested one.
    while (shaders.Count() <= shaderId)
        shaders.Push(nullptr);
    if (!shaders[shaderId]) {
        const DdiCallbacks& cb = DxCallbacks();
        if (cb.shaderIsBinary && cb.shaderIsBinary(shaderId)) {
            // Nothing here stores the result. The create function is relied on to enter the shader
            // in the array, and deleting the shader to empty the slot again.
            DxShader* shader = IDxShaderBinaryCreate(context, shaderId);
            // A binary shader without passes cannot draw. It is dropped, and the empty slot then
            // leads to a stage shader being built in its place.
            if (shader && !shader->GetPassCount()) {
                MEM_DELETE(shader);
                shader = nullptr;
            }
            ASSERT_MSG(shader || !shaders[shaderId], "!shader");
        }
        if (!shaders[shaderId])
            IDxShaderStageCreate(context, shaderId);
    }
    DxShader* shader = shaders[shaderId];
    ASSERT_MSG(shader, "shader");
    return shader;
}

// Applies one pass and sets *last when it is the final one: with three passes, that is pass 2. A
// shader without passes returns 0 and leaves *last as it was.
unsigned IDx9::IDxShaderApplyPass(DxContext* context, uint32_t shaderId, unsigned pass,
                                  DxPassOut* out, bool* last)
{
    DxShader* shader = IDxShaderGet(context, shaderId);
    unsigned count = shader->GetPassCount();
    if (!count)
        return 0;
    *last = pass + 1 == count;
    return shader->ApplyPass(pass, out);
}

// Looks in the draw's overrides first and in the device-wide constants second. When neither has
// the index it returns false and value is left untouched.
bool IDx9::IDxShaderFindMaterialConstant(DxContext* context, unsigned index, const float* overrides,
                                         unsigned overrideCount, float value[4])
{
    // Override records: {index as a 32-bit word, four floats}, sorted.
    unsigned lo = 0, hi = overrideCount;
    // Binary search over the half-open range lo..hi; it needs the records in ascending order of
    // index.
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        uint32_t key;
        // The index is stored as raw bits among floats. Copying the bytes recovers it, where
        // reading it as a float and converting would give another number.
        memcpy(&key, overrides + 5 * mid, 4);
        if (key == index) {
            memcpy(value, overrides + 5 * mid + 1, 16);
            return true;
        }
        if (key < index)
            lo = mid + 1;
        else
            hi = mid;
    }
    unsigned count = 0;
    const float* records = nullptr;
    DxCallbacks().deviceGetConstants(context->deviceIndex, &count, &records);
    if (index < count) {
        memcpy(value, records + 4 * index, 16);
        return true;
    }
    return false;
}

// Picks the vertex program for a pass, binds it with its vertex layout and uploads the material
// constants it reads. Registers of engine constants go back to the caller to fill. The shader must
// already exist, since this asserts where IDxShaderGet would create it.
bool IDx9::IDxShaderBindVertexShader(DxContext* context, uint32_t shaderId, uint32_t itemFlags,
                                     unsigned pass, uint32_t fvf, unsigned dirLights,
                                     unsigned pointLights, const float* overrides,
                                     unsigned overrideCount,
                                     uint32_t registers[DX_SLOT_ENGINE_COUNT])
{
    ASSERT_MSG(shaderId < context->shaderArray.Count(), "shaderId < context->shaderArray.Count()");
    DxShader* shader = context->shaderArray[shaderId];
    ASSERT_MSG(shader, "shader");
    uint32_t dataId = DX_NO_DATA_ID, lighting = 0;
    unsigned texCount = 0;
    const uint32_t* texGen = nullptr;
    shader->GetPassInfo(pass, &dataId, &lighting, &texCount, &texGen);

    if (itemFlags & 0x800)
        lighting |= 8;
    // Three cases in order of priority: 2 when fog is off or the item opts out, 1 when haze is
    // enabled, 0 otherwise. An item that opts out gets 2 even with haze enabled.
    uint32_t haze = (!context->fogEnabled || (itemFlags & 0x100)) ? 2
                    : context->hazeEnabled                        ? 1
                                                                  : 0;
    // Packs the lighting setup into one word for the lookup. Lighting 8 with two directional
    // lights and zeros elsewhere gives 0x802. The light counts have three bits each, so 8 would be
    // stored as 0.
    uint32_t word = lighting << 8 | haze << DX_LIGHT_HAZE_SHIFT |
                    (pointLights & 7) << DX_LIGHT_PT_COUNT_SHIFT | (dirLights & 7);
    const TArray<uint32_t>* layout = nullptr;
    ID3d9VertexShader* vs =
        IDxShaderCacheGetVertexShader(context->shaderCache, &layout, dataId, word, fvf, texCount,
                                      texGen, context->boneMatrixCount);
    if (!vs) {
        // Only a pass whose coordinate entries came from material data can
        // ask for more than a program holds.
        LogMsg(2, "No vertex shader for pass %u of shader %u.", pass, shaderId);
        return false;
    }
    // Skips the device call when the program is already bound, which holds only as long as
    // context->vertexShader follows the device.
    if (vs != context->vertexShader) {
        DX_CHECK(context->device->SetVertexShader(vs));
        context->vertexShader = vs;
    }
    if (fvf != context->drawState.fvf) {
        IDxFvfSet(context, fvf);
        context->drawState.fvf = fvf;
    }

    // Slots the program does not use keep this value, so the caller can tell which constants need
    // no upload.
    for (unsigned i = 0; i < DX_SLOT_ENGINE_COUNT; ++i)
        registers[i] = DDI_INVALID_ID;
    // The layout is a flat array of pairs, a slot followed by its register word.
    for (unsigned i = 0; i + 1 < layout->Count(); i += 2) {
        uint32_t slot = (*layout)[i];
        uint32_t regWord = (*layout)[i + 1];
        // Slots below the limit are engine constants and are just reported. Those above are
        // material constants, numbered from the limit: DX_SLOT_ENGINE_COUNT + 3 is material
        // constant 3.
        if (slot < DX_SLOT_ENGINE_COUNT) {
            registers[slot] = regWord;
            continue;
        }
        float value[4];
        // A constant found nowhere is skipped, and its register keeps what it held before.
        if (!IDxShaderFindMaterialConstant(context, slot - DX_SLOT_ENGINE_COUNT, overrides,
                                           overrideCount, value))
            continue;
        // The register number is the low 16 bits of the word; engine slots hand the whole word to
        // the caller.
        IDxDrawSetVsConstant(context, regWord & 0xFFFF, value);
    }
    return true;
}

// Creates the shader if it does not exist yet, so validating an id also loads it.
unsigned IDx9::IDxShaderValidate(DxContext* context, uint32_t shaderId)
{
    return IDxShaderGet(context, shaderId)->IsUsable() ? DDI_RESULT_OK : DDI_RESULT_UNSUPPORTED;
}

// An unknown or empty id is accepted and does nothing. The slot has to be empty afterwards, so
// that a later IDxShaderGet builds the shader anew.
void IDx9::IDxShaderFree(DxContext* context, uint32_t shaderId)
{
    if (shaderId < context->shaderArray.Count() && context->shaderArray[shaderId])
        MEM_DELETE(context->shaderArray[shaderId]);
    ASSERT_MSG(shaderId >= context->shaderArray.Count() || !context->shaderArray[shaderId],
               "context->shaderArray[shaderId] == NULL");
}

void IDx9::IDxShaderDestroyAll(DxContext* context)
{
    for (unsigned i = 0; i < context->shaderArray.Count(); ++i)
        if (context->shaderArray[i])
            MEM_DELETE(context->shaderArray[i]);
    context->shaderArray.Clear();
    IDxShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
    // The pointers are forgotten along with the objects. A new shader allocated at an old address
    // would otherwise look as if it were already bound.
    context->vertexShader = nullptr;
    context->pixelShader = nullptr;
}

// Sends a pixel shader only when it changes anything. Null needs the extra test: after
// IDxShaderResetState the cached pointer is null while the bound flag may still be set, and the
// unbinding must then reach the device.
void IDx9::IDxShaderSetPixelShader(DxContext* context, ID3d9PixelShader* shader)
{
    if (shader == context->pixelShader && (shader || !context->pixelShaderBound))
        return;
    DX_CHECK(context->device->SetPixelShader(shader));
    context->pixelShader = shader;
    context->pixelShaderBound = shader != nullptr;
}
