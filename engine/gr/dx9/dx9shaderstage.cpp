// Stage shaders: a material drawn with the fixed-function texture stages.
// At creation the layer plans each pass within the device's stage budget and
// every pass is compiled into a small program of words (coordinate, layer
// and transform words, then the state lists); drawing a pass replays them.
#include <climits>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Direct3D values used by the stage lists.
const uint32_t STAGE_TOP_DISABLE = 1, STAGE_TOP_SELECTARG1 = 2, STAGE_TOP_SELECTARG2 = 3,
               STAGE_TOP_MODULATE = 4, STAGE_TOP_MODULATE2X = 5, STAGE_TOP_ADD = 7,
               STAGE_TOP_ADDSMOOTH = 11, STAGE_TOP_BLENDTEXTUREALPHA = 13,
               STAGE_TOP_BLENDTEXTUREALPHAPM = 15, STAGE_TOP_BLENDCURRENTALPHA = 16,
               STAGE_TOP_MODULATEALPHA_ADDCOLOR = 18, STAGE_TOP_BUMPENVMAP = 22;
// STAGE_TA_COMPLEMENT is a modifier bit ORed onto one of the other argument values; it makes the
// device use one minus that argument.
const uint32_t STAGE_TA_DIFFUSE = 0, STAGE_TA_CURRENT = 1, STAGE_TA_TEXTURE = 2,
               STAGE_TA_TFACTOR = 3, STAGE_TA_COMPLEMENT = 0x10;
const uint32_t STAGE_TSS_COLOROP = 1, STAGE_TSS_COLORARG1 = 2, STAGE_TSS_COLORARG2 = 3,
               STAGE_TSS_ALPHAOP = 4, STAGE_TSS_ALPHAARG1 = 5, STAGE_TSS_ALPHAARG2 = 6,
               STAGE_TSS_TEXTURETRANSFORMFLAGS = 24;
const uint32_t STAGE_TTFF_PROJECTED = 256;
const uint32_t STAGE_SAMP_ADDRESSU = 1, STAGE_SAMP_ADDRESSV = 2, STAGE_SAMP_MAGFILTER = 5,
               STAGE_SAMP_MINFILTER = 6, STAGE_SAMP_MIPFILTER = 7, STAGE_SAMP_MIPMAPLODBIAS = 8,
               STAGE_SAMP_MAXANISOTROPY = 10;
const uint32_t STAGE_TEXF_POINT = 1, STAGE_TEXF_LINEAR = 2, STAGE_TEXF_ANISOTROPIC = 3;
const uint32_t STAGE_TADDRESS_CLAMP = 3;
const uint32_t STAGE_RS_FILLMODE = 8, STAGE_RS_ALPHATESTENABLE = 15, STAGE_RS_SRCBLEND = 19,
               STAGE_RS_DESTBLEND = 20, STAGE_RS_CULLMODE = 22, STAGE_RS_ALPHAREF = 24,
               STAGE_RS_ALPHAFUNC = 25, STAGE_RS_ALPHABLENDENABLE = 27, STAGE_RS_FOGCOLOR = 34,
               STAGE_RS_STENCILPASS = 55, STAGE_RS_STENCILFUNC = 56;
const uint32_t STAGE_FILL_WIREFRAME = 2;
const uint32_t STAGE_CULL_NONE = 1, STAGE_CULL_CW = 2, STAGE_CULL_CCW = 3;
const uint32_t STAGE_CMP_LESS = 2, STAGE_CMP_LESSEQUAL = 4, STAGE_CMP_GREATEREQUAL = 7;
const uint32_t STAGE_STENCILOP_REPLACE = 3, STAGE_STENCILOP_INCRSAT = 4,
               STAGE_STENCILOP_DECRSAT = 5;
const uint32_t STAGE_BLEND_ZERO = 1, STAGE_BLEND_ONE = 2, STAGE_BLEND_SRCCOLOR = 3,
               STAGE_BLEND_INVSRCCOLOR = 4, STAGE_BLEND_SRCALPHA = 5, STAGE_BLEND_INVSRCALPHA = 6,
               STAGE_BLEND_DESTCOLOR = 9;

// Bits tested in DdiStageDef::texFlags. Some pairs can be set together, and BuildTextureStage then
// settles the winner: BIAS_DOWN beats BIAS_UP, and MIP_POINT beats MIP_LINEAR.
const uint32_t TEXFLAG_CLAMP_U = 0x80, TEXFLAG_CLAMP_V = 0x100, TEXFLAG_PROJECTED = 0x1000,
               TEXFLAG_ANISOTROPIC = 0x2000, TEXFLAG_BIAS_UP = 0x4000, TEXFLAG_BIAS_DOWN = 0x8000,
               TEXFLAG_MIP_POINT = 0x10000, TEXFLAG_MIP_LINEAR = 0x20000,
               TEXFLAG_ALPHA_REF = 0x40000, TEXFLAG_KEEP_EQUAL = 0x80000,
               TEXFLAG_WIREFRAME = 0x400000, TEXFLAG_BUMP = 0x800000,
               TEXFLAG_PROCEDURAL_3D = 0x1000000;
// Tested against the adapter's compatFlags. When set, a stage using op 23 is refused, so the
// constructor asks for the pass again with fewer stages.
const uint32_t COMPAT_NO_BUMP = 0x400;
const uint32_t FOG_KEEP = 0x12345678; // the blend mode keeps the fog colour

// How one engine op number maps to a Direct3D texture op.
struct TexOp
{
    uint32_t op;
    // The two arguments trade places, for ops whose Direct3D form is not symmetric. Entries 21 and
    // 22 share BLENDCURRENTALPHA and differ only in this.
    bool swap;
    // Inverts the first argument. It is combined by exclusive or with the stage's own invert bit,
    // so op 15 on an already inverted input gives the plain input again.
    bool complement;
};

// Indexed directly by the op number in a stage definition, so the order of entries must not
// change. DISABLE marks a number that has no fixed-function form here; BuildTextureStage fails on
// it.
const TexOp s_ops[24] = {
    {STAGE_TOP_SELECTARG1, false, false},       {STAGE_TOP_DISABLE, false, false},
    {STAGE_TOP_DISABLE, false, false},          {STAGE_TOP_ADD, false, false},
    {STAGE_TOP_DISABLE, false, false},          {STAGE_TOP_MODULATEALPHA_ADDCOLOR, false, false},
    {STAGE_TOP_ADDSMOOTH, false, false},        {STAGE_TOP_BLENDTEXTUREALPHA, false, false},
    {STAGE_TOP_DISABLE, false, false},          {STAGE_TOP_DISABLE, false, false},
    {STAGE_TOP_DISABLE, false, false},          {STAGE_TOP_BLENDTEXTUREALPHAPM, false, false},
    {STAGE_TOP_DISABLE, false, false},          {STAGE_TOP_MODULATE, false, false},
    {STAGE_TOP_MODULATE2X, false, false},       {STAGE_TOP_MODULATE, false, true},
    {STAGE_TOP_SELECTARG2, false, false},       {STAGE_TOP_DISABLE, false, false},
    {STAGE_TOP_DISABLE, false, false},          {STAGE_TOP_MODULATEALPHA_ADDCOLOR, true, false},
    {STAGE_TOP_DISABLE, false, false},          {STAGE_TOP_BLENDCURRENTALPHA, false, false},
    {STAGE_TOP_BLENDCURRENTALPHA, true, false}, {STAGE_TOP_BUMPENVMAP, false, false},
};

// Numbers outside the table, negative ones included, give DISABLE, which callers treat as "this
// pass cannot be built" and not as an op to send to the device.
TexOp MapOp(int32_t op)
{
    if (op < 0 || op >= int32_t(arrsize(s_ops)))
        return {STAGE_TOP_DISABLE, false, false};
    return s_ops[op];
}

// Frame buffer blend for one value of the final stage's colorOp.
struct Blend
{
    uint32_t src, dest;
    bool alphaTest;
    // Fog colour while this blend is active, or FOG_KEEP for the context's own. Blends that add to
    // or scale the target use a colour that leaves it nearly unchanged, so fog is not applied
    // again by each layer. For DESTCOLOR/SRCCOLOR the result is 2 * src * dest, and 0x7F / 255 is
    // about 0.498, which gives about 0.996 * dest.
    uint32_t fog;
};

// Indexed by the final stage's colorOp, both when BuildFinalStage compiles a pass and when
// ApplyPass picks the fog colour. Entry 0 means no blending: its zero factors are never sent,
// because BuildFinalStage skips the blend states for mode 0.
const Blend s_blends[24] = {
    {0, 0, false, FOG_KEEP},
    {STAGE_BLEND_ONE, STAGE_BLEND_ZERO, true, FOG_KEEP},
    {STAGE_BLEND_ONE, STAGE_BLEND_ZERO, true, FOG_KEEP},
    {STAGE_BLEND_ONE, STAGE_BLEND_ONE, false, 0x00000000},
    {STAGE_BLEND_SRCALPHA, STAGE_BLEND_ONE, true, 0x00000000},
    {STAGE_BLEND_ONE, STAGE_BLEND_SRCALPHA, true, 0x00000000},
    {STAGE_BLEND_ONE, STAGE_BLEND_INVSRCCOLOR, false, 0x00000000},
    {STAGE_BLEND_SRCALPHA, STAGE_BLEND_INVSRCALPHA, true, FOG_KEEP},
    {STAGE_BLEND_INVSRCALPHA, STAGE_BLEND_SRCALPHA, true, FOG_KEEP},
    {STAGE_BLEND_SRCCOLOR, STAGE_BLEND_INVSRCCOLOR, false, 0x00000000},
    {STAGE_BLEND_INVSRCCOLOR, STAGE_BLEND_SRCCOLOR, false, 0xFFFFFFFF},
    {STAGE_BLEND_ONE, STAGE_BLEND_INVSRCALPHA, false, 0x00000000},
    {STAGE_BLEND_INVSRCALPHA, STAGE_BLEND_ONE, true, 0x00000000},
    {STAGE_BLEND_DESTCOLOR, STAGE_BLEND_ZERO, false, 0xFFFFFFFF},
    {STAGE_BLEND_DESTCOLOR, STAGE_BLEND_SRCCOLOR, false, 0xFF7F7F7F},
    {STAGE_BLEND_ZERO, STAGE_BLEND_INVSRCCOLOR, false, 0x00000000},
    {STAGE_BLEND_ZERO, STAGE_BLEND_ONE, false, FOG_KEEP},
    {STAGE_BLEND_ONE, STAGE_BLEND_ZERO, true, FOG_KEEP},
    {STAGE_BLEND_ONE, STAGE_BLEND_ZERO, true, FOG_KEEP},
    {STAGE_BLEND_SRCALPHA, STAGE_BLEND_ONE, true, 0x00000000},
    {STAGE_BLEND_ONE, STAGE_BLEND_SRCALPHA, true, 0x00000000},
    {STAGE_BLEND_SRCALPHA, STAGE_BLEND_INVSRCALPHA, true, FOG_KEEP},
    {STAGE_BLEND_INVSRCALPHA, STAGE_BLEND_SRCALPHA, true, FOG_KEEP},
    {STAGE_BLEND_ZERO, STAGE_BLEND_ZERO, false, FOG_KEEP},
};

// States collected for one list before the defaults are dropped.
struct StateSet
{
    // Bit n is set when values[n] holds a value; the other values are meaningless.
    uint64_t mask = 0;
    uint32_t values[64] = {};
    // The state number must be below 64 to fit the mask. Setting a state twice keeps the later
    // value.
    void Set(unsigned state, uint32_t value)
    {
        mask |= uint64_t(1) << state;
        values[state] = value;
    }
};

// Words taken by a compiled list: its mask words plus one value for each set bit. A one-word mask
// of 0x6 has two bits set, so the list is 3 words long. This is the only length information, so a
// reader must know how many mask words a list has.
unsigned ListLength(const uint32_t* list, unsigned maskWords)
{
    unsigned bits = 0;
    for (unsigned i = 0; i < maskWords; ++i)
        bits += unsigned(__builtin_popcount(list[i]));
    return maskWords + bits;
}

// Picks a texture argument from the input bits of a stage. The first match wins, in the order
// texture, diffuse, factor; with none set the result of the previous stage is used. Passing 0 for
// a bit rules that source out, as the second arguments do for the texture.
uint32_t ArgFrom(int32_t flags, int32_t texture, int32_t diffuse, int32_t factor)
{
    if (flags & texture)
        return STAGE_TA_TEXTURE;
    if (flags & diffuse)
        return STAGE_TA_DIFFUSE;
    if (flags & factor)
        return STAGE_TA_TFACTOR;
    return STAGE_TA_CURRENT;
}

class DxShaderStage final : public DxShader
{
  public:
    DxShaderStage(DxContext* context, uint32_t shaderId);
    ~DxShaderStage() override;
    unsigned ApplyPass(unsigned pass, DxPassOut* out) override;
    unsigned GetPassCount() override { return m_passCount; }
    void GetPassInfo(unsigned pass, uint32_t* dataId, uint32_t* lighting, unsigned* texCoordCount,
                     const uint32_t** texGen) override;
    // The pass count is set only after the last pass has compiled, so a shader that failed halfway
    // counts as unusable even though m_program may hold its earlier passes.
    bool IsUsable() override { return m_passCount != 0; }

  private:
    bool BuildPass(unsigned pass, unsigned stages, const DdiStageDef* defs, uint32_t materialFlags);
    bool BuildTextureStage(unsigned stage, const DdiStageDef& def, bool* alphaRef,
                           uint32_t* passFlags);
    void BuildFinalStage(const DdiStageDef& def, uint32_t materialFlags, bool alphaRef);
    void AppendList(unsigned maskWords, const StateSet& set,
                    bool (*isDefault)(unsigned, unsigned, uint32_t), unsigned stage);

    DxContext* m_context;
    unsigned m_passCount = 0;
    uint32_t m_shaderId;
    // Stages of each pass including the final one, which carries the blend and render states and
    // no texture. The number of texture stages is therefore one less.
    unsigned m_stageCount[SHADER_MAX_PASSES] = {};
    // Index in m_program of the first word of each pass. Offsets stay valid while the program
    // grows during construction.
    unsigned m_stateOffset[SHADER_MAX_PASSES] = {};
    // Words of all passes, one after the other. Each pass holds blend mode, pass flags and
    // lighting, then three tables of one word per stage (coordinates, layers, transforms), then a
    // stage list and a sampler list per stage, and last the render state list. BuildPass and
    // ApplyPass must agree on this layout.
    TArray<uint32_t> m_program;
};

// The stage number matters here, unlike in the two tests below: Direct3D's default colour op is
// modulate for stage 0 and disable for the later ones.
bool Dx9shaderstageStageDefault(unsigned stage, unsigned state, uint32_t value)
{
    return value == IDxShaderGetStageStateDefault(stage, state);
}

bool Dx9shaderstageSamplerDefault(unsigned, unsigned state, uint32_t value)
{
    return value == IDxShaderGetSamplerStateDefault(state);
}

bool Dx9shaderstageRenderDefault(unsigned, unsigned state, uint32_t value)
{
    return value == IDxShaderGetRenderStateDefault(state);
}

// Registers the shader in the context and compiles its passes until the callback reports the last
// one. Each pass starts with the full stage budget, and the budget shrinks by one whenever the
// returned plan cannot be built. If a pass fails at every budget, or the callback refuses, the
// constructor returns early with m_passCount 0 and without marking the id resident.
DxShaderStage::DxShaderStage(DxContext* context, uint32_t shaderId)
    : m_context(context), m_shaderId(shaderId)
{
    context->shaderArray[shaderId] = this;
    const DdiCallbacks& cb = DxCallbacks();
    unsigned textureStages = context->adapter.textureStages;
    for (unsigned pass = 0;; ++pass) {
        ASSERT_MSG(pass < SHADER_MAX_PASSES, "pass < SHADER_MAX_PASSES");
        ASSERT_MSG(m_stageCount[pass] <= SHADER_MAX_STAGES,
                   "m_stageCount[pass] <= SHADER_MAX_STAGES");
        ASSERT_MSG(!m_stateOffset[pass], "!m_stateOffset[pass]");
        // One more than the device's texture stages, because the final stage needs no texture
        // unit. With 2 texture stages, and the array limit no smaller than 3, the budgets tried
        // are 3 and then 2.
        unsigned budget =
            textureStages + 1 < SHADER_MAX_STAGES ? textureStages + 1 : SHADER_MAX_STAGES;
        unsigned start = m_program.Count();
        bool last = false;
        for (;;) {
            // A pass needs at least one texture stage and the final stage.
            if (budget < 2)
                return;
            DdiStageDef defs[SHADER_MAX_STAGES] = {};
            uint32_t materialFlags = 0;
            // Carries the budget into the callback and the planned stage count back out, so it has
            // to be reset before each attempt.
            m_stageCount[pass] = budget;
            if (!cb.shaderGetPass(shaderId, pass, m_stageCount, defs, &materialFlags, &last))
                return;
            unsigned stages = m_stageCount[pass];
            m_stateOffset[pass] = start;
            if (stages >= 2 && stages <= budget && BuildPass(pass, stages, defs, materialFlags) &&
                stages - 1 <= textureStages)
                break;
            --budget;
            // Drops whatever the failed attempt pushed, so the next one starts at the same offset.
            // BuildPass relies on this and returns false without cleaning up.
            ASSERT_MSG(start <= m_program.Count(), "count <= this->m_count");
            m_program.Truncate(start);
            m_stateOffset[pass] = 0;
        }
        if (last) {
            m_passCount = pass + 1;
            break;
        }
    }
    if (cb.idMarkResident)
        cb.idMarkResident(context->deviceIndex, DDI_ID_SHADER, shaderId);
}

// The slot must still hold this shader; otherwise clearing it would drop another shader's entry.
DxShaderStage::~DxShaderStage()
{
    ASSERT_MSG(m_context->shaderArray[m_shaderId] == this,
               "m_context->shaderArray[m_shaderId] == this");
    m_context->shaderArray[m_shaderId] = nullptr;
}

// Writes one list: the mask, low word first, then the values in rising order of state number.
// States at their default value are left out, so in the list they look the same as states that
// were never set.
void DxShaderStage::AppendList(unsigned maskWords, const StateSet& set,
                               bool (*isDefault)(unsigned, unsigned, uint32_t), unsigned stage)
{
    uint64_t mask = 0;
    // m &= m - 1 clears the lowest set bit, so each state is visited once.
    for (uint64_t m = set.mask; m; m &= m - 1) {
        unsigned state = unsigned(__builtin_ctzll(m));
        if (!isDefault(stage, state, set.values[state]))
            mask |= uint64_t(1) << state;
    }
    m_program.Push(uint32_t(mask));
    // With a single mask word any state above 31 would lose its mask bit while its value was still
    // pushed, so such lists need two.
    if (maskWords == 2)
        m_program.Push(uint32_t(mask >> 32));
    for (uint64_t m = mask; m; m &= m - 1)
        m_program.Push(set.values[__builtin_ctzll(m)]);
}

// Compiles one pass at the end of m_program. It returns false when the pass needs a vertex or
// pixel program or when a texture stage cannot be expressed; the words already pushed are then
// left for the caller to truncate.
bool DxShaderStage::BuildPass(unsigned pass, unsigned stages, const DdiStageDef* defs,
                              uint32_t materialFlags)
{
    const DdiStageDef& final = defs[stages - 1];
    unsigned base = m_program.Count();
    m_program.Push(uint32_t(final.colorOp));
    if (final.pixelProgramId != -1 || final.vertexProgramId != -1)
        return false;
    // Places for the pass flags and the lighting word, filled in at the end because the loops
    // below collect them.
    m_program.Push(0);
    m_program.Push(0);

    uint32_t passFlags = 0;
    // Only later passes can get this flag, and a single stage with TEXFLAG_KEEP_EQUAL takes it
    // away again in the loop below.
    if (pass > 0 && (materialFlags & 0x44000000))
        passFlags |= DX_PASS_DEPTH_LESSEQUAL;
    // The mask covers 0x800000 and 0x1000000, the two materials for which BuildFinalStage counts
    // the stencil up or down, plus 0x20.
    if (materialFlags & 0x1800020)
        passFlags |= DX_PASS_NO_COLOR;
    else if (materialFlags & 0x40)
        passFlags |= DX_PASS_ALPHA_ONLY;
    uint32_t lighting = 0;

    for (unsigned i = 0; i < stages; ++i) {
        const DdiStageDef& d = defs[i];
        uint32_t texFlags = uint32_t(d.texFlags);
        if (texFlags & TEXFLAG_KEEP_EQUAL)
            passFlags &= ~DX_PASS_DEPTH_LESSEQUAL;
        // 0x10 and 0x20 are the inputs that select diffuse as first colour or alpha argument. One
        // such stage turns lighting on for the whole pass.
        if ((d.inputs & 0x30) || (texFlags & 0x60))
            lighting |= 1;
        // A stage without a layer still takes a word, since the tables are indexed by stage
        // number.
        if (d.texLayer == -1) {
            m_program.Push(DX_TEXGEN_BLANK);
            continue;
        }
        uint32_t word;
        // Negative array numbers select a generated coordinate and are valid only down to -3; zero
        // and above are stored as they are.
        bool generated = d.texArray < 0;
        switch (d.texArray) {
            case -1:
                word = 44;
                break;
            case -2:
                word = 43;
                break;
            case -3:
                word = 0x2028;
                break;
            default:
                ASSERT_MSG(d.texArray >= 0, "No valid case for switch variable 'texArray'");
                word = uint32_t(d.texArray);
                break;
        }
        if (texFlags & TEXFLAG_PROJECTED) {
            ASSERT_MSG(texFlags & TEXFLAG_PROCEDURAL_3D, "texFlags & DDI_TEXFLAG_PROCEDURAL_3D");
            ASSERT_MSG(d.texArray < 0, "texArray < 0");
            word |= DX_TEXGEN_WRITE4;
        }
        if (d.texTransform != -1)
            word |=
                (texFlags & TEXFLAG_PROCEDURAL_3D) ? DX_TEXGEN_TRANSFORM3 : DX_TEXGEN_TRANSFORM2;
        else if (generated)
            word |= DX_TEXGEN_WRITE3;
        m_program.Push(word);
    }
    // A missing layer (-1) is stored as 0xFFFFFFFF and becomes -1 again when ApplyPass exposes
    // this table as signed integers.
    for (unsigned i = 0; i < stages; ++i)
        m_program.Push(uint32_t(defs[i].texLayer));
    for (unsigned i = 0; i < stages; ++i) {
        const DdiStageDef& d = defs[i];
        if (d.texTransform == -1) {
            m_program.Push(DX_TEXGEN_BLANK);
            continue;
        }
        passFlags |= DX_PASS_TEX_TRANSFORMS;
        uint32_t word = uint32_t(d.texTransform);
        if (uint32_t(d.texFlags) & TEXFLAG_BUMP) {
            word |= 0x100;
            passFlags |= DX_PASS_BUMP_MATRICES;
        }
        m_program.Push(word);
    }

    bool alphaRef = false;
    // The final stage is left out here. alphaRef is carried from these stages into the alpha test
    // that BuildFinalStage sets up.
    for (unsigned stage = 0; stage + 1 < stages; ++stage)
        if (!BuildTextureStage(stage, defs[stage], &alphaRef, &passFlags))
            return false;
    BuildFinalStage(final, materialFlags, alphaRef);
    m_program[base + 1] |= passFlags;
    m_program[base + 2] = lighting;
    return true;
}

// Compiles the stage list and the sampler list of one texture stage. All failing checks come
// before the first push, and a false result makes the constructor try a plan with fewer stages.
bool DxShaderStage::BuildTextureStage(unsigned stage, const DdiStageDef& d, bool* alphaRef,
                                      uint32_t*)
{
    uint32_t compat = m_context->adapter.compatFlags;
    if ((d.colorOp == 23 || d.alphaOp == 23) && (compat & COMPAT_NO_BUMP))
        return false;
    TexOp color = MapOp(d.colorOp);
    if (color.op == STAGE_TOP_DISABLE)
        return false;
    StateSet tss, samp;
    int32_t f = d.inputs;
    uint32_t arg1 = ArgFrom(f, 0x1, 0x10, 0x4);
    // The first stage has no previous result to read, so its first colour argument must name a
    // real source.
    ASSERT_MSG(stage || arg1 != STAGE_TA_CURRENT, "stage");
    // Inverts when exactly one of the stage bit and the op asks for it.
    if (bool(f & 0x40) != color.complement)
        arg1 |= STAGE_TA_COMPLEMENT;
    uint32_t arg2 = ArgFrom(f, 0, 0x400, 0x100);
    if (f & 0x1000)
        arg2 |= STAGE_TA_COMPLEMENT;
    tss.Set(STAGE_TSS_COLOROP, color.op);
    tss.Set(color.swap ? STAGE_TSS_COLORARG2 : STAGE_TSS_COLORARG1, arg1);
    tss.Set(color.swap ? STAGE_TSS_COLORARG1 : STAGE_TSS_COLORARG2, arg2);

    // Alpha op 16 passes the second argument through. The arguments are not set, so they stay at
    // Direct3D's defaults, where the second one is the current alpha. alphaRef also keeps its
    // value from earlier stages; any other op overwrites it, so the last such stage decides.
    if (d.alphaOp == 16) {
        tss.Set(STAGE_TSS_ALPHAOP, STAGE_TOP_SELECTARG2);
    } else {
        TexOp alpha = MapOp(d.alphaOp);
        if (alpha.op == STAGE_TOP_DISABLE)
            return false;
        uint32_t a1 = ArgFrom(f, 0x2, 0x20, 0x8);
        if (bool(f & 0x80) != alpha.complement)
            a1 |= STAGE_TA_COMPLEMENT;
        uint32_t a2 = ArgFrom(f, 0, 0x800, 0x200);
        if (f & 0x2000)
            a2 |= STAGE_TA_COMPLEMENT;
        tss.Set(STAGE_TSS_ALPHAOP, alpha.op);
        tss.Set(alpha.swap ? STAGE_TSS_ALPHAARG2 : STAGE_TSS_ALPHAARG1, a1);
        tss.Set(alpha.swap ? STAGE_TSS_ALPHAARG1 : STAGE_TSS_ALPHAARG2, a2);
        *alphaRef = (uint32_t(d.texFlags) & TEXFLAG_ALPHA_REF) != 0;
    }

    uint32_t texFlags = uint32_t(d.texFlags);
    uint32_t caps = m_context->adapter.devCaps;
    uint32_t filterMetric = 0;
    bool filterWanted =
        IDxDeviceGetMetric(m_context, GR_METRIC_TEXTURE_FILTER, &filterMetric) && filterMetric == 1;
    samp.Set(STAGE_SAMP_MAGFILTER, STAGE_TEXF_LINEAR);
    // Anisotropy needs at least the 4x capability and is not used with bump stages (op 23). The
    // highest supported level of 16, 8 and 4 is taken.
    if (((texFlags & TEXFLAG_ANISOTROPIC) || filterWanted) && (caps & DX_CAPS_ANISOTROPY_4) &&
        d.colorOp != 23 && d.alphaOp != 23) {
        samp.Set(STAGE_SAMP_MINFILTER, STAGE_TEXF_ANISOTROPIC);
        samp.Set(STAGE_SAMP_MAXANISOTROPY, (caps & DX_CAPS_ANISOTROPY_16)  ? 16
                                           : (caps & DX_CAPS_ANISOTROPY_8) ? 8
                                                                           : 4);
    } else {
        samp.Set(STAGE_SAMP_MINFILTER, STAGE_TEXF_LINEAR);
    }
    // Linear mip filtering can be asked for by the context, the texture or the filter metric, but
    // TEXFLAG_MIP_POINT overrides all three.
    bool linearMip = m_context->trilinear || (texFlags & TEXFLAG_MIP_LINEAR) || filterWanted;
    samp.Set(STAGE_SAMP_MIPFILTER,
             linearMip && !(texFlags & TEXFLAG_MIP_POINT) ? STAGE_TEXF_LINEAR : STAGE_TEXF_POINT);
    float bias = 0;
    if (texFlags & TEXFLAG_BIAS_DOWN)
        bias = -0.5f;
    else if (texFlags & TEXFLAG_BIAS_UP)
        bias = 0.5f;
    uint32_t biasBits;
    // Direct3D takes the bias as a float passed bit for bit in an integer, so -0.5f is stored as
    // 0xBF000000. A numeric conversion would turn it into 0.
    memcpy(&biasBits, &bias, 4);
    samp.Set(STAGE_SAMP_MIPMAPLODBIAS, biasBits);
    // Projection and clamping only matter when the stage has a texture.
    if (d.texLayer != -1) {
        if (texFlags & TEXFLAG_PROJECTED)
            tss.Set(STAGE_TSS_TEXTURETRANSFORMFLAGS, STAGE_TTFF_PROJECTED);
        if (texFlags & TEXFLAG_CLAMP_U)
            samp.Set(STAGE_SAMP_ADDRESSU, STAGE_TADDRESS_CLAMP);
        if (texFlags & TEXFLAG_CLAMP_V)
            samp.Set(STAGE_SAMP_ADDRESSV, STAGE_TADDRESS_CLAMP);
    }
    AppendList(1, tss, Dx9shaderstageStageDefault, stage);
    AppendList(1, samp, Dx9shaderstageSamplerDefault, stage);
    return true;
}

// Compiles blend, alpha test, culling, fill and stencil into the render state list that ends the
// pass.
void DxShaderStage::BuildFinalStage(const DdiStageDef& d, uint32_t materialFlags, bool alphaRef)
{
    StateSet rs;
    // A negative colorOp becomes a huge unsigned number, so this one comparison sends everything
    // out of range to mode 0.
    uint32_t m = uint32_t(d.colorOp) < arrsize(s_blends) ? uint32_t(d.colorOp) : 0;
    if (m) {
        const Blend& b = s_blends[m];
        rs.Set(STAGE_RS_ALPHABLENDENABLE, 1);
        rs.Set(STAGE_RS_SRCBLEND, b.src);
        rs.Set(STAGE_RS_DESTBLEND, b.dest);
        if (b.alphaTest) {
            rs.Set(STAGE_RS_ALPHATESTENABLE, 1);
            // Mode 5 adds the source colour at full weight even where alpha is 0, so the test must
            // let every pixel through.
            if (m == 5) {
                rs.Set(STAGE_RS_ALPHAFUNC, STAGE_CMP_GREATEREQUAL);
                rs.Set(STAGE_RS_ALPHAREF, 0);
            } else {
                // The smallest alpha that is kept. Modes 2 and 8 test the inverted alpha, so the
                // limit is mirrored: 0x80 keeps alpha up to 127, 0xC0 up to 63, and 1 drops only
                // alpha 255.
                uint32_t r = alphaRef ? 0xC0 : (m == 1 || m == 2) ? 0x80 : 1;
                if (m == 2 || m == 8) {
                    rs.Set(STAGE_RS_ALPHAFUNC, STAGE_CMP_LESSEQUAL);
                    rs.Set(STAGE_RS_ALPHAREF, 255 - r);
                } else {
                    rs.Set(STAGE_RS_ALPHAFUNC, STAGE_CMP_GREATEREQUAL);
                    rs.Set(STAGE_RS_ALPHAREF, r);
                }
            }
        }
    }
    // Bit 0x4 wins if both culling bits are set; with neither, both sides are drawn.
    rs.Set(STAGE_RS_CULLMODE, (materialFlags & 0x4)   ? STAGE_CULL_CCW
                              : (materialFlags & 0x8) ? STAGE_CULL_CW
                                                      : STAGE_CULL_NONE);
    if (uint32_t(d.texFlags) & TEXFLAG_WIREFRAME)
        rs.Set(STAGE_RS_FILLMODE, STAGE_FILL_WIREFRAME);
    // The first matching bit wins. The 0x2000000 case changes the comparison and leaves the pass
    // operation unset; the other cases set only the operation.
    if (materialFlags & 0x800000)
        rs.Set(STAGE_RS_STENCILPASS, STAGE_STENCILOP_INCRSAT);
    else if (materialFlags & 0x1000000)
        rs.Set(STAGE_RS_STENCILPASS, STAGE_STENCILOP_DECRSAT);
    else if (materialFlags & 0x2000000)
        rs.Set(STAGE_RS_STENCILFUNC, STAGE_CMP_LESS);
    else
        rs.Set(STAGE_RS_STENCILPASS, STAGE_STENCILOP_REPLACE);
    // Empty stage and sampler lists for the final stage. ApplyPass reads a pair for every stage,
    // so without them it would take the render state mask for a stage list.
    m_program.Push(0);
    m_program.Push(0);
    // Two mask words are needed because the stencil states are numbered 55 and 56, which are bits
    // 23 and 24 of the second word.
    AppendList(2, rs, Dx9shaderstageRenderDefault, 0);
}

// Replays a compiled pass: fills out with the tables and sends the state lists to the device.
// Returns 1, or 0 with out untouched when the pass does not exist, which includes every pass of an
// unusable shader.
unsigned DxShaderStage::ApplyPass(unsigned pass, DxPassOut* out)
{
    if (pass >= m_passCount)
        return 0;
    unsigned stages = m_stageCount[pass];
    const uint32_t* p = m_program.Ptr() + m_stateOffset[pass];
    uint32_t blend = p[0];
    out->psConstants = nullptr;
    out->samplerCount = stages - 1;
    out->texCoordCount = stages - 1;
    // These pointers lead into m_program, so they are valid only as long as the shader lives. With
    // 3 stages the tables start at words 3, 6 and 9 and the lists at word 12.
    out->texGen = p + 3;
    out->samplerLayers = reinterpret_cast<const int32_t*>(p + 3 + stages);
    out->transforms = p + 3 + 2 * stages;
    out->passFlags = p[1];

    DxContext* context = m_context;
    // The fog colour is chosen at draw time because the context's own colour can change after the
    // shader was compiled. The copy in renderStates skips redundant device calls and must be
    // updated together with the device.
    if (context->fogEnabled) {
        uint32_t fog = blend < arrsize(s_blends) ? s_blends[blend].fog : FOG_KEEP;
        if (fog == FOG_KEEP)
            fog = context->fogColorWord;
        if (fog != context->renderStates[STAGE_RS_FOGCOLOR]) {
            context->renderStates[STAGE_RS_FOGCOLOR] = fog;
            context->device->SetRenderState(STAGE_RS_FOGCOLOR, fog);
        }
    }
    const uint32_t* list = p + 3 + 3 * stages;
    // Lists have no stored offsets; each one is found by adding the length of the one before, so
    // they must be read in the order they were pushed.
    for (unsigned stage = 0; stage < stages; ++stage) {
        unsigned n = ListLength(list, 1);
        IDxShaderApplyStageStates(context, stage, n, list);
        list += n;
        n = ListLength(list, 1);
        IDxShaderApplySamplerStates(context, stage, n, list);
        list += n;
    }
    IDxShaderApplyRenderStates(context, ListLength(list, 2), list);
    // Direct3D ignores the texture stage ops while a pixel shader is bound, so one left from an
    // earlier draw has to be removed.
    if (context->pixelShaderBound)
        IDxShaderSetPixelShader(context, nullptr);
    return 1;
}

// Reads the header and coordinate table without touching the device. Unlike ApplyPass it asserts
// on a bad pass number, so callers must check the pass count first. texGen points into m_program.
void DxShaderStage::GetPassInfo(unsigned pass, uint32_t* dataId, uint32_t* lighting,
                                unsigned* texCoordCount, const uint32_t** texGen)
{
    ASSERT(pass < m_passCount);
    const uint32_t* p = m_program.Ptr() + m_stateOffset[pass];
    *dataId = DX_NO_DATA_ID;
    *lighting = p[2];
    *texCoordCount = m_stageCount[pass] - 1;
    *texGen = p + 3;
}

} // namespace

// Returns an object even when no pass could be compiled; the caller has to ask IsUsable. The
// shader has already entered itself in the context's shaderArray by then, and its destructor takes
// it out.
DxShader* IDx9::IDxShaderStageCreate(DxContext* context, uint32_t shaderId)
{
    return MEM_NEW(DxShaderStage, context, shaderId);
}
